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

#include "platform/win32/LinuxCoreHost.h"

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
    HWND foregroundWindow = 0;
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
    LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result) override;
    LONG RegCreateKeyExA(HKEY root, LPCSTR subKey, DWORD options, DWORD access, PHKEY result,
                         LPDWORD disposition) override;
    LONG RegCloseKey(HKEY key) override;
    LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) override;
    LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) override;
    LONG RegDeleteValueA(HKEY key, LPCSTR name) override;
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
    void Record(std::string call) { calls_.push_back(std::move(call)); }
    HANDLE NewHandle() { return nextHandle_ += 4; }

    std::vector<std::string> calls_;
    HANDLE nextHandle_ = 0x1000;
    LinuxCoreHost real_;  // the registry store behind the registry calls
};
