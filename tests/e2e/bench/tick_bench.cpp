// The CPU cost of one sampling tick without the bus wait: the monitor as the
// program makes it (the Linux host, the simulated board, offscreen widgets),
// timing many calls of UpdateTemp. The simulated SMBus answers at once, so
// what is measured is the program's own work: the transaction's port
// operations, the text, the limit check and the tray picture.
//
// Usage: calidor-tick-bench [calls]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SettingsHive.h"
#include "monitor/uMonitor.h"
#include "platform/desktop/LinuxHost.h"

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

}  // namespace

int main(int argc, char* argv[]) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CALIDOR_PORTS", "sim", 0);
    const std::string configHome = PrepareConfigHome();

    QApplication app(argc, argv);
    LinuxHost host;
    Win32Host::Install(&host);
    double microseconds;
    std::chrono::steady_clock::duration worst{};
    AnsiString text;
    {
        TApplication application;
        Application->CreateForm(Monitor);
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
