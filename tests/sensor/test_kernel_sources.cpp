// SPDX-License-Identifier: GPL-2.0-or-later
// The sources the kernel offers: the processor's own sensor, the PIIX4's
// SMBus through the kernel's adapter or a hwmon driver, and the choice among
// them and the ports, each on a fake sysfs tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "FakeSysfs.h"
#include "TestSupport.h"
#include "sensor/CpuSensor.h"
#include "sensor/KernelSmbus.h"
#include "sensor/Lm75Binding.h"
#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"
#include "sensor/SimulatedBoard.h"
#include "sensor/TemperatureWord.h"

namespace {

// The LM75's address 48h shifted left one bit with the read bit set: 0x48 << 1 | 1 = 0x91, the
// byte the program hands to ReadSMBusWord.
constexpr BYTE kLm75At48 = 0x91;  // address byte with the read bit

// Turns a register word into the program's display text so expectations read as temperatures; the
// failure word becomes "N/A" instead of being decoded as a reading, and 0x2D80 gives "45.5C /
// 113.9F".
std::string Text(WORD word) { return word == SMBUS_READ_FAILED ? "N/A" : TemperatureText(CelsiusOf(word, 0), '.'); }

// --- which processor sensor ------------------------------------------------------

struct CpuCase {
    // Names the instantiated test through the lambda at the end of the suite and through PrintTo.
    const char* name;
    // Builds the tree; returns the file expected to be chosen (empty: none).
    std::function<std::string(const FakeSysfs&)> build;
    // Expected description of the chosen sensor; checked only when build returns a file.
    const char* description;
};

// gtest picks this overload by argument lookup, so a failing case prints its name rather than the
// bytes of a struct holding a std::function.
void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

class CpuSensorChoice : public testing::TestWithParam<CpuCase> {};

TEST_P(CpuSensorChoice, TakesTheFirstInOrder) {
    FakeSysfs sys;
    // The tree is built before FindCpuSensor runs, so the search sees every file the case wrote.
    const std::string expected = GetParam().build(sys);
    const auto sensor = FindCpuSensor();
    if (expected.empty()) {
        // gtest streams the message only in the failure branch, so sensor->file is read only when
        // a sensor was wrongly found, and the message shows which one.
        EXPECT_FALSE(sensor.has_value()) << sensor->file;
        return;
    }
    // ASSERT ends the test on an empty result so the dereferences below never run on nothing.
    ASSERT_TRUE(sensor.has_value());
    EXPECT_EQ(sensor->file, expected);
    EXPECT_EQ(sensor->description, GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CpuSensorChoice,
    testing::Values(
        CpuCase{"CoretempPackageZeroAmongSeveralPackages",
                [](const FakeSysfs& s) {
                    // A thermal zone named like a sensor, present so the case shows coretemp wins
                    // over it.
                    s.Input(s.Hwmon(0, "acpitz"), 1, "", "30000");
                    // Package 1 first in number order, and a package 0 at hwmon10,
                    // which sorts before hwmon2 by name.
                    const std::string p1 = s.Hwmon(2, "coretemp");
                    // Package 1 lies at the lower hwmon number, so a search that took the first
                    // coretemp package found would choose it; the expected file is package 0's.
                    s.Input(p1, 1, "Package id 1", "50000");
                    const std::string p0 = s.Hwmon(10, "coretemp");
                    s.Input(p0, 2, "Core 0", "41000");
                    // The returned path is package 0's temp1_input; the Core 0 input written just
                    // before at temp2 must lose to it.
                    return s.Input(p0, 1, "Package id 0", "45000");
                },
                "coretemp Package id 0"},
        CpuCase{"CoretempWithoutPackageGivesWayToTheZone",
                [](const FakeSysfs& s) {
                    // A coretemp without any package label does not count, so the search goes on
                    // to thermal zones.
                    s.Input(s.Hwmon(0, "coretemp"), 2, "Core 0", "41000");
                    s.ThermalZone(0, "acpitz", "30000");
                    // x86_pkg_temp is expected although acpitz holds the lower zone number.
                    return s.ThermalZone(1, "x86_pkg_temp", "44000");
                },
                "thermal zone thermal_zone1 (x86_pkg_temp)"},
        CpuCase{"K10tempTdieBeforeTctl",
                [](const FakeSysfs& s) {
                    const std::string h = s.Hwmon(1, "k10temp");
                    s.Input(h, 1, "Tctl", "70000");
                    // Tdie is chosen even though Tctl is temp1 and comes first in file order.
                    return s.Input(h, 2, "Tdie", "43000");
                },
                "k10temp Tdie"},
        CpuCase{"K10tempTctlAlone",
                [](const FakeSysfs& s) {
                    const std::string h = s.Hwmon(1, "k10temp");
                    s.Input(h, 3, "Tccd1", "40000");
                    // Without a Tdie, Tctl is taken over a Tccd input numbered after it.
                    return s.Input(h, 1, "Tctl", "43000");
                },
                "k10temp Tctl"},
        CpuCase{"ZenpowerBeforeCpuThermal",
                [](const FakeSysfs& s) {
                    s.Input(s.Hwmon(0, "cpu_thermal"), 1, "", "50000");
                    // zenpower at hwmon1 wins over cpu_thermal at hwmon0: the order of kinds
                    // outranks the hwmon number.
                    return s.Input(s.Hwmon(1, "zenpower"), 1, "Tdie", "43000");
                },
                "zenpower Tdie"},
        CpuCase{"CpuThermalTakesTemp1",
                [](const FakeSysfs& s) {
                    s.ThermalZone(0, "x86_pkg_temp", "44000");
                    // A cpu_thermal hwmon is preferred to an x86_pkg_temp thermal zone.
                    return s.Input(s.Hwmon(3, "cpu_thermal"), 1, "", "51000");
                },
                "cpu_thermal"},
        CpuCase{"AcpitzOnly", [](const FakeSysfs& s) { return s.ThermalZone(4, "acpitz", "27800"); },
                "thermal zone thermal_zone4 (acpitz)"},
        CpuCase{"LabelWhoseInputIsGone",
                [](const FakeSysfs& s) {
                    // Only the label file exists; a label alone is not a sensor, so the acpitz
                    // zone is chosen.
                    s.Write(s.Hwmon(0, "coretemp") + "/temp1_label", "Package id 0\n");
                    return s.ThermalZone(0, "acpitz", "27800");
                },
                "thermal zone thermal_zone0 (acpitz)"},
        CpuCase{"None",
                [](const FakeSysfs& s) {
                    // Neither a drive's nor a radio's sensor counts as the processor's; the empty
                    // string asks for no sensor at all.
                    s.Input(s.Hwmon(0, "nvme"), 1, "Composite", "35000");
                    s.ThermalZone(0, "iwlwifi_1", "40000");
                    return std::string();
                },
                ""}),
    [](const testing::TestParamInfo<CpuCase>& info) { return std::string(info.param.name); });

// --- the processor sensor as the program's hardware ---------------------------------

class CpuSensorAsLm75 : public testing::Test {
protected:
    void SetUp() override {
        // 45500 millidegrees sets the first expected read to 0x2D80.
        file_ = sys_.Input(sys_.Hwmon(0, "coretemp"), 1, "Package id 0", "45500");
        const auto sensor = FindCpuSensor();
        ASSERT_TRUE(sensor.has_value());
        // The fixture fails at setup if the tree yields no sensor, so no test below runs with a
        // null bus_.
        bus_ = MakeCpuSensorBus(*sensor);
    }
    // Asks for the base every time, as the program does, rather than caching 0x5000.
    WORD Read() { return bus_->ReadSMBusWord(bus_->GetSMBusBase(7), kLm75At48); }

    // The fake tree lives as long as the fixture, so file_ stays valid for each step.
    FakeSysfs sys_;
    std::string file_;
    std::unique_ptr<SensorBus> bus_;
};

TEST_F(CpuSensorAsLm75, IsAPiix4AtSevenWithAnLm75At48) {
    std::string why;
    EXPECT_TRUE(bus_->Open(&why)) << why;
    EXPECT_EQ(bus_->GetSMBusBase(7), 0x5000);
    // Only device 7 answers; 0, 6, 8 and 31 are neighbours and bounds that must give no host.
    for (int device : {0, 1, 6, 8, 31}) EXPECT_EQ(bus_->GetSMBusBase(device), SMBUS_NO_HOST) << device;
    // 45500 becomes 0x2D80: the high byte 0x2D is 45 degrees and the low byte's top bit adds the
    // half degree.
    EXPECT_EQ(bus_->ReadSMBusWord(0x5000, kLm75At48), 0x2D80);
    // 0x93 is address 49h with the read bit; only 48h holds the sensor.
    EXPECT_EQ(bus_->ReadSMBusWord(0x5000, 0x93), SMBUS_READ_FAILED);  // nothing at 49h
    EXPECT_NE(bus_->Describe().find(file_), std::string::npos) << bus_->Describe();
}

TEST_F(CpuSensorAsLm75, FollowsTheFileAndFailsWithoutAReading) {
    struct Step {
        const char* content;  // nullptr: the file is gone
        const char* text;
    };
    const Step steps[] = {
        {"45500\n", "45.5C / 113.9F"}, {"45999\n", "45.5C / 113.9F"}, {"-5000\n", "-5.0C / 23.0F"},
        {nullptr, "N/A"},               {"61000\n", "61.0C / 141.8F"}, {"garbage\n", "N/A"},
        {"", "N/A"},                    {"131000\n", "127.5C / 261.5F"}, {"-200000\n", "-128.0C / -198.4F"},
        {"70000\n", "70.0C / 158.0F"},
    };
    for (const Step& step : steps) {
        if (step.content)
            WriteFileAtomically(file_, step.content);
        else
            std::filesystem::remove(file_);
        // Each step's raw content is printed on failure, with "(gone)" for the removed file.
        EXPECT_EQ(Text(Read()), step.text) << (step.content ? step.content : "(gone)");
    }
}

TEST(CpuSensorFromAFile, AnUnreadableFileIsNoReading) {
    FakeSysfs sys;
    // Writing a file under dir creates the folder that the bus is then pointed at.
    sys.Write("dir/temp", "");
    auto bus = MakeCpuSensorBus({sys.Path("dir"), "a folder"});  // read() fails on a folder
    // Reading the folder yields no number, so the word must be the failure word, not a temperature
    // of zero.
    EXPECT_EQ(bus->ReadSMBusWord(bus->GetSMBusBase(7), kLm75At48), SMBUS_READ_FAILED);
}

// The processor's sensor answers directly what the simulated board answered
// when the sensor was presented on one (a PIIX4 at 7 with its host at 0x5000,
// an LM75 at 48h reading the file, failing where the file gives no number):
// the probe of every device number, each file content, and every read
// address byte at bases around the host's.
class CpuSensorAsTheBoardWas : public testing::Test {
protected:
    CpuSensorAsTheBoardWas() {
        // The file must hold a reading before the simulated board is built from its path.
        WriteFileAtomically(file_, "45500\n");
        SimBoardConfig config;
        config.temperatureFile = file_;
        // Asks the simulated board to fail a read where the file gives no number, the behaviour
        // the direct bus must match.
        config.unreadableFileFails = true;
        // The board answers through the port-level bus so both objects take the same GetSMBusBase
        // and ReadSMBusWord calls.
        board_ = std::make_unique<PortSensorBus>(std::make_unique<SimulatedBoard>(config));
    }

    // Members start in declaration order: sys_ before file_ takes a path from it, and file_ before
    // direct_ is built on that path.
    FakeSysfs sys_;
    const std::string file_ = sys_.Path("temp1_input");
    const std::unique_ptr<SensorBus> direct_ = MakeCpuSensorBus({file_, "test sensor"});
    std::unique_ptr<SensorBus> board_;
};

TEST_F(CpuSensorAsTheBoardWas, ProbeAnswersAsTheBoardDid) {
    // -25, 39, 71 and INT_MIN + 7 all have 7 in their low five bits (-25 & 31 is 7); -1, INT_MIN
    // and INT_MAX test the other extremes.
    std::vector<int> devices{-1, -25, 39, 71, INT_MIN, INT_MAX, INT_MIN + 7};
    for (int device = 0; device < 64; ++device) devices.push_back(device);
    for (int device : devices) EXPECT_EQ(direct_->GetSMBusBase(device), board_->GetSMBusBase(device)) << device;
    // Device 39 shares device 7's low five bits and is asserted to answer 0x5000, the same host.
    EXPECT_EQ(direct_->GetSMBusBase(39), 0x5000);
    // -1 has all five low bits set, 31, and gives no host.
    EXPECT_EQ(direct_->GetSMBusBase(-1), SMBUS_NO_HOST);
}

TEST_F(CpuSensorAsTheBoardWas, EveryFileContentReadsAsTheBoardReadIt) {
    // Contents sit at the edges of parsing and range: around the half-degree steps at 500 and
    // -500, around the 127.5 and -128 limits, beyond 64-bit range, with padding, signs, decimals,
    // exponents, hex and trailing text.
    const char* const contents[] = {
        "45500\n", "45999", "46000", "0", "-1", "-499", "-500", "-501", "-999", "-1000", "499", "500",
        "127000", "127499", "127500", "127999", "128000", "131000", "-127500", "-128000", "-128001", "-128500",
        "-129000", "-200000", "99999999999999999999", "-99999999999999999999", " 45000 \n", "\t-5000\n",
        "+5000", "4.5", "1e3", "0x10", "12abc", "abc", "", " ", "\n", "absent", "absent\n", "61000\n\n",
        "000000000000000000000000000000000000000000000000000000000000045",   // 63 characters: still a reading
        "0000000000000000000000000000000000000000000000000000000000000045",  // 64: longer than any reading
        nullptr,                                                            // the file is gone
        "30000",
    };
    for (const char* content : contents) {
        if (content)
            WriteFileAtomically(file_, content);
        else
            std::filesystem::remove(file_);
        const std::string what = content ? "\"" + std::string(content) + "\"" : "(gone)";
        // Only agreement with the board is tested here; the quoted content is printed for each
        // mismatch.
        EXPECT_EQ(direct_->ReadSMBusWord(0x5000, kLm75At48), board_->ReadSMBusWord(0x5000, kLm75At48)) << what;
    }
}

TEST_F(CpuSensorAsTheBoardWas, AnswersOnlyItsBaseAndAddressAsTheBoardDid) {
    // Fixed far bases plus every base from 0x4FF0 to 0x5010, 33 of them, 37 in all.
    std::vector<WORD> bases{0x0000, 0x0700, 0x6000, 0xFFFF};
    for (WORD base = 0x4FF0; base <= 0x5010; ++base) bases.push_back(base);
    // Every address byte with the read bit: the program and the probe form no other.
    for (WORD base : bases)
        for (int address = 0x01; address <= 0xFF; address += 2)
            ASSERT_EQ(direct_->ReadSMBusWord(base, static_cast<BYTE>(address)),
                      board_->ReadSMBusWord(base, static_cast<BYTE>(address)))
                << "base 0x" << std::hex << base << ", address byte 0x" << address;
    // Pins the answer itself, so both buses cannot agree on a wrong word.
    EXPECT_EQ(direct_->ReadSMBusWord(0x5000, kLm75At48), 0x2D80);
}

// --- the kernel's SMBus ---------------------------------------------------------------

TEST(KernelWords, AdapterNameGivesTheBase) {
    const std::pair<const char*, std::optional<WORD>> cases[] = {
        {"SMBus PIIX4 adapter at 0700", 0x0700},
        {"SMBus PIIX4 adapter at b100", 0xB100},
        {"SMBus PIIX4 adapter port 0 at 0b00", 0x0B00},
        {"SMBus PIIX4 adapter at ", std::nullopt},
        {"SMBus PIIX4 adapter at 07g0", std::nullopt},
        {"SMBus PIIX4 adapter at 10000", std::nullopt},
        {"SMBus I801 adapter", std::nullopt},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(BaseOfAdapterName(name), base) << name;
}

TEST(KernelWords, SmbusWordIsTurnedToTheSensorsByteOrder) {
    // The kernel gives the byte received first in the low half.
    const std::pair<unsigned, WORD> cases[] = {
        {0xFF00, 0x00FF}, {0x802D, 0x2D80}, {0x00FB, 0xFB00}, {0x807F, 0x7F80}, {0x0000, 0x0000},
    };
    for (const auto& [kernel, word] : cases) EXPECT_EQ(WordOfKernelSmbusWord(kernel), word) << std::hex << kernel;
}

TEST(KernelWords, HwmonInputIsTheRegisterTheChipWouldHold) {
    const std::pair<std::optional<std::string>, WORD> cases[] = {
        {"45500", 0x2D80},   {"45499", 0x2D00},   {"500", 0x0080},       {"0", 0x0000},
        {"-500", 0xFF80},    {"-501", 0xFF00},    {"-55000", 0xC900},    {"127500", 0x7F80},
        {"128000", 0x7F80},  {"-128000", 0x8000}, {"-999999", 0x8000},   {"99999999999999999999", 0x7F80},
        {std::nullopt, SMBUS_READ_FAILED},        {"", SMBUS_READ_FAILED}, {"45.5", SMBUS_READ_FAILED},
        {"warm", SMBUS_READ_FAILED},
    };
    for (const auto& [text, word] : cases)
        EXPECT_EQ(WordOfHwmonInput(text), word) << (text ? *text : "(none)");
}

class KernelSmbus : public testing::Test {
protected:
    void SetUp() override {
        // Device 1 carries the kernel's driver and its adapter i2c-0 at base 0x0700; the other two
        // PIIX4s test that only driven functions with adapters are lent.
        function_ = sys_.Piix4(1, "piix4_smbus");
        adapter_ = sys_.Adapter(function_, 0, "SMBus PIIX4 adapter at 0700");
        sys_.Piix4(9, "");  // another PIIX4, not the kernel's
        sys_.Adapter(sys_.Piix4(12, "piix4_smbus"), 3, "SMBus PIIX4 adapter at 0b00");
    }
    FakeSysfs sys_;
    std::string function_;
    std::string adapter_;
};

TEST_F(KernelSmbus, FindsTheAdapterOfEachKernelOwnedPiix4) {
    const auto functions = FindPiix4Functions();
    // Three functions in device order: 1, 9 and 12, whatever their drivers.
    ASSERT_EQ(functions.size(), 3u);
    // Device 1 is named 0000:00:01.3, the SMBus function of that device.
    EXPECT_EQ(functions[0].name, "0000:00:01.3");
    EXPECT_EQ(functions[0].driver, "piix4_smbus");
    EXPECT_EQ(functions[1].driver, "");
    const auto adapter = FindAdapterOf(functions[0]);
    ASSERT_TRUE(adapter.has_value());
    EXPECT_EQ(adapter->number, 0);
    EXPECT_EQ(adapter->base, 0x0700);

    KernelSmbusBus bus;
    // Each device maps to its own adapter's base: 1 to 0x0700, 12 to 0x0B00.
    EXPECT_EQ(bus.GetSMBusBase(1), 0x0700);
    EXPECT_EQ(bus.GetSMBusBase(12), 0x0B00);
    EXPECT_EQ(bus.GetSMBusBase(9), SMBUS_NO_HOST);  // its registers are not the kernel's to lend
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_NE(bus.Describe().find("i2c-0"), std::string::npos) << bus.Describe();
}

TEST_F(KernelSmbus, ReadsTheHwmonDriverBoundAtTheAddress) {
    // 0x97 below is the client's 4Bh shifted left with the read bit: 0x4B << 1 | 1.
    const std::string input = sys_.ClientHwmon(adapter_, 0, 0x4B, "500");
    KernelSmbusBus bus;
    const WORD base = bus.GetSMBusBase(1);
    EXPECT_EQ(Text(bus.ReadSMBusWord(base, 0x97)), "0.5C / 32.9F");
    KernelSmbusBus fresh;  // a base kept from before, never asked for here
    // A fresh bus accepts 0x0700 without GetSMBusBase having been called on it first.
    EXPECT_EQ(Text(fresh.ReadSMBusWord(0x0700, 0x97)), "0.5C / 32.9F");
    WriteFileAtomically(input, "-12500\n");
    // The file is read again on each call, so the rewritten -12500 shows at once.
    EXPECT_EQ(Text(bus.ReadSMBusWord(base, 0x97)), "-12.5C / 9.5F");
    WriteFileAtomically(input, "garbage\n");
    EXPECT_EQ(bus.ReadSMBusWord(base, 0x97), SMBUS_READ_FAILED);
    std::filesystem::remove(input);
    EXPECT_EQ(bus.ReadSMBusWord(base, 0x97), SMBUS_READ_FAILED);
    // A base it never gave out is no host of the kernel's.
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x97), SMBUS_READ_FAILED);
}

TEST_F(KernelSmbus, OpeningNeedsTheDeviceNode) {
    {
        KernelSmbusBus bus;
        std::string why;
        // Without the device node Open fails and its reason names the expected path under the fake
        // root and the module to load.
        EXPECT_FALSE(bus.Open(&why));
        EXPECT_NE(why.find(sys_.Path("dev/i2c-0")), std::string::npos) << why;
        EXPECT_NE(why.find("modprobe i2c-dev"), std::string::npos) << why;
    }
    // A plain file stands where the node should be, enough for Open to succeed.
    sys_.Write("dev/i2c-0", "");
    KernelSmbusBus bus;
    std::string why;
    EXPECT_TRUE(bus.Open(&why)) << why;
    // Not an adapter: the transaction fails rather than inventing a word.
    EXPECT_EQ(bus.ReadSMBusWord(bus.GetSMBusBase(1), kLm75At48), SMBUS_READ_FAILED);
}

// A user with no access to the device node reads the lm75 driver's file: the
// bus opens without the node wherever a driver is bound at an LM75 address,
// and the node is never reached through a link.
TEST_F(KernelSmbus, OpeningNeedsNoNodeWhereADriverIsBoundAndNeverFollowsALink) {
    struct Case {
        const char* name;
        // Address of the hwmon client to create; 0x50 lies just outside the LM75 range 48h to 4Fh.
        int hwmonAt;       // 0: none
        const char* node;  // "file", "link" or "none"
        bool opens;
    };
    const Case cases[] = {
        {"lm75 at 4Bh, no node", 0x4B, "none", true},
        {"a hwmon driver outside 48h-4Fh, no node", 0x50, "none", false},
        {"no driver, the node a link to a file", 0, "link", false},
        {"lm75 at 48h, the node a link", 0x48, "link", true},
    };
    for (const Case& c : cases) {
        FakeSysfs sys;
        // Each case builds its own tree, so one case's client or link cannot reach the next.
        const std::string adapter = sys.Adapter(sys.Piix4(1, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700");
        if (c.hwmonAt) sys.ClientHwmon(adapter, 0, c.hwmonAt, "41500");
        if (std::string(c.node) == "link") {
            sys.Write("elsewhere", "");
            std::filesystem::create_directories(sys.Path("dev"));
            // The node is a symbolic link to an ordinary file; the case where nothing else opens
            // the bus must fail.
            std::filesystem::create_symlink(sys.Path("elsewhere"), sys.Path("dev/i2c-0"));
        }
        KernelSmbusBus bus;
        std::string why;
        EXPECT_EQ(bus.Open(&why), c.opens) << c.name << ": " << why;
        // Only the lm75 at 4Bh is read back: 41500 gives 41.5C.
        if (c.hwmonAt == 0x4B) {
            EXPECT_EQ(Text(bus.ReadSMBusWord(0x0700, 0x97)), "41.5C / 106.7F") << c.name;
        }
    }
}

TEST(KernelSmbusWithoutAdapter, OpeningSaysNoPiix4IsTheKernels) {
    FakeSysfs sys;
    // A PIIX4 with no driver, so none is driven by the kernel and Open must refuse.
    sys.Piix4(7, "");
    KernelSmbusBus bus;
    std::string why;
    EXPECT_FALSE(bus.Open(&why));
    EXPECT_NE(why.find("no PIIX4 SMBus host driven by the kernel"), std::string::npos) << why;
}

// --- binding lm75 through new_device ------------------------------------------------

class Lm75Bind : public testing::Test {
protected:
    void SetUp() override {
        folder_ = sys_.Adapter(sys_.Piix4(1, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700");
        // Empty files stand in the adapter folder so what the binder writes can be read back.
        sys_.Write(folder_ + "/new_device", "");
        sys_.Write(folder_ + "/delete_device", "");
        // Takes the adapter of the single PIIX4 the fixture built.
        adapter_ = *FindAdapterOf(FindPiix4Functions().front());
    }
    // Reads back the whole of what Bind wrote into one of the adapter's files.
    std::string Written(const std::string& file) const { return ReadWholeFile(sys_.Path(folder_ + "/" + file)); }
    FakeSysfs sys_;
    std::string folder_;
    KernelAdapter adapter_;
};

TEST_F(Lm75Bind, AnAddressWithAClientIsTheKernels) {
    // No client folder at 4Bh yet, so the address is free.
    EXPECT_FALSE(ClientAt(adapter_, 0x4B));
    sys_.ClientHwmon(folder_, 0, 0x4B, "500");
    EXPECT_TRUE(ClientAt(adapter_, 0x4B));
    // A client at 4Bh says nothing of 4Ah.
    EXPECT_FALSE(ClientAt(adapter_, 0x4A));
}

TEST_F(Lm75Bind, BoundWhenTheDriverTakesTheNewDevice) {
    Lm75Binder binder(adapter_);
    ASSERT_TRUE(binder.MayBind());
    // The fake tree has no kernel, so the client the kernel would create for the line is made
    // ahead of the call.
    sys_.BoundClient(folder_, 0, 0x4B, "lm75");  // what the kernel makes of the line
    std::string why;
    EXPECT_EQ(binder.Bind(0x4B, &why), Lm75BindResult::Bound) << why;
    // The line written is the driver name and the address in lowercase hex.
    EXPECT_EQ(Written("new_device"), "lm75 0x4b\n");
    // A bound device is kept: nothing is written to delete_device.
    EXPECT_EQ(Written("delete_device"), "");
}

// Without lm75 loaded the device would stay driverless and keep the address
// busy for i2c-dev: it is removed again, and the reason says what to load.
TEST_F(Lm75Bind, ADeviceNoDriverTakesIsRemovedAgain) {
    Lm75Binder binder(adapter_);
    std::string why;
    // No client appears at 49h, so Bind reports NoDriver after writing the device.
    EXPECT_EQ(binder.Bind(0x49, &why), Lm75BindResult::NoDriver);
    EXPECT_EQ(Written("new_device"), "lm75 0x49\n");
    // The same address goes to delete_device, freeing it for i2c-dev.
    EXPECT_EQ(Written("delete_device"), "0x49\n");
    EXPECT_NE(why.find("modprobe lm75"), std::string::npos) << why;

    sys_.BoundClient(folder_, 0, 0x4A, "at24");  // another driver took it: not ours
    Lm75Binder again(adapter_);
    // A client bound to at24 is not the lm75 driver, so this counts as NoDriver too.
    EXPECT_EQ(again.Bind(0x4A, &why), Lm75BindResult::NoDriver);
}

TEST_F(Lm75Bind, MayNotBindWithoutTheAdaptersOwnWritableFile) {
    // Without new_device there is nothing to bind through.
    std::filesystem::remove(sys_.Path(folder_ + "/new_device"));
    EXPECT_FALSE(Lm75Binder(adapter_).MayBind());

    sys_.Write("elsewhere", "kept\n");
    std::filesystem::create_symlink(sys_.Path("elsewhere"), sys_.Path(folder_ + "/new_device"));
    // A link in new_device's place is refused and its target is left as it was.
    EXPECT_FALSE(Lm75Binder(adapter_).MayBind());
    EXPECT_EQ(ReadWholeFile(sys_.Path("elsewhere")), "kept\n");

    if (::geteuid() == 0) return;  // root writes a read-only file all the same
    std::filesystem::remove(sys_.Path(folder_ + "/new_device"));
    sys_.Write(folder_ + "/new_device", "");
    // Owner read only: MayBind checks that the file can be written, not just that it exists.
    std::filesystem::permissions(sys_.Path(folder_ + "/new_device"), std::filesystem::perms::owner_read);
    EXPECT_FALSE(Lm75Binder(adapter_).MayBind());
}

// --- the choice -------------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    // Handed to ParseSensorSetting as the environment's value; nullptr means the setting is
    // absent.
    const char* setting;  // nullptr: unset
    std::function<void(const FakeSysfs&)> build;
    SensorSourceKind kind;
    // Checked as a substring of choice.why, only for Unavailable cases.
    const char* why;  // a part of the reason, for Unavailable
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class SourceChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SourceChoice, FollowsTheMachineAndTheSetting) {
    FakeSysfs sys;
    GetParam().build(sys);
    // ParseSensorSetting is given no error output, so the test checks only the choice that follows
    // from the setting.
    SensorChoice choice = ChooseSensorSource(ParseSensorSetting(GetParam().setting, nullptr));
    EXPECT_EQ(choice.kind, GetParam().kind) << choice.why;
    // Even an unavailable choice carries a bus, so callers never test for null.
    ASSERT_NE(choice.bus, nullptr);
    if (GetParam().kind != SensorSourceKind::Unavailable) return;
    EXPECT_NE(choice.why.find(GetParam().why), std::string::npos) << choice.why;
    // The start-up gate fails with the same reason, and nothing reads.
    std::string why;
    EXPECT_FALSE(choice.bus->Open(&why));
    // The reason given by Open is exactly the reason of the choice.
    EXPECT_EQ(why, choice.why);
    EXPECT_EQ(choice.bus->GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(choice.bus->ReadSMBusWord(0x5000, kLm75At48), SMBUS_READ_FAILED);
}

// Device 7 driven by piix4_smbus with adapter i2c-0 at 0x0700.
void KernelPiix4(const FakeSysfs& s) { s.Adapter(s.Piix4(7, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700"); }
// Device 7 with no driver, whose ports nobody else drives.
void BarePiix4(const FakeSysfs& s) { s.Piix4(7, ""); }
void Coretemp(const FakeSysfs& s) { s.Input(s.Hwmon(0, "coretemp"), 1, "Package id 0", "45000"); }
void Nothing(const FakeSysfs&) {}

using K = SensorSourceKind;

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceChoice,
    testing::Values(
        ChoiceCase{"UnsetKernelOwnedPiix4", nullptr,
                   [](const FakeSysfs& s) {
                       KernelPiix4(s);
                       Coretemp(s);
                   },
                   K::Kernel, ""},
        ChoiceCase{"UnsetPiix4WithoutDriver", nullptr,
                   [](const FakeSysfs& s) {
                       BarePiix4(s);
                       Coretemp(s);
                   },
                   K::RawPorts, ""},
        ChoiceCase{"UnsetNoPiix4", nullptr, Coretemp, K::CpuSensor, ""},
        ChoiceCase{"UnsetNothing", nullptr, Nothing, K::Unavailable, "no PIIX4 SMBus host"},
        ChoiceCase{"KernelForced", "kernel", BarePiix4, K::Kernel, ""},
        ChoiceCase{"PortsForced", "ports", BarePiix4, K::RawPorts, ""},
        ChoiceCase{"PortsRefusedBesideTheKernelDriver", "ports", KernelPiix4, K::Unavailable,
                   "the kernel driver piix4_smbus drives the SMBus host of the PIIX4 at 0000:00:07.3"},
        ChoiceCase{"HwmonForcedBesideAPiix4", "hwmon",
                   [](const FakeSysfs& s) {
                       KernelPiix4(s);
                       Coretemp(s);
                   },
                   K::CpuSensor, ""},
        ChoiceCase{"HwmonForcedWithoutSensor", "hwmon", KernelPiix4, K::Unavailable,
                   "no processor temperature sensor"},
        ChoiceCase{"HwmonFile", "hwmon:/run/any-file", Nothing, K::CpuSensor, ""},
        ChoiceCase{"HwmonWithoutFile", "hwmon:", Nothing, K::Unavailable, "hwmon: needs the path"},
        ChoiceCase{"Sim", "sim:piix4=9", KernelPiix4, K::PortSpace, ""},
        ChoiceCase{"QTest", "qtest:/run/none.sock", Coretemp, K::PortSpace, ""}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(SourceChoiceReads, TheKernelAndTheProcessorSensorGiveTheirWords) {
    FakeSysfs sys;
    KernelPiix4(sys);
    // The folder KernelPiix4 built for device 7's adapter i2c-0; a client at 48h reading 61000.
    sys.ClientHwmon("sys/bus/pci/devices/0000:00:07.3/i2c-0", 0, 0x48, "61000");
    SensorChoice kernel = ChooseSensorSource(ParseSensorSetting(nullptr, nullptr));
    ASSERT_EQ(kernel.kind, SensorSourceKind::Kernel);
    // 61000 reads through the kernel source as 61.0C, via device 7's base and address byte 0x91.
    EXPECT_EQ(Text(kernel.bus->ReadSMBusWord(kernel.bus->GetSMBusBase(7), kLm75At48)), "61.0C / 141.8F");

    const std::string file = sys.Path("mdeg");
    WriteFileAtomically(file, "38500\n");
    // An explicit hwmon: path is read directly: 38500 gives 38.5C.
    SensorChoice fromFile = ChooseSensorSource(ParseSensorSetting(("hwmon:" + file).c_str(), nullptr));
    EXPECT_EQ(Text(fromFile.bus->ReadSMBusWord(fromFile.bus->GetSMBusBase(7), kLm75At48)), "38.5C / 101.3F");
}

}  // namespace
