// SPDX-License-Identifier: GPL-2.0-or-later
// A program a test starts: fork and exec, its output read back, waited for
// with the build's stretched time-outs (TestTime.h), and ended by its own pid
// only, also when the test fails half-way.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Where one of the child's output streams goes.
enum class ChildStream {
    Pipe,     // to this process: ReadLine and Output, or Errors
    Null,     // /dev/null
    Inherit,  // this process's own stream
    Log,      // the file ChildOptions::logFile
    Output,   // the error stream only: wherever the output goes
};

struct ChildOptions {
    // Variables to set for the child; an empty value removes the variable.
    std::map<std::string, std::string> environment{};
    // The child sees only the variables above, none of this process's.
    bool onlyThisEnvironment = false;
    ChildStream out = ChildStream::Pipe;
    ChildStream err = ChildStream::Null;
    std::string logFile{};
    // A socket the child gets as its stdin and stdout (out is then unused).
    int stdio = -1;
    bool noFileGrowth = false;  // every file write fails, as on a full disk
    bool asNobody = false;      // runs as nobody when the test runs as root
};

// The path by which nobody runs program, for tests that run it as nobody
// when they run as root: the build folder may lie where nobody cannot enter
// (a home folder of mode 0700), so program is copied once into a folder of
// this process's under the temporary folder that nobody may enter; the copy
// stays the answer after the process left root. Not root and no copy made:
// program itself. Empty, with *why, when nobody cannot reach that folder
// either.
std::string ProgramForNobody(const std::string& program, std::string* why);

// Registered by a test program that runs programs as nobody
// (AddGlobalTestEnvironment, while it is still root): each program's copy
// for nobody is made at once, and every test is skipped, with the reason,
// where nobody could not reach one.
class ProgramsForNobody : public ::testing::Environment {
public:
    explicit ProgramsForNobody(const std::vector<std::string>& programs) {
        for (const std::string& program : programs)
            if (why_.empty()) ProgramForNobody(program, &why_);
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
    }

private:
    std::string why_;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts at once; see Start.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    // Kills a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv (a name without a slash is looked up in PATH). False when
    // no process could be made; a program that cannot be run ends with 127.
    bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {});

    pid_t Pid() const { return pid_; }

    // One line of the child's stdout, without its newline; empty on time-out
    // or end of output. The time-out is stretched.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // What the child wrote on its piped stdout and stderr so far (what
    // ReadLine took is no longer in Output).
    const std::string& Output();
    const std::string& Errors();

    // The exit status once the child has ended within timeout (stretched):
    // its exit code, or 1000 + the signal that killed it; nullopt while it
    // runs.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running() { return !WaitExit(std::chrono::milliseconds(0)); }

    // SIGTERM, then SIGKILL if it has not ended within grace (stretched);
    // reaps it.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(1));
    // SIGKILL; reaps it.
    void Kill();

private:
    void Drain();
    void CloseStreams();

    pid_t pid_ = -1;
    std::optional<int> status_;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

// Runs argv to its end, at most timeout (stretched), with its stdout in
// output (and its stderr where options say: ChildStream::Output adds it); a
// program still running then is killed.
struct ProgramRun {
    std::optional<int> exit;
    std::string output;
};
ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      ChildOptions options = {});
