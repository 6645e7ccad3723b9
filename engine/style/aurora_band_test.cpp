#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "engine/style/aurora_band.h"
#include "platform/gfx/testing/dc_fixture.h"
#include "util/core/zu_profile.h"
#include "util/gfx/testing/fresh_gdi_test.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(240, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

// The mix of red and blue at t, channel by channel, truncated.
COLORREF Mix(double t)
{
    auto m = [t](int a, int b) { return int(a * (1 - t) + b * t); };
    return RGB(m(240, 0), 0, m(0, 200));
}

class AuroraBand : public FreshGdiTest {};

}  // namespace

TEST_F(AuroraBand, StripsRunFromTheFirstColourToTheSecond)
{
    // A line from left to right: a positive band lies below it, one strip
    // of two pixels for s = 0, 2, ..., w, each filled with the mix at s / w
    // (or its square root with gamma).
    const POINT line[2] = {{10, 40}, {150, 40}};
    const struct {
        int width, gamma;
        bool plus;
    } cases[] = {{10, 0, false}, {10, 0, true}, {16, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " gamma " << c.gamma << " plus " << c.plus);
        DibCanvas canvas(160, 80);
        std::unique_ptr<ZuGdi> gdi(c.plus ? ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get())
                                          : nullptr);
        DrawAuroraBand(gdi.get(), canvas.dc.get(), line, 2, c.width, kRed, kBlue, 255, 255, c.gamma);
        gdi.reset();
        int strips = 0;
        for (int s = 0; s <= c.width; s += 2, ++strips) {
            const double t = c.gamma ? std::sqrt(s / double(c.width)) : s / double(c.width);
            EXPECT_EQ(canvas.At(80, 41 + s), Mix(t)) << "strip at " << s;
        }
        EXPECT_EQ(strips, c.width / 2 + 1);
        EXPECT_EQ(canvas.At(80, 41 + c.width + 2), kWhite) << "nothing past the last strip";
        EXPECT_EQ(canvas.At(80, 38), kWhite) << "nothing on the other side";
    }
    // Gamma: a quarter of the way out the mix is already half.
    EXPECT_EQ(Mix(std::sqrt(4 / 16.0)), Mix(0.5));
}

TEST_F(AuroraBand, StyleSidesWidthsAndAlpha)
{
    const POINT line[2] = {{10, 40}, {150, 40}};
    ArcPen pen;
    pen.Style = 6;
    pen.Color = kRed;
    pen.Color2 = kBlue;
    pen.AuroraFlag = 2;
    // Both sides: six strips below and six above, each side from red out to blue.
    DibCanvas both(160, 80);
    DrawArcPenAurora(nullptr, both.dc.get(), pen, line, 2, 10);
    std::set<COLORREF> below, above;
    for (int y = 41; y < 52; ++y) below.insert(both.At(80, y));
    for (int y = 27; y < 40; ++y) above.insert(both.At(80, y));
    EXPECT_EQ(below.size(), 6u);
    above.erase(kWhite);
    EXPECT_EQ(above, below);
    EXPECT_EQ(both.At(80, 26), kWhite);

    // Flag 1: only the negative side; other flags draw nothing.
    pen.AuroraFlag = 1;
    DibCanvas one(160, 80);
    DrawArcPenAurora(nullptr, one.dc.get(), pen, line, 2, 10);
    EXPECT_EQ(one.At(80, 45), kWhite);
    EXPECT_NE(one.At(80, 35), kWhite);
    pen.AuroraFlag = 3;
    DibCanvas none(160, 80);
    DrawArcPenAurora(nullptr, none.dc.get(), pen, line, 2, 10);
    EXPECT_EQ(none.Count(kWhite), 160 * 80);

    // Width 0 takes the pen's width in millimetres (at the context's dpi);
    // width 1 is a plain line in the first colour.
    pen.AuroraFlag = 0;
    pen.Width = 25.4f * 10 / float(one.dc->GetDeviceCaps(LOGPIXELSX));
    DibCanvas styled(160, 80);
    DrawArcPenAurora(nullptr, styled.dc.get(), pen, line, 2, 0);
    EXPECT_EQ(styled.At(80, 51), Mix(1.0));
    DibCanvas thin(160, 80);
    DrawArcPenAurora(nullptr, thin.dc.get(), pen, line, 2, 1);
    EXPECT_EQ(thin.At(80, 40), kRed);
    EXPECT_EQ(thin.Count(kRed), 140);

    // Through GDI+: both alphas 0 are opaque; 255 to 0 fades to the paper.
    for (int fade : {0, 1}) {
        DibCanvas canvas(160, 80);
        std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(canvas.dc.get()));
        PolBrush brush;
        brush.Pattern = 63;
        brush.Color = kRed;
        brush.ColorTP = kRed;
        brush.Alpha = fade ? 255 : 0;
        brush.Alpha2 = 0;
        DrawPolBrushAurora(gdi.get(), canvas.dc.get(), brush, line, 2, 20);
        gdi.reset();
        EXPECT_EQ(canvas.At(80, 41), kRed);
        if (fade)
            EXPECT_GT(GetGValue(canvas.At(80, 59)), 200) << "almost the white paper";
        else
            EXPECT_EQ(canvas.At(80, 59), kRed);
    }
}

TEST_F(AuroraBand, RingsStayOnTheirSideAndStopWhenTheyCollapse)
{
    // A 40 x 40 ring, clockwise on screen; the band of a 60-pixel width
    // inside it stops when the offset ring collapses, never spilling out.
    const POINT ring[5] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}, {20, 20}};
    for (int width : {60, -60}) {
        DibCanvas canvas(80, 80);
        DrawAuroraBand(nullptr, canvas.dc.get(), ring, 5, width, kRed, kBlue, 255, 255, 0);
        const bool inside = canvas.At(40, 40) != kWhite || canvas.At(25, 40) != kWhite;
        const bool outside = canvas.At(10, 40) != kWhite || canvas.At(40, 70) != kWhite;
        EXPECT_NE(inside, outside) << width;
        EXPECT_EQ(canvas.At(25, 40) != kWhite, inside) << width;
    }
    // Tiny rings (area 4 or less) draw nothing.
    const POINT tiny[5] = {{20, 20}, {22, 20}, {22, 22}, {20, 22}, {20, 20}};
    DibCanvas canvas(40, 40);
    DrawAuroraBand(nullptr, canvas.dc.get(), tiny, 5, 10, kRed, kBlue, 255, 255, 0);
    EXPECT_EQ(canvas.Count(kWhite), 40 * 40);
}

TEST_F(AuroraBand, EllipsesGrowInwardOrOutward)
{
    CosSinTable table;
    FillCosSinTable(table);
    EXPECT_DOUBLE_EQ(table.cos[0], 1);
    EXPECT_NEAR(table.sin[90], 1, 1e-15);
    PointArray points;
    TableEllipsePoints(table, 10, 20, 40, 20, points);
    ASSERT_GT(points.GetSize(), 40);
    EXPECT_EQ(points[0].x, 50);
    EXPECT_EQ(points[0].y, 30);
    for (int i = 1; i < points.GetSize(); ++i)
        EXPECT_FALSE(points[i].x == points[i - 1].x && points[i].y == points[i - 1].y);
    TableEllipsePoints(table, 10, 20, 2, 20, points);
    EXPECT_EQ(points.GetSize(), 0);

    PolBrush brush;
    brush.Pattern = 63;
    brush.Color = kRed;
    brush.ColorTP = kBlue;
    for (bool plus : {false, true}) {
        // Inward: colour at the rim, the centre untouched.
        DibCanvas in(100, 100);
        std::unique_ptr<ZuGdi> gdi(plus ? ZuGdiManager::GetInstance()->CreateGraphics(in.dc.get()) : nullptr);
        DrawEllipseAurora(gdi.get(), in.dc.get(), brush, 20, 20, 60, 60, 12);
        gdi.reset();
        EXPECT_EQ(in.At(21, 50), kRed);
        EXPECT_EQ(in.At(50, 50), kWhite);
        EXPECT_EQ(in.At(10, 50), kWhite);
        // Outward: a pixel past the outline, the inside untouched.
        DibCanvas out(100, 100);
        gdi.reset(plus ? ZuGdiManager::GetInstance()->CreateGraphics(out.dc.get()) : nullptr);
        DrawEllipseAurora(gdi.get(), out.dc.get(), brush, 20, 20, 60, 60, -12);
        gdi.reset();
        EXPECT_NE(out.At(12, 50), kWhite);
        EXPECT_EQ(out.At(30, 50), kWhite);
    }
    // Too small for a band: the outline in the first colour.
    DibCanvas small(40, 40);
    DrawEllipseAuroraBand(nullptr, small.dc.get(), 10, 10, 3, 20, 8, kRed, kBlue, 0, 0, 0);
    EXPECT_GT(small.Count(kRed), 0);
    EXPECT_EQ(AuroraStripColor(kRed, kBlue, 255, 0, 0.5), 0x7F780064u);
}
