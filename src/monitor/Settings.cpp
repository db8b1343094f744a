// SPDX-License-Identifier: GPL-2.0-or-later
// The settings fields' persistence in the current user's registry, and the
// working values derived from them.
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"
#include "uMonitor.h"

void TMonitor::LoadSettings() {
    if (const auto stored = ReadSettingsKey())
        Apply(*stored);
    else
        Apply(DefaultSettings(Width(), Height()));
}

void TMonitor::SaveSettings() { WriteSettingsKey(Stored()); }

StoredSettings TMonitor::Stored() const { return {*this, Left(), Top(), static_cast<int>(Timer1->Interval())}; }

void TMonitor::Apply(const StoredSettings& stored) {
    static_cast<SettingsFields&>(*this) = stored;
    SetLeft(stored.xPosition);
    SetTop(stored.yPosition);
    // The stored pattern is an unsigned period: ffffffff is 49.7 days, not -1.
    Timer1->SetInterval(static_cast<DWORD>(stored.IntervalTime));
}

void TMonitor::UpdateSMBusBase() {
    // Both must be set before the PCI bus is probed at all.
    if (DeviceNumber != DEVICE_NONE && BusAddress != ADDRESS_NONE)
        SMBusBase = sensor_.GetSMBusBase(DeviceNumber);
    else
        SMBusBase = SMBUS_NO_HOST;
}

void TMonitor::UpdateTempAdjust() {
    if (CPUType == CPU_SLOT1)
        TempAdjust = CTempAdj;
    else if (const auto fixed = FixedCpuAdjustment(CPUType))
        TempAdjust = *fixed;
    // No processor chosen: the adjustment stays as it is.
}
