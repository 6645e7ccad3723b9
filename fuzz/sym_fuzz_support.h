#pragma once
// Shared by the symbol fuzz targets: the input read as a symbol definition
// file, and the check that what the engines drew holds finite points only.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/sym/line_symbol.h"
#include "common/sym/symbol_shapes.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace fuzz {

// Reads the bytes as a symbol definition file, with no settings file.
inline void LoadSymbols(CLineSymbol& symbols, const uint8_t* data, size_t size)
{
    static const bool once = [] {
        ZuProfile::SetFileName(QStringLiteral("@None"));
        return true;
    }();
    (void)once;
    // One spare byte: an empty input still gives the reader a real buffer.
    std::vector<uint8_t> store(data, data + size);
    store.push_back(0);
    ZuMemFile file(store.data(), size, 0, false);
    symbols.LoadXml(&file, 0, nullptr, nullptr);
}

inline void CheckFinite(const _FPOINT* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) std::abort();
}

inline void CheckShapes(SymbolShapeList& shapes)
{
    for (int32_t k = 0; k < shapes.GetLineCount(); ++k)
        CheckFinite(ShapeLinePoints(shapes.Line(k), 0), shapes.Line(k).PointCount);
    for (int32_t k = 0; k < shapes.GetCircleCount(); ++k)
        CheckFinite(ShapeCirclePoints(shapes.Circle(k), 0), shapes.Circle(k).CenterCount);
    for (int32_t k = 0; k < shapes.GetPolygonCount(); ++k)
        CheckFinite(ShapePolygonPoints(shapes.Polygon(k), 0), shapes.Polygon(k).VertexCount);
}

}  // namespace fuzz
