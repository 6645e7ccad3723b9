// The slab label-point scan (PolyMask::SlabScan). Only the first slabs that
// hold a run matter, since the scan keeps 16 slots: so only the lowest
// vertex rows are looked for and only the edges starting above them are
// followed. Nor is a slab walked row by row: any row's x of an edge is the
// very double that repeated addition of dxdy gives (see SlabEdge), and
// where the left-to-right order of the edges holds, a pair's width is
// monotone over the rows, so a few rows per pair decide its best one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "engine/geo/poly_mask.h"

namespace {

constexpr int32_t kMaxSlots = 16;
// Vertex rows looked for first; most polygons fill their slots within them.
constexpr int32_t kFirstLevels = 32;
constexpr int64_t kForever = std::numeric_limits<int64_t>::max() / 4;
// Polygons at most this many rows high find their rows through a bitmap.
constexpr uint32_t kBitmapRows = 1u << 17;

// Sets step and exactRows for an edge at its current x. The doubles of
// [lo, 2 lo] are the multiples of u; while x + dxdy stays inside, it rounds
// to x + m u, m u being dxdy rounded to a multiple of u. Where x is 0 or
// tiny, or dxdy lies halfway between multiples (ties round to even, which
// depends on x), the rows go one by one.
void StartStretch(SlabEdge& e)
{
    e.step = 0;
    e.exactRows = 0;
    if (e.dxdy == 0) {
        e.exactRows = kForever;
        return;
    }
    // Rounding is symmetric: work on |x| with the increment mirrored alike.
    const double ax = std::fabs(e.x);
    const double d = e.x < 0 ? -e.dxdy : e.dxdy;
    const uint64_t biased = std::bit_cast<uint64_t>(ax) >> 52;
    if (biased <= 64 || biased >= 2046) return;
    const double lo = std::bit_cast<double>(biased << 52);
    const double u = std::bit_cast<double>((biased - 52) << 52);
    const double perU = std::bit_cast<double>((2098 - biased) << 52);  // 1 / u
    const double t = d * perU;                                         // exact: powers of two
    if (!(std::fabs(t) < 0x1p51)) return;
    const double m = (t + 0x1.8p52) - 0x1.8p52;  // nearest integer
    if (std::fabs(t - m) == 0.5) return;
    // Row i + 1 is exact while x + (i + 1) m u stays a spacing inside the
    // binade: x + dxdy then lies within half a spacing of it, inside too.
    // The room in spacings is an integer below 2^52; the quotient, one
    // less than rounded, never exceeds the exact one.
    double rows;
    if (m > 0) {
        rows = std::trunc(((2 * lo - ax) * perU - 1) / m) - 1;
    } else if (m < 0) {
        rows = std::trunc(((ax - lo) * perU - 1) / -m) - 1;
    } else {
        // Less than half a spacing: x stays, unless it sits on lo and
        // dxdy pulls it below, where the spacing halves.
        rows = d > 0 || ax > lo ? static_cast<double>(kForever) : 0;
    }
    e.exactRows = rows > 0 ? static_cast<int64_t>(rows) : 0;
    e.step = e.x < 0 ? -(m * u) : m * u;
}

// Moves an edge on to a later row, with the row walk's own doubles.
void Advance(SlabEdge& e, int64_t row)
{
    while (row - e.row > e.exactRows) {
        e.x += static_cast<double>(e.exactRows) * e.step;
        e.row += e.exactRows + 1;
        e.x += e.dxdy;
        StartStretch(e);
    }
    const int64_t k = row - e.row;
    e.x += static_cast<double>(k) * e.step;
    e.row = row;
    e.exactRows -= k;
}

bool Before(const SlabEdge& a, const SlabEdge& b) { return a.xa < b.xa || (a.xa == b.xa && a.xb < b.xb); }

}  // namespace

int32_t PolyMask::CollectLevels(const POINT* points, int32_t count, int32_t levelsWanted, bool& complete)
{
    int32_t ymin = points[0].y, ymax = ymin;
    for (int32_t i = 0; i < count; ++i) {
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    const uint32_t range = static_cast<uint32_t>(ymax) - static_cast<uint32_t>(ymin);
    if (levelsWanted <= count && range < kBitmapRows) {
        // A bit per row: the lowest rows holding vertices, in order.
        const size_t words = range / 64 + 1;
        if (rowBits_.size() < words) rowBits_.resize(words);
        uint64_t* bits = rowBits_.data();
        std::fill(bits, bits + words, 0);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t o = static_cast<uint32_t>(points[i].y) - static_cast<uint32_t>(ymin);
            bits[o / 64] |= uint64_t{1} << (o % 64);
        }
        if (levels_.size() < static_cast<size_t>(levelsWanted))
            levels_.resize(static_cast<size_t>(levelsWanted));
        int32_t* lev = levels_.data();
        int32_t n = 0;
        for (size_t w = 0; w < words && n < levelsWanted; ++w) {
            for (uint64_t b = bits[w]; b != 0 && n < levelsWanted; b &= b - 1)
                lev[n++] = static_cast<int32_t>(ymin + static_cast<int64_t>(w * 64) + std::countr_zero(b));
        }
        complete = n < levelsWanted;
        return n;
    }
    if (levels_.size() < static_cast<size_t>(count)) levels_.resize(static_cast<size_t>(count));
    int32_t* lev = levels_.data();
    for (int32_t i = 0; i < count; ++i) lev[i] = points[i].y;
    std::sort(lev, lev + count);
    complete = true;
    return static_cast<int32_t>(std::unique(lev, lev + count) - lev);
}

void PolyMask::CollectSlabEdges(const POINT* points, int32_t count, int32_t levels)
{
    // Edges whose upper vertex lies on one of the slabs' tops, grouped by
    // that level (a counting sort); horizontal edges cross no row. Their
    // slopes wait until they enter.
    if (slabEdges_.size() < static_cast<size_t>(count)) {
        slabEdges_.resize(static_cast<size_t>(count));
        entering_.resize(static_cast<size_t>(count));
    }
    levelStart_.assign(static_cast<size_t>(levels) + 1, 0);
    const int32_t* lev = levels_.data();
    const int32_t top = lev[levels - 2];
    // Most edges start below the slabs: first a branch-free pass keeps the
    // others.
    int32_t* kept = entering_.data();
    int32_t nk = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const int32_t y0 = points[i].y, y1 = points[i + 1].y;
        kept[nk] = i;
        nk += (y0 != y1) & (std::min(y0, y1) <= top);
    }
    {
        const int32_t y0 = points[count - 1].y, y1 = points[0].y;
        kept[nk] = count - 1;
        nk += (y0 != y1) & (std::min(y0, y1) <= top);
    }
    SlabEdge* edges = slabEdges_.data();
    int32_t* start = levelStart_.data();
    for (int32_t k = 0; k < nk; ++k) {
        const int32_t i = kept[k];
        const POINT& p = points[i];
        const POINT& q = points[i + 1 == count ? 0 : i + 1];
        const bool down = p.y < q.y;
        SlabEdge& e = edges[k];
        e.x = down ? p.x : q.x;
        e.lowX = down ? q.x : p.x;
        e.row = down ? p.y : q.y;
        e.bottom = down ? q.y : p.y;
        // The level holding the upper vertex: the last one not above it.
        const int32_t* at = lev;
        for (int32_t len = levels; len > 1;) {
            const int32_t half = len / 2;
            at = at[half] <= e.row ? at + half : at;
            len -= half;
        }
        e.level = static_cast<int32_t>(at - lev);
        ++start[e.level + 1];
    }
    const int32_t n = nk;
    for (int32_t i = 0; i < levels; ++i) start[i + 1] += start[i];
    int32_t* entering = entering_.data();
    for (int32_t i = 0; i < n; ++i) entering[start[edges[i].level]++] = i;
    // The fill moved each start to the next level's; move them back.
    for (int32_t i = levels; i > 0; --i) start[i] = start[i - 1];
    start[0] = 0;
}

void PolyMask::ExamineRegion(int64_t base, int64_t a, int64_t b, int64_t ymid)
{
    // Every active edge is on row `base` and exact through row b.
    SlabEdge* edges = slabEdges_.data();
    int32_t* act = active_.data();
    const int32_t m = static_cast<int32_t>(active_.size());
    const double ka = static_cast<double>(a - base);
    const double kb = static_cast<double>(b - base);
    for (int32_t i = 0; i < m; ++i) {
        SlabEdge& e = edges[act[i]];
        e.xa = e.x + ka * e.step;
        e.xb = e.x + kb * e.step;
    }
    // The previous region's order mostly holds.
    for (int32_t i = 1; i < m; ++i) {
        const int32_t v = act[i];
        int32_t j = i;
        for (; j > 0 && Before(edges[v], edges[act[j - 1]]); --j) act[j] = act[j - 1];
        act[j] = v;
    }
    // The x of two edges differ linearly over the region: ordered alike at
    // both ends, they are ordered alike on every row between, and the rows'
    // sorted crossings pair the same edges. Else the region is halved.
    for (int32_t i = 1; i < m; ++i) {
        if (edges[act[i]].xb < edges[act[i - 1]].xb) {
            const int64_t mid = a + (b - a) / 2;
            ExamineRegion(base, a, mid, ymid);
            ExamineRegion(base, mid + 1, b, ymid);
            return;
        }
    }
    // A pair's width, rounded from a linear function of the row, is
    // monotone: its widest rows lie at one end, and of those the candidate
    // is the one nearest ymid.
    const int64_t t = std::clamp(ymid, a, b);
    for (int32_t pair = 0; 2 * pair + 1 < m; ++pair) {
        const SlabEdge& l = edges[act[2 * pair]];
        const SlabEdge& r = edges[act[2 * pair + 1]];
        const auto width = [&](int64_t row) {
            const double k = static_cast<double>(row - base);
            return (r.x + k * r.step) - (l.x + k * l.step);
        };
        double w;
        int64_t row = t;
        if (r.step > l.step) {
            w = r.xb - l.xb;
            if (w < 1) continue;
            if (width(t) != w && width(b - 1) != w) {
                row = b;
            } else if (width(t) != w) {
                int64_t narrower = t;
                int64_t widest = b;
                while (widest - narrower > 1) {
                    const int64_t mid = narrower + (widest - narrower) / 2;
                    (width(mid) == w ? widest : narrower) = mid;
                }
                row = widest;
            }
        } else {
            w = r.xa - l.xa;
            if (w < 1) continue;
            if (r.step < l.step && width(t) != w && width(a + 1) != w) {
                row = a;
            } else if (r.step < l.step && width(t) != w) {
                int64_t widest = a;
                int64_t narrower = t;
                while (narrower - widest > 1) {
                    const int64_t mid = widest + (narrower - widest) / 2;
                    (width(mid) == w ? widest : narrower) = mid;
                }
                row = widest;
            }
        }
        // The row walk's choice: wider, or as wide and nearer ymid, or the
        // first met, rows downwards (on one row, pairs come left to right
        // here as there).
        const int64_t dist = std::llabs(row - ymid);
        SlabSlot& s = slot_;
        if (!s.filled || w > s.w || (w == s.w && (dist < s.dist || (dist == s.dist && row < s.row)))) {
            const double k = static_cast<double>(row - base);
            s.filled = true;
            s.w = w;
            s.dist = dist;
            s.row = row;
            s.span = {l.x + k * l.step, r.x + k * r.step, static_cast<int32_t>(row)};
        }
    }
}

int32_t PolyMask::SlabPass(const POINT* points, int32_t count, int32_t levelsWanted, _FPOINT& out)
{
    bool complete = false;
    const int32_t levels = CollectLevels(points, count, levelsWanted, complete);
    spanCount_ = 0;
    if (levels >= 2) {
        CollectSlabEdges(points, count, levels);
        active_.clear();
        SlabEdge* edges = slabEdges_.data();
        const int32_t* entering = entering_.data();
        const int32_t* start = levelStart_.data();
        for (int32_t i = 0; i + 1 < levels && spanCount_ < kMaxSlots; ++i) {
            const int64_t y0 = levels_[static_cast<size_t>(i)];
            const int64_t y1 = levels_[static_cast<size_t>(i + 1)];
            // Edges leave at their lower vertex, enter at their upper one.
            active_.erase(std::remove_if(active_.begin(), active_.end(),
                                         [&](int32_t k) { return edges[k].bottom <= y0; }),
                          active_.end());
            for (int32_t k = start[i]; k < start[i + 1]; ++k) {
                SlabEdge& e = edges[entering[k]];
                e.dxdy = (static_cast<double>(e.lowX) - e.x) / (static_cast<double>(e.bottom) - e.row);
                StartStretch(e);
                active_.push_back(entering[k]);
            }
            const int64_t ymid = (y0 + y1) / 2;
            slot_.filled = false;
            for (int64_t a = y0; a < y1;) {
                int64_t b = y1 - 1;
                for (const int32_t k : active_) b = std::min(b, edges[k].row + edges[k].exactRows);
                ExamineRegion(a, a, b, ymid);
                for (const int32_t k : active_) Advance(edges[k], b + 1);
                a = b + 1;
            }
            if (slot_.filled && !AppendSpan(slot_.span, 1000, true)) return 0;
        }
    }
    // The row walk would go on below the rows found.
    if (spanCount_ < kMaxSlots && !complete) return -1;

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

int32_t PolyMask::SlabScan(const POINT* points, int32_t count, _FPOINT& out)
{
    if (count <= 2) return 0;
    if (ConvexMeanPoint(points, count, out)) return 1;
    try {
        active_.reserve(static_cast<size_t>(count));
        const int32_t found = SlabPass(points, count, kFirstLevels, out);
        return found >= 0 ? found : SlabPass(points, count, count + 1, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
