// SPDX-License-Identifier: GPL-2.0-or-later
// Loading and saving the settings, and the working values derived from them.

#include <optional>
#include <utility>

#include "MonitorTestBed.h"
#include "SettingsHive.h"
#include "RecordingPortSpace.h"
#include "sensor/SimulatedBoard.h"

namespace {

using Values = HiveValues;

// Every value present and valid; the figures are unlike the defaults so
// that a value left at its default shows.
Values AllValid() {
    // Listed in the order SaveSettings writes them. The path is the nineteenth value, SoundFile1.
    return SettingsValues(
        {
            {"ErrAct1Switch", 1},
            {"ErrAct2Switch", 0},
            {"ErrAct3Switch", 1},
            {"ErrAct4Switch", 0},
            {"HoldErrAct1", 0},
            {"HoldErrAct2", 1},
            {"HoldErrAct3", 0},
            {"HoldErrAct4", 1},
            {"AlwaysOnTop", 1},
            {"MonitorWindowMode", 0},
            {"xPosition", 100},
            {"yPosition", 200},
            {"CTempLimit", 60},
            {"CTempAdj", -3},
            {"CPUType", 2},
            {"DeviceNumber", 7},
            {"BusAddress", 0},
            {"IntervalTime", 500},
        },
        "/usr/share/sounds/alarm.wav");
}

// Replaces the data of every entry with that name, in the hive's text form such as
// "dword:00000002". A name that is not present leaves the values unchanged.
Values With(Values values, const std::string& name, const std::string& data) {
    for (auto& [n, d] : values)
        if (n == name) d = data;
    return values;
}

// Drops every entry with that name, so the load finds the value missing.
Values Without(Values values, const std::string& name) {
    std::erase_if(values, [&](const auto& v) { return v.first == name; });
    return values;
}

std::vector<std::string> HiveLines(const Values& values) { return SettingsHive(values); }

// The nineteen persisted settings; nullopt position: centred on the screen.
struct Settings {
    // DEFAULTS and AllValidSettings fill these fields by position, so their order must stay the
    // same.
    bool act1, act2, act3, act4, hold1, hold2, hold3, hold4, onTop, windowMode;
    std::optional<int> left, top;
    int limit, adj, cpu, device, address;
    DWORD interval;
    std::string sound;
};

// What a load with no key, or a failed load, leaves behind: every flag off and a centred window.
// The limit is 125 and the adjustment 0. CPU type, device and address are all -1, the interval is
// 1000 ms and the sound is empty.
const Settings DEFAULTS{false,        false,        false, false, false, false, false, false, false, false,
                        std::nullopt, std::nullopt, 125,   0,     -1,    -1,    -1,    1000,  ""};

// Mirrors AllValid value for value.
Settings AllValidSettings() {
    return {true,
            false,
            true,
            false,
            false,
            true,
            false,
            true,
            true,
            false,
            100,
            200,
            60,
            -3,
            2,
            7,
            0,
            500,
            "/usr/share/sounds/alarm.wav"};
}

// Starts from AllValidSettings and applies one edit, so each case names only the field it expects
// to differ.
template <class F>
Settings Changed(F change) {
    Settings s = AllValidSettings();
    change(s);
    return s;
}

struct LoadCase {
    const char* name;
    std::optional<Values> hive;  // nullopt: no hive file at all
    Settings expected;
    // Derived, never stored: 0xFFFE when no host is found, 0x5000 for the simulated board.
    DWORD smbusBase;
    int tempAdjust;
};

// A value of the wrong type sends the whole load to DEFAULTS, while a missing value falls back
// alone. CPUType 2 with CTempAdj -3 gives TempAdjust 15, CPUType 0 gives -3 (CTempAdj itself), and
// -1 or 9 give 0. A BusAddress of -1 leaves SMBusBase at 0xFFFE.
const LoadCase LOAD_CASES[] = {
    {"NoKey", std::nullopt, DEFAULTS, 0xFFFE, 0},
    {"AllValid", AllValid(), AllValidSettings(), 0x5000, 15},
    {"SoundFile1Missing", Without(AllValid(), "SoundFile1"), Changed([](Settings& s) { s.sound = ""; }), 0x5000, 15},
    // Twelve values read well before it, and still none of them stands.
    {"CTempLimitStoredAsString", With(AllValid(), "CTempLimit", "\"60\""), DEFAULTS, 0xFFFE, 0},
    // The last value fails: all eighteen read before it fall back too.
    {"SoundFile1NotAString", With(AllValid(), "SoundFile1", "dword:00000001"), DEFAULTS, 0xFFFE, 0},
    {"BooleanStoredAsTwo", With(AllValid(), "ErrAct2Switch", "dword:00000002"),
     Changed([](Settings& s) { s.act2 = true; }), 0x5000, 15},
    // "%SystemRoot%\a.wav" as REG_EXPAND_SZ, with its NUL: read as it is, unexpanded.
    {"ExpandSzSoundFile",
     With(AllValid(), "SoundFile1", "hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,61,2e,77,61,76,00"),
     Changed([](Settings& s) { s.sound = "%SystemRoot%\\a.wav"; }), 0x5000, 15},
    {"DeviceWithoutBusAddress", With(AllValid(), "BusAddress", "dword:ffffffff"),
     Changed([](Settings& s) { s.address = -1; }), 0xFFFE, 15},
    {"Slot1TakesOwnAdjustment", With(AllValid(), "CPUType", "dword:00000000"), Changed([](Settings& s) { s.cpu = 0; }),
     0x5000, -3},
    {"CPUTypeNone", With(AllValid(), "CPUType", "dword:ffffffff"), Changed([](Settings& s) { s.cpu = -1; }), 0x5000, 0},
    {"CPUTypeUnknown", With(AllValid(), "CPUType", "dword:00000009"), Changed([](Settings& s) { s.cpu = 9; }), 0x5000,
     0},
    {"IntervalZeroStopsTheTimer", With(AllValid(), "IntervalTime", "dword:00000000"),
     Changed([](Settings& s) { s.interval = 0; }), 0x5000, 15},
    // The stored pattern is an unsigned period: 49.7 days, not -1.
    {"IntervalIsUnsigned", With(AllValid(), "IntervalTime", "dword:ffffffff"),
     Changed([](Settings& s) { s.interval = 0xFFFFFFFFu; }), 0x5000, 15},
};

// Failure messages name the case.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Takes one LoadCase per instance.
class LoadSettingsTable : public MonitorTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTable, AppliesTheStoredValuesOrAllDefaults) {
    const LoadCase& c = GetParam();
    // Without a hive the load finds no key at all.
    if (c.hive) home.WriteHive(HiveLines(*c.hive));
    SimulatedBoard board;  // a PIIX4 at device 7 with its SMBus at 0x5000
    RecordingPortSpace ports(board);
    PortSensorBus sensor(ports);

    TMonitor& m = Create(sensor);

    const Settings& e = c.expected;
    EXPECT_EQ(m.ErrAct1Switch, e.act1);
    EXPECT_EQ(m.ErrAct2Switch, e.act2);
    EXPECT_EQ(m.ErrAct3Switch, e.act3);
    EXPECT_EQ(m.ErrAct4Switch, e.act4);
    EXPECT_EQ(m.HoldErrAct1, e.hold1);
    EXPECT_EQ(m.HoldErrAct2, e.hold2);
    EXPECT_EQ(m.HoldErrAct3, e.hold3);
    EXPECT_EQ(m.HoldErrAct4, e.hold4);
    EXPECT_EQ(m.AlwaysOnTop, e.onTop);
    EXPECT_EQ(m.MonitorWindowMode, e.windowMode);
    // left and top are either both set or both unset.
    if (e.left) {
        EXPECT_EQ(m.Left(), *e.left);
        EXPECT_EQ(m.Top(), *e.top);
    } else {
        // Centred on the 1024 x 768 screen the recording host reports,
        // halves truncated.
        EXPECT_EQ(m.Left(), (1024 - m.Width()) / 2);
        // For example, a window 201 wide sits at (1024 - 201) / 2 = 411.
        EXPECT_EQ(m.Top(), (768 - m.Height()) / 2);
    }
    EXPECT_EQ(m.CTempLimit, e.limit);
    EXPECT_EQ(m.CTempAdj, e.adj);
    EXPECT_EQ(m.CPUType, e.cpu);
    EXPECT_EQ(m.DeviceNumber, e.device);
    EXPECT_EQ(m.BusAddress, e.address);
    EXPECT_EQ(m.Timer1->Interval(), e.interval);
    // Interval 0 stops the timer. Any other value, 0xFFFFFFFF included, leaves it running.
    EXPECT_EQ(m.Timer1->Running(), e.interval != 0);
    EXPECT_EQ(m.SoundFile1, e.sound);

    EXPECT_EQ(m.SMBusBase, c.smbusBase);
    EXPECT_EQ(m.TempAdjust, c.tempAdjust);
    // The PCI bus is probed only when both the device and the address are set.
    EXPECT_EQ(ports.Accesses().empty(), m.DeviceNumber == -1 || m.BusAddress == -1);
    // A load never writes.
    EXPECT_TRUE(host.CallsOf("RegCreateKeyExA").empty());
    // Create must leave the hive untouched.
    EXPECT_TRUE(host.CallsOf("RegSetValueExA").empty());
}

// Tests are named by the case, e.g. LoadSettingsTable.AppliesTheStoredValuesOrAllDefaults/NoKey.
INSTANTIATE_TEST_SUITE_P(Monitor, LoadSettingsTable, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// x is 0x1388 = 5000 and y is 0xfffffed4 = -300. x is clamped so the right edge ends at 1025, one
// past the screen width, and y is clamped to 0.
TEST_F(MonitorTest, LoadedPositionPassesThePositionFilter) {
    // Far beyond the right edge and above the top: the window opens on screen.
    home.WriteHive(HiveLines(With(With(AllValid(), "xPosition", "dword:00001388"), "yPosition", "dword:fffffed4")));
    TMonitor& m = Create();
    EXPECT_EQ(m.Left(), 1024 + 1 - m.Width());
    EXPECT_EQ(m.Top(), 0);
}

// The stored 2 reads as true and is written back as 1. TempAdjust and LaunchAtStartup are changed
// to show that neither reaches the hive.
TEST_F(MonitorTest, SaveWritesTheNineteenValuesInOrder) {
    // A boolean stored as 2 comes back as 1.
    home.WriteHive(HiveLines(With(AllValid(), "ErrAct2Switch", "dword:00000002")));
    TMonitor& m = Create();
    m.CTempLimit = -55;
    m.SetLeft(300);
    m.Timer1->SetInterval(5000);
    m.TempAdjust = 99;  // derived values are never written
    m.LaunchAtStartup = true;
    host.Clear();

    m.SaveSettings();

    // Each DWORD is written as type 4, size 4. The sound file is type 1 with 28 bytes: its 27
    // characters plus the terminating NUL.
    const std::vector<std::string> expectedWrites = {
        "RegSetValueExA(\"ErrAct1Switch\", 4, 4) = 0", "RegSetValueExA(\"ErrAct2Switch\", 4, 4) = 0",
        "RegSetValueExA(\"ErrAct3Switch\", 4, 4) = 0", "RegSetValueExA(\"ErrAct4Switch\", 4, 4) = 0",
        "RegSetValueExA(\"HoldErrAct1\", 4, 4) = 0",   "RegSetValueExA(\"HoldErrAct2\", 4, 4) = 0",
        "RegSetValueExA(\"HoldErrAct3\", 4, 4) = 0",   "RegSetValueExA(\"HoldErrAct4\", 4, 4) = 0",
        "RegSetValueExA(\"AlwaysOnTop\", 4, 4) = 0",   "RegSetValueExA(\"MonitorWindowMode\", 4, 4) = 0",
        "RegSetValueExA(\"xPosition\", 4, 4) = 0",     "RegSetValueExA(\"yPosition\", 4, 4) = 0",
        "RegSetValueExA(\"CTempLimit\", 4, 4) = 0",    "RegSetValueExA(\"CTempAdj\", 4, 4) = 0",
        "RegSetValueExA(\"CPUType\", 4, 4) = 0",       "RegSetValueExA(\"DeviceNumber\", 4, 4) = 0",
        "RegSetValueExA(\"BusAddress\", 4, 4) = 0",    "RegSetValueExA(\"IntervalTime\", 4, 4) = 0",
        "RegSetValueExA(\"SoundFile1\", 1, 28) = 0",
    };
    EXPECT_EQ(host.CallsOf("RegSetValueExA"), expectedWrites);
    // All writes fall between one create and one close of the settings key.
    const auto calls = CallsOf({"RegCreateKeyExA", "RegSetValueExA", "RegCloseKey"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "RegCreateKeyExA(0x80000001, \"Software\\Vossmere\\Calidor\") = 0");
    EXPECT_EQ(calls.back(), "RegCloseKey() = 0");

    const std::string hive = home.ReadHive();
    // -55 is ffffffc9 as a two's-complement dword, 300 is 12c and 5000 is 1388.
    for (const char* line :
         {"\"ErrAct2Switch\"=dword:00000001", "\"CTempLimit\"=dword:ffffffc9", "\"xPosition\"=dword:0000012c",
          "\"IntervalTime\"=dword:00001388", "\"SoundFile1\"=\"/usr/share/sounds/alarm.wav\""}) {
        EXPECT_NE(hive.find(line), std::string::npos) << line << " in\n" << hive;
    }
    EXPECT_EQ(hive.find("TempAdjust"), std::string::npos);
    EXPECT_EQ(hive.find("LaunchAtStartup"), std::string::npos);
}

// With no hive, the first save writes the defaults plus the one change: 125 is 7d, 1000 is 3e8 and
// -1 is ffffffff.
TEST_F(MonitorTest, FirstSaveCreatesTheKeyWithTheValuesInForce) {
    TMonitor& m = Create();
    m.HoldErrAct3 = true;
    m.SaveSettings();

    const std::string hive = home.ReadHive();
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]"), std::string::npos) << hive;
    for (const char* line :
         {"\"HoldErrAct3\"=dword:00000001", "\"CTempLimit\"=dword:0000007d", "\"CPUType\"=dword:ffffffff",
          "\"DeviceNumber\"=dword:ffffffff", "\"IntervalTime\"=dword:000003e8", "\"SoundFile1\"=\"\""}) {
        EXPECT_NE(hive.find(line), std::string::npos) << line << " in\n" << hive;
    }
}

// Under ScopedNoFileGrowth the save throws ERegistryException, and the hive stays exactly as
// before.
TEST_F(MonitorTest, FailingSaveRaisesAndLeavesTheOldHiveWhole) {
    home.WriteHive(HiveLines(AllValid()));
    TMonitor& m = Create();
    const std::string before = home.ReadHive();
    m.CTempLimit = 90;
    {
        ScopedNoFileGrowth noGrowth;
        EXPECT_THROW(m.SaveSettings(), ERegistryException);
    }
    EXPECT_EQ(home.ReadHive(), before);
    // The accessor let go of the key: the next save goes through.
    m.SaveSettings();
    // 90 is 5a.
    EXPECT_NE(home.ReadHive().find("\"CTempLimit\"=dword:0000005a"), std::string::npos);
}

}  // namespace
