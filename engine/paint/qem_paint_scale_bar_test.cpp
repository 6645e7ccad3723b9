#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"

namespace {

TEST(ScaleBarLength, RoundLengthsByLeadingDigit)
{
    struct Case {
        int style;
        double length;
        int unit;
        double division;
        int count;
    };
    const Case cases[] = {
        {0, 0.001, 0, 0.001, 1}, {0, 0.0256, 0, 0.01, 2},  // 26 mm
        {0, 0.75, 0, 0.1, 10},                             // 750 mm
        {0, 0.9996, 0, 1, 1},                              // rounds up to 1000 mm
        {0, 1, 1, 1, 1},                                   // one metre stays one division
        {0, 5, 1, 1, 5},         {0, 15, 1, 1, 10},        // a single 10 m division splits into ten
        {0, 350, 1, 100, 3},     {0, 650, 1, 100, 5},
        {0, 1500, 1, 100, 10},   // 1000 m becomes ten 100 m, in metres
        {0, 7000, 2, 1000, 10},  // 7-9 round up to ten divisions
        {0, 15000, 2, 1000, 10}, {0, 4.2e6, 2, 1e6, 4},
        {2, 1500, 2, 1000, 1},  // compact styles keep one division
        {2, 3000, 2, 1000, 4},   {3, 800, 1, 100, 6},
        {3, 25, 1, 10, 2},       {2, 0.3, 0, 0.1, 3},  // millimetres count alike in every style
    };
    for (const Case& c : cases) {
        int unit = -1, count = -1;
        double division = -1;
        ASSERT_EQ(QemPaint::ChooseScaleBarLength(c.style, c.length, unit, division, count), 1) << c.length;
        EXPECT_EQ(unit, c.unit) << c.style << " " << c.length;
        EXPECT_NEAR(division, c.division, c.division * 1e-12) << c.style << " " << c.length;
        EXPECT_EQ(count, c.count) << c.style << " " << c.length;
    }
}

TEST(ScaleBarLength, TooShortOrNotANumberFails)
{
    int unit = 7, count = 7;
    double division = 7;
    for (double length : {0.0009, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(QemPaint::ChooseScaleBarLength(0, length, unit, division, count), 0) << length;
    }
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(count, 7);
}

}  // namespace
