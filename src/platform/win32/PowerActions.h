// Power actions through systemd-logind on the system bus: shut down, reboot,
// suspend, hibernate. The request is sent and the call returns at once: the reply (or
// its absence) is never waited for, since the program asks from inside a
// timer tick and a blocking call could stall it for the bus timeout.
#pragma once

// The logind Manager methods the program can ask for.
enum class PowerAction { PowerOff, Reboot, Suspend, Hibernate };

const char* LogindMethodName(PowerAction action);

// Sends the action's method with interactive = false over a fresh connection
// to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set), which is closed once
// the reply or the bus's timeout has come back. Returns false when the bus
// cannot be reached; nothing else is known when it returns.
bool RequestPowerAction(PowerAction action);
