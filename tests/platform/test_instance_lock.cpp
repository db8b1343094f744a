// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance marker across real processes. The test process runs in
// a network namespace of its own, so the marker it takes is its alone.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "PrivateNetwork.h"
#include "TempConfigHome.h"
#include "platform/linux/InstanceLock.h"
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

// Permissions do not stop root: root's child gives up the capabilities that
// pass them by, keeping its user id (another id is another user's marker).
bool DropFileCapabilities() {
    if (::geteuid() != 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    return ::syscall(SYS_capset, &header, none) == 0;
}

constexpr uid_t NOBODY = 65534;

// Binds name in the abstract namespace and listens, as a squatter would.
int BindAbstract(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor"), HANDLE{});
    const HANDLE mine = CreateMutexA(nullptr, FALSE, "Calidor");
    EXPECT_NE(mine, HANDLE{});
    // A second instance started now finds the marker.
    EXPECT_EQ(InChild([] {
                  LinuxCoreHost other;
                  ScopedWin32Host scope(other);
                  return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor") != HANDLE{} ? 0 : 1;
              }),
              0);
}

// The marker is one per user, not one per settings folder: another home,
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
            if (c.dropPrivileges && !DropFileCapabilities()) return 3;
            LinuxCoreHost other;
            ScopedWin32Host scope(other);
            if (OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor") != HANDLE{}) return 1;  // found a running instance
            return CreateMutexA(nullptr, FALSE, "Calidor") != HANDLE{} ? 0 : 2;
        });
    };

    ASSERT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor"), HANDLE{});
    ASSERT_NE(CreateMutexA(nullptr, FALSE, "Calidor"), HANDLE{});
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
        ChildProcess sleeper({"sleep", "30"});
        const pid_t pid = sleeper.Pid();
        (void)!::write(pipeFd[1], &pid, sizeof pid);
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

// Two users' instances run side by side, and a process of another user that
// takes this user's name first neither silences this user's instance nor is
// asked anything.
TEST_F(InstanceMarker, AnotherUserNeitherSharesNorSilencesTheMarker) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    ASSERT_TRUE(InstanceLock::TryAcquire("Calidor"));
    ASSERT_TRUE(InstanceLock::HeldByThisProcess());
    EXPECT_EQ(InChild([] {
                  if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) return 3;
                  LinuxCoreHost other;
                  ScopedWin32Host scope(other);
                  if (OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor") != HANDLE{}) return 1;
                  return InstanceLock::HeldByThisProcess() ? 0 : 2;
              }),
              0)
        << "nobody's instance did not run beside root's";
    InstanceLock::Release();

    // nobody sits on root's name before root's instance starts.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
        const int fd = BindAbstract("calidor-instance/0/Calidor");
        (void)!::write(ready[1], &fd, sizeof fd);
        ::pause();
        ::_exit(0);
    }
    int squatted = -1;
    ASSERT_EQ(::read(ready[0], &squatted, sizeof squatted), static_cast<ssize_t>(sizeof squatted));
    ASSERT_GE(squatted, 0) << "the squatter could not bind the name";
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Calidor"), HANDLE{}) << "the squatter passed for a running instance";
    EXPECT_NE(CreateMutexA(nullptr, FALSE, "Calidor"), HANDLE{});
    EXPECT_FALSE(InstanceLock::AskHolder("Calidor", InstanceLock::kShowWindow)) << "the squatter was asked";
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
}

// A later start's request waits on the marker until the holder takes it;
// the later start does not wait for a holder that is stuck.
TEST_F(InstanceMarker, TheHolderTakesTheRequestOfALaterStartWhenItCan) {
    ASSERT_TRUE(InstanceLock::TryAcquire("Calidor"));
    const int listening = InstanceLock::RequestSocket();
    ASSERT_GE(listening, 0);
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(InChild([] { return InstanceLock::AskHolder("Calidor", InstanceLock::kShowWindow) ? 0 : 1; }), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    for (int i = 0; i < 3; ++i) {
        const int connection = ::accept(listening, nullptr, nullptr);
        ASSERT_GE(connection, 0);
        char request[16]{};
        EXPECT_EQ(::recv(connection, request, sizeof request, 0), static_cast<ssize_t>(std::strlen("show")));
        EXPECT_STREQ(request, InstanceLock::kShowWindow);
        ::close(connection);
    }
    InstanceLock::Release();
    EXPECT_FALSE(InstanceLock::AskHolder("Calidor", InstanceLock::kShowWindow)) << "nobody holds the marker";
}
