// SPDX-License-Identifier: GPL-2.0-or-later
#include "QTestPortSpace.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Monotonic milliseconds, so a change of the wall clock cannot stretch or cut short a reply
// deadline.
long long NowMs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Lower-case hex with a 0x prefix, as the qtest commands are written: 0xCF8 gives "0xcf8"; 16
// bytes hold the longest, "0xffffffff", with its terminator.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

QTestPortSpace::QTestPortSpace(std::string socketPath, int timeoutMs)
    : socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path, so a path exactly as long as
    // sun_path is already refused; the memcpy then copies the NUL too.
    if (socketPath_.size() >= sizeof address.sun_path) {
        failure_ = "socket path too long";
        return;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        failure_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    // A listener whose queue is full would block the connect; the send
    // timeout bounds it.
    timeval timeout{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // On failure the descriptor is closed and fd_ reset to -1, so Connected() is false and every
    // later Exchange returns false at once.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        failure_ = "cannot connect to QEMU's qtest socket: " + std::string(std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
    }
}

QTestPortSpace::~QTestPortSpace() {
    if (fd_ >= 0) ::close(fd_);
}

void QTestPortSpace::Lose(const std::string& why) {
    // Only the first loss is recorded and reported; later calls on a closed connection keep the
    // first reason and print nothing more.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    failure_ = why;
    std::fprintf(stderr,
                 "%s: CALIDOR_PORTS=\"qtest:%s\": connection to QEMU lost (%s); the I/O ports read as absent hardware "
                 "(all ones)\n",
                 program_invocation_short_name, socketPath_.c_str(), why.c_str());
}

// Lines are cut from pending_, which may already hold the next line, or part of it, from an
// earlier recv; each recv of up to 512 bytes appends to it until a newline appears.
bool QTestPortSpace::ReadLine(std::string* line, long long deadlineMs) {
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // The deadline is fixed by the caller for the whole answer, so the time spent on several
        // recvs, or on skipped lines, all counts against one timeout.
        const long long left = deadlineMs - NowMs();
        if (left <= 0) {
            Lose("no answer within " + std::to_string(timeoutMs_) + " ms");
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that timed out or failed loops back so that the deadline check above decides, and
        // it then loses the connection.
        if (ready <= 0) continue;  // the deadline check above ends it
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means QEMU closed its end; either way the connection is dropped for good.
        if (n <= 0) {
            Lose(n == 0 ? "QEMU closed the connection" : std::string("recv: ") + std::strerror(errno));
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

bool QTestPortSpace::Exchange(const std::string& command, DWORD* value) {
    if (fd_ < 0) return false;
    const std::string line = command + "\n";
    size_t sent = 0;
    // send may take only part of the line, so it is repeated from where it stopped; MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE.
    while (sent < line.size()) {
        const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Lose(std::string("send: ") + std::strerror(errno));
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    const long long deadline = NowMs() + timeoutMs_;
    std::string reply;
    // IRQ lines can arrive between a command and its answer; they are skipped and the next line is
    // taken as the answer, within the same deadline.
    do {
        if (!ReadLine(&reply, deadline)) return false;
    } while (reply.starts_with("IRQ"));
    if (reply == "OK") return true;
    if (reply.starts_with("OK ")) {
        char* end = nullptr;
        // Base 0 lets strtoul read the "0x..." QEMU sends; the value counts only if digits were
        // read and nothing follows them, so "OK 0x71138086" gives 0x71138086 while "OK zz" loses
        // the connection.
        const unsigned long parsed = std::strtoul(reply.c_str() + 3, &end, 0);
        if (end != reply.c_str() + 3 && *end == '\0') {
            if (value) *value = static_cast<DWORD>(parsed);
            return true;
        }
    }
    Lose("unexpected answer \"" + reply + "\" to \"" + command + "\"");
    return false;
}

BYTE QTestPortSpace::InByte(WORD port) {
    // A failed exchange answers 0xFF, as absent hardware does; a good one is cut to its low byte.
    DWORD value = 0xFF;
    return Exchange("inb " + Hex(port), &value) ? static_cast<BYTE>(value) : 0xFF;
}

DWORD QTestPortSpace::InDword(WORD port) {
    DWORD value = 0xFFFFFFFFu;
    return Exchange("inl " + Hex(port), &value) ? value : 0xFFFFFFFFu;
}

// Writes expect a bare "OK"; a failure reaches the caller only as the lost connection.
void QTestPortSpace::OutByte(WORD port, BYTE value) { Exchange("outb " + Hex(port) + " " + Hex(value), nullptr); }

void QTestPortSpace::OutDword(WORD port, DWORD value) { Exchange("outl " + Hex(port) + " " + Hex(value), nullptr); }

std::string QTestPortSpace::Describe() const {
    // Once the connection is gone, the description carries the reason, from the constructor or
    // from Lose.
    if (fd_ < 0) return "QEMU qtest at " + socketPath_ + " (" + failure_ + ")";
    return "QEMU qtest at " + socketPath_;
}
