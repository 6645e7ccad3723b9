// Pixel arithmetic, blends of one raster onto another, keyed copies, tiles
// and the GDI helpers of the same family.

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include "platform/gfx/testing/dc_fixture.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/testing/dib_util.h"

using dibtest::At;
using dibtest::Make;

TEST(ZuDibPixel, Arithmetic)
{
    // A white source must leave the destination alone at every factor, including the extremes 0
    // and 255.
    for (int f : {0, 1, 128, 254, 255}) EXPECT_EQ(ZuDib::MultiplyBlend(200, 255, f), 200) << f;
    EXPECT_EQ(ZuDib::MultiplyBlend(200, 0, 255), 0);
    EXPECT_EQ(ZuDib::MultiplyBlend(200, 0, 0), 200);
    EXPECT_EQ(ZuDib::MultiplyBlend(200, 128, 255), 200 * 128 / 255);
    // 255 * 128 / 255 divides evenly, so this checks the mix without any effect of truncation.
    EXPECT_EQ(ZuDib::MixBlend(0, 255, 128), 128);
    EXPECT_EQ(ZuDib::MixBlend(100, 200, 0), 100);
    EXPECT_EQ(ZuDib::MixBlend(100, 200, 255), 200);
    // The quotient is 300, so this exercises the cap; the next line exercises truncation just
    // below one whole unit.
    EXPECT_EQ(ZuDib::Div255(255 * 300), 255);
    EXPECT_EQ(ZuDib::Div255(254), 0);

    const ZuDib::KeyWord exact = ZuDib::DecodeKey(0x80FFFFFFu);
    EXPECT_TRUE(exact.on);
    EXPECT_EQ(exact.colour, 0xFFFFFFu);
    EXPECT_EQ(exact.tolerance, 0);
    const ZuDib::KeyWord tol = ZuDib::DecodeKey(0xC5FFFFFFu);  // bits 31, 30 and 5 in 24-29
    EXPECT_EQ(tol.tolerance, 50);
    EXPECT_EQ(ZuDib::DecodeKey(0x85FFFFFFu).tolerance, 0);  // bit 30 clear: no tolerance
    // The largest tolerance a key word can carry: all six bits set, 63 * 10.
    EXPECT_EQ(ZuDib::DecodeKey(0xFFFFFFFFu).tolerance, 630);
    EXPECT_FALSE(ZuDib::DecodeKey(0x00FFFFFFu).on);

    // 3·|Δblue| + 3·|Δred| + 4·|Δgreen| ≤ 50
    EXPECT_TRUE(ZuDib::ColourNear(RGB(255, 245, 255), 0xFFFFFF, 50));   // 40
    EXPECT_TRUE(ZuDib::ColourNear(RGB(250, 250, 255), 0xFFFFFF, 50));   // 15 + 20 = 35
    EXPECT_FALSE(ZuDib::ColourNear(RGB(255, 242, 255), 0xFFFFFF, 50));  // 52
    EXPECT_FALSE(ZuDib::ColourNear(RGB(238, 255, 255), 0xFFFFFF, 50));  // 51

    // Opacity 0 stands for opaque, as 255 does. Other values, such as 7 below, pass through
    // unchanged.
    for (int op : {0, 255}) EXPECT_EQ(ZuDib::EffectiveOpacity(op), 255);
    EXPECT_EQ(ZuDib::EffectiveOpacity(7), 7);
}

// 32-bit on 32-bit without multiply is straight-alpha "over": compared with
// Qt's own SourceOver on non-premultiplied ARGB32 images.
TEST(ZuDibBlend, ThirtyTwoOnThirtyTwoIsOver)
{
    // With 16 steps of 17, source alpha runs from 0 to 255 across and destination alpha from 0 to
    // 255 down. Each of the 16 source levels thus meets each destination level, including fully
    // clear and fully opaque ones.
    const int n = 16;
    auto srcVal = [](int x, int y) {
        return static_cast<uint32_t>((x * 17) << 24 | (y * 15) << 16 | (x * y % 256) << 8 | (255 - x * 9));
    };
    auto dstVal = [](int x, int y) {
        return static_cast<uint32_t>((y * 17) << 24 | (x * 11) << 16 | (200 - y) << 8 | (x * 5));
    };
    for (int opacity : {255, 128}) {
        // Both rasters are rebuilt for each opacity, because BlendOnto writes its result into the
        // destination.
        ZuDibPtr src = Make(n, n, 32, srcVal);
        ZuDibPtr dst = Make(n, n, 32, dstVal);
        ASSERT_EQ(ZuDib::BlendOnto(dst.get(), nullptr, 0, 0, n, n, src.get(), nullptr, 0, 0, 0, opacity, 0),
                  1);

        // Format_ARGB32 holds straight alpha, so the same pixel words can feed both
        // implementations.
        QImage qs(n, n, QImage::Format_ARGB32), qd(n, n, QImage::Format_ARGB32);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                qs.setPixel(x, y, srcVal(x, y));
                qd.setPixel(x, y, dstVal(x, y));
            }
        QPainter p(&qd);
        // Qt takes opacity as a fraction from 0 to 1, so the byte is scaled by 255. SourceOver is
        // the painter's default mode and needs no call.
        p.setOpacity(opacity / 255.0);
        p.drawImage(0, 0, qs);
        // Painting is finished before the pixels of qd are read back.
        p.end();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const uint32_t ours = At(dst.get(), x, y);
                const QRgb qt = qd.pixel(x, y);
                ASSERT_NEAR(static_cast<int>(ours >> 24), qAlpha(qt), 2) << x << "," << y;
                // A fully clear pixel has no meaningful colour to compare, and the tolerance below
                // would divide by zero.
                if (qAlpha(qt) == 0) continue;
                // Qt composes premultiplied 8-bit values: its colour is good
                // to about 255 / alpha.
                const int tol = 2 + 255 / qAlpha(qt);
                ASSERT_NEAR(static_cast<int>((ours >> 16) & 0xFF), qRed(qt), tol)
                    << x << "," << y << " op " << opacity;
                ASSERT_NEAR(static_cast<int>((ours >> 8) & 0xFF), qGreen(qt), tol) << x << "," << y;
                ASSERT_NEAR(static_cast<int>(ours & 0xFF), qBlue(qt), tol) << x << "," << y;
            }
    }
    // Alpha 128 over a clear pixel keeps its colour (not darkened to s·128/255).
    ZuDibPtr s = Make(1, 1, 32, [](int, int) { return 0x80C86432u; });
    // With a clear destination the result alpha is 128 and red becomes 200 * 128 / 128 = 200, so
    // the source word must come back bit for bit.
    ZuDibPtr d = Make(1, 1, 32, [](int, int) { return 0x00000000u; });
    ZuDib::BlendOnto(d.get(), nullptr, 0, 0, 1, 1, s.get(), nullptr, 0, 0, 0, 255, 0);
    EXPECT_EQ(At(d.get(), 0, 0), 0x80C86432u);
}

TEST(ZuDibBlend, TwentyFourBitsKeysOpacityAndMultiply)
{
    // Source: white, a near-white and a colour; destination grey.
    ZuDibPtr src = Make(3, 1, 24, [](int x, int) {
        // The near-white differs from white by 10 in green only, a distance of 4 * 10 = 40:
        // outside an exact key but within a tolerance of 50.
        return x == 0 ? 0xFFFFFFu : x == 1 ? 0xFFF5FFu : 0x204080u;
    });
    // One row of the table: the arguments that vary and the expected pixel for each of the three
    // source columns.
    struct Case {
        uint32_t key;
        int opacity, mode;
        uint32_t expect[3];
    };
    // Expected values follow the truncating formulas over grey 100 (0x64). Mixing white at 128
    // gives (127 * 100 + 255 * 128) / 255 = 177, or 0xB1. Multiplying by green 0xF5 gives 100 *
    // 245 / 255 = 96, or 0x60. A change from truncation to rounding would alter some of these
    // numbers.
    const Case cases[] = {
        {0, 255, 0, {0xFFFFFF, 0xFFF5FF, 0x204080}},
        {0, 0, 0, {0xFFFFFF, 0xFFF5FF, 0x204080}},             // opacity 0 is opaque
        {0x80FFFFFF, 255, 0, {0x646464, 0xFFF5FF, 0x204080}},  // white exactly left out
        {0xC5FFFFFF, 255, 0, {0x646464, 0x646464, 0x204080}},  // and near-white within 50
        {0, 128, 0, {0xB1B1B1, 0xB1ACB1, 0x415172}},           // mix at 128
        {0, 255, 1, {0x646464, 0x646064, 0x0C1932}},           // multiply
    };
    for (const Case& c : cases) {
        // Each case starts from fresh grey, so no result carries over into the next.
        ZuDibPtr dst = Make(3, 1, 24, [](int, int) { return 0x646464u; });
        ASSERT_EQ(ZuDib::BlendOnto(dst.get(), nullptr, 0, 0, 3, 1, src.get(), nullptr, 0, 0, c.key, c.opacity,
                                   c.mode),
                  1);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(dst.get(), x, 0), c.expect[x])
                << std::hex << c.key << " op " << c.opacity << " x " << x;
    }
}

TEST(ZuDibBlend, PaletteSourceClippingAndFailures)
{
    // Each pixel holds its own palette index, 0 to 15, so a wrong row or column shows up as a
    // wrong table entry.
    ZuDibPtr src = Make(4, 4, 8, [](int x, int y) { return static_cast<uint32_t>(x + 4 * y); });
    ZuDibPtr dst = Make(4, 4, 24, [](int, int) { return 0u; });
    // Positions count rows from the top; the source starts one left and one above.
    ASSERT_EQ(ZuDib::BlendOnto(dst.get(), nullptr, -1, 2, 4, 4, src.get(), nullptr, 0, 0, 0, 255, 0), 1);
    const RGBQUAD* t = ZuDib::Colors(src.get());
    const RGBQUAD e = t[1];  // source (1, 0) lands on destination (0, 2)
    // Packs the palette entry as 0xRRGGBB, the layout in which At returns a pixel.
    EXPECT_EQ(At(dst.get(), 0, 2), static_cast<uint32_t>(e.rgbBlue | e.rgbGreen << 8 | e.rgbRed << 16));
    // The blend starts at row 2, so the row above it must stay black.
    EXPECT_EQ(At(dst.get(), 0, 1), 0u);
    const RGBQUAD f = t[7];  // source (3, 1) on destination (2, 3)
    EXPECT_EQ(At(dst.get(), 2, 3), static_cast<uint32_t>(f.rgbBlue | f.rgbGreen << 8 | f.rgbRed << 16));
    EXPECT_EQ(At(dst.get(), 3, 3), 0u);  // past the source's right edge

    // A palette source is converted, but a palette destination is refused. The next two lines
    // cover an empty width and a missing destination header.
    ZuDibPtr d8 = Make(4, 4, 8, [](int, int) { return 0u; });
    EXPECT_EQ(ZuDib::BlendOnto(d8.get(), nullptr, 0, 0, 4, 4, src.get(), nullptr, 0, 0, 0, 255, 0), 0);
    EXPECT_EQ(ZuDib::BlendOnto(dst.get(), nullptr, 0, 0, 0, 4, src.get(), nullptr, 0, 0, 0, 255, 0), 0);
    EXPECT_EQ(ZuDib::BlendOnto(nullptr, nullptr, 0, 0, 4, 4, src.get(), nullptr, 0, 0, 0, 255, 0), 0);
    // Entirely outside: nothing to do, still a success.
    EXPECT_EQ(ZuDib::BlendOnto(dst.get(), nullptr, 10, 10, 4, 4, src.get(), nullptr, 0, 0, 0, 255, 0), 1);
}

TEST(ZuDibBlend, Pixels32)
{
    // The left column is half-transparent red and the right one opaque blue, so the colour that
    // arrives tells which source column was used.
    ZuDibPtr s = Make(2, 2, 32, [](int x, int) { return x ? 0xFF0000FFu : 0x80FF0000u; });
    ZuDibPtr d = Make(3, 3, 32, [](int, int) { return 0xFF000000u; });
    // The fourth field is the row length in bytes: 2 pixels of 4 bytes make 8 here, and 3 make 12
    // below.
    BITMAP sb{0, 2, 2, 8, 1, 32, ZuDib::Bits(s.get())};
    BITMAP db{0, 3, 3, 12, 1, 32, ZuDib::Bits(d.get())};
    // Destination starts one column left of the bitmap: the source start moves.
    ASSERT_EQ(ZuDib::BlendPixels32(db, -1, 1, 2, 2, sb, 0, 0, 255), 1);
    EXPECT_EQ(At(d.get(), 0, 1), 0xFF0000FFu);  // source (1, 0), opaque blue
    // Clipping shortened the width from 2 to 1, so only column 0 is written.
    EXPECT_EQ(At(d.get(), 1, 1), 0xFF000000u);  // untouched
    EXPECT_EQ(At(d.get(), 0, 0), 0xFF000000u);
    // Half-transparent red over black at opacity 0 (= opaque).
    ASSERT_EQ(ZuDib::BlendPixels32(db, 2, 0, 1, 1, sb, 0, 0, 0), 1);
    // Red is (255 * 128 + 127) / 255 = 128, or 0x80, and alpha is 128 + 127 = 255: the destination
    // stays opaque.
    EXPECT_EQ(At(d.get(), 2, 0), 0xFF800000u);
    // The start lies on the right edge, so no width remains and the call returns 0, where
    // BlendOnto would report 1. The next line does the same with the source start.
    EXPECT_EQ(ZuDib::BlendPixels32(db, 3, 0, 1, 1, sb, 0, 0, 255), 0);
    EXPECT_EQ(ZuDib::BlendPixels32(db, 0, 0, 1, 1, sb, 2, 0, 255), 0);
}

namespace {

// A 32-bit DIB section filled by a function of (x, y from the top).
HBITMAP MakeSection(int w, int h, uint32_t (*fn)(int, int))
{
    void* bits = nullptr;
    HBITMAP b = ZuDib::CreateSection(nullptr, w, h, 32, nullptr, &bits);
    auto* p = static_cast<uint32_t*>(bits);
    // The section is stored bottom-up, so row y from the top goes to memory row h - 1 - y. Rows of
    // 32-bit pixels need no padding, which makes w the full stride.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[(h - 1 - y) * w + x] = fn(x, y);
    // The caller owns the bitmap and has to delete it, after taking it out of any context.
    return b;
}

}  // namespace

TEST(ZuDibKeyed, KeyedBltLeavesTheKeyOut)
{
    // Odd columns are white, the key colour, and even ones red.
    HBITMAP bmp = MakeSection(4, 1, [](int x, int) { return x & 1 ? 0xFFFFFFFFu : 0xFFFF0000u; });
    DibCanvas c(4, 1, 24);
    // A black background tells a skipped white pixel from a drawn one.
    c.dc->PatBlt(0, 0, 4, 1, BLACKNESS);
    // Width and height are 0 here, and the bitmap must still be drawn: column 0 has to turn red.
    EXPECT_EQ(ZuDib::KeyedBlt(c.dc.get(), bmp, 0, 0, 0, 0, 0x80FFFFFFu), 1);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(1, 0), 0u);
    // Key word 0 has bit 31 clear, so white is now copied like any other colour.
    EXPECT_EQ(ZuDib::KeyedBlt(c.dc.get(), bmp, 0, 0, 4, 1, 0), 1);
    EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(ZuDib::KeyedBlt(c.dc.get(), nullptr, 0, 0, 4, 1, 0), 0);
    DeleteObject(bmp);
}

TEST(ZuDibKeyed, TilesOfAtMost2048)
{
    // 5000 columns need three tiles. 5000 / 3 truncates to 1666, and the last tile takes the
    // remainder: 5000 - 3332 = 1668.
    auto tiles = ZuDib::PlanTiles(5000, 1000, 5000, 1000);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].sw, 1666);
    EXPECT_EQ(tiles[1].sw, 1666);
    EXPECT_EQ(tiles[2].sw, 1668);
    EXPECT_EQ(tiles[2].sx, 3332);
    // 2048 still fits one tile, while 2049 is split in two, and only along the side that exceeds
    // the limit.
    EXPECT_EQ(ZuDib::PlanTiles(2048, 2049, 2048, 2049).size(), 2u);

    // A 5000 × 8 bitmap: a colour per column band drawn in three tiles.
    HBITMAP bmp =
        MakeSection(5000, 8, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x % 251); });
    DibCanvas c(5000, 8, 24);
    EXPECT_EQ(ZuDib::DrawBitmapTiled(c.dc.get(), bmp, 0, 0, 5000, 8, 0), 1);
    // The columns sit on both sides of the tile borders at 1666 and 3332. Because 1666 % 251 is
    // 160, a second tile that wrongly restarted at source column 0 would show a different colour.
    for (int x : {0, 1665, 1666, 3331, 3332, 4999}) EXPECT_EQ(c.At(x, 7), RGB(0, 0, x % 251)) << x;
    EXPECT_EQ(ZuDib::DrawBitmapTiled(c.dc.get(), nullptr, 0, 0, 5000, 8, 0), 0);

    // Stretched tiles from a source context: 2500 × 4 doubled.
    CDC src;
    src.CreateCompatibleDC(nullptr);
    HBITMAP half =
        MakeSection(2500, 4, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x % 200); });
    HBITMAP old = src.SelectObject(half);
    EXPECT_EQ(ZuDib::DrawBitmapTiledStretch(c.dc.get(), 0, 0, 5000, 8, &src, 0, 0, 2500, 4, 0), 1);
    // Each source column covers two device columns, hence x / 2. The samples reach into all three
    // thirds of the width.
    for (int x : {0, 1667, 3333, 4998}) EXPECT_EQ(c.At(x, 3), RGB(0, 0, (x / 2) % 200)) << x;
    // The context gets its former bitmap back before the section is deleted.
    src.SelectObject(old);
    DeleteObject(half);
    DeleteObject(bmp);
}

TEST(ZuDibBlend, AlphaBlendDC)
{
    DibCanvas dst(4, 4, 32);
    dst.dc->PatBlt(0, 0, 4, 4, BLACKNESS);
    CDC src;
    src.CreateCompatibleDC(nullptr);
    // Straight alpha 128 white in the left half, opaque white in the right.
    HBITMAP bmp = MakeSection(4, 4, [](int x, int) { return x < 2 ? 0x80FFFFFFu : 0xFFFFFFFFu; });
    HBITMAP old = src.SelectObject(bmp);
    // The 32-bit source and the per-pixel flag select the in-memory blend. White at alpha 128 over
    // black gives (255 * 128 + 127) / 255 = 128, and the opaque half gives 255.
    EXPECT_EQ(ZuDib::AlphaBlendDC(dst.dc.get(), 0, 0, 4, 4, &src, 0, 0, 255, true), 1);
    EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(dst.At(3, 0), RGB(255, 255, 255));

    // A constant opacity without per-pixel alpha.
    dst.dc->PatBlt(0, 0, 4, 4, BLACKNESS);
    // Without the per-pixel flag the source's fourth byte plays no part, so both halves must come
    // out at the same level, 255 * 64 / 255 = 64. One level of slack allows for the device's
    // rounding.
    EXPECT_EQ(ZuDib::AlphaBlendDC(dst.dc.get(), 0, 0, 4, 4, &src, 0, 0, 64, false), 1);
    EXPECT_NEAR(GetRValue(dst.At(0, 0)), 64, 1);
    EXPECT_NEAR(GetRValue(dst.At(3, 3)), 64, 1);
    src.SelectObject(old);
    DeleteObject(bmp);
    // A missing source context is rejected before anything is drawn.
    EXPECT_EQ(ZuDib::AlphaBlendDC(dst.dc.get(), 0, 0, 4, 4, nullptr, 0, 0, 64, false), 0);
}

TEST(ZuDibGdi, FaceFillAndOffsetLines)
{
    ZuSys::InitSystemInfo();
    DibCanvas c(40, 40, 24);
    // Pixel (4, 4) must be filled and (5, 5) must not, so the right and bottom limits are
    // exclusive.
    EXPECT_EQ(ZuDib::FillFace(c.dc.get(), 0, 0, 5, 5), 1);
    EXPECT_EQ(c.At(4, 4), RGB(240, 240, 240));  // a Windows 10 desktop's face colour
    EXPECT_EQ(c.At(5, 5), RGB(255, 255, 255));

    PointArray sq;
    // A square of side 20, walked clockwise as seen on a screen whose y grows downwards. The sign
    // of the area carries this direction, hence -400 and not 400.
    for (POINT p : {POINT{10, 10}, POINT{30, 10}, POINT{30, 30}, POINT{10, 30}}) sq.Add(p);
    EXPECT_DOUBLE_EQ(ZuDib::SignedArea(sq), -400.0);
    PointArray two;
    two.Add(POINT{0, 0});
    two.Add(POINT{1, 1});
    // Two points enclose nothing, so the area is exactly 0.
    EXPECT_EQ(ZuDib::SignedArea(two), 0.0);

    const POINT line[] = {{5, 20}, {35, 20}};
    // Flags 3: both sides, not the line itself; flags 0: nothing.
    DibCanvas both(40, 40, 24);
    // With an offset of 4 from the line at y = 20, the two sides fall at y = 16 and y = 24, while
    // the line's own row stays white.
    ZuDib::PolylineOffsetSides(both.dc.get(), line, 2, 4, 3);
    EXPECT_EQ(both.At(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(both.At(20, 16), 0u);
    EXPECT_EQ(both.At(20, 24), 0u);
    DibCanvas none(40, 40, 24);
    ZuDib::PolylineOffsetSides(none.dc.get(), line, 2, 4, 0);
    EXPECT_EQ(none.Count(0), 0);

    DibCanvas one(40, 40, 24);
    ZuDib::PolylineOffset(one.dc.get(), line, 2, 4);
    EXPECT_EQ(one.At(20, 20), RGB(255, 255, 255));
    // Counts drawn pixels instead of probing a row, so the test does not depend on which side the
    // offset line falls.
    EXPECT_GT(one.Count(0), 20);
    DibCanvas plain(40, 40, 24);
    // Offset 0 draws the line in its own place, so (20, 20) is black here, unlike in the cases
    // above.
    ZuDib::PolylineOffset(plain.dc.get(), line, 2, 0);
    EXPECT_EQ(plain.At(20, 20), 0u);
}
