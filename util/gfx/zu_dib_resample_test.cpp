// Packed-DIB layout, resampled copies, conversion to 24 bits and stretched
// drawing. Layout is checked by Qt's BMP reader, not by our own decoder.

#include <gtest/gtest.h>

#include "platform/gfx/testing/dc_fixture.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/testing/dib_util.h"

using dibtest::At;
using dibtest::Make;
using dibtest::ViaBmp;

namespace {

uint32_t Pattern(int x, int y) { return static_cast<uint32_t>((x * 7 + y * 13) ^ (x * y)); }
uint32_t Colour(int x, int y) { return (x * 40 % 256) << 16 | (y * 30 % 256) << 8 | ((x + y) * 9 % 256); }

}  // namespace

TEST(ZuDibLayout, HeaderValidation)
{
    struct Case {
        int w, h, bpp, clr;
        DWORD comp;
        bool ok;
    };
    const Case cases[] = {
        {1, 1, 1, 2, BI_RGB, true},
        {5, 3, 4, 16, BI_RGB, true},
        {7, 2, 8, 256, BI_RGB, true},
        {3, 3, 24, 0, BI_RGB, true},
        {3, 3, 32, 0, BI_RGB, true},
        {3, 3, 16, 0, BI_RGB, true},
        {0, 3, 24, 0, BI_RGB, false},
        {3, 0, 24, 0, BI_RGB, false},
        {3, -3, 24, 0, BI_RGB, false},
        {3, 3, 2, 4, BI_RGB, false},
        {3, 3, 8, 257, BI_RGB, false},
        {3, 3, 8, 0, BI_RGB, false},
        {3, 3, 24, 1, BI_RGB, false},
        {3, 3, 24, 0, BI_RLE8, false},
        {1 << 20, 1 << 20, 32, 0, BI_RGB, false},  // 4 TB of pixels, refused before any allocation
        {(1 << 20) + 1, 1, 1, 2, BI_RGB, false},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h;
        h.biWidth = c.w;
        h.biHeight = c.h;
        h.biBitCount = static_cast<WORD>(c.bpp);
        h.biClrUsed = static_cast<DWORD>(c.clr);
        h.biCompression = c.comp;
        EXPECT_EQ(ZuDib::IsValidHeader(&h), c.ok) << c.w << "x" << c.h << "x" << c.bpp;
        if (c.comp == BI_RGB) {
            EXPECT_EQ(ZuDib::Alloc(c.w, c.h, c.bpp, c.clr) != nullptr, c.ok);
        }
    }
    ZuDibPtr d = ZuDib::Alloc(5, 3, 4, 16);
    EXPECT_EQ(ZuDib::RowBytes(d.get()), 4);
    EXPECT_EQ(ZuDib::Bits(d.get()) - reinterpret_cast<uint8_t*>(d.get()), 40 + 64);
    EXPECT_EQ(ZuDib::TotalBytes(d.get()), 40 + 64 + 12);
    EXPECT_EQ(ZuDib::Bits(static_cast<BITMAPINFOHEADER*>(nullptr)), nullptr);
}

// Every depth, odd widths: the copy decoded by Qt's BMP reader shows, at each
// pixel, the source pixel the nearest-neighbour rule picks.
TEST(ZuDibResample, ExtractScaledMatchesNearestNeighbourAtEveryDepth)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        const int sw = 13, sh = 9;
        ZuDibPtr src = Make(sw, sh, bpp, [bpp](int x, int y) {
            return bpp <= 8 ? Pattern(x, y) % (1u << bpp) : Colour(x, y);
        });
        ASSERT_TRUE(src);
        const QImage s = ViaBmp(src.get());
        ASSERT_FALSE(s.isNull()) << bpp;
        struct Req {
            int ow, oh, sx, sy, w, h;
        } reqs[] = {{29, 7, 0, 0, 13, 9}, {5, 17, 2, 1, 9, 6}, {13, 9, 0, 0, 13, 9}};
        for (const Req& r : reqs) {
            ZuDibPtr out = ZuDib::ExtractScaled(r.ow, r.oh, r.sx, r.sy, r.w, r.h, src.get());
            ASSERT_TRUE(out);
            EXPECT_EQ(out->biBitCount, bpp);
            EXPECT_EQ(out->biSizeImage, static_cast<DWORD>(ZuDib::RowBytes(out.get()) * r.oh));
            const QImage o = ViaBmp(out.get());
            ASSERT_EQ(o.size(), QSize(r.ow, r.oh));
            for (int i = 0; i < r.oh; ++i) {
                // Row i of memory (from the bottom) takes source row sy + i·sh/oh.
                const int srcRowFromBottom = static_cast<int>(r.sy + static_cast<double>(r.h) / r.oh * i);
                for (int j = 0; j < r.ow; ++j) {
                    const int c = r.sx + r.w * j / r.ow;
                    EXPECT_EQ(o.pixel(j, r.oh - 1 - i), s.pixel(c, sh - 1 - srcRowFromBottom))
                        << "bpp " << bpp << " out " << j << "," << i;
                }
            }
        }
    }
}

// Parts of the source rectangle outside the image come out white: index 255,
// index 15, or the lighter colour of a two-colour table.
TEST(ZuDibResample, OutsideIsWhite)
{
    struct Case {
        int bpp;
        std::vector<RGBQUAD> table;
        uint32_t outside;
    };
    const Case cases[] = {
        {1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, 0},  // entry 1 darker: bit 0
        {1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, 1},
        {4, {}, 15},
        {8, {}, 255},
        {24, {}, 0xFFFFFF},
        {32, {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        ZuDibPtr src = Make(
            4, 4, c.bpp, [](int, int) { return 0u; }, c.table);
        // Two columns left of the image and two rows below it.
        ZuDibPtr out = ZuDib::ExtractScaled(6, 6, -2, -2, 6, 6, src.get());
        ASSERT_TRUE(out) << c.bpp;
        EXPECT_EQ(At(out.get(), 0, 0), c.outside) << c.bpp;  // left column
        EXPECT_EQ(At(out.get(), 5, 5), c.outside) << c.bpp;  // bottom row
        EXPECT_EQ(At(out.get(), 2, 3), 0u) << c.bpp;         // inside
    }
}

TEST(ZuDibResample, DoubleRectanglePastTheImageWidensTheCopy)
{
    ZuDibPtr src = Make(10, 10, 24, Colour);
    // The right half of the source rectangle lies outside: twice the width.
    ZuDibPtr out = ZuDib::ExtractScaledF(8, 8, 5.0, 0.0, 10.0, 10.0, src.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->biWidth, 16);
    EXPECT_EQ(out->biHeight, 8);
    EXPECT_EQ(At(out.get(), 15, 0), 0xFFFFFFu);
    // Column 1 of 16 over 10 source pixels starts at 5 + 10/16: source column 5.
    EXPECT_EQ(At(out.get(), 1, 7), At(src.get(), 5, 9));

    ZuDibPtr none = ZuDib::ExtractScaledF(8, 8, 12.0, 0.0, 10.0, 10.0, src.get());
    EXPECT_FALSE(none);
}

TEST(ZuDibResample, FailuresAndCaps)
{
    ZuDibPtr src = Make(100, 100, 8, Pattern);
    EXPECT_FALSE(ZuDib::ExtractScaled(0, 5, 0, 0, 10, 10, src.get()));
    EXPECT_FALSE(ZuDib::ExtractScaled(5, 5, 0, 0, 0, 10, src.get()));
    EXPECT_FALSE(ZuDib::ExtractScaled(5, 5, 0, 0, 10, 10, nullptr));
    EXPECT_FALSE(ZuDib::ExtractScaled(5, 5, 100, 0, 10, 10, src.get()));
    // 1 pixel of 1000 inside: asked at 10 wide, the inside part would be 0 wide.
    EXPECT_FALSE(ZuDib::ExtractScaled(10, 10, 99, 0, 1000, 10, src.get()));
    // Above the 128 MB cap of the double variant, under the 1 GB one of the integer one.
    EXPECT_FALSE(ZuDib::ExtractScaledF(12000, 12000, 0, 0, 100, 100, src.get()));

    int w = 20000, h = 20000;
    ZuDib::LimitEnlargement(w, h, 100, 100);
    EXPECT_EQ(w, 2500);
    EXPECT_EQ(h, 2500);
    ZuDibPtr big = ZuDib::ExtractScaledLimited(20000, 20000, 0, 0, 100, 100, src.get());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->biWidth, 2500);
    w = 5000, h = 100;  // only one side more than doubled: no halving
    ZuDib::LimitEnlargement(w, h, 100, 100);
    EXPECT_EQ(w, 5000);
}

TEST(ZuDibLayout, To24BitAtEveryDepth)
{
    ZuDibPtr p1 = Make(3, 1, 1, [](int x, int) { return x & 1u; }, {{10, 20, 30, 0}, {40, 50, 60, 0}});
    ZuDibPtr t1 = ZuDib::To24Bit(p1.get(), 0);
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->biBitCount, 24);
    EXPECT_EQ(t1->biClrUsed, 0u);
    EXPECT_EQ(At(t1.get(), 0, 0), 0x1E140Au);
    EXPECT_EQ(At(t1.get(), 1, 0), 0x3C3228u);

    // 5-5-5 pixels are converted, not left unfilled.
    ZuDibPtr p16 = Make(2, 1, 16, [](int x, int) { return x ? 0xFF0000u : 0x0000FFu; });
    ZuDibPtr t16 = ZuDib::To24Bit(p16.get(), 0);
    ASSERT_TRUE(t16);
    EXPECT_EQ(At(t16.get(), 0, 0), 0x0000FFu);
    EXPECT_EQ(At(t16.get(), 1, 0), 0xFF0000u);

    // 32 bits: dropped alpha, or composed over the background with bit 31.
    ZuDibPtr p32 = Make(1, 1, 32, [](int, int) { return 0x80FF0000u; });
    EXPECT_EQ(At(ZuDib::To24Bit(p32.get(), 0).get(), 0, 0), 0xFF0000u);
    // Over blue (COLORREF 0xFF0000): red 255·128/255 = 128, blue 255·127/255 = 127.
    EXPECT_EQ(At(ZuDib::To24Bit(p32.get(), 0x80FF0000u).get(), 0, 0), 0x80007Fu);

    // Qt agrees on the layout of the 24-bit result of a palette image.
    ZuDibPtr p8 = Make(7, 5, 8, Pattern);
    ZuDibPtr t8 = ZuDib::To24Bit(p8.get(), 0);
    EXPECT_EQ(ViaBmp(t8.get()), ViaBmp(p8.get()));
}

TEST(ZuDibLayout, PaletteAndSection)
{
    ZuDibPtr d24 = Make(2, 2, 24, Colour);
    EXPECT_EQ(ZuDib::CreatePalette(d24.get()), nullptr);
    ZuDibPtr d8 = Make(2, 2, 8, Pattern, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
    HPALETTE pal = ZuDib::CreatePalette(d8.get());
    ASSERT_NE(pal, nullptr);
    PALETTEENTRY e[3];
    EXPECT_EQ(GetPaletteEntries(pal, 0, 3, e), 3u);
    EXPECT_EQ(e[2].peRed, 9);
    EXPECT_EQ(e[2].peBlue, 7);
    DeleteObject(pal);

    struct {
        int asked, made;
    } depths[] = {{1, 1}, {4, 24}, {16, 24}, {24, 24}, {32, 32}};
    for (auto d : depths) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[1];
        } info;
        void* bits = nullptr;
        HBITMAP s = ZuDib::CreateSection(nullptr, 3, 2, d.asked, reinterpret_cast<BITMAPINFO*>(&info), &bits);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(info.h.biBitCount, d.made);
        EXPECT_NE(bits, nullptr);
        DeleteObject(s);
    }
}

TEST(ZuDibStretch, StripPlan)
{
    // 3000 × 100 at 24 bits on a screen: the 64,000-bit rule gives 2, the
    // 1200-pixel limit 3.
    auto s = ZuDib::PlanStrips(false, false, 24, 0, 0, 3000, 100, 0, 3000);
    ASSERT_EQ(s.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].dx, 1000 * i);
        EXPECT_EQ(s[i].dw, 1000);
        EXPECT_EQ(s[i].sw, 1000);
    }
    EXPECT_EQ(ZuDib::PlanStrips(true, false, 24, 0, 0, 3000, 100, 0, 3000).size(), 2u);
    // Above and left of the device the limit is 1000 pixels.
    EXPECT_EQ(ZuDib::PlanStrips(false, false, 8, -5, -5, 1100, 10, 0, 1100).size(), 2u);
    EXPECT_EQ(ZuDib::PlanStrips(false, false, 8, 0, -5, 1100, 10, 0, 1100).size(), 1u);
    // Windows 9x: 16,000 bits, source width counted too.
    EXPECT_EQ(ZuDib::PlanStrips(true, true, 32, 0, 0, 100, 10, 0, 1000).size(), 3u);
    // Remainders go to the last strip.
    s = ZuDib::PlanStrips(true, false, 32, 10, 0, 4001, 10, 5, 2001);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2].dx, 10 + 2 * 1333);
    EXPECT_EQ(s[2].dw, 4001 - 2 * 1333);
    EXPECT_EQ(s[2].sx, 5 + 2 * 667);
    EXPECT_EQ(s[2].sw, 2001 - 2 * 667);
}

TEST(ZuDibStretch, DrawsEnlargedAndShrunk)
{
    // A 4 × 4 checkerboard of 25-pixel squares, 100 × 100.
    ZuDibPtr src = Make(100, 100, 24, [](int x, int y) { return ((x / 25 + y / 25) & 1) ? 0u : 0xFFFFFFu; });
    DibCanvas big(400, 400, 24);
    EXPECT_GT(
        ZuDib::StretchDraw(big.dc.get(), 0, 0, 400, 400, 0, 0, 100, 100, nullptr, src.get(), DIB_RGB_COLORS),
        0);
    EXPECT_EQ(big.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(big.At(150, 10), 0u);
    EXPECT_EQ(big.At(399, 399), RGB(255, 255, 255));
    EXPECT_EQ(big.Count(0), 200 * 400);

    // Shrunk: the result is exactly the nearest-neighbour copy.
    DibCanvas small(50, 50, 24);
    EXPECT_GT(
        ZuDib::StretchDraw(small.dc.get(), 0, 0, 50, 50, 0, 0, 100, 100, nullptr, src.get(), DIB_RGB_COLORS),
        0);
    ZuDibPtr nn = ZuDib::ExtractScaled(50, 50, 0, 0, 100, 100, src.get());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(small.At(x, y), At(nn.get(), x, y) == 0 ? 0u : RGB(255, 255, 255)) << x << "," << y;

    // A part: source y counts from the bottom row.
    DibCanvas part(25, 25, 24);
    ZuDib::StretchDrawF(part.dc.get(), 0, 0, 25, 25, 0.0, 0.0, 25.0, 25.0, nullptr, src.get(),
                        DIB_RGB_COLORS);
    EXPECT_EQ(part.Count(0), 25 * 25);  // bottom-left square: black

    EXPECT_EQ(
        ZuDib::StretchDraw(part.dc.get(), 0, 0, 0, 25, 0, 0, 10, 10, nullptr, src.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(
        ZuDib::StretchDrawF(part.dc.get(), 0, 0, 25, 25, 0, 0, 0, 10, nullptr, src.get(), DIB_RGB_COLORS), 0);
}

TEST(ZuDibStretch, DrawCentered)
{
    ZuDibPtr src = Make(4, 2, 24, [](int, int) { return 0x0000FFu; });
    DibCanvas c(10, 10, 24);
    EXPECT_EQ(ZuDib::DrawCentered(c.dc.get(), RECT{0, 0, 10, 10}, src.get()), 1);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 3);
    EXPECT_EQ(ink.top, 4);
    EXPECT_EQ(ink.right, 6);
    EXPECT_EQ(ink.bottom, 5);
    EXPECT_EQ(c.At(3, 4), RGB(0, 0, 255));
    EXPECT_EQ(c.dc->GetStretchBltMode(), BLACKONWHITE);
    EXPECT_EQ(ZuDib::DrawCentered(c.dc.get(), RECT{0, 0, 0, 10}, src.get()), 0);
    EXPECT_EQ(ZuDib::DrawCentered(c.dc.get(), RECT{0, 0, 10, 10}, nullptr), 0);
}
