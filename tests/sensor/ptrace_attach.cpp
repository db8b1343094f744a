// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-ptrace-attach: tries ptrace attach as another process of a user
// would, for the guest test of the port helper.
//
//   calidor-ptrace-attach <uid> pause        becomes uid, stays dumpable, waits:
//                                            a plain process of that user
//   calidor-ptrace-attach <uid> <pid>...     becomes uid and tries to attach
//                                            to each pid, one line each:
//                                            "ptrace <pid>: attached" or
//                                            "ptrace <pid>: refused (<error>)"
#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <uid> pause | <uid> <pid>...\n", argv[0]);
        return 2;
    }
    const uid_t uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        std::perror("cannot become the user");
        return 2;
    }
    if (std::strcmp(argv[2], "pause") == 0) {
        // The change of user made it non-dumpable; a plain process is not.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        ::pause();
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        const pid_t pid = static_cast<pid_t>(std::strtol(argv[i], nullptr, 10));
        if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) {
            std::printf("ptrace %d: refused (%s)\n", pid, std::strerror(errno));
            continue;
        }
        ::waitpid(pid, nullptr, __WALL);
        ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        std::printf("ptrace %d: attached\n", pid);
    }
    return 0;
}
