// SPDX-License-Identifier: GPL-2.0-or-later
// The CPU cost of one sampling tick without the bus wait: the monitor as the
// program makes it (the Linux host, the simulated board, offscreen widgets),
// timing many calls of UpdateTemp. The simulated SMBus answers at once, so
// what is measured is the program's own work: the transaction's port
// operations, the text, the limit check and the tray picture.
//
// It also prints what a tick's transaction costs through the port helper: the
// CPU time of one request's round trip (this process and the helper together)
// beyond the same transaction run in this process, on the same simulated
// board, with an unprivileged helper (the one that honours CALIDOR_PORTS).
//
// Usage: calidor-tick-bench [calls]
#include <QApplication>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "SettingsHive.h"
#include "monitor/uMonitor.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "sensor/PortHelperBus.h"
#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"
#include "sensor/SimulatedBoard.h"

namespace {

// The simulated sensor selected, the window hidden, the limit far above.
std::string BenchHive() {
    std::string text = "REGEDIT4\r\n\r\n";
    for (const std::string& line :
         SettingsHive(SettingsValues({{"xPosition", 100}, {"yPosition", 100}, {"DeviceNumber", 7}, {"BusAddress", 0}})))
        text += line + "\r\n";
    return text + "\r\n";
}

std::string PrepareConfigHome() {
    std::string folder = (std::filesystem::temp_directory_path() / "calidor-tick-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::filesystem::create_directories(folder + "/calidor");
    std::ofstream(folder + "/calidor/user.reg", std::ios::binary) << BenchHive();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return folder;
}

double ProcessCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// User and system time of another process, from /proc (clock ticks).
double ChildCpuMicroseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// In a child of its own: a root bench gives up root there, so that the helper
// it starts holds no capability and runs on the simulated board.
void PrintHelperRoundTrip(long calls) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        if (child > 0) waitpid(child, nullptr, 0);
        return;
    }
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
        _exit(1);
    SimulatedBoard board;
    PortSensorBus inProcess(board);
    inProcess.GetSMBusBase(7);
    double start = ProcessCpuMicroseconds();
    for (long i = 0; i < calls; ++i) inProcess.ReadSMBusWord(0x5000, 0x91);
    const double local = (ProcessCpuMicroseconds() - start) / static_cast<double>(calls);

    PortHelperBus helper(CALIDOR_PORT_HELPER, {"CALIDOR_PORTS=sim"});
    std::string why;
    if (!helper.Open(&why) || helper.GetSMBusBase(7) != 0x5000) {
        std::printf("tick: port helper round trip not measured: %s\n", why.c_str());
        _exit(0);
    }
    for (int i = 0; i < 200; ++i) helper.ReadSMBusWord(0x5000, 0x91);
    const double helperStart = ChildCpuMicroseconds(helper.HelperPid());
    start = ProcessCpuMicroseconds();
    for (long i = 0; i < calls; ++i) helper.ReadSMBusWord(0x5000, 0x91);
    const double ours = (ProcessCpuMicroseconds() - start) / static_cast<double>(calls);
    const double theirs = (ChildCpuMicroseconds(helper.HelperPid()) - helperStart) / static_cast<double>(calls);
    std::printf("tick: through the port helper %.2f us of CPU per read-word round trip beyond the bus wait "
                "(program %.2f + helper %.2f, less %.2f for the transaction in process; %ld calls)\n",
                ours + theirs - local, ours, theirs, local, calls);
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char* argv[]) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
    PrintHelperRoundTrip(calls);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CALIDOR_PORTS", "sim", 0);
    const std::string configHome = PrepareConfigHome();

    QApplication app(argc, argv);
    const std::unique_ptr<SensorBus> sensor = MakeSensorBus(SensorSettingFromEnvironment());
    LinuxHost host(*sensor);
    Win32Host::Install(&host);
    double microseconds;
    std::chrono::steady_clock::duration worst{};
    AnsiString text;
    {
        TApplication application;
        Application->CreateForm(Monitor, *sensor);
        for (int i = 0; i < 200; ++i) Monitor->UpdateTemp();  // warm caches and the first picture
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) {
            const auto before = std::chrono::steady_clock::now();
            Monitor->UpdateTemp();
            worst = std::max(worst, std::chrono::steady_clock::now() - before);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        microseconds = std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(calls);
        text = Monitor->GetTempText();
        Monitor = nullptr;
    }
    Win32Host::Install(nullptr);
    std::filesystem::remove_all(configHome);
    std::printf("tick: UpdateTemp %.2f us per call (%ld calls; text \"%s\")\n", microseconds, calls, text.c_str());
    std::printf("tick: worst UpdateTemp %.2f us\n", std::chrono::duration<double, std::micro>(worst).count());
    return 0;
}
