// SPDX-License-Identifier: GPL-2.0-or-later
// The five port operations and the port space they go to.
//
// Every access to hardware goes through one process-wide PortSpace, chosen
// once per process from CALIDOR_PORTS (see docs/hardware.md): real I/O ports,
// the simulated board, or QEMU's emulated PC over its qtest socket. Tests
// install their own space (a recorder, a scripted fake) with ScopedPortSpace.
#pragma once

#include <string>
#include <utility>

#include "platform/win32/Win32.h"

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

// The process-wide space: the installed one, else the one CALIDOR_PORTS
// selects (chosen at the first call and kept for the life of the process).
PortSpace& CurrentPortSpace();

// Installs space (not owned) in place of the selected one; nullptr goes back
// to the selection.
void InstallPortSpace(PortSpace* space);

// Whether a space is installed in place of the selected one (a test's).
bool PortSpaceInstalled();

class ScopedPortSpace {
public:
    explicit ScopedPortSpace(PortSpace& space);
    ~ScopedPortSpace();
    ScopedPortSpace(const ScopedPortSpace&) = delete;
    ScopedPortSpace& operator=(const ScopedPortSpace&) = delete;

private:
    PortSpace* previous_;
};

// The port whose write is the delay after each access: 0xEB goes to no device
// on a PC and takes about a microsecond on the ISA side.
constexpr WORD PORT_DELAY_PORT = 0xEB;

void OutPortDword(WORD port, DWORD value);
DWORD InPortDword(WORD port);
void OutPortByte(WORD port, BYTE value);
BYTE InPortByte(WORD port);
void PortDelay();
// The same delay on a space handed down.
inline void PortDelay(PortSpace& ports) { ports.OutByte(PORT_DELAY_PORT, 0x00); }
