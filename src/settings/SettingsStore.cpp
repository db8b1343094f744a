// SPDX-License-Identifier: GPL-2.0-or-later
#include "SettingsStore.h"

#include <cstdint>
#include <exception>
#include <string>

#include "SettingsTable.h"
#include "platform/rtl/Registry.h"
#include "platform/linux/RegistryStore.h"

namespace {

// Half the room left beside the window, rounded toward zero. Computed wide so
// that no screen or window size can overflow it.
int Centred(int screen, int window) { return static_cast<int>((static_cast<std::int64_t>(screen) - window) / 2); }

void ReadValue(TRegistry& registry, const SettingRow& row, StoredSettings& settings) {
    switch (row.type) {
        case SettingType::Bool:
            settings.*std::get<bool StoredSettings::*>(row.field) = registry.ReadBool(row.name);
            break;
        case SettingType::Integer:
            settings.*std::get<int StoredSettings::*>(row.field) = registry.ReadInteger(row.name);
            break;
        case SettingType::String:
            settings.*std::get<AnsiString StoredSettings::*>(row.field) = registry.ReadString(row.name);
            break;
    }
}

void WriteValue(TRegistry& registry, const SettingRow& row, const StoredSettings& settings) {
    switch (row.type) {
        case SettingType::Bool:
            registry.WriteBool(row.name, settings.*std::get<bool StoredSettings::*>(row.field));
            break;
        case SettingType::Integer:
            registry.WriteInteger(row.name, settings.*std::get<int StoredSettings::*>(row.field));
            break;
        case SettingType::String:
            registry.WriteString(row.name, settings.*std::get<AnsiString StoredSettings::*>(row.field));
            break;
    }
}

}  // namespace

std::optional<StoredSettings> ReadSettingsKey() {
    TRegistry registry;
    // A missing key is found by the first read, which then fails.
    registry.OpenKey(SETTINGS_KEY, false);
    StoredSettings settings;
    std::optional<std::string> failure;
    try {
        for (const SettingRow& row : SettingsTable()) ReadValue(registry, row, settings);
    } catch (const ERegistryException& e) {
        failure = e.Reason().empty() ? e.Message() : e.Reason();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown failure";
    }
    // The next save writes the defaults: the values stored now must survive
    // it somewhere, and the user must learn why they were not used.
    if (failure) RegistryStore::SettingsNotLoaded(SETTINGS_KEY, *failure);
    registry.CloseKey();
    if (failure) return std::nullopt;
    return settings;
}

StoredSettings DefaultSettings(int windowWidth, int windowHeight) {
    StoredSettings settings;
    for (const SettingRow& row : SettingsTable()) {
        switch (row.defaultFrom) {
            case SettingDefault::CentredX:
                settings.*std::get<int StoredSettings::*>(row.field) =
                    Centred(GetSystemMetrics(SM_CXSCREEN), windowWidth);
                break;
            case SettingDefault::CentredY:
                settings.*std::get<int StoredSettings::*>(row.field) =
                    Centred(GetSystemMetrics(SM_CYSCREEN), windowHeight);
                break;
            case SettingDefault::Value:
                if (row.type == SettingType::Bool)
                    settings.*std::get<bool StoredSettings::*>(row.field) = row.defaultValue != 0;
                else if (row.type == SettingType::Integer)
                    settings.*std::get<int StoredSettings::*>(row.field) = row.defaultValue;
                else
                    (settings.*std::get<AnsiString StoredSettings::*>(row.field)).clear();
                break;
        }
    }
    return settings;
}

void WriteSettingsKey(const StoredSettings& settings) {
    TRegistry registry;
    registry.OpenKey(SETTINGS_KEY, true);
    for (const SettingRow& row : SettingsTable()) WriteValue(registry, row, settings);
    // The writes reach the hive here, all together; a failure raises.
    registry.CloseKey();
}
