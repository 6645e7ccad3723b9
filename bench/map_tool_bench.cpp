// The map tools' frames on the sample chart at 1920x1080 and 3840x2160,
// offscreen: a rubber-band move of the zoom tool's drag frame (the view
// repaints the old and new band from its picture of the chart) and a live
// pan frame (the chart is rendered again), each beside its floor: plain
// QPainter drawing the cached chart image into a window-sized image with
// the same band, or shifted by the same offset. And a drag of the chart
// at 1200x750 through the view's input path, as a mouse sends it (a move
// every 8 ms): the process's CPU time per second of drag, alone and in the
// program's main frame (status bar and index map), beside the same drag
// with only the floor's shift done for each move.

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "app/shell/index_map.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "app/tools/qem_track_zoom.h"
#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/track_view_filter.h"
#include "bench/bench_track_host.h"
#include "bench/sample_chart_bench.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"

namespace {

class BenchHost : public BenchTrackHost {
public:
    // A clock of its own for the frame benches (each move a frame), the
    // real one for the drag.
    uint32_t now = 0;
    bool realClock = false;
    uint32_t TickCount() override
    {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return realClock ? uint32_t(clock.elapsed()) : now;
    }
};

// The sample document with the program's press-and-drag pan: the view
// starts the zoom tool's live pan through it.
class DragDocument : public ViewDocument {
public:
    explicit DragDocument(sample_bench::Document& sample) : sample_(sample) {}
    QemMgr* GetQemMgr() override { return sample_.GetQemMgr(); }
    bool IsReady() override { return sample_.IsReady(); }
    void SetupPainter(Kiv2QemPaint& painter) override { sample_.SetupPainter(painter); }
    void DrawFlagMarks(Kiv2QemPaint&) override {}
    double GetMagneticDeclination(const _FPOINT&) override { return 0; }
    double GetSourceChartScale(const _FPOINT&) override { return 0; }
    int StartZoomTool(const QStringList& args, int mode) override
    {
        return ZuTrack::StartTool(std::make_unique<QemTrackZoom>(), args, mode);
    }

private:
    sample_bench::Document& sample_;
};

struct Fixture {
    sample_bench::Document& doc;
    BenchHost host;
    DragDocument drag{doc};
};

Fixture& Data()
{
    static Fixture* f = [] {
        auto* fixture = new Fixture{sample_bench::SampleDocument("map_tool_bench"), {}};
        fixture->host.doc = &fixture->doc;
        SetTrackHost(&fixture->host);
        // The program's finder: the active tool on the view's document.
        CKiv2View::SetToolFinder([](const CKiv2View& view) -> ViewTool* {
            QemTrack* tool = QemTrack::GetActiveQemTrack();
            if (!tool || tool->IsEnded()) return nullptr;
            ViewDocument* doc = tool->GetDoc();
            return doc && doc == view.GetDocument() ? tool : nullptr;
        });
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
        // Back and forth by a few pixels: one chart render per move, each a
        // refresh after the last.
        const int dx = (i++ % 2) ? 8 : -8;
        Data().host.now += 1000;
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

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the event loop for the drag: a move every 8 ms, 3 pixels at a time
// back and forth along a 240-pixel path, for the given time. `move` takes
// each pointer position.
void Drag(int ms, QPoint from, const std::function<void(QPoint)>& move)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    int step = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int k = ++step % 160;
        const int along = 3 * (k < 80 ? k : 160 - k);
        move(from + QPoint(along, along / 2));
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    tick.start(8);
    loop.exec();
}

constexpr int kDragMs = 2000;

// The drag through `view`'s input path, from a third of its size in: the
// process's CPU per second of drag and the chart's renders per second.
void RunDrag(benchmark::State& state, CKiv2View& view)
{
    Fixture& f = Data();
    f.host.doc = &f.drag;
    f.host.view = &view;
    f.host.realClock = true;
    QApplication::processEvents();
    const QPoint from(view.width() / 3, view.height() / 3);
    double cpu = 0, wall = 0;
    int frames = 0;
    for (auto _ : state) {
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int renders = f.doc.renders;
        QElapsedTimer clock;
        clock.start();
        const double start = ProcessCpuSeconds();
        QPoint last = from;
        Drag(kDragMs, from, [&](QPoint at) {
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            last = at;
        });
        cpu += ProcessCpuSeconds() - start;
        wall += double(clock.nsecsElapsed()) * 1e-9;
        frames += f.doc.renders - renders;
        send(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["renders_per_s"] = frames / wall;
    f.host.realClock = false;
    f.host.doc = &f.doc;
}

// Close enough in for the chart's detail, as a sailor pans it.
void ZoomForDrag(CKiv2View& view)
{
    view.ZoomToFullExtent();
    view.ZoomIn();
    view.ZoomIn();
}

void BM_DragPanCpu(benchmark::State& state)
{
    const int width = 1200, height = 750;
    Fixture& f = Data();
    auto view = std::make_unique<CKiv2View>();
    view->resize(width, height);
    view->SetDocument(&f.drag);
    view->SetClientRect(FRect(0, 0, width - 1, height - 1), 0, 0);
    ZoomForDrag(*view);
    view->show();
    RunDrag(state, *view);
    Release(view);
}

// The same drag in the view of a 1200x750 main frame, as the program shows
// it: the status bar follows the pointer and the scale, and the live-chart
// index map the view.
void BM_DragPanCpuInFrame(benchmark::State& state)
{
    Fixture& f = Data();
    CMainFrame frame;
    CKiv2View* view = nullptr;
    if (!sample_bench::FrameWithLiveIndexMap(state, frame, &f.drag, QSize(1200, 750), true, view)) return;
    view->SetClientRect(FRect(0, 0, view->width() - 1, view->height() - 1), 0, 0);
    ZoomForDrag(*view);
    RunDrag(state, *view);
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
    f.host.view = nullptr;
    view->SetDocument(nullptr);
}

// The floor: the same moves, each only shifting the chart's picture into
// the window, as the kept picture's least work per move.
void BM_DragPanCpuFloor(benchmark::State& state)
{
    const int width = 1200, height = 750;
    auto view = MakeView(width, height);
    const QImage chart = view->GetFrameImage().copy();
    QImage window(width, height, QImage::Format_RGB32);
    const QPoint from(width / 3, height / 3);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double start = ProcessCpuSeconds();
        Drag(kDragMs, from, [&](QPoint at) {
            const QPoint d = at - from;
            QPainter p(&window);
            p.fillRect(window.rect(), Qt::white);
            p.drawImage(d, chart);
        });
        cpu += ProcessCpuSeconds() - start;
        wall += double(clock.nsecsElapsed()) * 1e-9;
    }
    state.counters["cpu_per_s"] = cpu / wall;
    Release(view);
}

}  // namespace

BENCHMARK(BM_DragPanCpu)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragPanCpuInFrame)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragPanCpuFloor)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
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
