// SPDX-License-Identifier: GPL-2.0-or-later
// What the probe does about being run by root (sudo calidor-probe).
//
// Root's run takes nothing from its environment: a caller's settings
// (CALIDOR_SYSROOT, CALIDOR_PORTS) would otherwise have root open, and print,
// files the caller chose (`sudo -E`). And root is kept only for the steps that
// need it: the port grant, the device node and the lm75 binding files are
// opened as root; the bus is read as the unprivileged account nobody.
#pragma once

#include <string>

// Whether any user or group id (real, effective or saved) is 0, the process
// holds a capability, or it was started setuid or with a file capability.
bool RunsPrivileged();

// Whether a user id (real, effective or saved) is 0.
bool RunsAsRoot();

// After every capability is gone: the ids are nobody's and uid 0 cannot be
// had back. False with *why otherwise.
bool RootIsGone(std::string* why);

// "uid 65534, gid 65534, no supplementary group": who the process is now.
std::string Identity();
