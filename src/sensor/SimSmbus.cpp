// SPDX-License-Identifier: GPL-2.0-or-later
#include "SimSmbus.h"

#include <cctype>
#include <string_view>

#include "MilliDegreeFile.h"
#include "TemperatureWord.h"

namespace {

// The limits hold whole degrees in the high byte, as the 9-bit registers keep them, with the
// half-degree bit clear.
constexpr WORD kPowerOnHysteresis = 75 << 8;  // 75 degrees
constexpr WORD kPowerOnOvertemp = 80 << 8;    // 80 degrees

// The word that takes the sensor off the bus, blanks around it allowed.
bool IsAbsentWord(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Only this word marks the sensor gone. Other text that is not a number leaves absent_ as it
    // was.
    return text == "absent";
}

}  // namespace

// --- LM75 ----------------------------------------------------------------------

Lm75Model::Lm75Model(std::string temperatureFile, long milliCelsius, bool unreadableFileFails)
    : temperatureFile_(std::move(temperatureFile)),
      unreadableFileFails_(unreadableFileFails),
      regs_{0, 0, kPowerOnHysteresis, kPowerOnOvertemp} {
    // The fixed temperature is set first, so a missing or unparsable file still leaves a defined
    // reading.
    SetMilliCelsius(milliCelsius);
    ReadTemperatureFile();
}

void Lm75Model::SetMilliCelsius(long milliCelsius) { regs_[LM75_REG_TEMP] = Lm75WordOfMilliCelsius(milliCelsius); }

// Returns true when no file is set, so a model without a file always counts as read. A number
// clears absent_ and sets the register, "absent" sets absent_, and anything else returns false
// with both left unchanged.
bool Lm75Model::ReadTemperatureFile() {
    if (temperatureFile_.empty()) return true;
    const std::optional<std::string> text = ReadMilliDegreeFile(temperatureFile_);
    if (!text) return false;
    long milliCelsius;
    if (ParseMilliCelsius(*text, &milliCelsius)) {
        absent_ = false;
        SetMilliCelsius(milliCelsius);
        return true;
    }
    if (IsAbsentWord(*text)) absent_ = true;
    return false;
}

bool Lm75Model::Present() {
    const bool read = ReadTemperatureFile();
    // The file is read here once per addressed transaction. The sensor answers unless marked
    // absent; a failed read silences it only with unreadableFileFails, otherwise the last value
    // stands.
    return !absent_ && (read || !unreadableFileFails_);
}

WORD Lm75Model::ReadRegister(BYTE pointer) {
    // The pointer is stored masked, so a command of 0x09 reaches the configuration register.
    pointer_ = pointer & LM75_POINTER_MASK;
    // No register sits at 04h..07h: the chip sends what it sent last.
    if (pointer_ > LM75_REG_TOS) return lastSent_;
    // A failing file already kept the transaction from starting; the reading
    // taken then is the one it returns, so the file cannot change in between.
    if (pointer_ == LM75_REG_TEMP && !unreadableFileFails_) ReadTemperatureFile();
    // Every register reply is remembered, so a later read at 04h..07h repeats it.
    lastSent_ = regs_[pointer_];
    return lastSent_;
}

bool Lm75Model::ReceiveByte(BYTE* value) {
    *value = static_cast<BYTE>(ReadRegister(pointer_) >> 8);
    return true;
}

bool Lm75Model::SendByte(BYTE value) {
    pointer_ = value & LM75_POINTER_MASK;
    return true;
}

bool Lm75Model::ReadByteData(BYTE command, BYTE* value) {
    *value = static_cast<BYTE>(ReadRegister(command) >> 8);
    return true;
}

bool Lm75Model::WriteByteData(BYTE command, BYTE value) {
    pointer_ = command & LM75_POINTER_MASK;
    // Only the configuration register takes a byte write, into its high byte; a byte write aimed
    // at the limits just moves the pointer.
    if (pointer_ == LM75_REG_CONF) regs_[LM75_REG_CONF] = static_cast<WORD>(value << 8);
    return true;
}

bool Lm75Model::ReadWordData(BYTE command, BYTE* first, BYTE* second) {
    const WORD value = ReadRegister(command);
    *first = static_cast<BYTE>(value >> 8);
    *second = static_cast<BYTE>(value & 0xFF);
    return true;
}

bool Lm75Model::WriteWordData(BYTE command, BYTE first, BYTE second) {
    pointer_ = command & LM75_POINTER_MASK;
    // The temperature register is read-only; the limits keep their 9 bits.
    if (pointer_ == LM75_REG_HYST || pointer_ == LM75_REG_TOS)
        regs_[pointer_] = static_cast<WORD>(first << 8 | (second & 0x80));
    return true;
}

// --- PIIX4 SMBus host --------------------------------------------------------------

BYTE Piix4SmbusHost::Read(WORD offset) {
    // Offsets wrap at 16, the size of the host's port block.
    offset %= SMB_IOSIZE;
    const BYTE value = regs_[offset];
    // The status read that saw "busy" lets the transaction end, so the next
    // poll sees how it ended; a stuck host stays busy.
    if (offset == SMBHSTSTS && (value & SMBHSTSTS_HOST_BUSY) && mode_ != SimHostMode::Stuck) Complete();
    return value;
}

void Piix4SmbusHost::Write(WORD offset, BYTE value) {
    offset %= SMB_IOSIZE;
    switch (offset) {
        case SMBHSTSTS:
            // The four listed bits clear when written with 1, and busy is unaffected by status
            // writes: writing 0x1E clears INTR, DEV_ERR, BUS_ERR and FAILED together.
            regs_[SMBHSTSTS] &= static_cast<BYTE>(
                ~(value & (SMBHSTSTS_INTR | SMBHSTSTS_DEV_ERR | SMBHSTSTS_BUS_ERR | SMBHSTSTS_FAILED)));
            break;
        case SMBHSTCNT:
            // Start and kill are not stored, so reading the control register back never shows
            // them.
            regs_[SMBHSTCNT] = value & static_cast<BYTE>(~(SMBHSTCNT_START | SMBHSTCNT_KILL));
            // Kill ends a busy transaction as failed. A start while busy is ignored, so it neither
            // restarts nor counts a second transaction.
            if ((value & SMBHSTCNT_KILL) && (regs_[SMBHSTSTS] & SMBHSTSTS_HOST_BUSY)) {
                regs_[SMBHSTSTS] = static_cast<BYTE>((regs_[SMBHSTSTS] & ~SMBHSTSTS_HOST_BUSY) | SMBHSTSTS_FAILED);
            } else if ((value & SMBHSTCNT_START) && !(regs_[SMBHSTSTS] & SMBHSTSTS_HOST_BUSY)) {
                Start();
            }
            break;
        default:
            regs_[offset] = value;
    }
}

void Piix4SmbusHost::Start() {
    // Counts every start, including those a stuck host never finishes.
    ++transactions_;
    regs_[SMBHSTSTS] |= SMBHSTSTS_HOST_BUSY;
}

void Piix4SmbusHost::Complete() {
    regs_[SMBHSTSTS] &= static_cast<BYTE>(~SMBHSTSTS_HOST_BUSY);
    // The two error modes end without addressing any device, so the LM75's file is not read in
    // them.
    if (mode_ == SimHostMode::EndsWithBusCollision) {
        regs_[SMBHSTSTS] |= SMBHSTSTS_BUS_ERR;
        return;
    }
    if (mode_ == SimHostMode::EndsWithFailed) {
        regs_[SMBHSTSTS] |= SMBHSTSTS_FAILED;
        return;
    }
    // The address register holds the 7-bit address shifted left with the read flag in bit 0: 0x91
    // addresses 0x48 for a read.
    const auto device = bus_.find(regs_[SMBHSTADD] >> 1);
    // Present is asked before any transfer, so a sensor marked absent never has its registers
    // touched. An unknown address, an absent device or a refused transfer all end with DEV_ERR.
    const bool acknowledged = device != bus_.end() && device->second->Present() && Transfer(*device->second);
    regs_[SMBHSTSTS] |= acknowledged ? SMBHSTSTS_INTR : SMBHSTSTS_DEV_ERR;
}

bool Piix4SmbusHost::Transfer(SmbusDevice& device) {
    const bool read = regs_[SMBHSTADD] & 0x01;
    const BYTE command = regs_[SMBHSTCMD];
    // These are references, so a read writes the device's bytes straight into the data registers.
    BYTE& data0 = regs_[SMBHSTDAT0];
    BYTE& data1 = regs_[SMBHSTDAT1];
    // The protocol comes from bits 2..4 of the control register: 0x4C (start plus word data) gives
    // 3.
    switch ((regs_[SMBHSTCNT] >> 2) & 0x07) {
        case PIIX4_QUICK:
            return device.Quick();
        case PIIX4_BYTE:
            return read ? device.ReceiveByte(&data0) : device.SendByte(command);
        case PIIX4_BYTE_DATA:
            return read ? device.ReadByteData(command, &data0) : device.WriteByteData(command, data0);
        case PIIX4_WORD_DATA:
            return read ? device.ReadWordData(command, &data0, &data1) : device.WriteWordData(command, data0, data1);
        default:
            return false;  // block transfers: nothing on this bus speaks them
    }
}
