// SPDX-License-Identifier: GPL-2.0-or-later
#include "SettingsTable.h"

#include <algorithm>
#include <iterator>

namespace {

using enum SettingType;
using S = StoredSettings;

// Lists the stored settings as a constant table in the order they are stored, each row giving a
// value's name, how it is read and written, its default and the StoredSettings member it fills.
// SettingsTable exposes the rows read-only, a compile-time check keeps each row's kind in step
// with its member, and FixedCpuAdjustment turns a CPUType into a per-vendor offset.
constexpr SettingRow SETTINGS[] = {
    {"ErrAct1Switch", Bool, 0, SettingDefault::Value, &S::ErrAct1Switch},
    {"ErrAct2Switch", Bool, 0, SettingDefault::Value, &S::ErrAct2Switch},
    {"ErrAct3Switch", Bool, 0, SettingDefault::Value, &S::ErrAct3Switch},
    {"ErrAct4Switch", Bool, 0, SettingDefault::Value, &S::ErrAct4Switch},
    {"HoldErrAct1", Bool, 0, SettingDefault::Value, &S::HoldErrAct1},
    {"HoldErrAct2", Bool, 0, SettingDefault::Value, &S::HoldErrAct2},
    {"HoldErrAct3", Bool, 0, SettingDefault::Value, &S::HoldErrAct3},
    {"HoldErrAct4", Bool, 0, SettingDefault::Value, &S::HoldErrAct4},
    {"AlwaysOnTop", Bool, 0, SettingDefault::Value, &S::AlwaysOnTop},
    {"MonitorWindowMode", Bool, 0, SettingDefault::Value, &S::MonitorWindowMode},
    {"xPosition", Integer, 0, SettingDefault::CentredX, &S::xPosition},
    {"yPosition", Integer, 0, SettingDefault::CentredY, &S::yPosition},
    {"CTempLimit", Integer, 125, SettingDefault::Value, &S::CTempLimit},
    {"CTempAdj", Integer, 0, SettingDefault::Value, &S::CTempAdj},
    {"CPUType", Integer, CPU_NONE, SettingDefault::Value, &S::CPUType},
    {"DeviceNumber", Integer, DEVICE_NONE, SettingDefault::Value, &S::DeviceNumber},
    {"BusAddress", Integer, ADDRESS_NONE, SettingDefault::Value, &S::BusAddress},
    {"IntervalTime", Integer, 1000, SettingDefault::Value, &S::IntervalTime},
    {"SoundFile1", String, 0, SettingDefault::Value, &S::SoundFile1},
};

// A row whose field is of another type than it is stored as would read a
// number into a flag: the build refuses it.
static_assert(std::ranges::all_of(SETTINGS, [](const SettingRow& row) {
    // variant::index counts from 0 in the order bool, int, AnsiString, matching Bool=0, Integer=1,
    // String=2; an Integer row pointing at a bool member compares 0 with 1 and fails.
    return row.field.index() == static_cast<std::size_t>(row.type);
}));

// By CPUType: Slot1 has no fixed adjustment, AMD 8, Cyrix 15, Intel 22.
constexpr std::optional<int> CPU_ADJUSTMENTS[] = {std::nullopt, 8, 15, 22};

}  // namespace

std::span<const SettingRow> SettingsTable() { return SETTINGS; }

std::optional<int> FixedCpuAdjustment(int cpuType) {
    // CPU_NONE (-1) and anything from 4 up give nullopt instead of reading past the array; 0
    // returns the stored nullopt, and 2 returns 15.
    if (cpuType < 0 || cpuType >= static_cast<int>(std::size(CPU_ADJUSTMENTS))) return std::nullopt;
    return CPU_ADJUSTMENTS[cpuType];
}
