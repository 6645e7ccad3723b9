/*
 * Answers questions about one map element by fetching its view from the owning layer and working
 * out the value asked for. Reported positions take one path: the stored point goes through
 * OutputPoint for the paper conversion, PointX and PointY then swap axes for a plane rectangular
 * frame, and Coordinate picks the axis. ElementPos and ArcInfo turn numeric codes into calls of
 * the smaller routines. Directions leave that path and work on stored coordinates scaled by the
 * frame's metres per unit. Nothing is kept between calls.
 */
#include "engine/db/calc/field_calc_geom.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/coord_info.h"
#include "util/gfx/zu_geom.h"

namespace FieldCalcGeom {

namespace {

constexpr double kDegreesPerRadian = 180 / 3.141592653589793;

double Coordinate(QemDbOwnerLayer* layer, const _FPOINT& p, int coordinate)
{
    switch (coordinate) {
        case 0:
            return PointX(layer, p);
        case 1:
            return PointY(layer, p);
        case 2:
            return PointZ(layer, p);
        default:
            return 0;
    }
}

bool PlaneRect(QemDbOwnerLayer* layer)
{
    const CoordInfo* frame = layer ? layer->GetOwnerFrame() : nullptr;
    return frame && frame->IsCoordType(CoordInfo::kPlane);
}

// The start point of the polygon's first boundary arc.
bool PolStart(QemDbOwnerLayer* layer, int32_t pol, _FPOINT* out)
{
    QemDbPolView p;
    if (!layer || !layer->GetPolOf(pol, &p) || p.boundaryCount < 1) return false;
    // A boundary entry is a signed arc id: -7 means that arc 7 is walked backwards, so its last
    // point is the start.
    const int32_t a = p.boundary[0];
    const int32_t id = a < 0 ? -a : a;
    QemDbArcView arc;
    // An entry of 0 or one past the layer's arc count is refused before the arc is fetched. *out
    // is written only on success.
    if (id < 1 || id > layer->GetElmCount(1, 1) || !layer->GetArcOf(id, &arc) || arc.count < 1) return false;
    *out = a > 0 ? arc.points[0] : arc.points[arc.count - 1];
    return true;
}

}  // namespace

_FPOINT OutputPoint(QemDbOwnerLayer* layer, const _FPOINT& in, _FPOINT* out)
{
    _FPOINT p = in;
    const CoordInfo* frame = layer ? layer->GetOwnerFrame() : nullptr;
    if (frame && frame->IsCoordType(CoordInfo::kPaper)) frame->DataToPaper(in, p);
    // The result is built in a local point, so `out` may name the same object as `in`.
    if (out) *out = p;
    return p;
}

double PointX(QemDbOwnerLayer* layer, const _FPOINT& point)
{
    const _FPOINT p = OutputPoint(layer, point);
    // A stored point (100, 200) reports X 200 in a plane rectangular frame and X 100 in others.
    return PlaneRect(layer) ? p.y : p.x;
}

double PointY(QemDbOwnerLayer* layer, const _FPOINT& point)
{
    const _FPOINT p = OutputPoint(layer, point);
    return PlaneRect(layer) ? p.x : p.y;
}

double PointZ(QemDbOwnerLayer* layer, const _FPOINT& point) { return OutputPoint(layer, point).z; }

double ArcPointCoord(QemDbOwnerLayer* layer, int32_t arc, int coordinate, int32_t index)
{
    QemDbArcView a;
    if (!layer || !layer->GetArcOf(arc, &a) || a.count < 1) return 0;
    // ElementPos passes INT32_MAX to get the end point: with 5 points it clamps to 4. The count
    // check above must stay, as std::clamp is undefined when the upper bound is below the lower.
    return Coordinate(layer, a.points[std::clamp(index, 0, a.count - 1)], coordinate);
}

double PolStartCoord(QemDbOwnerLayer* layer, int32_t pol, int coordinate)
{
    _FPOINT p;
    return PolStart(layer, pol, &p) ? Coordinate(layer, p, coordinate) : 0;
}

int32_t PolInfo(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query)
{
    QemDbPolView p;
    if (type != 3 || !layer || !layer->GetPolOf(id, &p)) return 0;
    switch (query) {
        case 0:
            // Only a polygon bounded by a single arc has an answer; the sign, which tells the
            // arc's direction, is dropped.
            return p.boundaryCount == 1 ? std::abs(p.boundary[0]) : 0;
        case 1:
            return p.childCount;
        case 2: {
            // A parent chain that comes back on itself (damaged data) stops
            // after as many steps as there are polygons.
            const int32_t limit = layer->GetElmCount(3, 1);
            // Each step overwrites p with its parent. A polygon without a parent is level 1, its
            // child level 2. In a loop among 4 polygons the climb ends at level 5.
            int32_t level = 1;
            while (p.parent > 0 && level <= limit && layer->GetPolOf(p.parent, &p)) ++level;
            return level;
        }
        case 3:
            return p.parent;
        default:
            return 0;
    }
}

double NodeArcId(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query)
{
    QemDbNodeView n;
    if (type != 2 || !layer || !layer->GetNodeOf(id, &n)) return 0;
    // The node's list is signed as well: with arcs {-4, 7, 9} query 0 gives 7 and query 1 gives 4.
    for (int32_t i = 0; i < n.count; ++i) {
        if (query == 0 && n.arcs[i] > 0) return n.arcs[i];
        // Converting to double before the negation keeps the lowest int32_t from overflowing.
        if (query == 1 && n.arcs[i] < 0) return -static_cast<double>(n.arcs[i]);
    }
    return 0;
}

double SegmentDegrees(QemDbOwnerLayer* layer, const _FPOINT& from, const _FPOINT& to, int range)
{
    double fx = 1, fy = 1;
    // Without a frame both factors stay 1. Where a unit has a different length along each axis,
    // raw differences would skew the angle.
    if (const CoordInfo* frame = layer ? layer->GetOwnerFrame() : nullptr) frame->GetMetresPerUnit(fx, fy);
    const double dx = (to.x - from.x) * fx, dy = (to.y - from.y) * fy;
    const double a = range == 1   ? ZuGeom::AnglePositive(dx, dy)
                     : range == 2 ? ZuGeom::LineAnglePi(dx, dy)
                                  : ZuGeom::LineAngleHalfPi(dx, dy);
    return a * kDegreesPerRadian;
}

double ArcInfo(int32_t type, int32_t id, QemDbOwnerLayer* layer, int query)
{
    QemDbArcView a;
    if (type != 1 || !layer || !layer->GetArcOf(id, &a)) return 0;
    const auto connect = [&](int32_t node) {
        QemDbNodeView n;
        return layer->GetNodeOf(node, &n) ? n.count : 0;
    };
    // An arc of fewer than two points has no direction.
    const auto first = [&](int range) {
        return a.count < 2 ? 0 : SegmentDegrees(layer, a.points[0], a.points[1], range);
    };
    // The last segment runs from the second last point to the end, so its direction points into
    // the end node, not away from it.
    const auto last = [&](int range) {
        return a.count < 2 ? 0 : SegmentDegrees(layer, a.points[a.count - 2], a.points[a.count - 1], range);
    };
    switch (query) {
        case 0:
            return a.node1;
        case 1:
            return a.node2;
        case 2:
            return connect(a.node1);
        case 3:
            return connect(a.node2);
        case 4:
            return first(0);
        case 5:
            return first(1);
        case 10:
            return first(2);
        case 6:
            return last(0);
        case 7:
            return last(1);
        case 11:
            return last(2);
        case 8:
            return a.right;
        case 9:
            return a.left;
        default:
            return 0;
    }
}

double ElementPos(int code, QemDbOwnerLayer* layer, int32_t type, int32_t id)
{
    if (!layer) return 0;
    // The codes of a group follow each other in X, Y, Z order: 19 gives 1 and 53 gives 2. For a
    // code outside the groups the value means nothing, and the function returns before using it.
    const int coordinate = code >= 18 && code <= 20   ? code - 18
                           : code >= 51 && code <= 53 ? code - 51
                                                      : code - 54;
    if (code >= 18 && code <= 20) {
        _FPOINT p;
        switch (type) {
            case 4:
                return layer->GetPntOf(id, &p) ? Coordinate(layer, p, coordinate) : 0;
            case 2: {
                QemDbNodeView n;
                return layer->GetNodeOf(id, &n) ? Coordinate(layer, *n.position, coordinate) : 0;
            }
            case 1:
                return ArcPointCoord(layer, id, coordinate, 0);
            case 3:
                return PolStartCoord(layer, id, coordinate);
            default:
                return 0;
        }
    }
    if (code >= 51 && code <= 53) return type == 1 ? ArcPointCoord(layer, id, coordinate, INT32_MAX) : 0;
    if (code != 54 && code != 55) return 0;
    if (type == 1) {
        _FPOINT cp;
        if (!layer->GetArcCPOf(id, &cp)) return 0;
        // The label point is reported without the paper conversion.
        const bool swap = PlaneRect(layer);
        // The axes are swapped by hand here because PointX and PointY would convert to paper too.
        return code == 54 ? (swap ? cp.y : cp.x) : (swap ? cp.x : cp.y);
    }
    if (type == 3) {
        QemDbPolView p;
        // A label counts only with a positive z; written as a negated test, this turns away a NaN
        // as well.
        if (!layer->GetPolOf(id, &p) || !(p.label->z > 0)) return 0;
        return Coordinate(layer, *p.label, coordinate);
    }
    return 0;
}

}  // namespace FieldCalcGeom
