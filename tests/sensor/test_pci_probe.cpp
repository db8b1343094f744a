// SPDX-License-Identifier: GPL-2.0-or-later
// GetSMBusBase: the exact configuration-space traffic and the base it reports.
#include <gtest/gtest.h>

#include <climits>

#include "ScriptedPortSpace.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"

namespace {

// The identification dword as PCI configuration register 00h holds it: vendor ID in bits 15..0,
// device ID in bits 31..16.
constexpr DWORD kPiix4PmId = 0x71138086u;

// identification and baseRegister are the two dwords the scripted data port 0xCFC answers, in that
// order; expected is what GetSMBusBase returns.
struct ProbeCase {
    const char* name;
    int device;
    DWORD identification;
    DWORD baseRegister;
    WORD expected;
    std::vector<std::string> accesses;  // without the delays
};

// A function whose identification does not match is read once at register 00h, then deselected by
// rewriting the address with bit 31 clear; its base register is never read.
std::vector<std::string> Absent(const char* open, const char* close) {
    return {std::string("outl 0xcf8 ") + open, "inl 0xcfc", std::string("outl 0xcf8 ") + close};
}

std::vector<std::string> Present(const char* device) {
    // device: the hex digits of bits 15..8, e.g. "3b" for device 7, function 3.
    const std::string d(device);
    // Address is bit 31 | device << 11 | function << 8 | register, so device 7, function 3 gives
    // 0x3b and 0x80003b00; register 90h holds the base, and each read is followed by the same
    // address with bit 31 cleared.
    return {"outl 0xcf8 0x8000" + d + "00", "inl 0xcfc", "outl 0xcf8 0x0000" + d + "00",
            "outl 0xcf8 0x8000" + d + "90", "inl 0xcfc", "outl 0xcf8 0x0000" + d + "90"};
}

// Only the device's low five bits count (33 to 1, -1 to 31 as fb). The base is bits 15..0 with bit
// 0 cleared (0xABCD6001 to 0x6000); a result of 0 reports 0xFFFE.
const ProbeCase kCases[] = {
    {"EmptyDeviceNumber", 7, 0xFFFFFFFFu, 0, 0xFFFE, Absent("0x80003b00", "0x00003b00")},
    {"AnotherChipsFunction", 31, 0x24138086u, 0xEF01, 0xFFFE, Absent("0x8000fb00", "0x0000fb00")},
    {"Piix4WithIoBit", 7, kPiix4PmId, 0x5001, 0x5000, Present("3b")},
    {"Device0", 0, kPiix4PmId, 0x0701, 0x0700, Present("03")},
    {"Device32IsDevice0", 32, kPiix4PmId, 0x0701, 0x0700, Present("03")},
    {"Device33IsDevice1", 33, kPiix4PmId, 0xB101, 0xB100, Present("0b")},
    {"NegativeDeviceKeepsLowBits", -1, kPiix4PmId, 0x5001, 0x5000, Present("fb")},
    {"IntMaxIsDevice31", INT_MAX, kPiix4PmId, 0x5001, 0x5000, Present("fb")},
    {"IntMinIsDevice0", INT_MIN, 0xFFFFFFFFu, 0, 0xFFFE, Absent("0x80000300", "0x00000300")},
    {"BitsAbove15Dropped", 7, kPiix4PmId, 0xABCD6001u, 0x6000, Present("3b")},
    {"BaseRegisterFFFF", 7, kPiix4PmId, 0x0000FFFFu, 0xFFFE, Present("3b")},
    {"BaseRegisterFFFE", 7, kPiix4PmId, 0x0000FFFEu, 0xFFFE, Present("3b")},
    {"BaseWithoutIoBit", 7, kPiix4PmId, 0x5000, 0x5000, Present("3b")},
    // Never set up by the firmware: ports 0..0x0F are the DMA controller's.
    {"BaseRegisterZero", 7, kPiix4PmId, 0x00000000u, 0xFFFE, Present("3b")},
    {"BaseRegisterOnlyIoBit", 7, kPiix4PmId, 0x00000001u, 0xFFFE, Present("3b")},
    {"BaseZeroBelowHighBits", 7, kPiix4PmId, 0xFFFF0001u, 0xFFFE, Present("3b")},
};

class PciProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(PciProbe, WritesAndReadsExactlyTheConfigurationPorts) {
    const ProbeCase& c = GetParam();
    ScriptedPortSpace ports;
    ports.Answer(0xCFC, {c.identification, c.baseRegister});
    RecordingPortSpace recorder(ports);
    PortSensorBus bus(recorder);

    EXPECT_EQ(bus.GetSMBusBase(c.device), c.expected);

    std::string fault;
    // Only port accesses are compared, with delays stripped, and no fault may be reported.
    EXPECT_EQ(WithoutDelays(recorder.Accesses(), &fault), c.accesses);
    EXPECT_EQ(fault, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PciProbe, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

}  // namespace
