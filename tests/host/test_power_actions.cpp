// SPDX-License-Identifier: GPL-2.0-or-later
// Shutdown and suspend reach logind on the system bus, without waiting.
// Every test here points DBUS_SYSTEM_BUS_ADDRESS at a private bus (or at
// nothing) before the first call: the machine's own logind is never asked.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "HostSession.h"
#include "TestTime.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/PowerActions.h"

namespace {

// libdbus reads the system bus address once per process, so every test uses
// the same one: a socket in a folder of this process, where a bus listens
// only while a test has started one.
std::string gBusSocket;

// A private system-like bus with the fake logind on it.
class PowerActionsTest : public ::testing::Test {
protected:
    void StartBusAndLogind(double replyDelaySeconds = 0) {
        ::unlink(gBusSocket.c_str());
        const std::string config = PrivateBusConfig("system", gBusSocket);
        WriteWholeFile(dir_.File("bus.conf"), config);
        ASSERT_TRUE(bus_.Start(
            {"dbus-daemon", "--nofork", "--nopidfile", "--print-address", "--config-file=" + dir_.File("bus.conf")}));
        ASSERT_FALSE(bus_.ReadLine(std::chrono::seconds(10)).empty()) << "dbus-daemon did not start";
        ASSERT_TRUE(logind_.Start({CALIDOR_FAKE_LOGIND, record(), "--delay", std::to_string(replyDelaySeconds)}));
        ASSERT_EQ(logind_.ReadLine(std::chrono::seconds(10)), "ready");
    }

    std::string record() const { return dir_.File("logind.calls"); }

    // Runs the event loop until the record holds `lines` lines and no request
    // is under way any more, then pings the fake logind over the bus: a
    // second, unwanted request was on the bus before the ping and is recorded
    // by the time logind answers it.
    std::string RecordAfter(size_t lines) {
        QElapsedTimer t;
        t.start();
        auto count = [this] {
            const std::string r = ReadWholeFile(record());
            return static_cast<size_t>(std::count(r.begin(), r.end(), '\n'));
        };
        const qint64 limit = 10000 * TimeFactor();
        while (count() < lines && t.elapsed() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(SettledWithin(PowerAction::PowerOff, 10000));
        EXPECT_TRUE(SettledWithin(PowerAction::Suspend, 10000));
        const ProgramRun ping = RunProgram({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1",
                                            "/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"},
                                           std::chrono::seconds(10), {.err = ChildStream::Output});
        EXPECT_EQ(ping.exit, 0) << "logind did not answer: " << ping.output;
        return ReadWholeFile(record());
    }

    // Runs the event loop until no request of the action is under way.
    static bool SettledWithin(PowerAction action, int ms) {
        QElapsedTimer t;
        t.start();
        while (PowerActionPending(action) && t.elapsed() < ms * TimeFactor())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !PowerActionPending(action);
    }

    void TearDown() override {
        logind_.Stop();
        bus_.Stop();
        ::unlink(gBusSocket.c_str());
    }

    TempDir dir_;
    ChildProcess bus_;
    ChildProcess logind_;
    LinuxHost host_;
};

TEST_F(PowerActionsTest, ForcedShutdownAsksLogindForOnePowerOffWithoutInteraction) {
    StartBusAndLogind();
    EXPECT_EQ(host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0), TRUE);
    EXPECT_EQ(RecordAfter(1), "PowerOff false\n");
}

TEST_F(PowerActionsTest, ForcedSuspendAsksLogindForOneSuspend) {
    StartBusAndLogind();
    EXPECT_EQ(host_.SetSystemPowerState(TRUE, TRUE), TRUE);
    EXPECT_EQ(RecordAfter(1), "Suspend false\n");
}

TEST_F(PowerActionsTest, OnlyShutDownAndSuspendReachLogind) {
    StartBusAndLogind();
    EXPECT_EQ(host_.ExitWindowsEx(EWX_LOGOFF, 0), FALSE);       // no logind action stands for it
    EXPECT_EQ(host_.SetSystemPowerState(FALSE, TRUE), FALSE);  // hibernation is never asked for
    EXPECT_EQ(host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0), TRUE);
    EXPECT_EQ(RecordAfter(1), "PowerOff false\n");
}

TEST_F(PowerActionsTest, EveryTickOverTheLimitAsksAgain) {
    StartBusAndLogind();
    // Ticks lie apart: each one finds the previous request answered.
    for (int tick = 0; tick < 3; ++tick) {
        host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
        ASSERT_TRUE(SettledWithin(PowerAction::PowerOff, 10000));
    }
    EXPECT_EQ(RecordAfter(3), "PowerOff false\nPowerOff false\nPowerOff false\n");
}

TEST_F(PowerActionsTest, ReturnsAtOnceWhileLogindIsSlowToReply) {
    StartBusAndLogind(5.0);
    QElapsedTimer t;
    t.start();
    host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
    host_.SetSystemPowerState(TRUE, TRUE);
    EXPECT_LT(t.elapsed(), 1000 * TimeFactor());
    EXPECT_EQ(RecordAfter(2), "PowerOff false\nSuspend false\n");
}

TEST_F(PowerActionsTest, NoBusAtAllReturnsAtOnceAndABusStartedLaterIsReached) {
    QElapsedTimer t;
    t.start();
    host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0);
    host_.SetSystemPowerState(TRUE, TRUE);
    EXPECT_LT(t.elapsed(), 1000 * TimeFactor());
    ASSERT_TRUE(SettledWithin(PowerAction::PowerOff, 5000)) << "a refused connection kept its worker";
    ASSERT_TRUE(SettledWithin(PowerAction::Suspend, 5000));

    // A failed connection is not kept: once the bus is there, it is used.
    StartBusAndLogind();
    EXPECT_EQ(host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0), TRUE);
    EXPECT_EQ(RecordAfter(1), "PowerOff false\n");
}

// A "bus" that takes the connection and never says a word: the calls return
// at once, the event loop runs on, and asking on every tick keeps one
// request per action under way, not one per tick.
TEST_F(PowerActionsTest, MuteBusNeitherBlocksNorPilesUpRequests) {
    ::unlink(gBusSocket.c_str());
    const int mute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(mute, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, gBusSocket.c_str(), sizeof where.sun_path - 1);
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&where), sizeof where), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(mute, 64), 0);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);

    std::vector<int> accepted;
    qint64 slowest = 0;
    QElapsedTimer run;
    run.start();
    // A while of calls, and on a busy machine as long as it takes the timer
    // to tick often enough to tell a running event loop from a stalled one.
    while (run.elapsed() < 600 || (ticks < 20 && run.elapsed() < 10000 * TimeFactor())) {
        QElapsedTimer call;
        call.start();
        EXPECT_EQ(host_.ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0), TRUE);
        EXPECT_EQ(host_.SetSystemPowerState(TRUE, TRUE), TRUE);
        slowest = std::max(slowest, call.elapsed());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int fd; (fd = ::accept4(mute, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) accepted.push_back(fd);
    }
    timer.stop();
    EXPECT_LT(slowest, 200 * TimeFactor()) << "a power request waited for the mute bus";
    EXPECT_GE(ticks, 20) << "the event loop stalled while the bus said nothing";
    // One worker sends the requests in turn: the suspend waits behind the
    // shutdown, and no call adds a connection while they are pending.
    EXPECT_EQ(accepted.size(), 1u) << "connections to the mute bus";
    EXPECT_TRUE(PowerActionPending(PowerAction::PowerOff));
    EXPECT_TRUE(PowerActionPending(PowerAction::Suspend));

    // The bus hangs up: the workers end and the next request goes out anew.
    for (int fd : accepted) ::close(fd);
    ::close(mute);
    ::unlink(gBusSocket.c_str());
    EXPECT_TRUE(SettledWithin(PowerAction::PowerOff, 5000));
    EXPECT_TRUE(SettledWithin(PowerAction::Suspend, 5000));
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything could reach for the system bus: never the machine's own.
    TempDir busDir;
    gBusSocket = busDir.File("system_bus_socket");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + gBusSocket).c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
