/*
 * Checks how a scale bar length is rounded and how the bar is then drawn. The first two tests call
 * ChooseScaleBarLength with plain numbers and need no paint. The drawing tests set the display
 * mode's ScaleBar2 before they bind a paint to a 400 by 200 pixel image, and judge the result by
 * counting dark pixels in boxes.
 */
#include <cmath>
#include <limits>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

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
    // Length and division are in metres whatever the unit code is: 7000 gives unit 2 with ten
    // divisions of 1000. The bar may also come out shorter than asked for, as 650 gives five
    // divisions of 100.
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
        // Stops the test at a failed choice, since the comparisons below need the three outputs.
        ASSERT_EQ(QemPaint::ChooseScaleBarLength(c.style, c.length, unit, division, count), 1) << c.length;
        EXPECT_EQ(unit, c.unit) << c.style << " " << c.length;
        EXPECT_NEAR(division, c.division, c.division * 1e-12) << c.style << " " << c.length;
        EXPECT_EQ(count, c.count) << c.style << " " << c.length;
    }
}

TEST(ScaleBarLength, TooShortOrNotANumberFails)
{
    // The outputs start at 7, so the checks after the loop can tell a failed call that stored
    // nothing from one that did.
    int unit = 7, count = 7;
    double division = 7;
    // 0.0009 lies just under the 0.001 that the table above accepts.
    for (double length : {0.0009, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(QemPaint::ChooseScaleBarLength(0, length, unit, division, count), 0) << length;
    }
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(count, 7);
}

class ScaleBarDrawTest : public paint_testing::PaintTest {
protected:
    ScaleBarDrawTest() : PaintTest(400, 200) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        paint_testing::AddLayer(project_, QStringLiteral("A"), true);
    }
    void Bind(QemPaint& paint) { BeginPaint(paint, 200, 100); }
    // Counts the pixels with a grey value below 100 in a box whose far edges are exclusive. The
    // box is cut to the image, so callers may pass edges beyond it.
    int DarkIn(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, image_.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image_.width()); ++x)
                n += qGray(image_.pixel(x, y)) < 100;
        return n;
    }
};

TEST_F(ScaleBarDrawTest, HorizontalMetricBarOfTenDivisions)
{
    QemPaint none;
    Bind(none);
    none.DrawScaleBar(0, 0);
    EXPECT_EQ(DarkIn(0, 400, 0, 200), 0) << "no scale bar in the display mode";

    project_.GetDispMode()->GetParams()->ScaleBar2 = 1;
    QemPaint paint;
    Bind(paint);
    paint.DrawScaleBar(0, 0);
    // 400 px at 96 dpi and 1:25000 show 2645.8 m; half of them, 1322.9 m,
    // round to ten divisions of 100 m: 151 px from x = 105.
    const int x0 = 105, x1 = int(105 + 1000 / (2645.8333 / 400) + 0.5);
    // The band covers rows 148 to 185.
    const int top = 200 - 14 - 38, bottom = 200 - 14;
    EXPECT_GT(DarkIn(x0 - 1, x0 + 2, top, bottom), 3) << "the left end tick";
    // 1000 m at 6.6146 m per pixel are 151.18 px, so x1 is int(105 + 151.18 + 0.5) = 256 and the
    // tick is looked for in columns 255 to 257.
    EXPECT_GT(DarkIn(x1 - 1, x1 + 2, top, bottom), 3) << "the right end tick";
    EXPECT_GT(DarkIn(x0 + 2, x0 + 12, top, bottom), 10) << "the first block is black";
    EXPECT_EQ(DarkIn(0, x0 - 30, 0, 200), 0);
    EXPECT_EQ(DarkIn(0, 400, 0, top - 20), 0);
}

TEST_F(ScaleBarDrawTest, VerticalBarWithTheSetting)
{
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ScaleBarV"), 1);
    project_.GetDispMode()->GetParams()->ScaleBar2 = 2;
    QemPaint paint;
    Bind(paint);
    paint.DrawScaleBar(0, 0);
    EXPECT_GT(DarkIn(0, 60, 0, 200), 20) << "at the bottom left";
    // A horizontal bar like the one in the test above runs on to x = 256 and would fail here.
    EXPECT_EQ(DarkIn(100, 400, 0, 200), 0);
}

}  // namespace
