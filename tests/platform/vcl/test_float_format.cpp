// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/FloatFormat.h"

namespace {

struct FixedCase {
    double value;
    int precision;
    int digits;
    char separator;
    const char* text;
};

class FormatFloatFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFloatFixedTest, WritesFixedPoint) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatFloatFixed(c.value, c.precision, c.digits, c.separator), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloatFixedTest,
    ::testing::Values(FixedCase{45.5, 7, 1, '.', "45.5"},              //
                      FixedCase{113.9, 7, 1, ',', "113,9"},            // the caller's separator
                      FixedCase{0.0, 7, 1, '.', "0.0"},                //
                      FixedCase{-0.0, 7, 1, '.', "0.0"},               // no minus for a negative zero
                      FixedCase{-0.04, 7, 1, '.', "-0.0"},             // but a negative that rounds to zero keeps it
                      FixedCase{-0.4, 7, 1, '.', "-0.4"},              // and negatives below one have it
                      FixedCase{0.05, 7, 1, '.', "0.1"},               // halves away from zero, with the carry
                      FixedCase{-0.05, 7, 1, '.', "-0.1"},             //   landing in front of the first kept digit
                      FixedCase{0.06, 7, 1, '.', "0.1"},               //
                      FixedCase{0.099, 7, 1, '.', "0.1"},              //
                      FixedCase{0.049, 7, 1, '.', "0.0"},              //
                      FixedCase{0.04, 7, 1, '.', "0.0"},               //
                      FixedCase{0.25, 7, 1, '.', "0.3"},               //
                      FixedCase{-0.25, 7, 1, '.', "-0.3"},             //
                      FixedCase{-123.25, 7, 1, '.', "-123.3"},         //
                      FixedCase{2.675, 7, 2, '.', "2.67"},             // the binary value is just below the half
                      FixedCase{9.96, 7, 1, '.', "10.0"},              // a carry into a new digit
                      FixedCase{99.95, 7, 1, '.', "100.0"},            //
                      FixedCase{-99.95, 7, 1, '.', "-100.0"},          // -99.9500000000000028..: the carry runs through
                      FixedCase{1234567.0, 7, 1, '.', "1234567.0"},    // no thousands separator, no blanks
                      FixedCase{123456.75, 7, 1, '.', "123456.8"},     // seven significant digits
                      FixedCase{1234567.5, 7, 1, '.', "1234568.0"},    // rounded to seven digits
                      FixedCase{1234.5678, 4, 2, '.', "1235.00"},      // precision limits before the decimals
                      FixedCase{-257.0, 7, 0, '.', "-257"},            // no separator without decimals
                      FixedCase{9999999.95, 7, 1, '.', "1E7"},         // the carry leaves too many whole digits
                      FixedCase{12345678.0, 7, 1, '.', "1.234568E7"},  // too long for fixed point
                      FixedCase{2147483647.0, 7, 1, '.', "2.147484E9"},
                      FixedCase{-2147483648.0, 7, 1, ',', "-2,147484E9"}));

TEST(FormatFloatFixedSpecialValues, NotANumberAndInfinitiesByName) {
    EXPECT_EQ(FormatFloatFixed(std::numeric_limits<double>::quiet_NaN(), 7, 1, '.'), "NAN");
    EXPECT_EQ(FormatFloatFixed(HUGE_VAL, 7, 1, '.'), "INF");
    EXPECT_EQ(FormatFloatFixed(-HUGE_VAL, 7, 1, '.'), "-INF");
}

}  // namespace
