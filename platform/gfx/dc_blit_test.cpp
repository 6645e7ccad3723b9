// Block transfers: raster operations against their bit formulas, colour
// conversions between monochrome and colour, masks, stretching, DIB sources
// and alpha blending.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include <QtGui/QImage>

#include "platform/gfx/testing/dc_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = 0;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

void Fill(CDC* dc, int w, int h, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    const RECT r{0, 0, w, h};
    dc->FillRect(r, b);
    DeleteObject(b);
}

int Channel(COLORREF c, int i) { return (c >> (8 * i)) & 0xFF; }

}  // namespace

TEST(DcBlit, RasterOperationsFollowTheirFormulas)
{
    const COLORREF S = RGB(0xCC, 0xF0, 0x00), D = RGB(0xAA, 0x55, 0x0F), P = RGB(0x33, 0x99, 0xF0);
    struct Case {
        DWORD rop;
        std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f;  // (p, s, d)
    };
    const Case cases[] = {
        {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
        {0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((d ^ p) & s) ^ p; }},
    };
    DibCanvas src(8, 8);
    Fill(src.dc.get(), 8, 8, S);
    for (const Case& k : cases) {
        DibCanvas dst(8, 8);
        Fill(dst.dc.get(), 8, 8, D);
        HBRUSH b = CreateSolidBrush(P);
        HGDIOBJ old = dst.dc->SelectObject(b);
        ASSERT_TRUE(dst.dc->BitBlt(2, 2, 4, 4, src.dc.get(), 0, 0, k.rop)) << std::hex << k.rop;
        dst.dc->SelectObject(old);
        DeleteObject(b);
        EXPECT_EQ(dst.At(3, 3), k.f(P, S, D) & 0xFFFFFF) << std::hex << k.rop;
        EXPECT_EQ(dst.At(1, 1), D) << "outside the rectangle";
        EXPECT_EQ(dst.At(6, 6), D) << "right and bottom edges excluded";
    }
}

TEST(DcBlit, MonochromeAndColourConvertThroughTheContextColours)
{
    // A 1-bit bitmap: 0 bits take the destination's text colour, 1 bits its
    // background colour.
    const uint8_t rows[2][2] = {{0xF0, 0}, {0x0F, 0}};  // rows padded to 2 bytes
    HBITMAP mono = CreateBitmap(8, 2, 1, 1, rows);
    auto mdc = CDC::CompatibleWith(nullptr);
    HBITMAP mOld = mdc->SelectObject(mono);
    DibCanvas c(8, 2);
    c.dc->SetTextColor(kRed);
    c.dc->SetBkColor(kBlue);
    c.dc->BitBlt(0, 0, 8, 2, mdc.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), kBlue);
    EXPECT_EQ(c.At(7, 0), kRed);
    EXPECT_EQ(c.At(0, 1), kRed);
    mdc->SelectObject(mOld);
    DeleteObject(mono);
}

TEST(DcBlit, KeyedCopyThroughTwoMasksAndMaskBlt)
{
    // The transparent-colour copy of the renderer: key pixels become 1 in a
    // monochrome mask, the inverted mask drives MaskBlt (source where 1,
    // destination kept where 0).
    DibCanvas img(6, 1);
    const COLORREF key = RGB(0, 255, 0);
    const COLORREF px[6] = {kRed, key, kBlue, key, kBlack, kRed};
    for (int x = 0; x < 6; ++x) img.dc->SetPixel(x, 0, px[x]);

    auto m1 = CDC::CompatibleWith(nullptr);
    auto m2 = CDC::CompatibleWith(nullptr);
    HBITMAP b1 = CreateBitmap(6, 1, 1, 1, nullptr), b2 = CreateBitmap(6, 1, 1, 1, nullptr);
    HBITMAP o1 = m1->SelectObject(b1), o2 = m2->SelectObject(b2);
    img.dc->SetBkColor(key);
    m1->BitBlt(0, 0, 6, 1, img.dc.get(), 0, 0, SRCCOPY);
    m2->BitBlt(0, 0, 6, 1, m1.get(), 0, 0, NOTSRCCOPY);
    EXPECT_EQ(m1->GetPixel(1, 0), kWhite);
    EXPECT_EQ(m1->GetPixel(0, 0), kBlack);

    DibCanvas dst(6, 1);
    Fill(dst.dc.get(), 6, 1, RGB(9, 9, 9));
    m1->SelectObject(o1);
    ASSERT_TRUE(dst.dc->MaskBlt(0, 0, 6, 1, img.dc.get(), 0, 0, b2, 0, 0, 0xAACC0020));
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.At(x, 0), px[x] == key ? RGB(9, 9, 9) : px[x]) << x;
    m2->SelectObject(o2);
    DeleteObject(b1);
    DeleteObject(b2);

    // The mask must be monochrome.
    HBITMAP colour = CreateCompatibleBitmap(dst.dc.get(), 6, 1);
    EXPECT_FALSE(dst.dc->MaskBlt(0, 0, 6, 1, img.dc.get(), 0, 0, colour, 0, 0, 0xAACC0020));
    DeleteObject(colour);
}

TEST(DcBlit, StretchNearestAndMirrored)
{
    DibCanvas src(2, 1);
    src.dc->SetPixel(0, 0, kRed);
    src.dc->SetPixel(1, 0, kBlue);
    DibCanvas c(8, 2);
    c.dc->SetStretchBltMode(COLORONCOLOR);
    ASSERT_TRUE(c.dc->StretchBlt(0, 0, 4, 1, src.dc.get(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(c.At(1, 0), kRed);
    EXPECT_EQ(c.At(2, 0), kBlue);
    // A negative destination width mirrors: the rectangle runs left from x.
    ASSERT_TRUE(c.dc->StretchBlt(8, 1, -4, 1, src.dc.get(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(c.At(4, 1), kBlue);
    EXPECT_EQ(c.At(7, 1), kRed);
}

TEST(DcBlit, ShrinkingKeepsThinLinesInTheirModes)
{
    // A 16 x 16 picture with one thin line each way, shrunk to 4 x 4: the
    // AND and OR modes keep the line, the colour mode samples past it.
    struct Case {
        int mode;
        COLORREF paper, ink;
        bool kept;
    };
    const Case cases[] = {
        {BLACKONWHITE, kWhite, kBlack, true},
        {WHITEONBLACK, kBlack, kWhite, true},
        {COLORONCOLOR, kWhite, kBlack, false},
    };
    for (const Case& k : cases) {
        DibCanvas src(16, 16);
        Fill(src.dc.get(), 16, 16, k.paper);
        for (int i = 0; i < 16; ++i) {
            src.dc->SetPixel(7, i, k.ink);
            src.dc->SetPixel(i, 11, k.ink);
        }
        DibCanvas c(8, 8);
        Fill(c.dc.get(), 8, 8, kRed);
        c.dc->SetStretchBltMode(k.mode);
        ASSERT_TRUE(c.dc->StretchBlt(0, 0, 4, 4, src.dc.get(), 0, 0, 16, 16, SRCCOPY));
        EXPECT_EQ(c.At(1, 0), k.kept ? k.ink : k.paper) << k.mode << ": column 7 lands in column 1";
        EXPECT_EQ(c.At(3, 2), k.kept ? k.ink : k.paper) << k.mode << ": row 11 lands in row 2";
        EXPECT_EQ(c.At(0, 0), k.paper) << k.mode;
        EXPECT_EQ(c.At(5, 5), kRed) << k.mode;
    }
}

TEST(DcBlit, StretchFarBeyondTheSurfaceMakesOnlyWhatShows)
{
    // A 2 x 2 bitmap stretched over 150 x 117,506,050 pixels (70 GB whole):
    // only the part on the 100 x 100 surface is made, and it shows the top
    // row, red then blue from x = 75 on (mirrored: from x = 25 leftwards).
    DibCanvas src(2, 2);
    src.dc->SetPixel(0, 0, kRed);
    src.dc->SetPixel(1, 0, kBlue);
    struct Case {
        int x, w;
        DWORD rop;
        int stretchMode;
        COLORREF left, right;  // at x = 0 and x = 99
    } const cases[] = {
        {0, 150, SRCCOPY, COLORONCOLOR, kRed, kBlue},
        {100, -150, SRCCOPY, COLORONCOLOR, kBlue, kRed},
        {0, 150, NOTSRCCOPY, COLORONCOLOR, RGB(0, 255, 255), RGB(255, 255, 0)},
        {0, 120, SRCCOPY, HALFTONE, kRed, kBlue},
    };
    for (const Case& k : cases) {
        DibCanvas c(100, 100);
        c.dc->SetStretchBltMode(k.stretchMode);
        ASSERT_TRUE(c.dc->StretchBlt(k.x, 0, k.w, 117506050, src.dc.get(), 0, 0, 2, 2, k.rop)) << k.rop;
        EXPECT_EQ(c.At(0, 0), k.left) << k.rop;
        EXPECT_EQ(c.At(0, 99), k.left) << k.rop;
        EXPECT_EQ(c.At(99, 99), k.right) << k.rop;
        if (k.stretchMode == HALFTONE) continue;  // smoothing blends the two at the edge
        const int edge = k.w > 0 ? 75 : 25;       // first pixel of the second colour from the left
        EXPECT_EQ(c.At(edge - 1, 50), k.left) << k.rop;
        EXPECT_EQ(c.At(edge, 50), k.right) << k.rop;
    }
}

TEST(DcBlit, TransferFarBeyondTheSurfaceMakesOnlyWhatShows)
{
    // 100,000 x 100,000 pixels (40 GB as a picture) from (-2, -2): only the
    // part on the surface is made. The 4 x 4 source is red with a blue
    // pixel at (2, 2), which lands on (0, 0); beyond the source nothing
    // changes. Through the mask only that pixel's bit is set.
    DibCanvas src(4, 4);
    Fill(src.dc.get(), 4, 4, kRed);
    src.dc->SetPixel(2, 2, kBlue);
    const uint8_t bits[8] = {0, 0, 0, 0, 0x20, 0, 0, 0};
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, bits);
    const COLORREF grey = RGB(9, 9, 9);
    for (const bool masked : {false, true}) {
        DibCanvas c(10, 10);
        Fill(c.dc.get(), 10, 10, grey);
        ASSERT_TRUE(masked ? c.dc->MaskBlt(-2, -2, 100000, 100000, src.dc.get(), 0, 0, mask, 0, 0, 0xAACC0020)
                           : c.dc->BitBlt(-2, -2, 100000, 100000, src.dc.get(), 0, 0, SRCCOPY));
        EXPECT_EQ(c.At(0, 0), kBlue) << masked;
        EXPECT_EQ(c.At(1, 1), masked ? grey : kRed) << masked;
        EXPECT_EQ(c.At(2, 0), grey) << masked;
        EXPECT_EQ(c.At(9, 9), grey) << masked;
    }
    DeleteObject(mask);
}

// A source rectangle reaching far past the source's surface: only the part
// on the surface is made (transparent elsewhere) and lands in its share of
// the destination, also mirrored; nothing at all is on the surface: a no-op.
TEST(DcBlit, StretchFromFarBeyondTheSourceMakesOnlyWhatExists)
{
    DibCanvas src(2, 1);
    src.dc->SetPixel(0, 0, kRed);
    src.dc->SetPixel(1, 0, kBlue);
    constexpr COLORREF kGreen = RGB(0, 255, 0);
    struct Case {
        int xs, sw, x, w;
        bool transparentBlt;
        COLORREF at1, at3;  // x = 1 and x = 3 of a 4 x 1 destination
    } const cases[] = {
        {0, 4, 0, 4, false, kBlue, kGreen},
        {-2, 4, 0, 4, false, kGreen, kBlue},
        {0, 1 << 28, 0, 1 << 29, false, kRed, kBlue},
        {-(1 << 28), (1 << 28) + 2, -(1 << 29), (1 << 29) + 4, false, kRed, kBlue},
        {0, 4, 4, -4, false, kGreen, kRed},
        {5, 1 << 28, 0, 4, false, kGreen, kGreen},
        {0, 1 << 28, 0, 1 << 29, true, kRed, kBlue},
    };
    for (const Case& k : cases) {
        DibCanvas c(4, 1);
        Fill(c.dc.get(), 4, 1, kGreen);
        const int x = k.x;
        ASSERT_TRUE(k.transparentBlt
                        ? c.dc->TransparentBlt(x, 0, k.w, 1, src.dc.get(), k.xs, 0, k.sw, 1, kGreen)
                        : c.dc->StretchBlt(x, 0, k.w, 1, src.dc.get(), k.xs, 0, k.sw, 1, SRCCOPY))
            << k.xs << " " << k.sw;
        EXPECT_EQ(c.At(1, 0), k.at1) << k.xs << " " << k.sw << " " << k.w;
        EXPECT_EQ(c.At(3, 0), k.at3) << k.xs << " " << k.sw << " " << k.w;
    }
}

TEST(DcBlit, StretchDIBitsCountsSourceRowsFromTheBottom)
{
    // 2 x 2, 24 bits, bottom-up: stored rows are bottom (red, blue) then top (white, black).
    TinyDib d = FourColourDib();
    DibCanvas c(4, 4);
    // Source (0, 0, 2, 1): the bottom row.
    EXPECT_EQ(c.dc->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, d.px, reinterpret_cast<BITMAPINFO*>(&d),
                                  DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(c.At(0, 0), kRed);
    EXPECT_EQ(c.At(1, 0), kBlue);
    // The whole DIB enlarged twice.
    EXPECT_EQ(c.dc->StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, d.px, reinterpret_cast<BITMAPINFO*>(&d),
                                  DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(c.At(1, 1), kWhite);
    EXPECT_EQ(c.At(3, 1), kBlack);
    EXPECT_EQ(c.At(0, 3), kRed);
    // A source rectangle reaching past the picture: the part outside is
    // transparent, the picture lands in its share of the destination (also
    // mirrored), and a huge rectangle costs no huge copy.
    struct Case {
        int xs, sw, dw;
        COLORREF left, right;  // at x = 1 and x = 3 of a 4-wide destination
    };
    constexpr COLORREF kGreen = RGB(0, 255, 0);
    for (const Case& k : {Case{0, 4, 4, kBlue, kGreen}, Case{-2, 4, 4, kGreen, kBlue},
                          Case{4, -4, 4, kGreen, kRed}, Case{0, 1 << 25, 1 << 26, kRed, kBlue}}) {
        Fill(c.dc.get(), 4, 4, kGreen);
        EXPECT_EQ(c.dc->StretchDIBits(0, 0, k.dw, 1, k.xs, 0, k.sw, 1, d.px,
                                      reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS, SRCCOPY),
                  1)
            << k.xs << " " << k.sw;
        EXPECT_EQ(c.At(1, 0), k.left) << k.xs << " " << k.sw;
        EXPECT_EQ(c.At(3, 0), k.right) << k.xs << " " << k.sw;
    }
    // Damaged headers draw nothing.
    d.h.biBitCount = 3;
    EXPECT_EQ(c.dc->StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, d.px, reinterpret_cast<BITMAPINFO*>(&d),
                                  DIB_RGB_COLORS, SRCCOPY),
              0);
}

TEST(DcBlit, AlphaBlendConstantAndPerPixel)
{
    DibCanvas src(2, 1, 32);
    // Premultiplied: half-transparent red, then a fully transparent pixel.
    src.bits[0] = 0;
    src.bits[1] = 0;
    src.bits[2] = 128;
    src.bits[3] = 128;
    src.bits[4] = 0;
    src.bits[5] = 0;
    src.bits[6] = 0;
    src.bits[7] = 0;
    DibCanvas c(4, 1);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(c.dc->AlphaBlend(0, 0, 2, 1, src.dc.get(), 0, 0, 2, 1, bf));
    EXPECT_NEAR(Channel(c.At(0, 0), 0), 255, 1);
    EXPECT_NEAR(Channel(c.At(0, 0), 1), 127, 1);
    EXPECT_EQ(c.At(1, 0), kWhite);

    // Constant alpha over the opaque source: (255, 0, 0) at 128 over white.
    DibCanvas red(1, 1);
    red.dc->SetPixel(0, 0, kRed);
    bf = BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(c.dc->AlphaBlend(2, 0, 1, 1, red.dc.get(), 0, 0, 1, 1, bf));
    EXPECT_NEAR(Channel(c.At(2, 0), 1), 127, 1);
    // Constant alpha 0 leaves the destination; a source beyond the bitmap fails.
    bf.SourceConstantAlpha = 0;
    EXPECT_TRUE(c.dc->AlphaBlend(3, 0, 1, 1, red.dc.get(), 0, 0, 1, 1, bf));
    EXPECT_EQ(c.At(3, 0), kWhite);
    EXPECT_FALSE(c.dc->AlphaBlend(3, 0, 1, 1, red.dc.get(), 0, 0, 2, 1, bf));
}

TEST(DcBlit, PlgBltMapsTheCornersItIsGiven)
{
    DibCanvas src(2, 1);
    src.dc->SetPixel(0, 0, kRed);
    src.dc->SetPixel(1, 0, kBlue);
    DibCanvas c(20, 20);
    // Upper-left to (10, 0), upper-right to (10, 10), lower-left to (5, 0):
    // the source's x runs down the page.
    const POINT pts[3] = {{10, 0}, {10, 10}, {5, 0}};
    ASSERT_TRUE(c.dc->PlgBlt(pts, src.dc.get(), 0, 0, 2, 1, nullptr, 0, 0));
    EXPECT_EQ(c.At(7, 2), kRed);
    EXPECT_EQ(c.At(7, 7), kBlue);
    EXPECT_EQ(c.At(12, 5), kWhite);

    // A source rectangle far wider than the bitmap: only the bitmap's two
    // pixels are made, placed at their share of the parallelogram, with the
    // mask read at their own positions (the second pixel masked out).
    DibCanvas wide(20, 20);
    const int w = 1 << 28;
    const POINT far[3] = {{0, 0}, {1 << 29, 0}, {0, 10}};  // 2 source pixels over 4 device pixels
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
    auto mdc = CDC::CompatibleWith(nullptr);
    HBITMAP oldMask = mdc->SelectObject(mask);
    mdc->SetPixel(0, 0, RGB(255, 255, 255));
    mdc->SetPixel(1, 0, RGB(0, 0, 0));
    mdc->SelectObject(oldMask);
    ASSERT_TRUE(wide.dc->PlgBlt(far, src.dc.get(), 0, 0, w, 1, mask, 0, 0));
    EXPECT_EQ(wide.At(1, 5), kRed);
    EXPECT_EQ(wide.At(3, 5), kWhite);
    EXPECT_EQ(wide.At(6, 5), kWhite);
    DeleteObject(mask);
}

TEST(DcBlit, GetDIBitsGivesBottomUpRows)
{
    auto dc = CDC::CompatibleWith(nullptr);
    HBITMAP b = CreateBitmap(3, 2, 1, 32, nullptr);
    HBITMAP old = dc->SelectObject(b);
    Fill(dc.get(), 3, 2, kWhite);
    dc->SetPixel(0, 0, kRed);  // top-left
    dc->SelectObject(old);

    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi{};
    bi.h.biBitCount = 0;
    EXPECT_NE(GetDIBits(dc.get(), b, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.h.biWidth, 3);
    EXPECT_EQ(bi.h.biBitCount, 32);
    bi.h.biBitCount = 24;
    uint8_t px[2 * 12] = {};
    EXPECT_EQ(GetDIBits(dc.get(), b, 0, 2, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 2);
    EXPECT_EQ(bi.h.biSizeImage, 24u);
    EXPECT_EQ(px[12 + 2], 255);  // second stored row is the top: red at x 0
    EXPECT_EQ(px[12 + 0], 0);
    EXPECT_EQ(px[0], 255);  // the bottom row is white
    DeleteObject(b);
}

// Whole-surface copies from an opaque image are read in place; images with
// see-through pixels are copied first. A window and a bitmap receive the
// same opaque pixels either way, and a surface scrolled onto itself shifts.
TEST(DcBlit, CopiesFromImagesReachWindowsAndBitmapsAlike)
{
    for (const bool seeThrough : {false, true}) {
        QImage src(16, 8, seeThrough ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(16 * x, 32 * y, 200));
        if (seeThrough) src.setPixel(5, 5, qRgba(1, 2, 3, 0));
        const std::unique_ptr<CDC> from = CDC::FromImage(&src);
        ASSERT_TRUE(from);

        QImage window(16, 8, QImage::Format_ARGB32_Premultiplied);
        window.fill(0);
        {
            const std::unique_ptr<CDC> to = CDC::FromDevice(&window);  // a device without read-back
            ASSERT_TRUE(to);
            ASSERT_TRUE(to->BitBlt(0, 0, 16, 8, from.get(), 0, 0, SRCCOPY));
        }
        DibCanvas bitmap(16, 8);
        ASSERT_TRUE(bitmap.dc->BitBlt(0, 0, 16, 8, from.get(), 0, 0, SRCCOPY));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb want = src.pixel(x, y) | 0xFF000000u;
                EXPECT_EQ(window.pixel(x, y), want) << seeThrough << " window " << x << "," << y;
                EXPECT_EQ(bitmap.At(x, y), RGB(qRed(want), qGreen(want), qBlue(want)))
                    << seeThrough << " bitmap " << x << "," << y;
            }
    }
    QImage strip(16, 1, QImage::Format_RGB32);
    for (int x = 0; x < 16; ++x) strip.setPixel(x, 0, qRgb(x, x, x));
    const std::unique_ptr<CDC> self = CDC::FromImage(&strip);
    ASSERT_TRUE(self->BitBlt(4, 0, 12, 1, self.get(), 0, 0, SRCCOPY));
    for (int x = 4; x < 16; ++x) EXPECT_EQ(qRed(strip.pixel(x, 0)), x - 4) << x;
}

// Copies between two 32-bit images go row by row: the destination's origin
// and clip hold, the colours arrive opaque, and the source's origin picks the
// rectangle read.
TEST(DcBlit, CopiesBetweenImagesKeepOriginsAndClip)
{
    QImage src(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, qRgb(16 * x, 32 * y, 200));
    src.setPixel(6, 3, qRgba(1, 2, 3, 0));
    const std::unique_ptr<CDC> from = CDC::FromImage(&src);
    from->SetWindowOrg(2, 1);  // logical (2,1) is the source's top-left pixel
    QImage dst(20, 10, QImage::Format_RGB32);
    dst.fill(qRgb(9, 9, 9));
    const std::unique_ptr<CDC> to = CDC::FromImage(&dst);
    to->SetViewportOrg(3, 2);
    to->IntersectClipRect(1, 0, 9, 5);  // logical, i.e. device x 4..11, y 2..6
    ASSERT_TRUE(to->BitBlt(0, 0, 12, 6, from.get(), 4, 2, SRCCOPY));
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 7;
            // Device (x, y) shows logical (x - 3, y - 2), read at source logical
            // (x - 3 + 4, y - 2 + 2), i.e. source pixel (x - 1, y - 1).
            const QRgb want = inside ? src.pixel(x - 1, y - 1) | 0xFF000000u : qRgb(9, 9, 9);
            EXPECT_EQ(dst.pixel(x, y), want) << x << "," << y;
        }
}
