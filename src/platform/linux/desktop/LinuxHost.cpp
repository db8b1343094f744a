// SPDX-License-Identifier: GPL-2.0-or-later
#include "LinuxHost.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <string_view>

#include "PowerActions.h"
#include "ShellFileDialog.h"
#include "ShellOpen.h"
#include "SoundPlayer.h"
#include "TaskbarStates.h"
#include "TrayIcons.h"
#include "WindowRegistry.h"

namespace {

// The icon bits of a message box's type.
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;

constexpr UINT EWX_POWEROFF = 0x8;
constexpr HINSTANCE SE_ERR_NOASSOC{31};

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QMessageBox::Icon MessageBoxIcon(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// The stays-on-top hint goes to the native window: QWidget::setWindowFlags
// would hide the window and show it again, running its show handling anew.
void SetStaysOnTop(QWidget* widget, bool on) {
    widget->winId();
    if (QWindow* window = widget->windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, on);
}

}  // namespace

struct LinuxHost::Impl {
    SoundPlayer sound;
    std::unique_ptr<TrayIcons> tray;
    std::unique_ptr<TaskbarStates> taskbar;
};

LinuxHost::LinuxHost() : impl_(std::make_unique<Impl>()) {
    if (HaveWidgets()) impl_->taskbar = std::make_unique<TaskbarStates>();
}

LinuxHost::LinuxHost(GiveIODriver& giveIO) : LinuxRegistryHost(giveIO), impl_(std::make_unique<Impl>()) {
    if (HaveWidgets()) impl_->taskbar = std::make_unique<TaskbarStates>();
}
LinuxHost::~LinuxHost() = default;

BOOL LinuxHost::sndPlaySoundA(LPCSTR name, UINT) {
    // The name is played asynchronously whatever the flags say: the program
    // only ever asks for that, and a synchronous sound would stall the tick.
    return impl_->sound.Play(name ? name : "") ? TRUE : FALSE;
}

BOOL LinuxHost::ExitWindowsEx(UINT flags, DWORD) {
    if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) return RequestPowerAction(PowerAction::PowerOff) ? TRUE : FALSE;
    // The program only ever shuts down; logging off has no single Linux
    // equivalent.
    return FALSE;
}

BOOL LinuxHost::SetSystemPowerState(BOOL suspend, BOOL) {
    // The program only ever suspends.
    if (!suspend) return FALSE;
    return RequestPowerAction(PowerAction::Suspend) ? TRUE : FALSE;
}

HINSTANCE LinuxHost::ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
    if (verb && std::string_view(verb) != "open") return SE_ERR_NOASSOC;
    if (!file || !*file) return SE_ERR_FNF;
    return ShellOpenAddress(file);
}

BOOL LinuxHost::Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    if (!data || !HaveWidgets()) return FALSE;
    if (!impl_->tray) impl_->tray = std::make_unique<TrayIcons>();
    return impl_->tray->Notify(message, *data);
}

BOOL LinuxHost::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* widget = WindowRegistry::Widget(window);
    if (!widget) return FALSE;
    if (!(flags & SWP_NOMOVE)) widget->move(x, y);
    if (!(flags & SWP_NOSIZE)) widget->resize(cx, cy);
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        SetStaysOnTop(widget, insertAfter == HWND_TOPMOST);
        // Reordering a hidden window never shows it.
        if (widget->isVisible()) {
            widget->raise();
            if (!(flags & SWP_NOACTIVATE)) widget->activateWindow();
        }
    }
    return TRUE;
}

BOOL LinuxHost::GetCursorPos(LPPOINT point) {
    if (!point || !HaveWidgets()) return FALSE;
    const QPoint pos = QCursor::pos();
    point->x = pos.x();
    point->y = pos.y();
    return TRUE;
}

HWND LinuxHost::GetForegroundWindow() {
    if (!HaveWidgets()) return HWND{};
    return WindowRegistry::HandleOf(QApplication::activeWindow());
}

BOOL LinuxHost::SetForegroundWindow(HWND window) {
    QWidget* widget = WindowRegistry::Widget(window);
    if (!widget) return FALSE;
    // A hidden window stays hidden: the program makes it the foreground only
    // so that its menu closes on a click elsewhere, which Qt's menus do anyway.
    if (widget->isVisible()) {
        widget->raise();
        widget->activateWindow();
    }
    return TRUE;
}

BOOL LinuxHost::SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) {
    if (action != SPI_GETWORKAREA || !data || !HaveWidgets()) return FALSE;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return FALSE;
    const QRect area = screen->availableGeometry();
    auto* rect = static_cast<RECT*>(data);
    rect->left = area.x();
    rect->top = area.y();
    rect->right = area.x() + area.width();
    rect->bottom = area.y() + area.height();
    return TRUE;
}

int LinuxHost::GetSystemMetrics(int index) {
    const QScreen* screen = HaveWidgets() ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return 0;
    if (index == SM_CXSCREEN) return screen->geometry().width();
    if (index == SM_CYSCREEN) return screen->geometry().height();
    return 0;
}

BOOL LinuxHost::ShowWindow(HWND window, int command) {
    QWidget* widget = WindowRegistry::Widget(window);
    // The application's own window has no widget: no window of ours ever
    // gets a taskbar button (TaskbarStates), so there is nothing to hide.
    if (!widget) return FALSE;
    const bool wasVisible = widget->isVisible();
    if (command == SW_HIDE)
        widget->hide();
    else if (command == SW_SHOWNORMAL)
        widget->show();
    return wasVisible ? TRUE : FALSE;
}

int LinuxHost::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!HaveWidgets()) return LinuxCoreHost::MessageBoxA(owner, text, caption, type);
    QWidget* parent = WindowRegistry::Widget(owner);
    QMessageBox box(MessageBoxIcon(type), QString::fromLocal8Bit(caption ? caption : "Error"),
                    QString::fromLocal8Bit(text ? text : ""), QMessageBox::Ok, parent);
    // Modal to the owner only, so the tray icon keeps answering meanwhile.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return IDOK;
}

BOOL LinuxHost::GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    if (!ofn || !HaveWidgets()) return FALSE;
    return RunOpenFileDialog(ofn, WindowRegistry::Widget(ofn->hwndOwner));
}
