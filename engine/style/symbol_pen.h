#pragma once
// Symbol pens: a vector symbol repeated along a device polyline, segment by
// segment, each copy turned to its segment and, near the segment's ends,
// clipped to the segment's band so that corners look joined (round, bevel,
// miter) and line ends capped (round, square, flat). The symbol's x axis
// runs along the line, its y axis across (up is the left-hand side of the
// direction of travel on screen); each copy is centred on its slot.

#include <cstdint>
#include <vector>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class ZuGdi;

// The symbol-pen option bits (`ArcPen::VpatPen`).
enum SymbolPenMode : uint32_t {
    kSymbolPenCapMask = 0x0F,   // 0 ROUND, 1 SQUARE, 2 FLAT
    kSymbolPenJoinMask = 0xF0,  // 0x00 ROUND, 0x10 BEVEL, 0x20 MITER
    kSymbolPenFitSegment = 0x100,
};

// The `QemRender`/`FitSegEx` setting that segment-fitted pens obey (nonzero:
// every segment holds whole copies and ends with a cap). The renderer sets
// it once per paint, so a stroke never reads the settings store.
void SetSymbolPenFitSegEx(int value);
int SymbolPenFitSegEx();

// One-pixel solid lines are written to the target's pixels directly, each
// tested against its segment's clip, where the context allows it (on by
// default); off, every copy draws through the context. The pictures are the
// same either way: tests compare them.
void SetSymbolPenDirectPixels(bool on);

// Draws `symbol` (a vector-symbol blob) along the count device points.
// alongFactor and acrossFactor: mm per symbol unit along and across the line
// (both positive); dpi below 1: the context's LOGPIXELSX; phase (in and
// out): the fraction of one symbol spacing used when the first vertex is
// reached (callers start each line with 0); mode: the `VpatPen` bits. gdi
// draws anti-aliased shapes through GDI+, else dc draws. The caller's clip
// is kept: clipped copies draw inside both it and their band. True when
// something was drawn.
bool DrawPatternAlongPolyline(ZuGdi* gdi, CDC* dc, const StyleBlob* symbol, const POINT* points, int count,
                              double alongFactor, double acrossFactor, int dpi, double* phase, uint32_t mode);

// A pen across a list item's rectangle, for pen pickers.
void DrawArcPenSample(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const RECT& rect);
// (A pen has a symbol when ArcPenHasSymbolPat, engine/base/qem_style_xml.h, says so.)

// ---- the copies, without drawing ----

// One copy of the symbol: its segment, its start t along the segment
// (pixels from the segment's first point), its centre, its length along the
// line (the step) and whether it is clipped to the segment's band.
struct PatternCopy {
    int segment = 0;
    double t = 0;
    double step = 0;
    _FPOINT centre;
    bool clipped = false;
};

// The copies DrawPatternAlongPolyline lays for a symbol `width` x `height`
// units wide (dpi at least 1; fitSegEx as the setting); phase moves as it
// would. Copies outside `visible` (device pixels, when given) are left out.
void ListPatternCopies(double width, double height, const POINT* points, int count, double alongFactor,
                       double acrossFactor, int dpi, double* phase, uint32_t mode, int fitSegEx,
                       std::vector<PatternCopy>& out, const RECT* visible = nullptr);

// ---- geometry on device points ----

// The closed rectangle around a->b at half-width `half`: q0 = a + n half,
// q1 = a - n half, q2 = b - n half, q3 = b + n half, q4 = q0 with n the left
// normal (-uy, ux); coordinates pushed half a pixel outward and truncated.
void SegmentBand(const POINT& a, const POINT& b, double half, POINT out[5]);
// (b - a) / |b - a|; (0, 0) when they coincide.
_FPOINT UnitDirection(const POINT& a, const POINT& b);
// The meeting point of the lines p1p2 and p3p4 and its parameter t on
// p1->p2. False for parallel lines. With `t` asked for, t is clamped to
// -4..5 (and the point taken there); without, a t outside that range gives
// no point.
bool IntersectLines(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4, _FPOINT* at,
                    double* t);
// Where the parallels of a->b and b->c at signed distance d (positive: the
// side (uy, -ux), as OffsetPolyline shifts, which is the side of a band's
// q1 and q2) meet, and the parameter of that point on a->b (clamped to
// -4..5).
bool OffsetCornerPoint(const POINT& a, const POINT& b, const POINT& c, double d, _FPOINT* at, double* t);
// |(b - a) . (p - b)| / |b - a|: how far p lies beyond b along a->b.
double AlongDistanceBeyond(const POINT& a, const POINT& b, const _FPOINT& p);
// The point at distance r from a toward p (a itself when p = a).
_FPOINT PointToward(const _FPOINT& a, double r, const _FPOINT& p);
// The circle about centre through rim: r = |rim - centre| + 0.5 truncated;
// its bounds (centre - r, 2r square) and, with `outline`, n + 1 points
// round it, n = r clamped to 16..180.
void CircleFromTwoPoints(const _FPOINT& centre, const _FPOINT& rim, int* left, int* top, int* width,
                         int* height, std::vector<POINT>* outline);

// Join regions at the vertex b of a->b->c for a band of half-width `half`:
// In for the segment b->c (at its start), Out for a->b (at its end). Null
// when the parallels do not meet. `extension` gets how far the region
// reaches beyond b along a->b. Alternate filling; the caller owns it.
HRGN RoundJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
HRGN RoundJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
HRGN BevelJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
HRGN BevelJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
HRGN MiterJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
HRGN MiterJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension);
