// SPDX-License-Identifier: GPL-2.0-or-later
// The persisted settings, one row per registry value in the order they are
// stored. Loading, saving and the defaults walk this table; the tests write
// and read their hives through it, and the build writes it out for the
// end-to-end harness (tests/e2e/settings_table.cpp). A new setting is one
// row here and one field of SettingsFields (or StoredSettings).
#pragma once

#include <optional>
#include <span>
#include <variant>

#include "SettingsFields.h"

constexpr const char* SETTINGS_KEY = "Software\\Vossmere\\Calidor";

// How a value is read and written: a REG_DWORD of 1 or 0, a REG_DWORD, a REG_SZ.
enum class SettingType { Bool, Integer, String };

// Where a number's default comes from: the row's value, or the middle of the
// screen along one axis (the window's position).
enum class SettingDefault { Value, CentredX, CentredY };

// The field of a row, by its type: the alternatives are in SettingType's order.
using SettingField = std::variant<bool StoredSettings::*, int StoredSettings::*, AnsiString StoredSettings::*>;

struct SettingRow {
    const char* name;  // the value's name under SETTINGS_KEY
    SettingType type;
    int defaultValue;  // Bool and Integer; a String's default is ""
    SettingDefault defaultFrom;
    SettingField field;
};

std::span<const SettingRow> SettingsTable();

// DeviceNumber and BusAddress before the user chose them.
constexpr int DEVICE_NONE = -1;
constexpr int ADDRESS_NONE = -1;

// The processor types of CPUType. Slot1 takes the user's own CTempAdj; the
// Socket 7 vendors have a fixed adjustment each.
constexpr int CPU_NONE = -1;
constexpr int CPU_SLOT1 = 0;
constexpr int CPU_AMD = 1;
constexpr int CPU_CYRIX = 2;
constexpr int CPU_INTEL = 3;

// The fixed adjustment of a vendor's CPUType; none for Slot1 and for a type
// never chosen.
std::optional<int> FixedCpuAdjustment(int cpuType);
