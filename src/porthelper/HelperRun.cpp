// SPDX-License-Identifier: GPL-2.0-or-later
#include "HelperRun.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FileBusLock.h"
#include "Sandbox.h"
#include "rawports/PortGrant.h"
#include "sensor/DriverWatch.h"
#include "sensor/HelperSmbus.h"
#include "sensor/PortHelperProtocol.h"

namespace {

constexpr int EXIT_PARENT_GONE = 0;
constexpr int EXIT_NO_PORT_ACCESS = 2;
constexpr int EXIT_NOT_CONFINED = 3;

bool WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A step of the confinement failed: the helper serves nothing.
[[noreturn]] void EndUnconfined(const std::string& why) {
    WriteAll(UnavailableGreeting("the port helper cannot confine itself: " + why));
    std::exit(EXIT_NOT_CONFINED);
}

void EndWithTheParent() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) EndUnconfined("prctl(PR_SET_PDEATHSIG) failed");
}

// Every privilege goes before the first request is read; what fails ends the
// helper.
void GiveUpPrivileges(const std::vector<int>& extraCalls) {
    std::string why;
    if (!GiveUpEveryPrivilege(&why)) EndUnconfined(why);
    // A change of user resets the flag to the system's suid_dumpable, and
    // clears the parent-death signal.
    if (!MakeNonDumpable(&why)) EndUnconfined(why);
    EndWithTheParent();
    std::vector<int> calls = LoopSystemCalls();
    calls.insert(calls.end(), extraCalls.begin(), extraCalls.end());
    if (!InstallSyscallFilter(calls, &why)) EndUnconfined(why);
}

int Serve(SensorBus& bus) {
    PortHelperSession session(bus);
    LineReader requests(STDIN_FILENO, PORT_HELPER_MAX_LINE);
    for (std::string line;;) {
        switch (requests.Next(&line)) {
            case LineReader::Line:
                if (!WriteAll(session.Answer(line))) return EXIT_PARENT_GONE;
                break;
            case LineReader::TooLong:
                if (!WriteAll(PortHelperSession::TooLong())) return EXIT_PARENT_GONE;
                break;
            case LineReader::End:
                return EXIT_PARENT_GONE;
        }
    }
}

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// The sanitizer build's leak check at exit stops the world with clone and
// ptrace, which the filter rightly forbids: the helper is checked for leaks
// by its unit tests instead.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
#endif

void ConfineFromTheStart() {
    std::string why;
    if (!MakeNonDumpable(&why)) EndUnconfined(why);
    ::signal(SIGPIPE, SIG_IGN);  // a parent gone mid-answer is an error from write
    // Ctrl-C in the terminal is for the program, which ends in its own time
    // and this helper with it.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    EndWithTheParent();
}

SmbusHostRecord RecordOrNoHosts(const std::string& dir) {
    SmbusHostRecord record;
    std::string why;
    if (!ReadSmbusHostRecord(dir, SMBUS_HOST_RECORD_NAME, CurrentBootId(), &record, &why)) {
        std::fprintf(stderr, "calidor-ports: no SMBus host will be used: %s\n", why.c_str());
        return {};
    }
    return record;
}

int ServeRequests(HelperSetup& setup) {
    std::unique_ptr<BusLock> lock = std::make_unique<NoBusLock>();
    // The functions' folders are opened while the helper may still open files.
    std::unique_ptr<KernelDrivers> drivers = std::make_unique<NoKernelDrivers>();
    if (!setup.sysfsRoot.empty()) drivers = std::make_unique<SysfsDriverWatch>(setup.sysfsRoot, "calidor-ports");
    if (setup.unavailable.empty() && !setup.lockPath.empty()) {
        // Opened while the helper may still open files.
        const int fd = OpenBusLockFile(setup.lockPath, &setup.unavailable);
        if (fd >= 0) lock = std::make_unique<FileBusLock>(fd, setup.lockPath);
    }
    GiveUpPrivileges(setup.extraCalls);
    if (!setup.unavailable.empty()) {
        WriteAll(UnavailableGreeting(setup.unavailable));
        return EXIT_NO_PORT_ACCESS;
    }
    if (!WriteAll(ReadyGreeting(setup.space->Describe()))) return EXIT_PARENT_GONE;
    HelperSmbus bus(*setup.space, *lock, *drivers, setup.record);
    return Serve(bus);
}
