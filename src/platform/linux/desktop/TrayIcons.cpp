// SPDX-License-Identifier: GPL-2.0-or-later
#include "TrayIcons.h"

#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "WindowRegistry.h"

UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason, bool statusNotifierHost) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return statusNotifierHost ? WM_LBUTTONDBLCLK : WM_LBUTTONUP;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return 0;
}

TrayIcon::TrayIcon(HWND owner, UINT id, QMenu* menu)
    : owner_(owner), id_(id), statusNotifierHost_(QtShowsStatusNotifierItems()) {
    // Queued: the owner's handler may open a menu or remove this very icon,
    // which must not happen inside the tray widget's own mouse event.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated, Qt::QueuedConnection);
    // A StatusNotifier host draws the icon's menu itself, at the icon, from
    // the items it reads over D-Bus (com.canonical.dbusmenu): Qt exports the
    // menu it is given, items, separators and enabled states, follows every
    // change of them, and triggers an item the host reports clicked, which
    // runs the owner's own handler. The XEmbed icon gets no menu: Qt would
    // pop it on the right press itself, beside the one the owner pops at its
    // WM_RBUTTONDOWN.
    if (statusNotifierHost_ && menu) icon_.setContextMenu(menu);
    // Without a tray the icon cannot be clicked: the owner's own window takes
    // its right press, so the menu stays within reach.
    if (QWidget* window = WindowRegistry::Widget(owner)) window->installEventFilter(this);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || removed_ || !callbackMessage_ ||
        QSystemTrayIcon::isSystemTrayAvailable())
        return QObject::eventFilter(watched, event);
    WindowRegistry::Send(owner_, callbackMessage_, id_, static_cast<LPARAM>(WM_RBUTTONDOWN));
    return true;
}

void TrayIcon::Apply(const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE) callbackMessage_ = data.uCallbackMessage;
    // The program sets the picture after every sample; redrawing the same
    // picture in the tray on each of them would only cost time.
    if ((data.uFlags & NIF_ICON) && data.hIcon != picture_) {
        picture_ = data.hIcon;
        icon_.setIcon(WindowRegistry::Icon(data.hIcon));
    }
    if (data.uFlags & NIF_TIP)
        icon_.setToolTip(
            QString::fromLocal8Bit(data.szTip, static_cast<qsizetype>(strnlen(data.szTip, sizeof data.szTip))));
}

void TrayIcon::Show() {
    // Kept shown also while no tray exists: Qt docks a shown icon as soon as
    // a tray appears, and again when the tray is restarted.
    icon_.show();
}

void TrayIcon::Remove() {
    removed_ = true;
    icon_.hide();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    const UINT mouse = TrayMouseMessage(reason, statusNotifierHost_);
    if (removed_ || !callbackMessage_ || !mouse) return;
    WindowRegistry::Send(owner_, callbackMessage_, id_, static_cast<LPARAM>(mouse));
}

TrayIcons::TrayIcons() = default;
TrayIcons::~TrayIcons() = default;

BOOL TrayIcons::Notify(DWORD message, const NOTIFYICONDATAA& data) {
    const auto key = std::make_pair(data.hWnd, data.uID);
    auto it = icons_.find(key);
    switch (message) {
        case NIM_ADD: {
            if (it != icons_.end()) return FALSE;
            if (!QSystemTrayIcon::isSystemTrayAvailable() && !warnedNoTray_) {
                warnedNoTray_ = true;
                std::fprintf(stderr,
                             "Calidor: no system tray found; the icon will appear when a tray starts. Until then, "
                             "start Calidor again to show its window, and right-click the window for the tray "
                             "menu (Setting, About, Exit). On GNOME the AppIndicator extension "
                             "(gnome-shell-extension-appindicator) gives the desktop a tray\n");
            }
            // The menu is the owner form's own pop-up menu, which the form
            // framework files beside the window's handle: the tray knows the
            // owner by its handle alone, and nothing of the framework.
            auto icon = std::unique_ptr<TrayIcon, LaterDeleter>(
                new TrayIcon(data.hWnd, data.uID, WindowRegistry::PopupMenu(data.hWnd)));
            icon->Apply(data);
            icon->Show();
            icons_.emplace(key, std::move(icon));
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == icons_.end()) return FALSE;
            it->second->Apply(data);
            return TRUE;
        case NIM_DELETE:
            if (it == icons_.end()) return FALSE;
            it->second->Remove();
            icons_.erase(it);
            return TRUE;
    }
    return FALSE;
}

TrayIcon* TrayIcons::Find(HWND owner, UINT id) const {
    auto it = icons_.find(std::make_pair(owner, id));
    return it == icons_.end() ? nullptr : it->second.get();
}
