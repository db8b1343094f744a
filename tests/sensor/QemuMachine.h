// SPDX-License-Identifier: GPL-2.0-or-later
// QEMU's emulated PC with its CPU stopped (-S, so no firmware runs), reached
// through its qtest socket in a private directory. Started by a test and
// stopped by its PID when the test ends, also when it fails.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "sensor/QTestPortSpace.h"

class QemuMachine {
public:
    static constexpr const char* kQemu = "qemu-system-x86_64";

    static bool Installed() {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            const size_t end = dirs.find(':', start);
            const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!dir.empty() && ::access((dir + "/" + kQemu).c_str(), X_OK) == 0) return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return false;
    }

    // logTraffic: QEMU keeps its own record of every port access it was asked
    // for (QtestLog).
    explicit QemuMachine(const std::vector<std::string>& devices = {}, bool logTraffic = false) {
        std::vector<std::string> args = {
            kQemu,        "-machine", "pc",          "-accel",
            "tcg",        "-S",       "-nodefaults", "-no-user-config",
            "-display",   "none",     "-qtest",      "unix:" + SocketPath() + ",server=on,wait=off",
            "-qtest-log", logTraffic ? QtestLogPath() : "/dev/null"};
        for (const std::string& device : devices) {
            args.push_back("-device");
            args.push_back(device);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string log = dir_.File("qemu.log");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execvp(kQemu, argv.data());
            ::_exit(127);
        }
    }

    ~QemuMachine() { Kill(); }
    QemuMachine(const QemuMachine&) = delete;
    QemuMachine& operator=(const QemuMachine&) = delete;

    std::string SocketPath() const { return dir_.File("qtest.sock"); }
    std::string QtestLogPath() const { return dir_.File("qtest.log"); }
    pid_t Pid() const { return pid_; }

    // A connection once QEMU listens (it takes a moment to start), or nullptr.
    std::unique_ptr<QTestPortSpace> Connect(int timeoutMs = QTestPortSpace::kDefaultTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && pid_ > 0) {
            auto space = std::make_unique<QTestPortSpace>(SocketPath(), timeoutMs);
            if (space->Connected()) return space;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nullptr;
    }

    // Ends QEMU the way that writes out what it still buffers (its qtest
    // log): SIGTERM, a bounded wait, then SIGKILL.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
    }

    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

#define SKIP_WITHOUT_QEMU()                                                                   \
    do {                                                                                      \
        if (!QemuMachine::Installed()) GTEST_SKIP() << "qemu-system-x86_64 is not installed"; \
    } while (0)
