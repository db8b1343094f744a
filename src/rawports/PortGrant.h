// SPDX-License-Identifier: GPL-2.0-or-later
// Port access the Linux way: iopl(3), which needs CAP_SYS_RAWIO, after which
// every capability is dropped. Only the small static tools that touch the
// real ports (the port helper, the probe) link this; the desktop program never
// holds an I/O privilege level or a capability.
#pragma once

#include <sys/types.h>

#include <string>

// Who a process started as root becomes once it holds the grant: nobody.
constexpr uid_t UNPRIVILEGED_ID = 65534;

// Obtains the grant (iopl(3), idempotent) and nothing else: the caller drops
// what it holds afterwards. On failure, *why (when given) says in one line
// why and how to grant it.
bool TakePortGrant(std::string* why = nullptr);

// The grant, and then every capability dropped; a capability that cannot be
// dropped ends the process.
bool AcquirePortGrant(std::string* why = nullptr);

// Whether this process holds the I/O privilege level, i.e. may execute in/out.
bool PortGrantHeld();

// Whether the process holds any capability (effective or permitted) or was
// started with elevated rights (a file capability, setuid).
bool HoldsPrivilege();

// Drops every capability: bounding set (where permitted), ambient, effective,
// permitted and inheritable; and no exec can ever gain privileges again.
// False, with the failing call in *why, when any step fails.
bool DropEveryPrivilege(std::string* why = nullptr);

// A process whose real, effective or saved user or group id is root becomes
// UNPRIVILEGED_ID (supplementary groups gone) and checks that it did; any
// other process is left as it is. Needs CAP_SETUID and CAP_SETGID, so it comes
// before DropEveryPrivilege. The I/O privilege level is kept.
bool LeaveRootUser(std::string* why);

// All of it, in the order that lets each step be taken: the bounding set
// emptied while CAP_SETPCAP is there, root left while CAP_SETUID is, then
// DropEveryPrivilege. False, with the failing call in *why, when any fails.
bool GiveUpEveryPrivilege(std::string* why);
