// The single-instance marker across real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempConfigHome.h"
#include "platform/win32/InstanceLock.h"
#include "platform/win32/Win32.h"

namespace {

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
    EXPECT_EQ(ModeOf(HiveFolder()), 0700u);

    // A forked child shares the holder's descriptor but is another instance.
    EXPECT_EQ(
        InChild([] { return InstanceLock::HeldByThisProcess()     ? 1
                            : InstanceLock::TryAcquire("Calidor") ? 2
                                                                  : 0; }), 0);
    // Another name is another marker.
    EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("Other") ? 0 : 1; }), 0);
    EXPECT_TRUE(InstanceLock::HeldByThisProcess()) << "the child's attempt left the holder's marker alone";

    InstanceLock::Release();
    EXPECT_FALSE(InstanceLock::HeldByThisProcess());
    EXPECT_EQ(InChild([] { return InstanceLock::TryAcquire("Calidor") ? 0 : 1; }), 0);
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

TEST_F(InstanceMarker, VanishesWithTheProcessAndIsNotInheritedByProgramsItStarts) {
    // A holder that starts a long-running program and ends.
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
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    pid_t sleeper = 0;
    ASSERT_EQ(::read(pipeFd[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Wait until the sleeper has replaced its image, then look at what it holds.
    const std::string exe = "/proc/" + std::to_string(sleeper) + "/exe";
    for (int i = 0; i < 1000 && std::filesystem::read_symlink(exe).filename() != "sleep"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string lockFile = HiveFolder() + "/Calidor.lock";
    const auto sleeperHoldsTheLockFile = [&] {
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(sleeper) + "/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec) == lockFile) return true;
        }
        return false;
    };
    // The kernel names the new image a moment before it closes the
    // close-on-exec descriptors: give the exec time to finish. A descriptor
    // that is inherited stays for the sleeper's 30 s.
    bool inherited = true;
    bool takenWhileSleeperRuns = false;
    for (int i = 0; i < 1000 && (inherited || !takenWhileSleeperRuns); ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inherited = sleeperHoldsTheLockFile();
        takenWhileSleeperRuns =
            takenWhileSleeperRuns || (InstanceLock::TryAcquire("Calidor") && InstanceLock::HeldByThisProcess());
    }
    ::kill(sleeper, SIGKILL);
    EXPECT_FALSE(inherited);
    EXPECT_TRUE(takenWhileSleeperRuns);
}

TEST_F(InstanceMarker, WithoutAPlaceForTheMarkerTheProgramStillRuns) {
    WriteFile(HiveFolder(), "not a folder");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(InstanceLock::TryAcquire("Calidor"));
    EXPECT_TRUE(InstanceLock::TryAcquire("Calidor"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(InstanceLock::HeldByThisProcess());
    EXPECT_NE(said.find(HiveFolder()), std::string::npos) << said;
    EXPECT_EQ(said.find("marker"), said.rfind("marker")) << "said once: " << said;
}
