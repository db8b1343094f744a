// SPDX-License-Identifier: GPL-2.0-or-later
// What both builds of the port helper do once they hold their port space:
// calidor-ports on the real ports (main.cpp), calidor-ports-test on the
// simulated board or QEMU (TestBuildMain.cpp, never granted anything).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensor/PortIO.h"
#include "sensor/SmbusHostRecord.h"

struct HelperSetup {
    PortSpace* space = nullptr;       // opened: the grant taken, the socket connected
    std::string unavailable;          // not empty: why the space cannot be used
    std::string lockPath;             // the bus lock's file; empty: no lock (nobody shares the space)
    std::string sysfsRoot;            // where the kernel's driver links are watched; empty: no kernel
    std::optional<SmbusHostRecord> record;  // root's hosts; nothing: probe a space of the helper's own
    std::vector<int> extraCalls;      // system calls the space makes besides the loop's
};

// The first thing either build does: no core dump, no ptrace by its own user,
// and the helper is ended with its parent. Exits the process when one of them
// cannot be had.
void ConfineFromTheStart();

// Root's record of the SMBus hosts in `dir`; where it cannot be had (missing,
// cut short, not root's, a link, of an earlier boot), says why on stderr and
// gives a record without hosts: every search then finds none.
SmbusHostRecord RecordOrNoHosts(const std::string& dir);

// Leaves root, drops every capability, sets no_new_privs, checks it is still
// not dumpable, installs the system call filter, greets its parent and serves
// requests until the parent goes. The exit status.
int ServeRequests(HelperSetup& setup);
