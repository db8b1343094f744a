// The port helper's protocol: what it answers, what it refuses without
// touching a port, and how its input is cut into bounded lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "sensor/PortHelperBus.h"
#include "sensor/PortHelperProtocol.h"
#include "sensor/PortSpaceSetting.h"
#include "RecordingPortSpace.h"
#include "sensor/SMBus.h"
#include "sensor/SimulatedBoard.h"

namespace {

// The board's PIIX4 at device 7 has its SMBus at 0x5000 and an LM75 at 48h
// reading 40.0 degrees.
class HelperSession : public testing::Test {
protected:
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    PortSensorBus bus{recorder};
    PortHelperSession session{bus};
};

TEST_F(HelperSession, ProbesAndReadsAtTheBaseItFound) {
    EXPECT_EQ(session.Answer("base 5"), "ok fffe\n");
    EXPECT_EQ(session.Answer("base 7"), "ok 5000\n");
    EXPECT_EQ(session.Answer("read 5000 91"), "ok 2800\n");
    EXPECT_EQ(session.Answer("read 5000 93"), "ok 7f00\n");  // nobody at 49h
}

TEST_F(HelperSession, ReadsTheSameAsThePortCodeInThisProcess) {
    ASSERT_EQ(session.Answer("base 7"), "ok 5000\n");
    recorder.Clear();
    session.Answer("read 5000 91");
    const std::vector<std::string> throughHelper = recorder.Accesses();
    recorder.Clear();
    {
        ScopedPortSpace scope(recorder);
        PortReadSMBusWord(0x5000, 0x91);
    }
    EXPECT_EQ(throughHelper, recorder.Accesses());
}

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
    SetDirectPortSpaceFactory(nullptr);
    for (const char* setting : {static_cast<const char*>(nullptr), "ports"}) {
        std::string error;
        auto space = MakePortSpace(setting, &error);
        EXPECT_NE(dynamic_cast<AbsentPortSpace*>(space.get()), nullptr);
        EXPECT_NE(error.find("calidor-ports"), std::string::npos) << error;
    }
}

}  // namespace
