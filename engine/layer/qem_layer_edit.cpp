// Element editing: appending nodes, arcs and points with their attribute
// records, deleting, moving nodes, splitting arcs, merging nodes, removing
// repeated vertices and joining arcs at a node of degree two. Every edit
// hands the old record to the project's undo history before it changes it,
// stamps the change time and marks the layer modified.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"

namespace {

// Arc ids carry a sign. In a node's list a positive id is an arc that starts there and a negative
// one an arc that ends there; in a polygon's ring a negative id is an arc walked backwards. The
// absolute value is the index in either case.
int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

// Reduces a kind to the kind of a union's members. Kinds from 21 on are union kinds and are
// translated, 1 to 4 stand for themselves, and anything else gives 0, which callers take as a
// refusal: 3 gives 3, 7 gives 0.
int MemberKindOf(int kind)
{
    return kind >= 21 ? UnionMemberKind(kind) : (kind >= 1 && kind <= 4 ? kind : 0);
}

// The kinds' attribute database slots, for the appenders.
constexpr int kNodeSlot = kSlotNode;
constexpr int kArcSlot = kSlotArc;
constexpr int kPntSlot = kSlotPnt;

const QString& IdHistoryField()
{
    // Built on the first call and kept, so the reference handed out stays good between calls.
    static const QString name = QStringLiteral("@@ID履歴");
    return name;
}

}  // namespace

// ---- Undo recording ----

namespace {

// The one gate for all undo recording here. It answers false without calling anything when
// recording is switched off, no undo service is installed or the layer belongs to no project. The
// edits below ignore that answer, so they work the same without a history.
template <class Call>
bool ForwardUndo(QemLayer& layer, int32_t undoSwitch, Call call)
{
    QemLayerUndo* undo = GetLayerServices().undo;
    QemBase* project = layer.GetProjectObject();
    if (!undoSwitch || !undo || !project) return false;
    return call(*undo, project, layer.GetId());
}

}  // namespace

// The history is given an index and not the old contents, so a save has to be called before the
// record is changed. The saves for arcs, polygons, points and unions follow the same rule.
bool QemLayer::UndoSaveNode(int32_t node)
{
    return ForwardUndo(*this, undo_,
                       [&](QemLayerUndo& u, QemBase* p, int32_t id) { return u.UndoSaveNode(p, id, node); });
}

bool QemLayer::UndoSaveArc(int32_t arc)
{
    return ForwardUndo(*this, undo_,
                       [&](QemLayerUndo& u, QemBase* p, int32_t id) { return u.UndoSaveArc(p, id, arc); });
}

bool QemLayer::UndoSavePol(int32_t pol)
{
    return ForwardUndo(*this, undo_,
                       [&](QemLayerUndo& u, QemBase* p, int32_t id) { return u.UndoSavePol(p, id, pol); });
}

bool QemLayer::UndoSavePnt(int32_t pnt)
{
    return ForwardUndo(*this, undo_,
                       [&](QemLayerUndo& u, QemBase* p, int32_t id) { return u.UndoSavePnt(p, id, pnt); });
}

bool QemLayer::UndoSaveUnion(int kind, int32_t index)
{
    // The history is addressed by member kind, so a caller may pass either the union kind or the
    // kind of its members.
    const int member = MemberKindOf(kind);
    if (!member) return false;
    return ForwardUndo(*this, undo_, [&](QemLayerUndo& u, QemBase* p, int32_t id) {
        return u.UndoSaveUnion(p, id, member, index);
    });
}

bool QemLayer::UndoSaveDbRecords(int kind, int32_t record, const std::vector<int32_t>* fields)
{
    return ForwardUndo(*this, undo_, [&](QemLayerUndo& u, QemBase* p, int32_t id) {
        return u.UndoSaveDbRecords(p, id, kind, record, fields);
    });
}

// A note of an addition comes after the new record exists, the reverse of the save calls, because
// there is no earlier state to keep.
bool QemLayer::UndoNoteNodeAdded(int32_t node)
{
    return ForwardUndo(*this, undo_, [&](QemLayerUndo& u, QemBase* p, int32_t id) {
        return u.UndoNoteNodeAdded(p, id, node);
    });
}

bool QemLayer::UndoNoteArcAdded(int32_t arc)
{
    return ForwardUndo(*this, undo_, [&](QemLayerUndo& u, QemBase* p, int32_t id) {
        return u.UndoNoteArcAdded(p, id, arc);
    });
}

bool QemLayer::UndoNoteUnionAdded(int kind, int32_t index)
{
    const int member = MemberKindOf(kind);
    if (!member) return false;
    return ForwardUndo(*this, undo_, [&](QemLayerUndo& u, QemBase* p, int32_t id) {
        return u.UndoNoteUnionAdded(p, id, member, index);
    });
}

int QemLayer::EnableProjectUndo(int on)
{
    QemLayerUndo* undo = GetLayerServices().undo;
    QemBase* project = GetProjectObject();
    // With no service or no project the answer is 0; otherwise it is whatever the undo service
    // returns.
    return undo && project ? undo->EnableUndo(project, on) : 0;
}

// ---- Appending ----

namespace {

// Sets the database's record count to the new element's index and
// initialises its record from `source`.
void InitElmRecord(QemDb* db, int32_t index, int32_t source)
{
    // A kind may have no database, and then its elements simply carry no attributes.
    if (!db) return;
    // The count is raised first, so that the record exists when the copy is made into it.
    db->SetRecordCount(index);
    // A source below -998 skips the copy and leaves the record as the count change made it.
    // SplitArc passes the arc being split, so the new half starts with the same attributes.
    if (source >= -998) db->CopyRecordEx(index, source, 1);
}

}  // namespace

// Appends a node record and gives 0 when it cannot. Nothing is noted in the undo history here;
// SplitArc does that itself once both of its records exist.
int32_t QemLayer::AddNodeRec(uint8_t status, int32_t arcCount, const _FPOINT* position, int32_t source,
                             int64_t time)
{
    // The slot and the list are obtained before the used count rises, so a failure leaves the
    // layer as it was.
    if (arcCount < 0 || !ReserveNodes(1)) return 0;
    int32_t* list = nullptr;
    if (arcCount > 0) {
        // The entries start as 0, which names no arc, until the caller fills them in.
        list = static_cast<int32_t*>(std::calloc(static_cast<size_t>(arcCount), sizeof(int32_t)));
        if (!list) return 0;
    }
    // Indices start at 1, which leaves 0 free to mean both "no element" and "failed".
    const int32_t index = nodes_.used + 1;
    nodes_.used = index;
    InitElmRecord(dbs_[kNodeSlot], index, source);
    LayerNode& node = nodes_.rec[static_cast<size_t>(index)];
    node = LayerNode{};
    node.Status = status;
    node.A = list;
    node.Count = arcCount;
    if (position) node.P = *position;
    SetElmTime(node, time);
    SetModified(true);
    return index;
}

// Sets the arc's two end nodes but does not enter the arc in those nodes' lists. The caller has to
// do that, or the two sides will disagree. With a point count of 0 the arc starts without an
// array, as SplitArc wants it.
int32_t QemLayer::AddArcRec(uint8_t status, int32_t pointCount, int32_t n1, int32_t n2, int32_t source,
                            int64_t time)
{
    if (pointCount < 0 || !ReserveArcs(1)) return 0;
    _FPOINT* points = nullptr;
    if (pointCount > 0) {
        // The points start as zeros; a caller that asked for them has to write the coordinates.
        points = static_cast<_FPOINT*>(std::calloc(static_cast<size_t>(pointCount), sizeof(_FPOINT)));
        if (!points) return 0;
    }
    const int32_t index = arcs_.used + 1;
    arcs_.used = index;
    InitElmRecord(dbs_[kArcSlot], index, source);
    LayerArc& arc = arcs_.rec[static_cast<size_t>(index)];
    LayerArc::Clear(arc);
    arc.Status = status;
    arc.AP = points;
    arc.Count = pointCount;
    arc.N1 = n1;
    arc.N2 = n2;
    SetElmTime(arc, time);
    SetModified(true);
    return index;
}

int32_t QemLayer::AddPnt(uint8_t status, const _FPOINT* position, int32_t source)
{
    if (!ReservePnts(1)) return 0;
    const int32_t index = pnts_.used + 1;
    pnts_.used = index;
    InitElmRecord(dbs_[kPntSlot], index, source);
    LayerPnt& pnt = pnts_.rec[static_cast<size_t>(index)];
    // The slot is reset to defaults first, so a null position leaves the point at the default
    // place and not at whatever the slot held.
    pnt = LayerPnt{};
    pnt.Status = status;
    if (position) pnt.P = *position;
    SetElmTime(pnt, 0);
    SetModified(true);
    return index;
}

// Appends an arc together with its own end nodes: one when the line is closed, two when it is
// open. It does not look for nodes already lying at those places; joining them up is left to
// MergeNodes. The points are copied, so the caller keeps its array.
int32_t QemLayer::AddArc(const _FPOINT* points, int32_t count, int32_t source)
{
    if (!points || count < 2) return 0;
    // Everything that can fail comes first, so a refusal changes nothing.
    if (!ReserveArcs(1) || !ReserveNodes(2)) return 0;
    auto* copy = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(count)));
    if (!copy) return 0;
    std::memcpy(copy, points, sizeof(_FPOINT) * static_cast<size_t>(count));
    // Closed means that IsSamePoint accepts the first and last points as one: (0,0) (4,0) (4,4)
    // (0,0) gets a single node, which lists the arc twice.
    const bool closed = IsSamePoint(points[0], points[count - 1]);
    // The first list has room for two entries because the closed case stores both there. The open
    // case uses one and puts the other in a list of its own.
    auto* first = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 2));
    auto* last = closed ? nullptr : static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (!first || (!closed && !last)) {
        // Freeing a null pointer does nothing, so the three can be released without asking which
        // allocation failed.
        std::free(copy);
        std::free(first);
        std::free(last);
        return 0;
    }
    const int64_t now = NowTime();

    const int32_t a = arcs_.used + 1;
    arcs_.used = a;
    InitElmRecord(dbs_[kArcSlot], a, source);
    {
        LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
        LayerArc::Clear(arc);
        arc.Status = 1;
        arc.AP = copy;
        arc.Count = count;
    }
    OnArcGeometryChanged(a, false);
    UndoNoteArcAdded(a);
    // One time value serves the arc and its nodes, so the whole edit carries the same change time.
    SetElmTime(arcs_.rec[static_cast<size_t>(a)], now);

    // The node takes the list over and frees it with its own life, so the list must not be used
    // for a second node.
    auto addNode = [&](int32_t* list, int32_t entries, const _FPOINT& at) {
        const int32_t n = nodes_.used + 1;
        nodes_.used = n;
        InitElmRecord(dbs_[kNodeSlot], n, 0);
        LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
        node = LayerNode{};
        node.Status = 1;
        node.A = list;
        node.Count = entries;
        node.P = at;
        UndoNoteNodeAdded(n);
        SetElmTime(nodes_.rec[static_cast<size_t>(n)], now);
        return n;
    };
    first[0] = a;
    if (closed) {
        // The loop starts and ends at the same node, so its list reads a, -a and both N1 and N2
        // name that node. UnlinkArcFromNode relies on the sign to take out one entry at a time.
        first[1] = -a;
        const int32_t n = addNode(first, 2, points[0]);
        arcs_.rec[static_cast<size_t>(a)].N1 = n;
        arcs_.rec[static_cast<size_t>(a)].N2 = n;
    } else {
        const int32_t n1 = addNode(first, 1, points[0]);
        last[0] = -a;
        const int32_t n2 = addNode(last, 1, points[count - 1]);
        arcs_.rec[static_cast<size_t>(a)].N1 = n1;
        arcs_.rec[static_cast<size_t>(a)].N2 = n2;
    }
    SetModified(true);
    return a;
}

int32_t QemLayer::AddArcFromArray(const ZuArray<_FPOINT>& points, int32_t source)
{
    return AddArc(points.GetData(), points.GetSize(), source);
}

// ---- Deleting ----

void QemLayer::ClearPnts()
{
    // An empty layer stays unmodified: start-up refills do not ask to save.
    if (HasLiveUnions(kElmPnt)) DeleteAllUnions(kElmPnt);
    // Noted before FreePnts, since the used count cannot be asked about the old points afterwards.
    const bool had = pnts_.used > 0;
    FreePnts();
    if (had) SetModified(true);
}

bool QemLayer::DeletePnt(int32_t pnt)
{
    if (!pnts_.IsLive(pnt)) return false;
    // The old record is handed over while it is still live. The slot and its attribute record stay
    // where they are, so no other point changes its number until a compaction.
    UndoSavePnt(pnt);
    LayerPnt& p = pnts_.rec[static_cast<size_t>(pnt)];
    SetElmTime(p, 0);
    p.Status = 0;
    SetModified(true);
    return true;
}

// Takes one entry out of a node's list. The id must carry the right sign: the arc's number for its
// start, the negative number for its end. A node whose last entry goes is marked dead, so callers
// must not take it for live afterwards.
void QemLayer::UnlinkArcFromNode(int32_t node, int32_t id)
{
    // End node 0 means that the arc has no node there, and then there is nothing to unlink.
    if (node <= 0 || !nodes_.InRange(node)) return;
    LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    // Only an entry that is there is removed: a caller's wrong id must not
    // cost the node another arc.
    const int32_t count = n.A ? n.Count : 0;
    int32_t k = 0;
    while (k < count && n.A[k] != id) ++k;
    if (k == count) return;
    UndoSaveNode(node);
    // The record is looked up again by index, so nothing here depends on the reference taken
    // before the undo call.
    LayerNode& again = nodes_.rec[static_cast<size_t>(node)];
    // The later entries close the gap and keep their order: taking -7 out of 4, -7, 9 leaves 4, 9.
    std::memmove(again.A + k, again.A + k + 1, sizeof(int32_t) * static_cast<size_t>(count - k - 1));
    again.Count = count - 1;
    SetElmTime(again, 0);
    if (again.Count == 0) {
        FreeList(again.A);
        again.A = nullptr;
        again.Status = 0;
    }
}

bool QemLayer::DeleteArc(int32_t arc)
{
    if (!arcs_.IsLive(arc)) return false;
    // Both ends are read before anything is changed. For a closed arc they are the same node, and
    // the two calls remove the entries arc and -arc in turn.
    const int32_t n1 = arcs_.rec[static_cast<size_t>(arc)].N1;
    const int32_t n2 = arcs_.rec[static_cast<size_t>(arc)].N2;
    UnlinkArcFromNode(n1, arc);
    UnlinkArcFromNode(n2, -arc);
    // The arc goes to the history before its points are freed, since the save has to read them
    // from the record.
    UndoSaveArc(arc);
    LayerArc& a = arcs_.rec[static_cast<size_t>(arc)];
    SetElmTime(a, 0);
    a.Status = 0;
    FreeList(a.AP);
    a.AP = nullptr;
    a.Count = 0;
    // The extension is kept apart under the arc's number and would otherwise stay behind without
    // its arc.
    arcExts_->Remove(arc);
    // An arc bounds at most two polygons, one on each side.
    int changed = 0;
    for (int32_t p = 1; p <= pols_.used && p < pols_.Capacity() && changed < 2; ++p) {
        const LayerPol& pol = pols_.rec[static_cast<size_t>(p)];
        if (!IsLiveRecord(pol)) continue;
        bool listed = false;
        // The sign is ignored, because a ring may walk the arc either way.
        for (int32_t b = 0; b < pol.BoundaryCount && !listed; ++b) listed = AbsId(pol.PBA[b]) == arc;
        if (!listed) continue;
        UndoSavePol(p);
        // A ring that lacks one of its arcs no longer closes, so the whole polygon is deleted with
        // the arc. The search ends after two.
        DeletePol(p);
        ++changed;
    }
    SetModified(true);
    return true;
}

// ---- Moving ----

bool QemLayer::MoveNode(int32_t node, const _FPOINT& q, int flags)
{
    if (!nodes_.IsLive(node)) return false;
    // Flag 4 brings z into both the comparison and the move. Without it a difference in height is
    // neither noticed nor carried over.
    const bool in3d = (flags & 4) != 0;
    auto differs = [in3d](const _FPOINT& p, const _FPOINT& q) {
        return in3d ? !FPointEqual3D(p, q) : !FPointEqual2D(p, q);
    };
    auto take = [in3d](_FPOINT& p, const _FPOINT& q) {
        p.x = q.x;
        p.y = q.y;
        if (in3d) p.z = q.z;
    };
    const int64_t now = NowTime();
    bool changed = false;
    if (differs(nodes_.rec[static_cast<size_t>(node)].P, q)) {
        UndoSaveNode(node);
        LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
        SetElmTime(n, now);
        take(n.P, q);
        changed = true;
    }
    const LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    // The loop walks a copy of the list, so it does not depend on the node's own array while arcs
    // are saved and their geometry is updated.
    const std::vector<int32_t> entries(n.A, n.A + (n.A ? n.Count : 0));
    for (int32_t e : entries) {
        const int32_t k = AbsId(e);
        if (!arcs_.IsLive(k) || arcs_.rec[static_cast<size_t>(k)].Count <= 0) continue;
        {
            const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
            // Only the end that touches this node is compared and moved: the first point for a
            // positive entry, the last for a negative one. A closed arc appears with both signs,
            // so both of its ends follow.
            if (!differs(e > 0 ? a.AP[0] : a.AP[a.Count - 1], q)) continue;
        }
        UndoSaveArc(k);
        LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        take(e > 0 ? a.AP[0] : a.AP[a.Count - 1], q);
        SetElmTime(a, now);
        OnArcGeometryChanged(k, true);
        changed = true;
    }
    if (changed) SetModified(true);
    // True also when the node itself already lay at q and just an arc end was brought to it. False
    // means that nothing was stamped.
    return changed;
}

// ---- Splitting ----

int32_t QemLayer::SplitArc(int32_t arc, int32_t b, const _FPOINT* q, int32_t* newArc, int flags)
{
    if (!arcs_.IsLive(arc)) return 0;
    // Count and array are taken by value here; ap stays usable up to the point where the arc's old
    // array is freed.
    const int32_t count = arcs_.rec[static_cast<size_t>(arc)].Count;
    const _FPOINT* ap = arcs_.rec[static_cast<size_t>(arc)].AP;
    // Without a point, b is the vertex to split at and must be an inner one. With a point, b is
    // the segment it lies on. For 5 points that allows 1 to 3 and 0 to 3.
    if (!ap || b < (q ? 0 : 1) || b >= count - 1) return 0;
    _FPOINT split;
    bool withPoint = q != nullptr;
    if (withPoint) {
        split = *q;
        if (IsSamePoint(split, ap[b])) {
            // A point that falls on a vertex is refused unless flag 8 allows the split to be made
            // at that vertex instead.
            if (!(flags & 8)) return 0;
            withPoint = false;
        } else if (IsSamePoint(split, ap[b + 1])) {
            if (!(flags & 8)) return 0;
            withPoint = false;
            // The point met the far end of segment b, so b now names that vertex.
            ++b;
        }
        // A split at either end would leave a one-point arc.
        if (!withPoint && (b < 1 || b >= count - 1)) return 0;
        // Unless flag 2 says to keep the given height, z comes from the vertex at the start of the
        // segment.
        if (withPoint && !(flags & 2)) split.z = ap[b].z;
    }
    if (!withPoint) split = ap[b];

    // Growth and the new point lists first: a refusal changes nothing.
    if (!ReserveNodes(1) || !ReserveArcs(1)) return 0;
    // With 5 points and b = 2, a new point gives parts 0 1 2 q and q 3 4, so 4 and 3 points. A
    // split at vertex 2 gives 0 1 2 and 2 3 4, so 3 and 3.
    const int32_t firstCount = withPoint ? b + 2 : b + 1;
    const int32_t secondCount = count - b;
    auto* firstPart = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(firstCount)));
    auto* secondPart = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(secondCount)));
    if (!firstPart || !secondPart) {
        std::free(firstPart);
        std::free(secondPart);
        return 0;
    }
    std::memcpy(firstPart, ap, sizeof(_FPOINT) * static_cast<size_t>(b + 1));
    // At a vertex split this writes the same vertex again; with a new point it fills the extra
    // place at the end.
    firstPart[firstCount - 1] = split;
    secondPart[0] = split;
    std::memcpy(secondPart + 1, ap + b + 1, sizeof(_FPOINT) * static_cast<size_t>(count - b - 1));

    UndoSaveArc(arc);
    // Kept before N2 is redirected, because the far node still has to be told which half now ends
    // there.
    const int32_t oldEnd = arcs_.rec[static_cast<size_t>(arc)].N2;
    const int32_t node = AddNodeRec(1, 2, &split, 0);
    // The second half runs from the new node to the old end. The old arc is given as the source,
    // so its attribute record is copied to the new one.
    const int32_t added = node ? AddArcRec(1, 0, node, oldEnd, arc) : 0;
    if (!added) {
        // Cannot happen after the reservations above; nothing half-done.
        std::free(firstPart);
        std::free(secondPart);
        return 0;
    }
    UndoNoteNodeAdded(node);
    UndoNoteArcAdded(added);
    const int64_t now = NowTime();
    // These references are taken after both records have been appended, because appending works on
    // the same tables.
    LayerArc& a = arcs_.rec[static_cast<size_t>(arc)];
    LayerArc& c = arcs_.rec[static_cast<size_t>(added)];
    FreeList(a.AP);
    a.AP = firstPart;
    a.Count = firstCount;
    c.AP = secondPart;
    c.Count = secondCount;
    // The halves lie between the same two polygons, so flags and side references are copied as
    // they are.
    c.Flag = a.Flag;
    c.RA = a.RA;
    c.LA = a.LA;
    a.N2 = node;
    SetElmTime(a, now);
    SetElmTime(c, now);
    LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    // The first half ends at the new node and the second starts there, hence the opposite signs.
    n.A[0] = -arc;
    n.A[1] = added;
    SetElmTime(n, now);
    // The far node listed the old arc as ending there; that entry now has to name the second half.
    // The search is for -arc alone, so on a closed arc the entry for the start stays with the
    // first half.
    if (nodes_.InRange(oldEnd)) {
        UndoSaveNode(oldEnd);
        LayerNode& end = nodes_.rec[static_cast<size_t>(oldEnd)];
        for (int32_t k = 0; end.A && k < end.Count; ++k)
            if (end.A[k] == -arc) {
                end.A[k] = -added;
                break;
            }
        SetElmTime(end, now);
    }
    // A centre point that was set is kept in its place and offered first to the first half, and to
    // the second if the first does not take it. The extents are brought up to date beforehand, as
    // the points have changed.
    if (arcs_.rec[static_cast<size_t>(arc)].CP.z > 0) {
        const _FPOINT cp = arcs_.rec[static_cast<size_t>(arc)].CP;
        UpdateArcExtent(&arcs_.rec[static_cast<size_t>(arc)]);
        if (!PlaceArcCP(arc, cp)) {
            UpdateArcExtent(&arcs_.rec[static_cast<size_t>(added)]);
            PlaceArcCP(added, cp);
        }
    }
    OnArcGeometryChanged(arc, flags & 1);
    OnArcGeometryChanged(added, flags & 1);
    // Rings are updated only with flag 4; otherwise the caller has to put the new arc into the
    // polygons that use the old one.
    if (flags & 4) {
        int changed = 0;
        for (int32_t p = 1; p <= pols_.used && p < pols_.Capacity() && changed < 2; ++p) {
            const LayerPol& pol = pols_.rec[static_cast<size_t>(p)];
            if (!IsLiveRecord(pol)) continue;
            const int32_t* begin = pol.PBA;
            const int32_t* end = begin + pol.BoundaryCount;
            const int32_t* at =
                begin ? std::find_if(begin, end, [arc](int32_t id) { return AbsId(id) == arc; }) : end;
            if (at == end) continue;
            UndoSavePol(p);
            // Splitting arc 7 into 7 and 9 turns the ring 5, 7, -2 into 5, 7, 9, -2, and the ring
            // 5, -7, -2 into 5, -9, -7, -2. The work is done on a copy, since the polygon's own
            // array has no room for another entry.
            std::vector<int32_t> ring(begin, end);
            const size_t k = static_cast<size_t>(at - begin);
            // Forwards the new arc follows the old one; backwards it comes first.
            if (ring[k] > 0)
                ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(k) + 1, added);
            else
                ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(k), -added);
            LayerPol& target = pols_.rec[static_cast<size_t>(p)];
            if (SetPolBoundary(target, ring.data(), static_cast<int32_t>(ring.size())))
                SetElmTime(target, now);
            ++changed;
        }
    }
    // The return value is the new node; the new arc's number is available only through this
    // output.
    if (newArc) *newArc = added;
    SetModified(true);
    return node;
}

// ---- Merging nodes ----

int32_t QemLayer::MergeNodes(int32_t kept, int32_t removed, int join, int mode)
{
    // -1 is a refusal. A merge that went through answers 0, or the result of JoinArcs when a join
    // was asked for.
    if (kept == removed || !nodes_.IsLive(kept) || !nodes_.IsLive(removed)) return -1;
    std::vector<int32_t> list;
    {
        const LayerNode& k = nodes_.rec[static_cast<size_t>(kept)];
        const LayerNode& r = nodes_.rec[static_cast<size_t>(removed)];
        // The kept node's entries come first and the other's follow. The signs need no change,
        // because an arc that ended at the removed node still ends at the kept one.
        list.assign(k.A, k.A + (k.A ? k.Count : 0));
        list.insert(list.end(), r.A, r.A + (r.A ? r.Count : 0));
    }
    UndoSaveNode(kept);
    UndoSaveNode(removed);
    if (!SetNodeArcs(nodes_.rec[static_cast<size_t>(kept)], list.data(), static_cast<int32_t>(list.size())))
        return -1;
    const int64_t now = NowTime();
    const _FPOINT at = nodes_.rec[static_cast<size_t>(kept)].P;
    const LayerNode& r = nodes_.rec[static_cast<size_t>(removed)];
    // The loop uses a copy of the removed node's list, which is freed further down.
    const std::vector<int32_t> moved(r.A, r.A + (r.A ? r.Count : 0));
    for (int32_t e : moved) {
        const int32_t k = AbsId(e);
        if (!arcs_.IsLive(k)) continue;
        UndoSaveArc(k);
        LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        // The arc's end is pulled to the kept node's position, so node and arc end agree again.
        // The sign picks the last or the first point, and the same sign picks N2 or N1.
        if (a.AP && a.Count > 0) (e < 0 ? a.AP[a.Count - 1] : a.AP[0]) = at;
        (e < 0 ? a.N2 : a.N1) = kept;
        SetElmTime(a, now);
        OnArcGeometryChanged(k, true);
    }
    {
        LayerNode& dead = nodes_.rec[static_cast<size_t>(removed)];
        // The arcs now belong to the kept node, so the list is freed without unlinking them one by
        // one.
        FreeList(dead.A);
        dead.A = nullptr;
        dead.Count = 0;
        dead.Status = 0;
        SetElmTime(dead, now);
    }
    SetElmTime(nodes_.rec[static_cast<size_t>(kept)], now);
    // A two-point arc between the two nodes has become a loop of no length.
    for (bool found = true; found && nodes_.IsLive(kept);) {
        found = false;
        const LayerNode& k = nodes_.rec[static_cast<size_t>(kept)];
        for (int32_t i = 0; k.A && i < k.Count && !found; ++i) {
            const int32_t id = AbsId(k.A[i]);
            if (!arcs_.IsLive(id)) continue;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(id)];
            // Arcs with more than two points stay: they have become loops that still enclose
            // something or at least have length.
            if (a.Count != 2 || a.N1 != a.N2) continue;
            found = true;
            // A loop is listed with both signs, so both entries are taken out.
            UnlinkArcFromNode(kept, id);
            UnlinkArcFromNode(kept, -id);
            UndoSaveArc(id);
            LayerArc& loop = arcs_.rec[static_cast<size_t>(id)];
            loop.Status = 0;
            FreeList(loop.AP);
            loop.AP = nullptr;
            loop.Count = 0;
            SetElmTime(loop, now);
        }
    }
    SetModified(true);
    // Polygon rings are left alone by this join, as the 0 says. If the kept node died above,
    // JoinArcs finds it dead and answers 0.
    return join ? JoinArcs(kept, mode, 0, nullptr) : 0;
}

// ---- Repeated vertices ----

bool QemLayer::RemoveDuplicateVertices(int32_t arc)
{
    if (!arcs_.IsLive(arc)) return false;
    const LayerArc& a = arcs_.rec[static_cast<size_t>(arc)];
    const int32_t count = a.AP ? a.Count : 0;
    // The clean-up runs on a copy, so an arc without repeats is neither saved to the history nor
    // stamped.
    std::vector<_FPOINT> pts(a.AP, a.AP + count);
    bool removed = false;
    // After a removal the same position is compared again, so runs of
    // three or more equal points collapse to one.
    for (size_t i = 0; i + 1 < pts.size();) {
        if (!IsSamePoint(pts[i], pts[i + 1])) {
            ++i;
            continue;
        }
        // In a pair the earlier point is erased, which keeps the arc's last point exact. At the
        // start the first point is copied over the second beforehand, so the first point is kept
        // exact too. Both matter because points may count as the same without being identical, and
        // the end nodes sit at those places.
        if (i == 0) pts[1] = pts[0];
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (!removed) {
        // The centre point is looked after even when no vertex was removed; the answer false
        // speaks of the vertices alone.
        RehomeArcCP(arc);
        return false;
    }
    UndoSaveArc(arc);
    const int64_t now = NowTime();
    // For A, A, A the loop leaves one point, which is no line any more, so the arc dies.
    const bool dies = pts.size() < 2 || (pts.size() == 2 && IsSamePoint(pts[0], pts[1]));
    if (dies) {
        // A dead arc leaves its nodes' lists, so no node names it.
        const int32_t n1 = a.N1, n2 = a.N2;
        // Unlinking may leave an end node with no arcs, and then that node dies too.
        UnlinkArcFromNode(n1, arc);
        UnlinkArcFromNode(n2, -arc);
        LayerArc& d = arcs_.rec[static_cast<size_t>(arc)];
        d.Status = 0;
        FreeList(d.AP);
        d.AP = nullptr;
        d.Count = 0;
        SetElmTime(d, now);
        SetModified(true);
        return true;
    }
    LayerArc& live = arcs_.rec[static_cast<size_t>(arc)];
    if (!SetArcPoints(live, pts.data(), static_cast<int32_t>(pts.size()))) return false;
    UpdateArcExtent(&live);
    SetElmTime(live, now);
    SetModified(true);
    RehomeArcCP(arc);
    return true;
}

void QemLayer::SetCoordRecord(const CoordInfoRecord& record)
{
    SetRecord(record);
    SetModified(true);
}

// ---- Joining arcs ----

bool QemLayer::AppendIdHistory(QemDb* db, int32_t kept, int32_t removed)
{
    if (!db) return false;
    // The database needs a field with the history name; without it the join goes on and no history
    // is written.
    const int32_t f = db->FindField(IdHistoryField());
    if (f < 0) return false;
    const QString from = db->GetValueText(f, removed, 0);
    if (from.isEmpty()) return false;
    const QString to = db->GetValueText(f, kept, 0);
    // The removed element's text is added after the kept one's with a blank between: "12" and "15"
    // become "12 15". An empty kept text takes the other without a leading blank.
    db->SetValueText(f, kept, to.isEmpty() ? from : to + QLatin1Char(' ') + from);
    return true;
}

// Joins the two arcs that meet at a node and answers the number of the one that stays, or 0 when
// it refuses. The arc listed first in the node survives with its number and attributes; the other
// arc and the node die.
int32_t QemLayer::JoinArcs(int32_t node, int mode, int updatePols, const std::vector<int32_t>* fields,
                           const std::vector<int32_t>* texts)
{
    if (!nodes_.IsLive(node)) return 0;
    const LayerNode& v = nodes_.rec[static_cast<size_t>(node)];
    // Exactly two entries are needed, and they must not be the two ends of one closed arc, listed
    // as a, -a.
    if (v.Count != 2 || !v.A || v.A[1] == -v.A[0]) return 0;
    const int32_t e0 = v.A[0], e1 = v.A[1];
    const int32_t a = AbsId(e0), c = AbsId(e1);
    if (a == c || !arcs_.IsLive(a) || !arcs_.IsLive(c)) return 0;
    QemDb* arcDb = dbs_[kArcSlot];
    // The mode sets how much may be lost: below 1 a node with attribute values blocks the join, up
    // to 1 differing arc attributes do, and from 2 on neither is looked at. Given fields narrow
    // the comparison to those.
    if (mode < 1)
        if (QemDb* nodeDb = dbs_[kNodeSlot]; nodeDb && nodeDb->IsRecordNonEmpty(node)) return 0;
    if (mode <= 1 && arcDb) {
        const int differ = fields && !fields->empty() ? arcDb->CompareRecordsByFields(a, c, *fields)
                                                      : arcDb->CompareRecords(a, c);
        if (differ) return 0;
    }
    const LayerArc& arcA = arcs_.rec[static_cast<size_t>(a)];
    const LayerArc& arcC = arcs_.rec[static_cast<size_t>(c)];
    if (!arcA.AP || !arcC.AP || arcA.Count < 1 || arcC.Count < 1) return 0;
    // The far node of c; the kept arc's end there must exist.
    const int32_t far = e1 < 0 ? arcC.N1 : arcC.N2;
    // The vertex at the node occurs in both arcs and is kept once: 4 and 3 points give 6.
    const int32_t total = arcA.Count + arcC.Count - 1;
    // Taken before the first save and the first change, so running out of memory leaves the arcs
    // and the history alone.
    auto* joined = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(total)));
    if (!joined) return 0;

    UndoSaveNode(node);
    UndoSaveArc(a);
    UndoSaveArc(c);
    if (texts && !texts->empty() && arcDb) {
        UndoSaveDbRecords(kElmArc, a, nullptr);
        // The separator comes from the arc database's own settings, with a single blank when none
        // is given.
        const QString separator = arcDb->GetKeyPair(QStringLiteral("アーク連結文字セパレーター"), nullptr);
        const QString sep = separator.isEmpty() ? QStringLiteral(" ") : separator;
        std::vector<char16_t> bufA(8192), bufC(4096);
        for (int32_t f : *texts) {
            arcDb->GetValueText(f, a, bufA.data(), static_cast<int>(bufA.size()), 0);
            arcDb->GetValueText(f, c, bufC.data(), static_cast<int>(bufC.size()), 0);
            const QString ta = QString::fromUtf16(bufA.data());
            const QString tc = QString::fromUtf16(bufC.data());
            // The combined text is stored only if it fits in 8192 characters with its end mark. If
            // not, the kept arc's text stays as it was and the other's is dropped with its arc.
            if (ta.size() + tc.size() + sep.size() + 1 < 8192) arcDb->SetValueText(f, a, ta + sep + tc);
        }
    }
    // Done while the removed arc's record can still be read for its history.
    AppendIdHistory(arcDb, a, c);
    UndoSaveNode(far);

    // c's points walked from v outwards.
    std::vector<_FPOINT> out(arcC.AP, arcC.AP + arcC.Count);
    // An arc that ends at the node is reversed, so the first point of out is the one at the node
    // whichever way the arc ran.
    if (e1 < 0) std::reverse(out.begin(), out.end());
    const int64_t now = NowTime();
    LayerArc& ka = arcs_.rec[static_cast<size_t>(a)];
    if (e0 < 0) {
        // a ends at v: a, then c onwards.
        std::memcpy(joined, ka.AP, sizeof(_FPOINT) * static_cast<size_t>(ka.Count));
        // The first point of out is skipped, as it repeats the last point of the kept arc.
        std::memcpy(joined + ka.Count, out.data() + 1, sizeof(_FPOINT) * (out.size() - 1));
        ka.N2 = far;
    } else {
        // a starts at v: c towards v, then a.
        std::reverse(out.begin(), out.end());
        // Example: a is (5,0) (9,0) and c is (5,0) (0,0), both starting at the node. Reversed, c
        // reads (0,0) (5,0), and a without its first point adds (9,0), giving (0,0) (5,0) (9,0).
        // The direction of a is kept, which its side references depend on.
        std::memcpy(joined, out.data(), sizeof(_FPOINT) * out.size());
        std::memcpy(joined + out.size(), ka.AP + 1, sizeof(_FPOINT) * static_cast<size_t>(ka.Count - 1));
        ka.N1 = far;
    }
    if (nodes_.InRange(far)) {
        LayerNode& f = nodes_.rec[static_cast<size_t>(far)];
        for (int32_t k = 0; f.A && k < f.Count; ++k)
            if (AbsId(f.A[k]) == c) {
                // The far node listed c and now has to list a. The sign follows from the end of a
                // that was extended and not from the old entry: if a ended at the node, it now
                // ends at the far one.
                f.A[k] = e0 < 0 ? -a : a;
                break;
            }
        SetElmTime(f, now);
    }
    // The old points are freed only now, because both branches above copied from them.
    FreeList(ka.AP);
    ka.AP = joined;
    ka.Count = total;
    LayerArc& kc = arcs_.rec[static_cast<size_t>(c)];
    FreeList(kc.AP);
    kc.AP = nullptr;
    kc.Count = 0;
    kc.Status = 0;
    SetElmTime(kc, now);
    LayerNode& dv = nodes_.rec[static_cast<size_t>(node)];
    // The node's list is freed whole; its two entries are the arc that now runs past it and the
    // arc that died.
    FreeList(dv.A);
    dv.A = nullptr;
    dv.Count = 0;
    dv.Status = 0;
    SetElmTime(dv, now);
    // Without updatePols the rings keep naming the dead arc, and the caller has to correct them.
    if (updatePols) {
        int changed = 0;
        // The start is limited to the table's last slot, since the used count alone is not taken
        // as proof that a slot exists.
        for (int32_t p = std::min(pols_.used, pols_.Capacity() - 1); p >= 1 && changed < 2; --p) {
            LayerPol& pol = pols_.rec[static_cast<size_t>(p)];
            if (!IsLiveRecord(pol) || !pol.PBA) continue;
            int32_t* end = pol.PBA + pol.BoundaryCount;
            int32_t* at = std::find_if(pol.PBA, end, [c](int32_t id) { return AbsId(id) == c; });
            if (at == end) continue;
            UndoSavePol(p);
            // The entry is simply closed up: a now covers the stretch of c, so a ring 8, a, c, 3
            // becomes 8, a, 3.
            std::memmove(at, at + 1, sizeof(int32_t) * static_cast<size_t>(end - at - 1));
            --pol.BoundaryCount;
            SetElmTime(pol, now);
            ++changed;
        }
    }
    SetElmTime(arcs_.rec[static_cast<size_t>(a)], now);
    // Runs after the new points are in place, so the centre point is judged against the joined
    // line.
    RehomeArcCP(a);
    OnArcGeometryChanged(a, false);
    SetModified(true);
    return a;
}
