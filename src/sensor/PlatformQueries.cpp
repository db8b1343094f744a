// SPDX-License-Identifier: GPL-2.0-or-later
// The platform family and the port-access driver gate.
#include "SMBus.h"

namespace {

constexpr LPCSTR GIVEIO_DEVICE = "\\\\.\\giveio";

DWORD PlatformId() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(&info);  // on failure the zeroed record answers "neither family"
    return info.dwPlatformId;
}

}  // namespace

bool IsWinNT() { return PlatformId() == VER_PLATFORM_WIN32_NT; }

bool IsWin9x() { return PlatformId() == VER_PLATFORM_WIN32_WINDOWS; }

bool IsGiveIOReady() {
    const HANDLE driver = CreateFileA(GIVEIO_DEVICE, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (driver == INVALID_HANDLE_VALUE) return false;
    // The access the open gave outlasts the handle.
    CloseHandle(driver);
    return true;
}
