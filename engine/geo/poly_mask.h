#pragma once
// PolyMask: finds a point inside a polygon for its label or centre symbol by
// laying the polygon on an integer grid and walking it row by row with an
// edge table (even-odd rule, so holes never receive the point). The same
// object rasterises polygons into one-bit masks and cuts them into
// trapezoids for poly-polygon fills (poly_mask_raster.cpp).
//
// One object serves one caller at a time; its working arrays grow and are
// kept for later calls. Nothing here is process-wide, so separate objects
// may be used on separate threads.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/geo/poly_mask_label.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

// Sorts the index range 0..count-1 of the caller's data through two
// callbacks: compare(i, j) > 0 when element i belongs after element j, < 0
// before, 0 equal; swap(i, j) exchanges them. Non-recursive quicksort with
// median-of-three and a bounded explicit stack (the larger part is deferred,
// so 64 entries always suffice).
template <typename Compare, typename Swap>
void IndexQuickSort(int32_t count, Compare&& compare, Swap&& swap)
{
    if (count < 2) return;
    int32_t loStack[64];
    int32_t hiStack[64];
    int sp = 0;
    int32_t lo = 0;
    int32_t hi = count - 1;
    for (;;) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (compare(lo, mid) > 0) swap(lo, mid);
        if (compare(lo, hi) > 0) swap(lo, hi);
        if (compare(mid, hi) > 0) swap(mid, hi);
        int32_t i = lo;
        int32_t j = hi;
        for (;;) {
            if (i < mid) {
                do {
                    ++i;
                } while (i < mid && compare(i, mid) <= 0);
            }
            if (i >= mid) {
                do {
                    ++i;
                } while (i <= hi && compare(i, mid) <= 0);
            }
            do {
                --j;
            } while (j > mid && compare(j, mid) > 0);
            if (j < i) break;
            swap(i, j);
            if (mid == j) mid = i;
        }
        ++j;
        if (mid < j) {
            do {
                --j;
            } while (j > mid && compare(j, mid) == 0);
        }
        if (mid >= j) {
            do {
                --j;
            } while (j > lo && compare(j, mid) == 0);
        }
        bool next = false;
        if (j - lo >= hi - i) {
            if (lo < j) {
                loStack[sp] = lo;
                hiStack[sp] = j;
                ++sp;
            }
            if (i < hi) {
                lo = i;
                next = true;
            }
        } else {
            if (i < hi) {
                loStack[sp] = i;
                hiStack[sp] = hi;
                ++sp;
            }
            if (lo < j) {
                hi = j;
                next = true;
            }
        }
        if (next) continue;
        if (sp == 0) return;
        --sp;
        lo = loStack[sp];
        hi = hiStack[sp];
    }
}

// One entry of the edge table: the edge entered at vertex `from` (its upper
// end) and leaves at `to`; x is its abscissa on the current row.
struct ScanEdge {
    int32_t from = 0;
    int32_t to = 0;
    double x = 0;
    double dxdy = 0;
};

// An inside run of one grid row.
struct ScanSpan {
    double x0 = 0;
    double x1 = 0;
    int32_t row = 0;
};

// An edge of the slab scan. Its x on the current row is the row walk's own
// double: x of its upper vertex with dxdy added once per row. While the
// sum stays within lower..upper, each addition adds exactly `step` (the
// increment rounded to the spacing of the doubles around x), so any row of
// that stretch is reached in one multiplication; a stretch of known length
// ends at row `end`.
struct SlabEdge {
    double x = 0;
    double dxdy = 0;
    double step = 0;
    double lower = 0;
    double upper = 0;
    // x on the first and last row of the region being examined.
    double xa = 0;
    double xb = 0;
    int64_t end = 0;
    int32_t top = 0;     // row of its upper vertex
    int32_t bottom = 0;  // row of its lower vertex, where it leaves
    int32_t lowX = 0;    // x of its lower vertex
    int32_t level = 0;   // index of the level of its upper vertex
};

// Trapezoid rings for a poly-polygon fill: all points ring after ring, then
// the size of each ring (always 5 here). The caller owns the list, sets both
// counts to 0 before a decomposition and may keep it for the next polygon.
struct PolyRingList {
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    int32_t ringCount = 0;
    int32_t ringCapacity = 0;
    std::vector<POINT> points;
    std::vector<int32_t> ringSizes;
};

class PolyMask {
public:
    static constexpr const char* kSettingSection = "PolyMask";
    static constexpr const char* kSettingKey = "DD";
    static constexpr int32_t kDefaultGridResolution = 8192;

    // gridResolution is the setting PolyMask/DD (default 8192), read by the
    // caller from the settings store; a value below 1 falls back to the
    // default, since the grid would never grow from 0.
    explicit PolyMask(int32_t gridResolution = kDefaultGridResolution);

    // Placement code 0 none, 1..9 a band and a column (numeric keypad layout
    // for a y-down grid); level 0..10 thins the rows and runs examined.
    // Stored unchecked; both hold for every later call.
    void SetPlacement(int32_t code, int32_t level);
    int32_t Placement() const { return placement_; }
    int32_t Level() const { return level_; }
    int32_t GridResolution() const { return gridResolution_; }

    // Label point of a polygon given in any units (x and y read). 1 and x, y
    // of `out` written (z untouched), or 0. resolution <= 256 means the
    // object's grid resolution; failing grids are retried four times finer
    // up to 65536.
    int32_t FindLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution = 0);
    // The same contract with the cheaper one-slot-per-slab scan.
    int32_t FindSlabLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution = 0);
    // Label point of a polygon already on the integer grid; entries whose
    // flag is 1 separate rings. `out` in grid units.
    int32_t LabelPointOnGrid(const POINT* points, const uint8_t* flags, int32_t count, _FPOINT& out);

    // Paints the inside of a polygon (device pixels) into a one-bit mask of
    // height rows of ((width + 15) / 16) * 2 bytes, MSB first; only sets
    // bits. clip is an inclusive rectangle or null. 1 when a pixel was set;
    // `out`, when given, then receives a label point from the painted runs.
    int32_t RasterizeMask(const POINT* points, const uint8_t* flags, int32_t count, int32_t width,
                          int32_t height, uint8_t* bits, _FPOINT* out, const RECT* clip);
    // Appends the polygon's trapezoids between successive vertex rows,
    // clipped to view (x also bounded by limit), as closed five-point
    // rings; returns the list's ring count.
    int32_t SplitIntoTrapezoids(const POINT* points, const uint8_t* flags, int32_t count, const RECT& view,
                                const RECT& limit, PolyRingList& rings);

    // Bytes per row of a mask of that width.
    static int32_t MaskStride(int32_t width) { return ((width + 15) / 16) * 2; }

    // Polygons whose plain label scan went row by row (rings that cross or
    // touch), for tests and measurements.
    int32_t RowScanCount() const { return plainScan_.RowScans(); }

private:
    bool EnsureCapacity(int32_t count);
    bool AppendSpan(const ScanSpan& s, int32_t growBy, bool doubling);
    bool PrepareRings(const POINT* points, const uint8_t* flags, int32_t count);
    void SortVertices(const POINT* points, int32_t count);
    void ShellSortVertices(const POINT* points);
    void ToggleEdges(const POINT* points, int32_t v);
    void ToggleEdge(const POINT* points, int32_t v, int32_t w);
    int32_t CollectRow(bool sorted);
    int32_t LabelScan(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin, int64_t xmax,
                      int64_t ymin, int64_t ymax, _FPOINT& out);
    int32_t LabelPointInBox(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin,
                            int64_t xmax, int64_t ymin, int64_t ymax, _FPOINT& out);
    void SortOrderByRow(const POINT* points);

    // The r x r grid over a polygon's box: cell (RoundToInt((x - xmin) sx),
    // RoundToInt((y - ymin) sy)). When both scales are finite every cell is
    // the truncation of the value plus one half.
    struct GridFrame {
        double xmin = 0;
        double ymin = 0;
        double sx = 0;
        double sy = 0;
        int64_t r = 0;
        bool finite = false;
    };
    template <typename GridScan>
    int32_t FindOnGrids(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution,
                        GridScan&& scan);
    const POINT* ToGrid(const _FPOINT* points, int32_t count, const GridFrame& f);

    int32_t SlabScan(const _FPOINT* points, int32_t count, const GridFrame& f, _FPOINT& out);
    void SlabRowsOfGrid(const POINT* grid, int32_t count);
    int32_t CollectLevels(int32_t count, int32_t levelsWanted, bool& complete);
    template <typename XOf>
    int32_t SlabPass(int32_t count, int32_t levelsWanted, bool allSlots, XOf&& xOf, _FPOINT& out);
    template <typename XOf>
    int32_t SlabPasses(int32_t count, XOf&& xOf, _FPOINT& out);
    template <typename XOf>
    void CollectSlabEdges(int32_t count, int32_t levels, XOf&& xOf);
    void ExamineRegion(int64_t a, int64_t b, int64_t ymid, bool ordered);
    void ExamineSplit(int64_t base, int64_t a, int64_t b, int64_t ymid);
    template <typename EdgeAt>
    void ExaminePairs(EdgeAt&& edgeAt, int32_t m, int64_t a, int64_t b, int64_t ymid);

    // Fields in the order of the stored design: vertex order, edge table,
    // crossings (all `capacity_` entries), spans.
    std::vector<int32_t> order_;
    std::vector<ScanEdge> edges_;
    std::vector<double> crossings_;
    int32_t capacity_ = 0;
    std::vector<ScanSpan> spans_;
    int32_t spanCapacity_ = 0;
    int32_t placement_ = 0;
    int32_t level_ = 0;
    int32_t gridResolution_ = kDefaultGridResolution;

    // Per-call working state.
    int32_t vertexCount_ = 0;  // entries in order_
    int32_t edgeCount_ = 0;    // active entries in edges_
    int32_t spanCount_ = 0;
    std::vector<std::pair<int32_t, int32_t>> ringOf_;  // first and last vertex of each entry's ring
    std::vector<POINT> grid_;                          // the polygon on the current grid
    std::vector<int32_t> vertices_;                    // vertices in input order

    std::vector<int64_t> sortKeys_;  // the vertex sort's keys and buckets
    std::vector<uint32_t> radixKeys_, radixKeys2_;
    std::vector<int32_t> radixOrder_;
    std::vector<int32_t> radixCount_;
    // The scan without placement or level.
    PolyLabelSweep plainScan_;
    std::vector<POINT> swapped_;  // the polygon with x and y exchanged

    // The slab scan: the grid rows of the vertices (padded for whole
    // vector steps) and a bit per row, the lowest rows holding vertices,
    // the edges that enter on them grouped by level, the edges crossing the
    // current slab in their left-to-right order, and the slot of the
    // current slab.
    std::vector<int32_t> slabYs_;
    std::vector<uint64_t> rowBits_;
    int32_t rowBase_ = 0;   // the row of bit 0
    int32_t rowWords_ = 0;  // words of rowBits_ in use; 0 without a bitmap
    std::vector<int32_t> levels_;
    std::vector<int32_t> rowRank_;  // levels before each word of the bitmap read
    std::vector<SlabEdge> slabEdges_;
    std::vector<int32_t> levelStart_;
    std::vector<int32_t> entering_;
    std::vector<int32_t> active_;
    int32_t activeCount_ = 0;
    std::vector<int32_t> splitOrder_;
    bool slotWanted_ = true;  // false: only whether the slab holds a run
    struct SlabSlot {
        bool filled = false;
        double w = 0;
        int64_t dist = 0;
        int64_t row = 0;
        ScanSpan span;
    } slot_;
};

// The convex shortcut shared by the label finders: for at most
// kConvexMeanMaxPoints points forming a convex ring, the mean of its
// vertices (a closing repeat left out). Writes x and y of out and returns
// true, else false.
inline constexpr int32_t kConvexMeanMaxPoints = 31;
bool ConvexMeanPoint(const _FPOINT* points, int32_t count, _FPOINT& out);
bool ConvexMeanPoint(const POINT* points, int32_t count, _FPOINT& out);
