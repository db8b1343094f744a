// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "RecordingHost.h"
#include "platform/linux/LinuxCoreHost.h"
#include "platform/win32/Win32.h"

// Each kind of handle is a type of its own, so a window handed where an icon,
// a registry key or a kernel object belongs is a compile error, as with
// Windows' STRICT; a plain number is no handle, nor a handle a number.
static_assert(!std::is_convertible_v<HWND, HICON> && !std::is_convertible_v<HICON, HWND>);
static_assert(!std::is_convertible_v<HWND, HANDLE> && !std::is_convertible_v<HKEY, HANDLE>);
static_assert(!std::is_convertible_v<std::uint32_t, HWND> && !std::is_convertible_v<HWND, std::uint32_t>);

template <typename Handle>
concept TrayIconTakes = requires(NOTIFYICONDATAA data, Handle handle) {
    data.hIcon = handle;
};
static_assert(TrayIconTakes<HICON>);
static_assert(!TrayIconTakes<HWND> && !TrayIconTakes<UINT>);

template <typename Handle>
concept ShowWindowTakes = requires(Handle handle) {
    ShowWindow(handle, SW_HIDE);
};
static_assert(ShowWindowTakes<HWND>);
static_assert(!ShowWindowTakes<HICON> && !ShowWindowTakes<HANDLE>);

template <typename Handle>
concept CloseHandleTakes = requires(Handle handle) {
    CloseHandle(handle);
};
static_assert(CloseHandleTakes<HANDLE>);
static_assert(!CloseHandleTakes<HKEY> && !CloseHandleTakes<HWND>);

template <typename A, typename B>
concept ComparableHandles = requires(A a, B b) {
    a == b;
};
static_assert(ComparableHandles<HWND, HWND>);
static_assert(!ComparableHandles<HWND, HICON> && !ComparableHandles<HWND, int>);

TEST(RecordingHost, RecordsCallsInOrderWithTheirArguments) {
    RecordingHost host;
    ScopedWin32Host scope(host);
    SetWindowPos(HWND{0x23}, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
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
    HKEY key{};
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Calidor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Calidor", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    const DWORD value = 1;
    EXPECT_NE(RegSetValueExA(HKEY{0x1234}, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
    EXPECT_NE(RegCloseKey(HKEY{0x1234}), ERROR_SUCCESS);
    EXPECT_EQ(SetWindowPos(HWND{0x23}, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE), FALSE);
    EXPECT_EQ(ShowWindow(HWND{0x23}, SW_SHOWNORMAL), FALSE);
    EXPECT_EQ(ExitWindowsEx(EWX_SHUTDOWN, 0), FALSE);
    EXPECT_EQ(SetSystemPowerState(TRUE, FALSE), FALSE);
    EXPECT_EQ(sndPlaySoundA("alarm.wav", SND_ASYNC), FALSE);
    EXPECT_LE(ShellExecuteA(HWND{}, "open", "https://example.org", nullptr, nullptr, SW_SHOWNORMAL).Value(), 32u);
    NOTIFYICONDATAA tray{};
    tray.cbSize = sizeof tray;
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &tray), FALSE);
    RECT area{};
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), FALSE);
    char text[64] = {};
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, text, sizeof text, nullptr), 0u);
    // Its own calls still work.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_NE(GetCurrentProcess(), HANDLE{});
}
