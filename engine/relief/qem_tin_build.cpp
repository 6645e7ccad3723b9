// Building a network from a layer's points: seed edges grown in sweeps,
// every triangle through the empty-circle test over a bucket grid, ties on
// the circle settled by refusing triangles that cross an edge already made;
// then re-entered through the triangle layer. A failed or cancelled build
// answers 0 with the network emptied.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>
#include <numbers>
#include <set>

#include "engine/geo/arc_points.h"
#include "engine/layer/qem_layer.h"
#include "engine/relief/qem_tin.h"
#include "engine/relief/qem_tin_delaunay.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_geom.h"

namespace {

// A metre in degrees of latitude, for the grid's margin in degree frames.
constexpr double kMetreInDegrees = 1.0 / 111320.0;

using Candidate = QemTin::Candidate;

double Squared(double x) { return x * x; }

// Turns p about c by alpha and multiplies its distance from c by k. A k of 1 is a pure rotation;
// the search strip uses it with a negative angle to lay itself along the x axis.
_FPOINT RotateAbout(const _FPOINT& p, const _FPOINT& c, double alpha, double k)
{
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double phi = ZuGeom::Angle2Pi(dx, dy) + alpha;
    const double r = std::hypot(dx, dy);
    return _FPOINT(c.x + k * r * std::cos(phi), c.y + k * r * std::sin(phi));
}

// Starts from p[0], so n must be at least 1.
FRect Bounds(const _FPOINT* p, int n)
{
    FRect r(p[0].x, p[0].y, p[0].x, p[0].y);
    for (int i = 1; i < n; ++i) {
        r.x0 = std::min(r.x0, p[i].x), r.y0 = std::min(r.y0, p[i].y);
        r.x1 = std::max(r.x1, p[i].x), r.y1 = std::max(r.y1, p[i].y);
    }
    return r;
}

// Sorted by a whole key in 0..keys (counting, so stable), then within a key
// stably by the rest: in a triangulation each key holds a few entries.
template <class T, class Key>
void BucketSort(std::vector<T>& items, int32_t keys, Key key)
{
    // Counts are entered one place higher, so after the running sum start[k] is where key k begins
    // and start[k + 1] where it ends. Keys 1, 1, 3 with keys = 3 give 0, 0, 2, 2, 3: key 1 takes
    // places 0 and 1, key 3 takes place 2. A key outside 0..keys would index past the table.
    std::vector<int32_t> start(static_cast<size_t>(keys) + 2, 0);
    for (const T& t : items) ++start[static_cast<size_t>(key(t)) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<T> sorted(items.size());
    // A moving copy of the beginnings. The original must stay intact, because the loop below still
    // needs the borders of each key.
    std::vector<int32_t> at(start.begin(), start.end() - 1);
    for (const T& t : items) sorted[static_cast<size_t>(at[static_cast<size_t>(key(t))]++)] = t;
    // An insertion sort within each key. Its cost grows with the square of a key's entries, so it
    // suits keys with few of them.
    for (size_t k = 0; k + 1 < start.size(); ++k)
        for (int32_t i = start[k] + 1; i < start[k + 1]; ++i)
            for (int32_t j = i;
                 j > start[k] && sorted[static_cast<size_t>(j)] < sorted[static_cast<size_t>(j - 1)]; --j)
                std::swap(sorted[static_cast<size_t>(j)], sorted[static_cast<size_t>(j - 1)]);
    items.swap(sorted);
}

// Nearest first. Entries at equal distance come in no fixed order, so callers must not rely on it.
void SortCandidates(std::vector<Candidate>& list)
{
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.d2 < b.d2; });
}

}  // namespace

// ---- Stages and progress ----

void QemTin::BeginStage(int64_t total)
{
    // The total covers the whole build and not just this stage; callers multiply their own work by
    // the number of stages. ProgressTick depends on that.
    stageTotal_ = total;
    checkMask_ =
        progress_ ? progress_->GetUpdateMask(static_cast<unsigned>(std::max<int64_t>(total / 10, 0))) : 0;
}

void QemTin::EndStage()
{
    if (progress_) progress_->SetFraction(1);
}

// Returns 1 to go on and 0 on a cancel. The position is shifted by the stages already done: with a
// total of 3000, three stages and index 1, position 500 is reported as 1500.
int QemTin::ProgressTick(int64_t position)
{
    if (!progress_) return 1;
    const int64_t p = position + (stageTotal_ * stageIndex_) / std::max(stageCount_, 1);
    // Only positions whose masked bits equal 1 are reported, and a mask of 0 never matches.
    // Callers therefore pass through positions closely instead of jumping, or both reports and
    // cancels would be missed.
    if ((static_cast<uint64_t>(p) & checkMask_) == 1 && p > 0 && p < stageTotal_ &&
        progress_->SetPos(static_cast<int>(p), static_cast<int>(stageTotal_)) != 0)
        return 0;
    return 1;
}

// ---- The build ----

int QemTin::BuildFromLayer(QemLayer* layer, int sourceMode, int options, double flatLimit,
                           ZuProgress* progress)
{
    // Loads the points, builds the grid, triangulates, then runs the optional stages and settles
    // the orientation. The order counts: each Triangulate makes the table anew from the points, so
    // work on the triangles has to follow the last one.
    SourceMode = sourceMode;
    progress_ = progress;
    ReleaseArrays(7);
    FlatLimit = flatLimit;
    if (!layer) return 0;
    SourceLayer = layer;
    // The frame must be in place before BuildGrid, whose margin depends on whether it is in
    // degrees.
    SetRecord(layer->Rec());
    const bool withOptions = sourceMode != 1;
    // Mode 1 loads only point elements, so both options are ignored there.
    stageCount_ = 1;
    // Filling flat triangles counts as two stages because a second triangulation follows it. With
    // both options on, the build has four.
    if (withOptions && (options & 1)) stageCount_ += 2;
    if (withOptions && (options & 2)) stageCount_ += 1;
    stageIndex_ = 0;
    const auto fail = [this]() {
        ReleaseArrays(7);
        progress_ = nullptr;
        return 0;
    };
    if (!LoadSourcePoints() || !BuildGrid() || !ReserveTriangles(3 * int64_t{PointCount})) return fail();
    // Kept before Triangulate, which drops points that belong to no triangle.
    const int32_t n0 = PointCount;
    BeginStage(static_cast<int64_t>(PointCount * 2.5 * stageCount_));
    if (!Triangulate() || !RelinkNeighbours() || !CompactTriangles()) return fail();
    if (withOptions && (options & 1)) {
        ++stageIndex_;
        BeginStage(int64_t{TriangleCount} * stageCount_);
        if (!FillFlatTriangles()) return fail();
        // The points must survive this call, since the grid and the second triangulation are made
        // from them.
        ReleaseArrays(5);
        if (!BuildGrid() || !ReserveTriangles(3 * int64_t{PointCount})) return fail();
        EndStage();
        ++stageIndex_;
        BeginStage(static_cast<int64_t>(PointCount * 2.5 * stageCount_));
        if (!Triangulate() || !RelinkNeighbours() || !CompactTriangles()) return fail();
        EndStage();
    }
    if (withOptions && (options & 2)) {
        ++stageIndex_;
        BeginStage(int64_t{n0} * stageCount_);
        // This comes after the last triangulation because Triangulate works from the points alone
        // and would lose edges forced here. Neighbours and table are redone only if a pass changed
        // something.
        if (EnforceArcsUntilSettled() && (!RelinkNeighbours() || !CompactTriangles())) return fail();
        EndStage();
    }
    // Triangulate counts points without a single triangle, such as points on one line, as a
    // success, so that case is turned into a failure here.
    if (!OrientTriangles() || TriangleCount == 0) return fail();
    ReleaseArrays(4);
    progress_ = nullptr;
    SetTimeStamp(0);
    return 1;
}

// Returns 1 if at least one pass changed the network, which tells the caller to relink and compact
// it.
int QemTin::EnforceArcsUntilSettled()
{
    // Crossing arcs can flip one pair back and forth: the passes stop at a
    // bound, or as soon as a pass gives a network seen before.
    constexpr int kMaxPasses = 64;
    std::set<std::vector<int32_t>> seen;
    bool changed = false;
    for (int pass = 0; pass < kMaxPasses && EnforceArcs(); ++pass) {
        changed = true;
        // The state is the corners of the live triangles in table order. If passes swing between
        // networks A and B, starting from A, they give B, A, B, and the third stops the loop
        // because B is already in the set.
        std::vector<int32_t> state;
        for (int32_t i = 1; i <= TriangleCount; ++i) {
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            if (t.Id > 0) state.insert(state.end(), t.V, t.V + 3);
        }
        if (!seen.insert(std::move(state)).second) break;
    }
    return changed ? 1 : 0;
}

// ---- Source points ----

int QemTin::LoadSourcePoints()
{
    int ok = 0;
    switch (SourceMode) {
        case 0:
            ok = LoadArcVertices();
            break;
        case 1:
            ok = LoadPointElements();
            break;
        case 2: {
            // Both loaders are called before the results are joined; writing the calls into the ||
            // would skip the point elements whenever arcs were found.
            const int arcs = LoadArcVertices();
            const int points = LoadPointElements();
            ok = arcs || points;
            break;
        }
        default:
            return 0;
    }
    // Sorting waits until both sources are in, so that a point element on top of an arc vertex is
    // dropped too.
    if (ok && PointCount > 0) SortPoints();
    return ok;
}

int QemTin::LoadArcVertices()
{
    if (!SourceLayer) return 0;
    const int32_t arcs = SourceLayer->GetUsedCount(kElmArc);
    // Starts at 1 for the unused element 0.
    int64_t e = 1;
    for (int32_t i = 1; i <= arcs; ++i)
        if (const LayerArc* arc = SourceLayer->GetArc(i); arc && arc->Status == 1 && arc->Count > 1)
            e += arc->Count;
    // The product is formed in 64 bits and limits the load to 16,777,215 elements; one more would
    // make it 2^31. Fewer than two vertices are refused as well.
    if (e < 3 || e * 128 >= INT_MAX || !ReservePoints(e)) return 0;
    for (int32_t i = 1; i <= arcs; ++i) {
        const LayerArc* arc = SourceLayer->GetArc(i);
        if (!arc || arc->Status != 1 || !arc->AP) continue;
        for (int32_t k = 0; k < arc->Count; ++k)
            if (!AddPoint(arc->AP[k].x, arc->AP[k].y, arc->AP[k].z)) return 0;
    }
    return 1;
}

int QemTin::LoadPointElements()
{
    if (!SourceLayer) return 0;
    const int32_t n = SourceLayer->GetUsedCount(kElmPnt);
    int64_t e = 1;
    for (int32_t i = 1; i <= n; ++i)
        if (const LayerPnt* p = SourceLayer->GetPnt(i); p && p->Status == 1) ++e;
    // The same limits as for arc vertices: at least two live points, and a total whose product
    // with 128 stays below INT_MAX.
    if (e * 128 >= INT_MAX || e < 3 || !ReservePoints(e)) return 0;
    for (int32_t i = 1; i <= n; ++i) {
        const LayerPnt* p = SourceLayer->GetPnt(i);
        if (p && p->Status == 1 && !AddPoint(p->P.x, p->P.y, p->P.z)) return 0;
    }
    return 1;
}

void QemTin::SortPoints()
{
    if (PointCount < 1) return;
    std::sort(Points.begin() + 1, Points.begin() + PointCount + 1,
              [](const _FPOINT& p, const _FPOINT& q) { return ComparePointXYZ(p, q) < 0; });
    // Each point is compared only with the last one kept, so this relies on the sort putting
    // points of the same position next to each other. The first of such a group stays, and with it
    // its height; later ones are dropped.
    int32_t kept = 1;
    for (int32_t i = 2; i <= PointCount; ++i) {
        if (SamePoint2D(Points[static_cast<size_t>(i)], Points[static_cast<size_t>(kept)], 0)) continue;
        Points[static_cast<size_t>(++kept)] = Points[static_cast<size_t>(i)];
    }
    PointCount = kept;
}

// ---- The bucket grid ----

int QemTin::GetPointExtent(FRect& out) const
{
    if (PointCount < 3) return 0;
    out = Bounds(&Points[1], PointCount);
    // Ten units around the points; in degrees ten metres' worth, since ten
    // degrees around a harbour would leave the grid one useless cell.
    const double margin = IsDegree() ? 10 * kMetreInDegrees : 10;
    // The margin also keeps width and height above zero when the points lie on one line, and
    // BuildGrid divides by both. A level row of points still gets a height of 20 units.
    out.x0 -= margin, out.y0 -= margin, out.x1 += margin, out.y1 += margin;
    return 1;
}

// Puts every point number into one cell, so that the strip and circle searches look only at nearby
// points. It must be rebuilt whenever points are added, dropped or renumbered.
int QemTin::BuildGrid()
{
    grid_ = TinGrid{};
    FRect extent;
    if (!GetPointExtent(extent)) return 0;
    TinGrid& g = grid_;
    g.originX = extent.x0, g.originY = extent.y0;
    g.width = extent.x1 - extent.x0, g.height = extent.y1 - extent.y0;
    if (PointCount <= 100) {
        g.columns = g.rows = 1;
    } else {
        // The longer side gets about the square root of the point count in cells, the shorter one
        // in proportion. 400 points over 200 by 100 give b = 21, so 23 columns and int(23 * 100 /
        // 200) + 1 = 12 rows.
        const int32_t b = std::max<int32_t>(static_cast<int32_t>(std::sqrt(double(PointCount))) + 1, 5);
        const int32_t n = b + 2;
        if (g.width > g.height) {
            g.columns = n;
            g.rows = static_cast<int32_t>(n * g.height / g.width) + 1;
        } else {
            g.rows = n;
            g.columns = static_cast<int32_t>(n * g.width / g.height) + 1;
        }
    }
    // Divided by one less than the count because CellOf rounds to the nearest cell: the far edge
    // then lands on the last index. With a single column the infinite width turns each offset into
    // 0, which is cell 0.
    g.cellWidth = g.columns > 1 ? g.width / (g.columns - 1) : INFINITY;
    g.cellHeight = g.rows > 1 ? g.height / (g.rows - 1) : INFINITY;
    try {
        g.cells.assign(static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows), {});
        // Cells are counted first so that each list can be reserved at its exact size before it is
        // filled.
        std::vector<int32_t> counts(g.cells.size(), 0);
        std::vector<size_t> at(static_cast<size_t>(PointCount) + 1);
        for (int32_t i = 1; i <= PointCount; ++i) {
            int ci = 0, cj = 0;
            if (!CellOfPoint(i, ci, cj)) {
                // An unfinished grid is never left behind; after a failure it has no cells.
                grid_ = TinGrid{};
                return 0;
            }
            at[static_cast<size_t>(i)] =
                static_cast<size_t>(ci) + static_cast<size_t>(cj) * size_t(g.columns);
            ++counts[at[static_cast<size_t>(i)]];
        }
        for (size_t c = 0; c < g.cells.size(); ++c) g.cells[c].reserve(static_cast<size_t>(counts[c]));
        // Entered in ascending order, so each cell lists its points by rising number.
        for (int32_t i = 1; i <= PointCount; ++i) g.cells[at[static_cast<size_t>(i)]].push_back(i);
    } catch (const std::bad_alloc&) {
        grid_ = TinGrid{};
        return 0;
    }
    return 1;
}

// The column and row are always clamped into the grid, even for a position outside it; the return
// value tells whether it was inside. The strip search relies on the clamping, BuildGrid on the
// return value.
int QemTin::CellOf(double x, double y, int& column, int& row) const
{
    const TinGrid& g = grid_;
    const double fx = (x - g.originX) / g.cellWidth;
    const double fy = (y - g.originY) / g.cellHeight;
    const auto place = [](double f, int count) {
        // Written as a negation so that a NaN also ends in cell 0.
        if (!(f >= 0)) return 0;
        // Tested before the rounding, so huge values never reach the conversion to int.
        if (f >= count) return count - 1;
        // Rounding may reach one past the end: 4.6 of 5 cells gives 5, which is held at 4.
        return static_cast<int>(std::min<int64_t>(RoundToInt(f), count - 1));
    };
    column = place(fx, g.columns);
    row = place(fy, g.rows);
    return fx >= 0 && fx < g.columns && fy >= 0 && fy < g.rows;
}

int QemTin::CellOfPoint(int32_t i, int& column, int& row) const
{
    const _FPOINT& p = Points[static_cast<size_t>(i)];
    return CellOf(p.x, p.y, column, row);
}

FRect QemTin::CellRect(int i, int j) const
{
    const TinGrid& g = grid_;
    // A single column (row) spans everything.
    const auto span = [](double origin, double size, int k, int count, double& lo, double& hi) {
        if (count <= 1) {
            lo = -INFINITY, hi = INFINITY;
            return;
        }
        const int base = k < 0 ? k - 1 : k;
        lo = origin + base * size;
        hi = origin + (base + 1) * size;
    };
    FRect r;
    span(g.originX, g.cellWidth, i, g.columns, r.x0, r.x1);
    span(g.originY, g.cellHeight, j, g.rows, r.y0, r.y1);
    return r;
}

// Returns null outside the grid. The pointer refers into grid_ and ends with the next BuildGrid.
const std::vector<int32_t>* QemTin::GetCell(int i, int j) const
{
    if (i < 0 || j < 0 || i >= grid_.columns || j >= grid_.rows) return nullptr;
    return &grid_.cells[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(grid_.columns)];
}

// ---- The core ----

int QemTin::Triangulate()
{
    // The network the sweeps grow, computed directly: every triangle whose
    // circle holds no other point (of cocircular points, triangles that do
    // not cross), put into the table as the triangle layer's round trip
    // leaves it: points of no triangle dropped, the rest renumbered in
    // order, triangles in key order with ids their positions.
    std::vector<std::array<int32_t, 3>> faces;
    int32_t inserted = 0;
    bool cancelled = false;
    const auto tick = [&](int32_t count) {
        // Positions as the sweeps' triangle counts ran: about two a point.
        for (; inserted < count && !cancelled; ++inserted)
            cancelled = !ProgressTick(2 * int64_t{inserted} + 1) || !ProgressTick(2 * int64_t{inserted} + 2);
        return !cancelled;
    };
    if (!tin_delaunay::Triangulate(Points.data(), PointCount, faces, tick)) return 0;
    try {
        // Corners the circle routine takes for collinear make no triangle
        // (the sweeps skip them): on the hull such slivers just drop out.
        for (auto& f : faces) {
            // Three exchanges put the corners in ascending order: 7, 3, 5 becomes 3, 7, 5 and then
            // 3, 5, 7. The edge list and the neighbour sides below depend on it.
            if (f[0] > f[1]) std::swap(f[0], f[1]);
            if (f[1] > f[2]) std::swap(f[1], f[2]);
            if (f[0] > f[1]) std::swap(f[0], f[1]);
        }
        std::erase_if(faces, [&](const std::array<int32_t, 3>& f) {
            // CircleFrom3Points' own refusal, without the circle.
            const _FPOINT& a = Points[static_cast<size_t>(f[0])];
            const _FPOINT& b = Points[static_cast<size_t>(f[1])];
            const _FPOINT& c = Points[static_cast<size_t>(f[2])];
            // The value compared is twice the triangle's area. Being negated, the test also drops
            // triangles whose area is NaN.
            return !(std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) >= 1e-10);
        });
        // No triangle is still a success here, and the arrays are left alone; BuildFromLayer
        // judges the triangle count at its end.
        if (faces.empty()) return 1;
        BucketSort(faces, PointCount, [](const std::array<int32_t, 3>& f) { return f[0]; });
        // Holds 0 for a point of no triangle, 1 as a mark for the others, and then the new number.
        // New numbers rise in the old order, so corners sorted before stay sorted after the
        // renumbering.
        std::vector<int32_t> number(static_cast<size_t>(PointCount) + 1, 0);
        for (const auto& f : faces)
            for (int32_t v : f) number[static_cast<size_t>(v)] = 1;
        std::vector<_FPOINT> kept;
        kept.reserve(static_cast<size_t>(PointCount));
        for (int32_t i = 1; i <= PointCount; ++i) {
            if (!number[static_cast<size_t>(i)]) continue;
            kept.push_back(Points[static_cast<size_t>(i)]);
            number[static_cast<size_t>(i)] = static_cast<int32_t>(kept.size());
        }
        // Noted before the release, which takes the count back to 0. The coordinates are already
        // copied to kept by then.
        const int32_t nodes = PointCount;
        const int32_t n = static_cast<int32_t>(faces.size());
        ReleaseArrays(3);
        if (!ReservePoints(int64_t{nodes} + 1) || !ReserveTriangles(int64_t{n} + 1)) return 0;
        for (const _FPOINT& p : kept) Points[static_cast<size_t>(++PointCount)] = p;
        // One side of one triangle, ordered by its two ends and then by id, so that the sides two
        // triangles share end up next to each other.
        struct Side {
            int32_t lo, hi, id;
            bool operator<(const Side& o) const
            {
                return lo != o.lo ? lo < o.lo : hi != o.hi ? hi < o.hi : id < o.id;
            }
        };
        std::vector<Side> sides;
        sides.reserve(3 * faces.size());
        for (const auto& f : faces) {
            // Fresh slots: zeroed by the reservation.
            TinTriangle& t = Triangles[static_cast<size_t>(++TriangleCount)];
            t.Id = TriangleCount;
            for (int k = 0; k < 3; ++k) t.V[k] = number[static_cast<size_t>(f[static_cast<size_t>(k)])];
            // -1 means no neighbour, and hull sides keep it.
            t.N[0] = t.N[1] = t.N[2] = -1;
            CompleteTriangle(t);
            // The corners ascend, so both triangles on an edge enter it with the same lower and
            // higher end.
            sides.push_back({t.V[0], t.V[1], t.Id});
            sides.push_back({t.V[0], t.V[2], t.Id});
            sides.push_back({t.V[1], t.V[2], t.Id});
        }
        NextTriangleId = TriangleCount;
        // Entered in id order: sorted by the ends, each edge lists its ids ascending.
        BucketSort(sides, PointCount, [](const Side& e) { return e.lo; });
        // Counts a side whenever it differs from the one before it, which gives the number of
        // distinct edges and lets them be reserved in one go.
        int32_t edges = 0;
        for (size_t i = 0; i < sides.size(); ++i)
            edges += i == 0 || sides[i].lo != sides[i - 1].lo || sides[i].hi != sides[i - 1].hi;
        if (!ReserveEdges(edges)) return 0;
        for (size_t i = 0; i < sides.size(); ++i) {
            const Side& s = sides[i];
            // A repeat of the previous side belongs to the edge just entered. At most four ids are
            // kept for an edge.
            if (i > 0 && s.lo == sides[i - 1].lo && s.hi == sides[i - 1].hi) {
                TinEdge& e = Edges[static_cast<size_t>(EdgeCount)];
                if (e.Count < 4) e.Tri[e.Count++] = s.id;
                continue;
            }
            TinEdge& e = Edges[static_cast<size_t>(++EdgeCount)];
            e.Lo = s.lo, e.Hi = s.hi, e.Count = 1, e.Tri[0] = s.id;
            const _FPOINT& p = Points[static_cast<size_t>(s.lo)];
            const _FPOINT& q = Points[static_cast<size_t>(s.hi)];
            e.Box = FRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
        }
        // The neighbours as RelinkNeighbours finds them in a table of sorted
        // corners: side 0 is V0-V1, side 1 V1-V2, side 2 V0-V2.
        for (int32_t i = 1; i <= EdgeCount; ++i) {
            const TinEdge& e = Edges[static_cast<size_t>(i)];
            if (e.Count < 2) continue;
            for (int k = 0; k < 2; ++k) {
                TinTriangle& t = Triangles[static_cast<size_t>(e.Tri[k])];
                // In triangle (2, 5, 9), edge 2-5 is side 0, edge 2-9 is side 2, and edge 5-9,
                // which does not start at the first corner, is side 1. Each of the two triangles
                // gets the other's id there.
                const int side = e.Lo == t.V[0] ? (e.Hi == t.V[1] ? 0 : 2) : 1;
                t.N[side] = e.Tri[1 - k];
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SetTimeStamp(0);
    // Turning the triangles waits until here because it breaks the ascending corner order that the
    // side lookup above needs.
    OrientTriangles();
    return 1;
}

// Seeds triangles inside the grid cells, then grows outward from edges that are still open, and
// finally passes the result through a triangle layer to clean up the table.
int QemTin::TriangulateBySweeps()
{
    if (!SeedPass()) return 0;
    // The first round looks for partners only in a disc round each edge. The second takes up the
    // edges still open after it, with every point as a candidate.
    for (int discLimit : {1, 0}) {
        std::vector<TinEdge> list;
        int32_t count = 0;
        if (!CollectOpenEdges(list, count)) return 0;
        // Each sweep hands over the edges it opened; the round ends when a sweep opens none.
        while (!list.empty()) {
            std::vector<TinEdge> next;
            if (!GrowSweep(list, discLimit != 0, next)) return 0;
            list = std::move(next);
        }
    }
    std::unique_ptr<QemLayer> layer = ToTriangleLayer(nullptr);
    if (!layer) {
        ReleaseArrays(7);
        return 0;
    }
    // The result is not looked at, but a cancel stops the build.
    if (!RebuildFromTriangleLayer(layer.get(), progress_, nullptr) && progress_ && progress_->IsCancelled())
        return 0;
    return 1;
}

// Tries each pair of points that share a cell as a seed edge, provided its strip holds fewer than
// ten other points. Returns 0 only on a cancel.
int QemTin::SeedPass()
{
    std::vector<Candidate> candidates;
    for (int i = 0; i < grid_.columns; ++i) {
        for (int j = 0; j < grid_.rows; ++j) {
            const std::vector<int32_t>& cell = *GetCell(i, j);
            if (cell.size() < 2) continue;
            for (size_t x = 0; x + 1 < cell.size(); ++x) {
                for (size_t y = x + 1; y < cell.size(); ++y) {
                    const int n = StripCandidates(cell[x], cell[y], candidates, 10);
                    // A count of 0 must not be passed on, because GrowEdge would take it to mean
                    // every point.
                    if (n > 0) GrowEdge(cell[x], cell[y], candidates.data(), n, nullptr);
                }
            }
            if (!ProgressTick(TriangleCount)) return 0;
        }
    }
    if (TriangleCount == 0 && PointCount >= 3) {
        // Crowded strips everywhere (points on a lattice, soundings in rows)
        // leave no seed, and nothing would grow: a point and its nearest
        // neighbour are always an edge of the network, so the first
        // triangle grows from them with every point as a candidate.
        const _FPOINT& p = Points[1];
        // Point 2 exists for certain, since at least three points are required here.
        int32_t nearest = 2;
        double best = INFINITY;
        for (int32_t i = 2; i <= PointCount; ++i) {
            const double d2 = Squared(Points[static_cast<size_t>(i)].x - p.x) +
                              Squared(Points[static_cast<size_t>(i)].y - p.y);
            if (d2 < best) best = d2, nearest = i;
        }
        const _FPOINT m((p.x + Points[static_cast<size_t>(nearest)].x) / 2,
                        (p.y + Points[static_cast<size_t>(nearest)].y) / 2);
        std::vector<Candidate> all;
        all.reserve(static_cast<size_t>(PointCount));
        for (int32_t i = 1; i <= PointCount; ++i)
            all.push_back({i, Squared(Points[static_cast<size_t>(i)].x - m.x) +
                                  Squared(Points[static_cast<size_t>(i)].y - m.y)});
        SortCandidates(all);
        GrowEdge(1, nearest, all.data(), static_cast<int>(all.size()), nullptr);
    }
    return 1;
}

// Sets strip_, which InSearchStrip and StripCellRange read until the next call. The strip is as
// long as the segment and reaches 3.6 times that length to either side: from (0, 0) to (10, 0) it
// covers x from 0 to 10 and y from -36 to 36.
void QemTin::SetSearchStrip(int32_t a, int32_t b)
{
    SearchStrip& s = strip_;
    s.a = a, s.b = b;
    const _FPOINT& p = Points[static_cast<size_t>(a)];
    const _FPOINT& q = Points[static_cast<size_t>(b)];
    s.mid = _FPOINT((p.x + q.x) / 2, (p.y + q.y) / 2);
    s.theta = ZuGeom::Angle2Pi(2 * (q.x - p.x), 2 * (q.y - p.y));
    const double w = 1.8 * std::hypot(2 * (q.x - p.x), 2 * (q.y - p.y));
    const double up = s.theta + std::numbers::pi / 2, down = s.theta - std::numbers::pi / 2;
    s.corners[0] = _FPOINT(p.x + w * std::cos(up), p.y + w * std::sin(up));
    s.corners[1] = _FPOINT(p.x + w * std::cos(down), p.y + w * std::sin(down));
    s.corners[2] = _FPOINT(q.x + w * std::cos(down), q.y + w * std::sin(down));
    s.corners[3] = _FPOINT(q.x + w * std::cos(up), q.y + w * std::sin(up));
    // Two boxes serve two tests: this one, in map directions, picks the grid cells, while the
    // turned one decides on single points.
    s.box = Bounds(s.corners, 4);
    _FPOINT turned[4];
    for (int k = 0; k < 4; ++k) turned[k] = RotateAbout(s.corners[k], s.mid, -s.theta, 1);
    s.turnedBox = Bounds(turned, 4);
}

// Turns the point into the strip's own direction, where the strip is an upright rectangle and a
// box test is enough.
bool QemTin::InSearchStrip(const _FPOINT& point) const
{
    return ZuGeom::PointOutCode(RotateAbout(point, strip_.mid, -strip_.theta, 1), strip_.turnedBox) == 0;
}

void QemTin::StripCellRange(int& i0, int& j0, int& i1, int& j1) const
{
    // CellOf clamps corners outside the grid, so each cell in the range exists and StripCandidates
    // can use GetCell without a null check.
    CellOf(strip_.box.x0, strip_.box.y0, i0, j0);
    CellOf(strip_.box.x1, strip_.box.y1, i1, j1);
    if (i0 > i1) std::swap(i0, i1);
    if (j0 > j1) std::swap(j0, j1);
}

int QemTin::StripCandidates(int32_t a, int32_t b, std::vector<Candidate>& out, int limit)
{
    out.clear();
    SetSearchStrip(a, b);
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    StripCellRange(i0, j0, i1, j1);
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            for (int32_t c : *GetCell(i, j)) {
                if (c == a || c == b || !InSearchStrip(Points[static_cast<size_t>(c)])) continue;
                const _FPOINT& pc = Points[static_cast<size_t>(c)];
                out.push_back({c, Squared(pc.x - strip_.mid.x) + Squared(pc.y - strip_.mid.y)});
                // Reaching the limit counts as finding nothing: the list is emptied and 0
                // returned, so with a limit of 10 the tenth point ends the search. A limit of 0 or
                // less means no limit.
                if (limit > 0 && static_cast<int>(out.size()) >= limit) {
                    out.clear();
                    return 0;
                }
            }
        }
    }
    if (out.size() > 2) SortCandidates(out);
    return static_cast<int>(out.size());
}

// Looks for the third corners of edge a-b and adds each triangle whose circle is empty. The return
// value counts only triangles recorded in output, so it is 0 without one. With n of 0 or less the
// points themselves are the candidates, numbered from 1.
int QemTin::GrowEdge(int32_t a, int32_t b, const Candidate* candidates, int n, std::vector<int32_t>* output)
{
    int hits = 0, recorded = 0;
    const int count = n > 0 ? n : PointCount;
    for (int k = 0; k < count; ++k) {
        const int32_t c = n > 0 ? candidates[k].point : k + 1;
        if (c == a || c == b) continue;
        if (HasTriangle(a, b, c)) {
            // Existing triangles count as hits too. An edge has at most two triangles, one on each
            // side, so the second hit ends the search.
            if (++hits > 1) break;
            continue;
        }
        _FPOINT centre;
        double radius = 0;
        if (!CircleFrom3Points(Points[static_cast<size_t>(a)], Points[static_cast<size_t>(b)],
                               Points[static_cast<size_t>(c)], centre, radius))
            continue;
        if (!IsCircleEmpty(a, b, c, centre, radius)) continue;
        if (AddTriangle(a, b, c, true) > 0 && output) {
            output->push_back(c);
            ++recorded;
        }
        if (++hits > 1) break;
    }
    return recorded;
}

// Answers in two steps: cells well inside the circle are settled by counting alone, then the
// points in every cell the circle may reach are measured one by one. The corners a, b and c never
// count against the circle.
bool QemTin::IsCircleEmpty(int32_t a, int32_t b, int32_t c, const _FPOINT& centre, double r) const
{
    int ca[3][2];
    const int32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) CellOfPoint(corners[k], ca[k][0], ca[k][1]);
    const double cx = centre.x, cy = centre.y;
    // One unit of slack at the squares' edges; in degrees a metre's worth,
    // since a whole degree would count cells the inner square only grazes
    // (a finer grid than the square) and refuse good triangles.
    const double slack = IsDegree() ? kMetreInDegrees : 1;
    // Cells wholly inside the circle: any point of theirs but the corners.
    const double d = r / std::numbers::sqrt2;
    int i0, j0, i1, j1;
    CellOf(cx - d, cy - d, i0, j0);
    FRect rect = CellRect(i0, j0);
    if (std::fabs(cx - d - rect.x0) > slack) ++i0;
    if (std::fabs(cy - d - rect.y0) > slack) ++j0;
    i0 = std::max(i0, 0), j0 = std::max(j0, 0);
    CellOf(cx + d, cy + d, i1, j1);
    rect = CellRect(i1, j1);
    if (std::fabs(cx + d - rect.x1) > slack) --i1;
    if (std::fabs(cy + d - rect.y1) > slack) --j1;
    // In a grid of one cell the infinite cell edges always exceed the slack, so this range is
    // empty and the distance test below decides alone.
    for (int i = i0; i < i1; ++i) {
        for (int j = j0; j < j1; ++j) {
            const std::vector<int32_t>* cell = GetCell(i, j);
            if (!cell) continue;
            int n = static_cast<int>(cell->size());
            // The triangle's own corners are taken off the cell's count; whatever remains is
            // another point in the circle.
            for (int k = 0; k < 3; ++k) n -= ca[k][0] == i && ca[k][1] == j;
            if (n > 0) return false;
        }
    }
    // Cells the circle may reach: each point by its distance.
    int i2, j2, i3, j3;
    CellOf(cx - r, cy - r, i2, j2);
    rect = CellRect(i2, j2);
    if (std::fabs(cx - r - rect.x0) > slack) --i2;
    if (std::fabs(cy - r - rect.y0) > slack) --j2;
    i2 = std::max(i2, 0), j2 = std::max(j2, 0);
    CellOf(cx + r, cy + r, i3, j3);
    rect = CellRect(i3, j3);
    if (std::fabs(cx + r - rect.x1) > slack) ++i3;
    if (std::fabs(cy + r - rect.y1) > slack) ++j3;
    i3 = std::min(i3, grid_.columns - 1), j3 = std::min(j3, grid_.rows - 1);
    for (int i = i2; i <= i3; ++i) {
        for (int j = j2; j <= j3; ++j) {
            const std::vector<int32_t>* cell = GetCell(i, j);
            if (!cell) continue;
            for (int32_t k : *cell) {
                if (k == a || k == b || k == c) continue;
                const double dist = Distance2D(Points[static_cast<size_t>(k)], centre);
                // A point on the circle itself does not refuse the triangle unless it would cross
                // an edge. Of a square's four corners, triangle 1-2-3 is accepted first; 1-2-4
                // would then cross its diagonal 1-3 and is refused.
                if (CompareTol(r, dist, 0) == 0) {
                    if (CrossesEdges(a, b, c)) return false;
                } else if (r > dist) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Goes through the whole edge table, so its cost grows with the network. The box tests come first
// to spare the segment test for edges that are out of reach.
bool QemTin::CrossesEdges(int32_t a, int32_t b, int32_t c) const
{
    const int32_t v[3] = {a, b, c};
    const _FPOINT p[3] = {Points[static_cast<size_t>(a)], Points[static_cast<size_t>(b)],
                          Points[static_cast<size_t>(c)]};
    const FRect whole = Bounds(p, 3);
    FRect sides[3];
    for (int k = 0; k < 3; ++k) {
        const _FPOINT two[2] = {p[k], p[(k + 1) % 3]};
        sides[k] = Bounds(two, 2);
    }
    for (int32_t e = 1; e <= EdgeCount; ++e) {
        const TinEdge& edge = Edges[static_cast<size_t>(e)];
        if (ZuGeom::RectOutside(edge.Box, whole)) continue;
        for (int k = 0; k < 3; ++k) {
            if (ZuGeom::RectOutside(sides[k], edge.Box)) continue;
            const int32_t s = v[k], t = v[(k + 1) % 3];
            // An edge the triangle shares is no crossing, whichever way round its ends are given.
            if ((edge.Lo == s && edge.Hi == t) || (edge.Lo == t && edge.Hi == s)) continue;
            if (SegmentRelation(p[k], p[(k + 1) % 3], Points[static_cast<size_t>(edge.Lo)],
                                Points[static_cast<size_t>(edge.Hi)], nullptr) < 0)
                return true;
        }
    }
    return false;
}

// Grows from each edge in the list and collects in next the open edges this makes. Returns 0 on a
// cancel, on lack of memory or when OpenEdgeAt reports a failure.
int QemTin::GrowSweep(const std::vector<TinEdge>& list, bool discLimit, std::vector<TinEdge>& next)
{
    next.clear();
    try {
        next.reserve(2 * list.size());
        std::vector<Candidate> candidates;
        candidates.reserve(static_cast<size_t>(PointCount));
        std::set<std::pair<int32_t, int32_t>> current;
        // The edges of this sweep by their ends, so that one still waiting its turn is not queued
        // again for the next sweep.
        for (const TinEdge& e : list) current.insert({e.Lo, e.Hi});
        std::vector<int32_t> made;
        for (const TinEdge& edge : list) {
            const _FPOINT& lo = Points[static_cast<size_t>(edge.Lo)];
            const _FPOINT& hi = Points[static_cast<size_t>(edge.Hi)];
            // Twice the squared length of the edge, compared with squared distances from its
            // middle. An edge of length 10 gives 200, a disc of radius about 14.1.
            const double r2 = 2 * (Squared(hi.x - lo.x) + Squared(hi.y - lo.y));
            const _FPOINT m((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
            candidates.clear();
            for (int32_t i = 1; i <= PointCount; ++i) {
                const _FPOINT& q = Points[static_cast<size_t>(i)];
                const double d2 = Squared(q.x - m.x) + Squared(q.y - m.y);
                if (!discLimit || d2 < r2) candidates.push_back({i, d2});
            }
            if (!candidates.empty()) {
                SortCandidates(candidates);
                made.clear();
                GrowEdge(edge.Lo, edge.Hi, candidates.data(), static_cast<int>(candidates.size()), &made);
                for (int32_t t : made) {
                    // The new corner makes two new sides, one to each end of the edge. One that
                    // already has a triangle on both sides is not open and gives 0, so it needs no
                    // further growth.
                    for (int32_t end : {edge.Lo, edge.Hi}) {
                        const int at = OpenEdgeAt(end, t);
                        if (at < 0) return 0;
                        if (at == 0) continue;
                        const TinEdge& open = Edges[static_cast<size_t>(at)];
                        if (!current.count({open.Lo, open.Hi})) next.push_back(open);
                    }
                }
            }
            // Long work on the user's thread: a cancel stops the build.
            if (!ProgressTick(TriangleCount)) return 0;
        }
    } catch (const std::bad_alloc&) {
        next.clear();
        return 0;
    }
    return 1;
}

// ---- Re-entering from a triangle layer ----

int QemTin::RebuildFromTriangleLayer(QemLayer* layer, ZuProgress* progress, int32_t* counters)
{
    // Checks all arcs, then all polygons, and replaces the network only if both passes find
    // nothing wrong. Until then a refusal leaves it untouched, with the bad elements flagged in
    // the layer.
    if (!layer || !layer->HasLivePols()) return 0;
    // Entry 0 counts arcs without exactly two points, 1 arcs whose ends coincide in plan, 2
    // polygons without three sides, 3 those with an unusable arc, 4 those with children. The
    // caller's array must hold ten values.
    int32_t c[10] = {};
    // Clears marks from earlier runs, so that the flags afterwards describe this check alone.
    for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt}) layer->SetFlagsAll(kind, 4, 0);
    const int32_t arcs = layer->GetUsedCount(kElmArc);
    for (int32_t i = 1; i <= arcs; ++i) {
        const LayerArc* arc = layer->GetArc(i);
        if (!arc || arc->Status != 1) continue;
        bool bad = false;
        if (arc->Count != 2) {
            ++c[0];
            bad = true;
        }
        if (arc->Count >= 2 && arc->AP[0].x == arc->AP[1].x && arc->AP[0].y == arc->AP[1].y) {
            ++c[1];
            bad = true;
        }
        if (bad) layer->SetElmFlags(kElmArc, i, 0, 4);
    }
    if (counters) std::copy(c, c + 10, counters);
    // Tested after the loop, so that one run flags every bad arc and not just the first.
    if (c[0] || c[1]) return 0;
    const int32_t pols = layer->GetUsedCount(kElmPol);
    for (int32_t i = 1; i <= pols; ++i) {
        const LayerPol* pol = layer->GetPol(i);
        if (!pol || pol->Status != 1) continue;
        bool bad = false;
        if (pol->BoundaryCount != 3) ++c[2], bad = true;
        for (int32_t k = 0; k < pol->BoundaryCount; ++k) {
            // The sign tells the direction in which the boundary runs along the arc, and 0 refers
            // to no arc.
            const int32_t a = pol->PBA[k] < 0 ? -pol->PBA[k] : pol->PBA[k];
            const LayerArc* arc = a ? layer->GetArc(a) : nullptr;
            if (!arc || arc->Status != 1) {
                ++c[3], bad = true;
                break;
            }
        }
        if (pol->ChildCount > 0) ++c[4], bad = true;
        if (bad) MarkBadPolygon(layer, i);
    }
    if (counters) std::copy(c, c + 10, counters);
    if (c[2] || c[3] || c[4]) return 0;

    SetRecord(layer->Rec());
    ReleaseArrays(3);
    const int32_t nodes = layer->GetUsedCount(kElmNode);
    if (!ReservePoints(int64_t{nodes} + 1) || !ReserveTriangles(int64_t{pols} + 1)) return 0;
    const auto startOf = [layer](int32_t signedArc) {
        const LayerArc* arc = layer->GetArc(signedArc < 0 ? -signedArc : signedArc);
        // The node where the boundary enters the arc: N1 when followed forwards, N2 when reversed.
        // For sides +7, -4, +9 the corners are N1 of arc 7, N2 of arc 4 and N1 of arc 9. The arcs
        // were checked above, so they are used without a null test.
        return signedArc > 0 ? arc->N1 : arc->N2;
    };
    // Goes through three meanings: 0 for a node of no polygon, -1 for one in use, then its point
    // number in the network.
    std::vector<int32_t> number(static_cast<size_t>(nodes) + 1, 0);
    for (int32_t i = 1; i <= pols; ++i) {
        const LayerPol* pol = layer->GetPol(i);
        if (!pol || pol->Status != 1) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t node = startOf(pol->PBA[k]);
            if (node >= 1 && node <= nodes) number[static_cast<size_t>(node)] = -1;
        }
    }
    for (int32_t i = 1; i <= nodes; ++i) {
        const LayerNode* node = layer->GetNode(i);
        if (!node || node->Status != 1 || number[static_cast<size_t>(i)] == 0) {
            // Also undoes the mark of a node that is used but not live, so that its triangles are
            // recognised and left out below.
            number[static_cast<size_t>(i)] = 0;
            continue;
        }
        if (!AddPoint(node->P.x, node->P.y, node->P.z)) return 0;
        number[static_cast<size_t>(i)] = PointCount;
    }
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(pols)) : 0;
    for (int32_t i = 1; i <= pols; ++i) {
        const LayerPol* pol = layer->GetPol(i);
        if (!pol || pol->Status != 1) continue;
        if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->SetPos(i, pols)) {
            // Recorded on the progress object because the return value alone does not tell a
            // cancel from a refused layer; TriangulateBySweeps asks for it.
            progress->SetCancelled(1);
            return 0;
        }
        int32_t v[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t node = startOf(pol->PBA[k]);
            v[k] = node >= 1 && node <= nodes ? number[static_cast<size_t>(node)] : 0;
        }
        // A number of 0 means that the corner has no point, so the triangle is skipped and the
        // rest is still entered.
        if (v[0] && v[1] && v[2]) AddTriangle(v[0], v[1], v[2], true);
    }
    SetTimeStamp(0);
    // The neighbours are linked while the corners are as AddTriangle left them; turning the
    // triangles comes second.
    RelinkNeighbours();
    OrientTriangles();
    return 1;
}

// Flags the polygon with 1 and the arcs of its boundary with 4, the bit RebuildFromTriangleLayer
// clears before it starts. The sign of a boundary entry is removed first, since it gives only the
// direction.
void MarkBadPolygon(QemLayer* layer, int32_t polygon)
{
    if (!layer) return;
    layer->SetElmFlags(kElmPol, polygon, 0, 1);
    if (const LayerPol* pol = layer->GetPol(polygon, 1))
        for (int32_t k = 0; k < pol->BoundaryCount; ++k)
            layer->SetElmFlags(kElmArc, pol->PBA[k] < 0 ? -pol->PBA[k] : pol->PBA[k], 0, 4);
}
