// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program's settings table as JSON, as a step of the build, for
// the end-to-end harness: the key, and every row in the order it is stored
// with its name, type and default. A default taken from the screen is null,
// with the axis it is centred on.
//
//   calidor-settings-table OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "settings/SettingsTable.h"

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

const char* TypeName(SettingType type) {
    switch (type) {
        case SettingType::Bool:
            return "Bool";
        case SettingType::Integer:
            return "Integer";
        case SettingType::String:
            return "String";
    }
    return "?";
}

std::string DefaultOf(const SettingRow& row) {
    switch (row.defaultFrom) {
        case SettingDefault::CentredX:
            return "null, \"centred\": \"x\"";
        case SettingDefault::CentredY:
            return "null, \"centred\": \"y\"";
        case SettingDefault::Value:
            break;
    }
    switch (row.type) {
        case SettingType::Bool:
            return row.defaultValue != 0 ? "true" : "false";
        case SettingType::Integer:
            return std::to_string(row.defaultValue);
        case SettingType::String:
            break;
    }
    return "\"\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::string json = "{\"key\": " + Quoted(SETTINGS_KEY) + ",\n \"settings\": [\n";
    const auto table = SettingsTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const SettingRow& row = table[i];
        json += "  {\"name\": " + Quoted(row.name) + ", \"type\": \"" + TypeName(row.type) +
                "\", \"default\": " + DefaultOf(row) + "}" + (i + 1 < table.size() ? ",\n" : "\n");
    }
    json += " ]}\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
