// SPDX-License-Identifier: GPL-2.0-or-later
// The SMBus side of the simulated board: the PIIX4's SMBus host controller and
// the LM75 behind it, written as QEMU models are: a register array and a
// switch over offsets.
#pragma once

#include <map>
#include <string>

#include "SimBoardSetting.h"
#include "platform/win32/Windows.h"

// A slave on the bus, as the host's protocols reach it. False: no acknowledge.
class SmbusDevice {
public:
    virtual ~SmbusDevice() = default;
    // Whether the device answers its address at all, asked at the start of
    // every transaction that addresses it.
    virtual bool Present() { return true; }
    virtual bool Quick() { return true; }
    virtual bool ReceiveByte(BYTE* value) = 0;
    virtual bool SendByte(BYTE value) = 0;
    virtual bool ReadByteData(BYTE command, BYTE* value) = 0;
    virtual bool WriteByteData(BYTE command, BYTE value) = 0;
    // first: the byte that goes over the wire first.
    virtual bool ReadWordData(BYTE command, BYTE* first, BYTE* second) = 0;
    virtual bool WriteWordData(BYTE command, BYTE first, BYTE second) = 0;
};

using SmbusBus = std::map<BYTE, SmbusDevice*>;  // 7-bit address -> device

// National Semiconductor LM75. Its temperature register holds a 9-bit two's
// complement count of half degrees in bits 15..7, sent most significant byte
// first. The temperature comes from outside the process: a file holding
// milli-degrees Celsius, read again at each transaction; a file that is being
// rewritten, empty, garbage or unreadable leaves the last value. The word
// "absent" in the file takes the sensor off the bus (nobody acknowledges its
// address) until the file holds a number again. When the file is a real
// sensor's, unreadableFileFails makes every transaction whose read of it
// gives no number go unanswered, so a lost sensor never shows a stale value.
class Lm75Model : public SmbusDevice {
public:
    enum Register : BYTE { LM75_REG_TEMP = 0, LM75_REG_CONF = 1, LM75_REG_HYST = 2, LM75_REG_TOS = 3 };
    // The pointer's three bits: the registers repeat every 8 addresses.
    static constexpr BYTE LM75_POINTER_MASK = 0x07;

    Lm75Model(std::string temperatureFile, long milliCelsius, bool unreadableFileFails = false);

    // Sets the temperature as the sensor would measure it: rounded down to the
    // half degree, saturated to -128.0 .. +127.5.
    void SetMilliCelsius(long milliCelsius);
    WORD TemperatureRegister() const { return regs_[LM75_REG_TEMP]; }

    bool Present() override;
    bool ReceiveByte(BYTE* value) override;
    bool SendByte(BYTE value) override;
    bool ReadByteData(BYTE command, BYTE* value) override;
    bool WriteByteData(BYTE command, BYTE value) override;
    bool ReadWordData(BYTE command, BYTE* first, BYTE* second) override;
    bool WriteWordData(BYTE command, BYTE first, BYTE second) override;

private:
    bool ReadTemperatureFile();  // false: the file gave no reading
    WORD ReadRegister(BYTE pointer);

    std::string temperatureFile_;
    bool unreadableFileFails_;
    bool absent_ = false;
    BYTE pointer_ = LM75_REG_TEMP;
    WORD regs_[4];  // the 8-bit configuration register in the high byte
    WORD lastSent_ = 0;  // what a read at 04h..07h answers
};

// The SMBus host of a PIIX4 power-management function, as the kernel's
// i2c-piix4 drives it. Status bits 1..4 clear when written with 1; a start
// makes the host busy for one status read, then it ends the transaction.
class Piix4SmbusHost {
public:
    enum Offset : WORD {
        SMBHSTSTS = 0,
        SMBSLVSTS = 1,
        SMBHSTCNT = 2,
        SMBHSTCMD = 3,
        SMBHSTADD = 4,
        SMBHSTDAT0 = 5,
        SMBHSTDAT1 = 6,
        SMBBLKDAT = 7,
        SMB_IOSIZE = 16,
    };
    static constexpr BYTE SMBHSTSTS_HOST_BUSY = 0x01;
    static constexpr BYTE SMBHSTSTS_INTR = 0x02;
    static constexpr BYTE SMBHSTSTS_DEV_ERR = 0x04;
    static constexpr BYTE SMBHSTSTS_BUS_ERR = 0x08;
    static constexpr BYTE SMBHSTSTS_FAILED = 0x10;
    static constexpr BYTE SMBHSTCNT_KILL = 0x02;
    static constexpr BYTE SMBHSTCNT_START = 0x40;

    Piix4SmbusHost(const SmbusBus& bus, SimHostMode mode) : bus_(bus), mode_(mode) {}

    BYTE Read(WORD offset);
    void Write(WORD offset, BYTE value);
    BYTE Register(WORD offset) const { return regs_[offset % SMB_IOSIZE]; }  // without side effects
    int Transactions() const { return transactions_; }

private:
    enum Protocol : BYTE { PIIX4_QUICK = 0, PIIX4_BYTE = 1, PIIX4_BYTE_DATA = 2, PIIX4_WORD_DATA = 3 };

    void Start();
    void Complete();
    bool Transfer(SmbusDevice& device);

    const SmbusBus& bus_;
    SimHostMode mode_;
    BYTE regs_[SMB_IOSIZE] = {};
    int transactions_ = 0;
};
