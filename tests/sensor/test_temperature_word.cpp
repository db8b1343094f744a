// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "sensor/TemperatureWord.h"

namespace {

// One case: the raw word, the whole-degree adjustment added to it, and the expected text.
struct TextCase {
    WORD word;
    std::int32_t adjust;
    const char* text;
};

class TemperatureTextOfWord : public testing::TestWithParam<TextCase> {};

TEST_P(TemperatureTextOfWord, GivesBothFiguresWithOneDecimal) {
    const TextCase& c = GetParam();
    EXPECT_EQ(TemperatureText(CelsiusOf(c.word, c.adjust), '.'), c.text);
}

// The words pin the decoding. The high byte is signed whole degrees and bit 7 of the low byte adds
// a half, so 0xFF80 is -1 + 0.5 = -0.5. Lower bits are ignored, so 0x2DFF reads as 45.5.
// Fahrenheit is C × 9/5 + 32, so 0xEC00 with 2 is -18C and -0.4F.
INSTANTIATE_TEST_SUITE_P(Words, TemperatureTextOfWord,
                         testing::Values(TextCase{0x2D80, 0, "45.5C / 113.9F"}, TextCase{0x2DFF, 0, "45.5C / 113.9F"},
                                         TextCase{0x3B80, 0, "59.5C / 139.1F"}, TextCase{0x3C00, 0, "60.0C / 140.0F"},
                                         TextCase{0x2800, 22, "62.0C / 143.6F"}, TextCase{0x2E00, 8, "54.0C / 129.2F"},
                                         TextCase{0xFF80, 0, "-0.5C / 31.1F"}, TextCase{0xE700, 0, "-25.0C / -13.0F"},
                                         TextCase{0x0000, 0, "0.0C / 32.0F"}, TextCase{0x0080, 0, "0.5C / 32.9F"},
                                         TextCase{0x8000, 0, "-128.0C / -198.4F"},
                                         TextCase{0x7F80, 0, "127.5C / 261.5F"}, TextCase{0xEC00, 2, "-18.0C / -0.4F"},
                                         TextCase{0x0100, -1, "0.0C / 32.0F"}));

// The expected values are summed in double and then cast to float, so the test only holds if the
// adjustment is not added in 32-bit integer arithmetic.
TEST(CelsiusOf, NoOverflowAtTheEndsOfTheAdjustment) {
    EXPECT_EQ(CelsiusOf(0x7F80, INT32_MAX), static_cast<float>(127.5 + 2147483647.0));
    EXPECT_EQ(CelsiusOf(0x8000, INT32_MIN), static_cast<float>(-128.0 - 2147483648.0));
}

}  // namespace
