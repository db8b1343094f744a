// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TempFiles.h"
#include "TestTime.h"

extern char** environ;

namespace {

// Used as both the uid and the gid the child switches to.
constexpr uid_t kNobody = 65534;

// Whether a user other than the owner may pass through every folder above path.
bool OthersMayEnter(const std::filesystem::path& path, std::string* why) {
    // Walks up the parents until the path runs out (relative) or the root is reached; a folder
    // that cannot be stat'ed counts as closed.
    for (std::filesystem::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            *why = "nobody cannot enter " + folder.string();
            return false;
        }
        // For a root-only path, parent_path gives the path itself, so without this break the loop
        // would never end.
        if (folder == folder.root_path()) break;
    }
    return true;
}

// The child's environment: this process's (unless only the given one is
// wanted) with the given variables set or removed.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
    // A name listed in options.environment is dropped from the inherited set, and only then added
    // back if its value is not empty. So {"PATH", ""} removes PATH entirely. An entry without '='
    // is matched by its whole text.
    std::vector<std::string> entries;
    if (!options.onlyThisEnvironment) {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (!options.environment.count(name)) entries.push_back(text);
        }
    }
    for (const auto& [name, value] : options.environment)
        if (!value.empty()) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers go into the strings' own buffers, so texts must outlive the exec and stay
// unchanged; the trailing nullptr ends the array as execvpe expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor a stream goes to in the child (-1: left as it is), and for a
// pipe the end this process reads in readEnd.
int StreamTarget(ChildStream stream, const ChildOptions& options, int* readEnd) {
    switch (stream) {
        case ChildStream::Pipe: {
            int fds[2];
            // On failure readEnd is left as it was and -1 leaves the stream inherited. The read
            // end is made non-blocking so ReadAvailable stops at EAGAIN instead of waiting.
            if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
            ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
            *readEnd = fds[0];
            return fds[1];
        }
        case ChildStream::Null:
            return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        case ChildStream::Log:
            // Truncated on each start, so the log holds only this child's stream.
            return ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        case ChildStream::Inherit:
        // Neither gets a descriptor here: Inherit needs no dup2, and Output is copied from stdout
        // in the child after the other redirects.
        case ChildStream::Output:
            break;
    }
    return -1;
}

// Reads what fd holds now into text; closes it (and sets it to -1) at its end.
void ReadAvailable(int& fd, std::string& text) {
    // Loops until the pipe is empty (EAGAIN: kept open for later) or at end of file or another
    // error (closed). Retries on EINTR.
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) {
            ::close(fd);
            fd = -1;
        }
        return;
    }
}

}  // namespace

// The cache is looked up before the root check, so a copy made as root is still returned after the
// process became nobody. A failure is not cached and is retried on the next call.
std::string ProgramForNobody(const std::string& program, std::string* why) {
    // A test program may make the copies as root and run them after it
    // became nobody itself.
    static std::map<std::string, std::string> copies;
    auto known = copies.find(program);
    if (known != copies.end()) return known->second;
    if (::geteuid() != 0) return program;
    // One folder for the whole process, shared by every program copied. Each step below runs only
    // if the one before it succeeded.
    static const TempDir folder;
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder.Path()) / fs::path(program).filename();
    std::error_code error;
    fs::permissions(folder.Path(), fs::perms(0755), error);
    if (!error) fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
    if (!error) fs::permissions(copy, fs::perms(0755), error);
    if (error) {
        *why = "cannot copy " + program + " for nobody: " + error.message();
        return "";
    }
    // The copy itself may be 0755 and still be unreachable if a folder above the temporary one is
    // closed to others.
    if (!OthersMayEnter(copy, why)) return "";
    return copies[program] = copy.string();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) { Start(argv, options); }

ChildProcess::~ChildProcess() {
    Kill();
    CloseStreams();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
    // A previous child is killed and reaped and its pipes closed, so one object can run children
    // one after another.
    Kill();
    CloseStreams();
    status_.reset();
    output_.clear();
    errors_.clear();
    // Everything the child needs is made before the fork: after it, the child
    // of a threaded test may only make system calls.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    // With a stdio socket the out option is ignored and no stdout pipe is made.
    const int outTarget = options.stdio >= 0 ? -1 : StreamTarget(options.out, options, &out_);
    const int errTarget = StreamTarget(options.err, options, &err_);
    const bool errToOut = options.err == ChildStream::Output;

    pid_ = ::fork();
    // The redirects run in order: the socket first, then the targets, and the error-to-output copy
    // last, so stderr follows wherever stdout ended up.
    if (pid_ == 0) {
        if (options.stdio >= 0) {
            ::dup2(options.stdio, STDIN_FILENO);
            ::dup2(options.stdio, STDOUT_FILENO);
        }
        if (outTarget >= 0) ::dup2(outTarget, STDOUT_FILENO);
        if (errTarget >= 0) ::dup2(errTarget, STDERR_FILENO);
        if (errToOut) ::dup2(STDOUT_FILENO, STDERR_FILENO);
        if (options.noFileGrowth) {
            ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: writes fail with EFBIG instead
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        // Groups are dropped and the gid set before setuid, since after setuid the process no
        // longer has the right to change them. Exit code 126 marks a failed switch, 127 a failed
        // exec.
        if (options.asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    // The parent's copies of the write ends are closed, so the pipe reaches end of file when the
    // child's copies close.
    if (outTarget >= 0) ::close(outTarget);
    if (errTarget >= 0) ::close(errTarget);
    // fork failed: the read ends just made are closed and no pid is kept.
    if (pid_ < 0) {
        CloseStreams();
        return false;
    }
    return true;
}

void ChildProcess::Drain() {
    ReadAvailable(out_, output_);
    ReadAvailable(err_, errors_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Stretched(timeout);
    for (;;) {
        Drain();
        // Output with no newline stays in output_. At end of output ReadLine returns empty while
        // Output still shows that partial line.
        const size_t newline = output_.find('\n');
        if (newline != std::string::npos) {
            std::string line = output_.substr(0, newline);
            output_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Waits on the pipe for at most the time left, then drains again.
        if (out_ < 0 || left.count() <= 0) return {};
        pollfd ready{out_, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
}

const std::string& ChildProcess::Output() {
    Drain();
    return output_;
}

const std::string& ChildProcess::Errors() {
    Drain();
    return errors_;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Stretched(timeout);
    for (;;) {
        Drain();
        if (!status_ && pid_ > 0) {
            int status = 0;
            // The status is kept once reaped, so later calls return the same result without
            // calling waitpid on a pid that may be reused.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        }
        if (status_) {
            // Drained again after the reap to collect what the child wrote just before it ended.
            Drain();
            if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
            // For example, a child killed by SIGKILL (9) gives 1009.
            return 1000 + WTERMSIG(*status_);
        }
        // A child never started (pid -1) returns nullopt at once. Otherwise the status is polled
        // every 10 ms until the deadline.
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    // Not started or already reaped: nothing to signal.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    if (!WaitExit(grace)) Kill();
}

void ChildProcess::Kill() {
    // A child already reaped is left alone: its pid may be another's now.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Blocking wait, retried only when a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Recorded so that WaitExit later reports the kill (1009).
    status_ = status;
    Drain();
}

void ChildProcess::CloseStreams() {
    for (int* fd : {&out_, &err_}) {
        // Both fields end at -1, so calling it twice closes nothing twice.
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, ChildOptions options) {
    // stdout is always piped so it can be returned, whatever options.out says.
    options.out = ChildStream::Pipe;
    ChildProcess child;
    // If no process could be made, exit stays nullopt and output empty.
    if (!child.Start(argv, options)) return {};
    ProgramRun run;
    run.exit = child.WaitExit(timeout);
    // After a time-out this kills the child and exit stays nullopt; a child that already ended is
    // left alone.
    child.Kill();
    // Read after the kill, so output holds everything written up to that point.
    run.output = child.Output();
    return run;
}
