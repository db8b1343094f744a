// SPDX-License-Identifier: GPL-2.0-or-later
// What the tray menu's dialogs ask of the monitor (DialogOpener).
#include "uMonitor.h"

void TMonitor::SettingClosed() { miSetting->SetEnabled(true); }

void TMonitor::AboutClosed() { miAbout->SetEnabled(true); }

DWORD TMonitor::SamplingInterval() const { return Timer1->Interval(); }

void TMonitor::SetSamplingInterval(DWORD milliseconds) { Timer1->SetInterval(milliseconds); }

bool TMonitor::StartsAtLogOn() const { return LaunchAtStartup; }

void TMonitor::SetStartsAtLogOn(bool enable) {
    // The choice stands even when the entry cannot be written.
    LaunchAtStartup = enable;
    SetStartupEntry(LaunchAtStartup);
}

void TMonitor::SettingsCommitted(bool cpuTypeChosen) {
    if (cpuTypeChosen) UpdateTempAdjust();
    UpdateSMBusBase();
}
