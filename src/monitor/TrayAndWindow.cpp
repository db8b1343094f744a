// SPDX-License-Identifier: GPL-2.0-or-later
// The tray icon, the tray menu and the monitor window's own behaviour: a
// caption-less pop-up dragged by any point of its surface, kept on the screen.
#include <QFont>
#include <QIcon>
#include <cstring>
#include <memory>

#include "DialogPlacement.h"
#include "Version.h"
#include "dialogs/uAbout.h"
#include "dialogs/uSetting.h"
#include "uMonitor.h"

namespace {

constexpr char TRAY_TIP[] = "Calidor Ver." CALIDOR_VERSION;
static_assert(sizeof(TRAY_TIP) == 17, "the tip is 16 characters and its terminating zero");

// The program's one tray icon, as its window names it in every tray call.
constexpr UINT TRAY_ICON_ID = 1;

constexpr UINT TOPMOST_FLAGS = SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED;  // 0x23

}  // namespace

void PlaceDialog(TForm* Dialog, const TForm* Anchor) {
    // The full screen, not the work area: a dialog may cover the task bar.
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int top = Anchor->Top() > screenHeight - Dialog->Height()
                        ? Anchor->Top() + Anchor->Height() - Dialog->Height()
                        : Anchor->Top();
    const int left = Anchor->Left() > screenWidth - Dialog->Width() ? Anchor->Left() + Anchor->Width() - Dialog->Width()
                                                                    : Anchor->Left();
    Dialog->SetBounds(left, top, Dialog->Width(), Dialog->Height());
}

void TMonitor::InitTrayAndWindow() {
    // The pictures live in a static library: its resource initialiser would
    // be dropped by the linker unless something refers to it.
    Q_INIT_RESOURCE(calidor);

    ClosedPicture->SetIcon(QIcon(QStringLiteral(":/calidor/tray_chip.xpm")));
    OpenPicture->SetIcon(QIcon(QStringLiteral(":/calidor/tray_thermometer.xpm")));
    ClosedAlarmPicture->SetIcon(QIcon(QStringLiteral(":/calidor/tray_chip_alarm.xpm")));
    OpenAlarmPicture->SetIcon(QIcon(QStringLiteral(":/calidor/tray_thermometer_alarm.xpm")));

    setWindowIcon(ClosedPicture->Icon());

    SpeedButton1->SetGlyph(QIcon(QStringLiteral(":/calidor/close_glyph.xpm")));
    SpeedButton1->OnClick = {this, &TMonitor::SpeedButton1Click};

    // Sized in pixels, as the form was laid out in pixels (Designer files
    // know only point sizes).
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(12);
    Label1->setFont(font);
    Panel1->setFont(font);
    Panel1->SetCaption("");

    // The form's pop-up menu, but right-clicking the window itself opens
    // nothing: the menu belongs to the tray.
    PopupMenu1->SetAutoPopup(false);
    // A modal dialog disables the monitor window and, with it, every widget
    // inside it; the tray menu must stay usable then, so it is a window of
    // its own that the monitor owns.
    PopupMenu1->setParent(nullptr, PopupMenu1->windowFlags());
    trayMenu_.reset(PopupMenu1);
    SetPopupMenu(PopupMenu1);
    miOpen->SetCaption("Open");
    miClose->SetCaption("Close");
    N1->SetCaption("-");
    miSetting->SetCaption("Setting");
    miAbout->SetCaption("About");
    N2->SetCaption("-");
    miExit->SetCaption("Exit");
    for (TMenuItem* item : {miOpen, miClose, N1, miSetting, miAbout, N2, miExit}) PopupMenu1->Add(item);
    miClose->SetEnabled(false);
    miOpen->OnClick = {this, &TMonitor::miOpenClick};
    miClose->OnClick = {this, &TMonitor::miCloseClick};
    miSetting->OnClick = {this, &TMonitor::miSettingClick};
    miAbout->OnClick = {this, &TMonitor::miAboutClick};
    miExit->OnClick = {this, &TMonitor::miExitClick};
}

// --- window style and message map ----------------------------------------------

void TMonitor::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    // A pop-up keeps the thin border and sizing frame; without WS_DLGFRAME
    // there is no title bar.
    Params.Style |= WS_POPUP;
    Params.Style &= ~WS_DLGFRAME;
}

void TMonitor::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
        case WM_WINDOWPOSCHANGING:
            WMWindowPosChanging(Message);
            TForm::Dispatch(Message);
            break;
        case WM_NCHITTEST:
            WMNCHitTest(Message);
            break;
        case WM_TRAYNOTIFY:
            WMTrayNotify(Message);
            break;
        default:
            TForm::Dispatch(Message);
            break;
    }
}

void TMonitor::WMNCHitTest(TMessage& Message) {
    // Every point of the window's own surface is caption: the window has no
    // title bar, so it is dragged by its body. The text field and the close
    // button are child windows and never ask.
    Message.Result = HTCAPTION;
}

void TMonitor::WMWindowPosChanging(TMessage& Message) {
    WINDOWPOS* pos = Message.WindowPos;
    if (!pos) return;  // a bare message sent from outside carries no request
    RECT area{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // The lower bounds are the screen's edge, not the work area's: the window
    // may sit over a task bar at the left or top. The upper bounds let it
    // reach one pixel past the work area. The lower bound is applied first,
    // so a window wider than the work area ends at its right edge.
    if (pos->x < 0) pos->x = 0;
    if (pos->y < 0) pos->y = 0;
    if (pos->x > area.right + 1 - Width()) pos->x = area.right + 1 - Width();
    if (pos->y > area.bottom + 1 - Height()) pos->y = area.bottom + 1 - Height();
}

void TMonitor::WMTrayNotify(TMessage& Message) {
    switch (static_cast<UINT>(Message.LParam)) {
        case WM_LBUTTONDBLCLK:
            if (Visible())
                CloseMonitorWindow(false);
            else
                OpenMonitorWindow(false);
            break;
        case WM_RBUTTONDOWN:
            PopupTrayMenu();
            break;
        default: {
            // While the window or a dialog is open, touching the icon brings
            // the window forward, unless it stays on top by itself anyway.
            const bool somethingOpen = !miOpen->Enabled() || !miSetting->Enabled() || !miAbout->Enabled();
            if (somethingOpen && !AlwaysOnTop && GetForegroundWindow() != Handle()) SetForegroundWindow(Handle());
            break;
        }
    }
}

// --- the tray icon ---------------------------------------------------------------

namespace {

// The record in the size Windows 95 and NT 4.0 know, which every later
// Windows takes too.
NOTIFYICONDATAA TrayRecord(HWND owner) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = owner;
    data.uID = TRAY_ICON_ID;
    return data;
}

}  // namespace

void TMonitor::AddTrayIcon() {
    NOTIFYICONDATAA data = TrayRecord(Handle());
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = ClosedPicture->IconHandle();
    std::memcpy(data.szTip, TRAY_TIP, sizeof TRAY_TIP);
    Shell_NotifyIconA(NIM_ADD, &data);
}

void TMonitor::DeleteTrayIcon() {
    NOTIFYICONDATAA data = TrayRecord(Handle());
    Shell_NotifyIconA(NIM_DELETE, &data);
}

void TMonitor::SetTrayIconOpen(bool alarm) {
    NOTIFYICONDATAA data = TrayRecord(Handle());
    data.uFlags = NIF_ICON;
    data.hIcon = alarm ? OpenAlarmPicture->IconHandle() : OpenPicture->IconHandle();
    Shell_NotifyIconA(NIM_MODIFY, &data);
}

void TMonitor::SetTrayIconClosed(bool alarm) {
    NOTIFYICONDATAA data = TrayRecord(Handle());
    data.uFlags = NIF_ICON;
    data.hIcon = alarm ? ClosedAlarmPicture->IconHandle() : ClosedPicture->IconHandle();
    Shell_NotifyIconA(NIM_MODIFY, &data);
}

void TMonitor::PopupTrayMenu() {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The menu only closes on a click elsewhere when its owner is the
    // foreground window, hidden or not.
    SetForegroundWindow(Handle());
    PopupMenu1->Popup(cursor.x, cursor.y);
}

// --- opening and closing the window ------------------------------------------------

void TMonitor::OpenMonitorWindow(bool alarm) {
    Show();
    SetTrayIconOpen(alarm);
    miOpen->SetEnabled(false);
    miClose->SetEnabled(true);
    MonitorWindowMode = true;
}

void TMonitor::CloseMonitorWindow(bool alarm) {
    Hide();
    SetTrayIconClosed(alarm);
    miClose->SetEnabled(false);
    miOpen->SetEnabled(true);
    MonitorWindowMode = false;
}

void TMonitor::SetTopMost() { SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, TOPMOST_FLAGS); }

void TMonitor::SetNoTopMost() { SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, TOPMOST_FLAGS); }

// --- menu and button commands ----------------------------------------------------------

void TMonitor::miOpenClick(TObject*) { OpenMonitorWindow(false); }

void TMonitor::miCloseClick(TObject*) { CloseMonitorWindow(false); }

void TMonitor::ShowForSecondStart() {
    Fire([this] {
        if (Visible())
            SetForegroundWindow(Handle());
        else
            OpenMonitorWindow(false);
    });
}

void TMonitor::SpeedButton1Click(TObject*) { CloseMonitorWindow(false); }

// Each dialog is made for one showing. Its item stays disabled while it is up,
// so it cannot be opened twice; the dialog's own close handler enables it
// again, whichever way the dialog ends.
void TMonitor::miSettingClick(TObject*) {
    miSetting->SetEnabled(false);
    std::unique_ptr<TSetting> dialog(new TSetting(Application, *this, *this, sensor_));
    PlaceDialog(dialog.get(), this);
    dialog->ShowModal();
}

void TMonitor::miAboutClick(TObject*) {
    miAbout->SetEnabled(false);
    std::unique_ptr<TAbout> dialog(new TAbout(Application, *this, *this));
    PlaceDialog(dialog.get(), this);
    dialog->ShowModal();
}
