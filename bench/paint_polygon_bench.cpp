// The polygon painter's fill pass over 10,000 generated rings, each with a
// hole, at 1920 x 1080 (solid, hatched, bitmap-pattern and half-transparent
// brushes), beside QPainter filling the same device rings as one path per
// brush.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <benchmark/benchmark.h>

#include "bench/paint_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Fills one set of rings through the engine's painter and through QPainter. The Areas constructor
// generates each ring once and stores it twice, as polygons of a layer in map coordinates and as
// subpaths of a QPainterPath in device coordinates. The engine runs share that layer and its
// single brush: SetBrush rewrites the brush before each run, and the label switch is put back
// afterwards, so no run depends on the one before. The QPainter runs read only the path and build
// their own brush from the same kind number.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kCells = 100;  // 100 x 100 cells, one ring with a hole each

// Returns n + 1 points of an ellipse whose height is 0.9 of its width. The index is taken modulo
// n, so the last point repeats the first exactly instead of missing it by the rounding of a full
// turn. The negative angle makes the ring clockwise with y up.
std::vector<_FPOINT> Ring(double cx, double cy, double r, int n)
{
    std::vector<_FPOINT> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = -2 * 3.14159265358979 * (i % n) / n;  // clockwise
        pts.push_back(_FPOINT(cx + r * std::cos(a), cy + r * std::sin(a) * 0.9, 0));
    }
    return pts;
}

// The 8 x 8 tile of the bitmap-pattern brush: a dot lattice in the brush
// colour on white.
QImage Tile()
{
    QImage tile(8, 8, QImage::Format_RGB32);
    // Row 0 is coloured at x = 0 and 4, row 1 at 0, 3, 4 and 7. The pattern has a period of 4 both
    // ways, so the 8-pixel tile repeats without a seam.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, (x + y) % 4 == 0 || (x % 4 == 0) ? 0xFF4080C0u : 0xFFFFFFFFu);
    return tile;
}

// The same tile as the brush stores it: a packed bottom-up 24-bit DIB.
QByteArray TileDib(const QImage& tile)
{
    // Rows are rounded up to a multiple of 4 bytes: a width of 8 gives 24, a width of 5 gives 16.
    const int w = tile.width(), h = tile.height(), stride = (w * 3 + 3) & ~3;
    QByteArray d(40 + stride * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    const int32_t head[3] = {40, w, h};
    std::memcpy(p, head, sizeof head);
    // The low bytes of two 16-bit fields, one plane and 24 bits per pixel; the high bytes are
    // already zero.
    p[12] = 1;
    p[14] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = tile.pixel(x, y);
            // Image row 0 goes to the last stored row, since a positive height means bottom-up;
            // each pixel is stored blue, green, red.
            uint8_t* q = p + 40 + (h - 1 - y) * stride + 3 * x;
            q[0] = uint8_t(qBlue(c));
            q[1] = uint8_t(qGreen(c));
            q[2] = uint8_t(qRed(c));
        }
    return d;
}

struct Areas {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    // Kept after the project has received it, because SetBrush changes the brush through this
    // pointer.
    RenderParams* params = nullptr;
    QPainterPath path;

    Areas()
    {
        layer = AddCurrentLayer(project, QStringLiteral("Depths"));
        project.GetDispMode()->GetParams()->Foreground.PolFill = 1;
        ShowFirstShape(layer, 3);
        SetWhiteBackgroundPalette(project);
        params = new RenderParams;
        params->SetTitle(QStringLiteral("DepthBrushes"));
        PolBrush b;
        b.Range0 = b.Range1 = 1;
        // Red is in the lowest byte, so this is red 0x40, green 0x80, blue 0xC0, the colour that
        // BM_QPainterDrawPath and Tile() use.
        b.Color = 0xC08040;
        params->AddPolBrushes(&b, 1, false);
        project.AddRenderParams(params);
        layer->SetRenderTitle(3, QStringLiteral("DepthBrushes"));
        auto* db = NewRenderKeyDb();
        db->AddField(kFieldString, 0, 8);  // the label, shown when PolAttrib is on
        db->GetField(1)->DispKeyF = 1;
        layer->SetElmDb(3, db, 1);
        // A cell is 19.2 x 10.8 pixels, so the outer rings have a horizontal radius of 8.64 and
        // the holes one of 3.84.
        const double w = double(kWidth) / kCells, h = double(kHeight) / kCells;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const double cx = (i + 0.5) * w, cy = (j + 0.5) * h;
                std::vector<_FPOINT> outer = Ring(cx, cy, w * 0.45, 24);
                std::vector<_FPOINT> inner = Ring(cx, cy, w * 0.2, 12);
                int32_t a = layer->AddArc(outer.data(), int32_t(outer.size()), -1);
                const int32_t pol = layer->AddPol(&a, 1, -1, 0);
                db->SetValueInt(0, pol, 1);
                // The label is the cell number: row 2, column 5 gives "205". Holes get no text.
                db->SetValueText(1, pol, QStringLiteral("%1").arg(j * kCells + i));
                int32_t hole = layer->AddArc(inner.data(), int32_t(inner.size()), -1);
                // The last argument is the outer polygon's number, which makes this ring its
                // child; outer rings pass 0.
                const int32_t child = layer->AddPol(&hole, 1, -1, pol);
                db->SetValueInt(0, child, 2);  // no brush: the hole is cut
                QPolygonF o, in;
                // Map y grows up, device y down.
                for (const _FPOINT& p : outer) o << QPointF(p.x, kHeight - p.y);
                for (const _FPOINT& p : inner) in << QPointF(p.x, kHeight - p.y);
                path.addPolygon(o);
                path.addPolygon(in);
            }
        // Both rings run the same way round, so a winding fill would paint the hole; the odd-even
        // rule leaves it open.
        path.setFillRule(Qt::OddEvenFill);
    }
};

Areas& TheAreas() { return GuiBenchScene<Areas>("paint_polygon_bench"); }

// kind 0 solid, 1 hatched, 2 half transparent, 3 bitmap pattern.
void SetBrush(Areas& a, int kind)
{
    // The brush inside params, not the local one that the constructor passed in. Each field that
    // varies is set for every kind, so nothing is left over from an earlier run.
    PolBrush& b = a.params->PolBrushes()[0].Brush;
    b.Pattern = kind == 1 ? 4 : kind == 3 ? 1 : 0;
    b.Alpha = kind == 2 ? 128 : 0;
    if (kind == 3)
        b.PatternData.Set(TileDib(Tile()));
    else
        b.PatternData.Clear();
    // Comes after the data is set or cleared, so the two always agree; the 8 x 8 tile gives 40 +
    // 24 * 8 = 232 bytes.
    b.PatternSize = int32_t(b.PatternData.Size());
}

void BM_DrawPolygons(benchmark::State& state, int kind, bool antiAliased, bool labels = false)
{
    Areas& areas = TheAreas();
    SetBrush(areas, kind);
    // Decided before the paints start and reset to 0 at the end, since the project outlives this
    // run.
    areas.project.GetDispMode()->GetParams()->Foreground.PolAttrib = labels ? 1 : 0;
    // The callback only prepares a painter on the dc and gdi it is handed; TimePaints gets the
    // size and the antialiasing choice directly.
    TimePaints(state, kWidth, kHeight, antiAliased, [&](QemPaint& paint, CDC* dc, ZuGdi* gdi) {
        BeginPixelPaint(paint, gdi, dc, &areas.project, kWidth, kHeight);
        paint.SetBackgroundDrawn(1);
    });
    // Each outer ring gets a label point in the fill pass (its hole cut out).
    if (labels)
        state.counters["label points/s"] = benchmark::Counter(
            double(kCells * kCells) * double(state.iterations()), benchmark::Counter::kIsRate);
    areas.project.GetDispMode()->GetParams()->Foreground.PolAttrib = 0;
}
BENCHMARK_CAPTURE(BM_DrawPolygons, solid_gdi, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPolygons, solid_gdiplus, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPolygons, hatch_gdiplus, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPolygons, alpha50_gdiplus, 2, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPolygons, bitmap_gdi, 3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPolygons, bitmap_gdiplus, 3, true)->Unit(benchmark::kMillisecond);
// Fills with label points wanted, then the label pass drawing the labels.
BENCHMARK_CAPTURE(BM_DrawPolygons, solid_gdiplus_labelled, 0, true, true)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawPath(benchmark::State& state, int kind, bool antiAliased)
{
    Areas& areas = TheAreas();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Made before the loop, so building the brush or the tile is not measured.
    QBrush brush(QColor(0x40, 0x80, 0xC0), kind == 1 ? Qt::DiagCrossPattern : Qt::SolidPattern);
    // The tile anchored at the device origin, as the painter anchors it.
    if (kind == 3) brush = QBrush(Tile());
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antiAliased);
        p.setPen(Qt::NoPen);
        // Opacity belongs to the painter, which is new in each iteration, and stands in for the
        // Alpha of 128 that SetBrush gives the engine's brush.
        if (kind == 2) p.setOpacity(0.5);
        p.fillPath(areas.path, brush);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
// These six match the unlabelled BM_DrawPolygons runs in kind and antialiasing, so each pair can
// be compared; the labelled run has no counterpart.
BENCHMARK_CAPTURE(BM_QPainterDrawPath, solid_aliased, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDrawPath, solid_antialiased, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDrawPath, hatch_antialiased, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDrawPath, alpha50_antialiased, 2, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDrawPath, bitmap_aliased, 3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDrawPath, bitmap_antialiased, 3, true)->Unit(benchmark::kMillisecond);

}  // namespace
