// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortHelperBus.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "PortHelperProtocol.h"
#include "SMBus.h"
#include "platform/linux/ProgramFiles.h"

#ifndef CALIDOR_PORT_HELPER_INSTALLED
// The helper's installed path, used when no executable helper lies beside the program; a
// definition given before this point replaces it.
#define CALIDOR_PORT_HELPER_INSTALLED "/usr/local/libexec/calidor/calidor-ports"
#endif

namespace {

// The helper's file name, looked for in the directory of the program's own executable.
constexpr const char* kHelperName = "calidor-ports";

// Reaps the helper, waiting a bounded time before it is killed; how it ended.
std::string Reap(pid_t pid) {
    // Waits at most two seconds, polling every millisecond, so a helper that ignores its closed
    // socket cannot hold the caller. Past the deadline it is killed and then waited for without
    // bound, since SIGKILL cannot be caught.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        // Any error but an interruption (such as a child already reaped) leaves no status to tell.
        if (r < 0 && errno != EINTR) return "it ended";
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return "it stopped talking and was ended";
        }
        ::usleep(1000);
    }
    // The text finishes a sentence the caller begins, as in "the port helper /x/calidor-ports
    // ended before it answered: it exited with status 127".
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("it was killed by signal ") + strsignal(WTERMSIG(status));
    return "it ended";
}

}  // namespace

// The erase keeps everything up to the last '/': "/home/u/build/calidor" becomes
// "/home/u/build/calidor-ports". A path without '/' gives npos + 1, which wraps to 0, so the whole
// path is replaced by the name.
std::string DefaultPortHelperPath() {
    std::string beside = OwnProgramPath();
    if (!beside.empty()) {
        beside.erase(beside.rfind('/') + 1);
        beside += kHelperName;
        if (IsExecutableFile(beside)) return beside;
    }
    return CALIDOR_PORT_HELPER_INSTALLED;
}

PortHelperBus::PortHelperBus(std::string helperPath, std::vector<std::string> environment,
                             PortHelperTimeouts timeouts)
    : path_(std::move(helperPath)), environment_(std::move(environment)), timeouts_(timeouts) {}

PortHelperBus::~PortHelperBus() { Stop(); }

// Before the greeting, or after a failure, only the route is known. Once the helper runs, its
// greeting text says what it reaches.
std::string PortHelperBus::Describe() const {
    if (state_ == State::Running) return description_ + " through the port helper " + path_;
    return "the real I/O ports through the port helper " + path_;
}

// Start is tried only once. Its failure is kept in failure_ and repeated on each later call, so a
// missing helper is not executed again on every read.
bool PortHelperBus::Open(std::string* why) {
    if (state_ == State::NotStarted && !Start(&failure_)) state_ = State::Failed;
    if (state_ == State::Failed) {
        if (why) *why = failure_;
        return false;
    }
    return true;
}

bool PortHelperBus::Start(std::string* why) {
    if (!IsExecutableFile(path_)) {
        *why = "port helper not found at " + path_ + " (it is installed with Calidor; a build has it beside calidor)";
        return false;
    }
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of other programs this process starts. The child gets its
    // end only through the dup2 copies on 0 and 1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *why = std::string("cannot make the port helper's socket: ") + std::strerror(errno);
        return false;
    }
    // Everything the child touches is prepared before the fork: in a threaded
    // process only async-signal-safe calls are allowed between fork and exec.
    std::vector<char*> argv{path_.data(), nullptr};
    // These pointers point into environment_ and path_, which the bus owns. The child runs on a
    // copy of that memory until execve.
    std::vector<char*> envp;
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int child = pair[1];

    const pid_t pid = ::fork();
    // A failed fork leaves no child to reap, so closing both ends is all the cleanup needed.
    if (pid < 0) {
        *why = std::string("cannot start the port helper: ") + std::strerror(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // A blocked signal mask and ignored signals survive exec. Both are reset so the helper
        // starts with default signals. close_range then leaves it only descriptors 0 to 2. If
        // execve fails, exit status 127 reaches the parent as end-of-file and shows up in Reap's
        // text.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(child, STDIN_FILENO);  // dup2 clears close-on-exec on the copies
        ::dup2(child, STDOUT_FILENO);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(child);
    // The parent closed its copy of the child's end just above. Without that, a helper's exit
    // would show only as the time-out, not as end-of-file.
    socket_ = pair[0];
    pid_ = pid;

    std::string greeting, lost;
    // An empty `lost` means the helper closed its end, so it is reaped without a signal. A helper
    // that stayed silent or sent too much is still running and is killed first.
    if (!ReadLine(&greeting, PORT_HELPER_MAX_GREETING, timeouts_.startMs, &lost)) {
        ::close(socket_);
        socket_ = -1;
        if (lost.empty()) {
            *why = "the port helper " + path_ + " ended before it answered: " + Reap(pid_);
        } else {
            ::kill(pid_, SIGKILL);
            Reap(pid_);
            *why = "the port helper " + path_ + " " + lost;
        }
        pid_ = -1;
        return false;
    }
    std::string text;
    switch (ParseGreeting(greeting, &text)) {
        case Greeting::Ready:
            description_ = text;
            state_ = State::Running;
            return true;
        case Greeting::Unavailable:
            *why = "no port access: " + text;
            break;
        case Greeting::Other:
            *why = "the port helper " + path_ + " said \"" + text + "\"";
            break;
    }
    // Stop closes the socket so the helper exits on its own, and reaps it. state_ stays NotStarted
    // here; Open turns the false return into Failed.
    Stop();
    return false;
}

// One line within the time-out. false with *why empty: the helper closed its
// end; with *why set: it said nothing, or too much.
bool PortHelperBus::ReadLine(std::string* line, size_t maxLength, int timeoutMs, std::string* why) {
    // pending_ may already hold bytes beyond the last line, so it is searched before any wait.
    // With maxLength 64, a '\n' at index 63 (64 bytes) is taken; at 64 or later the size check
    // below reports the line as too long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos && end < maxLength) {
            line->assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (pending_.size() >= maxLength) {
            *why = "sent a line longer than " + std::to_string(maxLength) + " bytes";
            return false;
        }
        // The time left is recomputed on every pass, so interruptions and partial chunks never
        // stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *why = "did not answer within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            *why = std::string("cannot wait for it: ") + std::strerror(errno);
            return false;
        }
        if (ready <= 0) continue;
        char chunk[256];
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes means the helper closed its end. Any other error is treated the same way,
        // with *why left empty.
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

// heldByAnother_ is cleared on every call so it describes only this request. The first use starts
// the helper and prints a failure once; later calls find Failed and stay silent. MSG_NOSIGNAL
// turns a write to a dead helper into EPIPE instead of SIGPIPE.
bool PortHelperBus::Ask(const std::string& request, WORD* word) {
    heldByAnother_ = false;
    if (state_ == State::NotStarted) {
        std::string why;
        if (!Open(&why)) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    }
    if (state_ != State::Running) return false;
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Lost(std::string("cannot reach it: ") + std::strerror(errno));
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer, why;
    if (!ReadLine(&answer, PORT_HELPER_MAX_LINE, timeouts_.requestMs, &why)) {
        Lost(why.empty() ? "it ended" : why);
        return false;
    }
    // "busy" keeps the helper: the exchange is still in step, and the caller can see
    // HeldByAnother.
    if (IsBusyAnswer(answer)) {
        heldByAnother_ = true;
        return false;
    }
    std::string refusal;
    if (ParseWordAnswer(answer, word, &refusal)) return true;
    // A refusal also keeps the exchange in step. Any other unreadable answer ends the helper for
    // good.
    if (!answer.starts_with("refused ")) Lost(refusal);
    return false;
}

// The word is set only by an "ok" answer: "ok 0400" gives base 0x0400, and every failure gives
// SMBUS_NO_HOST.
WORD PortHelperBus::GetSMBusBase(int device) {
    WORD base = SMBUS_NO_HOST;
    return Ask(BaseRequest(device), &base) ? base : SMBUS_NO_HOST;
}

WORD PortHelperBus::ReadSMBusWord(WORD base, BYTE address) {
    WORD word = SMBUS_READ_FAILED;
    return Ask(ReadRequest(base, address), &word) ? word : SMBUS_READ_FAILED;
}

// A helper that stopped keeping to the protocol is never asked again: its
// answers could no longer be matched to the requests.
void PortHelperBus::Lost(const std::string& why) {
    // The kill comes before Stop, so Reap does not wait two seconds on a helper that is out of
    // step. Failed is set after Stop, because Stop leaves state_ untouched.
    std::fprintf(stderr, "%s: the port helper %s %s; the sensor reads as unavailable from now on\n",
                 program_invocation_short_name, path_.c_str(), why.c_str());
    failure_ = "the port helper " + path_ + " " + why;
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Stop();
    state_ = State::Failed;
}

// Closing comes before reaping so the helper can exit by itself first. A second call, as from the
// destructor after Lost, finds -1 in both fields and does nothing.
void PortHelperBus::Stop() {
    if (socket_ >= 0) ::close(socket_);  // the helper sees the end of its input and exits
    socket_ = -1;
    pending_.clear();
    if (pid_ > 0) Reap(pid_);
    pid_ = -1;
}
