// A three-stroke line symbol (a centre line, ticks on the left at a fixed
// pitch, dashes on the right) run by the line runner along 10k arcs of 50
// points into the shape list, beside what a painter would otherwise do:
// offset each arc for the two side strokes and add the three lines as
// plain shapes of the same list.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_array.h"
#include "util/gfx/zu_offset.h"

namespace {

// Compares the line runner with hand-made offsets on the same generated arcs. All arcs lie in one
// flat array, arc a starting at a * kPoints, and both benchmarks read them from there. The runner
// gets each arc copied into a reused shape line, while the other side fills a cleared shape list
// with the arc and its two offsets. Both count the lines in the list after each arc.
constexpr int kArcs = 10000, kPoints = 50;

// The fixed seed gives both benchmarks the same arcs. The third coordinate marks a point's place:
// 1 for the first, 2 for the last, 0 between.
const std::vector<_FPOINT>& Arcs()
{
    static const std::vector<_FPOINT> arcs = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> start(0, 5000), turn(-0.4, 0.4), step(2, 8);
        std::vector<_FPOINT> out;
        for (int a = 0; a < kArcs; ++a) {
            double x = start(rng), y = start(rng), dir = 0;
            for (int i = 0; i < kPoints; ++i) {
                out.emplace_back(x, y, i == 0 ? 1 : i == kPoints - 1 ? 2 : 0);
                dir += turn(rng);
                const double s = step(rng);
                x += s * std::cos(dir), y += s * std::sin(dir);
            }
        }
        return out;
    }();
    return arcs;
}

// Values left out of the braces become zero, so {0.3, -1} is followed by four zeros.
PART MakePart(int32_t code, std::array<double, 6> v)
{
    PART p;
    p.Code = code;
    p.Values = v;
    return p;
}

std::unique_ptr<SYMLIST> ThreeStrokes()
{
    auto list = std::make_unique<SYMLIST>();
    list->ID = 1, list->KEY = 1, list->TYPE = kSymbolTypeLine;
    SYMDEF def;
    def.ID = 1, def.ATTR = 1;
    SLINE centre;
    centre.DIR = 2, centre.RPT_LEN = -1;
    centre.Parts = {MakePart(kLineLin, {0.3, -1})};
    centre.LIN = {0};
    SLINE ticks;
    // The repeat length matches the parts: a gap of 3 here, and a dash of 2 plus a gap of 1 for
    // the dashes below.
    ticks.DIR = 3, ticks.LEN = 1, ticks.DRAWMODE = 0x08, ticks.RPT_LEN = 3;
    ticks.Parts = {MakePart(kLineVln, {0.2, 1, 90, 0}), MakePart(kLineSpc, {3})};
    ticks.RPT = {0, 1};
    SLINE dashes;
    dashes.DIR = 1, dashes.LEN = 1, dashes.RPT_LEN = 3;
    dashes.Parts = {MakePart(kLineLin, {0.2, 2}), MakePart(kLineSpc, {1})};
    dashes.RPT = {0, 1};
    def.Strokes = {centre, ticks, dashes};
    list->Symdefs.push_back(def);
    return list;
}

void SetArc(ShapeLine& line, int a)
{
    _FPOINT* p = ShapeLinePoints(line, kPoints);
    std::copy_n(Arcs().begin() + a * kPoints, kPoints, p);
    // Bounds come from the points, so this must follow the copy.
    ShapeLineBounds(line, 1.0);
}

void BM_LineSymbolRunner(benchmark::State& state)
{
    ZuProfile::SetFileName(QStringLiteral("@None"));
    CLineSymbol symbol;
    symbol.AddList(ThreeStrokes());
    symbol.BindRunner(symbol.GetLineRunner());
    // Must agree with the type, the key and the ATTR of 1 set in ThreeStrokes.
    const int32_t ref = MakeSymbolRef(kSymbolTypeLine, 1, 1);
    ShapeLine line;
    int64_t shapes = 0;
    for (auto _ : state) {
        for (int a = 0; a < kArcs; ++a) {
            SetArc(line, a);
            symbol.GetLineRunner().RunAlongLine(symbol, line, ref);
            shapes += symbol.GetShapeList()->GetLineCount();
        }
    }
    // The one line is reused for every arc, so it is freed once, after the loop.
    ShapeLineFree(line);
    state.counters["shapes/s"] = benchmark::Counter(double(shapes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineSymbolRunner)->Unit(benchmark::kMillisecond);

void BM_OffsetAndPlainLines(benchmark::State& state)
{
    SymbolShapeList list(nullptr);
    ZuArray<_FPOINT> out;
    int64_t shapes = 0;
    // Copies the points into the new shape, which lets the caller overwrite out for the second
    // side. The widths 0.3 and 0.2 passed in repeat those in ThreeStrokes.
    const auto add = [&](const _FPOINT* p, int n, double width) {
        ShapeLine* s = list.AddLine();
        s->Phase = 1, s->Width = width, s->PenStyle = 0x10000;
        std::copy_n(p, n, ShapeLinePoints(*s, n));
    };
    for (auto _ : state) {
        for (int a = 0; a < kArcs; ++a) {
            list.Clear();
            const _FPOINT* p = Arcs().data() + a * kPoints;
            add(p, kPoints, 0.3);
            for (double d : {-1.0, 1.0}) {
                const int n = OffsetPolyline(p, kPoints, d, d, out, 0);
                // An offset that yields no points adds no shape, so an arc counts for one to
                // three.
                if (n > 0) add(out.GetData(), n, 0.2);
            }
            list.ComputeBounds(1.0);
            shapes += list.GetLineCount();
        }
    }
    state.counters["shapes/s"] = benchmark::Counter(double(shapes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffsetAndPlainLines)->Unit(benchmark::kMillisecond);

}  // namespace
