// SPDX-License-Identifier: GPL-2.0-or-later
// QEMU's emulated PC with its CPU stopped (-S, so no firmware runs), reached
// through its qtest socket in a private directory. Started by a test and
// stopped by its PID when the test ends, also when it fails.
#pragma once

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "TestTime.h"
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
        std::vector<std::string> args = {kQemu,         "-machine",
                                         "pc",          "-accel",
                                         "tcg",         "-S",
                                         "-nodefaults", "-no-user-config",
                                         "-display",    "none",
                                         "-qtest",      "unix:" + SocketPath() + ",server=on,wait=off",
                                         "-qtest-log",  logTraffic ? QtestLogPath() : "/dev/null"};
        for (const std::string& device : devices) {
            args.push_back("-device");
            args.push_back(device);
        }
        qemu_.Start(args, {.out = ChildStream::Log, .err = ChildStream::Output, .logFile = dir_.File("qemu.log")});
    }
    QemuMachine(const QemuMachine&) = delete;
    QemuMachine& operator=(const QemuMachine&) = delete;

    std::string SocketPath() const { return dir_.File("qtest.sock"); }
    std::string QtestLogPath() const { return dir_.File("qtest.log"); }
    pid_t Pid() const { return qemu_.Pid(); }

    // A connection once QEMU listens (it takes a moment to start), or nullptr.
    // Each answer is waited for timeoutMs, by default the port space's own
    // time-out stretched for a busy machine: a healthy QEMU that is slow to
    // answer must not read as a lost one.
    std::unique_ptr<QTestPortSpace> Connect(int timeoutMs = DefaultTimeoutMs()) {
        const auto deadline = std::chrono::steady_clock::now() + Patient(std::chrono::seconds(20));
        while (std::chrono::steady_clock::now() < deadline && qemu_.Running()) {
            auto space = std::make_unique<QTestPortSpace>(SocketPath(), timeoutMs);
            if (space->Connected()) return space;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nullptr;
    }

    // Ends QEMU the way that writes out what it still buffers (its qtest
    // log): SIGTERM, a bounded wait, then SIGKILL.
    void Stop() { qemu_.Stop(std::chrono::seconds(5)); }

    void Kill() { qemu_.Kill(); }

    static int DefaultTimeoutMs() {
        return static_cast<int>(Patient(std::chrono::milliseconds(QTestPortSpace::kDefaultTimeoutMs)).count());
    }

private:
    TempDir dir_;
    ChildProcess qemu_;
};

#define SKIP_WITHOUT_QEMU()                                                                   \
    do {                                                                                      \
        if (!QemuMachine::Installed()) GTEST_SKIP() << "qemu-system-x86_64 is not installed"; \
    } while (0)
