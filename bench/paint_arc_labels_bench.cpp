// The arc painter's label pass (code 121) over 10,000 short arcs at
// 1920 x 1080: straight labels at the middle of each arc, and labels written
// along the arcs; beside QPainter drawing the same strings at the same
// anchors (turned per character for the ones along the arcs).
#include <cmath>
#include <memory>

#include "bench/gui_bench.h"
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// 10,000 cells of 19.2 x 10.8 pixels, with one arc in each.
constexpr int kColumns = 100, kRows = 100;

// The scene both painters draw. Entry k of anchors, angles and names belongs to the same arc, so
// the three must grow together. The layer is made with new and handed to the project; nothing here
// deletes it.
struct Arcs {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    std::vector<QPointF> anchors;
    std::vector<double> angles;  // degrees, counter-clockwise on screen
    std::vector<QString> names;

    Arcs()
    {
        layer = new QemLayer;
        layer->SetTitle(QStringLiteral("Contours"));
        layer->SetVisible(1);
        project.AddLayer(layer);
        project.SetCurLayer(layer->GetId(), 0);
        project.GetDispMode()->GetParams()->Foreground.ArcAttrib = 1;
        auto* db = new QemDb;
        db->AddField(kFieldString, 0, 16);
        db->GetField(0)->DispKeyF = 1;
        layer->SetElmDb(1, db, 1);
        // A copy is changed and then set back, so the settings not touched here keep their values.
        LayerDisp disp = *layer->GetLayerDisp(1, 0);
        // A negative height means the character height without internal leading, 12 here; the
        // QPainter side asks for the same with setPixelSize(12).
        disp.Font.lfHeight = -12;
        disp.SizeFix = 1;
        layer->SetLayerDisp(1, 0, disp);
        const double w = double(kWidth) / kColumns, h = double(kHeight) / kRows;
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                // The slope cycles through -0.3, -0.15, 0, 0.15 and 0.3 by column. It lifts or
                // lowers the middle point only: at 0.3 that point lies 0.3 * 9.6 = 2.88 above the
                // ends.
                const double x = i * w + 2, y = j * h + h / 2, slope = (i % 5 - 2) * 0.15;
                const _FPOINT pts[] = {{x, y, 0}, {x + w * 0.5, y + slope * w * 0.5, 0}, {x + w - 4, y, 0}};
                const int32_t a = layer->AddArc(pts, 3, -1);
                names.push_back(QStringLiteral("%1m").arg((i * 7 + j) % 100));
                // The text is stored under the number AddArc returned, so the arc must be added
                // first.
                db->SetValueText(0, a, names.back());
                // Arc coordinates have y upwards and QImage has it downwards, hence kHeight - y.
                anchors.push_back(QPointF(x + w * 0.5, kHeight - y));
                angles.push_back(std::atan2(slope, 1.0) * 180 / 3.14159265358979);
            }
    }
};

Arcs& TheArcs()
{
    // The application has to exist before the scene is built and before fonts are used, so this
    // precedes the static below.
    StartBenchApplication("paint_arc_labels_bench");
    ZuProfile::SetFileName(QStringLiteral("@None"));
    static Arcs arcs;
    return arcs;
}

void BM_ArcLabelPass(benchmark::State& state, bool along)
{
    Arcs& arcs = TheArcs();
    LayerDisp disp = *arcs.layer->GetLayerDisp(1, 0);
    // The scene is shared and keeps its settings between benchmarks, so the value is set for both
    // cases and not just for the labels along the arcs.
    disp.LDShape[4] = along ? 1 : 0;
    arcs.layer->SetLayerDisp(1, 0, disp);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The context draws into image, which is declared first and so outlives it.
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    const uint8_t group[4] = {uint8_t(along ? 1 : 0), 0, 0, 1};
    for (auto _ : state) {
        image.fill(Qt::white);
        QemPaint paint;
        ZuRotRect view;
        // Centred on the image and of the same size, so one map unit is one pixel and the QPainter
        // anchors fall on the same places.
        view.Set(kWidth / 2.0, kHeight / 2.0, kWidth, kHeight);
        const FRect device(0, 0, kWidth, kHeight);
        paint.BeginPaint(nullptr, dc.get(), &arcs.project, &view, &device, &device, 0, 96, 25000);
        paint.SetBackgroundDrawn(1);
        // The layer bound as a paint binds it, without the paint's own
        // passes: they would stroke the arcs and run this pass once more.
        paint.SetupCurLayerTransform();
        paint.BindLayer(arcs.layer);
        paint.DrawArcs(group, 0, 121);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["labels/s"] = benchmark::Counter(double(arcs.names.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ArcLabelPass, straight, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArcLabelPass, along_arc, true)->Unit(benchmark::kMillisecond);

void BM_QPainterLabels(benchmark::State& state, bool along)
{
    Arcs& arcs = TheArcs();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QFont font;
    font.setPixelSize(12);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        const QFontMetricsF metrics(font);
        for (size_t k = 0; k < arcs.names.size(); ++k) {
            const QPointF& at = arcs.anchors[k];
            if (!along) {
                // The anchor is the left end of the baseline here, whereas labels along the arcs
                // are centred on it.
                p.drawText(at, arcs.names[k]);
                continue;
            }
            // Each character turned about its own place along the line.
            const QString& s = arcs.names[k];
            // Starts half the text width before the anchor: a string 20 wide runs from -10 to 10.
            double x = -metrics.horizontalAdvance(s) / 2;
            for (const QChar c : s) {
                // Translate and rotate add to the current transform, so it is restored after each
                // character; otherwise the turns would pile up.
                p.save();
                p.translate(at);
                // Negated because QPainter turns clockwise for positive angles and the stored ones
                // are counter-clockwise.
                p.rotate(-arcs.angles[k]);
                p.drawText(QPointF(x, 0), QString(c));
                p.restore();
                x += metrics.horizontalAdvance(c);
            }
        }
        // Painting must be finished before the pixels are looked at.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["labels/s"] = benchmark::Counter(double(arcs.names.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_QPainterLabels, straight, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterLabels, along_arc, true)->Unit(benchmark::kMillisecond);

}  // namespace
