// The painters' names of the DIB helpers: crops, the per-pixel alpha draw
// of 32-bit DIBs and the constant-alpha blend between two contexts.

#include <gtest/gtest.h>

#include "platform/gfx/testing/dc_fixture.h"
#include "util/gfx/testing/dib_util.h"
#include "util/gfx/zu_dib_gdi.h"

using dibtest::Make;

TEST(ZuDibAlpha, ConstantAlphaBlendsOneContextOverAnother)
{
    DibCanvas target(6, 4, 32), source(6, 4, 32);
    RECT all{0, 0, 6, 4};
    target.dc->FillSolidRect(all, RGB(100, 100, 100));
    source.dc->FillSolidRect(all, RGB(255, 0, 0));
    RECT part{1, 1, 5, 3};
    ASSERT_EQ(ZuDib::AlphaBlendRect(target.dc.get(), part, source.dc.get(), 0, 0, 128, 0), 1);
    const COLORREF mixed = target.At(2, 2);
    EXPECT_NEAR(GetRValue(mixed), 100 + (255 - 100) * 128 / 255, 2);
    EXPECT_NEAR(GetGValue(mixed), 100 - 100 * 128 / 255, 2);
    EXPECT_EQ(target.At(0, 0), RGB(100, 100, 100));  // outside the rectangle
    EXPECT_EQ(target.At(5, 3), RGB(100, 100, 100));
    RECT empty{2, 2, 2, 5};
    EXPECT_EQ(ZuDib::AlphaBlendRect(target.dc.get(), empty, source.dc.get(), 0, 0, 128, 0), 0);
    EXPECT_EQ(ZuDib::AlphaBlendRect(nullptr, part, source.dc.get(), 0, 0, 128, 0), 0);
}

TEST(ZuDibAlpha, CropsAndPerPixelAlpha)
{
    ZuDibPtr dib =
        Make(5, 4, 24, [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8; });
    ZuDibPtr crop = ZuDib::Crop(dib.get(), 1, 2, 3, 2);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->biWidth, 3);
    EXPECT_EQ(crop->biHeight, 2);
    EXPECT_EQ(ZuDib::Crop(dib.get(), 0, 0, 0, 2), nullptr);

    // Left half opaque red, right half fully transparent: only the left
    // half reaches the grey device.
    ZuDibPtr argb = Make(4, 2, 32, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0x00FF0000u; });
    DibCanvas c(4, 2, 32);
    RECT all{0, 0, 4, 2};
    c.dc->FillSolidRect(all, RGB(100, 100, 100));
    ASSERT_EQ(ZuDib::DrawAlpha32(c.dc.get(), 0, 0, 3, 1, argb.get(), 0, 0, 3, 1, 0), 1);
    EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.At(3, 1), RGB(100, 100, 100));
}
