// SPDX-License-Identifier: GPL-2.0-or-later
// What the port helper runs on the real ports: the program's probe and
// read-word, with what the kernel's i2c-piix4 checks around a transaction,
// and nothing an SMBus device could be written with.
//
// - A read goes only to an LM75 (48h..4Fh) with the read bit set: the
//   address byte is one of 91h, 93h, ... 9Fh, or no port is touched.
// - The hosts come from root's record (SmbusHostRecord.h), read through the
//   kernel's configuration access: no configuration register is selected
//   through the ports the kernel uses. Only on a port space of its own (the
//   simulated board, QEMU's qtest) does the helper probe, with every register
//   read checked to be the one selected.
// - A host whose enable bit (SMBHSTCFG bit 0) the firmware left clear is no
//   host; a PIIX4 a kernel driver has taken, at any time, is no host either.
// - Before a transaction the host must not be busy (a bounded wait, then the
//   read fails); after it, bus collision, failed and device error all mean a
//   failed read (SMBUS_READ_FAILED), and the status is cleared.
// - Every probe and transaction holds the bus lock, so that two users'
//   helpers never interleave on the one SMBus; a lock not had in time is a
//   failed read, never a wait without end.
#pragma once

#include <array>
#include <optional>

#include "DriverWatch.h"
#include "PortIO.h"
#include "SensorBus.h"
#include "SmbusHostRecord.h"

// Whether an address byte is an LM75 address with the read bit.
bool IsLm75ReadAddress(BYTE address);

// The program's probe (PortGetSMBusBase) made safe beside the kernel, which
// uses the same configuration ports: every register read is checked to be
// the one selected (a probe met by the kernel's selection starts again, a
// few times at most), and a host whose enable bit is clear is no host.
WORD PortGetEnabledSMBusBaseChecked(PortSpace& ports, int device);

// One read-word with command 0, with the checks above; SMBUS_READ_FAILED
// without touching a port for an address byte that is no LM75 read.
WORD CheckedReadSMBusWord(PortSpace& ports, WORD base, BYTE address);

// One read-byte-data with the same checks, for the probe's identification of
// an LM75 (the helper's protocol has no request for it); nothing when it
// failed or the address byte is no LM75 read.
std::optional<BYTE> CheckedReadSMBusByteData(PortSpace& ports, WORD base, BYTE address, BYTE command);

// Held around each use of the bus. Take may wait, within its own bound.
class BusLock {
public:
    virtual ~BusLock() = default;
    virtual bool Take() = 0;
    virtual void Give() = 0;
};

// For a port space no other process shares.
class NoBusLock : public BusLock {
public:
    bool Take() override { return true; }
    void Give() override {}
};

class HelperSmbus : public SensorBus {
public:
    // recorded: root's record of the hosts, the only source on shared ports
    // (an empty one where none could be had); nothing: the checked probe on a
    // port space of this process's own. drivers: asked before each use.
    HelperSmbus(PortSpace& ports, BusLock& lock, KernelDrivers& drivers,
                std::optional<SmbusHostRecord> recorded = std::nullopt);

    WORD GetSMBusBase(int device) override;
    WORD ReadSMBusWord(WORD base, BYTE address) override;
    bool HeldByAnother() const override { return heldByAnother_; }
    bool Open(std::string* why) override { return ports_.Open(why); }
    std::string Describe() const override { return ports_.Describe(); }

private:
    PortSpace& ports_;
    BusLock& lock_;
    KernelDrivers& drivers_;
    bool recorded_;
    std::array<WORD, 32> bases_;  // what the record holds, or the probe found
    bool heldByAnother_ = false;  // the last operation did not have the lock
};
