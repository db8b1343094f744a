// SPDX-License-Identifier: GPL-2.0-or-later
// Time-outs of tests that wait for other processes or threads. A slow build
// (the sanitizers) runs several times slower than a plain one: every
// time-out, and every bound on how soon something must happen, is stretched
// by the build's factor. A time-out, which only ends a wait for something
// that does happen, is stretched further for a machine busy with other work
// (Patient); a bound on how soon it must happen is not, or it would stop
// telling a slow program from a slow machine.
#pragma once

#include <chrono>

// The build's factor.
int TimeFactor();
// The build's factor times the load factor: two, or how many runnable tasks
// the machine had per core when the test started, whichever is more (the
// end-to-end harness's patience).
double Patience();

template <typename Rep, typename Period>
std::chrono::duration<Rep, Period> Stretched(std::chrono::duration<Rep, Period> limit) {
    return limit * TimeFactor();
}

template <typename Rep, typename Period>
std::chrono::milliseconds Patient(std::chrono::duration<Rep, Period> timeout) {
    return std::chrono::milliseconds(
        static_cast<long long>(std::chrono::duration<double, std::milli>(timeout).count() * Patience()));
}
