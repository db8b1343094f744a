// SPDX-License-Identifier: GPL-2.0-or-later
#include "SensorBus.h"

#include "PortIO.h"

// owned_ is declared before space_, so it is set first and *owned_ already refers to the handed-in
// space when space_ is bound.
PortSensorBus::PortSensorBus(std::unique_ptr<PortSpace> space) : owned_(std::move(space)), space_(*owned_) {}

PortSensorBus::PortSensorBus(PortSpace& space) : space_(space) {}

// Defined here, where PortSpace is a complete type, since destroying owned_ needs it and the
// header only declares PortSpace.
PortSensorBus::~PortSensorBus() = default;

WORD PortSensorBus::GetSMBusBase(int device) { return PortGetSMBusBase(space_, device); }

WORD PortSensorBus::ReadSMBusWord(WORD base, BYTE address) { return PortReadSMBusWord(space_, base, address); }

bool PortSensorBus::Open(std::string* why) { return space_.Open(why); }

std::string PortSensorBus::Describe() const { return space_.Describe(); }
