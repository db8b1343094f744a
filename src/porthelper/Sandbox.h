// SPDX-License-Identifier: GPL-2.0-or-later
// The port helper's own confinement, besides the capabilities PortGrant
// drops: no core dump and no ptrace by its own user, and once it serves
// requests, a seccomp filter that lets through only what its loop calls.
#pragma once

#include <string>
#include <vector>

// PR_SET_DUMPABLE 0: /proc/PID belongs to root and another process of the
// same user can neither attach to it nor read its memory. Checked by reading
// the flag back.
bool MakeNonDumpable(std::string* why);

// The system calls of the request loop on the real ports: read and write on
// the socket and stderr, the lock's flock and its waits, readlinkat of the
// PIIX4's driver link, what malloc uses, and the ends of the process. Every other call ends the process.
std::vector<int> LoopSystemCalls();

// Installs the filter allowing `allowed` (and mmap without PROT_EXEC) on
// x86-64; needs no_new_privs. False with the reason when the kernel refuses.
bool InstallSyscallFilter(const std::vector<int>& allowed, std::string* why);
