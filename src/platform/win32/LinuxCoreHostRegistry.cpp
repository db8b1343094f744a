#include "LinuxCoreHost.h"

// Placeholder until the registry store lands: every key is missing.
LONG LinuxCoreHost::RegOpenKeyExA(HKEY, LPCSTR, DWORD, DWORD, PHKEY) { return ERROR_FILE_NOT_FOUND; }
LONG LinuxCoreHost::RegCreateKeyExA(HKEY, LPCSTR, DWORD, DWORD, PHKEY, LPDWORD) { return ERROR_ACCESS_DENIED; }
LONG LinuxCoreHost::RegCloseKey(HKEY) { return ERROR_INVALID_HANDLE; }
LONG LinuxCoreHost::RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPBYTE, LPDWORD) { return ERROR_INVALID_HANDLE; }
LONG LinuxCoreHost::RegSetValueExA(HKEY, LPCSTR, DWORD, const BYTE*, DWORD) { return ERROR_INVALID_HANDLE; }
LONG LinuxCoreHost::RegDeleteValueA(HKEY, LPCSTR) { return ERROR_INVALID_HANDLE; }
