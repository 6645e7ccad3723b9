// Line-symbol definition files of any content, run along a few lines by the
// line runner, never crash, never leave the repeat stretch set and never
// put a shape with a non-finite point in the list.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace {

void Check(const _FPOINT* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        return true;
    }();
    (void)once;
    std::vector<uint8_t> store(data, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size, 0, false);
    CLineSymbol symbols;
    symbols.LoadXml(&file, 0, nullptr, nullptr);
    symbols.BindRunner(symbols.GetLineRunner());
    const std::vector<std::vector<_FPOINT>> lines = {
        {_FPOINT(0, 0, 1), _FPOINT(30, 0, 2)},
        {_FPOINT(0, 0, 1), _FPOINT(10, 0, 0), _FPOINT(10, 10, 0), _FPOINT(0, 10, 0), _FPOINT(0, 0, 2)},
        {_FPOINT(0, 0, 1), _FPOINT(0.001, 0, 0), _FPOINT(0.001, 0.002, 2)},
    };
    for (int i = 0; i < symbols.GetListCount(); ++i) {
        const SYMLIST& list = *symbols.GetList(i);
        if (list.TYPE != kSymbolTypeLine) continue;
        for (const SYMDEF& def : list.Symdefs) {
            const int32_t ref = MakeSymbolRef(kSymbolTypeLine, list.KEY, def.ATTR);
            for (const auto& points : lines) {
                ShapeLine line;
                _FPOINT* p = ShapeLinePoints(line, int32_t(points.size()));
                std::copy(points.begin(), points.end(), p);
                ShapeLineBounds(line, 1.0);
                symbols.GetLineRunner().RunAlongLine(symbols, line, ref);
                ShapeLineFree(line);
                if (symbols.GetLineRunner().GetStretch() != 1.0) std::abort();
                SymbolShapeList& shapes = *symbols.GetShapeList();
                for (int32_t k = 0; k < shapes.GetLineCount(); ++k)
                    Check(ShapeLinePoints(shapes.Line(k), 0), shapes.Line(k).PointCount);
                for (int32_t k = 0; k < shapes.GetCircleCount(); ++k)
                    Check(ShapeCirclePoints(shapes.Circle(k), 0), shapes.Circle(k).CenterCount);
                for (int32_t k = 0; k < shapes.GetPolygonCount(); ++k)
                    Check(ShapePolygonPoints(shapes.Polygon(k), 0), shapes.Polygon(k).VertexCount);
            }
        }
    }
    return 0;
}
