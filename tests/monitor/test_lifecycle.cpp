// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and shutdown of the monitor: FormCreate's order, FormShow, the
// close query, and the end the system asks for.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <csignal>

#include "MonitorTestBed.h"
#include "SettingsHive.h"
#include "monitor/SessionEnd.h"
#include "sensor/SimulatedBoard.h"

namespace {

// Per-user log-on start key that FormCreate checks. StoreRunValue puts a "Calidor" value there so
// that the start-up check finds something to delete or to fail on.
constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The window mode is on and the host is at device 7 with address index 0, so FormCreate both
// probes the bus and shows the window. The first test expects TempAdjust 22 from these values.
const std::vector<std::string> HIVE_WINDOW_OPEN = SettingsHive(SettingsValues({{"MonitorWindowMode", 1},
                                                                                {"xPosition", 100},
                                                                                {"yPosition", 100},
                                                                                {"CTempLimit", 60},
                                                                                {"CPUType", 3},
                                                                                {"DeviceNumber", 7},
                                                                                {"BusAddress", 0}}));

// Notes where in the host's record the first port access came.
class ProbeMarker : public PortSpace {
public:
    // Forwards every call unchanged to a port space it does not own. The host is held by
    // reference, so Mark reads the live size of the record.
    ProbeMarker(PortSpace& inner, const RecordingHost& host) : inner_(inner), host_(host) {}
    // The comma operator runs Mark before the forwarded read, so the count is taken before this
    // access happens.
    BYTE InByte(WORD port) override { return Mark(), inner_.InByte(port); }
    DWORD InDword(WORD port) override { return Mark(), inner_.InDword(port); }
    void OutByte(WORD port, BYTE value) override { Mark(), inner_.OutByte(port, value); }
    void OutDword(WORD port, DWORD value) override { Mark(), inner_.OutDword(port, value); }
    std::string Describe() const override { return inner_.Describe(); }
    // Stays -1 for as long as the bus is never touched, which the failing start-up test relies on.
    long firstAccess = -1;  // calls recorded before the first port access

private:
    void Mark() {
        // Only the first access sets the mark. If twelve host calls were recorded before it,
        // firstAccess is 12, which is also the index the next host call will get.
        if (firstAccess < 0) firstAccess = static_cast<long>(host_.Calls().size());
    }
    // The wrapped board must outlive the wrapper, as it does in each test that builds one.
    PortSpace& inner_;
    const RecordingHost& host_;
};

// Writes through the registry API directly, bypassing the monitor. An ASSERT failure here ends
// only this helper, not the calling test.
void StoreRunValue(DWORD type, const std::string& data) {
    HKEY key{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Exactly data.size() bytes are stored and no terminator is added, so a REG_DWORD gets just
    // the four bytes passed.
    ASSERT_EQ(RegSetValueExA(key, "Calidor", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Matches by prefix, since rfind at position 0 only finds a match at the start. Returns the first
// match, or the last when last is set, or -1 when nothing matches.
long IndexOf(const std::vector<std::string>& calls, const std::string& prefix, bool last = false) {
    long found = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(prefix, 0) == 0) {
            found = static_cast<long>(i);
            if (!last) break;
        }
    }
    return found;
}

// Checks only the relative order of the steps, so extra calls between them do not break the test.
TEST_F(MonitorTest, FormCreateRunsItsStepsInOrder) {
    home.WriteHive(HIVE_WINDOW_OPEN);
    StoreRunValue(REG_SZ, "/somewhere/else/calidor");
    SimulatedBoard board;
    ProbeMarker ports(board, host);
    PortSensorBus sensor(ports);
    // Cleared after the wrappers are built, so indices count from the start of Create.
    host.Clear();

    TMonitor& m = Create(sensor);

    const auto& calls = host.Calls();
    // SoundFile1 is the last value read, so its index marks the end of loading.
    const long lastSettingsRead = IndexOf(calls, "RegQueryValueExA(\"SoundFile1\")");
    const long runCheck = IndexOf(calls, "RegOpenKeyExA(0x80000001, \"Software\\Microsoft");
    const long runDelete = IndexOf(calls, "RegDeleteValueA(\"Calidor\")");
    const long trayAdd = IndexOf(calls, "Shell_NotifyIconA(NIM_ADD");
    const long windowOpen = IndexOf(calls, "ShowWindow(");
    ASSERT_GE(lastSettingsRead, 0);
    EXPECT_LT(IndexOf(calls, "RegOpenKeyExA(0x80000001, \"Software\\Vossmere\\Calidor\")"), lastSettingsRead);
    EXPECT_LT(lastSettingsRead, runCheck);
    EXPECT_LT(runCheck, runDelete);
    // A Run value naming another path is deleted before the bus is touched. firstAccess counts
    // host calls, so it is comparable with these indices.
    EXPECT_LT(runDelete, ports.firstAccess);
    // LE rather than LT: if no host call falls between the first port access and the tray add,
    // firstAccess equals trayAdd's index.
    EXPECT_LE(ports.firstAccess, trayAdd);
    EXPECT_LT(trayAdd, windowOpen);

    // The simulated board at device 7 gives base 0x5000. No message box means no step failed.
    EXPECT_EQ(m.SMBusBase, 0x5000u);
    EXPECT_EQ(m.TempAdjust, 22);
    EXPECT_TRUE(m.Visible());
    EXPECT_TRUE(m.MonitorWindowMode);
    EXPECT_TRUE(host.CallsOf("MessageBoxA").empty());
    // The first sample comes one interval after start-up.
    EXPECT_TRUE(m.Panel1->Caption().empty());
    EXPECT_TRUE(m.Timer1->Running());
}

// A REG_DWORD under the Run key makes the log-on check throw, yet the tray icon is still added.
TEST_F(MonitorTest, FailingStartUpStepStillGivesATrayIcon) {
    // A Run value that is not a string makes the log-on check raise.
    home.WriteHive(HIVE_WINDOW_OPEN);
    // Four bytes, the size of one DWORD.
    StoreRunValue(REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    SimulatedBoard board;
    ProbeMarker ports(board, host);
    PortSensorBus sensor(ports);
    host.Clear();

    TMonitor& m = Create(sensor);

    // The standard box, the later steps skipped (no probe, no window), but
    // the icon is there.
    const auto boxes = host.CallsOf("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find("\"Calidor\", 0x10)"), std::string::npos) << boxes.front();
    // A firstAccess of -1 and SMBusBase 0xFFFE, the no-host value, show the probe never ran.
    EXPECT_EQ(ports.firstAccess, -1);
    EXPECT_EQ(m.SMBusBase, 0xFFFEu);
    EXPECT_EQ(host.CallsOf("Shell_NotifyIconA(NIM_ADD").size(), 1u);
    EXPECT_FALSE(m.Visible());
    EXPECT_TRUE(host.CallsOf("ShowWindow").empty());
    // And the skipped steps make no bus access later either.
    m.Timer1Timer(m.Timer1);
    EXPECT_EQ(m.Panel1->Caption(), "N/A");
    EXPECT_EQ(ports.firstAccess, -1);
}

// For each row the expected calls are: hide the task button (show command 0), then one
// SetWindowPos per z-order step. Without always-on-top the window is raised to topmost and then
// released; with it, the window stays topmost.
TEST_F(MonitorTest, FormShowHidesTheTaskButtonAndRaisesTheWindow) {
    struct Row {
        bool alwaysOnTop;
        std::vector<const char*> zOrder;
    };
    const Row rows[] = {
        {false, {"HWND_TOPMOST", "HWND_NOTOPMOST"}},
        {true, {"HWND_TOPMOST"}},
    };
    TMonitor& m = Create();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alwaysOnTop);
        // Hidden first so every row starts from the same state before Show.
        m.Hide();
        m.AlwaysOnTop = row.alwaysOnTop;
        host.Clear();
        m.Show();  // OnShow runs FormShow
        const auto calls = CallsOf({"ShowWindow", "SetWindowPos"});
        char expectedShow[64];
        // The task button belongs to the application window, so its handle is used here. The
        // z-order calls use the form's handle.
        std::snprintf(expectedShow, sizeof expectedShow, "ShowWindow(0x%X, 0)", app->Handle().Value());
        ASSERT_EQ(calls.size(), 1 + row.zOrder.size());
        EXPECT_EQ(calls[0], expectedShow);
        for (size_t i = 0; i < row.zOrder.size(); ++i) {
            char expected[96];
            std::snprintf(expected, sizeof expected, "SetWindowPos(0x%X, %s, 0, 0, 0, 0, 0x23)", m.Handle().Value(),
                          row.zOrder[i]);
            EXPECT_EQ(calls[1 + i], expected);
        }
    }
}

// The icon must go before the save opens the key. CTempLimit 70 is written as dword 46 hex.
TEST_F(MonitorTest, ExitRemovesTheIconBeforeSavingAndEndsTheLoop) {
    TMonitor& m = Create();
    m.CTempLimit = 70;
    host.Clear();

    m.miExitClick(m.miExit);

    const auto& calls = host.Calls();
    const long trayDelete = IndexOf(calls, "Shell_NotifyIconA(NIM_DELETE");
    ASSERT_GE(trayDelete, 0);
    EXPECT_LT(trayDelete, IndexOf(calls, "RegCreateKeyExA"));
    EXPECT_TRUE(app->Terminated());
    EXPECT_NE(home.ReadHive().find("\"CTempLimit\"=dword:00000046"), std::string::npos);
}

// TempError is set and the window is shown, so the restored icon must be the open alarm picture.
// ScopedNoFileGrowth makes the save fail.
TEST_F(MonitorTest, FailingSaveAtExitShowsTheBoxAndPutsTheIconBack) {
    TMonitor& m = Create();
    m.Show();
    m.TempError = true;
    host.Clear();
    host.notifyRecords.clear();
    {
        ScopedNoFileGrowth noGrowth;
        m.miExitClick(m.miExit);
    }

    const auto tray = host.CallsOf("Shell_NotifyIconA");
    // Removed for exit, added back after the failed save, then modified to the picture for the
    // current state.
    ASSERT_EQ(tray.size(), 3u);
    EXPECT_EQ(tray[0].rfind("Shell_NotifyIconA(NIM_DELETE", 0), 0u);
    EXPECT_EQ(tray[1].rfind("Shell_NotifyIconA(NIM_ADD", 0), 0u);
    EXPECT_EQ(tray[2].rfind("Shell_NotifyIconA(NIM_MODIFY", 0), 0u);
    EXPECT_EQ(host.notifyRecords.back().hIcon, m.OpenAlarmPicture->IconHandle());  // shown, in alarm
    const auto boxes = host.CallsOf("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find("\"Calidor\", 0x10)"), std::string::npos) << boxes.front();
    // After the failure the program keeps running and stays visible.
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(m.Visible());
}

// Creates the monitor and clears the record, so each test sees only calls made from the session
// end on.
class SessionEndTest : public MonitorTest {
protected:
    SessionEndTest() {
        Create();
        host.Clear();
    }
    // Runs the message loop until the application is told to end, or 5 s.
    void RunUntilTerminated() {
        // The 5 s cap stops a missed signal from hanging the test. Each processEvents pass waits
        // at most 50 ms, so the flag is checked often.
        QElapsedTimer clock;
        clock.start();
        while (!app->Terminated() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

// The parameter is the signal number.
class SessionEndSignal : public SessionEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(SessionEndSignal, RunsTheCloseQueryAndEndsTheLoop) {
    // Built before the raise. The test expects the signal to reach it and run the close query.
    SessionEnd end(*Monitor);
    Monitor->CTempLimit = 80;

    // Completion is awaited through the event loop below, not assumed done when raise returns.
    std::raise(GetParam());
    RunUntilTerminated();

    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(end.ExitCode(), 0);
    EXPECT_EQ(host.CallsOf("Shell_NotifyIconA(NIM_DELETE").size(), 1u);
    // 80 is 50 hex.
    EXPECT_NE(home.ReadHive().find("\"CTempLimit\"=dword:00000050"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Monitor, SessionEndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// With the save made to fail, End must report on stderr instead of showing a box, and give exit
// code 1.
TEST_F(SessionEndTest, FailingSaveGoesToStderrWithoutABox) {
    SessionEnd end(*Monitor);
    std::string err;
    {
        // A pipe, not a file: no file may grow meanwhile.
        int fds[2];
        // With O_NONBLOCK, a write larger than the pipe's buffer fails instead of blocking, since
        // the pipe is only read afterwards.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        // Flushed first so output buffered earlier does not land in the pipe.
        std::fflush(stderr);
        const int savedStderr = ::dup(2);
        ::dup2(fds[1], 2);
        {
            ScopedNoFileGrowth noGrowth;
            end.End();
        }
        // Flushed again so everything End wrote reaches the pipe before stderr is restored.
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
        ::close(fds[1]);
        // The write end is closed above, so read returns 0 once the pipe is drained.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<size_t>(n));
        ::close(fds[0]);
    }
    EXPECT_EQ(end.ExitCode(), 1);
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(host.CallsOf("MessageBoxA").empty());
    EXPECT_NE(err.find("not saved"), std::string::npos) << err;
    // A second request finds the program ending already.
    host.Clear();
    // The repeated request must make no host call at all.
    end.End();
    EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
