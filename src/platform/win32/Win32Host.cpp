/*
 * Keeps one process-wide Win32Host pointer, set through Install or for a scope by ScopedWin32Host;
 * Current falls back to a function-local LinuxCoreHost while none is installed.
 */
#include "Win32Host.h"

#include "LinuxCoreHost.h"

namespace {
Win32Host* installed = nullptr;
}

void Win32Host::Install(Win32Host* host) { installed = host; }

Win32Host& Win32Host::Current() {
    if (installed) return *installed;
    static LinuxCoreHost fallback;
    return fallback;
}

ScopedWin32Host::ScopedWin32Host(Win32Host& host) : previous_(&Win32Host::Current()) { Win32Host::Install(&host); }

ScopedWin32Host::~ScopedWin32Host() { Win32Host::Install(previous_); }
