#pragma once
// What the line-symbol object reads of the map painter that binds it for a
// paint pass. The renderer's painter implements it; the line-symbol object
// never calls a painter except through it.

#include "util/core/zu_types.h"

class CDC;
class CoordInfo;
class QemLayer;
class ZuGdi;
struct PolBrush;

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

    // ---- what the drawing of symbol shapes uses ----
    // The anti-aliased drawing object whether or not the painter's own
    // strokes use it (null when the painter has none).
    virtual ZuGdi* GetSymbolGdiObject() const = 0;
    // Millimetres on paper as whole device pixels, at least 1.
    virtual int SymbolMmToPixels(double mm) const = 0;
    virtual void SymbolMapToDevice(const _FPOINT& map, POINT& out) const = 0;
    // Millimetres on paper as data lengths of the current layer along x
    // (alongX) or y; the millimetres themselves without a layer.
    virtual double SymbolPaperToData(double mm, bool alongX) const = 0;
    // While a brush is given the painter's polygon fills use it (with its
    // anti-aliased fill on); null gives the painter its own fill state back.
    virtual void SymbolSetFillBrush(const PolBrush* brush) = 0;
    // A polygon in map units: its device vertices are collected until the
    // fill, which draws them with the fill brush.
    virtual void SymbolBeginPolygon() = 0;
    virtual void SymbolAddPolygonVertex(const _FPOINT& map) = 0;
    virtual int SymbolFillShapePolygon() = 0;
    virtual const POINT* SymbolPolygonPoints(int* count) const = 0;
    // Whether the painter's own strokes use the anti-aliased object; the
    // previous value.
    virtual int SymbolSetGdiplusStroke(int on) = 0;
    // The painter's polyline path, in map units, clipped to the view; its
    // device points and the sizes of the parts the clipping made.
    virtual void SymbolClearPath() = 0;
    virtual void SymbolResetPathCursor() = 0;
    virtual void SymbolPathMoveTo(const _FPOINT& map) = 0;
    // Drops a point that moves less than a device pixel.
    virtual void SymbolPathLineToStep(const _FPOINT& map) = 0;
    virtual void SymbolPathLineTo(const _FPOINT& map) = 0;
    virtual int SymbolStrokePath() = 0;
    virtual const POINT* SymbolPathPoints(int* count, const int** partSizes, int* partCount) const = 0;
};
