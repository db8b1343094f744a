// SPDX-License-Identifier: GPL-2.0-or-later
// A machine's sysfs and /dev as the kernel would show them, built in a
// private folder that CALIDOR_SYSROOT points at for the fixture's life.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "TempFiles.h"

class FakeSysfs {
public:
    FakeSysfs() : root_("CALIDOR_SYSROOT", dir_.Path().c_str()) {}

    std::string Path(const std::string& relative) const { return dir_.Path() + "/" + relative; }

    void Write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        WriteWholeFile(Path(relative), content);
    }

    // /sys/class/hwmon/hwmon<n> with its name and, per temperature input,
    // a label (none when empty) and a value.
    std::string Hwmon(int n, const std::string& name) const {
        const std::string folder = "sys/class/hwmon/hwmon" + std::to_string(n);
        Write(folder + "/name", name + "\n");
        return folder;
    }
    std::string Input(const std::string& hwmon, int index, const std::string& label, const std::string& value) const {
        const std::string stem = hwmon + "/temp" + std::to_string(index);
        if (!label.empty()) Write(stem + "_label", label + "\n");
        Write(stem + "_input", value + "\n");
        return Path(stem + "_input");
    }

    std::string ThermalZone(int n, const std::string& type, const std::string& value) const {
        const std::string folder = "sys/class/thermal/thermal_zone" + std::to_string(n);
        Write(folder + "/type", type + "\n");
        Write(folder + "/temp", value + "\n");
        return Path(folder + "/temp");
    }

    // A PIIX4 power-management function at 0000:00:<device>.3, with a driver
    // bound (empty: none).
    std::string Piix4(int device, const std::string& driver) const {
        char name[16];
        std::snprintf(name, sizeof name, "0000:00:%02x.3", device);
        const std::string folder = std::string("sys/bus/pci/devices/") + name;
        Write(folder + "/vendor", "0x8086\n");
        Write(folder + "/device", "0x7113\n");
        if (!driver.empty()) {
            Write("sys/bus/pci/drivers/" + driver + "/bind", "");
            std::filesystem::create_directory_symlink(Path("sys/bus/pci/drivers/" + driver), Path(folder + "/driver"));
        }
        return folder;
    }

    // The i2c adapter i2c-<n> below a PCI function, with the name the kernel
    // gives it.
    std::string Adapter(const std::string& function, int n, const std::string& name) const {
        const std::string folder = function + "/i2c-" + std::to_string(n);
        Write(folder + "/name", name + "\n");
        return folder;
    }

    // A hwmon driver bound at a 7-bit address on an adapter; returns its temp1_input.
    std::string ClientHwmon(const std::string& adapter, int n, int client, const std::string& value) const {
        char name[32];
        std::snprintf(name, sizeof name, "/%d-%04x", n, client);
        const std::string folder = adapter + name;
        Write(folder + "/name", "lm75\n");
        Write(folder + "/hwmon/hwmon7/temp1_input", value + "\n");
        return Path(folder + "/hwmon/hwmon7/temp1_input");
    }

    // A client device at a 7-bit address on an adapter with a driver bound,
    // as the kernel makes it when a driver takes the address.
    void BoundClient(const std::string& adapter, int n, int client, const std::string& driver) const {
        char name[32];
        std::snprintf(name, sizeof name, "/%d-%04x", n, client);
        std::filesystem::create_directories(Path(adapter + name));
        Write("sys/bus/i2c/drivers/" + driver + "/bind", "");
        std::filesystem::create_directory_symlink(Path("sys/bus/i2c/drivers/" + driver),
                                                  Path(adapter + name + "/driver"));
    }

private:
    TempDir dir_;  // before root_: it must exist when root_ names it
    ScopedEnvironment root_;
};
