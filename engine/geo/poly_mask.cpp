#include "engine/geo/poly_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>
#include <type_traits>

#include "engine/geo/poly_scan.h"
#include "util/gfx/zu_geom.h"

namespace {

constexpr int32_t kMaxConvexShortcut = 31;
constexpr int32_t kSpanLimit = 10000;
constexpr int32_t kMaxSlots = 16;
constexpr int64_t kMaxGridTries = 65536;

bool AllFinite(const _FPOINT* points, int32_t count);

template <typename Point>
bool ConvexMean(const Point* points, int32_t count, _FPOINT& out)
{
    if (!points || count <= 0 || count > kMaxConvexShortcut) return false;
    if constexpr (std::is_same_v<Point, _FPOINT>) {
        if (!AllFinite(points, count)) return false;
    }
    _FPOINT pts[kMaxConvexShortcut];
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

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// Rows between vertex rows that the label scan examines: all of a short
// run, every other row of a longer one, ten of a long one.
int64_t LabelRowStep(int64_t y0, int64_t y1)
{
    const int64_t e = y1 - y0 - 1;
    if (e > 100) return e / 10;
    if (e > 10) return 2;
    return 1;
}

}  // namespace

template <typename Visit>
void PolyMask::ForGapRowSpans(LabelGap& g, int64_t k, Visit&& visit)
{
    if (!g.resolved) ResolveGap(g);
    const int64_t row = g.first + k * g.step;
    const PlainEdge* edges = plainEdges_.data();
    const int32_t* ids = gapEdges_.data();
    if (g.ordered) {
        const PairRows* pairs = pairRows_.data() + g.pairBegin;
        for (int32_t a = g.edgeBegin; a + 1 < g.edgeEnd; a += 2, ++pairs) {
            if (k >= pairs->lo && k <= pairs->hi)
                visit(EdgeAt(edges[ids[a]], row), EdgeAt(edges[ids[a + 1]], row), row);
        }
        return;
    }
    rowX_.clear();
    for (int32_t a = g.edgeBegin; a < g.edgeEnd; ++a) rowX_.push_back(EdgeAt(edges[ids[a]], row));
    std::sort(rowX_.begin(), rowX_.end());
    for (size_t p = 0; p + 1 < rowX_.size(); p += 2) {
        if (rowX_[p + 1] - rowX_[p] >= 1) visit(rowX_[p], rowX_[p + 1], row);
    }
}

int64_t PolyMask::GapRowSpanCount(LabelGap& g, int64_t k)
{
    if (!g.resolved) ResolveGap(g);
    int64_t n = 0;
    if (g.ordered) {
        const PairRows* pairs = pairRows_.data() + g.pairBegin;
        for (int32_t a = g.edgeBegin; a + 1 < g.edgeEnd; a += 2, ++pairs)
            n += k >= pairs->lo && k <= pairs->hi;
        return n;
    }
    ForGapRowSpans(g, k, [&n](double, double, int64_t) { ++n; });
    return n;
}

PolyMask::LabelSpan PolyMask::SpanAt(int64_t index)
{
    LabelSpan found;
    for (LabelGap& g : gaps_) {
        if (index >= g.spans) {
            index -= g.spans;
            continue;
        }
        for (int64_t k = 0; k < g.rows; ++k) {
            const int64_t n = GapRowSpanCount(g, k);
            if (index >= n) {
                index -= n;
                continue;
            }
            ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
                if (index-- == 0) found = {x0, x1, row};
            });
            return found;
        }
    }
    return found;
}

int64_t PolyMask::PairSpans(LabelGap& g, const double* head, const double* tail)
{
    // Each pair's width is linear in the row: wide on both end rows means
    // every row, on neither no row, else the rows up to where it passes 1.
    const int32_t* ids = gapEdges_.data() + g.edgeBegin;
    const int32_t ne = g.edgeEnd - g.edgeBegin;
    g.pairBegin = static_cast<int32_t>(pairRows_.size());
    int64_t spans = 0;
    for (int32_t k = 0; k + 1 < ne; k += 2) {
        PairRows pr;
        const bool wideHead = head[k + 1] - head[k] >= 1, wideTail = tail[k + 1] - tail[k] >= 1;
        if (wideHead && wideTail) {
            pr.lo = 0;
            pr.hi = g.rows - 1;
        } else if (wideHead || wideTail) {
            pr = WideRows(g, plainEdges_[static_cast<size_t>(ids[k])],
                          plainEdges_[static_cast<size_t>(ids[k + 1])], wideHead);
        }
        spans += pr.Count();
        pairRows_.push_back(pr);
    }
    g.resolved = true;
    return spans;
}

void PolyMask::ResolveGap(LabelGap& g)
{
    const int32_t ne = g.edgeEnd - g.edgeBegin;
    head_.resize(static_cast<size_t>(ne));
    tail_.resize(static_cast<size_t>(ne));
    const int32_t* ids = gapEdges_.data() + g.edgeBegin;
    for (int32_t k = 0; k < ne; ++k) {
        head_[static_cast<size_t>(k)] = EdgeAt(plainEdges_[static_cast<size_t>(ids[k])], g.first);
        tail_[static_cast<size_t>(k)] = EdgeAt(plainEdges_[static_cast<size_t>(ids[k])], g.Last());
    }
    PairSpans(g, head_.data(), tail_.data());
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

inline bool PolyMask::RowsOfRun(int64_t y0, int64_t y1, int64_t& first, int64_t& step, int64_t& rows)
{
    step = LabelRowStep(y0, y1);
    if (step <= 2) {
        // Most runs: every row or every even row, without a division.
        const int64_t mask = step == 1 ? -1 : -2;
        first = (y0 + step - 1) & mask;
        const int64_t last = (y1 - 1) & mask;
        if (first > last) return false;
        rows = ((last - first) >> (step - 1)) + 1;
        return true;
    }
    first = -FloorDiv(-y0, step) * step;
    const int64_t last = FloorDiv(y1 - 1, step) * step;
    if (first > last) return false;
    rows = (last - first) / step + 1;
    return true;
}

void PolyMask::EnsureRunArrays(int32_t vertices)
{
    // Each edge enters at its upper vertex, so there are at most as many
    // as vertices; the table holds its edges as parallel arrays, with one
    // slot more for the insertion sort.
    const size_t cap = static_cast<size_t>(vertices) + 1;
    if (plainEdges_.size() >= cap) return;
    plainEdges_.resize(cap);
    runX_.resize(cap);
    runY_.resize(cap);
    runSlope_.resize(cap);
    runEnd_.resize(cap);
    runId_.resize(cap);
    runHead_.resize(cap);
    runTail_.resize(cap);
}

bool PolyMask::BuildGap(LabelGap& g, const POINT* points, const uint8_t* flags, int32_t count)
{
    // The edges of a run are those over its vertex row; in crossing order
    // on its first row, ties by its last, as the scan keeps them. Edges
    // equal on both rows of a run of several rows take their order from
    // the runs above: left to the full scan.
    int32_t* id = runId_.data();
    double* head = runHead_.data();
    double* tail = runTail_.data();
    const int64_t last = g.Last();
    int32_t ne = 0;
    if (ringEdges_.empty()) {
        // The ring edges that are not horizontal, once per polygon; rings
        // of fewer than three vertices hold no edge.
        for (int32_t i = 0; i < count;) {
            if (flags && flags[i] == 1) {
                ++i;
                continue;
            }
            const int32_t first = i;
            if (flags) {
                while (i < count && flags[i] != 1) ++i;
            } else {
                i = count;
            }
            if (i - first < 3) continue;
            for (int32_t v = first; v < i; ++v) {
                const int32_t w = v + 1 < i ? v + 1 : first;
                if (points[v].y < points[w].y)
                    ringEdges_.push_back({points[v].y, points[w].y, v, w});
                else if (points[w].y < points[v].y)
                    ringEdges_.push_back({points[w].y, points[v].y, w, v});
            }
        }
    }
    const int64_t row = g.top;
    for (const RingEdge& re : ringEdges_) {
        if (re.yTop > row || re.yBottom <= row) continue;
        if (plainEdges_.size() <= quickEdges_) plainEdges_.resize(2 * plainEdges_.size() + 64);
        const PlainEdge e{static_cast<double>(points[re.top].x),
                          polyscan::EdgeSlope(points[re.top], points[re.bottom]), re.yTop, re.yBottom};
        plainEdges_[quickEdges_] = e;
        const double h = EdgeAt(e, g.first), t = EdgeAt(e, last);
        int32_t hole = ne++;
        for (; hole > 0 && (h < head[hole - 1] || (h == head[hole - 1] && t < tail[hole - 1])); --hole) {
            id[hole] = id[hole - 1];
            head[hole] = head[hole - 1];
            tail[hole] = tail[hole - 1];
        }
        if (g.rows > 1 && ((hole > 0 && h == head[hole - 1] && t == tail[hole - 1]) ||
                           (hole + 1 < ne && h == head[hole + 1] && t == tail[hole + 1])))
            return false;
        id[hole] = static_cast<int32_t>(quickEdges_++);
        head[hole] = h;
        tail[hole] = t;
    }
    g.edgeBegin = static_cast<int32_t>(gapEdges_.size());
    gapEdges_.insert(gapEdges_.end(), id, id + ne);
    g.edgeEnd = static_cast<int32_t>(gapEdges_.size());
    for (int32_t k = 1; k < ne; ++k) g.ordered &= tail[k - 1] <= tail[k];
    if (g.ordered) {
        g.spans = PairSpans(g, head, tail);
    } else {
        g.resolved = true;
        for (int64_t k = 0; k < g.rows; ++k) g.spans += GapRowSpanCount(g, k);
    }
    return true;
}

int32_t PolyMask::QuickLabelScan(const POINT* points, const uint8_t* flags, int32_t count, double widest,
                                 _FPOINT& out)
{
    // When the runs cannot reach the span limit even with every pair a
    // span, the count of spans is not needed: the first and last spans
    // give the middle row, and a unique best span near it is the choice
    // whatever span the choice starts from. Only the runs at the ends and
    // near the middle are built. -1 leaves the polygon to the full scan.
    const int32_t nv = vertexCount_;
    const int32_t* order = order_.data();
    EnsureRunArrays(nv);
    runs_.clear();
    gaps_.clear();
    gapEdges_.clear();
    pairRows_.clear();
    ringEdges_.clear();
    quickEdges_ = 0;
    int64_t bound = 0;
    int64_t ne = 0;
    for (int32_t i = 0; i < nv;) {
        const int64_t y0 = points[order[i]].y;
        for (; i < nv && points[order[i]].y == y0; ++i) {
            const int32_t v = order[i];
            int32_t first = 0, last = count - 1;
            if (flags) std::tie(first, last) = ringOf_[static_cast<size_t>(v)];
            if (last - first < 2) continue;
            const int64_t yp = points[v == first ? last : v - 1].y, ys = points[v == last ? first : v + 1].y;
            ne += (yp > y0) + (ys > y0) - (yp < y0) - (ys < y0);
        }
        if (i == nv) break;
        RunRows r;
        if (!RowsOfRun(y0, points[order[i]].y, r.first, r.step, r.rows)) continue;
        bound += r.rows * (ne / 2);
        if (bound > kSpanLimit) return -1;
        r.top = y0;
        runs_.push_back(r);
    }
    if (runs_.empty()) return -1;

    int64_t seen = 0;  // spans of the runs built
    // Index of the run's built form in gaps_, or -1 when it cannot be built
    // here.
    auto build = [&](RunRows& r) {
        if (r.gap < 0) {
            LabelGap g;
            g.top = r.top;
            g.first = r.first;
            g.step = r.step;
            g.rows = r.rows;
            if (!BuildGap(g, points, flags, count)) return -1;
            seen += g.spans;
            r.gap = static_cast<int32_t>(gaps_.size());
            gaps_.push_back(g);
        }
        return r.gap;
    };
    constexpr size_t kEndRuns = 8;
    const size_t runs = runs_.size();
    int32_t top = -1;
    for (size_t k = 0; k < runs && k < kEndRuns; ++k) {
        if ((top = build(runs_[k])) < 0) return -1;
        if (gaps_[static_cast<size_t>(top)].spans > 0) break;
    }
    if (top < 0 || gaps_[static_cast<size_t>(top)].spans == 0) return -1;
    int32_t bottom = top;
    for (size_t k = runs - 1; k > 0 && runs - k <= kEndRuns && runs_[k].gap != top; --k) {
        if ((bottom = build(runs_[k])) < 0) return -1;
        if (gaps_[static_cast<size_t>(bottom)].spans > 0) break;
    }
    if (gaps_[static_cast<size_t>(bottom)].spans == 0) return -1;
    int64_t firstRow = 0, lastRow = 0;
    {
        LabelGap& g = gaps_[static_cast<size_t>(top)];
        for (int64_t k = 0; k < g.rows; ++k) {
            if (GapRowSpanCount(g, k) > 0) {
                firstRow = g.first + k * g.step;
                break;
            }
        }
    }
    {
        LabelGap& g = gaps_[static_cast<size_t>(bottom)];
        for (int64_t k = g.rows - 1; k >= 0; --k) {
            if (GapRowSpanCount(g, k) > 0) {
                lastRow = g.first + k * g.step;
                break;
            }
        }
    }
    const int64_t ymid = (firstRow + lastRow) / 2;
    auto score = [ymid](double x0, double x1, int64_t row) {
        const double d = static_cast<double>(row - ymid);
        return (x1 - x0) / (d * d + 1);
    };
    double floor = 0;
    for (RunRows& r : runs_) {
        if (ymid < r.first - 2 * r.step || ymid >= r.first + (r.rows + 1) * r.step) continue;
        const int32_t at = build(r);
        if (at < 0) return -1;
        LabelGap& g = gaps_[static_cast<size_t>(at)];
        const int64_t k0 = FloorDiv(ymid - g.first, g.step);
        for (int64_t k = std::max<int64_t>(0, k0 - 1); k <= std::min(g.rows - 1, k0 + 2); ++k)
            ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
                floor = std::max(floor, score(x0, x1, row));
            });
    }
    if (!(floor > 0)) return -1;
    BestSpan best;
    double bar = floor;
    double reach = std::sqrt(std::max(0.0, widest / bar - 1)) + 2;
    for (RunRows& r : runs_) {
        if (std::max(best.score, floor) != bar) {
            bar = std::max(best.score, floor);
            reach = std::sqrt(std::max(0.0, widest / bar - 1)) + 2;
        }
        const double margin = reach + 2 * static_cast<double>(r.step);
        if (static_cast<double>(r.first + (r.rows - 1) * r.step) < static_cast<double>(ymid) - margin)
            continue;
        if (static_cast<double>(r.first) > static_cast<double>(ymid) + margin) break;
        int64_t lo, hi;
        if (!RowWindow(r.first, r.step, r.rows, ymid, reach, lo, hi)) continue;
        const int32_t at = build(r);
        if (at < 0) return -1;
        ScoreRows(gaps_[static_cast<size_t>(at)], lo, hi, ymid, widest, floor, best);
    }
    // Two spans only take the second, and ties go by the starting span.
    if (seen < 3 || best.ties > 0 || best.score < floor) return -1;
    out.x = (best.pick.x0 + best.pick.x1) / 2;
    out.y = static_cast<double>(best.pick.row);
    return 1;
}

int64_t PolyMask::ScanRuns(const POINT* points, const uint8_t* flags, int32_t count)
{
    const int32_t nv = vertexCount_;
    const int32_t* order = order_.data();
    EnsureRunArrays(nv);
    double* x = runX_.data();
    double* y = runY_.data();
    double* slope = runSlope_.data();
    int64_t* yEnd = runEnd_.data();
    int32_t* id = runId_.data();
    double* head = runHead_.data();
    double* tail = runTail_.data();
    int32_t ne = 0;
    int32_t edgeCount = 0;
    gaps_.clear();
    gapEdges_.clear();
    pairRows_.clear();

    auto ring = [&](int32_t v, int32_t& pred, int32_t& succ) {
        int32_t first = 0, last = count - 1;
        if (flags) std::tie(first, last) = ringOf_[static_cast<size_t>(v)];
        pred = v == first ? last : v - 1;
        succ = v == last ? first : v + 1;
        // A ring of fewer than three vertices toggles each edge twice.
        return last - first >= 2;
    };
    auto move = [&](int32_t to, int32_t from) {
        x[to] = x[from];
        y[to] = y[from];
        slope[to] = slope[from];
        yEnd[to] = yEnd[from];
        id[to] = id[from];
        head[to] = head[from];
        tail[to] = tail[from];
    };

    int64_t total = 0;
    for (int32_t i = 0; i < nv;) {
        // Every vertex of the row toggles its edges: those from upper
        // neighbours leave, those to lower ones enter (horizontal ones do
        // both at once).
        const int64_t y0 = points[order[i]].y;
        int32_t j = i;
        bool leaving = false;
        for (; j < nv && points[order[j]].y == y0; ++j) {
            int32_t pred, succ;
            if (ring(order[j], pred, succ)) leaving = leaving || points[pred].y < y0 || points[succ].y < y0;
        }
        if (leaving) {
            int32_t kept = 0;
            while (kept < ne && yEnd[kept] != y0) ++kept;
            for (int32_t k = kept; k < ne; ++k) {
                if (yEnd[k] == y0) continue;
                x[kept] = x[k];
                y[kept] = y[k];
                slope[kept] = slope[k];
                yEnd[kept] = yEnd[k];
                id[kept++] = id[k];
            }
            ne = kept;
        }
        LabelGap g;
        if (j == nv) break;
        const bool examined = RowsOfRun(y0, points[order[j]].y, g.first, g.step, g.rows);
        const int64_t last = examined ? g.Last() : y0;
        const double firstRow = static_cast<double>(g.first), lastRow = static_cast<double>(last);
        for (; i < j; ++i) {
            const int32_t v = order[i];
            int32_t pred, succ;
            if (!ring(v, pred, succ)) continue;
            for (const int32_t w : {pred, succ}) {
                if (points[w].y <= y0) continue;
                // Entering edges go where the insertion sort on (first row,
                // last row) of the run puts them; edges that meet on both
                // go in the order of their slopes, the order of the runs
                // below (this run's crossings are the same either way).
                const PlainEdge e{static_cast<double>(points[v].x), polyscan::EdgeSlope(points[v], points[w]),
                                  y0, points[w].y};
                plainEdges_[static_cast<size_t>(edgeCount)] = e;
                const double h = EdgeAt(e, g.first), t = EdgeAt(e, last);
                int32_t lo = 0, hi = ne;
                while (lo < hi) {
                    const int32_t mid = (lo + hi) / 2;
                    const double mh = x[mid] + (firstRow - y[mid]) * slope[mid];
                    double mt = 0;
                    if (h < mh || (h == mh && (t < (mt = x[mid] + (lastRow - y[mid]) * slope[mid]) ||
                                               (t == mt && e.dxdy < slope[mid]))))
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                for (int32_t k = ne; k > lo; --k) {
                    x[k] = x[k - 1];
                    y[k] = y[k - 1];
                    slope[k] = slope[k - 1];
                    yEnd[k] = yEnd[k - 1];
                    id[k] = id[k - 1];
                }
                x[lo] = e.x;
                y[lo] = static_cast<double>(y0);
                slope[lo] = e.dxdy;
                yEnd[lo] = e.yEnd;
                id[lo] = edgeCount++;
                ++ne;
            }
        }
        if (!examined) continue;

        for (int32_t k = 0; k < ne; ++k) {
            head[k] = x[k] + (firstRow - y[k]) * slope[k];
            tail[k] = x[k] + (lastRow - y[k]) * slope[k];
        }
        // Crossings in order on the first row (ties by the last row), as
        // they stay unless rings cross; in order on the last row too means
        // no two edges cross in between, and each pair's width is linear in
        // the row. Checked without branches; the insertion sort runs only
        // when the order broke.
        auto before = [&](int32_t a, int32_t b) {
            return head[a] < head[b] || (head[a] == head[b] && tail[a] < tail[b]);
        };
        bool unsorted = false;
        for (int32_t k = 1; k < ne; ++k) {
            unsorted |= (head[k] < head[k - 1]) | ((head[k] == head[k - 1]) & (tail[k] < tail[k - 1]));
            g.ordered &= tail[k - 1] <= tail[k];
        }
        if (unsorted) {
            for (int32_t k = 1; k < ne; ++k) {
                if (!before(k, k - 1)) continue;
                const int32_t keep = ne;
                int32_t hole = k;
                move(keep, k);
                for (; hole > 0 && before(keep, hole - 1); --hole) move(hole, hole - 1);
                move(hole, keep);
            }
            g.ordered = true;
            for (int32_t k = 1; k < ne; ++k) g.ordered &= tail[k - 1] <= tail[k];
        }
        g.edgeBegin = static_cast<int32_t>(gapEdges_.size());
        gapEdges_.insert(gapEdges_.end(), id, id + ne);
        g.edgeEnd = static_cast<int32_t>(gapEdges_.size());
        if (g.ordered) {
            g.resolved = false;
            int64_t wide = 0;
            for (int32_t k = 0; k + 1 < ne; k += 2) {
                const bool wideHead = head[k + 1] - head[k] >= 1, wideTail = tail[k + 1] - tail[k] >= 1;
                wide += wideHead & wideTail;
                if (wideHead != wideTail) {
                    g.spans += WideRows(g, plainEdges_[static_cast<size_t>(id[k])],
                                        plainEdges_[static_cast<size_t>(id[k + 1])], wideHead)
                                   .Count();
                }
            }
            g.spans += wide * g.rows;
        } else {
            g.resolved = true;
            for (int64_t k = 0; k < g.rows; ++k) g.spans += GapRowSpanCount(g, k);
        }
        gaps_.push_back(g);
        const bool full = total + g.spans > kSpanLimit && CapAtSpanLimit(gaps_.back(), total);
        total += gaps_.back().spans;
        if (full) break;
    }
    return total;
}

PolyMask::PairRows PolyMask::WideRows(const LabelGap& g, const PlainEdge& left, const PlainEdge& right,
                                      bool wideHead)
{
    // The one row where the width passes 1, by bisection.
    auto wide = [&](int64_t r) {
        const int64_t row = g.first + r * g.step;
        return EdgeAt(right, row) - EdgeAt(left, row) >= 1;
    };
    int64_t in = wideHead ? 0 : g.rows - 1, outside = wideHead ? g.rows - 1 : 0;
    while (std::llabs(in - outside) > 1) {
        const int64_t mid = in + (outside - in) / 2;
        (wide(mid) ? in : outside) = mid;
    }
    PairRows pr;
    pr.lo = wideHead ? 0 : in;
    pr.hi = wideHead ? in : g.rows - 1;
    return pr;
}

bool PolyMask::CapAtSpanLimit(LabelGap& g, int64_t before)
{
    if (before + g.spans <= kSpanLimit) return false;
    // The scan stops after the row that passes the limit.
    int64_t n = before;
    int64_t k = 0;
    for (; k < g.rows; ++k) {
        n += GapRowSpanCount(g, k);
        if (n > kSpanLimit) break;
    }
    g.rows = k + 1;
    g.spans = n - before;
    if (g.ordered) {
        for (int32_t p = 0; p < (g.edgeEnd - g.edgeBegin) / 2; ++p) {
            PairRows& pr = pairRows_[static_cast<size_t>(g.pairBegin + p)];
            pr.hi = std::min(pr.hi, k);
        }
    }
    return true;
}

bool PolyMask::RowWindow(int64_t first, int64_t step, int64_t rows, int64_t ymid, double reach, int64_t& lo,
                         int64_t& hi)
{
    // The run's examined rows within reach of the middle row.
    const double from = std::max<double>(0, std::floor((ymid - reach - first) / step));
    const double to = std::min<double>(rows - 1, std::ceil((ymid + reach - first) / step));
    if (from > to) return false;
    lo = static_cast<int64_t>(from);
    hi = static_cast<int64_t>(to);
    return true;
}

void PolyMask::ScoreRows(LabelGap& g, int64_t lo, int64_t hi, int64_t ymid, double widest, double floor,
                         BestSpan& best)
{
    // A row whose distance from the middle already costs more than the
    // widest possible span has is passed; the spans of the others are
    // scored in order, a greater score taking the pick.
    for (int64_t k = lo; k <= hi; ++k) {
        const double d = static_cast<double>(g.first + k * g.step - ymid);
        if (widest / (d * d + 1) < std::max(best.score, floor)) continue;
        ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
            const double e = static_cast<double>(row - ymid);
            const double sc = (x1 - x0) / (e * e + 1);
            if (sc > best.score) {
                best.score = sc;
                best.pick = {x0, x1, row};
                best.ties = 0;
            } else if (sc == best.score) {
                ++best.ties;
            }
        });
    }
}

int32_t PolyMask::PlainLabelScan(const POINT* points, const uint8_t* flags, int32_t count, _FPOINT& out)
{
    // Vertices in input order, and their rings.
    int32_t* order = order_.data();
    int32_t nv = 0;
    if (flags) {
        ringOf_.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count;) {
            if (flags[i] == 1) {
                ++i;
                continue;
            }
            const int32_t first = i;
            while (i < count && flags[i] != 1) ++i;
            for (int32_t k = first; k < i; ++k) {
                ringOf_[static_cast<size_t>(k)] = {first, i - 1};
                order[nv++] = k;
            }
        }
    } else {
        for (int32_t i = 0; i < count; ++i) order[i] = i;
        nv = count;
    }
    vertexCount_ = nv;
    if (nv == 0) {
        out.x = 0;
        out.y = 0;
        return 0;
    }
    int64_t xmin = points[order[0]].x, xmax = xmin;
    for (int32_t i = 0; i < nv; ++i) {
        xmin = std::min<int64_t>(xmin, points[order[i]].x);
        xmax = std::max<int64_t>(xmax, points[order[i]].x);
    }
    SortOrderByRow(points);

    const double widest = static_cast<double>(xmax - xmin) + 1;
    const int32_t quick = QuickLabelScan(points, flags, count, widest, out);
    if (quick >= 0) return quick;
    const int64_t total = ScanRuns(points, flags, count);

    if (total == 0) {
        out.x = 0;
        out.y = 0;
        return 0;
    }

    LabelSpan pick;
    if (total == 2) {
        pick = SpanAt(1);
    } else {
        const int64_t ymid = (SpanAt(0).row + SpanAt(total - 1).row) / 2;
        pick = SpanAt(total / 2);
        auto score = [ymid](double x0, double x1, int64_t row) {
            const double d = static_cast<double>(row - ymid);
            return (x1 - x0) / (d * d + 1);
        };
        BestSpan best;
        best.score = score(pick.x0, pick.x1, pick.row);
        best.pick = pick;
        // No span is wider than the polygon (widest): rows whose distance
        // from the middle already costs more than that cannot win.
        // A lower bound for the best score from the rows next to the
        // middle keeps the walk below short; only the walk chooses, in the
        // order of the spans, so ties go as they always went.
        double floor = best.score;
        for (LabelGap& g : gaps_) {
            // Only runs with a row among k0 - 1 .. k0 + 2.
            if (ymid < g.first - 2 * g.step || ymid >= g.first + (g.rows + 1) * g.step) continue;
            const int64_t k0 = FloorDiv(ymid - g.first, g.step);
            for (int64_t k = std::max<int64_t>(0, k0 - 1); k <= std::min(g.rows - 1, k0 + 2); ++k)
                ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
                    floor = std::max(floor, score(x0, x1, row));
                });
        }
        for (LabelGap& g : gaps_) {
            if (g.spans == 0) continue;
            const double bar = std::max(best.score, floor);
            const double reach = std::sqrt(std::max(0.0, widest / bar - 1)) + 2;
            // Runs wholly outside the reach, with a step to spare.
            const double margin = reach + 2 * static_cast<double>(g.step);
            if (static_cast<double>(g.Last()) < static_cast<double>(ymid) - margin ||
                static_cast<double>(g.first) > static_cast<double>(ymid) + margin)
                continue;
            int64_t lo, hi;
            if (RowWindow(g.first, g.step, g.rows, ymid, reach, lo, hi))
                ScoreRows(g, lo, hi, ymid, widest, floor, best);
        }
        pick = best.pick;
    }
    out.x = (pick.x0 + pick.x1) / 2;
    out.y = static_cast<double>(pick.row);
    return 1;
}

int32_t PolyMask::LabelScan(const POINT* points, const uint8_t* flags, int32_t count, _FPOINT& out)
{
    if (!EnsureCapacity(count)) return 0;
    const bool tuned = placement_ != 0 || level_ != 0;
    if (!tuned) {
        try {
            return PlainLabelScan(points, flags, count, out);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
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
    const int64_t w = xmax - xmin;
    const int64_t h = ymax - ymin;
    if (h <= 0 || h >= (2 * w) / 3) return LabelScan(points, flags, count, out);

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
    const int32_t r = LabelScan(swapped, flags, count, t);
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
    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return 0;
        xmin = std::min(xmin, points[i].x);
        xmax = std::max(xmax, points[i].x);
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    const double width = xmax - xmin;
    const double height = ymax - ymin;
    // A flat box has no inside, and its axis scale would be unbounded.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return 0;
    try {
        grid_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Grid coordinates must stay well inside int32 for the row arithmetic.
    int64_t r = resolution > 256 ? resolution : gridResolution_;
    r = std::min<int64_t>(r, int64_t{1} << 28);
    for (;;) {
        const double sx = static_cast<double>(r) / width;
        const double sy = static_cast<double>(r) / height;
        for (int32_t i = 0; i < count; ++i) {
            grid_[static_cast<size_t>(i)] =
                POINT{RoundToInt((points[i].x - xmin) * sx), RoundToInt((points[i].y - ymin) * sy)};
        }
        _FPOINT g = out;
        if (scan(grid_.data(), count, g)) {
            out.x = g.x / sx + xmin;
            out.y = g.y / sy + ymin;
            return 1;
        }
        r *= 4;
        if (r > kMaxGridTries) return 0;
    }
}

int32_t PolyMask::FindLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution)
{
    return FindOnGrids(points, count, out, resolution, [this](const POINT* g, int32_t n, _FPOINT& o) {
        return LabelPointOnGrid(g, nullptr, n, o);
    });
}

int32_t PolyMask::FindSlabLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution)
{
    if (!points || count <= 2) return 0;
    if (ConvexMean(points, count, out)) return 1;
    return FindOnGrids(points, count, out, resolution,
                       [this](const POINT* g, int32_t n, _FPOINT& o) { return SlabScan(g, n, o); });
}

int32_t PolyMask::SlabScan(const POINT* points, int32_t count, _FPOINT& out)
{
    if (count <= 2) return 0;
    if (ConvexMean(points, count, out)) return 1;
    if (!EnsureCapacity(count) || !PrepareRings(points, nullptr, count)) return 0;
    SortOrderByRow(points);
    spanCount_ = 0;

    for (int32_t k = 0; k + 1 < vertexCount_ && spanCount_ < kMaxSlots; ++k) {
        ToggleEdges(points, order_[static_cast<size_t>(k)]);
        const int64_t y0 = points[order_[static_cast<size_t>(k)]].y;
        const int64_t y1 = points[order_[static_cast<size_t>(k + 1)]].y;
        if (y0 >= y1) continue;
        const int64_t ymid = (y0 + y1) / 2;
        bool filled = false;
        ScanSpan slot;
        for (int64_t row = y0; row < y1; ++row) {
            const int32_t n = CollectRow(true);
            for (int32_t pair = 0; 2 * pair + 1 < n; ++pair) {
                const double x0 = crossings_[static_cast<size_t>(2 * pair)];
                const double x1 = crossings_[static_cast<size_t>(2 * pair + 1)];
                const double w = x1 - x0;
                if (w < 1) continue;
                const double slotW = slot.x1 - slot.x0;
                if (!filled || w > slotW ||
                    (w == slotW && std::llabs(row - ymid) < std::llabs(slot.row - ymid))) {
                    slot = {x0, x1, static_cast<int32_t>(row)};
                    filled = true;
                }
            }
        }
        if (filled && !AppendSpan(slot, 1000, true)) return 0;
    }

    const int32_t n = spanCount_;
    if (n == 0) return 0;
    const ScanSpan* s = spans_.data();
    auto search = [&](int32_t from, int32_t to) {
        int32_t best = from;
        double bestW = std::trunc(s[from].x1 - s[from].x0);
        for (int32_t i = from + 1; i < to; ++i) {
            const double w = s[i].x1 - s[i].x0;
            if (w > bestW) {
                best = i;
                bestW = std::trunc(w);
            }
        }
        return std::make_pair(best, bestW);
    };
    auto [best, bestW] = search(3 * n / 8, 5 * n / 8);
    if (bestW < 3) best = search(0, n).first;
    out.x = (s[best].x0 + s[best].x1) / 2;
    out.y = s[best].row;
    return 1;
}
