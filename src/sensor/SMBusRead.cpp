// SPDX-License-Identifier: GPL-2.0-or-later
// The read-word transaction on the PIIX4's SMBus host, register names as in
// the kernel's i2c-piix4: the program's own, and the port helper's, which
// adds the checks the kernel makes before and after a transaction; and with
// those checks the probe's read-byte-data, for telling an LM75.
#include <optional>

#include "HelperSmbus.h"
#include "PortIO.h"
#include "SMBus.h"
#include "SensorBus.h"

namespace {

// SMBus host registers, offsets from the base.
constexpr WORD SMBHSTSTS = 0;
constexpr WORD SMBHSTCNT = 2;
constexpr WORD SMBHSTCMD = 3;
constexpr WORD SMBHSTADD = 4;
constexpr WORD SMBHSTDAT0 = 5;
constexpr WORD SMBHSTDAT1 = 6;

// SMBHSTSTS bits. The program's transaction ends on done or device error
// only; the helper's also looks at busy, bus collision and failed.
constexpr BYTE SMBHSTSTS_HOST_BUSY = 0x01;
constexpr BYTE SMBHSTSTS_INTR = 0x02;
constexpr BYTE SMBHSTSTS_DEV_ERR = 0x04;
constexpr BYTE SMBHSTSTS_BUS_ERR = 0x08;
constexpr BYTE SMBHSTSTS_FAILED = 0x10;
constexpr BYTE SMBHSTSTS_ERRORS = SMBHSTSTS_DEV_ERR | SMBHSTSTS_BUS_ERR | SMBHSTSTS_FAILED;
constexpr BYTE SMBHSTSTS_CLEAR_ALL = 0xFF;

// SMBHSTCNT: kill, start, protocol "read/write byte data" or "word data" in
// bits 4..2.
constexpr BYTE SMBHSTCNT_KILL = 0x02;
constexpr BYTE SMBHSTCNT_START = 0x40;
constexpr BYTE PIIX4_BYTE_DATA = 0x08;
constexpr BYTE PIIX4_WORD_DATA = 0x0C;

// The LM75's pointer value for its temperature register.
constexpr BYTE LM75_REG_TEMP = 0x00;

// The bound on every status poll: the only waits of a transaction.
constexpr int MAX_STATUS_POLLS = 65536;

// The LM75's addresses, 48h..4Fh, with the read bit.
constexpr BYTE LM75_FIRST_READ_ADDRESS = 0x91;
constexpr BYTE LM75_LAST_READ_ADDRESS = 0x9F;

WORD HostPort(WORD base, WORD offset) { return static_cast<WORD>(base + offset); }  // wraps at 0x10000

void WriteHost(PortSpace& ports, WORD base, WORD offset, BYTE value) {
    ports.OutByte(HostPort(base, offset), value);
    PortDelay(ports);
}

BYTE ReadHost(PortSpace& ports, WORD base, WORD offset) {
    const BYTE value = ports.InByte(HostPort(base, offset));
    PortDelay(ports);
    return value;
}

void StartRead(PortSpace& ports, WORD base, BYTE address, BYTE command, BYTE protocol) {
    WriteHost(ports, base, SMBHSTCMD, command);
    WriteHost(ports, base, SMBHSTADD, address);
    WriteHost(ports, base, SMBHSTSTS, SMBHSTSTS_CLEAR_ALL);
    WriteHost(ports, base, SMBHSTCNT, SMBHSTCNT_START | protocol);
}

void StartWordRead(PortSpace& ports, WORD base, BYTE address) {
    StartRead(ports, base, address, LM75_REG_TEMP, PIIX4_WORD_DATA);
}

// The status that ended the transaction; a host that never ends counts as a
// device error.
BYTE WaitForCompletion(PortSpace& ports, WORD base) {
    for (int poll = 0; poll < MAX_STATUS_POLLS; ++poll) {
        const BYTE status = ReadHost(ports, base, SMBHSTSTS);
        if (status & (SMBHSTSTS_INTR | SMBHSTSTS_DEV_ERR)) return status;
    }
    return SMBHSTSTS_DEV_ERR;
}

BYTE ReadReceivedByte(PortSpace& ports, WORD base) { return ReadHost(ports, base, SMBHSTDAT0); }

WORD ReadReceivedWord(PortSpace& ports, WORD base) {
    // The LM75 sends its most significant byte first, so the word is its
    // register as it holds it (the reverse of SMBus word order).
    const BYTE high = ReadHost(ports, base, SMBHSTDAT0);
    const BYTE low = ReadHost(ports, base, SMBHSTDAT1);
    return static_cast<WORD>(high << 8 | low);
}

// --- the helper's checks --------------------------------------------------------

// Someone else's transaction (the firmware's, another program's) is left to
// end; one that does not end within the bound is not ours to kill.
bool WaitUntilIdle(PortSpace& ports, WORD base) {
    for (int poll = 0; poll < MAX_STATUS_POLLS; ++poll)
        if (!(ReadHost(ports, base, SMBHSTSTS) & SMBHSTSTS_HOST_BUSY)) return true;
    return false;
}

// The status once the host is no longer busy and says how it ended; busy
// when it never did within the bound.
BYTE WaitUntilEnded(PortSpace& ports, WORD base) {
    for (int poll = 0; poll < MAX_STATUS_POLLS; ++poll) {
        const BYTE status = ReadHost(ports, base, SMBHSTSTS);
        if (!(status & SMBHSTSTS_HOST_BUSY) && (status & (SMBHSTSTS_INTR | SMBHSTSTS_ERRORS))) return status;
    }
    return SMBHSTSTS_HOST_BUSY;
}

bool EndedWell(BYTE status) { return (status & SMBHSTSTS_INTR) && !(status & (SMBHSTSTS_HOST_BUSY | SMBHSTSTS_ERRORS)); }

// One read from an LM75 address with the checks; what `receive` takes from
// the data registers, or nothing.
template <typename Value>
std::optional<Value> CheckedRead(PortSpace& ports, WORD base, BYTE address, BYTE command, BYTE protocol,
                                 Value (*receive)(PortSpace&, WORD)) {
    if (!IsLm75ReadAddress(address)) return std::nullopt;
    if (!WaitUntilIdle(ports, base)) return std::nullopt;
    StartRead(ports, base, address, command, protocol);
    const BYTE status = WaitUntilEnded(ports, base);
    // Our own transaction that never ended is stopped, so the host is free
    // for the next one.
    if (status & SMBHSTSTS_HOST_BUSY) WriteHost(ports, base, SMBHSTCNT, SMBHSTCNT_KILL);
    std::optional<Value> value;
    if (EndedWell(status)) value = receive(ports, base);
    // Left with its status clear, as the kernel leaves it.
    WriteHost(ports, base, SMBHSTSTS, SMBHSTSTS_CLEAR_ALL);
    return value;
}

}  // namespace

WORD PortReadSMBusWord(PortSpace& ports, WORD base, BYTE address) {
    StartWordRead(ports, base, address);
    if (WaitForCompletion(ports, base) & SMBHSTSTS_DEV_ERR) return SMBUS_READ_FAILED;
    return ReadReceivedWord(ports, base);
}

bool IsLm75ReadAddress(BYTE address) {
    return address >= LM75_FIRST_READ_ADDRESS && address <= LM75_LAST_READ_ADDRESS && (address & 0x01);
}

WORD CheckedReadSMBusWord(PortSpace& ports, WORD base, BYTE address) {
    return CheckedRead(ports, base, address, LM75_REG_TEMP, PIIX4_WORD_DATA, ReadReceivedWord).value_or(SMBUS_READ_FAILED);
}

std::optional<BYTE> CheckedReadSMBusByteData(PortSpace& ports, WORD base, BYTE address, BYTE command) {
    return CheckedRead(ports, base, address, command, PIIX4_BYTE_DATA, ReadReceivedByte);
}
