// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 API as the program's own units include it: the system's headers
// when built for Windows, the same names realised on Linux (Win32.h)
// elsewhere. Nothing the program calls may be declared anywhere else.
#pragma once

#ifdef _WIN32
// std::min and std::max stay usable.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "Win32.h"
#endif
