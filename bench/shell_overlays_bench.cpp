// The chart overlays of the application painter on a 1920x1080 view: 2,000
// lights with two sectors each and 500 AIS targets, drawn through the
// painter's overlay code (anti-aliased), beside a plain QPainter drawing the
// same arcs, rings and speed lines from device points computed ahead, and
// beside a frame without the overlays (the image cleared only).

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <random>

#include "bench/ais_target_bench.h"
#include "bench/gui_bench.h"
#include "app/shell/kiv2_qem_paint.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Times the application painter's light sectors and AIS targets against plain QPainter strokes,
// all on one image held by a shared Fixture. Data() builds that Fixture on first use, ahead of the
// timed loops, so the benchmarks work on the same seeded lights and targets. PaintFrame runs the
// painter with or without the overlay calls, while BM_QPainterSameShapes derives its device points
// from the same data by hand. One world unit is one pixel, with the origin in the middle of the
// image, so that conversion is a shift and a flip of y.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLights = 2000;
constexpr int kTargets = 500;

struct Fixture {
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc;
    std::unique_ptr<ZuGdi> gdi;
    QemMgr project{1};
    QemLayer* chart = nullptr;
    QemLayer* lights = nullptr;
    QemLayer* ais = nullptr;
    std::vector<OverlayAisTarget> targets;
    ZuRotRect view;
    FRect device{0, 0, kWidth, kHeight};

    Fixture()
    {
        image.fill(Qt::white);
        dc = CDC::FromImage(&image, 96);
        gdi.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
        chart = new QemLayer;
        CoordInfoRecord r = chart->Rec();
        r.Type = CoordInfo::kPlane;
        r.JGD = 1;
        r.RectKei = 9;
        // A square of 1e5 units each way round the origin, far wider than the 960 by 540 units the
        // view shows on either side.
        r.RectQP[0] = {-1e5, -1e5};
        r.RectQP[1] = {-1e5, 1e5};
        r.RectQP[2] = {1e5, 1e5};
        r.RectQP[3] = {1e5, -1e5};
        chart->SetRecord(r);
        project.AttachLayer(chart);
        project.SetCurLayer(chart->GetId(), 0);
        project.SetKeyPairInt(QStringLiteral("灯台明弧"), 1);
        lights = new QemLayer;
        lights->SetTitle(QStringLiteral("沿岸灯台"));
        project.AttachLayer(lights);
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 64);
        db->GetField(0)->SetName(QStringLiteral("明弧/分弧"));
        lights->SetElmDb(4, db, 1);
        // The fixed seed repeats the same scatter in each run, so timings of different runs stay
        // comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(-kWidth / 2.0, kWidth / 2.0),
            y(-kHeight / 2.0, kHeight / 2.0);
        for (int i = 0; i < kLights; ++i) {
            const _FPOINT p(x(random), y(random));
            // The number AddPnt returns is also the record the sector text is stored under, so
            // text and point stay paired.
            const int32_t k = lights->AddPnt(1, &p, -1);
            db->SetValueText(0, k, QStringLiteral("0212024001240120"));
        }
        ais = new QemLayer;
        ais->SetTitle(QStringLiteral("AIS"));
        project.AttachLayer(ais);
        for (int i = 0; i < kTargets; ++i) {
            // Drawn in a statement of its own: C++ leaves the order of argument evaluation open,
            // and swapped draws would give other positions.
            const double lon = x(random);
            targets.push_back(BenchAisTarget(i, lon, y(random)));
        }
        view.Set(0, 0, kWidth, kHeight);
    }
    // Deleted so that a Fixture can only be made with new and lives until the process ends; a
    // local or static one would not compile.
    ~Fixture() = delete;
};

Fixture& Data()
{
    static Fixture* f = [] {
        StartGuiBench("shell_overlays_bench");
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        return new Fixture;
    }();
    return *f;
}

// A frame of the application painter with the lights and targets, or
// without them: what the frame costs around the overlays.
void PaintFrame(benchmark::State& state, bool overlays)
{
    Fixture& f = Data();
    for (auto _ : state) {
        f.image.fill(Qt::white);
        Kiv2QemPaint painter;
        // One metre on 96 dpi pixels is 96 / 0.0254 = 3779.5, the scale at which a plane unit
        // covers one pixel.
        painter.BeginPaint(f.gdi.get(), f.dc.get(), &f.project, &f.view, &f.device, &f.device, 0, 96, 3779.5);
        painter.SetupCurLayerTransform();
        // The baseline still pays for the fill, BeginPaint and the layer transform, so only the
        // overlay calls and the flush set the two runs apart.
        if (!overlays) {
            benchmark::DoNotOptimize(painter.IsCancelled());
            continue;
        }
        painter.AisTargets = &f.targets;
        painter.DrawLightSectors(f.lights);
        painter.DrawAisTargets(f.ais);
        f.gdi->Flush();
    }
}

void BM_OverlaysThroughThePainter(benchmark::State& state) { PaintFrame(state, true); }
void BM_WithoutOverlays(benchmark::State& state) { PaintFrame(state, false); }

// The same strokes with QPainter: arcs of two sectors (black under red and
// green) per light, and a ring, a speed line and a label per target.
void BM_QPainterSameShapes(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<QPointF> lights;
    // Point numbers start at 1 and run up to the count itself; numbers without a point are
    // skipped.
    for (int32_t i = 1; i <= f.lights->GetPntCountEx(); ++i)
        if (const LayerPnt* p = f.lights->GetPnt(i))
            lights.emplace_back(p->P.x + kWidth / 2.0, kHeight / 2.0 - p->P.y);
    // A 20 mm radius at 96 dpi, about 75.6 pixels.
    const double r = 20 / 25.4 * 96;
    QPen black(Qt::black, 4.5, Qt::SolidLine, Qt::FlatCap),
        red(QColor(255, 0, 0), 2.5, Qt::SolidLine, Qt::FlatCap),
        green(QColor(0, 255, 0), 2.5, Qt::SolidLine, Qt::FlatCap), speed(QColor(0, 0x60, 0), 3);
    for (auto _ : state) {
        f.image.fill(Qt::white);
        QPainter p(&f.image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QPointF& c : lights) {
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: red
            // covers 30 to 150 degrees, green 150 to 270. The 4.5 wide black under the 2.5 wide
            // colour leaves a 1 pixel edge on each side.
            for (const auto& [pen, start] : {std::pair{&red, 30}, std::pair{&green, 150}}) {
                p.setPen(black);
                p.drawArc(box, start * 16, 120 * 16);
                p.setPen(*pen);
                p.drawArc(box, start * 16, 120 * 16);
            }
        }
        for (const OverlayAisTarget& t : f.targets) {
            const QPointF s(t.lon + kWidth / 2.0, kHeight / 2.0 - t.lat);
            // Course is in tenths of a degree clockwise from north. A cog of 900 gives a = 0 and a
            // line to the right; 0 gives 90 degrees and, with the sine negated for the downward y
            // axis, a line straight up.
            const double a = (90 - t.cog / 10.0) * 3.14159265358979323846 / 180;
            p.setPen(speed);
            p.drawLine(s, s + QPointF(30 * std::cos(a), -30 * std::sin(a)));
            p.drawText(QRectF(s.x(), s.y() + 18, 200, 40), Qt::TextWordWrap, Kiv2QemPaint::AisLabel(t));
        }
    }
}

}  // namespace

BENCHMARK(BM_OverlaysThroughThePainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterSameShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithoutOverlays)->Unit(benchmark::kMillisecond);
