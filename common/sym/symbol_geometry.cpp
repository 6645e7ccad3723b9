/*
 * Measures lines, moves positions along them, finds directions and corner bisectors, places and
 * turns points, and makes copies and parallels of lines. Both public walks run through Walk and
 * differ only in how they read a distance of -1. A walk updates the coordinates and Segment of a
 * LinePosition together, and the direction functions then use Segment to choose the segment, so
 * callers must keep the two in step. No state is kept between calls; copies and parallels put
 * their points into the destination line.
 */
#include "common/sym/symbol_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/core/zu_array.h"
#include "util/gfx/zu_geom.h"
#include "util/gfx/zu_offset.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The mean of two directions along the shorter arc between them, in
// [0, 2 pi): 0.1 and 6.2 give 0.0084, not the plain 3.15.
double MeanDirection(double a, double b)
{
    // The remainder brings the difference into -pi to pi: 6.2 - 0.1 = 6.1 becomes -0.183, half of
    // that is -0.092, and 0.1 - 0.092 gives 0.008.
    double m = a + std::remainder(b - a, kTwoPi) / 2;
    m = std::fmod(m, kTwoPi);
    return m < 0 ? m + kTwoPi : m;
}

int Walk(const ShapeLine& line, LinePosition& pos, double d, bool marker, _FPOINT* passed, int32_t capacity,
         int32_t* passedCount)
{
    const int32_t n = line.PointCount;
    if (d == 0) {
        if (passedCount) *passedCount = 0;
        return 1;
    }
    if (n <= 0 || !std::isfinite(d)) return 0;
    const _FPOINT* p = ShapeLineData(line);
    pos.Segment = std::clamp(pos.Segment, 0, n - 1);
    if (marker && d == -1) {
        if (pos.Segment + 1 < n) ++pos.Segment;
        pos.x = p[pos.Segment].x, pos.y = p[pos.Segment].y;
        return 1;
    }
    int32_t k = 0;
    // Points beyond the capacity are dropped silently, and k counts the stored ones, so a walk
    // over three points with room for two reports 2.
    const auto add = [&](double x, double y) {
        if (passed && k < capacity) passed[k++] = _FPOINT(x, y, 0);
    };
    add(pos.x, pos.y);
    const auto endInside = [&] {
        add(pos.x, pos.y);
        if (passedCount) *passedCount = k;
        return 1;
    };
    const auto moveTowards = [&](const _FPOINT& v, double t) {
        pos.x += (v.x - pos.x) * t, pos.y += (v.y - pos.y) * t;
    };
    if (d > 0) {
        if (pos.Segment >= n - 1) {
            pos.x = p[n - 1].x, pos.y = p[n - 1].y;
            if (passedCount) *passedCount = k;
            return 0;
        }
        const _FPOINT& next = p[pos.Segment + 1];
        const double c = PointDistanceXY(pos.x, pos.y, next.x, next.y);
        // The first leg runs from the position itself. A tie ends it on the vertex with Segment
        // unchanged: on (0, 0), (2, 0), (2, 5), a distance of 2 from the start gives (2, 0) in
        // segment 0. The min stops a distance within the tolerance from overshooting, and the test
        // of c avoids dividing by 0.
        if (CompareLength(d, c) <= 0) {
            moveTowards(next, c > 0 ? std::min(d / c, 1.0) : 1.0);
            return endInside();
        }
        add(next.x, next.y);
        d -= c;
        for (int32_t i = pos.Segment + 1; i <= n - 2; ++i) {
            const double e = PointDistance2D(p[i], p[i + 1]);
            // Here a tie passes the vertex, and the walk ends at the start of the following
            // segment. With vertices at x 0, 2, 5 and 9, walking 5 from 0 leaves 3 after the first
            // leg, then 0, and stops at 5 with Segment 2.
            if (CompareLength(d, e) < 0) {
                pos.x = p[i].x + (p[i + 1].x - p[i].x) * d / e;
                pos.y = p[i].y + (p[i + 1].y - p[i].y) * d / e;
                pos.Segment = i;
                return endInside();
            }
            add(p[i + 1].x, p[i + 1].y);
            d -= e;
        }
        pos.x = p[n - 1].x, pos.y = p[n - 1].y, pos.Segment = n - 1;
    } else {
        d = -d;
        // Going back, the first leg ends at the start of the position's own segment. From (2, 5)
        // with Segment 2 that is the point itself, so c is 0; a distance of 6 then uses up the
        // segment of 5 and goes 1 into the one of 2, giving (1, 0) in segment 0.
        const _FPOINT& back = p[pos.Segment];
        const double c = PointDistanceXY(pos.x, pos.y, back.x, back.y);
        if (CompareLength(d, c) <= 0) {
            moveTowards(back, c > 0 ? std::min(d / c, 1.0) : 1.0);
            return endInside();
        }
        add(back.x, back.y);
        d -= c;
        for (int32_t i = pos.Segment; i >= 1; --i) {
            const double e = PointDistance2D(p[i - 1], p[i]);
            if (CompareLength(d, e) < 0) {
                pos.x = p[i].x + (p[i - 1].x - p[i].x) * d / e;
                pos.y = p[i].y + (p[i - 1].y - p[i].y) * d / e;
                pos.Segment = i - 1;
                return endInside();
            }
            add(p[i - 1].x, p[i - 1].y);
            d -= e;
        }
        pos.x = p[0].x, pos.y = p[0].y, pos.Segment = 0;
    }
    if (passedCount) *passedCount = k;
    // The rest is what the subtractions left: a walk of exactly the line's
    // length ends with a rounding crumb, not with 0.
    return CompareLength(d, 0) == 0 ? 1 : 0;
}

// Whether the offset d (finite, not negative) is at most kMaxOffsetSteps
// half mean segments of the line. A mean of the larger coordinate steps,
// which no segment exceeds in length, settles most lines without a square
// root; the rest are measured.
bool OffsetWithinSteps(const ShapeLine& line, double d)
{
    const int32_t n = line.PointCount;
    if (n < 2) return false;
    const _FPOINT* p = ShapeLineData(line);
    double low = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        low += std::max(std::fabs(p[i + 1].x - p[i].x), std::fabs(p[i + 1].y - p[i].y));
    const double lowMean = low / (n - 1);
    // The low mean cannot exceed the true mean, so passing here with half the limit settles it.
    // For a segment from (0, 0) to (3, 4) it is 4: an offset of 12500 gives 6250 steps, over 5000,
    // and goes on to the measured mean of 5, where it makes 5000 steps and is accepted.
    if (lowMean > 0 && std::isfinite(lowMean) && d / (lowMean / 2) <= kMaxOffsetSteps / 2) return true;
    const double mean = PolylineLength(line) / (n - 1);
    return mean > 0 && d / (mean / 2) <= kMaxOffsetSteps;
}

}  // namespace

double PointDistance2D(const _FPOINT& a, const _FPOINT& b) { return PointDistanceXY(a.x, a.y, b.x, b.y); }

double PolylineLength(const ShapeLine& line) { return PointListLength(line.PointCount, ShapeLineData(line)); }

double PointListLength(int32_t n, const _FPOINT* points)
{
    double len = 0;
    for (int32_t i = 0; i + 1 < n; ++i) len += PointDistance2D(points[i], points[i + 1]);
    return len;
}

double DirectionAngle(const _FPOINT& a, const _FPOINT& b) { return DirectionAngleXY(a.x, a.y, b.x, b.y); }

double DirectionAngleXY(double ax, double ay, double bx, double by)
{
    return ZuGeom::Angle2Pi(ax - bx, ay - by);
}

_FPOINT PointTowards(const _FPOINT& from, const _FPOINT& to, double d)
{
    const double len = PointDistance2D(from, to);
    if (len == 0) return _FPOINT(from.x, from.y, 0);
    return _FPOINT(from.x + (to.x - from.x) * d / len, from.y + (to.y - from.y) * d / len, 0);
}

void StrokeEnds(const _FPOINT& anchor, double angle, double length, double pos, double sx, double sy,
                _FPOINT& first, _FPOINT& second)
{
    const double c = std::cos(angle), s = std::sin(angle);
    first = _FPOINT(anchor.x - pos * c * sx, anchor.y - pos * s * sy, 0);
    second = _FPOINT(anchor.x + (length - pos) * c * sx, anchor.y + (length - pos) * s * sy, 0);
}

_FPOINT PlacePoint(double x, double y, const _FPOINT& anchor, double angle, double sx, double sy)
{
    const double r = std::hypot(x, y);
    const double a = std::atan2(y, x) + angle;
    // The scale is applied after the turn, along the map axes and not the local ones: (1, 1)
    // turned by pi / 2 is (-1, 1), and scales 2 and 3 at (10, 20) make it (8, 23).
    return _FPOINT(anchor.x + std::cos(a) * r * sx, anchor.y + std::sin(a) * r * sy, 0);
}

_FPOINT RotateAbout(const _FPOINT& point, const _FPOINT& centre, double angle)
{
    if (point.x == centre.x && point.y == centre.y) return point;
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = point.x - centre.x, dy = point.y - centre.y;
    return _FPOINT(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, point.z);
}

int WalkLine(const ShapeLine& line, LinePosition& position, double d, _FPOINT* passed, int32_t capacity,
             int32_t* passedCount)
{
    return Walk(line, position, d, true, passed, capacity, passedCount);
}

int WalkLength(const ShapeLine& line, LinePosition& position, double d, _FPOINT* passed, int32_t capacity,
               int32_t* passedCount)
{
    return Walk(line, position, d, false, passed, capacity, passedCount);
}

int32_t PointAtDistance(_FPOINT& out, const _FPOINT* points, int32_t n, double d, bool fromEnd)
{
    if (!points || n < 1) return -1;
    if (!fromEnd) {
        if (d <= 0) {
            out = points[0];
            return 0;
        }
        for (int32_t i = 0; i + 1 < n; ++i) {
            const double len = PointDistance2D(points[i], points[i + 1]);
            // Comparisons are exact here, without the tolerance of Walk. When d equals len the
            // search moves on and finds the vertex at distance 0 of the next segment, if there is
            // one.
            if (d < len) {
                out = PointTowards(points[i], points[i + 1], d);
                return i + 1;
            }
            d -= len;
        }
        out = points[n - 1];
        return n - 1;
    }
    if (d <= 0) {
        out = points[n - 1];
        return std::max(0, n - 2);
    }
    for (int32_t i = n - 1; i >= 1; --i) {
        const double len = PointDistance2D(points[i], points[i - 1]);
        if (d < len) {
            out = PointTowards(points[i], points[i - 1], d);
            return i - 1;
        }
        d -= len;
    }
    out = points[0];
    return 0;
}

double LineDirectionAt(const ShapeLine& line, const LinePosition& position)
{
    return LineDirectionAhead(line, position, nullptr);
}

double LineDirectionAhead(const ShapeLine& line, const LinePosition& position, double* toVertex)
{
    const int32_t n = line.PointCount;
    if (n < 2) {
        if (toVertex) *toVertex = 0;
        return 0;
    }
    const _FPOINT* p = ShapeLineData(line);
    const int32_t k = std::clamp(position.Segment, 0, n - 2);
    const double c = DirectionAngle(p[k + 1], p[k]);
    if (toVertex) *toVertex = PointDistanceXY(position.x, position.y, p[k + 1].x, p[k + 1].y);
    // A walk may leave a vertex as the end of one segment or as the start of the next; this test
    // and the one below give the same mean for both. They need exact equality, so a point a
    // rounding away gets the plain segment direction.
    if (position.x == p[k].x && position.y == p[k].y && k > 0)
        return MeanDirection(DirectionAngle(p[k], p[k - 1]), c);
    if (position.x == p[k + 1].x && position.y == p[k + 1].y && k + 2 < n)
        return MeanDirection(c, DirectionAngle(p[k + 2], p[k + 1]));
    return c;
}

double VertexBisector(const ShapeLine& line, const LinePosition& position)
{
    const int32_t n = line.PointCount;
    if (n < 2) return 0;
    const _FPOINT* p = ShapeLineData(line);
    const int32_t k = std::clamp(position.Segment, 0, n - 1);
    const bool closed = n > 3 && p[0].x == p[n - 1].x && p[0].y == p[n - 1].y;
    int32_t ip = k - 1, iv = k, in = k + 1;
    // The repeated end point is skipped: with five points, vertices 0 and 4 are the same corner,
    // lying between 3 and 1.
    if (closed && (k == 0 || k == n - 1)) ip = n - 2, iv = 0, in = 1;
    double right = 0;
    if (ip < 0) {
        right = DirectionAngle(p[1], p[0]) - std::numbers::pi / 2;
    } else if (in >= n) {
        right = DirectionAngle(p[n - 1], p[n - 2]) - std::numbers::pi / 2;
    } else {
        double a = DirectionAngle(p[ip], p[iv]), b = DirectionAngle(p[in], p[iv]);
        if (a > b) std::swap(a, b);
        const double d = b - a;
        // a and b point from the corner to its neighbours. A gap above pi already has its middle
        // outside the corner; otherwise the middle is inside and pi turns it round. For neighbours
        // at pi / 2 and pi the middle is 0.75 pi, giving 1.75 pi.
        right = d > std::numbers::pi ? d / 2 + a : d / 2 + a + std::numbers::pi;
    }
    while (right >= kTwoPi) right -= kTwoPi;
    while (right < 0) right += kTwoPi;
    return right;
}

void CopyPolyline(ShapeLine& destination, const ShapeLine& source)
{
    if (&destination == &source) {
        ShapeLineBounds(destination, 1.0);
        return;
    }
    // The destination's heap array is kept when it fits the source exactly.
    _FPOINT* heap = destination.HeapPoints;
    const int32_t count = destination.PointCount;
    destination = source;
    // The record assignment also copied the source's pointer and count. Putting the destination's
    // own back keeps the two lines from sharing an array and lets ShapeLineAssign see the storage
    // it really holds.
    destination.HeapPoints = heap;
    destination.PointCount = count;
    ShapeLineAssign(destination, ShapeLineData(source), source.PointCount);
    ShapeLineBounds(destination, 1.0);
}

void OffsetLine(ShapeLine& destination, const ShapeLine& source, double d, int32_t dir)
{
    if (dir == 3) d = -d;
    // The offset goes in steps of about half the mean segment; a distance
    // of many thousands of them (a damaged LEN) would run for minutes and
    // lie nowhere near the line: no working line.
    const bool bounded = std::isfinite(d) && OffsetWithinSteps(source, std::fabs(d));
    ZuArray<_FPOINT> result;
    const int n = bounded ? OffsetPolyline(ShapeLineData(source), source.PointCount, d, d, result, 0) : 0;
    // Freed after the parallel is finished in its own array, so destination may be the same line
    // as source. A failed offset leaves it empty.
    ShapeLineFree(destination);
    destination.PointCount = 0;
    if (n <= 0) return;
    _FPOINT* out = ShapeLinePoints(destination, n);
    if (!out) return;
    for (int i = 0; i < n; ++i) out[i] = _FPOINT(result[i].x, result[i].y, 0);
}
