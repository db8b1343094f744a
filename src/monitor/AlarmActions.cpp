// SPDX-License-Identifier: GPL-2.0-or-later
// The alarm actions: what the monitor does on a tick at or over the limit.
#include <optional>

#include "sensor/SMBus.h"
#include "uMonitor.h"

namespace {

constexpr UINT SHUTDOWN_FLAGS = EWX_SHUTDOWN | EWX_FORCE;  // 5

}  // namespace

// Each armed action runs in the order 1 to 4. An action without its Hold flag
// is disarmed before its effect, so it counts as fired whether or not the
// effect comes about; with Hold it fires again on every tick over the limit.
void TMonitor::DoErrorActions() {
    // A save that fails must not keep a hot processor running: the shutdown
    // and the suspend are still requested, and the error is reported after.
    std::optional<Exception> saveError;

    if (ErrAct1Switch) {
        if (!HoldErrAct1) ErrAct1Switch = false;
        if (!Visible()) OpenMonitorWindow(true);
    }
    if (ErrAct2Switch) {
        if (!HoldErrAct2) ErrAct2Switch = false;
        // Never a null name: an empty one makes the system play its default sound.
        sndPlaySoundA(SoundFile1.c_str(), SND_ASYNC);
    }
    if (ErrAct3Switch) {
        if (!HoldErrAct3) ErrAct3Switch = false;
        if (IsWin9x() || (IsWinNT() && EnableShutdownPrivilege())) {
            // Saved first, so the switch just cleared stays cleared at the next start.
            try {
                SaveSettings();
            } catch (const Exception& e) {
                saveError.emplace(e);
            }
            ExitWindowsEx(SHUTDOWN_FLAGS, 0);
        }
    }
    if (ErrAct4Switch) {
        if (!HoldErrAct4) ErrAct4Switch = false;
        SetSystemPowerState(TRUE, TRUE);
    }

    if (saveError) {
        if (Application)
            Application->ShowException(*saveError);
        else
            throw *saveError;
    }
}

bool TMonitor::EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS_P, &token)) return false;
    LUID luid{0, 0};
    if (!LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &luid)) {
        CloseHandle(token);
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Whether the process may hold the privilege at all is not asked: a
    // refusal shows as a shutdown request that fails, as the system decides.
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
    return true;
}
