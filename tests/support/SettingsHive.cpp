// SPDX-License-Identifier: GPL-2.0-or-later
#include "SettingsHive.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "settings/SettingsTable.h"

// Rows are taken in table order. Every string row gets the quoted sound file, and a number missing
// from the map takes the row's default. Values go through uint32, so -1 gives dword:ffffffff and
// 60 gives dword:0000003c. `used` counts the map names matched, so any name the table lacks makes
// the counts differ and throws.
HiveValues SettingsValues(const std::map<std::string, int>& numbers, const std::string& soundFile) {
    HiveValues values;
    std::size_t used = 0;
    for (const SettingRow& row : SettingsTable()) {
        if (row.type == SettingType::String) {
            values.emplace_back(row.name, "\"" + soundFile + "\"");
            continue;
        }
        const auto given = numbers.find(row.name);
        used += given != numbers.end();
        const int value = given != numbers.end() ? given->second : row.defaultValue;
        char data[16];
        std::snprintf(data, sizeof data, "dword:%08x", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
        values.emplace_back(row.name, data);
    }
    // A misspelt name would silently leave its value at the default.
    if (used != numbers.size()) throw std::invalid_argument("a number for no setting of the table");
    return values;
}

// The header names the settings key under HKEY_CURRENT_USER, then one "name"=data line follows per
// value, in the order given.
std::vector<std::string> SettingsHive(const HiveValues& values) {
    std::vector<std::string> lines{"[HKEY_CURRENT_USER\\" + std::string(SETTINGS_KEY) + "]"};
    for (const auto& [name, data] : values) lines.push_back("\"" + name + "\"=" + data);
    return lines;
}
