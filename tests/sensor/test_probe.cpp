// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-probe as a user runs it: its table and its exit status on the
// simulated board and against QEMU; and as root, which reads none of its
// settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "ChildProcess.h"
#include "FakeSysfs.h"
#include "QemuMachine.h"
#include "TestSupport.h"

namespace {

const auto* const kProbeForNobody = ::testing::AddGlobalTestEnvironment(new ProgramsForNobody({CALIDOR_PROBE}));

struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct Row {
    int device;
    std::string base;
    std::string address;
    std::string reading;   // "45.5C / 113.9F" or "N/A"
    std::string settings;  // "DeviceNumber=7 BusAddress=0" or empty
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.device << " " << r.base << " " << r.address << " [" << r.reading << "] [" << r.settings << "]";
}

// A root run reads none of the probe's settings: when the tests run as root,
// the runs that test those settings are made as nobody, who is let into the
// folders made for it.
bool TestsRunAsRoot() { return ::geteuid() == 0; }

void LetProbeIn(const std::string& path, std::filesystem::perms perms = std::filesystem::perms(0755)) {
    if (TestsRunAsRoot()) std::filesystem::permissions(path, perms);
}

enum class As { User, Root };

// Runs the probe with CALIDOR_PORTS as given (nullptr: unset), as the user
// running the tests (As::Root: only when that is root), else as nobody.
ProbeRun RunProbe(const char* ports, const std::string& arguments = "", As as = As::User) {
    const bool asNobody = TestsRunAsRoot() && as == As::User;
    std::string why;  // ProgramsForNobody skipped every test where there is one
    std::vector<std::string> argv{asNobody ? ProgramForNobody(CALIDOR_PROBE, &why) : std::string(CALIDOR_PROBE)};
    if (!arguments.empty()) argv.push_back(arguments);
    ChildProcess probe(argv, {.environment = {{"CALIDOR_PORTS", ports ? ports : ""}, {"CALIDOR_WINVER", ""}},
                              .err = ChildStream::Pipe,
                              .asNobody = asNobody});
    ProbeRun run;
    run.status = probe.WaitExit(std::chrono::seconds(60)).value_or(-1);
    run.out = probe.Output();
    run.err = probe.Errors();
    return run;
}

// The table rows: "     7  0x5000      48h      45.5C / 113.9F   DeviceNumber=7 BusAddress=0".
std::vector<Row> Rows(const std::string& out) {
    std::vector<Row> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Row row;
        std::string word;
        if (!(words >> row.device >> row.base >> row.address) || !row.base.starts_with("0x")) continue;
        while (words >> word) {
            if (word.find('=') != std::string::npos)
                row.settings += (row.settings.empty() ? "" : " ") + word;
            else
                row.reading += (row.reading.empty() ? "" : " ") + word;
        }
        rows.push_back(row);
    }
    return rows;
}

// The eight rows of one host, with readings at the given indexes.
std::vector<Row> HostRows(int device, const std::string& base, std::map<int, std::string> readings) {
    std::vector<Row> rows;
    for (int index = 0; index < 8; ++index) {
        char address[8];
        std::snprintf(address, sizeof address, "%02Xh", 0x48 + index);
        const bool answered = readings.count(index);
        rows.push_back(
            {device, base, address, answered ? readings[index] : "N/A",
             answered ? "DeviceNumber=" + std::to_string(device) + " BusAddress=" + std::to_string(index) : ""});
    }
    return rows;
}

std::vector<Row> Concat(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ProbeOnSimulatedBoard : public testing::Test {
protected:
    void SetUp() override {
        LetProbeIn(dir_.Path());
        WriteFileAtomically(temperature_, "45500");
    }
    std::string With(const std::string& options) { return "sim:temp=" + temperature_ + "," + options; }
    TempDir dir_;
    std::string temperature_ = dir_.File("temp");
};

TEST_F(ProbeOnSimulatedBoard, OneSensor) {
    const ProbeRun run = RunProbe(With("piix4=7").c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("PIIX4 function 3 at device 7, SMBus base 0x5000"), std::string::npos) << run.out;
    EXPECT_EQ(Rows(run.out), HostRows(7, "0x5000", {{0, "45.5C / 113.9F"}}));
    EXPECT_NE(run.out.find("\nAt 48h on device 7: an LM75\n"), std::string::npos) << run.out;
}

TEST_F(ProbeOnSimulatedBoard, NoSensor) {
    const ProbeRun run = RunProbe(With("lm75=none").c_str());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Rows(run.out), HostRows(7, "0x5000", {}));
    EXPECT_NE(run.out.find("No sensor answered"), std::string::npos) << run.out;
}

TEST_F(ProbeOnSimulatedBoard, TwoSensors) {
    WriteFileAtomically(temperature_, "-25000");
    const ProbeRun run = RunProbe(With("lm75=0x49+0x4f,piix4=12").c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Rows(run.out), HostRows(12, "0x5000", {{1, "-25.0C / -13.0F"}, {7, "-25.0C / -13.0F"}}));
}

TEST_F(ProbeOnSimulatedBoard, TwoPiix4FunctionsAreBothListed) {
    const ProbeRun run = RunProbe(With("piix4=3+17,base=0x5000+0x7000,other=9").c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("PIIX4 function 3 at device 3, SMBus base 0x5000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PIIX4 function 3 at device 17, SMBus base 0x7000"), std::string::npos) << run.out;
    EXPECT_EQ(Rows(run.out),
              Concat(HostRows(3, "0x5000", {{0, "45.5C / 113.9F"}}), HostRows(17, "0x7000", {{0, "45.5C / 113.9F"}})));
}

TEST_F(ProbeOnSimulatedBoard, NoPiix4) {
    const ProbeRun run = RunProbe(With("piix4=none,other=7").c_str());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("No PIIX4 function 3"), std::string::npos) << run.out;
    EXPECT_TRUE(Rows(run.out).empty());
}

TEST_F(ProbeOnSimulatedBoard, HostThatNeverCompletesShowsNoReading) {
    const ProbeRun run = RunProbe(With("host=stuck").c_str());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Rows(run.out), HostRows(7, "0x5000", {}));
}

TEST(Probe, MalformedSettingIsNoPortAccess) {
    const ProbeRun run = RunProbe("sim:piix4=40");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("CALIDOR_PORTS=\"sim:piix4=40\""), std::string::npos) << run.err;
}

// The probe is an administrator's tool: it is run as root, never granted a
// file capability (only the port helper is).
TEST(Probe, RealPortsWithoutGrantSayHowToGrant) {
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the probe would really drive this machine's ports";
    const ProbeRun run = RunProbe("ports");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("iopl"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Run it as root: sudo "), std::string::npos) << run.err;
    EXPECT_TRUE(Rows(run.out).empty());
}

// Unset, the probe takes the source the tray program would take on the
// machine CALIDOR_SYSROOT describes.
TEST(ProbeOnKernelSources, ReadsTheProcessorSensorWhereThereIsNoPiix4) {
    FakeSysfs sys;
    LetProbeIn(sys.Path(""));
    sys.Input(sys.Hwmon(1, "k10temp"), 1, "Tctl", "52250");
    const ProbeRun run = RunProbe(nullptr);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Sensor source: the processor's sensor k10temp Tctl"), std::string::npos) << run.out;
    EXPECT_EQ(Rows(run.out), HostRows(7, "0x5000", {{0, "52.0C / 125.6F"}}));
}

// The lm75 driver's file needs no device node: a user who may open none reads it.
TEST(ProbeOnKernelSources, ReadsThroughTheKernelWhereItOwnsThePiix4) {
    FakeSysfs sys;
    LetProbeIn(sys.Path(""));
    const std::string adapter = sys.Adapter(sys.Piix4(1, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700");
    sys.ClientHwmon(adapter, 0, 0x4b, "500");
    const ProbeRun run = RunProbe(nullptr);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Sensor source: the kernel's SMBus adapter i2c-0"), std::string::npos) << run.out;
    EXPECT_EQ(Rows(run.out), HostRows(1, "0x0700", {{3, "0.5C / 32.9F"}}));
    EXPECT_EQ(run.out.find("Port"), std::string::npos) << run.out;  // no port was asked for
}

TEST(ProbeOnKernelSources, RefusesRawPortsBesideTheKernelDriverAndSaysWhyWhenNothingIsThere) {
    FakeSysfs sys;
    LetProbeIn(sys.Path(""));
    ProbeRun run = RunProbe(nullptr);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no PIIX4 SMBus host"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no processor temperature sensor"), std::string::npos) << run.err;

    sys.Adapter(sys.Piix4(7, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700");
    run = RunProbe("ports");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("raw I/O ports are refused"), std::string::npos) << run.err;
    EXPECT_TRUE(Rows(run.out).empty());
}

// `sudo -E calidor-probe`: the caller's settings point root at a tree whose
// hwmon input and device node are links to a root-only file, and at a file of
// their own as the sensor. Root reads none of it (the tree's new_device stays
// unwritten, the fifo keeps its reading) and prints none of their numbers.
TEST(ProbeAsRoot, TakesNothingFromItsEnvironment) {
    if (!TestsRunAsRoot()) GTEST_SKIP() << "needs root";
    if (KernelHasIopl()) GTEST_SKIP() << "this kernel offers iopl: the probe would really drive this machine's ports";
    TempDir secrets;
    const std::string secret = secrets.File("shadow");
    WriteWholeFile(secret, "77000\n");
    ::chmod(secret.c_str(), 0600);
    FakeSysfs sys;
    const std::string adapter = sys.Adapter(sys.Piix4(1, "piix4_smbus"), 0, "SMBus PIIX4 adapter at 0700");
    sys.Write(adapter + "/new_device", "");
    std::filesystem::create_directories(sys.Path(adapter + "/0-004b/hwmon/hwmon7"));
    std::filesystem::create_directories(sys.Path("dev"));
    std::filesystem::create_symlink(secret, sys.Path(adapter + "/0-004b/hwmon/hwmon7/temp1_input"));
    std::filesystem::create_symlink(secret, sys.Path("dev/i2c-0"));
    const std::string fifo = secrets.File("reading");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "66000\n", 6), 6);

    const ProbeRun run = RunProbe(("hwmon:" + fifo).c_str(), "", As::Root);
    const std::string said = run.out + run.err;
    EXPECT_NE(run.out.find("Run with privileges: the environment is not read"), std::string::npos) << said;
    for (const std::string& never : {std::string("77.0C"), std::string("66.0C"), sys.Path(""), fifo})
        EXPECT_EQ(said.find(never), std::string::npos) << never << " in: " << said;
    EXPECT_EQ(ReadWholeFile(sys.Path(adapter + "/new_device")), "");
    char left[16] = {};
    EXPECT_EQ(::read(held, left, sizeof left), 6);
    EXPECT_STREQ(left, "66000\n");
    ::close(held);
}

TEST(Probe, HelpAndWrongArguments) {
    ProbeRun run = RunProbe("sim", "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: calidor-probe")) << run.out;
    EXPECT_TRUE(Rows(run.out).empty());
    run = RunProbe("sim", "--frobnicate");
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("--frobnicate"), std::string::npos) << run.err;
}

TEST(ProbeOnQemu, FindsTheDdcDeviceAsASensor) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu({"i2c-ddc,address=0x4a"});
    ASSERT_TRUE(qemu.Connect());  // QEMU listens; the probe makes its own connection
    LetProbeIn(std::filesystem::path(qemu.SocketPath()).parent_path());
    LetProbeIn(qemu.SocketPath(), std::filesystem::perms(0777));
    const std::string setting = "qtest:" + qemu.SocketPath();
    const ProbeRun run = RunProbe(setting.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Rows(run.out), HostRows(1, "0xb100", {{2, "0.5C / 32.9F"}}));
    // It answers the temperature's read, but is no LM75.
    EXPECT_NE(run.out.find("\nAt 4Ah on device 1: no LM75, as lm75's detection tells one: its configuration "
                           "register (01h) reads FFh"),
              std::string::npos)
        << run.out;
}

TEST(ProbeOnQemu, NoSensorWithoutTheDdcDevice) {
    SKIP_WITHOUT_QEMU();
    QemuMachine qemu;
    ASSERT_TRUE(qemu.Connect());
    LetProbeIn(std::filesystem::path(qemu.SocketPath()).parent_path());
    LetProbeIn(qemu.SocketPath(), std::filesystem::perms(0777));
    const std::string setting = "qtest:" + qemu.SocketPath();
    const ProbeRun run = RunProbe(setting.c_str());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Rows(run.out), HostRows(1, "0xb100", {}));
}

}  // namespace
