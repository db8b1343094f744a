// Each Win32 call forwards to the installed host.
#include "Win32.h"

#include "Win32Host.h"

// Win32Host::Current() is asked again on every call and nothing is cached here, so each call goes
// to whichever host is installed at that moment.
BOOL GetVersionExA(LPOSVERSIONINFOA info) { return Win32Host::Current().GetVersionExA(info); }
// The five parameters pass through in order to the host method of the same name, and whatever
// handle it returns, INVALID_HANDLE_VALUE included, comes back unchanged.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    return Win32Host::Current().CreateFileA(name, access, share, disposition, attributes);
}
BOOL CloseHandle(HANDLE handle) { return Win32Host::Current().CloseHandle(handle); }
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
    return Win32Host::Current().OpenMutexA(access, inherit, name);
}
// Creating and opening a named mutex are separate host calls; this layer adds no lookup or state
// of its own between them.
HANDLE CreateMutexA(BOOL initialOwner, LPCSTR name) { return Win32Host::Current().CreateMutexA(initialOwner, name); }
HANDLE GetCurrentProcess() { return Win32Host::Current().GetCurrentProcess(); }
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
    return Win32Host::Current().OpenProcessToken(process, access, token);
}
BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    return Win32Host::Current().LookupPrivilegeValueA(systemName, name, luid);
}
// All six arguments, including the optional previousState and returnLength pointers, reach the
// host untouched, so a null for either is the host's to deal with.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, LPDWORD returnLength) {
    return Win32Host::Current().AdjustTokenPrivileges(token, disableAll, newState, bufferLength, previousState,
                                                      returnLength);
}
// buffer and size go to the host as given, and the count it returns is passed back unchanged.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    return Win32Host::Current().GetModuleFileNameA(module, buffer, size);
}
// The registry wrappers below return the host's LONG status, such as ERROR_SUCCESS, without
// mapping it.
LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) {
    return Win32Host::Current().RegOpenKeyExA(root, subKey, options, access, result);
}
LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result, LPDWORD disposition) {
    return Win32Host::Current().RegCreateKeyExA(root, subKey, options, access, result, disposition);
}
LONG RegCloseKey(HKEY key) { return Win32Host::Current().RegCloseKey(key); }
// data may be null and is forwarded as is, with size still pointing at the caller's in/out count.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
    return Win32Host::Current().RegQueryValueExA(key, name, type, data, size);
}
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    return Win32Host::Current().RegSetValueExA(key, name, type, data, size);
}
LONG RegDeleteValueA(HKEY key, LPCSTR name) { return Win32Host::Current().RegDeleteValueA(key, name); }
// From here down come the desktop calls; each still only forwards, so what it does depends
// entirely on the host installed.
BOOL sndPlaySoundA(LPCSTR name, UINT flags) { return Win32Host::Current().sndPlaySoundA(name, flags); }
BOOL ExitWindowsEx(UINT flags, DWORD reserved) { return Win32Host::Current().ExitWindowsEx(flags, reserved); }
BOOL SetSystemPowerState(BOOL suspend, BOOL force) { return Win32Host::Current().SetSystemPowerState(suspend, force); }
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
    return Win32Host::Current().ShellExecuteA(owner, verb, file, parameters, directory, show);
}
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    return Win32Host::Current().Shell_NotifyIconA(message, data);
}
// All seven arguments forward as given; this layer never reads the SWP_ flags.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return Win32Host::Current().SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
}
BOOL GetCursorPos(LPPOINT point) { return Win32Host::Current().GetCursorPos(point); }
HWND GetForegroundWindow() { return Win32Host::Current().GetForegroundWindow(); }
BOOL SetForegroundWindow(HWND window) { return Win32Host::Current().SetForegroundWindow(window); }
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) {
    return Win32Host::Current().SystemParametersInfoA(action, param, data, winIni);
}
int GetSystemMetrics(int index) { return Win32Host::Current().GetSystemMetrics(index); }
BOOL ShowWindow(HWND window, int command) { return Win32Host::Current().ShowWindow(window, command); }
// The int the host returns, such as IDOK, reaches the caller unchanged.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return Win32Host::Current().MessageBoxA(owner, text, caption, type);
}
// The pointer to the caller's record is passed on, not a copy, so any field the host writes is
// seen by the caller.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return Win32Host::Current().GetOpenFileNameA(ofn); }
