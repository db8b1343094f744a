#include "TemperatureWord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPrecision = 7;  // significant digits at most
constexpr int kDecimals = 1;

// A value as decimal digits: value = 0.d1d2d3... x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading zeros; empty for zero
    int exponent = 0;
};

// 18 significant digits first (as many as the framework's extended type
// carries), then rounded half away from zero to what the format keeps.
Decimal ToDecimal(double value, int maxDigitsAfterPoint) {
    Decimal d;
    d.negative = value < 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));  // "d.ddddde+XX"
    std::string digits;
    digits += buffer[0];
    const char* p = buffer + 2;
    while (*p != 'e') digits += *p++;
    int exponent = std::atoi(p + 1) + 1;

    const int keep = std::min(kPrecision, exponent + maxDigitsAfterPoint);
    if (keep < 0) return Decimal{d.negative, "", 0};
    if (keep < static_cast<int>(digits.size())) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');  // all nines: one more whole digit
                ++exponent;
            }
        }
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return Decimal{d.negative, "", 0};
    return Decimal{d.negative, digits, exponent};
}

std::string Fixed(const Decimal& d, char separator) {
    std::string text;
    if (d.negative) text += '-';
    if (d.exponent <= 0) {
        text += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) text += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
    }
    text += separator;
    for (int i = 0; i < kDecimals; ++i) {
        const int index = d.exponent + i;
        text += index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
    }
    return text;
}

// The general form the fixed format turns to when the whole part is too long.
std::string Exponent(const Decimal& d, char separator) {
    std::string text;
    if (d.negative) text += '-';
    text += d.digits[0];
    if (d.digits.size() > 1) text += separator + d.digits.substr(1);
    return text + "E" + std::to_string(d.exponent - 1);
}

}  // namespace

float CelsiusOf(WORD word, std::int32_t adjust) {
    const int whole = static_cast<std::int8_t>(word >> 8);
    const int half = (word >> 7) & 1;
    return static_cast<float>(static_cast<double>(whole) + static_cast<double>(adjust) + 0.5 * half);
}

float FahrenheitOf(float celsius) { return celsius * 9.0f / 5.0f + 32.0f; }

std::string FormatFixed1(double value, char decimalSeparator) {
    Decimal d = ToDecimal(value, kDecimals);
    if (d.digits.empty()) {
        // Zero, and -0.0 alike, has no sign; a negative value that rounds to
        // zero keeps its minus, as the framework writes it.
        d.negative = value < 0;
        return Fixed(d, decimalSeparator);
    }
    if (d.exponent > kPrecision) return Exponent(ToDecimal(value, kPrecision), decimalSeparator);
    return Fixed(d, decimalSeparator);
}

std::string TemperatureText(float celsius, char decimalSeparator) {
    return FormatFixed1(celsius, decimalSeparator) + "C / " + FormatFixed1(FahrenheitOf(celsius), decimalSeparator) +
           "F";
}
