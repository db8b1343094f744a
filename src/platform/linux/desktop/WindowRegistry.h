// SPDX-License-Identifier: GPL-2.0-or-later
// Window and icon handles of the Qt side: the Win32 calls take windows and
// icons by handle, the framework's forms and pictures hand them out.
#pragma once

#include <QIcon>
#include <functional>

#include "platform/win32/Win32.h"

class QMenu;
class QWidget;

namespace WindowRegistry {

// Receives the messages sent to a window (the form's Dispatch, run under the
// framework's exception handling).
using MessageSink = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// widget may be null for a window that is never shown (the application's own).
HWND Register(QWidget* widget, MessageSink sink);
void Unregister(HWND window);
QWidget* Widget(HWND window);
HWND HandleOf(const QWidget* widget);  // 0 when the widget has no handle
// Delivers a message to the window's sink; 0 when the window is unknown.
LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// The window's own pop-up menu (the form framework's PopupMenu property).
// The shell of Windows never sees it: a program pops its menu itself when its
// tray icon is right-clicked. A StatusNotifier tray host draws the menu on its
// own side and asks the program for its items, so the tray, which knows a
// window only by its handle, looks the menu up here. Null when the window has
// none or is unknown; a menu that is destroyed is forgotten.
void SetPopupMenu(HWND window, QMenu* menu);
QMenu* PopupMenu(HWND window);

HICON RegisterIcon(const QIcon& icon);
QIcon Icon(HICON icon);  // a null icon when unknown

}  // namespace WindowRegistry
