// SPDX-License-Identifier: GPL-2.0-or-later
// The program as a process: the driver gate, the single instance, and the end
// on a signal. Every child gets its own $XDG_CONFIG_HOME and a system bus
// address that leads nowhere, so nothing can reach a real power service; the
// test process and its children run in a network namespace of their own, so
// the single-instance marker is theirs alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PrivateNetwork.h"
#include "TempFiles.h"
#include "TestTime.h"
#include "settings/SettingsTable.h"
#include "platform/linux/Autostart.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const auto* const kPrivateNetwork = ::testing::AddGlobalTestEnvironment(new PrivateNetworkEnvironment);

constexpr uid_t NOBODY = 65534;

// The sockets named as the single-instance marker in this test's network
// namespace: the holder's alone, or more while a connection to it is not yet
// closed by the holder (one it has not taken yet carries the name too).
int MarkerSockets() {
    std::istringstream table(ReadWholeFile("/proc/net/unix"));
    int count = 0;
    for (std::string line; std::getline(table, line);)
        if (line.find(" @calidor-instance/") != std::string::npos) ++count;
    return count;
}

struct ChildLimits {
    bool noFileGrowth = false;  // every file write fails, as on a full disk
    bool asNobody = false;      // runs as nobody when the test runs as root
};

// The program as nobody runs it (ProgramForNobody); a test that runs it so
// skips first where that cannot be had.
std::string NobodysProgram() {
    std::string why;
    return ProgramForNobody(CALIDOR_BINARY, &why);
}

// One run of the program, its stderr read back.
class Child : public ChildProcess {
public:
    // env: variables to set ("" value: unset).
    explicit Child(const std::map<std::string, std::string>& env, ChildLimits limits = {})
        : ChildProcess({limits.asNobody ? NobodysProgram() : std::string(CALIDOR_BINARY)}, {.environment = env,
                                          .out = ChildStream::Inherit,
                                          .err = ChildStream::Pipe,
                                          .noFileGrowth = limits.noFileGrowth,
                                          .asNobody = limits.asNobody}) {}

    // True once the program handles SIGTERM itself: its message loop is
    // about to run and a signal will be answered by the close query.
    bool WaitReady(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + Stretched(timeout);
        while (std::chrono::steady_clock::now() < end) {
            if (!Running()) return false;
            std::istringstream status(ReadWholeFile("/proc/" + std::to_string(Pid()) + "/status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if (caught & (1ull << (SIGTERM - 1))) return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    const std::string& Stderr() { return Errors(); }
};

class ProgramProcess : public ::testing::Test {
protected:
    // The program on the simulated board, without a display.
    std::map<std::string, std::string> Environment() const {
        return {
            {"XDG_CONFIG_HOME", home_.string()},
            {"CALIDOR_PORTS", "sim"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
            {"CALIDOR_WINVER", ""},
        };
    }

    fs::path HivePath() const { return home_ / "calidor" / "user.reg"; }

    void ExpectNineteenValues() {
        const std::string hive = ReadWholeFile(HivePath());
        for (const SettingRow& row : SettingsTable())
            EXPECT_NE(hive.find("\"" + std::string(row.name) + "\"="), std::string::npos) << row.name << " in\n" << hive;
    }

    TempDir dir_;
    fs::path home_{dir_.Path()};
};

TEST_F(ProgramProcess, SecondInstanceEndsAtOnceAndSigtermSavesTheSettings) {
    Child first(Environment());
    ASSERT_TRUE(first.WaitReady(15s)) << first.Stderr();

    Child second(Environment());
    EXPECT_EQ(second.WaitExit(10s), 0) << second.Stderr();
    EXPECT_TRUE(first.Running());
    EXPECT_FALSE(fs::exists(HivePath()));  // nothing is saved before the end

    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(10s), 0) << first.Stderr();
    ExpectNineteenValues();

    // The marker went with the process: the next start runs.
    Child third(Environment());
    EXPECT_TRUE(third.WaitReady(15s)) << third.Stderr();
    ::kill(third.Pid(), SIGINT);
    EXPECT_EQ(third.WaitExit(10s), 0) << third.Stderr();
}

// One instance per user: a second start refuses to run whatever its home,
// its settings folder, or whether it can write there at all.
TEST_F(ProgramProcess, SecondInstanceWithOtherSettingsFoldersEndsAtOnce) {
    Child first(Environment());
    ASSERT_TRUE(first.WaitReady(15s)) << first.Stderr();

    TempDir other;
    fs::create_directories(other.File("home"));
    fs::create_directories(other.File("read-only/calidor"));
    fs::permissions(other.File("read-only/calidor"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(other.File("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* what;
        std::string configHome;  // "": unset
        std::string home;
    };
    const Case cases[] = {
        {"another XDG_CONFIG_HOME", other.Path(), other.File("home")},
        {"another HOME, XDG_CONFIG_HOME unset", "", other.File("home")},
        {"a settings folder that cannot be written", other.File("read-only"), other.File("home")},
    };
    for (const Case& c : cases) {
        auto env = Environment();
        env["XDG_CONFIG_HOME"] = c.configHome;
        env["HOME"] = c.home;
        Child second(env, {.noFileGrowth = true});
        EXPECT_EQ(second.WaitExit(10s), 0) << c.what << ": " << second.Stderr();
    }
    EXPECT_TRUE(first.Running());
    fs::permissions(other.File("read-only"), fs::perms::owner_all);
    fs::permissions(other.File("read-only/calidor"), fs::perms::owner_all);

    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(10s), 0) << first.Stderr();
    // Only the settings: the marker left nothing on disk.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(home_ / "calidor"), {}),
              std::vector<fs::path>{HivePath()});
}

// Where no tray shows the icon, a second start is the way back to the
// window: the running instance opens it, also when it is stuck at the moment
// the second start asks, and the second start ends with 0 at once. The open
// window shows in the hive the first one saves at its end.
TEST_F(ProgramProcess, SecondStartOpensTheFirstsWindowWithoutWaitingForIt) {
    Child first(Environment());
    ASSERT_TRUE(first.WaitReady(15s)) << first.Stderr();
    ::kill(first.Pid(), SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    Child second(Environment());
    EXPECT_EQ(second.WaitExit(10s), 0) << second.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, Stretched(5s)) << "the second start waited for the first";
    // The request waits on the marker, as a connection of its own, until the
    // first takes it; it has been handled when the first has closed it.
    ASSERT_GT(MarkerSockets(), 1) << "the second start's request is not waiting on the marker";
    ::kill(first.Pid(), SIGCONT);
    const auto end = std::chrono::steady_clock::now() + Patient(10s);
    while (MarkerSockets() > 1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(MarkerSockets(), 1) << "the first never took the second start's request";

    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(10s), 0) << first.Stderr();
    const std::string hive = ReadWholeFile(HivePath());
    EXPECT_NE(hive.find("\"MonitorWindowMode\"=dword:00000001"), std::string::npos) << hive;
}

TEST_F(ProgramProcess, TwoStartedTogetherLeaveExactlyOneRunning) {
    Child a(Environment());
    Child b(Environment());
    std::optional<int> aExit, bExit;
    const auto end = std::chrono::steady_clock::now() + Stretched(15s);
    while (!aExit && !bExit && std::chrono::steady_clock::now() < end) {
        aExit = a.WaitExit(0ms);
        bExit = b.WaitExit(0ms);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(aExit || bExit) << "both still running";
    ASSERT_FALSE(aExit && bExit) << "both ended: " << a.Stderr() << b.Stderr();
    Child& survivor = aExit ? b : a;
    EXPECT_EQ(aExit ? *aExit : *bExit, 0);
    ASSERT_TRUE(survivor.WaitReady(15s)) << survivor.Stderr();
    // The survivor holds the marker alone once it has also taken the
    // other's request to show its window.
    const auto settled = std::chrono::steady_clock::now() + Patient(10s);
    while (MarkerSockets() != 1 && std::chrono::steady_clock::now() < settled) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(MarkerSockets(), 1) << "the survivor holds no marker, or left a request waiting";
    EXPECT_TRUE(survivor.Running());

    ::kill(survivor.Pid(), SIGTERM);
    EXPECT_EQ(survivor.WaitExit(10s), 0) << survivor.Stderr();
}

TEST_F(ProgramProcess, FailingSaveOnSigtermGoesToStderrAndEndsWithOne) {
    Child child(Environment(), {.noFileGrowth = true});
    ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.WaitExit(10s), 1) << child.Stderr();
    EXPECT_NE(child.Stderr().find("settings were not saved"), std::string::npos) << child.Stderr();
    EXPECT_FALSE(fs::exists(HivePath()));
}

// A failing save in the shutdown alarm raises the standard error box, and
// with Hold every later tick fails again: those go to stderr while the box is
// up, which shows that sampling goes on beneath the box. An end signal then
// ends the program as it does without a box.
class SignalUnderErrorBox : public ProgramProcess, public ::testing::WithParamInterface<int> {};

TEST_P(SignalUnderErrorBox, EndsTheProgramWhileTheBoxIsUp) {
    // All nineteen values (a settings load that misses one takes the
    // defaults): the shutdown alarm armed with Hold, every reading over the
    // limit, a 100 ms tick, the simulated board's sensor.
    const std::map<std::string, unsigned> values = {
        {"ErrAct3Switch", 1}, {"HoldErrAct3", 1}, {"CTempLimit", 0}, {"IntervalTime", 100},
        {"CPUType", 0xFFFFFFFF}, {"DeviceNumber", 7}, {"xPosition", 300}, {"yPosition", 300},
    };
    std::string hive = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n";
    for (const SettingRow& row : SettingsTable()) {
        const std::string name = row.name;
        char line[80];
        const auto it = values.find(name);
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\r\n", name.c_str(), it == values.end() ? 0u : it->second);
        hive += name == "SoundFile1" ? "\"SoundFile1\"=\"\"\r\n" : line;
    }
    fs::create_directories(home_ / "calidor");
    WriteWholeFile(HivePath(), hive + "\r\n");
    const std::string before = ReadWholeFile(HivePath());
    Child child(Environment(), {.noFileGrowth = true});
    ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();

    // The first failure is in the box; the next ones are said on stderr.
    const auto end = std::chrono::steady_clock::now() + Patient(20s);
    size_t failures = 0;
    while (failures < 3 && child.Running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        failures = 0;
        for (size_t at = child.Stderr().find("Calidor: Failed to save"); at != std::string::npos;
             at = child.Stderr().find("Calidor: Failed to save", at + 1))
            ++failures;
    }
    ASSERT_GE(failures, 3u) << "sampling stopped under the box: " << child.Stderr();

    ::kill(child.Pid(), GetParam());
    EXPECT_EQ(child.WaitExit(10s), 1) << child.Stderr();
    EXPECT_NE(child.Stderr().find("settings were not saved"), std::string::npos) << child.Stderr();
    EXPECT_EQ(ReadWholeFile(HivePath()), before);
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalUnderErrorBox, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
                         });

// The driver box needs a display that a test can answer: a private Xvfb on a
// display number it picks itself (-displayfd), so two tests never share one.
class VirtualDisplay {
public:
    VirtualDisplay() {
        // Xvfb writes its display number once it accepts connections.
        if (!xvfb_.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"})) return;
        const std::string number = xvfb_.ReadLine(20s);
        if (number.empty()) {
            xvfb_.Stop();
            return;
        }
        display_ = ":" + number;
    }
    const std::string& Name() const { return display_; }

    // Runs xdotool with args on this display; its standard output.
    std::string XDoTool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        // Bounded: a --sync wait on a window that closed meanwhile never ends.
        return RunProgram(args, 5s, {.environment = {{"DISPLAY", display_}}}).output;
    }

private:
    ChildProcess xvfb_;
    std::string display_;
};

bool HaveProgram(const char* name) {
    return RunProgram({"sh", "-c", "command -v \"$0\"", name}, 10s).exit == 0;
}

// Runs the program on env until it shows its driver box, which must be its
// only window, and presses Return on it: it must end with 255 having done
// nothing else: the next start on nextEnv runs. Returns what it wrote on
// stderr.
std::string ExpectOnlyTheDriverBox(std::map<std::string, std::string> env, const fs::path& home,
                                   const std::map<std::string, std::string>& nextEnv) {
    VirtualDisplay display;
    EXPECT_FALSE(display.Name().empty());
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display.Name();
    Child child(env);

    // The box is found once it is shown: a window is named before it is mapped.
    std::string box;
    const auto end = std::chrono::steady_clock::now() + Stretched(20s);
    while (box.empty() && child.Running() && std::chrono::steady_clock::now() < end) {
        box = display.XDoTool({"search", "--onlyvisible", "--name", "^Calidor Error$"});
        if (box.empty()) std::this_thread::sleep_for(100ms);
    }
    if (box.empty()) {
        ADD_FAILURE() << "no box; " << child.Stderr();
        return child.Stderr();
    }
    box = box.substr(0, box.find('\n'));
    // The only window: no tray icon, no monitor window.
    EXPECT_EQ(display.XDoTool({"search", "--onlyvisible", "--name", "."}), box + "\n");

    std::optional<int> exit;
    for (int attempt = 0; attempt < 20 && !exit; ++attempt) {
        display.XDoTool({"windowfocus", "--sync", box, "key", "--window", box, "Return"});
        display.XDoTool({"key", "Return"});
        exit = child.WaitExit(500ms);
    }
    EXPECT_EQ(exit, 255) << child.Stderr();
    // Nothing else was done: no settings written, no marker taken.
    EXPECT_FALSE(fs::exists(home / "calidor" / "user.reg"));
    // The marker was not taken: the next start (on the simulated board) runs.
    Child next(nextEnv);
    EXPECT_TRUE(next.WaitReady(15s)) << next.Stderr();
    return child.Stderr();
}

TEST_F(ProgramProcess, MissingDriverShowsOnlyTheBoxAndEndsWith255) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    auto env = Environment();
    env["CALIDOR_PORTS"] = "ports";  // the real ports: this kernel grants no port access
    ExpectOnlyTheDriverBox(env, home_, Environment());
}

TEST_F(ProgramProcess, NoSensorReachableShowsTheBoxAndSaysWhy) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    TempDir machine;  // no PIIX4, no processor sensor
    fs::create_directories(machine.File("sys/bus/pci/devices"));
    auto env = Environment();
    env["CALIDOR_PORTS"] = "";
    env["CALIDOR_SYSROOT"] = machine.Path();
    const std::string err = ExpectOnlyTheDriverBox(env, home_, Environment());
    // The box's text, on stderr too: its first line, then which sources
    // were looked for, what each lacked, and what to do.
    const std::string box = "calidor: GIVEIO.SYS : Not found.\n\nCalidor can read no temperature sensor on this "
                            "computer: it looked for an Intel PIIX4 chipset's SMBus and found no PIIX4 SMBus host";
    EXPECT_NE(err.find(box), std::string::npos) << err;
    for (const char* part : {"then for the processor's own sensor and found no processor temperature sensor",
                             "run \"sudo calidor-probe\"", "\"Using it\" in Calidor's README"})
        EXPECT_NE(err.find(part, err.find(box)), std::string::npos) << part << "\n" << err;
}

// Without a PIIX4 the processor's own sensor is taken, and said once.
TEST_F(ProgramProcess, TakesTheProcessorSensorAndSaysSoOnce) {
    TempDir machine;
    fs::create_directories(machine.File("sys/class/hwmon/hwmon3"));
    WriteWholeFile(machine.File("sys/class/hwmon/hwmon3/name"), "coretemp\n");
    WriteWholeFile(machine.File("sys/class/hwmon/hwmon3/temp1_label"), "Package id 0\n");
    WriteWholeFile(machine.File("sys/class/hwmon/hwmon3/temp1_input"), "47000\n");
    auto env = Environment();
    env["CALIDOR_PORTS"] = "";
    env["CALIDOR_SYSROOT"] = machine.Path();
    Child child(env);
    ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.WaitExit(10s), 0) << child.Stderr();
    const std::string said = "calidor: reading the sensor through the processor's sensor coretemp Package id 0 (" +
                             machine.File("sys/class/hwmon/hwmon3/temp1_input") +
                             "), as an LM75 at 48h on a PIIX4 at device 7\n";
    const std::string err = child.Stderr();
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
}

// --- The hive the program starts on ------------------------------------------

// The user's settings, unlike the defaults, as name and REGEDIT4 data.
using HiveValues = std::vector<std::pair<std::string, std::string>>;

HiveValues UsersValues() {
    return {
        {"ErrAct1Switch", "dword:00000001"}, {"ErrAct2Switch", "dword:00000000"},
        {"ErrAct3Switch", "dword:00000000"}, {"ErrAct4Switch", "dword:00000000"},
        {"HoldErrAct1", "dword:00000001"},   {"HoldErrAct2", "dword:00000000"},
        {"HoldErrAct3", "dword:00000000"},   {"HoldErrAct4", "dword:00000000"},
        {"AlwaysOnTop", "dword:00000000"},   {"MonitorWindowMode", "dword:00000000"},
        {"xPosition", "dword:0000007b"},     {"yPosition", "dword:00000050"},
        {"CTempLimit", "dword:0000003d"},    {"CTempAdj", "dword:00000000"},
        {"CPUType", "dword:ffffffff"},       {"DeviceNumber", "dword:00000007"},
        {"BusAddress", "dword:00000000"},    {"IntervalTime", "dword:000003e8"},
        {"SoundFile1", "\"/home/user/alarm.wav\""},
    };
}

HiveValues Replaced(HiveValues values, const std::string& name, const std::string& data) {
    for (auto& [n, d] : values)
        if (n == name) d = data;
    return values;
}

HiveValues Without(HiveValues values, const std::string& name) {
    std::erase_if(values, [&](const auto& v) { return v.first == name; });
    return values;
}

std::string HiveText(const HiveValues& values) {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vossmere\\Calidor]\r\n";
    for (const auto& [name, data] : values) text += "\"" + name + "\"=" + data + "\r\n";
    return text + "\r\n";
}

// What a folder holds, name by name: the kind of each entry and, for a small
// file, its bytes; for a link, where it points. The single-instance marker's
// file is not the hive's business and is left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".lock")) continue;
        const auto status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            entries[name] = "folder";
        } else if (fs::is_fifo(status)) {
            entries[name] = "fifo";
        } else if (fs::file_size(entry.path()) > 65536) {
            entries[name] = "file of " + std::to_string(fs::file_size(entry.path())) + " bytes";
        } else {
            entries[name] = "file: " + ReadWholeFile(entry.path());
        }
    }
    return entries;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The defaults (and none of the user's values) as the save writes them.
void ExpectDefaultsIn(const std::string& hive) {
    for (const char* line : {"\"xPosition\"=dword:", "\"CTempLimit\"=dword:0000007d", "\"DeviceNumber\"=dword:ffffffff",
                             "\"ErrAct1Switch\"=dword:00000000", "\"SoundFile1\"=\"\""}) {
        EXPECT_NE(hive.find(line), std::string::npos) << line << " in\n" << hive;
    }
    EXPECT_EQ(hive.find("\"xPosition\"=dword:0000007b"), std::string::npos) << hive;
}

enum class HiveKind {
    WrongValue,  // parses, but one of the settings cannot be read: defaults, and the file kept before the save
    Unreadable,  // cannot be read at all: defaults, the save fails, the file stays as it is
};

struct HiveCase {
    const char* name;
    HiveKind kind;
    // Puts what the case is about at the hive's place (the folder exists).
    std::function<void(const fs::path& hive)> lay;
    const char* reason;  // what stderr says about it
    bool asNobody = false;
};

void WriteHiveFile(const fs::path& hive, const HiveValues& values) { WriteWholeFile(hive, HiveText(values)); }

const HiveCase HIVE_CASES[] = {
    {"BooleanStoredAsString", HiveKind::WrongValue,
     [](const fs::path& h) { WriteHiveFile(h, Replaced(UsersValues(), "ErrAct1Switch", "\"1\"")); },
     "'ErrAct1Switch' is a REG_SZ, not a REG_DWORD"},
    {"IntegerStoredAsString", HiveKind::WrongValue,
     [](const fs::path& h) { WriteHiveFile(h, Replaced(UsersValues(), "CTempLimit", "\"61\"")); },
     "'CTempLimit' is a REG_SZ, not a REG_DWORD"},
    {"DwordOfEightBytes", HiveKind::WrongValue,
     [](const fs::path& h) {
         WriteHiveFile(h, Replaced(UsersValues(), "yPosition", "hex(4):50,00,00,00,00,00,00,00"));
     },
     "'yPosition' holds 8 bytes, more than the 4 of a REG_DWORD"},
    {"IntervalStoredAsQword", HiveKind::WrongValue,
     [](const fs::path& h) {
         WriteHiveFile(h, Replaced(UsersValues(), "IntervalTime", "hex(b):e8,03,00,00,00,00,00,00"));
     },
     "'IntervalTime' is a REG_QWORD, not a REG_DWORD"},
    {"StringStoredAsDword", HiveKind::WrongValue,
     [](const fs::path& h) { WriteHiveFile(h, Replaced(UsersValues(), "SoundFile1", "dword:00000001")); },
     "'SoundFile1' is a REG_DWORD, not a string"},
    {"ValueMissing", HiveKind::WrongValue,
     [](const fs::path& h) { WriteHiveFile(h, Without(UsersValues(), "BusAddress")); },
     "'BusAddress' is missing"},
    {"Folder", HiveKind::Unreadable, [](const fs::path& h) { fs::create_directory(h); }, "not a regular file"},
    {"Fifo", HiveKind::Unreadable, [](const fs::path& h) { ASSERT_EQ(::mkfifo(h.c_str(), 0600), 0); },
     "not a regular file"},
    {"OverTheSizeLimit", HiveKind::Unreadable,
     [](const fs::path& h) {
         WriteHiveFile(h, UsersValues());
         fs::resize_file(h, 17 * 1024 * 1024);  // sparse: nothing is written
     },
     "larger than 16 MiB"},
    // Root reads every file: the program then runs as nobody.
    {"NotReadableByTheUser", HiveKind::Unreadable,
     [](const fs::path& h) {
         WriteHiveFile(h, UsersValues());
         fs::permissions(h, fs::perms::none);
     },
     std::strerror(EACCES), true},
};

void PrintTo(const HiveCase& c, std::ostream* os) { *os << c.name; }

class HiveCases : public ProgramProcess, public ::testing::WithParamInterface<HiveCase> {
protected:
    // Hands the folders to nobody, so that only the hive itself is out of reach.
    void HandToNobody() {
        if (::geteuid() != 0) return;
        for (const fs::path& p : {home_, home_ / "calidor"}) ASSERT_EQ(::chown(p.c_str(), NOBODY, NOBODY), 0);
    }
};

TEST_P(HiveCases, NothingOfTheUsersIsLostAndTheReasonIsSaid) {
    const HiveCase& c = GetParam();
    fs::create_directories(home_ / "calidor");
    std::string why;
    if (c.asNobody && ProgramForNobody(CALIDOR_BINARY, &why).empty()) GTEST_SKIP() << why;
    c.lay(HivePath());
    if (c.asNobody) HandToNobody();
    const auto before = Snapshot(home_ / "calidor");

    Child child(Environment(), {.asNobody = c.asNobody});
    ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();
    const std::string atStart = child.Stderr();
    ::kill(child.Pid(), SIGTERM);
    const auto status = child.WaitExit(10s);
    const std::string atSave = child.Stderr().substr(atStart.size());
    const auto after = Snapshot(home_ / "calidor");

    if (c.kind == HiveKind::WrongValue) {
        // Said once, at the save that would have lost the values.
        EXPECT_EQ(atStart.find(c.reason), std::string::npos) << atStart;
        EXPECT_EQ(status, 0) << child.Stderr();
        EXPECT_EQ(Occurrences(atSave, "were not loaded"), 1u) << atSave;
        EXPECT_NE(atSave.find(c.reason), std::string::npos) << atSave;
        // The old hive, byte for byte, beside the new one that holds the defaults.
        ASSERT_EQ(after.size(), before.size() + 1) << atSave;
        std::string keptAs;
        for (const auto& [name, what] : after)
            if (name.starts_with("user.reg.not-loaded-")) keptAs = name;
        ASSERT_FALSE(keptAs.empty()) << atSave;
        EXPECT_EQ(after.at(keptAs), before.at("user.reg"));
        EXPECT_NE(atSave.find(keptAs), std::string::npos) << atSave;
        ExpectDefaultsIn(ReadWholeFile(HivePath()));
    } else {
        // Said at the start and again at the save, with the file's name.
        const std::string hive = HivePath().string();
        EXPECT_NE(atStart.find(hive + ": " + c.reason), std::string::npos) << atStart;
        EXPECT_NE(atSave.find(hive + ": " + c.reason), std::string::npos) << atSave;
        // The save fails with the framework's words; nothing is touched.
        EXPECT_EQ(status, 1) << child.Stderr();
        EXPECT_NE(atSave.find("not saved: Failed to set data for 'ErrAct1Switch'"), std::string::npos) << atSave;
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Program, HiveCases, ::testing::ValuesIn(HIVE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramProcess, AHiveKeptAsALinkIsSavedThroughItAndTheLinkStays) {
    // A dotfile manager's layout: the hive links, relatively, into a folder of
    // its own. Once with good settings, once with a value of the wrong type.
    const fs::path dotfiles = home_ / "dotfiles";
    for (const bool wrongValue : {false, true}) {
        SCOPED_TRACE(wrongValue ? "a value of the wrong type" : "good settings");
        fs::remove_all(dotfiles);
        fs::remove_all(home_ / "calidor");
        fs::create_directories(dotfiles);
        fs::create_directories(home_ / "calidor");
        const std::string original =
            HiveText(wrongValue ? Replaced(UsersValues(), "CTempLimit", "\"61\"") : UsersValues());
        WriteWholeFile(dotfiles / "calidor.reg", original);
        fs::create_symlink("../dotfiles/calidor.reg", HivePath());
        struct stat old {};
        ASSERT_EQ(::stat((dotfiles / "calidor.reg").c_str(), &old), 0);

        Child child(Environment());
        ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();
        ::kill(child.Pid(), SIGTERM);
        EXPECT_EQ(child.WaitExit(10s), 0) << child.Stderr();

        EXPECT_EQ(Snapshot(home_ / "calidor"),
                  (std::map<std::string, std::string>{{"user.reg", "link to ../dotfiles/calidor.reg"}}));
        const auto files = Snapshot(dotfiles);
        const std::string saved = ReadWholeFile(dotfiles / "calidor.reg");
        if (wrongValue) {
            ASSERT_EQ(files.size(), 2u) << child.Stderr();
            const auto kept = std::next(files.begin());
            EXPECT_TRUE(kept->first.starts_with("calidor.reg.not-loaded-")) << kept->first;
            EXPECT_EQ(kept->second, "file: " + original);
            ExpectDefaultsIn(saved);
        } else {
            EXPECT_EQ(files.size(), 1u) << child.Stderr();
            struct stat now {};
            ASSERT_EQ(::stat((dotfiles / "calidor.reg").c_str(), &now), 0);
            EXPECT_NE(now.st_ino, old.st_ino) << "the target was not replaced by the save";
            EXPECT_NE(saved.find("\"CTempLimit\"=dword:0000003d"), std::string::npos) << saved;
            EXPECT_NE(saved.find("\"SoundFile1\"=\"/home/user/alarm.wav\""), std::string::npos) << saved;
        }
    }
}

TEST_F(ProgramProcess, TheRunningInstanceRemovesOnlyItsOwnUnfinishedSaves) {
    const fs::path folder = home_ / "calidor";
    fs::create_directories(folder);
    WriteWholeFile(HivePath(), HiveText(UsersValues()));
    const std::string big(1024 * 1024, 'x');
    for (const char* name : {".user.reg.a1B2c3", ".user.reg.Zz9yX8", ".user.reg.000000"})
        WriteWholeFile(folder / name, big);
    // Not ours to remove: other names, a folder, a link, another user's file.
    const std::map<std::string, std::string> others = {
        {".user.reg.short", "file: keep"},
        {".user.reg.ab-cd!", "file: keep"},
        {".other.reg.q1w2e3", "file: keep"},
        {".user.reg.F0lder", "folder"},
        {".user.reg.L1nk00", "link to user.reg"},
    };
    for (const auto& [name, what] : others) {
        if (what == "folder")
            fs::create_directory(folder / name);
        else if (what.starts_with("link"))
            fs::create_symlink("user.reg", folder / name);
        else
            WriteWholeFile(folder / name, "keep");
    }
    // A log-on entry's write cut short goes too; another program's stays.
    const fs::path autostart = home_ / "autostart";
    fs::create_directories(autostart);
    WriteWholeFile(autostart / ".Calidor.desktop.k1LL3d", Autostart::FormatEntry("Calidor", REG_SZ, {'/', 0}));
    WriteWholeFile(autostart / ".Other.desktop.k1LL3d", "[Desktop Entry]\nType=Application\nName=Other\nExec=o\n");
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteWholeFile(folder / ".user.reg.n0b0dy", "keep");
        ASSERT_EQ(::chown((folder / ".user.reg.n0b0dy").c_str(), NOBODY, NOBODY), 0);
    }

    Child first(Environment());
    ASSERT_TRUE(first.WaitReady(15s)) << first.Stderr();
    auto expected = others;
    expected["user.reg"] = "file: " + HiveText(UsersValues());
    if (root) expected[".user.reg.n0b0dy"] = "file: keep";
    EXPECT_EQ(Snapshot(folder), expected) << first.Stderr();
    EXPECT_NE(first.Stderr().find("removed 3 temporary files"), std::string::npos) << first.Stderr();
    EXPECT_EQ(Snapshot(autostart), (std::map<std::string, std::string>{
                                       {".Other.desktop.k1LL3d", "file: " + ReadWholeFile(autostart / ".Other.desktop.k1LL3d")}}))
        << first.Stderr();
    EXPECT_NE(first.Stderr().find("removed 1 temporary file of log-on entries"), std::string::npos) << first.Stderr();

    // A second instance ends before it could take a save of the first one's
    // for a leftover.
    WriteWholeFile(folder / ".user.reg.InFl1t", "a save in flight");
    Child second(Environment());
    EXPECT_EQ(second.WaitExit(10s), 0) << second.Stderr();
    EXPECT_EQ(ReadWholeFile(folder / ".user.reg.InFl1t"), "a save in flight");
    fs::remove(folder / ".user.reg.InFl1t");

    ::kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(10s), 0) << first.Stderr();
    expected.erase("user.reg");
    auto afterSave = Snapshot(folder);
    afterSave.erase("user.reg");
    EXPECT_EQ(afterSave, expected) << "the save itself leaves nothing behind";
}

}  // namespace
