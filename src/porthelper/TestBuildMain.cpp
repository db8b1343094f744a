// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-ports-test: the port helper's very session, checks and confinement
// on the spaces tests and demos use, CALIDOR_PORTS=sim[:...] or qtest:<socket>.
// It reaches no real port and is never granted anything: started with a
// privilege (as root), it becomes nobody before it even reads its
// environment, so its temperature file must be readable by nobody then.
//
//   CALIDOR_PORTS       the port space (sim, qtest:<socket>); not the real ports
//   CALIDOR_SYSROOT     where the kernel's driver links are looked at
//   CALIDOR_PORTS_LOCK  the bus lock's file; unset, no lock (the simulated
//                       board is this process's own)
//   CALIDOR_PORTS_RECORD a folder holding root's record of the SMBus hosts, as
//                       /run/calidor does for calidor-ports; unset, the helper
//                       probes its own space
#include <sys/syscall.h>

#include <cstdlib>

#include "HelperRun.h"
#include "rawports/PortGrant.h"
#include "sensor/PortSpaceSetting.h"
#include "sensor/SensorSetting.h"
#include "sensor/SysRoot.h"

namespace {

// What the simulated board (its temperature file) and the qtest socket call.
const std::vector<int> kSpaceCalls = {SYS_openat, SYS_close,   SYS_fstat,  SYS_newfstatat, SYS_lseek,
                                      SYS_poll,   SYS_ppoll,   SYS_sendto, SYS_recvfrom,   SYS_getpid};

}  // namespace

int main() {
    ConfineFromTheStart();
    HelperSetup setup;
    if (HoldsPrivilege() && !GiveUpEveryPrivilege(&setup.unavailable)) return ServeRequests(setup);
    const SensorSetting setting = SensorSettingFromEnvironment();
    std::unique_ptr<PortSpace> space;
    if (NamesRealPorts(setting)) {
        setup.unavailable = "calidor-ports-test reaches no real port; calidor-ports does";
    } else {
        space = MakePortSpace(setting, &setup.unavailable);
        if (setup.unavailable.empty()) space->Open(&setup.unavailable);
    }
    setup.space = space.get();
    setup.sysfsRoot = SysPath("");
    if (const char* lock = std::getenv("CALIDOR_PORTS_LOCK")) setup.lockPath = lock;
    if (const char* record = std::getenv("CALIDOR_PORTS_RECORD")) setup.record = RecordOrNoHosts(record);
    setup.extraCalls = kSpaceCalls;
    return ServeRequests(setup);
}
