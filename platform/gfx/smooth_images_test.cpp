// DIB pictures sampled straight into a target's rows, against what Qt makes
// of the same pixels: its own premultiply and source-over.

#include <cstring>
#include <memory>
#include <vector>

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/smooth_pixels.h"

using namespace Gdiplus;

namespace {

// A packed DIB (top row first) of any depth, and the straight ARGB pixels
// it stands for, its transparent colour made clear.
struct Picture {
    std::vector<uint8_t> block;
    int colours = 0;
    QImage meant;
    ARGB key = 0;
    BITMAPINFOHEADER* h() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    RGBQUAD* table() { return colours ? reinterpret_cast<RGBQUAD*>(block.data() + 40) : nullptr; }
    uint8_t* px() { return block.data() + 40 + 4 * size_t(colours); }

    Picture(int w, int hgt, int bpp) : meant(w, hgt, QImage::Format_ARGB32)
    {
        colours = bpp <= 8 ? 1 << bpp : 0;
        const int stride = ((w * bpp + 31) / 32) * 4;
        block.assign(40 + 4 * size_t(colours) + size_t(stride) * hgt, 0);
        h()->biSize = 40, h()->biWidth = w, h()->biHeight = -hgt, h()->biPlanes = 1;
        h()->biBitCount = uint16_t(bpp);
        for (int i = 0; i < colours; ++i)
            table()[i] = RGBQUAD{uint8_t(i * 13 + 7), uint8_t(200 - i * 5), uint8_t(i * 71), 0};
        // The key: table entry 1, or a colour of the deep pictures' runs.
        const QRgb keyed = colours ? qRgb(table()[1].rgbRed, table()[1].rgbGreen, table()[1].rgbBlue)
                                   : qRgb(0x21, 0x43, 0x65);
        key = keyed;
        for (int y = 0; y < hgt; ++y) {
            uint8_t* row = px() + size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                // Runs of the key a few pixels long, so that blocks hold some.
                const bool hole = (x / 2 + y / 3) % 5 == 0;
                QRgb c;
                if (colours) {
                    const int index = hole ? 1 : (x * 7 + y * 3 + x / 4) % colours;
                    if (bpp == 8) row[x] = uint8_t(index);
                    if (bpp == 4) row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
                    if (bpp == 1) row[x / 8] |= uint8_t(index << (7 - x % 8));
                    const RGBQUAD& e = table()[index];
                    c = qRgb(e.rgbRed, e.rgbGreen, e.rgbBlue);
                } else {
                    // Alpha of every kind: clear, faint, half, nearly and quite opaque.
                    static const uint8_t kAlphas[] = {255, 0, 1, 128, 254, 77, 255, 255};
                    const uint8_t a = bpp == 32 ? kAlphas[(x + 3 * y) % 8] : 255;
                    c = hole ? keyed : qRgba((x * 9 + y) & 0xFF, (x ^ y) * 3 & 0xFF, (y * 5 + 40) & 0xFF, a);
                    uint8_t* p = row + bpp / 8 * x;
                    p[0] = uint8_t(qBlue(c)), p[1] = uint8_t(qGreen(c)), p[2] = uint8_t(qRed(c));
                    if (bpp == 32) p[3] = uint8_t(qAlpha(c));
                }
                meant.setPixel(x, y, c == keyed ? 0u : c);
            }
        }
    }
};

// What a device pixel should show of a picture shrunk `k` times: the
// source pixel under its centre, or the rounded mean of the premultiplied
// k x k block under it.
QImage Expected(const QImage& straight, int k, bool nearest)
{
    const QImage pm = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(pm.width() / k, pm.height() / k, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            if (nearest) {
                out.setPixel(x, y, pm.pixel(x * k + k / 2, y * k + k / 2));
                continue;
            }
            int sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    const QRgb c = pm.pixel(x * k + i, y * k + j);
                    sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c);
                }
            const int n = k * k;
            out.setPixel(x, y,
                         qRgba((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n,
                               (sum[3] + n / 2) / n));
        }
    return out;
}

}  // namespace

// Shrunk by a whole factor, every depth keyed (and 24 and 32 bits as they
// are) gives, written into a 24-bit DIB of odd and even widths, exactly what
// Qt's source-over of the expected pixels gives over the same background:
// the nearest pixel, and the 2 x 2 and 3 x 3 block means of the
// high-quality modes.
TEST(DibSampling, WholeShrinksGiveTheBlockAndSourceOverOfQt)
{
    struct Mode {
        InterpolationMode mode;
        int k;
        bool nearest;
    };
    for (const int bpp : {1, 4, 8, 24, 32}) {
        Picture pic(138, 96, bpp);
        std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px(), bpp == 32));
        for (const bool keyed : {false, true}) {
            // Pictures with alpha are drawn through the painter unless recoloured.
            if (!keyed && (bpp <= 8 || bpp == 32)) continue;
            ImageAttributes key;
            const ColorMap clear{MakeARGB(255, qRed(pic.key), qGreen(pic.key), qBlue(pic.key)), 0};
            key.SetRemapTable(1, &clear);
            QImage meant = pic.meant;
            if (!keyed)
                for (int y = 0; y < meant.height(); ++y)
                    for (int x = 0; x < meant.width(); ++x)
                        if (qAlpha(meant.pixel(x, y)) == 0) meant.setPixel(x, y, pic.key);
            for (const Mode m : {Mode{InterpolationModeNearestNeighbor, 2, true},
                                 Mode{InterpolationModeNearestNeighbor, 3, true},
                                 Mode{InterpolationModeHighQualityBilinear, 2, false},
                                 Mode{InterpolationModeHighQualityBicubic, 3, false}}) {
                const QImage expected = Expected(meant, m.k, m.nearest);
                const int w = expected.width(), hgt = expected.height();
                QImage want(w, hgt, QImage::Format_RGB32);
                for (int y = 0; y < hgt; ++y)
                    for (int x = 0; x < w; ++x) want.setPixel(x, y, qRgb(x * 5, 255 - y * 3, (x * y) & 0xFF));
                {
                    QPainter p(&want);
                    p.drawImage(0, 0, expected);
                }
                // The same background, bottom-up as DIBs are.
                const int stride = (w * 3 + 3) & ~3;
                std::vector<uint8_t> target(40 + size_t(stride) * hgt, 0);
                auto* th = reinterpret_cast<BITMAPINFOHEADER*>(target.data());
                th->biSize = 40, th->biWidth = w, th->biHeight = hgt, th->biPlanes = 1, th->biBitCount = 24;
                auto rowOf = [&](int y) { return target.data() + 40 + size_t(stride) * (hgt - 1 - y); };
                for (int y = 0; y < hgt; ++y)
                    for (int x = 0; x < w; ++x) {
                        const QRgb c = qRgb(x * 5, 255 - y * 3, (x * y) & 0xFF);
                        uint8_t* p = rowOf(y) + 3 * x;
                        p[0] = uint8_t(qBlue(c)), p[1] = uint8_t(qGreen(c)), p[2] = uint8_t(qRed(c));
                    }
                std::unique_ptr<Bitmap> t(Bitmap::FromGdiDib(th, nullptr, target.data() + 40));
                {
                    std::unique_ptr<Graphics> g(Graphics::FromImage(t.get()));
                    g->SetInterpolationMode(m.mode);
                    ASSERT_EQ(g->DrawImage(src.get(), Rect{0, 0, w, hgt}, 0, 0, 138, 96, UnitPixel,
                                           keyed ? &key : nullptr),
                              Ok);
                }
                int wrong = 0;
                for (int y = 0; y < hgt; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = rowOf(y) + 3 * x;
                        wrong += qRgb(p[2], p[1], p[0]) != want.pixel(x, y);
                    }
                EXPECT_EQ(wrong, 0) << bpp << " bits, keyed " << keyed << ", mode " << m.mode << ", shrunk "
                                    << m.k;
            }
        }
    }
}

// Keyed 32-bit pictures take 256-bit kernels where the processor has them:
// with and without them, the same bytes, for every mode and scale (whole
// or not, shrunk and enlarged) and both target depths. On a processor
// without them both runs take the same kernels.
TEST(DibSampling, WideKernelsGiveTheSameBytes)
{
    Picture pic(138, 96, 32);
    std::unique_ptr<Bitmap> src(Bitmap::FromGdiDib(pic.h(), pic.table(), pic.px(), true));
    ImageAttributes key;
    const ColorMap clear{MakeARGB(255, qRed(pic.key), qGreen(pic.key), qBlue(pic.key)), 0};
    key.SetRemapTable(1, &clear);
    auto draw = [&](InterpolationMode mode, int w, int hgt, int bpp) {
        const int stride = ((w * bpp + 31) / 32) * 4;
        std::vector<uint8_t> target(40 + size_t(stride) * hgt);
        for (size_t i = 40; i < target.size(); ++i) target[i] = uint8_t(i * 7);
        auto* th = reinterpret_cast<BITMAPINFOHEADER*>(target.data());
        th->biSize = 40, th->biWidth = w, th->biHeight = hgt, th->biPlanes = 1,
        th->biBitCount = uint16_t(bpp);
        std::unique_ptr<Bitmap> t(Bitmap::FromGdiDib(th, nullptr, target.data() + 40));
        std::unique_ptr<Graphics> g(Graphics::FromImage(t.get()));
        g->SetInterpolationMode(mode);
        EXPECT_EQ(g->DrawImage(src.get(), Rect{0, 0, w, hgt}, 0, 0, 138, 96, UnitPixel, &key), Ok);
        g.reset();
        t.reset();
        return target;
    };
    for (const InterpolationMode mode :
         {InterpolationModeNearestNeighbor, InterpolationModeBilinear, InterpolationModeHighQualityBilinear,
          InterpolationModeHighQualityBicubic}) {
        for (const QSize size : {QSize(69, 48), QSize(61, 37), QSize(33, 23), QSize(301, 203)}) {
            for (const int bpp : {24, 32}) {
                smooth_pixels::AllowAvx2Kernels(true);
                const std::vector<uint8_t> wide = draw(mode, size.width(), size.height(), bpp);
                smooth_pixels::AllowAvx2Kernels(false);
                const std::vector<uint8_t> narrow = draw(mode, size.width(), size.height(), bpp);
                smooth_pixels::AllowAvx2Kernels(true);
                EXPECT_TRUE(wide == narrow) << "mode " << mode << ", " << size.width() << " x "
                                            << size.height() << ", " << bpp << " bits";
            }
        }
    }
}
