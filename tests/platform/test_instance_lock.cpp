// The single-instance marker across real processes. The test process runs in
// a network namespace of its own, so the marker it takes is its alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "PrivateNetwork.h"
#include "TempConfigHome.h"
#include "platform/win32/InstanceLock.h"
#include "platform/win32/Win32.h"

namespace {

const auto* const kPrivateNetwork = ::testing::AddGlobalTestEnvironment(new PrivateNetworkEnvironment);

// Runs body in a forked child and returns its exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstanceMarker : public TempConfigHome {
protected:
    void TearDown() override {
        InstanceLock::Release();
        TempConfigHome::TearDown();
    }
};

}  // namespace

TEST_F(InstanceMarker, HeldByOneProcessAtATime) {
    ASSERT_TRUE(InstanceLock::TryAcquire("Calidor"));
    EXPECT_TRUE(InstanceLock::HeldByThisProcess());
    EXPECT_TRUE(InstanceLock::TryAcquire("Calidor")) << "taking it again in the holder is no conflict";

    // A forked child shares the holder's descriptor but is another instance.
    EXPECT_EQ(
        InChild([] { return InstanceLock::HeldByThisProcess()     ? 1
                            : InstanceLock::TryAcquire("Calidor") ? 2
                                                                  : 0; }), 0);
    // Another name is another marker.
    EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("Other") ? 0 : 1; }), 0);
    EXPECT_TRUE(InstanceLock::HeldByThisProcess()) << "the child's attempt left the holder's marker alone";
    EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("Calidor") ? 1 : 0; }), 0)
        << "the child closed its copy of the descriptor, and the name stayed bound";

    InstanceLock::Release();
    EXPECT_FALSE(InstanceLock::HeldByThisProcess());
    EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("Calidor") ? 0 : 1; }), 0);
    // Nothing was ever written for it.
    EXPECT_TRUE(ListFolder(Home()).empty());
}

TEST_F(InstanceMarker, TheMutexCallsTestAndTakeTheMarkerInOneStep) {
    // The first instance finds nobody and keeps what it found as its own.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor"), 0u);
    const HANDLE mine = CreateMutexA(FALSE, "Calidor");
    EXPECT_NE(mine, 0u);
    // A second instance started now finds the marker.
    EXPECT_EQ(InChild([] {
                  LinuxCoreHost other;
                  ScopedWin32Host scope(other);
                  return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor") != 0 ? 0 : 1;
              }),
              0);
}

// The marker is one per system, not one per settings folder: another home,
// another config folder, or one the process cannot write changes nothing.
TEST_F(InstanceMarker, TheSettingsFolderPlaysNoPart) {
    const std::string other = Home() + "/other";
    const std::string readOnly = Home() + "/read-only";
    std::filesystem::create_directories(other + "/home");
    std::filesystem::create_directories(readOnly + "/calidor");
    WriteFile(Home() + "/a-file", "not a folder");
    struct Case {
        const char* what;
        std::string configHome;  // empty: unset
        std::string home;
        bool dropPrivileges;
    };
    const Case cases[] = {
        {"another XDG_CONFIG_HOME", other, other + "/home", false},
        {"another HOME, XDG_CONFIG_HOME unset", "", other + "/home", false},
        {"a config home that is a file", Home() + "/a-file", other + "/home", false},
        {"a settings folder the process cannot write", readOnly, other + "/home", true},
    };
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(readOnly.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod((readOnly + "/calidor").c_str(), 0500), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0500), 0);

    const auto childTakes = [](const Case& c) {
        return InChild([&c] {
            if (c.configHome.empty())
                ::unsetenv("XDG_CONFIG_HOME");
            else
                ::setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
            ::setenv("HOME", c.home.c_str(), 1);
            if (c.dropPrivileges && !DropPrivileges()) return 3;
            LinuxCoreHost other;
            ScopedWin32Host scope(other);
            if (OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor") != 0) return 1;  // found a running instance
            return CreateMutexA(FALSE, "Calidor") != 0 ? 0 : 2;
        });
    };

    ASSERT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor"), 0u);
    ASSERT_NE(CreateMutexA(FALSE, "Calidor"), 0u);
    for (const Case& c : cases) EXPECT_EQ(childTakes(c), 1) << c.what << ": a second instance ran";
    InstanceLock::Release();
    for (const Case& c : cases) EXPECT_EQ(childTakes(c), 0) << c.what << ": the only instance found a marker";
    EXPECT_TRUE(ListFolder(readOnly + "/calidor").empty());
    EXPECT_TRUE(ListFolder(other).size() == 1u) << "only the home made here";
}

TEST_F(InstanceMarker, VanishesWithTheProcessAndIsNotInheritedByProgramsItStarts) {
    // A holder that starts a long-running program and is killed.
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(pipeFd[0]);
        if (!InstanceLock::TryAcquire("Calidor") || !InstanceLock::HeldByThisProcess()) ::_exit(1);
        const pid_t sleeper = ::fork();
        if (sleeper == 0) {
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(pipeFd[1], &sleeper, sizeof sleeper);
        ::pause();
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    pid_t sleeper = 0;
    ASSERT_EQ(::read(pipeFd[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    ::close(pipeFd[0]);
    EXPECT_FALSE(InstanceLock::TryAcquire("Calidor")) << "the holder has it";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The kernel names the new image a moment before it closes the
    // close-on-exec descriptors: give the exec time to finish. A descriptor
    // that is inherited would keep the name for the sleeper's 30 s.
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        taken = InstanceLock::TryAcquire("Calidor") && InstanceLock::HeldByThisProcess();
    }
    const bool sleeperRuns = ::kill(sleeper, 0) == 0;
    ::kill(sleeper, SIGKILL);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(sleeperRuns) << "the test proves nothing if the sleeper ended";
}
