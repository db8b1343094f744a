// SPDX-License-Identifier: GPL-2.0-or-later
// No taskbar button and no pager entry for any window of ours.
//
// The program lives in the notification area. Panels (tint2, xfce4-panel,
// lxpanel, ...) list every managed top-level window that does not carry
// _NET_WM_STATE_SKIP_TASKBAR, whatever its window type, and Qt sets that
// state for none. It is set here every time a window is shown: as the
// window's initial state just before it is mapped (Qt keeps states it finds
// there when it adds its own), and asked of the window manager just after,
// since a window manager drops the states of a hidden (withdrawn) window and
// Qt sometimes maps a new native window in place of the one it had.
#pragma once

#include <QObject>

class TaskbarStates : public QObject {
public:
    // Watches every window of the application from now on (X11 only; other
    // platforms have nothing to do).
    explicit TaskbarStates(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
