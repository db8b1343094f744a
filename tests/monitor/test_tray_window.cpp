// SPDX-License-Identifier: GPL-2.0-or-later
// The tray icon, the tray menu and the monitor window's own behaviour, against
// the recording host.
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <cstring>
#include <memory>

#include "MonitorTestBed.h"
#include "dialogs/uAbout.h"
#include "dialogs/uSetting.h"
#include "monitor/DialogPlacement.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

// Builds the monitor lazily through M(), one per test, so a test can set up the host before
// construction if it needs to.
class TrayWindowTest : public MonitorTest {
protected:
    // Construct runs on the first call only; later calls return the same monitor, so every loop in
    // a test works on one window.
    TMonitor& M() {
        if (!monitor_) {
            monitor_ = &Construct();
            // Samples would add tray calls of their own to the record.
            monitor_->Timer1->SetEnabled(false);
        }
        return *monitor_;
    }

    // Delivers a tray callback as the shell would: WM_TRAYNOTIFY with the mouse message in lParam,
    // through the monitor's own message handler.
    LRESULT Tray(LPARAM mouseMessage) { return M().Perform(WM_TRAYNOTIFY, 0, mouseMessage); }

    // The icon handle of the last tray call, and its message.
    HICON LastTrayIcon() const { return host.notifyRecords.back().hIcon; }

    // The position is set before opening, so SetBounds passes through the position filter with the
    // current size.
    void ShowAt(int left, int top) {
        M().SetBounds(left, top, M().Width(), M().Height());
        M().OpenMonitorWindow(false);
    }

    // Stays null until the first M() call.
    TMonitor* monitor_ = nullptr;
};

// --- the window -----------------------------------------------------------------

TEST_F(TrayWindowTest, FormHasItsLayoutAndCaptionlessPopupStyle) {
    TMonitor& m = M();
    EXPECT_EQ(m.ClientWidth(), 251);
    EXPECT_EQ(m.ClientHeight(), 41);
    EXPECT_EQ(m.windowTitle(), "Calidor");
    EXPECT_EQ(m.Label1->Caption(), "CPU Temp:");
    for (QWidget* w : {static_cast<QWidget*>(m.Label1), static_cast<QWidget*>(m.Panel1)}) {
        EXPECT_EQ(w->font().family(), "Times New Roman") << w->objectName().toStdString();
        EXPECT_EQ(w->font().pixelSize(), 12) << w->objectName().toStdString();
    }
    EXPECT_EQ(m.Panel1->Caption(), "");
    EXPECT_EQ(m.Panel1->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(m.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(m.Panel1->lineWidth(), 2);
    EXPECT_EQ(m.SpeedButton1->toolTip(), "Close");
    EXPECT_EQ(m.SpeedButton1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(m.windowIcon().isNull());

    m.OpenMonitorWindow(false);
    const DWORD style = m.Style();
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_DLGFRAME) << "no title bar";
    EXPECT_TRUE(style & WS_BORDER) << "the thin border stays";
    EXPECT_TRUE(style & WS_THICKFRAME) << "no other bit is touched";
}

TEST_F(TrayWindowTest, EveryPointOfTheWindowIsCaption) {
    TMonitor& m = M();
    // The corners, the middle and a point well outside the client area (-3, 900) must all answer
    // HTCAPTION.
    for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {120, 20}, {250, 40}, {-3, 900}}) {
        // Packs the point as WM_NCHITTEST's lParam, x in the low word and y in the high word. Each
        // is cut to 16 bits first, so -3 becomes 0xFFFD instead of spreading sign bits into the
        // high word; (5, 5) packs to 0x00050005.
        const auto packed = static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                                static_cast<std::uint16_t>(x));
        EXPECT_EQ(m.Perform(WM_NCHITTEST, 0, packed), HTCAPTION) << x << "," << y;
    }
}

struct ClampCase {
    const char* what;
    RECT workArea;
    // Same comment as the first line: for a value of FAR + k, resolve turns it into that
    // far-edge-relative position.
    int x, y;    // requested; Rel(k) stands for "right/bottom + 1 - size + k"
    int cx, cy;  // requested size, which the filter does not use
    int wantX, wantY;
};

// A value at or above FAR / 2 is read relative to the work area's far edge, so one table serves
// any work area and window size; the table's plain coordinates stay far below that.
constexpr int FAR = 1 << 20;  // marks a coordinate relative to the far bound
// With a right edge of 1024 and a window 260 wide, Rel(0) resolves to 1024 + 1 - 260 + 0 = 765 and
// Rel(50) to 815.
int Rel(int k) { return FAR + k; }

TEST_F(TrayWindowTest, PositionFilterKeepsTheWindowOnTheWorkArea) {
    TMonitor& m = M();
    const int W = m.Width();
    const int H = m.Height();
    const RECT screen{0, 0, 1024, 768};
    const RECT barTop{0, 30, 1024, 768};
    const RECT barLeft{60, 0, 1024, 768};
    const RECT tiny{0, 0, 200, 30};
    const ClampCase cases[] = {
        {"inside stays", screen, 100, 200, W, H, 100, 200},
        {"left and top stop at 0", screen, -5, -7, W, H, 0, 0},
        {"exactly one pixel beyond stays", screen, Rel(0), Rel(0), W, H, Rel(0), Rel(0)},
        {"further beyond stops there", screen, Rel(1), Rel(50), W, H, Rel(0), Rel(0)},
        {"task bar at the top: y = 0 allowed", barTop, 10, 0, W, H, 10, 0},
        {"task bar at the top: above 0 stops at 0", barTop, 10, -4, W, H, 10, 0},
        {"task bar at the left: x = 0 allowed", barLeft, 0, 10, W, H, 0, 10},
        {"the request's size does not count", screen, 900, 760, 5000, 5000, Rel(0), Rel(0)},
        {"larger than the work area: far bound wins", tiny, -10, -10, W, H, Rel(0), Rel(0)},
    };
    for (const ClampCase& c : cases) {
        host.workArea = c.workArea;
        // Resolves both the request and the expectation, so a row reads the same whatever size the
        // monitor has.
        const auto resolve = [&](int v, LONG edge, int size) { return v >= FAR / 2 ? edge + 1 - size + (v - FAR) : v; };
        // The request carries the row's size and no flags; only x and y may be rewritten, which
        // the cx check confirms.
        WINDOWPOS pos{m.Handle(), HWND{}, resolve(c.x, c.workArea.right, W), resolve(c.y, c.workArea.bottom, H), c.cx,
                      c.cy,       0};
        TMessage message;
        message.Msg = WM_WINDOWPOSCHANGING;
        message.WindowPos = &pos;
        host.Clear();
        // Called directly instead of through a real move, so the host records nothing but the
        // filter's own work-area query.
        m.WMWindowPosChanging(message);
        EXPECT_EQ(pos.x, resolve(c.wantX, c.workArea.right, W)) << c.what;
        EXPECT_EQ(pos.y, resolve(c.wantY, c.workArea.bottom, H)) << c.what;
        EXPECT_EQ(pos.cx, c.cx) << c.what;
        // Each pass must make exactly this one host call and no other.
        EXPECT_EQ(host.Calls(), std::vector<std::string>{"SystemParametersInfoA(48, 0, ptr, 0)"}) << c.what;
    }
    // The tiny area is narrower than the window, so the expected Rel(0) is negative; that row
    // shows the far bound taking precedence over the left bound of 0.
    EXPECT_LT(tiny.right + 1 - W, 0) << "the last case must really end at a negative x";
}

TEST_F(TrayWindowTest, ProgramPlacementPassesTheFilter) {
    TMonitor& m = M();
    host.workArea = RECT{0, 0, 800, 600};
    // Program placement meets the same filter: x -40 stops at 0, and y 5000 stops at 600 + 1 -
    // height, the far-bound rule with a bottom of 600.
    m.SetBounds(-40, 5000, m.Width(), m.Height());
    EXPECT_EQ(m.Left(), 0);
    EXPECT_EQ(m.Top(), 601 - m.Height());
}

// A left press on the window's own surface (or on controls that are no
// windows of their own) drags it through the filter; the text field and the
// tool bar keep their presses.
TEST_F(TrayWindowTest, DraggingMovesThroughTheFilterFromTheSurfaceOnly) {
    TMonitor& m = M();
    host.workArea = RECT{0, 0, 1024, 768};
    struct Case {
        QWidget* target;
        bool drags;
    };
    // The form, Bevel1 and Label1 must start a drag; Panel1 and ToolBar1 must not.
    const Case cases[] = {{&m, true}, {m.Bevel1, true}, {m.Label1, true}, {m.Panel1, false}, {m.ToolBar1, false}};
    for (const Case& c : cases) {
        // Each row starts from (300, 300), so a target that does not drag must leave exactly that
        // position.
        ShowAt(300, 300);
        ASSERT_EQ(m.Left(), 300);
        // The press lands in the target's centre, in the target's own coordinates, and the global
        // point comes from the same mapping.
        const QPoint local(c.target->width() / 2, c.target->height() / 2);
        const QPoint global = c.target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.target, &press);

        // Moves go to the monitor rather than to the target, as a drag in progress would receive
        // them. 2000 up and left overshoots the work area, so a drag stops at (0, 0).
        const QPoint farAway = global + QPoint(-2000, -2000);
        QMouseEvent move(QEvent::MouseMove, m.mapFromGlobal(farAway), farAway, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&m, &move);
        const QPoint moved(m.Left(), m.Top());

        // 3000 down and right overshoots the far edges, so a drag ends at 1025 - width, 769 -
        // height, the filter's far bound for this area.
        const QPoint beyond = global + QPoint(3000, 3000);
        QMouseEvent move2(QEvent::MouseMove, m.mapFromGlobal(beyond), beyond, Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&m, &move2);
        const QPoint moved2(m.Left(), m.Top());

        // The release ends the drag, so the next row's press begins a fresh one.
        QMouseEvent release(QEvent::MouseButtonRelease, m.mapFromGlobal(beyond), beyond, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&m, &release);

        const std::string name = c.target->objectName().toStdString();
        if (c.drags) {
            EXPECT_EQ(moved, QPoint(0, 0)) << name;
            EXPECT_EQ(moved2, QPoint(1025 - m.Width(), 769 - m.Height())) << name;
        } else {
            EXPECT_EQ(moved, QPoint(300, 300)) << name;
            EXPECT_EQ(moved2, QPoint(300, 300)) << name;
        }
    }
}

TEST_F(TrayWindowTest, RightClickOnTheWindowOpensNoMenu) {
    TMonitor& m = M();
    ShowAt(100, 100);
    // A point inside the 251-wide client area, close to its top.
    const QPoint local(120, 3);
    QMouseEvent press(QEvent::MouseButtonPress, local, m.mapToGlobal(local), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&m, &press);
    // Both the right press and a context-menu event are delivered, and processEvents flushes
    // anything queued, so neither path may show PopupMenu1.
    QContextMenuEvent context(QContextMenuEvent::Mouse, local, m.mapToGlobal(local));
    QApplication::sendEvent(&m, &context);
    QApplication::processEvents();
    EXPECT_FALSE(m.PopupMenu1->isVisible());
    // The menu's own switch for opening on a right click must be off as well.
    EXPECT_FALSE(m.PopupMenu1->AutoPopup());
}

TEST_F(TrayWindowTest, TopMostCallsKeepPlaceAndSizeAndRecomputeTheFrame) {
    TMonitor& m = M();
    host.Clear();
    // Both calls must keep position and size, differing only in the insert-after value, and must
    // be the only host calls made.
    m.SetTopMost();
    m.SetNoTopMost();
    char handle[16];
    // Formats the handle the way the recorder writes it into its call text.
    std::snprintf(handle, sizeof handle, "0x%X", m.Handle().Value());
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{
                                std::string("SetWindowPos(") + handle + ", HWND_TOPMOST, 0, 0, 0, 0, 0x23)",
                                std::string("SetWindowPos(") + handle + ", HWND_NOTOPMOST, 0, 0, 0, 0, 0x23)",
                            }));
}

// --- the pictures ------------------------------------------------------------------

TEST_F(TrayWindowTest, FourDistinctTrayPicturesAndTheCloseGlyph) {
    TMonitor& m = M();
    // The order is closed, open, closed alarm, open alarm, so pictures[2] and pictures[3] below
    // are the two alarm pictures.
    const TImage* images[] = {m.ClosedPicture, m.OpenPicture, m.ClosedAlarmPicture, m.OpenAlarmPicture};
    std::vector<HICON> handles;
    std::vector<QImage> pictures;
    for (const TImage* image : images) {
        // The four images are hidden holders of icons and never appear on the form.
        EXPECT_FALSE(image->isVisible());
        ASSERT_FALSE(image->Icon().isNull()) << image->objectName().toStdString();
        EXPECT_TRUE(image->Icon().availableSizes().contains(QSize(32, 32)));
        handles.push_back(image->IconHandle());
        pictures.push_back(image->Icon().pixmap(32, 32).toImage());
    }
    // Checks all 6 pairs of the 4 pictures: no two may share a handle, and no two may render to
    // the same 32 by 32 pixels.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(handles[i], HICON{});
        for (size_t j = i + 1; j < 4; ++j) {
            EXPECT_NE(handles[i], handles[j]);
            EXPECT_NE(pictures[i], pictures[j]) << i << " vs " << j;
        }
    }
    // The window icon shows the first picture.
    EXPECT_EQ(m.windowIcon().pixmap(32, 32).toImage(), pictures[0]);

    // The alarm square sits at the upper right of both alarm pictures: its
    // red frame is where the normal pictures have none.
    const QColor red(Qt::red);
    // Pixel (31, 0) is the top-right corner of the 32 by 32 rendering.
    EXPECT_EQ(pictures[2].pixelColor(31, 0), red);
    EXPECT_EQ(pictures[3].pixelColor(31, 0), red);
    EXPECT_NE(pictures[0].pixelColor(31, 0), red);
    EXPECT_NE(pictures[1].pixelColor(31, 0), red);

    // The close button's glyph, rendered at 10 by 10. Its two centre pixels must be black, while a
    // corner and a point near the top must be transparent.
    const QImage glyph = m.SpeedButton1->icon().pixmap(10, 10).toImage();
    ASSERT_EQ(glyph.size(), QSize(10, 10));
    EXPECT_EQ(glyph.pixelColor(0, 0).alpha(), 0) << "white is drawn transparent";
    EXPECT_EQ(glyph.pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(glyph.pixelColor(5, 4), QColor(Qt::black));
    EXPECT_EQ(glyph.pixelColor(4, 1).alpha(), 0);
}

// --- the tray icon -------------------------------------------------------------------

TEST_F(TrayWindowTest, TrayRecordsNameTheIconAndCarryTheRightFields) {
    TMonitor& m = M();
    host.Clear();
    // Six calls in a fixed order: add, four picture changes, delete. The records are checked
    // against that order below.
    m.AddTrayIcon();
    m.SetTrayIconOpen(false);
    m.SetTrayIconOpen(true);
    m.SetTrayIconClosed(true);
    m.SetTrayIconClosed(false);
    m.DeleteTrayIcon();
    // Exactly one record per call, none merged and none extra.
    ASSERT_EQ(host.notifyRecords.size(), 6u);

    const NOTIFYICONDATAA& add = host.notifyRecords[0];
    // The add's identifier is kept, and every later record must carry the same one.
    const UINT id = add.uID;
    EXPECT_NE(id, 0u) << "one identifier names the icon in every call";
    EXPECT_EQ(add.cbSize, 88u);
    EXPECT_EQ(add.hWnd, m.Handle());
    EXPECT_EQ(add.uFlags, 7u);
    EXPECT_EQ(add.uCallbackMessage, 1224u);
    EXPECT_EQ(add.hIcon, m.ClosedPicture->IconHandle());
    // Comparing 17 bytes covers the tip's terminating NUL too, so a longer tip with the same start
    // fails.
    EXPECT_EQ(std::memcmp(add.szTip, "Calidor Ver.1.22\0", 17), 0);

    // Matches the four calls after the add, in turn: SetTrayIconOpen(false),
    // SetTrayIconOpen(true), SetTrayIconClosed(true), SetTrayIconClosed(false). The true argument
    // is the one that picks an alarm picture.
    const HICON expected[] = {m.OpenPicture->IconHandle(), m.OpenAlarmPicture->IconHandle(), m.ClosedAlarmPicture->IconHandle(),
                              m.ClosedPicture->IconHandle()};
    for (int i = 0; i < 4; ++i) {
        const NOTIFYICONDATAA& mod = host.notifyRecords[1 + i];
        EXPECT_EQ(mod.cbSize, 88u);
        EXPECT_EQ(mod.hWnd, m.Handle());
        EXPECT_EQ(mod.uID, id);
        EXPECT_EQ(mod.uFlags, 2u) << "the tip and message stay as added";
        EXPECT_EQ(mod.hIcon, expected[i]) << i;
    }
    const NOTIFYICONDATAA& del = host.notifyRecords[5];
    EXPECT_EQ(del.cbSize, 88u);
    EXPECT_EQ(del.hWnd, m.Handle());
    EXPECT_EQ(del.uID, id);
    EXPECT_EQ(del.uFlags, 0u);

    // rfind(prefix, 0) == 0 is a starts-with test; the verb is checked for the first, second and
    // last calls.
    const auto calls = CallsOf({"Shell_NotifyIconA"});
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].rfind("Shell_NotifyIconA(NIM_ADD", 0), 0u);
    EXPECT_EQ(calls[1].rfind("Shell_NotifyIconA(NIM_MODIFY", 0), 0u);
    EXPECT_EQ(calls[5].rfind("Shell_NotifyIconA(NIM_DELETE", 0), 0u);
}

// --- opening, closing and the menu ---------------------------------------------------

struct MenuState {
    // The enabled states of the four command items.
    bool open, close, setting, about;
};

MenuState StateOf(const TMonitor& m) {
    return {m.miOpen->Enabled(), m.miClose->Enabled(), m.miSetting->Enabled(), m.miAbout->Enabled()};
}

// Open and Close are enabled opposite to each other as the window state goes. Setting and About
// stay enabled while no dialog is up, and both Visible and MonitorWindowMode follow windowOpen.
void ExpectState(const TMonitor& m, bool windowOpen, const char* when) {
    const MenuState s = StateOf(m);
    EXPECT_EQ(s.open, !windowOpen) << when;
    EXPECT_EQ(s.close, windowOpen) << when;
    EXPECT_TRUE(s.setting) << when;
    EXPECT_TRUE(s.about) << when;
    EXPECT_EQ(m.Visible(), windowOpen) << when;
    EXPECT_EQ(m.MonitorWindowMode, windowOpen) << when;
}

TEST_F(TrayWindowTest, MenuHasItsItemsInOrder) {
    TMonitor& m = M();
    const QList<QAction*> actions = m.PopupMenu1->actions();
    // N1 and N2 are the separators at positions 2 and 5. The menu's action list must be these very
    // item objects, in this order.
    const TMenuItem* items[] = {m.miOpen, m.miClose, m.N1, m.miSetting, m.miAbout, m.N2, m.miExit};
    const char* captions[] = {"Open", "Close", "-", "Setting", "About", "-", "Exit"};
    ASSERT_EQ(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(actions[i], items[i]) << i;
        EXPECT_EQ(items[i]->Caption(), captions[i]) << i;
        EXPECT_EQ(items[i]->isSeparator(), i == 2 || i == 5) << i;
    }
    // After construction the window is hidden, so Open is enabled and Close is not.
    ExpectState(m, false, "at start");
}

TEST_F(TrayWindowTest, OpenAndCloseUpdateWindowIconMenuAndModeInOrder) {
    TMonitor& m = M();
    // Clears the record so the call order checked below comes from the Open click alone.
    host.Clear();
    m.miOpen->Click();
    ExpectState(m, true, "after Open");
    EXPECT_EQ(LastTrayIcon(), m.OpenPicture->IconHandle());
    // Shown first (its show handler brings it forward), then the icon follows.
    const auto calls = CallsOf({"SetWindowPos", "Shell_NotifyIconA"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().rfind("SetWindowPos", 0), 0u);
    EXPECT_EQ(calls.back().rfind("Shell_NotifyIconA(NIM_MODIFY", 0), 0u);

    m.SpeedButton1->Click();
    ExpectState(m, false, "after the close button");
    EXPECT_EQ(LastTrayIcon(), m.ClosedPicture->IconHandle());

    // The alarm argument picks the open alarm picture for the same open action.
    m.OpenMonitorWindow(true);
    ExpectState(m, true, "after the alarm opened it");
    EXPECT_EQ(LastTrayIcon(), m.OpenAlarmPicture->IconHandle());

    m.miClose->Click();
    ExpectState(m, false, "after Close");
    EXPECT_EQ(LastTrayIcon(), m.ClosedPicture->IconHandle());

    // Called while the window is already hidden; the icon still changes, now to the closed alarm
    // picture.
    m.CloseMonitorWindow(true);
    EXPECT_EQ(LastTrayIcon(), m.ClosedAlarmPicture->IconHandle());
}

TEST_F(TrayWindowTest, MenuAndPanelAreAccessible) {
    TMonitor& m = M();
    // The caption is set directly, and the accessible name must follow it.
    m.Panel1->SetCaption("45.5C / 113.9F");
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(m.Panel1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), "45.5C / 113.9F");

    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m.PopupMenu1);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->childCount(), 7);
    // The window is hidden at this point, so Open is enabled and Close disabled, the same as
    // ExpectState at start.
    EXPECT_FALSE(menu->child(0)->state().disabled);  // Open
    EXPECT_TRUE(menu->child(1)->state().disabled);   // Close
    EXPECT_EQ(menu->child(1)->text(QAccessible::Name), "Close");

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(m.SpeedButton1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "Close");
}

// --- the tray callback ------------------------------------------------------------------

TEST_F(TrayWindowTest, DoubleClickTogglesTheWindow) {
    TMonitor& m = M();
    // The first double-click shows the window with the open picture, and the second hides it again
    // with the closed one.
    Tray(WM_LBUTTONDBLCLK);
    ExpectState(m, true, "first double-click");
    EXPECT_EQ(LastTrayIcon(), m.OpenPicture->IconHandle());
    Tray(WM_LBUTTONDBLCLK);
    ExpectState(m, false, "second double-click");
    EXPECT_EQ(LastTrayIcon(), m.ClosedPicture->IconHandle());
}

TEST_F(TrayWindowTest, RightPressOpensTheMenuAtTheCursorAfterTakingTheForeground) {
    TMonitor& m = M();
    // Sets the cursor position first; the menu must pop up exactly there.
    host.cursorPos = POINT{321, 234};
    host.Clear();
    Tray(WM_RBUTTONDOWN);
    char expected[64];
    std::snprintf(expected, sizeof expected, "SetForegroundWindow(0x%X)", m.Handle().Value());
    // Exactly two host calls, in this order: the cursor query, then taking the foreground for the
    // monitor's handle.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"GetCursorPos()", expected}));
    EXPECT_TRUE(m.PopupMenu1->isVisible());
    EXPECT_EQ(m.PopupMenu1->pos(), QPoint(321, 234));
    EXPECT_FALSE(m.Visible()) << "taking the foreground shows no hidden window";
    // Closed here so the menu is not left open when the test ends.
    m.PopupMenu1->close();
}

struct HoverCase {
    const char* what;
    UINT mouse;
    bool windowOpen, settingOpen, aboutOpen, alwaysOnTop, alreadyForeground;
    // When true, SetForegroundWindow must be called once; when false, not at all.
    bool wantsForeground;  // SetForegroundWindow called
    // When true, GetForegroundWindow must be called once; when false, not at all.
    bool asksForeground;   // GetForegroundWindow called
};

TEST_F(TrayWindowTest, OtherMouseMessagesBringTheWindowForwardOnlyWhenSomethingIsOpen) {
    // Something counts as open when the window is visible or a dialog's item is disabled.
    // Always-on-top skips the foreground step, and the step is skipped when the monitor is already
    // in front.
    const HoverCase cases[] = {
        {"hidden, nothing open: nothing", WM_MOUSEMOVE, false, false, false, false, false, false, false},
        {"open: brought forward", WM_MOUSEMOVE, true, false, false, false, false, true, true},
        {"open, already in front", WM_MOUSEMOVE, true, false, false, false, true, false, true},
        {"open, always on top: nothing", WM_MOUSEMOVE, true, false, false, true, false, false, false},
        {"setting dialog up, window hidden", WM_LBUTTONUP, false, true, false, false, false, true, true},
        {"about box up, window hidden", WM_MBUTTONDOWN, false, false, true, false, false, true, true},
        {"left press, window open", WM_LBUTTONDOWN, true, false, false, false, false, true, true},
    };
    for (const HoverCase& c : cases) {
        // The same monitor serves every row, and each row sets all of its state, so the rows do
        // not depend on each other's order.
        TMonitor& m = M();
        if (c.windowOpen)
            m.OpenMonitorWindow(false);
        else
            m.CloseMonitorWindow(false);
        // A disabled item stands for its dialog being up, the state RunDialogCommand sees while a
        // dialog is shown.
        m.miSetting->SetEnabled(!c.settingOpen);
        m.miAbout->SetEnabled(!c.aboutOpen);
        m.AlwaysOnTop = c.alwaysOnTop;
        // Either the monitor itself or any other handle is in front.
        host.foregroundWindow = c.alreadyForeground ? m.Handle() : HWND{0x4242};
        host.Clear();
        Tray(c.mouse);
        EXPECT_EQ(CallsOf({"GetForegroundWindow"}).size(), c.asksForeground ? 1u : 0u) << c.what;
        EXPECT_EQ(CallsOf({"SetForegroundWindow"}).size(), c.wantsForeground ? 1u : 0u) << c.what;
        // No host calls other than these two queries may be made.
        EXPECT_EQ(host.Calls().size(), CallsOf({"GetForegroundWindow", "SetForegroundWindow"}).size()) << c.what;
        EXPECT_EQ(m.Visible(), c.windowOpen) << c.what << ": never shows or hides";
        EXPECT_FALSE(m.PopupMenu1->isVisible()) << c.what;
    }
}

// --- the dialogs ----------------------------------------------------------------------

// A stand-in of the Setting dialog's size, so the rules are checked on known numbers.
class StandInDialog : public TForm {
public:
    // A bare form whose size the test sets itself.
    explicit StandInDialog(TObject* owner) : TForm(owner) {}
};

TEST_F(TrayWindowTest, DialogPlacementFollowsTheScreenEdges) {
    TMonitor& m = M();
    host.screenWidth = 1024;
    host.screenHeight = 768;
    host.workArea = RECT{0, 0, 1024, 768};
    StandInDialog dialog(&*app);
    // The size is set explicitly to 404 by 237, and the assertions below confirm it held.
    dialog.SetBounds(0, 0, 404, 237);
    const int dw = dialog.Width();
    const int dh = dialog.Height();
    ASSERT_EQ(dw, 404);
    ASSERT_EQ(dh, 237);
    const int mw = m.Width();
    const int mh = m.Height();
    struct Case {
        const char* what;
        int left, top;  // the monitor's
        int wantLeft, wantTop;
    };
    // A dialog keeps the monitor's top while top <= 768 - dh; past that, bottoms align. At the
    // corner, left 1024 - mw gives 1024 - mw + mw - dw = 1024 - dw. The same rule applies to left
    // against 1024 - dw.
    const Case cases[] = {
        {"top-left corner: tops and lefts aligned", 0, 0, 0, 0},
        {"top exactly H - height: tops aligned", 10, 768 - dh, 10, 768 - dh},
        {"one below: bottoms aligned", 10, 768 - dh + 1, 10, 768 - dh + 1 + mh - dh},
        {"left exactly W - width: lefts aligned", 1024 - dw, 10, 1024 - dw, 10},
        {"one right of it: rights aligned", 1024 - dw + 1, 10, 1024 - dw + 1 + mw - dw, 10},
        {"bottom-right corner", 1024 - mw, 768 - mh, 1024 - dw, 768 - dh},
    };
    for (const Case& c : cases) {
        // SetBounds passes through the position filter; the assertion confirms that each row's
        // monitor position lies inside the work area and was left alone.
        m.SetBounds(c.left, c.top, mw, mh);
        ASSERT_EQ(QPoint(m.Left(), m.Top()), QPoint(c.left, c.top)) << c.what;
        host.Clear();
        PlaceDialog(&dialog, &m);
        EXPECT_EQ(QPoint(dialog.Left(), dialog.Top()), QPoint(c.wantLeft, c.wantTop)) << c.what;
        EXPECT_EQ(QSize(dialog.Width(), dialog.Height()), QSize(dw, dh)) << c.what;
        EXPECT_EQ(CallsOf({"GetSystemMetrics"}),
                  (std::vector<std::string>{"GetSystemMetrics(1)", "GetSystemMetrics(0)"}))
            << "the full screen, not the work area";
    }
}

// Both commands: the item is disabled while the dialog is up, the dialog opens
// against the monitor (here at the bottom-right corner, so edges aligned at
// the far sides), the tray menu still opens in its modal loop, and the dialog
// is gone afterwards. dialogArgs: what the dialog is made with after its
// owner, settings and opener, as the command makes it.
template <class Dialog, class... DialogArgs>
void RunDialogCommand(TMonitor& m, RecordingHost& host, TMenuItem* item, void (TMonitor::*command)(TObject*),
                      DialogArgs&... dialogArgs) {
    // The size is taken from a probe dialog destroyed at the end of the block, before the real
    // command makes its own.
    int dw = 0, dh = 0;
    {
        // The size a fresh dialog has when it is placed.
        Dialog probe(Application, m, m, dialogArgs...);
        dw = probe.Width();
        dh = probe.Height();
    }
    host.screenWidth = 1024;
    host.screenHeight = 768;
    host.workArea = RECT{0, 0, 1024, 768};
    // Puts the monitor at the bottom-right corner so both far edges of the dialog align with it.
    m.SetBounds(1024 - m.Width(), 768 - m.Height(), m.Width(), m.Height());
    m.OpenMonitorWindow(false);
    const QPoint monitorFar(m.Left() + m.Width(), m.Top() + m.Height());
    // The point where the tray menu will pop up during the dialog.
    host.cursorPos = POINT{700, 740};

    bool sawDialog = false, itemDisabled = false, menuOpened = false;
    QPoint dialogAt;
    // singleShot(0) runs once the command's dialog is in its modal loop. It finds the dialog among
    // the application's forms, records its place and the item's state, and sends a tray right
    // press the way the shell would. It then checks and closes the menu and cancels the dialog.
    QTimer::singleShot(0, [&] {
        for (TForm* form : Application->Forms()) {
            auto* dialog = dynamic_cast<Dialog*>(form);
            if (!dialog) continue;
            sawDialog = true;
            dialogAt = QPoint(dialog->Left(), dialog->Top());
            itemDisabled = !item->Enabled();
            WindowRegistry::Send(m.Handle(), WM_TRAYNOTIFY, 0, WM_RBUTTONDOWN);
            menuOpened = m.PopupMenu1->isVisible() && m.PopupMenu1->isEnabled() && m.miExit->isEnabled();
            m.PopupMenu1->close();
            // Cancelling ends the modal loop, so the command below can return.
            dialog->SetModalResult(mrCancel);
        }
    });
    (m.*command)(item);

    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(itemDisabled) << "the item is disabled while its dialog is up";
    EXPECT_TRUE(menuOpened) << "the tray menu answers inside the dialog's modal loop";
    // With the monitor in the corner, the dialog's far corner must meet the monitor's far corner.
    EXPECT_EQ(dialogAt, monitorFar - QPoint(dw, dh)) << "bottom and right edges aligned";
    // No form of this dialog type may remain once the command returns.
    for (TForm* form : Application->Forms()) EXPECT_EQ(dynamic_cast<Dialog*>(form), nullptr) << "destroyed";
    EXPECT_TRUE(item->Enabled()) << "the dialog's own close handler enables its item again";
}

TEST_F(TrayWindowTest, SettingCommandPlacesShowsAndDestroysTheDialog) {
    TMonitor& m = M();
    // Setting is made with noSensor after its owner, settings and opener; About takes no extra
    // argument.
    RunDialogCommand<TSetting>(m, host, m.miSetting, &TMonitor::miSettingClick, noSensor);
}

TEST_F(TrayWindowTest, AboutCommandPlacesShowsAndDestroysTheDialog) {
    TMonitor& m = M();
    RunDialogCommand<TAbout>(m, host, m.miAbout, &TMonitor::miAboutClick);
}

}  // namespace
