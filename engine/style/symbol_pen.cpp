/*
 * Draws strokes made of a small vector symbol repeated along a polyline, and works out the corner
 * geometry they need. LayCopies is the core: it walks the segments, settles caps, joins, step and
 * phase, and hands the copies to two callbacks, which ListPatternCopies uses to record them and
 * DrawPatternAlongPolyline to paint them. For painting, PreparedSymbol parses the symbol once per
 * stroke and CopyPainter maps its points onto each copy's centre and direction. Copies that touch
 * or pass a segment's ends are held to a clip from ClipShapes, which SegmentClip sets on the
 * target, or which SegmentMask tests pixel by pixel when DirectTarget writes the surface itself.
 * The phase, a fraction of one copy, runs from segment to segment and back to the caller.
 */
#include "engine/style/symbol_pen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include <QtGui/QRegion>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_style_xml.h"
#include "engine/style/polygon_pixels.h"
#include "engine/style/style_entries.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/gdi_color.h"
#include "platform/gfx/line_pixels.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"

using namespace QemBytes;

namespace {

// Process-wide settings. Both are single independent values with nothing published through them,
// so relaxed loads and stores are enough.
std::atomic<int> gFitSegEx{0};
std::atomic<bool> gDirectPixels{true};

// The first two are values of the low four bits of a symbol segment's flags; kCircle and
// kAcrossWidth are separate bits above them.
constexpr int kPolyline = 1;
constexpr int kPolygon = 2;
constexpr uint32_t kCircle = 0x10;
constexpr uint32_t kAcrossWidth = 0x20;
constexpr int kPenNull = 5;
constexpr int kCapRound = 0, kCapSquare = 1;
constexpr int kJoinBevel = 1, kJoinMiter = 2;
// Below half a pixel a step would lay copies on top of each other without
// end; such a segment draws nothing.
constexpr double kMinStep = 0.5;
// Device coordinates beyond this are no drawing anyone can see, and would
// overflow the integer device points.
constexpr double kFar = 1 << 24;

// Copied bytewise because a double inside the symbol's data need not lie on an aligned address.
double ReadDouble(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Reads the symbol's rectangle from the four doubles at bytes 8 to 39 of its head. The validity
// check must come first, since it is what allows the reads. The corners are not put in order: a
// rectangle without positive width leads to a step below kMinStep, so LayCopies lays nothing.
bool SymbolRect(const StyleBlob* symbol, double& x0, double& y0, double& x1, double& y1)
{
    if (!symbol || !VPatIsValid(symbol->Data(), symbol->Size())) return false;
    const uint8_t* h = symbol->Data();
    x0 = ReadDouble(h + 8), y0 = ReadDouble(h + 16), x1 = ReadDouble(h + 24), y1 = ReadDouble(h + 32);
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
}

// Cuts toward zero, so -10.5 becomes -10. The clamp comes before the conversion because a double
// outside the range of int has no defined result.
int Trunc(double v) { return int(std::clamp(v, -kFar, kFar)); }

POINT Rounded(const _FPOINT& p)
{
    return POINT{RoundToInt(std::clamp(p.x, -kFar, kFar)), RoundToInt(std::clamp(p.y, -kFar, kFar))};
}

_FPOINT ToF(const POINT& p) { return _FPOINT(p.x, p.y); }

// The weight k belongs to a, not to b: k = 1 gives a and k = 0 gives b. JoinPolygon relies on this
// direction in its miter and round branches.
_FPOINT Lerp(const _FPOINT& a, const _FPOINT& b, double k)
{
    return _FPOINT(a.x * k + b.x * (1 - k), a.y * k + b.y * (1 - k));
}

// Which segment of the corner a->b->c the shape is for: In is the start of b->c, Out is the end of
// a->b.
enum class JoinAt { In, Out };

// A join's polygon: at most 20 points.
struct JoinShape {
    // The round join fills this exactly: 16 arc points, two band corners, the inner meeting point
    // and the closing point. Add does not check the bound, so more arc steps need a larger array.
    POINT points[20];
    int count = 0;
    void Set(std::initializer_list<POINT> list)
    {
        count = 0;
        for (const POINT& p : list) points[count++] = p;
    }
    void Add(const POINT& p) { points[count++] = p; }
};

// The join polygon at b (a->b->c) and its extension beyond b along a->b.
bool JoinPolygon(int kind, JoinAt at, const POINT& a, const POINT& b, const POINT& c, double half,
                 JoinShape& poly, double* extension)
{
    // The polygon is meant to be combined by xor with the segment's band. Its outline crosses the
    // band's end at b, so the part inside the band is cut away and the part beyond it is added,
    // and the two segments meet on the corner's bisector. The count is reset first because the
    // round branch only appends, and a corner that cannot be formed must leave the shape empty.
    poly.count = 0;
    _FPOINT mPlus, mMinus;
    double tPlus = 0, tMinus = 0;
    if (!OffsetCornerPoint(a, b, c, half, &mPlus, &tPlus) ||
        !OffsetCornerPoint(a, b, c, -half, &mMinus, &tMinus))
        return false;
    // The band corners of the segment the region belongs to: `right` on the
    // side of M+ (q1 or q2), `left` on the other (q0 or q3).
    POINT band[5];
    // Both corners lie at b. SegmentBand lists the start as left, right and the end as right,
    // left, hence the different indices in the two branches.
    POINT right, left;
    if (at == JoinAt::In) {
        SegmentBand(b, c, half, band);
        right = band[1], left = band[0];
    } else {
        SegmentBand(a, b, half, band);
        right = band[2], left = band[3];
    }
    // The inner side is the one whose offset lines cross within a->b. For a (0,0), b (100,0), c
    // (100,100) and half 10, M+ is (110,-10) at 1.1 and M- is (90,10) at 0.9, so the minus side is
    // the inner one.
    const bool minusInner = tMinus > 0 && tMinus < 1;
    const _FPOINT mInner = minusInner ? mMinus : mPlus, mOuter = minusInner ? mPlus : mMinus;
    const POINT innerCorner = minusInner ? left : right, outerCorner = minusInner ? right : left;
    const _FPOINT fb = ToF(b);
    _FPOINT reference;
    if (kind == kJoinBevel) {
        // The other segment's band corner on the outer side, at b.
        POINT other[5];
        POINT otherCorner;
        if (at == JoinAt::In) {
            SegmentBand(a, b, half, other);
            otherCorner = minusInner ? other[2] : other[3];
        } else {
            SegmentBand(b, c, half, other);
            otherCorner = minusInner ? other[1] : other[0];
        }
        // The middle of the bevel's edge, where this segment's share ends. In the corner above,
        // the outer corners are (100,-10) and (110,0), so mid is (105,-5) and the extension comes
        // to 5 pixels.
        const POINT mid{(outerCorner.x + otherCorner.x) / 2, (outerCorner.y + otherCorner.y) / 2};
        const POINT inner = Rounded(mInner);
        poly.Set({inner, mid, outerCorner, innerCorner, inner});
        reference = ToF(mid);
    } else if (kind == kJoinMiter) {
        // M+ and M- lie opposite each other about b unless their parameters were clamped, so M+
        // serves for the length on either side. The point is used whole up to three half-widths
        // from b: with half 10 the right-angled corner reaches 14.1, k is 2.12 and nothing is cut
        // off.
        const double reach = std::hypot(mPlus.x - fb.x, mPlus.y - fb.y);
        double k = reach > 0 ? 3 * half / reach : 2;
        const _FPOINT q0 = ToF(left), q1 = ToF(right);
        if (k >= 1) {
            poly.Set({Rounded(mPlus), Rounded(mMinus), left, right, Rounded(mPlus)});
            reference = mPlus;
        } else {
            // The point is too long. Its four outer points are drawn back toward b and the band
            // corners by the square of k: at a reach of four half-widths k is 0.75, so they keep
            // 0.5625 of the way.
            k *= k;
            const _FPOINT s1 = Lerp(mPlus, q1, k), s2 = Lerp(mPlus, fb, k), s3 = Lerp(mMinus, fb, k),
                          s4 = Lerp(mMinus, q0, k);
            poly.Set({Rounded(s1), Rounded(s2), Rounded(s3), Rounded(s4), left, right, Rounded(s1)});
            reference = s2;
        }
    } else {
        // An arc of radius half about b. Since Lerp weights its first point, k = 0 aims at the
        // outer meeting point on the bisector and later steps turn toward the band's corner. This
        // covers half the turn; the other segment's shape covers the rest.
        const _FPOINT corner = ToF(outerCorner);
        for (int k = 0; k < 16; ++k) {
            const double f = k / 16.0;
            const _FPOINT p = PointToward(fb, half, Lerp(corner, mOuter, f));
            if (k == 0) reference = p;
            poly.Add(Rounded(p));
        }
        poly.Add(outerCorner);
        poly.Add(innerCorner);
        poly.Add(Rounded(mInner));
        poly.Add(poly.points[0]);
    }
    // Measured along a->b for both In and Out. The reference lies on the bisector, so its distance
    // back along b->c is the same.
    if (extension) *extension = AlongDistanceBeyond(a, b, reference);
    return true;
}

// The caller owns the region and must delete it. When the corner cannot be formed the result is
// null and the extension 0, so the extension can be used without testing the region.
HRGN JoinRegion(int kind, JoinAt at, const POINT& a, const POINT& b, const POINT& c, double half,
                double* extension)
{
    JoinShape poly;
    if (extension) *extension = 0;
    if (!JoinPolygon(kind, at, a, b, c, half, poly, extension)) return nullptr;
    return CreatePolygonRgn(poly.points, poly.count, ALTERNATE);
}

// What one end of a segment gets.
enum class EndKind { None, Cap, Join };

// The join polygon has meaning only when kind is Join; a cap's shape is worked out later by
// ClipShapes from the segment itself.
struct SegmentEnd {
    EndKind kind = EndKind::None;
    JoinShape join;
};

// What stays the same for the whole stroke. A null visible rectangle means that copies are laid
// along the full length.
struct Layout {
    double width = 0, height = 0;  // symbol units
    double kx = 0, ky = 0;         // pixels per unit
    uint32_t mode = 0;
    int fitAlways = 0;
    const RECT* visible = nullptr;
};

// One segment as the copies see it.
struct SegmentInfo {
    int index = 0;
    POINT p0{}, p1{};
    double length = 0, cos = 1, sin = 0;
    double half = 0;
    int halfInt = 0;
    // How far the copies run on before p0 and beyond p1, in pixels; 0 for an end with neither a
    // join nor a round or square cap.
    double e0 = 0, e1 = 0;
    // alongScale is pixels per symbol unit after fitting, while the scale across is never fitted;
    // step is the length of one copy in pixels.
    double alongScale = 0, step = 0;
    SegmentEnd start, end;
    bool capsAndJoins = false;
};

// The centre parameter range (fraction of the segment) whose copies can
// reach `box` grown by `margin`; false when none can.
bool VisibleRange(const SegmentInfo& s, const RECT& box, double margin, double& u0, double& u1)
{
    const double x0 = box.left - margin, x1 = box.right + margin, y0 = box.top - margin,
                 y1 = box.bottom + margin;
    const double dx = s.p1.x - s.p0.x, dy = s.p1.y - s.p0.y;
    // The range starts unbounded rather than at 0 to 1, because caps and joins let copies lie
    // before the first point or past the last one.
    u0 = -std::numeric_limits<double>::infinity();
    u1 = std::numeric_limits<double>::infinity();
    return ClipSegmentRange(s.p0.x, s.p0.y, dx, dy, x0, y0, x1, y1, u0, u1);
}

// Lays the copies segment by segment: segment(info) once per segment that
// has copies to lay, then copy(info, t, centre, clipped) for each.
template <class OnSegment, class OnCopy>
void LayCopies(const Layout& l, const POINT* points, int count, double* phase, OnSegment onSegment,
               OnCopy onCopy)
{
    // Closed means exactly equal end points. Such a line gets a join where it starts and ends
    // instead of two caps.
    const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
    const int cap = int(l.mode & kSymbolPenCapMask);
    const bool capRegion = cap == kCapRound || cap == kCapSquare;
    const bool fitSegment = (l.mode & kSymbolPenFitSegment) != 0;
    // A phase that is not finite would spoil the start of the copies in every later segment, and
    // would go back to the caller as well.
    if (!std::isfinite(*phase)) *phase = 0;
    for (int i = 0; i + 1 < count; ++i) {
        SegmentInfo s;
        s.index = i;
        s.p0 = points[i];
        s.p1 = points[i + 1];
        // A doubled point has no direction, and its zero length would be divided by just below.
        // The phase passes it unchanged.
        if (s.p0.x == s.p1.x && s.p0.y == s.p1.y) continue;
        const double dx = double(s.p1.x) - s.p0.x, dy = double(s.p1.y) - s.p0.y;
        s.length = std::hypot(dx, dy);
        s.cos = dx / s.length;
        s.sin = dy / s.length;
        // Half the symbol's height in pixels, with one pixel more so that the clip does not shave
        // the outermost lines. A height of 10 units at one pixel a unit gives half 6 and halfInt
        // 7.
        s.half = l.height * l.ky / 2 + 1.0;
        if (!std::isfinite(s.half) || std::fabs(s.half) > kFar) continue;
        s.halfInt = RoundToInt(s.half) + 1;
        // Very wide strokes get neither caps nor joins: both ends stay None without extension, and
        // their clipped copies are held to the plain band.
        s.capsAndJoins = s.halfInt < 1000;
        if (s.capsAndJoins) {
            const int join = int((l.mode & kSymbolPenJoinMask) >> 4);
            const bool first = i == 0, last = i == count - 2;
            // The end is marked as a cap for any cap style, but only round and square ones
            // lengthen the segment. For the others AddCap adds no shape, so the band alone cuts
            // the copies.
            auto setCap = [&](SegmentEnd& end, double& e) {
                end.kind = EndKind::Cap;
                if (capRegion) e = s.half;
            };
            // Puts the neighbouring point in its place in a->b->c: before p0 for a start, after p1
            // for an end. If no corner can be formed, as when the line runs straight on, the end
            // stays None and the copies stop at the band's edge.
            auto setJoin = [&](SegmentEnd& end, JoinAt at, const POINT& other, double& e) {
                double ext = 0;
                const POINT& a = at == JoinAt::In ? other : s.p0;
                const POINT& b = at == JoinAt::In ? s.p0 : s.p1;
                const POINT& c = at == JoinAt::In ? s.p1 : other;
                if (JoinPolygon(join, at, a, b, c, s.half, end.join, &ext)) {
                    end.kind = EndKind::Join;
                    e = ext;
                }
            };
            // No joins are made in this mode, so the neighbouring points play no part.
            if (l.fitAlways) {
                setCap(s.end, s.e1);
            } else if (!closed && first) {
                setCap(s.start, s.e0);
                if (last)
                    setCap(s.end, s.e1);
                else
                    setJoin(s.end, JoinAt::Out, points[i + 2], s.e1);
            } else if (!closed && last) {
                setJoin(s.start, JoinAt::In, points[i - 1], s.e0);
                setCap(s.end, s.e1);
            } else {
                // Reached by inner segments and by all segments of a closed line. There the last
                // point repeats the first, so the neighbours across the seam are points[count - 2]
                // and points[1].
                setJoin(s.start, JoinAt::In, i == 0 ? points[count - 2] : points[i - 1], s.e0);
                setJoin(s.end, JoinAt::Out, last ? points[1] : points[i + 2], s.e1);
            }
        }
        // How many copies at their natural size cover the segment with its extensions. A symbol of
        // zero width makes this infinite, which the checks below keep away from both the fitting
        // and the phase.
        const double ratio = (s.length + s.e0 + s.e1) / (l.width * l.kx);
        const bool fitted = l.fitAlways || (fitSegment && ratio > 0.75);
        s.alongScale = l.kx;
        if (fitted && std::isfinite(ratio) && ratio > 0) {
            // Rounds to the nearest whole number of copies, at least one, and stretches or
            // squeezes them to fill the length. For 95 pixels and copies of 10, the ratio is 9.5,
            // n is 10 and the step becomes 9.5.
            const double n = ratio > 1 ? std::trunc(ratio + 0.5) : 1;
            s.alongScale = l.kx * ratio / n;
        }
        s.step = l.width * s.alongScale;
        *phase = std::fmod(*phase, 1.0);
        if (std::isfinite(s.step) && s.step >= kMinStep) {
            // The phase is the share of a copy already used up, so the first copy starts that much
            // before the extended start: phase 0.25 with a step of 8 and no extension gives t =
            // -2.
            double t = -(*phase) * s.step - s.e0;
            const double end = s.length + s.e1;
            double last = end;
            if (l.visible) {
                double u0, u1;
                // Wide enough that neither the half step between a copy's start and centre, nor
                // the stroke's width, nor the step rounding below can drop a copy that still
                // shows.
                const double margin = s.step + 2 * std::fabs(s.half) + 32;
                if (!VisibleRange(s, *l.visible, margin, u0, u1)) {
                    last = t - 1;  // nothing visible
                } else {
                    // VisibleRange speaks of copy centres as fractions of the segment, while t is
                    // a copy's start in pixels, half a step earlier.
                    const double lo = u0 * s.length - s.step / 2, hi = u1 * s.length - s.step / 2;
                    // Skips whole steps only, so the copies stay where they would be without a
                    // visible area. From t = -2 with step 8 and lo = 31, five steps are skipped
                    // and t becomes 38.
                    if (lo > t) t += std::ceil((lo - t) / s.step) * s.step;
                    last = std::min(end, hi + s.step);
                }
            }
            bool announced = false;
            // A copy that would start within a hair of the end is a rounding
            // left-over of n copies that fill the segment exactly.
            const double stop = std::min(end - 1e-7, last);
            // Each start is computed from t0 rather than added up, so rounding errors do not grow
            // along a line of many copies.
            const double t0 = t;
            for (int k = 1; t < stop; t = t0 + k++ * s.step) {
                // Announced only once there is a copy, so no clip work is started for segments off
                // screen.
                if (!announced) {
                    onSegment(s);
                    announced = true;
                }
                const double at = (t + s.step / 2) / s.length;
                const _FPOINT centre(s.p0.x + dx * at, s.p0.y + dy * at);
                // Only a copy strictly inside the segment goes unclipped. With length 95 and step
                // 9.5, the copies at 0 and 85.5 are clipped and the eight between them are not.
                const bool clipped = !(t > 0 && t < s.length - s.step);
                onCopy(s, t, centre, clipped);
            }
        }
        // A fitted segment ends on a whole copy and leaves the phase alone; otherwise the fraction
        // left over carries on, a ratio of 9.5 moving phase 0 to 0.5. This happens even when
        // nothing was laid, so the pattern does not depend on the view.
        if (!fitted && std::isfinite(ratio)) *phase = std::fmod(*phase + ratio, 1.0);
    }
}

}  // namespace

// ---------------------------------------------------------------- geometry

void SegmentBand(const POINT& a, const POINT& b, double half, POINT out[5])
{
    // Corners run start left, start right, end right, end left, then the first again; right is the
    // side (uy, -ux) that OffsetCornerPoint calls positive. JoinPolygon and ClipShapes pick
    // corners by index, so this order is fixed.
    const _FPOINT u = UnitDirection(a, b);
    const double nx = -u.y, ny = u.x;
    auto corner = [&](const POINT& p, double side) {
        const double ox = nx * half * side, oy = ny * half * side;
        // Half a pixel is added away from the line before the cut to integers. An offset of zero
        // gets no push, so a level or upright segment keeps its ends exactly at its points.
        const double px = ox > 0 ? 0.5 : ox < 0 ? -0.5 : 0, py = oy > 0 ? 0.5 : oy < 0 ? -0.5 : 0;
        return POINT{Trunc(p.x + ox + px), Trunc(p.y + oy + py)};
    };
    out[0] = corner(a, 1);
    out[1] = corner(a, -1);
    out[2] = corner(b, -1);
    out[3] = corner(b, 1);
    out[4] = out[0];
}

_FPOINT UnitDirection(const POINT& a, const POINT& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double l = std::hypot(dx, dy);
    // Coinciding points give the zero vector instead of a division by zero; OffsetCornerPoint
    // tests for it.
    if (!(l > 0)) return _FPOINT(0, 0);
    return _FPOINT(dx / l, dy / l);
}

bool IntersectLines(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4, _FPOINT* at,
                    double* t)
{
    const double ax = p2.x - p1.x, ay = p2.y - p1.y, bx = p4.x - p3.x, by = p4.y - p3.y;
    const double den = ax * by - ay * bx;
    // Written as a negated comparison so that a NaN is refused along with parallel lines.
    if (!(std::fabs(den) > 1e-10)) return false;
    double s = ((p3.x - p1.x) * by - (p3.y - p1.y) * bx) / den;
    if (!std::isfinite(s)) return false;
    // The parameter counts lengths of p1->p2 from p1. Far outside the segment, a caller that gives
    // no t gets a refusal; one that does gets a clamped parameter. With s = 9 the point is then
    // five lengths along the first line, not the true crossing. This keeps the corners of nearly
    // reversed lines within bounds.
    if (s < -4 || s > 5) {
        if (!t) return false;
        s = std::clamp(s, -4.0, 5.0);
    }
    if (t) *t = s;
    if (at) *at = _FPOINT(p1.x + ax * s, p1.y + ay * s);
    return true;
}

// Moves both segments sideways by d and intersects them. The parameter is always requested from
// IntersectLines, even if the caller wants none, so a sharp corner gives a limited point instead
// of a failure. It fails for straight or exactly reversed lines and for doubled points.
bool OffsetCornerPoint(const POINT& a, const POINT& b, const POINT& c, double d, _FPOINT* at, double* t)
{
    const _FPOINT u = UnitDirection(a, b), v = UnitDirection(b, c);
    if ((u.x == 0 && u.y == 0) || (v.x == 0 && v.y == 0)) return false;
    // Positive distances on the side (uy, -ux).
    const _FPOINT su(u.y * d, -u.x * d), sv(v.y * d, -v.x * d);
    double param = 0;
    if (!IntersectLines(_FPOINT(a.x + su.x, a.y + su.y), _FPOINT(b.x + su.x, b.y + su.y),
                        _FPOINT(b.x + sv.x, b.y + sv.y), _FPOINT(c.x + sv.x, c.y + sv.y), at, &param))
        return false;
    if (t) *t = param;
    return true;
}

// The length of p - b projected on the direction a->b, without its sign: a point before b gives
// the same value as one equally far beyond it.
double AlongDistanceBeyond(const POINT& a, const POINT& b, const _FPOINT& p)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double l = std::hypot(dx, dy);
    if (!(l > 0)) return 0;
    return std::fabs(dx * (p.x - b.x) + dy * (p.y - b.y)) / l;
}

// Only the direction of p counts; the result lies at distance r from a however near p is. If p
// coincides with a there is no direction, and a itself comes back.
_FPOINT PointToward(const _FPOINT& a, double r, const _FPOINT& p)
{
    const double dx = p.x - a.x, dy = p.y - a.y;
    const double l = std::hypot(dx, dy);
    if (!(l > 0)) return a;
    return _FPOINT(a.x + dx * r / l, a.y + dy * r / l);
}

void CircleFromTwoPoints(const _FPOINT& centre, const _FPOINT& rim, int* left, int* top, int* width,
                         int* height, std::vector<POINT>* outline)
{
    // The radius is rounded to whole pixels first, so box and outline agree. Centre (50,50) and
    // rim (53,54) give r = 5, a box from (45,45) of 10 by 10, and an outline of 16 sides. Each
    // output pointer may be null.
    const int r = Trunc(std::hypot(rim.x - centre.x, rim.y - centre.y) + 0.5);
    if (left) *left = Trunc(centre.x - r);
    if (top) *top = Trunc(centre.y - r);
    if (width) *width = 2 * r;
    if (height) *height = 2 * r;
    if (!outline) return;
    outline->clear();
    const int n = std::clamp(r, 16, 180);
    // Runs to n inclusive, so the last point comes back round to the first.
    for (int k = 0; k <= n; ++k) {
        const double a = 2 * M_PI * k / n;
        outline->push_back(POINT{Trunc(centre.x + r * std::cos(a)), Trunc(centre.y + r * std::sin(a))});
    }
}

// JoinPolygon treats any kind other than bevel and miter as round, hence the 0. Like the five
// functions below, it returns a region that the caller deletes, or null.
HRGN RoundJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(0, JoinAt::In, a, b, c, half, extension);
}
HRGN RoundJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(0, JoinAt::Out, a, b, c, half, extension);
}
HRGN BevelJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(kJoinBevel, JoinAt::In, a, b, c, half, extension);
}
HRGN BevelJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(kJoinBevel, JoinAt::Out, a, b, c, half, extension);
}
HRGN MiterJoinRegionIn(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(kJoinMiter, JoinAt::In, a, b, c, half, extension);
}
HRGN MiterJoinRegionOut(const POINT& a, const POINT& b, const POINT& c, double half, double* extension)
{
    return JoinRegion(kJoinMiter, JoinAt::Out, a, b, c, half, extension);
}

// ---------------------------------------------------------------- copies

void SetSymbolPenDirectPixels(bool on) { gDirectPixels.store(on, std::memory_order_relaxed); }

// A stroke reads the value once at its start, so a change affects later strokes only, and among
// those only strokes whose mode has kSymbolPenFitSegment.
void SetSymbolPenFitSegEx(int value) { gFitSegEx.store(value, std::memory_order_relaxed); }
int SymbolPenFitSegEx() { return gFitSegEx.load(std::memory_order_relaxed); }

// Lays the copies with the same LayCopies as the drawing does, so the list matches what would be
// drawn with the same arguments and setting. Unlike the drawing it needs a phase and a positive
// dpi. The list is emptied even when the arguments are refused.
void ListPatternCopies(double width, double height, const POINT* points, int count, double alongFactor,
                       double acrossFactor, int dpi, double* phase, uint32_t mode, int fitSegEx,
                       std::vector<PatternCopy>& out, const RECT* visible)
{
    out.clear();
    if (!points || count < 2 || !phase || !(alongFactor > 0) || !(acrossFactor > 0) || dpi < 1) return;
    Layout l;
    l.width = width;
    l.height = height;
    // Pixels per symbol unit: at factor 1 a unit is a millimetre, so 254 dpi gives 10 pixels a
    // unit and factor 0.1 brings that down to one.
    l.kx = dpi / 25.4 * alongFactor;
    l.ky = dpi / 25.4 * acrossFactor;
    l.mode = mode;
    l.fitAlways = (mode & kSymbolPenFitSegment) ? fitSegEx : 0;
    l.visible = visible;
    LayCopies(
        l, points, count, phase, [](const SegmentInfo&) {},
        [&](const SegmentInfo& s, double t, const _FPOINT& centre, bool clipped) {
            PatternCopy c;
            c.segment = s.index;
            c.t = t;
            c.step = s.step;
            c.centre = centre;
            c.clipped = clipped;
            out.push_back(c);
        });
}

namespace {

// The shapes of one segment's clip, in the order they combine: its band,
// caps added (or), joins cut (xor). Only what lies in `box` (when given)
// needs to be right: a polygon reaching outside it is cut to it, so that a
// segment far longer than the view costs no more than one across it.
class ClipShapes {
public:
    struct Shape {
        bool ellipse = false;
        bool xorWith = false;  // else or (the first: the base)
        int fillMode = ALTERNATE;
        // An index into the shared point list rather than a pointer, because the list may move
        // while later shapes are added.
        int first = 0, count = 0;  // points; none: an empty region
        RECT bounds{};             // the ellipse's box
    };

    ClipShapes(int cap, const RECT* visible) : cap_(cap)
    {
        if (visible) {
            box_ =
                FRect(visible->left - 4.0, visible->top - 4.0, visible->right + 4.0, visible->bottom + 4.0);
            boxed_ = true;
        }
    }

    // The order matters to SegmentRegion and SegmentMask, which combine the shapes one after
    // another: the band is the base, caps widen it, and joins come last because xor must act on
    // the finished area. Each call replaces the shapes of the segment before.
    void Make(const SegmentInfo& s)
    {
        shapes_.clear();
        points_.clear();
        POINT band[5];
        SegmentBand(s.p0, s.p1, s.half, band);
        AddPolygon(band, 5, ALTERNATE, false);
        if (s.start.kind == EndKind::Cap) AddCap(s, s.p0, band[0], band[1], -1, true);
        if (s.end.kind == EndKind::Cap) AddCap(s, s.p1, band[2], band[3], 1, false);
        if (s.start.kind == EndKind::Join)
            AddPolygon(s.start.join.points, s.start.join.count, ALTERNATE, true);
        if (s.end.kind == EndKind::Join) AddPolygon(s.end.join.points, s.end.join.count, ALTERNATE, true);
    }

    const std::vector<Shape>& Shapes() const { return shapes_; }
    const POINT* Points(const Shape& shape) const { return points_.data() + shape.first; }

private:
    void AddCap(const SegmentInfo& s, const POINT& p, const POINT& c0, const POINT& c1, double dir,
                bool atStart)
    {
        if (cap_ == kCapRound) {
            Shape e;
            e.ellipse = true;
            e.bounds = atStart
                           ? RECT{p.x - s.halfInt, p.y - s.halfInt, p.x + s.halfInt + 1, p.y + s.halfInt + 1}
                           : RECT{Trunc(p.x - s.half), Trunc(p.y - s.half), p.x + s.halfInt + 1,
                                  p.y + s.halfInt + 1};
            shapes_.push_back(e);
        } else if (cap_ == kCapSquare) {
            // The vector from the band's end out to the cap's far side; dir is -1 at the start and
            // 1 at the end. With half 6, a level segment ending at x = 100 gets a square reaching
            // to 106.
            const double ux = s.cos * s.half * dir, uy = s.sin * s.half * dir;
            const POINT poly[5] = {c0, c1, POINT{Trunc(c1.x + ux), Trunc(c1.y + uy)},
                                   POINT{Trunc(c0.x + ux), Trunc(c0.y + uy)}, c0};
            AddPolygon(poly, 5, WINDING, false);
        }
    }

    void AddPolygon(const POINT* points, int count, int fillMode, bool xorWith)
    {
        Shape shape;
        shape.xorWith = xorWith;
        shape.fillMode = fillMode;
        shape.first = int(points_.size());
        bool inside = !boxed_ || count < 3;
        if (!inside) {
            inside = true;
            for (int i = 0; i < count && inside; ++i)
                inside = points[i].x >= box_.x0 && points[i].x <= box_.x1 && points[i].y >= box_.y0 &&
                         points[i].y <= box_.y1;
        }
        if (inside) {
            points_.insert(points_.end(), points, points + count);
        } else {
            cutIn_.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) cutIn_[size_t(i)] = ToF(points[i]);
            ZuArray<_FPOINT> cut;
            // A polygon wholly outside the box comes back with fewer than three points and adds
            // none.
            if (ZuGeom::ClipPolygon(cutIn_.data(), count, box_, cut) >= 3)
                for (int i = 0; i < cut.GetSize(); ++i) points_.push_back(Rounded(cut[i]));
        }
        shape.count = int(points_.size()) - shape.first;
        // Pushed even without points: the first shape is taken as the base, so a missing band
        // would let a cap or join take its place.
        shapes_.push_back(shape);
    }

    int cap_;
    FRect box_;
    bool boxed_ = false;
    std::vector<Shape> shapes_;
    std::vector<POINT> points_;
    std::vector<_FPOINT> cutIn_;
};

// A clip shape as a region (null when there is none).
HRGN ShapeRegion(const ClipShapes& shapes, const ClipShapes::Shape& shape)
{
    if (shape.ellipse)
        return CreateEllipticRgn(shape.bounds.left, shape.bounds.top, shape.bounds.right,
                                 shape.bounds.bottom);
    // An empty region rather than null, so that an empty band still serves as a base to combine
    // with.
    if (shape.count == 0) return CreateRectRgn(0, 0, 0, 0);
    return CreatePolygonRgn(shapes.Points(shape), shape.count, shape.fillMode);
}

// The region of one segment's clip, inside the caller's clip (when there is
// one); null when the band makes none.
HRGN SegmentRegion(const ClipShapes& shapes, HRGN saved)
{
    HRGN region = nullptr;
    for (const ClipShapes::Shape& shape : shapes.Shapes()) {
        HRGN piece = ShapeRegion(shapes, shape);
        // The first piece becomes the result itself and is not deleted; later pieces are combined
        // into it and freed. Ownership of the result passes to the caller.
        if (!region) {
            region = piece;
            if (!region) return nullptr;
            continue;
        }
        if (!piece) continue;
        CombineRgn(region, region, piece, shape.xorWith ? RGN_XOR : RGN_OR);
        DeleteObject(piece);
    }
    if (region && saved) CombineRgn(region, region, saved, RGN_AND);
    return region;
}

// The clip of one segment's clipped copies: its band with caps added and
// joins cut (xor), inside the caller's clip; made when the first clipped
// copy needs it.
class SegmentClip {
public:
    SegmentClip(ZuGdi* gdi, CDC* dc, int cap, bool noClip, const RECT* visible)
        : gdi_(gdi), dc_(dc), noClip_(noClip), shapes_(cap, visible)
    {
        if (noClip_) return;
        if (gdi_) {
            if (Gdiplus::Graphics* g = gdi_->GetGraphics()) {
                // An infinite region means that the drawing object has no clip, and End then
                // resets the clip instead of setting one back.
                g->GetClip(&savedPlus_);
                plusClipped_ = !savedPlus_.IsInfinite();
            }
        } else {
            saved_ = CreateRectRgn(0, 0, 0, 0);
            // Only a result of 1 means that there is a clip. Otherwise the handle is set to null,
            // which makes SelectClipRgn in End remove the clip again.
            if (dc_->GetClipRgn(saved_) != 1) {
                DeleteObject(saved_);
                saved_ = nullptr;
            }
        }
    }
    // Frees the regions but does not put the caller's clip back; End must have been called after
    // the last Begin.
    ~SegmentClip()
    {
        Drop();
        if (saved_) DeleteObject(saved_);
    }
    SegmentClip(const SegmentClip&) = delete;
    SegmentClip& operator=(const SegmentClip&) = delete;

    void NewSegment(const SegmentInfo& s)
    {
        Drop();
        // Points to a local of LayCopies that lives only while that segment's copies are laid, so
        // Begin must not build a region after its segment is over.
        segment_ = &s;
    }

    void Begin()
    {
        if (noClip_) return;
        if (!region_) Build();
        if (gdi_) {
            // The region here leaves out the caller's clip, since saved_ stays null with a drawing
            // object; the saved GDI+ clip is intersected in a second step. On a plain context
            // SegmentRegion has already done that.
            gdi_->SetClipRegion(region_, Gdiplus::CombineModeReplace);
            if (plusClipped_) gdi_->GetGraphics()->SetClip(&savedPlus_, Gdiplus::CombineModeIntersect);
        } else {
            dc_->SelectClipRgn(region_);
        }
    }

    void End()
    {
        if (noClip_) return;
        if (gdi_) {
            if (plusClipped_)
                gdi_->GetGraphics()->SetClip(&savedPlus_, Gdiplus::CombineModeReplace);
            else
                gdi_->ResetClip();
        } else {
            dc_->SelectClipRgn(saved_);
        }
    }

private:
    void Drop()
    {
        if (region_) DeleteObject(region_);
        // Null tells Begin to build a new region for the current segment.
        region_ = nullptr;
    }

    void Build()
    {
        shapes_.Make(*segment_);
        region_ = SegmentRegion(shapes_, saved_);
    }

    ZuGdi* gdi_;
    CDC* dc_;
    bool noClip_;
    ClipShapes shapes_;
    HRGN saved_ = nullptr;
    Gdiplus::Region savedPlus_;
    bool plusClipped_ = false;
    const SegmentInfo* segment_ = nullptr;
    HRGN region_ = nullptr;
};

// The target's pixels, written directly: one-pixel solid lines in the copy
// mode come out as the context would draw them (the same pixels, the same
// colour words), without a clip region and a paint call for each copy.
class DirectTarget {
public:
    // False when the context cannot be written so (another mode, a
    // transform, a path being recorded, no such rows, a clip of many pieces).
    bool Open(CDC* dc)
    {
        if (!gDirectPixels.load(std::memory_order_relaxed)) return false;
        // Lines are written as plain colour words at device positions, so anything that would make
        // the context combine, move or record them rules this way out.
        if (dc->PathOpen() || dc->GetROP2() != R2_COPYPEN || !dc->LogicalToDevice().isIdentity())
            return false;
        const QSize size = dc->DeviceSize();
        if (size.isEmpty()) return false;
        const std::vector<QRect> pieces = dc->ClipPieces(QRect(QPoint(0, 0), size));
        // Put searches the pieces for each pixel, so a clip of many rectangles would cost more
        // than it saves.
        if (pieces.size() > 16) return false;
        for (const QRect& r : pieces) {
            // Rows are opened only for the pieces of the clip, which is how writing past the
            // context still keeps to it. Rows that do not cover the whole piece are refused.
            const CDC::DeviceRows rows = dc->OpenDeviceRows(r);
            if (!rows.first || rows.area != r || (rows.bytesPerPixel != 3 && rows.bytesPerPixel != 4))
                return false;
            pieces_.push_back(rows);
        }
        // The surface with one pixel more on each side.
        bounds_ = QRectF(-1, -1, size.width() + 2, size.height() + 2);
        return true;
    }

    // The lines' bounds for LinePixels, as the context takes them.
    const QRectF& Bounds() const { return bounds_; }

    void Put(int x, int y, QRgb colour) const
    {
        for (const CDC::DeviceRows& rows : pieces_) {
            // A pixel outside all pieces falls through the loop and is dropped.
            if (!rows.area.contains(x, y)) continue;
            uint8_t* p = rows.first + (y - rows.area.y()) * rows.stride +
                         qsizetype(x - rows.area.x()) * rows.bytesPerPixel;
            if (rows.bytesPerPixel == 4) {
                const uint32_t word = colour;
                std::memcpy(p, &word, 4);
            } else {
                p[0] = uint8_t(qBlue(colour));
                p[1] = uint8_t(qGreen(colour));
                p[2] = uint8_t(qRed(colour));
            }
            return;
        }
    }

private:
    std::vector<CDC::DeviceRows> pieces_;
    QRectF bounds_;
};

// One segment's clip as planes of coverage, one for each clip shape,
// rasterised exactly as its region would be; a pixel is inside when the
// planes combine (or, then xor) to it. A clip too large for the planes is
// asked of its region instead.
class SegmentMask {
public:
    SegmentMask(int cap, const RECT* visible) : shapes_(cap, visible) {}
    ~SegmentMask()
    {
        if (region_) DeleteObject(region_);
    }
    SegmentMask(const SegmentMask&) = delete;
    SegmentMask& operator=(const SegmentMask&) = delete;

    // Only notes the segment. The planes are made at the first pixel asked for, so a segment
    // without clipped copies costs nothing. As in SegmentClip, the pointer is good only while this
    // segment is being laid.
    void NewSegment(const SegmentInfo& s)
    {
        segment_ = &s;
        built_ = false;
    }

    bool Inside(int x, int y)
    {
        if (!built_) Build();
        if (region_) return region_->region.contains(QPoint(x, y));
        const int lx = x - origin_.x(), ly = y - origin_.y();
        if (lx < 0 || ly < 0 || lx >= width_ || ly >= height_) return false;
        bool inside = false;
        // Takes the shapes in their order with the same rules as SegmentRegion. A pixel in both
        // band and join becomes inside by the first plane and outside again by the second; one in
        // the join alone ends up inside.
        for (size_t k = 0; k < kinds_.size(); ++k) {
            const bool in = planes_[(k * kPlane + size_t(ly)) * kPlane + size_t(lx)] != 0;
            inside = kinds_[k] ? inside != in : inside || in;
        }
        return inside;
    }

private:
    // Side length of a plane and also its row stride, whatever part of it is in use.
    static constexpr int kPlane = 256;
    static constexpr int kMaxPlanes = 5;

    // One buffer of 5 * 256 * 256 bytes for each thread, kept between strokes. All masks of a
    // thread share it, so two of them must not be in use at the same time.
    static std::vector<uint8_t>& Storage()
    {
        thread_local std::vector<uint8_t> storage;
        return storage;
    }

    void Build()
    {
        built_ = true;
        if (region_) DeleteObject(region_);
        region_ = nullptr;
        shapes_.Make(*segment_);
        const std::vector<ClipShapes::Shape>& list = shapes_.Shapes();
        // The box of every shape, a pixel wider all round.
        int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
        auto grow = [&](int x, int y) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        };
        for (const ClipShapes::Shape& shape : list) {
            // An ellipse is given by its box; it has no points, so the loop below does nothing for
            // it.
            if (shape.ellipse) {
                grow(std::min(shape.bounds.left, shape.bounds.right),
                     std::min(shape.bounds.top, shape.bounds.bottom));
                grow(std::max(shape.bounds.left, shape.bounds.right),
                     std::max(shape.bounds.top, shape.bounds.bottom));
            }
            const POINT* p = shapes_.Points(shape);
            for (int i = 0; i < shape.count; ++i) grow(p[i].x, p[i].y);
        }
        // The 3 is one for the inclusive end and two for the margin, so shapes spanning up to 253
        // pixels fit. The sums are made in 64 bits to keep far coordinates from overflowing.
        const bool fits = int(list.size()) <= kMaxPlanes && !list.empty() && x0 <= x1 && y0 <= y1 &&
                          int64_t(x1) - x0 + 3 <= kPlane && int64_t(y1) - y0 + 3 <= kPlane;
        if (!fits) {
            // No caller's clip is passed, because DirectTarget writes only within it anyway. A
            // null result is replaced by an empty region, since Inside takes a null region_ to
            // mean that the planes hold the answer.
            region_ = SegmentRegion(shapes_, nullptr);
            if (!region_) region_ = CreateRectRgn(0, 0, 0, 0);
            return;
        }
        origin_ = QPoint(x0 - 1, y0 - 1);
        width_ = x1 - x0 + 3;
        height_ = y1 - y0 + 3;
        std::vector<uint8_t>& storage = Storage();
        if (storage.size() < size_t(kMaxPlanes) * kPlane * kPlane)
            storage.assign(size_t(kMaxPlanes) * kPlane * kPlane, 0);
        planes_ = storage.data();
        kinds_.clear();
        for (size_t k = 0; k < list.size(); ++k) {
            uint8_t* plane = planes_ + k * kPlane * kPlane;
            // Clears only the part in use; what an earlier segment left beyond it is never read,
            // because Inside checks width and height first.
            for (int y = 0; y < height_; ++y) std::memset(plane + size_t(y) * kPlane, 0, size_t(width_));
            Raster(list[k], int(k));
            kinds_.push_back(list[k].xorWith);
        }
    }

    void Fill(int plane, const QRect& r)
    {
        // Brought from device to plane coordinates and cut to the part in use. When nothing is
        // left, the bottom is above the top and the loop does not run.
        const QRect in = r.translated(-origin_).intersected(QRect(0, 0, width_, height_));
        for (int y = in.top(); y <= in.bottom(); ++y)
            std::memset(planes_ + (size_t(plane) * kPlane + size_t(y)) * kPlane + size_t(in.left()), 0xFF,
                        size_t(in.width()));
    }

    // The pixels the shape's region holds, into its plane.
    void Raster(const ClipShapes::Shape& shape, int plane)
    {
        if (!shape.ellipse) {
            PolygonPixels(shapes_.Points(shape), shape.count, shape.fillMode, origin_.x(), origin_.y(),
                          width_, height_, planes_ + size_t(plane) * kPlane * kPlane, kPlane);
            return;
        }
        // Ellipses go through a region so that the plane holds exactly the pixels a region clip
        // would.
        HRGN region = ShapeRegion(shapes_, shape);
        if (!region) return;
        for (const QRect& r : region->region) Fill(plane, r);
        DeleteObject(region);
    }

    ClipShapes shapes_;
    const SegmentInfo* segment_ = nullptr;
    bool built_ = false;
    HRGN region_ = nullptr;
    uint8_t* planes_ = nullptr;
    std::vector<bool> kinds_;
    QPoint origin_;
    int width_ = 0, height_ = 0;
};

// The symbol's segments, with their pens and brushes made once per stroke.
struct PreparedShape {
    int kind = 0;
    bool circle = false;
    int count = 0;
    // Points into the symbol's own bytes, so the symbol must outlive the prepared shapes.
    const uint8_t* points = nullptr;
    // Either the plain or the GDI+ pair is filled, depending on whether there is a drawing object.
    // PreparedSymbol owns and frees them.
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    Gdiplus::Pen* plusPen = nullptr;
    Gdiplus::Brush* plusBrush = nullptr;
    PolBrush style;            // for GDI+ brushes shaped by the polygon
    bool shapedBrush = false;  // a gradient: made again for each copy's points
    QRgb colour = 0;           // a one-pixel solid pen's colour word
};

class PreparedSymbol {
public:
    PreparedSymbol(ZuGdi* gdi, const StyleBlob& symbol, double acrossFactor, int dpi) : gdi_(gdi)
    {
        const uint8_t* data = symbol.Data();
        const uint8_t* end = data + symbol.Size();
        const int count = GetI32(data + 44);
        const uint8_t* segment = data + kVPatHeadSize;
        for (int i = 0; i < count && segment; ++i) {
            const uint8_t* next = VPatSegmentNext(segment, end);
            // A segment that does not parse ends the loop; the shapes read before it are kept and
            // drawn.
            if (!next) break;
            PreparedShape s;
            const uint32_t flags = GetU32(segment);
            s.kind = int(flags & 0xF);
            s.circle = (flags & kCircle) != 0;
            s.count = GetI32(segment + 4);
            s.points = segment + kVPatSegmentHead;
            const uint8_t* body = segment + 8;
            // Segments with a null pen or without points are left out here, so they neither draw
            // nor stand in the way of OnePixelLines.
            if (s.kind == kPolyline && (GetI32(body + 40) & 0xF) != kPenNull && s.count > 0) {
                CompactPen compact;
                std::memcpy(compact.bytes, body, CompactPen::kSize);
                ArcPen pen;
                // With kAcrossWidth the line width grows with the stroke's scale across; without
                // it the width stays as stored.
                ArcPenFromSymbolItem(compact, (flags & kAcrossWidth) ? acrossFactor : 1.0, pen);
                if (gdi)
                    s.plusPen = gdi->CreatePenFromStyle(pen, dpi, 1);
                else
                    s.pen = CreatePenFromArcPen(pen, dpi);
                shapes_.push_back(s);
            } else if (s.kind == kPolygon && s.count > 0) {
                CompactBrush compact;
                std::memcpy(compact.bytes, body, CompactBrush::kSize);
                PolBrushFromCompact(compact, s.style);
                if (gdi) {
                    // Such a brush depends on the polygon's place and is made for each copy in
                    // FillShape; all others are made once here.
                    s.shapedBrush = s.style.Mode >= 2 || s.circle;
                    if (!s.shapedBrush)
                        s.plusBrush = gdi->CreateBrushFromStyle(s.style, 0, nullptr, 0, nullptr, 0);
                } else {
                    s.brush = CreateBrushFromPolBrush(&s.style, 0, 0);
                }
                shapes_.push_back(s);
            }
            segment = next;
        }
    }
    ~PreparedSymbol()
    {
        for (PreparedShape& s : shapes_) {
            if (s.pen) DeleteObject(s.pen);
            if (s.brush) DeleteObject(s.brush);
            if (s.plusPen) ZuGdi::DeleteObject(s.plusPen);
            if (s.plusBrush) ZuGdi::DeleteBrush(s.plusBrush);
        }
    }
    PreparedSymbol(const PreparedSymbol&) = delete;
    PreparedSymbol& operator=(const PreparedSymbol&) = delete;

    const std::vector<PreparedShape>& Shapes() const { return shapes_; }

    // True when every shape is a line (no circle) in a one-pixel solid pen
    // on a context that maps logical to device pixels one to one; their
    // colour words are set.
    bool OnePixelLines()
    {
        // Decides whether DrawDirect may be used, and sets the colours it needs. A drawing object
        // rules it out. A false result may leave some colours set, so they count only after true.
        if (gdi_ || shapes_.empty()) return false;
        for (PreparedShape& s : shapes_) {
            if (s.kind != kPolyline || s.circle || !s.pen || s.pen->Kind() != PS_SOLID) return false;
            if (!s.pen->Cosmetic() && !(s.pen->width <= 1.0 + 1e-9)) return false;
            const QColor c = ColorRefToQColor(s.pen->color);
            // Direct writing replaces pixels and cannot blend, so the colour must be fully opaque.
            if (c.alpha() != 255) return false;
            s.colour = c.rgba();
        }
        return true;
    }

private:
    ZuGdi* gdi_;
    std::vector<PreparedShape> shapes_;
};

// Draws the shapes of one copy.
class CopyPainter {
public:
    CopyPainter(ZuGdi* gdi, CDC* dc, const PreparedSymbol& symbol, double cx, double cy, double ky)
        : gdi_(gdi), dc_(dc), symbol_(symbol), cx_(cx), cy_(cy), ky_(ky)
    {
    }

    // The copy's lines written to the target, each pixel inside the clip
    // (when given) as the context would draw it there.
    bool DrawDirect(const SegmentInfo& s, const _FPOINT& centre, const DirectTarget& target,
                    SegmentMask* clip)
    {
        // Needs OnePixelLines to have returned true, since that sets the colours. A shape counts
        // as drawn once its points could be mapped, even if the clip then keeps all of its pixels
        // out.
        bool drew = false;
        for (const PreparedShape& shape : symbol_.Shapes()) {
            if (!Map(s, centre, shape)) continue;
            drew = true;
            const QRgb colour = shape.colour;
            auto pixel = [&](int x, int y, int64_t) {
                if (!clip || clip->Inside(x, y)) target.Put(x, y, colour);
            };
            for (size_t k = 0; k + 1 < kept_.size(); ++k)
                LinePixels(QPointF(kept_[k].x, kept_[k].y), QPointF(kept_[k + 1].x, kept_[k + 1].y),
                           target.Bounds(), pixel);
        }
        return drew;
    }

    bool Draw(const SegmentInfo& s, const _FPOINT& centre)
    {
        bool drew = false;
        for (const PreparedShape& shape : symbol_.Shapes()) {
            if (!Map(s, centre, shape)) continue;
            drew = true;
            if (shape.kind == kPolyline)
                DrawLine(shape);
            else
                FillShape(shape);
        }
        return drew;
    }

private:
    // The first point, middle points that moved, the last point always.
    bool Map(const SegmentInfo& s, const _FPOINT& centre, const PreparedShape& shape)
    {
        // Turns the shape's points into device points for one copy, in kept_, which Circle and the
        // drawing methods read; it must run before them for each shape.
        kept_.clear();
        real_.clear();
        for (int k = 0; k < shape.count; ++k) {
            const uint8_t* p = shape.points + kVPatPointSize * k;
            // Only the scale along the line carries the fitting, so fitted copies get longer or
            // shorter but keep their height.
            const double along = (ReadDouble(p) - cx_) * s.alongScale;
            // Negated because the symbol's y points up and the device's down. For a copy centred
            // at (50,50) on a segment running right, at one pixel a unit, a point 2 right of and 3
            // above the symbol's centre lands on (52,47).
            const double across = -(ReadDouble(p + 8) - cy_) * ky_;
            const double x = centre.x + along * s.cos - across * s.sin;
            const double y = centre.y + along * s.sin + across * s.cos;
            // One point too far out, or not a number, drops the whole shape for this copy. It also
            // keeps the rounding below within integer range.
            if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) return false;
            real_.push_back(_FPOINT(x, y));
            const POINT r{RoundToInt(x), RoundToInt(y)};
            // Keeping the last point even when it repeats leaves a line shrunk to one pixel with
            // two points to draw between, and a circle with its centre and rim.
            if (k == 0 || k + 1 == shape.count || r.x != kept_.back().x || r.y != kept_.back().y)
                kept_.push_back(r);
        }
        return !kept_.empty();
    }

    bool Circle(const PreparedShape& shape, int& left, int& top, int& w, int& h, std::vector<POINT>* outline)
    {
        // The first kept point is the centre and the second lies on the rim. With fewer than two,
        // the shape is handled as an ordinary line or polygon.
        if (!shape.circle || kept_.size() < 2) return false;
        CircleFromTwoPoints(ToF(kept_[0]), ToF(kept_[1]), &left, &top, &w, &h, outline);
        return true;
    }

    void DrawLine(const PreparedShape& shape)
    {
        int left = 0, top = 0, w = 0, h = 0;
        const bool circle = Circle(shape, left, top, w, h, nullptr);
        if (gdi_) {
            if (!shape.plusPen) return;
            gdi_->SetPen(shape.plusPen);
            gdi_->SetSmoothingMode(3);
            if (circle)
                gdi_->DrawEllipse(Gdiplus::Rect{left, top, w, h});
            else
                gdi_->DrawLines(kept_.data(), int(kept_.size()));
            // Let go again because the pen belongs to PreparedSymbol, which deletes it at the end
            // of the stroke.
            gdi_->SetPen(nullptr);
            return;
        }
        dc_->SelectObject(shape.pen ? shape.pen : static_cast<HPEN>(GetStockObject(BLACK_PEN)));
        dc_->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        if (circle)
            dc_->Ellipse(left, top, left + w - 1, top + h - 1);
        else
            dc_->Polyline(kept_.data(), int(kept_.size()));
        // Takes our pen out of the context, since GDI does not delete a pen that is still
        // selected.
        dc_->SelectObject(static_cast<HPEN>(GetStockObject(BLACK_PEN)));
    }

    void FillShape(const PreparedShape& shape)
    {
        int left = 0, top = 0, w = 0, h = 0;
        if (gdi_) {
            // The outline is worked out only for a brush shaped by its points; plain fills need
            // just the box.
            const bool circle = Circle(shape, left, top, w, h, shape.shapedBrush ? &outline_ : nullptr);
            Gdiplus::Brush* made = nullptr;
            if (shape.shapedBrush) {
                const std::vector<POINT>& around = circle ? outline_ : kept_;
                made =
                    gdi_->CreateBrushFromStyle(shape.style, 0, around.data(), int(around.size()), nullptr, 0);
                // If the points give no brush, as may happen when they have shrunk together, one
                // is tried without them.
                if (!made) made = gdi_->CreateBrushFromStyle(shape.style, 0, nullptr, 0, nullptr, 0);
            }
            const Gdiplus::Brush* brush = made ? made : shape.plusBrush;
            if (brush) {
                gdi_->SetSmoothingMode(3);
                if (circle)
                    gdi_->FillEllipseWith(brush, Gdiplus::Rect{left, top, w, h});
                else
                    gdi_->FillPolygonWith(brush, kept_.data(), int(kept_.size()));
            }
            // Only the brush made for this copy is freed; plusBrush is shared by all copies.
            if (made) ZuGdi::DeleteBrush(made);
            return;
        }
        const bool circle = Circle(shape, left, top, w, h, nullptr);
        dc_->SelectObject(shape.brush ? shape.brush : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        dc_->SelectObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        // Keeps the gaps of a hatched brush from being filled with the background colour.
        const int oldMode = dc_->SetBkMode(TRANSPARENT);
        if (circle)
            dc_->Ellipse(left, top, left + w, top + h);
        else
            dc_->Polygon(kept_.data(), int(kept_.size()));
        dc_->SetBkMode(oldMode);
        dc_->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    }

    ZuGdi* gdi_;
    CDC* dc_;
    const PreparedSymbol& symbol_;
    double cx_, cy_, ky_;
    std::vector<POINT> kept_;
    std::vector<_FPOINT> real_;
    std::vector<POINT> outline_;
};

}  // namespace

// Returns true when at least one shape of one copy was mapped and handed on for drawing. The phase
// is read and moved on, so a line drawn in parts keeps its pattern if the caller passes the same
// variable; null starts at 0. A dpi below 1 takes the device's own.
bool DrawPatternAlongPolyline(ZuGdi* gdi, CDC* dc, const StyleBlob* symbol, const POINT* points, int count,
                              double alongFactor, double acrossFactor, int dpi, double* phase, uint32_t mode)
{
    double x0, y0, x1, y1;
    if (!dc || !points || count < 2 || !(alongFactor > 0) || !(acrossFactor > 0)) return false;
    if (!SymbolRect(symbol, x0, y0, x1, y1)) return false;
    if (dpi < 1) dpi = dc->GetDeviceCaps(LOGPIXELSX);
    if (dpi < 1) return false;
    double ownPhase = 0;
    if (!phase) phase = &ownPhase;

    Layout l;
    l.width = x1 - x0;
    l.height = y1 - y0;
    l.kx = dpi / 25.4 * alongFactor;
    l.ky = dpi / 25.4 * acrossFactor;
    l.mode = mode;
    l.fitAlways = (mode & kSymbolPenFitSegment) ? SymbolPenFitSegEx() : 0;
    // Copies that cannot reach the visible area are not laid: a long line
    // with a small step would otherwise cost one turn per copy off screen.
    RECT visible{};
    // If the clip box cannot be had, visible stays null and the copies are laid along the full
    // length.
    if (dc->GetClipBox(&visible) != 0) l.visible = &visible;
    if (!std::isfinite(l.kx) || !std::isfinite(l.ky) || !(std::fabs(l.width * l.kx) < kFar)) return false;

    // Kept because the painter changes the smoothing for each shape it draws with the drawing
    // object.
    const int smoothing = gdi ? gdi->GetSmoothingMode() : 0;
    // Stock objects stand in during the stroke while the caller's pen and brush are remembered for
    // the end.
    HPEN keptPen = dc->SelectObject(static_cast<HPEN>(GetStockObject(BLACK_PEN)));
    HBRUSH keptBrush = dc->SelectObject(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    bool drew = false;
    {
        // The inner block ends the life of the prepared pens and brushes while stock objects are
        // selected, before the caller's own are put back.
        PreparedSymbol prepared(gdi, *symbol, acrossFactor, dpi);
        CopyPainter painter(gdi, dc, prepared, (x0 + x1) / 2, (y0 + y1) / 2, l.ky);
        // One-pixel lines go straight to the target's pixels, each clipped
        // copy's tested against its segment's clip planes.
        DirectTarget target;
        // Open comes last because it opens the surface's rows, which is of use only when the other
        // two conditions hold.
        const bool direct = dc->HasAttribDC() && prepared.OnePixelLines() && target.Open(dc);
        if (direct) {
            SegmentMask mask(int(mode & kSymbolPenCapMask), l.visible);
            LayCopies(
                l, points, count, phase, [&](const SegmentInfo& s) { mask.NewSegment(s); },
                [&](const SegmentInfo& s, double, const _FPOINT& centre, bool clipped) {
                    drew |= painter.DrawDirect(s, centre, target, clipped ? &mask : nullptr);
                });
        } else {
            // A print preview's context draws its copies unclipped.
            SegmentClip clip(gdi, dc, int(mode & kSymbolPenCapMask), !gdi && !dc->HasAttribDC(), l.visible);
            // Clipped copies come in runs at a segment's ends: one clip for each run.
            bool clipping = false;
            LayCopies(
                l, points, count, phase,
                [&](const SegmentInfo& s) {
                    // The running clip belongs to the segment before. It is ended first so that
                    // the next clipped copy starts with Begin and gets a region for the new
                    // segment.
                    if (clipping) clip.End();
                    clipping = false;
                    clip.NewSegment(s);
                },
                [&](const SegmentInfo& s, double, const _FPOINT& centre, bool clipped) {
                    // The clip is switched only when a run starts or ends, not for each copy.
                    if (clipped != clipping) {
                        if (clipped)
                            clip.Begin();
                        else
                            clip.End();
                        clipping = clipped;
                    }
                    drew |= painter.Draw(s, centre);
                });
            // The line usually ends on a clipped copy, and the caller's clip comes back only
            // through End.
            if (clipping) clip.End();
        }
    }
    dc->SelectObject(keptPen);
    dc->SelectObject(keptBrush);
    if (gdi) gdi->SetSmoothingMode(smoothing);
    return drew;
}

void DrawArcPenSample(ZuGdi* gdi, CDC* dc, const ArcPen& pen, const RECT& rect)
{
    if (!dc) return;
    const int mid = (rect.top + rect.bottom) / 2;
    const int logPixels = dc->GetDeviceCaps(LOGPIXELSX);
    double x0, y0, x1, y1;
    if (ArcPenHasSymbolPat(pen) && SymbolRect(&pen.Symbol, x0, y0, x1, y1)) {
        const POINT line[2] = {{rect.left + 12, mid}, {rect.right - 12, mid}};
        const double f = pen.Factor > 0 ? pen.Factor : 1;
        const double w = x1 - x0, h = y1 - y0;
        // The factor at which one copy would just fill the sample line: a symbol 10 units wide at
        // 254 dpi takes 100 pixels, so a 50 pixel line gives 0.5.
        const double g = (line[1].x - line[0].x) / (w / 25.4 * logPixels);
        // The pen's own factor, reduced so that a whole copy fits and never above 2. A g that is
        // not finite, from a symbol of zero width, is left out.
        const double along = std::min({f, std::isfinite(g) ? g : f, 2.0});
        double across = along;
        // The pen's width then sets the height of the copies, so it is not reduced along with the
        // length.
        if (pen.WidthCtrl && h != 0) across = pen.Width / h;
        double phase = 0;
        DrawPatternAlongPolyline(gdi, dc, &pen.Symbol, line, 2, along, across, 0, &phase,
                                 uint32_t(pen.VpatPen));
        return;
    }
    if (gdi) {
        Gdiplus::Pen* made = gdi->CreatePenFromStyle(pen, logPixels, 1);
        if (made) gdi->DrawLineWith(made, rect.left + 8, mid, rect.right - 8, mid);
        ZuGdi::DeleteObject(made);
        return;
    }
    HPEN made = CreatePenFromArcPen(pen, 96);
    HPEN old = dc->SelectObject(made ? made : static_cast<HPEN>(GetStockObject(BLACK_PEN)));
    dc->MoveTo(rect.left + 8, mid);
    dc->LineTo(rect.right - 8, mid);
    // The old pen goes back before ours is deleted, as GDI does not delete a selected pen.
    dc->SelectObject(old);
    if (made) DeleteObject(made);
}
