#pragma once
// Device pens, brushes and area fills made from the drawing parameters'
// records at a given resolution, for the renderer, the legends and the
// palette window, and the small geometry the point-pattern renderer uses.
// Lengths in the records are millimetres: L mm is L / 25.4 x dpi device
// units. A caller that passes a ZuGdi draws anti-aliased where the record
// allows it; without one everything goes through the device context.

#include <cstdint>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class ZuGdi;

// The 8 x 8 ordered-dither thresholds of a transparent solid fill; pixel
// (x, y) takes entry 8x + y.
extern const uint8_t kStyleDitherThresholds[64];

// A pen the caller owns (DeleteObject). A dpi of 0 or less means 96.
HPEN CreatePenFromArcPen(const ArcPen& pen, int dpi);
// The dash entries of a USERSTYLE pen in device units (empty: none), as
// CreatePenFromArcPen passes them.
std::vector<DWORD> ArcPenDeviceDashes(const ArcPen& pen, int dpi);

// The GDI brush description of a brush record; 1.
int PolBrushToLogBrush(const PolBrush& brush, LOGBRUSH& out);
// Flags bit 0: the transparent-mode form (a solid colour becomes a
// dithered pattern); bit 1: hatches magnified by `scale` (at least 2).
// Null for a null record; the caller deletes the brush.
HBRUSH CreateBrushFromPolBrush(const PolBrush* brush, int flags, double scale);
// Fills the rectangle (device units, right and bottom excluded).
void FillRectWithPolBrush(ZuGdi* gdi, CDC* dc, const PolBrush& brush, const RECT& rect);
// Device size of the brush's pattern: width in the low and height in the
// high 32 bits; `size` (optional) gets the unrounded width, height and 1.
int64_t PolBrushPatternSize(const PolBrush& brush, int dpi, _FPOINT* size);

// Copies width x height pixels from the source context with a constant
// opacity.
void AlphaBlendCopy(ZuGdi* gdi, CDC* dest, int x, int y, int width, int height, CDC* src, int sx, int sy,
                    int alpha);

// The ellipse around p0 through p1 (vertical radius x ratio): its bounding
// box and, when `points` is given, its outline of 16 to 180 steps without
// repeated points.
void MakeEllipsePolygon(const POINT& p0, const POINT& p1, int* left, int* top, int* width, int* height,
                        std::vector<POINT>* points, double ratio);
void MakeEllipsePolygon(const _FPOINT& p0, const _FPOINT& p1, int* left, int* top, int* width, int* height,
                        std::vector<POINT>* points, double ratio);

// a when a is white, else b.
inline COLORREF KeepWhiteColor(COLORREF a, COLORREF b) { return a == 0xFFFFFF ? a : b; }

// ---- arc-pen polylines with fitted dashes ----

// Scales the dash list (n device lengths) repeated k + 1 times to whole device
// units so that a whole number of copies fills a line of length L. `out`
// gets n x (k + 1) entries. Returns what is left over (positive) or
// missing (negative) after those copies; -1 when the line is not longer
// than one extended pattern.
int FitDashPattern(double length, const double* dashes, int n, int k, int* out, int* outCount);
// Strokes a device polyline; a USERSTYLE pen gets its dashes fitted to the
// line's length so that the line starts and ends with whole dashes.
void DrawArcPenPolyline(ZuGdi* gdi, CDC* dc, const ArcPen* pen, const POINT* points, int count, int dpi);
// The same with the pen as it is.
void DrawPlainArcPenPolyline(ZuGdi* gdi, CDC* dc, const ArcPen* pen, const POINT* points, int count, int dpi);
