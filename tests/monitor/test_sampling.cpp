// SPDX-License-Identifier: GPL-2.0-or-later
// One sampling tick: the reading, its text, the limit check and the tray picture.
#include <QLocale>
#include <climits>
#include <filesystem>

#include "MonitorTestBed.h"
#include "SettingsHive.h"
#include "RecordingPortSpace.h"
#include "sensor/CpuSensor.h"
#include "sensor/SimulatedBoard.h"

namespace {

constexpr WORD SMBUS_BASE = 0x5000;
constexpr WORD SMBHSTDAT1 = 6;

// A sensor that sends bits 6..0 of its second byte set, which carry nothing.
class NoisyLowBits : public PortSpace {
public:
    explicit NoisyLowBits(PortSpace& inner) : inner_(inner) {}
    BYTE InByte(WORD port) override {
        const BYTE value = inner_.InByte(port);
        return noisy && port == SMBUS_BASE + SMBHSTDAT1 ? value | 0x7F : value;
    }
    DWORD InDword(WORD port) override { return inner_.InDword(port); }
    void OutByte(WORD port, BYTE value) override { inner_.OutByte(port, value); }
    void OutDword(WORD port, DWORD value) override { inner_.OutDword(port, value); }
    std::string Describe() const override { return "noisy " + inner_.Describe(); }
    bool noisy = false;

private:
    PortSpace& inner_;
};

// The SMBus host at device 7, the LM75 at address index 0, limit 60 °C,
// nothing armed, window hidden.
const std::vector<std::string> SENSOR_HIVE = SettingsHive(
    SettingsValues({{"xPosition", 100}, {"yPosition", 100}, {"CTempLimit", 60}, {"DeviceNumber", 7}, {"BusAddress", 0}}));

// The monitor started on a sensor with the hive above, ticked by hand.
class SamplingBed : public MonitorTest {
protected:
    void Start(SensorBus& sensor) {
        home.WriteHive(SENSOR_HIVE);
        Create(sensor);
        host.Clear();
    }

    TMonitor& m() { return *Monitor; }

    // One timer event; returns the window's text afterwards.
    std::string Tick() {
        m().Timer1Timer(m().Timer1);
        return m().Panel1->Caption();
    }

    // The icon handle of the last tray picture change, 0 if none was made.
    HICON LastPicture() const {
        for (auto it = host.notifyRecords.rbegin(); it != host.notifyRecords.rend(); ++it)
            if (it->uFlags == NIF_ICON) return it->hIcon;
        return HICON{};
    }
};

class SamplingTest : public SamplingBed {
protected:
    SamplingTest() {
        Start(sensor);
        ports.Clear();
    }

    SimulatedBoard board;
    NoisyLowBits noisy{board};
    RecordingPortSpace ports{noisy};
    PortSensorBus sensor{ports};
};

// The processor's own sensor, presented as the LM75 at 48h of a PIIX4 at 7.
class ProcessorSensorSampling : public SamplingBed {
protected:
    ProcessorSensorSampling() {
        WriteWholeFile(file, "45000\n");
        Start(*bus);
    }

    TempDir dir;
    const std::string file = dir.File("temp1_input");
    const std::unique_ptr<SensorBus> bus = MakeCpuSensorBus({file, "test sensor"});
};

TEST_F(SamplingTest, WorkedExamples) {
    struct Row {
        long milliCelsius;
        bool noisy;
        int tempAdjust;
        const char* text;
    };
    const Row rows[] = {
        {45500, false, 0, "45.5C / 113.9F"},         // 2D80h
        {45500, true, 0, "45.5C / 113.9F"},          // 2DFFh
        {59500, false, 0, "59.5C / 139.1F"},         // 3B80h
        {60000, false, 0, "60.0C / 140.0F [Err]"},   // 3C00h
        {40000, false, 22, "62.0C / 143.6F [Err]"},  // 2800h
        {46000, false, 8, "54.0C / 129.2F"},         // 2E00h
        {-500, false, 0, "-0.5C / 31.1F"},           // FF80h
        {-25000, false, 0, "-25.0C / -13.0F"},       // E700h
        {127000, false, 0, "N/A"},                   // 7F00h: the failure word, whatever the sensor meant
        {127000, false, -100, "N/A"},
    };
    ASSERT_EQ(m().SMBusBase, SMBUS_BASE);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        board.SetMilliCelsius(row.milliCelsius);
        noisy.noisy = row.noisy;
        m().TempAdjust = row.tempAdjust;
        EXPECT_EQ(Tick(), row.text);
    }
}

TEST_F(SamplingTest, NoHostGivesNotAvailableWithoutTouchingAnything) {
    m().SMBusBase = 0xFFFE;
    m().TempError = true;
    EXPECT_EQ(Tick(), "N/A");
    EXPECT_TRUE(ports.Accesses().empty());
    EXPECT_TRUE(host.Calls().empty()) << host.Calls().front();
    EXPECT_TRUE(m().TempError);
}

TEST_F(SamplingTest, LimitCheckChoosesThePictureInTheSameTick) {
    struct Row {
        bool shown;
        long milliCelsius;
        const char* text;
        bool error;
        TImage* TMonitor::*picture;
    };
    // In order: each tick starts from the state the row before left.
    const Row rows[] = {
        {false, 60000, "60.0C / 140.0F [Err]", true, &TMonitor::ClosedAlarmPicture},
        {false, 59500, "59.5C / 139.1F", false, &TMonitor::ClosedPicture},
        {true, 61000, "61.0C / 141.8F [Err]", true, &TMonitor::OpenAlarmPicture},
        {true, 20000, "20.0C / 68.0F", false, &TMonitor::OpenPicture},
        {true, 20000, "20.0C / 68.0F", false, &TMonitor::OpenPicture},  // set again, though unchanged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.shown && !m().Visible()) m().Show();
        board.SetMilliCelsius(row.milliCelsius);
        host.Clear();
        host.notifyRecords.clear();
        EXPECT_EQ(Tick(), row.text);
        EXPECT_EQ(m().TempError, row.error);
        ASSERT_EQ(host.CallsOf("Shell_NotifyIconA").size(), 1u);
        EXPECT_EQ(host.CallsOf("Shell_NotifyIconA").front().rfind("Shell_NotifyIconA(NIM_MODIFY", 0), 0u);
        EXPECT_EQ(LastPicture(), (m().*row.picture)->IconHandle());
    }
}

TEST_F(SamplingTest, FailedReadingKeepsTheAlarmAndItsPicture) {
    board.SetMilliCelsius(70000);
    EXPECT_EQ(Tick(), "70.0C / 158.0F [Err]");
    ASSERT_TRUE(m().TempError);

    m().BusAddress = 1;  // nothing answers at 0x49: the transaction fails
    host.Clear();
    EXPECT_EQ(Tick(), "N/A");
    EXPECT_TRUE(m().TempError);
    EXPECT_TRUE(host.CallsOf("Shell_NotifyIconA").empty());

    // The first good reading below the limit clears both.
    m().BusAddress = 0;
    board.SetMilliCelsius(30000);
    host.notifyRecords.clear();
    EXPECT_EQ(Tick(), "30.0C / 86.0F");
    EXPECT_FALSE(m().TempError);
    EXPECT_EQ(LastPicture(), m().ClosedPicture->IconHandle());
}

// A reading lost with its file is "N/A" and never an alarm.
TEST_F(ProcessorSensorSampling, WhoseFileFailsShowsNotAvailableWithoutAlarm) {
    ASSERT_EQ(bus->GetSMBusBase(m().DeviceNumber), m().SMBusBase);
    EXPECT_EQ(Tick(), "45.0C / 113.0F");

    std::filesystem::remove(file);
    host.Clear();
    EXPECT_EQ(Tick(), "N/A");
    EXPECT_FALSE(m().TempError);
    EXPECT_TRUE(host.CallsOf("Shell_NotifyIconA").empty());
    WriteWholeFile(file, "garbage\n");
    EXPECT_EQ(Tick(), "N/A");
    EXPECT_FALSE(m().TempError);

    WriteWholeFile(file, "65000\n");
    EXPECT_EQ(Tick(), "65.0C / 149.0F [Err]");
    EXPECT_TRUE(m().TempError);
}

TEST_F(SamplingTest, UsesTheUsersDecimalSeparator) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    board.SetMilliCelsius(45500);
    const std::string text = Tick();
    QLocale::setDefault(previous);
    EXPECT_EQ(text, "45,5C / 113,9F");
}

TEST_F(SamplingTest, HostileSettingsStayDefined) {
    struct Row {
        int busAddress;
        int tempAdjust;
        int limit;
        const char* text;  // the whole text, or its start when huge
        bool whole;
    };
    const Row rows[] = {
        // The address byte keeps its low eight bits: 128 * 2 + 0x91 is 0x191.
        {128, 0, 60, "45.5C / 113.9F", true},
        {INT_MAX, 0, 60, "N/A", true},  // 0x8F: address 0x47, where nothing answers
        {INT_MIN, 0, 60, "45.5C / 113.9F", true},
        {0, INT_MAX, 60, "2.147484E9C / ", false},
        {0, INT_MIN, 60, "-2.147484E9C / ", false},
        {0, 0, INT_MIN, "45.5C / 113.9F [Err]", true},
        {0, 0, INT_MAX, "45.5C / 113.9F", true},
    };
    board.SetMilliCelsius(45500);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        m().BusAddress = row.busAddress;
        m().TempAdjust = row.tempAdjust;
        m().CTempLimit = row.limit;
        const std::string text = Tick();
        if (row.whole) {
            EXPECT_EQ(text, row.text);
        } else {
            EXPECT_EQ(text.rfind(row.text, 0), 0u) << text;
        }
        EXPECT_EQ(text.find("[Err]") != std::string::npos, m().TempError && text != "N/A");
    }
}

}  // namespace
