// SPDX-License-Identifier: GPL-2.0-or-later
// What opening the port-access driver "\\.\giveio" does on Linux: it opens
// the way to the sensor. The sensor layer knows how (its SensorBus is a
// GiveIODriver); the Linux host is handed the one the program reads when it
// is made, so the Win32 stand-in does not depend on the sensor code.
#pragma once

#include <string>

class GiveIODriver {
public:
    virtual ~GiveIODriver() = default;

    // Makes the sensor reachable; false with *why saying in one line what a
    // user can do about it.
    virtual bool Open(std::string* why) = 0;
};
