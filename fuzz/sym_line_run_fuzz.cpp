// Line-symbol definition files of any content, run along a few lines by the
// line runner, never crash, never leave the repeat stretch set and never
// put a shape with a non-finite point in the list.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/sym/symbol_records.h"
#include "common/sym/symbol_runner.h"
#include "common/sym/symbol_shapes.h"
#include "fuzz/sym_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLineSymbol symbols;
    fuzz::LoadSymbols(symbols, data, size);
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
                fuzz::CheckShapes(*symbols.GetShapeList());
            }
        }
    }
    return 0;
}
