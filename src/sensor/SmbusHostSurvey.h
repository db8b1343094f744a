// SPDX-License-Identifier: GPL-2.0-or-later
// Root's look at the PIIX4s' SMBus hosts, the way the kernel's i2c-piix4
// decides whether to drive one, through the kernel's own configuration
// access: each function's sysfs `config` (past its first 64 bytes root's
// alone), the board's DMI strings, and /proc/ioports (whose addresses only
// root sees). No port is touched. The root step writes what it finds to the
// record (SmbusHostRecord.h); calidor-probe, run as root, uses it directly.
#pragma once

#include <string>
#include <string_view>

#include "SmbusHostRecord.h"

// The DMI strings i2c-piix4 matches boards with (sysfs class/dmi/id).
struct BoardIdentity {
    std::string sysVendor;
    std::string boardVendor;
    std::string boardName;
};

BoardIdentity ReadBoardIdentity(const std::string& sysfsRoot);

// Why i2c-piix4 refuses this board (its DMI lists), or empty.
std::string BoardRefusal(const BoardIdentity& board);

// Who holds any of the SMBus host's eight ports in /proc/ioports besides the
// PCI function itself (`ownName`, 0000:00:07.3) and the bus windows: a
// driver's request_region or ACPI's claim. Empty when nobody.
std::string RegionHolder(std::string_view ioports, WORD base, std::string_view ownName);

// /proc/ioports as the caller sees it (root sees the addresses; anyone else
// reads them all as 0); empty when it cannot be read.
std::string ReadIoPortClaims();

// The verdict on the function 3 at a device number from its configuration
// space (as many bytes as could be read), the board, the I/O port claims and
// the kernel driver bound to it (empty: none). `isPiix4` false: not a PIIX4.
SmbusHostEntry JudgeSmbusHost(int device, std::string_view config, const BoardIdentity& board,
                              std::string_view ioports, const std::string& driver, bool* isPiix4);

// Every PIIX4 function 3 on PCI bus 0 under sysfsRoot ("/sys"), judged.
SmbusHostRecord SurveySmbusHosts(const std::string& sysfsRoot, std::string_view ioports, std::string bootId);
