// One frame of style drawing on a 2000 x 2000 image: 100,000 four-point
// polylines with pens made from pen records (solid, hatched geometric and
// fitted user-style dashes, a third each), 20,000 small polygons with
// brushes made from brush records (solid and hatched) and 10,000 point
// symbols (a bitmap, a recoloured grey bitmap and a vector symbol), through
// the device context and through the anti-aliased drawing object, beside
// plain QPainter with the equivalent QPen, QBrush, drawImage and shapes.
// Frames per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/tools/palette_records.h"
#include "bench/gui_bench.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/style/point_symbol.h"
#include "engine/style/style_gdi.h"
#include "util/gfx/zu_gdi.h"

using namespace QemBytes;

namespace {

// Times one frame made of the same random lines, polygons and symbols, drawn in three ways. Scene
// holds the geometry, the style records and ready-made image twins of the two bitmap symbols.
// Frame draws from the records, through the drawing object when gdi is set and otherwise through
// the device context, and it creates and frees pens and brushes within the frame, so that cost is
// timed. BM_FrameQPainter reads the same geometry but prepares its pens and brushes before its
// loop. All three clear the image inside the timed loop.
constexpr int kSize = 2000;
constexpr int kLines = 100000;
constexpr int kPolygons = 20000;
constexpr int kSymbols = 10000;
constexpr int kDpi = 96;

// Input shared by the three benchmarks, which only read it. The style records serve Frame; bitmap
// and recoloured serve BM_FrameQPainter alone.
struct Scene {
    std::vector<std::array<POINT, 4>> lines;
    std::vector<std::array<POINT, 5>> polygons;
    std::vector<POINT> spots;
    ArcPen pens[3];
    PolBrush brushes[2];
    PntPat symbols[3];
    QImage bitmap, recoloured;

    Scene()
    {
        // The constant seed gives the same geometry on each run, so timings stay comparable.
        // Changing the order or number of the draws below changes all shapes after that point.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> at(0, kSize - 1), step(-40, 40);
        lines.resize(kLines);
        for (auto& l : lines) {
            // Only the first point is sure to lie on the image. The next three each move up to 40
            // pixels on either axis, so some lines leave the image and need clipping.
            l[0] = {at(random), at(random)};
            for (int i = 1; i < 4; ++i)
                l[size_t(i)] = {l[size_t(i - 1)].x + step(random), l[size_t(i - 1)].y + step(random)};
        }
        polygons.resize(kPolygons);
        for (auto& p : polygons) {
            const int x = at(random), y = at(random);
            // The first corner is repeated as the fifth point, so the outline is closed; the
            // drawing calls below pass a count of 5.
            p = {POINT{x, y}, POINT{x + 20, y + 3}, POINT{x + 24, y + 22}, POINT{x + 2, y + 18}, POINT{x, y}};
        }
        spots.resize(kSymbols);
        for (POINT& s : spots) s = {at(random), at(random)};

        // Pen widths are in millimetres: BM_FrameQPainter multiplies the same 0.5 by its pixels
        // per millimetre.
        pens[0].Width = 0.5f;
        pens[0].Color = RGB(0, 0, 200);
        pens[1].Style = 0x10000;  // geometric
        pens[1].Pattern = 2;      // BDIAGONAL
        pens[1].Width = 1.0f;
        pens[1].Color = RGB(200, 0, 0);
        pens[2].Style = 7 | 0x200;  // user style, flat ends
        pens[2].Width = 0.5f;
        pens[2].DashCount = 2;
        pens[2].DashStyle[0] = 2;
        pens[2].DashStyle[1] = 1;
        brushes[0].Color = RGB(0, 160, 0);
        brushes[1].Pattern = 4;  // DIAGCROSS
        brushes[1].Color = RGB(120, 0, 120);

        // An 8 x 8 bitmap, its grey twin recoloured, and a square symbol.
        QByteArray dib(40 + 8 * 8 * 3, '\0');
        auto* d = reinterpret_cast<uint8_t*>(dib.data());
        // A 40-byte bitmap header: its own size, width, height, one plane, 24 bits per pixel. A
        // row takes 8 * 3 = 24 bytes, already a multiple of four, so the rows need no padding.
        PutI32(d, 40);
        PutI32(d + 4, 8);
        PutI32(d + 8, 8);
        PutU16(d + 12, 1);
        PutU16(d + 14, 24);
        // Sets one of the three colour bytes per pixel, in turn. Bytes are stored blue first, so
        // pixel 0 is blue, pixel 1 green and pixel 2 red.
        for (int i = 0; i < 64; ++i) d[40 + 3 * i + (i % 3)] = 200;
        symbols[0].PatternData.Set(dib);
        QByteArray grey(40 + 256 * 4 + 64, '\0');
        auto* g = reinterpret_cast<uint8_t*>(grey.data());
        // Takes over the 24-bit header, then changes only the depth to 8 bits and the palette size
        // to 256. The palette follows at byte 40 and the pixels at 40 + 1024.
        std::memcpy(g, d, 40);
        PutU16(g + 14, 8);
        PutU32(g + 32, 256);
        for (int i = 0; i < 256; ++i) g[40 + 4 * i] = g[41 + 4 * i] = g[42 + 4 * i] = uint8_t(i);
        // The palette is a plain grey ramp, so an index is also its grey level. The levels run
        // from 0 to 63 * 3 = 189.
        for (int i = 0; i < 64; ++i) g[40 + 1024 + i] = uint8_t(i * 3);
        symbols[1].PatternData.Set(grey);
        symbols[1].Options = 1;
        symbols[2] = MakeSymbolPattern(0, QString(), {{2, RGB(0, 0, 0), {{0, 0}, {3, 0}, {3, 3}, {0, 3}}}});
        // Has to follow the filling of all three PatternData blobs, since it records their final
        // sizes.
        for (PntPat& s : symbols) s.PatternSize = int32_t(s.PatternData.Size());

        bitmap = QImage(8, 8, QImage::Format_RGB32);
        recoloured = QImage(8, 8, QImage::Format_RGB32);
        for (int i = 0; i < 64; ++i) {
            bitmap.setPixel(i % 8, i / 8,
                            qRgb(i % 3 == 2 ? 200 : 0, i % 3 == 1 ? 200 : 0, i % 3 == 0 ? 200 : 0));
            // Blue grows with the grey level of the same pixel index: the last one, 63, gives 189
            // * 200 / 190 = 198 in integer arithmetic.
            recoloured.setPixel(i % 8, i / 8, qRgb(0, 0, i * 3 * 200 / 190));
        }
    }
};

Scene& TheScene() { return GuiBenchScene<Scene>("style_render_bench"); }

// One frame through the device context, or through the drawing object.
void Frame(Scene& s, CDC* dc, ZuGdi* gdi)
{
    // 100000 / 3 rounds down to 33333. The first two pens draw 33333 lines each, and the loop for
    // the third runs to kLines, so it also takes the one left over.
    const int third = kLines / 3;
    for (int k = 0; k < 2; ++k) {
        if (gdi) {
            Gdiplus::Pen* pen = gdi->CreatePenFromStyle(s.pens[k], kDpi, 0);
            for (int i = k * third; i < (k + 1) * third; ++i)
                gdi->DrawLinesWith(pen, s.lines[size_t(i)].data(), 4);
            ZuGdi::DeleteObject(pen);
        } else {
            HPEN pen = CreatePenFromArcPen(s.pens[k], kDpi);
            HPEN old = dc->SelectObject(pen);
            for (int i = k * third; i < (k + 1) * third; ++i) dc->Polyline(s.lines[size_t(i)].data(), 4);
            // The old pen goes back in before the delete, because a GDI object must not be deleted
            // while it is selected.
            dc->SelectObject(old);
            DeleteObject(pen);
        }
    }
    // The dashed pen has no object made ahead for the whole run: each call gets the record itself
    // and both drawing targets.
    for (int i = 2 * third; i < kLines; ++i)
        DrawArcPenPolyline(gdi, dc, &s.pens[2], s.lines[size_t(i)].data(), 4, kDpi);
    for (int k = 0; k < 2; ++k) {
        const int from = k * kPolygons / 2, to = (k + 1) * kPolygons / 2;
        if (gdi) {
            Gdiplus::Brush* brush = gdi->CreateBrushFromStyle(s.brushes[k], 0, nullptr, 0, nullptr, 0);
            for (int i = from; i < to; ++i) gdi->FillPolygonWith(brush, s.polygons[size_t(i)].data(), 5);
            ZuGdi::DeleteBrush(brush);
        } else {
            HBRUSH brush = CreateBrushFromPolBrush(&s.brushes[k], 0, 0);
            HBRUSH old = dc->SelectObject(brush);
            // The null pen suppresses the outline, so Polygon only fills, like FillPolygonWith in
            // the other branch. It is a stock object and is therefore not deleted.
            HPEN oldPen = dc->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
            for (int i = from; i < to; ++i) dc->Polygon(s.polygons[size_t(i)].data(), 5);
            dc->SelectObject(oldPen);
            dc->SelectObject(old);
            DeleteObject(brush);
        }
    }
    for (int i = 0; i < kSymbols; ++i) {
        const PntPat& p = s.symbols[i % 3];
        // Only the grey symbol, i % 3 == 1, gets a colour; the other two pass -1.
        PointSymbolRenderer(gdi, dc, &p, s.spots[size_t(i)].x, s.spots[size_t(i)].y, 1, kDpi, 0, 1,
                            i % 3 == 1 ? int(RGB(0, 0, 200)) : -1, 0);
    }
}

void BM_FrameCdc(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, kDpi);
    for (auto _ : state) {
        image.fill(Qt::white);
        Frame(s, dc.get(), nullptr);
    }
    // The rate divides the iterations by the elapsed time, and one iteration is one frame.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameZuGdi(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image, kDpi);
    // Declared after dc, and dc after image, so destruction runs in reverse and each object goes
    // before the one it draws on.
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc.get()));
    if (!gdi) {
        state.SkipWithError("no drawing object");
        return;
    }
    for (auto _ : state) {
        image.fill(Qt::white);
        Frame(s, dc.get(), gdi.get());
        // Inside the loop, so the flush counts towards the frame it belongs to.
        gdi->Flush();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage image(kSize, kSize, QImage::Format_RGB32);
    // Pixels per millimetre: 96 / 25.4 is about 3.78, so a 0.5 mm pen is about 1.9 pixels wide.
    const double px = kDpi / 25.4;
    QPen pens[3] = {QPen(QColor(200, 0, 0), 0.5 * px), QPen(QBrush(QColor(0, 0, 200), Qt::BDiagPattern), px),
                    QPen(QColor(0, 0, 0), 0.5 * px)};
    pens[2].setCapStyle(Qt::FlatCap);
    // Qt measures dashes in pen widths, hence the division by 0.5: 4 widths of 0.5 mm make the 2
    // mm dash, 2 widths the 1 mm gap. Flat caps keep the dashes from growing into the gaps.
    pens[2].setDashPattern({2 / 0.5, 1 / 0.5});
    const QBrush brushes[2] = {QBrush(QColor(0, 160, 0)), QBrush(QColor(120, 0, 120), Qt::DiagCrossPattern)};
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        const int third = kLines / 3;
        for (int i = 0; i < kLines; ++i) {
            // The pen changes at 0, 33333 and 66666, but 99999 is a multiple of 33333 too. There i
            // / third is 3, and the min keeps the index within the array.
            if (i % third == 0) p.setPen(pens[std::min(i / third, 2)]);
            QPoint q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = QPoint(s.lines[size_t(i)][size_t(k)].x, s.lines[size_t(i)][size_t(k)].y);
            p.drawPolyline(q, 4);
        }
        p.setPen(Qt::NoPen);
        for (int i = 0; i < kPolygons; ++i) {
            // Switches brush at 0 and 10000, giving index 0 and 1. An odd kPolygons would bring in
            // an index of 2.
            if (i % (kPolygons / 2) == 0) p.setBrush(brushes[i / (kPolygons / 2)]);
            QPoint q[5];
            for (int k = 0; k < 5; ++k)
                q[k] = QPoint(s.polygons[size_t(i)][size_t(k)].x, s.polygons[size_t(i)][size_t(k)].y);
            p.drawPolygon(q, 5);
        }
        // For the squares below. The pen is still off, so drawRect fills exactly 11 x 11 pixels,
        // about 3 mm at 96 dpi, upwards from the spot.
        p.setBrush(QColor(0, 0, 0));
        for (int i = 0; i < kSymbols; ++i) {
            const POINT& at = s.spots[size_t(i)];
            if (i % 3 == 0)
                p.drawImage(at.x, at.y, s.bitmap);
            else if (i % 3 == 1)
                p.drawImage(at.x, at.y, s.recoloured);
            else
                p.drawRect(at.x, at.y - 11, 11, 11);
        }
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall-clock time is used for the measurement, and so for the fps rate as well.
BENCHMARK(BM_FrameCdc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameZuGdi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();
