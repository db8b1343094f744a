// SPDX-License-Identifier: GPL-2.0-or-later
// The real ports as a choice of CALIDOR_PORTS, for the tools that read the
// setting (the probe). Apart from DirectPortSpace.cpp, so that the port helper,
// which reads no setting, links none of the spaces a setting can name.
#include "DirectPortSpace.h"
#include "sensor/PortSpaceSetting.h"

namespace {

std::unique_ptr<PortSpace> MakeDirectPortSpace() { return std::make_unique<DirectPortSpace>(); }

}  // namespace

void EnableDirectPortSpace() { SetDirectPortSpaceFactory(&MakeDirectPortSpace); }
