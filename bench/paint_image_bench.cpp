// Drawing a 6000 x 4000 24-bit DIB onto a 1920 x 1080 image through the
// painter (DrawImage placed by centre and size, DrawDib placed by corners)
// at three zooms (0.3, 1 and 3 device pixels per image pixel) and turned by
// 30 degrees, against what a Qt program would do: QPainter::drawImage of
// the picture under the same transform. Then the same with a colour key
// and 50 % opacity (Qt: the picture with the key pixels clear, at opacity
// 0.5), and the Web Mercator row resampling of a 4096-row degree image
// (Qt: the same image drawn unresampled, the cost without the move).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "bench/gui_bench.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_dib.h"

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr int kDevW = 1920, kDevH = 1080;
constexpr double kPi = 3.14159265358979323846;
constexpr COLORREF kKey = 0x204060;  // a colour of the picture's pattern

// The painter measures its texts with the application's fonts.
void StartApp() { StartGuiBench("paint_image_bench"); }

struct Picture {
    ZuDibPtr dib;
    QImage image;  // what Qt draws
    QImage keyed;  // ARGB32 with the key's pixels clear
    Picture(int w, int h)
    {
        dib = ZuDib::Alloc(w, h, 24, 0);
        image = QImage(w, h, QImage::Format_RGB32);
        keyed = QImage(w, h, QImage::Format_ARGB32);
        const int stride = ZuDib::RowBytes(dib.get());
        for (int y = 0; y < h; ++y) {
            uint8_t* row = ZuDib::Bits(dib.get()) + int64_t(stride) * (h - 1 - y);
            auto* q = reinterpret_cast<QRgb*>(image.scanLine(y));
            auto* k = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const bool key = ((x / 40) + (y / 40)) % 7 == 0;
                const uint8_t r = key ? 0x60 : uint8_t(x * 7 + y), g = key ? 0x40 : uint8_t((x / 13) * 29),
                              b = key ? 0x20 : uint8_t((x ^ y) & 0xFF);
                row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                q[x] = qRgb(r, g, b);
                k[x] = key ? 0 : qRgb(r, g, b);
            }
        }
    }
};

Picture& Big()
{
    static Picture p(kW, kH);
    return p;
}

struct Target {
    bool started = (StartApp(), true);  // before the painter
    QImage image{kDevW, kDevH, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    QemMgr project{1};
    QemPaint paint;
    // zoom: device pixels per image pixel; the picture is centred on the
    // view, one map unit per image pixel.
    Target(double zoom, double turn, QemLayer* layer = nullptr, const ZuRotRect* view = nullptr)
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image);
        if (layer) {
            project.AddLayer(layer);
            project.SetCurLayer(0, 1);
        }
        ZuRotRect v;
        v.Set(0, 0, kDevW / zoom, kDevH / zoom);
        if (view) v = *view;
        const FRect device(0, 0, kDevW, kDevH);
        paint.BeginPaint(nullptr, dc.get(), &project, &v, &device, &device, turn, 96, 25000);
        paint.SetupCurLayerTransform();
    }
};

QTransform PlacementOf(Target& t, int w, int h)
{
    // The painter's own mapping of the picture's corners.
    _FPOINT tl, tr, bl;
    t.paint.MapToDeviceF(_FPOINT(-w / 2.0, h / 2.0), tl);
    t.paint.MapToDeviceF(_FPOINT(w / 2.0, h / 2.0), tr);
    t.paint.MapToDeviceF(_FPOINT(-w / 2.0, -h / 2.0), bl);
    return QTransform((tr.x - tl.x) / w, (tr.y - tl.y) / w, (bl.x - tl.x) / h, (bl.y - tl.y) / h, tl.x, tl.y);
}

enum Way { kDrawImage, kDrawDib, kQt };

void Draw(benchmark::State& state, Way way, bool keyedHalf)
{
    const double zoom = state.range(0) / 10.0;
    const double turn = state.range(1) * kPi / 180;
    Picture& pic = Big();
    Target t(zoom, turn);
    ZuRotRect place;
    place.Set(0, 0, kW, kH);
    _FPOINT corners[4];
    RectToCorners(FRect(-kW / 2.0, -kH / 2.0, kW / 2.0, kH / 2.0), corners);
    const QTransform placement = PlacementOf(t, kW, kH);
    const int transparent = keyedHalf ? 1 : 0, blend = keyedHalf ? 1 : 0;
    for (auto _ : state) {
        switch (way) {
            case kDrawImage:
                t.paint.DrawImage(pic.dib.get(), &place, 0xFFFFFFFF, nullptr, transparent, kKey, blend, 128,
                                  0, 0, 0);
                break;
            case kDrawDib:
                t.paint.DrawDib(pic.dib.get(), corners, 0xFFFFFFFF, nullptr, transparent, kKey, blend, 128,
                                0);
                break;
            case kQt: {
                QPainter p(&t.image);
                p.setTransform(placement);
                p.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 2);
                if (keyedHalf) p.setOpacity(0.5);
                p.drawImage(QPointF(0, 0), keyedHalf ? pic.keyed : pic.image);
                break;
            }
        }
        benchmark::DoNotOptimize(t.image.constBits());
    }
}

void BM_DrawImage(benchmark::State& s) { Draw(s, kDrawImage, false); }
void BM_DrawDib(benchmark::State& s) { Draw(s, kDrawDib, false); }
void BM_QtDrawImage(benchmark::State& s) { Draw(s, kQt, false); }
void BM_DrawImageKeyedHalf(benchmark::State& s) { Draw(s, kDrawImage, true); }
void BM_DrawDibKeyedHalf(benchmark::State& s) { Draw(s, kDrawDib, true); }
void BM_QtDrawImageKeyedHalf(benchmark::State& s) { Draw(s, kQt, true); }

// zoom x 10, turn in degrees
#define ZOOMS ->Args({3, 0})->Args({10, 0})->Args({30, 0})->Args({10, 30})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DrawImage) ZOOMS;
BENCHMARK(BM_DrawDib) ZOOMS;
BENCHMARK(BM_QtDrawImage) ZOOMS;
BENCHMARK(BM_DrawImageKeyedHalf) ZOOMS;
BENCHMARK(BM_DrawDibKeyedHalf) ZOOMS;
BENCHMARK(BM_QtDrawImageKeyedHalf) ZOOMS;

// A 1024 x 4096 image over latitudes 30 to 40 on a Web Mercator view.
void Mercator(benchmark::State& state, bool resample)
{
    static Picture pic(1024, 4096);
    auto* layer = new QemLayer;
    CoordInfoRecord r;
    layer->GetRecord(r);
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    r.ProjectionFlag = 1;
    RectToCorners(FRect(130, 25, 150, 45), r.DegQP);
    layer->SetRecord(r);
    ZuRotRect view;
    view.Set(139, 35, 1400000, 1200000);
    Target t(1, 0, layer, &view);
    _FPOINT corners[4];
    RectToCorners(FRect(137, 30, 141, 40), corners);
    const uint32_t flags = resample ? uint32_t(ImageDrawFlags::DegreeRows) : 0u;
    for (auto _ : state) {
        t.paint.DrawDib(pic.dib.get(), corners, 0xFFFFFFFF, nullptr, 0, 0, 0, 0, flags);
        benchmark::DoNotOptimize(t.image.constBits());
    }
    state.counters["mercator"] = t.paint.GetTransform()->GetUseWebMercator();
}
void BM_DrawDibMercatorRows(benchmark::State& s) { Mercator(s, true); }
void BM_DrawDibUnresampled(benchmark::State& s) { Mercator(s, false); }
BENCHMARK(BM_DrawDibMercatorRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDibUnresampled)->Unit(benchmark::kMillisecond);

}  // namespace
