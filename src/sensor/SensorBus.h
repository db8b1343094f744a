// SPDX-License-Identifier: GPL-2.0-or-later
// Where the two sensor operations are carried out.
//
// The program asks exactly two things of the hardware: the SMBus base of the
// PIIX4 at a PCI device number, and one read-word transaction on that base.
// A SensorBus does both wherever the sensor can be reached: over a port space
// in this process (the simulated board, QEMU), through the port helper (the
// real ports), through the kernel's own drivers, or from the processor's own
// sensor. Each program's main makes its one bus (SensorSource.h) and hands it
// to whatever reads it; opening it is what opening the port-access driver
// "\\.\giveio" stands for (GiveIO.h).
#pragma once

#include <memory>
#include <string>

#include "platform/linux/GiveIO.h"
#include "platform/win32/Windows.h"

class PortSpace;

class SensorBus : public GiveIODriver {
public:
    // The I/O base of the SMBus host in the PIIX4 function 3 at PCI bus 0,
    // device number `device` (its low five bits), or SMBUS_NO_HOST (also when
    // the firmware left the base at 0).
    virtual WORD GetSMBusBase(int device) = 0;
    // One read-word transaction with command 0 on the host at `base`;
    // `address` is the slave address byte with the read bit (0x91 + 2 * index
    // for an LM75). The two bytes received, the first in the high half, or
    // SMBUS_READ_FAILED.
    virtual WORD ReadSMBusWord(WORD base, BYTE address) = 0;

    // Whether the last of the two was given up because another process held
    // the bus: its SMBUS_NO_HOST or SMBUS_READ_FAILED says nothing of the
    // hardware, and asking again once the bus is free may be answered.
    virtual bool HeldByAnother() const { return false; }

    // Makes the hardware reachable (the port grant, a helper started, a
    // device node opened); false when it cannot be, with *why saying in one
    // line what a user can do about it. Repeated calls are cheap.
    bool Open(std::string* why) override = 0;

    // One line for people: "the kernel's SMBus adapter i2c-0", ...
    virtual std::string Describe() const = 0;
};

// The protocol run in this process with the core's own port code on a port
// space: one it owns (the simulated board, QEMU, the probe's real ports) or
// one handed in (not owned: a test's recorder).
class PortSensorBus : public SensorBus {
public:
    explicit PortSensorBus(std::unique_ptr<PortSpace> space);
    explicit PortSensorBus(PortSpace& space);
    ~PortSensorBus() override;
    WORD GetSMBusBase(int device) override;
    WORD ReadSMBusWord(WORD base, BYTE address) override;
    bool Open(std::string* why) override;
    std::string Describe() const override;

    PortSpace& Space() const { return space_; }

private:
    std::unique_ptr<PortSpace> owned_;
    PortSpace& space_;
};

// The protocol on a port space: what PortSensorBus runs. The port helper
// runs the same probe and a checked read-word (HelperSmbus.h).
WORD PortGetSMBusBase(PortSpace& ports, int device);
WORD PortReadSMBusWord(PortSpace& ports, WORD base, BYTE address);
