// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm outlives another process's hold on the bus: the monitor reads
// through the port helper's test build on the simulated board, which shares
// its bus lock file with a process that holds it for 5 s.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "MonitorTestBed.h"
#include "SettingsHive.h"
#include "TestTime.h"
#include "sensor/PortHelperBus.h"
#include "sensor/SMBus.h"

namespace {

constexpr int HOLD_SECONDS = 5;

// A child that takes the lock, says so on the pipe, keeps it for
// HOLD_SECONDS and lets it go by ending.
pid_t HoldTheLock(const std::string& path) {
    int held[2];
    if (::pipe(held) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        if (::write(held[1], "x", 1) != 1) ::_exit(1);
        const timespec hold{HOLD_SECONDS, 0};
        ::nanosleep(&hold, nullptr);
        ::_exit(0);
    }
    ::close(held[1]);
    char none;
    const bool taken = child > 0 && ::read(held[0], &none, 1) == 1;
    ::close(held[0]);
    return taken ? child : -1;
}

class BusHeldByAnother : public MonitorTest {
protected:
    std::string Tick() {
        Monitor->Timer1Timer(Monitor->Timer1);
        return Monitor->Panel1->Caption();
    }

    // The helper's test build started as root becomes nobody first: the
    // lock file is made here, readable by all, as the package makes it.
    void SetUp() override {
        std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    TempDir dir;
    const std::string lockPath = dir.File("smbus.lock");
};

// 70 °C against a limit of 60, the warning sound armed with Hold: it plays at
// every tick that reads the sensor; a 100 ms tick. A search made while the bus is held (as
// the settings' Ok makes one) must not leave the monitor without a host.
TEST_F(BusHeldByAnother, TheAlarmFiresAtTheFirstTickAfterTheRelease) {
    home.WriteHive(SettingsHive(SettingsValues({{"xPosition", 100},
                                                {"yPosition", 100},
                                                {"CTempLimit", 60},
                                                {"DeviceNumber", 7},
                                                {"BusAddress", 0},
                                                {"ErrAct2Switch", 1},
                                                {"HoldErrAct2", 1},
                                                {"IntervalTime", 100}},
                                               "/nonexistent/warning.wav")));
    PortHelperBus bus(CALIDOR_PORT_HELPER_TEST, {"CALIDOR_PORTS=sim:mdeg=70000", "CALIDOR_PORTS_LOCK=" + lockPath});
    TMonitor& m = Create(bus);
    m.Timer1->SetEnabled(false);  // ticked by hand
    ASSERT_EQ(m.SMBusBase, 0x5000u);
    host.Clear();
    ASSERT_EQ(Tick(), "70.0C / 158.0F [Err]");
    ASSERT_EQ(host.CallsOf("sndPlaySoundA").size(), 1u);

    const pid_t holder = HoldTheLock(lockPath);
    ASSERT_GT(holder, 0);
    m.UpdateSMBusBase();
    EXPECT_EQ(m.SMBusBase, SMBUS_NO_HOST);

    // Ticks at the timer's pace until one starts after the release (so the
    // silence stays far below the minute that would search again anyway).
    // One that the release came in the middle of may already read the sensor.
    const auto deadline = std::chrono::steady_clock::now() + Stretched(std::chrono::seconds(30));
    int notAvailable = 0;
    std::string text;
    for (;;) {
        int status = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(m.Timer1->Interval()));
        const bool released = ::waitpid(holder, &status, WNOHANG) == holder;
        host.Clear();
        text = Tick();
        if (released) break;
        notAvailable += text == "N/A";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never ended";
    }
    EXPECT_GE(notAvailable, 1) << "the hold never failed a tick";
    EXPECT_EQ(text, "70.0C / 158.0F [Err]");
    EXPECT_TRUE(m.TempError);
    EXPECT_EQ(host.CallsOf("sndPlaySoundA").size(), 1u);
}

}  // namespace
