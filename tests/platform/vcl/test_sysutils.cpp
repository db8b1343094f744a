// SPDX-License-Identifier: GPL-2.0-or-later
#include <QLocale>

#include "VclTest.h"

namespace {

TEST(DecimalSeparatorTest, FollowsTheLocaleAndFloatToStrFUsesIt) {
    // Holds the default locale in force before the test, restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(FloatToStrF(45.5, TFloatFormat::ffFixed, 7, 1), "45,5");
    // Seven significant digits cannot show 2147483647 in fixed form, so the result falls back to
    // exponent form, still with the comma.
    EXPECT_EQ(FloatToStrF(2147483647.0, TFloatFormat::ffFixed, 7, 1), "2,147484E9");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DecimalSeparator(), '.');
    QLocale::setDefault(saved);
}

TEST(IntToStrTest, WritesDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-55), "-55");
    // Above INT_MAX, passed as a long long.
    EXPECT_EQ(IntToStr(4294967295LL), "4294967295");
}

}  // namespace
