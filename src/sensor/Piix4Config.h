// SPDX-License-Identifier: GPL-2.0-or-later
// The registers of the PIIX4 power-management function (PCI function 3) that
// tell where its SMBus host is and whether the firmware let it be used, read
// through the ports by the program's probe and through the kernel's sysfs
// `config` by root's survey (SmbusHostSurvey.h).
#pragma once

#include "platform/win32/Windows.h"

constexpr DWORD PCI_VENDOR_DEVICE_ID = 0x00;
constexpr DWORD PIIX4_PM_ID = 0x71138086u;  // 8086:7113
constexpr DWORD PIIX4_SMBBA = 0x90;         // SMBus base address; bit 0 marks I/O space
// SMBus host configuration: bit 0 enables the host. A firmware that left it
// clear does not want the host used; i2c-piix4 refuses it too.
constexpr DWORD PIIX4_SMBHSTCFG = 0xD2;
constexpr DWORD SMBHSTCFG_HST_EN = 0x01;

// The host's base from the SMBBA register, or SMBUS_NO_HOST. A base the
// firmware never set up is 0: its host registers would be the legacy DMA
// controller's ports, which a transaction must never touch. i2c-piix4
// refuses such a host as well.
WORD SmbusBaseOf(DWORD smbba);
