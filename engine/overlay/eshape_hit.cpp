/*
 * Tests one overlay element against a pick and records what was hit in the shared
 * EShapePickContext. Shapes share one HitTest: it brings derived geometry up to date, rejects by
 * rectangle, then tries vertices, inside and outline and stops at the first success, with the
 * kinds supplying InsideHit, CircleTest and Outline. Texts and points try a box in device units
 * first, then their position. The context's best distance carries over between elements, so a
 * vertex or outline farther than an earlier find is passed over; its element number must be set
 * before a test, because AddHit copies it.
 */
#include "engine/overlay/eshape_hit.h"

#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/overlay/qem_eshape.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"
#include "util/gfx/zu_geom.h"

// ---- the context ----

void EShapePickContext::AddHit(int32_t index, int32_t kind, double distance, const _FPOINT* point)
{
    // Vertex and outline hits compete on one distance, so the stored ones are equally near: with 5
    // stored, a new 3 erases it, a second 3 stays beside the first, and a 4 is dropped. Walking
    // backwards keeps the unvisited indexes right after an erase. Inside hits neither compete nor
    // get erased.
    if (kind != EShapeHit::kInside) {
        for (size_t i = hits.size(); i-- > 0;) {
            if (hits[i].kind == EShapeHit::kInside) continue;
            if (hits[i].distance < distance) return;
            if (hits[i].distance > distance) hits.erase(hits.begin() + ptrdiff_t(i));
        }
    }
    EShapeHit hit;
    hit.element = element;
    hit.index = index;
    hit.kind = kind;
    hit.distance = distance;
    if (point) hit.point = *point;
    hits.push_back(hit);
}

// A point must lie in the pick rectangle; maxDistance counts only with a non-zero tolerance. Equal
// distances pass, so the later point wins: in a closed list picked at its start, the last index is
// returned. best is lowered here, before the caller records the hit.
int EShapePickContext::TestVertices(const _FPOINT* points, int count)
{
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (ZuGeom::PointOutCode(points[i], rect) != 0) continue;
        const double d = std::hypot(points[i].x - pick.x, points[i].y - pick.y);
        if ((tolerance && d > maxDistance) || d > best) continue;
        best = d;
        found = i;
    }
    return found;
}

// With a tolerance the offset must fall in an ellipse whose squared radii are radii2: with {4, 4},
// an offset of (1, 1) gives sqrt(0.5) and passes, while (2, 1) gives sqrt(1.25) and fails.
// *nearest is written only for an accepted segment, so it means nothing after -1.
int EShapePickContext::TestSegments(const _FPOINT* points, int count, _FPOINT* nearest)
{
    int found = -1;
    for (int i = 0; i + 1 < count; ++i) {
        if (ZuGeom::SegmentOutside(points[i], points[i + 1], rect)) continue;
        _FPOINT q;
        const _FPOINT off = ZuGeom::NearestOnSegment(points[i], points[i + 1], rect, &q);
        if (tolerance) {
            if (std::sqrt(off.x * off.x / radii2[0] + off.y * off.y / radii2[1]) > 1) continue;
        } else if (ZuGeom::PointOutCode(q, rect) != 0) {
            continue;
        }
        const double d = std::hypot(off.x, off.y);
        if (d > best) continue;
        best = d;
        found = i;
        *nearest = q;
    }
    return found;
}

// ---- shapes ----

bool QemEShapeShape::InsideHit(EShapePickContext&) { return false; }

// Records at most one hit for an element, since each successful step returns. Without VertexFirst
// an inside hit hides the vertices, so those of a closed polygon win only where the inside test
// fails or is not asked for.
int QemEShapeShape::HitTest(EShapePickContext& pick)
{
    // The rectangle and centre used below are derived values; a shape that cannot compute them
    // cannot be hit.
    if (!IsValid() && !Recompute()) return 0;
    if (ZuGeom::RectOutside(bounds, pick.rect)) return 0;
    int n = 0;
    const _FPOINT* points = DefiningPoints(&n);
    auto vertex = [&]() -> int {
        if (!(pick.flags & EShapeHit::kVertex)) return 0;
        // VertexCount may cut the list: a circle by centre and point offers its centre but not the
        // point on its rim.
        const int i = pick.TestVertices(points, VertexCount(n));
        if (i < 0) return 0;
        const double d = pick.best;
        pick.AddHit(i, EShapeHit::kVertex, d, &points[i]);
        return EShapeHit::kVertex;
    };
    auto inside = [&]() -> int {
        if (!(pick.flags & EShapeHit::kInside) || !InsideHit(pick)) return 0;
        pick.AddHit(0, EShapeHit::kInside, 0, nullptr);
        return EShapeHit::kInside;
    };
    int hit = VertexFirst() ? vertex() : inside();
    if (hit) return hit;
    hit = VertexFirst() ? inside() : vertex();
    if (hit) return hit;
    // Fans and ellipses also try their outline when only insides are asked for; with flags 4 such
    // a hit is still recorded as an outline.
    const bool outline =
        (pick.flags & EShapeHit::kOutline) || (OutlineForInside() && (pick.flags & EShapeHit::kInside));
    if (!outline) return 0;
    // Three answers: -1 means the kind has no circle and goes on to its segments, 0 ends the test,
    // and a positive value is a finished hit, except for an arc, where it only allows the segment
    // test.
    const int circle = CircleTest(pick);
    if (circle > 0 && Type != kEShapeArcP3) return circle;
    if (circle == 0) return 0;  // a circle missed, or an arc's circle
    ZuArray<_FPOINT> ring;
    if (Type == kEShapeCirCR || Type == kEShapeCirP3 || !Outline(ring)) return 0;
    _FPOINT q;
    const int i = pick.TestSegments(ring.GetData(), ring.GetSize(), &q);
    if (i < 0) return 0;
    pick.AddHit(i, EShapeHit::kOutline, pick.best, &q);
    return EShapeHit::kOutline;
}

namespace {

// A pick exactly on the ring does not count as inside.
bool RingHolds(const ZuArray<_FPOINT>& ring, const _FPOINT& p)
{
    // 1 inside, 0 on the ring, -1 outside.
    return ring.GetSize() > 2 && ZuGeom::PointInPolygonBuf(p, ring.GetData(), ring.GetSize()) == 1;
}

// A list has an inside only when its last point repeats the first exactly in x and y (z is
// ignored), so a triangle needs four points.
bool ClosedListHolds(const ZuArray<_FPOINT>& points, const _FPOINT& p)
{
    const int n = points.GetSize();
    return n > 2 && points[0].x == points[n - 1].x && points[0].y == points[n - 1].y && RingHolds(points, p);
}

// The outline test of a circle; 0 (and no hit) when missed.
int CircleOutline(EShapePickContext& pick, const _FPOINT& centre, double r, bool record)
{
    const double d = std::fabs(r - std::hypot(pick.pick.x - centre.x, pick.pick.y - centre.y));
    if (d > pick.maxDistance || d > pick.best) return 0;
    // An arc's pre-test must leave best alone: the sampled segments are chords, slightly off the
    // true circle, and could lose to a distance lowered here.
    if (!record) return EShapeHit::kOutline;
    pick.best = d;
    pick.AddHit(0, EShapeHit::kOutline, d, nullptr);
    return EShapeHit::kOutline;
}

// Compares squares to spare the root; unlike RingHolds, the rim counts as inside.
bool InCircle(const _FPOINT& p, const _FPOINT& c, double r)
{
    const double dx = p.x - c.x, dy = p.y - c.y;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

bool QemEShapeElmLine::InsideHit(EShapePickContext& pick) { return ClosedListHolds(points, pick.pick); }

bool QemEShapeElmArea::InsideHit(EShapePickContext& pick) { return ClosedListHolds(points, pick.pick); }

bool QemEShapeSpline::InsideHit(EShapePickContext& pick)
{
    ZuArray<_FPOINT> curve;
    return IsClosed() && BuildCurve(curve) && RingHolds(curve, pick.pick);
}

bool QemEShapeCirCR::InsideHit(EShapePickContext& pick) { return InCircle(pick.pick, p[0], radius); }

int QemEShapeCirCR::CircleTest(EShapePickContext& pick) { return CircleOutline(pick, p[0], radius, true); }

bool QemEShapeCirP3::InsideHit(EShapePickContext& pick) { return InCircle(pick.pick, centre, radius); }

int QemEShapeCirP3::CircleTest(EShapePickContext& pick) { return CircleOutline(pick, centre, radius, true); }

int QemEShapeArcP3::CircleTest(EShapePickContext& pick)
{
    // Only a pre-test: the arc's own segments decide.
    return CircleOutline(pick, centre, radius, false);
}

bool QemEShapeFan::InsideHit(EShapePickContext& pick)
{
    ZuArray<_FPOINT> ring;
    return Outline(ring) && RingHolds(ring, pick.pick);
}

bool QemEShapeEllipse::InsideHit(EShapePickContext& pick)
{
    ZuArray<_FPOINT> ring;
    return Outline(ring) && RingHolds(ring, pick.pick);
}

// ---- texts and points ----

namespace {

double RefScale(const QemEShape* overlay, const QemEShapeElm& e)
{
    const EShapeLayer* layer = overlay ? overlay->LayerOf(e) : nullptr;
    return layer ? layer->refscale : 1000.0;
}

// The closed ring of a box of width w along the direction a (radians,
// counter-clockwise on the map, so clockwise in device rows) and height h
// across it, its first corner at o.
void RotatedBox(const _FPOINT& o, double w, double h, double a, ZuArray<_FPOINT>& ring)
{
    // With o at (0, 0), w 10, h 4 and a quarter turn, the corners are (0, 0), (0, -10), (4, -10),
    // (4, 0): the text runs up the device rows.
    const double c = std::cos(a), s = std::sin(a);
    const _FPOINT along(w * c, -w * s), across(h * s, h * c);
    ring.RemoveAll();
    ring.Add(o);
    ring.Add(_FPOINT(o.x + along.x, o.y + along.y));
    ring.Add(_FPOINT(o.x + along.x + across.x, o.y + along.y + across.y));
    ring.Add(_FPOINT(o.x + across.x, o.y + across.y));
    ring.Add(o);
}

// Texts and points: inside their device box, else their position as a
// vertex. The element's rectangle is only its position, so it rules out
// nothing while the box may be hit.
template <class Box>
int BoxOrPos(EShapePickContext& pick, int32_t type, const _FPOINT& pos, Box box)
{
    if (type == kEShapeNone) return 0;
    const FRect r(pos.x, pos.y, pos.x, pos.y);
    const bool inside = (pick.flags & EShapeHit::kInside) != 0;
    if (ZuGeom::RectOutside(r, pick.rect) && !inside) return 0;
    ZuArray<_FPOINT> ring;
    // The box is in device units, so it is tested with devicePick; the position test below uses
    // overlay coordinates.
    if (inside && box(ring) && RingHolds(ring, pick.devicePick)) {
        pick.AddHit(0, EShapeHit::kInside, 0, nullptr);
        return EShapeHit::kInside;
    }
    if (!(pick.flags & EShapeHit::kVertex) || pick.TestVertices(&pos, 1) < 0) return 0;
    pick.AddHit(0, EShapeHit::kVertex, pick.best, &pos);
    return EShapeHit::kVertex;
}

}  // namespace

bool QemEShapeText::GetScreenBox(const EShapePickContext& pick, ZuArray<_FPOINT>& ring) const
{
    if (string.isEmpty() || !pick.dc || !pick.view) return false;
    const TextPack& pack = textpack;
    // Millimetres to device units: 2.5 mm at 96 per inch is about 9.4. Unless fixed, the size
    // follows the scale: reference 1000 shown at 1:500 doubles it to about 18.9.
    double height = pack.size[0] / 25.4 * pick.resolution;
    if (!pack.fix && pick.scaleDenominator > 0)
        height *= RefScale(pick.overlay, *this) / pick.scaleDenominator;
    LOGFONTW lf = pack.font;
    // A negative lfHeight asks GDI for character height rather than cell height, and width 0 lets
    // it choose a matching width.
    lf.lfHeight = std::fabs(height) <= 5 ? -6 : -LONG(std::fabs(height));
    lf.lfWidth = 0;
    HFONT font = CreateFontIndirectW(lf);
    HFONT old = pick.dc->SelectObject(font);
    RECT box{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. The old font goes back before the delete, because a
    // GDI font must not be deleted while selected.
    pick.dc->DrawText(string, &box, DT_CALCRECT | DT_NOPREFIX);
    pick.dc->SelectObject(old);
    DeleteObject(font);
    const double a = (angle[1] + pick.view->Rotation()) * M_PI / 180;
    RotatedBox(pick.view->ToDevice(pos), box.right - box.left, box.bottom - box.top, a, ring);
    return true;
}

int QemEShapeText::HitTest(EShapePickContext& pick)
{
    return BoxOrPos(pick, Type, pos, [&](ZuArray<_FPOINT>& ring) { return GetScreenBox(pick, ring); });
}

bool QemEShapePoint::GetScreenBox(const EShapePickContext& pick, ZuArray<_FPOINT>& ring) const
{
    if (!pick.symbols || !pick.view) return false;
    const PointPack* pack = &pointpack;
    // The layer's pack replaces the element's own, but an element whose layer is not found keeps
    // its own.
    if (pointpack.bylayer && pick.overlay)
        if (const EShapeLayer* layer = pick.overlay->LayerOf(*this)) pack = &layer->pointpack;
    double size = pack->size / 25.4 * pick.resolution;
    if (!pack->fix && pick.scaleDenominator > 0)
        size *= RefScale(pick.overlay, *this) / pick.scaleDenominator;
    // Too small to pick by its box: 2.5 mm at 96 per inch, reference 1000, shown at 1:5000 is
    // about 1.9, which leaves only the position to hit.
    if (size <= 2) return false;
    FRect box;
    if (!pick.symbols->SymbolBox(pack->symbol, pick.view->ToDevice(pos), size,
                                 pack->angle + pick.view->Rotation(), box))
        return false;
    ring.RemoveAll();
    ring.Add(_FPOINT(box.x0, box.y0));
    ring.Add(_FPOINT(box.x1, box.y0));
    ring.Add(_FPOINT(box.x1, box.y1));
    ring.Add(_FPOINT(box.x0, box.y1));
    ring.Add(_FPOINT(box.x0, box.y0));
    return true;
}

int QemEShapePoint::HitTest(EShapePickContext& pick)
{
    return BoxOrPos(pick, Type, pos, [&](ZuArray<_FPOINT>& ring) { return GetScreenBox(pick, ring); });
}
