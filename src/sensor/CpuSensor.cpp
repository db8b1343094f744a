// SPDX-License-Identifier: GPL-2.0-or-later
#include "CpuSensor.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "MilliDegreeFile.h"
#include "SMBus.h"
#include "SysRoot.h"
#include "TemperatureWord.h"

namespace {

namespace fs = std::filesystem;

// Where the sensor is presented: an LM75 at 48h on the SMBus of a PIIX4 at
// device 7, whose host the firmware put at 0x5000.
constexpr DWORD kCpuSensorDevice = 7;
constexpr WORD kCpuSensorBase = 0x5000;
constexpr BYTE kCpuSensorReadAddress = 0x48 << 1 | 0x01;
// PCI configuration addressing has five bits for the device number: any int
// names the device of its low five bits, as on the board.
constexpr DWORD kDeviceNumberMask = 0x1F;

struct HwmonDriver {
    std::string_view name;
    // The inputs wanted, best first; an empty first one means temp1, an
    // empty second one nothing more.
    std::array<std::string_view, 2> labels;
};

// Tdie before Tctl: on some Ryzen parts Tctl carries a fan-control offset of
// up to 27 degrees, and the driver then shows the real die as Tdie.
constexpr std::array<HwmonDriver, 4> kHwmonDrivers{{
    {"coretemp", {"Package id 0", ""}},
    {"k10temp", {"Tdie", "Tctl"}},
    {"zenpower", {"Tdie", "Tctl"}},
    {"cpu_thermal", {"", ""}},
}};

constexpr std::array<std::string_view, 2> kThermalZoneTypes{"x86_pkg_temp", "acpitz"};

// The numbered entries prefix0, prefix1, ... of a folder, in number order.
std::vector<fs::path> Numbered(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> paths;
    for (auto& [number, path] : NumberedEntries(folder, prefix)) paths.push_back(std::move(path));
    return paths;
}

bool Readable(const fs::path& file) { return ReadAttribute(file.string()).has_value(); }

// The input of a hwmon device that carries label, or temp1 for an empty label.
std::optional<fs::path> HwmonInput(const fs::path& hwmon, std::string_view label) {
    if (label.empty()) {
        const fs::path input = hwmon / "temp1_input";
        return Readable(input) ? std::optional(input) : std::nullopt;
    }
    for (int n = 1; n <= 64; ++n) {
        const std::string stem = "temp" + std::to_string(n);
        if (ReadAttribute((hwmon / (stem + "_label")).string()) != std::string(label)) continue;
        const fs::path input = hwmon / (stem + "_input");
        if (Readable(input)) return input;
    }
    return std::nullopt;
}

// Answers the probe at device 7 and the read at 48h from the sensor's file,
// read afresh at each transaction; nothing else is on this bus.
class CpuSensorBus : public SensorBus {
public:
    explicit CpuSensorBus(CpuSensor sensor) : sensor_(std::move(sensor)) {}

    WORD GetSMBusBase(int device) override {
        const bool atDevice = (static_cast<DWORD>(device) & kDeviceNumberMask) == kCpuSensorDevice;
        return atDevice ? kCpuSensorBase : SMBUS_NO_HOST;
    }

    WORD ReadSMBusWord(WORD base, BYTE address) override {
        if (base != kCpuSensorBase || address != kCpuSensorReadAddress) return SMBUS_READ_FAILED;
        const std::optional<std::string> text = ReadMilliDegreeFile(sensor_.file);
        long milliCelsius;
        if (!text || !ParseMilliCelsius(*text, &milliCelsius)) return SMBUS_READ_FAILED;
        return Lm75WordOfMilliCelsius(milliCelsius);
    }

    bool Open(std::string*) override { return true; }

    std::string Describe() const override {
        return "the processor's sensor " + sensor_.description + " (" + sensor_.file +
               "), as an LM75 at 48h on a PIIX4 at device 7";
    }

private:
    CpuSensor sensor_;
};

}  // namespace

std::optional<CpuSensor> FindCpuSensor() {
    const std::vector<fs::path> hwmons = Numbered(SysPath("class/hwmon"), "hwmon");
    for (const HwmonDriver& driver : kHwmonDrivers) {
        for (size_t i = 0; i < driver.labels.size(); ++i) {
            const std::string_view label = driver.labels[i];
            if (i > 0 && label.empty()) break;
            for (const fs::path& hwmon : hwmons) {
                if (ReadAttribute((hwmon / "name").string()) != std::string(driver.name)) continue;
                if (const auto input = HwmonInput(hwmon, label)) {
                    const std::string what = std::string(driver.name) + (label.empty() ? "" : " " + std::string(label));
                    return CpuSensor{input->string(), what};
                }
            }
        }
    }
    const std::vector<fs::path> zones = Numbered(SysPath("class/thermal"), "thermal_zone");
    for (std::string_view type : kThermalZoneTypes) {
        for (const fs::path& zone : zones) {
            if (ReadAttribute((zone / "type").string()) != std::string(type)) continue;
            if (Readable(zone / "temp"))
                return CpuSensor{(zone / "temp").string(),
                                 "thermal zone " + zone.filename().string() + " (" + std::string(type) + ")"};
        }
    }
    return std::nullopt;
}

std::string CpuSensorsLookedFor() {
    return "no processor temperature sensor in " + SysPath("class/hwmon") +
           " (coretemp, k10temp, zenpower, cpu_thermal) or " + SysPath("class/thermal") +
           " (x86_pkg_temp, acpitz)";
}

std::unique_ptr<SensorBus> MakeCpuSensorBus(const CpuSensor& sensor) { return std::make_unique<CpuSensorBus>(sensor); }
