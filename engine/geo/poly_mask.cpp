#include "engine/geo/poly_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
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
    for (int32_t k = 0; k < edgeCount_; ++k) {
        ScanEdge& e = edges_[static_cast<size_t>(k)];
        crossings_[static_cast<size_t>(k)] = e.x;
        e.x += e.dxdy;
    }
    std::sort(crossings_.begin(), crossings_.begin() + edgeCount_);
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
void PolyMask::ForGapRowSpans(const LabelGap& g, int64_t k, Visit&& visit)
{
    const int64_t row = g.first + k * g.step;
    auto at = [row](const GapEdge& e) { return e.x + static_cast<double>(row - e.y) * e.dxdy; };
    if (g.ordered) {
        for (int32_t a = g.edgeBegin; a + 1 < g.edgeEnd; a += 2) {
            const GapEdge& e = gapEdges_[static_cast<size_t>(a)];
            if (k >= e.lo && k <= e.hi) visit(at(e), at(gapEdges_[static_cast<size_t>(a + 1)]), row);
        }
        return;
    }
    rowX_.clear();
    for (int32_t a = g.edgeBegin; a < g.edgeEnd; ++a) rowX_.push_back(at(gapEdges_[static_cast<size_t>(a)]));
    std::sort(rowX_.begin(), rowX_.end());
    for (size_t p = 0; p + 1 < rowX_.size(); p += 2) {
        if (rowX_[p + 1] - rowX_[p] >= 1) visit(rowX_[p], rowX_[p + 1], row);
    }
}

int64_t PolyMask::GapRowSpanCount(const LabelGap& g, int64_t k)
{
    int64_t n = 0;
    if (g.ordered) {
        for (int32_t a = g.edgeBegin; a + 1 < g.edgeEnd; a += 2) {
            const GapEdge& e = gapEdges_[static_cast<size_t>(a)];
            n += k >= e.lo && k <= e.hi;
        }
        return n;
    }
    ForGapRowSpans(g, k, [&n](double, double, int64_t) { ++n; });
    return n;
}

PolyMask::LabelSpan PolyMask::SpanAt(int64_t index)
{
    LabelSpan found;
    for (const LabelGap& g : gaps_) {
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

int32_t PolyMask::PlainLabelScan(const POINT* points, _FPOINT& out)
{
    gaps_.clear();
    gapEdges_.clear();
    int64_t total = 0;
    bool full = false;
    for (int32_t v = 0; v + 1 < vertexCount_ && !full; ++v) {
        ToggleEdges(points, order_[static_cast<size_t>(v)]);
        const int64_t y0 = points[order_[static_cast<size_t>(v)]].y;
        const int64_t y1 = points[order_[static_cast<size_t>(v + 1)]].y;
        if (y0 >= y1) continue;
        LabelGap g;
        g.step = LabelRowStep(y0, y1);
        g.first = g.step == 1 ? y0 : -FloorDiv(-y0, g.step) * g.step;
        const int64_t last = g.step == 1 ? y1 - 1 : FloorDiv(y1 - 1, g.step) * g.step;
        if (g.first > last) continue;
        g.rows = (last - g.first) / g.step + 1;
        // Edges in crossing order on the first row (ties by the last row);
        // crossings in that order on the last row too mean no two edges
        // cross in between, so each pair's width is linear in the row.
        // The edge table is kept in the last run's order, which only the
        // edges toggled since disturb: its insertion sort moves those few.
        auto at = [](const GapEdge& e, int64_t row) { return e.x + static_cast<double>(row - e.y) * e.dxdy; };
        g.edgeBegin = static_cast<int32_t>(gapEdges_.size());
        for (int32_t k = 0; k < edgeCount_; ++k) {
            ScanEdge e = edges_[static_cast<size_t>(k)];
            GapEdge ge;
            ge.x = e.x;
            ge.dxdy = e.dxdy;
            ge.y = points[e.from].y;
            ge.head = at(ge, g.first);
            ge.tail = at(ge, last);
            int32_t hole = k;
            const auto begin = gapEdges_.begin() + g.edgeBegin;
            for (; hole > 0; --hole) {
                const GapEdge& p = begin[hole - 1];
                if (!(ge.head < p.head || (ge.head == p.head && ge.tail < p.tail))) break;
                edges_[static_cast<size_t>(hole)] = edges_[static_cast<size_t>(hole - 1)];
            }
            if (hole == k) {
                gapEdges_.push_back(ge);
            } else {
                gapEdges_.insert(begin + hole, ge);
                edges_[static_cast<size_t>(hole)] = e;
            }
        }
        g.edgeEnd = static_cast<int32_t>(gapEdges_.size());
        const auto begin = gapEdges_.begin() + g.edgeBegin, end = gapEdges_.begin() + g.edgeEnd;
        for (auto it = begin; it + 1 < end && g.ordered; ++it) g.ordered = it->tail <= (it + 1)->tail;
        if (g.ordered) {
            for (auto it = begin; it + 1 < end; it += 2) {
                auto wide = [&](int64_t k) {
                    const int64_t row = g.first + k * g.step;
                    return at(*(it + 1), row) - at(*it, row) >= 1;
                };
                const bool head = (it + 1)->head - it->head >= 1, tail = (it + 1)->tail - it->tail >= 1;
                if (head && tail) {
                    it->lo = 0;
                    it->hi = g.rows - 1;
                } else if (head || tail) {
                    // The one row where the width passes 1, by bisection.
                    int64_t in = head ? 0 : g.rows - 1, outside = head ? g.rows - 1 : 0;
                    while (std::llabs(in - outside) > 1) {
                        const int64_t mid = in + (outside - in) / 2;
                        (wide(mid) ? in : outside) = mid;
                    }
                    it->lo = head ? 0 : in;
                    it->hi = head ? in : g.rows - 1;
                }
                if (it->hi >= it->lo) g.spans += it->hi - it->lo + 1;
            }
        } else {
            for (int64_t k = 0; k < g.rows; ++k) g.spans += GapRowSpanCount(g, k);
        }
        if (total + g.spans > kSpanLimit) {
            // The scan stops after the row that passes the limit.
            int64_t n = total;
            int64_t k = 0;
            for (; k < g.rows; ++k) {
                n += GapRowSpanCount(g, k);
                if (n > kSpanLimit) break;
            }
            g.rows = k + 1;
            g.spans = n - total;
            for (auto it = begin; it + 1 < end; it += 2) it->hi = std::min(it->hi, k);
            full = true;
        }
        total += g.spans;
        gaps_.push_back(g);
    }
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
        double best = score(pick.x0, pick.x1, pick.row);
        // No span is wider than the polygon: rows whose distance from the
        // middle already costs more than that cannot win.
        int64_t xmin = points[vertices_[0]].x, xmax = xmin;
        for (int32_t v : vertices_) {
            xmin = std::min<int64_t>(xmin, points[v].x);
            xmax = std::max<int64_t>(xmax, points[v].x);
        }
        const double widest = static_cast<double>(xmax - xmin) + 1;
        // A lower bound for the best score from the rows next to the
        // middle keeps the walk below short; only the walk chooses, in the
        // order of the spans, so ties go as they always went.
        double floor = best;
        for (const LabelGap& g : gaps_) {
            const int64_t k0 = FloorDiv(ymid - g.first, g.step);
            for (int64_t k = std::max<int64_t>(0, k0 - 1); k <= std::min(g.rows - 1, k0 + 2); ++k)
                ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
                    floor = std::max(floor, score(x0, x1, row));
                });
        }
        for (const LabelGap& g : gaps_) {
            if (g.spans == 0) continue;
            const double bar = std::max(best, floor);
            const double reach = std::sqrt(std::max(0.0, widest / bar - 1)) + 2;
            const double lo = std::max<double>(0, std::floor((ymid - reach - g.first) / g.step));
            const double hi = std::min<double>(g.rows - 1, std::ceil((ymid + reach - g.first) / g.step));
            for (int64_t k = static_cast<int64_t>(lo); k <= static_cast<int64_t>(hi); ++k) {
                const double d = static_cast<double>(g.first + k * g.step - ymid);
                if (widest / (d * d + 1) < std::max(best, floor)) continue;
                ForGapRowSpans(g, k, [&](double x0, double x1, int64_t row) {
                    const double sc = score(x0, x1, row);
                    if (sc > best) {
                        best = sc;
                        pick = {x0, x1, row};
                    }
                });
            }
        }
    }
    out.x = (pick.x0 + pick.x1) / 2;
    out.y = static_cast<double>(pick.row);
    return 1;
}

int32_t PolyMask::LabelScan(const POINT* points, const uint8_t* flags, int32_t count, _FPOINT& out)
{
    if (!EnsureCapacity(count) || !PrepareRings(points, flags, count)) return 0;
    const bool tuned = placement_ != 0 || level_ != 0;
    if (!tuned) {
        // Vertices of one row may come in any order: the rows are scanned
        // only after the last of them has toggled its edges.
        sortKeys_.clear();
        for (int32_t i = 0; i < vertexCount_; ++i) {
            const int32_t v = order_[static_cast<size_t>(i)];
            sortKeys_.push_back(static_cast<int64_t>(
                static_cast<uint64_t>(static_cast<int64_t>(points[v].y)) << 32 | static_cast<uint32_t>(v)));
        }
        std::sort(sortKeys_.begin(), sortKeys_.end());
        for (int32_t i = 0; i < vertexCount_; ++i)
            order_[static_cast<size_t>(i)] =
                static_cast<int32_t>(sortKeys_[static_cast<size_t>(i)] & 0xffffffff);
        return PlainLabelScan(points, out);
    }
    SortVertices(points, count);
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
    std::vector<POINT> swapped;
    try {
        swapped.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) swapped[static_cast<size_t>(i)] = POINT{points[i].y, points[i].x};
    const int32_t stored = placement_;
    placement_ = MirroredPlacement(stored);
    _FPOINT t = out;
    const int32_t r = LabelScan(swapped.data(), flags, count, t);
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
    SortVertices(points, count);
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
