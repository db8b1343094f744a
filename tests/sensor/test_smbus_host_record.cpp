// SPDX-License-Identifier: GPL-2.0-or-later
// Root's record of the PIIX4s' SMBus hosts: what the root step finds through
// the kernel (the i2c-piix4 refusals), how the record is written and read
// back, every record the helper must refuse, and what the helper then
// answers without touching a configuration register.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "RecordingPortSpace.h"
#include "TempFiles.h"
#include "sensor/DriverWatch.h"
#include "sensor/HelperSmbus.h"
#include "sensor/SMBus.h"
#include "sensor/SimulatedBoard.h"
#include "sensor/SmbusHostRecord.h"
#include "sensor/SmbusHostSurvey.h"

namespace {

// The boot identity that every record in these tests names and that every parse and read is told
// is the current boot; a record naming any other boot is refused as an earlier one.
constexpr const char* kBoot = "5b0c1d9e-8a1f-4c62-9d0e-3f7a2b6c4e11";

// One usable host (device 7 at base 0x5000, empty refusal) and one refused host (device 9, base 0,
// with its reason); it serves both as the expected round-trip value and as the value a failed
// parse must leave unchanged.
SmbusHostRecord TwoHosts() {
    return {kBoot, {{7, 0x5000, ""}, {9, 0, "the firmware left its SMBus host disabled (SMBHSTCFG bit 0 clear)"}}};
}

TEST(SmbusHostRecordText, ReadsBackWhatIsWritten) {
    const std::string text = FormatSmbusHostRecord(TwoHosts());
    // A usable entry is written as "host", the device in decimal and the base as four lowercase
    // hex digits (0x5000 gives "5000"); a refused entry is written as "refused", the device and
    // the reason. The text opens with the version-1 header and the boot line and closes with "end"
    // and a newline.
    EXPECT_EQ(text,
              "calidor smbus-hosts 1\nboot 5b0c1d9e-8a1f-4c62-9d0e-3f7a2b6c4e11\nhost 7 5000\n"
              "refused 9 the firmware left its SMBus host disabled (SMBHSTCFG bit 0 clear)\nend\n");
    SmbusHostRecord record;
    std::string why;
    ASSERT_TRUE(ParseSmbusHostRecord(text, kBoot, &record, &why)) << why;
    EXPECT_EQ(record.hosts, TwoHosts().hosts);
    EXPECT_EQ(RecordedBase(record, 7), 0x5000);
    // RecordedBase gives the same no-host answer for a refused entry as for a device the record
    // never names, so a caller cannot use a refused host's base.
    EXPECT_EQ(RecordedBase(record, 9), SMBUS_NO_HOST);  // refused
    EXPECT_EQ(RecordedBase(record, 1), SMBUS_NO_HOST);  // not named
}

// The name becomes the test's name through PrintTo and the name generator below; why is a fragment
// that the parser's explanation must contain.
struct BadRecord {
    const char* name;
    std::string text;
    const char* why;
    friend void PrintTo(const BadRecord& c, std::ostream* os) { *os << c.name; }
};

// A valid header for this boot, so each case below differs only in the lines that follow it.
const std::string kHead = std::string("calidor smbus-hosts 1\nboot ") + kBoot + "\n";

// Per these cases, a record is only complete with "end" and its newline as its last line. Devices
// are decimal from 0 to 31 without a leading zero. Bases are exactly four lowercase hex digits and
// are neither 0000 nor fffe. A refusal needs a non-empty reason without control characters, and no
// device may appear twice.
const BadRecord kBadRecords[] = {
    {"Empty", "", "not a record"},
    {"OtherHeader", "calidor smbus-hosts 2\nboot x\nend\n", "not a record"},
    {"CutAfterAHost", kHead + "host 7 5000\n", "cut short"},
    {"CutMidLine", kHead + "host 7 50", "cut short"},
    {"CutAtTheEnd", kHead + "host 7 5000\nend", "cut short"},
    {"EarlierBoot", "calidor smbus-hosts 1\nboot 0e1d2c3b-0000-4000-8000-000000000000\nhost 7 5000\nend\n",
     "earlier boot"},
    {"NoBoot", "calidor smbus-hosts 1\nhost 7 5000\nend\n", "names no boot"},
    {"Device32", kHead + "host 32 5000\nend\n", "malformed"},
    {"DeviceLeadingZero", kHead + "host 07 5000\nend\n", "malformed"},
    {"NegativeDevice", kHead + "host -1 5000\nend\n", "malformed"},
    {"BaseZero", kHead + "host 7 0000\nend\n", "malformed"},
    {"BaseNoHost", kHead + "host 7 fffe\nend\n", "malformed"},
    {"BaseUpperCase", kHead + "host 7 500A\nend\n", "malformed"},
    {"BaseShort", kHead + "host 7 500\nend\n", "malformed"},
    {"RefusedWithoutWhy", kHead + "refused 7 \nend\n", "malformed"},
    {"ControlCharacter", kHead + "refused 7 why\x1b[2J\nend\n", "malformed"},
    {"UnknownLine", kHead + "port 0cf8\nend\n", "malformed"},
    {"DeviceTwice", kHead + "host 7 5000\nhost 7 6000\nend\n", "named twice"},
    {"LinesAfterTheEnd", kHead + "end\nhost 7 5000\n", "cut short"},
};

class BadRecordText : public testing::TestWithParam<BadRecord> {};

TEST_P(BadRecordText, IsRefusedWithWhy) {
    // The parse starts from a filled record, so the last check proves that a refused text changes
    // nothing, not merely that nothing was added.
    SmbusHostRecord record = TwoHosts();
    std::string why;
    EXPECT_FALSE(ParseSmbusHostRecord(GetParam().text, kBoot, &record, &why));
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    EXPECT_EQ(record.hosts, TwoHosts().hosts);  // untouched
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRecordText, testing::ValuesIn(kBadRecords),
                         [](const testing::TestParamInfo<BadRecord>& info) { return info.param.name; });

// The file itself: root's, in a folder of root's, neither a link, nothing
// else may write it. These tests run as root, as the build's tests do; a
// file given away is another user's.
struct BadFile {
    // Builds the bad case inside the folder the test has just made; dir is passed so a case can
    // change the folder rather than the file.
    const char* name;
    void (*make)(const std::string& dir, const std::string& file);
    const char* why;
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

// Writes a well-formed record, so any refusal in the cases that use it comes from the file's kind,
// owner, mode or folder rather than from its text.
void WriteGood(const std::string& file) { WriteWholeFile(file, FormatSmbusHostRecord(TwoHosts())); }

// uid 65534 serves as an owner other than root. The link's target is a good record in the same
// folder, so the refusal is for the link itself. Mode 01777 shows that the sticky bit does not
// make a world-writable folder acceptable. Cutting four bytes removes "end\n", and one byte over
// SMBUS_HOST_RECORD_MAX is refused as too long rather than as unparsable text.
const BadFile kBadFiles[] = {
    {"Missing", [](const std::string&, const std::string&) {}, "No such file"},
    {"Symlink",
     [](const std::string& dir, const std::string& file) {
         WriteGood(dir + "/elsewhere");
         ASSERT_EQ(::symlink("elsewhere", file.c_str()), 0);
     },
     "symbolic link"},
    {"NotRoots",
     [](const std::string&, const std::string& file) {
         WriteGood(file);
         ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
     },
     "not root's (owner uid 65534)"},
    {"WritableByOthers",
     [](const std::string&, const std::string& file) {
         WriteGood(file);
         ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
     },
     "writable by others"},
    {"Fifo", [](const std::string&, const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
     "not a regular file"},
    {"Folder", [](const std::string&, const std::string& file) { ASSERT_EQ(::mkdir(file.c_str(), 0755), 0); },
     "not a regular file"},
    {"FolderNotRoots",
     [](const std::string& dir, const std::string& file) {
         WriteGood(file);
         ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
     },
     "folder"},
    {"FolderWritableByOthers",
     [](const std::string& dir, const std::string& file) {
         WriteGood(file);
         ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
     },
     "writable by others"},
    {"Truncated",
     [](const std::string&, const std::string& file) {
         const std::string text = FormatSmbusHostRecord(TwoHosts());
         WriteWholeFile(file, text.substr(0, text.size() - 4));
     },
     "cut short"},
    {"TooLong",
     [](const std::string&, const std::string& file) { WriteWholeFile(file, std::string(SMBUS_HOST_RECORD_MAX + 1, 'x')); },
     "too long"},
};

class BadRecordFile : public testing::TestWithParam<BadFile> {};

TEST_P(BadRecordFile, GivesNoHostsAndSaysWhy) {
    // chown to another uid and files owned by root both require the tests to run as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of root's and of others";
    TempDir parent;
    const std::string dir = parent.File("calidor");
    // Root creates the folder with mode 0755, so only the change made by the case can make it
    // unacceptable.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string file = dir + "/" + SMBUS_HOST_RECORD_NAME;
    GetParam().make(dir, file);
    SmbusHostRecord record;
    std::string why;
    EXPECT_FALSE(ReadSmbusHostRecord(dir, SMBUS_HOST_RECORD_NAME, kBoot, &record, &why));
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    // A refused file yields no hosts at all, so the helper falls back to nothing rather than to a
    // partly read record.
    EXPECT_TRUE(record.hosts.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRecordFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(SmbusHostRecordFile, RootsOwnRecordOfThisBootIsRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of root's";
    TempDir parent;
    const std::string dir = parent.File("calidor");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    WriteGood(dir + "/" + SMBUS_HOST_RECORD_NAME);
    SmbusHostRecord record;
    std::string why;
    ASSERT_TRUE(ReadSmbusHostRecord(dir, SMBUS_HOST_RECORD_NAME, kBoot, &record, &why)) << why;
    EXPECT_EQ(RecordedBase(record, 7), 0x5000);
    // The same acceptable file is refused when the caller reports a different boot, so a record
    // survives only as long as the boot that wrote it.
    EXPECT_FALSE(ReadSmbusHostRecord(dir, SMBUS_HOST_RECORD_NAME, "another-boot", &record, &why));
    EXPECT_FALSE(CurrentBootId().empty());
}

// A function 3's configuration space as sysfs gives it to root: 256 bytes.
std::string Config(DWORD id, DWORD smbba, BYTE hostConfig, size_t size = 256) {
    std::string config(256, '\0');
    for (int i = 0; i < 4; ++i) {
        config[static_cast<size_t>(i)] = static_cast<char>(id >> (8 * i));
        config[0x90u + static_cast<size_t>(i)] = static_cast<char>(smbba >> (8 * i));
    }
    config[0xD2] = static_cast<char>(hostConfig);
    return config.substr(0, size);
}

// A port listing in which 0700-070f belongs only to the function 00:07.3 itself, inside the PCI
// bus window; dma1 and the ACPI block claim other ranges.
constexpr const char* kIoports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0600-063f : 0000:00:07.3\n"
    "    0600-063f : ACPI PM1a_EVT_BLK\n"
    "  0700-070f : 0000:00:07.3\n"
    "0cf8-0cff : PCI conf1\n";

struct Judgement {
    const char* name;
    std::string config;
    BoardIdentity board;
    std::string ioports;
    std::string driver;
    bool isPiix4;
    // Checked only when refusal is empty; the base is the register value without its I/O-space
    // bit.
    WORD base;             // when usable
    const char* refusal;   // a part of it; "" when usable
    friend void PrintTo(const Judgement& c, std::ostream* os) { *os << c.name; }
};

// A board identity that matches none of the refused boards in the cases below.
const BoardIdentity kPlainBoard{"QEMU", "", ""};

// The register value 0x0701 gives base 0x0700, while 0x0001 means the base was never set up. A
// host configuration byte of 0 means the host is disabled, and 64 bytes of config space are too
// few to reach offset 0x90. Only holders overlapping 0700-0707 refuse the host: ACPI at 0704
// overlaps, 0708-070f does not. The Sapphire vendor is refused only for the named model.
const Judgement kJudgements[] = {
    {"Usable", Config(0x71138086, 0x0701, 0x01), kPlainBoard, kIoports, "", true, 0x0700, ""},
    {"OwnResourceAndBusWindowAreNoHolders", Config(0x71138086, 0x0601, 0x01), kPlainBoard,
     "0000-0cf7 : PCI Bus 0000:00\n  0600-063f : 0000:00:07.3\n", "", true, 0x0600, ""},
    {"NotAPiix4", Config(0x24138086, 0x0701, 0x01), kPlainBoard, kIoports, "", false, 0, ""},
    {"NoFunction", "", kPlainBoard, kIoports, "", false, 0, ""},
    {"OnlyTheUsersPart", Config(0x71138086, 0x0701, 0x01, 64), kPlainBoard, kIoports, "", true, 0,
     "past the first 64 bytes"},
    {"BaseNeverSetUp", Config(0x71138086, 0x0001, 0x01), kPlainBoard, kIoports, "", true, 0, "never set up"},
    {"HostDisabled", Config(0x71138086, 0x0701, 0x00), kPlainBoard, kIoports, "", true, 0, "SMBHSTCFG bit 0 clear"},
    {"SapphireBoard", Config(0x71138086, 0x0701, 0x01), {"", "SAPPHIRE Inc.", "PC-AM2RD790"}, kIoports, "", true,
     0, "Sapphire AM2RD790"},
    {"DfiBoard", Config(0x71138086, 0x0701, 0x01), {"", "DFI Inc.", "LP UT 790FX rev 2"}, kIoports, "", true, 0,
     "DFI Lanparty UT 790FX"},
    {"SapphireVendorOtherBoard", Config(0x71138086, 0x0701, 0x01), {"", "SAPPHIRE Inc.", "PC-AM2RD780"}, kIoports,
     "", true, 0x0700, ""},
    {"IbmSystem", Config(0x71138086, 0x0701, 0x01), {"IBM", "IBM", "8674"}, kIoports, "", true, 0, "IBM"},
    {"HeldByADriver", Config(0x71138086, 0x0701, 0x01), kPlainBoard,
     "0700-070f : 0000:00:07.3\n  0700-0707 : piix4_smbus\n", "", true, 0, "held by piix4_smbus"},
    {"ClaimedByAcpi", Config(0x71138086, 0x0701, 0x01), kPlainBoard, "  0704-0704 : ACPI SMBus\n", "", true, 0,
     "0700-0707 are held by ACPI SMBus"},
    {"NeighbourIsNoHolder", Config(0x71138086, 0x0701, 0x01), kPlainBoard, "0708-070f : something\n", "", true,
     0x0700, ""},
    {"DriverBound", Config(0x71138086, 0x0701, 0x01), kPlainBoard, kIoports, "piix4_smbus", true, 0,
     "driver piix4_smbus"},
};

class SmbusHostJudgement : public testing::TestWithParam<Judgement> {};

TEST_P(SmbusHostJudgement, IsTheKernelDriversVerdict) {
    const Judgement& c = GetParam();
    bool isPiix4 = false;
    // The judgement receives device 7, the config bytes, the board, the port listing and the bound
    // driver's name, and reports through isPiix4 whether the function is a PIIX4 at all; for a
    // non-PIIX4 nothing further is checked.
    const SmbusHostEntry entry = JudgeSmbusHost(7, c.config, c.board, c.ioports, c.driver, &isPiix4);
    EXPECT_EQ(isPiix4, c.isPiix4);
    if (!c.isPiix4) return;
    if (*c.refusal == '\0') {
        EXPECT_EQ(entry.refusal, "");
        EXPECT_EQ(entry.base, c.base);
    } else {
        EXPECT_NE(entry.refusal.find(c.refusal), std::string::npos) << entry.refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SmbusHostJudgement, testing::ValuesIn(kJudgements),
                         [](const testing::TestParamInfo<Judgement>& info) { return info.param.name; });

// The survey on a fake sysfs: each function's config file and the board's
// DMI strings.
TEST(SmbusHostSurvey, FindsEveryPiix4FunctionOnBusZero) {
    TempDir root;
    // Creates sysfs's directory for function 3 of the given device on bus 0 and writes its config
    // file there, mirroring the layout the survey reads.
    const auto function = [&](int device, const std::string& config) {
        char name[64];
        std::snprintf(name, sizeof name, "bus/pci/devices/0000:00:%02x.3", device);
        std::filesystem::create_directories(root.File(name));
        WriteWholeFile(root.File(name) + "/config", config);
    };
    function(7, Config(0x71138086, 0x5001, 0x01));
    function(9, Config(0x71138086, 0x6001, 0x00));
    function(3, Config(0x24138086, 0x0401, 0x01));  // another chip's function 3
    std::filesystem::create_directories(root.File("class/dmi/id"));
    WriteWholeFile(root.File("class/dmi/id/sys_vendor"), "QEMU\n");
    // Device 3's function carries another chip's id and is left out, so the record holds only the
    // two PIIX4 functions: 7 usable at 0x5000, and 9 refused because its configuration byte is 0.
    const SmbusHostRecord record = SurveySmbusHosts(root.Path(), "", kBoot);
    EXPECT_EQ(record.bootId, kBoot);
    ASSERT_EQ(record.hosts.size(), 2u);
    EXPECT_EQ(record.hosts[0], (SmbusHostEntry{7, 0x5000, ""}));
    EXPECT_EQ(record.hosts[1].device, 9);
    EXPECT_NE(record.hosts[1].refusal.find("disabled"), std::string::npos);

    // Changing only the vendor string refuses device 7 on the next survey, which shows the DMI
    // strings are read again on each survey.
    WriteWholeFile(root.File("class/dmi/id/sys_vendor"), "IBM\n");
    EXPECT_NE(SurveySmbusHosts(root.Path(), "", kBoot).hosts[0].refusal.find("IBM"), std::string::npos);
}

// A driver bound after the watch began is seen, said once, and stays seen.
TEST(SysfsDriverWatchTest, SeesADriverBoundLaterAndKeepsIt) {
    TempDir root;
    const std::string function = root.File("bus/pci/devices/0000:00:07.3");
    std::filesystem::create_directories(function);
    // The second argument appears as the prefix of the watch's message on stderr.
    SysfsDriverWatch watch(root.Path(), "calidor-ports");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(watch.Bound(7));
    EXPECT_FALSE(watch.Bound(9));  // no such function
    // A driver link created after the watch was made; the driver name in the message is the last
    // component of the link's target.
    std::filesystem::create_directory_symlink("../../../bus/pci/drivers/piix4_smbus", function + "/driver");
    EXPECT_TRUE(watch.Bound(7));
    // 39 is 7 plus 32 and is answered as device 7.
    EXPECT_TRUE(watch.Bound(39));  // the same device number
    std::filesystem::remove(function + "/driver");
    // Once seen, a binding stays seen even after the link is removed, and the message is printed
    // once even though Bound returned true three times.
    EXPECT_TRUE(watch.Bound(7));   // from then on
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "calidor-ports: the kernel's driver piix4_smbus has taken the PIIX4 at 0000:00:07.3; its SMBus host "
              "is no longer used here\n");
}

// Records every device it is asked about and reports device 7 as bound only after the test sets
// bound.
class DriverBoundAt : public KernelDrivers {
public:
    bool Bound(int device) override {
        asked.insert(device);
        return bound && device == 7;
    }
    bool bound = false;
    std::set<int> asked;
};

// With root's record the helper's search touches no port at all; a driver
// bound later ends the host's use before any port is touched.
TEST(HelperSmbusOnARecord, SearchesTouchNoPortAndADriverEndsTheHost) {
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    NoBusLock noLock;
    DriverBoundAt drivers;
    SmbusHostRecord record{kBoot, {{7, 0x5000, ""}, {9, 0, "refused"}}};
    HelperSmbus bus{recorder, noLock, drivers, record};
    for (int device = 0; device < 32; ++device)
        EXPECT_EQ(bus.GetSMBusBase(device), device == 7 ? 0x5000 : SMBUS_NO_HOST) << device;
    // Bases come from the record alone: across all 32 devices, not a single port access is made.
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
    // Only device 7, the record's one usable host, is checked for a driver; the refused device 9
    // is never asked about.
    EXPECT_EQ(drivers.asked, std::set<int>{7});  // another chip's function 3 and its driver are not the helper's
    // The simulated LM75 starts at a fixed 40.0 degrees, and 40 in the high byte gives 0x2800.
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), 0x2800);
    drivers.bound = true;
    recorder.Clear();
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(bus.ReadSMBusWord(0x5000, 0x91), SMBUS_READ_FAILED);
    // Once the driver is bound, both the base query and the read give up before touching any port.
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
}

TEST(HelperSmbusOnARecord, NoRecordIsNoHost) {
    SimulatedBoard board;
    RecordingPortSpace recorder{board};
    NoBusLock noLock;
    NoKernelDrivers drivers;
    // An empty record leaves the helper with no hosts and no fallback to reading configuration
    // registers.
    HelperSmbus bus{recorder, noLock, drivers, SmbusHostRecord{}};
    EXPECT_EQ(bus.GetSMBusBase(7), SMBUS_NO_HOST);
    EXPECT_EQ(recorder.Accesses(), std::vector<std::string>{});
}

}  // namespace
