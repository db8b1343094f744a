// The entry point: the driver gate, the single-instance marker, and the run
// of the monitor.
#include <QApplication>

#include "monitor/SessionEnd.h"
#include "monitor/uMonitor.h"
#include "platform/desktop/LinuxHost.h"
#include "platform/win32/GiveIO.h"
#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"

namespace {

constexpr LPCSTR INSTANCE_MARKER = "Calidor";

// The program places its own window, which a Wayland compositor does not
// allow: it runs through XWayland there.
void PreferX11OnWayland() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (IsWinNT() && !IsGiveIOReady()) {
        Application->MessageBox("GIVEIO.SYS : Not found.", "Calidor Error", MB_OK | MB_ICONERROR);
        return -1;
    }

    const HANDLE running = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, INSTANCE_MARKER);
    if (running) {
        CloseHandle(running);
        return 0;
    }

    try {
        // Held, not closed, until the process ends.
        CreateMutexA(FALSE, INSTANCE_MARKER);
        Application->Initialize();
        Application->Title = "Calidor";
        Application->CreateForm(Monitor);
        Application->ShowMainForm = false;
        SessionEnd sessionEnd(*Monitor);
        Application->Run();
        return sessionEnd.ExitCode();
    } catch (const Exception& e) {
        Application->ShowException(e);
        return 0;
    }
}

int main(int argc, char* argv[]) {
    PreferX11OnWayland();
    QApplication app(argc, argv);
    LinuxHost host;
    Win32Host::Install(&host);
    SetGiveIOOpener(&OpenSensorBus);
    int code;
    {
        TApplication application;
        code = WinMain(0, 0, nullptr, 0);
    }
    Win32Host::Install(nullptr);
    return code;
}
