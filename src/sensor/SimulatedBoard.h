// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated PC board behind the five port operations: PCI configuration
// mechanism #1 on bus 0 with PIIX4 power-management functions (and, if asked,
// another chip's function 3), each with its SMBus host, and LM75 sensors on
// the SMBus. Empty device numbers read all ones, as on a real bus.
//
// Built from a SimBoardConfig (CALIDOR_PORTS=sim:...), or directly by tests,
// which then drive the temperature and look at the registers.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "PortIO.h"
#include "SimBoardSetting.h"
#include "SimSmbus.h"

// One PCI function's 256-byte configuration space.
class PciFunction {
public:
    virtual ~PciFunction() = default;
    DWORD ReadDword(BYTE reg) const;
    // Only the bits the function lets software change take the value.
    virtual void WriteDword(BYTE reg, DWORD value);
    void SetDword(BYTE reg, DWORD value);  // as the hardware (or a test) sets it

protected:
    std::array<BYTE, 256> config_{};
};

// PIIX4 function 3: power management, with the SMBus host.
class Piix4PmFunction : public PciFunction {
public:
    static constexpr DWORD PIIX4_PM_ID = 0x71138086u;
    static constexpr BYTE PIIX4_SMBBA = 0x90;
    static constexpr BYTE PIIX4_SMBHSTCFG = 0xD2;
    static constexpr BYTE SMBHSTCFG_HST_EN = 0x01;

    Piix4PmFunction(WORD smbusBase, const SmbusBus& bus, SimHostMode mode);
    void WriteDword(BYTE reg, DWORD value) override;

    // Where the host decodes its ports, and whether it answers at all.
    WORD HostBase() const;
    bool HostEnabled() const;
    Piix4SmbusHost& Host() { return host_; }

private:
    Piix4SmbusHost host_;
};

// Another chip's function 3 (an ICH SMBus controller): not what is looked for.
class OtherFunction : public PciFunction {
public:
    static constexpr DWORD ICH_SMBUS_ID = 0x24138086u;
    OtherFunction();
};

class SimulatedBoard : public PortSpace {
public:
    static constexpr WORD PCI_CONFIG_ADDRESS = 0xCF8;
    static constexpr WORD PCI_CONFIG_DATA = 0xCFC;

    explicit SimulatedBoard(const SimBoardConfig& config = SimBoardConfig{});

    BYTE InByte(WORD port) override;
    DWORD InDword(WORD port) override;
    void OutByte(WORD port, BYTE value) override;
    void OutDword(WORD port, DWORD value) override;
    std::string Describe() const override;

    // --- for tests -------------------------------------------------------------
    // Sets every LM75's temperature (the temperature file, if any, still wins
    // at the next transaction when it holds a reading).
    void SetMilliCelsius(long milliCelsius);
    Lm75Model* Lm75At(BYTE address);       // nullptr when none sits there
    Piix4PmFunction* Piix4At(int device);  // nullptr when none sits there
    DWORD ConfigAddress() const { return configAddress_; }

private:
    PciFunction* SelectedFunction() const;
    Piix4PmFunction* HostDecoding(WORD port);  // the PIIX4 whose enabled host decodes port

    SimBoardConfig config_;
    SmbusBus bus_;
    std::vector<std::unique_ptr<Lm75Model>> sensors_;
    std::array<std::unique_ptr<PciFunction>, 32> function3_;  // bus 0, function 3 of each device number
    // The PIIX4s among them, found once: a stuck host is polled 65,536 times
    // a tick, and each poll and its delay ask who decodes the port.
    std::vector<Piix4PmFunction*> piix4s_;
    DWORD configAddress_ = 0;
};
