// The point painter's symbol pass (401) over 50,000 points at 1920 x 1080,
// half of them a 16 x 16 bitmap and half a filled vector symbol turned by
// 30 degrees, with and without the duplicate filter, beside QPainter
// drawing the same image and the same turned polygon at the same device
// positions. Counters give points per second.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "bench/paint_bench.h"
#include "engine/base/qem_bytes.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Builds one point layer and draws it through the engine and through plain QPainter. Points
// creates the symbols and the table that picks a symbol and a turn for each point, and in the same
// loop notes the device positions; it also prepares the bitmap and the turned triangle for
// QPainter. Both sides rely on even indexes being bitmaps and odd ones triangles, so the key
// formula and the parity test have to change together. One map unit is one pixel, with y reversed
// between map and device.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPoints = 50000;
constexpr int kBitmapSide = 16;
constexpr double kTurnDeg = 30;

// A 16 x 16 24-bit bottom-up DIB of a red disc on white.
QByteArray DiscDib()
{
    using namespace QemBytes;
    // 48 bytes, already a multiple of 4 as DIB rows must be, so no padding is needed; another side
    // length could need it.
    const int stride = kBitmapSide * 3;
    QByteArray d(40 + stride * kBitmapSide, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    // The fields of a 40-byte BITMAPINFOHEADER: its size, the width, a positive height for
    // bottom-up rows, one plane and 24 bits. The others stay zero, which means uncompressed.
    PutI32(p, 40);
    PutI32(p + 4, kBitmapSide);
    PutI32(p + 8, kBitmapSide);
    PutU16(p + 12, 1);
    PutU16(p + 14, 24);
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x) {
            const double dx = x - 7.5, dy = y - 7.5;
            // The centre lies between pixels 7 and 8. In row 7, x = 1 gives 42.25 + 0.25 = 42.5,
            // inside, and x = 0 gives 56.5, outside, so the disc is 14 pixels wide.
            const bool in = dx * dx + dy * dy < 49;
            uint8_t* px = p + 40 + y * stride + 3 * x;
            px[0] = in ? 0 : 255, px[1] = in ? 0 : 255, px[2] = 255;
        }
    return d;
}

// A filled triangle over (0, 0)-(10, 10) in one polygon segment.
QByteArray TriangleSymbol()
{
    const double frame[4] = {0, 0, 10, 10};
    return MakeVSymbolData({{2, 0x008000, {{0, 0}, {10, 0}, {5, 10}}}}, 0, frame);
}

struct Points {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    std::vector<QPoint> device;  // where each point lands
    QImage disc;
    QPolygonF triangle;  // device offsets of the turned vector symbol

    Points()
    {
        layer = AddCurrentLayer(project, QStringLiteral("Lights"));
        project.GetDispMode()->GetParams()->Foreground.Pnt = 1;
        SetWhiteBackgroundPalette(project);

        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("LightSymbols"));
        PntPat bitmap;
        // Key 1 selects this pattern and key 2 the vector one; the loop below writes these keys
        // into field 0.
        bitmap.Range0 = bitmap.Range1 = 1;
        bitmap.PatternData.Set(DiscDib());
        bitmap.PatternSize = int32_t(bitmap.PatternData.Size());
        // The middle of the image; BM_QPainterPoints matches it by subtracting kBitmapSide / 2.
        bitmap.Spot = {8, 8};
        PntPat vector;
        vector.Range0 = vector.Range1 = 2;
        vector.PatternData.Set(TriangleSymbol());
        vector.PatternSize = int32_t(vector.PatternData.Size());
        vector.Factor = 0.4f;  // 4 mm: 15 pixels
        vector.Spot = {5, 5};
        const PntPat patterns[] = {bitmap, vector};
        params->AddPntPats(patterns, 2, false);
        project.AddRenderParams(params);
        // Has to be the title given to params above, as the layer refers to its symbols by title.
        layer->SetRenderTitle(4, QStringLiteral("LightSymbols"));
        auto* db = NewRenderKeyDb();
        db->AddField(kFieldRotation, 0, 0);
        db->GetField(1)->RenderSubKey = 1;
        layer->SetElmDb(4, db, 1);

        // The seed is fixed, so runs of the same build use the same positions.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
        for (int i = 0; i < kPoints; ++i) {
            const _FPOINT p(x(random), y(random), 0);
            // The returned number is the point's row in the table, which is attached before the
            // first point is added.
            const int32_t n = layer->AddPnt(1, &p, -1);
            const int key = 1 + (i & 1);
            db->SetValueInt(0, n, key);
            if (key == 2) db->SetValueDouble(1, n, kTurnDeg);
            // Taken from p itself, so both benchmarks agree on each place; map y 100 becomes
            // device y 980.
            device.push_back(QPoint(int(p.x), kHeight - int(p.y)));
        }
        // This QImage only points into the temporary byte array, which lives until the end of the
        // full expression. The conversion to 32 bits gives disc pixels of its own by then, so the
        // chain must not be split without keeping the array. mirrored() turns the bottom-up rows
        // top-down.
        disc = QImage(reinterpret_cast<const uchar*>(DiscDib().constData()) + 40, kBitmapSide, kBitmapSide,
                      kBitmapSide * 3, QImage::Format_BGR888)
                   .mirrored()
                   .convertToFormat(QImage::Format_RGB32);
        // Symbol y grows up; turned counter-clockwise on the screen.
        const double k = 96 / 25.4 * 0.4, a = -kTurnDeg * M_PI / 180;
        const double pts[3][2] = {{0, 0}, {10, 0}, {5, 10}};
        for (const auto& q : pts) {
            // One symbol unit is k = 1.512 pixels. The apex (5, 10) gives dx = 0, dy = -7.56, and
            // the turn moves it to about (-3.78, -6.55), up and to the left of the spot.
            const double dx = (q[0] - 5) * k, dy = -(q[1] - 5) * k;
            triangle << QPointF(dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a));
        }
    }
    // Changes a copy of the display settings and writes it back. Each BM_DrawPoints run calls it,
    // with 0 as well, because the layer is shared and would otherwise keep the setting of an
    // earlier run.
    void SetDuplicateFilter(int on)
    {
        LayerDisp disp = *layer->GetLayerDisp(4, 0);
        disp.LDShape[1] = 1;
        disp.LDAttrib[4] = uint8_t(on);
        layer->SetLayerDisp(4, 0, disp);
    }
};

Points& ThePoints() { return GuiBenchScene<Points>("paint_points_bench"); }

void BM_DrawPoints(benchmark::State& state, int duplicateFilter)
{
    Points& points = ThePoints();
    points.SetDuplicateFilter(duplicateFilter);
    // Image, dc, gdi and paint are declared in this order so that each is destroyed before the one
    // it draws through.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
    QemPaint paint;
    BeginPixelPaint(paint, gdi.get(), dc.get(), &points.project, kWidth, kHeight);
    paint.SetBackgroundDrawn(1);
    paint.Draw();  // binds the layer
    const uint8_t group[4] = {1, 0, 0, 0};
    for (auto _ : state) {
        image.fill(Qt::white);
        paint.DrawPoints(group, 0, 401);
        // Inside the timed loop, so that drawing still held back by gdi is counted too.
        gdi->Flush();
        benchmark::DoNotOptimize(image.constBits());
    }
    // The count is multiplied by the iterations and divided by the time: 50,000 points in 20 ms
    // per iteration show as 2.5 million a second.
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_DrawPoints, pass401, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPoints, pass401_duplicate_filter, 1)->Unit(benchmark::kMillisecond);

// The same images and turned polygons at the same device positions.
void BM_QPainterPoints(benchmark::State& state)
{
    Points& points = ThePoints();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const QBrush green(QColor(0, 0x80, 0));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        for (size_t i = 0; i < points.device.size(); ++i) {
            const QPoint& d = points.device[i];
            if ((i & 1) == 0) {
                p.drawImage(d.x() - kBitmapSide / 2, d.y() - kBitmapSide / 2, points.disc);
            } else {
                p.drawPolygon(points.triangle.translated(d));
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_QPainterPoints)->Unit(benchmark::kMillisecond);

}  // namespace
