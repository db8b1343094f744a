// SPDX-License-Identifier: GPL-2.0-or-later
// The platform-family queries, the port-access gate, and what the two sensor
// operations (SensorBus.h) answer when they find nothing.
#pragma once

#include "platform/win32/Windows.h"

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
// leaves the sensor reachable for the rest of the process's life. On Linux
// the host opens the sensor bus it was made with (GiveIO.h).
bool IsGiveIOReady();
