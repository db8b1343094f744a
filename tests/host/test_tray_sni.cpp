// On a desktop whose tray is a StatusNotifierItem host there is no
// double-click: the host's "Activate" must toggle the window instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ChildProcess.h"
#include "platform/desktop/TrayIcons.h"
#include "platform/desktop/WindowRegistry.h"

namespace {

std::string gSocket;

TEST(StatusNotifierTray, ActivateIsTheDoubleClickThatTogglesTheWindow) {
    TempDir dir;
    const std::string config = PrivateBusConfig("session", gSocket);
    WriteWholeFile(dir.File("session.conf"), config);
    ChildProcess bus, watcher;
    ASSERT_TRUE(bus.Start(
        {"dbus-daemon", "--nofork", "--nopidfile", "--print-address", "--config-file=" + dir.File("session.conf")}));
    ASSERT_FALSE(bus.ReadLine(std::chrono::seconds(10)).empty());
    ASSERT_TRUE(watcher.Start({CALIDOR_FAKE_SNI_WATCHER}));
    ASSERT_EQ(watcher.ReadLine(std::chrono::seconds(10)), "ready");
    EXPECT_TRUE(StatusNotifierHostPresent());

    std::vector<LPARAM> mouse;
    const HWND owner = WindowRegistry::Register(nullptr, [&](UINT, WPARAM, LPARAM l) {
        mouse.push_back(l);
        return LRESULT{0};
    });
    TrayIcons tray;
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 3;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = WM_USER + 200;
    tray.Notify(NIM_ADD, data);
    emit tray.Find(owner, 3)->Icon().activated(QSystemTrayIcon::Trigger);
    emit tray.Find(owner, 3)->Icon().activated(QSystemTrayIcon::Context);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(mouse, (std::vector<LPARAM>{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
    tray.Notify(NIM_DELETE, data);
    WindowRegistry::Unregister(owner);
    watcher.Stop();
    bus.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    // libdbus reads the session bus address once: a private socket, where a
    // bus listens only while the test has started one.
    TempDir dir;
    gSocket = dir.File("session_bus_socket");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + gSocket).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
