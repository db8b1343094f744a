#include <gtest/gtest.h>

#include "RecordingHost.h"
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
