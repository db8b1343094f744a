// CALIDOR_PORTS: where the sensor is reached (docs/hardware.md).
//
//   unset, ports        the real I/O ports, through the port helper calidor-ports
//   sim[:key=value,...] the simulated board (SimBoardSetting.h)
//   qtest:<socket>      QEMU's emulated PC, over its qtest Unix socket
#pragma once

#include <memory>
#include <string>

#include "SensorBus.h"

// The real I/O ports of this machine, through the port helper.
std::unique_ptr<SensorBus> MakeRawPortBus();

// The bus $CALIDOR_PORTS selects; a setting that cannot be had is reported on
// stderr, naming the setting.
std::unique_ptr<SensorBus> SensorBusFromEnvironment();

// Opens the process-wide bus (SensorBus::Open): what opening the port-access
// driver stands for.
bool OpenSensorBus(std::string* why);
