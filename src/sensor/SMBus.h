// SPDX-License-Identifier: GPL-2.0-or-later
// Sensor bus access: the platform-family queries, the port-access gate, the
// PCI probe for the PIIX4's SMBus host and the LM75 read-word transaction.
// Stateless free functions; all hardware traffic goes through PortIO.h.
#pragma once

#include "platform/win32/Win32.h"

// GetSMBusBase's answer when no PIIX4 power-management function sits at the
// device number (also the base register values 0xFFFE and 0xFFFF).
constexpr WORD SMBUS_NO_HOST = 0xFFFE;
// ReadSMBusWord's answer when the transaction failed. As a reading it would be
// +127.0 degrees, beyond what an LM75 reports.
constexpr WORD SMBUS_READ_FAILED = 0x7F00;

// The platform family, asked afresh at every call.
bool IsWinNT();
bool IsWin9x();

// Opens and at once closes the port-access driver; true when it opened, which
// leaves the sensor reachable for the rest of the process's life.
bool IsGiveIOReady();

// The I/O base of the SMBus host in the PIIX4 function 3 at PCI bus 0, device
// number `device` (its low five bits), or SMBUS_NO_HOST (also when the
// firmware left the base at 0).
WORD GetSMBusBase(int device);

// One read-word transaction with command 0 on the host at `base`; `address` is
// the slave address byte with the read bit (0x91 + 2 * index for an LM75).
// The two bytes received, the first in the high half, or SMBUS_READ_FAILED.
WORD ReadSMBusWord(WORD base, BYTE address);
