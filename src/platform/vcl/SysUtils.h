// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's string helpers.
#pragma once

#include "platform/rtl/AnsiString.h"

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Only ffFixed is used by the program: fixed point with digits decimals, at
// most precision significant digits, the user's decimal separator, a minus
// sign for negatives, no thousands separator.
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// The decimal separator of the user's regional settings (the Qt locale's).
char DecimalSeparator();

AnsiString IntToStr(long long value);
