// Polygon outlines from their boundary arcs and holes, lengths, areas and
// extents; adding and deleting polygon records and closed rings out of
// unordered arc sets.
//
// Outline queries run on behalf of painting and measuring: a broken
// boundary makes them fail, it never deletes the polygon.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/geo/lambert_mercator.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_str_number.h"
#include "util/gfx/zu_geom.h"

namespace {

// Points of an arc in walking order without its last one.
template <class Out>
void AppendOpen(const LayerArc& arc, bool backwards, Out&& out)
{
    // For points p0 p1 p2 this gives p0 p1 forwards and p2 p1 backwards. The dropped end is the
    // first point of the next arc in the ring, so chained arcs give each joint once. An arc of one
    // point gives nothing.
    if (!backwards)
        for (int32_t i = 0; i + 1 < arc.Count; ++i) out(arc.AP[i]);
    else
        for (int32_t i = arc.Count - 1; i >= 1; --i) out(arc.AP[i]);
}

// `c` counts the rectangles merged so far. While it is 0 the content of `rect` means nothing, so
// the first rectangle replaces it; otherwise a fresh all-zero `rect` would pull the origin into
// every extent.
void MergeRect(FRect& rect, int32_t& c, const FRect& r)
{
    if (c <= 0) {
        rect = r;
    } else {
        rect.x0 = std::min(rect.x0, r.x0);
        rect.y0 = std::min(rect.y0, r.y0);
        rect.x1 = std::max(rect.x1, r.x1);
        rect.y1 = std::max(rect.y1, r.y1);
    }
    ++c;
}

// Lets GetExtent recognise a rectangle that was never filled, whatever count the caller passes
// with it.
bool IsZero(const FRect& r) { return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0; }

}  // namespace

// ---- Point chains ----

int QemLayer::AppendArcPointsVec(int32_t id, std::vector<_FPOINT>& points)
{
    // A negative id means the arc walked backwards. INT32_MIN has no positive counterpart, so it
    // is turned away before the negation.
    const LayerArc* arc = id == INT32_MIN ? nullptr : GetArc(id < 0 ? -id : id);
    if (!arc || arc->Count <= 0 || !arc->AP) return 0;
    if (id > 0)
        points.insert(points.end(), arc->AP, arc->AP + arc->Count);
    else
        for (int32_t i = arc->Count - 1; i >= 0; --i) points.push_back(arc->AP[i]);
    // The test looks at the whole vector, not just at this arc: a one-point arc added to a chain
    // that already has points still returns 1.
    return points.size() > 1 ? 1 : 0;
}

// Collects the arc in a vector of its own, so unlike AppendArcPointsVec a one-point arc returns 0
// here even when `points` already held some. The points are added in either case.
int QemLayer::AppendArcPoints(int32_t id, ZuArray<_FPOINT>& points)
{
    std::vector<_FPOINT> chain;
    const int result = AppendArcPointsVec(id, chain);
    for (const _FPOINT& p : chain) points.Add(p);
    return points.GetSize() > 1 ? result : 0;
}

// Appends the arcs end to end. Each arc except the last loses its final point, because the next
// one starts there: four arcs of two points give 2+2+2+2-3 = 5 points, the last equal to the first
// if the ring is closed. An empty list succeeds and adds nothing. A missing arc returns 0 but
// leaves the points chained before it in `points`.
int QemLayer::ChainArcsVec(const std::vector<int32_t>& ids, std::vector<_FPOINT>& points)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == INT32_MIN || !GetArc(std::abs(ids[i]))) return 0;
        AppendArcPointsVec(ids[i], points);
        if (i + 1 < ids.size() && !points.empty()) points.pop_back();
    }
    return 1;
}

int QemLayer::ChainArcs(const int32_t* ids, int32_t count, ZuArray<_FPOINT>& points)
{
    // Chained apart from `points`, so that dropping the joints can never take away a point the
    // caller already had. Null or an empty list counts as an empty chain and returns 1; after a
    // failure the part chained so far is still copied.
    std::vector<_FPOINT> chain;
    const int result = count > 0 && ids ? ChainArcsVec(std::vector<int32_t>(ids, ids + count), chain) : 1;
    for (const _FPOINT& p : chain) points.Add(p);
    return result;
}

// ---- Polygon outlines ----

// The outer ring's arcs in walking order (reversed: backwards, negated).
static std::vector<int32_t> BoundaryIds(const LayerPol& pol, int reversed)
{
    std::vector<int32_t> ids;
    if (pol.BoundaryCount > 0 && pol.PBA) ids.assign(pol.PBA, pol.PBA + pol.BoundaryCount);
    // Walking a ring the other way needs both steps: {1, 2, 3, 4} becomes {-4, -3, -2, -1}.
    // Reversing the order alone would leave arcs that no longer meet end to start.
    if (reversed) {
        std::reverse(ids.begin(), ids.end());
        for (int32_t& id : ids) id = -id;
    }
    return ids;
}

int QemLayer::GetPolOutlineVec(int32_t row, std::vector<_FPOINT>& points, int reversed)
{
    const LayerPol* pol = GetPol(row);
    if (!pol || !ChainArcsVec(BoundaryIds(*pol, reversed), points)) return 0;
    // A chain can succeed and still be too short for a ring. Points that were in the vector
    // beforehand count too, so callers that rely on the result pass an empty one.
    return points.size() >= 3 ? 1 : 0;
}

// Writes the outer ring and then each hole into one flat run of points. `ringEnds` gets the index
// just past each ring; after each hole comes one extra point that belongs to no ring. For an outer
// ring and a hole of 5 points each the ends are 5 and 10, and there are 11 points. PointInPolRings
// depends on this layout.
int QemLayer::GetPolPointsEx(int32_t row, ZuArray<_FPOINT>& points, ZuArray<int32_t>* ringEnds, int withHoles,
                             int reversed)
{
    const LayerPol* pol = GetPol(row);
    // The outline is built on its own first, so a broken boundary leaves `points` and `ringEnds`
    // untouched.
    std::vector<_FPOINT> outline;
    if (!pol || !ChainArcsVec(BoundaryIds(*pol, reversed), outline)) return 0;
    for (const _FPOINT& p : outline) points.Add(p);
    if (ringEnds) ringEnds->Add(points.GetSize());
    if (withHoles && pol->ChildCount > 0 && !outline.empty()) {
        std::vector<ZuArray<_FPOINT>> holes;
        // Taken from GetHoleRings rather than child by child, so that children touching each other
        // give one common hole outline without the edge between them.
        GetHoleRings(row, holes, pol->ChildCount + 2);
        for (const ZuArray<_FPOINT>& hole : holes) {
            // Holes run against the outer ring: backwards when the outer ring is in stored order,
            // forwards when it is reversed.
            if (!reversed)
                for (int i = hole.GetSize() - 1; i >= 0; --i) points.Add(hole[i]);
            else
                for (int i = 0; i < hole.GetSize(); ++i) points.Add(hole[i]);
            if (ringEnds) ringEnds->Add(points.GetSize());
            // Back to the start of the outer ring. With closed rings the line out to the hole and
            // the line back coincide, so the whole run can be treated as one polygon.
            points.Add(outline.front());
        }
    }
    return points.GetSize() >= 3 ? 1 : 0;
}

int QemLayer::GetPolPoints(int32_t row, ZuArray<_FPOINT>& points, int withHoles, int reversed)
{
    ZuArray<int32_t> ends;
    return GetPolPointsEx(row, points, &ends, withHoles, reversed);
}

// Expects the layout GetPolPointsEx writes with holes. With ends {5, 10, 16} the rings are points
// 0 to 4, 5 to 9 and 11 to 15; point 10 is the return to the outer ring and is stepped over.
int QemLayer::PointInPolRings(const _FPOINT& point, const ZuArray<_FPOINT>& points,
                              const ZuArray<int32_t>& ends)
{
    for (int k = 0; k < ends.GetSize(); ++k) {
        // Each hole's ring is followed by the outer ring's first point,
        // which belongs to no ring.
        const int32_t start = k == 0 ? 0 : (k == 1 ? ends[0] : ends[k - 1] + 1);
        const int32_t end = std::min<int32_t>(ends[k], points.GetSize());
        // Fewer than three points enclose nothing, so such a ring has no say in the result.
        if (end - start < 3) continue;
        const int r = ZuGeom::PointInPolygonBuf(point, points.GetData() + start, end - start);
        // The outer ring must report 1, while a hole rejects the point on 0 as well as on 1.
        // Points lying on a ring, outer or hole, therefore count as outside the polygon.
        if (k == 0 ? r != 1 : r >= 0) return 0;
    }
    return ends.GetSize() > 0 ? 1 : 0;
}

int QemLayer::PointInPol(const _FPOINT& point, int32_t row, int flags)
{
    (void)flags;
    const LayerPol* pol = GetPol(row);
    if (!pol || !pol->Status) return 0;
    const FRect& e = pol->Extent;
    // Cheap rejection before any arc is chained. It relies on the stored extent matching the
    // boundary, so a change of outline must be followed by an update of the extent.
    if (point.x < e.x0 || point.x > e.x1 || point.y < e.y0 || point.y > e.y1) return 0;
    ZuArray<_FPOINT> points;
    ZuArray<int32_t> ends;
    if (!GetPolPointsEx(row, points, &ends, 1, 0)) return 0;
    return PointInPolRings(point, points, ends);
}

// Like GetPolPointsEx, but every child gives its own ring, so an edge shared by two touching
// children appears twice. `startFlags` runs parallel to the points added: 1 marks the first point
// of a hole and the return to the outer ring, 0 the rest, the very first point included.
int QemLayer::GetPolRings(int32_t row, std::vector<_FPOINT>& points, int withHoles, int reversed,
                          std::vector<uint8_t>* startFlags)
{
    std::vector<_FPOINT> outline;
    if (!GetPolOutlineVec(row, outline, reversed)) return 0;
    points.insert(points.end(), outline.begin(), outline.end());
    if (startFlags) startFlags->insert(startFlags->end(), outline.size(), 0);
    const LayerPol* pol = GetPol(row);
    if (withHoles && pol)
        for (int32_t k = 0; k < pol->ChildCount; ++k) {
            std::vector<_FPOINT> hole;
            // A child whose outline fails is left out and the others are still added.
            if (!GetPolOutlineVec(pol->PCH[k], hole, reversed)) continue;
            // Pushed from the back, so the hole runs against the outer ring. The outline was
            // already fetched with the same `reversed`, which keeps the two opposed in both
            // directions.
            for (size_t i = hole.size(); i-- > 0;) {
                points.push_back(hole[i]);
                if (startFlags) startFlags->push_back(i + 1 == hole.size() ? 1 : 0);
            }
            points.push_back(outline.front());
            // The return point gets a 1 of its own. With 5 outer and 5 hole points the flags are 1
            // at index 5 and index 10.
            if (startFlags) startFlags->push_back(1);
        }
    return points.size() >= 3 ? 1 : 0;
}

// Outlines of the area covered by the children, at most `max` of them. Children with a single arc
// are rings already; the arcs of the others go into a pool from which rings are then built, so
// touching children merge into one hole.
int QemLayer::GetHoleRings(int32_t row, std::vector<ZuArray<_FPOINT>>& rings, int max)
{
    const LayerPol* pol = GetPol(row);
    if (!pol) return 0;
    int made = 0;
    std::vector<int32_t> pool;
    for (int32_t k = 0; k < pol->ChildCount && made < max; ++k) {
        const LayerPol* child = GetPol(pol->PCH[k]);
        if (!child) continue;
        if (child->BoundaryCount < 2) {
            ZuArray<_FPOINT> ring;
            if (GetPolPoints(pol->PCH[k], ring, 0, 0)) {
                rings.push_back(std::move(ring));
                ++made;
            }
            continue;
        }
        // A boundary shared by two touching children is no hole edge.
        for (int32_t b = 0; b < child->BoundaryCount; ++b) {
            const int32_t id = child->PBA[b];
            // Two neighbours walk their common arc in opposite directions, so its second
            // appearance finds the negated id and both vanish. Children {1, 2, 3} and {-3, 4, 5}
            // leave {1, 2, 4, 5}, one ring round both.
            auto twin = std::find(pool.begin(), pool.end(), -id);
            if (twin != pool.end())
                pool.erase(twin);
            else
                pool.push_back(id);
        }
    }
    while (!pool.empty() && made < max) {
        std::vector<int32_t> ring;
        if (!RingFromArcList(pool, ring)) break;
        // Both signs are removed because RingFromArcList may have turned the ring round. At least
        // one arc leaves the pool in each pass, which is what ends the loop; arcs that close no
        // ring end it through the break above.
        for (int32_t id : ring) {
            const int32_t a = id < 0 ? -id : id;
            pool.erase(std::remove_if(pool.begin(), pool.end(), [a](int32_t e) { return e == a || e == -a; }),
                       pool.end());
        }
        ZuArray<_FPOINT> points;
        ChainArcs(ring.data(), static_cast<int32_t>(ring.size()), points);
        rings.push_back(std::move(points));
        ++made;
    }
    return made;
}

// The same merging as GetHoleRings, done by counting: an arc used by two children has count 2, and
// RingFromArcMap builds rings only from arcs with count 1. The counts ignore signs, and there is
// no upper limit on the number of rings.
int QemLayer::GetHoleRingsVec(int32_t row, std::vector<std::vector<_FPOINT>>& rings, int reversed)
{
    const LayerPol* pol = GetPol(row);
    if (!pol) return 0;
    int made = 0;
    std::map<int32_t, int32_t> uses;
    for (int32_t k = 0; k < pol->ChildCount; ++k) {
        const LayerPol* child = GetPol(pol->PCH[k]);
        if (!child) continue;
        if (child->BoundaryCount < 2) {
            std::vector<_FPOINT> ring;
            if (GetPolOutlineVec(pol->PCH[k], ring, reversed)) {
                rings.push_back(std::move(ring));
                ++made;
            }
            continue;
        }
        for (int32_t b = 0; b < child->BoundaryCount; ++b) ++uses[std::abs(child->PBA[b])];
    }
    for (;;) {
        std::vector<int32_t> ring;
        if (!RingFromArcMap(uses, ring)) break;
        // Without this the next search would find the same ring again and the loop would not end.
        // Shared arcs stay in the map, where the search passes over them.
        for (int32_t id : ring) uses.erase(std::abs(id));
        std::vector<_FPOINT> points;
        ChainArcsVec(ring, points);
        // RingFromArcMap works from unsigned ids and picks the direction itself, so a reversed
        // ring is made by turning the finished points. Single-arc children were reversed through
        // their ids above.
        if (reversed) std::reverse(points.begin(), points.end());
        rings.push_back(std::move(points));
        ++made;
    }
    return made;
}

// ---- Measures ----

int QemLayer::GetArcLength(int32_t index, double& length, ZuArray<double>* segments)
{
    // Set before any check, so a caller that ignores the result reads 0 rather than an old value.
    length = 0;
    const LayerArc* arc = GetArc(index);
    if (!arc || arc->Count < 2 || !arc->AP) return 0;
    return PolylineLengthEx(arc->AP, arc->Count, length, segments);
}

// Sums the outer ring's arcs only; holes do not count. One arc without a length fails the whole
// perimeter and resets it to 0, so a partial sum is never handed out.
int QemLayer::GetPolPerimeter(int32_t row, double& length)
{
    length = 0;
    const LayerPol* pol = GetPol(row);
    if (!pol) return 0;
    for (int32_t b = 0; b < pol->BoundaryCount; ++b) {
        double l = 0;
        if (!GetArcLength(std::abs(pol->PBA[b]), l, nullptr)) {
            length = 0;
            return 0;
        }
        length += l;
    }
    return 1;
}

// Straight-line length in the units of the stored coordinates, whatever the coordinate type. A
// missing arc and an arc of one point both give 0.
double QemLayer::ArcLengthPlane(int32_t index) const
{
    const LayerArc* arc = GetArc(index);
    if (!arc || !arc->AP) return 0;
    double sum = 0;
    for (int32_t i = 1; i < arc->Count; ++i)
        sum += std::hypot(arc->AP[i].x - arc->AP[i - 1].x, arc->AP[i].y - arc->AP[i - 1].y);
    return sum;
}

// Signed area in the units of the stored coordinates: positive for a ring walked clockwise with y
// up, negative the other way. AddPol uses the sign to choose the stored direction. Arcs that
// cannot be found are skipped, so the result does not reveal a gap; GetChainAreaEx does.
double QemLayer::GetChainArea(const int32_t* ids, int32_t count)
{
    FPointVector ring;
    for (int32_t i = 0; ids && i < count; ++i) {
        const LayerArc* arc = ids[i] == INT32_MIN ? nullptr : GetArc(std::abs(ids[i]));
        if (!arc || !arc->AP) continue;
        AppendOpen(*arc, ids[i] < 0, [&ring](const _FPOINT& p) { ring.push_back(p); });
    }
    if (ring.empty()) return 0;
    ring.push_back(ring.front());
    return PolygonSignedArea(ring);
}

int QemLayer::GetChainAreaEx(const int32_t* ids, int32_t count, double& area)
{
    area = 0;
    if (!ids || count <= 0) return 0;
    // A missing arc does not stop the measuring: `area` still gets the value of what is left, and
    // only the return value 0 tells that the ring was incomplete.
    bool whole = true;
    FPointVector ring;
    for (int32_t i = 0; i < count; ++i) {
        const LayerArc* arc = ids[i] == INT32_MIN ? nullptr : GetArc(std::abs(ids[i]));
        if (!arc || !arc->AP) {
            whole = false;
            continue;
        }
        AppendOpen(*arc, ids[i] < 0, [&ring](const _FPOINT& p) { ring.push_back(p); });
    }
    if (ring.empty()) return 0;
    if (GetCoordType() == CoordInfo::kDegree) {
        // Longitude and latitude: measured in the metres of one UTM band,
        // the range shifted first when it straddles 0.
        double lo = ring.front().x, hi = ring.front().x;
        for (const _FPOINT& p : ring) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        // For longitudes from -2 to 4 the shift is 2: the range becomes 0 to 6 and the band is
        // chosen for 1 + 2 = 3. Moving all points by the same longitude does not change the area.
        const double shift = lo < 0 && hi > 0 ? -lo : 0;
        const int band = UtmBandCentre360((lo + hi) / 2 + shift);
        for (_FPOINT& p : ring) {
            _FPOINT metres;
            // Every point uses the same band. Points projected in different bands would lie in
            // different planes and give no usable area.
            DataToUtm({p.x + shift, p.y}, metres, band);
            p = metres;
        }
    }
    // Closed after the conversion, so the first and last points are identical and the first is not
    // shifted and projected twice.
    ring.push_back(ring.front());
    area = PolygonSignedArea(ring);
    return whole ? 1 : 0;
}

// Plane area in coordinate units, even for degrees. Child areas are subtracted with their sign,
// which works because AddPol stores rings with positive area. Only direct children count: a
// child's full outline is the hole, whatever lies inside it.
double QemLayer::GetPolPlainArea(int32_t row, int withChildren)
{
    const LayerPol* pol = GetPol(row);
    if (!pol) return 0;
    double area = GetChainArea(pol->PBA, pol->BoundaryCount);
    if (withChildren)
        for (int32_t k = 0; k < pol->ChildCount; ++k)
            if (const LayerPol* child = GetPol(pol->PCH[k]))
                area -= GetChainArea(child->PBA, child->BoundaryCount);
    return area;
}

double QemLayer::GetRingAreaLcc(const std::vector<_FPOINT>& ring, double parallel1, double parallel2)
{
    if (ring.size() < 3) return 0;
    // The lower left corner of the ring becomes the origin of the projection, so the projected
    // values stay small and lose less precision in the area sum.
    _FPOINT origin = ring.front();
    for (const _FPOINT& p : ring) {
        origin.x = std::min(origin.x, p.x);
        origin.y = std::min(origin.y, p.y);
    }
    LambertConformalConic lcc;
    lcc.Setup(parallel1, parallel2, {origin.x, origin.y}, 1000.0, 6378137.0, 6356752.3141);
    // Long edges are densified along x: the cone bends them.
    constexpr double kStep = 1.0 / 6;
    FPointVector projected;
    auto add = [&](const _FPOINT& p) {
        _FPOINT out;
        lcc.Forward({p.x, p.y}, out);
        projected.push_back(out);
    };
    for (size_t i = 0; i < ring.size(); ++i) {
        add(ring[i]);
        // The last point has no following edge. A ring that repeats its first point, as the
        // outlines do, has its closing edge densified like the others.
        if (i + 1 == ring.size()) break;
        const _FPOINT& a = ring[i];
        const _FPOINT& b = ring[i + 1];
        const double dx = std::fabs(b.x - a.x);
        // Only the x distance matters: a meridian stays a straight line in this projection,
        // however long it is.
        if (dx <= kStep) continue;
        // An edge with dx = 0.6 gives ceil(3.6) - 1 = 3 inserts, at t = 1/4, 1/2 and 3/4, so each
        // piece spans 0.15. The cap comes before the cast because a huge quotient would not fit an
        // int.
        const int inserts = static_cast<int>(std::min(std::ceil(dx / kStep), 1e6)) - 1;
        for (int k = 1; k <= inserts; ++k) {
            const double t = static_cast<double>(k) / (inserts + 1);
            add({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return ZuGeom::PolygonAreaV(projected);
}

// Mode 2 measures in a Lambert projection, any other mode through GetChainAreaEx. The result is
// unsigned in the ring's direction, and `area` is written only at the end, so it stays 0 when the
// boundary fails.
int QemLayer::GetPolArea(int32_t row, double& area, int withHoles, int mode)
{
    area = 0;
    const LayerPol* pol = GetPol(row);
    if (!pol) return 0;
    double total = 0;
    if (mode == 2) {
        FRect e;
        CoordInfo::GetExtent(e);
        const double h = e.y1 - e.y0;
        // The standard parallels lie at one and two thirds of the height of the map extent: for y
        // from 30 to 36 they are 34 and 32. The polygon and its holes share them, so their areas
        // can be subtracted.
        const double p1 = e.y0 + 2 * h / 3;
        const double p2 = e.y0 + h / 3;
        std::vector<_FPOINT> ring;
        GetPolOutlineVec(row, ring, 0);
        total = std::fabs(GetRingAreaLcc(ring, p1, p2));
        if (withHoles)
            for (int32_t k = 0; k < pol->ChildCount; ++k) {
                std::vector<_FPOINT> hole;
                if (GetPolOutlineVec(pol->PCH[k], hole, 0)) total -= std::fabs(GetRingAreaLcc(hole, p1, p2));
            }
    } else {
        double a = 0;
        if (!GetChainAreaEx(pol->PBA, pol->BoundaryCount, a)) return 0;
        total = std::fabs(a);
        if (withHoles)
            for (int32_t k = 0; k < pol->ChildCount; ++k) {
                double hole = 0;
                // Called without holes, so the recursion goes one level deep and the child's whole
                // outline is taken off. A child that cannot be measured is not subtracted.
                if (GetPolArea(pol->PCH[k], hole, 0, -1)) total -= std::fabs(hole);
            }
    }
    area = total;
    return 1;
}

// ---- Extents ----

int QemLayer::GetElmExtent(int kind, int32_t index, FRect& rect, int32_t& c)
{
    switch (kind) {
        case kElmArc:
            if (const LayerArc* a = GetArc(index)) {
                MergeRect(rect, c, a->Extent);
                return 1;
            }
            return 0;
        case kElmNode:
            if (const LayerNode* n = GetNode(index)) {
                MergeRect(rect, c, FRect(n->P.x, n->P.y, n->P.x, n->P.y));
                return 1;
            }
            return 0;
        case kElmPol:
            if (const LayerPol* p = GetPol(index)) {
                MergeRect(rect, c, p->Extent);
                return 1;
            }
            return 0;
        case kElmPnt:
            if (const LayerPnt* p = GetPnt(index)) {
                MergeRect(rect, c, FRect(p->P.x, p->P.y, p->P.x, p->P.y));
                return 1;
            }
            return 0;
        case kElmCell: {
            const LayerCell* cell = GetCell(index);
            FRect r;
            if (!cell || !GetCellRect(*cell, r)) return 0;
            MergeRect(rect, c, r);
            return 1;
        }
        default:
            break;
    }
    // A union is resolved through its members, which GetUnionExtent feeds back into this method
    // under the member kind.
    if (const int member = UnionMemberKind(kind)) return GetUnionExtent(member, index, rect, c) ? 1 : 0;
    return 0;
}

// Missing members are passed over. The result looks at the running count, so it is also true when
// earlier calls had merged something and this union added nothing.
bool QemLayer::GetUnionExtent(int kind, int32_t index, FRect& rect, int32_t& c)
{
    const LayerUnion* u = GetUnion(kind, index);
    if (!u) return false;
    for (int32_t m = 0; m < u->Count; ++m) GetElmExtent(kind, u->Members[m], rect, c);
    return c > 0;
}

// Continues an extent begun earlier: `c` is the count already merged into `rect`, and the return
// value is the new count, 0 meaning that `rect` holds nothing.
int32_t QemLayer::GetExtent(int kind, int flaggedOnly, int32_t c, FRect& rect)
{
    // A count that comes with an all-zero rectangle is not believed, since merging would drag the
    // origin into the extent.
    if (c > 0 && IsZero(rect)) c = 0;
    if (kind == kElmAll) {
        // The count is passed from kind to kind, so all four merge into the same rectangle. Cells
        // and unions are not part of this sum.
        for (int k : {int{kElmArc}, int{kElmNode}, int{kElmPol}, int{kElmPnt}})
            c = GetExtent(k, flaggedOnly, c, rect);
        return c;
    }
    if (kind == kElmCell) {
        // Cells are visited regardless of `flaggedOnly`. Record numbers start at 1, and a cell
        // without a rectangle is not counted.
        for (int32_t i = 1; i <= cells_.used && i < cells_.Capacity(); ++i) {
            FRect r;
            if (GetCellRect(cells_.rec[static_cast<size_t>(i)], r)) MergeRect(rect, c, r);
        }
        return c;
    }
    if (const int member = UnionMemberKind(kind)) {
        for (int32_t u = 1; u <= GetUsedCount(kind); ++u) GetUnionExtent(member, u, rect, c);
        return c;
    }
    const int32_t used = GetUsedCount(kind);
    for (int32_t i = 1; i <= used; ++i) {
        if (flaggedOnly && !HasFlag(kind, i, kElmSelected)) continue;
        GetElmExtent(kind, i, rect, c);
    }
    return c;
}

// ---- Display texts ----

void QemLayer::FormatPoint(QString& text, const _FPOINT& point, int form, int digits, int option, int grouped)
{
    // Form 0 takes the layer's own coordinate type, so that type can lead into the latitude and
    // longitude text below.
    if (form == 0) form = GetCoordType();
    if (form == 2) {
        text = QString::fromUtf16(ZuStr::FormatLatLon(point.x, point.y, digits));
        return;
    }
    QemBase* project = GetProjectObject();
    const QemLayerProject* projects = GetLayerServices().projects;
    // Form 3 goes to the project service even without a project. Everything else without a
    // project, and any form when the service is absent, uses the plain text below.
    if ((project || form == 3) && projects) {
        text = projects->FormatCoordPair(project, point, form, digits, option, grouped);
        return;
    }
    // Form 1 puts y first: x = 1234.5 and y = 20.25 read "20.25 1234.50" with two digits.
    const double first = form == 1 ? point.y : point.x;
    const double second = form == 1 ? point.x : point.y;
    if (grouped)
        text = ZuStr::FormatFixed(first, digits) + QLatin1Char(' ') + ZuStr::FormatFixed(second, digits);
    else
        text = QString::asprintf("%.*f %.*f", digits, first, digits, second);
}

void QemLayer::FormatHeight(QString& text, double value, int withUnit, int grouped)
{
    QemBase* project = GetProjectObject();
    const QemLayerProject* projects = GetLayerServices().projects;
    if (project && projects) {
        // The two switches travel as one number: 1 for the unit, 2 for digit grouping, 3 for both.
        text = projects->FormatHeight(project, value, (withUnit ? 1 : 0) | (grouped ? 2 : 0));
        return;
    }
    text = grouped ? ZuStr::FormatFixed(value, 3) : QString::asprintf("%.3f", value);
    if (withUnit) text += QStringLiteral("(m)");
}

// ---- Polygon records ----

int32_t QemLayer::AddPol(const int32_t* arcIds, int32_t count, int32_t sourceRecord, int32_t parent)
{
    if (!arcIds || count <= 0) return 0;
    // Record 0 is never a polygon. It is reset here to serve as the root: polygons with parent 0
    // are listed among its children, so it must exist before the first record is added.
    if (pols_.Capacity() == 0) {
        if (!ReservePols(1)) return 0;
        pols_.rec[0] = LayerPol{};
    }
    const double area = GetChainArea(arcIds, count);
    // Room is made before the reference below is taken, since growing the table may move the
    // records.
    if (!ReservePols(1)) return 0;
    const int32_t index = pols_.used + 1;
    LayerPol& pol = pols_.rec[static_cast<size_t>(index)];
    pol = LayerPol{};
    std::vector<int32_t> ids(arcIds, arcIds + count);
    // Written as a negation so that a zero area, or one that is not a number, also takes this
    // branch. {-4, -3, -2, -1} with area -1 is stored as {1, 2, 3, 4}.
    if (!(area > 0)) {
        // Stored clockwise: the ring walked the other way.
        std::reverse(ids.begin(), ids.end());
        for (int32_t& id : ids) id = -id;
    }
    if (!SetPolBoundary(pol, ids.data(), count)) return 0;
    pol.Status = 1;
    pol.PAR = parent;
    // Raised only after the boundary has been stored. If that fails, the slot stays beyond the
    // used range and the next call takes it again.
    pols_.used = index;
    UpdatePolExtent(&pol);
    SetElmTime(pol, 0);
    if (QemDb* db = dbs_[kSlotPol]) {
        // The table row has to exist before the attributes of `sourceRecord` can be copied into
        // it.
        db->SetRecordCount(index);
        db->CopyRecordEx(index, sourceRecord, 1);
    }
    if (parent >= 0 && parent <= pols_.used && parent < pols_.Capacity()) {
        LayerPol& up = pols_.rec[static_cast<size_t>(parent)];
        // SetPolChildren takes a complete list, so the old children are copied out and the new one
        // is added at the end.
        std::vector<int32_t> children(up.PCH, up.PCH + std::max(up.ChildCount, 0));
        children.push_back(index);
        SetPolChildren(up, children.data(), static_cast<int32_t>(children.size()));
    }
    return index;
}

// Kills the record in its slot, so the numbers of other polygons do not shift. Its children pass
// to an ancestor and its boundary list is emptied.
int QemLayer::DeletePol(int32_t index)
{
    if (index < 1 || index > pols_.used || index >= pols_.Capacity()) return 0;
    LayerPol& pol = pols_.rec[static_cast<size_t>(index)];
    if (pol.Status != 1 && pol.Status != 2) return 0;
    // Checked before anything changes.
    if (pol.PAR < 0 || pol.PAR > pols_.used || pol.PAR >= pols_.Capacity()) return 0;
    pol.Status = 0;
    DropCoverTree(kElmPol);
    // The children move to the nearest ancestor that is still there.
    int32_t p = pol.PAR;
    // If 7 has parent 4 and 4 is already dead with parent 2, the children of 7 go to 2. The step
    // count stops a loop in the parent links: after more steps than there are records, as after a
    // link out of range, the root 0 takes the children.
    for (int32_t steps = 0; p >= 1 && !IsLiveRecord(pols_.rec[static_cast<size_t>(p)]); ++steps) {
        const int32_t up = pols_.rec[static_cast<size_t>(p)].PAR;
        p = (steps > pols_.used || up < 0 || up > pols_.used || up >= pols_.Capacity()) ? 0 : up;
    }
    LayerPol& parent = pols_.rec[static_cast<size_t>(p)];
    std::vector<int32_t> children;
    for (int32_t k = 0; k < parent.ChildCount; ++k)
        if (parent.PCH[k] != index) children.push_back(parent.PCH[k]);
    for (int32_t k = 0; k < pol.ChildCount; ++k) {
        const int32_t child = pol.PCH[k];
        // Numbers outside the table and a link to the polygon itself are dropped instead of being
        // handed on to the ancestor.
        if (child < 1 || child > pols_.used || child >= pols_.Capacity() || child == index) continue;
        children.push_back(child);
        // Both directions of the link have to change together: the child's parent here, the
        // ancestor's child list after the loop.
        pols_.rec[static_cast<size_t>(child)].PAR = p;
    }
    LayerPol& again = pols_.rec[static_cast<size_t>(p)];
    SetPolChildren(again, children.data(), static_cast<int32_t>(children.size()));
    LayerPol& dead = pols_.rec[static_cast<size_t>(index)];
    SetElmTime(dead, 0);
    // Emptied last, because the loop above still reads this child list.
    SetPolChildren(dead, nullptr, 0);
    SetPolBoundary(dead, nullptr, 0);
    dead.PAR = 0;
    // Values kept distinct are freed for other records.
    if (QemDb* db = dbs_[kSlotPol])
        for (int32_t f = 0; f < db->GetFieldCount(); ++f)
            if (const QemDbField* field = db->GetField(f); field && field->autoNumber)
                db->SetValueInt(f, index, 0);
    SetModified(true);
    return 1;
}

// ---- Rings out of arc sets ----

bool QemLayer::RingArea(const int32_t* ids, int32_t count, double& area, int /*options*/)
{
    if (!ids || count <= 0) return false;
    std::vector<_FPOINT> points;
    for (int32_t b = 0; b < count; ++b) {
        const int32_t k = ids[b] < 0 ? -ids[b] : ids[b];
        if (ids[b] == INT32_MIN || !arcs_.IsLive(k)) return false;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
        if (!arc.AP || arc.Count < 1) return false;
        // The last point in walking direction is left to the next arc. For a negative id the index
        // runs from the end, so three points are read as 2, 1.
        for (int32_t i = 0; i + 1 < arc.Count; ++i)
            points.push_back(arc.AP[ids[b] < 0 ? arc.Count - 1 - i : i]);
    }
    if (points.empty()) return false;
    points.push_back(points.front());
    area = PolygonSignedArea(points);
    return true;
}

// Tries each arc as a start, in both directions, and follows nodes until the walk returns to its
// start. A node's list is read as the signed ids of the arcs leaving it, and later arcs are
// matched with the sign they have in `arcIds`, so the list should be oriented one way round.
// `outRing` is written only on success.
int QemLayer::RingFromArcList(const std::vector<int32_t>& arcIds, std::vector<int32_t>& outRing)
{
    // An arc walked backwards ends at its first node. Dead nodes are tested for separately by the
    // callers below.
    auto endNode = [this](int32_t id) -> const LayerNode* {
        const LayerArc* arc = GetArc(std::abs(id));
        return arc ? GetNode(id < 0 ? arc->N1 : arc->N2, 1) : nullptr;
    };
    auto listHas = [](const LayerNode& n, int32_t id) {
        for (int32_t k = 0; k < n.Count; ++k)
            if (n.A[k] == id) return true;
        return false;
    };
    for (size_t s = 0; s < arcIds.size(); ++s)
        for (int sign : {1, -1}) {
            // Each attempt needs a fresh copy, since the walk uses up the arcs it takes.
            std::vector<int32_t> rest = arcIds;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(s));
            std::vector<int32_t> ring{arcIds[s] * sign};
            for (;;) {
                const int32_t current = ring.back();
                const LayerArc* arc = current == INT32_MIN ? nullptr : GetArc(std::abs(current));
                if (!arc) return 0;
                // An arc that starts and ends at the same node is a ring by itself. It is returned
                // as given, without being turned clockwise.
                if (ring.size() == 1 && arc->N1 == arc->N2 && arc->N1 != 0) {
                    outRing = ring;
                    return 1;
                }
                if (rest.empty()) break;
                const LayerNode* node = endNode(current);
                if (!node) return 0;
                if (!IsLiveRecord(*node)) return 0;
                auto next =
                    std::find_if(rest.begin(), rest.end(), [&](int32_t id) { return listHas(*node, id); });
                // A dead end abandons this attempt only; the other direction and the remaining
                // starts are still tried. A missing arc or node ends the whole search.
                if (next == rest.end()) break;
                const int32_t taken = *next;
                rest.erase(next);
                ring.push_back(taken);
                const LayerNode* end = GetArc(std::abs(taken)) ? endNode(taken) : nullptr;
                if (!end || !IsLiveRecord(*end)) break;
                // The ring is closed once the first arc leaves from the node just reached. This
                // may leave arcs over, which is why GetHoleRings calls again with the rest.
                if (listHas(*end, ring.front())) {
                    std::vector<_FPOINT> points;
                    ChainArcsVec(ring, points);
                    if (PolygonSignedArea(points) < 0) {
                        std::reverse(ring.begin(), ring.end());
                        for (int32_t& id : ring) id = -id;
                    }
                    outRing = ring;
                    return 1;
                }
            }
        }
    return 0;
}

// Keys are unsigned arc numbers, values how often each is used. Only arcs used once take part;
// their direction comes from the node lists, not from the map.
int QemLayer::RingFromArcMap(const std::map<int32_t, int32_t>& arcMap, std::vector<int32_t>& outRing)
{
    auto single = [&arcMap](int32_t a) {
        auto it = arcMap.find(a);
        return it != arcMap.end() && it->second == 1;
    };
    for (const auto& [start, uses] : arcMap) {
        if (uses != 1) continue;
        for (int sign : {1, -1}) {
            outRing.assign(1, start * sign);
            // No arc may be taken twice. Meeting one again means the walk circles without passing
            // its start, and the attempt is given up.
            std::set<int32_t> visited{start};
            for (;;) {
                const int32_t current = outRing.back();
                const LayerArc* arc = GetArc(std::abs(current));
                if (!arc) return 0;
                if (outRing.size() == 1 && arc->N1 == arc->N2 && arc->N1 != 0) return 1;
                const LayerNode* node = GetNode(current < 0 ? arc->N1 : arc->N2);
                if (!node) return 0;
                int32_t taken = 0;
                for (int32_t k = 0; k < node->Count && !taken; ++k) {
                    const int32_t e = node->A[k];
                    // The first suitable arc is taken where several leave the node, and the walk
                    // never goes back to try another. The current arc is excluded, or the walk
                    // would turn round on the spot.
                    if (e != INT32_MIN && std::abs(e) != std::abs(current) && single(std::abs(e))) taken = e;
                }
                if (!taken || !visited.insert(std::abs(taken)).second) break;
                const LayerArc* next = GetArc(std::abs(taken));
                if (!next) break;
                const LayerNode* end = GetNode(taken < 0 ? next->N1 : next->N2);
                outRing.push_back(taken);
                if (!end) break;
                bool closed = false;
                for (int32_t k = 0; k < end->Count; ++k) closed = closed || end->A[k] == outRing.front();
                if (closed) {
                    std::vector<_FPOINT> points;
                    ChainArcsVec(outRing, points);
                    if (ZuGeom::PolygonAreaV(points) < 0) {
                        std::reverse(outRing.begin(), outRing.end());
                        for (int32_t& id : outRing) id = -id;
                    }
                    return 1;
                }
            }
        }
    }
    // `outRing` served as the working list, so the remains of the last attempt are cleared when no
    // start closes a ring.
    outRing.clear();
    return 0;
}
