// One 1920 x 1080 frame of 10,000 twenty-vertex polylines stroked with a
// tick symbol pen (a base line with a tick every 4 mm), through the device
// context and through the anti-aliased drawing object, beside QPainter
// drawing the same copies unclipped as one path per line; and AURORA bands
// 10 and 40 pixels wide on both sides of the same lines, beside QPainter's
// usual glow of stacked pens of decreasing width. Milliseconds per frame.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/tools/palette_records.h"
#include "bench/gui_bench.h"
#include "engine/style/aurora_band.h"
#include "engine/style/symbol_pen.h"
#include "util/gfx/zu_gdi.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kLines = 10000, kVertices = 20;
constexpr int kDpi = 96;

// The tick: x 0..4 mm along, y -1.5..1.5 mm across; a base line and a tick
// up from its middle.
constexpr double kTick[2][2][2] = {{{0, 0}, {4, 0}}, {{2, 0}, {2, 1.5}}};

StyleBlob TickSymbol()
{
    std::vector<SymbolShape> shapes;
    for (const auto& seg : kTick)
        shapes.push_back({1, RGB(150, 0, 0), {{seg[0][0], seg[0][1]}, {seg[1][0], seg[1][1]}}});
    const double frame[4] = {0, -1.5, 4, 1.5};
    return MakeSymbolPattern(0, QString(), shapes, 0.3f, frame).PatternData;
}

struct Scene {
    std::vector<std::array<POINT, kVertices>> lines;
    StyleBlob tick = TickSymbol();

    Scene()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-40, 40);
        lines.resize(kLines);
        for (auto& l : lines) {
            l[0] = {x(random), y(random)};
            for (size_t i = 1; i < l.size(); ++i)
                l[i] = {l[i - 1].x + step(random), l[i - 1].y + step(random)};
        }
    }
};

Scene& TheScene() { return GuiBenchScene<Scene>("style_stroke_bench"); }

// Symbol pens: 0 device context, 1 drawing object.
void BM_SymbolPen(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, kDpi);
    std::unique_ptr<ZuGdi> gdi(state.range(0) ? ZuGdiManager::GetInstance()->CreateGraphics(dc.get())
                                              : nullptr);
    for (auto _ : state) {
        image.fill(Qt::white);
        for (const auto& l : s.lines) {
            double phase = 0;
            DrawPatternAlongPolyline(gdi.get(), dc.get(), &s.tick, l.data(), kVertices, 1, 1, kDpi, &phase,
                                     0);
        }
        if (gdi) gdi->Flush();
    }
}

// QPainter: the same copies, unclipped, as one path per line.
void BM_SymbolPenQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double k = kDpi / 25.4;
    std::vector<PatternCopy> copies;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(150, 0, 0), 0.3 * k));
        for (const auto& l : s.lines) {
            double phase = 0;
            ListPatternCopies(4, 3, l.data(), kVertices, 1, 1, kDpi, &phase, 0, 0, copies);
            QPainterPath path;
            for (const PatternCopy& c : copies) {
                const POINT& a = l[size_t(c.segment)];
                const POINT& b = l[size_t(c.segment) + 1];
                const double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
                const double cs = (b.x - a.x) / len, sn = (b.y - a.y) / len, along = c.step / 4;
                for (const auto& seg : kTick) {
                    for (int i = 0; i < 2; ++i) {
                        const double u = (seg[i][0] - 2) * along, v = -seg[i][1] * k;
                        const QPointF q(c.centre.x + u * cs - v * sn, c.centre.y + u * sn + v * cs);
                        if (i == 0)
                            path.moveTo(q);
                        else
                            path.lineTo(q);
                    }
                }
            }
            p.drawPath(path);
        }
    }
}

// AURORA on both sides: width in range(0), route in range(1).
void BM_Aurora(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, kDpi);
    std::unique_ptr<ZuGdi> gdi(state.range(1) ? ZuGdiManager::GetInstance()->CreateGraphics(dc.get())
                                              : nullptr);
    ArcPen pen;
    pen.Style = 6;
    pen.Color = RGB(0, 90, 200);
    pen.Color2 = RGB(255, 255, 255);
    pen.Alpha = 255;
    pen.AuroraFlag = 2;
    const int width = int(state.range(0));
    for (auto _ : state) {
        image.fill(Qt::white);
        for (const auto& l : s.lines) DrawArcPenAurora(gdi.get(), dc.get(), pen, l.data(), kVertices, width);
        if (gdi) gdi->Flush();
    }
}

// QPainter's glow: pens from twice the width down to two pixels, each
// in the colour of its distance from the line.
void BM_AuroraQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const int width = int(state.range(0));
    const int step = width / 2 > 32 ? width / 32 : 2;
    std::vector<QPointF> points(kVertices);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        for (const auto& l : s.lines) {
            for (size_t i = 0; i < l.size(); ++i) points[i] = QPointF(l[i].x, l[i].y);
            for (int d = width; d >= 0; d -= step) {
                const double t = double(d) / width;
                p.setPen(QPen(QColor(int(255 * t), int(90 + 165 * t), int(200 + 55 * t)), 2.0 * (d + step),
                              Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(points.data(), int(points.size()));
            }
        }
    }
}

}  // namespace

BENCHMARK(BM_SymbolPen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SymbolPenQPainter)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Aurora)->Args({10, 0})->Args({10, 1})->Args({40, 0})->Args({40, 1})->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_AuroraQPainter)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
