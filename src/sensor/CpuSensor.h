// SPDX-License-Identifier: GPL-2.0-or-later
// The processor's own temperature sensor, found through the kernel, for
// machines without a PIIX4: a hwmon driver's input, else a thermal zone.
//
// Looked for in this order: coretemp's "Package id 0", k10temp's Tdie (else
// Tctl), zenpower's Tdie (else Tctl), cpu_thermal; then the thermal zone of
// type x86_pkg_temp, then acpitz.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SensorBus.h"

struct CpuSensor {
    std::string file;         // milli-degrees Celsius, as the kernel writes them
    std::string description;  // "coretemp Package id 0"
};

std::optional<CpuSensor> FindCpuSensor();

// Where FindCpuSensor looks, for a message that none was found.
std::string CpuSensorsLookedFor();

// The sensor presented as the program knows its hardware: an LM75 at 48h on
// the SMBus of a PIIX4 at device 7. A reading that cannot be had (the file
// gone, garbage) is a failed transaction, never the last value again.
std::unique_ptr<SensorBus> MakeCpuSensorBus(const CpuSensor& sensor);
