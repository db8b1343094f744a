// Finding the PIIX4's SMBus host through PCI configuration mechanism #1.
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

// Configuration registers of the PIIX4 power-management function.
constexpr DWORD PCI_VENDOR_DEVICE_ID = 0x00;
constexpr DWORD PIIX4_SMBBA = 0x90;  // SMBus base address; bit 0 marks I/O space
constexpr DWORD PIIX4_PM_ID = 0x71138086u;
constexpr DWORD PIIX4_SMBBA_MASK = 0xFFFEu;

DWORD DeviceBits(int device) {
    // Unsigned arithmetic: any int, negative or huge, keeps only its low five bits.
    return (static_cast<DWORD>(device) << PCI_DEVICE_SHIFT) & PCI_DEVICE_MASK;
}

void SelectConfigRegister(DWORD address) {
    OutPortDword(PCI_CONFIG_ADDRESS, address);
    PortDelay();
}

DWORD ReadConfigData() {
    const DWORD value = InPortDword(PCI_CONFIG_DATA);
    PortDelay();
    return value;
}

}  // namespace

WORD PortGetSMBusBase(int device) {
    const DWORD d = DeviceBits(device);
    const DWORD function = PCI_FUNCTION_PM | d;

    SelectConfigRegister(PCI_CONFIG_ENABLE | function | PCI_VENDOR_DEVICE_ID);
    if (ReadConfigData() != PIIX4_PM_ID) {
        // Leave the mechanism disabled, as every probe does.
        SelectConfigRegister(function | PCI_VENDOR_DEVICE_ID);
        return SMBUS_NO_HOST;
    }
    SelectConfigRegister(function | PCI_VENDOR_DEVICE_ID);

    SelectConfigRegister(PCI_CONFIG_ENABLE | function | PIIX4_SMBBA);
    const WORD base = static_cast<WORD>(ReadConfigData() & PIIX4_SMBBA_MASK);
    SelectConfigRegister(function | PIIX4_SMBBA);
    // A base the firmware never set up is 0: its host registers would be the
    // legacy DMA controller's ports, which a transaction must never touch.
    // i2c-piix4 refuses such a host as well.
    if (base == 0) return SMBUS_NO_HOST;
    return base;
}
