// SPDX-License-Identifier: GPL-2.0-or-later
// The port helper's system call filter on its own, for an ABI the test
// machine may not run (the i386 build, run in the QEMU guest's kernel):
// each call in a child that installed the filter, what the request loop
// calls going through and anything else ending the child with SIGSYS. One
// line a call, "filter: <call> allowed|killed|<status>", and exit 0 when
// every call ended as it should.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "porthelper/Sandbox.h"

namespace {

struct FilterCase {
    const char* name;
    void (*call)();
    bool allowed;
};

const FilterCase kCases[] = {
    {"write", [] { ::syscall(SYS_write, 2, "", 0); }, true},
    {"malloc", [] { ::free(::malloc(1 << 20)); }, true},
    {"usleep", [] { ::usleep(1000); }, true},
    {"clock_gettime", [] {
         timespec now{};
         ::clock_gettime(CLOCK_MONOTONIC, &now);
     }, true},
    {"plain-mapping", [] { ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }, true},
    {"getpid", [] { ::syscall(SYS_getpid); }, false},
    {"executable-mapping",
     [] { ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }, false},
    {"openat", [] { ::syscall(SYS_openat, AT_FDCWD, "/init", O_RDONLY); }, false},
};

}  // namespace

int main() {
    int wrong = 0;
    for (const FilterCase& c : kCases) {
        const pid_t child = ::fork();
        if (child < 0) return 2;
        if (child == 0) {
            std::string why;
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !InstallSyscallFilter(LoopSystemCalls(), &why))
                ::_exit(3);
            c.call();
            ::_exit(0);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return 2;
        const bool allowed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
        std::printf("filter: %s %s\n", c.name,
                    allowed ? "allowed" : killed ? "killed" : ("status " + std::to_string(status)).c_str());
        if (c.allowed ? !allowed : !killed) ++wrong;
    }
    return wrong == 0 ? 0 : 1;
}
