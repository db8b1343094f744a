// SPDX-License-Identifier: GPL-2.0-or-later
// QEMU's emulated PC as the port space, through QEMU's qtest protocol on a
// Unix socket on which QEMU listens (-qtest unix:<socket>,server=on,wait=off).
// Each access is one line ("outb 0xcf8 0x80000b00", "inl 0xcfc") answered by
// one line ("OK", "OK 0x71138086"); asynchronous "IRQ ..." lines are skipped.
//
// QEMU that does not answer within the timeout, or goes away, loses the
// connection for good: one message on stderr, then absent hardware (all ones).
#pragma once

#include <string>

#include "PortIO.h"

class QTestPortSpace : public PortSpace {
public:
    static constexpr int kDefaultTimeoutMs = 2000;

    explicit QTestPortSpace(std::string socketPath, int timeoutMs = kDefaultTimeoutMs);
    ~QTestPortSpace() override;
    QTestPortSpace(const QTestPortSpace&) = delete;
    QTestPortSpace& operator=(const QTestPortSpace&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Why the connection could not be made, or was lost.
    const std::string& Failure() const { return failure_; }

    BYTE InByte(WORD port) override;
    DWORD InDword(WORD port) override;
    void OutByte(WORD port, BYTE value) override;
    void OutDword(WORD port, DWORD value) override;
    std::string Describe() const override;

private:
    // Sends one command and waits for its answer; the value of "OK 0x..." in
    // *value. False once the connection is gone.
    bool Exchange(const std::string& command, DWORD* value);
    bool ReadLine(std::string* line, long long deadlineMs);
    void Lose(const std::string& why);

    std::string socketPath_;
    int timeoutMs_;
    int fd_ = -1;
    std::string failure_;
    std::string pending_;  // received bytes not yet consumed as lines
};
