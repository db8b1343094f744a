// SPDX-License-Identifier: GPL-2.0-or-later
// Each Win32 call forwards to the installed host.
#include "platform/win32/Win32.h"

#include "Win32Host.h"

#define CALIDOR_WIN32_FORWARD(result, name, parameters, arguments, unavailable) \
    result name parameters { return Win32Host::Current().name arguments; }
CALIDOR_WIN32_CALLS(CALIDOR_WIN32_FORWARD)
