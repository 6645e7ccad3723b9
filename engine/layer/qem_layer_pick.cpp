// Point picking: which nodes, arcs, points, polygons and grid cells of a
// layer lie at a point, honouring what the display mode draws and, with the
// scale filter, whether any style of the element is shown at the scale; and
// the polygon containment tests and tree descent the picks rest on.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/geo/packed_box_tree.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"

namespace {

// These three are bits of the pf argument. With 0x1 a point on a boundary gives -1 instead of 0,
// with 0x8000 the tree descent reports a hole polygon by its positive id, and with 0x10000 a
// crossing result of 0 is decided again by the winding sum.
constexpr int kPolOnBoundary = 0x1;
constexpr int kPolExcludedCount = 0x8000;
constexpr int kPolWinding = 0x10000;
// Compared after a hit has been added, so a collecting pick stops with 10001 hits in the list, not
// 10000.
constexpr int kMaxCollected = 10000;

// Boundary lists hold signed arc ids, the sign giving the direction of travel; the record itself
// is found under the positive id.
int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

// Closed on all four sides, so a point on the edge or corner is inside. A coordinate that is not a
// number fails the comparisons and is outside.
bool InBox(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

bool Excluded(const LayerPol& pol) { return (pol.Flag & kElmHolePol) != 0; }

// Both ends are inclusive and must lie within 0 to 7, since the index is not checked here.
bool AnyOf(const std::array<uint8_t, 8>& bytes, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (bytes[static_cast<size_t>(i)]) return true;
    return false;
}

}  // namespace

// A type counts as drawn when one of its switches is on and a display byte in the matching range
// is set, for the shape or for the attributes. With arcLine on, LDShape[3] = 1 is enough for arcs.
// A type other than node or arc is judged by the point switches, so HitTest calls this for nodes,
// arcs and points only.
bool PickSeesElement(const LayerPickSwitches& sw, int type, const LayerDisp& disp)
{
    if (type == kElmNode)
        return ((sw.tNode || sw.jNode) && AnyOf(disp.LDShape, 0, 2)) ||
               (sw.nodeAttrib && AnyOf(disp.LDAttrib, 0, 1));
    if (type == kElmArc)
        return ((sw.arcLine || sw.arcVertex) && AnyOf(disp.LDShape, 0, 3)) ||
               (sw.arcAttrib && AnyOf(disp.LDAttrib, 0, 4));
    return (sw.pnt && AnyOf(disp.LDShape, 0, 1)) || (sw.pntAttrib && AnyOf(disp.LDAttrib, 0, 1));
}

// ---- Containment ----

int QemLayer::PolCrossingTest(const _FPOINT& p, const int32_t* ids, int32_t count, int pf)
{
    // Casts a ray from p towards growing y and counts the edges it meets: odd is inside (1), even
    // is outside (0). Only parity matters, so neither the order nor the sign of the arcs does. A
    // point found on an edge ends the test at once with -1 or 0, as the caller asked.
    const double h = GetTolerance();
    const int boundary = (pf & kPolOnBoundary) ? -1 : 0;
    int crossings = 0;
    for (int32_t b = 0; ids && b < count; ++b) {
        const int32_t k = AbsId(ids[b]);
        // The parity of a ring with a gap means nothing, so one arc that is not live makes the
        // whole answer 0.
        if (!arcs_.IsLive(k)) return 0;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
        // Skips arcs the ray cannot meet: those wholly to the left, to the right or below p. An
        // arc wholly above p must stay, because the ray still crosses it.
        if (arc.Extent.x0 > p.x || arc.Extent.x1 < p.x || arc.Extent.y1 < p.y) continue;
        for (int32_t i = 0; arc.AP && i + 1 < arc.Count; ++i) {
            const double x1 = arc.AP[i].x, y1 = arc.AP[i].y, x2 = arc.AP[i + 1].x, y2 = arc.AP[i + 1].y;
            // The boundary cases come before the counting. First, p within h of either end of the
            // edge in both x and y.
            if ((std::fabs(p.x - x1) < h && std::fabs(p.y - y1) < h) ||
                (std::fabs(p.x - x2) < h && std::fabs(p.y - y2) < h))
                return boundary;
            // An edge that is vertical within h needs its own test: when x1 equals x2 the
            // half-open range below rejects it, and a point lying on it would go unnoticed.
            if (std::fabs(x1 - x2) < h && std::fabs(p.x - x1) < h && p.y >= std::min(y1, y2) &&
                p.y <= std::max(y1, y2))
                return boundary;
            // The same for an edge that is horizontal within h, which gives it a tolerance in y
            // that the 1e-14 comparison further down does not.
            if (std::fabs(y1 - y2) < h && std::fabs(p.y - y1) < h && p.x >= std::min(x1, x2) &&
                p.x <= std::max(x1, x2))
                return boundary;
            // Half-open in x, so a vertex shared by two edges counts once: for edges over 0..5 and
            // 5..10 and p.x = 5, only the second is taken. It also drops edges with x1 equal to
            // x2, which keeps the division below from having a zero divisor.
            if (!(std::min(x1, x2) <= p.x && p.x < std::max(x1, x2))) continue;
            if (p.y > y1 && p.y > y2) continue;
            // Both ends lie above p and the x range holds it, so the ray crosses without the need
            // to compute where.
            if (y1 > p.y && y2 > p.y) {
                ++crossings;
                continue;
            }
            // Height of the edge at p.x. For the edge (0,0)-(10,10) and p = (4,1) this gives 4,
            // which is above 1, so the edge is counted.
            const double at = y1 + (y2 - y1) * (p.x - x1) / (x2 - x1);
            if (p.y < at)
                ++crossings;
            else if (std::fabs(at - p.y) < 1e-14)
                return boundary;
        }
    }
    return (crossings & 1) ? 1 : 0;
}

// Adds up the signed angle each segment spans as seen from p; a ring that goes round p gives a
// full turn, one that does not gives about zero. Unlike in the crossing test the direction of each
// arc matters, so the ids must keep their signs and follow one another round the ring.
bool QemLayer::PolWindingContains(const _FPOINT& p, const int32_t* ids, int32_t count)
{
    double sum = 0;
    for (int32_t b = 0; ids && b < count; ++b) {
        const int32_t k = AbsId(ids[b]);
        if (!arcs_.IsLive(k)) return false;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
        for (int32_t s = 0; arc.AP && s + 1 < arc.Count; ++s) {
            // A negative id walks its arc backwards: with Count 3 the pairs (i, j) are (2,1) and
            // (1,0) instead of (0,1) and (1,2).
            const int32_t i = ids[b] < 0 ? arc.Count - 1 - s : s;
            const int32_t j = ids[b] < 0 ? i - 1 : i + 1;
            const double ax = arc.AP[i].x - p.x, ay = arc.AP[i].y - p.y;
            const double bx = arc.AP[j].x - p.x, by = arc.AP[j].y - p.y;
            // Cross product over dot product, so the angle carries a sign and needs no normalised
            // vectors.
            sum += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        }
    }
    // The absolute value accepts a ring running either way round.
    return std::fabs(sum) >= 6.283185307079586;
}

// Returns 1 for inside, 0 for outside and -1 for on the boundary, the last only when pf has 0x1.
// Callers that treat the result as a truth value therefore count the boundary as inside exactly
// when they asked for it.
int QemLayer::PolContains(const _FPOINT& p, int32_t pol, int pf)
{
    if (!pols_.IsLive(pol)) return 0;
    const LayerPol& q = pols_.rec[static_cast<size_t>(pol)];
    // The stored extent decides first, so it must be kept up to date: a polygon whose ring has
    // moved out of an old extent is not found at its new place.
    if (!InBox(q.Extent, p)) return 0;
    const int r = PolCrossingTest(p, q.PBA, q.BoundaryCount, pf);
    // The winding sum can only turn a 0 into a 1; results of 1 and -1 stand as the crossing test
    // gave them.
    if (r == 0 && (pf & kPolWinding)) return PolWindingContains(p, q.PBA, q.BoundaryCount) ? 1 : 0;
    return r;
}

// The descent runs on its own stack: trees come from files and may be deep,
// and a child list that names an ancestor must not loop, so the depth is
// bounded by the number of polygons.
int32_t QemLayer::FindDeepestPolAtMasked(const _FPOINT& p, int32_t pol, int pf, const uint8_t* mask)
{
    // The starting polygon must hold p itself and is not checked against the mask. The result is 0
    // if it does not hold p, the positive id of the deepest polygon found, or the negative id of a
    // hole when p falls in a hole and no ordinary polygon below or beside it claims the point.
    if (pols_.used <= 0 || !PolContains(p, pol, pf)) return 0;
    // One level of the descent: the polygon, the position of the next child to try, and the last
    // negative answer a child gave.
    struct Frame {
        int32_t pol;
        int32_t next;
        int32_t negative;
    };
    std::vector<Frame> stack{{pol, 0, 0}};
    int32_t answer = 0;
    bool returned = false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        // A child has just finished. A positive answer ends the whole descent, while a negative
        // one is only remembered, since a later sibling may still give a positive one.
        if (returned) {
            returned = false;
            if (answer > 0) return answer;
            if (answer < 0) f.negative = answer;
        }
        const LayerPol& q = pols_.rec[static_cast<size_t>(f.pol)];
        if (f.next < q.ChildCount && q.PCH) {
            const int32_t child = q.PCH[f.next++];
            // The range check must come before the mask is read, because the mask is indexed by
            // polygon id. It needs an entry for each id in range.
            if (!pols_.InRange(child) || (mask && !mask[child])) continue;
            if (static_cast<int64_t>(stack.size()) > pols_.used) continue;
            // push_back may move the frames and leave f dangling, so f.next is advanced beforehand
            // and f is not touched again in this round.
            if (PolContains(p, child, pf)) stack.push_back({child, 0, 0});
            continue;
        }
        // The children gave nothing positive, so this polygon answers. For hole 3 in square 1, the
        // hole yields -3, the square stores it in negative and, not being a hole, passes -3 on.
        // With 0x8000 the hole yields 3 and the square is never asked.
        if (Excluded(q))
            answer = (pf & kPolExcludedCount) ? f.pol : -f.pol;
        else
            answer = f.negative ? f.negative : f.pol;
        // The answer is worked out before the pop, which ends the life of f. If the stack is now
        // empty, the loop ends and the answer is the result.
        stack.pop_back();
        returned = true;
    }
    return answer;
}

int32_t QemLayer::FindDeepestPolAt(const _FPOINT& p, int32_t pol, int pf)
{
    return FindDeepestPolAtMasked(p, pol, pf, nullptr);
}

// A non-zero start limits the search to that polygon's subtree; 0 tries the top-level polygons in
// child-list order and the first positive answer wins. A negative answer for a hole never leaves
// this method: it becomes 0, or the search moves on to the next top-level polygon.
int32_t QemLayer::FindPolAt(const _FPOINT& p, int32_t start, int pf)
{
    // Record 0 is read below, so there must be storage for it.
    if (pols_.used <= 0 || pols_.Capacity() == 0) return 0;
    if (start) {
        const int32_t r = FindDeepestPolAt(p, start, pf);
        return r > 0 ? r : 0;
    }
    // Record 0 is the root of the tree; its child list names the top-level polygons.
    const LayerPol& root = pols_.rec[0];
    if (root.PCH && root.ChildCount >= kArcIndexMin) {
        const LayerPol* records = pols_.rec.begin();
        // The tree holds positions in the root's child list, so it is good only while the geometry
        // stamp, the polygon count, the record storage and that list's address and length are what
        // they were at the build.
        bool current = polIndex_ && polIndexStamp_ == geometryStamp_ && polIndexUsed_ == pols_.used &&
                       polIndexRecords_ == records && polIndexTops_ == root.PCH &&
                       polIndexTopCount_ == root.ChildCount;
        // The first query under a new stamp only notes it and walks the list; the second one
        // builds. Edits that alternate with single queries thus do not cost a rebuild each.
        if (!current && polIndexSeen_ == geometryStamp_) {
            // Every top-level polygon with a box goes in, dead or not: the
            // descent tests life and extent again. A polygon outside its
            // extent is never found, so the others need no descent.
            std::vector<FRect> boxes;
            // Positions in the child list, not polygon ids, so that sorting the matches restores
            // the list's order.
            std::vector<int32_t> positions;
            for (int32_t k = 0; k < root.ChildCount; ++k) {
                const int32_t top = root.PCH[k];
                if (!pols_.InRange(top)) continue;
                const FRect& e = pols_.rec[static_cast<size_t>(top)].Extent;
                if (!(e.x0 <= e.x1 && e.y0 <= e.y1)) continue;  // empty or not a number
                boxes.push_back(e);
                positions.push_back(k);
            }
            if (!polIndex_) polIndex_ = std::make_unique<PackedBoxTree>();
            polIndex_->Build(boxes, positions);
            // These fields describe the tree just built and must change together with it, or an
            // outdated tree would pass as current.
            polIndexStamp_ = geometryStamp_;
            polIndexUsed_ = pols_.used;
            polIndexRecords_ = records;
            polIndexTops_ = root.PCH;
            polIndexTopCount_ = root.ChildCount;
            current = true;
        } else if (!current) {
            polIndexSeen_ = geometryStamp_;
        }
        if (current) {
            // In child-list order, as the walk meets them.
            std::vector<int32_t>& found = polIndexFound_;
            // A member buffer shared by successive calls, so it must be emptied first. The
            // descents below do not use it.
            found.clear();
            // A box of zero size at p matches the polygons whose extent holds the point.
            polIndex_->Search(FRect(p.x, p.y, p.x, p.y), [&](int32_t k) { found.push_back(k); });
            std::sort(found.begin(), found.end());
            for (const int32_t k : found) {
                const int32_t r = FindDeepestPolAt(p, root.PCH[k], pf);
                if (r > 0) return r;
            }
            return 0;
        }
    }
    // The plain walk, for short child lists and for the first query after a change.
    for (int32_t k = 0; root.PCH && k < root.ChildCount; ++k) {
        const int32_t r = FindDeepestPolAt(p, root.PCH[k], pf);
        if (r > 0) return r;
    }
    return 0;
}

// ---- Styles ----

RenderParams* QemLayer::GetTypeRenderParams(int type)
{
    const QemLayerPickHost* host = GetLayerServices().pick;
    // The title is asked for only with types 1 to 4. A null result from this method leaves the key
    // field at -1 in HitTest, which switches the scale filter off.
    const QString* title = type >= 1 && type <= 4 ? GetRenderTitle(type) : nullptr;
    if (!host || !title) return nullptr;
    return host->FindRenderParams(GetProjectObject(), *title);
}

// Finds the field whose value selects an element's style: the last integer key field if there is
// one, else the first real one, else -1. Key fields real, integer, integer at 0, 1, 2 give 2.
// Fields marked as sub-keys are passed over.
int32_t QemLayer::FindRenderKeyFields(int type)
{
    QemDb* db = GetElmDb(type);
    if (!db) return -1;
    int32_t integer = -1, real = -1;
    for (int32_t j = 0; j < db->GetFieldCount(); ++j) {
        const QemDbField* f = db->GetField(j);
        if (!f || !f->RenderKey || f->RenderSubKey) continue;
        const int32_t storage = db->GetFieldTypeEx(j, 1, 1);
        if (storage == kFieldInteger)
            integer = j;
        else if (storage == kFieldReal && real < 0)
            real = j;
    }
    return integer >= 0 ? integer : real;
}

namespace {

// Answers true whenever it cannot judge: no scale, no styles, no key field, no database or no
// host. Only a clear no from the host hides an element. The key is read as an integer even when
// the field is a real one.
bool StyleShown(QemDb* db, int32_t index, int32_t keyField, RenderParams* params, double scale, int kind)
{
    const QemLayerPickHost* host = GetLayerServices().pick;
    if (scale <= 0 || !params || keyField < 0 || !db || !host) return true;
    return host->IsStyleShownAt(params, kind, db->GetValueInt(keyField, index), scale);
}

}  // namespace

bool QemLayer::IsArcPenShownAt(QemDb* db, int32_t index, int32_t keyField, RenderParams* params, double scale)
{
    return StyleShown(db, index, keyField, params, scale, kElmArc);
}

// HitTest uses this for nodes as well as points, so the host sees the point kind for both.
bool QemLayer::IsPntPatShownAt(QemDb* db, int32_t index, int32_t keyField, RenderParams* params, double scale)
{
    return StyleShown(db, index, keyField, params, scale, kElmPnt);
}

// ---- Picking ----

const std::vector<int32_t>* QemLayer::FindArcsNear(const FRect& box, std::vector<int32_t>& out)
{
    out.clear();
    // Null means there are too few arcs for an index and the caller must scan them all; an empty
    // list, by contrast, means that no arc lies near the box.
    if (arcs_.used < kArcIndexMin) return nullptr;
    const LayerArc* records = arcs_.rec.begin();
    // Unlike the polygon index, this one is rebuilt by the first query after a change.
    if (!arcIndex_ || arcIndexStamp_ != geometryStamp_ || arcIndexUsed_ != arcs_.used ||
        arcIndexRecords_ != records) {
        // Every arc with points goes in, dead or not: the pick tests life
        // and extent again, and an arc brought back by an undo is found.
        std::vector<FRect> boxes;
        std::vector<int32_t> ids;
        boxes.reserve(static_cast<size_t>(arcs_.used));
        ids.reserve(static_cast<size_t>(arcs_.used));
        // Ids start at 1. The loop is held by the capacity as well as the count so that it cannot
        // read past the records.
        for (int32_t i = 1; i <= arcs_.used && i < arcs_.Capacity(); ++i) {
            const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
            if (!a.AP) continue;
            boxes.push_back(a.Extent);
            ids.push_back(i);
        }
        if (!arcIndex_) arcIndex_ = std::make_unique<PackedBoxTree>();
        arcIndex_->Build(boxes, ids);
        arcIndexStamp_ = geometryStamp_;
        arcIndexUsed_ = arcs_.used;
        arcIndexRecords_ = records;
    }
    arcIndex_->Search(box, [&](int32_t id) { out.push_back(id); });
    std::sort(out.begin(), out.end());
    return &out;
}

// Keeps the same contract as FindArcsNear: null asks for a full scan, otherwise out holds
// candidate ids in ascending order, dead ones among them.
const std::vector<int32_t>* QemLayer::FindPntsNear(const FRect& box, std::vector<int32_t>& out)
{
    out.clear();
    if (pnts_.used < kArcIndexMin) return nullptr;
    const LayerPnt* records = pnts_.rec.begin();
    if (!pntIndex_ || pntIndexStamp_ != geometryStamp_ || pntIndexUsed_ != pnts_.used ||
        pntIndexRecords_ != records) {
        // Dead points go in too: the search tests life again.
        std::vector<FRect> boxes;
        std::vector<int32_t> ids;
        boxes.reserve(static_cast<size_t>(pnts_.used));
        ids.reserve(static_cast<size_t>(pnts_.used));
        for (int32_t i = 1; i <= pnts_.used && i < pnts_.Capacity(); ++i) {
            const _FPOINT& p = pnts_.rec[static_cast<size_t>(i)].P;
            boxes.push_back(FRect(p.x, p.y, p.x, p.y));
            ids.push_back(i);
        }
        if (!pntIndex_) pntIndex_ = std::make_unique<PackedBoxTree>();
        pntIndex_->Build(boxes, ids);
        pntIndexStamp_ = geometryStamp_;
        pntIndexUsed_ = pnts_.used;
        pntIndexRecords_ = records;
    }
    pntIndex_->Search(box, [&](int32_t id) { out.push_back(id); });
    std::sort(out.begin(), out.end());
    return &out;
}

// No flags, and scale 0, which leaves the scale filter off. With no mode passed, the display
// switches apply only if the layer has a project.
int QemLayer::HitTestDefault(const _FPOINT& p, int type, ElmHitList* hits)
{
    return HitTest(p, type, hits, 0, 0, nullptr);
}

// Adds to the list without clearing it, and past the early exits returns the list's whole count,
// earlier hits included. Flags 0x2 and 0x4 filter by element flag, 0x8 ignores the mode and the
// scale filter, 0x10 turns the scale filter on, and 0x10000000 collects all hits instead of
// offering the nearest. For polygons 0x1 takes in the boundary, 0x20000000 adds the winding test,
// 0x40000000 overlapping siblings and 0x80000000 holes.
int QemLayer::HitTest(const _FPOINT& p, int type, ElmHitList* hits, int flags, double scale,
                      QemDispMode* mode)
{
    if (!hits || type < 1 || type > 5) return 0;
    const QemLayerPickHost* host = GetLayerServices().pick;
    QemBase* project = GetProjectObject();
    const double tx = hits->GetToleranceX(), ty = hits->GetToleranceY();
    const FRect box(p.x - tx, p.y - ty, p.x + tx, p.y + ty);
    const bool elliptic = project && host && host->GetApertureMode(project) == 1;
    // The box is tested for both shapes; the ellipse then needs the scaled distance to be at most
    // 1. With tolerance 1, an offset of (1,1) gives 2 and fails, while (0.5,0.5) gives 0.5 and
    // passes.
    auto inAperture = [&](const _FPOINT& q) {
        if (!InBox(box, q)) return false;
        if (!elliptic) return true;
        // With a zero tolerance the box has already forced the two coordinates to be equal, so 0
        // stands in place of 0/0.
        const double dx = tx > 0 ? (q.x - p.x) / tx : 0, dy = ty > 0 ? (q.y - p.y) / ty : 0;
        return dx * dx + dy * dy <= 1;
    };
    // Ground length of one unit of y against one of x at p.
    double w = 1;
    // At y = 60 the cosine is 0.5 and w is 2. It is used only to find the nearest spot on a
    // segment; the aperture and the reported distances stay in layer units.
    if (GetCoordType() == 2) {
        const double c = std::cos(p.y * M_PI / 180);
        w = c > 0 ? 1 / c : 1;
    }
    const bool background = project && host && !host->IsCurLayer(project, GetId());
    LayerPickSwitches sw;
    const bool hasMode = host && (project || mode) && host->GetPickSwitches(project, mode, background, sw);
    const bool ignoreMode = (flags & 0x8) != 0;
    if (hasMode && !ignoreMode && (type == kElmNode || type == kElmArc || type == kElmPnt)) {
        const LayerDisp* disp = GetLayerDisp(type, background ? 1 : 0);
        // Without display settings for the type nothing of it counts as drawn. Polygons and cells
        // never come this way, so the display mode does not hide them from a pick.
        if (!disp) return 0;
        if (!PickSeesElement(sw, type, *disp)) return 0;
    }
    RenderParams* params = nullptr;
    int32_t keyField = -1;
    // Only here can the key field become non-negative, and the loops below ask for styles only
    // when it is.
    if ((flags & 0x10) && !ignoreMode && scale > 0 && type != kElmPol && type != kElmCell) {
        params = GetTypeRenderParams(type);
        keyField = params ? FindRenderKeyFields(type) : -1;
    }
    QemDb* db = GetElmDb(type);
    // Flag 0x2 has no effect unless a mode was obtained.
    const bool skipMarked = (flags & 0x2) && hasMode;
    auto passes = [&](uint32_t flag) {
        if ((flags & 0x4) && !(flag & kElmSelected)) return false;
        return !(skipMarked && (flag & kElmHidden));
    };
    const bool collect = (flags & 0x10000000) != 0;
    _ITEMID id;
    // False once a collecting pick has enough.
    auto offer = [&](int32_t element, double distance, const _FPOINT& at) {
        id.Init(GetId(), type, element);
        if (!collect) {
            hits->AddNearest(id, distance, at, 0);
            return true;
        }
        hits->AddHit(id, distance, at, 0);
        return hits->GetCount() <= kMaxCollected;
    };

    if (type == kElmNode || type == kElmPnt) {
        const int32_t used = type == kElmNode ? nodes_.used : pnts_.used;
        for (int32_t i = 1; i <= used; ++i) {
            const bool live = type == kElmNode ? nodes_.IsLive(i) : pnts_.IsLive(i);
            if (!live) continue;
            const _FPOINT at =
                type == kElmNode ? nodes_.rec[static_cast<size_t>(i)].P : pnts_.rec[static_cast<size_t>(i)].P;
            const uint32_t flag = type == kElmNode ? nodes_.rec[static_cast<size_t>(i)].Flag
                                                   : pnts_.rec[static_cast<size_t>(i)].Flag;
            if (!passes(flag) || !inAperture(at)) continue;
            if (keyField >= 0 && !IsPntPatShownAt(db, i, keyField, params, scale)) continue;
            if (!offer(i, std::hypot(at.x - p.x, at.y - p.y), at)) return hits->GetCount();
        }
    } else if (type == kElmArc) {
        // False once a collecting pick has enough.
        auto pickArc = [&](int32_t i) {
            if (!arcs_.IsLive(i)) return true;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
            if (!passes(a.Flag) || !a.AP) return true;
            if (a.Extent.x1 < box.x0 || a.Extent.x0 > box.x1 || a.Extent.y1 < box.y0 || a.Extent.y0 > box.y1)
                return true;
            bool shownChecked = false, shown = true;
            // Each segment whose nearest spot lies in the aperture is offered, so a collecting
            // pick can list the same arc more than once.
            for (int32_t s = 0; s + 1 < a.Count; ++s) {
                const _FPOINT& u = a.AP[s];
                const _FPOINT& v = a.AP[s + 1];
                const double dx = v.x - u.x, dy = (v.y - u.y) * w;
                const double len = dx * dx + dy * dy;
                // Projects p on the segment with y stretched by w. For (-10,0)-(10,0), p = (0,0.5)
                // and w = 1, t is 200/400 = 0.5 and the nearest spot is (0,0). A segment of no
                // length uses its start.
                double t = len > 0 ? ((p.x - u.x) * dx + (p.y - u.y) * w * dy) / len : 0;
                t = std::clamp(t, 0.0, 1.0);
                const _FPOINT n(u.x + t * (v.x - u.x), u.y + t * (v.y - u.y), u.z + t * (v.z - u.z));
                if (!inAperture(n)) continue;
                // The style is asked for at most once per arc, and only after a segment has come
                // within reach.
                if (keyField >= 0 && !shownChecked) {
                    shown = IsArcPenShownAt(db, i, keyField, params, scale);
                    shownChecked = true;
                }
                if (!shown) break;
                if (!offer(i, std::hypot(n.x - p.x, n.y - p.y), n)) return false;
            }
            return true;
        };
        // Candidates in ascending order, so that ties between equally near
        // arcs fall as in a scan of every arc.
        std::vector<int32_t> near;
        if (const std::vector<int32_t>* candidates = FindArcsNear(box, near)) {
            for (int32_t i : *candidates)
                if (!pickArc(i)) return hits->GetCount();
        } else {
            for (int32_t i = 1; i <= arcs_.used; ++i)
                if (!pickArc(i)) return hits->GetCount();
        }
    } else if (type == kElmPol) {
        if (pols_.used <= 0 || !HasLivePols()) return 0;
        int pf = 0;
        if (flags & 0x1) pf |= kPolOnBoundary;
        if (flags & 0x20000000) pf |= kPolWinding;
        if (flags & 0x80000000) pf |= kPolExcludedCount;
        const bool excludedHit = (flags & 0x80000000) != 0;
        // A hole can be reported only with flag 0x80000000, even when the descent returns it.
        auto usable = [&](int32_t q) {
            if (!pols_.IsLive(q)) return false;
            const LayerPol& pol = pols_.rec[static_cast<size_t>(q)];
            return passes(pol.Flag) && (!Excluded(pol) || excludedHit);
        };
        auto offerPol = [&](int32_t q, bool all) {
            id.Init(GetId(), type, q);
            if (all)
                hits->AddHit(id, 0, p, 0);
            else
                hits->AddNearest(id, 0, p, 0);
        };
        const LayerPol& root = pols_.rec[0];
        // With PolType 0 the tree yields one polygon, the deepest at p; the other types report
        // each top-level polygon that holds p itself.
        if (PolType == 0) {
            const int32_t q = FindPolAt(p, 0, pf);
            if (q > 0 && usable(q)) {
                offerPol(q, false);
                if (flags & 0x40000000) {
                    const int32_t parent = pols_.rec[static_cast<size_t>(q)].PAR;
                    // Parent 0 is the root and is accepted by name, so siblings at the top level
                    // are looked at too.
                    const LayerPol* up = pols_.InRange(parent) || parent == 0
                                             ? &pols_.rec[static_cast<size_t>(parent)]
                                             : nullptr;
                    for (int32_t k = 0; up && up->PCH && k < up->ChildCount; ++k) {
                        const int32_t s = up->PCH[k];
                        if (s == q || !usable(s) || !PolContains(p, s, pf)) continue;
                        const int32_t d = FindDeepestPolAt(p, s, pf | kPolExcludedCount);
                        // A sibling counts only if p is not in something nested within it;
                        // otherwise the descent returns that inner id instead of s.
                        if (d == s || d == 0) offerPol(s, true);
                    }
                }
            }
        } else if (root.ChildCount <= 0 || !root.PCH) {
            // There is no tree to follow, so each polygon is tested on its own.
            for (int32_t q = 1; q <= pols_.used; ++q)
                if (usable(q) && PolContains(p, q, pf)) offerPol(q, false);
        } else {
            for (int32_t k = 0; k < root.ChildCount; ++k) {
                const int32_t m = root.PCH[k];
                if (!pols_.InRange(m) || !usable(m) || !PolContains(p, m, pf)) continue;
                const LayerPol& pol = pols_.rec[static_cast<size_t>(m)];
                const int32_t d = pol.ChildCount > 0 ? FindDeepestPolAt(p, m, pf) : m;
                // If p lies in a child or in a hole of m, d is that child's id or the hole's
                // negative id, and m is not offered.
                if (d == m || d == 0) offerPol(m, false);
            }
        }
    } else {
        LayerCell cell;
        // A cell has no distance to speak of: the point falls in one or in none, and the hit lies
        // at p itself.
        if (PointToCell(p, cell)) {
            const int32_t c = FindCell(cell.col, cell.row);
            if (c > 0) offer(c, 0, p);
        }
    }
    return hits->GetCount();
}
