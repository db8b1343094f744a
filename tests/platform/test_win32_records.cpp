// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "platform/win32/LinuxCoreHost.h"
#include "platform/win32/Win32.h"

TEST(RecordingHost, RecordsCallsInOrderWithTheirArguments) {
    RecordingHost host;
    ScopedWin32Host scope(host);
    SetWindowPos(0x23, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
    sndPlaySoundA("", SND_ASYNC);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"SetWindowPos(0x23, HWND_TOPMOST, 0, 0, 0, 0, 0x23)",
                                                      "ExitWindowsEx(5, 0)", "sndPlaySoundA(\"\", 0x1)"}));
}

TEST(RecordingHost, ScopeRestoresThePreviousHost) {
    RecordingHost outer, inner;
    ScopedWin32Host a(outer);
    {
        ScopedWin32Host b(inner);
        GetForegroundWindow();
    }
    GetForegroundWindow();
    EXPECT_EQ(inner.Calls().size(), 1u);
    EXPECT_EQ(outer.Calls().size(), 1u);
}

// A host that does not realise a call must answer as the call fails on
// Windows: a success there would make the program believe a save was written
// or a window placed. The static probe runs on exactly this host.
TEST(LinuxCoreHost, CallsItDoesNotRealiseFail) {
    LinuxCoreHost host;
    ScopedWin32Host scope(host);
    HKEY key = 0;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Calidor", 0, KEY_ALL_ACCESS, &key, &disposition),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Calidor", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    const DWORD value = 1;
    EXPECT_NE(RegSetValueExA(0x1234, "Value", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    EXPECT_NE(RegCloseKey(0x1234), ERROR_SUCCESS);
    EXPECT_EQ(SetWindowPos(0x23, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE), FALSE);
    EXPECT_EQ(ShowWindow(0x23, SW_SHOWNORMAL), FALSE);
    EXPECT_EQ(ExitWindowsEx(EWX_SHUTDOWN, 0), FALSE);
    EXPECT_EQ(SetSystemPowerState(TRUE, FALSE), FALSE);
    EXPECT_EQ(sndPlaySoundA("alarm.wav", SND_ASYNC), FALSE);
    EXPECT_LE(ShellExecuteA(0, "open", "https://example.org", nullptr, nullptr, SW_SHOWNORMAL), 32u);
    NOTIFYICONDATAA tray{};
    tray.cbSize = sizeof tray;
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &tray), FALSE);
    RECT area{};
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), FALSE);
    EXPECT_EQ(host.FailureReason(), "");
    // Its own calls still work.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_NE(GetCurrentProcess(), 0u);
}
