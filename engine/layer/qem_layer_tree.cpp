// The polygon tree (which polygon lies in which) rebuilt from geometry,
// and the label points of polygons.
//
// Trees may come from files: a child list may name an ancestor or an id out
// of range, so every walk here is bounded and never recurses.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/geo/poly_mask.h"
#include "engine/geo/poly_mask_ex.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/qem_layer_cover_quad.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr int kPolExcludedCount = 0x8000;
// Above this many points the interior-point search runs without a placement.
constexpr size_t kPlainSearchPoints = 10000;
// Above this many adopted children their removal looks them up in a sorted list.
constexpr size_t kLinearRemoval = 10;

int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

// Removes the listed ids from a child list in place; the allocation stays.
void RemoveFromList(int32_t* list, int32_t& count, std::vector<int32_t> gone)
{
    if (gone.empty() || !list) return;
    const bool sorted = gone.size() > kLinearRemoval;
    if (sorted) std::sort(gone.begin(), gone.end());
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = list[i];
        const bool drop = sorted ? std::binary_search(gone.begin(), gone.end(), c)
                                 : std::find(gone.begin(), gone.end(), c) != gone.end();
        if (!drop) list[kept++] = c;
    }
    count = kept;
}

_FPOINT MeanPoint(const std::vector<_FPOINT>& points)
{
    double x = 0, y = 0;
    for (const _FPOINT& p : points) {
        x += p.x;
        y += p.y;
    }
    const double n = points.empty() ? 1.0 : static_cast<double>(points.size());
    return _FPOINT(x / n, y / n, 0);
}

// The area centroid with the closing point dropped; false for no area.
bool OutlineCentroid(std::vector<_FPOINT> outline, _FPOINT& out)
{
    if (outline.size() > 1 && outline.front().x == outline.back().x && outline.front().y == outline.back().y)
        outline.pop_back();
    _FPOINT c;
    if (!ZuGeom::PolygonCentroid(outline, &c)) return false;
    out = _FPOINT(c.x, c.y, 1);
    return true;
}

}  // namespace

// ---- Insertion ----

int QemLayer::InsertIntoPolTree(int32_t pol, int32_t parent, const std::vector<_FPOINT>& labels,
                                int32_t& rootCapacity, const uint8_t* marks, PolTreeRoots* roots)
{
    if (!pols_.IsLive(pol) || parent == pol || parent < 0 || parent > pols_.used ||
        parent >= pols_.Capacity())
        return 0;
    if (parent != 0 && !pols_.IsLive(parent)) return 0;
    auto rec = [this](int32_t i) -> LayerPol& { return pols_.rec[static_cast<size_t>(i)]; };
    auto label = [&labels](int32_t i) -> const _FPOINT* {
        return i >= 0 && static_cast<size_t>(i) < labels.size() ? &labels[static_cast<size_t>(i)] : nullptr;
    };
    const double size = std::fabs(rec(pol).CP.z);

    // k lies in pol when some boundary arc's first-segment midpoint lies
    // strictly inside pol (shared arcs lie on the boundary and do not tell).
    auto holds = [&](int32_t outer, int32_t inner) {
        const LayerPol& q = rec(inner);
        for (int32_t b = 0; q.PBA && b < q.BoundaryCount; ++b) {
            const int32_t a = AbsId(q.PBA[b]);
            if (!arcs_.IsLive(a)) continue;
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arc.AP || arc.Count < 2) continue;
            const _FPOINT mid((arc.AP[0].x + arc.AP[1].x) / 2, (arc.AP[0].y + arc.AP[1].y) / 2, 0);
            if (PolContains(mid, outer, 0) == 1) return true;
        }
        return false;
    };
    // pol lies in k when k holds the middle vertex of one of pol's arcs.
    auto heldBy = [&](int32_t outer) {
        const LayerPol& q = rec(pol);
        for (int32_t b = 0; q.PBA && b < q.BoundaryCount; ++b) {
            const int32_t a = AbsId(q.PBA[b]);
            if (!arcs_.IsLive(a)) continue;
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arc.AP || arc.Count < 1) continue;
            if (PolContains(arc.AP[arc.Count / 2], outer, 0) == 1) return true;
        }
        return false;
    };

    // Adopted children travel down with a descent: every one of them ends
    // in pol's list, and each leaves the list it was found in.
    std::vector<int32_t> adopted;
    std::vector<int32_t> path{parent};
    int32_t level = parent;
    for (;;) {
        std::vector<int32_t> here;
        int32_t below = 0;
        // True when the walk of this level ends at k.
        auto meets = [&](int32_t k) {
            if (k == pol || !pols_.IsLive(k) || (marks && !marks[k])) return false;
            const double area = std::fabs(rec(k).CP.z);
            const _FPOINT* lk = label(k);
            if (area < size && lk && PolContains(*lk, pol, 0) == 1 && holds(pol, k)) {
                // Lists built by a rebuild name each polygon once.
                if (roots || std::find(here.begin(), here.end(), k) == here.end()) here.push_back(k);
                return false;
            }
            const _FPOINT* lp = label(pol);
            if (area > size && lp && PolContains(*lp, k, 0) == 1 && heldBy(k)) {
                below = k;
                return true;
            }
            return false;
        };
        const bool rootLevel = roots && level == 0;
        if (rootLevel) {
            // Only the candidates among the top-level polygons, in the
            // order the root's list holds them, last first.
            std::vector<int32_t>& order = roots->order;
            order.clear();
            for (const int32_t k : roots->candidates)
                if (k >= 1 && static_cast<size_t>(k) < roots->place.size() &&
                    roots->place[static_cast<size_t>(k)] > 0)
                    order.push_back(k);
            std::sort(order.begin(), order.end(), [roots](int32_t a, int32_t b) {
                return roots->place[static_cast<size_t>(a)] > roots->place[static_cast<size_t>(b)];
            });
            for (const int32_t k : order)
                if (meets(k)) break;
        } else {
            const LayerPol& up = rec(level);
            for (int32_t j = up.ChildCount - 1; up.PCH && j >= 0; --j)
                if (meets(up.PCH[j])) break;
        }
        // A child list naming an ancestor ends the descent where it is.
        if (below && std::find(path.begin(), path.end(), below) != path.end()) below = 0;
        LayerPol& up = rec(level);
        if (rootLevel) {
            for (const int32_t k : here) roots->place[static_cast<size_t>(k)] = 0;
        } else {
            RemoveFromList(up.PCH, up.ChildCount, here);
        }
        adopted.insert(adopted.end(), here.begin(), here.end());
        if (!below) break;
        path.push_back(below);
        level = below;
    }

    LayerPol& up = rec(level);
    const int32_t n = std::max(up.ChildCount, 0);
    if (level == 0) {
        // The root's list grows in steps: it takes every top-level polygon.
        if (n >= rootCapacity || !up.PCH) {
            const int64_t capacity =
                static_cast<int64_t>(n) + 2 * static_cast<int64_t>(std::max(rootCapacity, 0)) + 256;
            if (capacity > INT32_MAX) return 0;
            void* grown = ReallocList(up.PCH, sizeof(int32_t) * static_cast<size_t>(n),
                                      sizeof(int32_t) * static_cast<size_t>(capacity));
            if (!grown) return 0;
            up.PCH = static_cast<int32_t*>(grown);
            rootCapacity = static_cast<int32_t>(capacity);
        }
    } else {
        void* grown = ReallocList(up.PCH, sizeof(int32_t) * static_cast<size_t>(n),
                                  sizeof(int32_t) * (static_cast<size_t>(n) + 1));
        if (!grown) return 0;
        up.PCH = static_cast<int32_t*>(grown);
    }
    up.PCH[n] = pol;
    up.ChildCount = n + 1;
    if (roots && level == 0 && static_cast<size_t>(pol) < roots->place.size())
        roots->place[static_cast<size_t>(pol)] = ++roots->next;

    LayerPol& self = rec(pol);
    for (int32_t k : adopted) rec(k).PAR = pol;
    if (!SetPolChildren(self, adopted.data(), static_cast<int32_t>(adopted.size()))) return 0;
    self.PAR = level;
    return 1;
}

// ---- Rebuilding ----

int QemLayer::RebuildPolTree(std::vector<_FPOINT>* labelsOut, ZuProgress* progress)
{
    const int32_t count = std::min(pols_.used, pols_.Capacity() - 1);
    if (count < 0 || pols_.Capacity() == 0) return 1;
    auto rec = [this](int32_t i) -> LayerPol& { return pols_.rec[static_cast<size_t>(i)]; };

    if (PolType == 1) {
        std::vector<std::pair<double, int32_t>> top;
        for (int32_t i = 1; i <= count; ++i) {
            const LayerPol& p = rec(i);
            if (!IsLiveRecord(p) || p.PAR > 0) continue;
            double area = 0;
            RingArea(p.PBA, p.BoundaryCount, area, 0);
            top.emplace_back(std::fabs(area), i);
        }
        std::stable_sort(top.begin(), top.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int32_t> list;
        list.reserve(top.size());
        for (const auto& t : top) list.push_back(t.second);
        return SetPolChildren(rec(0), list.data(), static_cast<int32_t>(list.size())) ? 1 : 0;
    }

    unsigned mask = 0;
    if (progress) {
        mask = std::min(progress->GetUpdateMask(static_cast<unsigned>(count)), 255u);
        progress->RestartClock(0);
    }
    bool cancelled = false;

    // Label points; polygons without an outline are only noted here, so a
    // cancel leaves every polygon as it was.
    std::vector<_FPOINT> labels(static_cast<size_t>(count) + 1);
    std::vector<int32_t> broken;
    PolyMask search;
    for (int32_t i = 1; i <= count; ++i) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
            (progress->SetPos(i, count) || progress->IsCancelled())) {
            cancelled = true;
            break;
        }
        if (!pols_.IsLive(i)) continue;
        std::vector<_FPOINT> outline;
        if (!GetPolOutlineVec(i, outline, 0) || outline.size() <= 2) {
            broken.push_back(i);
            continue;
        }
        const int32_t n = static_cast<int32_t>(outline.size());
        _FPOINT found;
        bool ok;
        if (rec(i).Micro) {
            ok = search.FindLabelPoint(outline.data(), n, found) == 1;
        } else {
            ok = search.FindSlabLabelPoint(outline.data(), n, found) == 1;
            if (ok && PolContains(found, i, 0) != 1)
                ok = search.FindLabelPoint(outline.data(), n, found) == 1;
        }
        labels[static_cast<size_t>(i)] = ok ? _FPOINT(found.x, found.y, 0) : MeanPoint(outline);
    }
    if (cancelled) return 0;

    // The old lists are set aside and put back on a cancel; the new ones
    // are built in place.
    struct Saved {
        int32_t* children;
        int32_t childCount;
        int32_t parent;
        _FPOINT cp;
    };
    std::vector<Saved> saved(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i) {
        LayerPol& p = rec(i);
        saved[static_cast<size_t>(i)] = {p.PCH, p.ChildCount, p.PAR, p.CP};
        p.PCH = nullptr;
        p.ChildCount = 0;
    }
    for (int32_t i : broken) rec(i).Status = 0;

    QemLayerCoverQuad tree;
    tree.Build(this, 0);
    for (int32_t i = 1; i <= count; ++i) {
        LayerPol& p = rec(i);
        double area = 0;
        if (IsLiveRecord(p) && !RingArea(p.PBA, p.BoundaryCount, area, 0)) area = 0;
        p.CP.z = area;
    }
    // Each insertion meets only the polygons near it: the marks are set and
    // cleared candidate by candidate, and the root's list is searched
    // through its candidates, so the rebuild does not grow with the square
    // of the top-level polygon count.
    std::vector<uint8_t> marks(static_cast<size_t>(count) + 1);
    PolTreeRoots roots;
    roots.place.assign(static_cast<size_t>(count) + 1, 0);
    int32_t rootCapacity = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask)) {
            const double f = static_cast<double>(i) / count;
            if (progress->SetFraction(f) || progress->IsCancelled()) {
                cancelled = true;
                break;
            }
        }
        if (!pols_.IsLive(i)) continue;
        tree.CollectIn(rec(i).Extent, roots.candidates);
        for (const int32_t k : roots.candidates)
            if (k >= 0 && k <= count) marks[static_cast<size_t>(k)] = 1;
        InsertIntoPolTree(i, 0, labels, rootCapacity, marks.data(), &roots);
        for (const int32_t k : roots.candidates)
            if (k >= 0 && k <= count) marks[static_cast<size_t>(k)] = 0;
    }
    // The polygons that left the root's list go from it now, the order of
    // the others kept.
    if (LayerPol& root = rec(0); root.PCH) {
        int32_t kept = 0;
        for (int32_t j = 0; j < root.ChildCount; ++j) {
            const int32_t k = root.PCH[j];
            if (k >= 1 && k <= count && roots.place[static_cast<size_t>(k)] > 0) root.PCH[kept++] = k;
        }
        root.ChildCount = kept;
    }

    for (int32_t i = 0; i <= count; ++i) {
        LayerPol& p = rec(i);
        const Saved& s = saved[static_cast<size_t>(i)];
        p.CP.z = s.cp.z;
        if (cancelled) {
            FreeList(p.PCH);
            p.PCH = s.children;
            p.ChildCount = s.childCount;
            p.PAR = s.parent;
        } else if (s.children) {
            FreeList(s.children);
        }
    }
    if (cancelled) {
        for (int32_t i : broken) rec(i).Status = 1;
        return 0;
    }
    // A dead record keeps no lists: nothing frees them later.
    for (int32_t i : broken) SetPolBoundary(rec(i), nullptr, 0);
    DropCoverTree(kElmPol);
    if (!broken.empty()) SetModified(true);
    if (labelsOut) *labelsOut = std::move(labels);
    return 1;
}

// ---- Label points ----

int QemLayer::ComputePolLabelPoint(int32_t pol, _FPOINT& out, int mode, int level)
{
    if (!pols_.IsLive(pol)) return 0;
    if (mode == 10) {
        std::vector<_FPOINT> outline;
        if (!GetPolOutlineVec(pol, outline, 0)) return 0;
        if (!OutlineCentroid(outline, out)) out = MeanPoint(outline);
        out.z = 1;
        return 1;
    }
    std::vector<_FPOINT> rings;
    if (!GetPolRings(pol, rings, 1, 0, nullptr)) return 0;
    const int32_t n = static_cast<int32_t>(rings.size());

    if (mode == 999) {
        const _FPOINT q = rings.front();
        for (int32_t i = 1; i < n; ++i) {
            const _FPOINT& s = rings[static_cast<size_t>(i)];
            if (IsSamePoint(q, s)) continue;
            // One thousandth of the segment to the right of its midpoint.
            out = _FPOINT((q.x + s.x) / 2 + (s.y - q.y) / 1000, (q.y + s.y) / 2 - (s.x - q.x) / 1000, 1);
            return 1;
        }
        return 0;
    }

    if (mode == 0 && pols_.rec[static_cast<size_t>(pol)].ChildCount <= 0) {
        _FPOINT c;
        if (OutlineCentroid(rings, c) && FindPolAt(c, 0, kPolExcludedCount) == pol) {
            out = c;
            return 1;
        }
    }

    PolyMask search;
    search.SetPlacement(mode, level);
    _FPOINT found;
    if (search.FindLabelPoint(rings.data(), n, found) != 1) return 0;
    if (!(mode == 5 && level == 0) && FindPolAt(found, 0, kPolExcludedCount) != pol) {
        search.SetPlacement(5, 0);
        if (search.FindLabelPoint(rings.data(), n, found) != 1) return 0;
    }
    out = _FPOINT(found.x, found.y, 1);
    return 1;
}

int QemLayer::ComputeAllLabelPoints(std::vector<_FPOINT>& out, int mode, int level, ZuProgress* progress)
{
    const int32_t count = std::max(std::min(pols_.used, pols_.Capacity() - 1), 0);
    out.assign(static_cast<size_t>(count) + 1, _FPOINT(0, 0, 0));
    unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(count)) : 0;
    QemLayerCoverQuad tree;
    tree.Build(this, 0);
    PolyMaskToPnt interior;
    interior.SetPrecisionLevel(level);
    PolyMask search;
    search.SetPlacement(mode, level);
    // The frame's grid cells per data unit: the finest raster worth searching.
    _FPOINT c0, cx, cy;
    double resX = 0, resY = 0;
    if (DataToCell(_FPOINT(0, 0, 0), c0) && DataToCell(_FPOINT(1, 0, 0), cx) &&
        DataToCell(_FPOINT(0, 1, 0), cy)) {
        resX = std::fabs(cx.x - c0.x);
        resY = std::fabs(cy.y - c0.y);
        if (!std::isfinite(resX)) resX = 0;
        if (!std::isfinite(resY)) resY = 0;
    }

    for (int32_t i = 1; i <= count; ++i) {
        if (!pols_.IsLive(i)) continue;
        LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        if (p.Flag & kElmHolePol) continue;
        std::vector<_FPOINT> rings;
        if (!GetPolRings(i, rings, 1, 0, nullptr)) {
            pols_.rec[static_cast<size_t>(i)].Flag |= kElmTopology;
        } else {
            const int32_t n = static_cast<int32_t>(rings.size());
            _FPOINT found;
            int ok;
            if (p.ChildCount <= 0)
                ok = interior.FindInteriorPoint(rings.data(), n, rings.size() > kPlainSearchPoints ? 0 : mode,
                                                found, resX, resY);
            else
                ok = search.FindLabelPoint(rings.data(), n, found);
            if (ok == 1) {
                if (!(mode == 5 && level == 0) && tree.FindPolAt(found, kPolExcludedCount) != i) {
                    _FPOINT again;
                    if (ComputePolLabelPoint(i, again, 5, 0)) found = again;
                }
                out[static_cast<size_t>(i)] = _FPOINT(found.x, found.y, 1);
            }
        }
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
            (progress->SetPos(i, count) || progress->IsCancelled()))
            break;
    }
    return 1;
}
