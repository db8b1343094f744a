// The program as a process: the driver gate, the single instance, and the end
// on a signal. Every child gets its own $XDG_CONFIG_HOME and a system bus
// address that leads nowhere, so nothing can reach a real power service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFiles.h"
#include "monitor/SettingsTable.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One run of the program.
class Child {
public:
    // env: variables to set ("" value: unset). noFileGrowth: every file write
    // of the child fails, as on a full disk.
    Child(const std::map<std::string, std::string>& env, bool noFileGrowth = false) {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env) {
                if (value.empty())
                    ::unsetenv(name.c_str());
                else
                    ::setenv(name.c_str(), value.c_str(), 1);
            }
            if (noFileGrowth) {
                ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: writes fail with EFBIG instead
                rlimit none{0, 0};
                ::setrlimit(RLIMIT_FSIZE, &none);
            }
            ::dup2(errPipe[1], 2);
            const char* argv[] = {CALIDOR_BINARY, nullptr};
            ::execve(CALIDOR_BINARY, const_cast<char**>(argv), environ);
            ::_exit(127);
        }
        ::close(errPipe[1]);
        errFd_ = errPipe[0];
        ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(errFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }

    // The exit status once the process has ended within timeout; nullopt while it runs.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Drain();
            if (!status_) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            }
            if (status_) {
                Drain();
                if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
                return 1000 + WTERMSIG(*status_);  // killed by a signal
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

    bool Running() { return !WaitExit(0ms); }

    // True once the program handles SIGTERM itself: its message loop is
    // about to run and a signal will be answered by the close query.
    bool WaitReady(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (!Running()) return false;
            std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid_) + "/status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if (caught & (1ull << (SIGTERM - 1))) return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    const std::string& Stderr() {
        Drain();
        return stderr_;
    }

private:
    void Drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(errFd_, buffer, sizeof buffer)) > 0) stderr_.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int errFd_ = -1;
    std::optional<int> status_;
    std::string stderr_;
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

TEST_F(ProgramProcess, TwoStartedTogetherLeaveExactlyOneRunning) {
    Child a(Environment());
    Child b(Environment());
    std::optional<int> aExit, bExit;
    const auto end = std::chrono::steady_clock::now() + 15s;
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
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(survivor.Running());

    ::kill(survivor.Pid(), SIGTERM);
    EXPECT_EQ(survivor.WaitExit(10s), 0) << survivor.Stderr();
}

TEST_F(ProgramProcess, FailingSaveOnSigtermGoesToStderrAndEndsWithOne) {
    Child child(Environment(), /*noFileGrowth=*/true);
    ASSERT_TRUE(child.WaitReady(15s)) << child.Stderr();
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.WaitExit(10s), 1) << child.Stderr();
    EXPECT_NE(child.Stderr().find("settings were not saved"), std::string::npos) << child.Stderr();
    EXPECT_FALSE(fs::exists(HivePath()));
}

// The driver box needs a display that a test can answer: a private Xvfb on a
// display number it picks itself (-displayfd), so two tests never share one.
class VirtualDisplay {
public:
    VirtualDisplay() { Start(); }
    ~VirtualDisplay() { Stop(); }
    const std::string& Name() const { return display_; }

    // Runs an xdotool command on this display; its standard output.
    std::string XDoTool(const std::string& args) const {
        const std::string command = "DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }

private:
    void Start() {
        int report[2];
        if (::pipe(report) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(report[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(report[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c;
        while (::read(report[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(report[0]);
        if (number.empty()) {
            Stop();
            return;
        }
        display_ = ":" + number;
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
};

bool HaveProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ProgramProcess, MissingDriverShowsOnlyTheBoxAndEndsWith255) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());

    auto env = Environment();
    env["CALIDOR_PORTS"] = "";  // the real ports: this kernel grants no port access
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display.Name();
    Child child(env);

    std::string box;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (box.empty() && child.Running() && std::chrono::steady_clock::now() < end) {
        box = display.XDoTool("search --name '^Calidor Error$'");
        if (box.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(box.empty()) << "no box; " << child.Stderr();
    box = box.substr(0, box.find('\n'));
    // The only window: no tray icon, no monitor window.
    EXPECT_EQ(display.XDoTool("search --onlyvisible --name '.'"), box + "\n");

    std::optional<int> exit;
    for (int attempt = 0; attempt < 20 && !exit; ++attempt) {
        display.XDoTool("windowfocus --sync " + box + " key --window " + box + " Return");
        display.XDoTool("key Return");
        exit = child.WaitExit(500ms);
    }
    EXPECT_EQ(exit, 255) << child.Stderr();
    // Nothing else was done: no settings written, no marker taken.
    EXPECT_FALSE(fs::exists(HivePath()));
    EXPECT_FALSE(fs::exists(home_ / "calidor" / "Calidor.lock"));
}

}  // namespace
