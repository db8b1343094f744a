// SPDX-License-Identifier: GPL-2.0-or-later
#include "TemperatureWord.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/rtl/FloatFormat.h"

namespace {

// Milli-degrees per LM75 half-degree step.
constexpr long kMilliCelsiusPerHalfDegree = 500;
constexpr long kLowestHalfDegrees = -256;  // -128.0, the 9-bit register's floor
constexpr long kHighestHalfDegrees = 255;  // +127.5
constexpr int kTemperatureShift = 7;       // the count sits in bits 15..7

// Rounds toward minus infinity: FloorDiv(-1, 500) is -1, where -1 / 500 is 0.
long FloorDiv(long a, long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Seven significant digits and one decimal: the tray's figures.
constexpr int kPrecision = 7;
constexpr int kDecimals = 1;

std::string Figure(double value, char decimalSeparator) {
    return FormatFloatFixed(value, kPrecision, kDecimals, decimalSeparator);
}

}  // namespace

// The high byte is signed: word 0xE780 gives whole -25 and half 1, so -24.5. The sum is done in
// double, so no adjust can overflow an int.
float CelsiusOf(WORD word, std::int32_t adjust) {
    const int whole = static_cast<std::int8_t>(word >> 8);
    const int half = (word >> 7) & 1;
    return static_cast<float>(static_cast<double>(whole) + static_cast<double>(adjust) + 0.5 * half);
}

float FahrenheitOf(float celsius) { return celsius * 9.0f / 5.0f + 32.0f; }

std::string TemperatureText(float celsius, char decimalSeparator) {
    return Figure(celsius, decimalSeparator) + "C / " + Figure(FahrenheitOf(celsius), decimalSeparator) + "F";
}

bool ParseMilliCelsius(std::string_view text, long* value) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return false;
    const std::string number(text);
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(number.c_str(), &end, 10);
    // Trailing text is refused, and the last character must be a digit; "12." and "+" both fail.
    if (end != number.c_str() + number.size() || !std::isdigit(static_cast<unsigned char>(number.back()))) return false;
    *value = parsed;  // LONG_MIN / LONG_MAX on overflow: Lm75WordOfMilliCelsius saturates them
    return true;
}

// 45500 gives 91 halves, and 91 << 7 is 0x2D80. -1 floors to -1 half, which wraps in the unsigned
// cast and keeps 0xFF80 (-0.5) in the WORD.
WORD Lm75WordOfMilliCelsius(long milliCelsius) {
    long halves = FloorDiv(milliCelsius, kMilliCelsiusPerHalfDegree);
    if (halves < kLowestHalfDegrees) halves = kLowestHalfDegrees;
    if (halves > kHighestHalfDegrees) halves = kHighestHalfDegrees;
    return static_cast<WORD>(static_cast<unsigned long>(halves) << kTemperatureShift);
}

// Swaps the bytes: the kernel's 0x802D becomes 0x2D80.
WORD WordOfKernelSmbusWord(unsigned kernelWord) {
    return static_cast<WORD>((kernelWord & 0xFF) << 8 | (kernelWord >> 8 & 0xFF));
}
