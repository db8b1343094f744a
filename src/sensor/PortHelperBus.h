// SPDX-License-Identifier: GPL-2.0-or-later
// The real I/O ports, reached through the port helper calidor-ports.
//
// The desktop program never holds port access itself: a small static helper,
// the only file an administrator grants cap_sys_rawio, takes the grant, drops
// every capability at once and answers the two sensor operations over a
// socket this bus makes (PortHelperProtocol.h). The helper runs for the life
// of the bus and ends when the bus goes (it sees the socket close).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "SensorBus.h"

struct PortHelperTimeouts {
    int startMs = 10000;   // exec and the port grant, on a loaded machine
    int requestMs = 5000;  // one transaction: far above the bus's own bound
};

class PortHelperBus : public SensorBus {
public:
    // environment: the helper's whole environment ("NAME=value"); a helper that
    // holds a capability ignores it anyway.
    explicit PortHelperBus(std::string helperPath, std::vector<std::string> environment = {},
                           PortHelperTimeouts timeouts = {});
    ~PortHelperBus() override;
    PortHelperBus(const PortHelperBus&) = delete;
    PortHelperBus& operator=(const PortHelperBus&) = delete;

    // Without a helper (not started, failed, gone): SMBUS_NO_HOST and
    // SMBUS_READ_FAILED. The first use starts the helper when Open has not.
    WORD GetSMBusBase(int device) override;
    WORD ReadSMBusWord(WORD base, BYTE address) override;
    // The helper answered "busy": another process held the bus.
    bool HeldByAnother() const override { return heldByAnother_; }
    bool Open(std::string* why) override;
    std::string Describe() const override;

    // The helper's process, -1 when none runs.
    pid_t HelperPid() const { return pid_; }

private:
    enum class State { NotStarted, Running, Failed };
    bool Start(std::string* why);
    bool Ask(const std::string& request, WORD* word);
    bool ReadLine(std::string* line, size_t maxLength, int timeoutMs, std::string* why);
    void Stop();
    void Lost(const std::string& why);

    std::string path_;
    std::vector<std::string> environment_;
    PortHelperTimeouts timeouts_;
    State state_ = State::NotStarted;
    std::string failure_;
    std::string description_;
    int socket_ = -1;
    pid_t pid_ = -1;
    std::string pending_;
    bool heldByAnother_ = false;
};

// calidor-ports beside this program's executable (a build tree), else where
// it is installed.
std::string DefaultPortHelperPath();
