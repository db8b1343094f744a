/*
 * Realises the host's registry calls by handing each to the host's RegistryStore and returning its
 * status code unchanged; open and create drop their options argument.
 */
#include "LinuxCoreHost.h"

// The registry calls go to the user's registry store (RegistryStore.h).

LONG LinuxCoreHost::RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD, DWORD access, PHKEY result) {
    return registry_.Open(root, subKey, access, result);
}

LONG LinuxCoreHost::RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD, DWORD access, PHKEY result, LPDWORD disposition) {
    return registry_.Create(root, subKey, access, result, disposition);
}

LONG LinuxCoreHost::RegCloseKey(HKEY key) { return registry_.Close(key); }

// A null data pointer still reaches Query unchanged, which is how a caller asks for type and size
// only.
LONG LinuxCoreHost::RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    return registry_.Query(key, name, type, data, size);
}

LONG LinuxCoreHost::RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    return registry_.Set(key, name, type, data, size);
}

LONG LinuxCoreHost::RegDeleteValueA(HKEY key, LPCSTR name) { return registry_.Delete(key, name); }
