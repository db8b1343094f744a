// SPDX-License-Identifier: GPL-2.0-or-later
// The platform family and the driver gate, through the recording host and the
// real Linux host.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/linux/LinuxCoreHost.h"
#include "RecordingHost.h"
#include "sensor/SMBus.h"
#include "sensor/PortHelperBus.h"
#include "sensor/SensorSource.h"

namespace {

struct FamilyCase {
    DWORD platformId;
    bool nt;
    bool win9x;
};

class PlatformFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(PlatformFamily, AsksTheSystemAfreshAtEveryCall) {
    RecordingHost host;
    host.platformId = GetParam().platformId;
    ScopedWin32Host scope(host);

    EXPECT_EQ(IsWinNT(), GetParam().nt);
    EXPECT_EQ(IsWin9x(), GetParam().win9x);
    EXPECT_EQ(IsWinNT(), GetParam().nt);
    EXPECT_EQ(host.Calls(), std::vector<std::string>(3, "GetVersionExA(148)"));
}

INSTANTIATE_TEST_SUITE_P(Families, PlatformFamily,
                         testing::Values(FamilyCase{VER_PLATFORM_WIN32_NT, true, false},
                                         FamilyCase{VER_PLATFORM_WIN32_WINDOWS, false, true},
                                         FamilyCase{VER_PLATFORM_WIN32s, false, false}));

TEST(PlatformFamily, FollowsAChangeBetweenCalls) {
    RecordingHost host;
    ScopedWin32Host scope(host);
    host.platformId = VER_PLATFORM_WIN32_NT;
    EXPECT_TRUE(IsWinNT());
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_FALSE(IsWinNT());
    EXPECT_TRUE(IsWin9x());
}

constexpr const char* kOpenGiveIO = "CreateFileA(\"\\\\.\\giveio\", 0x80000000, 0x0, 3, 0x80)";

TEST(DriverGate, OpensTheDriverAndClosesItAtOnce) {
    RecordingHost host;
    ScopedWin32Host scope(host);
    EXPECT_TRUE(IsGiveIOReady());
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{kOpenGiveIO, "CloseHandle(0x1004)"}));
}

TEST(DriverGate, MissingDriverIsNotClosed) {
    RecordingHost host;
    host.giveIOPresent = false;
    ScopedWin32Host scope(host);
    EXPECT_FALSE(IsGiveIOReady());
    EXPECT_EQ(host.Calls(), std::vector<std::string>{kOpenGiveIO});
}

// The port helper itself, as the real ports are reached, handed to the host
// as the program's main hands it its bus.
TEST(DriverGateOnLinux, RefusedWithoutPortAccess) {
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the gate would really grant port access";
    PortHelperBus helper(CALIDOR_PORT_HELPER);
    LinuxCoreHost host(helper);
    ScopedWin32Host scope(host);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IsGiveIOReady());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no port access: iopl"), std::string::npos) << said;
}

// A bus that answers the opening as told and counts how often it was asked.
class GateBus : public SensorBus {
public:
    WORD GetSMBusBase(int) override { return SMBUS_NO_HOST; }
    WORD ReadSMBusWord(WORD, BYTE) override { return SMBUS_READ_FAILED; }
    bool Open(std::string* why) override {
        ++opened;
        if (!opens) *why = "the test's bus refuses";
        return opens;
    }
    std::string Describe() const override { return "the test's bus"; }
    bool opens = true;
    int opened = 0;
};

// The driver is the bus the host was made with: each opening asks it once,
// its refusal is said on stderr; a host made without one has no driver.
TEST(DriverGateOnLinux, OpensTheBusTheHostWasMadeWith) {
    GateBus bus;
    LinuxCoreHost host(bus);
    ScopedWin32Host scope(host);
    EXPECT_TRUE(IsGiveIOReady());
    EXPECT_EQ(bus.opened, 1);
    bus.opens = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IsGiveIOReady());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bus.opened, 2);
    EXPECT_NE(said.find("the test's bus refuses"), std::string::npos) << said;

    LinuxCoreHost driverless;
    ScopedWin32Host noDriver(driverless);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IsGiveIOReady());
    const std::string none = testing::internal::GetCapturedStderr();
    EXPECT_NE(none.find("no way to the sensor"), std::string::npos) << none;
    EXPECT_EQ(bus.opened, 2);
}

TEST(DriverGateOnLinux, SimulatedPortsNeedNoGrant) {
    ScopedEnvironment ports("CALIDOR_PORTS", "sim");
    const auto bus = MakeSensorBus(SensorSettingFromEnvironment());
    LinuxCoreHost host(*bus);
    ScopedWin32Host scope(host);
    EXPECT_TRUE(IsGiveIOReady());
}

}  // namespace
