// Element access: lookup, live tests, counts, flags, index lists, change
// times, array growth, lists and the bulk block, extents and freeing.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_sys.h"

namespace {

// Hole polygons share the table with ordinary polygons and differ by this flag bit, so a polygon
// search that wants ordinary ones has to test it beside liveness.
bool IsHole(const LayerPol& p) { return (p.Flag & kElmHolePol) != 0; }

// Does no range check of its own: callers first pass InRange or loop within used and Capacity(). A
// dead record does not match whatever its flags, and a mask of several bits matches as soon as one
// of them is set. The const_cast is there because FlagOf hands out a mutable reference; the flag
// is just read here.
template <class R>
bool Matches(const LayerTable<R>& t, int32_t i, uint32_t mask)
{
    const R& r = t.rec[static_cast<size_t>(i)];
    return IsLiveRecord(r) && (FlagOf(const_cast<R&>(r)) & mask) != 0;
}

template <class R>
int32_t CountLive(const LayerTable<R>& t)
{
    int32_t n = 0;
    // Element numbers start at 1, so record 0 is left out, and used is the last number to look at,
    // not a count of live records. The second bound keeps the index inside the array when the
    // capacity is 0 or not above used.
    for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i)
        if (IsLiveRecord(t.rec[static_cast<size_t>(i)])) ++n;
    return n;
}

template <class R>
bool AnyLive(const LayerTable<R>& t)
{
    for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i)
        if (IsLiveRecord(t.rec[static_cast<size_t>(i)])) return true;
    return false;
}

template <class R>
void ApplyFlags(R& r, uint32_t clear, uint32_t set)
{
    uint32_t& f = FlagOf(r);
    // Clearing comes before setting, so a bit named in both masks ends up set. With f = 6, clear =
    // 2 and set = 8 the result is (6 & ~2) | 8 = 12.
    f = (f & ~clear) | set;
}

// Liveness is not tested, so deleted records up to used have their flags changed as well.
template <class R>
void FlagsAll(LayerTable<R>& t, uint32_t clear, uint32_t set)
{
    for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i)
        ApplyFlags(t.rec[static_cast<size_t>(i)], clear, set);
}

template <class R>
void TimeAll(LayerTable<R>& t, int32_t time)
{
    for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i)
        SetRecordTime(t.rec[static_cast<size_t>(i)], time);
}

// Grows the array so that n more records fit: capacity per
// LayerGrowCapacity, retried with c + n + 255; new records zero.
template <class R>
bool GrowTable(LayerTable<R>& t, int32_t n, bool nrmRule)
{
    if (n < 0) return false;
    // The sums below are done in 64 bits, because n, used and twice the capacity can exceed the
    // 32-bit range before the limit test sees them.
    const int64_t c = t.Capacity();
    // Record 0 takes a slot, so n more records need used + n + 1 slots, and the strict comparison
    // keeps one more spare. With used = 10 and n = 5 a capacity of 17 is enough, while 16 makes
    // the array grow.
    if (int64_t{n} + t.used + 1 < c) return true;
    // A capacity that is beyond INT32_MAX or would still fail the need test above is refused
    // without asking for memory. That lets the caller of this lambda go on to the second, usually
    // more modest size.
    auto grow = [&](int64_t capacity) {
        if (capacity > INT32_MAX || capacity <= int64_t{n} + t.used + 1) return false;
        return t.rec.Grow(static_cast<size_t>(capacity));
    };
    // The nrmRule growth more than doubles the array: with c = 100 and n = 10 it asks for 10 + 200
    // + 256 = 466 records, and if that fails the retry asks for 100 + 10 + 255 = 365.
    const int64_t first = nrmRule ? int64_t{n} + 2 * c + 256 : LayerGrowCapacity(static_cast<int32_t>(c), n);
    return grow(first) || grow(c + n + 255);
}

}  // namespace

// The clock value is cut to 32 bits, the width in which the time stamps are stored, so that it
// compares equal to a stamp written from it.
int64_t QemLayer::NowTime() { return static_cast<int32_t>(ZuSys::Time()); }

LayerUnion* QemLayer::GetUnion(int kind, int32_t index, int any)
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return slot >= 0 && slot < 4 ? unions_[static_cast<size_t>(slot)].Get(index, any) : nullptr;
}

SplineFit* QemLayer::GetArcExt(int32_t arc, int any)
{
    // A nonzero any returns whatever is stored for the arc, even if it is out of date or the arc
    // itself cannot be fetched.
    SplineFit* fit = arcExts_->Lookup(arc);
    if (!fit || any) return fit;
    const LayerArc* a = GetArc(arc);
    // A fit older than its arc describes earlier geometry and is withheld. With an arc time of 120
    // a fit of time 100 gives nullptr, while one of time 120 still counts as current.
    return a && fit->Time >= a->TM ? fit : nullptr;
}

int32_t QemLayer::GetUsedCount(int kind) const
{
    switch (kind) {
        case kElmArc:
            return arcs_.used;
        case kElmNode:
            return nodes_.used;
        case kElmPol:
            return pols_.used;
        case kElmPnt:
            return pnts_.used;
        case kElmCell:
            return cells_.used;
        case kElmNrmPnt:
            return nrmPnts_.used;
        default:
            break;
    }
    // Union kinds reach their table through the kind of their members. UnionMemberKind gives 0 for
    // a kind that is no union, and the answer is then 0 without touching unions_.
    const int member = UnionMemberKind(kind);
    return member ? unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))].used : 0;
}

int32_t QemLayer::GetCapacity(int kind) const
{
    switch (kind) {
        case kElmArc:
            return arcs_.Capacity();
        case kElmNode:
            return nodes_.Capacity();
        case kElmPol:
            return pols_.Capacity();
        case kElmPnt:
            return pnts_.Capacity();
        case kElmCell:
            return cells_.Capacity();
        case kElmNrmPnt:
            return nrmPnts_.Capacity();
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member ? unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))].Capacity() : 0;
}

// The header count is a number stored beside used and independent of it: setting one leaves the
// other alone, and no range check ties the header count to the capacity.
int32_t QemLayer::GetHeaderCount(int kind) const
{
    switch (kind) {
        case kElmArc:
            return arcs_.header;
        case kElmNode:
            return nodes_.header;
        case kElmPol:
            return pols_.header;
        case kElmPnt:
            return pnts_.header;
        case kElmNrmPnt:
            return nrmPnts_.header;
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member ? unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))].header : 0;
}

void QemLayer::SetHeaderCount(int kind, int32_t count)
{
    switch (kind) {
        case kElmArc:
            arcs_.header = count;
            return;
        case kElmNode:
            nodes_.header = count;
            return;
        case kElmPol:
            pols_.header = count;
            return;
        case kElmPnt:
            pnts_.header = count;
            return;
        case kElmNrmPnt:
            nrmPnts_.header = count;
            return;
        default:
            break;
    }
    if (const int member = UnionMemberKind(kind))
        unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))].header = count;
}

bool QemLayer::SetUsedCount(int kind, int32_t count)
{
    auto set = [count](auto& table) {
        // Keeps used a valid index: with a capacity of 100 the count 99 is accepted and 100
        // refused. Zero passes even for a table without storage. Changing the count neither clears
        // nor creates records, so raising it exposes whatever the slots already hold.
        if (count < 0 || (count > 0 && count >= table.Capacity())) return false;
        table.used = count;
        return true;
    };
    switch (kind) {
        case kElmArc:
            return set(arcs_);
        case kElmNode:
            return set(nodes_);
        case kElmPol:
            return set(pols_);
        case kElmPnt:
            return set(pnts_);
        case kElmCell:
            return set(cells_);
        case kElmNrmPnt:
            return set(nrmPnts_);
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member && set(unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))]);
}

void QemLayer::SetGrid(int32_t columns, int32_t rows)
{
    gridColumns_ = columns;
    gridRows_ = rows;
}

// ---- Live tests and counts ----

bool QemLayer::IsLiveElm(int32_t kind, int32_t index, int32_t options) const
{
    switch (kind) {
        case kElmArc:
            return arcs_.IsLive(index);
        case kElmNode:
            return nodes_.IsLive(index);
        case kElmPnt:
            return pnts_.IsLive(index);
        case kElmCell:
            return cells_.IsLive(index);
        case kElmNrmPnt:
            return nrmPnts_.IsLive(index);
        case kElmPol:
            // Bit 1 of options makes hole polygons count as not live; the other kinds ignore
            // options. IsLive has to come first, because the record is read with an index that it
            // has accepted.
            return pols_.IsLive(index) && !((options & 1) && IsHole(pols_.rec[static_cast<size_t>(index)]));
        default:
            return IsLiveUnion(UnionMemberKind(kind), index);
    }
}

bool QemLayer::IsLiveUnion(int kind, int32_t index) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return slot >= 0 && slot < 4 && unions_[static_cast<size_t>(slot)].IsLive(index);
}

// In load state 1 the answer comes from the count function instead of the records. In other states
// the scan stops at the first live record, which makes this cheaper than comparing CountLiveNodes
// with zero.
bool QemLayer::HasLiveNodes() const { return GetLoadState() == 1 ? GetNodeCountEx() > 0 : AnyLive(nodes_); }
bool QemLayer::HasLiveArcs() const { return GetLoadState() == 1 ? GetArcCountEx() > 0 : AnyLive(arcs_); }
bool QemLayer::HasLivePnts() const { return GetLoadState() == 1 ? GetPntCountEx() > 0 : AnyLive(pnts_); }

bool QemLayer::HasLivePols() const
{
    if (GetLoadState() == 1) return GetPolCountEx() > 0;
    // Goes through IsLiveElm with option 1 rather than AnyLive, so a layer whose live polygons are
    // all holes reports none. CountLivePols uses the same test, which keeps the two in agreement.
    for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i)
        if (IsLiveElm(kElmPol, i, 1)) return true;
    return false;
}

// The grid size gates the cells: unless both column and row counts are positive, the cell table is
// not scanned at all.
bool QemLayer::HasLiveCells() const { return gridColumns_ > 0 && gridRows_ > 0 && AnyLive(cells_); }

bool QemLayer::HasLiveUnions(int kind) const
{
    // Kind 0 asks about the unions of all four member kinds; otherwise the kind names the members.
    if (kind == 0) return HasLiveUnions(1) || HasLiveUnions(2) || HasLiveUnions(3) || HasLiveUnions(4);
    const int slot = LayerElmTypeToDbIndex(kind);
    return slot >= 0 && slot < 4 && AnyLive(unions_[static_cast<size_t>(slot)]);
}

int32_t QemLayer::CountLiveNodes() const
{
    return GetLoadState() == 1 ? GetNodeCountEx() : CountLive(nodes_);
}
int32_t QemLayer::CountLiveArcs() const { return GetLoadState() == 1 ? GetArcCountEx() : CountLive(arcs_); }
int32_t QemLayer::CountLivePnts() const { return GetLoadState() == 1 ? GetPntCountEx() : CountLive(pnts_); }

int32_t QemLayer::CountLivePols() const
{
    if (GetLoadState() == 1) return GetPolCountEx();
    int32_t n = 0;
    for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i)
        if (IsLiveElm(kElmPol, i, 1)) ++n;
    return n;
}

int32_t QemLayer::CountLiveCells() const { return CountLive(cells_); }
int32_t QemLayer::CountLiveNrmPnts() const { return CountLive(nrmPnts_); }

int32_t QemLayer::CountLiveUnions(int kind) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    return slot >= 0 && slot < 4 ? CountLive(unions_[static_cast<size_t>(slot)]) : 0;
}

int32_t QemLayer::CountArcExts() const
{
    int32_t n = 0;
    int32_t arc = 0;
    SplineFit* fit = nullptr;
    // The map is keyed by arc number and may hold entries for arcs that are no longer live, so its
    // size is not the answer; entries are counted one by one against the arc table.
    for (auto pos = arcExts_->GetStartPosition(); pos;) {
        arcExts_->GetNextAssoc(pos, arc, fit);
        if (arcs_.IsLive(arc)) ++n;
    }
    return n;
}

// A nonzero used asks for the last element number, the right bound for a loop, and zero asks for
// the number of live elements. When the records are counted and 3 of 10 are deleted, the answers
// are 10 and 7. Arc extensions and unions ignore the switch and give the live count.
int32_t QemLayer::GetElmCount(int32_t kind, int32_t used) const
{
    switch (kind) {
        case kElmArc:
            return used ? arcs_.used : CountLiveArcs();
        case kElmNode:
            return used ? nodes_.used : CountLiveNodes();
        case kElmPol:
            return used ? pols_.used : CountLivePols();
        case kElmPnt:
            return used ? pnts_.used : CountLivePnts();
        case kElmCell:
            return used ? cells_.used : CountLiveCells();
        case kElmNrmPnt:
            return used ? nrmPnts_.used : CountLiveNrmPnts();
        case kElmArcExt:
            return CountArcExts();
        default:
            return UnionMemberKind(kind) ? CountLiveUnions(UnionMemberKind(kind)) : 0;
    }
}

// ---- Flags ----

bool QemLayer::HasFlag(int kind, int32_t index, uint32_t mask) const
{
    switch (kind) {
        case kElmArc:
            return arcs_.InRange(index) && Matches(arcs_, index, mask);
        case kElmNode:
            return nodes_.InRange(index) && Matches(nodes_, index, mask);
        case kElmPol:
            return pols_.InRange(index) && Matches(pols_, index, mask);
        case kElmPnt:
            return pnts_.InRange(index) && Matches(pnts_, index, mask);
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    if (!member) return false;
    const auto& t = unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))];
    return t.InRange(index) && Matches(t, index, mask);
}

bool QemLayer::AnyNodeWithFlag(uint32_t mask) const { return AnyWithFlag(kElmNode, mask); }
bool QemLayer::AnyArcWithFlag(uint32_t mask) const { return AnyWithFlag(kElmArc, mask); }
bool QemLayer::AnyPntWithFlag(uint32_t mask) const { return AnyWithFlag(kElmPnt, mask); }
bool QemLayer::AnyPolWithFlag(uint32_t mask) const { return AnyWithFlag(kElmPol, mask); }

bool QemLayer::AnyUnionWithFlag(int kind, uint32_t mask) const
{
    if (kind == 0) {
        // The loop relies on the four union kinds being consecutive numbers, with the arc union
        // first and the point union last.
        for (int k = kElmArcUnion; k <= kElmPntUnion; ++k)
            if (AnyWithFlag(k, mask)) return true;
        return false;
    }
    // Accepts either the member kind or the union kind: 2 and 22 both search kind 22.
    return AnyWithFlag(kind >= 21 ? kind : kind + 20, mask);
}

bool QemLayer::AnyWithFlag(int kind, uint32_t mask) const
{
    if (kind == 0) {
        // Kind 0 stands for the four basic kinds and their unions; cells and the kElmNrmPnt
        // records are not searched.
        for (int k : {1, 2, 3, 4, 21, 22, 23, 24})
            if (AnyWithFlag(k, mask)) return true;
        return false;
    }
    // The mask is compared for equality with the hole flag. A mask of 10 contains that bit too,
    // but goes down the ordinary branch, where holes are skipped.
    if (kind == kElmPol) {
        for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i) {
            const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
            if (!IsLiveRecord(p)) continue;
            // Mask 8 asks for hole polygons; any other mask skips them.
            if (mask == kElmHolePol ? IsHole(p) : (!IsHole(p) && (p.Flag & mask))) return true;
        }
        return false;
    }
    const int32_t used = GetUsedCount(kind);
    if (kind != kElmArc && kind != kElmNode && kind != kElmPnt && !UnionMemberKind(kind)) return false;
    for (int32_t i = 1; i <= used; ++i)
        if (HasFlag(kind, i, mask)) return true;
    return false;
}

int32_t QemLayer::CountWithFlag(int kind, uint32_t mask) const
{
    int32_t n = 0;
    const int32_t used = GetUsedCount(kind);
    if (kind == kElmCell || kind == kElmNrmPnt) return 0;
    for (int32_t i = 1; i <= used; ++i)
        if (HasFlag(kind, i, mask)) ++n;
    return n;
}

int QemLayer::SetElmFlags(int kind, int32_t index, uint32_t clear, uint32_t set)
{
    auto apply = [&](auto& t) {
        // The range is the sole condition, so a deleted record can have its flags changed too. The
        // result 1 says that a record was reached, not that its flags differ from before.
        if (!t.InRange(index)) return 0;
        ApplyFlags(t.rec[static_cast<size_t>(index)], clear, set);
        return 1;
    };
    switch (kind) {
        case kElmArc:
            return apply(arcs_);
        case kElmNode:
            return apply(nodes_);
        case kElmPol:
            return apply(pols_);
        case kElmPnt:
            return apply(pnts_);
        case kElmNrmPnt:
            return apply(nrmPnts_);
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member ? apply(unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))]) : 0;
}

int QemLayer::SetElmFlagsById(const _ITEMID& item, uint32_t clear, uint32_t set)
{
    // Element numbers repeat from layer to layer, so an item of another layer must be turned away,
    // or the element of the same number in this one would be changed.
    return item.layer == GetId() ? SetElmFlags(item.type, item.item, clear, set) : 0;
}

int QemLayer::SetFlagsAll(int kind, uint32_t clear, uint32_t set)
{
    switch (kind) {
        // kElmAll covers nodes, arcs, polygons and points. Unions and the kElmNrmPnt records keep
        // their flags and need calls of their own.
        case kElmAll:
            FlagsAll(nodes_, clear, set);
            FlagsAll(arcs_, clear, set);
            FlagsAll(pols_, clear, set);
            FlagsAll(pnts_, clear, set);
            return 1;
        case kElmArc:
            FlagsAll(arcs_, clear, set);
            return 1;
        case kElmNode:
            FlagsAll(nodes_, clear, set);
            return 1;
        case kElmPol:
            FlagsAll(pols_, clear, set);
            return 1;
        case kElmPnt:
            FlagsAll(pnts_, clear, set);
            return 1;
        case kElmNrmPnt:
            FlagsAll(nrmPnts_, clear, set);
            return 1;
        default:
            break;
    }
    return UnionMemberKind(kind) ? SetUnionFlagsAll(UnionMemberKind(kind), clear, set) : 0;
}

int QemLayer::SetUnionFlagsAll(int kind, uint32_t clear, uint32_t set)
{
    // Kind 0 treats all four union tables. Other kinds may be given as member or union kind, since
    // 21 to 24 are brought down to 1 to 4 first.
    if (kind == 0) {
        for (auto& t : unions_) FlagsAll(t, clear, set);
        return 1;
    }
    const int slot = LayerElmTypeToDbIndex(kind >= 21 ? kind - 20 : kind);
    if (slot < 0 || slot > 3) return 0;
    FlagsAll(unions_[static_cast<size_t>(slot)], clear, set);
    return 1;
}

int QemLayer::SetFlagsFromList(int kind, uint32_t bits, const std::vector<int32_t>& indices, bool keep)
{
    // Without keep the bits are first cleared throughout the table, so that afterwards just the
    // listed elements carry them; an empty list then works as a plain clear. With keep the list
    // adds to what is set. Duplicates do no harm, and numbers out of range are passed over.
    if (!keep) SetFlagsAll(kind, bits, 0);
    const int32_t used = GetUsedCount(kind);
    for (int32_t i : indices)
        if (i >= 1 && i <= used) SetElmFlags(kind, i, 0, bits);
    // The result tells whether the list had entries, not whether one of them named an existing
    // element.
    return indices.empty() ? 0 : 1;
}

// Works in two passes. The first gives the arcs on a polygon's own boundary their side; the second
// links children to their parents and fills sides still empty. With keep the old side numbers stay
// wherever the first pass does not overwrite them, and a nonzero one also blocks the second pass.
// Nothing is done while there are no polygons.
int QemLayer::RebuildArcPolLinks(bool keep)
{
    if (pols_.used <= 0) return 0;
    if (!keep)
        for (int32_t a = 1; a <= arcs_.used && a < arcs_.Capacity(); ++a) {
            arcs_.rec[static_cast<size_t>(a)].RA = 0;
            arcs_.rec[static_cast<size_t>(a)].LA = 0;
        }
    // The sign of a boundary entry is its direction, so the arc number is the absolute value. Zero
    // and numbers outside the table give nullptr, and both passes skip such entries.
    auto arcOf = [this](int32_t id) -> LayerArc* {
        const int32_t k = id < 0 ? -id : id;
        return k > 0 && arcs_.InRange(k) ? &arcs_.rec[static_cast<size_t>(k)] : nullptr;
    };
    for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i) {
        const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(p)) continue;
        // A positive entry puts the polygon on the RA side, a negative one on the LA side. If
        // polygon 3 has the boundary {5, -7}, arc 5 gets RA = 3 and arc 7 gets LA = 3.
        for (int32_t b = 0; b < p.BoundaryCount; ++b)
            if (LayerArc* arc = arcOf(p.PBA[b])) (p.PBA[b] > 0 ? arc->RA : arc->LA) = i;
    }
    // Starts at 0, unlike the other loops: record 0 can have children too and is taken without a
    // live test. Its children get PAR = 0.
    for (int32_t i = 0; i <= pols_.used && i < pols_.Capacity(); ++i) {
        const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        if (i != 0 && !IsLiveRecord(p)) continue;
        for (int32_t c = 0; c < p.ChildCount; ++c) {
            LayerPol* child = GetPol(p.PCH[c]);
            if (!child) continue;
            child->PAR = i;
            for (int32_t b = 0; b < child->BoundaryCount; ++b) {
                LayerArc* arc = arcOf(child->PBA[b]);
                if (!arc) continue;
                // The parent lies across the arc from its child, so the sides are swapped against
                // the first pass. If child 9 of polygon 3 has the entry -4, the first pass set LA
                // = 9 on arc 4, and RA becomes 3 if it is still 0. A nonzero side belongs to a
                // neighbour found earlier and must win, which is why this pass has to run second.
                int32_t& side = child->PBA[b] < 0 ? arc->RA : arc->LA;
                if (side == 0) side = i;
            }
        }
    }
    return 1;
}

// Marks the arcs around those polygons that carry one of the given bits, including the arcs that
// separate them from their holes. Hole polygons are not taken as a starting point.
int32_t QemLayer::MarkPolBoundaryArcs(uint32_t bits)
{
    // The test on hole boundaries below reads LA and RA, so the links have to be filled in first.
    // Passing true leaves existing links in place.
    RebuildArcPolLinks(true);
    int32_t marked = 0;
    auto mark = [&](int32_t id) {
        const int32_t k = id < 0 ? -id : id;
        if (k < 1 || !arcs_.InRange(k)) return;
        arcs_.rec[static_cast<size_t>(k)].Flag |= bits;
        // Counts markings, not distinct arcs: an arc shared by two flagged polygons adds 2.
        ++marked;
    };
    for (int32_t i = 1; i <= pols_.used && i < pols_.Capacity(); ++i) {
        const LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(p) || !(p.Flag & bits) || IsHole(p)) continue;
        for (int32_t b = 0; b < p.BoundaryCount; ++b) mark(p.PBA[b]);
        for (int32_t c = 0; c < p.ChildCount; ++c) {
            const LayerPol* child = GetPol(p.PCH[c]);
            if (!child) continue;
            for (int32_t b = 0; b < child->BoundaryCount; ++b) {
                const int32_t id = child->PBA[b];
                const int32_t k = id < 0 ? -id : id;
                if (k < 1 || !arcs_.InRange(k)) continue;
                const LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
                // Two adjoining holes share an arc that does not touch polygon i. Such an arc has
                // the other hole on its far side and is left out; one with i on the side facing
                // away from the hole is marked.
                if ((id > 0 && arc.LA == i) || (id < 0 && arc.RA == i)) mark(id);
            }
        }
    }
    return marked;
}

int QemLayer::SyncSelectionToDb(int kind)
{
    if (kind == kElmAll) {
        int done = 0;
        // The results are joined with a bitwise or, so 1 means that at least one kind was passed
        // on, and a kind without a database does not stop the rest.
        for (int k : {kElmNode, kElmArc, kElmPol, kElmPnt}) done |= SyncSelectionToDb(k);
        return done;
    }
    QemDb* db = GetElmDb(kind);
    if (!db || kind == kElmCell) return 0;
    db->Refresh(0x20000000);
    std::vector<int32_t> selected;
    auto collect = [&](auto& t) {
        for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i)
            if (FlagOf(t.rec[static_cast<size_t>(i)]) & kElmSelected) selected.push_back(i);
    };
    switch (kind) {
        case kElmArc:
            collect(arcs_);
            break;
        case kElmNode:
            collect(nodes_);
            break;
        case kElmPol:
            collect(pols_);
            break;
        default:
            collect(pnts_);
            break;
    }
    // The element numbers are in ascending order. An empty selection is handed over as well, not
    // treated as a failure.
    db->SetResultList(selected);
    return 1;
}

// ---- Index lists ----

int QemLayer::ListWithFlag(int kind, uint32_t mask, std::vector<int32_t>& list) const
{
    // Entries are appended and the caller's earlier ones stay, so the result compares sizes to
    // tell whether this call found something. ListLiveVec, by contrast, clears its list first.
    const size_t before = list.size();
    if (kind == kElmNrmPnt) {
        for (int32_t i = 1; i <= nrmPnts_.used && i < nrmPnts_.Capacity(); ++i)
            if (Matches(nrmPnts_, i, mask)) list.push_back(i);
    } else if (kind >= 1 && kind <= 4 ? true : UnionMemberKind(kind) != 0) {
        const int32_t used = GetUsedCount(kind);
        for (int32_t i = 1; i <= used; ++i)
            if (HasFlag(kind, i, mask)) list.push_back(i);
    }
    return list.size() > before ? 1 : 0;
}

int32_t QemLayer::ListLiveVec(int32_t kind, std::vector<int32_t>& list) const
{
    list.clear();
    if (kind != kElmArc && kind != kElmNode && kind != kElmPol && kind != kElmPnt && kind != kElmCell &&
        kind != kElmNrmPnt)
        return 0;
    // This is a mere hint for the allocation, as the count may come from the load state 1
    // functions and differ from what the loop finds. A negative count is raised to 0, because the
    // cast to size_t would turn it into a huge request.
    list.reserve(static_cast<size_t>(std::max(GetElmCount(kind, 0), 0)));
    const int32_t used = GetUsedCount(kind);
    for (int32_t i = 1; i <= used; ++i)
        if (IsLiveElm(kind, i, 1)) list.push_back(i);
    return static_cast<int32_t>(list.size());
}

// Removes elements that are not live, hole polygons included, and keeps the order and the
// duplicates of the rest. A kind outside the six tested here leaves the list untouched and returns
// its size.
int32_t QemLayer::PruneListVec(int kind, std::vector<int32_t>& list) const
{
    if (kind != kElmArc && kind != kElmNode && kind != kElmPol && kind != kElmPnt && kind != kElmCell &&
        kind != kElmNrmPnt)
        return static_cast<int32_t>(list.size());
    // Runs from the back, so that an erase shifts just entries already checked. Going forward, the
    // entry after an erased one would move into its place and be skipped.
    for (size_t k = list.size(); k-- > 0;)
        if (!IsLiveElm(kind, list[k], 1)) list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    return static_cast<int32_t>(list.size());
}

int32_t QemLayer::ListLive(int kind, ZuArray<int32_t>& array) const
{
    std::vector<int32_t> list;
    const int32_t n = ListLiveVec(kind, list);
    array.SetSize(n);
    for (int32_t i = 0; i < n; ++i) array[i] = list[static_cast<size_t>(i)];
    return n;
}

int32_t QemLayer::PruneList(int kind, ZuArray<int32_t>& array) const
{
    std::vector<int32_t> list(array.begin(), array.end());
    const int32_t n = PruneListVec(kind, list);
    array.SetSize(n);
    for (int32_t i = 0; i < n; ++i) array[i] = list[static_cast<size_t>(i)];
    return n;
}

// ---- Change times ----

int32_t QemLayer::GetElmTime(int kind, int32_t index) const
{
    auto time = [index](const auto& t) -> int32_t {
        // A number out of range gives 0. Liveness is not tested, so a deleted record still reports
        // its time.
        return t.InRange(index) ? GetRecordTime(t.rec[static_cast<size_t>(index)]) : 0;
    };
    switch (kind) {
        case kElmArc:
            return time(arcs_);
        case kElmNode:
            return time(nodes_);
        case kElmPol:
            return time(pols_);
        case kElmPnt:
            return time(pnts_);
        case kElmNrmPnt:
            return time(nrmPnts_);
        case kElmArcExt: {
            if (index < 1 || index > arcs_.used) return 0;
            const SplineFit* fit = arcExts_->Lookup(index);
            return fit ? fit->Time : 0;
        }
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member ? time(unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))]) : 0;
}

int QemLayer::SetElmTimeOf(int32_t kind, int32_t index, int64_t t)
{
    auto stamp = [&](auto& table) {
        if (table.InRange(index)) SetElmTime(table.rec[static_cast<size_t>(index)], t);
        // The result says that the kind is known; a number out of range changes nothing and still
        // gives 1. SetElmFlags differs here and returns 0 for it.
        return 1;
    };
    switch (kind) {
        case kElmArc:
            return stamp(arcs_);
        case kElmNode:
            return stamp(nodes_);
        case kElmPol:
            return stamp(pols_);
        case kElmPnt:
            return stamp(pnts_);
        case kElmNrmPnt:
            return stamp(nrmPnts_);
        case kElmArcExt:
            if (index >= 1 && index <= arcs_.used)
                if (SplineFit* fit = arcExts_->Lookup(index))
                    fit->Time = static_cast<int32_t>(t > 0 ? t : NowTime());
            return 1;
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    return member ? stamp(unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))]) : 0;
}

int QemLayer::SetElmTimeAll(int kind, int64_t t)
{
    // The clock is read once, so that the whole table gets the same stamp even if the second
    // changes during the loop.
    const auto time = static_cast<int32_t>(t > 0 ? t : NowTime());
    switch (kind) {
        case kElmArc:
            TimeAll(arcs_, time);
            return 1;
        case kElmNode:
            TimeAll(nodes_, time);
            return 1;
        case kElmPol:
            TimeAll(pols_, time);
            return 1;
        case kElmPnt:
            TimeAll(pnts_, time);
            return 1;
        case kElmNrmPnt:
            TimeAll(nrmPnts_, time);
            return 1;
        case kElmArcExt:
            arcExts_->SetTimeAll(time);
            return 1;
        default:
            break;
    }
    const int member = UnionMemberKind(kind);
    if (!member) return 0;
    TimeAll(unions_[static_cast<size_t>(LayerElmTypeToDbIndex(member))], time);
    return 1;
}

void QemLayer::SetElmTimeAllKinds(int64_t t)
{
    for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt, kElmNrmPnt, kElmArcExt, kElmNodeUnion, kElmArcUnion,
                     kElmPolUnion, kElmPntUnion})
        SetElmTimeAll(kind, t);
}

// ---- Capacity ----

template <class R>
int QemLayer::Reserve(LayerTable<R>& table, int32_t n, int dbSlot)
{
    // Memory comes first, then the database. If the database refuses, the result is 0 but the
    // larger array stays; used is unchanged, so the added records are not yet elements. A dbSlot
    // of -1 or an empty slot skips the database step.
    if (!GrowTable(table, n, false)) return 0;
    if (dbSlot >= 0 && dbs_[static_cast<size_t>(dbSlot)] &&
        !dbs_[static_cast<size_t>(dbSlot)]->ReserveRecords(n))
        return 0;
    return 1;
}

int QemLayer::ReserveNodes(int32_t n) { return Reserve(nodes_, n, kSlotNode); }
int QemLayer::ReserveArcs(int32_t n)
{
    ++geometryStamp_;  // readers fill the records that this makes
    return Reserve(arcs_, n, kSlotArc);
}
int QemLayer::ReservePols(int32_t n) { return Reserve(pols_, n, kSlotPol); }
int QemLayer::ReservePnts(int32_t n)
{
    ++geometryStamp_;  // readers fill the records that this makes
    return Reserve(pnts_, n, kSlotPnt);
}
int QemLayer::ReserveCells(int32_t n) { return Reserve(cells_, n, kSlotCell); }

int QemLayer::ReserveUnions(int kind, int32_t n)
{
    const int slot = LayerElmTypeToDbIndex(kind >= 21 ? kind - 20 : kind);
    return slot >= 0 && slot < 4 ? Reserve(unions_[static_cast<size_t>(slot)], n, -1) : 0;
}

int QemLayer::ReserveNrmPnts(int32_t n) { return GrowTable(nrmPnts_, n, true) ? 1 : 0; }

// ---- Lists and memory ----

void QemLayer::SetBulkBlock(void* block, int64_t size, int32_t value)
{
    // The layer owns the block and releases it with free, so it must come from malloc. Records
    // whose lists lie in the old block have to be emptied or given other lists before it is
    // replaced. Passing the same block again just updates its size and value.
    if (bulk_ && bulk_ != block) std::free(bulk_);
    bulk_ = block;
    bulkSize_ = block ? size : 0;
    bulkValue_ = block ? value : 0;
}

void* QemLayer::AddListBlock(size_t bytes)
{
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    void* block = std::malloc(std::max<size_t>(bytes, 1));
    if (!block) return nullptr;
    // Recording the block can itself run out of memory. The block is then freed again, so the
    // caller sees the same nullptr as after a failed malloc and nothing leaks.
    try {
        listBlocks_.emplace_back(block, bytes);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
    }
    return block;
}

bool QemLayer::IsInBulkBlock(const void* list) const
{
    if (!list) return false;
    const auto* p = static_cast<const uint8_t*>(list);
    const auto inside = [p](const void* block, size_t size) {
        const auto* b = static_cast<const uint8_t*>(block);
        // The pointers may belong to unrelated allocations, for which the built-in < has no
        // specified result, while std::less gives a total order. The end is exclusive: in a block
        // of 100 bytes, offset 99 is inside and 100 is not.
        return std::less_equal<const uint8_t*>()(b, p) && std::less<const uint8_t*>()(p, b + size);
    };
    if (bulk_ && inside(bulk_, static_cast<size_t>(bulkSize_))) return true;
    for (const auto& [block, size] : listBlocks_)
        if (inside(block, size)) return true;
    return false;
}

void QemLayer::FreeList(void* list)
{
    // A list inside a shared block is no allocation of its own, and passing it to free would
    // corrupt the heap. Its space comes back when the whole block is released.
    if (list && !IsInBulkBlock(list)) std::free(list);
}

void* QemLayer::ReallocList(void* list, size_t oldBytes, size_t newBytes)
{
    if (newBytes == 0) newBytes = 1;
    // A null list is in no block and arrives here too, where realloc acts as malloc. The size was
    // raised to 1 above, since realloc with size 0 may free the list.
    if (!IsInBulkBlock(list)) return std::realloc(list, newBytes);
    // A list inside a shared block cannot be resized in place, so it moves to an allocation of its
    // own and its old space stays unused. The smaller size limits the copy both when growing and
    // when shrinking. On failure the old list is still intact here, as after realloc, so callers
    // must keep its pointer until they have checked the result.
    void* copy = std::malloc(newBytes);
    if (copy) std::memcpy(copy, list, std::min(oldBytes, newBytes));
    return copy;
}

// ---- Derived geometry ----

int QemLayer::UpdateArcExtent(LayerArc* arc)
{
    if (!arc || !IsLiveRecord(*arc) || arc->Count <= 0 || !arc->AP) return 0;
    // Starts from the first point, not from zeros, which would pull the origin into the box. The
    // points (3, 4) and (1, 9) give x from 1 to 3 and y from 4 to 9.
    FRect r(arc->AP[0].x, arc->AP[0].y, arc->AP[0].x, arc->AP[0].y);
    for (int32_t i = 1; i < arc->Count; ++i) {
        const _FPOINT& p = arc->AP[i];
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    arc->Extent = r;
    // Raised even if the box comes out the same, because points can move inside an unchanged box.
    ++geometryStamp_;
    return 1;
}

// A boundary naming a missing arc fails and leaves the polygon as it is:
// the extent update runs on behalf of painting and measuring, which must
// not delete data; repair belongs to the explicit checks.
int QemLayer::UpdatePolExtent(LayerPol* pol)
{
    if (!pol || !IsLiveRecord(*pol)) return 0;
    bool first = true;
    FRect r;
    // Joins the stored extents of the arcs without looking at their points, so changed arcs must
    // have been through UpdateArcExtent first. Children are not visited. An entry of 0 fails just
    // like a missing arc.
    for (int32_t b = 0; b < pol->BoundaryCount; ++b) {
        const int32_t k = pol->PBA[b] < 0 ? -pol->PBA[b] : pol->PBA[b];
        if (k < 1 || !arcs_.InRange(k)) return 0;
        const FRect& e = arcs_.rec[static_cast<size_t>(k)].Extent;
        if (first) {
            r = e;
            first = false;
        } else {
            r.x0 = std::min(r.x0, e.x0);
            r.y0 = std::min(r.y0, e.y0);
            r.x1 = std::max(r.x1, e.x1);
            r.y1 = std::max(r.y1, e.y1);
        }
    }
    // Searches keep boxes of the extents: a change must reach them.
    if (std::memcmp(&pol->Extent, &r, sizeof r) != 0) ++geometryStamp_;
    pol->Extent = r;
    return 1;
}

int32_t QemLayer::UpdateAllExtents()
{
    int32_t failed = 0;
    // Arcs come first because the polygon extents are built from theirs. The result counts the
    // live polygons that failed; arcs without points do not add to it.
    for (int32_t a = 1; a <= arcs_.used && a < arcs_.Capacity(); ++a)
        UpdateArcExtent(&arcs_.rec[static_cast<size_t>(a)]);
    for (int32_t p = 1; p <= pols_.used && p < pols_.Capacity(); ++p) {
        LayerPol& pol = pols_.rec[static_cast<size_t>(p)];
        if (IsLiveRecord(pol) && !UpdatePolExtent(&pol)) ++failed;
    }
    return failed;
}

void QemLayer::OnArcGeometryChanged(int32_t index, bool full)
{
    LayerArc* arc = GetArc(index);
    if (!arc) return;
    UpdateArcExtent(arc);
    if (!full) return;
    // Polygon extents move with the arc: a cover tree would be stale.
    DropCoverTree(kElmPol);
    if (arc->CP.z > 0) RehomeArcCP(index);
    // Polygons on both sides share the arc, so both need new extents. The numbers are copied
    // before the loop, which therefore no longer depends on the arc pointer while other methods
    // run.
    const int32_t sides[2] = {arc->RA, arc->LA};
    for (int32_t p : sides) {
        LayerPol* pol = GetPol(p);
        if (!pol) continue;
        UpdatePolExtent(pol);
        SetElmTime(*pol, 0);
        // A label point is recomputed just when z is exactly 1.0; with another value the polygon
        // gets its new extent and time, and its point stays where it is.
        if (pol->CP.z != 1.0) continue;
        _FPOINT found;
        if (!ComputePolLabelPoint(p, found, 0, 0)) continue;
        // The polygon is fetched again after the computation instead of relying on the earlier
        // pointer. If the point has not moved, the method goes on without an undo entry.
        pol = GetPol(p);
        if (!pol || IsSamePoint(found, pol->CP)) continue;
        // Has to precede the assignments, so that undo keeps the old label point.
        UndoSavePol(p);
        pol->CP.x = found.x;
        pol->CP.y = found.y;
        pol->CP.z = 1.0;
    }
}

// ---- Freeing ----

void QemLayer::FreeArcs()
{
    // The point lists are reachable just through the records, so they must be freed before the
    // table is reset. Lists in a shared block are passed over by FreeList.
    for (auto& a : arcs_.rec)
        if (IsLiveRecord(a) && a.AP) FreeList(a.AP);
    arcs_ = {};
    ++geometryStamp_;
    if (QemDb* db = dbs_[kSlotArc]) db->SetRecordCount(0);
    // Extensions are found by arc number, so one left behind would attach itself to a new arc with
    // the same number.
    arcExts_->RemoveAll();
    DropCoverTree(kElmArc);
}

void QemLayer::FreeNodes()
{
    for (auto& n : nodes_.rec)
        if (IsLiveRecord(n) && n.A) FreeList(n.A);
    nodes_ = {};
    if (QemDb* db = dbs_[kSlotNode]) db->SetRecordCount(0);
    DropCoverTree(kElmNode);
}

void QemLayer::FreePnts()
{
    pnts_ = {};
    if (QemDb* db = dbs_[kSlotPnt]) db->SetRecordCount(0);
    DropCoverTree(kElmPnt);
}

void QemLayer::FreePols()
{
    for (int32_t i = 0; i < pols_.Capacity(); ++i) {
        LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        // Record 0 is not tested for liveness, because it can own lists as well. The loop covers
        // the whole capacity, not just used, so live records beyond used do not lose their lists.
        if (i != 0 && !IsLiveRecord(p)) continue;
        FreeList(p.PBA);
        FreeList(p.PCH);
    }
    pols_ = {};
    if (QemDb* db = dbs_[kSlotPol]) db->SetRecordCount(0);
    DropCoverTree(kElmPol);
}

void QemLayer::FreeTableLists(LayerTable<LayerUnion>& table)
{
    for (auto& u : table.rec)
        if (IsLiveRecord(u) && u.Members) FreeList(u.Members);
    table = {};
}

void QemLayer::FreeUnions(int kind)
{
    const int slot = LayerElmTypeToDbIndex(kind >= 21 ? kind - 20 : kind);
    if (slot >= 0 && slot < 4) FreeTableLists(unions_[static_cast<size_t>(slot)]);
}

void QemLayer::FreeNrmPnts() { nrmPnts_ = {}; }

// The shared list blocks are not released here; just lists with allocations of their own are
// freed. After the call the records no longer point into those blocks, so they can then be
// replaced.
void QemLayer::FreeAllElements()
{
    FreeArcs();
    FreeNodes();
    FreePnts();
    FreePols();
    FreeNrmPnts();
    for (auto& t : unions_) FreeTableLists(t);
    DropCoverTree(kElmAll);
}

// ---- Cover trees ----

bool QemLayer::HasCoverTree(int kind) const { return GetCoverTree(kind) != nullptr; }

QemLayerCoverQuad* QemLayer::GetCoverTree(int kind) const
{
    const int slot = LayerElmTypeToDbIndex(kind);
    if (slot < 0 || slot > 3) return nullptr;
    QemLayerCoverQuad* tree = coverTrees_[static_cast<size_t>(slot)].get();
    // A tree that no longer fits its kind is reported as absent but stays stored until it is
    // dropped or replaced. HasCoverTree therefore means a usable tree, not just a stored one.
    return tree && tree->IsValidFor(kind) ? tree : nullptr;
}

void QemLayer::SetCoverTree(int kind, std::unique_ptr<QemLayerCoverQuad> tree)
{
    const int slot = LayerElmTypeToDbIndex(kind);
    // The layer takes ownership, and the previous tree of the kind is destroyed. A null tree
    // empties the slot. For a kind without a slot the tree passed in is destroyed on return.
    if (slot >= 0 && slot < 4) coverTrees_[static_cast<size_t>(slot)] = std::move(tree);
}

void QemLayer::DropCoverTree(int kind)
{
    if (kind == kElmAll) {
        for (auto& t : coverTrees_) t.reset();
        return;
    }
    const int slot = LayerElmTypeToDbIndex(kind);
    if (slot >= 0 && slot < 4) coverTrees_[static_cast<size_t>(slot)].reset();
}

// ---- Unions as the attribute database sees them ----

int32_t QemLayer::FindUnionOf(int32_t memberKind, int32_t element, int32_t* isPilot) const
{
    const int slot = LayerElmTypeToDbIndex(memberKind);
    if (isPilot) *isPilot = 0;
    if (slot < 0 || slot > 3) return 0;
    const auto& t = unions_[static_cast<size_t>(slot)];
    for (int32_t u = 1; u <= t.used && u < t.Capacity(); ++u) {
        const LayerUnion& un = t.rec[static_cast<size_t>(u)];
        if (!IsLiveRecord(un)) continue;
        for (int32_t m = 0; m < un.Count; ++m)
            if (un.Members[m] == element) {
                // Pilot is a position counted from 1, not an element number: Pilot = 2 means
                // Members[1].
                if (isPilot) *isPilot = un.Pilot == m + 1 ? 1 : 0;
                return u;
            }
    }
    return 0;
}

// Puts the pilot first and the other live members after it in stored order: Members {7, 8, 9} with
// Pilot = 2 give 8, 7, 9. A Pilot out of range leaves the stored order as it is, and a pilot that
// is not live is left out altogether.
int32_t QemLayer::GetUnionMembers(int32_t memberKind, int32_t unionIndex, std::vector<int32_t>& list) const
{
    const int slot = LayerElmTypeToDbIndex(memberKind);
    if (slot < 0 || slot > 3 || !unions_[static_cast<size_t>(slot)].IsLive(unionIndex)) return 0;
    const LayerUnion& un = unions_[static_cast<size_t>(slot)].rec[static_cast<size_t>(unionIndex)];
    const int32_t pilot = un.Pilot >= 1 && un.Pilot <= un.Count ? un.Members[un.Pilot - 1] : 0;
    if (pilot && IsLiveElm(memberKind, pilot, 0)) list.push_back(pilot);
    for (int32_t m = 0; m < un.Count; ++m)
        if (m + 1 != un.Pilot && IsLiveElm(memberKind, un.Members[m], 0)) list.push_back(un.Members[m]);
    // The list is appended to, not cleared, so this size includes what the caller had in it; pass
    // an empty list to get the number of members.
    return static_cast<int32_t>(list.size());
}
