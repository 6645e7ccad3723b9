// Polygons from closed arcs: one polygon per closed arc, without tracing
// the network, as a flat list by area, with attributes from the arcs or
// from the polygons they replace.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

// Gathers the arcs that start and end at the same node, turns each accepted one into a top-level
// polygon in a fresh table, and swaps that table in only once its lists are built. Until the swap,
// returning 0 leaves the old polygons in place. Attributes then come from the replaced polygons or
// from the source arcs, followed by label points. The arcs' links to polygons are rebuilt at the
// start, so the old polygons can be looked up, and again at the end for the new ones.
int32_t QemLayer::PolygonsFromClosedArcs(int onlyFlagged, uint32_t options, int32_t* stats,
                                         ZuProgress* progress)
{
    RebuildArcPolLinks(false);
    if (arcs_.used <= 0) return 0;
    const int32_t arcCount = arcs_.used;
    // The frame's grid cells per data unit, as the label search takes them.
    double rx = 0, ry = 0;
    {
        _FPOINT c0, cx, cy;
        if (DataToCell(_FPOINT(0, 0, 0), c0) && DataToCell(_FPOINT(1, 0, 0), cx) &&
            DataToCell(_FPOINT(0, 1, 0), cy)) {
            // Both factors stay 0 if a conversion fails, and the size test below then compares 0
            // with 0 and flags nothing.
            rx = std::fabs(cx.x - c0.x);
            ry = std::fabs(cy.y - c0.y);
        }
        if (!std::isfinite(rx)) rx = 0;
        if (!std::isfinite(ry)) ry = 0;
    }
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(arcCount)) : 0;

    struct Made {
        int32_t arc;
        int32_t id;  // boundary entry
        double area;
        uint32_t flag;
    };
    std::vector<Made> made;
    for (int32_t i = 1; i <= arcCount; ++i) {
        // A stop ends only the gathering; the rings found so far still go on to become polygons.
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
            progress->SetPos(i, arcCount))
            break;
        if (!arcs_.IsLive(i)) continue;
        LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
        if (a.N1 != a.N2 || !a.AP || (onlyFlagged && !(a.Flag & kElmSelected))) continue;
        double area = 0;
        const int32_t id = i;
        const int ok = GetChainAreaEx(&id, 1, area);
        // Option 0x1000 skips both checks, so an arc whose area could not be computed is kept too.
        if (!(options & 0x1000)) {
            if (!ok) continue;
            const double dx = (a.Extent.x1 - a.Extent.x0) * rx, dy = (a.Extent.y1 - a.Extent.y0) * ry;
            // Compares the extent's diagonal with the area, both in grid cells, to find slivers.
            // At one cell per unit, a 10 by 10 square gives 14.1 against 100 and passes; a 10 by
            // 0.1 strip gives about 10 against 1 and is flagged, yet still makes a polygon.
            if (std::sqrt(dx * dx + dy * dy) > std::fabs(area) * rx * ry) {
                a.Flag |= kElmTopology;
                // The caller's array needs at least seven entries.
                if (stats) ++stats[6];
            }
        }
        uint32_t flag = 0;
        if ((options & 0x40000000) && area < 0) flag |= kElmHolePol;
        // The sign makes the boundary run clockwise: a ring with negative area is entered
        // backwards. An area of exactly 0 also takes the minus sign.
        made.push_back({i, area > 0 ? i : -i, std::fabs(area), flag});
    }
    if (made.empty()) return 0;

    // The old polygons' attributes, while they are still there.
    QemDb* polDb = GetElmDb(kElmPol);
    std::unique_ptr<QemDb> oldDb;
    if ((options & 0x4000) && polDb && polDb->GetFieldCount() > 0 && polDb->GetCount(0) > 0)
        oldDb = polDb->Dup(1);

    const int32_t count = static_cast<int32_t>(made.size());
    LayerTable<LayerPol> fresh;
    // Slot 0 is the root and at most one polygon comes from each arc, so this size holds any
    // result.
    if (!fresh.rec.Grow(static_cast<size_t>(arcCount) + 1)) return 0;
    const int64_t now = NowTime();
    bool listsMade = true;
    for (int32_t p = 1; p <= count; ++p) {
        const Made& m = made[static_cast<size_t>(p - 1)];
        LayerPol& q = fresh.rec[static_cast<size_t>(p)];
        q.Status = 1;
        q.Flag = m.flag;
        // Remembers the source arc, from which the attribute copy below takes its record.
        q.TM = m.arc;
        q.Extent = arcs_.rec[static_cast<size_t>(m.arc)].Extent;
        listsMade = listsMade && SetPolBoundary(q, &m.id, 1);
    }
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t p = 1; p <= count; ++p) order[static_cast<size_t>(p - 1)] = p;
    // Only the root's child list is sorted; the polygons keep the order of their arcs. Equal areas
    // stay in arc order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        return made[static_cast<size_t>(x - 1)].area < made[static_cast<size_t>(y - 1)].area;
    });
    listsMade = listsMade && SetPolChildren(fresh.rec[0], order.data(), count);
    if (!listsMade) {
        // The lists are freed by hand before the unfinished table is dropped.
        for (auto& q : fresh.rec) {
            FreeList(q.PBA);
            FreeList(q.PCH);
        }
        return 0;
    }
    FreePols();
    pols_ = std::move(fresh);
    pols_.used = count;
    PolType = 1;

    // Attributes.
    auto stamp = [&] {
        if (options & 0x80000000u) return;
        for (int32_t p = 1; p <= count; ++p) SetElmTime(pols_.rec[static_cast<size_t>(p)], now);
    };
    QemDb* arcDb = GetElmDb(kElmArc);
    polDb = GetElmDb(kElmPol);
    if (oldDb && polDb) {
        polDb->SetRecordCount(count);
        const int32_t oldCount = oldDb->GetCount(0);
        for (int32_t p = 1; p <= count; ++p) {
            const int32_t id = made[static_cast<size_t>(p - 1)].id;
            const LayerArc& a = arcs_.rec[static_cast<size_t>(std::abs(id))];
            // The ring's inside lies right of an arc walked forwards and left of one walked
            // backwards. This lookup must come before the final link rebuild, after which the
            // sides name new polygons.
            const int32_t old = id < 0 ? a.LA : a.RA;
            if (old < 1 || old > oldCount)
                polDb->ClearRecord(p);
            else
                polDb->CopyRecordFrom(p, old, oldDb.get());
        }
        stamp();
    } else if ((options & 0x2000) || !arcDb || arcDb->GetFieldCount() == 0) {
        stamp();
        if (polDb) polDb->SetRecordCount(count);
    } else {
        std::unique_ptr<QemDb> db = arcDb->Dup(0);
        if (db) {
            db->SetTitle(QString());
            db->SetRecordCount(count);
            db->CopyRecordFrom(0, 0, arcDb);
            for (int32_t p = 1; p <= count; ++p)
                db->CopyRecordFrom(p, pols_.rec[static_cast<size_t>(p)].TM, arcDb);
            for (int32_t f = 0; f < db->GetFieldCount(); ++f) {
                const int32_t storage = db->GetFieldTypeEx(f, 1, 1);
                if (storage != kFieldInteger && storage != kFieldColor) db->GetField(f)->RenderKey = 0;
            }
            // Releases the pointer to the layer, so db must not be used after this.
            SetElmDb(kElmPol, db.release(), 3);
        }
        stamp();
    }

    PolCPosType = static_cast<int32_t>(options & 3);
    if (options & 3) {
        std::vector<_FPOINT> labels;
        ComputeAllLabelPoints(labels, 0, 0, nullptr);
        // Entry 0 is skipped because labels are indexed by polygon number.
        for (int32_t p = 1; p <= count && p < static_cast<int32_t>(labels.size()); ++p) {
            _FPOINT cp = labels[static_cast<size_t>(p)];
            if ((options & 0x2) && cp.z > 0) cp.z = 2;
            pols_.rec[static_cast<size_t>(p)].CP = cp;
        }
    }
    RebuildArcPolLinks(false);
    SetModified(true);
    return count;
}
