// Snapping and arc part picking: the parts of arcs near a point for the
// layer's own edits (with the parts next to the edited item left out), and
// the nearest snap target of the map-view tools among points, nodes, arc
// vertices and segments, label points, crossings and the frame's edges.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/layer/qem_layer.h"

namespace {

// Picks arcs' vertices and segments near a point, and finds the single nearest snap target of
// several kinds. FindArcPartsEx gathers arc hits, thins them and chooses between vertices and
// segments; FindArcParts and FindArcPart repackage its result. Two pieces of layer state, set
// beforehand by SetSnapContext and SetEditVertex, can leave out parts next to the edited item, and
// only when the caller passes the matching switch. Snap is a separate path that reads neither: it
// keeps one best point-like and one best line-like candidate and settles between them at the end.
constexpr double kFar = 1e10;

// The comparisons are strict, so boxes that only touch are not outside. This agrees with InBox,
// which includes its edges, and a vertex lying exactly on the aperture's edge is not lost with its
// arc.
bool BoxOutside(const FRect& e, const FRect& r)
{
    return e.x1 < r.x0 || e.x0 > r.x1 || e.y1 < r.y0 || e.y0 > r.y1;
}

bool InBox(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// The aperture: the box, and with the elliptic switch the ellipse in it.
struct Aperture {
    _FPOINT p;
    double tx = 0, ty = 0;
    bool elliptic = false;
    FRect box;

    // With both half-widths 0 the ellipse is switched off. The box is then the single point p, and
    // only a candidate exactly there is held.
    Aperture(const _FPOINT& at, double x, double y, bool ellipse)
        : p(at),
          tx(x),
          ty(y),
          elliptic(ellipse && (x * x != 0 || y * y != 0)),
          box(at.x - x, at.y - y, at.x + x, at.y + y)
    {
    }
    // The box test comes first, so the ellipse can only narrow it. With half-widths 2 and 2, an
    // offset of (1.5, 1.5) is in the box, but 0.5625 + 0.5625 = 1.125 puts it outside the ellipse.
    bool Holds(const _FPOINT& q) const
    {
        if (!InBox(box, q)) return false;
        if (!elliptic) return true;
        // A zero half-width would divide by zero. Its term can be 0, because the box test has
        // already held the point to p on that axis.
        const double dx = tx != 0 ? (q.x - p.x) / tx : 0, dy = ty != 0 ? (q.y - p.y) / ty : 0;
        return dx * dx + dy * dy <= 1;
    }
};

// Inserts a hit under the nearest-only rule of one list.
void OfferNearest(std::vector<_ITEMIDEx>& list, const _ITEMIDEx& hit, double& best, double eps)
{
    const double d = hit.distance;
    if (d < best - eps)
        list.assign(1, hit);
    else if (d < best)
        list.insert(list.begin(), hit);
    else
        list.push_back(hit);
    best = std::min(best, d);
}

}  // namespace

// Projects the centre of r on the segment, with y differences scaled by w, and interpolates z at
// the foot. The return value is the unscaled offset from the centre in x and y, not a length. For
// (0,0) to (10,0) and centre (4, 0.5), t is 0.4, the foot is (4, 0) and the result is (0, 0.5).
_FPOINT NearestOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& r, double w, _FPOINT* nearest)
{
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    _FPOINT n = a;
    // A segment of zero length would make the divisor 0, so its point a is the answer.
    if (a.x != b.x || a.y != b.y) {
        const double ex = b.x - a.x, ey = b.y - a.y;
        double t = ((cx - a.x) * ex + (cy - a.y) * ey * w * w) / (ex * ex + (ey * w) * (ey * w));
        // Without the clamp the foot could lie on the segment's extension, beyond either end.
        t = std::clamp(t, 0.0, 1.0);
        n = _FPOINT(a.x + t * ex, a.y + t * ey, a.z + t * (b.z - a.z));
    }
    if (nearest) *nearest = n;
    return _FPOINT(std::fabs(n.x - cx), std::fabs(n.y - cy), 0);
}

// ---- Exclusion context and edit vertex ----

void QemLayer::SetSnapContext(int mode, int32_t arc, int32_t vertex, int32_t node)
{
    snapContext_ = {mode, arc, vertex, node};
}

// Vertex -1 stands for the whole arc in IsNearEditVertex. The node is reset to 0 here, so no node
// of an earlier edit stays behind when the new vertex is inside its arc.
void QemLayer::SetEditVertex(int32_t arc, int32_t vertex)
{
    editVertex_ = {arc, vertex, 0};
    // A vertex at an arc end moves its node only while the arc is out of
    // the searches (its status cleared): a live arc's node is left to the
    // exclusion context.
    const LayerArc* a = GetArc(arc, 1);
    if (a && arc >= 1 && a->Status != 1) {
        if (vertex == 0)
            editVertex_.node = a->N1;
        else if (vertex == a->Count - 1)
            editVertex_.node = a->N2;
    }
}

// Kind 1 asks about vertex b, kind 2 about the segment from b to b + 1. On the edited arc, vertex
// 5 takes out vertex 5 alone, but segments 4, 5 and 6. On other arcs a part counts only when it is
// at an end whose node is the one being moved.
bool QemLayer::IsNearEditVertex(int32_t arc, int32_t b, int kind) const
{
    const EditVertex& ev = editVertex_;
    if (arc == ev.arc && (ev.vertex == -1 || b == ev.vertex || (kind == 2 && std::abs(b - ev.vertex) <= 1)))
        return true;
    const LayerArc* a = GetArc(arc, 1);
    // Node 0 means that no node moves with the vertex. Without this test, an arc end whose node is
    // also 0 would match it.
    if (!a || arc < 1 || ev.node == 0) return false;
    int32_t c = 0;
    if (b == 0)
        c = a->N1;
    else if (b == a->Count - 1 || (kind == 2 && b >= a->Count - 2))
        c = a->N2;
    else
        return false;
    return c == ev.node;
}

// Tells whether part b of an arc is too close to the edited item to be a target. Mode 0 excludes
// nothing, mode -1 the whole context arc, and other modes judge by position. The cases split on
// two values: N, the context's node or 0, and e, the node at b or 0 when b has none.
bool QemLayer::IsNearSnapContext(int32_t arc, int32_t b, int kind) const
{
    const SnapContext& sc = snapContext_;
    if (sc.mode == 0) return false;
    if (sc.mode == -1) return arc == sc.arc;
    const LayerArc* ap = arc >= 1 ? GetArc(arc, 1) : nullptr;
    // An index past the end is answered with false, so FindArcPartsEx can ask about i + 1 at the
    // last vertex too.
    if (!ap || b < 0 || b >= ap->Count) return false;
    const LayerArc& A = *ap;
    static const LayerArc kNone{};
    const LayerArc* kp = sc.arc >= 1 ? GetArc(sc.arc, 1) : nullptr;
    // When the context names no arc that can be found, an empty record takes its place, so the
    // tests below need no null check.
    const LayerArc& K = kp ? *kp : kNone;
    const int32_t V = sc.vertex, N = sc.node;
    const int32_t e = b == 0 ? A.N1 : (b == A.Count - 1 ? A.N2 : 0);
    // Neither side is at a node. On the same arc the distance in indices decides: with V = 5,
    // vertices 3 to 7 and segments 3 to 6 are near.
    if (N == 0 && e == 0) {
        if (arc == sc.arc) {
            const int32_t gap = std::abs(V - b);
            return gap < 2 || (kind == 1 && gap < 3) || (kind == 2 && b < V && V - b < 3);
        }
        // On different arcs, both parts must lie next to an end and the two ends must share a
        // node. g is the node beside V, or 0 when V is farther inside, and h is the same for b.
        const int32_t g = V < 2 ? K.N1 : (V < K.Count - 2 ? 0 : K.N2);
        if (g == 0) return false;
        int32_t h;
        if (A.Count < 3)
            h = b == 0 ? A.N1 : A.N2;
        else
            h = (b == 0 || (b == 1 && kind == 1)) ? A.N1 : (b < A.Count - 2 ? 0 : A.N2);
        return g == h;
    }
    // The edited vertex is inside its arc and b is at a node. The part is near if V is within
    // three vertices of an end at that node, or within two of an end at the arc's opposite node.
    if (N == 0) {
        if ((V < 3 && K.N1 == e) || (V >= K.Count - 3 && K.N2 == e)) return true;
        const int32_t o = b == 0 ? A.N2 : A.N1;
        return (V < 2 && K.N1 == o) || (V >= K.Count - 2 && K.N2 == o);
    }
    // The context is a node and b is inside its arc. For vertices the reach from the end at N is
    // three indices: in an arc of 5 vertices with N2 == N, vertices 2 and 3 are near and vertex 1
    // is not.
    if (e == 0 && ((b < 1 && A.N1 == N) || (b >= A.Count - 2 && A.N2 == N) ||
                   (kind == 1 && b < 3 && A.N1 == N) || (kind == 1 && b >= A.Count - 3 && A.N2 == N)))
        return true;
    // With two vertices, both ends are neighbours of each other, so either end at N makes the part
    // near. Failing that, the far end of the context arc is compared through the ends test.
    if (A.Count == 2) {
        if (N == e || (b == 0 && N == A.N2)) return true;
        auto ends = [&](int32_t kn) {
            if (kind == 1) return (A.N1 == kn && b < 2) || (A.N2 == kn && b >= A.Count - 2);
            return (A.N1 == kn && b < 1) || (A.N2 == kn && b > A.Count - 2);
        };
        if (A.N1 == N) return ends(K.N2);
        if (K.Count == 2) return ends(K.N1);
        return false;
    }
    if (N == e) return true;
    if (e == 0 || !nodes_.IsLive(N)) return false;
    const LayerNode& n = nodes_.rec[static_cast<size_t>(N)];
    // The last case is a neighbour one arc away: b's node is the N2 of a two-vertex arc listed at
    // N. The entries may be negative, so abs gives the arc's index.
    for (int32_t i = 0; n.A && i < n.Count; ++i) {
        const LayerArc* other = GetArc(std::abs(n.A[i]));
        if (other && other->N2 == e && other->Count < 3) return true;
    }
    return false;
}

// ---- Arc part picking ----

int QemLayer::FindArcPartsEx(const _FPOINT& p, int flags, const _FPOINT& tolerance, ZuArray<_ITEMIDEx>& out,
                             int elliptic, int useContext, int useEditVertex, int skipMarked, int onlyFlagged,
                             double scale)
{
    out.RemoveAll();
    double eps = tolerance.z;
    // Written as a negation so that a NaN falls back to the layer's tolerance too. The floor of
    // 1e-12 keeps eps above 0, so hits that differ only by rounding still count as equally near.
    if (!(eps > 0)) eps = std::max(GetTolerance(), 1e-12);
    const double tx = tolerance.x, ty = tolerance.y;
    const Aperture ap(p, tx, ty, elliptic != 0);
    // w is the ratio of a metre length in y to one in x at p, so distances compare on the ground
    // where the two axes differ in scale. If either length comes back as 0, as it may with a zero
    // half-width, w stays 1.
    double w = 1;
    {
        double mx = 0, my = 0;
        DataLengthToMetres(tx, &mx, &my, &p);
        if (mx > 0 && my > 0) w = my / mx;
    }
    const bool every = (flags & 0x10000000) != 0;
    RenderParams* params = nullptr;
    int32_t keyField = -1;
    if (scale > 0) {
        params = GetTypeRenderParams(kElmArc);
        keyField = params ? FindRenderKeyFields(kElmArc) : -1;
    }
    QemDb* db = GetElmDb(kElmArc);
    std::vector<_ITEMIDEx> vertices, segments;
    double bv = kFar, bs = kFar;
    auto distanceTo = [&](const _FPOINT& q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        return WeightedLength(dx * dx, dy * dy, w);
    };

    // Tests one arc, cheapest checks first. Both best distances are shared by all visits, so a
    // near hit on one arc narrows what later arcs can add.
    auto visit = [&](int32_t k) {
        if (!arcs_.IsLive(k)) return;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        if (!a.AP || (skipMarked && a.Skip == 1) || (onlyFlagged && !(a.Flag & kElmSelected))) return;
        if (BoxOutside(a.Extent, ap.box)) return;
        int shown = keyField >= 0 ? -1 : 1;  // -1 not asked yet
        // The pen test is put off until a part has passed the distance test, and is asked at most
        // once per arc. It runs before the arc's first hit is stored, so returning on a hidden arc
        // leaves none of its hits in the lists.
        auto hidden = [&] {
            if (shown < 0) shown = IsArcPenShownAt(db, k, keyField, params, scale) ? 1 : 0;
            return shown == 0;
        };
        for (int32_t i = 0; i < a.Count; ++i) {
            if (flags & 0x1) {
                // A vertex is also left out when its successor is near the context. This widens
                // the gap by one on the lower side: with context vertex 5 on the same arc,
                // vertices 2 to 7 are dropped, not 3 to 7.
                const bool excluded =
                    (useContext && (IsNearSnapContext(k, i, 1) || IsNearSnapContext(k, i + 1, 1))) ||
                    (useEditVertex && IsNearEditVertex(k, i, 1));
                if (!excluded && ap.Holds(a.AP[i])) {
                    const double d = distanceTo(a.AP[i]);
                    // When all hits are wanted, bv stays at kFar and this test lets each vertex in
                    // the aperture through.
                    if (d <= bv + eps) {
                        if (hidden()) return;
                        _ITEMIDEx hit;
                        hit.Init(GetId(), kElmArc, k);
                        hit.part = i;
                        hit.point = a.AP[i];
                        hit.distance = d;
                        if (every)
                            vertices.push_back(hit);
                        else
                            OfferNearest(vertices, hit, bv, eps);
                    }
                }
            }
            if ((flags & 0x2) && i < a.Count - 1) {
                const bool excluded = (useContext && IsNearSnapContext(k, i, 2)) ||
                                      (useEditVertex && IsNearEditVertex(k, i, 2));
                if (excluded) continue;
                _FPOINT n;
                NearestOnSegment(a.AP[i], a.AP[i + 1], ap.box, w, &n);
                if (!ap.Holds(n)) continue;
                const double d = distanceTo(n);
                if (d > bs + eps) continue;
                if (hidden()) return;
                _ITEMIDEx hit;
                hit.Init(GetId(), kElmArc, k);
                hit.partKind = 1;
                hit.part = i;
                hit.point = n;
                hit.distance = d;
                if (every)
                    segments.push_back(hit);
                else
                    OfferNearest(segments, hit, bs, eps);
            }
        }
    };

    // The arcs' box tree in a layer of many arcs; the candidates it gives
    // are tested as in a scan, in index order.
    std::vector<int32_t> near;
    if (const std::vector<int32_t>* candidates = FindArcsNear(ap.box, near)) {
        for (int32_t k : *candidates) visit(k);
    } else {
        for (int32_t k = 1; k <= arcs_.used; ++k) visit(k);
    }

    // Arcs meeting at a node each give a hit for the same end, and here one hit per node is left.
    // Segments are matched only by their arc's first node, through part 0.
    if (!(flags & 0x4000)) {
        auto onePerNode = [&](std::vector<_ITEMIDEx>& list, bool segmentHits) {
            std::vector<int32_t> seen;
            // Walking from the back keeps the indices still to come valid after an erase. It also
            // means that the last hit listed for a node stays: of arcs 1, 2 and 3 meeting there,
            // arc 3 is reported.
            for (size_t r = list.size(); r-- > 0;) {
                const _ITEMIDEx& h = list[r];
                const LayerArc& a = arcs_.rec[static_cast<size_t>(h.item)];
                int32_t node = 0;
                if (h.part == 0)
                    node = a.N1;
                else if (!segmentHits && h.part == a.Count - 1)
                    node = a.N2;
                if (node == 0) continue;
                if (std::find(seen.begin(), seen.end(), node) != seen.end())
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(r));
                else
                    seen.push_back(node);
            }
        };
        onePerNode(vertices, false);
        onePerNode(segments, true);
    }
    // A vertex lies on its segments, so a segment is never farther than its own vertex and would
    // nearly always win by distance alone. The default rule therefore favours vertices.
    if (!every && !vertices.empty() && !segments.empty()) {
        const double fv = vertices.front().distance, fs = segments.front().distance;
        bool dropSegments;
        if (flags & 0x8000) {
            dropSegments = fs >= fv || IsSamePoint(vertices.front().point, segments.front().point);
        } else {
            // r is the aperture's half diagonal. With r = 3 and a segment at 0.6, a vertex at 1
            // wins, as 1 <= 1.2. A vertex at 2 loses: it is over 1.2 and not under r / 3 = 1.
            const double r = std::sqrt(tx * tx + ty * ty);
            dropSegments = fv <= 2 * fs || (fv < r && r < fs) || fv < r / 3;
        }
        if (dropSegments)
            segments.clear();
        else
            vertices.clear();
    }
    // With all hits wanted, segments follow the vertices and the answer is still 1, so the caller
    // must read partKind to tell them apart.
    if (!vertices.empty()) {
        for (const _ITEMIDEx& h : vertices) out.Add(h);
        if (every)
            for (const _ITEMIDEx& h : segments) out.Add(h);
        return 1;
    }
    if (!segments.empty()) {
        for (const _ITEMIDEx& h : segments) out.Add(h);
        return 2;
    }
    return 0;
}

// The point and distance are those of the first hit and are left untouched when there is none.
// With flag 0x10000000 the first hit is the first one found, not the nearest.
int QemLayer::FindArcParts(const _FPOINT& p, int flags, const _FPOINT& tolerance, ItemIdArray& out,
                           int elliptic, int useContext, int useEditVertex, int skipMarked, int onlyFlagged,
                           double scale, _FPOINT* point, double* distance)
{
    ZuArray<_ITEMIDEx> hits;
    const int r = FindArcPartsEx(p, flags, tolerance, hits, elliptic, useContext, useEditVertex, skipMarked,
                                 onlyFlagged, scale);
    out.RemoveAll();
    for (int i = 0; i < hits.GetSize(); ++i) out.Add(hits[i].ToItemId());
    if (r && hits.GetSize() > 0) {
        if (point) *point = hits[0].point;
        if (distance) *distance = hits[0].distance;
    }
    return r;
}

int QemLayer::FindArcPart(const _FPOINT& p, int flags, const _FPOINT& tolerance, int32_t* arc, int32_t* part,
                          int elliptic, int useContext, int useEditVertex, int skipMarked, int onlyFlagged,
                          double scale, _FPOINT* point, double* distance)
{
    ZuArray<_ITEMIDEx> hits;
    const int r = FindArcPartsEx(p, flags, tolerance, hits, elliptic, useContext, useEditVertex, skipMarked,
                                 onlyFlagged, scale);
    // On no hit the outputs keep what the caller had in them, so the return value must be tested
    // before they are read.
    if (!r || hits.GetSize() == 0) return 0;
    if (arc) *arc = hits[0].item;
    if (part) *part = hits[0].part;
    if (point) *point = hits[0].point;
    if (distance) *distance = hits[0].distance;
    return r;
}

// ---- Snap ----

int QemLayer::Snap(int kinds, const _FPOINT& p, double tx, double ty, int elliptic, _FPOINT* out,
                   double* distance, _ITEMID* ref, double scale)
{
    const Aperture ap(p, tx, ty, elliptic != 0);
    struct Best {
        double d = 1e30;
        int kind = 0;
        _FPOINT at;
        _ITEMID id;
    } u, v;  // point-like, line-like
    auto dist = [&](const _FPOINT& q) { return std::hypot(q.x - p.x, q.y - p.y); };
    // The candidate's distance when it is in the aperture and strictly
    // nearer than the best, else a negative value.
    auto improves = [&](const Best& b, const _FPOINT& q) {
        if (!ap.Holds(q)) return -1.0;
        const double d = dist(q);
        return d < b.d ? d : -1.0;
    };
    auto take = [&](Best& b, double d, int kind, const _FPOINT& q, int type, int32_t item, int32_t part,
                    int partKind, int constructed) {
        b.d = d;
        b.kind = kind;
        b.at = q;
        b.id.Init(GetId(), type, item);
        b.id.part = part;
        b.id.partKind = static_cast<uint8_t>(partKind);
        b.id.constructed = static_cast<uint8_t>(constructed);
    };
    // A key of -1 turns the visibility test off. That is the result for a scale of 0 or less, and
    // for a type without render parameters.
    auto filter = [&](int type, RenderParams*& params, int32_t& key) {
        params = nullptr;
        key = -1;
        if (scale > 0) {
            params = GetTypeRenderParams(type);
            key = params ? FindRenderKeyFields(type) : -1;
        }
    };

    if (kinds & 0x40) {
        RenderParams* params;
        int32_t key;
        filter(kElmPnt, params, key);
        QemDb* db = GetElmDb(kElmPnt);
        for (int32_t i = 1; i <= pnts_.used; ++i) {
            if (!pnts_.IsLive(i)) continue;
            const _FPOINT& q = pnts_.rec[static_cast<size_t>(i)].P;
            const double d = improves(u, q);
            // The pattern test stands last, so it is asked only for elements that would become the
            // new best.
            if (d < 0 || (key >= 0 && !IsPntPatShownAt(db, i, key, params, scale))) continue;
            take(u, d, 0x40, q, kElmPnt, i, 0, 0, 0);
        }
    }
    if (kinds & 0x1) {
        RenderParams* params;
        int32_t key;
        filter(kElmNode, params, key);
        QemDb* db = GetElmDb(kElmNode);
        for (int32_t i = 1; i <= nodes_.used; ++i) {
            if (!nodes_.IsLive(i)) continue;
            const _FPOINT& q = nodes_.rec[static_cast<size_t>(i)].P;
            const double d = improves(u, q);
            if (d < 0 || (key >= 0 && !IsPntPatShownAt(db, i, key, params, scale))) continue;
            take(u, d, 0x1, q, kElmNode, i, 0, 0, 0);
        }
    }
    const int arcKinds = 0x2 | 0x8 | 0x4 | 0x2000000 | 0x400;
    RenderParams* arcParams;
    int32_t arcKey;
    filter(kElmArc, arcParams, arcKey);
    QemDb* arcDb = GetElmDb(kElmArc);
    // One candidate list serves both the arc kinds and the crossings, as both search the same box.
    // When it is null, forArcs goes through all arcs.
    std::vector<int32_t> near;
    const std::vector<int32_t>* candidates =
        (kinds & (arcKinds | 0x10)) ? FindArcsNear(ap.box, near) : nullptr;
    auto forArcs = [&](auto&& body) {
        if (candidates) {
            for (int32_t k : *candidates) body(k);
        } else {
            for (int32_t k = 1; k <= arcs_.used; ++k) body(k);
        }
    };
    if (kinds & arcKinds) {
        forArcs([&](int32_t k) {
            if (!arcs_.IsLive(k)) return;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
            if (!a.AP || BoxOutside(a.Extent, ap.box)) return;
            int shown = arcKey >= 0 ? -1 : 1;
            // False when the arc's pens are all hidden: it is left.
            auto mayTake = [&] {
                if (shown < 0) shown = IsArcPenShownAt(arcDb, k, arcKey, arcParams, scale) ? 1 : 0;
                return shown == 1;
            };
            if (kinds & 0x2)
                for (int32_t i = 1; i + 1 < a.Count; ++i) {
                    const double d = improves(u, a.AP[i]);
                    if (d < 0) continue;
                    if (!mayTake()) return;
                    take(u, d, 0x2, a.AP[i], kElmArc, k, i, 0, 0);
                }
            if (kinds & 0x8)
                for (int32_t i = 0; i + 1 < a.Count; ++i) {
                    _FPOINT n;
                    ZuGeom::NearestOnSegment(a.AP[i], a.AP[i + 1], ap.box, &n);
                    // Segment feet compete in v, apart from the point-like u. In a shared best, a
                    // foot would push out the vertex beside it before the final rule could weigh
                    // the two.
                    const double d = improves(v, n);
                    if (d < 0) continue;
                    if (!mayTake()) return;
                    take(v, d, 0x8, n, kElmArc, k, i, 1, 0);
                }
            if (kinds & 0x4)
                for (int32_t i = 0; i + 1 < a.Count; ++i) {
                    const _FPOINT m((a.AP[i].x + a.AP[i + 1].x) / 2, (a.AP[i].y + a.AP[i + 1].y) / 2);
                    const double d = improves(u, m);
                    if (d < 0) continue;
                    if (!mayTake()) return;
                    take(u, d, 0x4, m, kElmArc, k, i, 1, 1);
                }
            if (kinds & 0x2000000) {
                _FPOINT cp = a.CP;
                // The stored CP is used when its z is above 0. Otherwise GetArcCP has to supply
                // one, and if it fails the arc gives no candidate of this kind.
                if (a.CP.z > 0 || GetArcCP(k, &cp, nullptr, nullptr, 0)) {
                    const double d = improves(u, cp);
                    if (d >= 0) {
                        if (!mayTake()) return;
                        take(u, d, 0x2000000, cp, kElmArc, k, 0, 0, 1);
                    }
                }
            }
            if (kinds & 0x400) {
                const SplineFit* fit = GetArcExt(k, 1);
                for (int32_t i = 0; fit && i < fit->GetCount(); ++i) {
                    const double d = improves(u, *fit->GetPoint(i));
                    if (d < 0) continue;
                    if (!mayTake()) return;
                    // Here part is the index of the fit point, not of an arc vertex, and the
                    // constructed mark is what tells the caller so.
                    take(u, d, 0x400, *fit->GetPoint(i), kElmArc, k, i, 0, 1);
                }
            }
        });
    }
    if (kinds & 0x4000000) {
        for (int32_t i = 1; i <= pols_.used; ++i) {
            if (!pols_.IsLive(i)) continue;
            const LayerPol& q = pols_.rec[static_cast<size_t>(i)];
            if (!(q.CP.z > 0)) continue;
            const double d = improves(u, q.CP);
            if (d >= 0) take(u, d, 0x4, q.CP, kElmPol, i, 0, 0, 0);
        }
    }
    // Crossings take two passes: first collect the shown arcs that pass through the aperture, then
    // intersect those pairs only.
    if (kinds & 0x10) {
        std::vector<int32_t> met;
        forArcs([&](int32_t k) {
            if (!arcs_.IsLive(k)) return;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
            if (!a.AP || BoxOutside(a.Extent, ap.box)) return;
            for (int32_t i = 0; i + 1 < a.Count; ++i) {
                _FPOINT n;
                ZuGeom::NearestOnSegment(a.AP[i], a.AP[i + 1], ap.box, &n);
                if (!ap.Holds(n)) continue;
                if (arcKey < 0 || IsArcPenShownAt(arcDb, k, arcKey, arcParams, scale)) met.push_back(k);
                // Leaving at the first segment in the aperture lists each arc once.
                return;
            }
        });
        if (met.size() >= 2) {
            FPointArray points;
            for (int32_t i : met)
                for (int32_t j : met) {
                    points.RemoveAll();
                    if (IntersectArcs(i, j, 0x16, nullptr, &points) <= 0) continue;
                    for (int n = 0; n < points.GetSize(); ++n) {
                        const _FPOINT q(points[n].x, points[n].y);
                        // Two arcs may also cross far from p, so each crossing is tested against
                        // the aperture again. The pairs come in both orders, but a crossing met
                        // again at the same distance replaces nothing.
                        const double d = improves(u, q);
                        // A crossing belongs to more than one arc, so the reference carries the
                        // arc type with item 0.
                        if (d >= 0) take(u, d, 0x10, q, kElmArc, 0, 0, 0, 0);
                    }
                }
        }
    }
    if (kinds & 0x80) {
        _FPOINT corners[4];
        if (GetQuad(corners)) {
            for (int k = 0; k < 4; ++k) {
                _FPOINT n;
                // The modulo closes the ring, so the edge from the fourth corner back to the first
                // is tried as well.
                ZuGeom::NearestOnSegment(corners[k], corners[(k + 1) % 4], ap.box, &n);
                const double d = improves(v, n);
                if (d >= 0) take(v, d, 0x80, n, 0, 0, 0, 0, 0);
            }
        }
    }
    const Best* best = nullptr;
    if (u.kind && v.kind) {
        // The same rule as in FindArcPartsEx. With half-widths of 2, r / 3 is about 0.94: a node
        // at 1.5 loses to a segment at 0.05, while a node at 0.9 wins however near the segment is.
        const double r = std::sqrt(tx * tx + ty * ty);
        best = (u.d <= 2 * v.d || (u.d < r && r < v.d) || u.d < r / 3) ? &u : &v;
    } else if (u.kind) {
        best = &u;
    } else if (v.kind) {
        best = &v;
    }
    if (!best) return 0;
    if (out) *out = _FPOINT(best->at.x, best->at.y, 0);
    if (distance) *distance = best->d;
    if (ref) *ref = best->id;
    return best->kind;
}
