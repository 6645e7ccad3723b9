// Moving targets over a still chart, in the map view on the sample chart at
// 1920x1080: 500 AIS targets and the own ship step on as a 1 Hz update
// would move them, and the view shows the update (the kept chart picture
// with the targets drawn anew over it). Beside it, what a plain Qt program
// would do: a copy of the same kept picture, the same symbols (hull,
// speed line, two-line label, ship ring and cross) drawn on it with
// QPainter, and the window repainted from it. Then the same update over a
// chart with 2,000 lights of two sectors each, whose full paint is measured
// beside it: an update that moves only the targets leaves the lights alone.

#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/shell/doc_navigation.h"
#include "app/shell/kiv2_qem_paint.h"
#include "bench/ais_target_bench.h"
#include "bench/sample_chart_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_disp.h"
#include "engine/layer/qem_layer.h"
#include "engine/style/qem_disp_mode.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kTargets = 500;
constexpr int kLights = 2000;
constexpr double kPi = 3.14159265358979323846;

// The sample document with the targets and a ship of its own, as the
// navigation stores hand them to each painter.
class MovingDocument : public sample_bench::Document {
public:
    std::vector<OverlayAisTarget> targets;
    _FPOINT ship;
    bool shown = true;  // targets and ship handed to the painters
    void SetupPainter(Kiv2QemPaint& painter) override
    {
        sample_bench::Document::SetupPainter(painter);
        if (!shown) return;
        painter.AisTargets = &targets;
        painter.NaviMode = 1;
        painter.GpsState = 1;
        painter.ShipValid = 1;
        painter.ShipPos = ship;
        painter.ShipSpeed = 18;
        painter.ShipCourse = 60;
        painter.VectorLineDisp = 1;
        painter.VectorLineMin = 6;
    }
};

struct Fixture {
    MovingDocument doc;
    std::unique_ptr<CKiv2View> view;
    FRect bounds;
};

void ScatterTargets(Fixture& f)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(f.bounds.x0, f.bounds.x1), y(f.bounds.y0, f.bounds.y1);
    f.doc.targets.clear();
    for (int i = 0; i < kTargets; ++i) {
        // The longitude drawn first, as it always was.
        const double lon = x(random);
        f.doc.targets.push_back(BenchAisTarget(i, lon, y(random)));
    }
    f.doc.ship = _FPOINT((f.bounds.x0 + f.bounds.x1) / 2, (f.bounds.y0 + f.bounds.y1) / 2);
}

// One second of way: each target on along its course at its speed (a
// tenth of a knot is 0.0514 m/s; a degree of latitude about 111 km).
void StepTargets(Fixture& f, int second)
{
    const double sign = (second / 30) % 2 ? -1 : 1;  // back and forth, to stay in view
    for (OverlayAisTarget& t : f.doc.targets) {
        const double a = t.cog / 10.0 * kPi / 180;
        const double metres = sign * t.sog * 0.0514 * 20;  // drawn at 20x time to move visibly
        t.lat += metres * std::cos(a) / 111000;
        t.lon += metres * std::sin(a) / 91000;
    }
    f.doc.ship.y += sign * 9.3 * 20 / 111000;
}

Fixture& Data()
{
    static Fixture* f = [] {
        // The shared sample document starts the application; this one
        // builds a project of its own, which its lights may change.
        sample_bench::SampleDocument("shell_moving_targets_bench");
        auto* fixture = new Fixture;
        SampleSource sample;
        QString error;
        if (ReadSampleSource(QStringLiteral(KIV_SOURCE_DIR "/app/tools/sample_chart/data"), sample, &error))
            fixture->doc.project = BuildSampleMainProject(sample, QStringLiteral("1"), &error);
        if (!fixture->doc.project) {
            std::fprintf(stderr, "shell_moving_targets_bench: no sample chart: %s\n", qPrintable(error));
            std::exit(1);
        }
        QemMgr& project = *fixture->doc.project;
        project.GetDispMode()->GetParams()->IndirectDraw = 1;
        if (QemLayer* ais = project.FindLayerByTitle(QStringLiteral("AIS"))) ais->SetVisible(1);
        fixture->view = sample_bench::MakeView(fixture->doc, kWidth, kHeight);
        fixture->view->GetViewBounds(fixture->bounds);
        ScatterTargets(*fixture);
        fixture->view->Redraw(1);
        return fixture;
    }();
    return *f;
}

// Position updates of the targets and the ship over the chart as drawn
// once, with the chart renders they cost (none, when only the moving
// layer is drawn again).
void MovingUpdates(benchmark::State& state, Fixture& f)
{
    ScatterTargets(f);
    f.view->Redraw(1);
    const int renders = f.doc.renders;
    int second = 0;
    for (auto _ : state) {
        StepTargets(f, second++);
        f.view->RedrawMoving(1);
    }
    state.counters["chart_renders"] = double(f.doc.renders - renders);
}

// The project: a position update of the targets and the ship.
void BM_MovingTargetsUpdate(benchmark::State& state) { MovingUpdates(state, Data()); }
BENCHMARK(BM_MovingTargetsUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same update as a whole paint of the chart, as every update was.
void BM_MovingTargetsWholePaint(benchmark::State& state)
{
    Fixture& f = Data();
    ScatterTargets(f);
    int second = 0;
    for (auto _ : state) {
        StepTargets(f, second++);
        f.view->Redraw(1);
    }
}
BENCHMARK(BM_MovingTargetsWholePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window that shows an image as it is.
class PictureWidget : public QWidget {
public:
    QImage picture;
    PictureWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, picture);
    }
};

// Plain QPainter: the kept chart copied, the same symbols drawn over it
// from the view's own mapping, the window repainted.
void BM_MovingTargetsQPainter(benchmark::State& state)
{
    Fixture& f = Data();
    ScatterTargets(f);
    // The chart without targets or ship: the picture the view keeps.
    f.doc.shown = false;
    f.view->Redraw(1);
    QImage chart = f.view->GetFrameImage().copy();
    f.doc.shown = true;
    PictureWidget window;
    window.resize(kWidth, kHeight);
    window.picture = QImage(kWidth, kHeight, QImage::Format_RGB32);
    window.show();
    QApplication::processEvents();
    const QPolygonF hull = QPolygonF() << QPointF(0, -3.5) << QPointF(1.3, -0.8) << QPointF(1.3, 2.5)
                                       << QPointF(-1.3, 2.5) << QPointF(-1.3, -0.8);
    const double mm = 96 / 25.4;
    const QPen outline(Qt::black, 0.2 * mm), speed(QColor(0, 0x60, 0), 3), ship(QColor(0xC0, 0x80, 0), 3);
    const QBrush grey(QColor(0x50, 0x50, 0x50));
    const int r0 = 14;
    int second = 0;
    for (auto _ : state) {
        StepTargets(f, second++);
        std::memcpy(window.picture.bits(), chart.constBits(), size_t(chart.sizeInBytes()));
        QPainter p(&window.picture);
        p.setRenderHint(QPainter::Antialiasing);
        for (const OverlayAisTarget& t : f.doc.targets) {
            _FPOINT d;
            f.view->WorldToDevice(_FPOINT(t.lon, t.lat), d);
            if (d.x < 0 || d.y < 0 || d.x >= kWidth || d.y >= kHeight) continue;
            const double cog = t.cog / 10.0;
            const double a = (90 - cog) * kPi / 180;
            const double length = t.sog * 0.02 * mm;
            const QPointF s(d.x, d.y), u(std::cos(a), -std::sin(a));
            p.setPen(speed);
            p.drawLine(s + r0 * u, s + (r0 + length) * u);
            p.save();
            p.translate(s);
            p.rotate(cog);
            p.scale(mm, mm);
            p.setPen(outline);
            p.setBrush(grey);
            p.drawPolygon(hull);
            p.restore();
            p.setPen(Qt::black);
            p.drawText(QRectF(s.x() - 40, s.y() + r0 + 4, 200, 40), Qt::TextWordWrap,
                       Kiv2QemPaint::AisLabel(t));
        }
        _FPOINT d;
        f.view->WorldToDevice(f.doc.ship, d);
        p.setPen(ship);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(d.x, d.y), 9, 9);
        p.drawLine(QPointF(d.x - 8, d.y), QPointF(d.x + 8, d.y));
        p.drawLine(QPointF(d.x, d.y - 8), QPointF(d.x, d.y + 8));
        p.drawLine(QPointF(d.x, d.y), QPointF(d.x + 60, d.y - 35));
        p.end();
        window.repaint();
    }
}
BENCHMARK(BM_MovingTargetsQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A light layer of 2,000 lights with a red and a green sector each, over
// the chart's own area.
void AddSectorLights(Fixture& f)
{
    // The chart's own lights are the coast's ("沿岸灯台"); these stand in
    // the harbour's.
    QemMgr& project = *f.doc.project;
    const QString title = QStringLiteral("港湾灯台");
    if (project.FindLayerByTitle(title)) return;
    QemLayer* ais = project.FindLayerByTitle(QStringLiteral("AIS"));
    auto* lights = new QemLayer;
    lights->SetRecord(ais->Rec());
    lights->SetTitle(title);
    for (int bk = 0; bk < 2; ++bk) {
        if (LayerDisp* disp = lights->GetLayerDisp(4, bk)) {
            disp->LDShape[0] = 1;
            disp->LDShape[5] = 1;
        }
    }
    project.AttachLayer(lights);
    project.SetKeyPairInt(QStringLiteral("灯台明弧"), 1);
    auto* db = new QemDb;
    db->AddField(kFieldString, 0, 64);
    db->GetField(0)->SetName(QStringLiteral("明弧/分弧"));
    lights->SetElmDb(4, db, 1);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(f.bounds.x0, f.bounds.x1), y(f.bounds.y0, f.bounds.y1);
    for (int i = 0; i < kLights; ++i) {
        const _FPOINT p(x(random), y(random));
        const int32_t k = lights->AddPnt(1, &p, -1);
        db->SetValueText(0, k, QStringLiteral("0212024001240120"));
    }
}

// The chart with the lights, painted whole (what each update cost when
// every update painted the chart).
void BM_LightsChartFullPaint(benchmark::State& state)
{
    Fixture& f = Data();
    AddSectorLights(f);
    ScatterTargets(f);
    for (auto _ : state) f.view->Redraw(1);
}
BENCHMARK(BM_LightsChartFullPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// An update of the targets and the ship over that chart.
void BM_LightsChartMovingUpdate(benchmark::State& state)
{
    Fixture& f = Data();
    AddSectorLights(f);
    MovingUpdates(state, f);
}
BENCHMARK(BM_LightsChartMovingUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
