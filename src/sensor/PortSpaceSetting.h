// SPDX-License-Identifier: GPL-2.0-or-later
// The port space a sensor setting (SensorSetting.h) names:
//
//   sim[:key=value,...] the simulated board (SimBoardSetting.h)
//   qtest:<socket>      QEMU's emulated PC, over its qtest Unix socket
//
// The real I/O ports are no space of a setting: only the tools that may touch
// them (the probe, the port helper) make their DirectPortSpace themselves.
// There is no fallback from one kind to another: a setting that names no
// space, or one that cannot be had, gives absent hardware (all ones).
#pragma once

#include <memory>
#include <string>

#include "PortIO.h"
#include "SensorSetting.h"

// The space of a setting. When it cannot be had, an AbsentPortSpace, with
// the reason in *error; otherwise *error is empty.
std::unique_ptr<PortSpace> MakePortSpace(const SensorSetting& setting, std::string* error);

// The same, with a failure reported on stderr, naming the setting.
std::unique_ptr<PortSpace> MakeReportedPortSpace(const SensorSetting& setting);
