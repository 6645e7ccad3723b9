// Image output of the drawing object: DIBs drawn with opacity and a
// transparent colour, tinted 1-bit images, banded drawing of very large
// sources and pre-scaling of strong reductions.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_dib_gdi.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/core/zu_types.h"

using namespace Gdiplus;

namespace {

using DibHolder = ZuDibPtr;

const RGBQUAD* TableOf(const BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib) + 40);
}

// A packed DIB is header, colour table and pixels, in that order. biClrUsed must state the real
// number of table entries: with 2 entries the pixels start at byte 48, with 256 at byte 1064.
const uint8_t* PixelsOf(const BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * size_t(dib->biClrUsed);
}

// An identity matrix whose alpha factor is the opacity (0 and 255: 1).
ColorMatrix OpacityMatrix(int opacity)
{
    ColorMatrix m = ColorMatrix::Identity();
    if (opacity != 0 && opacity != 255) m.m[3][3] = float(opacity) / 255.0f;
    return m;
}

// One entry: the RGB of the key, opaque, to transparent.
ColorMap KeyToClear(uint32_t key) { return ColorMap{0xFF000000u | (key & 0xFFFFFFu), 0}; }

// The pixels are passed apart from the header because those of a band lie in the middle of the
// source. The table is read right behind dib, so a copied header must bring its table along.
std::unique_ptr<Bitmap> Wrap(const BITMAPINFOHEADER* dib, const uint8_t* bits, bool keepAlpha)
{
    return std::unique_ptr<Bitmap>(Bitmap::FromGdiDib(dib, dib->biBitCount <= 8 ? TableOf(dib) : nullptr,
                                                      const_cast<uint8_t*>(bits), keepAlpha));
}

int64_t g_bandBytes = int64_t(1) << 27;

}  // namespace

// Zero or a negative size restores the default of 134,217,728 bytes, which keeps the divisor in
// DrawDibBanded above zero. The value is shared by all drawing objects.
void ZuGdi::SetBandBytes(int64_t bytes) { g_bandBytes = bytes > 0 ? bytes : int64_t(1) << 27; }
int64_t ZuGdi::GetBandBytes() { return g_bandBytes; }

// Measures dest as it appears on the device. Edge lengths are taken after the transform, so a turn
// leaves them alone while a scale counts: 100 by 50 under a scale of 2 gives 200 by 100. Fractions
// are cut off, so a tiny target can give 0.
void ZuGdi::DeviceSize(const Rect& dest, int& dw, int& dh) const
{
    Matrix m;
    if (!graphics_ || graphics_->GetTransform(&m) != Ok) {
        dw = dest.Width;
        dh = dest.Height;
        return;
    }
    PointF c[3] = {{float(dest.X), float(dest.Y)},
                   {float(dest.X), float(dest.Y + dest.Height)},
                   {float(dest.X + dest.Width), float(dest.Y + dest.Height)}};
    m.TransformPoints(c, 3);
    auto dist = [](const PointF& a, const PointF& b) {
        return std::hypot(double(b.X - a.X), double(b.Y - a.Y));
    };
    dw = int(dist(c[1], c[2]));
    dh = int(dist(c[1], c[0]));
}

int ZuGdi::DrawBitmap(Bitmap* bitmap, const Rect& dest, int sx, int sy, int sw, int sh, int opacity,
                      uint32_t transparent)
{
    if (!graphics_ || !bitmap) return 0;
    ImageAttributes attr;
    const ColorMatrix m = OpacityMatrix(opacity);
    attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    // A non-zero top byte says that a key is present; the low three bytes hold its RGB. So 0 means
    // no key, while 0x01000000 makes black transparent.
    if (transparent >> 24) {
        const ColorMap map = KeyToClear(transparent);
        attr.SetRemapTable(1, &map, ColorAdjustTypeBitmap);
    }
    return Keep(graphics_->DrawImage(bitmap, dest, sx, sy, sw, sh, UnitPixel, &attr));
}

int ZuGdi::DrawDcBitmap(const Rect& dest, CDC* memDc, int sx, int sy, int opacity)
{
    if (!graphics_ || !memDc) return 0;
    // Take the bitmap and palette out of the context while they are read,
    // and put them back whatever happens.
    HBITMAP stand = CreateCompatibleBitmap(memDc, 1, 1);
    HBITMAP current = memDc->SelectObject(stand);
    HPALETTE palette = memDc->SelectPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    int r = 0;
    if (current) {
        // bmp lives only inside this block, so it is gone before the bitmap it was made from
        // returns to the context.
        std::unique_ptr<Bitmap> bmp(Bitmap::FromHBITMAP(current, palette));
        if (bmp && bmp->GetLastStatus() == Ok)
            r = DrawBitmap(bmp.get(), dest, sx, sy, dest.Width, dest.Height, opacity, 0);
    }
    if (current) memDc->SelectObject(current);
    memDc->SelectPalette(palette, FALSE);
    // Deleted after the old bitmap is back, since GDI does not delete a bitmap that is still
    // selected into a context.
    if (stand) ::DeleteObject(stand);
    return r;
}

int ZuGdi::DrawDib(const BITMAPINFOHEADER* dib, const Rect& dest, int opacity, uint32_t transparent)
{
    if (!graphics_ || !dib || dest.Width <= 0 || dest.Height <= 0) return 0;
    return DrawImageResampled(dib, dest, 0, 0, dib->biWidth, std::abs(dib->biHeight), opacity, transparent,
                              0);
}

int ZuGdi::DrawImageResampled(const BITMAPINFOHEADER* dib, const Rect& dest, int sx, int sy, int sw, int sh,
                              int opacity, uint32_t transparent, COLORREF tint)
{
    if (!graphics_ || !ZuDib::IsValidHeader(dib) || dest.Width <= 0 || dest.Height <= 0 || sw <= 0 || sh <= 0)
        return 0;
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    // DIBs are sampled straight from their rows onto the device, only where
    // they show, a transparent colour clear, turned or not: no reduction or
    // crop is needed. (A keyed 1-bit sheet drops its paper instead.)
    const int bpp = dib->biBitCount;
    const bool keyed = (transparent >> 24) != 0;
    if ((graphics_->KeepsAxes() || graphics_->SamplesTurned()) && tint == 0 && dib->biCompression == 0 &&
        (bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32 || (bpp == 1 && !keyed)))
        return DrawDibBanded(dib, PixelsOf(dib), dest, sx, sy, sw, sh, opacity, transparent, tint);
    // What gets here is tinted, compressed, of a depth not listed above or keyed 1-bit, or the
    // target offers no direct sampling. The device size decides how strong the reduction is.
    int dw = 0, dh = 0;
    DeviceSize(dest, dw, dh);
    auto crop = [&]() -> int {
        DibHolder part(ZuDib::CropCopy(dib, sx, sy, sw, sh));
        if (!part) return 0;
        return DrawDibBanded(part.get(), PixelsOf(part.get()), dest, 0, 0, sw, sh, opacity, transparent,
                             tint);
    };
    if (sw >= dw && sh >= dh) {
        const double r = std::max(double(sw) / std::max(dw, 1), double(sh) / std::max(dh, 1));
        const int k =
            ZuGdiManager::GetDefaultInterpolationMode() == InterpolationModeHighQualityBicubic ? 3 : 2;
        // Strong reductions are first resampled to about k times the device size, which leaves the
        // final filter less to average. 4000 by 2000 onto 500 by 250 gives r = 8; with k = 3 the
        // copy is 1501 by 751. If that copy cannot be made or drawn, the source itself is tried
        // below.
        if (r >= k + 1) {
            const int nw = int(sw * k / r + 1), nh = int(sh * k / r + 1);
            DibHolder small(ZuDib::ResampleCopy(nw, nh, sx, sy, sw, sh, dib));
            if (small) {
                if (DrawDibBanded(small.get(), PixelsOf(small.get()), dest, 0, 0, nw, nh, opacity,
                                  transparent, tint))
                    return 1;
            }
        }
        bool doCrop = ZuGdiManager::CropBeforeDraw();
        if ((W > 2000 || H > 2000) && (sw < W || sh < H)) doCrop = true;
        // This test comes last because it overrides both others: cropping to the whole source
        // would only duplicate it.
        if (sx == 0 && sy == 0 && sw == W && sh == H) doCrop = false;
        if (!doCrop) {
            if (DrawDibBanded(dib, PixelsOf(dib), dest, sx, sy, sw, sh, opacity, transparent, tint)) return 1;
        }
        return crop();
    }
    return crop();
}

int ZuGdi::DrawDibBanded(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Rect& dest, int sx, int sy,
                         int sw, int sh, int opacity, uint32_t transparent, COLORREF tint)
{
    if (!graphics_ || !ZuDib::IsValidHeader(dib) || !bits || dest.Height <= 0) return 0;
    const bool mono = dib->biBitCount == 1;
    // Draws one stretch of rows by the routine for its depth. The 1-bit route learns only whether
    // a key is present, not its colour, and it alone uses the tint.
    auto stage = [&](const BITMAPINFOHEADER* h, const uint8_t* px, const Rect& d, int y0, int rows) {
        return mono ? DrawMonoDib(h, px, d, sx, y0, sw, rows, opacity, (transparent >> 24) != 0, tint)
                    : DrawDibPart(h, px, d, sx, y0, sw, rows, opacity, transparent);
    };
    // 64-bit: sources beyond about 26,000 pixels square overflow 32 bits.
    const int64_t n = int64_t(sw) * 3 * sh / g_bandBytes + 1;
    // An example for the steps below: a 10,000 by 10,000 source drawn 1,000 rows high counts
    // 300,000,000 bytes at three per pixel, which gives n = 3 with the default band size. A source
    // below one band's share is drawn whole.
    if (n == 1) return stage(dib, bits, dest, sy, sh);

    const int H = std::abs(dib->biHeight);
    // Rows are padded to whole 32-bit words: a 24-bit row of 10,001 pixels has 30,003 bytes of
    // colour and takes 30,004.
    const int64_t rowBytes = ((int64_t(dib->biWidth) * dib->biBitCount + 31) >> 5) * 4;
    // Source rows per device row, rounded down: 10 in the example, 0 when the image is enlarged.
    // It becomes the overlap between bands.
    const int v = sh / dest.Height;
    // One more than the rounded-down share, so that n bands reach the end: 3 times 3334 passes
    // 10,000, and the last band is cut to fit.
    const int S = int(sh / n + 1);
    // Each band's device rows come from its source rows, so that the bands
    // keep the scale of the whole: with a fixed h / n + 1 device rows per
    // band they would drift from the source by up to several rows.
    auto deviceRow = [&](int64_t sourceRows) {
        return dest.Y + int(std::llround(double(sourceRows) * dest.Height / sh));
    };
    // The band header carries the table after it, as a packed DIB does.
    std::vector<uint8_t> head(40 + 4 * size_t(dib->biClrUsed));
    std::memcpy(head.data(), dib, head.size());
    auto* bh = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    int result = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t s0 = int64_t(S) * i, s1 = i == n - 1 ? sh : std::min<int64_t>(sh, int64_t(S) * (i + 1));
        // Neighbouring bands share their rounded edge: with dest.Y = 0, band 1 runs from device
        // row 333 to 667. The last band ends exactly at the bottom of dest.
        int E = deviceRow(s0), C = (i == n - 1 ? dest.Y + dest.Height : deviceRow(s1)) - E;
        int D = sy + int(s0), B = int(s1 - s0);
        // Each inner edge is widened by one device row and v source rows, so filtering at a seam
        // sees the neighbouring rows. Band 1 becomes D = 3324, B = 3354, E = 332 and C = 336.
        if (i > 0) D -= v, B += v, E -= 1, C += 1;
        if (i < n - 1) B += v, C += 1;
        B = std::min(B, H - D);
        if (B <= 0 || C <= 0) continue;
        bh->biHeight = B;
        bh->biSizeImage = DWORD(rowBytes * B);
        // In a bottom-up DIB the rows below the band come first in memory, so the pointer skips
        // them: 10,000 - 3324 - 3354 = 3322 rows for band 1. The band's header then describes just
        // these rows, and its source row starts at 0.
        const int64_t up = std::max<int64_t>(0, int64_t(H) - D - B);
        const uint8_t* px = bits + rowBytes * up;
        const Rect d{dest.X, E, dest.Width, C};
        result = mono ? DrawMonoDib(bh, px, d, sx, 0, sw, B, opacity, (transparent >> 24) != 0, tint)
                      : DrawDibPart(bh, px, d, sx, 0, sw, B, opacity, transparent);
    }
    return result;
}

int ZuGdi::DrawDibPart(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Rect& dest, int sx, int sy,
                       int sw, int sh, int opacity, uint32_t transparent)
{
    if (!graphics_ || !ZuDib::IsValidHeader(dib) || !bits) return 0;
    if (dib->biBitCount == 1)
        return DrawMonoDib(dib, bits, dest, sx, sy, sw, sh, opacity, transparent >= 0x1000000u, 0);
    // 32-bit pixels keep their alpha; other depths are opaque.
    std::unique_ptr<Bitmap> bmp = Wrap(dib, bits, dib->biBitCount == 32);
    if (!bmp || bmp->GetLastStatus() != Ok) return Keep(bmp ? bmp->GetLastStatus() : OutOfMemory);
    if (transparent < 0x1000000u) {
        if (opacity != 0 && opacity != 255) {
            ImageAttributes attr;
            const ColorMatrix m = OpacityMatrix(opacity);
            attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
            return Keep(graphics_->DrawImage(bmp.get(), dest, sx, sy, sw, sh, UnitPixel, &attr));
        }
        return Keep(graphics_->DrawImage(bmp.get(), dest, sx, sy, sw, sh, UnitPixel, nullptr));
    }
    ImageAttributes attr;
    const ColorMatrix m = OpacityMatrix(opacity);
    attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    const ColorMap map = KeyToClear(transparent);
    attr.SetRemapTable(1, &map, ColorAdjustTypeBitmap);
    return Keep(graphics_->DrawImage(bmp.get(), dest, sx, sy, sw, sh, UnitPixel, &attr));
}

int ZuGdi::DrawMonoDib(const BITMAPINFOHEADER* dib, const uint8_t* bits, const Rect& dest, int sx, int sy,
                       int sw, int sh, int opacity, bool transparent, COLORREF tint)
{
    if (!graphics_ || !ZuDib::IsValidHeader(dib) || !bits) return 0;
    std::unique_ptr<Bitmap> bmp = Wrap(dib, bits, false);
    if (!bmp || bmp->GetLastStatus() != Ok) return Keep(bmp ? bmp->GetLastStatus() : OutOfMemory);
    const float a = opacity == 0 ? 1.0f : float(opacity) / 255.0f;
    // The matrices below add these to the colour channels: black ink turns into the tint, while
    // white is already at 1 and stays white.
    const float r = GetRValue(tint) / 255.0f, g = GetGValue(tint) / 255.0f, b = GetBValue(tint) / 255.0f;

    int dw = 0, dh = 0;
    DeviceSize(dest, dw, dh);
    // Two steps are taken just for a keyed image that is reduced in at least one direction with a
    // filter on. Nearest-neighbour sampling mixes no pixels and goes straight to the one-step
    // drawing below, as does a failure to create the paper.
    if (transparent && graphics_->GetInterpolationMode() > InterpolationModeNearestNeighbor &&
        (dw < sw || dh < sh) && dw > 0 && dh > 0) {
        // Reduce on white paper first, so filtering mixes ink with white,
        // then drop the paper.
        Bitmap paper(dw, dh, PixelFormat24bppRGB);
        if (paper.GetLastStatus() == Ok) {
            std::unique_ptr<Graphics> pg(Graphics::FromImage(&paper));
            if (pg) {
                SolidBrush white(0xFFFFFFFFu);
                pg->FillRectangle(&white, Rect{0, 0, dw, dh});
                pg->SetInterpolationMode(graphics_->GetInterpolationMode());
                ImageAttributes tintAttr;
                ColorMatrix t = ColorMatrix::Identity();
                t.m[4][0] = r, t.m[4][1] = g, t.m[4][2] = b;
                tintAttr.SetColorMatrix(&t, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
                // The paper receives the tinted image at full opacity; a is applied once, when the
                // paper goes to the device.
                pg->DrawImage(bmp.get(), Rect{0, 0, dw, dh}, sx, sy, sw, sh, UnitPixel, &tintAttr);
                pg.reset();
                ImageAttributes attr;
                ColorMatrix m = ColorMatrix::Identity();
                m.m[3][3] = a;
                attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
                // Only pure white is dropped. Edge pixels in which ink and paper were mixed stay
                // as lighter shades of the tint.
                const ColorMap map{0xFFFFFFFFu, 0};
                attr.SetRemapTable(1, &map, ColorAdjustTypeBitmap);
                return Keep(graphics_->DrawImage(&paper, dest, 0, 0, dw, dh, UnitPixel, &attr));
            }
        }
    }
    if ((opacity != 0 && opacity != 255) || transparent || tint != 0) {
        ImageAttributes attr;
        ColorMatrix m = ColorMatrix::Identity();
        m.m[3][3] = a;
        // Alpha falls with the red channel: white paper vanishes, ink keeps a.
        if (transparent) m.m[0][3] = -a;
        // Alpha comes from the source red, not the tinted one, since the matrix computes each
        // channel from its input. At opacity 128 black ink gets about 0.5 and white paper 0.
        m.m[4][0] = r, m.m[4][1] = g, m.m[4][2] = b;
        attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
        return Keep(graphics_->DrawImage(bmp.get(), dest, sx, sy, sw, sh, UnitPixel, &attr));
    }
    return Keep(graphics_->DrawImage(bmp.get(), dest, sx, sy, sw, sh, UnitPixel, nullptr));
}
