// Drawing a DIB through the anti-aliased drawing object in each of its
// interpolation modes, against handing the same picture to QPainter (its
// smooth transform for the filtering modes, plain sampling for the nearest
// pixel), as a Qt program would: a large background shrunk to the screen,
// a small symbol sheet enlarged, pictures with 2-, 16- and 256-colour
// tables, pictures with a transparent colour (Qt: the same picture with
// those pixels clear; 32-bit ones with alpha, their key compared whole),
// onto a DIB, onto a memory device context, onto one clipped to a region of
// three rectangles (Qt: the same clip region) and turned 30 degrees about
// the centre (Qt: the same rotation).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/gui_bench.h"
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include "platform/gfx/device_context.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr int kW = 6000, kH = 4000;

constexpr int kSmallW = 400, kSmallH = 300;

// The transparent colour of the keyed kinds: table entry 17, and a colour
// of the 24-bit pattern's columns.
constexpr int kKeyIndex = 17;

enum Kind { kSmall24, kBig24, kBig8, kBig4, kBig1, kBig8Keyed, kBig24Keyed, kBig32Keyed };

struct Picture {
    ZuDibPtr dib;
    QImage image;  // what Qt draws: RGB32, or ARGB32 with the keyed pixels clear
    uint32_t key = 0;
    Picture(int w, int h, int bpp, bool keyed)
    {
        const int colours = bpp <= 8 ? 1 << bpp : 0;
        dib = ZuDib::Alloc(w, h, bpp, colours);
        uint8_t* px = ZuDib::Bits(dib.get());
        const int stride = ZuDib::RowBytes(dib.get());
        auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib.get()) + 40);
        for (int i = 0; i < colours; ++i)
            table[i] = RGBQUAD{uint8_t(i * 5), uint8_t(255 - i), uint8_t((i * 37) & 0xFF), 0};
        image = QImage(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = px + int64_t(stride) * (h - 1 - y);  // bottom-up
            auto* q = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int v = (x / 3 * 7 + y / 2) & 0xFF;
                uint8_t b, g, r;
                if (bpp == 32) {
                    // As the 24-bit pattern, a fifth of the pixels half clear.
                    b = uint8_t(x * 7 + y), g = uint8_t((x / 13) * 29), r = uint8_t((x ^ y) & 0xFF);
                    const uint8_t a = (x + y) % 5 ? 255 : 128;
                    uint8_t* p = row + 4 * x;
                    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
                    q[x] = qRgba(r, g, b, a);
                    continue;
                }
                if (bpp == 24) {
                    b = uint8_t(x * 7 + y), g = uint8_t((x / 13) * 29), r = uint8_t((x ^ y) & 0xFF);
                    uint8_t* p = row + 3 * x;
                    p[0] = b, p[1] = g, p[2] = r;
                } else {
                    const int index = v & (colours - 1);
                    if (bpp == 8) row[x] = uint8_t(index);
                    if (bpp == 4) row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
                    if (bpp == 1) row[x / 8] |= uint8_t(index << (7 - x % 8));
                    b = table[index].rgbBlue, g = table[index].rgbGreen, r = table[index].rgbRed;
                }
                q[x] = qRgb(r, g, b);
            }
        }
        if (!keyed) {
            image = image.convertToFormat(QImage::Format_RGB32);
            return;
        }
        // An ARGB key: the top-left pixel's colour, or table entry kKeyIndex.
        const QRgb clear =
            bpp == 24   ? image.pixel(0, 0)
            : bpp == 32 ? image.pixel(1, 0)
                        : qRgb(table[kKeyIndex].rgbRed, table[kKeyIndex].rgbGreen, table[kKeyIndex].rgbBlue);
        key = clear | 0xFF000000u;
        for (int y = 0; y < h; ++y) {
            auto* q = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                if (q[x] == clear) q[x] = 0;
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

Picture& Source(int kind)
{
    static Picture small(kSmallW, kSmallH, 24, false), big(kW, kH, 24, false), table8(kW, kH, 8, false),
        table4(kW, kH, 4, false), table1(kW, kH, 1, false), keyed8(kW, kH, 8, true),
        keyed24(kW, kH, 24, true), keyed32(kW, kH, 32, true);
    switch (kind) {
        case kSmall24:
            return small;
        case kBig24:
            return big;
        case kBig8:
            return table8;
        case kBig4:
            return table4;
        case kBig1:
            return table1;
        case kBig8Keyed:
            return keyed8;
        case kBig24Keyed:
            return keyed24;
        default:
            return keyed32;
    }
}

// Arguments: destination width, interpolation mode, the source kind, the
// target (0 a DIB, 1 a memory device context over a DIB section, 2 that
// context clipped to three rectangles, 3 a DIB drawn on turned).
enum Target { kDib, kContext, kClipped, kTurned };
void ModeArgs(benchmark::internal::Benchmark* b)
{
    for (int mode :
         {Gdiplus::InterpolationModeNearestNeighbor, Gdiplus::InterpolationModeBilinear,
          Gdiplus::InterpolationModeHighQualityBilinear, Gdiplus::InterpolationModeHighQualityBicubic}) {
        b->Args({600, mode, kBig24, 0});
        b->Args({1500, mode, kBig24, 0});
        b->Args({1500, mode, kSmall24, 0});
        for (int kind : {kBig8, kBig4, kBig1, kBig8Keyed, kBig24Keyed, kBig32Keyed})
            b->Args({1500, mode, kind, kDib});
        b->Args({1500, mode, kBig24, kContext});
        b->Args({1500, mode, kBig8Keyed, kContext});
        b->Args({1500, mode, kBig24, kClipped});
        b->Args({1500, mode, kBig8Keyed, kClipped});
        b->Args({1500, mode, kBig24, kTurned});
    }
}

// Device contexts reach the font database: an application first.
void EnsureApp() { StartBenchApplication("gdi_image_bench"); }

// A memory context over a 24-bit DIB section, as the views' back buffers.
struct DcTarget {
    std::unique_ptr<CDC> dc = CDC::CompatibleWith(nullptr);
    HBITMAP bmp = nullptr, old = nullptr;
    DcTarget(int w, int h)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = 40, bi.bmiHeader.biWidth = w, bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bmp = CreateDIBSection(&bi, DIB_RGB_COLORS, &bits);
        old = dc->SelectObject(bmp);
        dc->PatBlt(0, 0, w, h, WHITENESS);
    }
    ~DcTarget()
    {
        dc->SelectObject(old);
        DeleteObject(bmp);
    }
};

// A view clipped to an L and a separate rectangle, in device pixels.
QRegion ClipShape(int w, int h)
{
    return QRegion(0, 0, w, h / 3) + QRegion(0, h / 3, w / 3, h / 3) +
           QRegion(w / 2, h * 2 / 3, w / 2, h / 3);
}

void BM_ZuGdiDrawDib(benchmark::State& state)
{
    EnsureApp();
    Picture& src = Source(int(state.range(2)));
    const int dw = int(state.range(0)), dh = dw * src.image.height() / src.image.width();
    ZuProfile::SetFileName(QStringLiteral("@None"));
    ZuGdiManager::GetInstance()->Start();
    ZuDibPtr target = ZuDib::Alloc(dw, dh, 24, 0);
    std::unique_ptr<DcTarget> dc;
    std::unique_ptr<ZuGdi> g;
    const int on = int(state.range(3));
    if (on == kContext || on == kClipped) {
        dc = std::make_unique<DcTarget>(dw, dh);
        if (on == kClipped) {
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            region->region = ClipShape(dw, dh);
            dc->dc->SelectClipRgn(region);
            DeleteObject(region);
        }
        g.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc->dc.get()));
    } else {
        g.reset(ZuGdiManager::GetInstance()->CreateGraphicsForDib(target.get()));
        if (on == kTurned) g->RotateAt(30, dw / 2.0f, dh / 2.0f, 0);
    }
    g->SetInterpolationMode(int(state.range(1)));
    for (auto _ : state) {
        g->DrawDib(src.dib.get(), Gdiplus::Rect{0, 0, dw, dh}, 0, src.key);
        g->Flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuGdiDrawDib)->Apply(ModeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterDrawImage(benchmark::State& state)
{
    Picture& src = Source(int(state.range(2)));
    const int dw = int(state.range(0)), dh = dw * src.image.height() / src.image.width();
    QImage target(dw, dh, QImage::Format_RGB32);
    target.fill(Qt::white);
    const bool smooth = state.range(1) != Gdiplus::InterpolationModeNearestNeighbor;
    const int on = int(state.range(3));
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        if (on == kClipped) p.setClipRegion(ClipShape(dw, dh));
        if (on == kTurned) {
            p.translate(dw / 2.0, dh / 2.0);
            p.rotate(30);
            p.translate(-dw / 2.0, -dh / 2.0);
        }
        p.drawImage(QRectF(0, 0, dw, dh), src.image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QPainterDrawImage)->Apply(ModeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
