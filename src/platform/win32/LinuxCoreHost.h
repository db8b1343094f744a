// The Linux host for the calls that need no widgets: version, driver gate,
// single-instance lock, process token, module path and the registry store.
// The widget-level calls fail here (the Qt-side LinuxHost overrides them), so
// small static tools can link this host alone.
#pragma once

#include <map>
#include <string>

#include "RegistryStore.h"
#include "Win32Host.h"

// Realises, as Win32Host overrides, each Win32 call of the Linux build that needs no widgets.
// Every call reaches it through the free function of the same name, which finds the host with
// Win32Host::Current(). Registry state lives in registry_, and handle bookkeeping lives in
// handles_ and nextHandle_.
class LinuxCoreHost : public Win32Host {
public:
    LinuxCoreHost();
    ~LinuxCoreHost() override;

    BOOL GetVersionExA(LPOSVERSIONINFOA info) override;
    HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) override;
    BOOL CloseHandle(HANDLE handle) override;

    HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) override;
    HANDLE CreateMutexA(BOOL initialOwner, LPCSTR name) override;

    HANDLE GetCurrentProcess() override;
    BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) override;
    BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) override;
    BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                               PTOKEN_PRIVILEGES previousState, LPDWORD returnLength) override;

    DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) override;

    // Each is a one-line hand-off to registry_ in LinuxCoreHostRegistry.cpp. The options argument
    // of open and create is dropped there, and the access mask, result pointer and disposition
    // pass on unchanged.
    LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) override;
    LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result,
                         LPDWORD disposition) override;
    LONG RegCloseKey(HKEY key) override;
    LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) override;
    LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) override;
    LONG RegDeleteValueA(HKEY key, LPCSTR name) override;

    // Widget-level and session-level calls: not available without the Qt host.
    BOOL sndPlaySoundA(LPCSTR name, UINT flags) override;
    BOOL ExitWindowsEx(UINT flags, DWORD reserved) override;
    BOOL SetSystemPowerState(BOOL suspend, BOOL force) override;
    HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                            int show) override;
    BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) override;
    BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    BOOL GetCursorPos(LPPOINT point) override;
    HWND GetForegroundWindow() override;
    BOOL SetForegroundWindow(HWND window) override;
    BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) override;
    int GetSystemMetrics(int index) override;
    BOOL ShowWindow(HWND window, int command) override;
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;
    BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) override;

private:
    // The three kinds a handle issued by this host can be recorded as in handles_.
    enum class HandleKind { Driver, Mutex, Token };
    HANDLE NewHandle(HandleKind kind);

    // Keyed by HANDLE, which Win32Handle orders through its defaulted three-way comparison on the
    // 32-bit value, so std::map needs no comparator of its own.
    std::map<HANDLE, HandleKind> handles_;
    HANDLE nextHandle_ = 0x100;
    // A member the host owns, so the keys and values it holds live exactly as long as the host
    // object.
    RegistryStore registry_;
};
