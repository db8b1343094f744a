// The Linux host of the full program: the core calls of LinuxCoreHost plus the
// ones that need Qt or the desktop session: tray icons, window placement, the
// message box, the open-file dialog, sound (libcanberra), power actions
// (logind over the system bus) and the shell's default action (xdg-open).
#pragma once

#include <memory>

#include "platform/win32/LinuxCoreHost.h"

class LinuxHost : public LinuxCoreHost {
public:
    LinuxHost();
    ~LinuxHost() override;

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
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
