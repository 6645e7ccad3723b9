// The user's drawings in a whole paint: 1,000 GeoJSON drawing-layer
// polygons, and 10,000 overlay polylines of 100 points each, beside
// QPainter drawing the same paths straight into the same picture (what a
// programmer would otherwise write). Milliseconds a paint; argument 1 draws
// through the anti-aliased surface (QPainter with antialiasing).

#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <memory>
#include <random>
#include <vector>

#include "bench/paint_bench.h"
#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/overlay/eshape_shapes.h"
#include "engine/overlay/qem_eshape.h"
#include "engine/project/project_services.h"

namespace {

// Paints two kinds of user drawing, filled polygons and long polylines, each timed through a
// project and through QPainter. Polygons and Lines generate the shapes from fixed seeds, so both
// sides of a pair get identical input by calling the same function. The project side wraps them in
// a Scene and runs TimePaints; the QPainter side passes a drawing lambda to TimeQPainter. Shapes
// are generated before the timed loops, but OnDevice converts them inside the QPainter loops, so
// that conversion is part of those times.
constexpr int kWidth = 1000, kHeight = 800;
constexpr int kPolygons = 1000, kLines = 10000, kLinePoints = 100, kPen = 11;

std::vector<std::vector<_FPOINT>> Polygons()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, kWidth - 60), y(0, kHeight - 60), size(10, 60);
    std::vector<std::vector<_FPOINT>> out(kPolygons);
    for (auto& ring : out) {
        const double x0 = x(random), y0 = y(random), s = size(random);
        // A five-sided outline would need six points; this ring has four corners and repeats the
        // first to close itself. Sizes stay below 60 and origins 60 short of the edges, so it fits
        // the picture.
        ring = {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s * 0.8}, {x0 + s * 0.3, y0 + s}, {x0, y0}};
    }
    return out;
}

std::vector<std::vector<_FPOINT>> Lines()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), step(-6, 6);
    std::vector<std::vector<_FPOINT>> out(kLines);
    for (auto& line : out) {
        _FPOINT p(x(random), y(random));
        for (int i = 0; i < kLinePoints; ++i) {
            // The point is stored before it moves, so the line starts at the random origin. Steps
            // reach 6 units on either axis and are not clamped to the picture.
            line.push_back(p);
            p = _FPOINT(p.x + step(random), p.y + step(random));
        }
    }
    return out;
}

struct Scene {
    QemMgr project{1};
    Scene()
    {
        StartGuiBench("kiv_bench");
        InstallDrawingLayerOps();
        // The lookup is static state shared by all projects. Setting it here lets a new scene work
        // after BM_PaintEShapeLines has cleared it.
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        AddCurrentLayer(project, QStringLiteral("chart"));
        project.GetDispMode()->GetParams()->QuickShape = 1;
        project.GetDispMode()->GetParams()->DKShapeDisp = 1;
        project.GetDispMode()->GetParams()->EShapeDisp = 1;
    }
};

void BeginScene(QemPaint& paint, CDC* dc, ZuGdi* gdi, QemMgr& project)
{
    BeginPixelPaint(paint, gdi, dc, &project, kWidth, kHeight);
}

void BM_PaintDkPolygons(benchmark::State& state)
{
    // The scene is local, so it is rebuilt whenever the library calls the function again with
    // another iteration count; none of that falls inside the timed loop.
    Scene scene;
    auto layer = std::make_unique<DKShape>();
    for (const auto& ring : Polygons()) {
        auto p = std::make_unique<DKShape::DKPolygon>();
        for (const _FPOINT& v : ring) p->ring.Add(v);
        p->weight = 2;
        p->color = 0xFF800000;
        // The bytes are alpha, blue, green, red: 0x7F00C0FF is the QColor(0xFF, 0xC0, 0, 0x7F)
        // used by the QPainter side, and the outline 0xFF800000 is opaque dark blue.
        p->fillColor = 0x7F00C0FF;
        layer->AddElm(std::move(p));
    }
    // Ownership moves to the project and layer is null afterwards, so the polygons have to be
    // added first.
    scene.project.AddDKShape(std::move(layer));
    TimePaints(state, kWidth, kHeight, state.range(0) != 0,
               [&](QemPaint& paint, CDC* dc, ZuGdi* gdi) { BeginScene(paint, dc, gdi, scene.project); });
}
BENCHMARK(BM_PaintDkPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same paths straight through QPainter, one picture a iteration.
template <typename Draw>
void TimeQPainter(benchmark::State& state, Draw draw)
{
    // No Scene is built on this side, so the application is started here, before any painting.
    StartGuiBench("kiv_bench");
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
        draw(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

QPolygonF OnDevice(const std::vector<_FPOINT>& points)
{
    QPolygonF poly;
    // Flips map y to image rows without rounding: y 0 becomes 800.
    for (const _FPOINT& v : points) poly << QPointF(v.x, kHeight - v.y);
    return poly;
}

void BM_QPainterDkPolygons(benchmark::State& state)
{
    const auto rings = Polygons();
    TimeQPainter(state, [&](QPainter& p) {
        p.setPen(QPen(QColor(0, 0, 0x80), 2.0));
        p.setBrush(QColor(0xFF, 0xC0, 0, 0x7F));
        for (const auto& ring : rings) p.drawPolygon(OnDevice(ring));
    });
}
BENCHMARK(BM_QPainterDkPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintEShapeLines(benchmark::State& state)
{
    Scene scene;
    auto* params = new RenderParams;
    params->SetTitle(QStringLiteral("EShape"));
    ArcPen pen;
    pen.Range0 = pen.Range1 = kPen;
    params->AddArcPens(&pen, 1, false);
    scene.project.AddRenderParams(params);
    scene.project.SetEShape(std::make_unique<QemEShape>());
    // The overlay was moved into the project, so it is fetched back as a plain pointer that the
    // project owns.
    QemEShape* overlay = GetProjectEShape(&scene.project);
    // Taking over the current layer's record puts the overlay in the same coordinate frame as that
    // layer.
    overlay->SetRecord(scene.project.GetCurLayer()->Rec());
    overlay->Recalc();
    EShapeLayer* first = overlay->GetLayer(0);
    // The type is the key of the pen added above. Width 0.3 mm and red 200 match the QPen of
    // BM_QPainterOverlayPolylines, about 1.13 pixels wide.
    first->linepack.type = kPen;
    first->linepack.width = 0.3f;
    first->linepack.col = MakeAlphaColor(255, 200, 0, 0);
    first->linepack.fix = 1;
    for (const auto& points : Lines()) {
        auto line = std::make_unique<QemEShapeElmLine>(false);
        for (const _FPOINT& v : points) line->points.Add(v);
        // The line names no pen key of its own; the key, width and colour are those set on overlay
        // layer 0.
        line->linepack.type = -1;
        overlay->AddElement(std::move(line));
    }
    TimePaints(state, kWidth, kHeight, state.range(0) != 0,
               [&](QemPaint& paint, CDC* dc, ZuGdi* gdi) { BeginScene(paint, dc, gdi, scene.project); });
    // Cleared after the last paint, while the scene still exists.
    QemBase::SetProjectLookup(nullptr);
}
BENCHMARK(BM_PaintEShapeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QPainterOverlayPolylines(benchmark::State& state)
{
    const auto lines = Lines();
    TimeQPainter(state, [&](QPainter& p) {
        p.setPen(QPen(QColor(200, 0, 0), 0.3 / 25.4 * 96));
        for (const auto& line : lines) p.drawPolyline(OnDevice(line));
    });
}
BENCHMARK(BM_QPainterOverlayPolylines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
