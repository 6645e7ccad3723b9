// The slab label-point scan (PolyMask::SlabScan). Only the first slabs that
// hold a run matter, since the scan keeps 16 slots: so only the lowest
// vertex rows are looked for and only the edges starting above them are
// followed, and on a grid of finite scales the x of a vertex is converted
// only for those edges. Nor is a slab walked row by row: any row's x of an
// edge is the very double that repeated addition of dxdy gives (see
// SlabEdge), and where the left-to-right order of the edges holds, a pair's
// width is monotone over the rows, so a few rows per pair decide its best
// one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/geo/poly_mask.h"

namespace {

constexpr int32_t kMaxSlots = 16;
// Vertex rows looked for first; most polygons fill their slots within them.
constexpr int32_t kFirstLevels = 24;
// Levels up to this many are searched without branches (a power of two).
constexpr int32_t kLevelSearch = 32;
constexpr int64_t kForever = std::numeric_limits<int64_t>::max() / 4;
// Polygons at most this many rows high find their rows through a bitmap.
constexpr uint32_t kBitmapRows = 1u << 17;
// Rows kept past the last vertex for the edge filter's whole vector steps.
constexpr int32_t kRowPadding = 4;

// Starts a stretch of an edge at row `row`, where x is its double. The
// doubles of [lo, 2 lo] are the multiples of u; x + dxdy rounds to x + m u,
// m u being dxdy rounded to a multiple of u, while x + m u stays a spacing
// inside (x + dxdy then lies within half a spacing of it, inside too): the
// limit. Where x is 0 or tiny, or dxdy lies halfway between multiples
// (ties round to even, which depends on x), the rows go one by one.
// Inlined where edges enter, so that the fields it sets stay in registers.
[[gnu::always_inline]] inline void StartStretch(SlabEdge& e, int64_t row)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    e.step = 0;
    e.lower = -kInf;
    e.upper = kInf;
    e.end = kForever;
    if (e.dxdy == 0) return;
    // Rounding is symmetric: work on |x| with the increment mirrored alike.
    const double ax = std::fabs(e.x);
    const double d = e.x < 0 ? -e.dxdy : e.dxdy;
    const uint64_t biased = std::bit_cast<uint64_t>(ax) >> 52;
    e.end = row;
    if (biased <= 64 || biased >= 2046) return;
    const double lo = std::bit_cast<double>(biased << 52);
    const double u = std::bit_cast<double>((biased - 52) << 52);
    const double perU = std::bit_cast<double>((2098 - biased) << 52);  // 1 / u
    const double t = d * perU;                                         // exact: powers of two
    if (!(std::fabs(t) < 0x1p51)) return;
    const double m = (t + 0x1.8p52) - 0x1.8p52;  // nearest integer
    if (std::fabs(t - m) == 0.5) return;
    if (m == 0) {
        // Less than half a spacing: x stays, unless it sits on lo and
        // dxdy pulls it below, where the spacing halves.
        if (d > 0 || ax > lo) e.end = kForever;
        return;
    }
    e.end = kForever;
    e.step = m * std::copysign(u, e.x);
    // |x| grows up to a spacing below 2 lo, or shrinks down to a spacing
    // above lo (both sums exact); the bound lies on the side x moves to.
    // Without branches: the directions come in no pattern.
    const double bound = std::copysign(lo + u + static_cast<double>(m > 0) * (lo - 2 * u), e.x);
    const uint64_t rising = uint64_t{0} - static_cast<uint64_t>(e.step > 0);
    const uint64_t b = std::bit_cast<uint64_t>(bound);
    e.upper = std::bit_cast<double>((b & rising) | (std::bit_cast<uint64_t>(kInf) & ~rising));
    e.lower = std::bit_cast<double>((b & ~rising) | (std::bit_cast<uint64_t>(-kInf) & rising));
}

// Whether x, a multiple of the stretch's spacing reached by its step, has
// left the stretch. A sum past a bound rounds to a double past it too.
bool Beyond(const SlabEdge& e, double x) { return (x < e.lower) | (x > e.upper); }

// The last row of a stretch, from row `row` where its double is e.x: the
// quotient of exact multiples of the spacing, rounded at most up across
// an integer.
int64_t StretchEnd(const SlabEdge& e, int64_t row)
{
    const double bound = e.step > 0 ? e.upper : e.lower;
    double k = std::floor((bound - e.x) / e.step);
    if (k > 0 && Beyond(e, e.x + k * e.step)) k -= 1;
    return row + (k > 0 ? static_cast<int64_t>(k) : 0);
}

bool Before(const SlabEdge& a, const SlabEdge& b) { return (a.xa < b.xa) | ((a.xa == b.xa) & (a.xb < b.xb)); }

// Puts the edges in the order of their x on the region's first row, then
// on its last. The x of two edges differ linearly over the region: ordered
// alike at both ends, they are ordered alike on every row between, and the
// rows' sorted crossings pair the same edges. False when the order differs
// at the last row, so that the region must be halved.
bool SortAlike(const SlabEdge* edges, int32_t* order, int32_t m)
{
    for (int32_t i = 1; i < m; ++i) {
        const int32_t v = order[i];
        int32_t j = i;
        for (; j > 0 && Before(edges[v], edges[order[j - 1]]); --j) order[j] = order[j - 1];
        order[j] = v;
    }
    for (int32_t i = 1; i < m; ++i) {
        if (edges[order[i]].xb < edges[order[i - 1]].xb) return false;
    }
    return true;
}

// The edges' x on a region's first and last rows, edge after edge in the
// active order: whether both keep that order, and whether a pair is at
// least a unit wide at either end. Both rows at once where vectors serve.
class RegionEnds {
public:
#if defined(__SSE2__)
    using Ends = __m128d;
    Ends Add(double xa, double xb)
    {
        const __m128d at = _mm_set_pd(xb, xa);
        disorder_ = _mm_or_pd(disorder_, _mm_cmplt_pd(at, last_));
        last_ = at;
        return at;
    }
    void Pair(Ends l, Ends r) { wide_ = _mm_or_pd(wide_, _mm_cmpge_pd(_mm_sub_pd(r, l), _mm_set1_pd(1))); }
    bool Ordered() const { return _mm_movemask_pd(disorder_) == 0; }
    bool Wide() const { return _mm_movemask_pd(wide_) != 0; }

private:
    __m128d last_ = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    __m128d disorder_ = _mm_setzero_pd();
    __m128d wide_ = _mm_setzero_pd();
#else
    struct Ends {
        double a, b;
    };
    Ends Add(double xa, double xb)
    {
        ordered_ &= !(xa < last_.a) & !(xb < last_.b);
        last_ = {xa, xb};
        return last_;
    }
    void Pair(Ends l, Ends r) { wide_ |= (r.a - l.a >= 1) | (r.b - l.b >= 1); }
    bool Ordered() const { return ordered_; }
    bool Wide() const { return wide_; }

private:
    Ends last_ = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool ordered_ = true;
    bool wide_ = false;
#endif
};

// Set bits of a word, without a call (the build assumes no popcnt).
int32_t BitCount(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int32_t>((v * 0x0101010101010101u) >> 56);
}

// The index of a row among the sorted levels: the last level not above
// it. Up to kLevelSearch levels are padded to that many with INT32_MAX.
int32_t LevelOf(const int32_t* lev, int32_t levels, int32_t row)
{
    int32_t at = 0;
    if (levels <= kLevelSearch) {
        // Without branches: the rows of a polygon's edges come in no order.
        for (int32_t half = kLevelSearch / 2; half > 0; half /= 2)
            at += half & -static_cast<int32_t>(lev[at + half] <= row);
    } else {
        for (int32_t len = levels; len > 1;) {
            const int32_t half = len / 2;
            at += half & -static_cast<int32_t>(lev[at + half] <= row);
            len -= half;
        }
    }
    return at;
}

}  // namespace

void PolyMask::SlabRowsOfGrid(const POINT* grid, int32_t count)
{
    int32_t* ys = slabYs_.data();
    int32_t ymin = grid[0].y, ymax = ymin;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = grid[i].y;
        ys[i] = y;
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    std::fill(ys + count, ys + count + kRowPadding, ys[0]);
    const uint32_t range = static_cast<uint32_t>(ymax) - static_cast<uint32_t>(ymin);
    rowWords_ = 0;
    if (range >= kBitmapRows) return;
    const int32_t words = static_cast<int32_t>(range / 64 + 1);
    if (rowBits_.size() < static_cast<size_t>(words)) rowBits_.resize(static_cast<size_t>(words));
    uint64_t* bits = rowBits_.data();
    std::fill(bits, bits + words, 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t o = static_cast<uint32_t>(ys[i]) - static_cast<uint32_t>(ymin);
        bits[o / 64] |= uint64_t{1} << (o % 64);
    }
    rowBase_ = ymin;
    rowWords_ = words;
}

int32_t PolyMask::CollectLevels(int32_t count, int32_t levelsWanted, bool& complete)
{
    // Room for the padding of LevelOf, and for one level more than wanted.
    const size_t room = static_cast<size_t>(std::max(std::min(levelsWanted, count), kLevelSearch)) + 1;
    if (levels_.size() < room) levels_.resize(room);
    int32_t* lev = levels_.data();
    if (rowWords_ > 0) {
        // A bit per row: the lowest rows holding vertices, in order.
        const uint64_t* bits = rowBits_.data();
        int32_t n = 0;
        if (rowRank_.size() < static_cast<size_t>(rowWords_)) rowRank_.resize(static_cast<size_t>(rowWords_));
        int32_t* rank = rowRank_.data();
        for (int32_t w = 0; w < rowWords_ && n < levelsWanted; ++w) {
            rank[w] = n;
            // Most words hold no vertex row or one: the first without a
            // branch, written in any case and counted only when there.
            uint64_t b = bits[w];
            const int32_t row = static_cast<int32_t>(rowBase_ + int64_t{64} * w);
            lev[n] = row + std::countr_zero(b | uint64_t{1} << 63);
            n += b != 0;
            for (b &= b - 1; b != 0 && n < levelsWanted; b &= b - 1) lev[n++] = row + std::countr_zero(b);
        }
        complete = n < levelsWanted;
        return n;
    }
    if (levels_.size() < static_cast<size_t>(count)) levels_.resize(static_cast<size_t>(count));
    lev = levels_.data();
    std::copy(slabYs_.data(), slabYs_.data() + count, lev);
    std::sort(lev, lev + count);
    complete = true;
    return static_cast<int32_t>(std::unique(lev, lev + count) - lev);
}

template <typename XOf>
void PolyMask::CollectSlabEdges(int32_t count, int32_t levels, XOf&& xOf)
{
    // Edges whose upper vertex lies on one of the slabs' tops, grouped by
    // that level (a counting sort); horizontal edges cross no row. Their
    // slopes wait until they enter.
    levelStart_.assign(static_cast<size_t>(levels) + 1, 0);
    int32_t* lev = levels_.data();
    std::fill(lev + levels, lev + std::max(levels, kLevelSearch), std::numeric_limits<int32_t>::max());
    const int32_t top = lev[levels - 2];
    const int32_t* ys = slabYs_.data();  // ys[count] is ys[0], and so is the padding
    // Most edges start below the slabs: a vector pass keeps the others.
    int32_t* kept = entering_.data();
    int32_t nk = 0;
#if defined(__SSE2__)
    // top is below the last level, so top + 1 stays an int32.
    const __m128i limit = _mm_set1_epi32(top + 1);
    for (int32_t i = 0; i < count; i += 4) {
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + i));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + i + 1));
        const __m128i high = _mm_or_si128(_mm_cmpgt_epi32(limit, y0), _mm_cmpgt_epi32(limit, y1));
        const __m128i keep = _mm_andnot_si128(_mm_cmpeq_epi32(y0, y1), high);
        // Edges past the last one join equal rows and are never kept.
        for (uint32_t mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(keep))); mask != 0;
             mask &= mask - 1)
            kept[nk++] = i + std::countr_zero(mask);
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y0 = ys[i], y1 = ys[i + 1];
        kept[nk] = i;
        nk += (y0 != y1) & (std::min(y0, y1) <= top);
    }
#endif
    SlabEdge* edges = slabEdges_.data();
    int32_t* start = levelStart_.data();
    const uint64_t* bits = rowBits_.data();
    const int32_t* rank = rowRank_.data();
    for (int32_t k = 0; k < nk; ++k) {
        const int32_t i = kept[k];
        const int32_t j = i + 1 == count ? 0 : i + 1;
        const int32_t yi = ys[i], yj = ys[i + 1];
        // Which end is the upper one depends on the ring's direction there:
        // chosen without branches.
        const int32_t down = -static_cast<int32_t>(yi < yj);
        SlabEdge& e = edges[k];
        e.top = std::min(yi, yj);
        e.bottom = std::max(yi, yj);
        e.x = xOf((i & down) | (j & ~down));
        e.lowX = xOf((j & down) | (i & ~down));
        if (rowWords_ > 0) {
            // The levels below its row, counted in the bitmap.
            const uint32_t o = static_cast<uint32_t>(e.top) - static_cast<uint32_t>(rowBase_);
            e.level = rank[o / 64] + BitCount(bits[o / 64] & ((uint64_t{1} << (o % 64)) - 1));
        } else {
            e.level = LevelOf(lev, levels, e.top);
        }
        ++start[e.level + 1];
    }
    for (int32_t i = 0; i < levels; ++i) start[i + 1] += start[i];
    int32_t* entering = entering_.data();
    for (int32_t k = 0; k < nk; ++k) entering[start[edges[k].level]++] = k;
    // The fill moved each start to the next level's; move them back.
    for (int32_t i = levels; i > 0; --i) start[i] = start[i - 1];
    start[0] = 0;
}

template <typename EdgeAt>
void PolyMask::ExaminePairs(EdgeAt&& edgeAt, int32_t m, int64_t a, int64_t b, int64_t ymid)
{
    // A pair's width, rounded from a linear function of the row, is
    // monotone: its widest rows lie at one end, and of those the candidate
    // is the one nearest ymid. A pair narrower than the slot's cannot
    // replace it on any row.
    SlabSlot& s = slot_;
    if (!slotWanted_) {
        // Whether a pair is at least a unit wide on some row: at one end.
        bool any = false;
        for (int32_t pair = 0; 2 * pair + 1 < m; ++pair) {
            const SlabEdge& l = edgeAt(2 * pair);
            const SlabEdge& r = edgeAt(2 * pair + 1);
            any |= (r.xa - l.xa >= 1) | (r.xb - l.xb >= 1);
        }
        s.filled |= any;
        return;
    }
    const int64_t t = std::clamp(ymid, a, b);
    for (int32_t pair = 0; 2 * pair + 1 < m; ++pair) {
        const SlabEdge& l = edgeAt(2 * pair);
        const SlabEdge& r = edgeAt(2 * pair + 1);
        const bool widening = r.step > l.step;
        const double w = widening ? r.xb - l.xb : r.xa - l.xa;
        if (w < 1 || (s.filled && w < s.w)) continue;
        const auto width = [&](int64_t row) {
            const double k = static_cast<double>(row - a);
            return (r.xa + k * r.step) - (l.xa + k * l.step);
        };
        // The widest row next to the narrower one, between them.
        const auto widestNext = [&](int64_t narrower, int64_t widest) {
            while (std::abs(widest - narrower) > 1) {
                const int64_t lo = std::min(narrower, widest);
                const int64_t mid = lo + (std::max(narrower, widest) - lo) / 2;
                (width(mid) == w ? widest : narrower) = mid;
            }
            return widest;
        };
        int64_t row = t;
        if (widening) {
            if (width(t) != w && width(b - 1) != w)
                row = b;
            else if (width(t) != w)
                row = widestNext(t, b);
        } else if (r.step < l.step && width(t) != w) {
            row = width(a + 1) != w ? a : widestNext(t, a);
        }
        // The row walk's choice: wider, or as wide and nearer ymid, or the
        // first met, rows downwards (on one row, pairs come left to right
        // here as there).
        const int64_t dist = std::llabs(row - ymid);
        if (!s.filled || w > s.w || dist < s.dist || (dist == s.dist && row < s.row)) {
            const double k = static_cast<double>(row - a);
            s.filled = true;
            s.w = w;
            s.dist = dist;
            s.row = row;
            s.span = {l.xa + k * l.step, r.xa + k * r.step, static_cast<int32_t>(row)};
        }
    }
}

void PolyMask::ExamineRegion(int64_t a, int64_t b, int64_t ymid, bool ordered)
{
    // Every active edge is on row a, xa and xb on rows a and b, exact
    // throughout. The previous region's order mostly holds.
    const SlabEdge* edges = slabEdges_.data();
    int32_t* act = active_.data();
    const int32_t m = activeCount_;
    if (!ordered && !SortAlike(edges, act, m)) {
        const int64_t mid = a + (b - a) / 2;
        ExamineSplit(a, a, mid, ymid);
        ExamineSplit(a, mid + 1, b, ymid);
        // The halves left their own rows in xa and xb.
        const double kb = static_cast<double>(b - a);
        for (int32_t k = 0; k < m; ++k) {
            SlabEdge& e = slabEdges_[static_cast<size_t>(act[k])];
            e.xa = e.x;
            e.xb = e.x + kb * e.step;
        }
        return;
    }
    ExaminePairs([edges, act](int32_t i) -> const SlabEdge& { return edges[act[i]]; }, m, a, b, ymid);
}

void PolyMask::ExamineSplit(int64_t base, int64_t a, int64_t b, int64_t ymid)
{
    // As ExamineRegion on part of it, the edges taken in an order of their
    // own: every active edge is on row `base`.
    SlabEdge* edges = slabEdges_.data();
    const int32_t* act = active_.data();
    int32_t* order = splitOrder_.data();
    const int32_t m = activeCount_;
    const double ka = static_cast<double>(a - base);
    const double kb = static_cast<double>(b - base);
    for (int32_t i = 0; i < m; ++i) {
        SlabEdge& e = edges[act[i]];
        e.xa = e.x + ka * e.step;
        e.xb = e.x + kb * e.step;
        order[i] = act[i];
    }
    if (!SortAlike(edges, order, m)) {
        const int64_t mid = a + (b - a) / 2;
        ExamineSplit(base, a, mid, ymid);
        ExamineSplit(base, mid + 1, b, ymid);
        return;
    }
    ExaminePairs([edges, order](int32_t i) -> const SlabEdge& { return edges[order[i]]; }, m, a, b, ymid);
}

template <typename XOf>
int32_t PolyMask::SlabPass(int32_t count, int32_t levelsWanted, bool allSlots, XOf&& xOf, _FPOINT& out)
{
    bool complete = false;
    const int32_t levels = CollectLevels(count, levelsWanted, complete);
    ScanSpan picked[kMaxSlots];
    int32_t n = 0;
    if (levels >= 2) {
        CollectSlabEdges(count, levels, xOf);
        SlabEdge* edges = slabEdges_.data();
        const int32_t* entering = entering_.data();
        const int32_t* start = levelStart_.data();
        const int32_t* lev = levels_.data();
        int32_t* act = active_.data();
        int32_t m = 0;
        int64_t firstEnd = kForever;
        for (int32_t i = 0; i + 1 < levels && n < kMaxSlots; ++i) {
            const int32_t y0 = lev[i];
            const int32_t y1 = lev[i + 1];
            // Edges enter at their upper vertex (and left at their lower
            // one with the previous slab); the order of the others holds.
            for (int32_t k = start[i]; k < start[i + 1]; ++k) {
                SlabEdge& e = edges[entering[k]];
                e.dxdy = (static_cast<double>(e.lowX) - e.x) / (static_cast<double>(e.bottom) - e.top);
                StartStretch(e, y0);
                firstEnd = std::min(firstEnd, e.end);
                // In place among the others (all on row y0), by x and then
                // by step, as the region will most likely order them.
                int32_t j = m++;
                for (; j > 0; --j) {
                    const SlabEdge& p = edges[act[j - 1]];
                    if (!(p.x > e.x || (p.x == e.x && p.step > e.step))) break;
                    act[j] = act[j - 1];
                }
                act[j] = entering[k];
            }
            activeCount_ = m;
            const int64_t ymid = (int64_t{y0} + y1) / 2;
            slot_.filled = false;
            // Of a full list only the middle slots are searched, unless
            // they are all narrow: the others need only be counted.
            slotWanted_ = allSlots || (n >= 3 * kMaxSlots / 8 && n < 5 * kMaxSlots / 8);
            for (int64_t a = y0;;) {
                // The region: rows a to b, b before any stretch ends.
                int64_t b = std::min<int64_t>(y1 - 1, firstEnd);
                double kb = static_cast<double>(b - a);
                bool leaves = false;
                // Whether a pair is at least a unit wide at an end of the
                // region is all a slab whose slot is not searched asks of
                // an ordered one (as ExaminePairs would find it).
                RegionEnds ends;
                // The edges two at a time, as they pair.
                const auto pairs = [&](auto&& each) {
                    int32_t k = 0;
                    for (; k + 1 < m; k += 2) {
                        const RegionEnds::Ends l = each(edges[act[k]]);
                        ends.Pair(l, each(edges[act[k + 1]]));
                    }
                    if (k < m) each(edges[act[k]]);
                };
                const auto last = [&](SlabEdge& e) {
                    e.xb = e.x + kb * e.step;
                    return ends.Add(e.xa, e.xb);
                };
                pairs([&](SlabEdge& e) {
                    e.xa = e.x;
                    leaves |= Beyond(e, e.x + kb * e.step);
                    return last(e);
                });
                if (leaves) {
                    for (int32_t k = 0; k < m; ++k) {
                        const SlabEdge& e = edges[act[k]];
                        if (Beyond(e, e.xb)) {
                            edges[act[k]].end = StretchEnd(e, a);
                            b = std::min(b, e.end);
                        }
                    }
                    kb = static_cast<double>(b - a);
                    ends = RegionEnds();
                    pairs(last);
                }
                const bool ordered = ends.Ordered();
                if (!slotWanted_ && ordered)
                    slot_.filled |= ends.Wide();
                else if (slotWanted_ || !slot_.filled)
                    ExamineRegion(a, b, ymid, ordered);
                // On to row b + 1; a stretch that ends at b goes on with
                // the row walk's own addition there. After the slab's last
                // row the edges that end on the next one leave.
                a = b + 1;
                const int64_t leaveAt = a >= y1 ? y1 : std::numeric_limits<int64_t>::min();
                firstEnd = kForever;
                int32_t kept = 0;
                for (int32_t k = 0; k < m; ++k) {
                    const int32_t v = act[k];
                    SlabEdge& e = edges[v];
                    const double next = e.xb + e.step;
                    if (e.end > b && !Beyond(e, next)) {
                        e.x = next;
                    } else {
                        e.x = e.xb + e.dxdy;
                        StartStretch(e, a);
                    }
                    // Without a branch: edges leave in no pattern. (The
                    // end of one that leaves may only cut the next region
                    // short.)
                    act[kept] = v;
                    kept += e.bottom > leaveAt;
                    firstEnd = std::min(firstEnd, e.end);
                }
                m = kept;
                activeCount_ = m;
                if (a >= y1) break;
            }
            if (slot_.filled) picked[n++] = slot_.span;
        }
    }
    // The row walk would go on below the rows found.
    if (n < kMaxSlots && !complete) return -1;

    if (n == 0) return 0;
    // A shorter list has other middle slots.
    if (!allSlots && n < kMaxSlots) return -2;
    const ScanSpan* s = picked;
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
    if (bestW < 3) {
        if (!allSlots) return -2;
        best = search(0, n).first;
    }
    out.x = (s[best].x0 + s[best].x1) / 2;
    out.y = s[best].row;
    return 1;
}

template <typename XOf>
int32_t PolyMask::SlabPasses(int32_t count, XOf&& xOf, _FPOINT& out)
{
    // First the lowest rows and the middle slots, then as many rows and
    // slots as the choice needs.
    int32_t found = SlabPass(count, kFirstLevels, false, xOf, out);
    if (found == -1) found = SlabPass(count, count + 1, false, xOf, out);
    if (found == -2) found = SlabPass(count, count + 1, true, xOf, out);
    return found;
}

int32_t PolyMask::SlabScan(const _FPOINT* points, int32_t count, const GridFrame& f, _FPOINT& out)
{
    try {
        const size_t n = static_cast<size_t>(count);
        if (slabYs_.size() < n + kRowPadding) slabYs_.resize(n + kRowPadding);
        if (slabEdges_.size() < n) {
            slabEdges_.resize(n);
            entering_.resize(n);
            active_.resize(n);
            splitOrder_.resize(n);
        }
        if (count > kConvexMeanMaxPoints && f.finite && f.r < kBitmapRows) {
            // No convex shortcut to try on the grid: the rows straight from
            // the points, x only for the edges followed.
            const uint32_t r = static_cast<uint32_t>(f.r);
            const int32_t words = static_cast<int32_t>(r / 64 + 1);
            if (rowBits_.size() < static_cast<size_t>(words)) rowBits_.resize(static_cast<size_t>(words));
            uint64_t* bits = rowBits_.data();
            std::fill(bits, bits + words, 0);
            int32_t* ys = slabYs_.data();
            const double ymin = f.ymin, sy = f.sy;
            // Every row lies in 0..r (see FindOnGrids); the bound only
            // keeps the store inside the bitmap.
            const auto mark = [bits, r](uint32_t y) {
                const uint32_t o = std::min(y, r);
                bits[o / 64] |= uint64_t{1} << (o % 64);
            };
            int32_t i = 0;
#if defined(__SSE2__)
            // Four rows at a time, with the very operations of ToGrid; the
            // marks read them back as stored.
            const __m128d offset = _mm_set1_pd(ymin), scale = _mm_set1_pd(sy), half = _mm_set1_pd(0.5);
            const auto rows = [&](int32_t at) {
                const __m128d y = _mm_loadh_pd(_mm_load_sd(&points[at].y), &points[at + 1].y);
                return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(y, offset), scale), half));
            };
            for (; i + 3 < count; i += 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + i),
                                 _mm_unpacklo_epi64(rows(i), rows(i + 2)));
                for (int32_t k = 0; k < 4; ++k) mark(static_cast<uint32_t>(ys[i + k]));
            }
#endif
            for (; i < count; ++i) {
                ys[i] = static_cast<int32_t>((points[i].y - ymin) * sy + 0.5);
                mark(static_cast<uint32_t>(ys[i]));
            }
            std::fill(ys + count, ys + count + kRowPadding, ys[0]);
            rowBase_ = 0;
            rowWords_ = words;
            const double xmin = f.xmin, sx = f.sx;
            const auto xOf = [points, xmin, sx](int32_t i) {
                return static_cast<int32_t>((points[i].x - xmin) * sx + 0.5);
            };
            return SlabPasses(count, xOf, out);
        }
        const POINT* grid = ToGrid(points, count, f);
        if (!grid) return -1;
        if (ConvexMeanPoint(grid, count, out)) return 1;
        SlabRowsOfGrid(grid, count);
        const auto xOf = [grid](int32_t i) { return grid[i].x; };
        return SlabPasses(count, xOf, out);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
