// SPDX-License-Identifier: GPL-2.0-or-later
// Where the two sensor operations are carried out.
//
// The program asks exactly two things of the hardware: the SMBus base of the
// PIIX4 at a PCI device number, and one read-word transaction on that base.
// GetSMBusBase and ReadSMBusWord (SMBus.h) hand both to one process-wide
// SensorBus, which does them wherever the sensor can be reached: over a port
// space in this process (the simulated board, QEMU), through the port helper
// (the real ports), or through the kernel's own drivers.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/Win32.h"

class PortSpace;

class SensorBus {
public:
    virtual ~SensorBus() = default;

    // As GetSMBusBase and ReadSMBusWord: the base or SMBUS_NO_HOST; the word,
    // first byte received in the high half, or SMBUS_READ_FAILED.
    virtual WORD GetSMBusBase(int device) = 0;
    virtual WORD ReadSMBusWord(WORD base, BYTE address) = 0;

    // Makes the hardware reachable (the port grant, a helper started, a
    // device node opened); false when it cannot be, with *why saying in one
    // line what a user can do about it. Repeated calls are cheap.
    virtual bool Open(std::string* why) = 0;

    // One line for people: "the kernel's SMBus adapter i2c-0", ...
    virtual std::string Describe() const = 0;
};

// The protocol run in this process with the core's own port code on a port
// space: the process's current one, or the one given (not owned).
class PortSensorBus : public SensorBus {
public:
    PortSensorBus() = default;
    explicit PortSensorBus(PortSpace& space) : space_(&space) {}
    WORD GetSMBusBase(int device) override;
    WORD ReadSMBusWord(WORD base, BYTE address) override;
    bool Open(std::string* why) override;
    std::string Describe() const override;

private:
    PortSpace& Space() const;
    PortSpace* space_ = nullptr;
};

// The process-wide bus: the installed one; else, while a test has installed
// a port space, the port code on it; else the one the environment selects
// (chosen at the first call and kept for the life of the process).
SensorBus& CurrentSensorBus();

// Installs bus (not owned) in place of the selected one; nullptr goes back to
// the selection.
void InstallSensorBus(SensorBus* bus);

class ScopedSensorBus {
public:
    explicit ScopedSensorBus(SensorBus& bus);
    ~ScopedSensorBus();
    ScopedSensorBus(const ScopedSensorBus&) = delete;
    ScopedSensorBus& operator=(const ScopedSensorBus&) = delete;

private:
    SensorBus* previous_;
};

// The protocol on a port space, whatever bus is selected: what PortSensorBus
// runs. The port helper runs the same probe and a checked read-word
// (HelperSmbus.h).
WORD PortGetSMBusBase(PortSpace& ports, int device);
WORD PortReadSMBusWord(PortSpace& ports, WORD base, BYTE address);
