// SPDX-License-Identifier: GPL-2.0-or-later
#include "TestTime.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

int TimeFactor() { return CALIDOR_TEST_TIME_FACTOR; }

double Patience() {
    // Computed once, at the first call, so later changes in load do not alter it.
    static const double patience = [] {
        double load = 0;
        // If the file cannot be read, load stays 0 and the floor of two applies; a load of 8 on 2
        // cores gives 4.
        std::ifstream("/proc/loadavg") >> load;
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        return TimeFactor() * std::max(2.0, load / static_cast<double>(cores));
    }();
    return patience;
}
