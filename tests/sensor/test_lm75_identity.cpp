// SPDX-License-Identifier: GPL-2.0-or-later
// Telling an LM75 as the kernel's lm75 detection tells one: on register maps
// of chips that pass or fail one check each, on the simulated board's LM75
// through the PIIX4's byte-data read, and on QEMU's i2c-ddc, which answers
// the temperature read but is no LM75.
#include <gtest/gtest.h>

#include <map>

#include "QemuMachine.h"
#include "RecordingPortSpace.h"
#include "sensor/HelperSmbus.h"
#include "sensor/Lm75Identity.h"
#include "sensor/SimulatedBoard.h"

namespace {

// A chip as a table of what each byte-data read answers; a command missing
// from the table fails its read. `echo` answers 04h..07h with the value
// sent last, as an original LM75 does.
struct ChipMap {
    std::map<int, int> regs;
    bool echo = false;
};

// The chip's answers; it keeps what it sent last.
class Chip {
public:
    explicit Chip(ChipMap map) : map_(std::move(map)) {}
    std::optional<BYTE> Read(BYTE command) {
        if (map_.echo && (command & 7) >= 4) return last_;
        const auto it = map_.regs.find(command & (map_.echo ? 7 : 0xFF));
        if (it == map_.regs.end()) return std::nullopt;
        last_ = static_cast<BYTE>(it->second);
        return last_;
    }

private:
    ChipMap map_;
    std::optional<BYTE> last_;
};

// An LM75A: identification A1h at 07h (and every 8 above), FFh at 04h..06h.
std::map<int, int> Lm75aMap() {
    std::map<int, int> regs;
    for (int base = 0; base < 256; base += 8) {
        regs[base + 0] = 0x2D;
        regs[base + 1] = 0x00;
        regs[base + 2] = 0x4B;
        regs[base + 3] = 0x50;
        regs[base + 4] = regs[base + 5] = regs[base + 6] = 0xFF;
        regs[base + 7] = 0xA1;
    }
    return regs;
}

struct Case {
    const char* name;
    ChipMap chip;
    bool isLm75;
    const char* what;  // the verdict, or a part of why not
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const Case kCases[] = {
    {"OriginalLm75", {{{0, 0x2D}, {1, 0x00}, {2, 0x4B}, {3, 0x50}}, true}, true, "LM75"},
    {"Lm75a", {Lm75aMap()}, true, "LM75A"},
    {"UnusedConfigurationBitSet", {{{0, 0x2D}, {1, 0x80}, {2, 0x4B}, {3, 0x50}}, true}, false,
     "its configuration register (01h) reads 80h: bits 7..5, unused on an LM75, are set"},
    {"NoConfigurationRead", {{{0, 0x2D}}, false}, false, "register 01h cannot be read"},
    {"UnusedRegistersDoNotEcho", {{{0, 0x2D}, {1, 0x00}, {2, 0x4B}, {3, 0x50}, {4, 0x00}, {5, 0x00}, {6, 0x00}, {7, 0x00}}},
     false, "register 04h reads 00h where an LM75, repeating what it sent last (02h), reads 4Bh"},
    {"LimitsBothZero", {{{0, 0x00}, {1, 0x00}, {2, 0x00}, {3, 0x00}}, true}, false,
     "its hysteresis (02h) and limit (03h) both read 00h"},
    {"Lm75aWithoutItsUnusedFFs",
     {[] {
          auto regs = Lm75aMap();
          regs[5] = 0x00;
          return regs;
      }()},
     false, "register 05h reads 00h where an LM75A (A1h at 07h) reads FFh"},
    {"RegistersDoNotRepeat",
     {[] {
          auto regs = Lm75aMap();
          regs[8 + 40 * 3 + 2] = 0x3C;  // 82h
          return regs;
      }()},
     false, "register 82h reads 3Ch where an LM75, repeating 02h every 8 addresses, reads 4Bh"},
};

class Lm75Identification : public testing::TestWithParam<Case> {};

TEST_P(Lm75Identification, TellsAsTheKernelsDetection) {
    Chip chip(GetParam().chip);
    const Lm75Identity identity = IdentifyLm75([&chip](BYTE command) { return chip.Read(command); });
    EXPECT_EQ(identity.isLm75, GetParam().isLm75) << identity.what;
    if (GetParam().isLm75)
        EXPECT_EQ(identity.what, GetParam().what);
    else
        EXPECT_NE(identity.what.find(GetParam().what), std::string::npos) << identity.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lm75Identification, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

constexpr WORD kSimBase = 0x5000;
constexpr WORD SMBHSTADD = 4;

// The simulated LM75 answers as an original one, and the identification
// only ever reads: every address byte it puts on the bus has the read bit.
TEST(Lm75IdentificationOnTheBoard, TheSimulatedLm75IsOneAndIsOnlyRead) {
    SimulatedBoard board;
    RecordingPortSpace ports(board);
    const Lm75Identity identity =
        IdentifyLm75([&](BYTE command) { return CheckedReadSMBusByteData(ports, kSimBase, 0x91, command); });
    EXPECT_TRUE(identity.isLm75) << identity.what;
    EXPECT_EQ(identity.what, "LM75");
    int addressBytes = 0;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "outb 0x%x ", kSimBase + SMBHSTADD);
    for (const std::string& access : ports.Accesses()) {
        if (!access.starts_with(prefix)) continue;
        ++addressBytes;
        EXPECT_EQ(access, std::string(prefix) + "0x91");
    }
    EXPECT_GT(addressBytes, 20);
    // Nothing answers at 49h.
    const Lm75Identity none =
        IdentifyLm75([&](BYTE command) { return CheckedReadSMBusByteData(board, kSimBase, 0x93, command); });
    EXPECT_FALSE(none.isLm75);
    EXPECT_EQ(none.what, "register 01h cannot be read");
}

TEST(Lm75IdentificationOnQemu, TheDdcDeviceIsNoLm75) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu({"i2c-ddc,address=0x48"});
    auto space = qemu.Connect();
    ASSERT_TRUE(space);
    const Lm75Identity identity =
        IdentifyLm75([&](BYTE command) { return CheckedReadSMBusByteData(*space, 0xB100, 0x91, command); });
    EXPECT_FALSE(identity.isLm75);
    // The EDID's header: 00h, then FFh.
    EXPECT_EQ(identity.what, "its configuration register (01h) reads FFh: bits 7..5, unused on an LM75, are set");
}

}  // namespace
