// SPDX-License-Identifier: GPL-2.0-or-later
// The unchanged probe and read transaction against QEMU's own PIIX4: an
// independent model of the hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>

#include "QemuMachine.h"
#include "ScriptedPortSpace.h"
#include "TempFiles.h"
#include "sensor/HelperSmbus.h"
#include "sensor/PortHelperProtocol.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"

namespace {

constexpr WORD kQemuSmbusBase = 0xB100;  // enabled from power-on
constexpr BYTE kAddress48 = 0x91;

TEST(Qemu, Piix4FunctionSitsAtDevice1Only) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu;
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    RecordingPortSpace recorder(*space);
    PortSensorBus bus(recorder);

    for (int device = 0; device < 32; ++device)
        EXPECT_EQ(bus.GetSMBusBase(device), device == 1 ? kQemuSmbusBase : SMBUS_NO_HOST) << "device " << device;

    recorder.Clear();
    bus.GetSMBusBase(1);
    std::string fault;
    EXPECT_EQ(WithoutDelays(recorder.Accesses(), &fault),
              (std::vector<std::string>{"outl 0xcf8 0x80000b00", "inl 0xcfc", "outl 0xcf8 0x00000b00",
                                        "outl 0xcf8 0x80000b90", "inl 0xcfc", "outl 0xcf8 0x00000b90"}));
    EXPECT_EQ(fault, "");
}

TEST(Qemu, ReadWhereNoDeviceSitsFails) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu;
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    RecordingPortSpace recorder(*space);
    PortSensorBus bus(recorder);

    EXPECT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48), SMBUS_READ_FAILED);
    const auto& record = recorder.Accesses();
    EXPECT_EQ(std::count(record.begin(), record.end(), "inb 0xb100"), 2);  // busy, then device error
    EXPECT_EQ(std::count(record.begin(), record.end(), "inb 0xb105"), 0);
}

TEST(Qemu, DdcDeviceAnswersTheReadWord) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu({"i2c-ddc,address=0x48"});
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    PortSensorBus bus(*space);

    EXPECT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48), 0x00FF);
    EXPECT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48 + 2), SMBUS_READ_FAILED);
}

TEST(Qemu, KilledMidRunReadsAsAbsentHardware) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu({"i2c-ddc,address=0x48"});
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    PortSensorBus bus(*space);
    ASSERT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48), 0x00FF);

    qemu.Kill();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.GetSMBusBase(1), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48), SMBUS_READ_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("CALIDOR_PORTS=\"qtest:" + qemu.SocketPath() + "\": connection to QEMU lost"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one message only: " << message;
}

TEST(Qemu, SilentQemuTimesOutInsteadOfHanging) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu;
    // Short, so that a second wait would show; long enough for a healthy
    // QEMU on a busy machine to answer the reads before the stop.
    const auto timeout = Patient(std::chrono::milliseconds(300));
    auto space = qemu.Connect(static_cast<int>(timeout.count()));
    ASSERT_TRUE(space);
    PortSensorBus bus(*space);
    ASSERT_EQ(bus.GetSMBusBase(1), kQemuSmbusBase);

    ::kill(qemu.Pid(), SIGSTOP);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.GetSMBusBase(1), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(kQemuSmbusBase, kAddress48), SMBUS_READ_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, timeout * 3 / 2);  // one timeout, then no waits
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("no answer within " + std::to_string(timeout.count()) + " ms"), std::string::npos)
        << message;
}

// A PIIX4 whose firmware never set up its SMBus (the base register holds only
// its I/O-space bit): no host, and nothing goes near the legacy DMA
// controller's ports.
TEST(Qemu, BaseRegisterLeftAtZeroIsNoHost) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu;
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    space->OutDword(0xCF8, 0x80000B90u);
    space->OutDword(0xCFC, 0x00000001u);
    space->OutDword(0xCF8, 0x80000B90u);
    ASSERT_EQ(space->InDword(0xCFC) & 0xFFFFu, 0x0001u) << "QEMU did not take the base register";
    space->OutDword(0xCF8, 0);

    RecordingPortSpace recorder(*space);
    PortSensorBus bus(recorder);
    EXPECT_EQ(bus.GetSMBusBase(1), SMBUS_NO_HOST);
    for (const std::string& access : recorder.Accesses()) {
        const unsigned port = std::stoul(access.substr(access.find("0x")), nullptr, 16);
        if (port != PORT_DELAY_PORT) {
            EXPECT_GE(port, 0x100u) << access;
        }
    }
}

// The port helper's session asked for every address byte there is, on
// QEMU's own PIIX4 with a device at 48h and another at 50h (where a PC keeps
// its memory's SPD EEPROM). QEMU's record of the traffic shows what reached
// the host's address register: the eight LM75 reads and nothing else, so no
// write transaction was ever started.
TEST(Qemu, HelperPutsOnlyLm75ReadsOnTheBus) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu({"i2c-ddc,address=0x48", "i2c-ddc,address=0x50"}, true);
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    NoBusLock noLock;
    NoKernelDrivers noDrivers;
    HelperSmbus bus(*space, noLock, noDrivers);
    PortHelperSession session(bus);
    ASSERT_EQ(session.Answer("base 1"), "ok b100\n");
    int refused = 0;
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        char request[32];
        std::snprintf(request, sizeof request, "read b100 %02x", byte);
        const std::string answer = session.Answer(request);
        if (byte == kAddress48) {
            EXPECT_EQ(answer, "ok 00ff\n");
        }
        refused += answer == "refused not an LM75 read address\n";
    }
    EXPECT_EQ(refused, 256 - 8);

    space.reset();
    qemu.Stop();
    const std::string log = ReadWholeFile(qemu.QtestLogPath());
    const std::regex addressWrite("outb 0xb104 0x([0-9a-f]+)");
    std::multiset<unsigned> addresses;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), addressWrite); it != std::sregex_iterator(); ++it)
        addresses.insert(std::stoul((*it)[1].str(), nullptr, 16));
    EXPECT_EQ(addresses, (std::multiset<unsigned>{0x91, 0x93, 0x95, 0x97, 0x99, 0x9b, 0x9d, 0x9f}));
    const std::regex start("outb 0xb102 0x([0-9a-f]+)");
    int starts = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), start); it != std::sregex_iterator(); ++it)
        starts += (std::stoul((*it)[1].str(), nullptr, 16) & 0x40) != 0;
    EXPECT_EQ(starts, 8);
}

}  // namespace
