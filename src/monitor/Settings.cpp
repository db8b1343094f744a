// SPDX-License-Identifier: GPL-2.0-or-later
// The settings fields' persistence in the current user's registry, and the
// working values derived from them.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/win32/RegistryStore.h"
#include "SettingsTable.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "uMonitor.h"

namespace {

// Half the room left beside the window, rounded toward zero. Computed wide so
// that no screen or window size can overflow it.
int Centred(int screen, int window) { return static_cast<int>((static_cast<std::int64_t>(screen) - window) / 2); }

int DefaultOf(const SettingRow& row, const TMonitor& monitor) {
    switch (row.defaultFrom) {
        case SettingDefault::CentredX:
            return Centred(GetSystemMetrics(SM_CXSCREEN), monitor.Width());
        case SettingDefault::CentredY:
            return Centred(GetSystemMetrics(SM_CYSCREEN), monitor.Height());
        case SettingDefault::Value:
            break;
    }
    return row.defaultValue;
}

}  // namespace

void TMonitor::LoadSettings() {
    TRegistry registry;
    // A missing key is found by the first read, which then fails.
    registry.OpenKey(SETTINGS_KEY, false);
    std::optional<std::string> failure;
    try {
        for (const SettingRow& row : SettingsTable()) {
            switch (row.type) {
                case SettingType::Bool:
                    row.set(*this, registry.ReadBool(row.name));
                    break;
                case SettingType::Integer:
                    row.set(*this, registry.ReadInteger(row.name));
                    break;
                case SettingType::String:
                    this->*row.text = registry.ReadString(row.name);
                    break;
            }
        }
    } catch (const ERegistryException& e) {
        failure = e.Reason().empty() ? e.Message() : e.Reason();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown failure";
    }
    if (failure) {
        // All or nothing: a half-read set of settings could pair, say, a
        // device number with another board's address.
        for (const SettingRow& row : SettingsTable()) {
            if (row.type == SettingType::String)
                (this->*row.text).clear();
            else
                row.set(*this, DefaultOf(row, *this));
        }
        // The next save writes these defaults: the values stored now must
        // survive it somewhere, and the user must learn why they were not used.
        RegistryStore::SettingsNotLoaded(SETTINGS_KEY, *failure);
    }
    registry.CloseKey();
}

void TMonitor::SaveSettings() {
    TRegistry registry;
    registry.OpenKey(SETTINGS_KEY, true);
    for (const SettingRow& row : SettingsTable()) {
        switch (row.type) {
            case SettingType::Bool:
                registry.WriteBool(row.name, row.get(*this) != 0);
                break;
            case SettingType::Integer:
                registry.WriteInteger(row.name, row.get(*this));
                break;
            case SettingType::String:
                registry.WriteString(row.name, this->*row.text);
                break;
        }
    }
    // The writes reach the hive here, all together; a failure raises.
    registry.CloseKey();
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
