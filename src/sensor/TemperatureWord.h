// SPDX-License-Identifier: GPL-2.0-or-later
// The LM75 temperature word as text: "45.5C / 113.9F".
//
// The word holds the signed whole degrees Celsius in its high byte and a half
// degree in bit 7; bits 6..0 carry nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/Windows.h"

// Whole degrees + adjust + 0.5 for bit 7. Exact for every word and adjustment
// up to float's precision; no overflow for any adjust.
float CelsiusOf(WORD word, std::int32_t adjust);

float FahrenheitOf(float celsius);

// Both figures of a Celsius value: "45.5C / 113.9F", each with one decimal
// and at most seven significant digits, as the tray window writes them.
std::string TemperatureText(float celsius, char decimalSeparator);

// The LM75's temperature register for a temperature in milli-degrees Celsius:
// rounded down to the half degree and saturated to -128.0 .. +127.5, as the
// chip measures it.
WORD Lm75WordOfMilliCelsius(long milliCelsius);

// A temperature as the kernel and our sensor files write it: milli-degrees
// Celsius as a whole number, blanks around it allowed; false for anything
// else. A number beyond long reads as LONG_MIN / LONG_MAX, a reading far out
// of range.
bool ParseMilliCelsius(std::string_view text, long* value);

// A read-word answer of the kernel's SMBus (the byte received first in the low
// half) as the program's word (the byte received first in the high half).
WORD WordOfKernelSmbusWord(unsigned kernelWord);
