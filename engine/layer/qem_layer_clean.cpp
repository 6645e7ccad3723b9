// Arc cleaning and noding: degenerate and duplicate arcs, vertices snapped
// onto nearby arcs, arcs split where they cross or touch so that every
// meeting point is a node, and duplicate point elements. The modified mark
// and the topology check after these are the caller's, except where noding
// runs its own.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

// Marks nodes made during a NodeArcs run. NodeArcs clears it on all nodes before intersecting, so
// that its closing steps can tell new nodes from old ones.
constexpr uint32_t kNodeNew = 0x20000;

// True when the boxes overlap or lie no more than t apart on both axes. Boxes ending at x = 10 and
// starting at x = 12 meet for t = 2 but not for t = 1.
bool ExtentsMeet(const FRect& a, const FRect& b, double t)
{
    return !(a.x1 + t < b.x0 || b.x1 + t < a.x0 || a.y1 + t < b.y0 || b.y1 + t < a.y0);
}

// The limit at 0 keeps a negative count from turning into a huge unsigned one.
unsigned MaskFor(ZuProgress* progress, int32_t count)
{
    return progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(count, 0))) : 0;
}

// Reports progress on selected rows only and returns true once SetPos signals a cancel. Without a
// progress object it is always false.
bool Stopped(ZuProgress* progress, int32_t i, unsigned mask, int32_t total)
{
    return progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
           progress->SetPos(i, total) != 0;
}

// A grid over arc boxes for the pair searches: an arc is filed in every
// cell its box covers; a query answers each arc once, ascending.
class ArcGrid {
public:
    ArcGrid(const FRect& extent, int32_t arcs)
    {
        x0_ = extent.x0;
        y0_ = extent.y0;
        // The tiny minimum keeps the cell size above zero when all arcs lie on one horizontal or
        // vertical line; Cover divides by it.
        const double w = std::max(extent.x1 - extent.x0, 1e-300), h = std::max(extent.y1 - extent.y0, 1e-300);
        // About one cell per arc: 100 arcs give 10 by 10 cells. The side stops at 1024, so
        // 2,000,000 arcs do not ask for 1414 by 1414.
        const double cells = std::clamp(std::sqrt(static_cast<double>(std::max(arcs, 1))), 1.0, 1024.0);
        nx_ = ny_ = static_cast<int32_t>(cells);
        cw_ = w / nx_;
        ch_ = h / ny_;
        cells_.resize(static_cast<size_t>(nx_) * static_cast<size_t>(ny_));
    }
    // Files the arc under its present box. Nothing is ever taken out, so an arc that shrinks later
    // is still found, at worst in cells it has left.
    void Insert(int32_t id, const FRect& box)
    {
        Cover(box, [&](std::vector<int32_t>& cell) { cell.push_back(id); });
        if (static_cast<size_t>(id) >= seen_.size()) seen_.resize(static_cast<size_t>(id) + 1, 0);
    }
    // Replaces out with the ids filed in the cells the box touches. Sharing a cell does not mean
    // the boxes meet, so the caller still has to compare extents.
    void Query(const FRect& box, std::vector<int32_t>& out)
    {
        out.clear();
        // Raising the stamp makes all marks of earlier queries stale at once, without clearing
        // seen_. Marks start at 0 and the first query uses 1, so a new arc never looks already
        // seen.
        ++stamp_;
        Cover(box, [&](std::vector<int32_t>& cell) {
            for (int32_t id : cell)
                if (seen_[static_cast<size_t>(id)] != stamp_) {
                    seen_[static_cast<size_t>(id)] = stamp_;
                    out.push_back(id);
                }
        });
        std::sort(out.begin(), out.end());
    }

private:
    template <class F>
    void Cover(const FRect& box, F&& f)
    {
        // Positions outside the grid fall into its edge cells: with n = 4, -2 gives 0 and 9 gives
        // 3. Insert and Query both go through here, so boxes beyond the extent still find each
        // other. NaN gives 0.
        auto clampIndex = [](double v, int32_t n) {
            if (!(v > 0)) return 0;
            return v >= n - 1 ? n - 1 : static_cast<int32_t>(v);
        };
        const int32_t i0 = clampIndex((box.x0 - x0_) / cw_, nx_), i1 = clampIndex((box.x1 - x0_) / cw_, nx_);
        const int32_t j0 = clampIndex((box.y0 - y0_) / ch_, ny_), j1 = clampIndex((box.y1 - y0_) / ch_, ny_);
        for (int32_t j = j0; j <= j1; ++j)
            for (int32_t i = i0; i <= i1; ++i) f(cells_[static_cast<size_t>(j) * nx_ + i]);
    }

    double x0_ = 0, y0_ = 0, cw_ = 1, ch_ = 1;
    int32_t nx_ = 1, ny_ = 1;
    std::vector<std::vector<int32_t>> cells_;
    std::vector<uint32_t> seen_;
    uint32_t stamp_ = 0;
};

}  // namespace

// True when p lies on the line through a and b, strictly between the two. It compares slopes,
// dividing by the longer axis so that steep and flat segments both work. For a = (0, 0) and b =
// (10, 0), p = (5, 0) gives t = 0.5 and true, while p = (10, 0) gives t = 1 and false.
bool PointInsideSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = p.x - a.x, ey = p.y - a.y;
    double t;
    if (std::fabs(dx) > std::fabs(dy)) {
        if (ex == 0 || std::fabs(dy / dx - ey / ex) > 1e-15) return false;
        t = ex / dx;
    } else {
        // In this branch dy == 0 means that dx is 0 too, so a segment of no length contains no
        // point.
        if (dy == 0 || ey == 0 || std::fabs(dx / dy - ex / ey) > 1e-15) return false;
        t = ey / dy;
    }
    return t > 0 && t < 1;
}

// Removes repeated vertices and degenerate arcs, or only flags them with kElmTopology when
// markOnly is set. Returns the number of arcs concerned. On cancel it returns ~found, which is
// negative even for 0 (-1), so callers test the sign; changes made up to then stay.
int32_t QemLayer::CleanArcs(int flaggedOnly, int markOnly, ZuProgress* progress)
{
    const int32_t total = arcs_.used;
    const unsigned mask = MaskFor(progress, total);
    int32_t found = 0;
    for (int32_t k = 1; k <= arcs_.used; ++k) {
        if (Stopped(progress, k, mask, total)) return ~found;
        if (!arcs_.IsLive(k)) continue;
        if (flaggedOnly && !(arcs_.rec[static_cast<size_t>(k)].Flag & kElmSelected)) continue;
        bool counts = false;
        if (!markOnly) {
            counts = RemoveDuplicateVertices(k);
            // Removing vertices can delete the whole arc, so it must be looked at again before it
            // is used.
            if (!arcs_.IsLive(k)) {
                ++found;
                continue;
            }
        } else {
            const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
            // Marking looks for a vertex that lies inside one of the arc's other segments;
            // segments that start or end at the vertex itself are left out.
            for (int32_t v = 0; v < a.Count && !counts; ++v)
                for (int32_t s = 0; s + 1 < a.Count && !counts; ++s)
                    if (s != v && s + 1 != v && PointInsideSegment(a.AP[s], a.AP[s + 1], a.AP[v]))
                        counts = true;
            if (counts) arcs_.rec[static_cast<size_t>(k)].Flag |= kElmTopology;
        }
        LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        // A closed arc of three points or fewer runs out and back along the same line and encloses
        // nothing.
        if (a.Count <= 3 && a.N1 == a.N2) {
            counts = true;
            if (markOnly)
                a.Flag |= kElmTopology;
            else
                DeleteArc(k);
        }
        if (counts) ++found;
    }
    return found;
}

// Cleans the arcs first, then finds those with the same vertices in the same or reverse order.
// Option 1 restricts the search to selected arcs as the first of a pair; option 2 prefers to keep
// a selected arc over an unselected one. Returns the number of duplicates, or a negative value on
// cancel.
int32_t QemLayer::RemoveDuplicateArcs(int options, int markOnly, ZuProgress* progress)
{
    const int32_t cleaned = CleanArcs(options & 1, markOnly, progress);
    if (cleaned < 0) return ~0;
    // A check would repair the layer, which marking only must not change.
    if (cleaned > 0 && !markOnly) CheckTopology(255, nullptr, nullptr);
    const int32_t total = arcs_.used;
    const unsigned mask = MaskFor(progress, total / 10 + 1);
    const double tol = GetTolerance();
    // Arcs found to be duplicates are noted here and deleted only after the search, so the
    // references a and b stay valid and a cancel during the search deletes none of them.
    std::vector<uint8_t> gone(static_cast<size_t>(total) + 1, 0);
    std::vector<int32_t> doomed;
    int32_t count = 0;
    // Both arcs must have the same Count. With three vertices, the backward test compares a's
    // vertex 0 with b's vertex 2, then 1 with 1 and 2 with 0. It stops as soon as both directions
    // have failed.
    auto duplicates = [&](const LayerArc& a, const LayerArc& b) {
        const int32_t n = a.Count;
        bool forward = true, backward = true;
        for (int32_t v = 0; v < n && (forward || backward); ++v) {
            if (forward && !IsSamePoint(a.AP[v], b.AP[v])) forward = false;
            if (backward && !IsSamePoint(a.AP[v], b.AP[n - 1 - v])) backward = false;
        }
        return forward || backward;
    };
    std::vector<int32_t> near;
    for (int32_t i = 1; i <= total; ++i) {
        if (Stopped(progress, i, mask, total)) return ~count;
        if (!arcs_.IsLive(i) || gone[static_cast<size_t>(i)]) continue;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
        if (!a.AP || ((options & 1) && !(a.Flag & kElmSelected))) continue;
        const FRect box(a.Extent.x0 - tol, a.Extent.y0 - tol, a.Extent.x1 + tol, a.Extent.y1 + tol);
        const std::vector<int32_t>* candidates = FindArcsNear(box, near);
        // Returns false to end the search for arc i. Only j > i is considered, so each pair is met
        // once.
        auto visit = [&](int32_t j) {
            if (j <= i || j > total || gone[static_cast<size_t>(j)] || !arcs_.IsLive(j)) return true;
            const LayerArc& b = arcs_.rec[static_cast<size_t>(j)];
            if (!b.AP || b.Count != a.Count || !ExtentsMeet(a.Extent, b.Extent, tol) || !duplicates(a, b))
                return true;
            ++count;
            if (markOnly) {
                arcs_.rec[static_cast<size_t>(i)].Flag |= kElmTopology;
                arcs_.rec[static_cast<size_t>(j)].Flag |= kElmTopology;
                gone[static_cast<size_t>(j)] = 1;
                return true;
            }
            // If arc 3 is unselected and its duplicate 7 is selected, 3 is the one to go. It can
            // then no longer serve as the arc to compare with, so the search for it ends.
            if ((options & 2) && !(a.Flag & kElmSelected) && (b.Flag & kElmSelected)) {
                gone[static_cast<size_t>(i)] = 1;
                doomed.push_back(i);
                return false;
            }
            gone[static_cast<size_t>(j)] = 1;
            doomed.push_back(j);
            return true;
        };
        if (candidates) {
            for (int32_t j : *candidates)
                if (!visit(j)) break;
        } else {
            // Without a candidate list, all later arcs are tried.
            for (int32_t j = i + 1; j <= total; ++j)
                if (!visit(j)) break;
        }
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) DeleteArc(*it);
    if (count > 0) SetModified(true);
    return count;
}

// Looks for something to snap p to in a box around it, among the listed arcs only. Returns 1 for a
// vertex, with its index, 2 for a point on a segment, with the index of the segment's first
// vertex, and 0 for nothing. It takes the first hit in list order, not the nearest. Any output
// pointer may be null.
int QemLayer::FindSnapTarget(const _FPOINT& p, const _FPOINT& tolerance, int32_t* arc, int32_t* index,
                             _FPOINT* point, const int32_t* arcs, int32_t count)
{
    const FRect box(p.x - tolerance.x, p.y - tolerance.y, p.x + tolerance.x, p.y + tolerance.y);
    auto inBox = [&](const _FPOINT& q) {
        return q.x >= box.x0 && q.x <= box.x1 && q.y >= box.y0 && q.y <= box.y1;
    };
    auto usable = [&](int32_t k) {
        return arcs_.IsLive(k) && arcs_.rec[static_cast<size_t>(k)].AP &&
               ExtentsMeet(arcs_.rec[static_cast<size_t>(k)].Extent, box, 0);
    };
    // Vertices of all listed arcs are tried before any segment, so an existing vertex wins over a
    // new point on a line.
    for (int32_t c = 0; arcs && c < count; ++c) {
        const int32_t k = arcs[c];
        if (!usable(k)) continue;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        for (int32_t v = 0; v < a.Count; ++v) {
            // Passes over vertices near the edit vertex, which the caller sets beforehand, and
            // those already at p, where there is nothing to join.
            if (!inBox(a.AP[v]) || IsNearEditVertex(k, v, 1) || IsSamePoint(a.AP[v], p)) continue;
            if (arc) *arc = k;
            if (index) *index = v;
            if (point) *point = a.AP[v];
            return 1;
        }
    }
    for (int32_t c = 0; arcs && c < count; ++c) {
        const int32_t k = arcs[c];
        if (!usable(k)) continue;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        for (int32_t s = 0; s + 1 < a.Count; ++s) {
            _FPOINT n;
            ZuGeom::NearestOnSegment(a.AP[s], a.AP[s + 1], box, &n);
            if (!inBox(n) || IsNearEditVertex(k, s, 2) || IsSamePoint(n, p)) continue;
            if (arc) *arc = k;
            if (index) *index = s;
            if (point) *point = n;
            return 2;
        }
    }
    return 0;
}

// Joins vertices to arcs within factor times the tolerance: both sides get a node at the meeting
// place, and the two nodes are merged. Returns the number of joins, or its complement, always
// negative, on cancel; joins already made stay.
int32_t QemLayer::SnapArcVertices(int flaggedOnly, double factor, ZuProgress* progress)
{
    const double t = factor * GetTolerance();
    const int32_t arcCount = arcs_.used;
    // The division is between integers: up to 999 arcs give n = 1 and a single block, 3000 arcs
    // give n = 2.
    const int32_t n = static_cast<int32_t>(std::floor(std::sqrt(arcCount / 1000 + 1.0)));
    const int32_t total = 2 * arcCount;
    const unsigned mask = MaskFor(progress, total);
    int32_t joins = 0, step = 0;
    // With more than one block, rows and columns run from -1 to n, so n = 2 visits 16 blocks.
    const int32_t from = n <= 1 ? 0 : -1, to = n <= 1 ? 0 : n;
    std::vector<int32_t> block;
    for (int32_t row = from; row <= to; ++row)
        for (int32_t column = from; column <= to; ++column) {
            GetArcsInBlock(column, row, n, block, 0);
            // Walks by index, because splits below append arcs to the block; the new arcs then get
            // their own turn.
            for (size_t b = 0; b < block.size(); ++b) {
                const int32_t k = block[b];
                if (Stopped(progress, ++step, mask, total)) return ~joins;
                if (!arcs_.IsLive(k) ||
                    (flaggedOnly && !(arcs_.rec[static_cast<size_t>(k)].Flag & kElmSelected)))
                    continue;
                // A restart after each join; bounded, so that a target that
                // keeps moving cannot hold the loop.
                int32_t restarts = 0;
                for (int32_t v = 0; arcs_.IsLive(k) && v < arcs_.rec[static_cast<size_t>(k)].Count; ++v) {
                    const _FPOINT at = arcs_.rec[static_cast<size_t>(k)].AP[v];
                    arcs_.rec[static_cast<size_t>(k)].Status = 0;
                    // FindSnapTarget asks IsNearEditVertex, so the vertex must be set before the
                    // search.
                    SetEditVertex(k, v);
                    int32_t target = 0, index = 0;
                    _FPOINT hit;
                    const int found = FindSnapTarget(at, {t, t, 0}, &target, &index, &hit, block.data(),
                                                     int32_t(block.size()));
                    arcs_.rec[static_cast<size_t>(k)].Status = 1;
                    if (!found) continue;
                    int32_t g = 0, added = 0;
                    const LayerArc& ta = arcs_.rec[static_cast<size_t>(target)];
                    // A hit on an end vertex uses the node already there. An inner vertex or a
                    // point on a segment has no node yet, so the target arc is split to get one.
                    if (found == 1 && index == 0)
                        g = ta.N1;
                    else if (found == 1 && index == ta.Count - 1)
                        g = ta.N2;
                    else if (found == 1)
                        g = SplitArc(target, index, nullptr, &added, 1);
                    else
                        g = SplitArc(target, index, &hit, &added, 1 | 8);
                    if (added) block.push_back(added);
                    if (g <= 0) continue;
                    // Looked up only now, since splitting the target may have changed this arc or
                    // moved the arc storage.
                    const LayerArc& own = arcs_.rec[static_cast<size_t>(k)];
                    int32_t mine = 0;
                    added = 0;
                    if (v == 0)
                        mine = own.N1;
                    else if (v == own.Count - 1)
                        mine = own.N2;
                    else
                        mine = SplitArc(k, v, nullptr, &added, 1);
                    if (added) block.push_back(added);
                    // If both ends already share a node there is nothing to merge, and counting it
                    // would restart the loop for no gain.
                    if (mine <= 0 || mine == g) continue;
                    if (MergeNodes(g, mine, 0, 0) < 0) continue;
                    ++joins;
                    if (++restarts > 2 * arcs_.rec[static_cast<size_t>(k)].Count + 8) break;
                    // The loop's increment makes this 0, so the arc is gone through again from its
                    // first vertex, as the split and merge may have changed its vertices.
                    v = -1;
                }
            }
        }
    if (joins > 0) SetModified(true);
    return joins;
}

// Removes duplicate arcs and, if mode has 0x2, splits arcs where they meet. Mode 0x4 only marks
// and 0x8 snaps vertices first. In selection, 1 requires both arcs of a pair to be selected, 2
// pairs selected arcs with any other, 4 prefers selected arcs among duplicates and 0x1000 leaves
// out an arc's crossings with itself. Returns 1 when it runs through and 0 on cancel.
int QemLayer::NodeArcs(int mode, int selection, const FPointArray* clipRing, FPointArray* outPoints,
                       int32_t* outCount, ZuProgress* progress)
{
    const bool flagged = (selection & 3) != 0, markOnly = (mode & 4) != 0;
    const double savedTolerance = GetTolerance();
    // Every return goes through here, so the layer keeps its original tolerance even if a step on
    // the way changed it.
    auto finish = [&](int result, int32_t count) {
        if (GetTolerance() != savedTolerance) {
            CoordInfoRecord r = Rec();
            r.Tolerance = savedTolerance;
            SetRecord(r);
        }
        if (outCount) *outCount = count;
        return result;
    };
    if (!markOnly) CheckTopology(1, nullptr, nullptr);
    const int dupOptions = (flagged ? 1 : 0) | ((selection & 4) ? 2 : 0);
    int32_t duplicates = RemoveDuplicateArcs(dupOptions, markOnly, progress);
    if (duplicates < 0) return finish(0, 1 - duplicates);
    if (!(mode & 0x2)) return finish(1, duplicates);
    if ((mode & 0x8) && !markOnly) {
        const int32_t joins = SnapArcVertices(flagged, 1.0, progress);
        if (joins < 0) return finish(0, 1 - joins);
        if (joins > 0) {
            // Snapping can bring two arcs onto the same course, so duplicates are looked for again
            // before pairs are intersected.
            const int32_t more = RemoveDuplicateArcs(dupOptions, 0, progress);
            if (more < 0) return finish(0, 1 - more);
            duplicates += more;
        }
    }
    // End vertices take the exact x and y of their nodes, so that arcs meeting at a node agree on
    // the point when they are intersected. The extent must follow, since the grid is filled from
    // it.
    for (int32_t k = 1; k <= arcs_.used; ++k) {
        if (!arcs_.IsLive(k)) continue;
        LayerArc& a = arcs_.rec[static_cast<size_t>(k)];
        if (!a.AP || a.Count < 1) continue;
        if (nodes_.IsLive(a.N1)) {
            a.AP[0].x = nodes_.rec[static_cast<size_t>(a.N1)].P.x;
            a.AP[0].y = nodes_.rec[static_cast<size_t>(a.N1)].P.y;
        }
        if (nodes_.IsLive(a.N2)) {
            a.AP[a.Count - 1].x = nodes_.rec[static_cast<size_t>(a.N2)].P.x;
            a.AP[a.Count - 1].y = nodes_.rec[static_cast<size_t>(a.N2)].P.y;
        }
        UpdateArcExtent(&a);
    }
    for (int32_t i = 1; i <= nodes_.used; ++i) nodes_.rec[static_cast<size_t>(i)].Flag &= ~kNodeNew;

    // Pairs through a grid of the arcs' boxes: an arc only shrinks when it
    // is split and its new part is filed as it comes, so the grid's boxes
    // hold every arc's present extent and the pairs come in index order.
    const double tol = savedTolerance;
    FRect all;
    int32_t c = 0;
    GetExtent(kElmArc, 0, c, all);
    ArcGrid grid(all, arcs_.used);
    // The highest arc number already looked at for the grid; anything above it was added by a
    // split.
    int32_t filed = arcs_.used;
    for (int32_t k = 1; k <= filed; ++k)
        if (arcs_.IsLive(k)) grid.Insert(k, arcs_.rec[static_cast<size_t>(k)].Extent);
    const int options = mode | 0x20;
    const unsigned mask = MaskFor(progress, arcs_.used / 10 + 1);
    int32_t changes = 0;
    std::vector<int32_t> partners;
    for (int32_t k = 1; k <= arcs_.used; ++k) {
        if (Stopped(progress, k, mask, arcs_.used)) return finish(0, changes + duplicates);
        if (!arcs_.IsLive(k)) continue;
        if (flagged && !(arcs_.rec[static_cast<size_t>(k)].Flag & kElmSelected)) continue;
        {
            const FRect& e = arcs_.rec[static_cast<size_t>(k)].Extent;
            grid.Query(FRect(e.x0 - tol, e.y0 - tol, e.x1 + tol, e.y1 + tol), partners);
        }
        // With selection 2, unselected arcs never get a turn as k, so a selected arc must also
        // look at lower numbers: if only arc 5 is selected, pair (5, 2) would otherwise be lost.
        // In the other cases starting at k meets each pair once.
        const int32_t first = (selection & 2) ? 1 : k;
        int retries = 0;
        for (size_t p = 0; p < partners.size() && arcs_.IsLive(k); ++p) {
            const int32_t j = partners[p];
            if (j < first || ((selection & 0x1000) && j == k) || !arcs_.IsLive(j)) continue;
            if ((selection & 1) && !(arcs_.rec[static_cast<size_t>(j)].Flag & kElmSelected)) continue;
            // Compared again with the present extents, as earlier splits may have shortened either
            // arc since the query.
            if (!ExtentsMeet(arcs_.rec[static_cast<size_t>(k)].Extent,
                             arcs_.rec[static_cast<size_t>(j)].Extent, tol))
                continue;
            const int r = IntersectArcs(k, j, options, clipRing, outPoints);
            // New arcs join the grid and, beyond the present partners, the list.
            for (; filed < arcs_.used; ++filed) {
                const int32_t added = filed + 1;
                if (!arcs_.IsLive(added)) continue;
                const FRect& e = arcs_.rec[static_cast<size_t>(added)].Extent;
                grid.Insert(added, e);
                const FRect& ke = arcs_.rec[static_cast<size_t>(k)].Extent;
                // Only numbers above the last partner are appended, which keeps the list ascending
                // and free of repeats.
                if (ExtentsMeet(ke, e, tol) && added > partners.back()) partners.push_back(added);
            }
            if (r > 0) changes += r;
            if (r < 0) {
                ++changes;
                // A negative result asks for the pair to be tried again, at most five times in a
                // row, so a pair that never settles cannot hold the loop.
                if (!markOnly && ++retries <= 5) {
                    // At p = 0 this wraps round to the largest size_t, and the loop's increment
                    // brings it back to 0.
                    --p;  // the same pair again
                    continue;
                }
            }
            retries = 0;
        }
    }

    if (outPoints && outPoints->GetSize() > 1) {
        std::unordered_map<int32_t, std::vector<int>> buckets;
        FPointArray distinct;
        for (int i = 0; i < outPoints->GetSize(); ++i) {
            const _FPOINT& q = (*outPoints)[i];
            // The bucket only narrows the search: x = 1 and x = 82.92 both give 100, so
            // IsSamePoint still decides. The first of equal points is kept, in its original order.
            const int32_t key = static_cast<int32_t>(std::llround(q.x * 100) & 8191);
            std::vector<int>& bucket = buckets[key];
            bool seen = false;
            for (int d : bucket)
                if (IsSamePoint(distinct[d], q)) seen = true;
            if (seen) continue;
            bucket.push_back(distinct.GetSize());
            distinct.Add(q);
        }
        *outPoints = distinct;
    }

    if (changes > 0 && !markOnly) {
        const int32_t more = RemoveDuplicateArcs(dupOptions, 0, progress);
        if (more > 0) duplicates += more;
        SetModified(true);
        CheckTopology(1, nullptr, nullptr);
        // The node selection is borrowed to hand the new nodes to MergeNearNodes. The user's
        // selection is listed here and put back after the merging.
        std::vector<int32_t> selected;
        ListWithFlag(kElmNode, kElmSelected, selected);
        SetFlagsAll(kElmNode, kElmSelected, 0);
        for (int32_t i = 1; i <= nodes_.used; ++i)
            if (nodes_.IsLive(i) && (nodes_.rec[static_cast<size_t>(i)].Flag & kNodeNew))
                nodes_.rec[static_cast<size_t>(i)].Flag |= kElmSelected;
        MergeNearNodes(1, 10 * tol, 0, 1, nullptr, nullptr, progress);
        // One merge may bring further nodes within reach, so it is repeated until nothing merges,
        // five times at most.
        for (int pass = 0; pass < 5; ++pass)
            if (MergeNearNodes(275, 10 * tol, 0, flagged ? 3 : 0, nullptr, nullptr, progress) == 0) break;
        SetFlagsAll(kElmNode, kElmSelected, 0);
        SetFlagsFromList(kElmNode, kElmSelected, selected, true);
        for (int32_t i = 1; i <= nodes_.used; ++i) {
            if (!nodes_.IsLive(i)) continue;
            const LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
            // A new node where just two arc ends meet is no longer a junction, so its arcs are
            // joined again. Nodes that were there before the run are left alone.
            if (!(node.Flag & kNodeNew) || node.Count != 2 || !node.A) continue;
            // Entries carry a sign, so absolute values are compared: the same arc twice is a
            // closed arc, which has no other arc to be joined to.
            if (std::abs(node.A[0]) == std::abs(node.A[1])) continue;
            JoinArcs(i, 1, 0, nullptr);
        }
    }
    return finish(1, changes + duplicates);
}

// Keeps the first of each group of points at the same place and deletes the later ones, or selects
// both when markOnly is set. Returns the number of later ones. If given, firstOfGroups receives
// each kept point once.
int32_t QemLayer::RemoveDuplicatePnts(int flaggedOnly, int markOnly, std::vector<int32_t>* firstOfGroups)
{
    std::vector<std::vector<int32_t>> buckets(4096);
    int32_t count = 0;
    for (int32_t i = 1; i <= pnts_.used; ++i) {
        if (!pnts_.IsLive(i)) continue;
        LayerPnt& p = pnts_.rec[static_cast<size_t>(i)];
        if (flaggedOnly && !(p.Flag & kElmSelected)) continue;
        // The mask gives 0 to 4095 even for negative x. Points far apart can share a bucket, as x
        // = 1.5 and x = 5.596 both give 1500, so IsSamePoint has the last word.
        std::vector<int32_t>& bucket = buckets[static_cast<size_t>(std::llround(p.P.x * 1000) & 0xFFF)];
        int32_t earlier = 0;
        for (int32_t e : bucket)
            if (pnts_.IsLive(e) && IsSamePoint(pnts_.rec[static_cast<size_t>(e)].P, p.P)) {
                earlier = e;
                break;
            }
        // Only first points enter a bucket, so a third copy is matched with the first and not with
        // a second that may already be deleted.
        if (!earlier) {
            bucket.push_back(i);
            continue;
        }
        ++count;
        if (firstOfGroups &&
            std::find(firstOfGroups->begin(), firstOfGroups->end(), earlier) == firstOfGroups->end())
            firstOfGroups->push_back(earlier);
        if (markOnly) {
            pnts_.rec[static_cast<size_t>(earlier)].Flag |= kElmSelected;
            p.Flag |= kElmSelected;
        } else {
            DeletePnt(i);
        }
    }
    return count;
}
