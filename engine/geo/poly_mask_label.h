#pragma once
// The label scan of PolyMask without placement code or precision level,
// computed from the polygon's edges instead of its rows.
//
// Between two vertex rows the crossings of a row are the active edges in a
// fixed order, so each pair of neighbouring edges has a width that is
// linear in the row. The sweep keeps the active edges in crossing order
// and, for every stretch of rows over which two edges stay neighbours,
// checks their difference at its two ends: a pair wide at both ends is a
// span on every examined row, a pair or gap near its threshold is settled
// row by row with the scan's own arithmetic. The span count of each run of
// rows then follows from the run's length, and only the rows near the
// middle are evaluated to choose the span. Whenever the order cannot be
// proven (rings that cross or touch), the rows are scanned one by one.

#include <cstdint>
#include <vector>

#include "util/gfx/zu_types.h"

class PolyLabelSweep {
public:
    // Label point of a polygon on the grid (flags 1 separate rings), as the
    // row-by-row scan gives it: 1 and `out` in grid units, or 0 with out at
    // (0, 0). xmin and xmax bound the x of every vertex.
    int32_t Find(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin, int64_t xmax,
                 _FPOINT& out);
    // Polygons handed to the row-by-row scan so far.
    int32_t RowScans() const { return rowScans_; }

private:
    struct Span {
        double x0 = 0, x1 = 0;
        int64_t row = 0;
        int32_t pos = 0;  // its index among the spans of its row
    };

    bool Prepare(const POINT* points, const uint8_t* flags, int32_t count);
    void SortVertices(const POINT* points);
    bool Sweep(const POINT* points);
    double At(int32_t id, int64_t row) const
    {
        return ex_[static_cast<size_t>(id)] +
               static_cast<double>(row - ey_[static_cast<size_t>(id)]) * ed_[static_cast<size_t>(id)];
    }
    void Open(int32_t left, int32_t level, double v);
    bool Close(int32_t left, int32_t right, bool pair, int32_t level, double v);
    bool ClosePair(int32_t left, int32_t right, int32_t from, int32_t to, double vs, double ve);
    bool RebuildLevel(const POINT* points, int32_t level, int64_t y, int32_t begin, int32_t end);
    int32_t Choose(_FPOINT& out);
    void CollectEdges(int64_t lo, int64_t hi);
    void RowSpans(int64_t row, std::vector<Span>& spans);
    int32_t RunAt(int64_t row) const;
    bool SpanAt(int64_t index, Span& found);
    int32_t RowScan(const POINT* points, _FPOINT& out);

    // Ring neighbours of each entry (-1: no edges, a separator or a ring of
    // fewer than three vertices); the vertices sorted by row.
    std::vector<int32_t> prev_, next_, order_, sortTmp_, radix_;
    std::vector<uint32_t> keys_, keysTmp_;
    int32_t count_ = 0, vertices_ = 0;
    int64_t ymin_ = 0, ymax_ = 0;
    // Edges by the ring index of their first end: x and row of the upper
    // end, slope, row of the lower end. The active list in crossing order
    // and each edge's place in it.
    std::vector<double> ex_, ed_;
    std::vector<int64_t> ey_, eb_;
    std::vector<int32_t> active_, place_;
    int32_t activeCount_ = 0;
    // The stretch over which an edge and its right neighbour have been
    // neighbours: its first level and their difference there.
    std::vector<int32_t> segLevel_;
    std::vector<double> segValue_;
    // Levels (distinct vertex rows) and the run of rows below each: first
    // examined row, step, examined rows, pairs, pairs narrower than 1.
    std::vector<int64_t> levelY_, runFirst_, runStep_, runRows_, runLast_, runNarrow_;
    std::vector<int32_t> runPairs_;
    int32_t levels_ = 0;
    double margin_ = 0;  // bound on the rounding of a difference of crossings
    int64_t firstWide_ = 0, lastWide_ = 0;
    int64_t xmin_ = 0, xmax_ = 0;
    std::vector<int32_t> rowEdges_;  // edges over the rows being evaluated
    int64_t rowLo_ = 1, rowHi_ = 0;
    std::vector<double> xs_;
    std::vector<Span> rowSpans_, ties_;
    std::vector<Span> allSpans_;  // the row-by-row scan's spans
    int32_t rowScans_ = 0;
};
