// Pattern brushes, DIB rows written into bitmaps, and sections over a
// caller's packed DIB.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/testing/dc_fixture.h"

TEST(DcBrushes, PatternBrushesFromBitmapsAndPackedDibs)
{
    // A monochrome 8 x 8 pattern takes the text colour for 0 bits and the
    // background colour for 1 bits; it is anchored at the device origin.
    uint8_t rows[8][2] = {};
    rows[0][0] = 0x80;  // only pixel (0, 0) is 1
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH pat = CreatePatternBrush(mono);
    DibCanvas c(16, 16);
    c.dc->SetTextColor(RGB(255, 0, 0));
    c.dc->SetBkColor(RGB(0, 0, 255));
    c.dc->FillRect(RECT{0, 0, 16, 16}, pat);
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.At(8, 8), RGB(0, 0, 255));
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
    DeleteObject(pat);
    DeleteObject(mono);

    // A packed 2 x 2 DIB (bottom-up): its own colours.
    TinyDib d;
    const uint8_t green[3] = {0, 255, 0};
    std::memcpy(d.px + 8, green, 3);  // top-left
    HBRUSH dib = CreateDIBPatternBrushPt(&d, DIB_RGB_COLORS);
    ASSERT_NE(dib, nullptr);
    c.dc->FillRect(RECT{0, 0, 16, 16}, dib);
    EXPECT_EQ(c.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.At(2, 2), RGB(0, 255, 0));
    EXPECT_EQ(c.At(1, 0), 0u);
    DeleteObject(dib);
    d.h.biBitCount = 9;
    EXPECT_EQ(CreateDIBPatternBrushPt(&d, DIB_RGB_COLORS), nullptr);
}

TEST(DcBitmaps, SetDIBitsAndSectionsOverCallerMemory)
{
    // 2 x 2, 24 bits, rows bottom-up: bottom (red, blue), top (white, black).
    TinyDib d = FourColourDib();

    auto dc = CDC::CompatibleWith(nullptr);
    HBITMAP b = CreateCompatibleBitmap(nullptr, 2, 2);
    EXPECT_EQ(SetDIBits(dc.get(), b, 0, 2, d.px, reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS), 2);
    HBITMAP old = dc->SelectObject(b);
    EXPECT_EQ(dc->GetPixel(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(dc->GetPixel(0, 0), RGB(255, 255, 255));
    dc->SelectObject(old);
    DeleteObject(b);

    // The same rows straight onto a device, 1:1.
    DibCanvas c(4, 4);
    EXPECT_EQ(c.dc->SetDIBitsToDevice(1, 1, 2, 2, 0, 0, 0, 2, d.px, reinterpret_cast<BITMAPINFO*>(&d),
                                      DIB_RGB_COLORS),
              2);
    EXPECT_EQ(c.At(1, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.At(2, 1), 0u);

    // A section over the caller's block: drawing lands in that memory.
    HBITMAP over = CreateDIBSectionOn(reinterpret_cast<BITMAPINFO*>(&d), d.px);
    ASSERT_NE(over, nullptr);
    old = dc->SelectObject(over);
    dc->SetPixel(1, 0, RGB(0, 255, 0));  // top-right
    dc->SelectObject(old);
    DeleteObject(over);
    EXPECT_EQ(d.px[8 + 3], 0);
    EXPECT_EQ(d.px[8 + 4], 255);
    EXPECT_EQ(d.px[2], 255) << "the rest of the block is untouched";
}
