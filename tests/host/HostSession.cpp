// SPDX-License-Identifier: GPL-2.0-or-later
#include "HostSession.h"

#include <cstdio>
#include <cstdlib>

// Only the first of each placeholder is replaced, 6 and 8 being their lengths; without one, find
// gives npos and replace throws std::out_of_range.
std::string PrivateBusConfig(const std::string& type, const std::string& socket) {
    std::string config = ReadWholeFile(CALIDOR_PRIVATE_BUS_CONFIG);
    config.replace(config.find("@TYPE@"), 6, type);
    config.replace(config.find("@SOCKET@"), 8, socket);
    return config;
}

bool StartPrivateDisplay(ChildProcess& xvfb) {
    // Xvfb picks a free number and tells it on stdout once it accepts connections.
    if (!xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"})) return false;
    // The number comes on fd 1, the pipe Start made: a line "7" becomes DISPLAY ":7"; empty means
    // timeout or early exit.
    const std::string display = xvfb.ReadLine(std::chrono::seconds(20));
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}
