// SPDX-License-Identifier: GPL-2.0-or-later
// Wraps a port space and records every access in order, in the words of QEMU's
// qtest protocol: "outl 0xcf8 0x80000300", "inl 0xcfc", "outb 0xeb 0x00".
// Tests compare the record with the exact sequence a protocol must produce.
#pragma once

#include <string>
#include <vector>

#include "sensor/PortIO.h"

class RecordingPortSpace : public PortSpace {
public:
    explicit RecordingPortSpace(PortSpace& inner) : inner_(inner) {}

    BYTE InByte(WORD port) override;
    DWORD InDword(WORD port) override;
    void OutByte(WORD port, BYTE value) override;
    void OutDword(WORD port, DWORD value) override;
    std::string Describe() const override { return "recording " + inner_.Describe(); }

    const std::vector<std::string>& Accesses() const { return accesses_; }
    void Clear() { accesses_.clear(); }

private:
    PortSpace& inner_;
    std::vector<std::string> accesses_;
};
