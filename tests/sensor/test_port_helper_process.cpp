// SPDX-License-Identifier: GPL-2.0-or-later
// The program's side of the port helper, with the helper started as a
// process: calidor-ports-test, the same session, checks and confinement on
// the simulated board, and calidor-ports itself where no port space is
// asked for. This test program gives up root before any test runs, as a
// user who may run Calidor would be.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "sensor/PortHelperBus.h"
#include "sensor/PortHelperProtocol.h"
#include "sensor/SMBus.h"
#include "sensor/SmbusHostRecord.h"

namespace {

constexpr uid_t kNobody = 65534;

// The helpers as this program runs them: as nobody when the tests run as
// root (main becomes nobody before the first test), from copies nobody can
// reach.
std::string HelperTest() {
    std::string why;
    return ProgramForNobody(CALIDOR_PORT_HELPER_TEST, &why);
}
std::string Helper() {
    std::string why;
    return ProgramForNobody(CALIDOR_PORT_HELPER, &why);
}
const std::vector<std::string> kSimulated{"CALIDOR_PORTS=sim:mdeg=33000"};

// Where MakeRootsFixture put its files; empty when not run as root.
std::string& RootsFixture() {
    static std::string dir;
    return dir;
}

std::string StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return "";
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether this process may ptrace a dumpable child of its own at all (a
// container may forbid ptrace): without that, a refused attach shows nothing.
bool CanAttachToAPlainChild() {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        ::close(ready[1]);  // past its prctl
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char none;
    while (::read(ready[0], &none, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    const bool attached = ::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!attached) std::fprintf(stderr, "ptrace is not allowed here: the attach check proves nothing\n");
    return attached;
}

// A stand-in for the helper: a shell script.
std::string Script(const TempDir& dir, const std::string& body) {
    const std::string path = dir.File("fake-helper");
    WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(PortHelperBus, ProbesAndReadsThroughTheHelper) {
    PortHelperBus bus(HelperTest(), kSimulated);
    std::string why;
    ASSERT_TRUE(bus.Open(&why)) << why;
    EXPECT_NE(bus.Describe().find("simulated board"), std::string::npos) << bus.Describe();
    EXPECT_EQ(bus.GetSMBusBase(5), SMBUS_NO_HOST);
    EXPECT_EQ(bus.GetSMBusBase(7), 0x5000);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2100);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x93), SMBUS_READ_FAILED);
    // A base the helper's probe never returned is refused; the helper goes on.
    EXPECT_EQ(bus.ReadSMBusWord(0x0000, 0x91), SMBUS_READ_FAILED);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2100);
}

TEST(PortHelperBus, TheHelperHoldsNothingAndEndsWithTheBus) {
    pid_t helper = -1;
    {
        PortHelperBus bus(HelperTest(), kSimulated);
        ASSERT_TRUE(bus.Open(nullptr));
        helper = bus.HelperPid();
        ASSERT_GT(helper, 0);
        for (const char* field : {"CapEff", "CapPrm", "CapInh", "CapAmb"})
            EXPECT_EQ(StatusField(helper, field), "0000000000000000") << field;
        EXPECT_EQ(StatusField(helper, "NoNewPrivs"), "1");
        EXPECT_EQ(StatusField(helper, "Seccomp"), "2");
        // Not dumpable: the entries of its /proc folder belong to root, and a
        // process of its own user cannot attach to it, though it is that
        // process's child (which Yama's scope 1 would allow).
        struct stat st;
        ASSERT_EQ(::stat(("/proc/" + std::to_string(helper) + "/status").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        if (::getuid() != 0 && CanAttachToAPlainChild()) {
            errno = 0;
            EXPECT_EQ(::ptrace(PTRACE_ATTACH, helper, nullptr, nullptr), -1);
            EXPECT_EQ(errno, EPERM);
        }
        // Still serving: the filter lets its loop through.
        EXPECT_EQ(bus.GetSMBusBase(7), 0x5000);
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2100);
    }
    EXPECT_TRUE(Gone(helper));
}

// Two users' helpers share one lock file. While something else holds the
// lock, a read fails as N/A within the helper's bound instead of hanging, and
// the helper says why on stderr; once the lock is free, reads work again.
TEST(PortHelperBus, AHeldBusLockFailsReadsAndIsSaid) {
    if (RootsFixture().empty()) GTEST_SKIP() << "the lock must be root's: run as root";
    const std::string lockPath = RootsFixture() + "/smbus.lock";
    std::vector<std::string> environment = kSimulated;
    environment.push_back("CALIDOR_PORTS_LOCK=" + lockPath);
    testing::internal::CaptureStderr();  // before the helpers start: they write to this stderr
    PortHelperBus first(HelperTest(), environment);
    PortHelperBus second(HelperTest(), environment);
    ASSERT_EQ(first.GetSMBusBase(7), 0x5000);
    ASSERT_EQ(second.GetSMBusBase(7), 0x5000);
    EXPECT_EQ(first.ReadSMBusWord(0x5000, 0x91), 0x2100);
    EXPECT_EQ(second.ReadSMBusWord(0x5000, 0x91), 0x2100);

    const int holder = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The program can tell the held bus from the hardware's answers.
    EXPECT_TRUE(first.HeldByAnother());
    EXPECT_EQ(second.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_TRUE(second.HeldByAnother());
    ::close(holder);
    EXPECT_EQ(first.ReadSMBusWord(0x5000, 0x91), 0x2100);
    EXPECT_FALSE(first.HeldByAnother());
    EXPECT_EQ(second.ReadSMBusWord(0x5000, 0x91), 0x2100);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("another process has held the SMBus lock " + lockPath), std::string::npos) << said;
    EXPECT_NE(said.find("is free again"), std::string::npos) << said;
}

// The helper's hosts are root's record alone where it is given one: a host
// the record refuses is none though the board has it, and a record of an
// earlier boot gives none and says why.
TEST(PortHelperBus, RootsRecordIsTheOnlySourceOfHosts) {
    if (RootsFixture().empty()) GTEST_SKIP() << "the record must be root's: run as root";
    const auto withRecord = [](const std::string& folder) {
        std::vector<std::string> environment = kSimulated;
        environment.push_back("CALIDOR_PORTS_RECORD=" + RootsFixture() + "/" + folder);
        return environment;
    };
    {
        PortHelperBus bus(CALIDOR_PORT_HELPER_TEST, withRecord("usable"));
        EXPECT_EQ(bus.GetSMBusBase(7), 0x5000);
        EXPECT_EQ(bus.GetSMBusBase(9), SMBUS_NO_HOST);
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2100);
    }
    {
        PortHelperBus bus(CALIDOR_PORT_HELPER_TEST, withRecord("refused"));
        EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    }
    testing::internal::CaptureStderr();
    {
        PortHelperBus bus(CALIDOR_PORT_HELPER_TEST, withRecord("stale"));
        EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no SMBus host will be used"), std::string::npos) << said;
    EXPECT_NE(said.find("earlier boot"), std::string::npos) << said;
}

// The test build never reaches the real ports, and never runs with a
// privilege; the capability-holding build honours no CALIDOR_PORTS.
TEST(PortHelperBus, EachBuildReachesOnlyItsOwnSpaces) {
    PortHelperBus test(HelperTest(), {"CALIDOR_PORTS=ports"});
    std::string why;
    EXPECT_FALSE(test.Open(&why));
    EXPECT_NE(why.find("calidor-ports-test reaches no real port"), std::string::npos) << why;
    PortHelperBus real(Helper(), kSimulated);
    EXPECT_FALSE(real.Open(&why));
    EXPECT_NE(why.find("iopl"), std::string::npos) << why;
}

TEST(PortHelperBus, WithoutAHelperSaysWhereItLooked) {
    PortHelperBus bus("/nonexistent/calidor-ports");
    std::string why;
    EXPECT_FALSE(bus.Open(&why));
    EXPECT_EQ(why,
              "port helper not found at /nonexistent/calidor-ports "
              "(it is installed with Calidor; a build has it beside calidor)");
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the gate said it already
}

// Without the start-up gate (the Win9x family) the first request starts the
// helper; a failure is said once, not at every tick.
TEST(PortHelperBus, FirstRequestOpensItAndSaysAFailureOnce) {
    PortHelperBus bus("/nonexistent/calidor-ports");
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
        EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("port helper not found at /nonexistent/calidor-ports"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;

    PortHelperBus working(HelperTest(), kSimulated);
    EXPECT_EQ(working.GetSMBusBase(7), 0x5000);
    EXPECT_GT(working.HelperPid(), 0);
}

struct Unavailable {
    const char* name;
    std::string setting;
    const char* reason;  // a part of what the program is told
    friend void PrintTo(const Unavailable& u, std::ostream* os) { *os << u.name; }
};

const Unavailable kUnavailable[] = {
    // Without cap_sys_rawio (or on a kernel without it) iopl is refused.
    {"NoCapability", "CALIDOR_PORTS=ports", "iopl: "},
    {"UnsetMeansRealPorts", "", "iopl: "},
    {"QemuNotThere", "CALIDOR_PORTS=qtest:/nonexistent/qtest.sock", "qtest socket"},
};

class HelperWithoutAccess : public testing::TestWithParam<Unavailable> {};

TEST_P(HelperWithoutAccess, GateFailsWithTheReason) {
    std::vector<std::string> environment;
    if (!GetParam().setting.empty()) environment.push_back(GetParam().setting);
    const bool realPorts = GetParam().setting.empty() || GetParam().setting == "CALIDOR_PORTS=ports";
    PortHelperBus bus(realPorts ? Helper() : HelperTest(), environment);
    std::string why;
    EXPECT_FALSE(bus.Open(&why));
    EXPECT_TRUE(why.starts_with("no port access: ")) << why;
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(bus.HelperPid(), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperWithoutAccess, testing::ValuesIn(kUnavailable),
                         [](const testing::TestParamInfo<Unavailable>& info) { return info.param.name; });

TEST(PortHelperBus, ASilentHelperIsGivenUpNotWaitedFor) {
    TempDir dir;
    PortHelperBus bus(Script(dir, "exec sleep 60"), {}, {.startMs = 300, .requestMs = 300});
    std::string why;
    EXPECT_FALSE(bus.Open(&why));
    EXPECT_NE(why.find("did not answer within 300 ms"), std::string::npos) << why;
    EXPECT_EQ(bus.HelperPid(), -1);
}

// A helper that stops answering costs one bounded wait and one line on
// stderr; after that the sensor is unavailable at once.
TEST(PortHelperBus, AHelperThatStopsAnsweringIsSaidOnce) {
    TempDir dir;
    PortHelperBus bus(Script(dir, "echo ready nothing; exec sleep 60"), {}, {.startMs = 10000, .requestMs = 300});
    ASSERT_TRUE(bus.Open(nullptr));
    const pid_t helper = bus.HelperPid();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("did not answer"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_TRUE(Gone(helper));
    EXPECT_FALSE(bus.Open(nullptr));
}

// Writing to a helper that has gone must not end the program (SIGPIPE).
TEST(PortHelperBus, AHelperThatEndsIsNoCrash) {
    TempDir dir;
    PortHelperBus bus(Script(dir, "echo ready nothing"), {}, {.startMs = 10000, .requestMs = 2000});
    ASSERT_TRUE(bus.Open(nullptr));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the port helper"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

TEST(PortHelperBus, AnAnswerLongerThanTheProtocolAllowsEndsTheHelper) {
    TempDir dir;
    PortHelperBus bus(Script(dir, "echo ready nothing; read r; printf %05000d 0; exec sleep 60"), {},
                      {.startMs = 10000, .requestMs = 5000});
    ASSERT_TRUE(bus.Open(nullptr));
    const pid_t helper = bus.HelperPid();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("longer than"), std::string::npos) << said;
    EXPECT_TRUE(Gone(helper));
}

// The helper talked to directly, as a parent that misbehaves would.
class RawHelper : public testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_TRUE(helper_.Start({HelperTest()}, {.environment = {{"CALIDOR_PORTS", "sim"}},
                                                               .onlyThisEnvironment = true,
                                                               .err = ChildStream::Inherit,
                                                               .stdio = pair[1]}));
        ::close(pair[1]);
        fd_ = pair[0];
        EXPECT_TRUE(ReadLine().starts_with("ready ")) << "no greeting";
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void Send(const std::string& text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    std::string ReadLine() {
        std::string line;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') line += c;
        return line;
    }
    // The helper's exit status, waiting up to a generous bound.
    std::optional<int> WaitForExit() { return helper_.WaitExit(std::chrono::seconds(30)); }
    ChildProcess helper_;
    int fd_ = -1;
};

TEST_F(RawHelper, OversizedLinesAndGarbageAreRefusedAndItGoesOn) {
    Send(std::string(10000, 'x') + "\n");
    EXPECT_EQ(ReadLine(), "refused request too long");
    Send(std::string("\0\x7f\n", 3));
    EXPECT_EQ(ReadLine(), "refused unknown request");
    Send("read 5000 91\n");
    EXPECT_EQ(ReadLine(), "refused not an SMBus base the probe found");
    Send("base 7\n");
    EXPECT_EQ(ReadLine(), "ok 5000");
    Send("read 5000 91\n");
    EXPECT_EQ(ReadLine(), "ok 2800");
}

TEST_F(RawHelper, EndsWhenItsParentGoesMidRequest) {
    Send("base 7\nread 50");
    ::close(fd_);
    fd_ = -1;
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(RawHelper, EndsWhenItsParentGoesBeforeReadingTheAnswer) {
    Send("base 7\nbase 7\nbase 7\n");
    ::close(fd_);
    fd_ = -1;
    EXPECT_EQ(WaitForExit(), 0);
}

// Files of root's the tests need once this program is nobody, made before:
// the bus lock and records of the SMBus hosts. A child that stays root
// removes them when this program ends.
void MakeRootsFixture() {
    char folder[] = "/tmp/calidor-roots-XXXXXX";
    if (!::mkdtemp(folder) || ::chmod(folder, 0755) != 0) return;
    const std::string dir = folder;
    WriteWholeFile(dir + "/smbus.lock", "");
    const std::string head = "calidor smbus-hosts 1\nboot " + CurrentBootId() + "\n";
    const std::vector<std::pair<std::string, std::string>> records = {
        {"usable", head + "host 7 5000\nend\n"},
        {"refused", head + "refused 7 the firmware left its SMBus host disabled\nend\n"},
        {"stale", "calidor smbus-hosts 1\nboot 00000000-0000-4000-8000-000000000000\nhost 7 5000\nend\n"},
    };
    for (const auto& [name, text] : records) {
        ::mkdir((dir + "/" + name).c_str(), 0755);
        WriteWholeFile(dir + "/" + name + "/" + SMBUS_HOST_RECORD_NAME, text);
    }
    int ended[2];
    if (::pipe(ended) != 0) return;
    if (::fork() == 0) {
        ::close(ended[1]);
        char none;
        while (::read(ended[0], &none, 1) != 0) {
        }
        std::filesystem::remove_all(dir);
        ::_exit(0);
    }
    ::close(ended[0]);  // ended[1] closes with this program
    RootsFixture() = dir;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ProgramsForNobody({CALIDOR_PORT_HELPER_TEST, CALIDOR_PORT_HELPER}));
    if (::geteuid() == 0) {
        MakeRootsFixture();
        // Every capability goes with the change of user ids.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            std::perror("cannot become an unprivileged user");
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
