// SPDX-License-Identifier: GPL-2.0-or-later
// CALIDOR_PORTS: where the sensor is reached (docs/hardware.md). Read and
// parsed once, by the main of each program, into a SensorSetting that says
// which source was asked for; what is then made of it is SensorSource.h's
// and PortSpaceSetting.h's.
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

#include <string>

#include "SimBoardSetting.h"

constexpr const char* SENSOR_SOURCE_SETTING = "CALIDOR_PORTS";

enum class SensorSettingKind { Automatic, Kernel, Ports, Hwmon, HwmonFile, Sim, QTest, Invalid };

struct SensorSetting {
    SensorSettingKind kind = SensorSettingKind::Automatic;
    std::string text;      // the value as given, for messages; empty when unset
    std::string path;      // HwmonFile: the milli-degree file (may be empty); QTest: QEMU's socket
    SimBoardConfig board;  // Sim: what the simulated board holds
    std::string why;       // Invalid: why the value names no source, in one line
};

// A CALIDOR_PORTS value (nullptr: unset). simTemperatureFile (may be null) is
// the simulated board's temperature file where its options name none.
SensorSetting ParseSensorSetting(const char* value, const char* simTemperatureFile);

// $CALIDOR_PORTS, with $CALIDOR_SIM_TEMP for the simulated board.
SensorSetting SensorSettingFromEnvironment();

// Whether the setting asks for the real I/O ports of this machine: unset
// (where the machine's choice is the ports) or "ports".
bool NamesRealPorts(const SensorSetting& setting);
