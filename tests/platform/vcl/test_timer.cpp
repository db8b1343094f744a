// SPDX-License-Identifier: GPL-2.0-or-later
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <climits>
#include <thread>

#include "TestTime.h"
#include "VclTest.h"

namespace {

using namespace std::chrono_literals;

class TimerTest : public VclTest {
protected:
    // How long a tick that must come is waited for.
    static int PatienceMs() { return static_cast<int>(std::chrono::milliseconds(Stretched(10s)).count()); }
    // Runs the event loop until a witness timer of the period has ticked n
    // times: a timer of that period that ran would have ticked by then too,
    // however late the loop wakes.
    static void LetTicksPass(int periodMs, int n) {
        QTimer witness;
        witness.setTimerType(Qt::PreciseTimer);
        int witnessed = 0;
        QObject::connect(&witness, &QTimer::timeout, [&] { ++witnessed; });
        witness.start(periodMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed >= n; }, PatienceMs())) << "the witness timer did not tick";
    }
    // The timer's own schedule: how long until the QTimer under it fires.
    static int Remaining(TTimer& timer) {
        QTimer* underneath = timer.findChild<QTimer*>();
        return underneath ? underneath->remainingTime() : -1;
    }
};

TEST_F(TimerTest, StartsEnabledWithTheFrameworkDefaultPeriod) {
    TTimer timer;
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Running());
}

TEST_F(TimerTest, IntervalZeroStopsAndANewIntervalRearms) {
    TTimer timer;
    int count = 0;
    timer.OnTimer = [&](TObject*) { ++count; };
    timer.SetInterval(10);
    // Ticks are waited for, not counted over a fixed time: a busy machine delays them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > 0; }, 10000));

    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    const int stoppedAt = count;
    LetTicksPass(10, 6);
    EXPECT_EQ(count, stoppedAt);

    timer.SetInterval(10);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > stoppedAt; }, 10000));
}

TEST_F(TimerTest, DisablingStopsTicks) {
    TTimer timer;
    int count = 0;
    timer.OnTimer = [&](TObject*) { ++count; };
    timer.SetInterval(10);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
    LetTicksPass(10, 5);
    EXPECT_EQ(count, 0);
}

// Re-assigning the running value must leave the period alone: the tick comes
// when the first assignment said, not a full period after the second. Time
// passes with the event loop asleep, so no tick can re-arm the timer in
// between, and a late wake-up only shortens what is left of the period.
TEST_F(TimerTest, AssigningTheRunningValueDoesNotRestartThePeriod) {
    TTimer timer;
    timer.SetInterval(600);
    std::this_thread::sleep_for(100ms);
    const int before = Remaining(timer);
    ASSERT_GE(before, 0);
    ASSERT_LE(before, 550);
    timer.SetInterval(600);
    EXPECT_LE(Remaining(timer), before) << "the period started again";
}

// A new value starts a full period at once: the tick that was due under the
// old one (overdue when the loop slept long) does not come.
TEST_F(TimerTest, ADifferentValueRestartsThePeriodAtOnce) {
    TTimer timer;
    QElapsedTimer clock;
    qint64 tickAt = -1;
    timer.OnTimer = [&](TObject*) {
        if (tickAt < 0) tickAt = clock.elapsed();
    };
    timer.SetInterval(200);
    std::this_thread::sleep_for(120ms);
    timer.SetInterval(201);
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tickAt >= 0; }, PatienceMs()));
    EXPECT_GE(tickAt, 201 - 5);
}

// QTimer takes an int: a period past INT_MAX must still be armed, not wrap
// to a negative (refused or immediate) interval.
TEST_F(TimerTest, TheFullUnsignedRangeIsArmed) {
    TTimer timer;
    int count = 0;
    timer.OnTimer = [&](TObject*) { ++count; };
    for (DWORD interval : {static_cast<DWORD>(INT_MAX) + 1u, 0xFFFFFFFFu}) {
        timer.SetInterval(interval);
        EXPECT_EQ(timer.Interval(), interval);
        EXPECT_TRUE(timer.Running());
        QTimer* underneath = timer.findChild<QTimer*>();
        ASSERT_NE(underneath, nullptr);
        EXPECT_TRUE(underneath->isActive());
        EXPECT_GT(underneath->remainingTime(), INT_MAX - 1000);
    }
    // A wrapped, negative or zero, interval would fire at the loop's first turns.
    LetTicksPass(1, 5);
    EXPECT_EQ(count, 0);
}

TEST_F(TimerTest, AHandlerRaisingShowsTheBoxAndTheTimerGoesOn) {
    TTimer timer;
    int count = 0;
    timer.OnTimer = [&](TObject*) {
        if (++count == 1) throw Exception("tick failed");
    };
    timer.SetInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > 1; }, 10000));
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("tick failed")});
}

// The box's own loop stands for the real box's: ticks go on beneath it, and
// their errors are said on stderr instead of stacking boxes. Qt fires no
// timer again while its handler runs, so the box must not be shown inside
// the tick.
TEST_F(TimerTest, TicksGoOnUnderTheBoxOfAnErrorRaisedInATick) {
    const qint64 limitMs = std::chrono::milliseconds(Stretched(5s)).count();
    TTimer timer;
    int count = 0;
    int ticksUnderTheBox = 0;
    bool boxUp = false;
    timer.OnTimer = [&](TObject*) {
        ++count;
        if (boxUp) ++ticksUnderTheBox;
        if (count <= 2) throw Exception("tick " + std::to_string(count) + " failed");
    };
    host.whileBoxUp = [&] {
        boxUp = true;
        QElapsedTimer clock;
        clock.start();
        while (ticksUnderTheBox < 5 && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        boxUp = false;
    };
    testing::internal::CaptureStderr();
    timer.SetInterval(10);
    QElapsedTimer clock;
    clock.start();
    while (ticksUnderTheBox < 5 && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GE(ticksUnderTheBox, 5);
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("tick 1 failed")});
    EXPECT_NE(said.find("tick 2 failed"), std::string::npos) << said;
}

}  // namespace
