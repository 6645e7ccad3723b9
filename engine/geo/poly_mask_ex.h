#pragma once
// The trapezoid-walking polygon masks: PolyMaskExBase walks a grid polygon
// as trapezoids between successive vertex rows; PolyMaskToPnt picks an
// interior point by sampling rows of those trapezoids in proportion to their
// height; PolyMaskBuf also paints them into a caller's one-bit buffer.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/geo/poly_mask.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

// std::allocator, but resize leaves new elements default-initialized
// rather than zeroed.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    using value_type = T;
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector whose resize leaves new elements as they come (uninitialized
// for plain types): for working arrays written before they are read.
template <typename T>
using WorkVector = std::vector<T, DefaultInitAllocator<T>>;

class PolyMaskExBase {
public:
    PolyMaskExBase() = default;
    virtual ~PolyMaskExBase() = default;
    PolyMaskExBase(const PolyMaskExBase&) = delete;
    PolyMaskExBase& operator=(const PolyMaskExBase&) = delete;

    // Walks the polygon (entries flagged 1 separate rings) and hands every
    // trapezoid to OnTrapezoid; a negative answer ends the walk.
    void ScanTrapezoids(const POINT* points, const uint8_t* flags, int32_t count);

    // Rows y0..y1; left and right boundary x at y0 and at y1.
    virtual int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1);

protected:
    // The walk with the trapezoid operation known at compile time: sink has
    // OnTrapezoid's signature and meaning. kFlat: stretches with dy = 0 are
    // handed on too (ScanTrapezoids does so; a sink that ignores them need
    // not see them).
    // With SSE2 a sink may instead take every stretch of positive height
    // whole: Stretch(y0, y1, dy, abscissae, slopes, active edges) advances
    // the edges by AdvancePairs and answers as it does.
    template <bool kFlat, typename Sink>
    void Walk(const POINT* points, const uint8_t* flags, int32_t count, Sink& sink);
    // Walk in two steps: the rings and the vertex order, then the walk.
    bool PrepareWalk(const POINT* points, const uint8_t* flags, int32_t count);
    template <bool kFlat, typename Sink>
    void RunWalk(const POINT* points, Sink& sink);
#if defined(__SSE2__)
    // Advances the n active edges by dy, a pair at a time in the two lanes,
    // handing fn each pair's abscissae at the top and the bottom; fn false
    // ends it (-1). Otherwise 0 when the edges are still in order, else 1.
    template <typename Fn>
    static int32_t AdvancePairs(double* ax, const double* ad, int32_t n, double dy, Fn&& fn);
#endif

private:
    // order_ holds the vertices, whose rows lie in ymin .. ymax: their
    // keys, then the sort by key.
    bool SortVerticesByY(const POINT* points, int32_t ymin, int32_t ymax);
    bool BucketSort(uint32_t range);

    // The active edges, in order: abscissa on the current row, slope, and
    // the ring index of the first vertex (the edge runs to the next one).
    std::vector<double> ax_;
    std::vector<double> ad_;
    std::vector<int32_t> aid_;
    WorkVector<uint64_t> order_;     // (y key << 32) | vertex, ascending
    WorkVector<uint64_t> orderTmp_;  // the radix passes' second buffer
    std::vector<uint32_t> bucket_;   // BucketSort's counts, then starts
    WorkVector<int32_t> pred_;       // ring neighbours; -1: a ring too short for edges
    WorkVector<int32_t> succ_;
    std::vector<uint8_t> inList_;  // edge i (vertex i to succ_[i]) is active
};

// Left uninitialized when default-constructed, so that a list of them can
// grow without being cleared first: every producer writes all six fields.
struct TrapezoidCandidate {
    int32_t y0;
    int32_t y1;
    double xl0;
    double xr0;
    double xl1;
    double xr1;
};

using TrapezoidList = WorkVector<TrapezoidCandidate>;

struct CandidateRow {
    int32_t y = 0;
    int32_t xl = 0;
    int32_t xr = 0;
};

class PolyMaskToPnt : public PolyMaskExBase {
public:
    static constexpr int32_t kQuickMode = 10;

    // Row budget = 1100 - 100 * level, the level clamped to 0..10.
    void SetPrecisionLevel(int32_t level);
    int32_t RowBudget() const { return rowBudget_; }
    int32_t Placement() const { return placement_; }

    // Interior point of a polygon in any units: 1 with x and y of out, else
    // 0. The grid scale of each axis is 1e7 / extent, or the given minimum
    // when that is greater. code: 0 none, 1..9 placement, 10 any point well
    // inside (quick).
    int32_t FindInteriorPoint(const _FPOINT* points, int32_t count, int32_t code, _FPOINT& out,
                              double minScaleX, double minScaleY);
    // The same on a grid polygon; only the low 15 bits of code count.
    int32_t InteriorPointOnGrid(const POINT* points, int32_t count, int32_t code, _FPOINT& out);
    // The choice among the collected trapezoids; z of out is 1 on success,
    // 0 on failure.
    int32_t ChooseInteriorPoint(_FPOINT& out);

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override;

    const TrapezoidList& Candidates() const { return candidates_; }
    bool Clipped() const { return clipped_ != 0; }

protected:
    void StartCandidates(int32_t count);
    // The rows of the candidates into rows_, in ascending y and, for equal
    // y, in the order they are sampled (candidate by candidate, each from
    // its top); their number and the sum of their widths.
    size_t SampleRows(double ratio, int64_t& totalWidth);
    // The rows of one stretch into samples_: y and how often each comes.
    void SamplesOf(int32_t y0, int32_t y1, double ratio);
    // The rows of every candidate of one stretch on each of samples_' rows
    // in turn, written from row k on (with room for them); the index after.
    size_t SampleStretch(const TrapezoidCandidate* begin, const TrapezoidCandidate* end, double dy, size_t k,
                         int64_t& totalWidth);
    // rows_ and widths_ with room for more rows after the first used.
    void RowRoom(size_t used, size_t more)
    {
        if (rows_.size() - used < more) GrowRows(used, more);
    }
    void GrowRows(size_t used, size_t more);
    // The choice among the first m rows of rows_.
    int32_t ChooseFromRows(size_t m, double totalWidth, double ytop, double ybottom, _FPOINT& out);
    // The walk and the sampling in one pass, the total height being known
    // beforehand; false (nothing decided) when memory runs short or the
    // trapezoids pass the candidate limit.
    bool SampleWhileWalking(const POINT* points, int32_t count, int64_t height, int32_t& result,
                            _FPOINT& out);

    int32_t placement_ = 0;
    int32_t rowBudget_ = 256;
    const RECT* clip_ = nullptr;
    int32_t clipped_ = 0;
    TrapezoidList candidates_;
    std::vector<CandidateRow> rows_;  // sized as needed; the count is the sampler's
    std::vector<double> widths_;      // xr - xl of each row, as the choice reads them
    bool smallGrid_ = false;          // every abscissa of the walk within +-2^30

private:
    std::vector<POINT> grid_;                           // FindInteriorPoint's grid polygon
    std::vector<std::pair<int32_t, int32_t>> samples_;  // one stretch's rows: y, repeats
};

class PolyMaskBuf : public PolyMaskToPnt {
public:
    // Paints the polygon into bits (height rows of stride bytes, pixel x of
    // row y at bit 0x80 >> (x % 8) of byte y * stride + x / 8); only sets
    // bits. clip bounds the interior-point search (null: the whole buffer).
    // 1 when a pixel was set and, with out, an interior point was found.
    int32_t Rasterize(const POINT* points, const uint8_t* flags, int32_t count, int32_t width, int32_t height,
                      int32_t stride, uint8_t* bits, _FPOINT* out, const RECT* clip);

    int32_t OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) override;

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    uint8_t* bits_ = nullptr;
    int32_t collect_ = 0;
    int32_t painted_ = 0;
    RECT clipRect_{};
};

// Clips a closed outline to the rectangle (inclusive sides, taken in the
// order left, top, right, bottom). Returns the number of points left, 0
// when fewer than two remain.
int32_t ClipRingToRect(const std::vector<_FPOINT>& outline, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, std::vector<_FPOINT>& out);
// Removes every point equal in x and y to the one before it; the new length.
int32_t DropRepeatedPoints(std::vector<_FPOINT>& points);
