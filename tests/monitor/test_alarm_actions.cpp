// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm actions, against the recording host and the real registry store.
#include <filesystem>

#include "MonitorTestBed.h"

namespace {

// Index i is action i + 1: the switch that arms it and its Hold flag.
struct Armed {
    bool sw[4];
    bool hold[4];
};

// One row: the preset switches, the platform the host reports, the host's answers for the token
// and privilege steps, whether the window is already shown, the sound file, the folded call list
// expected, and the switches afterwards.
struct AlarmCase {
    const char* what;
    Armed armed;
    DWORD platform;  // VER_PLATFORM_WIN32_WINDOWS, _NT, or 0 for neither
    bool tokenOpens, privilegeFound, windowVisible;
    const char* soundFile;
    std::vector<std::string> calls;  // "save" stands for the whole registry save
    bool switchesAfter[4];
};

class AlarmActionsTest : public MonitorTest {
protected:
    // Built lazily with Construct, not CreateForm. Timer1 is disabled so that actions run only
    // from the test's own DoErrorActions calls.
    TMonitor& M() {
        if (!monitor_) {
            monitor_ = &Construct();
            monitor_->Timer1->SetEnabled(false);
            app->Title = "Calidor";
        }
        return *monitor_;
    }

    void Arm(const Armed& a) {
        TMonitor& m = M();
        m.ErrAct1Switch = a.sw[0];
        m.ErrAct2Switch = a.sw[1];
        m.ErrAct3Switch = a.sw[2];
        m.ErrAct4Switch = a.sw[3];
        m.HoldErrAct1 = a.hold[0];
        m.HoldErrAct2 = a.hold[1];
        m.HoldErrAct3 = a.hold[2];
        m.HoldErrAct4 = a.hold[3];
    }

    // Returned as a vector so it compares directly with a row's switchesAfter.
    std::vector<bool> Switches() {
        TMonitor& m = M();
        return {m.ErrAct1Switch, m.ErrAct2Switch, m.ErrAct3Switch, m.ErrAct4Switch};
    }

    TMonitor* monitor_ = nullptr;
};

// The record with the registry save folded into one "save" entry, the window's
// showing into "shown" and its tray picture into "tray"; the platform query is
// left out (it belongs to the sensor code).
std::vector<std::string> Effects(const RecordingHost& host) {
    // Consecutive "save" or "shown" entries fold into one, while "tray" and other calls are never
    // folded. For example, three Reg calls in a row give one "save", and two tray calls stay two.
    std::vector<std::string> out;
    for (const std::string& call : host.Calls()) {
        if (call.rfind("GetVersionExA", 0) == 0) continue;
        std::string entry = call;
        if (call.rfind("Reg", 0) == 0) entry = "save";
        if (call.rfind("Shell_NotifyIconA", 0) == 0) entry = "tray";
        for (const char* showing : {"SystemParametersInfoA", "SetWindowPos", "ShowWindow"})
            if (call.rfind(showing, 0) == 0) entry = "shown";
        const bool folds = entry == "save" || entry == "shown";
        if (out.empty() || out.back() != entry || !folds) out.push_back(entry);
    }
    return out;
}

// Uses the real host, so the expected AdjustTokenPrivileges text carries whatever LUID the real
// lookup gives. The LUID starts at zero, and only LowPart enters the string.
std::string LuidOfShutdownPrivilege() {
    LinuxCoreHost real;
    LUID luid{0, 0};
    real.LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid);
    return std::to_string(luid.LowPart);
}

// Each row runs the actions once on a fresh form under a fresh recording host, then compares the
// folded calls and the switches left afterwards.
TEST_F(AlarmActionsTest, StateTable) {
    const Armed none{{false, false, false, false}, {false, false, false, false}};
    const std::string adjust =
        "AdjustTokenPrivileges(0x1004, FALSE, {1, " + LuidOfShutdownPrivilege() + ", 0x2}, 0, NULL, NULL)";
    const std::string openToken = "OpenProcessToken(0xFFFFFFFF, 0xF00FF)";
    const std::string lookup = "LookupPrivilegeValueA(NULL, \"SeShutdownPrivilege\")";
    const DWORD nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS;

    const AlarmCase cases[] = {
        {"all switches off: nothing at all", none, w9x, true, true, false, "", {}, {false, false, false, false}},
        {"window: opens hidden window with the alarm picture, fires once",
         {{true, false, false, false}, {}},
         nt,
         true,
         true,
         false,
         "",
         {"shown", "tray"},
         {false, false, false, false}},
        {"window already visible: nothing shown, still disarmed",
         {{true, false, false, false}, {}},
         nt,
         true,
         true,
         true,
         "",
         {},
         {false, false, false, false}},
        {"window with Hold stays armed",
         {{true, false, false, false}, {true, false, false, false}},
         nt,
         true,
         true,
         false,
         "",
         {"shown", "tray"},
         {true, false, false, false}},
        {"sound without a file: the empty name, never null",
         {{false, true, false, false}, {}},
         nt,
         true,
         true,
         false,
         "",
         {"sndPlaySoundA(\"\", 0x1)"},
         {false, false, false, false}},
        {"sound with Hold",
         {{false, true, false, false}, {false, true, false, false}},
         nt,
         true,
         true,
         false,
         "/x/alarm.wav",
         {"sndPlaySoundA(\"/x/alarm.wav\", 0x1)"},
         {false, true, false, false}},
        {"Win9x: save, shut down, suspend in this order",
         {{false, false, true, true}, {}},
         w9x,
         true,
         true,
         false,
         "",
         {"save", "ExitWindowsEx(5, 0)", "SetSystemPowerState(TRUE, TRUE)"},
         {false, false, false, false}},
        {"NT: privilege first, then save and shut down",
         {{false, false, true, false}, {}},
         nt,
         true,
         true,
         false,
         "",
         {"GetCurrentProcess()", openToken, lookup, adjust, "CloseHandle(0x1004)", "save", "ExitWindowsEx(5, 0)"},
         {false, false, false, false}},
        {"NT, token refused: no save, no shutdown, disarmed",
         {{false, false, true, false}, {}},
         nt,
         false,
         true,
         false,
         "",
         {"GetCurrentProcess()", openToken},
         {false, false, false, false}},
        {"NT, privilege unknown: token closed, no save, no shutdown",
         {{false, false, true, false}, {false, false, true, false}},
         nt,
         true,
         false,
         false,
         "",
         {"GetCurrentProcess()", openToken, lookup, "CloseHandle(0x1004)"},
         {false, false, true, false}},
        {"neither family: only disarmed",
         {{false, false, true, false}, {}},
         0,
         true,
         true,
         false,
         "",
         {},
         {false, false, false, false}},
        {"suspend asks no platform and saves nothing",
         {{false, false, false, true}, {false, false, false, true}},
         nt,
         true,
         true,
         false,
         "",
         {"SetSystemPowerState(TRUE, TRUE)"},
         {false, false, false, true}},
        {"all four on Win9x in order",
         {{true, true, true, true}, {}},
         w9x,
         true,
         true,
         false,
         "",
         {"shown", "tray", "sndPlaySoundA(\"\", 0x1)", "save", "ExitWindowsEx(5, 0)",
          "SetSystemPowerState(TRUE, TRUE)"},
         {false, false, false, false}},
    };

    // Monitor is cleared along with monitor_, so nothing points at the deleted form.
    for (const AlarmCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window and record per row.
        if (monitor_) {
            delete monitor_;
            monitor_ = nullptr;
            Monitor = nullptr;
        }
        TMonitor& m = M();
        Arm(c.armed);
        m.SoundFile1 = c.soundFile;
        // Shown before the fresh host is installed, so this showing is not recorded for the row.
        if (c.windowVisible) m.Show();
        // The new host numbers its handles afresh, so the token is always 0x1004.
        RecordingHost fresh;
        fresh.platformId = c.platform;
        fresh.openProcessTokenSucceeds = c.tokenOpens;
        fresh.lookupPrivilegeSucceeds = c.privilegeFound;
        // fresh is installed only for this row's scope.
        ScopedWin32Host scope(fresh);
        EXPECT_NO_THROW(m.DoErrorActions());
        EXPECT_EQ(Effects(fresh), c.calls);
        EXPECT_EQ(Switches(), std::vector<bool>(c.switchesAfter, c.switchesAfter + 4));
        // When the window action finds the window hidden, it must show the window in window mode,
        // and the last tray record must carry the alarm picture.
        if (c.armed.sw[0] && !c.windowVisible) {
            EXPECT_TRUE(m.Visible());
            EXPECT_TRUE(m.MonitorWindowMode);
            ASSERT_FALSE(fresh.notifyRecords.empty());
            EXPECT_EQ(fresh.notifyRecords.back().hIcon, m.OpenAlarmPicture->IconHandle()) << "the alarm picture";
        }
    }
}

// ErrAct2Switch is set again on each pass because the unheld pass clears it. Without Hold, three
// ticks give one sound; with Hold, they give three.
TEST_F(AlarmActionsTest, HoldRepeatsOnEveryTickWithoutItFiresOnce) {
    TMonitor& m = M();
    m.SoundFile1 = "beep.wav";
    for (bool hold : {false, true}) {
        m.ErrAct2Switch = true;
        m.HoldErrAct2 = hold;
        host.Clear();
        for (int tick = 0; tick < 3; ++tick) m.DoErrorActions();
        EXPECT_EQ(CallsOf({"sndPlaySoundA"}).size(), hold ? 3u : 1u) << "hold " << hold;
    }
}

// The save the shutdown action makes reaches the hive with the switch as the
// action has just left it, so an unheld shutdown stays off at the next start.
TEST_F(AlarmActionsTest, ShutdownSaveHoldsTheClearedSwitch) {
    // Both passes use the same form. The Win9x platform means no privilege steps come first. The
    // unheld pass must find dword:00000000 in the hive, and the held pass dword:00000001.
    for (bool hold : {false, true}) {
        TMonitor& m = M();
        host.platformId = VER_PLATFORM_WIN32_WINDOWS;
        m.ErrAct3Switch = true;
        m.HoldErrAct3 = hold;
        m.DoErrorActions();
        const std::string hive = home.ReadHive();
        const std::string want = std::string("\"ErrAct3Switch\"=dword:0000000") + (hold ? "1" : "0");
        EXPECT_NE(hive.find(want), std::string::npos) << hive;
    }
}

// A save that fails must not keep a hot machine running: the shutdown and the
// suspend are still asked for, and only then is the error shown.
TEST_F(AlarmActionsTest, FailingSaveStillShutsDownAndThenReportsTheError) {
    // Only the shutdown, suspend and message box calls are kept. They must come in that order,
    // with the box captioned by the application title set in MonitorTest. The unheld switch is
    // cleared all the same.
    TMonitor& m = M();
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    // The store's folder cannot be made: a file of that name is in the way.
    WriteWholeFile(home.Path() + "/calidor", "not a folder");
    m.ErrAct3Switch = true;
    m.ErrAct4Switch = true;
    host.Clear();
    EXPECT_NO_THROW(m.DoErrorActions());
    const auto calls = CallsOf({"ExitWindowsEx", "SetSystemPowerState", "MessageBoxA"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "ExitWindowsEx(5, 0)");
    EXPECT_EQ(calls[1], "SetSystemPowerState(TRUE, TRUE)");
    EXPECT_NE(calls[2].find("\"Calidor\", 0x10)"), std::string::npos) << calls[2] << ": the standard error box";
    EXPECT_FALSE(m.ErrAct3Switch);
}

}  // namespace
