// SPDX-License-Identifier: GPL-2.0-or-later
// What every monitor and dialog test stands on: offscreen widgets (the test
// mains in tests/monitor and tests/dialogs start Qt), a fresh
// $XDG_CONFIG_HOME (so a test has its own registry hive, autostart folder and
// instance marker), the recording Win32 host, and the application and the
// monitor made as WinMain makes them. MonitorTest adds a sensor bus with no
// sensor behind it for the tests that hand the monitor none of their own.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "monitor/uMonitor.h"
#include "RecordingHost.h"
#include "sensor/SensorSource.h"

// Makes every file write of this process fail, as a full disk would, also
// for root.
class ScopedNoFileGrowth {
public:
    ScopedNoFileGrowth() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~ScopedNoFileGrowth() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

class MonitorTestBed {
public:
    MonitorTestBed();
    ~MonitorTestBed();
    MonitorTestBed(const MonitorTestBed&) = delete;
    MonitorTestBed& operator=(const MonitorTestBed&) = delete;

    // The application as WinMain makes it, made anew: the last one frees the
    // forms it owns with itself.
    TApplication& NewApplication();
    // The monitor as WinMain makes it: constructed, then FormCreate; it
    // reads sensor (not owned).
    TMonitor& CreateMonitor(SensorBus& sensor);

    ScopedConfigHome home;
    RecordingHost host;
    ScopedWin32Host hostScope{host};
    std::optional<TApplication> app;
};

class MonitorTest : public ::testing::Test, public MonitorTestBed {
protected:
    // The forms go before noSensor, which they read.
    ~MonitorTest() override;

    // The monitor as WinMain makes it, by default on noSensor.
    TMonitor& Create(SensorBus& sensor) { return CreateMonitor(sensor); }
    TMonitor& Create() { return Create(noSensor); }
    // The monitor constructed only: FormCreate has not run.
    TMonitor& Construct();

    // Calls recorded since the last Clear(), with a name starting with one of prefixes.
    std::vector<std::string> CallsOf(std::initializer_list<const char*> prefixes) const;

    UnavailableSensorBus noSensor{"no sensor in this test"};
};
