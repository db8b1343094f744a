// SPDX-License-Identifier: GPL-2.0-or-later
// The log-on entry: the value "Calidor" in the current user's Run key, naming
// this executable file.
#include <string>

#include "uMonitor.h"

namespace {

constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* ENTRY_NAME = "Calidor";

// The running executable's path as the system reports it. The buffer grows
// until the path fits: a truncated path would never compare equal.
AnsiString ModulePath() {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameA(HMODULE{}, buffer.data(), size);
        if (length + 1 < size || size >= 0x10000) {
            buffer.resize(length < size ? length : 0);
            return buffer;
        }
        buffer.assign(buffer.size() * 2, '\0');
    }
}

}  // namespace

void TMonitor::CheckStartupEntry() {
    TRegistry registry;
    registry.OpenKey(RUN_KEY, false);
    if (registry.ValueExists(ENTRY_NAME)) {
        // A value that is not a string raises here: it is left alone, and so
        // is LaunchAtStartup.
        const AnsiString stored = registry.ReadString(ENTRY_NAME);
        // Byte for byte: another letter case or form of the path names
        // another file, whose entry is not ours to keep.
        if (stored == ModulePath()) {
            LaunchAtStartup = true;
        } else {
            LaunchAtStartup = false;
            registry.DeleteValue(ENTRY_NAME);
        }
    } else {
        LaunchAtStartup = false;
    }
    registry.CloseKey();
}

void TMonitor::SetStartupEntry(bool enable) {
    TRegistry registry;
    registry.OpenKey(RUN_KEY, false);
    const bool existed = registry.ValueExists(ENTRY_NAME);
    if (enable)
        registry.WriteString(ENTRY_NAME, ModulePath());
    else if (existed)
        registry.DeleteValue(ENTRY_NAME);
    registry.CloseKey();
}
