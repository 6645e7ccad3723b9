// Drawing a DIB through the anti-aliased drawing object in each of its
// interpolation modes, against handing the same picture to QPainter (its
// smooth transform for the filtering modes, plain sampling for the nearest
// pixel), as a Qt program would: a large background shrunk to the screen,
// and a small symbol sheet enlarged.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "platform/gfx/smooth_graphics.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr int kW = 6000, kH = 4000;

constexpr int kSmallW = 400, kSmallH = 300;

struct Picture {
    ZuDibPtr dib;
    QImage image;
    // 24 bits, or 8 bits through a 256-colour table.
    Picture(int w, int h, int bpp = 24)
    {
        dib = ZuDib::Alloc(w, h, bpp, bpp == 8 ? 256 : 0);
        uint8_t* px = ZuDib::Bits(dib.get());
        const int stride = ZuDib::RowBytes(dib.get());
        if (bpp == 8) {
            auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib.get()) + 40);
            QList<QRgb> colours;
            for (int i = 0; i < 256; ++i) {
                table[i] = RGBQUAD{uint8_t(i * 5), uint8_t(255 - i), uint8_t((i * 37) & 0xFF), 0};
                colours.append(qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) px[int64_t(stride) * y + x] = uint8_t(x * 7 + y);
            QImage indexed(px, w, h, stride, QImage::Format_Indexed8);
            indexed.setColorTable(colours);
            image = indexed.mirrored().convertToFormat(QImage::Format_RGB32);
            return;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = px + int64_t(stride) * y + 3 * x;
                p[0] = uint8_t(x * 7 + y), p[1] = uint8_t((x / 13) * 29), p[2] = uint8_t((x ^ y) & 0xFF);
            }
        image =
            QImage(px, w, h, stride, QImage::Format_BGR888).mirrored().convertToFormat(QImage::Format_RGB32);
    }
};

// 0 the small sheet, 1 the large background, 2 the large background with a
// colour table (as raster charts are stored).
Picture& Source(int kind)
{
    static Picture big(kW, kH), small(kSmallW, kSmallH), table(kW, kH, 8);
    return kind == 0 ? small : kind == 1 ? big : table;
}

// Arguments: destination width, interpolation mode, the source kind.
void ModeArgs(benchmark::internal::Benchmark* b)
{
    for (int mode :
         {Gdiplus::InterpolationModeNearestNeighbor, Gdiplus::InterpolationModeBilinear,
          Gdiplus::InterpolationModeHighQualityBilinear, Gdiplus::InterpolationModeHighQualityBicubic}) {
        b->Args({600, mode, 1});
        b->Args({1500, mode, 1});
        b->Args({1500, mode, 0});
        b->Args({1500, mode, 2});
    }
}

void BM_ZuGdiDrawDib(benchmark::State& state)
{
    Picture& src = Source(int(state.range(2)));
    const int dw = int(state.range(0)), dh = dw * src.image.height() / src.image.width();
    ZuProfile::SetFileName(QStringLiteral("@None"));
    ZuGdiManager::GetInstance()->Start();
    ZuDibPtr target = ZuDib::Alloc(dw, dh, 24, 0);
    std::unique_ptr<ZuGdi> g(ZuGdiManager::GetInstance()->CreateGraphicsForDib(target.get()));
    g->SetInterpolationMode(int(state.range(1)));
    for (auto _ : state) {
        g->DrawDib(src.dib.get(), Gdiplus::Rect{0, 0, dw, dh}, 0, 0);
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
    const bool smooth = state.range(1) != Gdiplus::InterpolationModeNearestNeighbor;
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(QRectF(0, 0, dw, dh), src.image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QPainterDrawImage)->Apply(ModeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
