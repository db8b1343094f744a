// SPDX-License-Identifier: GPL-2.0-or-later
// What opening the port-access driver "\\.\giveio" does on Linux: it opens
// the way to the sensor. The sensor layer knows how; the host only calls it,
// so the Win32 stand-in does not depend on the sensor code.
#pragma once

#include <string>

// Makes the sensor reachable; false with *why saying in one line what a user
// can do about it.
using GiveIOOpener = bool (*)(std::string* why);

// Installs the opener the Linux host's CreateFileA("\\.\giveio") calls;
// without one the driver is never found.
void SetGiveIOOpener(GiveIOOpener opener);
GiveIOOpener CurrentGiveIOOpener();
