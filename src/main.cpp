// SPDX-License-Identifier: GPL-2.0-or-later
// The entry point: the sensor chosen, the driver gate, the single-instance
// marker, and the run of the monitor.
#include <xcb/xcb.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/CommandLine.h"
#include "monitor/SessionEnd.h"
#include "monitor/uMonitor.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/SecondStarts.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/RegistryStore.h"
#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"

namespace {

constexpr LPCSTR INSTANCE_MARKER = "Calidor";

// Long enough for a remote display over a slow link; an X server answers a
// new connection at once.
constexpr auto DISPLAY_ANSWER_TIME = std::chrono::seconds(10);

// The program places its own window and keeps it on top, which a Wayland
// compositor allows X clients only: on a Wayland session it runs through
// XWayland where the session has it (DISPLAY is set), and on Qt's own Wayland
// platform where it has not; there the compositor places the window.
void ChoosePlatformOnWayland() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb");
}

bool UsesX11() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform == "xcb" || platform.startsWith("xcb:");
}

std::string ConnectionError(int error) {
    switch (error) {
        case XCB_CONN_ERROR:
            return "no X server answers there, or it refused the connection";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "no such screen";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        default:
            return "connection error " + std::to_string(error);
    }
}

// Qt aborts (and dumps core where that is enabled) when it cannot reach the
// X server, and waits for ever on one that takes the connection and never
// answers. The display is tried first, on a thread of its own so that the
// wait has an end; empty when it answered, else why not.
std::string DisplayFailure(const char* display) {
    if (!display || !*display) return "DISPLAY is not set";
    struct Probe {
        std::mutex lock;
        std::condition_variable done;
        std::optional<int> error;
    };
    const auto probe = std::make_shared<Probe>();
    // Left behind when the server never answers: the process ends at once then.
    std::thread([probe, name = std::string(display)] {
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        const std::lock_guard hold(probe->lock);
        probe->error = error;
        probe->done.notify_one();
    }).detach();
    std::unique_lock hold(probe->lock);
    if (!probe->done.wait_for(hold, DISPLAY_ANSWER_TIME, [&] { return probe->error.has_value(); })) {
        return "no answer within " + std::to_string(DISPLAY_ANSWER_TIME.count()) + " s";
    }
    return *probe->error ? ConnectionError(*probe->error) : std::string();
}

// The box names the Windows driver the program stands for. A start from the
// desktop's menu shows no stderr: the box goes on with why no sensor can be
// had and what to do, and stderr gets the same text.
std::string DriverMissingText(SensorBus& sensor) {
    std::string why = "no way to the sensor is built into this program";
    sensor.Open(&why);
    return "GIVEIO.SYS : Not found.\n\n" + NoSensorExplanation(why);
}

}  // namespace

// The program as it runs on Windows; sensor is the bus main made, which the
// host opens for the driver gate.
int WinMain(SensorBus& sensor) {
    if (IsWinNT() && !IsGiveIOReady()) {
        const std::string text = DriverMissingText(sensor);
        std::fprintf(stderr, "calidor: %s\n", text.c_str());
        Application->MessageBox(text.c_str(), "Calidor Error", MB_OK | MB_ICONERROR);
        return -1;
    }

    const HANDLE running = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, INSTANCE_MARKER);
    if (running) {
        // Where no tray shows the icon, starting the program again is the
        // way back to a hidden window: the running instance is asked to show
        // it, and this start ends without waiting for an answer.
        InstanceLock::AskHolder(INSTANCE_MARKER, InstanceLock::kShowWindow);
        CloseHandle(running);
        return 0;
    }

    try {
        // Held, not closed, until the process ends.
        CreateMutexA(nullptr, FALSE, INSTANCE_MARKER);
        // A save killed halfway leaves its temporary file behind. Only the
        // marker's holder removes them: a second instance could otherwise
        // take the running one's save in flight for a leftover.
        if (InstanceLock::HeldByThisProcess()) RegistryStore::RemoveUnfinishedCommits();
        Application->Initialize();
        Application->Title = "Calidor";
        Application->CreateForm(Monitor, sensor);
        Application->ShowMainForm = false;
        SessionEnd sessionEnd(*Monitor);
        SecondStarts secondStarts(InstanceLock::RequestSocket());
        QObject::connect(&secondStarts, &SecondStarts::ShowWindowRequested, Monitor, &TMonitor::ShowForSecondStart);
        Application->Run();
        return sessionEnd.ExitCode();
    } catch (const Exception& e) {
        Application->ShowException(e);
        // Not 0, as the Windows program returned: the box has told the user,
        // the exit code tells whoever started the program (a session, a
        // script, a service manager) that it did not run.
        return 1;
    }
}

int main(int argc, char* argv[]) {
    if (const auto answered = AnswerCommandLine(argc, argv, stdout, stderr)) return *answered;
    ChoosePlatformOnWayland();
    if (UsesX11()) {
        const char* display = std::getenv("DISPLAY");
        const std::string failure = DisplayFailure(display);
        if (!failure.empty()) {
            const std::string named = display && *display ? std::string(display) + " " : "";
            std::fprintf(stderr, "calidor: cannot open display %s(%s)\n", named.c_str(), failure.c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    // The one sensor of the process, chosen once from CALIDOR_PORTS: the
    // host opens it as the driver "\\.\giveio", the monitor reads it.
    const std::unique_ptr<SensorBus> sensor = MakeSensorBus(SensorSettingFromEnvironment());
    LinuxHost host(*sensor);
    Win32Host::Install(&host);
    int code;
    {
        TApplication application;
        code = WinMain(*sensor);
    }
    Win32Host::Install(nullptr);
    return code;
}
