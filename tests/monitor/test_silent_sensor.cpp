// SPDX-License-Identifier: GPL-2.0-or-later
// A sensor that gives no reading: a search cut short by another process's
// hold on the bus is made again, and a minute of silence is said once, shown
// in the tray and searched for again. The monitor is ticked by hand, so the
// minute is the timer's interval summed over the ticks.
#include "MonitorTestBed.h"
#include "RecordingPortSpace.h"
#include "SettingsHive.h"
#include "sensor/HelperSmbus.h"
#include "sensor/SMBus.h"
#include "sensor/SimulatedBoard.h"

namespace {

// The port helper's bus lock, held or not by another process as the test says.
class SwitchedLock : public BusLock {
public:
    bool Take() override {
        ++takes;
        return !heldByAnother;
    }
    void Give() override {}
    bool heldByAnother = false;
    int takes = 0;
};

// The PIIX4's identification selected at device 7: where every search starts.
const std::string SEARCH_AT_7 = "outl 0xcf8 0x80003b00";

// The helper's bus on the simulated board (PIIX4 at 7, LM75 at 48h, nothing
// at 49h), limit 60 °C, nothing armed, the window hidden.
class SilentSensorTest : public MonitorTest {
protected:
    void Start(int deviceNumber = 7) {
        home.WriteHive(SettingsHive(SettingsValues({{"xPosition", 100},
                                                    {"yPosition", 100},
                                                    {"CTempLimit", 60},
                                                    {"DeviceNumber", deviceNumber},
                                                    {"BusAddress", 0}})));
        Create(bus);
        ClearRecords();
    }

    void ClearRecords() {
        host.Clear();
        host.notifyRecords.clear();
        ports.Clear();
    }

    TMonitor& m() { return *Monitor; }

    std::string Tick() {
        m().Timer1Timer(m().Timer1);
        return m().Panel1->Caption();
    }

    int Searches() const {
        int searches = 0;
        for (const std::string& access : ports.Accesses()) searches += access == SEARCH_AT_7;
        return searches;
    }

    // The tray pictures set since the records were last cleared, in order.
    std::vector<HICON> Pictures() const {
        std::vector<HICON> pictures;
        for (const NOTIFYICONDATAA& record : host.notifyRecords)
            if (record.uFlags == NIF_ICON) pictures.push_back(record.hIcon);
        return pictures;
    }

    HICON Normal() { return m().ClosedPicture->IconHandle(); }
    HICON Alarm() { return m().ClosedAlarmPicture->IconHandle(); }

    SimulatedBoard board;
    RecordingPortSpace ports{board};
    SwitchedLock lock;
    NoKernelDrivers noDrivers;
    HelperSmbus bus{ports, lock, noDrivers};
};

TEST_F(SilentSensorTest, ASearchCutShortByAHeldBusIsMadeAgainUntilTheBusIsFree) {
    lock.heldByAnother = true;
    Start();
    ASSERT_EQ(m().SMBusBase, SMBUS_NO_HOST);
    board.SetMilliCelsius(70000);
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_EQ(Tick(), "N/A");
        EXPECT_EQ(lock.takes, 1 + tick) << "one search a tick while the bus is held";
    }
    EXPECT_FALSE(m().TempError);

    lock.heldByAnother = false;
    EXPECT_EQ(Tick(), "70.0C / 158.0F [Err]");
    EXPECT_EQ(m().SMBusBase, 0x5000u);
    EXPECT_TRUE(m().TempError);
    EXPECT_EQ(Pictures(), std::vector<HICON>{Alarm()});
}

// Where the search found no host, nothing is searched at a tick: no PIIX4
// sits at device 5, and the bus is free.
TEST_F(SilentSensorTest, ASearchThatFoundNoHostIsNotRepeatedAtEachTick) {
    Start(5);
    ASSERT_EQ(m().SMBusBase, SMBUS_NO_HOST);
    const int takes = lock.takes;
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), "N/A");
    EXPECT_EQ(lock.takes, takes);
    EXPECT_TRUE(ports.Accesses().empty());
}

// A minute is the sum of the intervals of the ticks without a reading. The
// first tick to reach it says so on stderr, starts the blinking and searches
// again; every further minute searches again without saying it again; the
// first reading says the sensor is back and the limit check sets the picture.
TEST_F(SilentSensorTest, AMinuteWithoutAReadingIsSaidOnceShownAndSearchedAgain) {
    struct Row {
        DWORD interval;
        int ticksToAMinute;
    };
    const Row rows[] = {{1000, 60}, {7000, 9}, {60000, 1}, {0xFFFFFFFF, 1}};
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interval);
        m().Timer1->SetInterval(row.interval);
        m().BusAddress = 1;  // nothing answers at 49h
        ClearRecords();
        testing::internal::CaptureStderr();
        for (int tick = 1; tick < row.ticksToAMinute; ++tick) ASSERT_EQ(Tick(), "N/A");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(Pictures().empty());
        EXPECT_EQ(Searches(), 0);

        testing::internal::CaptureStderr();
        EXPECT_EQ(Tick(), "N/A");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("calidor: the sensor has given no reading for a minute"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_EQ(Searches(), 1);
        EXPECT_EQ(m().SMBusBase, 0x5000u);
        EXPECT_EQ(Pictures(), std::vector<HICON>{Alarm()});

        // The next minute: the picture alternates at every tick, one more
        // search, nothing more said.
        testing::internal::CaptureStderr();
        for (int tick = 0; tick < row.ticksToAMinute; ++tick) ASSERT_EQ(Tick(), "N/A");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(Searches(), 2);
        const std::vector<HICON> pictures = Pictures();
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(pictures[i], i % 2 == 0 ? Alarm() : Normal()) << "tick " << i;
        EXPECT_EQ(pictures.size(), 1u + row.ticksToAMinute);

        m().BusAddress = 0;
        host.notifyRecords.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Tick(), "40.0C / 104.0F");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "calidor: the sensor gives readings again\n");
        EXPECT_EQ(Pictures(), std::vector<HICON>{Normal()});
    }
}

// A silence cut by one reading starts the minute again.
TEST_F(SilentSensorTest, AReadingStartsTheMinuteAgain) {
    Start();
    m().Timer1->SetInterval(1000);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        m().BusAddress = 1;
        for (int tick = 0; tick < 59; ++tick) ASSERT_EQ(Tick(), "N/A");
        m().BusAddress = 0;
        ASSERT_EQ(Tick(), "40.0C / 104.0F");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Searches(), 0);
}

// Without a sensor chosen, "N/A" is the user's choice: never said, shown or
// searched for.
TEST_F(SilentSensorTest, NoSensorChosenIsNeverSaidNorSearched) {
    Start(-1);
    m().Timer1->SetInterval(60000);
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(Tick(), "N/A");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(host.Calls().empty()) << host.Calls().front();
    EXPECT_TRUE(ports.Accesses().empty());
}

}  // namespace
