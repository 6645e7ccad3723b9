#include "util/gfx/zu_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QtGui/QImage>

#include "platform/gfx/device_context.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr int32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;
// The bar colours of the references: 200,50,20; 20,160,80; 40,80,220.
constexpr int32_t kBar[3] = {int32_t(0xFF1432C8), int32_t(0xFF50A014), int32_t(0xFFDC5028)};

QImage White(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// ImageMagick's `compare -metric AE -fuzz 10%`: pixels whose colours
// differ by more than the fuzz.
int AbsoluteError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            if (std::sqrt((dr * dr + dg * dg + db * db) / 3) > 25.5) ++n;
        }
    return n;
}

// Where anything is drawn, for comparing shapes whatever their shading.
QImage Mask(const QImage& image)
{
    QImage out = image.copy();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, out.pixel(x, y) == qRgb(255, 255, 255) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return out;
}

QImage Reference(const char* name)
{
    return QImage(QStringLiteral(KIV_TESTDATA "/charts/") + name).convertToFormat(QImage::Format_RGB32);
}

// Draws on a white picture with GDI, or anti-aliased when `smooth`.
template <typename Chart>
QImage Render(Chart& chart, int w, int h, int x, int y, int anchor, bool smooth = false)
{
    QImage image = White(w, h);
    auto dc = CDC::FromImage(&image);
    if (smooth) {
        ZuGdi gdi(Gdiplus::Graphics::FromHDC(dc.get()));  // owns the surface
        chart.Draw(dc.get(), &gdi, x, y, anchor);
    } else {
        chart.Draw(dc.get(), nullptr, x, y, anchor);
    }
    dc.reset();

    return image;
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        ZuGdiManager::Destroy();
        ZuGdiManager::GetInstance()->Start();
    }
};

TEST_F(ChartTest, ValueTransforms)
{
    struct Case {
        int mode;
        double offset, scale, v, want;
    } cases[] = {
        {0, 2, 0, 3, 5},  {0, 2, 10, 3, 50}, {1, 2, 0, 4, 0.25}, {1, 2, 0, 0, 0},
        {2, 2, 0, 9, 3},  {2, 0, 0, -9, 0},  {3, 2, 0, M_E, 1},  {3, 0, 0, 0, 0},
        {3, 0, 0, -1, 0}, {4, 2, 3, 100, 6}, {4, 0, 0, -5, 0},   {7, 2, 0, 3, 5},
    };
    for (const Case& c : cases) {
        ZuBarChart chart;
        chart.SetCount(1);
        chart.SetScale(c.scale);
        chart.SetTransform(c.mode, c.offset);
        chart.SetValue(0, c.v);
        EXPECT_NEAR(chart.GetValue(0), c.want, 1e-12) << c.mode << " " << c.v;
        EXPECT_EQ(chart.GetRawValue(0), c.v);
    }
    ZuBarChart chart;
    chart.SetCount(2);
    chart.SetValue(0, 4);
    chart.SetValue(5, 9);  // ignored
    chart.SetColor(1, 7);
    chart.SetColor(-1, 3);  // every item
    chart.SetCount(3);      // kept items keep their values
    EXPECT_EQ(chart.GetValue(0), 4);
    EXPECT_EQ(chart.GetValue(2), 0);
    EXPECT_EQ(chart.GetValue(9), 0);
    EXPECT_EQ(chart.GetValueTotal(), 4);
}

TEST_F(ChartTest, PieSize)
{
    ZuPieChart pie;
    LOGPEN pen;
    pen.lopnStyle = PS_SOLID;
    pen.lopnWidth = POINT{2, 0};
    pie.SetOutlinePen(pen);
    int w = -1, h = -1;
    EXPECT_EQ(pie.GetSize(&w, &h), 1);
    EXPECT_EQ(w, 4);  // no items: the pen only
    EXPECT_EQ(h, 4);

    pie.SetCount(2);
    pie.SetScale(10);
    pie.SetValue(0, 1.5);
    pie.SetValue(1, 2.5);  // radius 40
    pie.GetSize(&w, &h);
    EXPECT_EQ(w, 84);
    EXPECT_EQ(h, 84);
    pie.SetSolid(20, 60, 0.6);  // 80 x cos 60 = 40, + 20 x sin 60 = 17.32
    pie.GetSize(&w, &h);
    EXPECT_EQ(w, 84);
    EXPECT_EQ(h, 61);

    pie.SetSolid(0, 95, 0.6);
    EXPECT_FLOAT_EQ(pie.GetTilt(), 5);
    pie.SetSolid(0, -95, 0.6);
    EXPECT_FLOAT_EQ(pie.GetTilt(), -5);

    // Fixed size or a negative scale: the absolute scale is the radius.
    ZuPieChart a, b;
    for (ZuPieChart* p : {&a, &b}) p->SetCount(1);
    a.SetFixedSize(1);
    a.SetScale(12);
    a.SetValue(0, 100);
    b.SetScale(-12);
    b.SetValue(0, 100);
    EXPECT_EQ(b.GetValueTotal(), 100);  // not multiplied
    for (ZuPieChart* p : {&a, &b}) {
        p->GetSize(&w, &h);
        EXPECT_EQ(w, 24);
        EXPECT_EQ(h, 24);
    }
}

TEST_F(ChartTest, FlatPieMatchesReference)
{
    ZuPieChart pie;
    pie.SetCount(3);
    pie.SetScale(10);
    pie.SetColor(0, kRed);
    pie.SetColor(1, kGreen);
    pie.SetColor(2, kBlue);
    pie.SetValue(0, 1);
    pie.SetValue(1, 1);
    pie.SetValue(2, 2);
    const QImage ref = Reference("pie_flat.png");
    const QImage gdi = Render(pie, 100, 100, 50, 50, ZuBaseChart::kCentreX | ZuBaseChart::kCentreY);
    // Only edge pixels may differ: a lost, moved or swapped slice costs
    // a thousand and more.
    EXPECT_LT(AbsoluteError(gdi, ref), 160);
    const QImage smooth = Render(pie, 100, 100, 50, 50, 5, true);
    EXPECT_LT(AbsoluteError(smooth, ref), 260);
}

TEST_F(ChartTest, PieWithoutPositiveTotalDrawsNothing)
{
    const QImage blank = White(60, 60);
    for (bool smooth : {false, true}) {
        ZuPieChart pie;
        pie.SetCount(2);
        pie.SetScale(-20);
        pie.SetColor(-1, kRed);
        pie.SetValue(0, 5);
        pie.SetValue(1, -5);
        EXPECT_EQ(Render(pie, 60, 60, 30, 30, 5, smooth), blank);
        pie.SetCount(0);
        EXPECT_EQ(Render(pie, 60, 60, 30, 30, 5, smooth), blank);
    }
}

TEST_F(ChartTest, SolidPieDrawsFarSlicesFirstAndShadesTheWall)
{
    // Red covers 12 o'clock, blue 6 o'clock; a zero slice takes no room.
    for (bool smooth : {false, true}) {
        ZuPieChart pie;
        pie.SetCount(3);
        pie.SetScale(-40);
        pie.SetStartAngle(-90);
        pie.SetSolid(20, 60, 0.5);
        pie.SetColor(0, kRed);
        pie.SetColor(1, kGreen);
        pie.SetColor(2, kBlue);
        pie.SetValue(0, 1);
        pie.SetValue(1, 0);
        pie.SetValue(2, 1);
        int w = 0, h = 0;
        pie.GetSize(&w, &h);
        const QImage image = Render(pie, 100, 100, 0, 0, 0, smooth);
        // Top face: red above the middle line, blue below; no green.
        EXPECT_GT(QColor(image.pixel(40, 10)).red(), 220) << smooth;  // 0.9 to 1 of 255 in the gradient
        EXPECT_LT(QColor(image.pixel(40, 10)).blue(), 30) << smooth;
        EXPECT_GT(QColor(image.pixel(40, 30)).blue(), 200) << smooth;
        EXPECT_LT(QColor(image.pixel(40, 30)).red(), 40) << smooth;
        // The wall under the near (blue) half, around half of the colour.
        const QColor wall(image.pixel(40, 40 + 10));
        EXPECT_NEAR(wall.blue(), 127, smooth ? 60 : 1) << smooth;
        EXPECT_LT(wall.red(), 30) << smooth;
        int greens = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                greens += QColor(image.pixel(x, y)).green() > 200 && QColor(image.pixel(x, y)).red() < 100;
        EXPECT_EQ(greens, 0) << smooth;
        // No seam between the faces and the wall down the middle.
        for (int y = 1; y < 55; ++y) EXPECT_NE(image.pixel(40, y), qRgb(255, 255, 255)) << smooth << " " << y;
        // Nothing below the reported size.
        for (int x = 0; x < 100; ++x) EXPECT_EQ(image.pixel(x, h + 1), qRgb(255, 255, 255)) << x;
    }
}

TEST_F(ChartTest, BarSizes)
{
    struct Case {
        int cylinder, stacked, horizontal, includeNegative;
        double depth;
        double values[3];
        int w, h;
    } cases[] = {
        {1, 0, 0, 1, 0, {10, 20, 5}, 88, 20},   // 3 x 24 + 2 x 8
        {0, 0, 0, 1, 10, {10, 20, 5}, 98, 30},  // boxes grow by the depth
        {1, 1, 0, 1, 4, {10, 0, 5}, 24, 19},    // stacked: 15 plus the depth
        {0, 1, 1, 1, 4, {10, 0, 5}, 19, 28},    // lying boxes: across 24 + 4
        {1, 0, 0, 1, 0, {10, -6, 5}, 88, 16},   // the negative extent counts
        {1, 0, 1, 0, 0, {10, -6, 5}, 10, 88},   // ... unless told not to
    };
    for (const Case& c : cases) {
        ZuBarChart bars;
        bars.SetCount(3);
        bars.SetCylinder(c.cylinder);
        bars.SetStacked(c.stacked);
        bars.SetHorizontal(c.horizontal);
        bars.SetIncludeNegative(c.includeNegative);
        bars.SetDepth(c.depth, 0.6);
        for (int i = 0; i < 3; ++i) bars.SetValue(i, c.values[i]);
        int w = 0, h = 0;
        EXPECT_EQ(bars.GetSize(&w, &h), 1);
        EXPECT_EQ(w, c.w) << c.cylinder << c.stacked << c.horizontal;
        EXPECT_EQ(h, c.h) << c.cylinder << c.stacked << c.horizontal;
    }
}

TEST_F(ChartTest, BoxesAndCylindersMatchReferences)
{
    struct Case {
        const char* ref;
        int cylinder, count, w, h, limitGdi, limitSmooth;
    } cases[] = {
        {"bars_box.png", 0, 3, 130, 90, 400, 150},
        {"bars_cylinder.png", 1, 2, 90, 90, 250, 150},
    };
    const double values[3] = {30, 50, 20};
    for (const Case& c : cases) {
        ZuBarChart bars;
        bars.SetCount(c.count);
        bars.SetCylinder(c.cylinder);
        bars.SetDepth(10, 0.6);
        for (int i = 0; i < c.count; ++i) {
            bars.SetColor(i, kBar[i]);
            bars.SetValue(i, values[i]);
        }
        const QImage ref = Reference(c.ref);
        // Edge pixels only: a lost face or cap costs several hundred.
        const QImage gdi = Render(bars, c.w, c.h, 10, 10, 0);
        EXPECT_LT(AbsoluteError(gdi, ref), c.limitGdi) << c.ref;
        // No seam between a cylinder's cap and its wall.
        if (c.cylinder) {
            for (int y = 32; y < 65; ++y) EXPECT_NE(gdi.pixel(22, y), qRgb(255, 255, 255)) << y;
        }
        // Gradients shade the anti-aliased faces: their outlines are compared.
        EXPECT_LT(AbsoluteError(Mask(Render(bars, c.w, c.h, 10, 10, 0, true)), Mask(ref)), c.limitSmooth)
            << c.ref;
    }
}

TEST_F(ChartTest, StackedAndSideBySideBars)
{
    // Side by side: a bar for every item, zero and negative ones too (the
    // negative one below the baseline); stacked: the zero item is skipped.
    ZuBarChart bars;
    bars.SetCount(3);
    bars.SetCylinder(0);
    for (int i = 0; i < 3; ++i) bars.SetColor(i, kBar[i]);
    bars.SetValue(0, 20);
    bars.SetValue(1, -10);
    bars.SetValue(2, 30);
    int w = 0, h = 0;
    bars.GetSize(&w, &h);
    ASSERT_EQ(h, 40);
    QImage image = Render(bars, 100, 60, 0, 0, 0);
    const int baseline = h - 10;
    EXPECT_EQ(image.pixel(10, baseline - 5), QColor(200, 50, 20).rgb());
    EXPECT_EQ(image.pixel(42, baseline + 5), QColor(20, 160, 80).rgb());
    EXPECT_EQ(image.pixel(70, baseline - 25), QColor(40, 80, 220).rgb());

    bars.SetStacked(1);
    bars.SetValue(1, 0);
    bars.GetSize(&w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 50);
    image = Render(bars, 100, 60, 0, 0, 0);
    EXPECT_EQ(image.pixel(10, 45), QColor(200, 50, 20).rgb());
    EXPECT_EQ(image.pixel(10, 25), QColor(40, 80, 220).rgb());
    for (int y = 0; y < 60; ++y) EXPECT_NE(image.pixel(10, y), QColor(20, 160, 80).rgb()) << y;
}

TEST_F(ChartTest, FrontFaceGradientFollowsTheBlend)
{
    // 135 degrees (top right to bottom left) from 0.9 to 1.2 times the
    // colour (capped), no gamma: halfway at the middle.
    ZuBarChart bars;
    bars.SetCount(1);
    bars.SetCylinder(0);
    bars.SetBarSize(60, 0);
    bars.SetColor(0, int32_t(0xFF6496C8));  // 200, 150, 100
    bars.SetValue(0, 60);
    const QImage image = Render(bars, 80, 80, 10, 10, 0, true);
    const QColor a(image.pixel(68, 12)), m(image.pixel(40, 40)), b(image.pixel(12, 68));
    const int darkR = 180, lightR = 240;  // 200 x 0.9, min(255, 200 x 1.2)
    EXPECT_NEAR(std::min(a.red(), b.red()), darkR, 8);
    EXPECT_NEAR(std::max(a.red(), b.red()), lightR, 8);
    EXPECT_NEAR(m.red(), (darkR + lightR) / 2, 6);
    EXPECT_NEAR(m.green(), (135 + 180) / 2, 6);
    EXPECT_NEAR(m.blue(), (90 + 120) / 2, 6);
}

}  // namespace
