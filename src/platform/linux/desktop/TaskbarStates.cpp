// SPDX-License-Identifier: GPL-2.0-or-later
#include "TaskbarStates.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

struct SkipAtoms {
    xcb_atom_t state;
    xcb_atom_t skipTaskbar;
    xcb_atom_t skipPager;
    bool Valid() const { return state != XCB_ATOM_NONE && skipTaskbar != XCB_ATOM_NONE && skipPager != XCB_ATOM_NONE; }
};

SkipAtoms Atoms(xcb_connection_t* connection) {
    return {Atom(connection, "_NET_WM_STATE"), Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
}

// An unmapped window's _NET_WM_STATE is its initial state, read by the
// window manager when it maps the window.
void AddToInitialState(xcb_connection_t* connection, xcb_window_t window, const SkipAtoms& atoms) {
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(data, data + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    bool changed = false;
    for (xcb_atom_t atom : {atoms.skipTaskbar, atoms.skipPager}) {
        if (std::find(states.begin(), states.end(), atom) == states.end()) {
            states.push_back(atom);
            changed = true;
        }
    }
    if (!changed) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

// A mapped window's states belong to the window manager: they change on
// request. The request follows the map request on the same connection, so
// the window manager has taken the window on by the time it reads it.
void RequestStates(xcb_connection_t* connection, xcb_window_t window, const SkipAtoms& atoms) {
    constexpr uint32_t kNetWmStateAdd = 1;
    constexpr uint32_t kSourceApplication = 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.state;
    event.data.data32[0] = kNetWmStateAdd;
    event.data.data32[1] = atoms.skipTaskbar;
    event.data.data32[2] = atoms.skipPager;
    event.data.data32[3] = kSourceApplication;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

}  // namespace

TaskbarStates::TaskbarStates(QObject* parent) : QObject(parent) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) qApp->installEventFilter(this);
}

bool TaskbarStates::eventFilter(QObject* watched, QEvent* event) {
    // Show comes before the window is mapped, ShowToParent after. Both are
    // needed: Qt makes a new native window at the show when the stays-on-top
    // hint changed while the window was hidden (as showing the monitor window
    // does), and that one carries none of the states set on the old one.
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::ShowToParent) || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Menus and tool tips are not managed windows: panels never list them.
    if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip) return false;
    QWindow* window = widget->windowHandle();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    const SkipAtoms atoms = Atoms(connection);
    if (!atoms.Valid()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (type == QEvent::Show)
        AddToInitialState(connection, id, atoms);
    else
        RequestStates(connection, id, atoms);
    return false;
}
