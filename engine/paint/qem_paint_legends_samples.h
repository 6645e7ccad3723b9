#pragma once
// The line-symbol samples of legend cells: a pen drawn with a line symbol,
// a fill made of a line-symbol pattern, a point drawn by a line symbol. The
// line-symbol engine draws them; it installs itself here once, at start-up.
// While none is installed (or it cannot draw a sample) a legend draws the
// pen as a plain line and the fill as a plain fill of its colour, and a
// line-symbol point shows no sample. LineSymbolLegendSamples
// (line_symbol_legend_samples.h) is the engine's.

#include <cstdint>

#include "platform/core/value_types.h"

class CDC;

class LegendSymbolSamples {
public:
    virtual ~LegendSymbolSamples() = default;
    // Each draws one sample inside box (device pixels, the cell less its
    // margins) on dc; colour is a COLORREF or -1 for the symbol's own.
    // False when nothing was drawn.
    virtual bool DrawLineSample(CDC* dc, const RECT& box, int32_t symbol, const POINT& from, const POINT& to,
                                int32_t colour) = 0;
    virtual bool DrawPatternSample(CDC* dc, const RECT& box, int32_t pattern, int32_t colour) = 0;
    virtual bool DrawPointSample(CDC* dc, const RECT& box, int32_t symbol, int32_t colour) = 0;
};

// The samples the legends use (not owned; null: none).
LegendSymbolSamples* GetLegendSymbolSamples();
void SetLegendSymbolSamples(LegendSymbolSamples* samples);
