// SPDX-License-Identifier: GPL-2.0-or-later
#include "SensorSource.h"

#include <cerrno>
#include <cstdio>

#include "CpuSensor.h"
#include "KernelSmbus.h"
#include "PortHelperBus.h"
#include "PortSpaceSetting.h"
#include "SMBus.h"
#include "SysRoot.h"

namespace {

SensorChoice Unavailable(std::string why) {
    // The bus is made from why before the next line moves why into the choice's reason.
    auto bus = std::make_unique<UnavailableSensorBus>(why);
    return {SensorSourceKind::Unavailable, std::move(bus), std::move(why)};
}

// A PIIX4 whose SMBus host a kernel driver drives, if there is one.
const Piix4Function* KernelOwned(const std::vector<Piix4Function>& functions) {
    // The first function with a driver name wins; an empty name means no kernel driver holds that
    // host.
    for (const Piix4Function& function : functions)
        if (!function.driver.empty()) return &function;
    return nullptr;
}

SensorChoice KernelSource() { return {SensorSourceKind::Kernel, std::make_unique<KernelSmbusBus>(), ""}; }

SensorChoice RawPortSource(const std::vector<Piix4Function>& functions) {
    // Raw ports and a kernel driver on one host would both drive its registers, so any
    // kernel-driven PIIX4 refuses the raw ports, even when the user named them.
    if (const Piix4Function* owned = KernelOwned(functions))
        return Unavailable("the raw I/O ports are refused: the kernel driver " + owned->driver +
                           " drives the SMBus host of the PIIX4 at " + owned->name +
                           ", and both would drive the same registers; leave CALIDOR_PORTS unset (or set it to "
                           "kernel) to read the sensor through the kernel");
    return {SensorSourceKind::RawPorts, MakeRawPortBus(), ""};
}

SensorChoice CpuSource() {
    // When no sensor is found, CpuSensorsLookedFor's text becomes the reason, which Automatic also
    // quotes.
    if (const auto sensor = FindCpuSensor()) return {SensorSourceKind::CpuSensor, MakeCpuSensorBus(*sensor), ""};
    return Unavailable(CpuSensorsLookedFor());
}

SensorChoice FileSource(const std::string& file) {
    // "hwmon:" with nothing after it reaches here with an empty path.
    if (file.empty()) return Unavailable("hwmon: needs the path of a file holding milli-degrees Celsius");
    return {SensorSourceKind::CpuSensor, MakeCpuSensorBus({file, "from " + file}), ""};
}

// The simulated board and QEMU are port spaces: the port code runs on the
// one the setting names (a malformed one reads as absent hardware).
SensorChoice PortSpaceSource(const SensorSetting& setting) {
    // Reached for Sim, QTest and Invalid; a setting that cannot be had still gives a bus, reading
    // all ones, after MakeReportedPortSpace's message.
    return {SensorSourceKind::PortSpace, std::make_unique<PortSensorBus>(MakeReportedPortSpace(setting)), ""};
}

SensorChoice Automatic() {
    // The order is a kernel-driven PIIX4, then any PIIX4 on raw ports, then the processor's
    // sensor; with PIIX4s found but none kernel-driven, RawPortSource's own check passes.
    const std::vector<Piix4Function> functions = FindPiix4Functions();
    if (KernelOwned(functions)) return KernelSource();
    if (!functions.empty()) return RawPortSource(functions);
    SensorChoice cpu = CpuSource();
    if (cpu.kind != SensorSourceKind::Unavailable) return cpu;
    // Both failures go into the one reason, with the PCI path under CALIDOR_SYSROOT as SysPath
    // gives it.
    return Unavailable("it looked for an Intel PIIX4 chipset's SMBus and found no PIIX4 SMBus host (8086:7113) in " +
                       SysPath("bus/pci/devices") + ", then for the processor's own sensor and found " + cpu.why);
}

}  // namespace

WORD UnavailableSensorBus::GetSMBusBase(int) { return SMBUS_NO_HOST; }

WORD UnavailableSensorBus::ReadSMBusWord(WORD, BYTE) { return SMBUS_READ_FAILED; }

// Opening always fails and hands back the reason given when the bus was made, which is how an
// unavailable choice reaches the user.
bool UnavailableSensorBus::Open(std::string* why) {
    *why = why_;
    return false;
}

std::string NoSensorExplanation(const std::string& why) {
    return "Calidor can read no temperature sensor on this computer: " + why +
           ".\n\nVirtual machines and containers usually have none. On a computer with a sensor, run "
           "\"sudo calidor-probe\": it looks for the sensor and says what it finds and what to choose in the "
           "Setting dialog. More in \"Using it\" in Calidor's README (/usr/share/doc/calidor/).";
}

std::unique_ptr<SensorBus> MakeRawPortBus() { return std::make_unique<PortHelperBus>(DefaultPortHelperPath()); }

SensorChoice ChooseSensorSource(const SensorSetting& setting) {
    switch (setting.kind) {
        case SensorSettingKind::Automatic:
            return Automatic();
        case SensorSettingKind::Kernel:
            return KernelSource();
        case SensorSettingKind::Ports:
            // Unlike the automatic case, "ports" goes to RawPortSource even when no PIIX4 is
            // found.
            return RawPortSource(FindPiix4Functions());
        case SensorSettingKind::Hwmon:
            return CpuSource();
        case SensorSettingKind::HwmonFile:
            return FileSource(setting.path);
        case SensorSettingKind::Sim:
        case SensorSettingKind::QTest:
        // An Invalid setting gets a port-space bus, so it reads as absent hardware instead of
        // unavailable.
        case SensorSettingKind::Invalid:
            break;
    }
    return PortSpaceSource(setting);
}

std::unique_ptr<SensorBus> MakeSensorBus(const SensorSetting& setting) {
    SensorChoice choice = ChooseSensorSource(setting);
    // Port spaces and unavailable buses are not announced here: the first report their failures
    // through MakeReportedPortSpace, the second through Open.
    if (choice.kind != SensorSourceKind::PortSpace && choice.kind != SensorSourceKind::Unavailable)
        std::fprintf(stderr, "%s: reading the sensor through %s\n", program_invocation_short_name,
                     choice.bus->Describe().c_str());
    return std::move(choice.bus);
}
