// 2,000 labels, Japanese and Latin, a quarter each plain, with a halo,
// turned and in a box, through the label output (QemPaint::DrawLabel, drawn
// at once) into a 1920 x 1080 picture, beside QPainter::drawText of the same
// strings at the same points in the same faces. Counters: labels per second
// and the label-font cache's hit rate (labels whose font object was reused).
#include <memory>
#include <random>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "bench/paint_bench.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/font_map.h"
#include "util/core/zu_profile.h"

namespace {

// Draws one fixed set of labels by two routes and reports labels per second for each. Labels is
// built once and shared, and a label's index decides its text, its kind and, through LabelFont,
// its face, so both routes see identical input. BM_DrawLabel prepares settings, project and layer
// once and then makes a new painter for each picture. BM_QPainterDrawText follows the turned
// labels but draws those with a halo or a box as plain text, so it does less work for these two
// kinds.
constexpr int kLabels = 2000;
constexpr int kWidth = 1920, kHeight = 1080;

void App() { StartGuiBench("paint_label_bench"); }

// The three vectors are parallel: entry i of each describes label i.
struct Labels {
    std::vector<QString> texts;
    std::vector<_FPOINT> points;
    std::vector<int> kinds;  // 0 plain, 1 halo, 2 turned, 3 boxed
    Labels()
    {
        static const char16_t* const kNames[] = {u"東京湾",    u"浦賀水道",      u"観音崎灯台", u"剱埼",
                                                 u"Tokyo Bay", u"Uraga Channel", u"Kannonzaki", u"No.3 Buoy"};
        // The fixed seed gives the same positions in every run. The margins keep the starting
        // points at x 20 to 1800 and y 20 to 1060, inside the picture.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(20, kWidth - 120), y(20, kHeight - 20);
        for (int i = 0; i < kLabels; ++i) {
            texts.push_back(QString::fromUtf16(kNames[i % 8]));
            points.emplace_back(x(rng), y(rng));
            // The kind changes after every eight labels, so each name meets each kind: 0 to 7 are
            // plain, 8 to 15 have a halo, and 32 is plain again. As 2,000 is not a multiple of 32,
            // the split is 504, 504, 496 and 496.
            kinds.push_back((i / 8) % 4);
        }
    }
};

const Labels& TheLabels()
{
    static const Labels labels;
    return labels;
}

// Must keep step with kNames, whose first four entries are Japanese and last four Latin. The
// negative height asks for characters 14 pixels high, not for a line cell of that height.
LOGFONTW LabelFont(int i)
{
    LOGFONTW lf{};
    lf.lfHeight = -14;
    SetLogFontFaceName(lf, i % 8 < 4 ? QStringLiteral("MS UI Gothic") : QStringLiteral("Arial"));
    return lf;
}

void BM_DrawLabel(benchmark::State& state)
{
    App();
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.path() + QStringLiteral("/kiv2.ini"));
    PaintSettings::Forget();
    const Labels& labels = TheLabels();
    QemMgr project(1);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Names"));
    project.AddLayer(layer);
    project.SetCurLayer(layer->GetId(), 0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    dc->SetBkMode(TRANSPARENT);
    DbTextBoxRecord box;
    box.tag = 104;
    box.p1 = 2;
    box.p4 = 0.2f;
    box.p6 = 0xE0FFFF;
    // Requests hold only a pointer to this value, so it has to outlive the loop.
    const TextBoxValue boxValue(box);
    int64_t drawn = 0, fonts = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        // A new painter each time means that the label fonts are counted afresh for every picture.
        QemPaint paint;
        BeginPixelPaint(paint, nullptr, dc.get(), &project, kWidth, kHeight);
        for (int i = 0; i < kLabels; ++i) {
            LabelRequest r;
            r.text = labels.texts[size_t(i)];
            r.font = LabelFont(i);
            r.sizeFixed = 1;
            r.position = &labels.points[size_t(i)];
            r.devicePosition = 1;
            const int kind = labels.kinds[size_t(i)];
            if (kind == 1) r.effects = int(0x80FFFFFFu);
            if (kind == 2) r.angle = 30;
            if (kind == 3) r.textBox = &boxValue;
            drawn += paint.DrawLabel(r);
        }
        fonts += paint.GetLabelFontCount();
    }
    state.counters["labels/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    // Each font object made counts as one miss: 8 fonts for 2,000 labels would give 1 - 8/2000 =
    // 0.996. With nothing drawn the rate is 0, which avoids a division by zero.
    state.counters["font_cache_hit"] = drawn ? 1.0 - double(fonts) / double(drawn) : 0;
    ZuProfile::SetFileName();
}
BENCHMARK(BM_DrawLabel)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawText(benchmark::State& state)
{
    App();
    const Labels& labels = TheLabels();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Indices 0 and 4 are the first label of each face. Both fonts are resolved before the loop,
    // so the mapping is not timed.
    const QFont japanese = MapLogFont(LabelFont(0)).font;
    const QFont latin = MapLogFont(LabelFont(4)).font;
    int64_t drawn = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < kLabels; ++i) {
            p.setFont(i % 8 < 4 ? japanese : latin);
            const QPointF at(labels.points[size_t(i)].x, labels.points[size_t(i)].y);
            const int kind = labels.kinds[size_t(i)];
            if (kind == 2) {
                p.save();
                p.translate(at);
                // Positive angles turn clockwise in Qt's y-down picture, so -30 makes the text
                // rise to the right.
                p.rotate(-30);
                // drawText takes the baseline, not the top. Moving down by the font height of 14
                // puts the text below its point.
                p.drawText(QPointF(0, 14), labels.texts[size_t(i)]);
                p.restore();
            } else {
                p.drawText(at + QPointF(0, 14), labels.texts[size_t(i)]);
            }
            ++drawn;
        }
    }
    state.counters["labels/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QPainterDrawText)->Unit(benchmark::kMillisecond);

}  // namespace
