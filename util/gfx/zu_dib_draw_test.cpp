// Drawing DIBs with colour keys, opacity, ink, multiply and CMYK onto a
// device that already shows something.

#include <gtest/gtest.h>

#include <QtGui/QColor>

#include "platform/gfx/testing/dc_fixture.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/testing/dib_util.h"

using dibtest::Make;

namespace {

// One level for all three channels keeps the expected blends easy to work out, and 100 is far
// enough from 0, 128 and 255 to tell an untouched pixel from a drawn one.
constexpr COLORREF kGrey = RGB(100, 100, 100);

// A canvas filled grey, the device the image goes over.
struct Grey : DibCanvas {
    Grey(int w, int h, int bpp = 32) : DibCanvas(w, h, bpp)
    {
        RECT r{0, 0, w, h};
        // The whole canvas must be covered, because the tests take a pixel that still reads kGrey
        // as proof that the draw left it alone.
        dc->FillSolidRect(r, kGrey);
    }
};

// Stretches the whole image over the whole canvas. The rectangles are given by their last column
// and row, not by width and height, hence the - 1 on each side: a canvas 3 wide runs from 0 to 2.
int Draw(Grey& c, const BITMAPINFOHEADER* dib, int opacity, uint32_t key, COLORREF ink = 0, int mode = 0)
{
    return ZuDib::Draw(c.dc.get(), 0, 0, c.w - 1, c.h - 1, dib, 0, 0, dib->biWidth - 1, dib->biHeight - 1,
                       opacity, key, ink, mode);
}

}  // namespace

TEST(ZuDibDraw, CmykToRgb)
{
    EXPECT_EQ(ZuDib::CmykToRgb(0, 0, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(ZuDib::CmykToRgb(0, 0, 0, 255), RGB(0, 0, 0));
    EXPECT_EQ(ZuDib::CmykToRgb(255, 0, 0, 0), RGB(0, 255, 255));
    EXPECT_EQ(ZuDib::CmykToRgb(0, 255, 255, 0), RGB(255, 0, 0));
    // With no ink but black, each channel is 255 - k, here 255 - 128 = 127.
    EXPECT_EQ(ZuDib::CmykToRgb(0, 0, 0, 128), RGB(127, 127, 127));
    // Qt's conversion ((1 − c)(1 − k) per channel) agrees within rounding.
    for (int c = 0; c < 256; c += 51)
        for (int m = 0; m < 256; m += 85)
            for (int k = 0; k < 255; k += 37) {
                // Yellow stays at 200 while the other inks vary. A difference of 1 per channel is
                // allowed because the two conversions may round differently.
                const QColor q = QColor::fromCmyk(c, m, 200, k).toRgb();
                const COLORREF ours = ZuDib::CmykToRgb(c, m, 200, k);
                EXPECT_NEAR(GetRValue(ours), q.red(), 1) << c << " " << m << " " << k;
                EXPECT_NEAR(GetGValue(ours), q.green(), 1);
                EXPECT_NEAR(GetBValue(ours), q.blue(), 1);
            }
}

TEST(ZuDibDraw, PathChoice)
{
    ZuDibPtr d24 = Make(2, 2, 24, [](int, int) { return 0u; });
    ZuDibPtr d32 = Make(2, 2, 32, [](int, int) { return 0u; });
    using P = ZuDib::DrawPath;
    struct Case {
        const BITMAPINFOHEADER* dib;
        int opacity;
        uint32_t key;
        int mode;
        P path;
    };
    // The depth matters as well as the arguments: with opacity 255 and no key a 24-bit image is
    // simply stretched, while a 32-bit one takes the bitmap path. Opacity 0 chooses the same path
    // as 255.
    const Case cases[] = {
        {d24.get(), 255, 0xC5FFFFFF, 0, P::Software},  // a tolerance
        {d24.get(), 255, 0x80FFFFFF, 1, P::Software},  // multiply
        {d24.get(), 255, 0x80FFFFFF, 0, P::Bitmap},    // exact key
        {d24.get(), 128, 0, 0, P::Bitmap},
        {d24.get(), 0, 0, 0, P::Stretch},
        {d24.get(), 255, 0, 0, P::Stretch},
        {d32.get(), 255, 0, 0, P::Bitmap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuDib::ChooseDrawPath(c.dib, c.opacity, c.key, c.mode), c.path) << std::hex << c.key;
}

TEST(ZuDibDraw, OpacityZeroIsOpaqueOnEveryPath)
{
    // Image values are written 0xRRGGBB, whereas a COLORREF holds red in its lowest byte, so
    // 0xFF0000 here is compared with RGB(255, 0, 0) below.
    ZuDibPtr red = Make(4, 4, 24, [](int, int) { return 0xFF0000u; });
    // No key, an exact key and a key with tolerance: PathChoice shows that they lead to different
    // paths. Red matches neither white key, so all 4 x 4 = 16 pixels must be painted each time.
    for (uint32_t key : {0u, 0x80FFFFFFu, 0xC5FFFFFFu}) {
        Grey c(4, 4);
        EXPECT_EQ(Draw(c, red.get(), 0, key), 1) << std::hex << key;
        EXPECT_EQ(c.Count(RGB(255, 0, 0)), 16) << std::hex << key;
    }
}

TEST(ZuDibDraw, KeysAndOpacity)
{
    // White, near-white and blue pixels over grey.
    ZuDibPtr img = Make(3, 1, 24, [](int x, int) {
        return x == 0 ? 0xFFFFFFu : x == 1 ? 0xFFF5FFu : 0x0000FFu;
    });
    struct Case {
        uint32_t key;
        int opacity;
        COLORREF expect[3];
    };
    // At opacity 128 a channel becomes (source * 128 + 100 * 127) / 255: 255 gives about 177, 245
    // about 172 and 0 about 49. A keyed pixel is left out entirely, so it stays at 100 whatever
    // the opacity.
    const Case cases[] = {
        {0, 255, {RGB(255, 255, 255), RGB(255, 245, 255), RGB(0, 0, 255)}},
        {0x80FFFFFF, 255, {kGrey, RGB(255, 245, 255), RGB(0, 0, 255)}},    // exact key
        {0xC5FFFFFF, 255, {kGrey, kGrey, RGB(0, 0, 255)}},                 // tolerance 50
        {0x80FFFFFF, 128, {kGrey, RGB(177, 172, 177), RGB(49, 49, 177)}},  // key and half opacity
    };
    for (const Case& k : cases) {
        Grey c(3, 1);
        ASSERT_EQ(Draw(c, img.get(), k.opacity, k.key), 1);
        for (int x = 0; x < 3; ++x) {
            const COLORREF got = c.At(x, 0);
            EXPECT_NEAR(GetRValue(got), GetRValue(k.expect[x]), 2) << std::hex << k.key << " x " << x;
            EXPECT_NEAR(GetGValue(got), GetGValue(k.expect[x]), 2) << std::hex << k.key << " x " << x;
            EXPECT_NEAR(GetBValue(got), GetBValue(k.expect[x]), 2) << std::hex << k.key << " x " << x;
        }
        // DrawBlended, the per-pixel entry, gives the same picture.
        Grey b(3, 1);
        // The canvas is one row high, so the last row is 0 in both rectangles. A fresh canvas is
        // needed, since blending over the result of the first draw would give other values.
        ASSERT_EQ(ZuDib::DrawBlended(b.dc.get(), 0, 0, 2, 0, img.get(), 0, 0, 2, 0, k.opacity, k.key, 0, 0),
                  1);
        for (int x = 0; x < 3; ++x) {
            EXPECT_NEAR(GetRValue(b.At(x, 0)), GetRValue(c.At(x, 0)), 1) << std::hex << k.key << " x " << x;
            EXPECT_NEAR(GetGValue(b.At(x, 0)), GetGValue(c.At(x, 0)), 1) << std::hex << k.key << " x " << x;
        }
    }
}

// The image painter's case: white transparent and the rest multiplied.
TEST(ZuDibDraw, MultiplyWithWhiteKey)
{
    // The left pixel tests the key and the right one the product. Multiplying by white would also
    // leave the grey as it is, so only the right pixel shows that multiply took place.
    ZuDibPtr img = Make(2, 1, 24, [](int x, int) { return x ? 0x808080u : 0xFFFFFFu; });
    Grey c(2, 1);
    ASSERT_EQ(Draw(c, img.get(), 255, 0x80FFFFFF, 0, 1), 1);
    EXPECT_EQ(c.At(0, 0), kGrey);
    EXPECT_EQ(c.At(1, 0), RGB(50, 50, 50));  // 100 · 128 / 255
}

TEST(ZuDibDraw, ThirtyTwoBitsKeepTheirAlpha)
{
    // Opaque black, clear, and half-transparent white.
    ZuDibPtr img = Make(3, 1, 32, [](int x, int) {
        return x == 0 ? 0xFF000000u : x == 1 ? 0x00FF0000u : 0x80FFFFFFu;
    });
    // Opacity 0 has to mean opaque here too, with the image's own alpha still applied: white at
    // alpha 128 gives (255 * 128 + 100 * 127) / 255, about 178.
    for (int opacity : {255, 0}) {
        Grey c(3, 1);
        ASSERT_EQ(Draw(c, img.get(), opacity, 0), 1);
        EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0)) << "black is drawn, not taken as a key";
        EXPECT_EQ(c.At(1, 0), kGrey) << "alpha 0 leaves the device";
        EXPECT_NEAR(GetRValue(c.At(2, 0)), 178, 2);
    }
    // The constant opacity works on top of the pixel's alpha: opaque black at 128 leaves 100 * 127
    // / 255 of the grey, about 50.
    Grey half(3, 1);
    ASSERT_EQ(Draw(half, img.get(), 128, 0), 1);
    EXPECT_NEAR(GetRValue(half.At(0, 0)), 50, 2);
    // DrawBlended honours the same alpha.
    Grey b(3, 1);
    ASSERT_EQ(ZuDib::DrawBlended(b.dc.get(), 0, 0, 2, 0, img.get(), 0, 0, 2, 0, 255, 0, 0, 0), 1);
    EXPECT_EQ(b.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(b.At(1, 0), kGrey);
    EXPECT_NEAR(GetRValue(b.At(2, 0)), 177, 2);
}

TEST(ZuDibDraw, InkColourOfTwoColourImages)
{
    // Odd columns take index 1, black, and even ones index 0, white. The ink replaces the black,
    // while white stays white or is left out by the key.
    ZuDibPtr img = Make(4, 1, 1, [](int x, int) { return x & 1u; }, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    // Keeps a copy of the entire block, header and colour table included, so that the check at the
    // end also catches a draw that recolours the caller's table and does not put it back.
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(img.get()),
                                      reinterpret_cast<uint8_t*>(img.get()) + ZuDib::TotalBytes(img.get()));
    for (uint32_t key : {0u, 0x80FFFFFFu}) {
        Grey c(4, 1);
        ASSERT_EQ(Draw(c, img.get(), 255, key, RGB(255, 0, 0)), 1);
        EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
        EXPECT_EQ(c.At(0, 0), key ? kGrey : RGB(255, 255, 255));
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), reinterpret_cast<uint8_t*>(img.get())));
}

TEST(ZuDibDraw, StretchedPartAndFailures)
{
    // 4 × 4 quadrants; source y counts from the bottom row.
    ZuDibPtr img =
        Make(4, 4, 8, [](int x, int y) { return static_cast<uint32_t>((y < 2 ? 0 : 2) + (x < 2 ? 0 : 1)); },
             {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}});
    Grey c(8, 8);
    // The bottom-left quadrant (blue) enlarged over the whole device.
    ASSERT_EQ(ZuDib::Draw(c.dc.get(), 0, 0, 7, 7, img.get(), 0, 0, 1, 1, 255, 0, 0, 0), 1);
    EXPECT_EQ(c.Count(RGB(0, 0, 255)), 64);
    EXPECT_EQ(ZuDib::Draw(c.dc.get(), 0, 0, 7, 7, nullptr, 0, 0, 1, 1, 255, 0, 0, 0), 0);
    EXPECT_EQ(ZuDib::Draw(nullptr, 0, 0, 7, 7, img.get(), 0, 0, 1, 1, 255, 0, 0, 0), 0);
    // The last column, 4, lies before the first, 5, so the target rectangle is empty and the
    // result is 0.
    EXPECT_EQ(ZuDib::Draw(c.dc.get(), 5, 0, 4, 7, img.get(), 0, 0, 1, 1, 255, 0, 0, 0), 0);
    CDC info;  // no target
    EXPECT_EQ(ZuDib::Draw(&info, 0, 0, 7, 7, img.get(), 0, 0, 1, 1, 255, 0, 0, 0), 0);
}

TEST(ZuDibDraw, Cmyk)
{
    // Yellow, magenta, cyan, black in the byte places of blue, green, red, alpha.
    ZuDibPtr img = Make(2, 1, 32, [](int x, int) { return x ? 0x00FFFF00u : 0x80000000u; });
    Grey c(3, 1, 24);
    // Asks for source columns 0 to 2 of an image that has only 0 and 1, so that the third column
    // tests what is painted beyond its edge.
    ASSERT_EQ(ZuDib::DrawCmyk32(c.dc.get(), 0, 0, 2, 0, img.get(), 0, 0, 2, 0, 0), 1);
    EXPECT_EQ(c.At(0, 0), RGB(127, 127, 127));  // k = 128
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 255));      // cyan + magenta
    EXPECT_EQ(c.At(2, 0), RGB(255, 255, 255));  // past the image: white
    // Other depths are drawn plainly.
    ZuDibPtr rgb = Make(1, 1, 24, [](int, int) { return 0x00FF00u; });
    // The single green pixel is stretched over all three columns, replacing what the CMYK draw
    // left on the same canvas.
    ASSERT_EQ(ZuDib::DrawCmyk32(c.dc.get(), 0, 0, 2, 0, rgb.get(), 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(c.Count(RGB(0, 255, 0)), 3);
}

TEST(ZuDibDraw, ViaBitmapAndFallback)
{
    ZuDibPtr img = Make(4, 2, 24, [](int x, int) { return x < 2 ? 0xFFFFFFu : 0xFF0000u; });
    Grey c(8, 2);
    // Four columns become eight, so white covers 0 to 3 and red 4 to 7. The key has to leave the
    // white half grey after the enlargement.
    EXPECT_EQ(ZuDib::DrawWholeViaBitmap(c.dc.get(), 0, 0, 7, 1, img.get(), 0x80FFFFFF), 1);
    EXPECT_EQ(c.At(0, 0), kGrey);
    EXPECT_EQ(c.At(7, 1), RGB(255, 0, 0));

    Grey f(2, 2);
    // The right half 1:1, plainly and through the keyed fallback.
    EXPECT_EQ(ZuDib::DrawWithFallback(f.dc.get(), 0, 0, 2, 2, img.get(), 2, 0, 2, 2, 0), 1);
    EXPECT_EQ(f.Count(RGB(255, 0, 0)), 4);
    Grey g(2, 2);
    // This takes the left, white half with a white key, so the call reports success although every
    // pixel stays grey.
    EXPECT_EQ(ZuDib::DrawWithFallback(g.dc.get(), 0, 0, 2, 2, img.get(), 0, 0, 2, 2, 0x80FFFFFF), 1);
    EXPECT_EQ(g.Count(kGrey), 4);
}

// Printers and PDF writers cannot be read back: the compositions that need
// the device's pixels lay the image over it by its key, alpha and opacity.
TEST(ZuDibDraw, DevicesWithoutReadBack)
{
    ZuDibPtr img24 = Make(3, 1, 24, [](int x, int) {
        return x == 0 ? 0xFFFFFFu : x == 1 ? 0xFFF5FFu : 0x808080u;
    });
    ZuDibPtr img32 = Make(2, 1, 32, [](int x, int) { return x ? 0x80FFFFFFu : 0x00FF0000u; });
    struct Case {
        const BITMAPINFOHEADER* dib;
        int opacity;
        uint32_t key;
        int mode;
        // Written as 0xAARRGGBB, not as a COLORREF. For the images two pixels wide the third entry
        // is not compared.
        QRgb expect[3];
    };
    // Multiply lays 0x80 down as it is, where a true product with the grey would give 50; over
    // white paper both give 128. At half opacity 0x80 becomes (128 * 128 + 100 * 127) / 255, about
    // 114 or 0x72.
    const Case cases[] = {
        // Multiply with a white key: white left out, the rest laid on (exact over paper).
        {img24.get(), 255, 0x80FFFFFF, 1, {0xFF646464, 0xFFFFF5FF, 0xFF808080}},
        // Tolerance: near-white left out too.
        {img24.get(), 255, 0xC5FFFFFF, 0, {0xFF646464, 0xFF646464, 0xFF808080}},
        // Exact key at half opacity.
        {img24.get(), 128, 0x80FFFFFF, 0, {0xFF646464, 0xFFB1ACB1, 0xFF727272}},
        // Straight alpha: clear, and half-transparent white.
        {img32.get(), 255, 0, 0, {0xFF646464, 0xFFB2B2B2, 0xFF646464}},
    };
    for (const Case& c : cases) {
        QImage page(3, 1, QImage::Format_RGB32);
        page.fill(0xFF646464);
        {
            std::unique_ptr<CDC> dc = CDC::FromDevice(&page);
            // Without this check a device that could be read back would send the cases down the
            // other route, and the test would no longer cover what it is meant for.
            ASSERT_FALSE(dc->CanReadBack());
            ASSERT_EQ(ZuDib::Draw(dc.get(), 0, 0, c.dib->biWidth - 1, 0, c.dib, 0, 0, c.dib->biWidth - 1, 0,
                                  c.opacity, c.key, 0, c.mode),
                      1)
                << std::hex << c.key;
        }
        for (int x = 0; x < c.dib->biWidth; ++x) {
            const QRgb got = page.pixel(x, 0);
            EXPECT_NEAR(qRed(got), qRed(c.expect[x]), 2) << std::hex << c.key << " x " << x;
            EXPECT_NEAR(qGreen(got), qGreen(c.expect[x]), 2) << std::hex << c.key << " x " << x;
            EXPECT_NEAR(qBlue(got), qBlue(c.expect[x]), 2) << std::hex << c.key << " x " << x;
        }
    }
}
