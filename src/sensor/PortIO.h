// SPDX-License-Identifier: GPL-2.0-or-later
// The port operations and the port space they go to.
//
// Every access to hardware goes to a PortSpace handed down to the code that
// makes it: the real I/O ports (in the probe and the port helper only), the
// simulated board, or QEMU's emulated PC over its qtest socket, each owned by
// the bus made on it (SensorBus.h). Tests hand in their own space (a
// recorder, a scripted fake).
#pragma once

#include <string>
#include <utility>

#include "platform/win32/Windows.h"

class PortSpace {
public:
    virtual ~PortSpace() = default;

    virtual BYTE InByte(WORD port) = 0;
    virtual DWORD InDword(WORD port) = 0;
    virtual void OutByte(WORD port, BYTE value) = 0;
    virtual void OutDword(WORD port, DWORD value) = 0;

    // One line for people: "simulated board (PIIX4 at 7, ...)", "QEMU qtest at /run/q.sock", ...
    virtual std::string Describe() const = 0;
    // Only the real ports need the process's port grant.
    virtual bool IsDirectHardware() const { return false; }
    // Makes the space usable (the port grant for the real ports); false with
    // *why saying why in one line.
    virtual bool Open(std::string* /*why*/) { return true; }
};

// A space with nothing behind it: every read answers all ones, as a bus with no
// device does, and writes go nowhere. A port space that cannot be had (a
// malformed setting, QEMU gone) behaves like this.
class AbsentPortSpace : public PortSpace {
public:
    explicit AbsentPortSpace(std::string why) : why_(std::move(why)) {}
    BYTE InByte(WORD) override { return 0xFF; }
    DWORD InDword(WORD) override { return 0xFFFFFFFFu; }
    void OutByte(WORD, BYTE) override {}
    void OutDword(WORD, DWORD) override {}
    std::string Describe() const override { return "absent hardware (" + why_ + ")"; }

private:
    std::string why_;
};

// The port whose write is the delay after each access: 0xEB goes to no device
// on a PC and takes about a microsecond on the ISA side.
constexpr WORD PORT_DELAY_PORT = 0xEB;

// The value written has no meaning; the write itself is the delay.
inline void PortDelay(PortSpace& ports) { ports.OutByte(PORT_DELAY_PORT, 0x00); }
