// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's default action: the opener gets the address as its one
// argument, uninterpreted, in a process that keeps nothing of ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "HostSession.h"
#include "TestTime.h"
#include "platform/linux/desktop/LinuxHost.h"
#include "platform/linux/desktop/ShellOpen.h"

namespace {

// Writes each argument NUL-terminated to args, then what it inherited:
// whether descriptor $LEAK_FD is open, and its parent process.
constexpr const char* kRecordingOpener = R"(#!/bin/sh
out="$OPENER_OUT"
printf '%s\0' "$@" > "$out.args.tmp"
if [ -e "/proc/$$/fd/$LEAK_FD" ]; then echo leaked; else echo closed; fi > "$out.fd.tmp"
grep '^PPid:' /proc/$$/status | tr -d ' \t' > "$out.ppid.tmp"
mv "$out.fd.tmp" "$out.fd"; mv "$out.ppid.tmp" "$out.ppid"; mv "$out.args.tmp" "$out.args"
)";

// Each test gets a fresh folder with the recording opener in it; OPENER_OUT is the prefix of its
// records, out.args, out.fd and out.ppid.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener_ = dir_.File("opener");
        // The script writes each record to a .tmp file and renames it, so a record only ever
        // appears complete.
        WriteWholeFile(opener_, kRecordingOpener);
        ::chmod(opener_.c_str(), 0755);
        ::setenv("CALIDOR_OPENER", opener_.c_str(), 1);
        ::setenv("OPENER_OUT", dir_.File("out").c_str(), 1);
    }
    // Only CALIDOR_OPENER is removed; OPENER_OUT, and LEAK_FD once set, stay in this process's
    // environment.
    void TearDown() override { ::unsetenv("CALIDOR_OPENER"); }

    // What the opener recorded, once it has finished (args is written last).
    std::string Recorded(const std::string& what) {
        // out.args is renamed last, so its presence means the other records exist too; after the
        // deadline whatever is there is read.
        const std::string done = dir_.File("out.args");
        // Stretched lengthens the wait on a slow machine.
        const auto deadline = std::chrono::steady_clock::now() + Stretched(std::chrono::seconds(10));
        while (::access(done.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadWholeFile(dir_.File("out." + what));
    }
    // Removing the previous run's records makes Recorded wait for this call's opener instead of
    // returning old results.
    void ForgetRecord() {
        for (const char* what : {"args", "fd", "ppid"}) ::unlink(dir_.File(std::string("out.") + what).c_str());
    }

    TempDir dir_;
    std::string opener_;
    LinuxHost host_;
};

TEST_F(ShellOpenTest, AddressReachesTheOpenerAsOneUninterpretedArgument) {
    // Spaces, quotes, shell commands, a leading dash, a newline and a glob: each must arrive byte
    // for byte as one argument.
    const std::string addresses[] = {
        "http://www.example.com/calidor/",
        "mailto:someone@example.com",
        "http://example.com/a b  c",
        "http://example.com/'quoted' \"double\"",
        "http://example.com/;rm -rf /tmp/x; echo $(id) `id` $HOME | cat &",
        "-h",
        "line\nbreak",
        "*",
    };
    for (const std::string& address : addresses) {
        ForgetRecord();
        // By the ShellExecute convention, values above 32 mean success and 32 or below are error
        // codes.
        EXPECT_GT(host_.ShellExecuteA(HWND{}, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL).Value(), 32u)
            << address;
        // printf '%s\0' puts a NUL after each argument, so exactly one argument gives the address
        // followed by a single NUL.
        EXPECT_EQ(Recorded("args"), address + '\0') << address;
    }
}

TEST_F(ShellOpenTest, OpenVerbIsTheDefaultActionAndOtherVerbsAreRefused) {
    // "open" behaves like the null verb: the opener runs with the address.
    EXPECT_GT(host_.ShellExecuteA(HWND{}, "open", "http://example.com/", nullptr, nullptr, SW_SHOWNORMAL).Value(), 32u);
    EXPECT_EQ(Recorded("args"), std::string("http://example.com/") + '\0');
    // Any other verb must fail with an error code and must not run the opener.
    EXPECT_LE(host_.ShellExecuteA(HWND{}, "print", "http://example.com/", nullptr, nullptr, SW_SHOWNORMAL).Value(),
              32u);
}

TEST_F(ShellOpenTest, OpenerKeepsNoDescriptorOfOursAndIsNoChildOfOurs) {
    // The descriptor is at least 3 because 0 to 2 are the standard streams.
    const int leak = ::open("/dev/null", O_RDONLY);  // not close-on-exec, as a careless library might leave one
    ASSERT_GE(leak, 3);
    ::setenv("LEAK_FD", std::to_string(leak).c_str(), 1);
    ASSERT_GT(host_.ShellExecuteA(HWND{}, nullptr, "http://example.com/", nullptr, nullptr, SW_SHOWNORMAL).Value(),
              32u);
    // "closed" means the opener's process did not inherit this descriptor.
    EXPECT_EQ(Recorded("fd"), "closed\n");
    // The opener's parent pid differs from ours, so it is not our direct child.
    EXPECT_NE(Recorded("ppid"), "PPid:" + std::to_string(::getpid()) + "\n");
    ::close(leak);
    // Every process we forked has been reaped: no zombie, no child left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // waitpid(-1) with WNOHANG fails with ECHILD only when no child exists at all; 0 would mean a
    // live child and a pid a zombie.
    EXPECT_EQ(errno, ECHILD);
}

// Five openers: a missing file, one without execute permission, a folder, a script with a missing
// interpreter and a bare name not on PATH; each must give SE_ERR_FNF.
TEST_F(ShellOpenTest, MissingOrUnusableOpenerIsFileNotFound) {
    const std::string notExecutable = dir_.File("plain");
    WriteWholeFile(notExecutable, "#!/bin/sh\n");
    const std::string brokenInterpreter = dir_.File("broken");
    WriteWholeFile(brokenInterpreter, "#!/nonexistent/interpreter\n");
    ::chmod(brokenInterpreter.c_str(), 0755);
    for (const std::string& opener :
         {dir_.File("missing"), notExecutable, dir_.Path(), brokenInterpreter, std::string("calidor-no-such-opener")}) {
        ::setenv("CALIDOR_OPENER", opener.c_str(), 1);
        EXPECT_EQ(host_.ShellExecuteA(HWND{}, nullptr, "http://example.com/", nullptr, nullptr, SW_SHOWNORMAL),
                  SE_ERR_FNF)
            << opener;
    }
    // Failed starts leave no child behind either, running or unreaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(ShellOpenTest, BareOpenerNameIsFoundOnPath) {
    // A nonexistent folder comes first on PATH, so the search must skip it and find the opener in
    // bin.
    const std::string bin = dir_.File("bin");
    ::mkdir(bin.c_str(), 0755);
    ::rename(opener_.c_str(), (bin + "/calidor-test-opener").c_str());
    // getenv may return null; an empty PATH is then the one put back.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.File("nothing-here") + ":" + bin + ":" + oldPath).c_str(), 1);
    ::setenv("CALIDOR_OPENER", "calidor-test-opener", 1);
    // ShellOpenerPath resolves the bare name to its full path in bin.
    EXPECT_EQ(ShellOpenerPath(), bin + "/calidor-test-opener");
    EXPECT_GT(host_.ShellExecuteA(HWND{}, nullptr, "http://example.com/", nullptr, nullptr, SW_SHOWNORMAL).Value(),
              32u);
    EXPECT_EQ(Recorded("args"), std::string("http://example.com/") + '\0');
    ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
