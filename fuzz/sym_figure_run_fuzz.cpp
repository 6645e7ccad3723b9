// Point and area symbol definition files of any content, run at a point
// (turned and not) and as patterns over legend rectangles by the point
// engines, never crash, never put a shape with a non-finite point in the
// list and never place more copies than the engine's bound.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "fuzz/sym_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLineSymbol symbols;
    fuzz::LoadSymbols(symbols, data, size);
    auto* point = dynamic_cast<LineSymbolEngine*>(&symbols.GetPointRunner());
    auto* area = dynamic_cast<LineSymbolEngine*>(&symbols.GetAreaRunner());
    if (!point || !area) std::abort();
    symbols.BindEngine(*point);
    symbols.BindEngine(*area);
    for (int i = 0; i < symbols.GetListCount(); ++i) {
        const SYMLIST& list = *symbols.GetList(i);
        for (const SYMDEF& def : list.Symdefs) {
            const int32_t ref = MakeSymbolRef(list.TYPE, list.KEY, def.ATTR);
            const FRect rect = def.RECT;
            for (double turn : {0.0, 37.0}) {
                std::vector<_FPOINT> outline;
                FRect bounds;
                point->DrawAtPoint(symbols, ref, _FPOINT(5, 5, 0), turn, &outline, &bounds);
                fuzz::CheckShapes(*symbols.GetShapeList());
            }
            FRect extent;
            point->PointExtent(symbols, ref, _FPOINT(1, 2, 0), extent);
            // Painting never changes a definition.
            if (std::memcmp(&rect, &def.RECT, sizeof rect) != 0) std::abort();
            std::vector<_FPOINT> points;
            for (const FRect& r : {FRect(-10, -5, 20, 15), FRect(1000, 1000, 1030, 1040)}) {
                area->BeginPaint();
                area->RectPattern(symbols, ref, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, r.Width(), r.Height(),
                                  points);
                if (points.size() > size_t(LineSymbolEngine::kMaxPatternPoints)) std::abort();
                fuzz::CheckFinite(points.data(), int32_t(points.size()));
                fuzz::CheckShapes(*symbols.GetShapeList());
            }
        }
    }
    return 0;
}
