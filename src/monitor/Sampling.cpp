// SPDX-License-Identifier: GPL-2.0-or-later
// The sampling cycle: one reading of the LM75 per timer tick, turned into the
// window's text, the limit check and the tray picture.
#include <cstdint>
#include <cstdio>

#include "sensor/SMBus.h"
#include "sensor/SensorBus.h"
#include "sensor/TemperatureWord.h"
#include "settings/SettingsTable.h"
#include "uMonitor.h"

namespace {

// The LM75's slave address 0x48 + index, shifted, with the read bit.
constexpr std::uint32_t LM75_READ_ADDRESS_BASE = 0x91;

// How long a sensor may give no reading before it is said and shown: the
// limit is not checked meanwhile.
constexpr unsigned long long SILENCE_NOTICE_MS = 60 * 1000;

AnsiString Figure(float value) { return FloatToStrF(value, TFloatFormat::ffFixed, 7, 1); }

}  // namespace

void TMonitor::Timer1Timer(TObject*) { UpdateTemp(); }

void TMonitor::UpdateTemp() {
    // The caption changes only after the limit check and its actions have run.
    Panel1->SetCaption(GetTempText());
}

AnsiString TMonitor::GetTempText() {
    // A search another process's hold on the bus cut short found nothing of
    // the hardware: it is made again until the bus is free.
    if (SMBusBase == SMBUS_NO_HOST && sensor_.HeldByAnother()) UpdateSMBusBase();
    if (SMBusBase == SMBUS_NO_HOST) {
        SensorSilent();
        return "N/A";
    }
    // Unsigned, so that any stored BusAddress wraps instead of overflowing;
    // only the low eight bits form the address byte.
    const auto address = static_cast<BYTE>(static_cast<std::uint32_t>(BusAddress) * 2u + LM75_READ_ADDRESS_BASE);
    const WORD word = sensor_.ReadSMBusWord(static_cast<WORD>(SMBusBase), address);
    if (word == SMBUS_READ_FAILED) {
        SensorSilent();
        return "N/A";
    }
    SensorAnswered();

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

void TMonitor::SensorSilent() {
    // Without a sensor chosen, "N/A" is what the user asked for.
    if (DeviceNumber == DEVICE_NONE || BusAddress == ADDRESS_NONE) return;
    silentMs_ += Timer1->Interval();
    if (silentMs_ >= SILENCE_NOTICE_MS) {
        silentMs_ = 0;
        if (!silenceShown_) {
            std::fprintf(stderr,
                         "calidor: the sensor has given no reading for a minute: the temperature limit is not "
                         "checked until it answers again; the tray picture blinks meanwhile\n");
            silenceShown_ = true;
        }
        // The host may have moved or come back (a driver unbound, the bus
        // freed): as the settings' search finds it.
        UpdateSMBusBase();
    }
    if (!silenceShown_) return;
    // Neither the normal nor the alarm picture alone: the temperature is not known.
    blinkAlarm_ = !blinkAlarm_;
    if (Visible())
        SetTrayIconOpen(blinkAlarm_);
    else
        SetTrayIconClosed(blinkAlarm_);
}

void TMonitor::SensorAnswered() {
    silentMs_ = 0;
    if (!silenceShown_) return;
    silenceShown_ = false;
    blinkAlarm_ = false;
    // The limit check of this same tick sets the picture.
    std::fprintf(stderr, "calidor: the sensor gives readings again\n");
}
