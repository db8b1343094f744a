// The process-wide object that carries out the Win32 calls.
//
// The program makes every call as written against Win32.h; which host is
// installed decides what happens: LinuxCoreHost / LinuxHost do the real thing,
// RecordingHost records the call for a test and returns scripted results.
#pragma once

#include "Win32.h"

class Win32Host {
public:
    virtual ~Win32Host() = default;

    // Installs host as the process-wide host (not owned); nullptr restores the
    // default, a LinuxCoreHost.
    static void Install(Win32Host* host);
    static Win32Host& Current();

    virtual BOOL GetVersionExA(LPOSVERSIONINFOA info) = 0;
    virtual HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;

    virtual HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) = 0;
    virtual HANDLE CreateMutexA(BOOL initialOwner, LPCSTR name) = 0;

    virtual HANDLE GetCurrentProcess() = 0;
    virtual BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) = 0;
    virtual BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) = 0;
    virtual BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                       PTOKEN_PRIVILEGES previousState, LPDWORD returnLength) = 0;

    virtual DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) = 0;

    virtual LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) = 0;
    virtual LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result,
                                 LPDWORD disposition) = 0;
    virtual LONG RegCloseKey(HKEY key) = 0;
    virtual LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) = 0;
    virtual LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) = 0;
    virtual LONG RegDeleteValueA(HKEY key, LPCSTR name) = 0;

    virtual BOOL sndPlaySoundA(LPCSTR name, UINT flags) = 0;
    virtual BOOL ExitWindowsEx(UINT flags, DWORD reserved) = 0;
    virtual BOOL SetSystemPowerState(BOOL suspend, BOOL force) = 0;
    virtual HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                    int show) = 0;

    virtual BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) = 0;
    virtual BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
    virtual BOOL GetCursorPos(LPPOINT point) = 0;
    virtual HWND GetForegroundWindow() = 0;
    virtual BOOL SetForegroundWindow(HWND window) = 0;
    virtual BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) = 0;
    virtual int GetSystemMetrics(int index) = 0;
    virtual BOOL ShowWindow(HWND window, int command) = 0;
    virtual int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) = 0;
    virtual BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) = 0;
};

// Installs a host for the lifetime of a scope and restores the previous one.
class ScopedWin32Host {
public:
    explicit ScopedWin32Host(Win32Host& host);
    ~ScopedWin32Host();
    ScopedWin32Host(const ScopedWin32Host&) = delete;
    ScopedWin32Host& operator=(const ScopedWin32Host&) = delete;

private:
    Win32Host* previous_;
};
