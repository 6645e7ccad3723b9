// The point chart pass (413) over 10,000 points at 1920 x 1080, each with a
// flat three-item pie of 4 mm radius centred on it, beside QPainter drawing
// the same three sectors at the same device positions. Counters give
// charts per second.
#include <memory>
#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "bench/paint_bench.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/db/qem_chart_def.h"
#include "engine/paint/text_box_value.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

// Times one chart pass against QPainter over the same random centres. Charts stores the points,
// their three values and a chart definition in the layer's database, and keeps the device
// positions for the QPainter side. BM_DrawPointCharts begins and draws one paint before its loop,
// then repeats the chart pass on that same painter. Both benchmarks finish by counting red centres
// in their last picture, which shows whether they drew comparable output.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kCharts = 10000;
constexpr int kRadius = 15;  // 4 mm at 96 dpi

// The using-declaration makes the pass callable from the benchmark, so it can be timed without the
// rest of a paint.
class ChartPainter : public QemPaint {
public:
    using QemPaint::DrawPointCharts;
};

struct Charts {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    std::vector<QPoint> device;
    // The values add up to 10, which the QPainter side divides by: the sectors are 180, 108 and 72
    // degrees.
    const double values[3] = {5, 3, 2};

    Charts()
    {
        layer = AddCurrentLayer(project, QStringLiteral("Catch"));
        SetWhiteBackgroundPalette(project);
        QemDb* db = layer->GetElmDb(4);
        // The values are later written by field index 0 to 2, so these three have to be the first
        // fields of the database.
        for (const char* name : {"a", "b", "c"})
            db->AddNamedField(kFieldReal, QString::fromLatin1(name), 0, 16);
        QemChartDef def;
        def.ChartKind = 1;
        def.FieldNames = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // Red sits in the low byte below the alpha, so the order is red, green, blue, as in
        // BM_QPainterPies.
        def.Colors = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
        def.PieFixedSize = 1;
        def.PieTilt = 0;
        def.PieStartAngle = 0;  // 12 o'clock, as the QPainter side starts
        def.ValueScale = 4;
        QemDbField chart(kFieldChart);
        chart.DispKeyF = 1;
        QemRawBlock raw;
        raw.bytes = ChartDefToBytes(def);
        chart.SetChartDef(&raw);
        db->AddFieldClone(&chart);
        // The chart field was added last, so its index is the count less one; it is prepared
        // before any point is added.
        const int32_t field = db->GetFieldCount() - 1;
        db->PrepareField(field);
        TextBoxValue place;
        place.Record().tag = 104;
        place.Record().p26 = 5;
        std::mt19937 random(7);
        // The margin of 20 exceeds the 15-pixel radius, so pies stay whole and the pixel probed by
        // RedCentres lies inside the image.
        std::uniform_int_distribution<int> x(20, kWidth - 21), y(20, kHeight - 21);
        for (int i = 0; i < kCharts; ++i) {
            const _FPOINT p(x(random), y(random), 0);
            const int32_t n = layer->AddPnt(1, &p, -1);
            for (int j = 0; j < 3; ++j) db->SetValueDouble(j, n, values[j]);
            db->SetValue(field, n, &place.Record(), 0, 104);
            // Map y runs up and image y down, hence the flip: map y 20 is row 1060. The
            // coordinates are whole numbers, so the casts lose nothing.
            device.push_back(QPoint(int(p.x), kHeight - int(p.y)));
        }
    }
};

// Charts whose first (red) sector shows just right of the centre's top: a
// check that both sides drew what they were asked to.
int RedCentres(const QImage& image, const std::vector<QPoint>& at)
{
    // The first sector covers the right half, so the probe 3 right and 6 up falls in it. Low green
    // rejects the white background. Later pies can cover earlier centres, so compare the two
    // benchmarks' counts with each other, not with kCharts.
    int n = 0;
    for (const QPoint& d : at)
        n += qRed(image.pixel(d.x() + 3, d.y() - 6)) > 200 && qGreen(image.pixel(d.x() + 3, d.y() - 6)) < 60;
    return n;
}

Charts& TheCharts() { return GuiBenchScene<Charts>("paint_charts_bench"); }

void BM_DrawPointCharts(benchmark::State& state)
{
    Charts& charts = TheCharts();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
    ChartPainter paint;
    BeginPixelPaint(paint, gdi.get(), dc.get(), &charts.project, kWidth, kHeight);
    paint.SetBackgroundDrawn(1);
    paint.Draw();  // binds the layer
    const uint8_t group[4] = {1, 0, 0, 1};
    for (auto _ : state) {
        image.fill(Qt::white);
        paint.DrawPointCharts(group, 0);
        // Flushing inside the loop counts any drawing still queued in the surface and puts it in
        // the image before the pixels are read.
        gdi->Flush();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["charts/s"] =
        benchmark::Counter(double(kCharts), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["red centres"] = double(RedCentres(image, charts.device));
}
BENCHMARK(BM_DrawPointCharts)->Unit(benchmark::kMillisecond);

// The same sectors with QPainter::drawPie, anti-aliased.
void BM_QPainterPies(benchmark::State& state)
{
    Charts& charts = TheCharts();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        for (const QPoint& d : charts.device) {
            const QRect box(d.x() - kRadius, d.y() - kRadius, 2 * kRadius, 2 * kRadius);
            // Qt measures in sixteenths of a degree, anticlockwise from 3 o'clock, so 1440 is 12
            // o'clock and negative spans run clockwise: -2880, -1728 and -1152 make a full turn of
            // 5760.
            int start = 90 * 16;
            for (int j = 0; j < 3; ++j) {
                const int span = -int(charts.values[j] / 10 * 360 * 16);
                p.setBrush(colours[j]);
                p.drawPie(box, start, span);
                start += span;
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["charts/s"] =
        benchmark::Counter(double(kCharts), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["red centres"] = double(RedCentres(image, charts.device));
}
BENCHMARK(BM_QPainterPies)->Unit(benchmark::kMillisecond);

}  // namespace
