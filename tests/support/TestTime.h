// SPDX-License-Identifier: GPL-2.0-or-later
// Time-outs of tests that wait for other processes or threads. A slow build
// (the sanitizers) runs several times slower than a plain one: every
// time-out, and every bound on how soon something must happen, is stretched
// by the build's factor.
#pragma once

#include <chrono>

int TimeFactor();

template <typename Rep, typename Period>
std::chrono::duration<Rep, Period> Stretched(std::chrono::duration<Rep, Period> limit) {
    return limit * TimeFactor();
}
