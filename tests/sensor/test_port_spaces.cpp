// SPDX-License-Identifier: GPL-2.0-or-later
// Choosing the port space from CALIDOR_PORTS, and the spaces that stand in
// when the chosen one cannot be had.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rawports/PortGrant.h"
#include "rawports/DirectPortSpace.h"
#include "sensor/PortSpaceSetting.h"
#include "sensor/SensorSetting.h"
#include "sensor/QTestPortSpace.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "sensor/SimulatedBoard.h"

namespace {

// Options are separated by commas, and several values for one option are joined with '+'. Numbers
// may be decimal or 0x hex, as in piix4=7+9+12 and base=0x5000+0x6000.
TEST(SimBoardSetting, ReadsEveryOption) {
    SimBoardConfig config;
    std::string why;
    ASSERT_TRUE(
        ParseSimBoardSetting("piix4=7+9+12,base=0x5000+0x6000,lm75=0x48+0x4a,temp=/run/t,mdeg=-1500,"
                             "host=bit4,other=3",
                             nullptr, &config, &why))
        << why;
    EXPECT_EQ(config.piix4Devices, (std::vector<int>{7, 9, 12}));
    EXPECT_EQ(config.SmbusBase(0), 0x5000);
    EXPECT_EQ(config.SmbusBase(1), 0x6000);
    // Only two bases are given, so the third device's base is the last one plus 0x100: 0x6000 +
    // 0x100 = 0x6100.
    EXPECT_EQ(config.SmbusBase(2), 0x6100);  // not given: after the last
    EXPECT_EQ(config.lm75Addresses, (std::vector<BYTE>{0x48, 0x4A}));
    EXPECT_EQ(config.temperatureFile, "/run/t");
    EXPECT_EQ(config.milliCelsius, -1500);
    EXPECT_EQ(config.hostMode, SimHostMode::EndsWithFailed);
    EXPECT_EQ(config.otherDevices, std::vector<int>{3});
}

TEST(SimBoardSetting, PlainSimTakesTheTemperatureFileFromTheEnvironment) {
    SimBoardConfig config;
    std::string why;
    // An empty option text gives the default board: one PIIX4 at device 7, base 0x5000, an LM75 at
    // 0x48 and 40000 millidegrees. The temperature file comes from the second argument.
    ASSERT_TRUE(ParseSimBoardSetting("", "/tmp/sim-temp", &config, &why));
    EXPECT_EQ(config.piix4Devices, std::vector<int>{7});
    EXPECT_EQ(config.SmbusBase(0), 0x5000);
    EXPECT_EQ(config.lm75Addresses, std::vector<BYTE>{0x48});
    EXPECT_EQ(config.temperatureFile, "/tmp/sim-temp");
    EXPECT_EQ(config.milliCelsius, 40000);
}

// Every form of the setting, read once into what it asks for.
TEST(SensorSetting, TellsEachSourceApart) {
    using K = SensorSettingKind;
    struct Case {
        // A null value stands for an unset variable, which means Automatic. An empty string is a
        // different case and is Invalid.
        const char* value;  // nullptr: unset
        K kind;
        const char* path;
    };
    // Matching is exact and case-sensitive: "Kernel", "hwmon0" and "portsx" are Invalid. "hwmon:"
    // with an empty path is still HwmonFile, but "qtest:" with an empty path is Invalid.
    const Case cases[] = {
        {nullptr, K::Automatic, ""},
        {"kernel", K::Kernel, ""},
        {"ports", K::Ports, ""},
        {"hwmon", K::Hwmon, ""},
        {"hwmon:/run/t", K::HwmonFile, "/run/t"},
        {"hwmon:", K::HwmonFile, ""},
        {"qtest:/run/q.sock", K::QTest, "/run/q.sock"},
        {"qtest:", K::Invalid, ""},
        {"sim", K::Sim, ""},
        {"sim:piix4=9", K::Sim, ""},
        {"sim:piix4=32", K::Invalid, ""},
        {"", K::Invalid, ""},
        {"Kernel", K::Invalid, ""},
        {"hwmon0", K::Invalid, ""},
        {"portsx", K::Invalid, ""},
    };
    for (const Case& c : cases) {
        const char* what = c.value ? c.value : "(unset)";
        const SensorSetting setting = ParseSensorSetting(c.value, "/tmp/sim-temp");
        EXPECT_EQ(setting.kind, c.kind) << what;
        EXPECT_EQ(setting.text, c.value ? c.value : "") << what;
        // A path is compared only for valid kinds, because an Invalid setting's path is not part
        // of what the parser promises.
        if (c.kind != K::Invalid) {
            EXPECT_EQ(setting.path, c.path) << what;
        }
        // The why text is filled exactly when the kind is Invalid, and empty for every valid kind.
        EXPECT_EQ(setting.why.empty(), c.kind != K::Invalid) << what << ": " << setting.why;
    }
    // A sim setting carries its parsed board. Since "sim:piix4=9" names no temp option, the
    // temperature file comes from the second argument.
    const SensorSetting sim = ParseSensorSetting("sim:piix4=9", "/tmp/sim-temp");
    EXPECT_EQ(sim.board.piix4Devices, std::vector<int>{9});
    EXPECT_EQ(sim.board.temperatureFile, "/tmp/sim-temp");
    // An unset variable and "ports" both name the real ports, so both lead to the iopl grant.
    // "kernel" does not.
    EXPECT_TRUE(NamesRealPorts(ParseSensorSetting(nullptr, nullptr)));
    EXPECT_TRUE(NamesRealPorts(ParseSensorSetting("ports", nullptr)));
    EXPECT_FALSE(NamesRealPorts(ParseSensorSetting("kernel", nullptr)));
}

class MalformedSetting : public testing::TestWithParam<const char*> {};

TEST_P(MalformedSetting, GivesAbsentHardwareAndSaysWhy) {
    std::string error;
    auto space = MakePortSpace(ParseSensorSetting(GetParam(), nullptr), &error);
    EXPECT_NE(error, "");
    // Every malformed setting gets AbsentPortSpace, which answers as though nothing were on the
    // bus: a 32-bit read at 0xCFC gives 0xFFFFFFFF and a byte read gives 0xFF.
    EXPECT_NE(dynamic_cast<AbsentPortSpace*>(space.get()), nullptr);
    EXPECT_EQ(space->InDword(0xCFC), 0xFFFFFFFFu);
    EXPECT_EQ(space->InByte(0x5000), 0xFF);
}

// Among the refused values, piix4=32 is out of range. base=0x10000 is past the 16-bit port space,
// and base=0xfff0 with two devices would put the second at 0xfff0 + 0x100 = 0x100F0. other=7
// repeats a PIIX4 device.
INSTANTIATE_TEST_SUITE_P(Settings, MalformedSetting,
                         testing::Values("", "SIM", "simulated", "sim:piix4", "sim:piix4=32", "sim:piix4=7x",
                                         "sim:piix4=-1", "sim:lm75=0x47", "sim:lm75=0x50", "sim:base=0x5008",
                                         "sim:base=0", "sim:base=0x10000", "sim:base=0xfff0,piix4=1+2", "sim:host=slow",
                                         "sim:temp=", "sim:mdeg=warm", "sim:colour=red", "sim:piix4=7,other=7",
                                         "qtest:", "qtest", "direct"));

// The report quotes the whole CALIDOR_PORTS value, names the bad option and says absent hardware
// stands in. A space is still returned, so the caller goes on.
TEST(PortSpaceFromEnvironment, NamesTheSettingOnStderr) {
    ScopedEnvironment ports("CALIDOR_PORTS", "sim:host=slow");
    testing::internal::CaptureStderr();
    auto space = MakeReportedPortSpace(SensorSettingFromEnvironment());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("CALIDOR_PORTS=\"sim:host=slow\""), std::string::npos) << message;
    EXPECT_NE(message.find("host=slow"), std::string::npos) << message;
    EXPECT_NE(message.find("absent hardware"), std::string::npos) << message;
    EXPECT_EQ(space->InDword(0xCFC), 0xFFFFFFFFu);
}

// A qtest socket that cannot be reached gives absent hardware rather than another space, so the
// bus finds no SMBus host.
TEST(PortSpaceFromEnvironment, NoFallbackFromAnUnreachableQemu) {
    TempDir dir;
    const std::string setting = "qtest:" + (dir.File("no-qemu.sock"));
    ScopedEnvironment ports("CALIDOR_PORTS", setting.c_str());
    testing::internal::CaptureStderr();
    auto space = MakeReportedPortSpace(SensorSettingFromEnvironment());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("CALIDOR_PORTS=\"" + setting + "\""), std::string::npos) << message;
    EXPECT_NE(dynamic_cast<AbsentPortSpace*>(space.get()), nullptr);
    PortSensorBus bus(*space);
    EXPECT_EQ(bus.GetSMBusBase(1), SMBUS_NO_HOST);
}

TEST(PortSpaceFromEnvironment, SelectsTheSimulatedBoard) {
    TempDir dir;
    // The file holds 33000 millidegrees. The simulated LM75 puts the whole degrees, 33 = 0x21, in
    // the high byte of register 0x91, giving 0x2100.
    WriteFileAtomically(dir.File("t"), "33000");
    ScopedEnvironment ports("CALIDOR_PORTS", "sim:piix4=4");
    ScopedEnvironment temperature("CALIDOR_SIM_TEMP", (dir.File("t")).c_str());
    auto space = MakeReportedPortSpace(SensorSettingFromEnvironment());
    ASSERT_NE(dynamic_cast<SimulatedBoard*>(space.get()), nullptr);
    PortSensorBus bus(*space);
    EXPECT_EQ(bus.GetSMBusBase(4), 0x5000);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2100);
}

// Without the grant the real ports are never touched: an in or out would
// fault and end the test process.
TEST(DirectPortSpace, WithoutTheGrantReadsAllOnesAndWritesNothing) {
    // Where the kernel offers iopl, the space could really reach the ports, so the test runs only
    // where iopl is missing.
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the space would really touch the ports";
    ScopedEnvironment ports("CALIDOR_PORTS", nullptr);
    ScopedEnvironment family("CALIDOR_WINVER", nullptr);  // NT family: the gate, not the space, asks
    DirectPortSpace direct;
    PortSensorBus bus(direct);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    // Under the NT family the space asks for nothing itself, so a refused in or out is silent and
    // leaves the grant unheld.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(PortGrantHeld());
}

TEST(DirectPortSpace, OnWin9xAsksForTheGrantItselfOnce) {
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the space would really touch the ports";
    ScopedEnvironment ports("CALIDOR_PORTS", nullptr);
    ScopedEnvironment family("CALIDOR_WINVER", "win98");
    DirectPortSpace direct;
    PortSensorBus bus(direct);
    testing::internal::CaptureStderr();
    // Two calls are made here, but the grant is asked for only once. The first and last positions
    // of "iopl" in stderr must therefore be the same.
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("iopl"), std::string::npos) << message;
    EXPECT_EQ(message.find("iopl"), message.rfind("iopl")) << "asked more than once: " << message;
}

TEST(PortGrant, SimulatedOrEmulatedPortsNeedNone) {
    SimulatedBoard board;
    PortSensorBus bus(board);
    std::string why;
    // A simulated board needs no grant: Open succeeds with an empty why and no grant is taken.
    EXPECT_TRUE(bus.Open(&why));
    EXPECT_EQ(why, "");
    EXPECT_FALSE(PortGrantHeld());
}

TEST(PortGrant, RefusalSaysHow) {
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the grant would really be taken";
    // Both the unset variable and "ports" choose the real ports, so AcquirePortGrant tries iopl.
    // Its refusal text starts with "iopl: ".
    for (const char* setting : {static_cast<const char*>(nullptr), "ports"}) {  // the real ports, unset or by name
        ScopedEnvironment ports("CALIDOR_PORTS", setting);
        std::string why;
        EXPECT_FALSE(AcquirePortGrant(&why)) << (setting ? setting : "unset");
        EXPECT_TRUE(why.starts_with("iopl: ")) << why;
        EXPECT_FALSE(PortGrantHeld());
    }
}

}  // namespace
