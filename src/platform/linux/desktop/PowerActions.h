// SPDX-License-Identifier: GPL-2.0-or-later
// Power actions through systemd-logind on the system bus: shut down and
// suspend. The request is handed to a worker thread and the call
// returns at once: the program asks from inside a timer tick, and even
// connecting to a bus that accepts the socket but never answers would stall
// the tick for the bus timeout.
#pragma once

// The logind Manager methods the program can ask for.
enum class PowerAction { PowerOff, Suspend };

const char* LogindMethodName(PowerAction action);

// Sends the action's method with interactive = false over a fresh private
// connection to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set), from one
// detached worker that sends the requests in the order asked and gives up on
// each after a bounded wait. At most one request of each action is under
// way: a repeat while one is pending is dropped, so a dead bus asked on
// every tick piles up neither threads nor memory. Returns
// true when a request is under way (new or pending), false only when no
// worker could be started; whether logind took it is never known here.
bool RequestPowerAction(PowerAction action);

// Whether a request of the action is still under way (tests wait on it).
bool PowerActionPending(PowerAction action);
