// SPDX-License-Identifier: GPL-2.0-or-later
#include "LinuxRegistryHost.h"

LONG LinuxRegistryHost::RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD, DWORD access, PHKEY result) {
    return registry_.Open(root, subKey, access, result);
}

LONG LinuxRegistryHost::RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD, DWORD access, PHKEY result, LPDWORD disposition) {
    return registry_.Create(root, subKey, access, result, disposition);
}

LONG LinuxRegistryHost::RegCloseKey(HKEY key) { return registry_.Close(key); }

LONG LinuxRegistryHost::RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    return registry_.Query(key, name, type, data, size);
}

LONG LinuxRegistryHost::RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    return registry_.Set(key, name, type, data, size);
}

LONG LinuxRegistryHost::RegDeleteValueA(HKEY key, LPCSTR name) { return registry_.Delete(key, name); }

std::string LinuxRegistryHost::FailureReason() const { return RegistryStore::LastFailure(); }
