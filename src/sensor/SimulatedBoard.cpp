// SPDX-License-Identifier: GPL-2.0-or-later
#include "SimulatedBoard.h"

#include <cstdio>

namespace {

// Without bit 31 of the configuration address no function is selected, and the data port reads all
// ones.
constexpr DWORD PCI_CONFIG_ENABLE = 0x80000000u;
constexpr DWORD kAllOnes = 0xFFFFFFFFu;

constexpr BYTE PCI_VENDOR_ID = 0x00;
constexpr BYTE PCI_CLASS_REVISION = 0x08;
constexpr BYTE PCI_BASE_ADDRESS_4 = 0x20;  // the ICH's SMBus base

constexpr DWORD kPiix4PmClassRevision = 0x06800002;   // bridge, other; revision 2
constexpr DWORD kIchSmbusClassRevision = 0x0C050002;  // serial bus, SMBus
// Bit 0 is set to mark I/O space, as in the PIIX4's SMBBA.
constexpr DWORD kIchSmbusBase = 0xEF01;
constexpr DWORD kIoSpace = 0x01;          // bit 0 of a base register: I/O space, read-only
// Only bits 4..15 of SMBBA take a written value, so a base always stays aligned to its 16-port
// block.
constexpr DWORD kSmbbaWritable = 0xFFF0;  // a 16-port block

// These extract the mechanism #1 fields. For example, 0x80003B90 selects bus 0, device 7, function
// 3 and register 0x90.
unsigned DeviceOf(DWORD address) { return (address >> 11) & 0x1F; }
unsigned FunctionOf(DWORD address) { return (address >> 8) & 0x07; }
unsigned BusOf(DWORD address) { return (address >> 16) & 0xFF; }

}  // namespace

// --- PCI functions --------------------------------------------------------------

DWORD PciFunction::ReadDword(BYTE reg) const {
    // Reads are dword aligned, so register 0xD2 reads the dword at 0xD0.
    reg &= 0xFC;
    return DWORD(config_[reg]) | DWORD(config_[reg + 1]) << 8 | DWORD(config_[reg + 2]) << 16 |
           DWORD(config_[reg + 3]) << 24;
}

// The base class ignores software writes, so the ICH function's space stays as its constructor set
// it.
void PciFunction::WriteDword(BYTE, DWORD) {}

void PciFunction::SetDword(BYTE reg, DWORD value) {
    reg &= 0xFC;
    for (int i = 0; i < 4; ++i) config_[reg + i] = static_cast<BYTE>(value >> (8 * i));
}

Piix4PmFunction::Piix4PmFunction(WORD smbusBase, const SmbusBus& bus, SimHostMode mode) : host_(bus, mode) {
    SetDword(PCI_VENDOR_ID, PIIX4_PM_ID);
    SetDword(PCI_CLASS_REVISION, kPiix4PmClassRevision);
    SetDword(PIIX4_SMBBA, smbusBase | kIoSpace);
    // HST_EN sits in the byte at 0xD2, the third byte of the dword at 0xD0, hence the shift by 16.
    SetDword(PIIX4_SMBHSTCFG & 0xFC, DWORD(SMBHSTCFG_HST_EN) << 16);
}

void Piix4PmFunction::WriteDword(BYTE reg, DWORD value) {
    switch (reg & 0xFC) {
        case PIIX4_SMBBA:
            // Bit 0 stays set whatever is written, so writing all ones reads back 0xFFF1, and a
            // sizing probe sees a 16-port block.
            SetDword(PIIX4_SMBBA, (value & kSmbbaWritable) | kIoSpace);
            break;
        case PIIX4_SMBHSTCFG & 0xFC:
            SetDword(reg, value);
            break;
        default:
            break;  // identification and the rest: read-only here
    }
}

WORD Piix4PmFunction::HostBase() const { return static_cast<WORD>(ReadDword(PIIX4_SMBBA) & kSmbbaWritable); }

bool Piix4PmFunction::HostEnabled() const { return config_[PIIX4_SMBHSTCFG] & SMBHSTCFG_HST_EN; }

OtherFunction::OtherFunction() {
    SetDword(PCI_VENDOR_ID, ICH_SMBUS_ID);
    SetDword(PCI_CLASS_REVISION, kIchSmbusClassRevision);
    SetDword(PCI_BASE_ADDRESS_4, kIchSmbusBase);
}

// --- the board --------------------------------------------------------------------

SimulatedBoard::SimulatedBoard(const SimBoardConfig& config) : config_(config) {
    for (BYTE address : config.lm75Addresses) {
        // Duplicate addresses share one model. sensors_ owns the models, and bus_ holds plain
        // pointers that every host reads through its reference to bus_.
        if (bus_.count(address)) continue;
        sensors_.push_back(std::make_unique<Lm75Model>(config.temperatureFile, config.milliCelsius, config.unreadableFileFails));
        bus_[address] = sensors_.back().get();
    }
    for (size_t i = 0; i < config.piix4Devices.size(); ++i)
        function3_[config.piix4Devices[i] & 0x1F] =
            std::make_unique<Piix4PmFunction>(config.SmbusBase(i), bus_, config.hostMode);
    // Parsed configs never give one device to both lists; here a later assignment would replace an
    // earlier one.
    for (int device : config.otherDevices) function3_[device & 0x1F] = std::make_unique<OtherFunction>();
    // piix4s_ follows device-number order, not config order, so when two enabled hosts cover one
    // port the lower device number decodes it.
    for (auto& function : function3_)
        if (auto* piix4 = dynamic_cast<Piix4PmFunction*>(function.get())) piix4s_.push_back(piix4);
}

PciFunction* SimulatedBoard::SelectedFunction() const {
    // Only function 3 on bus 0 is modelled. Any other bus or function, or an address without the
    // enable bit, selects nothing.
    if (!(configAddress_ & PCI_CONFIG_ENABLE) || BusOf(configAddress_) != 0 || FunctionOf(configAddress_) != 3)
        return nullptr;
    return function3_[DeviceOf(configAddress_)].get();
}

Piix4PmFunction* SimulatedBoard::HostDecoding(WORD port) {
    for (Piix4PmFunction* piix4 : piix4s_) {
        if (!piix4->HostEnabled()) continue;
        // Subtracting instead of adding avoids wraparound: with base 0x5000, ports 0x5000..0x500F
        // decode.
        if (port >= piix4->HostBase() && port - piix4->HostBase() < Piix4SmbusHost::SMB_IOSIZE) return piix4;
    }
    return nullptr;
}

BYTE SimulatedBoard::InByte(WORD port) {
    if (port >= PCI_CONFIG_DATA && port < PCI_CONFIG_DATA + 4) {
        const PciFunction* function = SelectedFunction();
        if (!function) return 0xFF;
        // A byte read picks its lane of the selected dword: port 0xCFE gives bits 16..23.
        return static_cast<BYTE>(function->ReadDword(configAddress_ & 0xFC) >> (8 * (port - PCI_CONFIG_DATA)));
    }
    if (Piix4PmFunction* piix4 = HostDecoding(port))
        return piix4->Host().Read(static_cast<WORD>(port - piix4->HostBase()));
    return 0xFF;
}

DWORD SimulatedBoard::InDword(WORD port) {
    // The address port answers only dword reads; a byte read of 0xCF8 falls through to all ones.
    if (port == PCI_CONFIG_ADDRESS) return configAddress_;
    if (port == PCI_CONFIG_DATA) {
        const PciFunction* function = SelectedFunction();
        return function ? function->ReadDword(configAddress_ & 0xFC) : kAllOnes;
    }
    return kAllOnes;
}

void SimulatedBoard::OutByte(WORD port, BYTE value) {
    // Byte writes to the configuration ports are dropped; configuration changes come only through
    // dword writes.
    if (Piix4PmFunction* piix4 = HostDecoding(port))
        piix4->Host().Write(static_cast<WORD>(port - piix4->HostBase()), value);
}

void SimulatedBoard::OutDword(WORD port, DWORD value) {
    if (port == PCI_CONFIG_ADDRESS) {
        // The address is kept whole, reserved bits included, and reads back unchanged.
        configAddress_ = value;
    } else if (port == PCI_CONFIG_DATA) {
        if (PciFunction* function = SelectedFunction()) function->WriteDword(configAddress_ & 0xFC, value);
    }
}

std::string SimulatedBoard::Describe() const {
    std::string text = "simulated board (PIIX4 at";
    char item[32];
    for (size_t i = 0; i < config_.piix4Devices.size(); ++i) {
        // These are the configured bases, not any that software has since written into SMBBA.
        std::snprintf(item, sizeof item, " %d base 0x%04x", config_.piix4Devices[i], config_.SmbusBase(i));
        text += (i ? "," : "") + std::string(item);
    }
    text += "; LM75 at";
    if (config_.lm75Addresses.empty()) text += " none";
    for (BYTE address : config_.lm75Addresses) {
        std::snprintf(item, sizeof item, " 0x%02x", address);
        text += item;
    }
    if (!config_.temperatureFile.empty()) text += "; temperature from " + config_.temperatureFile;
    return text + ")";
}

void SimulatedBoard::SetMilliCelsius(long milliCelsius) {
    // A temperature file, if set, replaces this value at the next transaction that reads it.
    for (auto& sensor : sensors_) sensor->SetMilliCelsius(milliCelsius);
}

Lm75Model* SimulatedBoard::Lm75At(BYTE address) {
    const auto it = bus_.find(address);
    // The static_cast relies on the constructor putting only Lm75Model objects on bus_.
    return it == bus_.end() ? nullptr : static_cast<Lm75Model*>(it->second);
}

Piix4PmFunction* SimulatedBoard::Piix4At(int device) {
    // This yields null both for an empty slot and for the ICH function.
    return dynamic_cast<Piix4PmFunction*>(function3_[device & 0x1F].get());
}
