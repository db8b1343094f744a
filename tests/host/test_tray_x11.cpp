// SPDX-License-Identifier: GPL-2.0-or-later
// The tray icon on a real X tray: Xvfb with trayer, clicked with xdotool.
// The icon must dock, report double-click and right press to its owner, and
// dock again by itself when the tray is restarted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "HostSession.h"
#include "PrivateDisplayMain.h"
#include "TestTime.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;
constexpr UINT kIconId = 0x10001;

// Runs the event loop until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms * TimeFactor()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString RunTool(const QString& program, const QStringList& args) {
    std::vector<std::string> argv{program.toStdString()};
    for (const QString& arg : args) argv.push_back(arg.toStdString());
    return QString::fromStdString(RunProgram(argv, std::chrono::seconds(10)).output);
}

bool IsLeftButton(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK;
}

// The X window of our tray icon: the widget Qt docks into the tray.
QWidget* TrayIconWidget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0) return w;
    return nullptr;
}

struct XGeometry {
    bool docked = false;  // its parent is some tray's window, not the root
    int x = 0, y = 0, width = 0, height = 0;
};

XGeometry Inspect(WId window) {
    XGeometry g;
    const QString tree = RunTool("xwininfo", {"-tree", "-id", QString::number(window)});
    const auto root = QRegularExpression("Root window id: (0x[0-9a-f]+)").match(tree).captured(1);
    const auto parent = QRegularExpression("Parent window id: (0x[0-9a-f]+)").match(tree).captured(1);
    g.docked = !parent.isEmpty() && parent != root;
    const QString info = RunTool("xwininfo", {"-id", QString::number(window)});
    auto field = [&](const char* name) {
        return QRegularExpression(QString::fromLatin1(name) + ":\\s+(-?\\d+)").match(info).captured(1).toInt();
    };
    g.x = field("Absolute upper-left X");
    g.y = field("Absolute upper-left Y");
    g.width = field("Width");
    g.height = field("Height");
    return g;
}

class TrayOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = WindowRegistry::Register(nullptr, [this](UINT msg, WPARAM w, LPARAM l) {
            if (msg == WM_TRAYNOTIFY && w == kIconId) mouse_.push_back(static_cast<UINT>(l));
            return LRESULT{0};
        });
        picture_ = WindowRegistry::RegisterIcon(QIcon(Solid()));
    }
    void TearDown() override {
        NOTIFYICONDATAA data = Record(0);
        host_.Shell_NotifyIconA(NIM_DELETE, &data);
        tray_.Stop();
        WindowRegistry::Unregister(owner_);
    }

    static QPixmap Solid() {
        QPixmap p(32, 32);
        p.fill(Qt::red);
        return p;
    }
    NOTIFYICONDATAA Record(UINT flags) const {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = owner_;
        data.uID = kIconId;
        data.uFlags = flags;
        data.uCallbackMessage = WM_TRAYNOTIFY;
        data.hIcon = picture_;
        std::strcpy(data.szTip, "Calidor Ver.1.22");
        return data;
    }
    void StartTray() {
        ASSERT_TRUE(tray_.Start({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "100",
                                 "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"}));
    }
    // Waits until an icon window of ours is docked; its geometry then.
    XGeometry WaitDocked() {
        XGeometry g;
        PumpUntil(
            [&] {
                QWidget* w = TrayIconWidget();
                if (!w) return false;
                g = Inspect(w->winId());
                return g.docked && g.width > 0;
            },
            15000);
        return g;
    }
    void Xdotool(const QStringList& args) { RunTool("xdotool", args); }
    QStringList At(const XGeometry& g) const {
        return {"mousemove", QString::number(g.x + g.width / 2), QString::number(g.y + g.height / 2)};
    }

    LinuxHost host_;
    ChildProcess tray_;
    HWND owner_{};
    HICON picture_{};
    std::vector<UINT> mouse_;
};

TEST_F(TrayOnX11, IconDocksAndReportsDoubleClickAndRightPress) {
    StartTray();
    NOTIFYICONDATAA data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ASSERT_EQ(host_.Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    const XGeometry g = WaitDocked();
    ASSERT_TRUE(g.docked) << "the icon never docked into trayer";

    Xdotool(At(g) + QStringList{"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(PumpUntil([&] { return std::find(mouse_.begin(), mouse_.end(), WM_LBUTTONDBLCLK) != mouse_.end(); }))
        << "no double-click arrived";
    EXPECT_EQ(mouse_.front(), WM_LBUTTONUP);  // the first press of the two

    mouse_.clear();
    Xdotool(At(g) + QStringList{"mousedown", "3"});
    // The menu opens on the press: the message is there before the release.
    EXPECT_TRUE(PumpUntil([&] { return mouse_ == std::vector<UINT>{WM_RBUTTONDOWN}; })) << "no right press arrived";
    Xdotool({"mouseup", "3"});
    // A left click after the release: once its message is in, the release's
    // would be too.
    Xdotool({"click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return std::find_if(mouse_.begin(), mouse_.end(), IsLeftButton) != mouse_.end(); }))
        << "no left click arrived";
    EXPECT_EQ(std::vector<UINT>(mouse_.begin(), std::find_if(mouse_.begin(), mouse_.end(), IsLeftButton)),
              std::vector<UINT>{WM_RBUTTONDOWN});
}

// The owner pops its own menu at the right press; Qt must not pop the owner's
// pop-up menu there as well, as it does with a menu it was handed.
TEST_F(TrayOnX11, TheRightPressOpensNoMenuOfQtsOwn) {
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    WindowRegistry::SetPopupMenu(owner_, &menu);
    StartTray();
    NOTIFYICONDATAA data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ASSERT_EQ(host_.Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    const XGeometry g = WaitDocked();
    ASSERT_TRUE(g.docked) << "the icon never docked into trayer";

    Xdotool(At(g) + QStringList{"mousedown", "3"});
    EXPECT_TRUE(PumpUntil([&] { return mouse_ == std::vector<UINT>{WM_RBUTTONDOWN}; })) << "no right press arrived";
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Xdotool({"mouseup", "3"});
}

// Without a tray the icon cannot be pressed: a right press on the owner's
// own window, also on a child of it, reaches the owner as one on the icon,
// so the menu stays within reach. Once a tray shows the icon the window's
// right press is its own again: only the icon's press arrives.
TEST_F(TrayOnX11, WithoutATrayTheOwnersWindowTakesTheRightPress) {
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(300, 300, 200, 60);
    QWidget child(&window);
    child.setGeometry(100, 0, 100, 60);
    std::vector<UINT> fromWindow;
    const HWND owner = WindowRegistry::Register(&window, [&](UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_TRAYNOTIFY && w == kIconId) fromWindow.push_back(static_cast<UINT>(l));
        return LRESULT{0};
    });
    NOTIFYICONDATAA data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.hWnd = owner;
    ASSERT_EQ(host_.Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible() && Inspect(window.winId()).width == 200; }));

    for (const int x : {350, 450}) {  // the window itself, then its child
        fromWindow.clear();
        Xdotool({"mousemove", QString::number(x), "330", "click", "3"});
        EXPECT_TRUE(PumpUntil([&] { return fromWindow == std::vector<UINT>{WM_RBUTTONDOWN}; }))
            << "no right press arrived from the window at x " << x;
    }

    StartTray();
    const XGeometry g = WaitDocked();
    ASSERT_TRUE(g.docked) << "the icon never docked into trayer";
    fromWindow.clear();
    Xdotool({"mousemove", "350", "330", "click", "3"});
    Xdotool(At(g) + QStringList{"click", "3"});
    EXPECT_TRUE(PumpUntil([&] { return !fromWindow.empty(); })) << "the icon's right press did not arrive";
    EXPECT_EQ(fromWindow, std::vector<UINT>{WM_RBUTTONDOWN});

    host_.Shell_NotifyIconA(NIM_DELETE, &data);
    WindowRegistry::Unregister(owner);
}

TEST_F(TrayOnX11, IconDocksAgainWhenTheTrayRestartsOrStartsLate) {
    // No tray yet: the icon waits for one.
    NOTIFYICONDATAA data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ASSERT_EQ(host_.Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    StartTray();
    ASSERT_TRUE(WaitDocked().docked) << "the icon did not dock into a tray started after it";

    tray_.Stop();
    PumpUntil([] { return false; }, 500);
    StartTray();
    const XGeometry g = WaitDocked();
    ASSERT_TRUE(g.docked) << "the icon did not dock again after the tray restarted";

    Xdotool(At(g) + QStringList{"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(PumpUntil([&] { return !mouse_.empty() && mouse_.back() == WM_LBUTTONDBLCLK; }));
}

}  // namespace

int main(int argc, char** argv) {
    // No session bus: the icon is an XEmbed tray icon, and nothing launches a bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/calidor-test-session-bus", 1);
    return RunOnPrivateDisplay(argc, argv, [](QApplication& app) {
        // A slow build (sanitizers) may take longer than the default 400 ms
        // between the two clicks of xdotool's double click.
        app.styleHints()->setMouseDoubleClickInterval(2000);
    });
}
