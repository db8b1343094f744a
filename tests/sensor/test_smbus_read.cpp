// SPDX-License-Identifier: GPL-2.0-or-later
// ReadSMBusWord: the host register traffic, the poll and the status rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedPortSpace.h"
#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"

namespace {

// Host base port: the status is read at base+0 and the two data bytes at base+5 and base+6.
constexpr WORD kBase = 0x5000;

// The four writes every read starts with, in this order: zero to base+3, the address byte to
// base+4, 0xff to base+0, then 0x4c to base+2. The %02x keeps the address at two lowercase hex
// digits so the text matches the recorded accesses.
std::vector<std::string> Start(BYTE address) {
    char add[32];
    std::snprintf(add, sizeof add, "outb 0x5004 0x%02x", address);
    return {"outb 0x5003 0x00", add, "outb 0x5000 0xff", "outb 0x5002 0x4c"};
}

// Busy at every poll before the given one, which is done.
std::vector<DWORD> BusyThenDoneAt(int poll) {
    // poll must be at least 1; BusyThenDoneAt(3) gives {0x01, 0x01, 0x02}: two busy statuses, then
    // done.
    std::vector<DWORD> statuses(poll - 1, 0x01);
    statuses.push_back(0x02);
    return statuses;
}

// One read: statuses answer base+0 in turn, data0 and data1 answer base+5 and base+6, polls is the
// number of status reads expected, and readsData says whether the two data reads follow them.
struct ReadCase {
    const char* name;
    std::vector<DWORD> statuses;  // the last one repeats
    BYTE data0, data1;
    WORD expected;
    int polls;
    bool readsData;
};

// Together the cases pin the rules. Status 0x02 ends the poll, and the word is data0 high and
// data1 low (0x19 and 0x80 give 0x1980). 0x04 returns 0x7F00 at once without reading data, even
// with 0x02 also set. 0x08 or 0x10 alone never end the poll, which gives up after 65,536 reads
// with 0x7F00. A real reading of 0x7F00 looks the same as that failure word.
const ReadCase kCases[] = {
    {"DoneAtFirstPoll", {0x02}, 0x19, 0x80, 0x1980, 1, true},
    {"BusyAndDoneIsSuccess", {0x03}, 0x19, 0x80, 0x1980, 1, true},
    {"BusyThenDone", {0x01, 0x01, 0x02}, 0x2D, 0x80, 0x2D80, 3, true},
    {"DeviceError", {0x04}, 0x19, 0x80, 0x7F00, 1, false},
    {"DeviceErrorWinsOverDone", {0x06}, 0x19, 0x80, 0x7F00, 1, false},
    {"NegativeReading", {0x02}, 0xE7, 0x80, 0xE780, 1, true},
    {"ReadingOf127IsTheFailureWord", {0x02}, 0x7F, 0x00, 0x7F00, 1, true},
    {"BusCollisionOnlyRunsOutThePoll", {0x08}, 0x19, 0x80, 0x7F00, 65536, false},
    {"FailedOnlyRunsOutThePoll", {0x10}, 0x19, 0x80, 0x7F00, 65536, false},
    {"DoneAtTheLastPoll", BusyThenDoneAt(65536), 0x12, 0x34, 0x1234, 65536, true},
};

class SMBusRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SMBusRead, FollowsTheStatusAndReadsTheBytesHighFirst) {
    const ReadCase& c = GetParam();
    ScriptedPortSpace ports;
    ports.Answer(kBase + 0, c.statuses);
    ports.Answer(kBase + 5, {c.data0});
    ports.Answer(kBase + 6, {c.data1});
    RecordingPortSpace recorder(ports);
    PortSensorBus bus(recorder);

    EXPECT_EQ(bus.ReadSMBusWord(kBase, 0x91), c.expected);

    std::string fault;
    std::vector<std::string> expected = Start(0x91);
    // One status read of base+0 per expected poll, after the four start writes.
    expected.insert(expected.end(), c.polls, "inb 0x5000");
    if (c.readsData) {
        expected.push_back("inb 0x5005");
        expected.push_back("inb 0x5006");
    }
    const std::vector<std::string> accesses = WithoutDelays(recorder.Accesses(), &fault);
    EXPECT_EQ(fault, "");
    // Sizes are compared first, so a mismatch reports two counts.
    EXPECT_EQ(accesses.size(), expected.size());
    EXPECT_TRUE(accesses == expected);  // no dump of 65,536 lines on failure
}

INSTANTIATE_TEST_SUITE_P(Cases, SMBusRead, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(SMBusReadAddress, WritesTheAddressByteAsGiven) {
    // Two different addresses, so a start sequence with a fixed byte could not pass; only the
    // first four accesses are compared.
    for (BYTE address : {BYTE(0x91), BYTE(0x9F)}) {
        ScriptedPortSpace ports;
        ports.Answer(kBase, {0x02});
        RecordingPortSpace recorder(ports);
        PortSensorBus bus(recorder);
        bus.ReadSMBusWord(kBase, address);
        std::string fault;
        const auto accesses = WithoutDelays(recorder.Accesses(), &fault);
        ASSERT_GE(accesses.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(accesses.begin(), accesses.begin() + 4), Start(address));
    }
}

TEST(SMBusReadAddress, HostPortsWrapAt0x10000) {
    ScriptedPortSpace ports;
    ports.Answer(0xFFFC, {0x02});
    ports.Answer(0x0001, {0x19});
    ports.Answer(0x0002, {0x80});
    RecordingPortSpace recorder(ports);
    PortSensorBus bus(recorder);

    // With base 0xFFFC the offsets wrap in 16 bits: base+3 is 0xFFFF, base+4 is 0x0000, base+5 is
    // 0x0001 and base+6 is 0x0002. That is why the data answers are scripted at the low ports.
    EXPECT_EQ(bus.ReadSMBusWord(0xFFFC, 0x93), 0x1980);
    std::string fault;
    EXPECT_EQ(WithoutDelays(recorder.Accesses(), &fault),
              (std::vector<std::string>{"outb 0xffff 0x00", "outb 0x0 0x93", "outb 0xfffc 0xff", "outb 0xfffe 0x4c",
                                        "inb 0xfffc", "inb 0x1", "inb 0x2"}));
}

}  // namespace
