// SPDX-License-Identifier: GPL-2.0-or-later
// The user's settings as plain values. The monitor keeps them as its own
// fields (TMonitor derives from SettingsFields), the Setting dialog edits the
// monitor's through a reference, and the settings key stores them by the
// table in SettingsTable.h.
#pragma once

#include "platform/rtl/AnsiString.h"

struct SettingsFields {
    bool ErrAct1Switch = false;  // alarm action 1 armed: open the monitor window
    bool ErrAct2Switch = false;  // 2: play the warning sound
    bool ErrAct3Switch = false;  // 3: shut the system down
    bool ErrAct4Switch = false;  // 4: suspend the system
    bool HoldErrAct1 = false;    // keep action 1..4 armed after it fired
    bool HoldErrAct2 = false;
    bool HoldErrAct3 = false;
    bool HoldErrAct4 = false;
    bool AlwaysOnTop = false;
    bool MonitorWindowMode = false;  // the monitor window is open
    int CTempLimit = 0;              // the alarm limit, degrees Celsius
    int CTempAdj = 0;                // the user's own adjustment (CPUType Slot1)
    int CPUType = 0;                 // CPU_NONE, CPU_SLOT1, ... (SettingsTable.h)
    int DeviceNumber = 0;            // PCI device of the PIIX4's SMBus function; DEVICE_NONE
    int BusAddress = 0;              // the LM75's slave address 48h + BusAddress; ADDRESS_NONE
    AnsiString SoundFile1;           // what alarm action 2 plays
};

// The settings key's nineteen values as one load reads them and one save
// writes them: the fields, and the three values that live in the monitor
// window and its timer while the program runs. They are copied from there at
// a save and applied there after a load, so there is no second copy of them
// that could go stale.
struct StoredSettings : SettingsFields {
    int xPosition = 0;     // the window's Left
    int yPosition = 0;     // the window's Top
    int IntervalTime = 0;  // Timer1's Interval in ms, kept as its 32-bit pattern
};
