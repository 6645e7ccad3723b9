#pragma once
// The label scan of PolyMask without placement code or precision level,
// computed from the polygon's edges instead of its rows, with the answers
// of the row-by-row scan to the last bit.
//
// Only the span count (up to the limit), the first and last rows with a
// span and the rows near the middle decide the choice. When all edges'
// rows together cannot pass the limit, the ends and the middle are
// evaluated directly, without sorting the vertices; when the runs between
// vertex rows cannot pass it, the same with the sorted rows. Otherwise a
// sweep keeps the active edges in crossing order: between two vertex rows
// each pair of neighbouring edges has a difference linear in the row, so
// checking it at the two ends of the stretch over which they stay
// neighbours counts a wide pair on every examined row at once, and pairs
// or gaps near their thresholds are settled row by row with the scan's own
// arithmetic. Whenever the order cannot be proven (rings that cross or
// touch), the rows are scanned one by one.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

class PolyLabelSweep {
public:
    // Label point of a polygon on the grid (flags 1 separate rings), as the
    // row-by-row scan gives it: 1 and `out` in grid units, or 0 with out at
    // (0, 0). The box bounds every vertex.
    int32_t Find(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin, int64_t xmax,
                 int64_t ymin, int64_t ymax, _FPOINT& out);
    // Polygons handed to the row-by-row scan so far.
    int32_t RowScans() const { return rowScans_; }

private:
    struct Span {
        double x0 = 0, x1 = 0;
        int64_t row = 0;
        int32_t pos = 0;  // its index among the spans of its row
    };
    // An edge by the ring index of its first end: x and row of its upper
    // end, slope, row of its lower end (rows of horizontal and missing
    // edges make them never active).
    struct Edge {
        double x = 0, d = 0;
        int64_t top = 0, bottom = 0;
    };
    // The stretch over which an edge and its right neighbour have been
    // neighbours: their difference at its first level, and that level.
    struct Stretch {
        double v = 0;
        int32_t level = 0;
    };
    // The rows below a level: first and last examined row, step, examined
    // rows, pairs of edges, and (pair, row) couples narrower than 1.
    struct Run {
        int64_t first = 0, last = 0, step = 1, rows = 0, narrow = 0;
        int32_t pairs = 0;
    };

    bool Prepare(const POINT* points, const uint8_t* flags, int32_t count);
    void Enter(int32_t k);
    // Enter for an edge whose upper and lower ends are known.
    void EnterBelow(int32_t k, POINT top, POINT bottom)
    {
        Edge& e = edges_[static_cast<size_t>(k)];
        e.x = top.x;
        e.d = (static_cast<double>(bottom.x) - top.x) / (static_cast<double>(bottom.y) - top.y);
        e.top = top.y;
        e.bottom = bottom.y;
    }
    int32_t Prev(int32_t v) const
    {
        return ringed_ ? prev_[static_cast<size_t>(v)] : (v ? v - 1 : count_ - 1);
    }
    int32_t Next(int32_t v) const
    {
        return ringed_ ? next_[static_cast<size_t>(v)] : (v + 1 < count_ ? v + 1 : 0);
    }
    void BuildKeys();
    void SortVertices();
    bool Sweep(const POINT* points);
    [[gnu::always_inline]] inline bool Advance(const POINT* points, int32_t t, int32_t level, int64_t y);
    // The crossing of the edge in place k of the active list.
    double AtSlot(int32_t k, int64_t row) const
    {
        const size_t i = static_cast<size_t>(k);
        return slotX_[i] + (static_cast<double>(row) - slotTop_[i]) * slotD_[i];
    }
    // Copies the edge into place k of the active list.
    void SetSlot(int32_t k, int32_t id)
    {
        const Edge& e = edges_[static_cast<size_t>(id)];
        const size_t i = static_cast<size_t>(k);
        slotX_[i] = e.x;
        slotD_[i] = e.d;
        slotTop_[i] = static_cast<double>(e.top);
    }
    double At(int32_t id, int64_t row) const
    {
        const Edge& e = edges_[static_cast<size_t>(id)];
        return e.x + static_cast<double>(row - e.top) * e.d;
    }
    // Where an edge at x with slope d enters the active list act[0..n) on
    // row y: after every edge left of it, and after equal ones not steeper.
    // Steps of halving length, each taken or not without a branch: the
    // side an edge falls on is the data's, which no predictor learns.
    int32_t ActivePosition(const int32_t* act, int32_t n, int64_t y, double x, double d) const
    {
        // A short list is compared whole, each edge apart from the others;
        // its answer is the search's when the edges before come first.
        if (n <= 32) {
            uint32_t before = 0;
            for (int32_t k = 0; k < n; ++k) {
                const Edge& e = edges_[static_cast<size_t>(act[k])];
                const double xm = e.x + static_cast<double>(y - e.top) * e.d;
                before |= static_cast<uint32_t>((xm < x) | ((xm == x) & (e.d <= d))) << k;
            }
            if ((before & (before + 1)) == 0) return std::countr_one(before);
        }
        return SearchPosition(act, n, y, x, d);
    }
    // ActivePosition from the copies of the active edges in list order.
    int32_t SlotPosition(int32_t n, int64_t y, double x, double d) const;
    int32_t SearchPosition(const int32_t* act, int32_t n, int64_t y, double x, double d) const
    {
        int32_t lo = 0;
        for (int32_t step = static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(n))); step > 0;
             step >>= 1) {
            const int32_t end = lo + step;
            const Edge& e = edges_[static_cast<size_t>(act[std::min(end, n) - 1])];
            const double xm = e.x + static_cast<double>(y - e.top) * e.d;
            const int32_t before = (end <= n) & ((xm < x) | ((xm == x) & (e.d <= d)));
            lo += step & -before;
        }
        return lo;
    }
    void Open(int32_t left, int32_t level, double v)
    {
        Stretch& s = stretch_[static_cast<size_t>(left)];
        s.v = v;
        s.level = level;
    }
    bool Close(int32_t left, int32_t right, bool pair, int32_t level, double v);
    bool CloseSlow(int32_t left, int32_t right, bool pair, int32_t level, double v);
    bool ClosePair(int32_t left, int32_t right, int32_t from, int32_t to, double vs, double ve);
    bool ShortNarrowEnd(int32_t left, int32_t right, int32_t from, int32_t to, double vs, double ve);
    bool RebuildLevel(const POINT* points, int32_t level, int64_t y, int32_t begin, int32_t end);
    int32_t Choose(_FPOINT& out);
    int64_t BuildLevels();
    void ExtendLevels(int32_t levels, int64_t bound);
    int32_t Quick(int64_t bound, _FPOINT& out);
    int32_t Direct(_FPOINT& out);
    bool NearLevel(int64_t y, bool below, int64_t& found) const;
    // 1 found, 0 no span on any row, -1 not settled here.
    int32_t EndRow(bool fromTop, int64_t& row, int64_t& spans);
    void LevelsNear(int64_t lo, int64_t hi);
    void EndsPass();
    bool SpanRowInRun(const Run& run, bool fromTop, int64_t& row, int64_t& spans);
    void SetRun(Run& run, int64_t y0, int64_t y1) const;
    void Window(int64_t ymid, int64_t firstRow, int64_t lastRow);
    // The answer from the window's single tie, or -1 when it cannot be
    // proven there (the end rows' spans counted where the window missed them).
    int32_t WindowAnswer(int64_t firstRow, int64_t lastRow, int64_t firstSpans, int64_t lastSpans,
                         _FPOINT& out) const;
    void CollectEdges(int64_t lo, int64_t hi);
    void RowSpans(int64_t row, std::vector<Span>& spans);
    int32_t RunAt(int64_t row) const;
    bool SpanAt(int64_t index, Span& found);
    int32_t RowScan(const POINT* points, _FPOINT& out);
    int32_t VertexAt(int32_t i) const
    {
        return static_cast<int32_t>(keys_[static_cast<size_t>(i)] & 0xffffffffu);
    }
    int64_t RowAt(int32_t i) const
    {
        return ymin_ + static_cast<int64_t>(keys_[static_cast<size_t>(i)] >> 32);
    }

    // Ring neighbours of each entry, with separators (-1 in prev_: no
    // edges, a separator or a ring of fewer than three vertices); the
    // vertices sorted by row, as the offset of their row from the top one
    // above their index.
    std::vector<int32_t> prev_, next_, buckets_;
    // The rings behind separators: their entries and the range of their
    // rows.
    struct Ring {
        int32_t first = 0, last = 0, lo = 0, hi = 0;
    };
    std::vector<Ring> rings_;
    std::vector<uint64_t> keys_, keysTmp_;
    const POINT* points_ = nullptr;
    const uint8_t* flags_ = nullptr;
    bool ringed_ = false;  // rings from separators, in prev_ and next_
    int32_t count_ = 0, vertices_ = 0;
    int64_t ymin_ = 0, ymax_ = 0;
    std::vector<Edge> edges_;
    std::vector<int32_t> top_, bottom_;  // rows of each edge
    std::vector<int8_t> delta_;          // edges that start minus edges that end at each vertex
    // The active list in crossing order and each edge's place in it.
    std::vector<int32_t> active_, place_;
    // x, slope and upper row of the edges in list order (the sweep's own
    // list only): the place of a new pair is found from contiguous rows.
    // The row is a double, which is exact for every row of the grid.
    std::vector<double> slotX_, slotD_, slotTop_;
    int32_t activeCount_ = 0;
    std::vector<Stretch> stretch_;
    std::vector<int64_t> levelY_;
    std::vector<uint64_t> rowBits_;    // a bit per row of a band, all clear between uses
    std::vector<int32_t> levelStart_;  // first sorted vertex of each level
    std::vector<Run> runs_;
    int32_t levels_ = 0;
    // Where the level pass stopped: the next sorted vertex, the edges
    // active above it, the levels known and the spans of their runs.
    int32_t nextVertex_ = 0, edgesAbove_ = 0, built_ = 0;
    bool levelsDone_ = false;
    int64_t bound_ = 0;
    int64_t narrowTotal_ = 0;  // narrow (pair, row) couples of all runs so far
    double margin_ = 0;        // bound on the rounding of a difference of crossings
    // First and last row with a span among pairs settled row by row, and
    // the first and last level of pairs wide throughout.
    int64_t firstWide_ = 0, lastWide_ = 0;
    int32_t firstWideLevel_ = 0, lastWideLevel_ = 0;
    int64_t xmin_ = 0, xmax_ = 0;
    std::vector<int32_t> rowEdges_;           // edges over the rows being evaluated
    std::vector<int32_t> edgeBuf_, bandBuf_;  // lists being gathered
    std::vector<int32_t> topEdges_, bottomEdges_;
    int64_t nextTop_ = 0, prevBottom_ = 0;  // vertex rows next to the top and bottom ones
    int64_t rowLo_ = 1, rowHi_ = 0;
    std::vector<double> xs_;
    std::vector<Span> rowSpans_, ties_;
    // Spans on the rows the window evaluated, and its first and last row.
    int64_t seen_ = 0, nearest_ = 0, farthest_ = 0;
    bool windowCut_ = false;      // the window ran out of runs
    int64_t extent_ = 0;          // rows of all edges together
    std::vector<Span> allSpans_;  // the row-by-row scan's spans
    int32_t rowScans_ = 0;
};
