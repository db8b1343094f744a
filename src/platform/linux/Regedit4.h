// SPDX-License-Identifier: GPL-2.0-or-later
// The registry hive as text: the REGEDIT4 format that regedit exports and
// imports, so that a person can read, edit and move the settings.
//
// REGEDIT4 is the format of the 8-bit ("A") registry: strings are byte strings
// written as they are stored, and hex(2) (REG_EXPAND_SZ) holds the stored
// bytes, NUL terminator included, not UTF-16 as the later version-5 format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Win32.h"

namespace Regedit4 {

struct Value {
    std::string name;  // "" is the key's default value, written "@"
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;  // exactly the bytes stored
};

struct Key {
    std::string path;           // full path with its root, e.g. "HKEY_CURRENT_USER\Software\Vossmere\Calidor"
    std::vector<Value> values;  // in the order they were written
};

struct Hive {
    std::vector<Key> keys;  // sections in file order; ancestors need no section of their own
};

// Names of keys and values compare as on Windows: without regard to case.
bool NamesEqual(std::string_view a, std::string_view b);

// True when path names key or lies above it ("A\B" is above "A\B\C").
bool IsSameOrAncestor(std::string_view path, std::string_view key);

Key* FindKey(Hive& hive, std::string_view path);
const Key* FindKey(const Hive& hive, std::string_view path);
Value* FindValue(Key& key, std::string_view name);
const Value* FindValue(const Key& key, std::string_view name);

// Sets name in key, keeping an existing value's spelling and place.
void SetValue(Key& key, std::string_view name, DWORD type, std::vector<std::uint8_t> data);
bool DeleteValue(Key& key, std::string_view name);

struct ParseError {
    int line;  // 1-based
    std::string what;
};

// Reads a whole file. Either line end; a section or value that does not
// follow the format fails the whole file, so a damaged hive is never half-read.
std::optional<Hive> Parse(std::string_view text, ParseError* error = nullptr);

// Writes the hive as regedit would: CRLF line ends, a blank line after each
// section, long hex data continued on indented lines.
std::string Format(const Hive& hive);

}  // namespace Regedit4
