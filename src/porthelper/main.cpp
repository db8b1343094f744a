// calidor-ports: the desktop program's only way to the real I/O ports.
//
// Started by calidor with a socket as its standard input and output. It takes
// the port grant, drops every capability at once, and then answers nothing
// but the PIIX4 probe and the read-word transaction on a base its own probe
// returned (sensor/PortHelperProtocol.h), with the same code the program runs
// on simulated ports. It ends when its parent goes.
//
// Started with a capability (the file capability an administrator grants, or
// root) it takes nothing from its environment. Without one it honours
// CALIDOR_PORTS, so the very same code runs on the simulated board and QEMU.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "rawports/DirectPortSpace.h"
#include "rawports/PortGrant.h"
#include "sensor/PortHelperProtocol.h"
#include "sensor/PortSpaceSetting.h"

namespace {

constexpr int EXIT_PARENT_GONE = 0;
constexpr int EXIT_NO_PORT_ACCESS = 2;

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

}  // namespace

int main() {
    const bool privileged = HoldsPrivilege();
    if (privileged) ::clearenv();
    ::signal(SIGPIPE, SIG_IGN);  // a parent gone mid-answer is an error from write
    // Ctrl-C in the terminal is for the program, which ends in its own time
    // and this helper with it.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);

    EnableDirectPortSpace();
    const char* setting = privileged ? nullptr : std::getenv(PORT_SPACE_SETTING);
    // Nothing but the real ports needs a privilege: give it up before a
    // simulated or emulated space is even made.
    if (!NamesRealPorts(setting)) DropEveryPrivilege();
    std::string why;
    std::unique_ptr<PortSpace> space = MakePortSpace(setting, &why);
    const bool usable = why.empty() && space->Open(&why);
    DropEveryPrivilege();

    if (!usable) {
        WriteAll(UnavailableGreeting(why));
        return EXIT_NO_PORT_ACCESS;
    }
    if (!WriteAll(ReadyGreeting(space->Describe()))) return EXIT_PARENT_GONE;

    PortSensorBus bus(*space);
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
