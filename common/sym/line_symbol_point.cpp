// The point mode of line symbols: the parts of a point or area symbol run
// once about an anchor, the figures they make, and the box of the result.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_geometry.h"
#include "common/sym/symbol_records.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
// Part records and directions carry angles in degrees. They are multiplied by this before they
// reach std::cos, std::sin or the sampling helpers, which take radians.
constexpr double kRad = 3.141592653589793 / 180;

// Both boxes must already have x0 <= x1 and y0 <= y1. A default box is no neutral start value,
// because its corners would be merged in like those of a real one; StoreBounds therefore keeps a
// separate flag for the first box.
FRect Union(const FRect& a, const FRect& b)
{
    return FRect(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

}  // namespace

// Lays the parts of `def` out unrotated about `point` and leaves the figures in the bound shape
// store, replacing what was there. Callers still have to turn the figures and update their bounds.
// False means that there is no store, that the point is not finite or that it could not be taken
// to the plane frame.
bool LineSymbolEngine::RunPointParts(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                                     const _FPOINT& point)
{
    SymbolElementStore* store = GetBinding().Shapes;
    if (!store) return false;
    // The address is kept after the return, so the list has to outlive whatever reads `list_`
    // later.
    list_ = &list;
    // Cleared before the point is checked, so a refused point leaves an empty store and not the
    // figures of the previous symbol.
    store->Clear();
    ClearColourOverride();
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    // In projected mode the figures are laid out in the plane frame and
    // every shape is mapped back, as along lines.
    _FPOINT anchor(point.x, point.y, 0);
    if (GetBinding().Layer && projected_ && !PointsToPlaneFrame(1, &anchor, &anchor)) return false;
    anchor.z = 0;
    // One offset is shared by the whole run: an offset part changes it for the parts after it, so
    // the parts must run in their stored order.
    _FPOINT offset(0, 0, 0);
    for (size_t i = 0; i < def.Parts.size(); ++i)
        ExecPointPart(def.Parts[i], anchor, offset, int32_t(i), owner.GetSinDev());
    return true;
}

// Runs the parts, then turns the finished figures as a whole about the point, so no part needs to
// know the direction. The bounds come last because turning moves the figures; boxes taken earlier
// would describe the unturned symbol.
bool LineSymbolEngine::ExecuteAtPoint(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                                      const _FPOINT& point, double directionDeg)
{
    if (!RunPointParts(owner, list, def, point)) return false;
    const double angle = directionDeg * kRad;
    if (angle != 0) RotateElements(angle, _FPOINT(point.x, point.y, 0));
    GetBinding().Shapes->UpdateBounds(ToUnits(1.0));
    return true;
}

const SYMDEF* LineSymbolEngine::DrawAtPoint(CLineSymbol& owner, int32_t ref, const _FPOINT& point,
                                            double directionDeg, std::vector<_FPOINT>* outline, FRect* bounds)
{
    const SYMDEF* def = RunAtPoint(owner, ref, point, directionDeg, nullptr, nullptr);
    // The boxes are read back from the store that the run has just filled. If the run made no
    // figures, `outline` and `bounds` keep the values the caller passed in, though the definition
    // is still returned.
    if (def && (outline || bounds)) StoreBounds(outline, bounds, def->MASKWIDTH[0]);
    return def;
}

// Measures the symbol by really running it, so the shapes in the bound store are replaced. Returns
// 0 with a default box when the reference has no definition, otherwise 1.
int LineSymbolEngine::PointExtent(CLineSymbol& owner, int32_t ref, const _FPOINT& point, FRect& out)
{
    out = FRect();
    const SYMLIST* list = nullptr;
    const SYMDEF* def = nullptr;
    if (!owner.FindDefinition(ref, &list, &def)) return 0;
    owner.SetCurrentColors(def->DRAWCOLOR, def->MASKCOLOR);
    ClearStyleOverride();
    // The rectangle recorded in the definition is the fallback: it stands when the run fails or
    // makes no figures, since StoreBounds then leaves `r` alone.
    FRect r(ToUnits(def->RECT.x0), ToUnits(def->RECT.y0), ToUnits(def->RECT.x1), ToUnits(def->RECT.y1));
    if (RunPointParts(owner, *list, *def, _FPOINT(0, 0, 0))) {
        GetBinding().Shapes->UpdateBounds(ToUnits(1.0));
        StoreBounds(nullptr, &r, def->MASKWIDTH[0]);
    }
    // The box was measured about the origin and is only now moved to the point. A box of -1 to 1
    // at x = 50 becomes 49 to 51.
    out = FRect(r.x0 + point.x, r.y0 + point.y, r.x1 + point.x, r.y1 + point.y);
    return 1;
}

// Merges the boxes of the lines, circles and polygons in the store. It reads the stored Bounds and
// does not compute them, so UpdateBounds must have run after the last change to the shapes. Either
// output may be null. Returns 5, the number of points in the closed outline, or 0 with both
// outputs untouched when there are no shapes.
int LineSymbolEngine::StoreBounds(std::vector<_FPOINT>* outline, FRect* bounds, double maskWidth) const
{
    (void)maskWidth;
    const SymbolElementStore* s = GetBinding().Shapes;
    if (!s) return 0;
    auto& store = const_cast<SymbolElementStore&>(*s);
    FRect box;
    bool any = false;
    const auto add = [&](const FRect& b) {
        // The first box is taken as it is; merging it with the default `box` would stretch the
        // result towards that box's corners.
        box = any ? Union(box, b) : b;
        any = true;
    };
    for (int32_t i = 0; i < store.GetLineCount(); ++i) add(store.Line(i).Bounds);
    for (int32_t i = 0; i < store.GetCircleCount(); ++i) add(store.Circle(i).Bounds);
    for (int32_t i = 0; i < store.GetPolygonCount(); ++i) add(store.Polygon(i).Bounds);
    if (!any) return 0;
    if (outline)
        *outline = {_FPOINT(box.x0, box.y0, 0), _FPOINT(box.x0, box.y1, 0), _FPOINT(box.x1, box.y1, 0),
                    _FPOINT(box.x1, box.y0, 0), _FPOINT(box.x0, box.y0, 0)};
    if (bounds) *bounds = box;
    return 5;
}

// Runs one part. Figures are drawn at the anchor plus the current offset, except the user phase,
// which ignores the offset. A code without a case draws nothing and leaves the offset as it was.
void LineSymbolEngine::ExecPointPart(const PART& part, const _FPOINT& anchor, _FPOINT& offset, int32_t pi,
                                     int32_t sinDev)
{
    const int32_t li = -1;
    switch (part.Code) {
        case kFigureOff:
            // The new offset replaces the old one and is not added to it: (1, 0) followed by (0,
            // 2) leaves (0, 2), not (1, 2).
            offset = _FPOINT(part.Values[0], part.Values[1], 0);
            break;
        case kFigureLin:
            DrawPointLine(part, anchor, offset, pi, li);
            break;
        case kFigureCir:
            DrawPointCircle(part, anchor, offset, pi, li);
            break;
        case kFigureTri:
            DrawPointTriangle(part, anchor, offset, pi, li);
            break;
        case kFigureBox:
            DrawPointBox(part, anchor, offset, pi, li);
            break;
        case kFigureSwv:
            DrawPointWave(part, anchor, offset, pi, li, sinDev);
            break;
        case kFigureVwv:
            DrawPointVWave(part, anchor, offset, pi, li);
            break;
        case kFigureArc:
            DrawPointArc(part, anchor, offset, pi, li);
            break;
        case kFigureUsr: {
            // At the anchor itself, in the phase's own orientation.
            LinePosition at;
            at.x = anchor.x, at.y = anchor.y;
            DrawUserPhase(part, at, ShapeLine(), pi, li);
            break;
        }
        case kFigureCln:
            DrawRadialLines(part, anchor, offset, pi, li);
            break;
        case kFigureTln:
            DrawTriangleSpikes(part, anchor, offset, pi, li);
            break;
        case kFigureBln:
            DrawBoxSpikes(part, anchor, offset, pi, li);
            break;
        case kFigureElp:
            DrawEllipsePart(part, anchor, offset, pi, li);
            break;
        default:
            break;
    }
}

// The offset is in symbol units and goes through AxisOffset, which gives x and y their own steps;
// the anchor is already in the units of the frame and is added unscaled.
_FPOINT LineSymbolEngine::FigureCentre(const _FPOINT& anchor, const _FPOINT& offset) const
{
    const auto [dx, dy] = AxisOffset(offset.x, offset.y);
    return _FPOINT(anchor.x + dx, anchor.y + dy, 0);
}

// Takes an outline in symbol units about the origin. The scale of each axis, the turn by `angle`
// (radians) and the move to `centre` are all left to PlacePoint, so callers must not apply them
// beforehand.
void LineSymbolEngine::PlaceFill(const PART& part, const std::vector<_FPOINT>& local, const _FPOINT& centre,
                                 double angle, int32_t pi, int32_t li)
{
    const auto [sx, sy] = AxisUnits(1.0);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.push_back(PlacePoint(q.x, q.y, centre, angle, sx, sy));
    AddFillFrom(part, pi, li, pts);
}

void LineSymbolEngine::DrawPointLine(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                     int32_t pi, int32_t li)
{
    const double w = part.Values[0], l = part.Values[1], ang = part.Values[2] * kRad;
    // Only zero is refused. A negative length passes and draws the stroke the opposite way from
    // the centre.
    if (l == 0 || w == 0) return;
    const _FPOINT a = FigureCentre(anchor, offset);
    const auto [dx, dy] = AxisOffset(l * std::cos(ang), l * std::sin(ang));
    AddPolylineFrom(part, w, 0x10000, pi, li, {a, _FPOINT(a.x + dx, a.y + dy, 0)});
}

void LineSymbolEngine::DrawPointCircle(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                       int32_t pi, int32_t li)
{
    const double rl = part.Values[0], w = part.Values[1];
    // Written as !(rl > 0) so that NaN is refused along with zero and negative radii; `rl <= 0`
    // would let NaN through. The other figures test their sizes the same way.
    if (!(rl > 0) || w == 0) return;
    AddCircleFrom(part, w, rl, rl, pi, li, {FigureCentre(anchor, offset)});
}

void LineSymbolEngine::DrawPointTriangle(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                         int32_t pi, int32_t li)
{
    const double hl = part.Values[0], vl = part.Values[1], w = part.Values[2];
    if (!(hl > 0) || !(vl > 0) || w == 0) return;
    std::vector<_FPOINT> local;
    // A frame needs a positive width smaller than both sides, or the inner outline would have no
    // room. Any other non-zero width, negative ones included, gives the solid triangle.
    if (hl > w && vl > w && w > 0) {
        const auto outer = TriangleOutline(hl, vl, w / 2, 0);
        const auto inner = TriangleOutline(hl, vl, -w / 2, 0);
        // The frame is one polygon without a separate hole: from the inner start out to the outer
        // outline, once round it, then back along the inner outline in reverse. The reversed order
        // is what keeps the middle open, and the short link between the outlines is walked both
        // ways.
        local = {inner[0], outer[0], outer[1], outer[2], outer[3], inner[3], inner[2], inner[1], inner[0]};
    } else {
        const auto nominal = TriangleOutline(hl, vl, 0, 0);
        local.assign(nominal.begin(), nominal.end());
    }
    PlaceFill(part, local, FigureCentre(anchor, offset), part.Values[3] * kRad, pi, li);
}

// Works like the triangle, with outlines of five points in place of four. Values of 2, 2, -1, 0
// take the solid branch, because the width is not positive, and give a box from -1 to 1 on both
// axes.
void LineSymbolEngine::DrawPointBox(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                    int32_t pi, int32_t li)
{
    const double hl = part.Values[0], vl = part.Values[1], w = part.Values[2];
    if (!(hl > 0) || !(vl > 0) || w == 0) return;
    std::vector<_FPOINT> local;
    if (hl > w && vl > w && w > 0) {
        const auto outer = BoxOutline(hl, vl, w / 2, 0);
        const auto inner = BoxOutline(hl, vl, -w / 2, 0);
        local = {inner[0], outer[0], outer[1], outer[2], outer[3], outer[4],
                 inner[4], inner[3], inner[2], inner[1], inner[0]};
    } else {
        const auto nominal = BoxOutline(hl, vl, 0, 0);
        local.assign(nominal.begin(), nominal.end());
    }
    PlaceFill(part, local, FigureCentre(anchor, offset), part.Values[3] * kRad, pi, li);
}

// Samples the wave about the origin in symbol units, then places each sample. The fifth value is
// an angle handed to the sampler, while the sixth turns the finished wave about its centre; both
// are in degrees. `sinDev` affects only how finely the wave is divided.
void LineSymbolEngine::DrawPointWave(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                     int32_t pi, int32_t li, int32_t sinDev)
{
    const auto& v = part.Values;
    if (!(v[1] > 0) || !(v[3] > 0) || !std::isfinite(v[2])) return;
    const _FPOINT c = FigureCentre(anchor, offset);
    const auto [sx, sy] = AxisUnits(1.0);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : WaveSamples(v[0], v[1], v[2], v[4] * kRad, WaveDivisions(v[1], sinDev)))
        pts.push_back(PlacePoint(q.x, q.y, c, v[5] * kRad, sx, sy));
    AddPolylineFrom(part, v[3], 0x10000, pi, li, pts);
}

// Reads its values from the same places as DrawPointWave but needs no division count, so `sinDev`
// is not passed here.
void LineSymbolEngine::DrawPointVWave(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                      int32_t pi, int32_t li)
{
    const auto& v = part.Values;
    if (!(v[1] > 0) || !(v[3] > 0) || !std::isfinite(v[2])) return;
    const _FPOINT c = FigureCentre(anchor, offset);
    const auto [sx, sy] = AxisUnits(1.0);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : VWaveSamples(v[0], v[1], v[2], v[4] * kRad))
        pts.push_back(PlacePoint(q.x, q.y, c, v[5] * kRad, sx, sy));
    AddPolylineFrom(part, v[3], 0x10000, pi, li, pts);
}

// Appends the points of an arc of radius `r` about the origin, from `s` to `e` in radians, both
// ends included. Input that is not finite appends nothing. Points already in `out` are kept, so an
// arc can be built from several calls.
void LineSymbolEngine::ArcPoints(double r, double s, double e, std::vector<_FPOINT>& out)
{
    if (!std::isfinite(s) || !std::isfinite(e) || !std::isfinite(r)) return;
    // An end below the start is raised by whole turns until it lies past it: from 270 to 90
    // degrees becomes 270 to 450, a sweep of 180. Equal angles are not raised and so do not make a
    // full circle.
    if (s > e) {
        const double turns = std::ceil((s + 1e-10 - e) / kTwoPi);
        e += turns * kTwoPi;
        // Catches the case where rounding leaves the raised end on the start, which would give an
        // arc of no length.
        if (!(e > s + 1e-10)) e += kTwoPi;
    }
    const int32_t count = ArcSteps(r, s, e);
    for (int32_t i = 0; i <= count; ++i) {
        const double t = s + i * (e - s) / count;
        const _FPOINT q(r * std::cos(t), r * std::sin(t), 0);
        // Drops a point only when it is exactly equal to the one before; an arc of no sweep thus
        // shrinks to a single point.
        if (!out.empty() && out.back().x == q.x && out.back().y == q.y) continue;
        out.push_back(q);
    }
}

// Unlike most figures, the arc is built directly in frame units, with the radius and both offsets
// through ToUnits. The one scale for both axes keeps it round. The width is not tested here, so
// zero reaches AddArcShape too.
void LineSymbolEngine::DrawPointArc(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                    int32_t pi, int32_t li)
{
    const double l = part.Values[0], w = part.Values[1];
    const double s = part.Values[2] * kRad, e = part.Values[3] * kRad;
    if (!(l > 0)) return;
    const double r = ToUnits(l);
    if (!(r > 0)) return;
    std::vector<_FPOINT> local;
    // An arc that passes angle 0 is made in two runs: 270 to 90 degrees gives 270 to 360, then 0
    // to 90, appended to the same list.
    if (s > e) {
        ArcPoints(r, s, kTwoPi, local);
        ArcPoints(r, 0, e, local);
    } else {
        ArcPoints(r, s, e, local);
    }
    if (local.empty()) return;
    const _FPOINT c(anchor.x + ToUnits(offset.x), anchor.y + ToUnits(offset.y), 0);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.emplace_back(c.x + q.x, c.y + q.y, 0);
    AddArcShape(part, w, pi, li, pts);
}

void LineSymbolEngine::DrawRadialLines(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                       int32_t pi, int32_t li)
{
    const double rl = part.Values[0], w = part.Values[1], l = part.Values[2];
    const double dang = part.Values[3] * kRad, sang = part.Values[4] * kRad;
    if (!(l > 0) || w == 0 || !std::isfinite(rl) || !std::isfinite(sang)) return;
    // No step, no strokes (the turn would never end). The strokes are
    // counted, not the angle summed, so 60 degrees make six and not a
    // seventh over the first.
    if (!(dang > 0)) return;
    // The small subtraction absorbs rounding in the quotient, so 60 degrees stay at 6 strokes,
    // while 50 degrees give 7.2 and round up to 8. The cap is applied before the cast because a
    // tiny step gives a quotient too large for int32_t.
    const int32_t n = int32_t(std::min(std::ceil(kTwoPi / dang - 1e-9), double(kMaxRadialStrokes)));
    const _FPOINT c = FigureCentre(anchor, offset);
    const auto [sx, sy] = AxisUnits(1.0);
    for (int32_t k = 0; k < n; ++k) {
        // Each angle is computed from the start angle, so rounding errors do not add up from
        // stroke to stroke.
        const double a = sang + k * dang;
        AddPolylineFrom(part, w, 0x10000, pi, li,
                        {PlacePoint(rl, 0, c, a, sx, sy), PlacePoint(rl + l, 0, c, a, sx, sy)});
    }
}

// The corners are set about the centroid, with the base a third of the height below it and the
// apex two thirds above. The spike continues the ray from the centroid through the corner: with vl
// = 6 and l = 2, the apex spike runs from (0, 4) to (0, 6).
std::pair<_FPOINT, _FPOINT> LineSymbolEngine::TriangleSpike(int32_t k, double hl, double vl, double l)
{
    _FPOINT c;
    if (k == 0)
        c = _FPOINT(-hl / 2, -vl / 3, 0);
    else if (k == 1)
        c = _FPOINT(hl / 2, -vl / 3, 0);
    else
        c = _FPOINT(0, vl - vl / 3, 0);
    const double phi = std::atan2(c.y, c.x);
    return {c, _FPOINT(c.x + l * std::cos(phi), c.y + l * std::sin(phi), 0)};
}

// Corners go upper right, upper left, lower right, lower left. With hl = 6, vl = 8 and l = 5,
// corner 0 is (3, 4), at distance 5 from the centre, and its spike ends at (6, 8).
std::pair<_FPOINT, _FPOINT> LineSymbolEngine::BoxSpike(int32_t k, double hl, double vl, double l)
{
    const double x = (k == 0 || k == 2) ? hl / 2 : -hl / 2;
    const double y = k < 2 ? vl / 2 : -vl / 2;
    const double phi = std::atan2(y, x);
    return {_FPOINT(x, y, 0), _FPOINT(x + l * std::cos(phi), y + l * std::sin(phi), 0)};
}

// Draws only the spikes, not the figure they stand on. `count` has to match the corners that
// `spike` knows: TriangleSpike answers every index from 2 upwards with the apex, so a count of 4
// would draw that one twice.
void LineSymbolEngine::DrawSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset, int32_t pi,
                                  int32_t li, int32_t count,
                                  std::pair<_FPOINT, _FPOINT> (*spike)(int32_t, double, double, double))
{
    const auto& v = part.Values;
    if (!(v[0] > 0) || !(v[1] > 0) || !(v[3] > 0) || v[2] == 0) return;
    const _FPOINT c = FigureCentre(anchor, offset);
    const auto [sx, sy] = AxisUnits(1.0);
    for (int32_t k = 0; k < count; ++k) {
        const auto [a, b] = spike(k, v[0], v[1], v[3]);
        AddPolylineFrom(
            part, v[2], 0x10000, pi, li,
            {PlacePoint(a.x, a.y, c, v[4] * kRad, sx, sy), PlacePoint(b.x, b.y, c, v[4] * kRad, sx, sy)});
    }
}

void LineSymbolEngine::DrawTriangleSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                          int32_t pi, int32_t li)
{
    DrawSpikes(part, anchor, offset, pi, li, 3, &TriangleSpike);
}

void LineSymbolEngine::DrawBoxSpikes(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                     int32_t pi, int32_t li)
{
    DrawSpikes(part, anchor, offset, pi, li, 4, &BoxSpike);
}

// Appends an elliptical arc to `out`. `majorEnd` gives both the length and the direction of the
// first half axis, and `ratio` times that length is the other. Angles are in radians, measured
// from that axis. Returns the size of the whole list, earlier points included, not the number
// added; input that is not finite adds nothing.
int32_t LineSymbolEngine::EllipseArcPoints(const _FPOINT& centre, const _FPOINT& majorEnd, double ratio,
                                           int32_t steps, double sRad, double eRad, std::vector<_FPOINT>& out)
{
    const double a = std::hypot(majorEnd.x - centre.x, majorEnd.y - centre.y);
    const double b = ratio * a;
    const double phi = ZuGeom::Angle2Pi(majorEnd.x - centre.x, majorEnd.y - centre.y);
    double s = sRad * 57.29577951308232, e = eRad * 57.29577951308232;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(s) || !std::isfinite(e))
        return int32_t(out.size());
    // Decided before `e` is raised below, since afterwards equal angles could no longer be
    // recognised. The tolerance is in degrees and allows for rounding in the conversion from
    // radians.
    const bool closed = s == e || (std::fabs(s) < 0.01 && std::fabs(e - 360) < 0.01) ||
                        (std::fabs(s - 360) < 0.01 && std::fabs(e) < 0.01);
    // Equal angles become a full turn here, whereas ArcPoints gives them no sweep.
    if (s >= e) e += 360;
    int32_t n = steps;
    // Fewer than 8 steps asks for a count from the size: half the sum of the half axes times the
    // share of a turn, plus 1, held to 17 to 361. Half axes of 41 and 20 give 31 for a full turn;
    // a quarter of it gives 8, raised to 17.
    if (n < 8) {
        const double t = std::trunc((a + b) * kTwoPi * (e - s) / 360 / (4 * kPi) + 1);
        n = t < 17 ? 17 : (t > 361 ? 361 : int32_t(t));
    }
    const size_t first = out.size();
    const double cp = std::cos(phi), sp = std::sin(phi);
    for (int32_t i = 0; i <= n; ++i) {
        const double t = (s + i * (e - s) / n) * kRad;
        const double u = a * std::cos(t), v = b * std::sin(t);
        out.emplace_back(centre.x + u * cp - v * sp, centre.y + u * sp + v * cp, centre.z);
    }
    // The last sample of a full turn can miss the first by rounding, so the exact first point is
    // added. It is looked up at `first`, as `out` may begin with the points of an earlier call.
    if (closed && (out.back().x != out[first].x || out.back().y != out[first].y)) out.push_back(out[first]);
    return int32_t(out.size());
}

void LineSymbolEngine::DrawEllipsePart(const PART& part, const _FPOINT& anchor, const _FPOINT& offset,
                                       int32_t pi, int32_t li)
{
    const double vl = part.Values[0], l = part.Values[1], w = part.Values[2];
    double s = part.Values[3] * kRad, e = part.Values[4] * kRad;
    const double ang = part.Values[5] * kRad;
    if (!(vl > 0) || !(l > 0) || w == 0 || !std::isfinite(ang)) return;
    const double a = l / 2, b = vl / 2;
    // An end of 0 is read as 360 degrees: 0 to 0 gives the whole ellipse, and 270 to 0 is one run
    // of 90 degrees.
    if (s >= e && e == 0) e = kTwoPi;
    // The tilt is carried by the direction of the major axis, which is why PlacePoint gets an
    // angle of 0 further down; passing `ang` there as well would turn the ellipse twice.
    const _FPOINT origin(0, 0, 0), major(a * std::cos(ang), a * std::sin(ang), 0);
    std::vector<_FPOINT> local;
    // A range across angle 0 is split there: 300 to 40 degrees becomes 300 to 360 and 0 to 40.
    // Zero steps lets each run choose its own count, from sizes still in symbol units.
    if (s > e) {
        EllipseArcPoints(origin, major, b / a, 0, s, kTwoPi, local);
        EllipseArcPoints(origin, major, b / a, 0, 0, e, local);
    } else {
        EllipseArcPoints(origin, major, b / a, 0, s, e, local);
    }
    const _FPOINT c = FigureCentre(anchor, offset);
    const auto [sx, sy] = AxisOffset(1, 1);
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : local) pts.push_back(PlacePoint(q.x, q.y, c, 0, sx, sy));
    // Exactly -1 asks for a filled ellipse. Every other width left at this point, negative ones
    // included, goes to the stroked outline, unlike the box and triangle, which fill for any
    // negative width.
    if (w == -1)
        AddFillFrom(part, pi, li, pts);
    else
        AddPolylineFrom(part, w, 0x10000, pi, li, pts);
}
