// The deferred-label flush, smoothed text and polygon label fitting.
// - Flush: 1,000 and 5,000 deferred labels scattered over a 1920 x 1080
//   picture (so that many overlap), moved apart and drawn, in AlignMode 1
//   (push-apart) and 0 (vertical sweep, automatic rounds); milliseconds per
//   flush, collection included.
// - One 10-pixel label through the smoothed route (drawn 4.2 times larger
//   into a bitmap and scaled back) beside anti-aliased QPainter::drawText of
//   the same string and face.
// - The sample chart's land areas: every polygon's device outline fitted
//   along an edge (QemPaint::FitLabelAlongEdge) with a label a third as
//   wide as the polygon and a quarter as high as it is wide, beside the
//   plain interior point a label would otherwise sit on
//   (PolyMask::FindLabelPoint).
#include <memory>
#include <random>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "bench/sample_chart_bench.h"
#include "engine/geo/poly_mask.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"
#include "util/gfx/zu_geom.h"

namespace {

// Measures three separate parts of labelling, two of them beside a simpler way of doing the job.
// BM_Flush queues labels in a TextPainter and lets Flush place and draw them. The two one-label
// runs draw the same string by the smoothed route and by QPainter. The polygon runs share
// Outlines, which maps the sample chart's polygons to device pixels once, so that their loops time
// the search for a label position and no mapping.
constexpr int kWidth = 1920, kHeight = 1080;

// Loads the sample chart for its side effects; the document it returns is not used here.
void StartApp() { sample_bench::SampleDocument("paint_label_flush_bench"); }

LOGFONTW Font(int height)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    SetLogFontFaceName(lf, QStringLiteral("Arial"));
    return lf;
}

// The arguments are the number of labels and the AlignMode, both fixed for the whole run.
void BM_Flush(benchmark::State& state)
{
    StartApp();
    const int count = int(state.range(0));
    const int mode = int(state.range(1));
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini"));
    // The settings are written before the first TextPainter exists. The level stays at -1 in both
    // modes, so only the count and the mode differ between runs.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignMode"), mode);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("AlignLevel"), -1);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    dc->SetBkMode(TRANSPARENT);
    const LOGFONTW lf = Font(12);
    HFONT font = CreateFontIndirectW(lf);
    dc->SelectObject(font);
    // With a fixed seed the 1,000 points of the short run are also the first 1,000 of the long
    // one, and both modes get the same labels. The ranges include their ends: x runs from 0 to
    // 1840 and y from 0 to 1064.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(0, kWidth - 80), y(0, kHeight - 16);
    std::vector<POINT> points;
    for (int i = 0; i < count; ++i) points.push_back(POINT{x(rng), y(rng)});
    static const char16_t* const kNames[] = {u"Tokyo Bay", u"Uraga", u"No.3 Buoy", u"Kannonzaki"};
    std::vector<QString> names;
    for (const char16_t* n : kNames) names.push_back(QString::fromUtf16(n));
    int64_t drawn = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        // The painter lives for one iteration, so no label is left over for the next. DrawText's
        // own result is not used here; the number drawn comes from Flush.
        TextPainter painter;
        for (int i = 0; i < count; ++i)
            painter.DrawText(dc.get(), points[size_t(i)], names[size_t(i % 4)], lf, 0, 0, 0, 0, 0, 0, nullptr,
                             nullptr, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
        drawn += painter.Flush(dc.get(), 1);
    }
    state.counters["labels/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    // The font is taken out of the device context before it is deleted, as GDI asks for a selected
    // object.
    dc->SelectObject(HFONT(nullptr));
    DeleteObject(font);
    ZuProfile::SetFileName(QStringLiteral("@None"));
}
BENCHMARK(BM_Flush)->Args({1000, 1})->Args({5000, 1})->Args({1000, 0})->Args({5000, 0})->Unit(
    benchmark::kMillisecond);

void BM_SmoothText(benchmark::State& state)
{
    StartApp();
    // The manager is started before graphics are created from it and stopped only after they have
    // been released.
    ZuGdiManager::GetInstance()->Start();
    QImage image(400, 100, QImage::Format_RGB32);
    // Cleared once and not in the loop, so each label is drawn over the last one and the time of
    // filling the picture stays out of the result.
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    dc->SetBkMode(TRANSPARENT);
    const LOGFONTW lf = Font(10);
    HFONT font = CreateFontIndirectW(lf);
    dc->SelectObject(font);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
    TextPainter painter;
    for (auto _ : state) {
        // Made anew each round, so nothing done to the string while drawing can reach the next
        // round.
        QString text = QStringLiteral("Kannonzaki Light");
        painter.DrawSmoothText(gdi.get(), dc.get(), 20, 40, text, lf, 0, 0, 0, 0, 0);
        // Flushing inside the loop puts any drawing still pending into the measured time.
        gdi->Flush();
    }
    state.counters["labels/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Released by hand because the pointer's own destructor would run only at the end of the
    // function, after the device context's font has been deleted and the manager stopped.
    gdi.reset();
    dc->SelectObject(HFONT(nullptr));
    DeleteObject(font);
    ZuGdiManager::GetInstance()->Stop();
}
BENCHMARK(BM_SmoothText)->Unit(benchmark::kMicrosecond);

void BM_QPainterDrawTextOneLabel(benchmark::State& state)
{
    StartApp();
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QFont font = MapLogFont(Font(10)).font;
    for (auto _ : state) {
        // The painter is begun and ended for each label, so its set-up is part of the time.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        // The baseline is at 50, one font height of 10 below the y of 40 given to the smoothed
        // route.
        p.drawText(QPointF(20, 50), QStringLiteral("Kannonzaki Light"));
    }
    state.counters["labels/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QPainterDrawTextOneLabel)->Unit(benchmark::kMicrosecond);

// The device outlines of every polygon of the sample chart, seen whole.
struct Outlines {
    // Entry i of rings and entry i of widths belong to the same polygon. A polygon that is skipped
    // adds to neither.
    std::vector<std::vector<_FPOINT>> rings;
    std::vector<double> widths;
    // Goes over the layers twice, because the view must be known before a point can be mapped: the
    // first pass joins the extents of all polygons, the view is set to that box, and the second
    // pass maps each outline through it.
    Outlines()
    {
        sample_bench::Document& doc = sample_bench::SampleDocument("paint_label_flush_bench");
        QemMgr* project = doc.GetQemMgr();
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        std::unique_ptr<CDC> dc = CDC::FromImage(&image);
        QemPaint paint;
        FRect extent;
        bool first = true;
        for (int i = 0; i < project->GetLayerCount(); ++i) {
            QemLayer* layer = project->GetLayer(i, 1);
            if (!layer) continue;
            // Numbering starts at 1 in both passes; index 0 is not visited.
            for (int32_t p = 1; p < layer->GetPolCountEx(); ++p) {
                const LayerPol* pol = layer->GetPol(p);
                if (!pol) continue;
                const FRect& e = pol->Extent;
                // The first polygon's extent is taken as it is. Joining it to the initial
                // rectangle instead could stretch the view to a place where no polygon lies.
                if (first)
                    extent = e, first = false;
                else
                    extent.SetBounds(std::min(extent.x0, e.x0), std::min(extent.y0, e.y0),
                                     std::max(extent.x1, e.x1), std::max(extent.y1, e.y1));
            }
        }
        ZuRotRect view;
        view.Set(extent.CenterX(), extent.CenterY(), extent.Width(), extent.Height());
        const FRect device(0, 0, kWidth, kHeight);
        paint.BeginPaint(nullptr, dc.get(), project, &view, &device, &device, 0, 96, 25000);
        // Drawing once binds the view's transform.
        paint.Draw();
        for (int i = 0; i < project->GetLayerCount(); ++i) {
            QemLayer* layer = project->GetLayer(i, 1);
            if (!layer) continue;
            for (int32_t p = 1; p < layer->GetPolCountEx(); ++p) {
                if (!layer->GetPol(p)) continue;
                std::vector<_FPOINT> map;
                // An outline that cannot be had, or that has fewer than four points, is left out
                // of both benchmarks.
                if (!layer->GetPolOutlineVec(p, map, 0) || map.size() < 4) continue;
                std::vector<_FPOINT> ring(map.size());
                for (size_t k = 0; k < map.size(); ++k) paint.MapToDeviceF(map[k], ring[k]);
                FRect box;
                ZuGeom::PointsBounds(ring, box);
                // A box 300 pixels wide gets a label of 100. Below 12 pixels the minimum of 4
                // applies, so tiny polygons are not tried with a label of almost no width.
                widths.push_back(std::max(4.0, box.Width() / 3));
                rings.push_back(std::move(ring));
            }
        }
    }
};

// The static is built on the first call, which both benchmarks make before their loops, so drawing
// the chart is not timed.
const Outlines& TheOutlines()
{
    static const Outlines outlines;
    return outlines;
}

void BM_FitPolygonLabels(benchmark::State& state)
{
    const Outlines& o = TheOutlines();
    // No view is set on this painter, as the rings are in device pixels already.
    QemPaint paint;
    // Stays empty: a polygon's holes are not passed on, and the fit is tried against the ring
    // given alone.
    const std::vector<std::vector<_FPOINT>> holes;
    int64_t fitted = 0, tried = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < o.rings.size(); ++i) {
            _FPOINT a, b;
            const double w = o.widths[i];
            // The height is a quarter of the width, so a label 100 wide is 25 high. The results
            // are added up, and their sum divided by the attempts is the "fitted" counter.
            fitted += paint.FitLabelAlongEdge(o.rings[i], w, w / 4, a, b, 0, holes);
            ++tried;
        }
    }
    state.counters["polygons/s"] = benchmark::Counter(double(tried), benchmark::Counter::kIsRate);
    state.counters["fitted"] = tried ? double(fitted) / double(tried) : 0;
    state.counters["polygons"] = double(o.rings.size());
}
BENCHMARK(BM_FitPolygonLabels)->Unit(benchmark::kMillisecond);

void BM_InteriorPointLabels(benchmark::State& state)
{
    const Outlines& o = TheOutlines();
    // One mask serves all rings and iterations, so whatever it keeps between calls is reused.
    PolyMask mask;
    int64_t tried = 0;
    for (auto _ : state) {
        for (const auto& ring : o.rings) {
            _FPOINT p;
            // The result is not needed, but the compiler must not drop the call for that reason.
            benchmark::DoNotOptimize(mask.FindLabelPoint(ring.data(), int32_t(ring.size()), p));
            ++tried;
        }
    }
    state.counters["polygons/s"] = benchmark::Counter(double(tried), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InteriorPointLabels)->Unit(benchmark::kMillisecond);

}  // namespace
