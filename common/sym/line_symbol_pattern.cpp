// Area patterns of line symbols: a point-mode symbol built once about the
// origin and placed on a lattice, a staggered lattice or at random inside a
// polygon, or over a legend sample's rectangle.
#include <algorithm>
#include <cmath>

#include "common/sym/line_symbol.h"
#include "common/sym/line_symbol_engine.h"
#include "common/sym/symbol_records.h"
#include "engine/base/coord_info.h"
#include "engine/geo/poly_mask.h"
#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr double kRad = 3.141592653589793 / 180;

// The area of the rings (the outer one less its holes) in data units.
double RingsArea(const ZuArray<_FPOINT>& pts, const ZuArray<int32_t>& ends)
{
    double total = 0;
    for (int k = 0; k < ends.GetSize(); ++k) {
        const int32_t start = k == 0 ? 0 : (k == 1 ? ends[0] : ends[k - 1] + 1);
        const int32_t end = std::min<int32_t>(ends[k], pts.GetSize());
        // Shoelace sum over neighbouring points. The closing edge is not added, so a ring has to
        // repeat its first point as its last: (0,0), (10,0), (10,10), (0,10), (0,0) sums to 200
        // and gives 100.
        double a = 0;
        for (int32_t i = start; i + 1 < end; ++i) a += pts[i].x * pts[i + 1].y - pts[i + 1].x * pts[i].y;
        // Absolute values make the direction of a ring irrelevant: an outer ring of 100 with a
        // hole of 20 gives 80 whichever way each one runs.
        total += k == 0 ? std::fabs(a / 2) : -std::fabs(a / 2);
    }
    return total;
}

// Lattice steps below the start and above it that reach past lo and hi.
int64_t StepsDown(double from, double lo, double step)
{
    // Rounded up so that the last step reaches lo or passes it: from 10 down to 3 in steps of 2 is
    // 3.5, hence 4 steps, ending at 2. The step must be above zero and finite, which the caller
    // checks first.
    return from > lo ? int64_t(std::ceil((from - lo) / step)) : 0;
}
int64_t StepsUp(double from, double hi, double step)
{
    return from < hi ? int64_t(std::ceil((hi - from) / step)) : 0;
}

}  // namespace

bool LineSymbolEngine::AddPlacement(std::vector<_FPOINT>& points, const _FPOINT& p)
{
    // Two limits hold at once: the length of this list, and paintPlacements_, which counts on
    // across lists and is not reset here. False means the budget is spent, and callers stop
    // placing.
    if (int32_t(points.size()) >= kMaxPatternPoints || paintPlacements_ >= kMaxPaintPlacements) return false;
    points.push_back(p);
    ++paintPlacements_;
    return true;
}

bool LineSymbolEngine::PatternExtent(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def, double angle,
                                     FRect& extent)
{
    // The symbol is built about the origin of the layer's own frame, where
    // the polygon and the steps are; the plane frame of degree layers has
    // no origin there.
    const bool projected = projected_;
    projected_ = false;
    const bool ran = RunPointParts(owner, list, def, _FPOINT(0, 0, 0));
    if (ran) {
        // The turn comes before the bounds are taken, so extent describes the symbol as it will
        // stand. There is no early return from here on, so projected_ is put back after a failed
        // run too.
        if (angle != 0) RotateElements(angle, _FPOINT(0, 0, 0));
        GetBinding().Shapes->UpdateBounds(ToUnits(1.0));
    }
    extent = FRect();
    if (ran) StoreBounds(nullptr, &extent, def.MASKWIDTH[0]);
    projected_ = projected;
    return ran;
}

bool LineSymbolEngine::ExecuteOverPolygon(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                                          int32_t polygon, double directionDeg,
                                          std::vector<_FPOINT>& placements)
{
    FRect extent;
    // Leaves the symbol's shapes in the store, built about the origin; a placement is the point
    // where that origin goes. The direction arrives in degrees and is turned by radians.
    if (!PatternExtent(owner, list, def, directionDeg * kRad, extent)) return false;
    const bool projected = projected_;
    projected_ = false;
    const int32_t n = PatternPointsInPolygon(extent, polygon, def.DXY.x, def.DXY.y, def.MATMODE, placements);
    projected_ = projected;
    return n > 0;
}

const SYMDEF* LineSymbolEngine::PolygonPattern(CLineSymbol& owner, int32_t ref, int32_t polygon,
                                               double directionDeg, std::vector<_FPOINT>& points,
                                               std::vector<_FPOINT>* outline)
{
    std::vector<_FPOINT> frame;
    const SYMDEF* def = RunOverPolygon(owner, ref, polygon, directionDeg, points, frame);
    // Asked for after the run, because StoreBounds reads the shapes the run left behind, and only
    // with a definition, which supplies the mask width.
    if (def && outline) StoreBounds(outline, nullptr, def->MASKWIDTH[0]);
    return def;
}

const SYMDEF* LineSymbolEngine::RectPattern(CLineSymbol& owner, int32_t ref, double cx, double cy,
                                            double width, double height, std::vector<_FPOINT>& points)
{
    const SYMDEF* def = RunOverArea(owner, ref, cx, cy, width, height, points);
    // A run that succeeds without placing anything is reported as null, so a caller with a
    // definition in hand has at least one point.
    return def && !points.empty() ? def : nullptr;
}

bool LineSymbolEngine::ExecuteOverArea(CLineSymbol& owner, const SYMLIST& list, const SYMDEF& def,
                                       const FRect& rect, std::vector<_FPOINT>& points)
{
    // Done before the symbol is built, so that a style override left from earlier use does not
    // reach it. The symbol is not turned here: the angle passed on is 0.
    ClearStyleOverride();
    FRect extent;
    if (!PatternExtent(owner, list, def, 0, extent)) return false;
    const bool projected = projected_;
    projected_ = false;
    PatternPointsInRect(extent, rect, def.DXY.x, def.DXY.y, def.MATMODE, points);
    projected_ = projected;
    return true;
}

bool LineSymbolEngine::LoadPatternPolygon(int32_t polygon)
{
    QemLayer* layer = GetBinding().Layer;
    if (!layer) return false;
    // FitsInPolygon comes here for each candidate point, so the rings of the current polygon are
    // kept and reused instead of being fetched each time.
    if (polygon == patternPolygon_ && patternEnds_.GetSize() > 0) return true;
    // Cleared before the fetch and set again only once it succeeds, so a failed load is not taken
    // for a cached polygon next time.
    patternPolygon_ = -1;
    patternRings_.RemoveAll();
    patternEnds_.RemoveAll();
    if (!layer->GetPolPointsEx(polygon, patternRings_, &patternEnds_, 1, 0)) return false;
    patternPolygon_ = polygon;
    return true;
}

// Tests the four corners of the symbol's box moved to p. With an extent of -1 to 1 and p.x at 0.5,
// the left corners lie at -0.5 and fail against a polygon box that begins at 0. That comparison
// comes first because it is much cheaper than the ring test.
int LineSymbolEngine::FitsInPolygon(const FRect& e, const _FPOINT& p, int32_t polygon)
{
    const LayerPol* pol = GetBinding().Layer ? GetBinding().Layer->GetPol(polygon) : nullptr;
    if (!pol || !LoadPatternPolygon(polygon)) return 0;
    const FRect& box = pol->Extent;
    const _FPOINT corners[4] = {_FPOINT(p.x + e.x0, p.y + e.y0, 0), _FPOINT(p.x + e.x1, p.y + e.y0, 0),
                                _FPOINT(p.x + e.x0, p.y + e.y1, 0), _FPOINT(p.x + e.x1, p.y + e.y1, 0)};
    for (const _FPOINT& c : corners) {
        if (c.x < box.x0 || c.x > box.x1 || c.y < box.y0 || c.y > box.y1) return 0;
        if (!QemLayer::PointInPolRings(c, patternRings_, patternEnds_)) return 0;
    }
    return 1;
}

void LineSymbolEngine::PlaceAtRandom(std::vector<_FPOINT>& points, int64_t n, const _FPOINT& from,
                                     double stepX, double stepY,
                                     const std::function<bool(const _FPOINT&)>& accept)
{
    // Made anew with the same 1 on each call, so no state is carried over from an earlier paint.
    // An n of zero or less adds nothing.
    PatternRandom random(1);
    int64_t added = 0;
    int misses = 0;
    while (added < n) {
        // x is drawn in a statement of its own: two draws among the arguments of one call could be
        // evaluated in either order, and the placements would depend on the compiler.
        const double x = random.Next() * stepX + from.x;
        const _FPOINT c(x, random.Next() * stepY + from.y, 0);
        if (accept(c)) {
            if (!AddPlacement(points, c)) break;
            ++added;
            // Only misses in a row count. Twenty are borne and the twenty-first ends the search,
            // so a polygon that is already full does not keep the loop running; fewer than n
            // points may result.
            misses = 0;
        } else if (++misses > 20) {
            break;
        }
    }
}

int LineSymbolEngine::KeepsDistance(const FRect& e, const std::vector<_FPOINT>& points, const _FPOINT& p)
{
    // Two boxes of this size whose origins are a diagonal apart cannot overlap in any direction. A
    // 3 by 4 box needs a distance of 5, and exactly 5 is accepted.
    const double diagonal = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
    for (const _FPOINT& q : points)
        if (std::hypot(p.x - q.x, p.y - q.y) < diagonal) return 0;
    return 1;
}

int32_t LineSymbolEngine::PatternPointsInPolygon(const FRect& extent, int32_t polygon, double dx, double dy,
                                                 int32_t matMode, std::vector<_FPOINT>& points)
{
    points.clear();
    QemLayer* layer = GetBinding().Layer;
    const LayerPol* pol = layer ? layer->GetPol(polygon) : nullptr;
    if (!pol || !pol->Status) return 0;
    // Forces one fresh load per pattern, since the polygon may have changed under the same number;
    // the fitting tests that follow then use the cached rings.
    patternPolygon_ = -1;
    if (!LoadPatternPolygon(polygon)) return 0;
    PolyMask mask;
    _FPOINT inner;
    if (!mask.FindLabelPoint(patternRings_.GetData(), patternRings_.GetSize(), inner)) return 0;
    inner.z = 0;
    const FRect& box = pol->Extent;
    if (matMode == 0 || matMode == 1) {
        if (dx == 0 || dy == 0) {
            // Without a step in both directions there is one symbol, at the inner point, placed
            // without the fitting test.
            AddPlacement(points, inner);
            return int32_t(points.size());
        }
        double sx = ToUnits(dx), sy = ToUnits(dy);
        // The staggered lattice keeps the density, as the two factors multiply to 1. Steps of 10
        // by 10 become columns 7.07 apart with 14.14 between points, and the half-step offset puts
        // neighbours at (7.07, 7.07), again 10 away.
        if (matMode == 1) sx *= std::sqrt(2.0) / 2, sy *= std::sqrt(2.0);
        // A step of no length would never leave the start.
        if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return 0;
        const int64_t left = StepsDown(inner.x, box.x0, sx), right = StepsUp(inner.x, box.x1, sx);
        const int64_t down = StepsDown(inner.y, box.y0, sy), up = StepsUp(inner.y, box.y1, sy);
        // With the inner point at 10, a box from 0 to 25 and a step of 4, left is 3 and right is
        // 4, so there are 8 columns. The product of both counts is formed only after each of the
        // four step counts is within the limit, which keeps it from overflowing.
        const int64_t columns = left + right + 1, rows = down + up + 1;
        // Steps too small for the polygon are refused, not tried for ever.
        if (left > kMaxPatternLattice || right > kMaxPatternLattice || down > kMaxPatternLattice ||
            up > kMaxPatternLattice || columns * rows > kMaxPatternLattice)
            return 0;
        const double x0 = inner.x - double(left) * sx, y0 = inner.y - double(down) * sy;
        const double y1 = inner.y + double(up) * sy;
        int64_t parity = down % 2;
        for (int64_t i = 0; i < columns; ++i) {
            const double x = x0 + double(i) * sx;
            double start = y0;
            if (matMode == 1) {
                if (parity == 1) start = y0 + sy / 2;
                parity = parity == 1 ? 0 : 1;
            }
            // The small tolerance keeps the top row when rounding lifts its y slightly above y1.
            for (int64_t j = 0; start + double(j) * sy <= y1 + 1e-9 * sy; ++j) {
                const _FPOINT p(x, start + double(j) * sy, 0);
                // The fitting test goes first, so points outside the polygon use up none of the
                // placement budget.
                if (FitsInPolygon(extent, p, polygon) && !AddPlacement(points, p))
                    return int32_t(points.size());
            }
        }
        return int32_t(points.size());
    }
    if (matMode != 2) return 0;
    AddPlacement(points, inner);
    if (dx == 0 || dy == 0) return int32_t(points.size());
    const double area = RingsArea(patternRings_, patternEnds_);
    const CoordInfo* frame = GetBinding().Frame ? GetBinding().Frame : layer;
    _FPOINT p0, p1;
    if (!(area > 0) || !frame->PaperToData(_FPOINT(0, 0, 0), p0) ||
        !frame->PaperToData(_FPOINT(1, 1, 0), p1)) {
        points.clear();
        return 0;
    }
    // The data area of a paper square with side 1. dx/dy is then the number of symbols per such
    // square: dx 3, dy 2, an area of 400 and a1 of 4 ask for 150.
    const double a1 = std::fabs((p0.x - p1.x) * (p0.y - p1.y));
    const double want = a1 > 0 ? dx / dy * area / a1 : 0;
    if (!std::isfinite(want) || !(want > 0)) return int32_t(points.size());
    // One less in both terms because the inner point already stands. The cap of 1e9 is applied
    // before rounding, so a huge ratio does not overflow the integer.
    const int64_t n = std::min<int64_t>(ZuGeom::RoundToInt(std::min(want, 1e9)) - 1, kMaxRandomPoints - 1);
    // The test holds points by reference and so measures against the placements added during this
    // same call. The distance test comes before the costlier polygon test.
    PlaceAtRandom(points, n, _FPOINT(box.x0, box.y0, 0), std::fabs(box.x1 - box.x0) / 32767,
                  std::fabs(box.y1 - box.y0) / 32767, [&](const _FPOINT& c) {
                      return KeepsDistance(extent, points, c) && FitsInPolygon(extent, c, polygon);
                  });
    return int32_t(points.size());
}

int32_t LineSymbolEngine::PatternPointsInRect(const FRect& extent, const FRect& rect, double dx, double dy,
                                              int32_t matMode, std::vector<_FPOINT>& points)
{
    points.clear();
    // Widened by the symbol's reach, so that symbols with their origin outside the rectangle still
    // cover its edge: 0 to 10 with an extent of -1 to 1 becomes -1 to 11.
    const FRect r(rect.x0 + extent.x0, rect.y0 + extent.y0, rect.x1 + extent.x1, rect.y1 + extent.y1);
    if (matMode == 0 || matMode == 1) {
        if (dx == 0 || dy == 0) {
            AddPlacement(points, _FPOINT(0, 0, 0));
            return int32_t(points.size());
        }
        double sx = ToUnits(dx), sy = ToUnits(dy);
        if (matMode == 1) sx *= std::sqrt(2.0) / 2, sy *= std::sqrt(2.0);
        if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return 0;
        // The lattice of the origin, from its step at or below the
        // rectangle's minimum: a rectangle far from the origin gets no
        // points between it and the origin.
        const double fx0 = std::floor(r.x0 / sx), fx1 = std::ceil(r.x1 / sx);
        const double fy0 = std::floor(r.y0 / sy), fy1 = std::ceil(r.y1 / sy);
        // Counted in doubles and written as negated comparisons, so that NaN and huge values are
        // refused before the casts to integers below, where they would be undefined.
        if (!(fx1 - fx0 < double(kMaxPatternLattice)) || !(fy1 - fy0 < double(kMaxPatternLattice)) ||
            (fx1 - fx0 + 1) * (fy1 - fy0 + 1) > double(kMaxPatternLattice))
            return 0;
        // For -1 to 11 and a step of 5, fx0 is -1 and fx1 is 3: five columns, from x = -5 to 15.
        const int64_t kx0 = int64_t(fx0), columns = int64_t(fx1 - fx0) + 1, rows = int64_t(fy1 - fy0) + 1;
        const double y0 = fy0 * sy;
        // The column through x = 0 starts at y0; every other one half a
        // step up.
        int64_t parity = (kx0 < 0 ? -kx0 : kx0) % 2;
        for (int64_t i = 0; i < columns; ++i) {
            const double x = double(kx0 + i) * sx;
            double start = y0;
            int64_t count = rows;
            if (matMode == 1) {
                // One point fewer keeps the raised column within the lattice: four rows at 0, 2,
                // 4, 6 go with three at 1, 3, 5.
                if (parity == 1) start = y0 + sy / 2, count = rows - 1;
                parity = parity == 1 ? 0 : 1;
            }
            for (int64_t j = 0; j < count; ++j)
                if (!AddPlacement(points, _FPOINT(x, start + double(j) * sy, 0)))
                    return int32_t(points.size());
        }
        return int32_t(points.size());
    }
    if (matMode != 2) return 0;
    AddPlacement(points, _FPOINT(0, 0, 0));
    if (dx == 0 || dy == 0) return int32_t(points.size());
    // Side of the square that one symbol takes up. dx 4 and dy 1 give 0.5; where a unit is a
    // millimetre, a 10 by 5 rectangle then wants 20 * 10 = 200 symbols, the one at the origin
    // included. A negative ratio gives NaN and fails the check below.
    const double u = ToUnits(std::sqrt(dy / dx));
    const double w = std::fabs(rect.x1 - rect.x0), h = std::fabs(rect.y1 - rect.y0);
    if (!(u > 0) || !std::isfinite(u)) return int32_t(points.size());
    const double want = std::trunc(w / u * (h / u)) - 1;
    const int64_t n =
        std::isfinite(want) ? std::min<int64_t>(int64_t(std::min(want, 1e9)), kMaxRandomPoints - 1) : 0;
    // Distance is the one condition here, as there are no rings to fit into.
    PlaceAtRandom(points, n, _FPOINT(r.x0, r.y0, 0), w / 32767, h / 32767,
                  [&](const _FPOINT& c) { return KeepsDistance(extent, points, c) != 0; });
    return int32_t(points.size());
}
