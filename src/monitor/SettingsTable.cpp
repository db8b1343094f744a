// SPDX-License-Identifier: GPL-2.0-or-later
#include "SettingsTable.h"

#include <iterator>

#include "uMonitor.h"

namespace {

// The field of a row whose value is a plain member.
#define MEMBER(field) [](const TMonitor& m) { return static_cast<int>(m.field); }, [](TMonitor& m, int v) { m.field = v; }, nullptr

// Each row gives a stored value's name, its type, a number, a default kind, and how to reach the
// value: a getter and setter pair, or, for the string row, a member pointer with both lambdas
// null. MEMBER rows cast the field to int on reading and assign the int back on writing. The
// position rows go through Left/Top and SetLeft/SetTop, and IntervalTime through Timer1, since
// these values live outside the plain fields.
constexpr SettingRow SETTINGS[] = {
    {"ErrAct1Switch", SettingType::Bool, 0, SettingDefault::Value, MEMBER(ErrAct1Switch)},
    {"ErrAct2Switch", SettingType::Bool, 0, SettingDefault::Value, MEMBER(ErrAct2Switch)},
    {"ErrAct3Switch", SettingType::Bool, 0, SettingDefault::Value, MEMBER(ErrAct3Switch)},
    {"ErrAct4Switch", SettingType::Bool, 0, SettingDefault::Value, MEMBER(ErrAct4Switch)},
    {"HoldErrAct1", SettingType::Bool, 0, SettingDefault::Value, MEMBER(HoldErrAct1)},
    {"HoldErrAct2", SettingType::Bool, 0, SettingDefault::Value, MEMBER(HoldErrAct2)},
    {"HoldErrAct3", SettingType::Bool, 0, SettingDefault::Value, MEMBER(HoldErrAct3)},
    {"HoldErrAct4", SettingType::Bool, 0, SettingDefault::Value, MEMBER(HoldErrAct4)},
    {"AlwaysOnTop", SettingType::Bool, 0, SettingDefault::Value, MEMBER(AlwaysOnTop)},
    {"MonitorWindowMode", SettingType::Bool, 0, SettingDefault::Value, MEMBER(MonitorWindowMode)},
    {"xPosition", SettingType::Integer, 0, SettingDefault::CentredX,
     [](const TMonitor& m) { return m.Left(); }, [](TMonitor& m, int v) { m.SetLeft(v); }, nullptr},
    {"yPosition", SettingType::Integer, 0, SettingDefault::CentredY,
     [](const TMonitor& m) { return m.Top(); }, [](TMonitor& m, int v) { m.SetTop(v); }, nullptr},
    {"CTempLimit", SettingType::Integer, 125, SettingDefault::Value, MEMBER(CTempLimit)},
    {"CTempAdj", SettingType::Integer, 0, SettingDefault::Value, MEMBER(CTempAdj)},
    {"CPUType", SettingType::Integer, CPU_NONE, SettingDefault::Value, MEMBER(CPUType)},
    {"DeviceNumber", SettingType::Integer, DEVICE_NONE, SettingDefault::Value, MEMBER(DeviceNumber)},
    {"BusAddress", SettingType::Integer, ADDRESS_NONE, SettingDefault::Value, MEMBER(BusAddress)},
    {"IntervalTime", SettingType::Integer, 1000, SettingDefault::Value,
     [](const TMonitor& m) { return static_cast<int>(m.Timer1->Interval()); },
     [](TMonitor& m, int v) { m.Timer1->SetInterval(static_cast<DWORD>(v)); }, nullptr},
    {"SoundFile1", SettingType::String, 0, SettingDefault::Value, nullptr, nullptr, &TMonitor::SoundFile1},
};

#undef MEMBER

// By CPUType: Slot1 has no fixed adjustment, AMD 8, Cyrix 15, Intel 22.
constexpr std::optional<int> CPU_ADJUSTMENTS[] = {std::nullopt, 8, 15, 22};

}  // namespace

// The array has static storage, so the returned span stays valid for the program's whole run.
std::span<const SettingRow> SettingsTable() { return SETTINGS; }

// Used by UpdateTempAdjust, which keeps TempAdjust unchanged when this gives nothing. Example:
// cpuType 2 gives 15, and 3 gives 22.
std::optional<int> FixedCpuAdjustment(int cpuType) {
    // Out-of-range types such as -1 or 4 give nothing rather than reading past the four entries.
    if (cpuType < 0 || cpuType >= static_cast<int>(std::size(CPU_ADJUSTMENTS))) return std::nullopt;
    // The first entry is empty too, so it looks the same to the caller as an out-of-range type.
    return CPU_ADJUSTMENTS[cpuType];
}
