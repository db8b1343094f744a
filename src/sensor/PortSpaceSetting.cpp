// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortSpaceSetting.h"

#include <cerrno>
#include <cstdio>

#include "QTestPortSpace.h"
#include "SimulatedBoard.h"

namespace {

// The reason goes both to *error and into the space, so the caller's message and the space's
// Describe ("absent hardware (...)") say the same thing.
std::unique_ptr<PortSpace> Absent(std::string why, std::string* error) {
    *error = why;
    return std::make_unique<AbsentPortSpace>(std::move(why));
}

}  // namespace

std::unique_ptr<PortSpace> MakePortSpace(const SensorSetting& setting, std::string* error) {
    // Cleared first so that every path returning a usable space leaves *error empty, which is how
    // MakeReportedPortSpace tells success from failure.
    error->clear();
    switch (setting.kind) {
        case SensorSettingKind::Automatic:
        case SensorSettingKind::Ports:
            return Absent("the real I/O ports are reached only through the port helper calidor-ports", error);
        case SensorSettingKind::Kernel:
        case SensorSettingKind::Hwmon:
        case SensorSettingKind::HwmonFile:
            // Sources that are not port spaces: nothing of this process should
            // reach ports with them, so any port traffic meets absent hardware.
            return Absent("the sensor is not reached through I/O ports with this setting", error);
        case SensorSettingKind::QTest: {
            // The constructor already tries the connection; a socket that cannot be reached
            // becomes absent hardware carrying the connection's own failure text.
            auto space = std::make_unique<QTestPortSpace>(setting.path);
            if (!space->Connected()) return Absent(space->Failure(), error);
            return space;
        }
        case SensorSettingKind::Sim:
            return std::make_unique<SimulatedBoard>(setting.board);
        case SensorSettingKind::Invalid:
            break;
    }
    // Reached by Invalid, whose why the parser filled in, and by any kind value the switch does
    // not name.
    return Absent(setting.why, error);
}

std::unique_ptr<PortSpace> MakeReportedPortSpace(const SensorSetting& setting) {
    std::string error;
    auto space = MakePortSpace(setting, &error);
    // The space is returned either way; the message only tells the user that port reads will
    // answer all ones.
    if (!error.empty())
        std::fprintf(stderr, "%s: %s=\"%s\": %s; the I/O ports read as absent hardware (all ones)\n",
                     program_invocation_short_name, SENSOR_SOURCE_SETTING, setting.text.c_str(), error.c_str());
    return space;
}
