// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-point number text, as the form framework writes it. Free of Qt, so
// that the static probe formats its figures exactly as the tray does.
#pragma once

#include <string>

// value with digits decimals behind decimalSeparator and at most precision
// significant digits (precision 1..18, digits 0..18; values outside are
// clamped). Halves round away from zero on the decimal value; a minus sign
// for negatives only (a zero, -0.0 included, has none; a negative value that
// rounds to zero keeps its minus); no plus, no blanks, no thousands separator.
// A whole part with more digits than the precision turns the text into
// exponent form: "2.147484E9". NaN and infinities are "NAN", "INF", "-INF".
std::string FormatFloatFixed(double value, int precision, int digits, char decimalSeparator);
