// The LM75 temperature word as text: "45.5C / 113.9F".
//
// The word holds the signed whole degrees Celsius in its high byte and a half
// degree in bit 7; bits 6..0 carry nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Win32.h"

// Whole degrees + adjust + 0.5 for bit 7. Exact for every word and adjustment
// up to float's precision; no overflow for any adjust.
float CelsiusOf(WORD word, std::int32_t adjust);

float FahrenheitOf(float celsius);

// Fixed point with exactly one decimal behind decimalSeparator, at most seven
// significant digits: a minus sign for negative values only, no plus, no
// leading blanks or zeros, no thousands separator. Halves round away from zero
// on the decimal value. A value with more than seven whole digits is written
// in exponent form ("2.147484E9"), as the form framework's fixed format does.
std::string FormatFixed1(double value, char decimalSeparator);

// Both figures of a Celsius value: "45.5C / 113.9F".
std::string TemperatureText(float celsius, char decimalSeparator);
