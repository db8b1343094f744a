// SPDX-License-Identifier: GPL-2.0-or-later
// Which Windows family the process presents itself as. Linux behaves as the NT
// family (port access and shutdown need a grant); CALIDOR_WINVER=win98 or
// =other select the other answers, as a compatibility setting does in Wine.
#pragma once

#include "platform/win32/Win32.h"

// The platform identifier GetVersionExA reports, read afresh at every call.
DWORD QueryPlatformId();
