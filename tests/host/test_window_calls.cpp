// SPDX-License-Identifier: GPL-2.0-or-later
// The window and tray calls of the full host on Qt's offscreen platform:
// topmost without re-showing, foreground, screen areas, tray icon records and
// their callback messages, the message box and the open-file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <functional>
#include <vector>

#include "HostSession.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/ShellFileDialog.h"
#include "platform/linux/desktop/TrayIcons.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;

// One message as the window's callback received it; the defaulted equality lets whole vectors of
// them be compared with EXPECT_EQ.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// A window with a handle that counts its show events and records messages.
class Window : public QWidget {
public:
    // Registering gives the handle that the host calls take. The callback appends each message in
    // arrival order, then runs onMessage if one is set, and answers 0.
    Window() {
        handle = WindowRegistry::Register(this, [this](UINT m, WPARAM w, LPARAM l) {
            received.push_back({m, w, l});
            if (onMessage) onMessage();
            return LRESULT{0};
        });
        // A fixed size, so the geometry checks compare a concrete rectangle.
        resize(251, 41);
    }
    // The destructor body runs before QWidget's own teardown, so the handle, whose callback
    // captures this, is unregistered while the widget is still whole.
    ~Window() override { WindowRegistry::Unregister(handle); }
    // Counts every Show event and still passes it on to QWidget::event, so that the tests can tell
    // whether a host call showed the window again.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return QWidget::event(e);
    }
    // Reads the flag on the native QWindow. It is false while the widget has no QWindow, so a true
    // result also shows that one was made.
    bool StaysOnTop() const { return windowHandle() && windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }

    // Null until the constructor registers the widget.
    HWND handle{};
    int shows = 0;
    // Messages in the order the callback got them.
    std::vector<Message> received;
    // Runs after the message is recorded, from inside the callback; the removal test uses it to
    // act while a tray message is being handled.
    std::function<void()> onMessage;
};

// Several passes, so that events posted while earlier ones are handled (such as tray callbacks
// queued on activation) are also run before the checks.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Runs action on the next turn of the event loop that finds a widget of type T
// up, for driving the modal dialogs.
template <typename T>
void WhenShown(std::function<void(T*)> action) {
    // The timer has no parent and polls every 20 ms. The dialog only appears once the modal call's
    // own event loop runs, which is after WhenShown has returned. The timer is stopped and handed
    // to deleteLater before action runs, so the action fires once and the lambda that is running
    // is not destroyed under itself.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // Checking isVisible skips a dialog that is built but not yet shown.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(t);
                return;
            }
        }
    });
    timer->start();
}

// The callback message is always WM_TRAYNOTIFY; which of the other fields the tray takes is
// decided by flags, so the tests pass values the flags do not name.
NOTIFYICONDATAA Record(HWND owner, UINT id, UINT flags, HICON icon, const char* tip = "") {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = icon;
    // Copies at most size - 1 bytes into the zeroed record, so the last byte stays 0 and an
    // over-long tip is cut but still terminated; with the 64-byte tip, at most 63 characters get
    // through.
    std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
    return data;
}

// Separate QIcons of different colours, so that each registered HICON has its own cacheKey to
// compare against.
QIcon Solid(Qt::GlobalColor color) {
    QPixmap p(32, 32);
    p.fill(color);
    return QIcon(p);
}

// host_ is built before window_ and destroyed after it, so the window unregisters while the host
// still exists.
class WindowCalls : public ::testing::Test {
protected:
    LinuxHost host_;
    Window window_;
};

// With the keep flags, only the stacking band changes: the hidden window gains the stays-on-top
// flag and loses it again, with no Show event and without becoming visible.
TEST_F(WindowCalls, TopmostNeverShowsAHiddenWindow) {
    EXPECT_EQ(host_.SetWindowPos(window_.handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED),
              TRUE);
    Settle();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(window_.shows, 0);
    EXPECT_TRUE(window_.StaysOnTop());
    host_.SetWindowPos(window_.handle, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(window_.StaysOnTop());
}

// shows is taken only after Settle, so that it counts just the Show events caused by the
// SetWindowPos calls. The band is then toggled to topmost, back, and topmost again, with a check
// at each step.
TEST_F(WindowCalls, TopmostOnAShownWindowKeepsItShownInPlaceWithoutAnotherShow) {
    window_.move(40, 50);
    window_.show();
    Settle();
    const int shows = window_.shows;
    const QRect before = window_.geometry();
    for (HWND band : {HWND_TOPMOST, HWND_NOTOPMOST, HWND_TOPMOST}) {
        host_.SetWindowPos(window_.handle, band, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
        Settle();
        EXPECT_EQ(window_.StaysOnTop(), band == HWND_TOPMOST);
    }
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.shows, shows);  // a re-show would run the form's show handling again
    EXPECT_EQ(window_.geometry(), before);
    // Without the keep flags, the call places and sizes the window.
    host_.SetWindowPos(window_.handle, HWND{}, 7, 9, 100, 30, 0);
    EXPECT_EQ(window_.pos(), QPoint(7, 9));
    EXPECT_EQ(window_.size(), QSize(100, 30));
}

// A hidden window is accepted (TRUE) but stays hidden. After it is shown, it becomes the
// foreground once events settle, and it stops being the foreground when hidden. A handle that
// names no window registered here gives FALSE.
TEST_F(WindowCalls, ForegroundFollowsTheActiveWindowAndNeverShowsAHiddenOne) {
    EXPECT_EQ(host_.SetForegroundWindow(window_.handle), TRUE);
    EXPECT_FALSE(window_.isVisible());
    window_.show();
    EXPECT_EQ(host_.SetForegroundWindow(window_.handle), TRUE);
    Settle();
    EXPECT_EQ(host_.GetForegroundWindow(), window_.handle);
    window_.hide();
    Settle();
    EXPECT_NE(host_.GetForegroundWindow(), window_.handle);
    EXPECT_EQ(host_.SetForegroundWindow(HWND{0xDEAD0}), FALSE);
}

// Win32 rectangles end one past the last pixel, while QRect::right() is the last pixel. For a work
// area 1024 wide starting at 0, right() is 1023, so area.right must be 1024.
TEST_F(WindowCalls, ScreenAreasAreThePrimaryScreensWithExclusiveRightAndBottom) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    RECT area{};
    EXPECT_EQ(host_.SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    const QRect available = screen->availableGeometry();
    EXPECT_EQ(area.left, available.left());
    EXPECT_EQ(area.top, available.top());
    EXPECT_EQ(area.right, available.right() + 1);
    EXPECT_EQ(area.bottom, available.bottom() + 1);
    EXPECT_EQ(host_.GetSystemMetrics(SM_CXSCREEN), screen->geometry().width());
    EXPECT_EQ(host_.GetSystemMetrics(SM_CYSCREEN), screen->geometry().height());
    POINT cursor{-1, -1};
    EXPECT_EQ(host_.GetCursorPos(&cursor), TRUE);
    EXPECT_EQ(QPoint(cursor.x, cursor.y), QCursor::pos());
}

// A handle registered with no widget stands for the application's own window; hiding it reports
// FALSE. A visible form reports TRUE and is hidden.
TEST_F(WindowCalls, HidingTheApplicationsOwnWindowDoesNothingAndAFormIsHidden) {
    const HWND application = WindowRegistry::Register(nullptr, {});
    EXPECT_EQ(host_.ShowWindow(application, SW_HIDE), FALSE);
    window_.show();
    EXPECT_EQ(host_.ShowWindow(window_.handle, SW_HIDE), TRUE);  // it was visible
    EXPECT_FALSE(window_.isVisible());
    // This handle belongs to no Window, so the test unregisters it itself.
    WindowRegistry::Unregister(application);
}

// Each row pairs an activation and the tray kind with the message that is expected. Unknown maps
// to 0. On a StatusNotifier tray, a Trigger maps to WM_LBUTTONDBLCLK instead of WM_LBUTTONUP.
TEST(TrayMouseMessages, ActivationsMapToTheShellsMouseMessages) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool statusNotifier;
        UINT expected;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, false, WM_LBUTTONUP},
        {QSystemTrayIcon::DoubleClick, false, WM_LBUTTONDBLCLK},
        {QSystemTrayIcon::Context, false, WM_RBUTTONDOWN},
        {QSystemTrayIcon::MiddleClick, false, WM_MBUTTONDOWN},
        {QSystemTrayIcon::Unknown, false, 0},
        {QSystemTrayIcon::Trigger, true, WM_LBUTTONDBLCLK},
        {QSystemTrayIcon::Context, true, WM_RBUTTONDOWN},
        {QSystemTrayIcon::MiddleClick, true, WM_MBUTTONDOWN},
    };
    // The text streamed after the check names the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(TrayMouseMessage(c.reason, c.statusNotifier), c.expected) << c.reason << " " << c.statusNotifier;
}

// The two pictures are registered as HICONs, so that a tray record can name them the way a Win32
// caller would.
class TrayCalls : public ::testing::Test {
protected:
    TrayIcons tray_;
    Window window_;
    HICON normal_ = WindowRegistry::RegisterIcon(Solid(Qt::black));
    HICON alarm_ = WindowRegistry::RegisterIcon(Solid(Qt::red));
};

// Records are keyed by owner and id: a modify before any add fails, and a second add fails. A
// modify changes only the fields its flags name. A second delete fails, as does the unknown
// command 7.
TEST_F(TrayCalls, AddModifyDeleteKeepTheFieldsTheFlagsDoNotName) {
    EXPECT_EQ(tray_.Notify(NIM_MODIFY, Record(window_.handle, 5, NIF_ICON, alarm_)), FALSE);  // not added yet
    ASSERT_EQ(
        tray_.Notify(NIM_ADD, Record(window_.handle, 5, NIF_MESSAGE | NIF_ICON | NIF_TIP, normal_, "Calidor Ver.1.22")),
        TRUE);
    EXPECT_EQ(tray_.Notify(NIM_ADD, Record(window_.handle, 5, NIF_ICON, normal_)), FALSE);  // already there
    TrayIcon* icon = tray_.Find(window_.handle, 5);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Icon().toolTip(), "Calidor Ver.1.22");
    // The cacheKey comparison shows that the tray shows exactly the QIcon registered for the
    // handle.
    EXPECT_EQ(icon->Icon().icon().cacheKey(), WindowRegistry::Icon(normal_).cacheKey());

    // Only the picture changes: the tip given here is not named by the flags.
    EXPECT_EQ(tray_.Notify(NIM_MODIFY, Record(window_.handle, 5, NIF_ICON, alarm_, "ignored")), TRUE);
    EXPECT_EQ(icon->Icon().icon().cacheKey(), WindowRegistry::Icon(alarm_).cacheKey());
    EXPECT_EQ(icon->Icon().toolTip(), "Calidor Ver.1.22");

    EXPECT_EQ(tray_.Notify(NIM_DELETE, Record(window_.handle, 5, 0, HICON{})), TRUE);
    EXPECT_EQ(tray_.Find(window_.handle, 5), nullptr);
    EXPECT_EQ(tray_.Notify(NIM_DELETE, Record(window_.handle, 5, 0, HICON{})), FALSE);
    EXPECT_EQ(tray_.Notify(7, Record(window_.handle, 5, 0, HICON{})), FALSE);
}

// memset fills all 64 bytes with no terminator, bypassing Record's copy. The tip must still come
// out as exactly 64 characters, so the tray reads no further than the array.
TEST_F(TrayCalls, TipOfAllSixtyFourCharactersWithoutTerminatorStaysInTheRecord) {
    NOTIFYICONDATAA data = Record(window_.handle, 1, NIF_TIP, HICON{});
    std::memset(data.szTip, 'x', sizeof data.szTip);
    tray_.Notify(NIM_ADD, data);
    EXPECT_EQ(tray_.Find(window_.handle, 1)->Icon().toolTip(), QString(64, QLatin1Char('x')));
}

// An id above 16 bits (0x10001) must come back whole as wParam. Emitting activated stands in for
// clicks. Main leaves no session bus, so these follow the XEmbed mapping.
TEST_F(TrayCalls, ActivationsReachTheOwnerAsItsCallbackMessage) {
    tray_.Notify(NIM_ADD, Record(window_.handle, 0x10001, NIF_MESSAGE | NIF_ICON, normal_));
    QSystemTrayIcon& icon = tray_.Find(window_.handle, 0x10001)->Icon();
    emit icon.activated(QSystemTrayIcon::Trigger);
    emit icon.activated(QSystemTrayIcon::DoubleClick);
    emit icon.activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window_.received.empty());  // delivered from the event loop, not inside the tray's event
    Settle();
    const std::vector<Message> expected = {{WM_TRAYNOTIFY, 0x10001, WM_LBUTTONUP},
                                           {WM_TRAYNOTIFY, 0x10001, WM_LBUTTONDBLCLK},
                                           {WM_TRAYNOTIFY, 0x10001, WM_RBUTTONDOWN}};
    EXPECT_EQ(window_.received, expected);
}

// Both activations are emitted before either is delivered. The first message's handler deletes the
// icon, and the second, still queued, must find no record and be dropped.
TEST_F(TrayCalls, OwnerMayRemoveTheIconWhileHandlingItsMessage) {
    tray_.Notify(NIM_ADD, Record(window_.handle, 9, NIF_MESSAGE | NIF_ICON, normal_));
    window_.onMessage = [this] { tray_.Notify(NIM_DELETE, Record(window_.handle, 9, 0, HICON{})); };
    QSystemTrayIcon& icon = tray_.Find(window_.handle, 9)->Icon();
    emit icon.activated(QSystemTrayIcon::Context);
    emit icon.activated(QSystemTrayIcon::Context);  // arrives after the removal: dropped
    Settle();
    EXPECT_EQ(window_.received.size(), 1u);
    EXPECT_EQ(tray_.Find(window_.handle, 9), nullptr);
}

// Without NIF_MESSAGE, the record has no callback, so an activation sends nothing.
TEST_F(TrayCalls, IconWithoutCallbackMessageSendsNothing) {
    tray_.Notify(NIM_ADD, Record(window_.handle, 2, NIF_ICON, normal_));
    emit tray_.Find(window_.handle, 2)->Icon().activated(QSystemTrayIcon::DoubleClick);
    Settle();
    EXPECT_TRUE(window_.received.empty());
}

// The watcher is set up before MessageBoxA because the call blocks in the modal loop. It captures
// what the box shows and clicks Ok, which must give IDOK. MB_ICONERROR must show as Critical.
TEST(MessageBox, ShowsTextCaptionAndIconAndAnswersOk) {
    LinuxHost host;
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(host.MessageBoxA(HWND{}, "GiveIO driver not found", "Calidor", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(text, "GiveIO driver not found");
    EXPECT_EQ(caption, "Calidor");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A Win32 filter is description and pattern pairs, split by NULs and ended by two NULs. Each pair
// becomes "description (patterns)", with ';' turned into spaces, and pairs are joined by ";;".
// Null and empty input give "".
TEST(NameFilters, Win32FilterIsConvertedToQtsForm) {
    EXPECT_EQ(QtNameFilter("WAV Sound File\0*.wav\0\0"), "WAV Sound File (*.wav)");
    EXPECT_EQ(QtNameFilter("Sounds\0*.wav;*.ogg\0All\0*\0\0"), "Sounds (*.wav *.ogg);;All (*)");
    EXPECT_EQ(QtNameFilter(nullptr), "");
    EXPECT_EQ(QtNameFilter("\0"), "");
}

class OpenFileDialog : public ::testing::Test {
protected:
    // Both files exist before the dialog opens. The buffer starts with old.wav's path, which the
    // dialog must preselect, and nMaxFile is the whole MAX_PATH buffer.
    void SetUp() override {
        WriteWholeFile(dir_.File("old.wav"), "RIFF");
        WriteWholeFile(dir_.File("new.wav"), "RIFF");
        std::strcpy(buffer_, dir_.File("old.wav").c_str());
        ofn_.lStructSize = sizeof ofn_;
        ofn_.lpstrFilter = "WAV Sound File\0*.wav\0\0";
        ofn_.lpstrFile = buffer_;
        ofn_.nMaxFile = sizeof buffer_;
    }
    TempDir dir_;
    char buffer_[MAX_PATH] = {};
    // Value-initialized, so every field SetUp does not set is zero.
    OPENFILENAMEA ofn_{};
    LinuxHost host_;
};

// The captured filters and preselection show what the call gave the dialog. After new.wav is
// accepted, the call must return TRUE and write that path into the caller's buffer.
TEST_F(OpenFileDialog, StartsAtTheGivenFileAndReturnsTheChosenOne) {
    QStringList filters;
    QStringList preselected;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        preselected = dialog->selectedFiles();
        dialog->selectFile(QString::fromStdString(dir_.File("new.wav")));
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its Open button runs it
    });
    EXPECT_EQ(host_.GetOpenFileNameA(&ofn_), TRUE);
    EXPECT_EQ(filters, QStringList{"WAV Sound File (*.wav)"});
    EXPECT_EQ(preselected, QStringList{QString::fromStdString(dir_.File("old.wav"))});
    EXPECT_STREQ(buffer_, dir_.File("new.wav").c_str());
}

// Both the cancel and the too-small buffer return FALSE and leave old.wav's path in place. For a
// 20-character path, nMaxFile is 20 but the path needs 21 bytes with its NUL.
TEST_F(OpenFileDialog, CancelAndANameTooLongForTheBufferLeaveTheBufferAlone) {
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(host_.GetOpenFileNameA(&ofn_), FALSE);
    EXPECT_STREQ(buffer_, dir_.File("old.wav").c_str());

    ofn_.nMaxFile = static_cast<DWORD>(dir_.File("new.wav").size());  // one short of the terminator
    WhenShown<QFileDialog>([this](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(dir_.File("new.wav")));
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its Open button runs it
    });
    EXPECT_EQ(host_.GetOpenFileNameA(&ofn_), FALSE);
    EXPECT_STREQ(buffer_, dir_.File("old.wav").c_str());
}

}  // namespace

// The platform is chosen before QApplication is built, because Qt reads it at that point. The
// QApplication must exist before any test makes a widget.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No session bus, so no StatusNotifier host: the tray reports as an XEmbed
    // tray does, whatever desktop the tests run in.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/calidor-test-session-bus");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
