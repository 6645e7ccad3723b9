/*
 * Checks the decimal clean-up of doubles, the single-unit steps used when a value does not fit the
 * DECIMAL type, and the digit roundings built on both. Where one unit in the last place matters,
 * bit patterns are compared instead of printed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "util/gfx/zu_geom.h"

namespace {

uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Expected values are Python's float('%.15g' % x) (the shortest decimal of
// 15 digits), which agrees with the DECIMAL round trip away from ties.
TEST(ZuGeomDecimal, RoundDecimalRemovesRepresentationNoise)
{
    const struct {
        double in;
        double want;
    } cases[] = {
        {0.1 + 0.2, 0.3},
        {0.07 * 100, 7.0},
        {1.1 * 1.1, 1.21},
        {5.0, 5.0},
        {-2.675, -2.675},
        {123456.78901234567, 123456.789012346},
        {1.0 / 3, 0.333333333333333},
        {-1e-5 / 3, -3.33333333333333e-06},
        {3e9 + 0.1, 3000000000.1},
        {1.234e-27, 1.2e-27},  // the scale stops at 28 decimals
        {4.9e-29, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ZuGeom::RoundDecimal(c.in), c.want) << c.in;
    EXPECT_EQ(ZuGeom::RoundDecimal(0.0), 0.0);
    EXPECT_EQ(ZuGeom::RoundDecimal(-0.0), 0.0);
}

TEST(ZuGeomDecimal, BeyondTheDecimalRangeFallsBackToNextUlp)
{
    const double big = 1e30;
    // DECIMAL ends near 7.9e28, so the round trip fails and NextUlp answers. Adding 1 to the bits
    // enlarges the magnitude for either sign, as the sign is a bit of its own.
    EXPECT_EQ(Bits(ZuGeom::RoundDecimal(big)), Bits(big) + 1);
    EXPECT_EQ(Bits(ZuGeom::RoundDecimal(-big)), Bits(-big) + 1);  // away from zero
    EXPECT_TRUE(std::isnan(ZuGeom::RoundDecimal(NAN)));
    // One bit above infinity is a NaN, in which case RoundDecimal returns its argument.
    EXPECT_EQ(ZuGeom::RoundDecimal(INFINITY), INFINITY);
    EXPECT_EQ(ZuGeom::NudgeDown(big), std::nextafter(big, 0.0));
    EXPECT_EQ(ZuGeom::NudgeUp(big), std::nextafter(big, 2 * big));
}

TEST(ZuGeomDecimal, UlpStepsStayInTheSixLowBytes)
{
    // All six low bytes 0xFF: no carry into the seventh, x unchanged.
    uint64_t b = 0x3FF0FFFFFFFFFFFFull;
    double x;
    std::memcpy(&x, &b, sizeof x);
    EXPECT_EQ(Bits(ZuGeom::NextUlp(x)), b);
    EXPECT_EQ(Bits(ZuGeom::NextUlp(1.0)), Bits(1.0) + 1);
    // Borrow likewise: six zero bytes leave x unchanged (1.0 has them).
    EXPECT_EQ(ZuGeom::NudgeDown(1e300), std::nextafter(1e300, 0.0));
}

TEST(ZuGeomDecimal, DigitRoundings)
{
    // The products carry noise that would tip a plain rounding: 0.07 * 100 is slightly above 7 and
    // would be raised to 8, and 0.29 * 100 is slightly below 29 and would drop to 28. 1e17 with 4
    // digits scales to 1e21, beyond the int64 limit, and is kept.
    const struct {
        char op;
        double x;
        int n;
        double want;
    } cases[] = {
        {'c', 0.07, 2, 0.07},  {'c', 1.001, 2, 1.01},   {'c', -1.001, 2, -1.0}, {'f', 0.29, 2, 0.29},
        {'f', 2.675, 2, 2.67}, {'f', -0.29, 2, -0.29},  {'r', 2.5, 0, 3},       {'r', -1.25, 1, -1.3},
        {'r', 1.005, 2, 1.0},  {'r', 123.456, -1, 120}, {'r', 1e17, 4, 1e17},   {'c', 7e20, 3, 7e20},
    };
    for (const auto& c : cases) {
        double got = 0;
        switch (c.op) {
            case 'c':
                got = ZuGeom::CeilDigits(c.x, c.n);
                break;
            case 'f':
                got = ZuGeom::FloorDigits(c.x, c.n);
                break;
            default:
                got = ZuGeom::RoundDigits(c.x, c.n);
                break;
        }
        EXPECT_EQ(got, c.want) << c.op << " " << c.x << " " << c.n;
    }
    // Cleaned to 3 before the floor, which alone would give 2.
    EXPECT_EQ(ZuGeom::FloorDecimal(2.9999999999999996), 3.0);
    EXPECT_EQ(ZuGeom::FloorDecimal(-0.1 - 0.2), -1.0);
    EXPECT_EQ(ZuGeom::FloorDecimal(0.0), 0.0);
}

}  // namespace
