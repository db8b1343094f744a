// SPDX-License-Identifier: GPL-2.0-or-later
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <climits>

#include "VclTest.h"

namespace {

class TimerTest : public VclTest {
protected:
    // The clock's reading at the timer's next tick (-1 when none before limit).
    int NextTick(const QElapsedTimer& clock, int limit) {
        const int before = ticks;
        while (clock.elapsed() < limit) {
            QTest::qWait(2);
            if (ticks != before) return static_cast<int>(clock.elapsed());
        }
        return -1;
    }
    int ticks = 0;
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
    QObject::connect(&timer, &TTimer::OnTimer, [&] { ++count; });
    timer.SetInterval(10);
    // Ticks are waited for, not counted over a fixed time: a busy machine delays them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > 0; }, 10000));

    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    const int stoppedAt = count;
    QTest::qWait(60);
    EXPECT_EQ(count, stoppedAt);

    timer.SetInterval(10);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > stoppedAt; }, 10000));
}

TEST_F(TimerTest, DisablingStopsTicks) {
    TTimer timer;
    int count = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&] { ++count; });
    timer.SetInterval(10);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
    QTest::qWait(50);
    EXPECT_EQ(count, 0);
}

// Re-assigning the running value must leave the period alone: the tick comes
// when the first assignment said, not a full period after the second. The
// period is long enough that a tick delayed by a busy machine is still told
// apart from a restarted one.
TEST_F(TimerTest, AssigningTheRunningValueDoesNotRestartThePeriod) {
    TTimer timer;
    QObject::connect(&timer, &TTimer::OnTimer, [this] { ++ticks; });
    QElapsedTimer clock;
    timer.SetInterval(600);
    clock.start();
    QTest::qWait(300);
    timer.SetInterval(600);
    const int reassignedAt = static_cast<int>(clock.elapsed());
    const int tick = NextTick(clock, 10000);
    ASSERT_GT(tick, 0);
    // A restarted period would end 600 ms (a coarse timer: 570 ms) after the second assignment.
    EXPECT_LT(tick, reassignedAt + 540);
}

TEST_F(TimerTest, ADifferentValueRestartsThePeriodAtOnce) {
    TTimer timer;
    QObject::connect(&timer, &TTimer::OnTimer, [this] { ++ticks; });
    QElapsedTimer clock;
    timer.SetInterval(200);
    clock.start();
    QTest::qWait(120);
    timer.SetInterval(201);
    const int tick = NextTick(clock, 10000);
    ASSERT_GT(tick, 0);
    EXPECT_GE(tick, 120 + 201 - 5);
}

// QTimer takes an int: a period past INT_MAX must still be armed, not wrap
// to a negative (refused or immediate) interval.
TEST_F(TimerTest, TheFullUnsignedRangeIsArmed) {
    TTimer timer;
    int count = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&] { ++count; });
    for (DWORD interval : {static_cast<DWORD>(INT_MAX) + 1u, 0xFFFFFFFFu}) {
        timer.SetInterval(interval);
        EXPECT_EQ(timer.Interval(), interval);
        EXPECT_TRUE(timer.Running());
        QTimer* underneath = timer.findChild<QTimer*>();
        ASSERT_NE(underneath, nullptr);
        EXPECT_TRUE(underneath->isActive());
        EXPECT_GT(underneath->remainingTime(), INT_MAX - 1000);
    }
    QTest::qWait(30);
    EXPECT_EQ(count, 0);
}

TEST_F(TimerTest, AHandlerRaisingShowsTheBoxAndTheTimerGoesOn) {
    TTimer timer;
    int count = 0;
    QObject::connect(&timer, &TTimer::OnTimer, [&] {
        if (++count == 1) throw Exception("tick failed");
    });
    timer.SetInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count > 1; }, 10000));
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("tick failed")});
}

// The box's own loop stands for the real box's: ticks go on beneath it, and
// their errors are said on stderr instead of stacking boxes. Qt fires no
// timer again while its handler runs, so the box must not be shown inside
// the tick.
TEST_F(TimerTest, TicksGoOnUnderTheBoxOfAnErrorRaisedInATick) {
    TTimer timer;
    int count = 0;
    int ticksUnderTheBox = 0;
    bool boxUp = false;
    QObject::connect(&timer, &TTimer::OnTimer, [&] {
        ++count;
        if (boxUp) ++ticksUnderTheBox;
        if (count <= 2) throw Exception("tick " + std::to_string(count) + " failed");
    });
    host.whileBoxUp = [&] {
        boxUp = true;
        QElapsedTimer clock;
        clock.start();
        while (ticksUnderTheBox < 5 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        boxUp = false;
    };
    testing::internal::CaptureStderr();
    timer.SetInterval(10);
    QElapsedTimer clock;
    clock.start();
    while (ticksUnderTheBox < 5 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GE(ticksUnderTheBox, 5);
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("tick 1 failed")});
    EXPECT_NE(said.find("tick 2 failed"), std::string::npos) << said;
}

}  // namespace
