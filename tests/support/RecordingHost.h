// SPDX-License-Identifier: GPL-2.0-or-later
// The test host: records every call with its arguments, in order, and answers
// with scripted results. The registry calls are also carried out on the real
// store (tests point it at a temporary $XDG_CONFIG_HOME), so a test sees both
// the order of calls and the hive they produced.
//
// Record format: Name(arg, arg, ...). Strings appear in double quotes as given
// (null pointers as NULL), handles and flags in hex (0x23), counts and
// coordinates in decimal, HWND_TOPMOST / HWND_NOTOPMOST by name, a record
// argument by the fields the call reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/LinuxRegistryHost.h"

class RecordingHost : public Win32Host {
public:
    // --- scripted results ---------------------------------------------------
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    bool giveIOPresent = true;
    bool mutexExists = false;  // OpenMutexA finds another instance
    bool openProcessTokenSucceeds = true;
    bool lookupPrivilegeSucceeds = true;
    std::optional<std::string> modulePath;  // unset: the real /proc/self/exe
    POINT cursorPos{0, 0};
    HWND foregroundWindow{};
    RECT workArea{0, 0, 1024, 768};
    int screenWidth = 1024;
    int screenHeight = 768;
    int messageBoxResult = IDOK;
    std::optional<std::string> openFileResult;  // unset: the user cancels

    // --- the record -----------------------------------------------------------
    const std::vector<std::string>& Calls() const { return calls_; }
    // Calls whose name starts with prefix (e.g. "Shell_NotifyIconA").
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    void Clear() { calls_.clear(); }
    // The last NOTIFYICONDATAA passed with each message, for field checks.
    std::vector<NOTIFYICONDATAA> notifyRecords;

    CALIDOR_WIN32_CALLS(CALIDOR_WIN32_OVERRIDE)

private:
    void Record(std::string call) { calls_.push_back(std::move(call)); }
    HANDLE NewHandle() { return HANDLE{nextHandle_ += 4}; }

    std::vector<std::string> calls_;
    std::uint32_t nextHandle_ = 0x1000;
    LinuxRegistryHost real_;  // the registry store behind the registry calls
};
