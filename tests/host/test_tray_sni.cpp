// SPDX-License-Identifier: GPL-2.0-or-later
// The tray icon where Qt shows it as a StatusNotifierItem: a watcher with a
// host on a private session bus, a virtual X display for the xcb platform
// (whose platform theme is the one that makes such icons). There is no
// double-click: the host's "Activate" must toggle the window, and the host
// draws the owner's pop-up menu from what Qt exports over D-Bus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMenu>
#include <cstdlib>

#include "HostSession.h"
#include "PrivateDisplayMain.h"
#include "platform/linux/desktop/TrayIcons.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

std::string gSocket;

class StatusNotifierTray : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(dir_.File("session.conf"), PrivateBusConfig("session", gSocket));
        ASSERT_TRUE(bus_.Start({"dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                                "--config-file=" + dir_.File("session.conf")}));
        ASSERT_FALSE(bus_.ReadLine(std::chrono::seconds(10)).empty());
        ASSERT_TRUE(watcher_.Start({CALIDOR_FAKE_SNI_WATCHER}));
        ASSERT_EQ(watcher_.ReadLine(std::chrono::seconds(10)), "ready");
        owner_ = WindowRegistry::Register(nullptr, [this](UINT, WPARAM, LPARAM l) {
            mouse_.push_back(l);
            return LRESULT{0};
        });
    }
    void TearDown() override {
        NOTIFYICONDATAA data = Record();
        tray_.Notify(NIM_DELETE, data);
        WindowRegistry::Unregister(owner_);
        watcher_.Stop();
        bus_.Stop();
    }
    NOTIFYICONDATAA Record() const {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = owner_;
        data.uID = 3;
        data.uFlags = NIF_MESSAGE;
        data.uCallbackMessage = WM_USER + 200;
        return data;
    }
    // The "item <bus name> <path>" line the watcher prints when our icon registers.
    std::string RegisteredItem() { return watcher_.ReadLine(std::chrono::seconds(10)); }

    TempDir dir_;
    ChildProcess bus_, watcher_;
    TrayIcons tray_;
    HWND owner_{};
    std::vector<LPARAM> mouse_;
};

TEST_F(StatusNotifierTray, ActivateIsTheDoubleClickThatTogglesTheWindow) {
    NOTIFYICONDATAA data = Record();
    tray_.Notify(NIM_ADD, data);
    ASSERT_TRUE(tray_.Find(owner_, 3)->StatusNotifierItem()) << "Qt did not take the StatusNotifier path";
    emit tray_.Find(owner_, 3)->Icon().activated(QSystemTrayIcon::Trigger);
    emit tray_.Find(owner_, 3)->Icon().activated(QSystemTrayIcon::Context);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(mouse_, (std::vector<LPARAM>{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
}

// The owner's own pop-up menu, found by its handle, is what the item
// publishes: a real menu object instead of Qt's "/NO_DBUSMENU".
TEST_F(StatusNotifierTray, TheOwnersPopupMenuIsTheItemsMenu) {
    QMenu menu;
    QAction* exit = menu.addAction(QStringLiteral("Exit"));
    WindowRegistry::SetPopupMenu(owner_, &menu);
    NOTIFYICONDATAA data = Record();
    tray_.Notify(NIM_ADD, data);
    TrayIcon* icon = tray_.Find(owner_, 3);
    ASSERT_TRUE(icon->StatusNotifierItem());
    EXPECT_EQ(icon->Icon().contextMenu(), &menu);

    const std::string line = RegisteredItem();
    ASSERT_EQ(line.rfind("item ", 0), 0u) << "the item never registered with the watcher: " << line;
    const auto fields = QString::fromStdString(line).split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 3);
    QDBusMessage get = QDBusMessage::createMethodCall(
        fields[1], fields[2], QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    // A connection to this test's bus (the default one may belong to the bus
    // of an earlier test); the item is served by this very thread, so the
    // call waits with the event loop running.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("menu-test"));
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 10000);
    QDBusConnection::disconnectFromBus(QStringLiteral("menu-test"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString path = reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    EXPECT_EQ(path, QStringLiteral("/MenuBar"));

    // A removed icon leaves the menu to its owner, working.
    tray_.Notify(NIM_DELETE, data);
    bool clicked = false;
    QObject::connect(exit, &QAction::triggered, [&] { clicked = true; });
    exit->trigger();
    EXPECT_TRUE(clicked);
}

// An owner without a pop-up menu gets an item without one, as before.
TEST_F(StatusNotifierTray, AnOwnerWithoutAMenuGivesTheItemNone) {
    NOTIFYICONDATAA data = Record();
    tray_.Notify(NIM_ADD, data);
    EXPECT_EQ(tray_.Find(owner_, 3)->Icon().contextMenu(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // libdbus reads the session bus address once: a private socket, where a
    // bus listens only while a test has started one.
    TempDir dir;
    gSocket = dir.File("session_bus_socket");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + gSocket).c_str(), 1);
    return RunOnPrivateDisplay(argc, argv);
}
