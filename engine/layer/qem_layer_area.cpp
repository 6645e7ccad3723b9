// Area selection: the nodes, points, arcs and polygons of a layer inside or
// touching an area of one outer ring and any hole rings, with the display
// switches and scale filter of picking; and the arcs of one block of the
// frame's extent.

#include <algorithm>
#include <vector>

#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"

namespace {

// The comparisons are strict, so boxes that share just an edge are not outside: 0 to 10 against 10
// to 20 goes on to the exact tests. It is a cheap rejection and does not prove that the shapes
// meet.
bool BoxOutside(const FRect& e, const FRect& r)
{
    return e.x1 < r.x0 || e.x0 > r.x1 || e.y1 < r.y0 || e.y0 > r.y1;
}

// The area split into its rings.
struct AreaRings {
    // Ring 0 is the outer ring and the later ones are holes; Within and HoldsLine depend on this
    // order, while Test treats the rings alike.
    std::vector<FPointArray> rings;
    FRect bounds;

    AreaRings(const FPointArray& area, const ZuArray<int, int>& ends)
    {
        // Without ring ends the whole point array is one outer ring, which is how the
        // FindInPolygon overloads call in.
        if (ends.GetSize() == 0) {
            rings.push_back(area);
        } else {
            for (int k = 0; k < ends.GetSize(); ++k) {
                FPointArray ring;
                ZuGeom::GetRing(area, ends, k, ring);
                rings.push_back(std::move(ring));
            }
        }
        ZuGeom::PointsBounds(area, bounds);
    }

    // 1 inside the area, 0 on a ring, -1 outside or in a hole: the
    // even-odd rule over all rings. Each ring is tested on its own, so the
    // steps from one ring to the next in the point array are no edges.
    int Test(const _FPOINT& p) const
    {
        // A point in a hole lies in ring 0 and ring 1, so the count is 2, even, and the result is
        // -1. A point on a ring returns 0 at once, whatever was counted before.
        int inside = 0;
        for (const FPointArray& ring : rings) {
            if (ring.GetSize() < 3) continue;
            const int r = ZuGeom::PointInPolygon(p, ring);
            if (r == 0) return 0;
            if (r > 0) ++inside;
        }
        return (inside & 1) ? 1 : -1;
    }
    // Strictly inside ring 0 and outside every hole (boundary: allowed on
    // them).
    bool Within(const _FPOINT& p, bool boundary) const
    {
        for (size_t k = 0; k < rings.size(); ++k) {
            // Ring 0 must hold the point and the others must not, so the two tests are mirror
            // images. With `boundary`, a result of 0 passes both; without it, 0 fails both. Unlike
            // the even-odd count in Test, one hole around the point is enough to reject it.
            const int r = ZuGeom::PointInPolygon(p, rings[k]);
            if (k == 0 ? (boundary ? r < 0 : r < 1) : (boundary ? r > 0 : r >= 0)) return false;
        }
        return true;
    }
    // Some ring met by the segment (touching counts).
    bool Meets(const _FPOINT& a, const _FPOINT& b) const
    {
        for (const FPointArray& ring : rings)
            if (ZuGeom::SegmentCrossesRing(a, b, ring) != 0) return true;
        return false;
    }
    // A line of `count` points wholly in the area: every vertex inside (on a
    // ring allowed with `boundary`), no segment meeting a ring (crossing
    // with `boundary`), no hole inside the line's ring, and with `boundary`
    // every segment's midpoint not outside.
    bool HoldsLine(const _FPOINT* line, int count, bool boundary) const
    {
        for (int i = 0; i < count; ++i) {
            const int r = Test(line[i]);
            if (boundary ? r < 0 : r <= 0) return false;
        }
        for (const FPointArray& ring : rings)
            for (int i = 0; i + 1 < count; ++i) {
                // A negative result is a real crossing and a positive one a mere touch, so
                // `boundary` lets touches through and rejects crossings.
                const int r = ZuGeom::SegmentCrossesRing(line[i], line[i + 1], ring);
                if (boundary ? r < 0 : r != 0) return false;
            }
        // A hole wholly inside the line's ring touches no vertex or segment, so the checks above
        // pass. A line from 0 to 100 each way around a hole from 40 to 60 is caught here by the
        // hole's own vertices.
        for (size_t h = 1; h < rings.size(); ++h)
            for (int i = 0; i < rings[h].GetSize(); ++i)
                if (ZuGeom::PointInPolygonBuf(rings[h][i], line, count) > 0) return false;
        // With vertices allowed on a ring, a segment can join two ring points across a notch
        // without crossing anything; its midpoint then lies outside and gives it away.
        if (boundary)
            for (int i = 0; i + 1 < count; ++i) {
                const _FPOINT mid((line[i].x + line[i + 1].x) / 2, (line[i].y + line[i + 1].y) / 2);
                if (Test(mid) < 0) return false;
            }
        return true;
    }
};

}  // namespace

// Appends to `out` without clearing it and returns its total size, earlier entries included, but
// returns 0 when it stops early. Flag bits: 0x1 takes elements that touch, 0x2 applies the display
// switches, 0x4 takes selected elements only, 0x8 overrides 0x2, 0x10 applies the scale filter and
// 0x20 allows the boundary. Polygons ignore 0x2 and 0x10.
int QemLayer::FindInAreaEx(const FPointArray& area, const ZuArray<int, int>& ringEnds, int type,
                           ItemIdArray& out, int flags, double scale)
{
    if (area.GetSize() < 3 || type < kElmArc || type > kElmPnt) return 0;
    const QemLayerPickHost* host = GetLayerServices().pick;
    QemBase* project = GetProjectObject();
    // Without a project or a host the layer counts as the current one, so the foreground display
    // settings would apply.
    const bool background = project && host && !host->IsCurLayer(project, GetId());
    const bool ignoreMode = (flags & 0x8) != 0;
    if ((flags & 0x2) && !ignoreMode && type != kElmPol) {
        LayerPickSwitches sw;
        if (host && project && host->GetPickSwitches(project, nullptr, background, sw)) {
            const LayerDisp* disp = GetLayerDisp(type, background ? 1 : 0);
            // The switches belong to the element type as a whole, so a type that is hidden or has
            // no display settings ends the search before any geometry is tested.
            if (!disp) return 0;
            if (!PickSeesElement(sw, type, *disp)) return 0;
        }
    }
    RenderParams* params = nullptr;
    // A key field of -1 turns the scale filter off below. It stays so unless bit 0x10 is set, the
    // scale is positive and the type has render parameters.
    int32_t keyField = -1;
    if ((flags & 0x10) && scale > 0 && type != kElmPol) {
        params = GetTypeRenderParams(type);
        keyField = params ? FindRenderKeyFields(type) : -1;
    }
    QemDb* db = GetElmDb(type);
    const AreaRings rings(area, ringEnds);
    const FRect& b = rings.bounds;
    const bool touch = (flags & 0x1) != 0, boundary = (flags & 0x20) != 0, flagged = (flags & 0x4) != 0;
    _ITEMID id;
    auto add = [&](int32_t i) {
        id.Init(GetId(), type, i);
        out.Add(id);
    };

    if (type == kElmNode || type == kElmPnt) {
        auto visit = [&](int32_t i) {
            const bool live = type == kElmNode ? nodes_.IsLive(i) : pnts_.IsLive(i);
            if (!live) return;
            const _FPOINT& p =
                type == kElmNode ? nodes_.rec[static_cast<size_t>(i)].P : pnts_.rec[static_cast<size_t>(i)].P;
            const uint32_t flag = type == kElmNode ? nodes_.rec[static_cast<size_t>(i)].Flag
                                                   : pnts_.rec[static_cast<size_t>(i)].Flag;
            // The box check is cheap and comes before the ring tests, whose cost grows with the
            // number of area vertices.
            if ((flagged && !(flag & kElmSelected)) || p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1)
                return;
            // The condition of the choice is `touch || boundary`: then a point on a ring is
            // accepted, otherwise it must lie strictly inside ring 0 and off the holes.
            if (touch || boundary ? rings.Test(p) < 0 : !rings.Within(p, false)) return;
            if (keyField >= 0 && !IsPntPatShownAt(db, i, keyField, params, scale)) return;
            add(i);
        };
        std::vector<int32_t> near;
        // A null result means no candidate list is to be had, and the points are scanned in full.
        // visit checks liveness and bounds itself, so the list may hold more than the exact
        // matches.
        const std::vector<int32_t>* candidates = type == kElmPnt ? FindPntsNear(b, near) : nullptr;
        if (candidates) {
            for (int32_t i : *candidates) visit(i);
        } else {
            const int32_t used = type == kElmNode ? nodes_.used : pnts_.used;
            for (int32_t i = 1; i <= used; ++i) visit(i);
        }
    } else if (type == kElmArc) {
        auto counts = [&](const LayerArc& a) {
            const int32_t n = a.Count;
            if (touch) {
                // The last vertex is not tested on its own. If it alone lies inside, the segment
                // leading to it has to meet a ring, and the second loop finds that.
                for (int32_t i = 0; i + 1 < n; ++i)
                    if (rings.Test(a.AP[i]) >= 0) return true;
                for (int32_t i = 0; i + 1 < n; ++i)
                    if (rings.Meets(a.AP[i], a.AP[i + 1])) return true;
                return false;
            }
            for (int32_t i = 0; i + 1 < n; ++i)
                if (!rings.Within(a.AP[i], boundary)) return false;
            // Vertices inside are not enough: a segment between two of them can still leave the
            // area through a notch or pass over a hole.
            for (const FPointArray& ring : rings.rings)
                for (int32_t i = 0; i + 1 < n; ++i) {
                    const int r = ZuGeom::SegmentCrossesRing(a.AP[i], a.AP[i + 1], ring);
                    if (boundary ? r < 0 : r != 0) return false;
                }
            // Take a U-shaped area 30 wide and high with a notch from x = 10 to 20 open at the
            // top. An arc from (10, 30) to (20, 30) has both ends on the ring, but its midpoint
            // (15, 30) is outside, so it is refused.
            if (boundary && n == 2) {
                const _FPOINT mid((a.AP[0].x + a.AP[1].x) / 2, (a.AP[0].y + a.AP[1].y) / 2);
                if (rings.Test(mid) < 0) return false;
            }
            return true;
        };
        auto visit = [&](int32_t i) {
            if (!arcs_.IsLive(i)) return;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
            // The point list and count are checked first, since counts reads the points without
            // checks of its own.
            if (!a.AP || a.Count < 1 || (flagged && !(a.Flag & kElmSelected)) || BoxOutside(a.Extent, b))
                return;
            if (!counts(a)) return;
            // The scale filter looks into the element's record, so it runs last, on arcs that
            // already passed the geometry.
            if (keyField >= 0 && !IsArcPenShownAt(db, i, keyField, params, scale)) return;
            add(i);
        };
        std::vector<int32_t> near;
        if (const std::vector<int32_t>* candidates = FindArcsNear(b, near)) {
            for (int32_t i : *candidates) visit(i);
        } else {
            for (int32_t i = 1; i <= arcs_.used; ++i) visit(i);
        }
    } else {
        FPointArray outline, outer;
        const int32_t outerCount = rings.rings.empty() ? 0 : rings.rings[0].GetSize();
        for (int32_t i = 1; i <= pols_.used; ++i) {
            if (!pols_.IsLive(i)) continue;
            const LayerPol& q = pols_.rec[static_cast<size_t>(i)];
            if ((flagged && !(q.Flag & kElmSelected)) || BoxOutside(q.Extent, b)) continue;
            outline.RemoveAll();
            if (!GetPolPoints(i, outline, 0, 0)) continue;
            const _FPOINT* line = outline.GetData();
            const int count = outline.GetSize();
            bool taken;
            // The touch tests go from the polygon's vertices to its segments and then to the
            // reverse case, and stop at the first hit. When the first two fail, the shapes are
            // either apart or the selection lies wholly inside the polygon.
            if (touch) {
                taken = false;
                for (int k = 0; k < count && !taken; ++k) taken = rings.Test(line[k]) >= 0;
                for (int k = 0; k + 1 < count && !taken; ++k) taken = rings.Meets(line[k], line[k + 1]);
                if (!taken && outerCount >= 3 && ZuGeom::LineInsideArea(rings.rings[0], outline, 0)) {
                    // A selection drawn inside the polygon selects it, unless it
                    // lies in one of the polygon's holes.
                    std::vector<ZuArray<_FPOINT>> holes;
                    GetHoleRings(i, holes, 1000);
                    taken = true;
                    for (const ZuArray<_FPOINT>& hole : holes)
                        if (hole.GetSize() >= 3 && ZuGeom::LineInsideArea(rings.rings[0], hole, 0))
                            taken = false;
                }
            } else {
                taken = rings.HoldsLine(line, count, boundary);
            }
            if (taken) add(i);
        }
    }
    return out.GetSize();
}

int QemLayer::FindInArea(const FPointArray& area, const ZuArray<int, int>& ringEnds, int type,
                         ItemIdArray& out, int touch, int useDisplay)
{
    // Touch and display together give flags 3. The scale of 0 leaves the scale filter off, and the
    // boundary bit is not set, so without touch an element on the ring is refused.
    return FindInAreaEx(area, ringEnds, type, out, (useDisplay ? 2 : 0) + (touch ? 1 : 0), 0);
}

int QemLayer::FindInPolygon(const FPointArray& area, int type, ItemIdArray& out, int touch, int useDisplay)
{
    return FindInArea(area, ZuArray<int, int>(), type, out, touch, useDisplay);
}

int QemLayer::FindInPolygon(const std::vector<_FPOINT>& area, int type, ItemIdArray& out, int touch,
                            int useDisplay)
{
    FPointArray points;
    points.SetSize(static_cast<int>(area.size()));
    std::copy(area.begin(), area.end(), points.begin());
    return FindInPolygon(points, type, out, touch, useDisplay);
}

// Clears `out` first, unlike the area searches. An arc belongs to a block by its bounding box, so
// one that spans several blocks, or whose box touches a shared edge, is reported for each of them.
int QemLayer::GetArcsInBlock(int32_t column, int32_t row, int32_t n, std::vector<int32_t>& out,
                             int onlyFlagged)
{
    out.clear();
    FRect block(-1e30, -1e30, 1e30, 1e30);
    if (n > 1) {
        FRect e;
        GetExtent(e);
        // With n = 4 and an extent from 0 to 100, index 1 gives 25 to 50. Index -1 gives the open
        // strip below 0 and index 4 the one above 100, so arcs beyond the extent can still be
        // reached.
        auto span = [n](int32_t i, double lo, double hi, double& from, double& to) {
            const double w = hi - lo;
            if (i < 0) {
                from = -1e30;
                to = lo;
            } else if (i >= n) {
                from = hi;
                to = 1e30;
            } else {
                from = lo + i * w / n;
                to = lo + (i + 1) * w / n;
            }
        };
        span(column, e.x0, e.x1, block.x0, block.x1);
        span(row, e.y0, e.y1, block.y0, block.y1);
    }
    for (int32_t i = 1; i <= arcs_.used; ++i) {
        if (!arcs_.IsLive(i)) continue;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
        if (onlyFlagged && !(a.Flag & kElmSelected)) continue;
        // For n of 1 or less there is no division, and the live arcs are taken whatever their
        // position.
        if (n > 1 && BoxOutside(a.Extent, block)) continue;
        out.push_back(i);
    }
    return static_cast<int>(out.size());
}
