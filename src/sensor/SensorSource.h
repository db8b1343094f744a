// SPDX-License-Identifier: GPL-2.0-or-later
// CALIDOR_PORTS: where the sensor is reached (docs/hardware.md).
//
//   unset               chosen from what this machine has: a PIIX4 whose
//                       SMBus the kernel drives -> through the kernel; a
//                       PIIX4 without a kernel driver -> the raw I/O ports;
//                       no PIIX4 -> the processor's own sensor
//   kernel              the kernel's i2c adapter of the PIIX4 (and a hwmon
//                       driver bound at the sensor's address)
//   ports               the raw I/O ports, through the port helper
//                       calidor-ports; refused while a kernel driver
//                       drives a PIIX4's SMBus host
//   hwmon[:<file>]      the processor's sensor (or the milli-degree file
//                       given), as an LM75 at 48h on a PIIX4 at device 7
//   sim[:key=value,...] the simulated board (SimBoardSetting.h)
//   qtest:<socket>      QEMU's emulated PC, over its qtest Unix socket
//
// CALIDOR_SYSROOT moves the sysfs and /dev the choice looks at (SysRoot.h).
#pragma once

#include <memory>
#include <string>

#include "SensorBus.h"

// The real I/O ports of this machine, through the port helper.
std::unique_ptr<SensorBus> MakeRawPortBus();

enum class SensorSourceKind { Kernel, RawPorts, CpuSensor, PortSpace, Unavailable };

struct SensorChoice {
    SensorSourceKind kind;
    std::unique_ptr<SensorBus> bus;
    // Unavailable: why, in one line; opening the bus gives the same reason.
    std::string why;
};

// The source a CALIDOR_PORTS value (nullptr: unset) selects on this machine.
SensorChoice ChooseSensorSource(const char* setting);

// The bus $CALIDOR_PORTS selects. Which source it is goes to stderr once,
// except for the simulated board and QEMU, which were asked for by name.
std::unique_ptr<SensorBus> SensorBusFromEnvironment();

// Opens the process-wide bus (SensorBus::Open): what opening the port-access
// driver stands for.
bool OpenSensorBus(std::string* why);
