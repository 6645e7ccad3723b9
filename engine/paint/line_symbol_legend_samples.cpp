#include "engine/paint/line_symbol_legend_samples.h"

#include "common/sym/line_symbol.h"

CLineSymbol* LineSymbolLegendSamples::Begin(CDC* dc, const RECT& box) const
{
    CLineSymbol* s = symbol_ ? symbol_ : CLineSymbol::Global();
    if (!s || !dc || box.right <= box.left || box.bottom <= box.top) return nullptr;
    s->BeginSample(dc, box.left, box.top, box.right, box.bottom, 1.0, nullptr);
    return s;
}

bool LineSymbolLegendSamples::DrawLineSample(CDC* dc, const RECT& box, int32_t symbol, const POINT& from,
                                             const POINT& to, int32_t colour)
{
    CLineSymbol* s = Begin(dc, box);
    const _LPOINT points[2] = {_LPOINT(from.x, from.y), _LPOINT(to.x, to.y)};
    return s && s->DrawLineSample(symbol, 2, points, colour) != 0;
}

bool LineSymbolLegendSamples::DrawPatternSample(CDC* dc, const RECT& box, int32_t pattern, int32_t colour)
{
    CLineSymbol* s = Begin(dc, box);
    return s && s->DrawAreaSample(pattern, colour) != 0;
}

bool LineSymbolLegendSamples::DrawPointSample(CDC* dc, const RECT& box, int32_t symbol, int32_t colour)
{
    CLineSymbol* s = Begin(dc, box);
    return s && s->DrawPointSample(symbol, colour) != 0;
}
