// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's 8-bit string, free of Qt: the settings the Qt-free code
// stores are texts of this kind too.
#pragma once

#include <string>

// Bytes, as the Win32 "A" calls take them.
using AnsiString = std::string;
