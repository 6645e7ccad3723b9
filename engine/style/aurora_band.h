#pragma once
// AURORA bands: a soft colour band beside a line, ring or ellipse, drawn as
// thin strips parallel to it whose colour and opacity run from the line's
// colour (and alpha) to a second colour (and alpha) across the band. Arc
// pens of style AURORA, polygon brushes of pattern AURORA and ellipse
// overlays use them.

#include <cstdint>
#include <vector>

#include "platform/gfx/device_context.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_offset.h"
#include "util/core/zu_types.h"

class ZuGdi;

// width: device pixels, signed; 0 takes the style's width (mm) at the
// context's LOGPIXELSX, truncated. The style's `AuroraFlag` picks the side:
// 0 the side of the width's sign, 1 the negative side, 2 both, others none.
void DrawArcPenAurora(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const POINT* points, int count, int width);
void DrawPolBrushAurora(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const POINT* points, int count,
                        int width);
// The same along the ellipse inside a rectangle; positive widths go inward.
void DrawEllipseAurora(ZuGdi* gdi, CDC* dc, const PolBrush& brush, int left, int top, int rectWidth,
                       int rectHeight, int width);

// One side of a band along a polyline (a ring when its ends meet); the
// width's sign picks the side. gamma nonzero: the colour follows the square
// root of the distance. Alphas as GDI+ takes them (both 0: opaque).
void DrawAuroraBand(ZuGdi* gdi, CDC* dc, const POINT* points, int count, int width, COLORREF color1,
                    COLORREF color2, int alpha1, int alpha2, int gamma);
// One side of a band along the ellipse in the rectangle: positive widths
// inward, negative outward.
void DrawEllipseAuroraBand(ZuGdi* gdi, CDC* dc, int left, int top, int rectWidth, int rectHeight, int width,
                           COLORREF color1, COLORREF color2, int alpha1, int alpha2, int gamma);
// A solid line one pixel wide.
void DrawThinPolyline(ZuGdi* gdi, CDC* dc, const POINT* points, int count, COLORREF color);

// cos and sin of 0, 1, ..., 360 degrees.
struct CosSinTable {
    double cos[361];
    double sin[361];
};
void FillCosSinTable(CosSinTable& table);
// The ellipse in the rectangle at one-degree steps, rounded, without
// repeats; nothing when either radius is 1 or less.
void TableEllipsePoints(const CosSinTable& table, int left, int top, int rectWidth, int rectHeight,
                        PointArray& out);

// The strip colour at t (0 at the line, 1 at the far edge), each channel
// and the alpha mixed linearly and truncated; ARGB.
uint32_t AuroraStripColor(COLORREF color1, COLORREF color2, int alpha1, int alpha2, double t);
