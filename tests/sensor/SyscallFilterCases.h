// SPDX-License-Identifier: GPL-2.0-or-later
// The calls the port helper's system call filter must let through (what its
// request loop makes) and a few it must kill, each run in a child that
// installed the filter. Shared by the host's test and the i386 check run in
// the QEMU guest, so it stays free of the test framework: the i386 check is
// a static program built with nothing but the C++ library.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "porthelper/Sandbox.h"

struct FilterCase {
    const char* name;
    void (*call)();
    bool allowed;
};

inline const FilterCase kFilterCases[] = {
    {"WriteToStderr", [] { ::syscall(SYS_write, 2, "", 0); }, true},
    {"Malloc", [] { ::free(::malloc(1 << 20)); }, true},
    {"Sleep", [] { ::usleep(1000); }, true},
    // A system call on i386 (64-bit time there); the vDSO's on x86-64.
    {"ClockGettime", [] {
         timespec now{};
         ::clock_gettime(CLOCK_MONOTONIC, &now);
     }, true},
    // A kernel driver bound to the PIIX4, looked for in a folder opened
    // before the filter; opening one after it stays killed (OpenAFile).
    {"ReadlinkatOfTheDriverLink", [] {
         char target[64];
         ::syscall(SYS_readlinkat, AT_FDCWD, "/proc/self/exe", target, sizeof target);
     }, true},
    {"PlainMapping", [] { ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }, true},
    {"Getpid", [] { ::syscall(SYS_getpid); }, false},
    {"ExecutableMapping", [] { ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }, false},
    {"OpenAFile", [] { ::syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY); }, false},
    {"Ptrace", [] { ::syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0); }, false},
};

// How the case's call ended: "allowed" (the child exited normally), "killed"
// (by SIGSYS, the filter's verdict) or what else happened.
inline std::string RunUnderTheFilter(const FilterCase& c) {
    const pid_t child = ::fork();
    if (child < 0) return "not started";
    if (child == 0) {
        std::string why;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !InstallSyscallFilter(LoopSystemCalls(), &why))
            ::_exit(3);
        c.call();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "not waited for";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "allowed";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return "killed";
    return "status " + std::to_string(status);
}
