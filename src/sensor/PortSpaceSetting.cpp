// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortSpaceSetting.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "QTestPortSpace.h"
#include "SimBoardSetting.h"
#include "SimulatedBoard.h"

namespace {

constexpr std::string_view kSimPrefix = "sim";
constexpr std::string_view kQTestPrefix = "qtest:";
constexpr std::string_view kRealPorts = "ports";

DirectPortSpaceFactory directFactory = nullptr;

std::unique_ptr<PortSpace> Absent(std::string why, std::string* error) {
    *error = why;
    return std::make_unique<AbsentPortSpace>(std::move(why));
}

}  // namespace

bool NamesRealPorts(const char* setting) { return !setting || std::string_view(setting) == kRealPorts; }

void SetDirectPortSpaceFactory(DirectPortSpaceFactory factory) { directFactory = factory; }

std::unique_ptr<PortSpace> MakePortSpace(const char* setting, std::string* error) {
    error->clear();
    if (NamesRealPorts(setting)) {
        if (directFactory) return directFactory();
        return Absent("the real I/O ports are reached only through the port helper calidor-ports", error);
    }

    const std::string_view value(setting);
    // Sources that are not port spaces: nothing of this process should reach
    // ports with them, so any port traffic meets absent hardware.
    if (value == "kernel" || value == "hwmon" || value.starts_with("hwmon:"))
        return Absent("the sensor is not reached through I/O ports with this setting", error);
    if (value.starts_with(kQTestPrefix)) {
        const std::string socketPath(value.substr(kQTestPrefix.size()));
        if (socketPath.empty()) return Absent("qtest: needs the path of QEMU's qtest socket", error);
        auto space = std::make_unique<QTestPortSpace>(socketPath);
        if (!space->Connected()) return Absent(space->Failure(), error);
        return space;
    }
    if (value == kSimPrefix || value.starts_with(std::string(kSimPrefix) + ":")) {
        SimBoardConfig config;
        std::string why;
        const std::string_view options = value.size() > kSimPrefix.size() ? value.substr(kSimPrefix.size() + 1) : "";
        if (!ParseSimBoardSetting(options, std::getenv(SIM_TEMPERATURE_SETTING), &config, &why))
            return Absent(why, error);
        return std::make_unique<SimulatedBoard>(config);
    }
    return Absent("not a sensor source (expected unset, kernel, ports, hwmon[:<file>], sim[:options] or qtest:<socket>)", error);
}

std::unique_ptr<PortSpace> PortSpaceFromEnvironment() {
    const char* setting = std::getenv(PORT_SPACE_SETTING);
    std::string error;
    auto space = MakePortSpace(setting, &error);
    if (!error.empty())
        std::fprintf(stderr, "%s: %s=\"%s\": %s; the I/O ports read as absent hardware (all ones)\n",
                     program_invocation_short_name, PORT_SPACE_SETTING, setting ? setting : "", error.c_str());
    return space;
}
