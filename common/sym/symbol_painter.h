#pragma once
// What the line-symbol object reads of the map painter that binds it for a
// paint pass. The renderer's painter implements it; the line-symbol object
// never calls a painter except through it.

#include "util/gfx/zu_types.h"

class CDC;
class CoordInfo;
class QemLayer;
class ZuGdi;

class SymbolPainter {
public:
    virtual ~SymbolPainter() = default;

    // The layer being drawn and its coordinate frame (null between layers).
    virtual QemLayer* GetSymbolLayer() const = 0;
    virtual const CoordInfo* GetSymbolFrame() const = 0;
    // The clip rectangle in map units of that layer.
    virtual FRect GetSymbolClipRect() const = 0;
    // Set while a print page is drawn.
    virtual bool IsPrinting() const = 0;
    // The view's scale denominator, and that of the current layer's frame.
    virtual double GetViewScaleDenominator() const = 0;
    virtual double GetLayerScaleDenominator() const = 0;
    // The device context of the pass, and its anti-aliased drawing object
    // (null when anti-aliased drawing is off).
    virtual CDC* GetSymbolDC() const = 0;
    virtual ZuGdi* GetSymbolGdi() const = 0;
};
