// SPDX-License-Identifier: GPL-2.0-or-later
#include "ShellOpen.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/linux/ProgramFiles.h"

namespace {

constexpr const char* kDefaultOpener = "xdg-open";

// Everything the child may touch between fork and exec is prepared here, in
// the parent: after a fork of a threaded process only async-signal-safe calls
// are allowed, so no allocation and no PATH search happen in the child.
struct ExecPlan {
    std::string program;
    std::string address;
    std::vector<char*> argv;
};

// The opener's own process. It must not inherit what is ours: our open
// descriptors (the single-instance socket would outlive us in a browser), our
// blocked signals or our session.
[[noreturn]] void ExecOpener(const ExecPlan& plan, int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    ::setsid();
    // Descriptors 0-2 stay; the error pipe is close-on-exec and must survive
    // until the exec, so everything else above 2 but it is closed.
    const unsigned pipeFd = static_cast<unsigned>(errorPipe);
    if (pipeFd > 3) ::syscall(SYS_close_range, 3u, pipeFd - 1, 0u);
    ::syscall(SYS_close_range, pipeFd < 3 ? 3u : pipeFd + 1, ~0u, 0u);
    ::execv(plan.program.c_str(), plan.argv.data());
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::string ShellOpenerPath() {
    const char* configured = std::getenv("CALIDOR_OPENER");
    const std::string name = configured && *configured ? configured : kDefaultOpener;
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        if (dir.empty()) dir = ".";  // an empty entry is the working folder
        std::string candidate;
        candidate.reserve(dir.size() + 1 + name.size());
        candidate.append(dir).append(1, '/').append(name);
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

HINSTANCE ShellOpenAddress(const std::string& address) {
    ExecPlan plan{ShellOpenerPath(), address, {}};
    if (plan.program.empty()) return SE_ERR_FNF;
    plan.argv = {plan.program.data(), plan.address.data(), nullptr};

    // The exec's outcome comes back through a close-on-exec pipe: end of file
    // means the exec succeeded, an errno value means it failed.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return SE_ERR_FNF;

    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return SE_ERR_FNF;
    }
    if (middle == 0) {
        // The intermediate child only forks the opener and ends, so the
        // opener is re-parented to init and never becomes our zombie.
        ::close(pipeFds[0]);
        const pid_t opener = ::fork();
        if (opener == 0) ExecOpener(plan, pipeFds[1]);
        if (opener < 0) {
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &error, sizeof error);
        }
        ::_exit(0);
    }

    ::close(pipeFds[1]);
    int error = 0;
    ssize_t got;
    do {
        got = ::read(pipeFds[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    // Reap the intermediate child by its pid: a SIGCHLD handler elsewhere in
    // the process reaping it first only makes this return ECHILD.
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? SE_ERR_FNF : SE_STARTED;
}
