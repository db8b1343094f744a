#include "SensorSource.h"

#include "PortIO.h"

std::unique_ptr<SensorBus> MakeRawPortBus() { return std::make_unique<PortSensorBus>(); }

std::unique_ptr<SensorBus> SensorBusFromEnvironment() {
    // The port code on whatever space CALIDOR_PORTS names: the real ports when
    // unset, the simulated board or QEMU otherwise.
    return MakeRawPortBus();
}

bool OpenSensorBus(std::string* why) { return CurrentSensorBus().Open(why); }
