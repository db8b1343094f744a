// SPDX-License-Identifier: GPL-2.0-or-later
#include "FloatFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Decimals enough that only the precision limits the digits.
constexpr int kUnlimited = 400;

// A value as decimal digits: |value| = 0.d1d2d3... x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int exponent = 0;
};

// 18 significant digits first (what the framework's extended type carries),
// then rounded half away from zero to at most maxDigits significant digits
// and at most decimals digits behind the point.
Decimal ToDecimal(double value, int maxDigits, int decimals) {
    const bool negative = value < 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));  // "d.ddddde+XX"
    std::string digits;
    digits += buffer[0];
    const char* p = buffer + 2;
    while (*p != 'e') digits += *p++;
    int exponent = std::atoi(p + 1) + 1;

    const int keep = std::min(maxDigits, exponent + decimals);
    if (keep < 0) return Decimal{negative, "", 0};
    if (keep < static_cast<int>(digits.size())) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                // All nines, or nothing kept: the carry is one digit more in
                // front, and the kept length stays what the format allows.
                digits.insert(digits.begin(), '1');
                if (keep > 0) digits.pop_back();
                ++exponent;
            }
        }
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return Decimal{negative, "", 0};
    return Decimal{negative, digits, exponent};
}

char DigitAt(const Decimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

std::string Fixed(const Decimal& d, int decimals, char separator) {
    std::string text;
    if (d.negative) text += '-';
    if (d.exponent <= 0) {
        text += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) text += DigitAt(d, i);
    }
    if (decimals > 0) {
        text += separator;
        for (int i = 0; i < decimals; ++i) text += DigitAt(d, d.exponent + i);
    }
    return text;
}

std::string Exponent(const Decimal& d, char separator) {
    std::string text;
    if (d.negative) text += '-';
    text += d.digits[0];
    if (d.digits.size() > 1) text += separator + d.digits.substr(1);
    return text + "E" + std::to_string(d.exponent - 1);
}

}  // namespace

std::string FormatFloatFixed(double value, int precision, int digits, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    const Decimal d = ToDecimal(value, precision, digits);
    if (d.exponent > precision) return Exponent(ToDecimal(value, precision, kUnlimited), decimalSeparator);
    return Fixed(d, digits, decimalSeparator);
}
