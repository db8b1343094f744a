// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's registry wrapper over the Win32 registry calls. One accessor
// opens at most one key at a time; its writes reach the store when the key is
// closed (CloseKey, OpenKey of another key, or destruction).
#pragma once

#include <string>

#include "Exception.h"
#include "platform/win32/Windows.h"

class TRegistry {
public:
    TRegistry();   // root HKEY_CURRENT_USER, no key open
    ~TRegistry();  // closes the key; a failing commit here is reported on stderr, never thrown
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root);

    // Opens key (relative to the root); with canCreate a missing key is
    // created. False, and no key open, when that is not possible.
    bool OpenKey(const std::string& key, bool canCreate);
    // Releases the open key. Raises ERegistryException when its writes cannot
    // be committed; the message names the key and the reason.
    void CloseKey();
    bool HasOpenKey() const { return static_cast<bool>(current_); }

    // Raise ERegistryException: no key open, value missing, of another type
    // than REG_DWORD, or larger than 4 bytes (shorter reads zero-extended).
    int ReadInteger(const std::string& name);
    bool ReadBool(const std::string& name);  // not 0 is true
    // Missing value: "". REG_SZ / REG_EXPAND_SZ: bytes up to the first NUL,
    // unexpanded. Any other type raises.
    std::string ReadString(const std::string& name);

    // Raise ERegistryException when no key is open or the store refuses.
    void WriteInteger(const std::string& name, int value);
    void WriteBool(const std::string& name, bool value);
    void WriteString(const std::string& name, const std::string& value);

    bool ValueExists(const std::string& name);  // false when no key is open
    bool DeleteValue(const std::string& name);

private:
    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_{};
    std::string currentPath_;  // for the message of a failing commit
};
