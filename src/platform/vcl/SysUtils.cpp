// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's number formatting.
#include "SysUtils.h"

#include <QLocale>

#include "platform/rtl/FloatFormat.h"

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    (void)format;  // the program formats fixed only; the other formats are not realised
    return FormatFloatFixed(value, precision, digits, DecimalSeparator());
}

char DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.isEmpty() || point.at(0).unicode() > 0x7F) return '.';
    return static_cast<char>(point.at(0).unicode());
}

AnsiString IntToStr(long long value) { return std::to_string(value); }
