// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the PIIX4's SMBus host through PCI configuration mechanism #1.
#include <optional>

#include "HelperSmbus.h"
#include "Piix4Config.h"
#include "PortIO.h"
#include "SMBus.h"
#include "SensorBus.h"

namespace {

// PCI configuration mechanism #1.
constexpr WORD PCI_CONFIG_ADDRESS = 0xCF8;
constexpr WORD PCI_CONFIG_DATA = 0xCFC;
constexpr DWORD PCI_CONFIG_ENABLE = 0x80000000u;
constexpr DWORD PCI_DEVICE_MASK = 0xF800u;  // bits 15..11: device number
constexpr DWORD PCI_DEVICE_SHIFT = 11;
constexpr DWORD PCI_FUNCTION_PM = 3u << 8;  // the PIIX4's power-management function, bus 0
constexpr DWORD PIIX4_SMBBA_MASK = 0xFFFEu;

DWORD DeviceBits(int device) {
    // Unsigned arithmetic: any int, negative or huge, keeps only its low five bits.
    return (static_cast<DWORD>(device) << PCI_DEVICE_SHIFT) & PCI_DEVICE_MASK;
}

void SelectConfigRegister(PortSpace& ports, DWORD address) {
    ports.OutDword(PCI_CONFIG_ADDRESS, address);
    PortDelay(ports);
}

DWORD ReadConfigData(PortSpace& ports) {
    const DWORD value = ports.InDword(PCI_CONFIG_DATA);
    PortDelay(ports);
    return value;
}

// One configuration dword of the PIIX4's function 3, read the way the probe
// reads: enable, read, and leave the mechanism disabled again.
DWORD ReadFunctionRegister(PortSpace& ports, DWORD function, DWORD reg) {
    SelectConfigRegister(ports, PCI_CONFIG_ENABLE | function | reg);
    const DWORD value = ReadConfigData(ports);
    SelectConfigRegister(ports, function | reg);
    return value;
}

// The same read, for a process that shares the configuration ports with the
// kernel: the kernel selects registers through them under a lock no user
// process can take, so a selection of its between ours and our read of the
// data port hands us another device's register. The address port still
// holding our selection after the read shows that nobody came between; a
// selection of the same register would have read the same value.
std::optional<DWORD> ReadFunctionRegisterChecked(PortSpace& ports, DWORD function, DWORD reg) {
    const DWORD selection = PCI_CONFIG_ENABLE | function | reg;
    SelectConfigRegister(ports, selection);
    const DWORD value = ReadConfigData(ports);
    const DWORD stillSelected = ports.InDword(PCI_CONFIG_ADDRESS);
    PortDelay(ports);
    SelectConfigRegister(ports, function | reg);
    if (stillSelected != selection) return std::nullopt;
    return value;
}

// How often the checked probe starts again after a selection came between.
// The kernel's configuration reads are rare and short: a probe that meets
// one this many times in a row is met on purpose, and finds no host.
constexpr int kCheckedProbeAttempts = 4;

}  // namespace

WORD SmbusBaseOf(DWORD smbba) {
    const WORD base = static_cast<WORD>(smbba & PIIX4_SMBBA_MASK);
    return base == 0 ? SMBUS_NO_HOST : base;
}

WORD PortGetSMBusBase(PortSpace& ports, int device) {
    const DWORD function = PCI_FUNCTION_PM | DeviceBits(device);
    // Leave the mechanism disabled, as every probe does.
    if (ReadFunctionRegister(ports, function, PCI_VENDOR_DEVICE_ID) != PIIX4_PM_ID) return SMBUS_NO_HOST;
    return SmbusBaseOf(ReadFunctionRegister(ports, function, PIIX4_SMBBA));
}

WORD PortGetEnabledSMBusBaseChecked(PortSpace& ports, int device) {
    const DWORD function = PCI_FUNCTION_PM | DeviceBits(device);
    for (int attempt = 0; attempt < kCheckedProbeAttempts; ++attempt) {
        const auto id = ReadFunctionRegisterChecked(ports, function, PCI_VENDOR_DEVICE_ID);
        if (!id) continue;
        if (*id != PIIX4_PM_ID) return SMBUS_NO_HOST;
        const auto smbba = ReadFunctionRegisterChecked(ports, function, PIIX4_SMBBA);
        const auto hostConfig = ReadFunctionRegisterChecked(ports, function, PIIX4_SMBHSTCFG & ~DWORD{3});
        if (!smbba || !hostConfig) continue;
        const bool enabled = (*hostConfig >> (8 * (PIIX4_SMBHSTCFG & 3))) & SMBHSTCFG_HST_EN;
        return enabled ? SmbusBaseOf(*smbba) : SMBUS_NO_HOST;
    }
    return SMBUS_NO_HOST;
}
