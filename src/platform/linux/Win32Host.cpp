// SPDX-License-Identifier: GPL-2.0-or-later
#include "Win32Host.h"

#include "LinuxCoreHost.h"

namespace {
Win32Host* installed = nullptr;
}

// A call the host does not realise fails as on Windows; its arguments are
// not looked at.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define CALIDOR_WIN32_UNAVAILABLE(result, name, parameters, arguments, unavailable) \
    result Win32Host::name parameters { return unavailable; }
CALIDOR_WIN32_CALLS(CALIDOR_WIN32_UNAVAILABLE)
#undef CALIDOR_WIN32_UNAVAILABLE
#pragma GCC diagnostic pop

void Win32Host::Install(Win32Host* host) { installed = host; }

Win32Host& Win32Host::Current() {
    if (installed) return *installed;
    static LinuxCoreHost fallback;
    return fallback;
}

ScopedWin32Host::ScopedWin32Host(Win32Host& host) : previous_(&Win32Host::Current()) { Win32Host::Install(&host); }

ScopedWin32Host::~ScopedWin32Host() { Win32Host::Install(previous_); }
