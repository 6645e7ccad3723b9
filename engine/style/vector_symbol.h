#pragma once
// Vector symbols (a point pattern's blob of a 56-byte head and segments of
// polylines, polygons and circles in millimetres) drawn at a point with an
// explicit size and rotation, the device region they cover, and their main
// colour. Symbol y grows upward, device y downward.

#include <utility>
#include <vector>

#include <QtCore/QByteArray>

#include "platform/gfx/device_context.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class ZuGdi;

// width, height: millimetres (0 or less: by the pattern's factor, or the
// width's scale); rotation: radians, counterclockwise on screen; the
// overrides replace every segment's pen, and the brush of every polygon
// that is not white; innerOffset (mm) draws each shape again that far
// inside; penFactor multiplies pen widths and dashes. 1 when drawn.
int DrawVSymbolEx(ZuGdi* gdi, CDC* dc, const PntPat* pattern, const _FPOINT* point, double width,
                  double rotation, const ArcPen* penOverride, const PolBrush* brushOverride, int dpi,
                  double height, double innerOffset, double penFactor);
int DrawPntPatAt(ZuGdi* gdi, CDC* dc, const PntPat* pattern, int x, int y, double width, double rotation,
                 const ArcPen* penOverride, const PolBrush* brushOverride, int dpi, double height,
                 double innerOffset, double penFactor);
// The device pixels the symbol's shapes cover (pen widths left out); null
// for a pattern that is not a vector symbol. The caller owns the region.
HRGN CreateVSymbolRegion(const PntPat* pattern, const _FPOINT* point, double width, double rotation, int dpi,
                         double height, double innerOffset);
// The other one when one is null; else their union, both inputs deleted.
HRGN UnionRegions(HRGN a, HRGN b);
// The colour of the last drawn line or fill of the symbol; `colour` when
// there is none.
COLORREF VSymbolMainColor(const PntPat* pattern, COLORREF colour);
// Every segment's pen and brush colours (the brush's transparent colour
// too) replaced by turn(colour), as a look such as the night's turns them;
// false, the pattern unchanged, for one that is not a vector symbol.
bool TurnVSymbolColours(PntPat& pattern, COLORREF (*turn)(COLORREF));

// One shape of a vector symbol: kind 1 polyline or 2 polygon (| 0x10 a
// circle given by its centre and a rim point), its pen or brush colour,
// its points in millimetres around the anchor (y up), and a polyline's pen
// style.
struct VSymbolShape {
    uint32_t kind;
    COLORREF colour;
    std::vector<std::pair<double, double>> points;
    int penStyle = 0;
};

// The vector-symbol data of the shapes, lines `lineWidth` millimetres wide
// (0: the thinnest), framed on `frame` (x0 y0 x1 y1) when given, else on the
// shapes' extent with the anchor, and turned by `rotation` in the head.
QByteArray MakeVSymbolData(const std::vector<VSymbolShape>& shapes, float lineWidth = 0,
                           const double* frame = nullptr, float rotation = 0);
