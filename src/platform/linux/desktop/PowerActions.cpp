// SPDX-License-Identifier: GPL-2.0-or-later
#include "PowerActions.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

// How long the worker waits for the bus's authentication and Hello before it
// gives up and lets the next tick try again.
constexpr int kBusTimeoutMs = 10000;

// The requests not yet answered, in the order asked: one worker sends them
// one after the other, so logind sees a shutdown before a suspend asked in
// the same tick, as the program orders them.
struct RequestQueue {
    std::mutex mutex;
    std::deque<PowerAction> waiting;  // the front one is being sent
    bool pending[2] = {};             // per action: queued or being sent
    bool workerRunning = false;
};

// Never destroyed: a worker still waiting on a mute bus at exit uses it.
RequestQueue& Queue() {
    static auto* queue = new RequestQueue;
    return *queue;
}

// Sends one message and waits at most kBusTimeoutMs for its reply. Returns
// whether a reply (not an error) came back.
bool CallAndWait(DBusConnection* connection, DBusMessage* message) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, kBusTimeoutMs, &error);
    dbus_message_unref(message);
    if (reply) dbus_message_unref(reply);
    dbus_error_free(&error);
    return reply != nullptr;
}

// libdbus is used directly rather than QtDBus: QtDBus connects on its one
// manager thread, which a mute bus would then hold for every connection of
// the process, the session bus of the tray included.
void SendToLogind(PowerAction action) {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address = env && *env ? env : kDefaultSystemBus;
    DBusError error;
    dbus_error_init(&error);
    // A private connection of its own each time: a shared one would keep a
    // failure, and a bus that starts later would never be reached.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!connection) return;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);

    // Register by hand rather than with dbus_bus_register, which waits for
    // the bus's default timeout of 25 s.
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    if (hello && CallAndWait(connection, hello)) {
        DBusMessage* request =
            dbus_message_new_method_call(kLogindService, kLogindPath, kLogindManager, LogindMethodName(action));
        dbus_bool_t interactive = FALSE;  // never ask the user for authentication
        if (request && dbus_message_append_args(request, DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID)) {
            // The answer would not be looked at, so none is asked for; the
            // bus has the request once it is written, closing or not.
            dbus_message_set_no_reply(request, TRUE);
            dbus_connection_send(connection, request, nullptr);
            dbus_connection_flush(connection);
        }
        if (request) dbus_message_unref(request);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void Work() {
    RequestQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    while (!queue.waiting.empty()) {
        const PowerAction action = queue.waiting.front();
        lock.unlock();
        SendToLogind(action);
        lock.lock();
        queue.waiting.pop_front();
        queue.pending[static_cast<int>(action)] = false;
    }
    queue.workerRunning = false;
}

}  // namespace

const char* LogindMethodName(PowerAction action) {
    switch (action) {
        case PowerAction::PowerOff:
            return "PowerOff";
        case PowerAction::Suspend:
            return "Suspend";
    }
    return "";
}

bool RequestPowerAction(PowerAction action) {
    RequestQueue& queue = Queue();
    const std::lock_guard lock(queue.mutex);
    bool& pending = queue.pending[static_cast<int>(action)];
    if (pending) return true;  // the earlier request is still under way
    pending = true;
    queue.waiting.push_back(action);
    if (queue.workerRunning) return true;
    try {
        // Detached: the process may end while the worker waits on a mute
        // bus; it touches nothing but its own connection and the queue.
        std::thread(Work).detach();
    } catch (const std::system_error&) {
        queue.waiting.pop_back();
        pending = false;
        return false;
    }
    queue.workerRunning = true;
    return true;
}

bool PowerActionPending(PowerAction action) {
    RequestQueue& queue = Queue();
    const std::lock_guard lock(queue.mutex);
    return queue.pending[static_cast<int>(action)];
}
