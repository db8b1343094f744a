// SPDX-License-Identifier: GPL-2.0-or-later
#include "LinuxRegistryHost.h"

#include <cstring>

LONG LinuxRegistryHost::RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return registry_.Open(root, subKey, access, result);
}

LONG LinuxRegistryHost::RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    return registry_.Create(root, subKey, access, result, disposition);
}

LONG LinuxRegistryHost::RegCloseKey(HKEY key) { return registry_.Close(key); }

LONG LinuxRegistryHost::RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return registry_.Query(key, name, type, data, size);
}

LONG LinuxRegistryHost::RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return registry_.Set(key, name, type, data, size);
}

LONG LinuxRegistryHost::RegDeleteValueA(HKEY key, LPCSTR name) { return registry_.Delete(key, name); }

DWORD LinuxRegistryHost::FormatMessageA(DWORD flags, LPCVOID, DWORD, DWORD, LPSTR buffer, DWORD size, va_list*) {
    // The system's text for a registry error is what the store last ran into
    // (the hive's path and the system's reason): the store is what fails with
    // those codes here. Without one there is no text, as for an unknown code.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0) return 0;
    const std::string why = RegistryStore::LastFailure();
    if (why.empty()) return 0;
    const DWORD n = why.size() < size ? static_cast<DWORD>(why.size()) : size - 1;
    std::memcpy(buffer, why.data(), n);
    buffer[n] = '\0';
    return n;
}
