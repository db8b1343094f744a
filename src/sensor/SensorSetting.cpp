// SPDX-License-Identifier: GPL-2.0-or-later
#include "SensorSetting.h"

#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kKernel = "kernel";
constexpr std::string_view kPorts = "ports";
constexpr std::string_view kHwmon = "hwmon";
constexpr std::string_view kHwmonFilePrefix = "hwmon:";
constexpr std::string_view kSim = "sim";
constexpr std::string_view kSimOptionsPrefix = "sim:";
constexpr std::string_view kQTestPrefix = "qtest:";

// Keeps text and path as parsed, so messages can quote the value; only kind and why change.
SensorSetting Invalid(SensorSetting setting, std::string why) {
    setting.kind = SensorSettingKind::Invalid;
    setting.why = std::move(why);
    return setting;
}

}  // namespace

SensorSetting ParseSensorSetting(const char* value, const char* simTemperatureFile) {
    SensorSetting setting;
    // Unset gives Automatic with empty text; a value that is set but empty is not unset and falls
    // to the final branch as Invalid.
    if (!value) return setting;
    const std::string_view text(value);
    setting.text = text;
    // Matching is exact and case-sensitive; "hwmon" is tested before the "hwmon:" prefix, and
    // "hwmon:" alone gives HwmonFile with an empty path, left for the source to refuse.
    if (text == kKernel) {
        setting.kind = SensorSettingKind::Kernel;
    } else if (text == kPorts) {
        setting.kind = SensorSettingKind::Ports;
    } else if (text == kHwmon) {
        setting.kind = SensorSettingKind::Hwmon;
    } else if (text.starts_with(kHwmonFilePrefix)) {
        setting.kind = SensorSettingKind::HwmonFile;
        setting.path = text.substr(kHwmonFilePrefix.size());
    } else if (text.starts_with(kQTestPrefix)) {
        // "qtest:/run/q.sock" gives path "/run/q.sock"; the path is set before the empty check, so
        // an Invalid result still carries it.
        setting.path = text.substr(kQTestPrefix.size());
        if (setting.path.empty()) return Invalid(std::move(setting), "qtest: needs the path of QEMU's qtest socket");
        setting.kind = SensorSettingKind::QTest;
    } else if (text == kSim || text.starts_with(kSimOptionsPrefix)) {
        // "sim" and "sim:" both give empty options; a value such as "simx" matches neither test
        // and ends as Invalid.
        const std::string_view options = text == kSim ? "" : text.substr(kSimOptionsPrefix.size());
        std::string why;
        if (!ParseSimBoardSetting(options, simTemperatureFile, &setting.board, &why))
            return Invalid(std::move(setting), why);
        setting.kind = SensorSettingKind::Sim;
    } else {
        return Invalid(std::move(setting),
                       "not a sensor source (expected unset, kernel, ports, hwmon[:<file>], sim[:options] or "
                       "qtest:<socket>)");
    }
    return setting;
}

SensorSetting SensorSettingFromEnvironment() {
    // An unset variable gives a null pointer, which ParseSensorSetting takes as Automatic and
    // allows as the temperature file.
    return ParseSensorSetting(std::getenv(SENSOR_SOURCE_SETTING), std::getenv(SIM_TEMPERATURE_SETTING));
}

// Automatic counts because the automatic choice can end on the raw ports.
bool NamesRealPorts(const SensorSetting& setting) {
    return setting.kind == SensorSettingKind::Automatic || setting.kind == SensorSettingKind::Ports;
}
