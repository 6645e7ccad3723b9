#include "platform/gfx/smooth_graphics.h"

#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "platform/gfx/testing/dc_fixture.h"
#include "platform/gfx/font_map.h"
#include "platform/core/testing/judges.h"

using namespace Gdiplus;

namespace {

// A white 32-bit bitmap and a surface on it, smoothing on.
struct Canvas {
    Bitmap bmp;
    std::unique_ptr<Graphics> g;
    explicit Canvas(int w = 64, int h = 64) : bmp(w, h, PixelFormat32bppARGB)
    {
        g.reset(Graphics::FromImage(&bmp));
        SolidBrush white(0xFFFFFFFF);
        g->FillRectangle(&white, Rect{0, 0, w, h});
        g->SetSmoothingMode(SmoothingModeAntiAlias);
    }
    ARGB At(int x, int y)
    {
        g->Flush();
        ARGB c = 0;
        bmp.GetPixel(x, y, &c);
        return c;
    }
};

bool Near(ARGB a, ARGB b, int tol = 3)
{
    return std::abs(AlphaOf(a) - AlphaOf(b)) <= tol && std::abs(RedOf(a) - RedOf(b)) <= tol &&
           std::abs(GreenOf(a) - GreenOf(b)) <= tol && std::abs(BlueOf(a) - BlueOf(b)) <= tol;
}

// A clip over the whole target that is not made of whole pixels (one edge
// slants outside it): pictures drawn then go through the painter.
void ThroughThePainter(Graphics* g, int w, int h)
{
    const POINT corners[4] = {{-2, -2}, {w + 2, -2}, {w + 3, h + 2}, {-2, h + 2}};
    GraphicsPath path;
    path.AddPolygon(corners, 4);
    const Region all(&path);
    g->SetClip(&all);
}

}  // namespace

TEST(SmoothGraphics, SolidPolygonCoversInsideAndSmoothsItsEdge)
{
    Canvas c;
    SolidBrush red(0xFFFF0000);
    const POINT tri[] = {{4, 4}, {60, 4}, {4, 60}};
    ASSERT_EQ(c.g->FillPolygon(&red, tri, 3), Ok);
    EXPECT_EQ(c.At(10, 10), 0xFFFF0000u);
    EXPECT_EQ(c.At(50, 50), 0xFFFFFFFFu);
    // The diagonal edge passes through the middle of pixel (31, 32): a mix.
    const ARGB edge = c.At(31, 32);
    EXPECT_GT(GreenOf(edge), 40);
    EXPECT_LT(GreenOf(edge), 215);
    EXPECT_EQ(c.g->FillPolygon(&red, tri, 2), InvalidParameter);
}

TEST(SmoothGraphics, HatchTilesAreFixedToDevicePixels)
{
    // Every style has both colours in its tile.
    for (int s = HatchStyleMin; s <= HatchStyleMax; ++s) {
        int set = 0;
        for (int r = 0; r < 8; ++r) set += __builtin_popcount(HatchBrush::Bits(s)[r]);
        EXPECT_GT(set, 0) << s;
        EXPECT_LT(set, 64) << s;
    }
    Canvas c;
    HatchBrush cross(HatchStyleCross, 0xFF0000FF, 0xFFFFFF00);
    c.g->SetSmoothingMode(SmoothingModeNone);
    // A shifted world transform must not move the pattern.
    Matrix m(1, 0, 0, 1, 3, 5);
    c.g->SetTransform(&m);
    ASSERT_EQ(c.g->FillRectangle(&cross, Rect{0, 0, 40, 40}), Ok);
    EXPECT_EQ(c.At(16, 20), 0xFF0000FFu);  // row 16: the horizontal line
    EXPECT_EQ(c.At(24, 21), 0xFF0000FFu);  // column 24: the vertical line
    EXPECT_EQ(c.At(26, 21), 0xFFFFFF00u);
    EXPECT_EQ(HatchBrush(HatchStyle(53), 0, 0).GetLastStatus(), InvalidParameter);
}

TEST(SmoothGraphics, LinearGradientRunsAcrossTheRectangleAtItsAngle)
{
    struct Case {
        float angle;
        int x0, y0, x1, y1;  // pixels that take the first and the second colour
    } cases[] = {{0, 1, 30, 62, 30}, {90, 30, 1, 30, 62}, {180, 62, 30, 1, 30}};
    for (const Case& k : cases) {
        Canvas c;
        LinearGradientBrush b(Rect{0, 0, 64, 64}, 0xFF000000, 0xFFFFFFFF, k.angle, true);
        ASSERT_EQ(c.g->FillRectangle(&b, Rect{0, 0, 64, 64}), Ok);
        EXPECT_LT(RedOf(c.At(k.x0, k.y0)), 12) << k.angle;
        EXPECT_GT(RedOf(c.At(k.x1, k.y1)), 243) << k.angle;
        EXPECT_NEAR(RedOf(c.At(32, 32)), 128, 8) << k.angle;
    }
    // Gamma correction mixes light: the middle is brighter than the mean.
    LinearGradientBrush g(Rect{0, 0, 64, 64}, 0xFF000000, 0xFFFFFFFF, 0, true);
    g.SetGammaCorrection(true);
    EXPECT_GT(RedOf(g.ColorAt(0.5)), 170);
}

TEST(SmoothGraphics, PathGradientShadesFromCentreToBoundary)
{
    Canvas c;
    const Point square[] = {{8, 8}, {56, 8}, {56, 56}, {8, 56}};
    PathGradientBrush b(square, 4);
    b.SetCenterColor(0xFFFF0000);
    ARGB blue = 0xFF0000FF;
    int one = 1;
    b.SetSurroundColors(&blue, &one);
    EXPECT_FLOAT_EQ(b.GetCenterPoint().X, 32.0f);
    const POINT ring[] = {{8, 8}, {56, 8}, {56, 56}, {8, 56}};
    ASSERT_EQ(c.g->FillPolygon(&b, ring, 4), Ok);
    EXPECT_TRUE(Near(c.At(32, 32), 0xFFFF0000, 12));
    EXPECT_TRUE(Near(c.At(9, 32), 0xFF0000FF, 16));
    // Halfway out: half of each colour.
    const ARGB mid = c.At(20, 32);
    EXPECT_NEAR(RedOf(mid), 128, 14);
    EXPECT_NEAR(BlueOf(mid), 128, 14);
    EXPECT_EQ(c.At(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(b.ColorAt(100, 100), 0u);  // outside, clamped
}

TEST(SmoothGraphics, PensDashCapAndVanish)
{
    Canvas c;
    c.g->SetSmoothingMode(SmoothingModeNone);
    Pen dashed(0xFF000000, 2);
    dashed.SetDashStyle(DashStyleDash);  // 6 px on, 2 px off
    ASSERT_EQ(c.g->DrawLine(&dashed, 0, 10, 64, 10), Ok);
    EXPECT_EQ(c.At(2, 10), 0xFF000000u);
    EXPECT_EQ(c.At(7, 10), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(10, 10), 0xFF000000u);

    Pen clear(ARGB(0), 5.0f);
    c.g->DrawLine(&clear, 0, 30, 64, 30);
    EXPECT_EQ(c.At(30, 30), 0xFFFFFFFFu);

    Pen tri(0xFF000000, 8);
    tri.SetLineCap(LineCapTriangle, LineCapTriangle, DashCapFlat);
    c.g->DrawLine(&tri, 10, 50, 40, 50);
    EXPECT_EQ(c.At(42, 50), 0xFF000000u);  // the point of the cap
    EXPECT_EQ(c.At(42, 46), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(9, 50), 0xFF000000u);

    const float bad[] = {2, 0};
    EXPECT_EQ(dashed.SetDashPattern(bad, 2), InvalidParameter);
    const float good[] = {2, 1};
    EXPECT_EQ(dashed.SetDashPattern(good, 2), Ok);
    EXPECT_EQ(dashed.GetDashStyle(), DashStyleCustom);
}

// Pens a billion pixels wide (damaged styles ask for them) paint what
// they would paint, without Qt flattening caps, joins and curves at that
// size: the whole picture under a line with round caps, the band between a
// flat-capped line's ends, and dashes as long as the width makes them.
TEST(SmoothGraphics, HugePensCoverWhatTheyReach)
{
    const auto ink = [](Canvas& c, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 64; y += 7)
            for (int x = x0; x <= x1; ++x) n += c.At(x, y) == 0xFF000000u;
        return n;
    };
    const int all = 10 * 64;  // ten probed rows of the whole width
    {
        Canvas c;
        Pen pen(0xFF000000, 1e9f);
        pen.SetLineCap(LineCapRound, LineCapRound, DashCapFlat);
        ASSERT_EQ(c.g->DrawLine(&pen, 30, 20, 34, 40), Ok);
        EXPECT_EQ(ink(c, 0, 63), all);
    }
    {
        Canvas c;
        Pen pen(0xFF000000, 1e9f);
        const float pattern[] = {1e-6f, 1e-6f};  // 1000-px dashes: the ring lies in the first
        ASSERT_EQ(pen.SetDashPattern(pattern, 2), Ok);
        ASSERT_EQ(c.g->DrawEllipse(&pen, Rect{10, 10, 30, 30}), Ok);
        EXPECT_EQ(ink(c, 0, 63), all);
    }
    {
        // A pen of no finite width (a damaged style's): its dashes are
        // longer than any line, the ring solid (Qt's dasher never ended).
        Canvas c;
        Pen pen(0xFF000000, std::numeric_limits<float>::infinity());
        ASSERT_EQ(pen.SetDashStyle(DashStyleDash), Ok);
        ASSERT_EQ(c.g->DrawEllipse(&pen, Rect{10, 10, 30, 30}), Ok);
        EXPECT_EQ(ink(c, 0, 63), all);
    }
    {
        Canvas c;
        c.g->SetSmoothingMode(SmoothingModeNone);
        Pen pen(0xFF000000, 1e9f);
        ASSERT_EQ(c.g->DrawLine(&pen, 20, 32, 44, 32), Ok);
        EXPECT_EQ(ink(c, 20, 43), 10 * 24);
        EXPECT_EQ(ink(c, 0, 18), 0);
        EXPECT_EQ(ink(c, 46, 63), 0);
    }
}

TEST(SmoothGraphics, EachEndOfALineTakesItsOwnCap)
{
    struct Case {
        LineCap start, end;
        int leftInk, rightInk;  // ink of a line from x 20 to 60, 10 wide
    };
    const Case cases[] = {
        {LineCapRound, LineCapFlat, 15, 59},
        {LineCapFlat, LineCapRound, 20, 64},
        {LineCapSquare, LineCapFlat, 15, 59},
        {LineCapFlat, LineCapTriangle, 20, 64},
    };
    for (const Case& k : cases) {
        Canvas c(80, 40);
        c.g->SetSmoothingMode(SmoothingModeNone);
        Pen pen(0xFF000000, 10);
        pen.SetStartCap(k.start);
        pen.SetEndCap(k.end);
        ASSERT_EQ(c.g->DrawLine(&pen, 20, 20, 60, 20), Ok);
        int left = 80, right = -1;
        for (int x = 0; x < 80; ++x)
            if (c.At(x, 20) != 0xFFFFFFFFu) left = std::min(left, x), right = std::max(right, x);
        EXPECT_NEAR(left, k.leftInk, 1) << k.start << "/" << k.end;
        EXPECT_NEAR(right, k.rightInk, 1) << k.start << "/" << k.end;
    }
}

TEST(SmoothGraphics, MiterJoinsStopAtTheMiterLimit)
{
    // A spike 6 wide whose vertex is at (60, 40), its arms ending 100 below:
    // the miter, from the inner to the outer corner, is 1 / sin(half the
    // angle) widths long. Up to the limit of 10 it is drawn whole, its tip
    // 3 / sin(half the angle) above the vertex; past it LineJoinMiter cuts it
    // off 5 widths (30 pixels) above the vertex and LineJoinMiterClipped
    // bevels it. The first row with ink is where the tip ends.
    struct Case {
        int spread;  // the arms end this far either side of the vertex
        LineJoin join;
        int topInk;
    };
    const Case cases[] = {
        {15, LineJoinMiter, 19},         // 6.7 widths: whole, 20.2 above
        {15, LineJoinMiterClipped, 19},  //
        {8, LineJoinMiter, 10},          // 12.5 widths: cut off
        {8, LineJoinMiterClipped, 39},   // bevelled
    };
    for (const Case& k : cases) {
        Canvas c(120, 150);
        Pen pen(0xFF000000, 6);
        pen.SetLineCap(LineCapFlat, LineCapFlat, DashCapFlat);
        pen.SetLineJoin(k.join);
        const POINT spike[] = {{60 - k.spread, 140}, {60, 40}, {60 + k.spread, 140}};
        ASSERT_EQ(c.g->DrawLines(&pen, spike, 3), Ok);
        int top = -1;
        for (int y = 0; y < 150 && top < 0; ++y)
            for (int x = 0; x < 120; ++x)
                if (c.At(x, y) != 0xFFFFFFFFu) {
                    top = y;
                    break;
                }
        EXPECT_NEAR(top, k.topInk, 1) << "spread " << k.spread << ", join " << k.join;
    }
}

TEST(SmoothGraphics, ArcAnglesAreMeasuredOnTheEllipse)
{
    // A flat ellipse, centre (100, 70), radii 80 and 50. The pie from -60 to
    // 40 degrees is bounded by the rays at those angles, not by the ellipse
    // parameter's (which would cut it at about -47 and 28 degrees).
    Canvas c(200, 140);
    c.g->SetSmoothingMode(SmoothingModeNone);
    SolidBrush black(0xFF000000);
    ASSERT_EQ(c.g->FillPie(&black, Rect{20, 20, 160, 100}, -60, 100), Ok);
    auto onRay = [&](double deg, double r) {
        const double a = deg * 3.14159265358979 / 180;
        return c.At(int(100 + r * std::cos(a)), int(70 + r * std::sin(a)));
    };
    EXPECT_EQ(onRay(-55, 30), 0xFF000000u);
    EXPECT_EQ(onRay(35, 30), 0xFF000000u);
    EXPECT_EQ(onRay(-65, 30), 0xFFFFFFFFu);
    EXPECT_EQ(onRay(45, 30), 0xFFFFFFFFu);

    // The arc from 30 degrees starts where the 30-degree ray meets the ellipse.
    Canvas a(200, 140);
    a.g->SetSmoothingMode(SmoothingModeNone);
    Pen pen(0xFF000000, 3);
    ASSERT_EQ(a.g->DrawArc(&pen, Rect{20, 20, 160, 100}, 30, 120), Ok);
    // On the 35-degree ray: 1 / sqrt(cos²35 / 80² + sin²35 / 50²) = 65.0 from
    // the centre. The 30-degree parameter's point lies on the 19.8-degree ray.
    EXPECT_EQ(a.At(153, 107), 0xFF000000u);
    EXPECT_EQ(a.At(169, 95), 0xFFFFFFFFu) << "the parameter's point";
}

TEST(SmoothGraphics, ClipsCombine)
{
    Canvas c;
    SolidBrush black(0xFF000000);
    c.g->SetClip(Rect{0, 0, 32, 64});
    c.g->SetClip(Rect{0, 0, 64, 32}, CombineModeIntersect);
    c.g->FillRectangle(&black, Rect{0, 0, 64, 64});
    EXPECT_EQ(c.At(10, 10), 0xFF000000u);
    EXPECT_EQ(c.At(40, 10), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(10, 40), 0xFFFFFFFFu);
    c.g->SetClip(Rect{40, 40, 10, 10}, CombineModeExclude);
    c.g->ResetClip();
    c.g->FillRectangle(&black, Rect{50, 50, 4, 4});
    EXPECT_EQ(c.At(51, 51), 0xFF000000u);

    // A clip read back and set again is the same clip, also under a world transform.
    Region none;
    c.g->GetClip(&none);
    EXPECT_TRUE(none.IsInfinite());
    Canvas d;
    const Matrix shift(1, 0, 0, 1, 5, 0);
    d.g->SetTransform(&shift);
    d.g->SetClip(Rect{0, 0, 10, 10});
    Region kept;
    ASSERT_EQ(d.g->GetClip(&kept), Ok);
    d.g->ResetClip();
    d.g->SetClip(&kept);
    d.g->FillRectangle(&black, Rect{-5, 0, 64, 64});
    EXPECT_EQ(d.At(6, 5), 0xFF000000u);
    EXPECT_EQ(d.At(16, 5), 0xFFFFFFFFu);
    EXPECT_EQ(d.At(3, 5), 0xFFFFFFFFu);
}

TEST(SmoothGraphics, ImageAttributesRemapThenScaleAlpha)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, 0xFFFF0000);
    img.setPixel(1, 0, 0xFF00FF00);
    ImageAttributes attr;
    ColorMatrix m = ColorMatrix::Identity();
    m.m[3][3] = 0.5f;
    attr.SetColorMatrix(&m);
    const ColorMap map{0xFFFF0000, 0};
    attr.SetRemapTable(1, &map);
    attr.Apply(img);
    EXPECT_EQ(img.pixel(0, 0), 0u);
    EXPECT_EQ(img.pixel(1, 0), 0x8000FF00u);
    // A full matrix: red into blue.
    ColorMatrix swap{};
    swap.m[0][2] = 1, swap.m[3][3] = 1;
    ImageAttributes a2;
    a2.SetColorMatrix(&swap);
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, 0xFFFF0000);
    a2.Apply(one);
    EXPECT_EQ(one.pixel(0, 0), 0xFF0000FFu);
}

TEST(SmoothGraphics, DrawingOnADibLandsInItsPixels)
{
    // 3 x 2 24-bit bottom-up DIB: stored row 0 is the bottom row.
    std::vector<uint8_t> block(40 + 2 * 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    h->biSize = 40, h->biWidth = 3, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 24;
    uint8_t* px = block.data() + 40;
    std::unique_ptr<Bitmap> bmp(Bitmap::FromGdiDib(h, nullptr, px));
    ARGB c = 0;
    ASSERT_EQ(bmp->GetPixel(0, 0, &c), Ok);
    EXPECT_EQ(c, 0xFF000000u);
    {
        std::unique_ptr<Graphics> g(Graphics::FromImage(bmp.get()));
        ASSERT_TRUE(g);
        SolidBrush blue(0xFF0000FF);
        g->FillRectangle(&blue, Rect{0, 0, 3, 1});  // the top row
    }
    EXPECT_EQ(px[12], 255);  // blue byte of the top row's first pixel
    EXPECT_EQ(px[14], 0);
    EXPECT_EQ(px[0], 0);                             // the bottom row is untouched
    ASSERT_EQ(bmp->SetPixel(2, 1, 0xFF102030), Ok);  // a single pixel lands at once
    EXPECT_EQ(px[6], 0x30);
    EXPECT_EQ(px[8], 0x10);
    // Indexed bitmaps cannot be drawn on.
    Bitmap mono(4, 4, PixelFormat1bppIndexed);
    EXPECT_EQ(Graphics::FromImage(&mono), nullptr);
}

TEST(SmoothGraphics, DibPixelsDrawnInEachInterpolationMode)
{
    // A 12 x 12 bottom-up DIB of one-pixel black and white columns (white at
    // even x), the top row red, drawn at half its size, and enlarged.
    std::vector<uint8_t> block(40 + 12 * 36, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    h->biSize = 40, h->biWidth = 12, h->biHeight = 12, h->biPlanes = 1, h->biBitCount = 24;
    uint8_t* px = block.data() + 40;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* p = px + (11 - y) * 36 + 3 * x;
            const uint8_t v = x % 2 ? 0 : 255;
            p[0] = y == 0 ? 0 : v, p[1] = y == 0 ? 0 : v, p[2] = y == 0 ? 255 : v;
        }
    std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(h, nullptr, px));
    struct Case {
        InterpolationMode mode;
        int grey;  // a middle pixel's level; -1: black or white
    };
    for (const Case& k :
         {Case{InterpolationModeNearestNeighbor, -1}, Case{InterpolationModeHighQualityBicubic, 128},
          Case{InterpolationModeHighQualityBilinear, 128}}) {
        Canvas c(10, 10);
        c.g->SetInterpolationMode(k.mode);
        ASSERT_EQ(c.g->DrawImage(src.get(), Rect{2, 2, 6, 6}, 0, 0, 12, 12, UnitPixel), Ok);
        const ARGB mid = c.At(4, 5);
        if (k.grey < 0)
            EXPECT_TRUE(mid == 0xFF000000u || mid == 0xFFFFFFFFu) << std::hex << mid;
        else
            EXPECT_NEAR(RedOf(mid), k.grey, 2) << k.mode << ": the columns averaged";
        EXPECT_EQ(c.At(1, 5), 0xFFFFFFFFu) << k.mode << ": outside the destination";
        EXPECT_EQ(c.At(8, 5), 0xFFFFFFFFu) << k.mode;
        EXPECT_EQ(c.At(4, 8), 0xFFFFFFFFu) << k.mode;
    }
    // Enlarged four times, bilinear: the columns blend between their centres;
    // the red row stays on top.
    Canvas big(48, 48);
    big.g->SetInterpolationMode(InterpolationModeBilinear);
    ASSERT_EQ(big.g->DrawImage(src.get(), Rect{0, 0, 48, 48}, 0, 0, 12, 12, UnitPixel), Ok);
    EXPECT_EQ(big.At(1, 24), 0xFFFFFFFFu);
    EXPECT_NEAR(RedOf(big.At(4, 24)), 96, 2);
    EXPECT_LT(RedOf(big.At(6, 24)), 40);
    EXPECT_EQ(big.At(6, 1), 0xFFFF0000u);
}

// A packed DIB of a depth and row order, its pixels a pattern of the seed.
struct PackedDib {
    std::vector<uint8_t> block;
    BITMAPINFOHEADER* h() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    uint8_t* px() { return block.data() + 40; }
    PackedDib(int w, int hgt, int bpp, bool bottomUp, int seed)
    {
        const int stride = ((w * bpp + 31) / 32) * 4;
        block.assign(40 + size_t(stride) * hgt, 0);
        h()->biSize = 40, h()->biWidth = w, h()->biHeight = bottomUp ? hgt : -hgt, h()->biPlanes = 1;
        h()->biBitCount = uint16_t(bpp);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w * bpp / 8; ++x)  // the fourth byte of 32 bits is unused: 255
                px()[size_t(y) * stride + x] =
                    bpp == 32 && x % 4 == 3 ? 0xFF : uint8_t((x * 7 + y * 13 + seed * (x ^ y)) & 0xFF);
    }
};

// An opaque picture drawn with no clip is written straight into the pixels
// of the bitmap drawn on (its DIB, or its surface once drawn on); with a
// clip it goes through the painter. Both ways must give the same bytes, in
// every mode, row order and depth, on areas large enough to be shared out
// in bands, and drawing before and after it must land too.
TEST(SmoothGraphics, OpaqueDibsWrittenInPlaceMatchThePainter)
{
    PackedDib source(600, 450, 24, true, 3);
    std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(source.h(), nullptr, source.px()));
    for (const InterpolationMode mode :
         {InterpolationModeNearestNeighbor, InterpolationModeBilinear, InterpolationModeHighQualityBilinear,
          InterpolationModeHighQualityBicubic}) {
        for (const int bpp : {24, 32}) {
            for (const bool bottomUp : {true, false}) {
                for (const Rect dest : {Rect{-20, 5, 280, 200}, Rect{3, 2, 1000, 800}}) {
                    PackedDib straight(300, 220, bpp, bottomUp, 1), painted(300, 220, bpp, bottomUp, 1);
                    std::unique_ptr<Bitmap> a(Bitmap::FromGdiDib(straight.h(), nullptr, straight.px()));
                    std::unique_ptr<Bitmap> b(Bitmap::FromGdiDib(painted.h(), nullptr, painted.px()));
                    {
                        std::unique_ptr<Graphics> ga(Graphics::FromImage(a.get()));
                        std::unique_ptr<Graphics> gb(Graphics::FromImage(b.get()));
                        ga->SetInterpolationMode(mode);
                        gb->SetInterpolationMode(mode);
                        ThroughThePainter(gb.get(), 300, 220);
                        ASSERT_EQ(ga->DrawImage(src.get(), dest, 10, 20, 570, 400, UnitPixel), Ok);
                        ASSERT_EQ(gb->DrawImage(src.get(), dest, 10, 20, 570, 400, UnitPixel), Ok);
                    }
                    ASSERT_TRUE(straight.block == painted.block)
                        << "mode " << mode << ", " << bpp << " bits, bottom-up " << bottomUp << ", width "
                        << dest.Width;
                }
            }
        }
    }

    // A fill, the picture over part of it, a fill over part of the picture.
    PackedDib target(64, 48, 24, true, 0);
    std::unique_ptr<Bitmap> t(Bitmap::FromGdiDib(target.h(), nullptr, target.px()));
    std::unique_ptr<Graphics> g(Graphics::FromImage(t.get()));
    SolidBrush red(0xFFFF0000), blue(0xFF0000FF);
    ASSERT_EQ(g->FillRectangle(&red, Rect{0, 0, 64, 48}), Ok);
    ASSERT_EQ(g->DrawImage(src.get(), Rect{8, 8, 16, 16}, 0, 0, 16, 16, UnitPixel), Ok);
    g->Flush();
    ASSERT_EQ(g->DrawImage(src.get(), Rect{40, 8, 16, 16}, 0, 0, 16, 16, UnitPixel), Ok);
    ASSERT_EQ(g->FillRectangle(&blue, Rect{44, 12, 4, 4}), Ok);
    g->Flush();
    ARGB c = 0, s = 0, s2 = 0;
    auto at = [&](int x, int y) { return t->GetPixel(x, y, &c), c; };
    EXPECT_EQ(at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(at(30, 30), 0xFFFF0000u);
    src->GetPixel(4, 5, &s);
    src->GetPixel(2, 5, &s2);
    EXPECT_EQ(at(12, 13), s);
    EXPECT_EQ(at(42, 13), s2);
    EXPECT_EQ(at(45, 13), 0xFF0000FFu);
    EXPECT_EQ(at(58, 13), 0xFFFF0000u);
    // The DIB itself holds the same once flushed.
    const uint8_t* row = target.px() + size_t(47 - 13) * (64 * 3);
    EXPECT_EQ(row[3 * 45], 0xFF);
    EXPECT_EQ(row[3 * 45 + 2], 0);
    EXPECT_EQ(row[3 * 12], uint8_t(s));
}

// A colour-table picture is sampled through its table: the same bytes as the
// picture expanded to 24 bits, in every mode, straight and through the
// painter; indices past the table's entries read black.
TEST(SmoothGraphics, ColourTableDibsSampleLikeTheirExpansion)
{
    const int w = 600, hgt = 450, used = 200;
    const int stride8 = ((w * 8 + 31) / 32) * 4, stride24 = ((w * 24 + 31) / 32) * 4;
    std::vector<uint8_t> packed(40 + 4 * used + size_t(stride8) * hgt, 0);
    auto* h8 = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
    h8->biSize = 40, h8->biWidth = w, h8->biHeight = hgt, h8->biPlanes = 1, h8->biBitCount = 8;
    h8->biClrUsed = used;
    auto* table = reinterpret_cast<RGBQUAD*>(packed.data() + 40);
    for (int i = 0; i < used; ++i)
        table[i] = RGBQUAD{uint8_t(i * 5), uint8_t(255 - i), uint8_t((i * 37) & 0xFF), 0};
    uint8_t* px8 = packed.data() + 40 + 4 * used;
    PackedDib wide(w, hgt, 24, true, 0);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t index = uint8_t((x * 7 + y * 13 + (x ^ y)) & 0xFF);
            px8[size_t(y) * stride8 + x] = index;
            uint8_t* d = wide.px() + size_t(y) * stride24 + 3 * x;
            if (index < used)
                d[0] = table[index].rgbBlue, d[1] = table[index].rgbGreen, d[2] = table[index].rgbRed;
            else
                d[0] = d[1] = d[2] = 0;
        }
    std::unique_ptr<Bitmap> indexed(Bitmap::FromGdiDib(h8, table, px8));
    std::unique_ptr<Bitmap> expanded(Bitmap::FromGdiDib(wide.h(), nullptr, wide.px()));
    for (const InterpolationMode mode :
         {InterpolationModeNearestNeighbor, InterpolationModeBilinear, InterpolationModeHighQualityBilinear,
          InterpolationModeHighQualityBicubic}) {
        for (const bool clipped : {false, true}) {
            for (const Rect dest : {Rect{-20, 5, 280, 200}, Rect{3, 2, 1000, 800}}) {
                PackedDib fromIndexed(300, 220, 24, true, 1), fromExpanded(300, 220, 24, true, 1);
                std::unique_ptr<Bitmap> a(Bitmap::FromGdiDib(fromIndexed.h(), nullptr, fromIndexed.px()));
                std::unique_ptr<Bitmap> b(Bitmap::FromGdiDib(fromExpanded.h(), nullptr, fromExpanded.px()));
                {
                    std::unique_ptr<Graphics> ga(Graphics::FromImage(a.get()));
                    std::unique_ptr<Graphics> gb(Graphics::FromImage(b.get()));
                    for (Graphics* g : {ga.get(), gb.get()}) {
                        g->SetInterpolationMode(mode);
                        if (clipped) ThroughThePainter(g, 300, 220);
                    }
                    ASSERT_EQ(ga->DrawImage(indexed.get(), dest, 10, 20, 570, 400, UnitPixel), Ok);
                    ASSERT_EQ(gb->DrawImage(expanded.get(), dest, 10, 20, 570, 400, UnitPixel), Ok);
                }
                ASSERT_TRUE(fromIndexed.block == fromExpanded.block)
                    << "mode " << mode << ", clipped " << clipped << ", width " << dest.Width;
            }
        }
    }
}

// A colour-table DIB of 1, 4 or 8 bits with its 24-bit expansion; the last
// entry of the first four is the colour made transparent in the keyed
// cases. Indices past the table's entries read black.
struct TableDib {
    std::vector<uint8_t> packed;
    PackedDib wide;
    int used = 0;
    BITMAPINFOHEADER* h() { return reinterpret_cast<BITMAPINFOHEADER*>(packed.data()); }
    RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(packed.data() + 40); }
    uint8_t* px() { return packed.data() + 40 + 4 * size_t(used); }
    ARGB Key()
    {
        const RGBQUAD& k = table()[std::min(used, 4) - 1];
        return MakeARGB(255, k.rgbRed, k.rgbGreen, k.rgbBlue);
    }
    TableDib(int w, int hgt, int bpp) : wide(w, hgt, 24, true, 0)
    {
        const int colours = 1 << bpp;
        used = bpp == 8 ? 200 : colours;
        const int stride = ((w * bpp + 31) / 32) * 4, stride24 = ((w * 24 + 31) / 32) * 4;
        packed.assign(40 + 4 * size_t(used) + size_t(stride) * hgt, 0);
        h()->biSize = 40, h()->biWidth = w, h()->biHeight = hgt, h()->biPlanes = 1;
        h()->biBitCount = uint16_t(bpp);
        h()->biClrUsed = bpp == 8 ? uint32_t(used) : 0;
        for (int i = 0; i < used; ++i)
            table()[i] = RGBQUAD{uint8_t(i * 5 + 40), uint8_t(255 - i * 3), uint8_t((i * 37) & 0xFF), 0};
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                // Runs of a few pixels, so that keyed holes have edges.
                const int index = ((x / 3) * 7 + (y / 2) * 13 + ((x / 5) ^ y)) & (colours - 1);
                uint8_t* row = px() + size_t(y) * stride;
                if (bpp == 8) row[x] = uint8_t(index);
                if (bpp == 4) row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
                if (bpp == 1) row[x / 8] |= uint8_t(index << (7 - x % 8));
                uint8_t* d = wide.px() + size_t(y) * stride24 + 3 * x;
                if (index < used)
                    d[0] = table()[index].rgbBlue, d[1] = table()[index].rgbGreen,
                    d[2] = table()[index].rgbRed;
                else
                    d[0] = d[1] = d[2] = 0;
            }
    }
};

// Drawn with a transparent colour or not, 1- and 4-bit pictures as 8-bit
// ones, every depth gives the same bytes as its 24-bit expansion, written
// straight into the DIB or through the painter (clipped), in every mode;
// keyed holes show the pattern under them, and their edges blend with it
// as the painter's source-over does.
TEST(SmoothGraphics, PackedAndKeyedDibsSampleLikeTheirExpansion)
{
    for (const int bpp : {1, 4, 8}) {
        TableDib pic(300, 225, bpp);
        std::unique_ptr<Bitmap> indexed(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px()));
        std::unique_ptr<Bitmap> expanded(Bitmap::FromGdiDib(pic.wide.h(), nullptr, pic.wide.px()));
        for (const bool keyed : {false, true}) {
            ImageAttributes key;
            const ColorMap clear{pic.Key(), 0};
            key.SetRemapTable(1, &clear);
            for (const InterpolationMode mode :
                 {InterpolationModeNearestNeighbor, InterpolationModeBilinear,
                  InterpolationModeHighQualityBilinear, InterpolationModeHighQualityBicubic}) {
                for (const Rect dest : {Rect{-20, 5, 140, 100}, Rect{3, 2, 500, 400}}) {
                    std::vector<uint8_t> first;
                    for (int variant = 0; variant < 4; ++variant) {
                        const bool clipped = variant & 1;
                        PackedDib target(160, 120, 24, true, 1);
                        std::unique_ptr<Bitmap> t(Bitmap::FromGdiDib(target.h(), nullptr, target.px()));
                        {
                            std::unique_ptr<Graphics> g(Graphics::FromImage(t.get()));
                            g->SetInterpolationMode(mode);
                            if (clipped) ThroughThePainter(g.get(), 160, 120);
                            ASSERT_EQ(g->DrawImage(variant < 2 ? indexed.get() : expanded.get(), dest, 5, 10,
                                                   285, 200, UnitPixel, keyed ? &key : nullptr),
                                      Ok);
                        }
                        if (variant == 0) {
                            first = target.block;
                            continue;
                        }
                        ASSERT_TRUE(target.block == first)
                            << bpp << " bits, keyed " << keyed << ", mode " << mode << ", width "
                            << dest.Width << ", " << (variant < 2 ? "indexed" : "expanded") << ", clipped "
                            << clipped;
                    }
                    if (keyed && mode == InterpolationModeNearestNeighbor && dest.Width == 500) {
                        // Holes: some pixels keep the pattern, the rest are the picture's.
                        PackedDib under(160, 120, 24, true, 1);
                        int kept = 0;
                        for (size_t i = 40; i < first.size(); i += 3)
                            kept += std::memcmp(&first[i], &under.block[i], 3) == 0;
                        EXPECT_GT(kept, 160 * 120 / 40) << bpp;
                        EXPECT_LT(kept, 160 * 120 * 3 / 4) << bpp;
                    }
                }
            }
        }
    }
}

// A colour table takes any recolouring on its entries: tinted 1-bit ink
// with its paper dropped (alpha falling with red), as the drawing object
// asks, comes within 2 of what the painter gives for the recoloured 24-bit
// expansion wherever both sample alike (enlarged; halved when filtered),
// and gives the same bytes written straight as through the painter.
TEST(SmoothGraphics, ColourTablesTakeRecolouringOnTheirEntries)
{
    ColorMatrix m = ColorMatrix::Identity();
    m.m[3][3] = 0.8f, m.m[0][3] = -0.8f;                   // paper clear, ink at 80 %
    m.m[4][0] = 0.1f, m.m[4][1] = 0.5f, m.m[4][2] = 0.9f;  // tinted
    ImageAttributes tint;
    tint.SetColorMatrix(&m);
    struct Case {
        InterpolationMode mode;
        Rect dest;
    };
    for (const int bpp : {1, 8}) {
        TableDib pic(120, 90, bpp);
        std::unique_ptr<Bitmap> indexed(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px()));
        std::unique_ptr<Bitmap> expanded(Bitmap::FromGdiDib(pic.wide.h(), nullptr, pic.wide.px()));
        for (const Case& k : {Case{InterpolationModeNearestNeighbor, Rect{-10, 0, 240, 180}},
                              Case{InterpolationModeBilinear, Rect{0, 0, 60, 45}},
                              Case{InterpolationModeBilinear, Rect{-10, 0, 240, 180}},
                              Case{InterpolationModeHighQualityBicubic, Rect{0, 0, 60, 45}},
                              Case{InterpolationModeHighQualityBicubic, Rect{-10, 0, 240, 180}}}) {
            std::vector<uint8_t> bytes[3];
            QImage shown[3];
            for (int i = 0; i < 3; ++i) {
                PackedDib target(100, 80, 24, true, 1);
                std::unique_ptr<Bitmap> t(Bitmap::FromGdiDib(target.h(), nullptr, target.px()));
                {
                    std::unique_ptr<Graphics> g(Graphics::FromImage(t.get()));
                    g->SetInterpolationMode(k.mode);
                    if (i == 1) ThroughThePainter(g.get(), 100, 80);
                    ASSERT_EQ(g->DrawImage(i < 2 ? indexed.get() : expanded.get(), k.dest, 0, 0, 120, 90,
                                           UnitPixel, &tint),
                              Ok);
                }
                bytes[i] = target.block;
                shown[i] = t->Source(QRect(0, 0, 100, 80));
            }
            EXPECT_TRUE(bytes[0] == bytes[1])
                << bpp << " bits, mode " << k.mode << ", width " << k.dest.Width;
            int worst = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x) {
                    const QRgb a = shown[0].pixel(x, y), b = shown[2].pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 2) << bpp << " bits, mode " << k.mode << ", width " << k.dest.Width;
        }
    }
}

// On a memory context over a DIB section (either row order, 24 or 32
// bits) or an image context, a picture is written straight into the
// target's rows, within the context's rectangular clip; through the painter
// (a clip of the surface's own) it gives the same bytes, keyed or not.
TEST(SmoothGraphics, DeviceContextsTakePicturesInTheirOwnRows)
{
    TableDib pic(300, 225, 8);
    std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px()));
    ImageAttributes key;
    const ColorMap clear{pic.Key(), 0};
    key.SetRemapTable(1, &clear);
    struct Target {
        int bpp;
        bool topDown;
        bool image;  // an image context over an RGB32 QImage
    };
    for (const Target k : {Target{24, false, false}, Target{24, true, false}, Target{32, false, false},
                           Target{32, true, false}, Target{32, false, true}}) {
        for (const InterpolationMode mode : {InterpolationModeNearestNeighbor, InterpolationModeBilinear,
                                             InterpolationModeHighQualityBicubic}) {
            for (const bool keyed : {false, true}) {
                for (const bool dcClip : {false, true}) {
                    QImage pictures[2];
                    for (int variant = 0; variant < 2; ++variant) {
                        DibCanvas canvas(90, 70, k.bpp, k.topDown);
                        QImage image(90, 70, QImage::Format_RGB32);
                        image.fill(0xFF102030);
                        std::unique_ptr<CDC> imageDc = CDC::FromImage(&image);
                        CDC* dc = k.image ? imageDc.get() : canvas.dc.get();
                        if (dcClip) {
                            HRGN r = CreateRectRgn(10, 5, 70, 60);
                            dc->SelectClipRgn(r);
                            DeleteObject(r);
                        }
                        {
                            std::unique_ptr<Graphics> g(Graphics::FromHDC(dc));
                            ASSERT_TRUE(g);
                            g->SetInterpolationMode(mode);
                            if (variant == 1) ThroughThePainter(g.get(), 90, 70);
                            ASSERT_EQ(g->DrawImage(src.get(), Rect{-7, 3, 200, 150}, 5, 10, 285, 200,
                                                   UnitPixel, keyed ? &key : nullptr),
                                      Ok);
                        }
                        pictures[variant] = dc->GrabImage(QRect(0, 0, 90, 70));
                    }
                    ASSERT_FALSE(pictures[0].isNull());
                    ASSERT_TRUE(pictures[0] == pictures[1])
                        << k.bpp << " bits, top-down " << k.topDown << ", image " << k.image << ", mode "
                        << mode << ", keyed " << keyed << ", clip " << dcClip;
                    if (dcClip) {
                        // Outside the context's clip nothing was drawn.
                        const QRgb under = k.image ? 0xFF102030u : 0xFFFFFFFFu;
                        EXPECT_EQ(pictures[0].pixel(5, 30) | 0xFF000000u, under);
                        EXPECT_EQ(pictures[0].pixel(40, 65) | 0xFF000000u, under);
                        EXPECT_NE(pictures[0].pixel(40, 30) | 0xFF000000u, under);
                    }
                }
            }
        }
    }
}

// A clip of several rectangles (the context's region, the surface's GDI
// region or rectangles, or both) takes pictures straight into each of its
// rectangles: the same bytes as through the painter, the unclipped picture
// inside, nothing outside. Keyed 32-bit pictures with alpha go the same way.
TEST(SmoothGraphics, PixelClipsTakePicturesRectangleByRectangle)
{
    TableDib pic(300, 225, 8);
    std::unique_ptr<Bitmap> table(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px()));
    PackedDib deep(300, 225, 32, true, 5);
    for (int i = 0; i < 300 * 225; ++i)
        if (i % 5 == 0) deep.px()[4 * i + 3] = 0x60;
    std::unique_ptr<Bitmap> alpha(Bitmap::FromGdiDib(deep.h(), nullptr, deep.px(), true));
    const uint8_t* k = deep.px() + 4 * 7;  // a pixel of the top stored row, opaque
    ImageAttributes key;
    const ColorMap clear{MakeARGB(255, k[2], k[1], k[0]), 0};
    key.SetRemapTable(1, &clear);
    // An L of two rectangles and a separate one.
    QRegion shape = QRegion(5, 5, 60, 20) + QRegion(5, 25, 20, 40) + QRegion(50, 45, 35, 20);
    enum Way { kContext, kSurface, kBoth };
    for (const Way way : {kContext, kSurface, kBoth}) {
        for (const InterpolationMode mode : {InterpolationModeNearestNeighbor, InterpolationModeBilinear,
                                             InterpolationModeHighQualityBicubic}) {
            for (Bitmap* src : {table.get(), alpha.get()}) {
                QImage pictures[3];
                for (int variant = 0; variant < 3; ++variant) {  // straight, painter, unclipped
                    DibCanvas canvas(90, 70, 24);
                    HRGN region = CreateRectRgn(0, 0, 0, 0);
                    region->region = shape;
                    if (variant < 2 && way != kSurface) canvas.dc->SelectClipRgn(region);
                    {
                        std::unique_ptr<Graphics> g(Graphics::FromHDC(canvas.dc.get()));
                        g->SetInterpolationMode(mode);
                        if (variant == 1) ThroughThePainter(g.get(), 90, 70);
                        if (variant < 2 && way == kSurface) g->SetClip(region, CombineModeIntersect);
                        if (variant < 2 && way == kBoth) {
                            g->SetClip(Rect{0, 0, 70, 70}, CombineModeIntersect);
                            g->SetClip(Rect{10, 0, 80, 60}, CombineModeIntersect);
                        }
                        ASSERT_EQ(g->DrawImage(src, Rect{-7, 3, 200, 150}, 5, 10, 285, 200, UnitPixel,
                                               src == alpha.get() ? &key : nullptr),
                                  Ok);
                    }
                    DeleteObject(region);
                    pictures[variant] = canvas.dc->GrabImage(QRect(0, 0, 90, 70));
                }
                ASSERT_TRUE(pictures[0] == pictures[1]) << "way " << way << ", mode " << mode;
                const QRegion inside = way == kBoth ? shape & QRegion(10, 0, 60, 60) : shape;
                int shown = 0;
                for (int y = 0; y < 70; ++y)
                    for (int x = 0; x < 90; ++x) {
                        const QRgb want =
                            inside.contains(QPoint(x, y)) ? pictures[2].pixel(x, y) : 0xFFFFFFFFu;
                        ASSERT_EQ(pictures[0].pixel(x, y), want) << x << ", " << y << ", way " << way;
                        shown += want != 0xFFFFFFFFu;
                    }
                EXPECT_GT(shown, 1000);
            }
        }
    }
}

// A keyed 32-bit picture with alpha, enlarged, comes within 3 of Qt drawing
// the same pixels (the key's made clear) with its smooth transform.
TEST(SmoothGraphics, Keyed32BitPicturesBlendAsQtDoes)
{
    PackedDib deep(60, 45, 32, false, 2);
    // Some pixels half clear, blocks of the key's colour.
    const QRgb keyColour = 0xFF336699u;
    for (int i = 0; i < 60 * 45; ++i) {
        uint8_t* p = deep.px() + 4 * i;
        p[3] = uint8_t(i % 3 ? 255 : 40 + i % 200);
        if ((i % 60 / 6 + i / 60 / 6) % 4 == 0) p[0] = 0x99, p[1] = 0x66, p[2] = 0x33, p[3] = 0xFF;
    }
    std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(deep.h(), nullptr, deep.px(), true));
    ImageAttributes key;
    const ColorMap clear{keyColour, 0};
    key.SetRemapTable(1, &clear);
    QImage qt(60, 45, QImage::Format_ARGB32);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t* p = deep.px() + 4 * (60 * y + x);
            const QRgb c = qRgba(p[2], p[1], p[0], p[3]);
            qt.setPixel(x, y, c == keyColour ? 0u : c);
        }
    QImage want(120, 90, QImage::Format_RGB32);
    want.fill(0xFF2060A0);
    {
        QPainter p(&want);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 120, 90), qt);
    }
    DibCanvas canvas(120, 90, 24);
    HBRUSH under = CreateSolidBrush(RGB(0x20, 0x60, 0xA0));
    RECT all{0, 0, 120, 90};
    canvas.dc->FillRect(all, under);
    DeleteObject(under);
    {
        std::unique_ptr<Graphics> g(Graphics::FromHDC(canvas.dc.get()));
        g->SetInterpolationMode(InterpolationModeBilinear);
        ASSERT_EQ(g->DrawImage(src.get(), Rect{0, 0, 120, 90}, 0, 0, 60, 45, UnitPixel, &key), Ok);
    }
    const QImage got = canvas.dc->GrabImage(QRect(0, 0, 120, 90));
    int worst = 0, keyed = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
            keyed += (b & 0xFFFFFF) == 0x2060A0;
        }
    EXPECT_LE(worst, 3);
    EXPECT_GT(keyed, 0);  // the key left holes
}

TEST(SmoothGraphics, SurfaceOverADeviceContextKeepsItsClip)
{
    DibCanvas canvas(32, 32);
    HRGN left = CreateRectRgn(0, 0, 16, 32);
    canvas.dc->SelectClipRgn(left);
    DeleteObject(left);
    std::unique_ptr<Graphics> g(Graphics::FromHDC(canvas.dc.get()));
    ASSERT_TRUE(g);
    SolidBrush green(0xFF00FF00);
    ASSERT_EQ(g->FillRectangle(&green, Rect{0, 0, 32, 32}), Ok);
    EXPECT_EQ(canvas.At(4, 4), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(20, 4), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(4, 30), RGB(0, 255, 0));
}

TEST(SmoothGraphics, FilesReportTheirStoredPixelFormat)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QImage::Format format;
        int colours;
        PixelFormat expect;
    } cases[] = {
        {"mono.png", QImage::Format_Mono, 2, PixelFormat1bppIndexed},
        {"index.png", QImage::Format_Indexed8, 200, PixelFormat8bppIndexed},
        {"argb.png", QImage::Format_ARGB32, 0, PixelFormat32bppARGB},
        {"rgb.png", QImage::Format_RGB32, 0, PixelFormat24bppRGB},
        {"grey16.png", QImage::Format_Grayscale16, 0, PixelFormat16bppGrayScale},
        {"rgb.bmp", QImage::Format_RGB888, 0, PixelFormat24bppRGB},
    };
    for (const Case& k : cases) {
        QImage img(5, 3, k.format);
        if (k.colours) {
            QList<QRgb> table;
            for (int i = 0; i < k.colours; ++i) table.append(qRgb(i, 255 - i, i / 2));
            img.setColorTable(table);
        }
        img.fill(1);
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        ASSERT_TRUE(img.save(path)) << k.name;
        std::unique_ptr<Image> loaded(Image::FromFile(path));
        ASSERT_EQ(loaded->GetLastStatus(), Ok) << k.name;
        EXPECT_EQ(loaded->GetType(), ImageTypeBitmap);
        EXPECT_EQ(loaded->GetPixelFormat(), k.expect) << k.name;
        EXPECT_EQ(loaded->GetWidth(), 5u);
    }
    std::unique_ptr<Image> missing(Image::FromFile(dir.filePath(QStringLiteral("none.png"))));
    EXPECT_EQ(missing->GetLastStatus(), FileNotFound);
    EXPECT_EQ(missing->GetType(), ImageTypeUnknown);
}

TEST(SmoothGraphics, TiffFilesRoundTripThroughLibtiff)
{
    QTemporaryDir dir;
    for (bool alpha : {false, true}) {
        Bitmap bmp(6, 4, alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                bmp.SetPixel(x, y, MakeARGB(alpha ? 50 + 30 * x : 255, 40 * x, 60 * y, 7));
        const QString path = dir.filePath(alpha ? QStringLiteral("a.tif") : QStringLiteral("o.tif"));
        ASSERT_EQ(bmp.Save(path, "tif"), Ok);
        std::unique_ptr<Image> back(Image::FromFile(path));
        ASSERT_EQ(back->GetLastStatus(), Ok);
        EXPECT_EQ(back->GetPixelFormat(), alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        const QImage px = back->Source(QRect(0, 0, 6, 4));
        EXPECT_TRUE(Near(px.pixel(5, 3), MakeARGB(alpha ? 200 : 255, 200, 180, 7), 2))
            << std::hex << px.pixel(5, 3);
        // libtiff's own tool agrees on the layout, where it is installed.
        QProcess info;
        KivTesting::StartJudge(info, QStringLiteral("tiffinfo"), {path});
        if (info.waitForFinished(10000) && info.exitStatus() == QProcess::NormalExit) {
            const QByteArray out = info.readAllStandardOutput();
            EXPECT_TRUE(out.contains("Image Width: 6 Image Length: 4")) << out.constData();
            EXPECT_TRUE(out.contains(alpha ? "Samples/Pixel: 4" : "Samples/Pixel: 3")) << out.constData();
            EXPECT_TRUE(out.contains("LZW"));
        }
    }
    QFile junk(dir.filePath(QStringLiteral("bad.tif")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("II*\0\xff\xff\xff\x7f garbage", 16));
    junk.close();
    std::unique_ptr<Image> bad(Image::FromFile(junk.fileName()));
    EXPECT_EQ(bad->GetLastStatus(), UnknownImageFormat);
}

TEST(SmoothGraphics, TextIsDrawnInTheBrushColour)
{
    Canvas c(120, 40);
    LOGFONTW lf{};
    lf.lfHeight = -24;
    lf.lfWeight = 700;
    std::unique_ptr<Font> font(new Font(nullptr, &lf));
    SolidBrush red(0xFFFF0000);
    ASSERT_EQ(c.g->DrawString(QStringLiteral("MMM"), font.get(), PointF{4, 4}, &red), Ok);
    c.g->Flush();
    int reds = 0, above = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            ARGB p = 0;
            c.bmp.GetPixel(x, y, &p);
            if (RedOf(p) > 200 && GreenOf(p) < 60) {
                ++reds;
                if (y < 4) ++above;
            }
        }
    EXPECT_GT(reds, 60);
    EXPECT_EQ(above, 0);  // nothing above the given top
    EXPECT_EQ(c.g->DrawString(QString(), font.get(), PointF{0, 0}, &red), InvalidParameter);
}

TEST(SmoothGraphics, VerticalFaceTurnsFullWidthGlyphs)
{
    // "一" is one horizontal stroke; in an '@' face it lies turned, so its
    // ink is taller than wide. Latin letters keep their place on the line.
    auto inkOf = [](const QString& face, const QString& text) {
        Canvas c(80, 60);
        LOGFONTW lf{};
        lf.lfHeight = -32;
        SetLogFontFaceName(lf, face);
        std::unique_ptr<Font> font(new Font(nullptr, &lf));
        SolidBrush black(0xFF000000);
        EXPECT_EQ(c.g->DrawString(text, font.get(), PointF{10, 10}, &black), Ok);
        c.g->Flush();
        QRect ink;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                ARGB p = 0;
                c.bmp.GetPixel(x, y, &p);
                if (RedOf(p) < 128) ink |= QRect(x, y, 1, 1);
            }
        return ink;
    };
    const QRect upright = inkOf(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("一"));
    const QRect turned = inkOf(QStringLiteral("@ＭＳ ゴシック"), QStringLiteral("一"));
    ASSERT_FALSE(upright.isEmpty());
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(upright.width(), upright.height());
    EXPECT_GT(turned.height(), turned.width());
    // Both sit in the glyph's em box to the right of and below the origin.
    EXPECT_GE(turned.left(), 10);
    EXPECT_LE(turned.right(), 10 + 34);
    // (outlines and hinted glyphs may differ by a pixel)
    const QRect latinTurned = inkOf(QStringLiteral("@ＭＳ ゴシック"), QStringLiteral("H"));
    const QRect latin = inkOf(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("H"));
    EXPECT_LE(std::abs(latinTurned.left() - latin.left()) + std::abs(latinTurned.top() - latin.top()) +
                  std::abs(latinTurned.right() - latin.right()) +
                  std::abs(latinTurned.bottom() - latin.bottom()),
              2);
    EXPECT_GT(latin.height(), latin.width());
}

// A shape filled inside a strip of the target (as a pan paints the strips
// that come into view) gives the very pixels of a plain fill with that
// clip, whatever its vertices far outside, its fill rule or its brush.
TEST(SmoothGraphics, AShapeFilledInAStripGivesThePixelsOfAPlainFill)
{
    constexpr int kW = 200, kH = 150;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> far(-3000, 3000), near(-20, 220);
    const Rect clips[] = {{90, 0, 22, kH}, {0, 60, kW, 18}, {150, 120, 30, 30}, {-10, -10, 40, 200}};
    SolidBrush opaque(0xFF2050C0), translucent(0x8030A060);
    HatchBrush hatch(HatchStyleDiagonalCross, 0xFF000000, 0xFFFFFFFF);
    const Brush* brushes[] = {&opaque, &translucent, &hatch};
    for (int shape = 0; shape < 24; ++shape) {
        std::vector<PointF> points;
        const int n = 3 + shape * 3;
        for (int i = 0; i < n; ++i)
            points.push_back(i % 3 == 0 ? PointF(float(near(random)), float(near(random)))
                                        : PointF(float(far(random)), float(far(random))));
        const FillMode mode = shape % 2 ? FillModeWinding : FillModeAlternate;
        for (const Rect& clip : clips) {
            const Brush* brush = brushes[shape % 3];
            SCOPED_TRACE(testing::Message() << "shape " << shape << ", clip " << clip.X << ", " << clip.Y);
            Canvas c(kW, kH);
            GraphicsPath path(mode);
            path.AddLines(points.data(), n);
            path.CloseFigure();
            c.g->SetClip(clip);
            ASSERT_EQ(c.g->FillPath(brush, &path), Ok);
            c.g->Flush();

            Canvas plain(kW, kH);
            plain.g->Flush();
            QImage& expected = *plain.bmp.Surface();
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                p.setClipRect(QRect(clip.X, clip.Y, clip.Width, clip.Height));
                p.fillPath(path.Path(), brush->ToQBrush(QTransform()));
            }
            EXPECT_EQ(*c.bmp.Surface(), expected);
        }
    }
}
