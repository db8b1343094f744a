// SPDX-License-Identifier: GPL-2.0-or-later
#include "SensorBus.h"

#include "PortIO.h"
#include "SMBus.h"
#include "SensorSource.h"

namespace {

SensorBus* installed = nullptr;

SensorBus& SelectedSensorBus() {
    static const std::unique_ptr<SensorBus> selected = SensorBusFromEnvironment();
    return *selected;
}

// A space a test installed means "run the protocol on it", whatever the
// environment would select.
PortSensorBus& InstalledSpaceBus() {
    static PortSensorBus bus;
    return bus;
}

}  // namespace

WORD PortSensorBus::GetSMBusBase(int device) { return PortGetSMBusBase(Space(), device); }

WORD PortSensorBus::ReadSMBusWord(WORD base, BYTE address) { return PortReadSMBusWord(Space(), base, address); }

PortSpace& PortSensorBus::Space() const { return space_ ? *space_ : CurrentPortSpace(); }

bool PortSensorBus::Open(std::string* why) { return Space().Open(why); }

std::string PortSensorBus::Describe() const { return Space().Describe(); }

SensorBus& CurrentSensorBus() {
    if (installed) return *installed;
    if (PortSpaceInstalled()) return InstalledSpaceBus();
    return SelectedSensorBus();
}

void InstallSensorBus(SensorBus* bus) { installed = bus; }

ScopedSensorBus::ScopedSensorBus(SensorBus& bus) : previous_(installed) { installed = &bus; }

ScopedSensorBus::~ScopedSensorBus() { installed = previous_; }

WORD GetSMBusBase(int device) { return CurrentSensorBus().GetSMBusBase(device); }

WORD ReadSMBusWord(WORD base, BYTE address) { return CurrentSensorBus().ReadSMBusWord(base, address); }
