// SPDX-License-Identifier: GPL-2.0-or-later
// Helper processes of the host tests (a private D-Bus daemon, the fake
// logind, Xvfb, a tray): started by fork/exec, ended by their own pid only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "TempFiles.h"

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv with its stdout on a pipe (read with ReadLine) and its
    // stderr on /dev/null. False when the program could not be started.
    bool Start(const std::vector<std::string>& argv);
    // One line of the child's stdout, without its newline; empty on timeout
    // or end of output.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it has not ended within a second; reaps it.
    void Stop();
    bool Running();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// The configuration of a test's private D-Bus bus of type ("system" or
// "session") listening on socket, from tests/fakes/private-bus.conf.in.
std::string PrivateBusConfig(const std::string& type, const std::string& socket);

// A private X display for the tests of this program: Xvfb on a free number,
// made DISPLAY, with Qt's xcb platform. False (said on stderr) when it did
// not start.
bool StartPrivateDisplay(ChildProcess& xvfb);
