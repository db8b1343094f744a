// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-probe: finds the LM75 on the SMBus of a PIIX4 the way Calidor reads
// it, and says which settings select it. It takes the sensor source the tray
// program would take, and then uses the very same probe and read transaction.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BindLm75.h"
#include "porthelper/FileBusLock.h"
#include "GiveUpRoot.h"
#include "platform/linux/LinuxCoreHost.h"
#include "rawports/DirectPortSpace.h"
#include "rawports/PortGrant.h"
#include "sensor/DriverWatch.h"
#include "sensor/HelperSmbus.h"
#include "sensor/KernelSmbus.h"
#include "sensor/Lm75Identity.h"
#include "sensor/PortIO.h"
#include "sensor/SMBus.h"
#include "sensor/SensorSource.h"
#include "sensor/SmbusHostSurvey.h"
#include "sensor/SysRoot.h"
#include "sensor/TemperatureWord.h"

namespace {

constexpr int EXIT_SENSOR_FOUND = 0;
constexpr int EXIT_NO_SENSOR = 1;
constexpr int EXIT_NO_PORT_ACCESS = 2;
constexpr int EXIT_USAGE = 64;

constexpr int kDeviceNumbers = 32;
constexpr int kBusAddresses = 8;  // LM75 at 48h..4Fh
constexpr BYTE kFirstLm75Address = 0x48;
constexpr WORD PCI_CONFIG_ADDRESS = 0xCF8;
constexpr DWORD kAddressCheckValue = 0x80000000u;  // bus 0, device 0, function 0, register 0

constexpr const char* kUsage =
    "Usage: calidor-probe [--help]\n"
    "\n"
    "Finds the LM75 temperature sensor on the SMBus of an Intel PIIX4 chipset, the\n"
    "way Calidor reads it. Probes PCI bus 0, device numbers 0..31, for the PIIX4\n"
    "power-management function (function 3, 8086:7113), and on each SMBus host\n"
    "found reads the temperature at the addresses 48h..4Fh. The table shows each\n"
    "raw reading (no adjustment, no limit) and the settings that select it in\n"
    "Calidor's settings dialog (DeviceNumber, BusAddress).\n"
    "\n"
    "Run as root, it also binds the kernel's lm75 driver where a sensor answers\n"
    "on the kernel's PIIX4 adapter with no driver bound, so that every user reads\n"
    "it without a device node. Root's run reads no setting from its environment\n"
    "and reads the bus as the account nobody (uid 65534) once the port grant, the\n"
    "device node and the binding files are open.\n"
    "\n"
    "Sensor source (CALIDOR_PORTS; not read when run as root):\n"
    "  unset            as Calidor chooses: through the kernel where its i2c-piix4\n"
    "                   drives the PIIX4, else the raw ports where a PIIX4 is,\n"
    "                   else the processor's own sensor (shown at device 7, 48h)\n"
    "  kernel           the kernel's SMBus adapter (/dev/i2c-N, or the lm75\n"
    "                   driver's reading where one is bound at the address)\n"
    "  ports            the raw I/O ports. Needs CAP_SYS_RAWIO: run calidor-probe\n"
    "                   as root (`sudo calidor-probe`), which takes them where no\n"
    "                   kernel driver drives the PIIX4. Every capability is\n"
    "                   dropped once port access is had.\n"
    "                   Refused while a kernel driver drives the PIIX4's SMBus.\n"
    "  hwmon[:<file>]   the processor's sensor, or a file of milli-degrees\n"
    "  sim[:options]    the simulated board (see docs/hardware.md)\n"
    "  qtest:<socket>   QEMU's emulated PC, over its qtest socket\n"
    "\n"
    "Exit status: 0 a sensor answered, 1 no sensor answered, 2 no way to the\n"
    "sensor (no port access, no device node, nothing found) or root could not be\n"
    "given up, 64 wrong arguments.\n";

struct SmbusHost {
    int device;
    WORD base;
};

std::string EffectiveCapabilities() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("CapEff:")) return line.substr(line.find_first_not_of(" \t", 7));
    return "unknown";
}

bool NoCapabilities(const std::string& mask) { return mask.find_first_not_of('0') == std::string::npos; }

// The port access the tray program has: the driver gate on the NT family
// (the host opens the probe's bus); on the Win9x family the direct space takes
// it at its first access.
bool ObtainPortAccess(PortSpace& space) {
    if (!space.IsDirectHardware()) {
        std::printf("Port access: not needed for this port space\n");
        return true;
    }
    if (IsWinNT() && !IsGiveIOReady()) return false;
    if (!IsWinNT()) space.InDword(PCI_CONFIG_ADDRESS);  // the first access asks for it
    if (!PortGrantHeld()) return false;
    std::printf("Port access: granted (I/O privilege level 3)\n");
    const std::string capabilities = EffectiveCapabilities();
    std::printf("Capabilities after the grant: CapEff %s (%s)\n", capabilities.c_str(),
                NoCapabilities(capabilities) ? "empty" : "NOT EMPTY");
    return true;
}

void ExplainNoPortAccess(const char* self) {
    std::string why;
    AcquirePortGrant(&why);
    std::fprintf(stderr,
                 "calidor-probe: no access to the I/O ports: %s\n"
                 "Run it as root: sudo %s\n",
                 why.empty() ? "the port grant was refused" : why.c_str(), self);
}

// The configuration-address register reads back what was written to it: the
// ports answer after the capabilities are gone. Only on a space of the
// probe's own: on the real ports a write there would come between the
// kernel's selection of a configuration register and its read.
void ShowPortsUsable(PortSpace& space) {
    space.OutDword(PCI_CONFIG_ADDRESS, kAddressCheckValue);
    PortDelay(space);
    const DWORD readBack = space.InDword(PCI_CONFIG_ADDRESS);
    PortDelay(space);
    space.OutDword(PCI_CONFIG_ADDRESS, 0);
    PortDelay(space);
    std::printf("Ports usable: %s (0x%x reads back 0x%08x)\n", readBack == kAddressCheckValue ? "yes" : "NO",
                PCI_CONFIG_ADDRESS, readBack);
}

// Every capability, and root's ids, go before anything is read; what needed
// them (the port grant, the device nodes, the binding files) is held by then.
bool GiveUpEveryPrivilegeOrSay() {
    std::string why;
    if (GiveUpEveryPrivilege(&why)) return true;
    std::fprintf(stderr, "calidor-probe: cannot give up root: %s\n", why.c_str());
    return false;
}

bool RootGoneOrSay() {
    std::string why;
    if (!RootIsGone(&why)) {
        std::fprintf(stderr, "calidor-probe: root was not given up: %s\n", why.c_str());
        return false;
    }
    std::printf("Root given up: now %s\n", Identity().c_str());
    return true;
}

// On the real ports, what root reads through the kernel, as the udev rule's
// root step does: the PIIX4s' configuration space through sysfs, i2c-piix4's
// refusals; a refused one is said. The probe then touches no configuration
// register through the ports.
struct RealPortsAccess {
    SmbusHostRecord record;
    std::unique_ptr<SysfsDriverWatch> drivers;
    std::unique_ptr<FileBusLock> lock;
};

bool OpenRealPortsAccess(RealPortsAccess* access) {
    const std::string sysfs = SysPath("");
    access->record = SurveySmbusHosts(sysfs, ReadIoPortClaims(), CurrentBootId());
    for (const SmbusHostEntry& entry : access->record.hosts)
        if (!entry.refusal.empty())
            std::printf("PIIX4 function 3 at device %d: not used: %s\n", entry.device, entry.refusal.c_str());
    access->drivers = std::make_unique<SysfsDriverWatch>(sysfs, "calidor-probe");
    std::string why;
    const int fd = OpenBusLockFile(SMBUS_LOCK_FILE, &why);
    if (fd < 0) {
        std::fprintf(stderr,
                     "calidor-probe: %s (root makes it at boot: tmpfiles.d, or the udev rule's "
                     "calidor-smbus-record)\n",
                     why.c_str());
        return false;
    }
    access->lock = std::make_unique<FileBusLock>(fd, SMBUS_LOCK_FILE);
    return true;
}

std::vector<SmbusHost> FindSmbusHosts(SensorBus& bus) {
    std::vector<SmbusHost> hosts;
    for (int device = 0; device < kDeviceNumbers; ++device) {
        const WORD base = bus.GetSMBusBase(device);
        if (base != SMBUS_NO_HOST) hosts.push_back({device, base});
    }
    return hosts;
}

char DecimalSeparator() {
    const lconv* conventions = std::localeconv();
    return conventions && conventions->decimal_point && conventions->decimal_point[0] ? conventions->decimal_point[0]
                                                                                      : '.';
}

// One row per address; returns the address bytes where a sensor answered.
std::vector<BYTE> PrintReadings(SensorBus& bus, const SmbusHost& host, char separator) {
    std::vector<BYTE> answered;
    for (int index = 0; index < kBusAddresses; ++index) {
        const WORD word = bus.ReadSMBusWord(host.base, static_cast<BYTE>(0x91 + 2 * index));
        const bool reading = word != SMBUS_READ_FAILED;
        const std::string text = reading ? TemperatureText(CelsiusOf(word, 0), separator) : "N/A";
        std::printf("%6d  0x%04x      %02Xh      ", host.device, host.base, kFirstLm75Address + index);
        if (reading)
            std::printf("%-16s DeviceNumber=%d BusAddress=%d\n", text.c_str(), host.device, index);
        else
            std::printf("%s\n", text.c_str());
        if (reading) answered.push_back(static_cast<BYTE>(0x91 + 2 * index));
    }
    return answered;
}

// On the ports, whether what answered is an LM75 as the kernel's lm75 tells
// one: many other chips answer the read-word too.
void SayWhetherLm75s(PortSpace& space, BusLock& lock, const SmbusHost& host, const std::vector<BYTE>& answered) {
    for (const BYTE address : answered) {
        // Its reads are transactions like the helpers': under the bus lock.
        if (!lock.Take()) {
            std::printf("At %02Xh on device %d: not identified: another program holds the bus\n", address >> 1,
                        host.device);
            continue;
        }
        const Lm75Identity identity = IdentifyLm75(
            [&](BYTE command) { return CheckedReadSMBusByteData(space, host.base, address, command); });
        lock.Give();
        std::printf("At %02Xh on device %d: %s%s\n", address >> 1, host.device,
                    identity.isLm75 ? "an " : "no LM75, as lm75's detection tells one: ", identity.what.c_str());
    }
}

// A simulated or emulated space, or none at all (a setting that names no
// source reads as absent ports), which is made without any privilege.
bool NamesPortSpaceOfItsOwn(const SensorSetting& setting) {
    return setting.kind == SensorSettingKind::Sim || setting.kind == SensorSettingKind::QTest ||
           setting.kind == SensorSettingKind::Invalid;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return EXIT_SENSOR_FOUND;
        }
        std::fprintf(stderr, "calidor-probe: unknown argument \"%s\"\n\n%s", argv[i], kUsage);
        return EXIT_USAGE;
    }
    // Root (or any privilege) takes nothing from the environment: its
    // settings name files and port spaces, and root would open what a caller
    // chose (`sudo -E`).
    const bool privileged = RunsPrivileged();
    const bool root = RunsAsRoot();
    if (privileged) ::clearenv();
    std::setlocale(LC_NUMERIC, "");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (privileged) std::printf("Run with privileges: the environment is not read; the source is this machine's\n");

    // The source the tray program would take, kept for the whole run. Only
    // the real ports need a privilege: a simulated or emulated space is made
    // without any.
    const SensorSetting setting = SensorSettingFromEnvironment();
    if (NamesPortSpaceOfItsOwn(setting)) DropEveryPrivilege();
    SensorChoice choice = ChooseSensorSource(setting);
    // On the real ports the probe takes the port grant itself: its bus is
    // then the port code on the ports, never the helper.
    if (choice.kind == SensorSourceKind::RawPorts)
        choice.bus = std::make_unique<PortSensorBus>(std::make_unique<DirectPortSpace>());
    SensorBus& bus = *choice.bus;
    // The driver gate opens this bus, as the tray program's does.
    LinuxCoreHost host(bus);
    ScopedWin32Host hostScope(host);
    auto* portBus = dynamic_cast<PortSensorBus*>(&bus);
    std::vector<std::unique_ptr<Lm75Binder>> binders;
    // What finds and reads the sensor: on the real ports the helper's checked
    // transaction under the bus lock, on hosts root read through the kernel.
    SensorBus* probeBus = &bus;
    RealPortsAccess realPorts;
    std::unique_ptr<HelperSmbus> realPortsBus;
    if (portBus) {
        PortSpace& space = portBus->Space();
        std::printf("Port space: %s\n", space.Describe().c_str());
        if (dynamic_cast<AbsentPortSpace*>(&space)) return EXIT_NO_PORT_ACCESS;  // the reason is on stderr already
        // iopl needs the capability that leaving root takes away: the grant is
        // taken first, and the gate below finds it held. The configuration
        // space, the driver links and the bus lock are root's too.
        // Without the grant the gate below says how to have it.
        if (space.IsDirectHardware() && TakePortGrant()) {
            if (!OpenRealPortsAccess(&realPorts)) return EXIT_NO_PORT_ACCESS;
            realPortsBus = std::make_unique<HelperSmbus>(space, *realPorts.lock, *realPorts.drivers, realPorts.record);
            probeBus = realPortsBus.get();
        }
        if (!GiveUpEveryPrivilegeOrSay()) return EXIT_NO_PORT_ACCESS;
        if (root && !RootGoneOrSay()) return EXIT_NO_PORT_ACCESS;
        const bool access = ObtainPortAccess(space);
        if (!access) {
            ExplainNoPortAccess(argv[0]);
            return EXIT_NO_PORT_ACCESS;
        }
        if (space.IsDirectHardware())
            std::printf("Configuration space: read by root through the kernel (sysfs), not through the ports\n");
        else
            ShowPortsUsable(space);
    } else {
        std::printf("Sensor source: %s\n", bus.Describe().c_str());
        // Root opens, before it goes, what only it may: the adapters' device
        // nodes (to find the sensor) and their new_device files (to bind it).
        auto* kernel = dynamic_cast<KernelSmbusBus*>(&bus);
        if (kernel) {
            if (root) kernel->OpenDeviceNodes();
            binders = OpenLm75Binders();
        }
        std::string why;
        const bool opened = bus.Open(&why);
        if (!GiveUpEveryPrivilegeOrSay()) return EXIT_NO_PORT_ACCESS;
        if (root && !RootGoneOrSay()) return EXIT_NO_PORT_ACCESS;
        if (!opened) {
            std::fprintf(stderr, "calidor-probe: %s\n", why.c_str());
            return EXIT_NO_PORT_ACCESS;
        }
        if (kernel) BindLm75WhereSensorsAnswer(*kernel, binders);
    }

    const std::vector<SmbusHost> hosts = FindSmbusHosts(*probeBus);
    if (hosts.empty()) {
        std::printf("No PIIX4 function 3 (8086:7113) at device numbers 0..31.\n");
        return EXIT_NO_SENSOR;
    }
    for (const SmbusHost& found : hosts)
        std::printf("PIIX4 function 3 at device %d, SMBus base 0x%04x\n", found.device, found.base);

    const char separator = DecimalSeparator();
    std::printf("\nDevice  SMBus base  Address  Reading          Settings\n");
    std::vector<std::pair<SmbusHost, std::vector<BYTE>>> answers;
    size_t answered = 0;
    for (const SmbusHost& found : hosts) {
        answers.emplace_back(found, PrintReadings(*probeBus, found, separator));
        answered += answers.back().second.size();
    }
    if (portBus && answered) {
        NoBusLock unshared;
        BusLock& lock = realPorts.lock ? static_cast<BusLock&>(*realPorts.lock) : unshared;
        std::printf("\n");
        for (const auto& [found, addresses] : answers) SayWhetherLm75s(portBus->Space(), lock, found, addresses);
    }
    std::printf("\n%s\n", answered ? "A sensor answered: choose its DeviceNumber and BusAddress in Calidor's settings."
                                   : "No sensor answered at 48h..4Fh.");
    return answered ? EXIT_SENSOR_FOUND : EXIT_NO_SENSOR;
}
