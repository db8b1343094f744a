// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated board as the sensor code sees it: the unchanged probe and read
// transaction against the PCI, SMBus host and LM75 models.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "TestSupport.h"
#include "RecordingPortSpace.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "sensor/SimulatedBoard.h"

namespace {

constexpr BYTE kLm75At48 = 0x91;

SimBoardConfig Config(const std::string& options) {
    SimBoardConfig config;
    std::string why;
    EXPECT_TRUE(ParseSimBoardSetting(options, nullptr, &config, &why)) << why;
    return config;
}

TEST(SimulatedBoard, ProbeFindsEachPiix4AndNothingElse) {
    SimulatedBoard board(Config("piix4=7+9,base=0x5000+0x6000,other=3"));
    PortSensorBus bus(board);
    for (int device = 0; device < 32; ++device) {
        const WORD expected = device == 7 ? 0x5000 : device == 9 ? 0x6000 : SMBUS_NO_HOST;
        EXPECT_EQ(bus.GetSMBusBase(device), expected) << "device " << device;
    }
    EXPECT_EQ(board.ConfigAddress() & 0x80000000u, 0u);  // left disabled
}

TEST(SimulatedBoard, BaseRegisterReadsWithItsIoBitAndFollowsAMove) {
    SimulatedBoard board;
    PortSensorBus bus(board);
    board.OutDword(0xCF8, 0x80003B90);
    EXPECT_EQ(board.InDword(0xCFC), 0x5001u);
    board.OutDword(0xCFC, 0x7000);  // the firmware moves the host
    EXPECT_EQ(board.InDword(0xCFC), 0x7001u);
    EXPECT_EQ(bus.GetSMBusBase(7), 0x7000);
    board.SetMilliCelsius(25500);
    EXPECT_EQ(bus.ReadSMBusWord(0x7000, kLm75At48), 0x1980);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), SMBUS_READ_FAILED);  // nothing decodes the old block
}

TEST(SimulatedBoard, HostIsBusyForOnePollThenDone) {
    SimulatedBoard board;
    RecordingPortSpace recorder(board);
    PortSensorBus bus(recorder);
    board.SetMilliCelsius(45500);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), 0x2D80);
    const auto& record = recorder.Accesses();
    EXPECT_EQ(std::count(record.begin(), record.end(), "inb 0x5000"), 2);
    Piix4SmbusHost& host = board.Piix4At(7)->Host();
    EXPECT_EQ(host.Register(Piix4SmbusHost::SMBHSTSTS), Piix4SmbusHost::SMBHSTSTS_INTR);
    // Status bits clear when written with ones; the next transaction does that.
    recorder.OutByte(0x5000, 0xFF);
    EXPECT_EQ(host.Register(Piix4SmbusHost::SMBHSTSTS), 0);
}

TEST(SimulatedBoard, NoDeviceAtTheAddressIsADeviceError) {
    SimulatedBoard board;
    PortSensorBus bus(board);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x93), SMBUS_READ_FAILED);
    EXPECT_EQ(board.Piix4At(7)->Host().Register(Piix4SmbusHost::SMBHSTSTS), Piix4SmbusHost::SMBHSTSTS_DEV_ERR);
}

TEST(SimulatedBoard, SeveralSensorsAnswerAtTheirAddresses) {
    SimulatedBoard board(Config("lm75=0x48+0x4f,mdeg=-500"));
    PortSensorBus bus(board);
    for (int index = 0; index < 8; ++index) {
        const WORD expected = index == 0 || index == 7 ? 0xFF80 : SMBUS_READ_FAILED;
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, static_cast<BYTE>(0x91 + 2 * index)), expected) << "index " << index;
    }
}

struct HostModeCase {
    const char* option;
    BYTE finalStatus;
};

class HostThatNeverSucceeds : public testing::TestWithParam<HostModeCase> {};

TEST_P(HostThatNeverSucceeds, IsPolledToTheLimit) {
    SimulatedBoard board(Config(std::string("host=") + GetParam().option));
    RecordingPortSpace recorder(board);
    PortSensorBus bus(recorder);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), SMBUS_READ_FAILED);
    const auto& record = recorder.Accesses();
    EXPECT_EQ(std::count(record.begin(), record.end(), "inb 0x5000"), 65536);
    EXPECT_EQ(std::count(record.begin(), record.end(), "inb 0x5005"), 0);
    EXPECT_EQ(board.Piix4At(7)->Host().Register(Piix4SmbusHost::SMBHSTSTS), GetParam().finalStatus);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostThatNeverSucceeds,
                         testing::Values(HostModeCase{"stuck", Piix4SmbusHost::SMBHSTSTS_HOST_BUSY},
                                         HostModeCase{"bit3", Piix4SmbusHost::SMBHSTSTS_BUS_ERR},
                                         HostModeCase{"bit4", Piix4SmbusHost::SMBHSTSTS_FAILED}));

// The temperature file as another process writes it, and the word the next
// transaction reads.
TEST(SimulatedBoard, TemperatureFileIsReadAtEveryTransaction) {
    TempDir dir;
    const std::string file = dir.File("temp");
    SimulatedBoard board(Config("temp=" + file));
    PortSensorBus bus(board);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), 0x2800);  // no file yet: the fixed 40.0

    struct Step {
        const char* contents;  // nullptr: the file is removed
        WORD word;
    };
    const Step steps[] = {
        {"45500\n", 0x2D80},
        {"45999", 0x2D80},
        {"46000", 0x2E00},  // down to the half degree
        {"-250", 0xFF80},
        {"-500", 0xFF80},
        {"-501", 0xFF00},  // down, also below zero
        {"0", 0x0000},
        {"125000", 0x7D00},
        {"127999", 0x7F80},  // the register's top
        {"500000", 0x7F80},
        {"-55000", 0xC900},
        {"-999999", 0x8000},               // saturated
        {"99999999999999999999", 0x7F80},  // far out of range
        {"25000", 0x1900},
        {"", 0x1900},
        {"garbage", 0x1900},  // no reading: the last stays
        {"25.5", 0x1900},
        {"-", 0x1900},
        {nullptr, 0x1900},
        {"  -1000 \n", 0xFF00},
    };
    for (const Step& step : steps) {
        if (step.contents)
            WriteFileAtomically(file, step.contents);
        else
            std::filesystem::remove(file);
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), step.word) << (step.contents ? step.contents : "(removed)");
    }
}

TEST(SimulatedBoard, UnreadableTemperatureFileKeepsTheLastValue) {
    TempDir dir;
    const std::string file = dir.File("temp");
    WriteFileAtomically(file, "30000");
    SimulatedBoard board(Config("temp=" + file));
    PortSensorBus bus(board);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), 0x1E00);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // opens, but reads fail
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), 0x1E00);
}

// "absent" takes the sensor off the bus at run time: the host sees nobody
// acknowledge, as a PIIX4 does, until the file holds a number again. Neither
// a missing nor a garbage file brings it back, nor takes it away.
TEST(SimulatedBoard, AbsentWordTakesTheSensorOffTheBusUntilANumberReturns) {
    TempDir dir;
    const std::string file = dir.File("temp");
    SimulatedBoard board(Config("temp=" + file));
    PortSensorBus bus(board);
    struct Step {
        const char* contents;  // nullptr: the file is removed
        WORD word;
        BYTE status;  // the host's status after the transaction
    };
    const Step steps[] = {
        {"30000", 0x1E00, Piix4SmbusHost::SMBHSTSTS_INTR},
        {"absent\n", SMBUS_READ_FAILED, Piix4SmbusHost::SMBHSTSTS_DEV_ERR},
        {"garbage", SMBUS_READ_FAILED, Piix4SmbusHost::SMBHSTSTS_DEV_ERR},
        {nullptr, SMBUS_READ_FAILED, Piix4SmbusHost::SMBHSTSTS_DEV_ERR},
        {"31000", 0x1F00, Piix4SmbusHost::SMBHSTSTS_INTR},
        {"garbage", 0x1F00, Piix4SmbusHost::SMBHSTSTS_INTR},
        {" absent ", SMBUS_READ_FAILED, Piix4SmbusHost::SMBHSTSTS_DEV_ERR},
        {"absently", SMBUS_READ_FAILED, Piix4SmbusHost::SMBHSTSTS_DEV_ERR},  // not the word: no change
        {"-1000", 0xFF00, Piix4SmbusHost::SMBHSTSTS_INTR},
    };
    for (const Step& step : steps) {
        if (step.contents)
            WriteFileAtomically(file, step.contents);
        else
            std::filesystem::remove(file);
        const char* what = step.contents ? step.contents : "(removed)";
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, kLm75At48), step.word) << what;
        EXPECT_EQ(board.Piix4At(7)->Host().Register(Piix4SmbusHost::SMBHSTSTS), step.status) << what;
    }
}

}  // namespace
