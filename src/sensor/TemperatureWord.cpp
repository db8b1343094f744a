#include "TemperatureWord.h"

#include "platform/rtl/FloatFormat.h"

namespace {

// Seven significant digits and one decimal: the tray's figures.
constexpr int kPrecision = 7;
constexpr int kDecimals = 1;

std::string Figure(double value, char decimalSeparator) {
    return FormatFloatFixed(value, kPrecision, kDecimals, decimalSeparator);
}

}  // namespace

float CelsiusOf(WORD word, std::int32_t adjust) {
    const int whole = static_cast<std::int8_t>(word >> 8);
    const int half = (word >> 7) & 1;
    return static_cast<float>(static_cast<double>(whole) + static_cast<double>(adjust) + 0.5 * half);
}

float FahrenheitOf(float celsius) { return celsius * 9.0f / 5.0f + 32.0f; }

std::string TemperatureText(float celsius, char decimalSeparator) {
    return Figure(celsius, decimalSeparator) + "C / " + Figure(FahrenheitOf(celsius), decimalSeparator) + "F";
}
