// Drawing a large background DIB at a small scale through the anti-aliased
// drawing object (nearest-pixel pre-scaling, then filtering a copy about
// three times the device size) against handing the whole picture to
// QPainter's smooth transform, as a Qt program would.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr int kW = 6000, kH = 4000;

struct Picture {
    ZuDibPtr dib;
    QImage image;
    Picture()
    {
        dib = ZuDib::Alloc(kW, kH, 24, 0);
        uint8_t* px = ZuDib::Bits(dib.get());
        const int stride = ZuDib::RowBytes(dib.get());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = px + int64_t(stride) * y + 3 * x;
                p[0] = uint8_t(x * 7 + y), p[1] = uint8_t((x / 13) * 29), p[2] = uint8_t((x ^ y) & 0xFF);
            }
        image = QImage(px, kW, kH, stride, QImage::Format_BGR888)
                    .mirrored()
                    .convertToFormat(QImage::Format_RGB32);
    }
};

Picture& Source()
{
    static Picture p;
    return p;
}

void BM_ZuGdiDrawDib(benchmark::State& state)
{
    const int dw = int(state.range(0)), dh = dw * kH / kW;
    ZuProfile::SetFileName(QStringLiteral("@None"));
    ZuGdiManager::GetInstance()->Start();
    ZuDibPtr target = ZuDib::Alloc(dw, dh, 24, 0);
    std::unique_ptr<ZuGdi> g(ZuGdiManager::GetInstance()->CreateGraphicsForDib(target.get()));
    Picture& src = Source();
    for (auto _ : state) {
        g->DrawDib(src.dib.get(), Gdiplus::Rect{0, 0, dw, dh}, 0, 0);
        g->Flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuGdiDrawDib)->Arg(600)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterSmoothDrawImage(benchmark::State& state)
{
    const int dw = int(state.range(0)), dh = dw * kH / kW;
    QImage target(dw, dh, QImage::Format_RGB32);
    Picture& src = Source();
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, dw, dh), src.image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QPainterSmoothDrawImage)->Arg(600)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
