// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-ports: the desktop program's only way to the real I/O ports.
//
// Started by calidor with a socket as its standard input and output. Before
// anything else it makes itself non-dumpable; it takes the port grant, reads
// root's record of the SMBus hosts, opens the PIIX4s' sysfs folders (to see a
// kernel driver bound later) and root's bus lock, leaves root when
// started as root, drops every capability and sets no_new_privs, and serves
// under a seccomp filter. It answers nothing but the PIIX4 probe and the
// read-word of an LM75 on a base its own probe returned
// (sensor/PortHelperProtocol.h, sensor/HelperSmbus.h). It ends when its
// parent goes.
//
// It reads nothing from its environment and links none of the spaces a test
// reaches through CALIDOR_PORTS: that is calidor-ports-test's job.
#include <cstdlib>

#include "FileBusLock.h"
#include "HelperRun.h"
#include "rawports/DirectPortSpace.h"
#include "rawports/PortGrant.h"
#include "sensor/SmbusHostRecord.h"

int main() {
    ConfineFromTheStart();
    ::clearenv();
    DirectPortSpace ports;
    HelperSetup setup;
    setup.space = &ports;
    if (TakePortGrant(&setup.unavailable)) {
        setup.sysfsRoot = "/sys";
        setup.record = RecordOrNoHosts(SMBUS_RUN_DIR);
        setup.lockPath = SMBUS_LOCK_FILE;
    }
    return ServeRequests(setup);
}
