#include "SensorSource.h"

#include <cstdlib>

#include "PortHelperBus.h"
#include "PortSpaceSetting.h"

std::unique_ptr<SensorBus> MakeRawPortBus() { return std::make_unique<PortHelperBus>(DefaultPortHelperPath()); }

std::unique_ptr<SensorBus> SensorBusFromEnvironment() {
    // The real ports only ever through the helper: this process never holds
    // port access. The simulated board and QEMU run here, on their port space.
    if (NamesRealPorts(std::getenv(PORT_SPACE_SETTING))) return MakeRawPortBus();
    return std::make_unique<PortSensorBus>();
}

bool OpenSensorBus(std::string* why) { return CurrentSensorBus().Open(why); }
