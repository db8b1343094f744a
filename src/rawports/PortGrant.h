// Port access the Linux way: iopl(3), which needs CAP_SYS_RAWIO, after which
// every capability is dropped. Only the small static tools that touch the
// real ports (the port helper, the probe) link this; the desktop program never
// holds an I/O privilege level or a capability.
#pragma once

#include <string>

// Obtains the grant (idempotent) and then drops every capability. On failure,
// *why (when given) says in one line why and how to grant it.
bool AcquirePortGrant(std::string* why = nullptr);

// Whether this process holds the I/O privilege level, i.e. may execute in/out.
bool PortGrantHeld();

// Whether the process holds any capability (effective or permitted) or was
// started with elevated rights (a file capability, setuid).
bool HoldsPrivilege();

// Drops every capability: bounding set (where permitted), ambient, effective,
// permitted and inheritable; and no exec can ever gain privileges again.
void DropEveryPrivilege();
