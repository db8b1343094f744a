// SPDX-License-Identifier: GPL-2.0-or-later
#include "WindowRegistry.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <map>

namespace {

struct Window {
    QPointer<QWidget> widget;
    WindowRegistry::MessageSink sink;
    QPointer<QMenu> popupMenu;
};

std::map<HWND, Window>& Windows() {
    static std::map<HWND, Window> windows;
    return windows;
}

std::map<HICON, QIcon>& Icons() {
    static std::map<HICON, QIcon> icons;
    return icons;
}

// Window handles are even values from 0x10000 on, icon handles odd ones, so the
// two kinds never collide in a record.
std::uint32_t nextWindow = 0x10000;
std::uint32_t nextIcon = 0x10001;

}  // namespace

namespace WindowRegistry {

HWND Register(QWidget* widget, MessageSink sink) {
    const HWND h{nextWindow};
    nextWindow += 2;
    Windows()[h] = Window{widget, std::move(sink), nullptr};
    return h;
}

void Unregister(HWND window) { Windows().erase(window); }

QWidget* Widget(HWND window) {
    auto it = Windows().find(window);
    return it == Windows().end() ? nullptr : it->second.widget.data();
}

HWND HandleOf(const QWidget* widget) {
    if (!widget) return HWND{};
    for (const auto& [h, w] : Windows())
        if (w.widget == widget) return h;
    return HWND{};
}

LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Windows().find(window);
    if (it == Windows().end() || !it->second.sink) return 0;
    // The sink may unregister its window while it runs: call a copy.
    const MessageSink sink = it->second.sink;
    return sink(msg, wParam, lParam);
}

void SetPopupMenu(HWND window, QMenu* menu) {
    auto it = Windows().find(window);
    if (it != Windows().end()) it->second.popupMenu = menu;
}

QMenu* PopupMenu(HWND window) {
    auto it = Windows().find(window);
    return it == Windows().end() ? nullptr : it->second.popupMenu.data();
}

HICON RegisterIcon(const QIcon& icon) {
    const HICON h{nextIcon};
    nextIcon += 2;
    Icons()[h] = icon;
    return h;
}

QIcon Icon(HICON icon) {
    auto it = Icons().find(icon);
    return it == Icons().end() ? QIcon() : it->second;
}

}  // namespace WindowRegistry
