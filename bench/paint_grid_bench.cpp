// Grids at 1920x1080, since every pan repaints them: a curved graticule
// (meridians and parallels of a plane rectangular frame, with edge labels)
// and a 1 km UTM zone grid with grid references in a degree frame, drawn by
// the renderer beside plain QPainter drawing the same lines (projected
// beforehand) and the same texts.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "bench/gui_bench.h"
#include "engine/geo/grid_reference.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kScale = 50000;

void EnsureApp() { StartGuiBench("paint_grid_bench"); }

// A project of one layer in the frame the grid is drawn over, with the
// grid pen and grid 0 of the given type.
struct GridProject {
    QemMgr project{1};
    QemLayer* layer = new QemLayer;
    double cx = 0, cy = 0;

    GridProject(bool plane, int type)
    {
        CoordInfoRecord r = layer->Rec();
        if (plane) {
            r.Type = 1;
            r.RectKei = 9;
            r.RectQP[0] = {-60000, -60000};
            r.RectQP[2] = {0, -50000};
            cx = -7560, cy = -55468;
        } else {
            r.Type = 2;
            r.DegQP[0] = {137, 35};
            r.DegQP[2] = {141, 36};
            cx = 139.75, cy = 35.5;
        }
        r.JGD = 2;
        layer->SetRecord(r);
        layer->SetTitle(QStringLiteral("Chart"));
        layer->SetVisible(1);
        project.AddLayer(layer);
        project.SetCurLayer(layer->GetId(), 0);
        auto* palette = new RenderParams;
        ArcPen pen;
        pen.Range0 = pen.Range1 = 143;
        palette->AddArcPens(&pen, 1, false);
        project.SetSystemPaletteObject(palette);
        GridParams g;
        g.On = 1;
        g.Coord = 1;
        g.Auto = 1;
        g.Type = uint8_t(type);
        project.GetDispMode()->SetGridParams(0, &g);
    }

    void Bind(QemPaint& paint, CDC* dc)
    {
        const double perPixel = 0.0254 / 96 * kScale;
        ZuRotRect view;
        view.Set(cx, cy, kWidth * perPixel, kHeight * perPixel);
        const FRect device(0, 0, kWidth, kHeight);
        paint.BeginPaint(nullptr, dc, &project, &view, &device, &device, 0, 96, kScale);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer);
    }
};

void RunRenderer(benchmark::State& state, bool plane, int type)
{
    EnsureApp();
    GridProject data(plane, type);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto dc = CDC::FromImage(&image);
    for (auto _ : state) {
        image.fill(Qt::white);
        QemPaint paint;
        data.Bind(paint, dc.get());
        paint.DrawGrid(data.project.GetDispMode(), 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same lines and texts, made once, drawn by QPainter.
struct Prepared {
    std::vector<QPolygonF> lines;
    std::vector<std::pair<QPointF, QString>> texts;
};

void RunQPainter(benchmark::State& state, const Prepared& p)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    font.setBold(true);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 0));
        for (const QPolygonF& line : p.lines) painter.drawPolyline(line);
        painter.setFont(font);
        for (const auto& [at, text] : p.texts) painter.drawText(at, text);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A grid's project bound to a painter on an image: map points to device
// pixels as the renderer places them.
struct Mapped {
    bool started = (EnsureApp(), true);
    GridProject data;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    QemPaint paint;

    Mapped(bool plane, int type) : data(plane, type) { data.Bind(paint, dc.get()); }
    QPointF Device(const _FPOINT& map)
    {
        _FPOINT d;
        paint.MapToDeviceF(map, d);
        return QPointF(d.x, d.y);
    }
};

// Graticule of one minute over the plane frame: lines in 100-pixel steps.
Prepared PrepareGraticule()
{
    Mapped g(true, 2);
    Prepared p;
    const double s = 1.0 / 60;
    const double lon0 = 139.65, lon1 = 139.85, lat0 = 35.43, lat1 = 35.57;
    auto device = [&](double lon, double lat) {
        _FPOINT m;
        g.data.layer->DegToData(_FPOINT(lon, lat), m);
        return g.Device(m);
    };
    for (double lon = lon0; lon <= lon1; lon += s) {
        QPolygonF line;
        for (int k = 0; k <= 12; ++k) line << device(lon, lat0 + (lat1 - lat0) * k / 12);
        p.lines.push_back(line);
        p.texts.push_back({line.front(), QStringLiteral("139:45")});
        p.texts.push_back({line.back(), QStringLiteral("139:45")});
    }
    for (double lat = lat0; lat <= lat1; lat += s) {
        QPolygonF line;
        for (int k = 0; k <= 20; ++k) line << device(lon0 + (lon1 - lon0) * k / 20, lat);
        p.lines.push_back(line);
        p.texts.push_back({line.front(), QStringLiteral("35:30")});
        p.texts.push_back({line.back(), QStringLiteral("35:30")});
    }
    return p;
}

// 1 km UTM cells of zone 54 over the degree frame, a reference in each.
Prepared PrepareUtm()
{
    Mapped g(false, 13);
    Prepared p;
    const double e0 = 373000, e1 = 401000, n0 = 3922000, n1 = 3937000;
    auto device = [&](double e, double n) {
        _FPOINT m;
        g.data.layer->UtmToData(_FPOINT(e, n), m, 54);
        return g.Device(m);
    };
    for (double e = e0; e <= e1; e += 1000) p.lines.push_back(QPolygonF({device(e, n0), device(e, n1)}));
    for (double n = n0; n <= n1; n += 1000) p.lines.push_back(QPolygonF({device(e0, n), device(e1, n)}));
    for (double e = e0; e <= e1; e += 1000)
        for (double n = n0; n <= n1; n += 1000)
            p.texts.push_back({device(e, n) + QPointF(4, -4),
                               FormatGridRefDashed(54, QChar(u'S'), int32_t(e), int32_t(n), 1000)});
    return p;
}

void BM_DrawGrids_GraticuleInPlaneFrame(benchmark::State& state) { RunRenderer(state, true, 2); }
void BM_QPainter_GraticuleInPlaneFrame(benchmark::State& state)
{
    static const Prepared p = PrepareGraticule();
    RunQPainter(state, p);
}
void BM_DrawGrids_UtmZoneGridWithReferences(benchmark::State& state) { RunRenderer(state, false, 13); }
void BM_QPainter_UtmZoneGridWithReferences(benchmark::State& state)
{
    static const Prepared p = PrepareUtm();
    RunQPainter(state, p);
}

BENCHMARK(BM_DrawGrids_GraticuleInPlaneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainter_GraticuleInPlaneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGrids_UtmZoneGridWithReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainter_UtmZoneGridWithReferences)->Unit(benchmark::kMillisecond);

}  // namespace
