// Port access the Linux way: iopl(3), which needs CAP_SYS_RAWIO, after which
// every capability is dropped. With a simulated or QEMU port space
// (CALIDOR_PORTS set) there is nothing to grant and the answer is yes.
#pragma once

#include <string>

// Obtains the grant (idempotent). On failure, *why (when given) says why and
// how to grant it.
bool AcquirePortGrant(std::string* why = nullptr);

// Whether this process holds the I/O privilege level, i.e. may execute in/out.
bool PortGrantHeld();

// Gives the I/O privilege level up again: a child process about to exec
// another program calls it, since the level is inherited across fork and exec.
void DropPortGrant();
