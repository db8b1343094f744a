#include <QLocale>

#include "VclTest.h"

namespace {

struct FixedCase {
    double value;
    int precision;
    int digits;
    const char* text;
};

class FloatToStrFTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FloatToStrFTest, FormatsFixedPoint) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FloatToStrF(c.value, TFloatFormat::ffFixed, c.precision, c.digits), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToStrFTest,
    ::testing::Values(FixedCase{45.5, 7, 1, "45.5"}, FixedCase{113.9, 7, 1, "113.9"}, FixedCase{0, 7, 1, "0.0"},
                      FixedCase{-0.0, 7, 1, "0.0"},           // no minus for a negative zero
                      FixedCase{-0.4, 7, 1, "-0.4"},          // but for negatives below one
                      FixedCase{0.05, 7, 1, "0.1"},           // halves away from zero
                      FixedCase{-123.25, 7, 1, "-123.3"},     //
                      FixedCase{0.06, 7, 1, "0.1"},           // rounding up from below the first digit
                      FixedCase{0.04, 7, 1, "0.0"},           //
                      FixedCase{2.675, 7, 2, "2.67"},         // the binary value is just below the half
                      FixedCase{99.95, 7, 1, "100.0"},        // a carry into a new digit
                      FixedCase{1234.5678, 4, 2, "1235.00"},  // precision limits before the decimals
                      FixedCase{-257.0, 7, 0, "-257"},        // no separator without decimals
                      FixedCase{9999999.95, 7, 1, "1E7"},     // the carry leaves too many whole digits
                      FixedCase{2147483647.0, 7, 1, "2.147484E9"}, FixedCase{-12345678.0, 7, 1, "-1.234568E7"}));

TEST(DecimalSeparatorTest, FollowsTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(FloatToStrF(45.5, TFloatFormat::ffFixed, 7, 1), "45,5");
    EXPECT_EQ(FloatToStrF(2147483647.0, TFloatFormat::ffFixed, 7, 1), "2,147484E9");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DecimalSeparator(), '.');
    QLocale::setDefault(saved);
}

TEST(IntToStrTest, WritesDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-55), "-55");
    EXPECT_EQ(IntToStr(4294967295LL), "4294967295");
}

}  // namespace
