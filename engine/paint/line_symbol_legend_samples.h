#pragma once
// The legends' line-symbol samples drawn by a line-symbol object in its
// sample mode: the sample box is the symbol space at the monitor's own
// millimetre, scale 1. A sample that draws nothing (no definition of the
// symbol loaded) answers false, so the legend draws its plain stand-in.

#include "engine/paint/qem_paint_legends_samples.h"

class CLineSymbol;

class LineSymbolLegendSamples : public LegendSymbolSamples {
public:
    // symbol: the object that draws; null: the process's global one, looked
    // up on every sample.
    explicit LineSymbolLegendSamples(CLineSymbol* symbol = nullptr) : symbol_(symbol) {}
    bool DrawLineSample(CDC* dc, const RECT& box, int32_t symbol, const POINT& from, const POINT& to,
                        int32_t colour) override;
    bool DrawPatternSample(CDC* dc, const RECT& box, int32_t pattern, int32_t colour) override;
    bool DrawPointSample(CDC* dc, const RECT& box, int32_t symbol, int32_t colour) override;

private:
    CLineSymbol* Begin(CDC* dc, const RECT& box) const;
    CLineSymbol* symbol_;
};
