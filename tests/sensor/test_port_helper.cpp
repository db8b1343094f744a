// SPDX-License-Identifier: GPL-2.0-or-later
// The port helper's protocol: what it answers, what it refuses without
// touching a port, the checks it makes around a transaction as the kernel's
// i2c-piix4 does, its bus lock, and how its input is cut into bounded lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "SyscallFilterCases.h"
#include "TestSupport.h"
#include "sensor/PortHelperBus.h"
#include "sensor/PortHelperProtocol.h"
#include "sensor/PortSpaceSetting.h"
#include "sensor/SensorSetting.h"
#include "RecordingPortSpace.h"
#include "ScriptedPortSpace.h"
#include "TempFiles.h"
#include "porthelper/FileBusLock.h"
#include "porthelper/HelperRun.h"
#include "porthelper/Sandbox.h"
#include "sensor/HelperSmbus.h"
#include "sensor/SMBus.h"
#include "sensor/SimulatedBoard.h"

namespace {

// The board's PIIX4 at device 7 has its SMBus at 0x5000 and an LM75 at 48h
// reading 40.0 degrees.
class HelperSession : public testing::Test {
protected:
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    NoBusLock noLock;
    NoKernelDrivers noDrivers;
    HelperSmbus bus{recorder, noLock, noDrivers};
    PortHelperSession session{bus};
};

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

TEST_F(HelperSession, ProbesAndReadsAtTheBaseItFound) {
    EXPECT_EQ(session.Answer("base 5"), "ok fffe\n");
    EXPECT_EQ(session.Answer("base 7"), "ok 5000\n");
    EXPECT_EQ(session.Answer("read 5000 91"), "ok 2800\n");
    EXPECT_EQ(session.Answer("read 5000 93"), "ok 7f00\n");  // nobody at 49h
}

// The helper's transaction is the program's, between the checks the kernel
// makes: the host is seen idle first, and its status is cleared after.
TEST_F(HelperSession, RunsTheProgramsTransactionBetweenTheKernelsChecks) {
    ASSERT_EQ(session.Answer("base 7"), "ok 5000\n");
    recorder.Clear();
    session.Answer("read 5000 91");
    const std::vector<std::string> throughHelper = recorder.Accesses();
    recorder.Clear();
    PortReadSMBusWord(recorder, 0x5000, 0x91);
    std::vector<std::string> expected{"inb 0x5000", kDelay};
    expected.insert(expected.end(), recorder.Accesses().begin(), recorder.Accesses().end());
    expected.insert(expected.end(), {"outb 0x5000 0xff", kDelay});
    EXPECT_EQ(throughHelper, expected);
}

// Every address byte there is: only an LM75 address with the read bit is
// ever put on the bus; any other byte is refused before a port is touched,
// so no request can write to a device or reach an SPD EEPROM (50h..57h).
TEST_F(HelperSession, EveryAddressByteButAnLm75ReadIsRefusedUntouched) {
    board.Lm75At(0x48)->SetMilliCelsius(40000);
    ASSERT_EQ(session.Answer("base 7"), "ok 5000\n");
    std::set<unsigned> answered;
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        recorder.Clear();
        const std::string answer = session.Answer("read 5000 " + Hex2(byte));
        std::string why;
        if (answer.starts_with("ok ")) {
            answered.insert(byte);
            const auto& accesses = recorder.Accesses();
            EXPECT_NE(std::find(accesses.begin(), accesses.end(), "outb 0x5004 0x" + Hex2(byte)), accesses.end())
                << Hex2(byte);
        } else {
            EXPECT_EQ(answer, "refused not an LM75 read address\n") << Hex2(byte);
            EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{}) << Hex2(byte);
        }
        // The bus behind the protocol refuses the same bytes itself.
        recorder.Clear();
        if (!IsLm75ReadAddress(static_cast<BYTE>(byte))) {
            EXPECT_EQ(bus.ReadSMBusWord(0x5000, static_cast<BYTE>(byte)), SMBUS_READ_FAILED);
            EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{}) << Hex2(byte);
        }
    }
    EXPECT_EQ(answered, (std::set<unsigned>{0x91, 0x93, 0x95, 0x97, 0x99, 0x9b, 0x9d, 0x9f}));
    EXPECT_EQ(session.Answer("read 5000 91"), "ok 2800\n");
}

// A host whose enable bit the firmware left clear is no host for the helper,
// though the program's own probe (which the helper does not replace) finds it.
TEST_F(HelperSession, AHostTheFirmwareLeftDisabledIsNoHost) {
    Piix4PmFunction* piix4 = board.Piix4At(7);
    piix4->SetDword(Piix4PmFunction::PIIX4_SMBHSTCFG & 0xFC, 0);
    EXPECT_EQ(session.Answer("base 7"), "ok fffe\n");
    EXPECT_EQ(session.Answer("read 5000 91"), "refused not an SMBus base the probe found\n");
    EXPECT_EQ(PortGetSMBusBase(board, 7), 0x5000);
    piix4->SetDword(Piix4PmFunction::PIIX4_SMBHSTCFG & 0xFC, DWORD{Piix4PmFunction::SMBHSTCFG_HST_EN} << 16);
    EXPECT_EQ(session.Answer("base 7"), "ok 5000\n");
}

// The kernel reads configuration space through the same two ports: here it
// selects another register (the PIIX4's power-management base, an I/O base
// like the SMBus's) just before some of the helper's reads of the data port.
class KernelSelectsBetween : public PortSpace {
public:
    KernelSelectsBetween(PortSpace& inner, std::set<int> readsMet) : inner_(inner), readsMet_(std::move(readsMet)) {}
    static constexpr DWORD kKernelsSelection = 0x80003b40u;  // device 7, function 3, register 40h

    DWORD InDword(WORD port) override {
        if (port == 0xCFC && readsMet_.count(dataReads_++)) inner_.OutDword(0xCF8, kKernelsSelection);
        return inner_.InDword(port);
    }
    BYTE InByte(WORD port) override { return inner_.InByte(port); }
    void OutByte(WORD port, BYTE value) override { inner_.OutByte(port, value); }
    void OutDword(WORD port, DWORD value) override { inner_.OutDword(port, value); }
    std::string Describe() const override { return inner_.Describe(); }

private:
    PortSpace& inner_;
    std::set<int> readsMet_;
    int dataReads_ = 0;
};

// Whichever of the probe's reads the kernel's selection meets, the base is
// the SMBus's or none, never the register the kernel selected; a probe met
// on every attempt finds no host.
TEST(HelperSmbusChecks, AConfigurationReadTheKernelCameBetweenIsNeverTaken) {
    SimulatedBoard board;
    board.Piix4At(7)->SetDword(0x40, 0x4001);  // what the kernel's selection reads
    const std::vector<std::pair<std::set<int>, WORD>> cases = {
        {{}, 0x5000},          {{0}, 0x5000},       {{1}, 0x5000},
        {{2}, 0x5000},         {{0, 3, 6}, 0x5000}, {{1, 4, 7, 10}, SMBUS_NO_HOST},
        {{0, 3, 6, 9}, SMBUS_NO_HOST},
    };
    for (const auto& [met, expected] : cases) {
        KernelSelectsBetween ports{board, met};
        NoBusLock noLock;
        NoKernelDrivers noDrivers;
        HelperSmbus bus{ports, noLock, noDrivers};
        std::string reads;
        for (int read : met) reads += std::to_string(read) + " ";
        EXPECT_EQ(bus.GetSMBusBase(7), expected) << "reads met: " << reads;
    }
}

class DriverAtSeven : public KernelDrivers {
public:
    bool Bound(int device) override { return device == 7; }
};

TEST(HelperSmbusChecks, APiix4AKernelDriverOwnsIsNoHostAndUntouched) {
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    NoBusLock noLock;
    DriverAtSeven drivers;
    HelperSmbus bus{recorder, noLock, drivers};
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.GetSMBusBase(39), SMBUS_NO_HOST);  // the same device number
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
}

struct HostCase {
    const char* name;
    std::vector<DWORD> statuses;  // what SMBHSTSTS answers, read after read
    WORD word;
    bool started;   // whether the transaction was started at all
    bool killed;    // whether the helper stopped its own transaction
    friend void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }
};

// The statuses as a PIIX4 gives them: the one read before the start, then
// the polls. Data 0/1 hold 0x12, 0x34.
const HostCase kHostCases[] = {
    {"Done", {0x00, 0x01, 0x02}, 0x1234, true, false},
    {"OldBitsAreNoBusyHost", {0x1e, 0x01, 0x02}, 0x1234, true, false},
    {"BusyBeforeThenFree", {0x01, 0x01, 0x01, 0x00, 0x01, 0x02}, 0x1234, true, false},
    {"BusyBeforeForeverIsNotOursToKill", {0x01}, SMBUS_READ_FAILED, false, false},
    {"DeviceError", {0x00, 0x01, 0x04}, SMBUS_READ_FAILED, true, false},
    {"BusCollision", {0x00, 0x01, 0x08}, SMBUS_READ_FAILED, true, false},
    {"Failed", {0x00, 0x01, 0x10}, SMBUS_READ_FAILED, true, false},
    {"DoneWithCollision", {0x00, 0x01, 0x0a}, SMBUS_READ_FAILED, true, false},
    {"DoneWithFailed", {0x00, 0x12}, SMBUS_READ_FAILED, true, false},
    {"NeverEndsIsKilled", {0x00, 0x01}, SMBUS_READ_FAILED, true, true},
};

class HostStatus : public testing::TestWithParam<HostCase> {};

TEST_P(HostStatus, EndsAsTheKernelWouldAndLeavesTheStatusClear) {
    ScriptedPortSpace script;
    script.Answer(0x5000, GetParam().statuses);
    script.Answer(0x5005, {0x12});
    script.Answer(0x5006, {0x34});
    RecordingPortSpace recorder{script};
    EXPECT_EQ(CheckedReadSMBusWord(recorder, 0x5000, 0x91), GetParam().word);
    const auto& accesses = recorder.Accesses();
    const auto count = [&](const std::string& access) { return std::count(accesses.begin(), accesses.end(), access); };
    EXPECT_EQ(count("outb 0x5002 0x4c"), GetParam().started ? 1 : 0);
    EXPECT_EQ(count("outb 0x5002 0x02"), GetParam().killed ? 1 : 0);
    EXPECT_EQ(count("inb 0x5005"), GetParam().word == SMBUS_READ_FAILED ? 0 : 1);
    if (GetParam().started) {
        EXPECT_EQ(accesses[accesses.size() - 2], "outb 0x5000 0xff");
    }
    std::string fault;
    WithoutDelays(accesses, &fault);
    EXPECT_EQ(fault, "");
    // Every wait is bounded: at most 65,536 polls before and after the start.
    EXPECT_LE(count("inb 0x5000"), 2 * 65536);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostStatus, testing::ValuesIn(kHostCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

// The simulated board's host modes through the whole session: collision and
// failed end the read at once (the program's own transaction would poll
// 65,536 times), a stuck host is killed and the next read is not refused for
// it.
TEST(HelperSmbusChecks, SimulatedHostModesFailTheRead) {
    for (SimHostMode mode : {SimHostMode::EndsWithBusCollision, SimHostMode::EndsWithFailed, SimHostMode::Stuck}) {
        SimBoardConfig config;
        config.hostMode = mode;
        SimulatedBoard board(config);
        RecordingPortSpace recorder{board};
        NoBusLock noLock;
        NoKernelDrivers noDrivers;
        HelperSmbus bus{recorder, noLock, noDrivers};
        ASSERT_EQ(bus.GetSMBusBase(7), 0x5000);
        for (int read = 0; read < 2; ++read) {
            recorder.Clear();
            EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
            const auto& accesses = recorder.Accesses();
            EXPECT_EQ(std::count(accesses.begin(), accesses.end(), "outb 0x5002 0x4c"), 1);
            if (mode != SimHostMode::Stuck) {
                EXPECT_LT(accesses.size(), 40u);
            }
        }
        EXPECT_EQ(board.Piix4At(7)->Host().Register(Piix4SmbusHost::SMBHSTSTS), 0);
    }
}

// A bus lock that cannot be had fails the read (and the probe) without a
// port touched.
class RefusingLock : public BusLock {
public:
    bool Take() override { return false; }
    void Give() override { ADD_FAILURE() << "given back though never taken"; }
};

TEST(HelperSmbusChecks, WithoutTheLockNothingIsTouched) {
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    RefusingLock lock;
    NoKernelDrivers noDrivers;
    HelperSmbus bus{recorder, lock, noDrivers};
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
}

// A lock another process holds as the test says.
class SwitchedLock : public BusLock {
public:
    bool Take() override { return !heldByAnother; }
    void Give() override {}
    bool heldByAnother = false;
};

// What could not be done for the lock is "busy", never "no host" or a failed
// read, and leaves what the session knows as it was: the bases it found stay
// readable, and one first asked while the bus was held is not known yet.
TEST(HelperSmbusChecks, WhatTheLockKeptFromBeingDoneIsBusy) {
    SimulatedBoard board;
    SwitchedLock lock;
    NoKernelDrivers noDrivers;
    HelperSmbus bus{board, lock, noDrivers};
    PortHelperSession session{bus};
    lock.heldByAnother = true;
    EXPECT_EQ(session.Answer("base 7"), "busy\n");
    EXPECT_TRUE(bus.HeldByAnother());
    lock.heldByAnother = false;
    EXPECT_EQ(session.Answer("read 5000 91"), "refused not an SMBus base the probe found\n");
    EXPECT_EQ(session.Answer("base 7"), "ok 5000\n");
    EXPECT_FALSE(bus.HeldByAnother());

    lock.heldByAnother = true;
    EXPECT_EQ(session.Answer("read 5000 91"), "busy\n");
    EXPECT_EQ(session.Answer("base 7"), "busy\n");
    EXPECT_EQ(session.Answer("base 5"), "busy\n");
    lock.heldByAnother = false;
    EXPECT_EQ(session.Answer("read 5000 91"), "ok 2800\n");
    EXPECT_EQ(session.Answer("base 5"), "ok fffe\n");
    EXPECT_FALSE(bus.HeldByAnother());
}

// Two helpers' locks on one file: the second waits its bound, fails, says
// so once however often it fails, and says again when it has the lock back.
TEST(FileBusLockTest, AHolderMakesReadsFailAndIsSaidOnce) {
    TempDir dir;
    const std::string path = dir.File("smbus.lock");
    WriteWholeFile(path, "");  // root's, as the build's tests run
    std::string why;
    const int first = OpenBusLockFile(path, &why);
    ASSERT_GE(first, 0) << why;
    const int second = OpenBusLockFile(path, &why);
    ASSERT_GE(second, 0) << why;
    FileBusLock holder(first, path);
    FileBusLock waiter(second, path, 50);
    ASSERT_TRUE(holder.Take());
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiter.Take());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(waiter.Take());
    holder.Give();
    EXPECT_TRUE(waiter.Take());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("another process has held the SMBus lock " + path), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("is free again"), std::string::npos) << said;
}

// The helper never makes the lock: a name taken first by a user, as a link,
// a FIFO, a folder, a file of that user's or one others may write, is
// refused and said; a missing one is said too.
struct LockCase {
    const char* name;
    void (*make)(const std::string& dir, const std::string& path);
    const char* why;
    friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

const LockCase kRefusedLocks[] = {
    {"Missing", [](const std::string&, const std::string&) {}, "cannot open the SMBus lock"},
    {"LinkToRootsFile",
     [](const std::string& dir, const std::string& path) {
         WriteWholeFile(dir + "/target", "");
         ASSERT_EQ(::symlink("target", path.c_str()), 0);
     },
     "cannot open the SMBus lock"},
    {"Fifo", [](const std::string&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
     "not a regular file"},
    {"Folder", [](const std::string&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
     "not a regular file"},
    {"AUsersFile",
     [](const std::string&, const std::string& path) {
         WriteWholeFile(path, "");
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
     },
     "not root's (owner uid 65534)"},
    {"WritableByOthers",
     [](const std::string&, const std::string& path) {
         WriteWholeFile(path, "");
         ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
     },
     "writable by others"},
};

class RefusedLock : public testing::TestWithParam<LockCase> {};

TEST_P(RefusedLock, IsNotOpenedAndSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of root's and of others";
    TempDir dir;
    const std::string path = dir.File("smbus.lock");
    GetParam().make(dir.Path(), path);
    std::string why;
    EXPECT_EQ(OpenBusLockFile(path, &why), -1);  // and does not block on a FIFO
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    EXPECT_NE(why.find(path), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLock, testing::ValuesIn(kRefusedLocks),
                         [](const testing::TestParamInfo<LockCase>& info) { return info.param.name; });

struct Refusal {
    const char* name;
    std::string request;
    const char* answer;
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

const Refusal kRefusals[] = {
    {"BaseItNeverFound", "read 6000 91", "refused not an SMBus base the probe found\n"},
    {"NoHostIsNoBase", "read fffe 91", "refused not an SMBus base the probe found\n"},
    {"LegacyDmaPorts", "read 0000 91", "refused not an SMBus base the probe found\n"},
    {"ShortAddress", "read 5000 9", "refused malformed request\n"},
    {"LongAddress", "read 5000 091", "refused malformed request\n"},
    {"ShortBase", "read 500 91", "refused malformed request\n"},
    {"UpperCaseHex", "read 5000 9A", "refused malformed request\n"},
    {"WriteBitAtAnLm75", "read 5000 90", "refused not an LM75 read address\n"},
    {"SpdEepromWrite", "read 5000 a0", "refused not an LM75 read address\n"},
    {"WrongAddressAtABaseNeverFound", "read 6000 a1", "refused not an LM75 read address\n"},
    {"SignedBase", "read +500 91", "refused malformed request\n"},
    {"TwoSpaces", "read 5000  91", "refused malformed request\n"},
    {"TrailingSpace", "read 5000 91 ", "refused malformed request\n"},
    {"CarriageReturn", "read 5000 91\r", "refused malformed request\n"},
    {"NulInside", std::string("read 5000\0 91", 13), "refused malformed request\n"},
    {"NoOperands", "read ", "refused malformed request\n"},
    {"Device32", "base 32", "refused malformed request\n"},
    {"NegativeDevice", "base -1", "refused malformed request\n"},
    {"LeadingZero", "base 07", "refused malformed request\n"},
    {"HugeDevice", "base 99999999999999999999", "refused malformed request\n"},
    {"NoDevice", "base ", "refused malformed request\n"},
    {"UpperCaseVerb", "READ 5000 91", "refused unknown request\n"},
    {"Empty", "", "refused unknown request\n"},
    {"Garbage", "\x01\xff port 0xcf8", "refused unknown request\n"},
    {"WriteRequest", "write 5000 91", "refused unknown request\n"},
};

class RefusedRequest : public HelperSession, public testing::WithParamInterface<Refusal> {};

// A refusal changes nothing: no port is touched, and what was allowed stays
// allowed.
TEST_P(RefusedRequest, IsAnsweredAndTouchesNoPort) {
    ASSERT_EQ(session.Answer("base 7"), "ok 5000\n");
    recorder.Clear();
    EXPECT_EQ(session.Answer(GetParam().request), GetParam().answer);
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
    EXPECT_EQ(session.Answer("read 5000 91"), "ok 2800\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(HelperSession, NothingIsReadBeforeAProbe) {
    EXPECT_EQ(session.Answer("read 5000 91"), "refused not an SMBus base the probe found\n");
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
}

// The system call filter of the real helper, installed in a child: what the
// loop calls goes through, anything else (here getpid, an executable mapping,
// a file opened) ends the process with SIGSYS.
class SyscallFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(SyscallFilter, LetsOnlyTheLoopThrough) {
    EXPECT_EQ(RunUnderTheFilter(GetParam()), GetParam().allowed ? "allowed" : "killed");
}

INSTANTIATE_TEST_SUITE_P(Cases, SyscallFilter, testing::ValuesIn(kFilterCases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(PortHelperProtocol, RequestsAreWhatTheHelperAccepts) {
    EXPECT_EQ(BaseRequest(7), "base 7\n");
    EXPECT_EQ(BaseRequest(39), "base 7\n");  // the probe keeps the low five bits
    EXPECT_EQ(BaseRequest(-1), "base 31\n");
    EXPECT_EQ(ReadRequest(0x5000, 0x9F), "read 5000 9f\n");

    WORD word = 0;
    std::string why;
    EXPECT_TRUE(ParseWordAnswer("ok 7f00", &word, &why));
    EXPECT_EQ(word, 0x7F00);
    EXPECT_FALSE(ParseWordAnswer("refused not an SMBus base the probe found", &word, &why));
    EXPECT_EQ(why, "not an SMBus base the probe found");
    EXPECT_FALSE(ParseWordAnswer("ok 12345", &word, &why));
    EXPECT_FALSE(ParseWordAnswer("ok -001", &word, &why));
}

TEST(PortHelperProtocol, GreetingsAreOneBoundedLineThatReadsBack) {
    std::string text;
    EXPECT_EQ(ReadyGreeting("the real I/O ports"), "ready the real I/O ports\n");
    EXPECT_EQ(ParseGreeting("ready the real I/O ports", &text), Greeting::Ready);
    EXPECT_EQ(text, "the real I/O ports");

    // A reason of many lines and any length is still one line the program
    // reads within its bound.
    const std::string reason = "iopl: Operation not permitted\nsecond line\r" + std::string(2000, 'x');
    const std::string line = UnavailableGreeting(reason);
    EXPECT_LE(line.size(), PORT_HELPER_MAX_GREETING);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(ParseGreeting(std::string_view(line).substr(0, line.size() - 1), &text), Greeting::Unavailable);
    EXPECT_TRUE(text.starts_with("iopl: Operation not permitted second line x")) << text;

    EXPECT_EQ(ParseGreeting("hello", &text), Greeting::Other);
    EXPECT_EQ(text, "hello");
}

struct Input {
    const char* name;
    std::string bytes;
    std::vector<std::string> results;  // "line:<text>", "too long", "end"
    friend void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }
};

const Input kInputs[] = {
    {"OneRequest", "base 7\n", {"line:base 7", "end"}},
    {"TwoInOneWrite", "base 7\nread 5000 91\n", {"line:base 7", "line:read 5000 91", "end"}},
    {"LongestAllowed", std::string(63, 'x') + "\n", {"line:" + std::string(63, 'x'), "end"}},
    {"OneByteTooLong", std::string(64, 'x') + "\nbase 7\n", {"too long", "line:base 7", "end"}},
    {"FarTooLongThenRequest", std::string(5000, 'x') + "\nbase 7\n", {"too long", "line:base 7", "end"}},
    {"EndsMidRequest", "base 7\nread 50", {"line:base 7", "end"}},
    {"EndsInsideAnOversizedLine", std::string(1000, 'x'), {"too long", "end"}},
    {"Nothing", "", {"end"}},
};

class LineSplitting : public testing::TestWithParam<Input> {};

TEST_P(LineSplitting, BoundsEveryLine) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string& bytes = GetParam().bytes;
    ASSERT_EQ(::write(pipeFds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(pipeFds[1]);
    LineReader reader(pipeFds[0], PORT_HELPER_MAX_LINE);
    std::vector<std::string> results;
    for (std::string line;;) {
        const LineReader::Result r = reader.Next(&line);
        if (r == LineReader::End) break;
        results.push_back(r == LineReader::Line ? "line:" + line : "too long");
    }
    results.push_back("end");
    ::close(pipeFds[0]);
    EXPECT_EQ(results, GetParam().results);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitting, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

// Run as root (the tests are), the helper holds every capability: it must not
// take a port space from its environment, so it goes for the real ports.
TEST(PortHelperWithPrivilege, IgnoresItsEnvironment) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the helper must start with capabilities";
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the helper would really take the ports";
    PortHelperBus bus(CALIDOR_PORT_HELPER, {"CALIDOR_PORTS=sim"});
    std::string why;
    EXPECT_FALSE(bus.Open(&why));
    EXPECT_NE(why.find("iopl"), std::string::npos) << why;
}

TEST(RealPortsInTheProgram, AreNeverAPortSpaceOfItsOwn) {
    for (const char* setting : {static_cast<const char*>(nullptr), "ports"}) {
        std::string error;
        auto space = MakePortSpace(ParseSensorSetting(setting, nullptr), &error);
        EXPECT_NE(dynamic_cast<AbsentPortSpace*>(space.get()), nullptr);
        EXPECT_NE(error.find("calidor-ports"), std::string::npos) << error;
    }
}

}  // namespace
