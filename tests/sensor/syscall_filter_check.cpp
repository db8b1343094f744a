// SPDX-License-Identifier: GPL-2.0-or-later
// The port helper's system call filter on its own, for an ABI the test
// machine may not run (the i386 build, run in the QEMU guest's kernel):
// each call in a child that installed the filter, what the request loop
// calls going through and anything else ending the child with SIGSYS. One
// line a call, "filter: <call> allowed|killed|<status>", and exit 0 when
// every call ended as it should.
#include <cstdio>

#include "SyscallFilterCases.h"

int main() {
    int wrong = 0;
    for (const FilterCase& c : kFilterCases) {
        const std::string ended = RunUnderTheFilter(c);
        std::printf("filter: %s %s\n", c.name, ended.c_str());
        if (ended != (c.allowed ? "allowed" : "killed")) ++wrong;
    }
    return wrong == 0 ? 0 : 1;
}
