// SPDX-License-Identifier: GPL-2.0-or-later
// The sampling cycle: one reading of the LM75 per timer tick, turned into the
// window's text, the limit check and the tray picture.
#include <cstdint>

#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "sensor/TemperatureWord.h"
#include "uMonitor.h"

namespace {

// The LM75's slave address 0x48 + index, shifted, with the read bit.
constexpr std::uint32_t LM75_READ_ADDRESS_BASE = 0x91;

AnsiString Figure(float value) { return FloatToStrF(value, TFloatFormat::ffFixed, 7, 1); }

}  // namespace

void TMonitor::Timer1Timer(TObject*) { UpdateTemp(); }

void TMonitor::UpdateTemp() {
    // The caption changes only after the limit check and its actions have run.
    Panel1->SetCaption(GetTempText());
}

AnsiString TMonitor::GetTempText() {
    if (SMBusBase == SMBUS_NO_HOST) return "N/A";
    // Unsigned, so that any stored BusAddress wraps instead of overflowing;
    // only the low eight bits form the address byte.
    const auto address = static_cast<BYTE>(static_cast<std::uint32_t>(BusAddress) * 2u + LM75_READ_ADDRESS_BASE);
    const WORD word = sensor_.ReadSMBusWord(static_cast<WORD>(SMBusBase), address);
    if (word == SMBUS_READ_FAILED) return "N/A";

    const float celsius = CelsiusOf(word, TempAdjust);
    const float fahrenheit = FahrenheitOf(celsius);
    AnsiString text = Figure(celsius) + "C / " + Figure(fahrenheit) + "F";
    if (CheckTempLimit(celsius)) text += " [Err]";
    return text;
}

bool TMonitor::CheckTempLimit(float celsius) {
    // Compared as floats: a reading equal to the limit counts as over.
    const bool over = !(static_cast<float>(CTempLimit) > celsius);
    TempError = over;
    if (over) DoErrorActions();
    // After the actions, which may have shown the window.
    UpdateTrayIcon();
    return over;
}

void TMonitor::UpdateTrayIcon() {
    if (Visible())
        SetTrayIconOpen(TempError);
    else
        SetTrayIconClosed(TempError);
}
