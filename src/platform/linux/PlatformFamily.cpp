// SPDX-License-Identifier: GPL-2.0-or-later
#include "PlatformFamily.h"

#include <cstdlib>
#include <cstring>

DWORD QueryPlatformId() {
    const char* setting = std::getenv("CALIDOR_WINVER");
    // An unset or empty setting counts as "nt". The comparisons are exact, so "NT" or "Win98" fall
    // through to the Win32s answer.
    if (!setting || !*setting || std::strcmp(setting, "nt") == 0) return VER_PLATFORM_WIN32_NT;
    if (std::strcmp(setting, "win98") == 0) return VER_PLATFORM_WIN32_WINDOWS;
    return VER_PLATFORM_WIN32s;  // "other": neither family
}
