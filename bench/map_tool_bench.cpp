// The map tools' frames on the sample chart at 1920x1080 and 3840x2160,
// offscreen: a rubber-band move of the zoom tool's drag frame (the view
// repaints the old and new band from its picture of the chart) and a live
// pan frame (the chart is rendered again), each beside its floor: plain
// QPainter drawing the cached chart image into a window-sized image with
// the same band, or shifted by the same offset.

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/tools/qem_track_zoom.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/track_host.h"
#include "app/tools/track_view_filter.h"
#include "bench/sample_chart_bench.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"

namespace {

class BenchHost : public TrackHost {
public:
    ViewDocument* doc = nullptr;
    CKiv2View* view = nullptr;
    ViewDocument* ActiveDocument() override { return doc; }
    CKiv2View* ActiveView() override { return view; }
    std::vector<CKiv2View*> Views(ViewDocument* d) override
    {
        return d == doc && view ? std::vector<CKiv2View*>{view} : std::vector<CKiv2View*>();
    }
    void SetStatusText(CKiv2View*, int, const QString&, COLORREF) override {}
    void Beep() override {}
    uint32_t TickCount() override { return 0; }
    void SetTimer(CKiv2View*, int, int, QemTrack*) override {}
    void KillTimer(CKiv2View*, int) override {}
    void ForgetTool(QemTrack*) override {}
    QString LoadString(int) override { return QString(); }
    QPoint CursorPos() override { return QPoint(); }
    void SetCursorPos(const QPoint&) override {}
};

struct Fixture {
    sample_bench::Document& doc;
    BenchHost host;
};

Fixture& Data()
{
    static Fixture* f = [] {
        auto* fixture = new Fixture{sample_bench::SampleDocument("map_tool_bench"), {}};
        fixture->host.doc = &fixture->doc;
        SetTrackHost(&fixture->host);
        return fixture;
    }();
    return *f;
}

// A shown view of the sample chart at the size, zoomed to the whole chart.
std::unique_ptr<CKiv2View> MakeView(int width, int height)
{
    Fixture& f = Data();
    auto view = sample_bench::MakeView(f.doc, width, height);
    f.host.view = view.get();
    return view;
}

void Release(std::unique_ptr<CKiv2View>& view)
{
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
    Data().host.view = nullptr;
    view.reset();
}

QemTrackZoom* StartZoom(int mode, CKiv2View& view, QPoint at)
{
    _FPOINT w;
    view.ClientToWorld(POINT{at.x(), at.y()}, w);
    auto tool = std::make_unique<QemTrackZoom>();
    QemTrackZoom* raw = tool.get();
    ZuTrack::StartTool(std::move(tool), {QString::number(w.y, 'f', 9), QString::number(w.x, 'f', 9)}, mode);
    return raw;
}

_FPOINT WorldAt(CKiv2View& view, int x, int y)
{
    _FPOINT w;
    view.ClientToWorld(POINT{x, y}, w);
    return w;
}

void BM_RubberBandMove(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto view = MakeView(width, height);
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kZoomIn, *view, QPoint(width / 10, height / 10));
    tool->DispatchMouseMove(view.get(), QemTrack::kLButton, WorldAt(*view, width / 2, height / 2));
    QApplication::processEvents();
    int i = 0;
    const int renders = view->GetPaintCount();
    for (auto _ : state) {
        const int k = i++ % 100;
        tool->DispatchMouseMove(view.get(), QemTrack::kLButton,
                                WorldAt(*view, width / 2 + k * 3, height / 2 + k * 2));
        QApplication::processEvents();
    }
    state.counters["chart_renders"] = view->GetPaintCount() - renders;
    Release(view);
}

void BM_RubberBandFloor(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto view = MakeView(width, height);
    const QImage chart = view->GetFrameImage().copy();
    QImage window(width, height, QImage::Format_RGB32);
    const QRect start(width / 10, height / 10, 0, 0);
    QRegion shown;
    int i = 0;
    for (auto _ : state) {
        const int k = i++ % 100;
        QRect rect = start;
        rect.setBottomRight(QPoint(width / 2 + k * 3, height / 2 + k * 2));
        QRegion band(rect);
        band -= QRegion(rect.adjusted(4, 4, -4, -4));
        const QRegion dirty = band + shown;
        QPainter p(&window);
        for (const QRect& r : dirty) p.drawImage(r, chart, r);
        p.setClipRegion(band);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(band.boundingRect(), QBrush(Qt::white, Qt::Dense4Pattern));
        shown = band;
    }
    Release(view);
}

void BM_LivePanFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto view = MakeView(width, height);
    QemTrackZoom* tool = StartZoom(QemTrackZoom::kLivePan, *view, QPoint(width / 2, height / 2));
    // The first frame sets up the window's buffers; it is not a pan frame.
    tool->DispatchMouseMove(view.get(), QemTrack::kLButton, WorldAt(*view, width / 2 + 1, height / 2));
    int i = 0;
    for (auto _ : state) {
        // Back and forth by a few pixels: one chart render per move.
        const int dx = (i++ % 2) ? 8 : -8;
        tool->DispatchMouseMove(view.get(), QemTrack::kLButton, WorldAt(*view, width / 2 + dx, height / 2));
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Release(view);
}

void BM_LivePanFloor(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto view = MakeView(width, height);
    const QImage chart = view->GetFrameImage().copy();
    QImage window(width, height, QImage::Format_RGB32);
    int i = 0;
    for (auto _ : state) {
        const int dx = (i++ % 2) ? 8 : -8;
        QPainter p(&window);
        if (dx > 0)
            p.fillRect(0, 0, dx, height, Qt::white);
        else
            p.fillRect(width + dx, 0, -dx, height, Qt::white);
        p.drawImage(dx, 0, chart);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Release(view);
}

}  // namespace

BENCHMARK(BM_RubberBandMove)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RubberBandFloor)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LivePanFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LivePanFloor)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
