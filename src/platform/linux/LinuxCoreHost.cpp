// SPDX-License-Identifier: GPL-2.0-or-later
#include "LinuxCoreHost.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "InstanceLock.h"
#include "PlatformFamily.h"
#include "ProgramFiles.h"

namespace {

constexpr std::string_view kGiveIODevice = "\\\\.\\giveio";
constexpr HANDLE kCurrentProcessPseudoHandle{0xFFFFFFFFu};  // (HANDLE)-1, as on Windows

// The one privilege the program asks for, with the locally unique identifier
// Windows NT gives it.
constexpr std::string_view kShutdownPrivilege = "SeShutdownPrivilege";
constexpr DWORD kShutdownPrivilegeLuid = 19;

}  // namespace

LinuxCoreHost::LinuxCoreHost() = default;
LinuxCoreHost::LinuxCoreHost(GiveIODriver& giveIO) : giveIO_(&giveIO) {}
LinuxCoreHost::~LinuxCoreHost() = default;

HANDLE LinuxCoreHost::NewHandle(HandleKind kind) {
    const HANDLE h{nextHandle_};
    nextHandle_ += 4;
    handles_[h] = kind;
    return h;
}

BOOL LinuxCoreHost::GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = size;
    info->dwPlatformId = QueryPlatformId();
    info->dwMajorVersion = 4;  // NT 4.0, or 4.10 for Windows 98
    info->dwMinorVersion = info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 10 : 0;
    return TRUE;
}

HANDLE LinuxCoreHost::CreateFileA(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    // The only device the program opens is the port-access driver: opening it
    // is opening the way to the sensor, which outlasts the handle.
    if (!name || std::string_view(name) != kGiveIODevice) return INVALID_HANDLE_VALUE;
    std::string why = "no way to the sensor is built into this program";
    if (!giveIO_ || !giveIO_->Open(&why)) {
        // The box says only that the driver is missing; the reason a Linux
        // user can act on goes here.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
        return INVALID_HANDLE_VALUE;
    }
    return NewHandle(HandleKind::Driver);
}

BOOL LinuxCoreHost::CloseHandle(HANDLE handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return FALSE;
    // A mutex handle closed by its owner gives the marker up; the driver's
    // grant and the token's adjustments outlast their handles.
    if (it->second == HandleKind::Mutex) InstanceLock::Release();
    handles_.erase(it);
    return TRUE;
}

HANDLE LinuxCoreHost::OpenMutexA(DWORD, BOOL, LPCSTR name) {
    // The test and the taking of the marker are one atomic step: when nobody
    // holds it, this process takes it here and CreateMutexA hands it out.
    if (!name) return HANDLE{};
    if (InstanceLock::HeldByThisProcess()) return NewHandle(HandleKind::Mutex);
    if (InstanceLock::TryAcquire(name)) return HANDLE{};
    return InstanceLock::HeldByThisProcess() ? HANDLE{} : NewHandle(HandleKind::Mutex);
}

HANDLE LinuxCoreHost::CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    if (!name) return NewHandle(HandleKind::Mutex);
    if (!InstanceLock::HeldByThisProcess() && !InstanceLock::TryAcquire(name)) return HANDLE{};
    return NewHandle(HandleKind::Mutex);
}

HANDLE LinuxCoreHost::GetCurrentProcess() { return kCurrentProcessPseudoHandle; }

BOOL LinuxCoreHost::OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
    if (process != kCurrentProcessPseudoHandle || !token) return FALSE;
    *token = NewHandle(HandleKind::Token);
    return TRUE;
}

BOOL LinuxCoreHost::LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    if (systemName || !name || !luid || name != kShutdownPrivilege) return FALSE;
    luid->LowPart = kShutdownPrivilegeLuid;
    luid->HighPart = 0;
    return TRUE;
}

BOOL LinuxCoreHost::AdjustTokenPrivileges(HANDLE token, BOOL, PTOKEN_PRIVILEGES newState, DWORD, PTOKEN_PRIVILEGES,
                                          LPDWORD) {
    // The grant is recorded only; whether a power action is allowed is decided
    // by logind's own policy when the action is asked for.
    auto it = handles_.find(token);
    return it != handles_.end() && it->second == HandleKind::Token && newState ? TRUE : FALSE;
}

DWORD LinuxCoreHost::GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    const std::string path = OwnProgramPath();
    if (path.empty()) return 0;
    // As on Windows: a path that does not fit is truncated and terminated.
    const DWORD copied = path.size() < size ? static_cast<DWORD>(path.size()) : size - 1;
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

int LinuxCoreHost::MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // A line on stderr, which nobody has to dismiss.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}
