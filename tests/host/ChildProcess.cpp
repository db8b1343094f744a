// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Destruction goes through Stop, so a child still running is ended and reaped and the pipe is
// closed.
ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    int fds[2];
    // Both pipe ends close on exec; dup2 in the child gives stdout a copy without that flag, so
    // only the write end, as stdout, reaches the new program.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The argument array is built before fork, so the child only calls dup2, open, execvp and
    // _exit.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    // In the child: stdout onto the pipe, stderr onto /dev/null, then exec; if exec fails,
    // _exit(127) ends it without the parent's atexit handlers or stdio flushing.
    if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent drops its write end, after a failed fork too; once the child exits no writer is
    // left and read reports end of output.
    if (pid_ < 0) {
        ::close(fds[0]);
        return false;
    }
    out_ = fds[0];
    return true;
}

// Bytes past the first newline stay in buffered_ for the next call: with "12\n34" buffered it
// returns "12" and keeps "34". A last line without a newline is never returned.
std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // After end of output only complete buffered lines come out; otherwise the empty string
        // once the deadline has passed.
        if (out_ < 0 || left.count() <= 0) return {};
        pollfd p{out_, POLLIN, 0};
        // A timed-out or interrupted poll goes round again, where the deadline check decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        // End of file or a read error closes the pipe; the next round returns a buffered line or
        // the empty string.
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            continue;
        }
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

// With WNOHANG waitpid gives 0 only while the child lives; a child found ended is reaped here, and
// later calls get -1, so false.
bool ChildProcess::Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

void ChildProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        bool reaped = false;
        // Up to 100 checks 10 ms apart, about one second; a waitpid error also counts as reaped.
        for (int i = 0; i < 100 && !reaped; ++i) {
            reaped = ::waitpid(pid_, nullptr, WNOHANG) != 0;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Both members go back to -1, so a second Stop, as from the destructor, does nothing.
        pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

// Only the first @TYPE@ and @SOCKET@ are replaced; 6 and 8 are their lengths. A missing
// placeholder makes find give npos and replace throw std::out_of_range.
std::string PrivateBusConfig(const std::string& type, const std::string& socket) {
    std::string config = ReadWholeFile(CALIDOR_PRIVATE_BUS_CONFIG);
    config.replace(config.find("@TYPE@"), 6, type);
    config.replace(config.find("@SOCKET@"), 8, socket);
    return config;
}

bool StartPrivateDisplay(ChildProcess& xvfb) {
    // Xvfb picks a free number and tells it on stdout once it accepts connections.
    if (!xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"})) return false;
    // -displayfd 1 makes Xvfb write its number on fd 1, the pipe: a line "7" becomes DISPLAY ":7".
    // An empty line means a timeout or Xvfb ending first.
    const std::string display = xvfb.ReadLine(std::chrono::seconds(20));
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}
