// Unions: creating them, choosing their pilot, clearing a kind's table,
// and rebuilding them from the attribute values their members share.

#include <algorithm>
#include <map>
#include <set>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

// Between the field texts of a key: no field's display text holds it.
constexpr char16_t kKeySeparator = 0x1F;
// Longer values are cut to this many UTF-16 units before they enter a key, so two texts that
// differ only after that point land in the same union.
constexpr int kKeyFieldChars = 4000;

// The walk shared by both groupings: `links` names what an element touches.
template <class Links>
int GroupByLinks(std::vector<int32_t>& list, std::vector<std::vector<int32_t>>& groups, Links&& links)
{
    // The walk takes the last unused entry as a seed and collects all entries linked to it,
    // directly or through others. Taken entries are overwritten with 0, so the caller's list is
    // used up; an entry for which `links` returns false keeps its number and joins no group.
    // `touched` is refilled by each `links` call.
    std::vector<int32_t> touched;
    for (size_t i = list.size(); i-- > 0;) {
        const int32_t first = list[i];
        if (first == 0 || !links(first, touched)) continue;
        list[i] = 0;
        std::set<int32_t> set(touched.begin(), touched.end());
        std::vector<int32_t> group{first};
        // One pass is not enough: an entry passed over early may touch only something that a later
        // find adds to the set. The passes repeat until one adds nothing.
        for (bool added = true; added;) {
            added = false;
            // Entries above i need no second look, as each has been taken or refused by `links`.
            for (size_t j = i; j-- > 0;) {
                if (list[j] == 0 || !links(list[j], touched)) continue;
                // An element that touches nothing, such as a polygon without a boundary list,
                // matches no set and ends up as a group of its own.
                if (std::none_of(touched.begin(), touched.end(), [&](int32_t t) { return set.count(t) > 0; }))
                    continue;
                group.push_back(list[j]);
                set.insert(touched.begin(), touched.end());
                list[j] = 0;
                added = true;
            }
        }
        groups.push_back(std::move(group));
    }
    // Groups are appended, so the count includes whatever the caller left in `groups`.
    return static_cast<int>(groups.size());
}

}  // namespace

// Two arcs are linked when they share an end node, so a chain 1-2-3 is one group even if arcs 1
// and 3 have no node in common.
int GroupArcsByNodes(const QemLayer& layer, std::vector<int32_t>& arcs,
                     std::vector<std::vector<int32_t>>& groups)
{
    return GroupByLinks(arcs, groups, [&layer](int32_t a, std::vector<int32_t>& out) {
        const LayerArc* arc = layer.GetArc(a);
        if (!arc) return false;
        out.assign({arc->N1, arc->N2});
        return true;
    });
}

int GroupPolsByArcs(const QemLayer& layer, std::vector<int32_t>& pols,
                    std::vector<std::vector<int32_t>>& groups)
{
    return GroupByLinks(pols, groups, [&layer](int32_t p, std::vector<int32_t>& out) {
        const LayerPol* pol = layer.GetPol(p);
        if (!pol) return false;
        out.clear();
        // Boundary entries are arc numbers with a sign. Dropping it lets two polygons match that
        // hold the same arc as 1 and as -1.
        for (int32_t b = 0; pol->PBA && b < pol->BoundaryCount; ++b)
            out.push_back(pol->PBA[b] < 0 ? -pol->PBA[b] : pol->PBA[b]);
        return true;
    });
}

// Returns the new union's index, counted from 1, or 0 on failure. With null `members` the list is
// created with `count` zeros. The record owns the list, and DeleteAllUnions frees it.
int32_t QemLayer::AddUnion(int memberKind, uint8_t status, int32_t count, const int32_t* members)
{
    const int slot = LayerElmTypeToDbIndex(memberKind);
    // Table space is reserved before the list is allocated, so a refused reservation leaves
    // nothing to free.
    if (count <= 0 || slot < 0 || slot > 3 || !ReserveUnions(memberKind, 1)) return 0;
    LayerTable<LayerUnion>& t = unions_[static_cast<size_t>(slot)];
    int32_t* list =
        static_cast<int32_t*>(ReallocList(nullptr, 0, sizeof(int32_t) * static_cast<size_t>(count)));
    if (!list) return 0;
    if (members)
        std::copy(members, members + count, list);
    else
        std::fill(list, list + count, 0);
    const int32_t index = t.used + 1;
    t.used = index;
    LayerUnion& u = t.rec[static_cast<size_t>(index)];
    u = LayerUnion{};
    u.Status = status;
    u.Count = count;
    u.Members = list;
    SetElmTime(u, 0);
    SetModified(true);
    UndoNoteUnionAdded(memberKind, index);
    return index;
}

int32_t QemLayer::AddUnionFromList(int memberKind, const std::vector<int32_t>& list)
{
    return AddUnion(memberKind, 1, static_cast<int32_t>(list.size()), list.data());
}

// Pilot holds a place in the member list, counted from 1, and not an element number. For members
// {2, 1, 2}, value 2 gives place 1, the first match, while the second 2 can be reached only by
// position 3.
int QemLayer::SetUnionPilot(int memberKind, int32_t index, int32_t value, int byPosition)
{
    LayerUnion* u = GetUnion(memberKind, index);
    if (!u) return 0;
    int32_t position = 0;
    if (byPosition) {
        position = value;
    } else if (value != 0) {
        for (int32_t k = 0; u->Members && k < u->Count && !position; ++k)
            if (u->Members[k] == value) position = k + 1;
    }
    // Catches both a value that was not found, which leaves position at 0, and a position outside
    // the list.
    if (position < 1 || position > u->Count) return 0;
    UndoSaveUnion(memberKind, index);
    // Fetched again after the undo call, so the write does not rely on the earlier pointer still
    // being good.
    u = GetUnion(memberKind, index);
    u->Pilot = position;
    SetElmTime(*u, 0);
    SetModified(true);
    return 1;
}

void QemLayer::DeleteAllUnions(int memberKind)
{
    const int slot = LayerElmTypeToDbIndex(memberKind);
    if (slot < 0 || slot > 3) return;
    LayerTable<LayerUnion>& t = unions_[static_cast<size_t>(slot)];
    for (int32_t i = 1; i <= t.used && i < t.Capacity(); ++i) {
        LayerUnion& u = t.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(u)) continue;
        FreeList(u.Members);
        u.Members = nullptr;
        u.Count = 0;
        u.Status = 0;
        SetElmTime(u, 0);
    }
    // The next AddUnion starts at index 1 again, so indexes kept from before this call no longer
    // name the same unions.
    t.used = 0;
    SetModified(true);
}

int QemLayer::MakeUnionsByKey(int kind, const std::vector<int32_t>& keyFields, int atLeastTwo, int skipBlank,
                              ZuProgress* progress)
{
    return BuildUnionsByFields((kind & 0xF) | (skipBlank ? 0x400 : 0), keyFields, atLeastTwo, {}, 0, -1,
                               progress);
}

// The low four bits of kindAndOptions give the kind, 0x100 splits arcs by shared nodes, 0x200
// splits polygons by shared arcs and 0x400 leaves out blank records. A finished run returns 1 even
// if it made no union; the kind's old unions are gone then too.
int QemLayer::BuildUnionsByFields(int kindAndOptions, const std::vector<int32_t>& keyFields, int atLeastTwo,
                                  const std::vector<int32_t>& spreadFields, int spreadMode,
                                  int32_t weightField, ZuProgress* progress)
{
    const int kind = kindAndOptions & 0xF;
    const int slot = LayerElmTypeToDbIndex(kind);
    QemDb* db = slot >= 0 && slot < 4 ? GetElmDb(kind) : nullptr;
    if (keyFields.empty() || !db || db->GetFieldCount() <= 0) return 0;
    const int32_t records = db->GetCount(0);
    const int32_t selected = db->GetCount(2);

    // Keys in UTF-16 code-unit order (QString's own), never by locale.
    std::map<QString, std::vector<int32_t>> keys;
    unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(selected, 0))) : 0;
    for (int32_t i = 0; i < selected; ++i) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
            progress->SetPos(i, 2 * selected))
            break;
        int32_t record = 0;
        if (!db->GetSelectedRecord(i, &record)) continue;
        QString key;
        bool blank = true;
        for (int32_t f : keyFields) {
            const QString value = db->GetValueText(f, record, 1).left(kKeyFieldChars);
            const QemDbField* field = db->GetField(f);
            const bool number = field && field->Type != kFieldString;
            // One filled field makes the whole key count as filled. A zero is blank in a number
            // field, but the text "0" in a string field is not.
            blank = blank && (value.isEmpty() || (number && db->GetValueDouble(f, record) == 0));
            key += value;
            key += QChar(kKeySeparator);
        }
        if (blank && (kindAndOptions & 0x400)) continue;
        keys[key].push_back(record);
    }
    // A cancel only breaks out of the loop above, leaving `keys` half filled, so it has to be
    // caught before grouping.
    if (progress && progress->IsCancelled()) return 0;

    // Every group and every spread value is worked out before anything
    // changes, so a cancel leaves the unions and the values as they were.
    std::vector<std::vector<int32_t>> unions;
    struct Spread {
        int32_t field, record;
        double value;
    };
    std::vector<Spread> spreads;
    const int32_t k = static_cast<int32_t>(keys.size());
    mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(k)) : 0;
    int32_t j = 0;
    for (auto& [key, list] : keys) {
        // This pass reports the second half of the progress range. With 100 records and 4 keys, j
        // = 2 gives 150 of 200; the product is 64-bit because records times keys can exceed 32
        // bits.
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(j), mask) &&
            progress->SetPos(static_cast<int>(static_cast<int64_t>(records) * j / std::max(k, 1) + records),
                             2 * records))
            return 0;
        ++j;
        if (list.empty() || (atLeastTwo && list.size() < 2)) continue;
        std::vector<std::vector<int32_t>> groups;
        if ((kindAndOptions & 0x100) && kind == kElmArc)
            GroupArcsByNodes(*this, list, groups);
        else if ((kindAndOptions & 0x200) && kind == kElmPol)
            GroupPolsByArcs(*this, list, groups);
        else
            groups.push_back(list);
        for (std::vector<int32_t>& g : groups) {
            // Checked again after the split: three arcs with one key, two of them connected, give
            // a pair and a single.
            if (atLeastTwo && g.size() < 2) continue;
            if (!spreadFields.empty() && g.size() >= 2) {
                const double n = static_cast<double>(g.size());
                std::vector<double> weights(g.size(), 1.0);
                // Mode 1 weighs arcs by length and polygons by area, with 1 for other kinds. Modes
                // other than 0 and 1 take the weight from weightField.
                if (spreadMode == 1) {
                    for (size_t m = 0; m < g.size(); ++m)
                        weights[m] = kind == kElmArc   ? ArcLengthPlane(g[m])
                                     : kind == kElmPol ? GetPolPlainArea(g[m], 1)
                                                       : 1.0;
                } else if (spreadMode != 0) {
                    for (size_t m = 0; m < g.size(); ++m) weights[m] = db->GetValueDouble(weightField, g[m]);
                }
                double total = 0;
                for (double w : weights) total += w;
                for (int32_t f : spreadFields)
                    for (size_t m = 0; m < g.size(); ++m) {
                        // Each member's own value is scaled, not a sum for the group: 100 and 100
                        // with weights 1 and 3 become 25 and 75. If the weights do not add up to
                        // more than 0, the values stay.
                        const double v = db->GetValueDouble(f, g[m]);
                        if (spreadMode == 0)
                            spreads.push_back({f, g[m], v / n});
                        else if (total > 0)
                            spreads.push_back({f, g[m], v * weights[m] / total});
                    }
            }
            // Moving g empties it, so this must come after the spread values are computed.
            unions.push_back(std::move(g));
        }
    }
    if (progress && progress->IsCancelled()) return 0;

    DeleteAllUnions(kind);
    for (const std::vector<int32_t>& g : unions) AddUnionFromList(kind, g);
    // Writing last also means that a weight field which is itself spread was read with its old
    // values.
    for (const Spread& s : spreads) db->SetValueDouble(s.field, s.record, s.value);
    return 1;
}
