// SPDX-License-Identifier: GPL-2.0-or-later
// The Run key of the registry, kept where a Linux desktop looks for programs
// to start at log-on: the user's XDG autostart folder. Each *.desktop file
// there is one value of the key, named after the file; ours are written so
// that the desktop starts the stored command and so that the stored string
// reads back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Win32.h"

namespace Autostart {

// The key's path below HKEY_CURRENT_USER.
inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// $XDG_CONFIG_HOME/autostart, read afresh at every call.
std::string Folder();

struct Entry {
    std::string name;  // file name without ".desktop"
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    bool hidden = false;  // Hidden=true

    // The desktop takes a hidden entry as deleted: it starts nothing, so it
    // is no value of the key. A value that is not a string is written hidden
    // on purpose (nothing may start it) and stays a value.
    bool Deleted() const { return hidden && (type == REG_SZ || type == REG_EXPAND_SZ); }
};

// Names compare without regard to case, as on Windows; an exact match wins.
std::optional<Entry> Read(std::string_view name);
// 0 or an errno value; failure says what failed. Each write replaces its
// file atomically and touches no other file; the folder is created on the
// first write.
int Write(std::string_view name, DWORD type, const std::vector<std::uint8_t>& data, std::string* failure);
int Delete(std::string_view name, std::string* failure);

// Removes the temporary files of writes that never finished (the process was
// killed in the middle) from the folder; only entries of our own format.
// Only for a caller that knows no write runs meanwhile. How many were removed.
int RemoveUnfinishedWrites();

// The text of a desktop entry for a value, and the value an entry holds.
// A string value is read from our own key when present, else taken from Exec
// (other programs' entries hold a command line there). An entry that records
// another type is not a string; nor is anything but a regular file.
std::string FormatEntry(std::string_view name, DWORD type, const std::vector<std::uint8_t>& data);
Entry ParseEntry(std::string_view name, std::string_view text);

// One Exec argument, quoted so that launchers pass it on unchanged.
std::string QuoteExecArgument(std::string_view argument);
// The escapes of a desktop entry string value: \s \n \t \r \\.
std::string EscapeString(std::string_view s);
std::string UnescapeString(std::string_view s);

}  // namespace Autostart
