// SPDX-License-Identifier: GPL-2.0-or-later
// The notification-area icons of Shell_NotifyIconA: one QSystemTrayIcon per
// (owner window, id). Activations go back to the owner window as its
// callback message with the mouse message in lParam, as the shell sends them.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <utility>

#include "platform/win32/Win32.h"

// The mouse message a tray activation stands for; 0 for none. An XEmbed tray
// reports the left press (Trigger), the double-click and the right press
// (Context) on their own. A StatusNotifierItem host knows no double-click: its
// "Activate" is the one gesture that shows a window, so it stands for the
// double-click that toggles ours.
UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason, bool statusNotifierHost);

// Whether Qt shows this process's tray icons as StatusNotifierItems (a
// watcher with a host was on the session bus when Qt first asked) rather than
// as XEmbed tray windows: Qt's own choice, which it keeps for the process.
bool QtShowsStatusNotifierItems();

class QMenu;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // menu: the owner window's pop-up menu, or null.
    TrayIcon(HWND owner, UINT id, QMenu* menu);

    // Whether Qt shows this icon as a StatusNotifierItem.
    bool StatusNotifierItem() const { return statusNotifierHost_; }

    // Takes the fields the record's uFlags name; the others stay as they were.
    void Apply(const NOTIFYICONDATAA& data);
    void Show();
    // Takes the icon out of the tray for good. Activations already queued
    // for it are dropped: the owner has been told the icon is gone.
    void Remove();
    QSystemTrayIcon& Icon() { return icon_; }

protected:
    // While no tray shows the icon, a right press on the owner's window is
    // reported as one on the icon.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    const HWND owner_;
    const UINT id_;
    const bool statusNotifierHost_;
    UINT callbackMessage_ = 0;
    HICON picture_{};
    bool removed_ = false;
};

class TrayIcons {
public:
    TrayIcons();
    ~TrayIcons();

    // NIM_ADD, NIM_MODIFY, NIM_DELETE; false for an icon that already exists
    // (add) or does not (modify, delete), and for any other message.
    BOOL Notify(DWORD message, const NOTIFYICONDATAA& data);

    // The live icon of (owner, id), for tests; null when there is none.
    TrayIcon* Find(HWND owner, UINT id) const;

private:
    // Icons are removed with deleteLater: the removal may come from a handler
    // that runs inside the icon's own event delivery.
    struct LaterDeleter {
        void operator()(TrayIcon* icon) const { icon->deleteLater(); }
    };
    std::map<std::pair<HWND, UINT>, std::unique_ptr<TrayIcon, LaterDeleter>> icons_;
    bool warnedNoTray_ = false;
};
