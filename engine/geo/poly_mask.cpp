#include "engine/geo/poly_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/geo/poly_scan.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr int32_t kSpanLimit = 10000;
constexpr int64_t kMaxGridTries = 65536;

bool AllFinite(const _FPOINT* points, int32_t count);

template <typename Point>
bool ConvexMean(const Point* points, int32_t count, _FPOINT& out)
{
    if (!points || count <= 0 || count > kConvexMeanMaxPoints) return false;
    if constexpr (std::is_same_v<Point, _FPOINT>) {
        if (!AllFinite(points, count)) return false;
    }
    _FPOINT pts[kConvexMeanMaxPoints];
    for (int32_t i = 0; i < count; ++i) pts[i] = _FPOINT(points[i].x, points[i].y, 0);
    if (!ZuGeom::IsConvexPoints(pts, count)) return false;
    int32_t n = count;
    if (n > 1 && pts[n - 1].x == pts[0].x && pts[n - 1].y == pts[0].y) --n;
    double sx = 0;
    double sy = 0;
    for (int32_t i = 0; i < n; ++i) {
        sx += pts[i].x;
        sy += pts[i].y;
    }
    out.x = sx / n;
    out.y = sy / n;
    return true;
}

bool AllFinite(const _FPOINT* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    }
    return true;
}

// The box of x and y in one pass; false when a coordinate is NaN. Which of
// two equal zeros bounds the box may differ from a point-by-point scan:
// both map every point to the same grid cell and back to the same value.
bool BoxOf(const _FPOINT* points, int32_t count, double& xmin, double& xmax, double& ymin, double& ymax)
{
#if defined(__SSE2__)
    // The points are mostly not in cache, and a polygon's few kilobytes are
    // too short a stream for the hardware to run ahead of: the first lines
    // are asked for at once, the others a fixed distance ahead.
    constexpr uintptr_t kAhead = 1024;
    const uintptr_t first = reinterpret_cast<uintptr_t>(points);
    const uintptr_t bytes = sizeof(_FPOINT) * static_cast<uint32_t>(count);
    for (uintptr_t k = 0; k < kAhead && k < bytes; k += 64)
        _mm_prefetch(reinterpret_cast<const char*>(first + k), _MM_HINT_T0);
    // Two independent sets of (x, y) bounds, so that no comparison waits for
    // the one before it; a NaN anywhere fails the box, so the bounds may
    // take it up meanwhile.
    __m128d lo0 = _mm_loadu_pd(&points[0].x), hi0 = lo0, nan = _mm_setzero_pd();
    __m128d lo1 = lo0, hi1 = lo0;
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(points + i) + kAhead),
                     _MM_HINT_T0);
        const __m128d p = _mm_loadu_pd(&points[i].x);
        const __m128d q = _mm_loadu_pd(&points[i + 1].x);
        lo0 = _mm_min_pd(lo0, p);
        hi0 = _mm_max_pd(hi0, p);
        lo1 = _mm_min_pd(lo1, q);
        hi1 = _mm_max_pd(hi1, q);
        nan = _mm_or_pd(nan, _mm_cmpunord_pd(p, q));
    }
    if (i < count) {
        const __m128d p = _mm_loadu_pd(&points[i].x);
        lo0 = _mm_min_pd(lo0, p);
        hi0 = _mm_max_pd(hi0, p);
        nan = _mm_or_pd(nan, _mm_cmpunord_pd(p, p));
    }
    if (_mm_movemask_pd(nan) != 0) return false;
    alignas(16) double lo[2], hi[2];
    _mm_store_pd(lo, _mm_min_pd(lo0, lo1));
    _mm_store_pd(hi, _mm_max_pd(hi0, hi1));
    xmin = lo[0];
    ymin = lo[1];
    xmax = hi[0];
    ymax = hi[1];
    return true;
#else
    xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    bool finite = true;
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        finite &= (x == x) & (y == y);
        xmin = x < xmin ? x : xmin;
        xmax = x > xmax ? x : xmax;
        ymin = y < ymin ? y : ymin;
        ymax = y > ymax ? y : ymax;
    }
    return finite;
#endif
}

// Placement code as seen on a grid with x and y exchanged.
int32_t MirroredPlacement(int32_t code)
{
    switch (code) {
        case 1:
            return 9;
        case 9:
            return 1;
        case 2:
            return 6;
        case 6:
            return 2;
        case 4:
            return 8;
        case 8:
            return 4;
        default:
            return code;
    }
}

}  // namespace

bool ConvexMeanPoint(const _FPOINT* points, int32_t count, _FPOINT& out)
{
    return ConvexMean(points, count, out);
}

bool ConvexMeanPoint(const POINT* points, int32_t count, _FPOINT& out)
{
    return ConvexMean(points, count, out);
}

PolyMask::PolyMask(int32_t gridResolution)
    : gridResolution_(gridResolution >= 1 ? gridResolution : kDefaultGridResolution)
{
}

void PolyMask::SetPlacement(int32_t code, int32_t level)
{
    placement_ = code;
    level_ = level;
}

bool PolyMask::EnsureCapacity(int32_t count)
{
    if (count < 0 || count > std::numeric_limits<int32_t>::max() - 1000) return false;
    if (count + 100 < capacity_) return true;
    const int32_t cap = count + 1000;
    try {
        order_.resize(static_cast<size_t>(cap));
        edges_.resize(static_cast<size_t>(cap));
        crossings_.resize(static_cast<size_t>(cap));
        ringOf_.reserve(static_cast<size_t>(cap));
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = cap;
    return true;
}

bool PolyMask::AppendSpan(const ScanSpan& s, int32_t growBy, bool doubling)
{
    if (spanCount_ >= spanCapacity_) {
        const int64_t want = doubling ? 2 * static_cast<int64_t>(spanCapacity_) + growBy
                                      : static_cast<int64_t>(spanCapacity_) + growBy;
        if (want > std::numeric_limits<int32_t>::max()) return false;
        try {
            spans_.resize(static_cast<size_t>(want));
        } catch (const std::bad_alloc&) {
            return false;
        }
        spanCapacity_ = static_cast<int32_t>(want);
    }
    spans_[static_cast<size_t>(spanCount_++)] = s;
    return true;
}

bool PolyMask::PrepareRings(const POINT* /*points*/, const uint8_t* flags, int32_t count)
{
    try {
        polyscan::BuildRings(flags, count, ringOf_, vertices_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    vertexCount_ = static_cast<int32_t>(vertices_.size());
    std::copy(vertices_.begin(), vertices_.end(), order_.begin());
    edgeCount_ = 0;
    return true;
}

void PolyMask::SortVertices(const POINT* points, int32_t /*count*/)
{
    int32_t* order = order_.data();
    IndexQuickSort(
        vertexCount_,
        [&](int32_t i, int32_t j) {
            const int32_t a = points[order[i]].y;
            const int32_t b = points[order[j]].y;
            return a > b ? 1 : (a < b ? -1 : 0);
        },
        [&](int32_t i, int32_t j) { std::swap(order[i], order[j]); });
}

void PolyMask::ShellSortVertices(const POINT* points)
{
    int32_t* order = order_.data();
    const int32_t n = vertexCount_;
    int32_t gap = 1;
    while (3 * gap + 1 <= n) gap = 3 * gap + 1;
    for (; gap >= 1; gap /= 3) {
        for (int32_t i = gap; i < n; ++i) {
            const int32_t v = order[i];
            int32_t j = i;
            while (j >= gap && points[order[j - gap]].y > points[v].y) {
                order[j] = order[j - gap];
                j -= gap;
            }
            order[j] = v;
        }
    }
}

void PolyMask::ToggleEdges(const POINT* points, int32_t v)
{
    polyscan::ToggleVertexEdges(edges_, edgeCount_, points, ringOf_, v);
}

int32_t PolyMask::CollectRow(bool sorted)
{
    // Rows that are only passed need the advance, not the crossings.
    if (!sorted) {
        for (int32_t k = 0; k < edgeCount_; ++k)
            edges_[static_cast<size_t>(k)].x += edges_[static_cast<size_t>(k)].dxdy;
        return edgeCount_;
    }
    // The table is kept in crossing order: from one row to the next only
    // the edges that entered and the few that cross move.
    ScanEdge* edges = edges_.data();
    for (int32_t k = 1; k < edgeCount_; ++k) {
        if (!(edges[k].x < edges[k - 1].x)) continue;
        const ScanEdge e = edges[k];
        int32_t hole = k;
        for (; hole > 0 && e.x < edges[hole - 1].x; --hole) edges[hole] = edges[hole - 1];
        edges[hole] = e;
    }
    for (int32_t k = 0; k < edgeCount_; ++k) {
        crossings_[static_cast<size_t>(k)] = edges[k].x;
        edges[k].x += edges[k].dxdy;
    }
    return edgeCount_;
}

void PolyMask::SortOrderByRow(const POINT* points)
{
    // Vertices of one row may come in any order: the rows are scanned only
    // after the last of them has toggled its edges. A radix sort on the
    // offset from the top row serves the usual grids; very tall ones go
    // through packed keys.
    const int32_t n = vertexCount_;
    if (n < 2) return;
    int32_t* order = order_.data();
    int64_t ymin = points[order[0]].y, ymax = ymin;
    for (int32_t i = 1; i < n; ++i) {
        ymin = std::min<int64_t>(ymin, points[order[i]].y);
        ymax = std::max<int64_t>(ymax, points[order[i]].y);
    }
    const uint64_t range = static_cast<uint64_t>(ymax - ymin);
    if (range >= (uint64_t{1} << 24)) {
        sortKeys_.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = order[i];
            sortKeys_[static_cast<size_t>(i)] = static_cast<int64_t>(
                static_cast<uint64_t>(static_cast<int64_t>(points[v].y)) << 32 | static_cast<uint32_t>(v));
        }
        std::sort(sortKeys_.begin(), sortKeys_.end());
        for (int32_t i = 0; i < n; ++i)
            order[i] = static_cast<int32_t>(sortKeys_[static_cast<size_t>(i)] & 0xffffffff);
        return;
    }
    radixKeys_.resize(static_cast<size_t>(n));
    radixKeys2_.resize(static_cast<size_t>(n));
    radixOrder_.resize(static_cast<size_t>(n));
    uint32_t* key = radixKeys_.data();
    uint32_t* key2 = radixKeys2_.data();
    int32_t* order2 = radixOrder_.data();
    for (int32_t i = 0; i < n; ++i) key[i] = static_cast<uint32_t>(points[order[i]].y - ymin);
    // Digits with about as many buckets as keys, as few passes as the
    // range needs.
    int bits = 1;
    while (bits < 24 && (range >> bits) != 0) ++bits;
    int widest = 4;
    while (widest < 12 && (int32_t{1} << widest) < n) ++widest;
    const int passes = (bits + widest - 1) / widest;
    const int digit = (bits + passes - 1) / passes;
    const uint32_t mask = (1u << digit) - 1;
    radixCount_.resize(size_t{1} << digit);
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * digit;
        int32_t* bucket = radixCount_.data();
        std::fill(bucket, bucket + (mask + 1), 0);
        for (int32_t i = 0; i < n; ++i) ++bucket[(key[i] >> shift) & mask];
        int32_t sum = 0;
        for (uint32_t b = 0; b <= mask; ++b) {
            const int32_t c = bucket[b];
            bucket[b] = sum;
            sum += c;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t at = bucket[(key[i] >> shift) & mask]++;
            key2[at] = key[i];
            order2[at] = order[i];
        }
        std::swap(key, key2);
        std::swap(order, order2);
    }
    if (order != order_.data()) std::copy(order, order + n, order_.data());
}

int32_t PolyMask::LabelScan(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin,
                            int64_t xmax, int64_t ymin, int64_t ymax, _FPOINT& out)
{
    const bool tuned = placement_ != 0 || level_ != 0;
    if (!tuned) {
        try {
            return plainScan_.Find(points, flags, count, xmin, xmax, ymin, ymax, out);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!EnsureCapacity(count)) return 0;
    if (!PrepareRings(points, flags, count)) return 0;
    SortOrderByRow(points);
    spanCount_ = 0;
    bool full = false;
    for (int32_t k = 0; k + 1 < vertexCount_ && !full; ++k) {
        ToggleEdges(points, order_[static_cast<size_t>(k)]);
        const int64_t y0 = points[order_[static_cast<size_t>(k)]].y;
        const int64_t y1 = points[order_[static_cast<size_t>(k + 1)]].y;
        if (y0 >= y1) continue;
        const int64_t e = y1 - y0 - 1;
        int64_t step = 1;
        if (tuned) {
            if (e >= 100) {
                const double s = std::trunc(std::pow(e / 100.0, level_ / 10.0) + 0.5);
                // A negative level would give a step of 0; keep every row.
                step = std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, 1.0, 1e9)) : 1;
            }
        } else if (e > 100) {
            step = e / 10;
        } else if (e > 10) {
            step = 2;
        }
        int32_t stride = 1;
        if (level_ > 0 && edgeCount_ > level_ + 5) stride = edgeCount_ / (level_ + 5);

        for (int64_t row = y0; row < y1; ++row) {
            const bool examine = step == 1 || row % step == 0;
            const int32_t n = CollectRow(examine);
            if (!examine) continue;
            for (int32_t pair = 0; 2 * pair + 1 < n; ++pair) {
                if (stride != 1 && pair % stride != stride / 2) continue;
                const double x0 = crossings_[static_cast<size_t>(2 * pair)];
                const double x1 = crossings_[static_cast<size_t>(2 * pair + 1)];
                if (x1 - x0 < 1) continue;
                if (!AppendSpan({x0, x1, static_cast<int32_t>(row)}, 2000, true)) return 0;
            }
            if (spanCount_ > kSpanLimit) {
                full = true;
                break;
            }
        }
    }

    const int32_t n = spanCount_;
    if (n == 0) {
        out.x = 0;
        out.y = 0;
        return 0;
    }
    const ScanSpan* s = spans_.data();
    auto width = [&](int32_t i) { return s[i].x1 - s[i].x0; };
    int32_t choice = 0;
    if (placement_ < 1 || placement_ > 9) {
        if (n == 2) {
            choice = 1;
        } else {
            choice = n / 2;
            const int64_t ymid = (static_cast<int64_t>(s[0].row) + s[n - 1].row) / 2;
            auto score = [&](int32_t i) {
                const double d = static_cast<double>(s[i].row - ymid);
                return width(i) / (d * d + 1);
            };
            double best = score(choice);
            for (int32_t i = 0; i < n; ++i) {
                const double sc = score(i);
                if (sc > best) {
                    best = sc;
                    choice = i;
                }
            }
        }
    } else {
        int32_t lo;
        int32_t c;
        int32_t hi;
        if (placement_ <= 3) {
            lo = 6 * n / 10;
            c = 7 * n / 10;
            hi = 8 * n / 10;
        } else if (placement_ <= 6) {
            lo = 4 * n / 10;
            c = 5 * n / 10;
            hi = 6 * n / 10;
        } else {
            lo = 2 * n / 10;
            c = 3 * n / 10;
            hi = 4 * n / 10;
        }
        choice = c;
        double best = width(c);
        const double yc = s[c].row;
        for (int32_t i = lo + 1; i <= hi - 2; ++i) {
            const double d = s[i].row - yc;
            const double sc = width(i) / (d * d + 1);
            if (sc > best) {
                best = sc;
                choice = i;
            }
        }
    }
    const ScanSpan& pick = s[choice];
    double x = (pick.x0 + pick.x1) / 2;
    const double shift = std::fabs(pick.x1 - pick.x0) / 8;
    if (placement_ == 1 || placement_ == 4 || placement_ == 7)
        x -= shift;
    else if (placement_ == 3 || placement_ == 6 || placement_ == 9)
        x += shift;
    out.x = x;
    out.y = pick.row;
    return 1;
}

int32_t PolyMask::LabelPointOnGrid(const POINT* points, const uint8_t* flags, int32_t count, _FPOINT& out)
{
    if (!points || count <= 2) return 0;
    if (placement_ == 0 && !flags && ConvexMean(points, count, out)) return 1;
    int64_t xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    for (int32_t i = 1; i < count; ++i) {
        xmin = std::min<int64_t>(xmin, points[i].x);
        xmax = std::max<int64_t>(xmax, points[i].x);
        ymin = std::min<int64_t>(ymin, points[i].y);
        ymax = std::max<int64_t>(ymax, points[i].y);
    }
    return LabelPointInBox(points, flags, count, xmin, xmax, ymin, ymax, out);
}

int32_t PolyMask::LabelPointInBox(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin,
                                  int64_t xmax, int64_t ymin, int64_t ymax, _FPOINT& out)
{
    const int64_t w = xmax - xmin;
    const int64_t h = ymax - ymin;
    if (h <= 0 || h >= (2 * w) / 3) return LabelScan(points, flags, count, xmin, xmax, ymin, ymax, out);

    // Wide and flat: scan columns instead of rows.
    // The copy is kept for later polygons, as the other working arrays.
    try {
        swapped_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    POINT* swapped = swapped_.data();
    for (int32_t i = 0; i < count; ++i) swapped[i] = POINT{points[i].y, points[i].x};
    const int32_t stored = placement_;
    placement_ = MirroredPlacement(stored);
    _FPOINT t = out;
    const int32_t r = LabelScan(swapped, flags, count, ymin, ymax, xmin, xmax, t);
    placement_ = stored;
    out.x = t.y;
    out.y = t.x;
    return r;
}

template <typename GridScan>
int32_t PolyMask::FindOnGrids(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution,
                              GridScan&& scan)
{
    if (!points || count <= 2) return 0;
    GridFrame f;
    double xmax, ymax;
    if (!BoxOf(points, count, f.xmin, xmax, f.ymin, ymax)) return 0;
    const double width = xmax - f.xmin;
    const double height = ymax - f.ymin;
    // A flat box has no inside, and its axis scale would be unbounded.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return 0;
    // Grid coordinates must stay well inside int32 for the row arithmetic.
    int64_t r = resolution > 256 ? resolution : gridResolution_;
    r = std::min<int64_t>(r, int64_t{1} << 28);
    for (;;) {
        f.r = r;
        f.sx = static_cast<double>(r) / width;
        f.sy = static_cast<double>(r) / height;
        f.finite = std::isfinite(f.sx) && std::isfinite(f.sy);
        // The scan converts what it needs: 1 found, 0 none on this grid,
        // -1 out of memory.
        _FPOINT g = out;
        const int32_t found = scan(f, g);
        if (found < 0) return 0;
        if (found > 0) {
            out.x = g.x / f.sx + f.xmin;
            out.y = g.y / f.sy + f.ymin;
            return 1;
        }
        r *= 4;
        if (r > kMaxGridTries) return 0;
    }
}

const POINT* PolyMask::ToGrid(const _FPOINT* points, int32_t count, const GridFrame& f)
{
    // The grid keeps the size of the largest polygon seen: no allocation,
    // nor clearing, per call.
    if (grid_.size() < static_cast<size_t>(count)) {
        try {
            grid_.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    POINT* grid = grid_.data();
    const double xmin = f.xmin, ymin = f.ymin, sx = f.sx, sy = f.sy;
    // The offsets are 0 to r (at most 2^28), where RoundToInt is the
    // truncation of the value plus one half.
    if (f.finite) {
        // Every offset lies in 0..width, so every value in 0..r + 1/2.
        int32_t i = 0;
#if defined(__SSE2__)
        // A point's x and y together, with the very operations below.
        const __m128d offset = _mm_set_pd(ymin, xmin), scale = _mm_set_pd(sy, sx), half = _mm_set1_pd(0.5);
        const auto cells = [&](const _FPOINT& p) {
            return _mm_cvttpd_epi32(
                _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&p.x), offset), scale), half));
        };
        for (; i + 1 < count; i += 2)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grid + i),
                             _mm_unpacklo_epi64(cells(points[i]), cells(points[i + 1])));
#endif
        for (; i < count; ++i) {
            grid[i].x = static_cast<int32_t>((points[i].x - xmin) * sx + 0.5);
            grid[i].y = static_cast<int32_t>((points[i].y - ymin) * sy + 0.5);
        }
    } else {
        // A scale that overflows (a box of a denormal's width) gives
        // RoundToInt's INT32_MIN, never a conversion out of range.
        const auto cell = [](double v) {
            return v > -2147483648.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : INT32_MIN;
        };
        for (int32_t i = 0; i < count; ++i)
            grid[i] = POINT{cell((points[i].x - xmin) * sx + 0.5), cell((points[i].y - ymin) * sy + 0.5)};
    }
    return grid;
}

int32_t PolyMask::FindLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution)
{
    // The grid's box is exactly 0..r on both axes: the extreme points map
    // to 0 and to r (the rounding of r times a ratio within a few units in
    // the last place of 1), the others in between.
    return FindOnGrids(points, count, out, resolution, [&](const GridFrame& f, _FPOINT& o) -> int32_t {
        const POINT* g = ToGrid(points, count, f);
        if (!g) return -1;
        if (placement_ == 0 && ConvexMean(g, count, o)) return 1;
        return LabelPointInBox(g, nullptr, count, 0, f.r, 0, f.r, o);
    });
}

int32_t PolyMask::FindSlabLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution)
{
    if (!points || count <= 2) return 0;
    if (ConvexMean(points, count, out)) return 1;
    return FindOnGrids(points, count, out, resolution,
                       [&](const GridFrame& f, _FPOINT& o) { return SlabScan(points, count, f, o); });
}
