// SPDX-License-Identifier: GPL-2.0-or-later
// CALIDOR_PORTS: which port space the process talks to.
//
//   unset, ports        the real I/O ports (needs the port grant); only in
//                       the tools that may touch them (EnableDirectPortSpace)
//   sim[:key=value,...] the simulated board (SimBoardSetting.h)
//   qtest:<socket>      QEMU's emulated PC, over its qtest Unix socket
//
// There is no fallback from one kind to another: a setting that cannot be had
// gives absent hardware (all ones) and says why on stderr.
#pragma once

#include <memory>
#include <string>

#include "PortIO.h"

constexpr const char* PORT_SPACE_SETTING = "CALIDOR_PORTS";

// Whether a setting value names the real ports.
bool NamesRealPorts(const char* setting);

// Lets the real ports be selected in this process; without a factory they
// read as absent hardware.
using DirectPortSpaceFactory = std::unique_ptr<PortSpace> (*)();
void SetDirectPortSpaceFactory(DirectPortSpaceFactory factory);

// The space a setting value names (nullptr: the real ports). When it cannot be
// had, an AbsentPortSpace, with the reason in *error; otherwise *error is empty.
std::unique_ptr<PortSpace> MakePortSpace(const char* setting, std::string* error);

// The space $CALIDOR_PORTS names; a failure is reported on stderr, naming the setting.
std::unique_ptr<PortSpace> PortSpaceFromEnvironment();
