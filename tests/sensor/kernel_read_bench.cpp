// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-kernel-read-bench: the CPU cost of one sensor read through the
// source Calidor chooses (CALIDOR_PORTS, CALIDOR_SYSROOT as for the program).
// The processor time of this thread leaves out the time spent asleep while the
// bus works, which is the bus's, not ours.
//
//   calidor-kernel-read-bench <device> <address byte> <reads>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <device> <address byte> <reads>\n", argv[0]);
        return 64;
    }
    const int device = std::atoi(argv[1]);
    const BYTE address = static_cast<BYTE>(std::strtol(argv[2], nullptr, 0));
    const long reads = std::atol(argv[3]);
    SensorChoice choice = ChooseSensorSource(SensorSettingFromEnvironment());
    std::string why;
    if (!choice.bus->Open(&why)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        return 2;
    }
    const WORD base = choice.bus->GetSMBusBase(device);
    if (base == SMBUS_NO_HOST || reads <= 0) {
        std::fprintf(stderr, "%s: no SMBus host at device %d\n", argv[0], device);
        return 1;
    }
    WORD word = choice.bus->ReadSMBusWord(base, address);  // the first read opens what is kept open
    long failed = 0;
    const double cpu0 = Seconds(CLOCK_THREAD_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    for (long i = 0; i < reads; ++i) {
        word = choice.bus->ReadSMBusWord(base, address);
        failed += word == SMBUS_READ_FAILED;
    }
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0, wall = Seconds(CLOCK_MONOTONIC) - wall0;
    std::printf("read bench: %s; %ld reads of 0x%02x, last word 0x%04x, %ld failed; CPU %.1f us per read; "
                "wall %.1f us per read\n",
                choice.bus->Describe().c_str(), reads, address, word, failed, cpu / reads * 1e6, wall / reads * 1e6);
    return 0;
}
