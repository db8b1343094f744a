// SPDX-License-Identifier: GPL-2.0-or-later
#include "SensorSource.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "CpuSensor.h"
#include "KernelSmbus.h"
#include "PortHelperBus.h"
#include "PortIO.h"
#include "PortSpaceSetting.h"
#include "SMBus.h"
#include "SysRoot.h"

namespace {

constexpr std::string_view kKernel = "kernel";
constexpr std::string_view kPorts = "ports";
constexpr std::string_view kHwmon = "hwmon";

// Nothing can be reached: every base is absent, every read fails, and
// opening it says why.
class UnavailableSensorBus : public SensorBus {
public:
    explicit UnavailableSensorBus(std::string why) : why_(std::move(why)) {}
    WORD GetSMBusBase(int) override { return SMBUS_NO_HOST; }
    WORD ReadSMBusWord(WORD, BYTE) override { return SMBUS_READ_FAILED; }
    bool Open(std::string* why) override {
        *why = why_;
        return false;
    }
    std::string Describe() const override { return "no sensor (" + why_ + ")"; }

private:
    std::string why_;
};

SensorChoice Unavailable(std::string why) {
    auto bus = std::make_unique<UnavailableSensorBus>(why);
    return {SensorSourceKind::Unavailable, std::move(bus), std::move(why)};
}

// A PIIX4 whose SMBus host a kernel driver drives, if there is one.
const Piix4Function* KernelOwned(const std::vector<Piix4Function>& functions) {
    for (const Piix4Function& function : functions)
        if (!function.driver.empty()) return &function;
    return nullptr;
}

SensorChoice KernelSource() { return {SensorSourceKind::Kernel, std::make_unique<KernelSmbusBus>(), ""}; }

SensorChoice RawPortSource(const std::vector<Piix4Function>& functions) {
    if (const Piix4Function* owned = KernelOwned(functions))
        return Unavailable("the raw I/O ports are refused: the kernel driver " + owned->driver +
                           " drives the SMBus host of the PIIX4 at " + owned->name +
                           ", and both would drive the same registers; leave CALIDOR_PORTS unset (or set it to "
                           "kernel) to read the sensor through the kernel");
    return {SensorSourceKind::RawPorts, MakeRawPortBus(), ""};
}

SensorChoice CpuSource() {
    if (const auto sensor = FindCpuSensor()) return {SensorSourceKind::CpuSensor, MakeCpuSensorBus(*sensor), ""};
    return Unavailable(CpuSensorsLookedFor());
}

SensorChoice FileSource(const std::string& file) {
    if (file.empty()) return Unavailable("hwmon: needs the path of a file holding milli-degrees Celsius");
    return {SensorSourceKind::CpuSensor, MakeCpuSensorBus({file, "from " + file}), ""};
}

SensorChoice Automatic() {
    const std::vector<Piix4Function> functions = FindPiix4Functions();
    if (KernelOwned(functions)) return KernelSource();
    if (!functions.empty()) return RawPortSource(functions);
    SensorChoice cpu = CpuSource();
    if (cpu.kind != SensorSourceKind::Unavailable) return cpu;
    return Unavailable("no PIIX4 SMBus host (8086:7113) in " + SysPath("bus/pci/devices") + " and " + cpu.why);
}

}  // namespace

std::unique_ptr<SensorBus> MakeRawPortBus() { return std::make_unique<PortHelperBus>(DefaultPortHelperPath()); }

SensorChoice ChooseSensorSource(const char* setting) {
    if (!setting) return Automatic();
    const std::string_view value(setting);
    if (value == kKernel) return KernelSource();
    if (value == kPorts) return RawPortSource(FindPiix4Functions());
    if (value == kHwmon) return CpuSource();
    if (value.starts_with(std::string(kHwmon) + ":")) return FileSource(std::string(value.substr(kHwmon.size() + 1)));
    // The simulated board and QEMU are port spaces: the port code runs on
    // the one the setting names (a malformed one reads as absent hardware).
    return {SensorSourceKind::PortSpace, std::make_unique<PortSensorBus>(), ""};
}

std::unique_ptr<SensorBus> SensorBusFromEnvironment() {
    const char* setting = std::getenv(PORT_SPACE_SETTING);
    SensorChoice choice = ChooseSensorSource(setting);
    if (choice.kind != SensorSourceKind::PortSpace && choice.kind != SensorSourceKind::Unavailable)
        std::fprintf(stderr, "%s: reading the sensor through %s\n", program_invocation_short_name,
                     choice.bus->Describe().c_str());
    return std::move(choice.bus);
}

bool OpenSensorBus(std::string* why) { return CurrentSensorBus().Open(why); }
