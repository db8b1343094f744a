// The read-word transaction on the PIIX4's SMBus host, register names as in
// the kernel's i2c-piix4.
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

// SMBHSTSTS bits. Busy (bit 0), bus collision (bit 3) and failed (bit 4) are
// not looked at: a transaction ends on done or device error only.
constexpr BYTE SMBHSTSTS_INTR = 0x02;
constexpr BYTE SMBHSTSTS_DEV_ERR = 0x04;
constexpr BYTE SMBHSTSTS_CLEAR_ALL = 0xFF;

// SMBHSTCNT: start, protocol "read/write word data" in bits 4..2.
constexpr BYTE SMBHSTCNT_START = 0x40;
constexpr BYTE PIIX4_WORD_DATA = 0x0C;

// The LM75's pointer value for its temperature register.
constexpr BYTE LM75_REG_TEMP = 0x00;

// The bound on the status poll: the only wait of a transaction.
constexpr int MAX_STATUS_POLLS = 65536;

WORD HostPort(WORD base, WORD offset) { return static_cast<WORD>(base + offset); }  // wraps at 0x10000

void WriteHost(WORD base, WORD offset, BYTE value) {
    OutPortByte(HostPort(base, offset), value);
    PortDelay();
}

BYTE ReadHost(WORD base, WORD offset) {
    const BYTE value = InPortByte(HostPort(base, offset));
    PortDelay();
    return value;
}

void StartWordRead(WORD base, BYTE address) {
    WriteHost(base, SMBHSTCMD, LM75_REG_TEMP);
    WriteHost(base, SMBHSTADD, address);
    WriteHost(base, SMBHSTSTS, SMBHSTSTS_CLEAR_ALL);
    WriteHost(base, SMBHSTCNT, SMBHSTCNT_START | PIIX4_WORD_DATA);
}

// The status that ended the transaction; a host that never ends counts as a
// device error.
BYTE WaitForCompletion(WORD base) {
    for (int poll = 0; poll < MAX_STATUS_POLLS; ++poll) {
        const BYTE status = ReadHost(base, SMBHSTSTS);
        if (status & (SMBHSTSTS_INTR | SMBHSTSTS_DEV_ERR)) return status;
    }
    return SMBHSTSTS_DEV_ERR;
}

WORD ReadReceivedWord(WORD base) {
    // The LM75 sends its most significant byte first, so the word is its
    // register as it holds it (the reverse of SMBus word order).
    const BYTE high = ReadHost(base, SMBHSTDAT0);
    const BYTE low = ReadHost(base, SMBHSTDAT1);
    return static_cast<WORD>(high << 8 | low);
}

}  // namespace

WORD PortReadSMBusWord(WORD base, BYTE address) {
    StartWordRead(base, address);
    if (WaitForCompletion(base) & SMBHSTSTS_DEV_ERR) return SMBUS_READ_FAILED;
    return ReadReceivedWord(base);
}
