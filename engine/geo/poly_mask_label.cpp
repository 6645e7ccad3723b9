#include "engine/geo/poly_mask_label.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int64_t kSpanLimit = 10000;
constexpr int64_t kNoRow = std::numeric_limits<int64_t>::max();
// Rows near the top and bottom whose edges are gathered at once.
constexpr int64_t kEndBand = 64;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// The examined rows between two vertex rows: all of a short run, every
// even row of a longer one, every (e / 10)-th of a long one (e rows
// between them).
// Inline: a call in the level pass would keep its every value in memory.
[[gnu::always_inline]] inline void RowsOfRun(int64_t y0, int64_t y1, int64_t& first, int64_t& step,
                                             int64_t& rows)
{
    const int64_t e = y1 - y0 - 1;
    step = e > 100 ? e / 10 : (e > 10 ? 2 : 1);
    if (step == 1) {
        first = y0;
        rows = y1 - y0;
        return;
    }
    // The multiples of the step from y0 to y1 - 1; on rows of the grid's
    // usual range two 32-bit divisions, which take a fraction of the time
    // of 64-bit ones.
    int64_t q0, q1;
    if (y0 >= 0 && y1 <= std::numeric_limits<int32_t>::max()) {
        const uint32_t s = static_cast<uint32_t>(step);
        q0 = (static_cast<uint32_t>(y0) + s - 1) / s;
        q1 = (static_cast<uint32_t>(y1) - 1) / s;
    } else {
        q0 = -FloorDiv(-y0, step);
        q1 = FloorDiv(y1 - 1, step);
    }
    first = q0 * step;
    rows = q1 - q0 + 1;
}

// The crossings of a row, ascending. A row has few: each new one sinks
// by exchanges of a minimum and a maximum, which take no branch on the
// values (rows come in no order a predictor could learn).
void SortCrossings(double* x, size_t n)
{
    if (n > 16) {
        std::sort(x, x + n);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = i; j > 0; --j) {
            const double a = x[j - 1], b = x[j];
            x[j - 1] = std::min(a, b);
            x[j] = std::max(a, b);
        }
    }
}

template <typename T>
void Grow(std::vector<T>& v, size_t n)
{
    if (v.size() < n) v.resize(n);
}

#if defined(__SSE2__)
// The rows of points k .. k + 3.
inline __m128i RowsOf4(const POINT* p)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 3, 1)),
                              _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 3, 1)));
}

// a where the mask is set, else b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The rows of the edges from points p .. p + 3 to their successors (a
// horizontal one's top never a row), and the rows they cross added to the
// two 64-bit lanes of sum; returns the rows of p .. p + 3.
inline __m128i EdgeRows4(const POINT* p, int32_t* top, int32_t* bottom, __m128i& sum)
{
    const __m128i y = RowsOf4(p), ys = RowsOf4(p + 1);
    const __m128i down = _mm_cmpgt_epi32(y, ys), zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top),
                     Select(_mm_cmpeq_epi32(y, ys), _mm_set1_epi32(std::numeric_limits<int32_t>::max()),
                            Select(down, ys, y)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom), Select(down, y, ys));
    const __m128i d = _mm_sub_epi32(ys, y), sign = _mm_srai_epi32(d, 31);
    const __m128i a = _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
    sum = _mm_add_epi64(sum, _mm_add_epi64(_mm_unpacklo_epi32(a, zero), _mm_unpackhi_epi32(a, zero)));
    return y;
}

inline int64_t LaneSum(__m128i sum)
{
    int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
    return lanes[0] + lanes[1];
}
#endif

// Rows of a ring's vertices span less than 2^31: their differences fit.
constexpr int64_t kNarrowBox = int64_t{1} << 31;

}  // namespace

bool PolyLabelSweep::Prepare(const POINT* points, const uint8_t* flags, int32_t count)
{
    const size_t n = static_cast<size_t>(count);
    Grow(keys_, n);
    Grow(keysTmp_, n);
    Grow(edges_, n);
    Grow(place_, n);
    Grow(stretch_, n);
    Grow(active_, n + 2);
    // Room for a pair read past the end of the list.
    Grow(slotX_, n + 4);
    Grow(slotD_, n + 4);
    Grow(slotTop_, n + 4);
    Grow(top_, n);
    Grow(bottom_, n);
    Grow(delta_, n);
    points_ = points;
    flags_ = flags;
    count_ = count;
    ringed_ = flags != nullptr;
    int32_t* top = top_.data();
    int32_t* bottom = bottom_.data();
    constexpr int32_t kNever = std::numeric_limits<int32_t>::max();
    int64_t extent = 0;
    // The rows of edge k (from k to its successor; a horizontal one is
    // never on a row).
    auto vertex = [&](int32_t k, int32_t succ) {
        const int32_t y = points[k].y, ys = points[succ].y;
        top[k] = y != ys ? std::min(y, ys) : kNever;
        bottom[k] = std::max(y, ys);
        extent += std::abs(static_cast<int64_t>(ys) - y);
    };
    int32_t nv = 0;
    if (!flags) {
        vertex(0, 1);
        int32_t k = 1;
#if defined(__SSE2__)
        // Four edges at a time: their rows, and the rows they cross added
        // up in 64-bit lanes.
        if (ymax_ - ymin_ < kNarrowBox) {
            __m128i sum = _mm_setzero_si128();
            for (; k + 5 <= count; k += 4) EdgeRows4(points + k, top + k, bottom + k, sum);
            extent += LaneSum(sum);
        }
#endif
        for (; k + 1 < count; ++k) vertex(k, k + 1);
        vertex(count - 1, 0);
        nv = count;
    } else {
        Grow(prev_, n);
        Grow(next_, n);
        int64_t ymin = std::numeric_limits<int64_t>::max(), ymax = std::numeric_limits<int64_t>::min();
        int32_t separators = 0;
        rings_.clear();
        [[maybe_unused]] const bool narrow = ymax_ - ymin_ < kNarrowBox;
        for (int32_t i = 0; i < count;) {
            if (flags[i] == 1) {
                prev_[static_cast<size_t>(i)] = -1;
                top[i] = kNever;
                ++separators;
                ++i;
                continue;
            }
            const int32_t first = i;
            const void* end = std::memchr(flags + i, 1, static_cast<size_t>(count - i));
            i = end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - flags) : count;
            const int32_t last = i - 1;
            // Separators may lie outside the rows of the vertices.
            if (last - first < 2) {
                int32_t lo = points[first].y, hi = lo;
                for (int32_t k = first; k <= last; ++k) {
                    lo = std::min(lo, points[k].y);
                    hi = std::max(hi, points[k].y);
                    prev_[static_cast<size_t>(k)] = -1;
                    top[k] = kNever;
                }
                ymin = std::min<int64_t>(ymin, lo);
                ymax = std::max<int64_t>(ymax, hi);
                rings_.push_back({first, last, lo, hi});
                continue;
            }
            int32_t* prev = prev_.data();
            int32_t* next = next_.data();
            int32_t lo = std::min(points[last].y, points[first].y),
                    hi = std::max(points[last].y, points[first].y);
            vertex(first, first + 1);
            prev[first] = last;
            next[first] = first + 1;
            int32_t k = first + 1;
#if defined(__SSE2__)
            // Four edges at a time, as for a ring without flags, with the
            // ring's range of rows in the lanes.
            if (narrow) {
                const __m128i four = _mm_set1_epi32(4), two = _mm_set1_epi32(2);
                __m128i low = _mm_set1_epi32(lo), high = _mm_set1_epi32(hi), sum = _mm_setzero_si128();
                __m128i before = _mm_setr_epi32(k - 1, k, k + 1, k + 2);
                for (; k + 4 <= last; k += 4) {
                    const __m128i y = EdgeRows4(points + k, top + k, bottom + k, sum);
                    low = Select(_mm_cmpgt_epi32(low, y), y, low);
                    high = Select(_mm_cmpgt_epi32(y, high), y, high);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + k), before);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(next + k), _mm_add_epi32(before, two));
                    before = _mm_add_epi32(before, four);
                }
                extent += LaneSum(sum);
                int32_t l[4], h[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(l), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(h), high);
                lo = std::min({l[0], l[1], l[2], l[3]});
                hi = std::max({h[0], h[1], h[2], h[3]});
            }
#endif
            for (; k < last; ++k) {
                lo = std::min(lo, points[k].y);
                hi = std::max(hi, points[k].y);
                vertex(k, k + 1);
                prev[k] = k - 1;
                next[k] = k + 1;
            }
            vertex(last, first);
            prev[last] = last - 1;
            next[last] = first;
            ymin = std::min<int64_t>(ymin, lo);
            ymax = std::max<int64_t>(ymax, hi);
            rings_.push_back({first, last, lo, hi});
        }
        nv = count - separators;
        ymin_ = ymin;
        ymax_ = ymax;
    }
    vertices_ = nv;
    extent_ = extent;
    return nv > 0;
}

inline void PolyLabelSweep::Enter(int32_t k)
{
    // Edge k joins k and its successor; it enters the table at its upper
    // end, with the slope taken from there.
    // The slope is the same number from either end (both differences are
    // exact and change sign together), so it waits on no choice of end;
    // the ends are picked field by field, without a branch.
    const POINT a = points_[k], b = points_[Next(k)];
    const bool down = a.y < b.y;
    Edge& e = edges_[static_cast<size_t>(k)];
    e.d = (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
    e.x = down ? a.x : b.x;
    e.top = std::min(a.y, b.y);
    e.bottom = std::max(a.y, b.y);
}

void PolyLabelSweep::BuildKeys()
{
    // The sort key of each vertex (row offset above, entry below) and the
    // edges that start minus those that end there.
    const POINT* points = points_;
    const uint8_t* flags = flags_;
    uint64_t* keys = keys_.data();
    int8_t* delta = delta_.data();
    const int64_t ymin = ymin_;
    auto change = [](int32_t yp, int32_t y, int32_t ys) {
        return static_cast<int8_t>((yp > y) + (ys > y) - (yp < y) - (ys < y));
    };
    const int32_t n = count_;
    if (!flags) {
        auto key = [&](int32_t k) {
            keys[k] = static_cast<uint64_t>(points[k].y - ymin) << 32 | static_cast<uint32_t>(k);
        };
        key(0);
        delta[0] = change(points[n - 1].y, points[0].y, points[1].y);
        int32_t k = 1;
#if defined(__SSE2__)
        // Four vertices at a time: keys from the rows' offsets beside the
        // entries, changes from the comparisons' masks (-1 for true).
        if (ymax_ - ymin_ < kNarrowBox && ymin >= std::numeric_limits<int32_t>::min()) {
            const __m128i low = _mm_set1_epi32(static_cast<int32_t>(ymin)), four = _mm_set1_epi32(4);
            __m128i entry = _mm_setr_epi32(1, 2, 3, 4);
            for (; k + 5 <= n; k += 4) {
                const __m128i yp = RowsOf4(points + k - 1), y = RowsOf4(points + k),
                              ys = RowsOf4(points + k + 1);
                const __m128i off = _mm_sub_epi32(y, low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + k), _mm_unpacklo_epi32(entry, off));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + k + 2), _mm_unpackhi_epi32(entry, off));
                entry = _mm_add_epi32(entry, four);
                const __m128i up = _mm_add_epi32(_mm_cmpgt_epi32(y, yp), _mm_cmpgt_epi32(y, ys));
                const __m128i c =
                    _mm_sub_epi32(up, _mm_add_epi32(_mm_cmpgt_epi32(yp, y), _mm_cmpgt_epi32(ys, y)));
                const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
                const int32_t bytes = _mm_cvtsi128_si32(packed);
                std::memcpy(delta + k, &bytes, 4);
            }
        }
#endif
        for (; k + 1 < n; ++k) {
            key(k);
            delta[k] = change(points[k - 1].y, points[k].y, points[k + 1].y);
        }
        key(n - 1);
        delta[n - 1] = change(points[n - 2].y, points[n - 1].y, points[0].y);
        return;
    }
    int32_t nv = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (flags[k] == 1) continue;
        const int32_t y = points[k].y;
        keys[nv++] = static_cast<uint64_t>(y - ymin) << 32 | static_cast<uint32_t>(k);
        const int32_t p = Prev(k);
        if (p < 0) {
            delta[k] = 0;
            continue;
        }
        delta[k] = change(points[p].y, y, points[Next(k)].y);
    }
}

void PolyLabelSweep::SortVertices()
{
    // Vertices of one row come out in input order, as from a sort of the
    // whole keys. Stable passes of a radix sort on the row offset, each
    // digit with about as many buckets as vertices: no comparison, and no
    // branch on the data (rows come in no order a branch could learn).
    const int32_t n = vertices_;
    if (n < 2) return;
    const uint64_t range = static_cast<uint64_t>(ymax_ - ymin_);
    const int bits = std::max(1, static_cast<int>(std::bit_width(range)));
    const int widest = std::clamp(static_cast<int>(std::bit_width(static_cast<uint32_t>(n))), 4, 11);
    const int passes = (bits + widest - 1) / widest;
    const int digit = (bits + passes - 1) / passes;
    const uint32_t mask = (uint32_t{1} << digit) - 1;
    const size_t width = size_t{1} << digit;
    Grow(buckets_, width * static_cast<size_t>(passes));
    int32_t* count = buckets_.data();
    std::fill(count, count + width * static_cast<size_t>(passes), 0);
    uint64_t* key = keys_.data();
    uint64_t* out = keysTmp_.data();
    // The counts of every digit from one read of the keys.
    if (passes == 2) {
        int32_t* high = count + width;
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t row = key[i] >> 32;
            ++count[row & mask];
            ++high[(row >> digit) & mask];
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t row = key[i] >> 32;
            for (int pass = 0; pass < passes; ++pass)
                ++count[pass * width + ((row >> (pass * digit)) & mask)];
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        int32_t* c = count + pass * width;
        int32_t sum = 0;
        for (uint32_t d = 0; d <= mask; ++d) {
            const int32_t k = c[d];
            c[d] = sum;
            sum += k;
        }
        const int shift = 32 + pass * digit;
        for (int32_t i = 0; i < n; ++i) out[c[(key[i] >> shift) & mask]++] = key[i];
        std::swap(key, out);
    }
    if (key != keys_.data()) keys_.swap(keysTmp_);
}

inline bool PolyLabelSweep::Close(int32_t left, int32_t right, bool pair, int32_t level, double v)
{
    // The two edges have been neighbours from level `from` to `level`;
    // their difference is linear in the row in between, so its values at
    // the two levels bound it on every examined row.
    const Stretch& s = stretch_[static_cast<size_t>(left)];
    // A stretch opened on this level by an earlier vertex of it holds no
    // row.
    if (s.level == level) return true;
    // Pairs and gaps alternate in the data's order: one test for both, and
    // the wide levels of a pair marked without a branch.
    const double lo = std::min(s.v, v);
    if (lo >= (pair ? 1 + margin_ : margin_)) {
        const int32_t first = std::min(firstWideLevel_, s.level), last = std::max(lastWideLevel_, level);
        firstWideLevel_ = pair ? first : firstWideLevel_;
        lastWideLevel_ = pair ? last : lastWideLevel_;
        return true;
    }
    // Most pairs that are not wide throughout start or end at a tip.
    if (pair && lo >= 0 && s.level < level && ShortNarrowEnd(left, right, s.level, level, s.v, v))
        return true;
    return CloseSlow(left, right, pair, level, v);
}

bool PolyLabelSweep::CloseSlow(int32_t left, int32_t right, bool pair, int32_t level, double v)
{
    const int32_t from = stretch_[static_cast<size_t>(left)].level;
    const double vs = stretch_[static_cast<size_t>(left)].v;
    if (from >= level) return true;
    if (pair) return ClosePair(left, right, from, level, vs, v);
    // A gap must keep its edges in order on every examined row. From one
    // upper end the rounded crossings keep the order of the slopes.
    const Edge& l = edges_[static_cast<size_t>(left)];
    const Edge& r = edges_[static_cast<size_t>(right)];
    if (l.x == r.x && l.top == r.top) return l.d <= r.d;
    const double y0 = static_cast<double>(levelY_[static_cast<size_t>(from)]);
    const double h = static_cast<double>(levelY_[static_cast<size_t>(level)]) - y0;
    auto line = [&](int64_t row) { return vs + (v - vs) * ((static_cast<double>(row) - y0) / h); };
    return std::min(line(runs_[static_cast<size_t>(from)].first),
                    line(runs_[static_cast<size_t>(level - 1)].last)) >= margin_;
}

bool PolyLabelSweep::ShortNarrowEnd(int32_t left, int32_t right, int32_t from, int32_t to, double vs,
                                    double ve)
{
    // Most pairs near the width of 1 are tips: narrow for a few rows at
    // one end, wide beyond. The true width is linear and within the margin
    // of the crossings' difference, so once a row and the far end are
    // wider than 1 by twice the margin, every row between them is a span.
    // The rows up to there are evaluated with the scan's own crossings;
    // false, with nothing changed, when that takes more rows than a tip's.
    constexpr int kRows = 12;
    const double sure = 1 + 2 * margin_;
    const bool forward = ve > vs;
    if ((forward ? ve : vs) < sure) return false;
    Run* runs = runs_.data();
    int32_t at[kRows];
    int32_t used = 0;
    int64_t first = kNoRow, last = std::numeric_limits<int64_t>::min();
    const int32_t step = forward ? 1 : -1;
    for (int32_t j = forward ? from : to - 1; j >= from && j < to; j += step) {
        const Run& run = runs[j];
        for (int64_t k = 0; k < run.rows; ++k) {
            const int64_t row = forward ? run.first + k * run.step : run.last - k * run.step;
            const double w = At(right, row) - At(left, row);
            if (w >= sure) {
                // Settled: the rows evaluated, then the rest of the stretch.
                for (int32_t u = 0; u < used; ++u) ++runs[at[u]].narrow;
                narrowTotal_ += used;
                if (first <= last) {
                    firstWide_ = std::min(firstWide_, first);
                    lastWide_ = std::max(lastWide_, last);
                }
                firstWide_ = std::min(firstWide_, forward ? row : runs[from].first);
                lastWide_ = std::max(lastWide_, forward ? runs[to - 1].last : row);
                return true;
            }
            if (w >= 1) {
                first = std::min(first, row);
                last = std::max(last, row);
            } else {
                if (used == kRows) return false;
                at[used++] = j;
            }
        }
    }
    return false;
}

bool PolyLabelSweep::ClosePair(int32_t left, int32_t right, int32_t from, int32_t to, double vs, double ve)
{
    // A pair near the width of 1: the rows on either side of it by more
    // than the rounding are counted at once, those in between with the
    // scan's own crossings. The width is linear, so only the runs from its
    // narrow end to the first one wide throughout are looked at.
    // With both ends of the width at 0 or above, so is the rounded line
    // between them: the check of places below cannot fail, and a tip is
    // tried first.
    // (Close has tried a tip when both ends are at 0 or above.)
    const bool ordered = std::min(vs, ve) >= 0;
    const double y0 = static_cast<double>(levelY_[static_cast<size_t>(from)]);
    const double inv = 1 / (static_cast<double>(levelY_[static_cast<size_t>(to)]) - y0);
    auto line = [&](int64_t row) { return vs + (ve - vs) * ((static_cast<double>(row) - y0) * inv); };
    Run* runs = runs_.data();
    // Edges that change places inside a pair: the order is not the one
    // kept.
    if (std::min(line(runs[from].first), line(runs[to - 1].last)) < -margin_) return false;
    const double wide = 1 + margin_, narrow = 1 - margin_;
    auto wideRows = [&](int64_t a, int64_t b) {
        firstWide_ = std::min(firstWide_, a);
        lastWide_ = std::max(lastWide_, b);
    };
    if (!ordered && ShortNarrowEnd(left, right, from, to, vs, ve)) return true;
    // Settles one run; true when it is wide throughout.
    auto settleRun = [&](Run& run) {
        const double a = line(run.first), b = line(run.last);
        if (std::min(a, b) >= wide) {
            wideRows(run.first, run.last);
            return true;
        }
        if (std::max(a, b) <= narrow) {
            run.narrow += run.rows;
            return false;
        }
        // Rows (by index) where the line passes the two thresholds; one
        // row more on each side is evaluated.
        int64_t lo = 0, hi = run.rows - 1;
        if (run.rows > 2 && a != b) {
            const double span = static_cast<double>(run.rows - 1);
            const double ta = (narrow - a) / (b - a) * span, tb = (wide - a) / (b - a) * span;
            const double limit = static_cast<double>(run.rows);
            lo = static_cast<int64_t>(std::clamp(std::floor(std::min(ta, tb)) - 1, 0.0, limit));
            hi = static_cast<int64_t>(std::clamp(std::ceil(std::max(ta, tb)) + 1, -1.0, limit - 1));
        }
        // Rows before lo are on the side of row 0, rows after hi on the
        // side of the last row.
        const bool rising = b > a;
        if (lo > 0) {
            if (rising)
                run.narrow += lo;
            else
                wideRows(run.first, run.first + (lo - 1) * run.step);
        }
        if (hi < run.rows - 1) {
            if (rising)
                wideRows(run.first + (hi + 1) * run.step, run.last);
            else
                run.narrow += run.rows - 1 - hi;
        }
        for (int64_t k = lo; k <= hi; ++k) {
            const int64_t row = run.first + k * run.step;
            const double l = line(row);
            if (l >= wide || (l > narrow && At(right, row) - At(left, row) >= 1))
                wideRows(row, row);
            else
                ++run.narrow;
        }
        return false;
    };
    auto settle = [&](Run& run) {
        const int64_t before = run.narrow;
        const bool wideThroughout = settleRun(run);
        narrowTotal_ += run.narrow - before;
        return wideThroughout;
    };
    if (ve > vs) {
        int32_t j = from;
        while (j < to && !settle(runs[j])) ++j;
        if (j + 1 < to) wideRows(runs[j + 1].first, runs[to - 1].last);
    } else {
        int32_t j = to - 1;
        while (j >= from && !settle(runs[j])) --j;
        if (j > from) wideRows(runs[from].first, runs[j - 1].last);
    }
    return true;
}

bool PolyLabelSweep::RebuildLevel(const POINT* points, int32_t level, int64_t y, int32_t begin, int32_t end)
{
    // Several vertices on one row, or edges that end apart: every
    // neighbourhood ends here and the table is rebuilt in crossing order.
    int32_t n = activeCount_;
    int32_t* act = active_.data();
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (!Close(act[k], act[k + 1], (k & 1) == 0, level, At(act[k + 1], y) - At(act[k], y))) return false;
    }
    for (int32_t t = begin; t < end; ++t) {
        const int32_t v = VertexAt(t);
        const int32_t p = Prev(v);
        if (p < 0) continue;
        const int32_t s = Next(v);
        if (points[p].y < y) place_[static_cast<size_t>(p)] = -1;
        if (points[s].y < y) place_[static_cast<size_t>(v)] = -1;
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (place_[static_cast<size_t>(act[k])] >= 0) act[kept++] = act[k];
    }
    n = kept;
    auto insert = [&](int32_t e) {
        Enter(e);
        const double x = edges_[static_cast<size_t>(e)].x, d = edges_[static_cast<size_t>(e)].d;
        const int32_t lo = ActivePosition(act, n, y, x, d);
        for (int32_t k = n; k > lo; --k) act[k] = act[k - 1];
        act[lo] = e;
        ++n;
    };
    for (int32_t t = begin; t < end; ++t) {
        const int32_t v = VertexAt(t);
        const int32_t p = Prev(v);
        if (p < 0) continue;
        const int32_t s = Next(v);
        if (points[p].y > y) insert(p);
        if (points[s].y > y) insert(v);
    }
    activeCount_ = n;
    for (int32_t k = 0; k < n; ++k) {
        place_[static_cast<size_t>(act[k])] = k;
        SetSlot(k, act[k]);
    }
    for (int32_t k = 0; k + 1 < n; ++k) Open(act[k], level, At(act[k + 1], y) - At(act[k], y));
    return true;
}

inline void PolyLabelSweep::SetRun(Run& run, int64_t y0, int64_t y1) const
{
    const int64_t e = y1 - y0 - 1;
    if (e <= 100) {
        // Every row, or every even one: chosen without a branch, as runs
        // of both kinds come in no order.
        const int64_t two = e > 10;
        run.step = 1 + two;
        run.first = (y0 + two) & ~two;
        run.last = (y1 - 1) & ~two;
        run.rows = ((run.last - run.first) >> two) + 1;
    } else {
        RowsOfRun(y0, y1, run.first, run.step, run.rows);
        run.last = run.first + (run.rows - 1) * run.step;
    }
    run.narrow = 0;
}

bool PolyLabelSweep::SpanRowInRun(const Run& run, bool fromTop, int64_t& row, int64_t& spans)
{
    // The first (or last) examined row of the run with a span; the edges
    // gathered grow with the rows passed.
    for (int64_t k = 0; k < run.rows; ++k) {
        const int64_t r = fromTop ? run.first + k * run.step : run.last - k * run.step;
        if (r < rowLo_ || r > rowHi_) {
            const int64_t reach = rowHi_ >= rowLo_ ? 2 * (rowHi_ - rowLo_) + 64 : 64;
            CollectEdges(fromTop ? r : r - reach, fromTop ? r + reach : r);
        }
        RowSpans(r, rowSpans_);
        if (!rowSpans_.empty()) {
            row = r;
            spans = static_cast<int64_t>(rowSpans_.size());
            return true;
        }
    }
    return false;
}

int64_t PolyLabelSweep::BuildLevels()
{
    // The vertex rows in order, where each one's vertices begin among the
    // sorted ones, and the examined rows and pairs of the run below it;
    // the spans there would be with every pair wide. Once they pass the
    // limit the sweep decides, and takes further levels as it reaches
    // them: the rows below the limit row are never needed.
    const size_t cap = static_cast<size_t>(vertices_) + 1;
    Grow(levelY_, cap);
    Grow(runs_, cap);
    Grow(levelStart_, cap + 1);
    nextVertex_ = 0;
    edgesAbove_ = 0;
    built_ = 0;
    levelsDone_ = false;
    bound_ = 0;
    ExtendLevels(std::numeric_limits<int32_t>::max(), kSpanLimit);
    return bound_;
}

void PolyLabelSweep::ExtendLevels(int32_t levels, int64_t bound)
{
    // From where the last call stopped, until `levels` levels are known
    // with the run below each but the last, or the runs' spans pass
    // `bound`, or the vertices end.
    const int32_t nv = vertices_;
    const uint64_t* keys = keys_.data();
    const int8_t* delta = delta_.data();
    int64_t* levelY = levelY_.data();
    int32_t* start = levelStart_.data();
    Run* runs = runs_.data();
    const int64_t y0 = ymin_;
    int32_t edges = edgesAbove_;
    int64_t total = bound_;
    int32_t level = built_ - 1;
    int32_t t = nextVertex_;
    if (level < 0 && t < nv) {
        levelY[0] = y0 + static_cast<int64_t>(keys[0] >> 32);
        start[0] = 0;
        level = 0;
    }
    uint64_t levelRow = level >= 0 ? static_cast<uint64_t>(levelY[level] - y0) : 0;
    int64_t levelAt = level >= 0 ? levelY[level] : 0;
    // Vertex by vertex: a row's first vertex closes the run above it.
    // (The edges above a row are never fewer than none: a halving shift.)
    for (; t < nv; ++t) {
        const uint64_t key = keys[t];
        const uint64_t row = key >> 32;
        if (row != levelRow) {
            if (level + 1 >= levels || total > bound) break;
            const int64_t y = y0 + static_cast<int64_t>(row);
            Run& run = runs[level];
            SetRun(run, levelAt, y);
            run.pairs = static_cast<int32_t>(static_cast<uint32_t>(edges) >> 1);
            total += run.rows * run.pairs;
            ++level;
            levelY[level] = y;
            start[level] = t;
            levelRow = row;
            levelAt = y;
        }
        edges += delta[key & 0xffffffffu];
    }
    nextVertex_ = t;
    edgesAbove_ = edges;
    bound_ = total;
    built_ = level + 1;
    levelsDone_ = t == nv;
    start[built_] = t;
    levels_ = built_;
}

int32_t PolyLabelSweep::Quick(int64_t bound, _FPOINT& out)
{
    // When the runs could not pass the limit even with every pair a span,
    // the count only tells the first and last rows with a span, found from
    // the ends; and a best span that is unique is the choice whatever span
    // the walk starts from. -1 leaves the polygon to the sweep.
    const Run* runs = runs_.data();
    const int32_t runCount = levels_ - 1;
    if (bound < 3) return -1;
    // The first row with a span from the top, the last from the bottom.
    auto scan = [&](bool down, int64_t& found) {
        int64_t spans = 0;
        for (int32_t n = 0; n < runCount; ++n) {
            if (SpanRowInRun(runs[down ? n : runCount - 1 - n], down, found, spans)) break;
        }
        return spans;
    };
    int64_t firstRow = 0, lastRow = 0;
    rowLo_ = 1;
    rowHi_ = 0;
    const int64_t firstSpans = scan(true, firstRow);
    if (firstSpans == 0) {
        out.x = 0;
        out.y = 0;
        return 0;
    }
    rowLo_ = 1;
    rowHi_ = 0;
    const int64_t lastSpans = scan(false, lastRow);
    Window((firstRow + lastRow) / 2, firstRow, lastRow);
    // At least three spans, for two take the second.
    return WindowAnswer(firstRow, lastRow, firstSpans, lastSpans, out);
}

int32_t PolyLabelSweep::WindowAnswer(int64_t firstRow, int64_t lastRow, int64_t firstSpans, int64_t lastSpans,
                                     _FPOINT& out) const
{
    // The spans the window saw and the end rows outside it: one tie among
    // at least three spans is the answer.
    int64_t seen = seen_;
    if (firstRow < nearest_) seen += firstSpans;
    if (lastRow > farthest_ && lastRow != firstRow) seen += lastSpans;
    if (ties_.size() != 1 || seen < 3) return -1;
    out.x = (ties_[0].x0 + ties_[0].x1) / 2;
    out.y = static_cast<double>(ties_[0].row);
    return 1;
}

bool PolyLabelSweep::NearLevel(int64_t y, bool below, int64_t& found) const
{
    // The nearest vertex row above (below = false) or below y.
    const POINT* points = points_;
    const uint8_t* flags = flags_;
    int64_t best = below ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    for (int32_t k = 0; k < count_; ++k) {
        if (flags && flags[k] == 1) continue;
        const int64_t r = points[k].y;
        if (below)
            best = r > y && r < best ? r : best;
        else
            best = r < y && r > best ? r : best;
    }
    if (best == (below ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min()))
        return false;
    found = best;
    return true;
}

void PolyLabelSweep::EndsPass()
{
    // The vertex rows next to the top and bottom ones, and the edges over
    // the rows near both.
    const POINT* points = points_;
    const uint8_t* flags = flags_;
    const int32_t* top = top_.data();
    const int32_t* bottom = bottom_.data();
    const int64_t y0 = ymin_, y1 = ymax_;
    int64_t next = std::numeric_limits<int64_t>::max(), prev = std::numeric_limits<int64_t>::min();
    Grow(edgeBuf_, static_cast<size_t>(count_) + 4);
    Grow(bandBuf_, static_cast<size_t>(count_) + 4);
    int32_t* near = edgeBuf_.data();
    int32_t* far = bandBuf_.data();
    size_t nearCount = 0, farCount = 0;
#if defined(__SSE2__)
    // Four edges at a time while the bands and rows fit 32 bits with room
    // to spare (no row is then either lane's "none").
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    const bool lanes = y0 > int64_t{kLow} + kEndBand && y1 < int64_t{kHigh} - kEndBand;
    const __m128i nearTop = _mm_set1_epi32(static_cast<int32_t>(y0 + kEndBand));
    const __m128i first = _mm_set1_epi32(static_cast<int32_t>(y0)),
                  last = _mm_set1_epi32(static_cast<int32_t>(y1));
    const __m128i farBottom = _mm_set1_epi32(static_cast<int32_t>(y1 - kEndBand));
    const __m128i none = _mm_set1_epi32(kHigh), noneBelow = _mm_set1_epi32(kLow);
    __m128i nextLanes = none, prevLanes = noneBelow;
#endif
    // (Rings hold no separators.)
    auto scan = [&](int32_t begin, int32_t end) {
        int32_t k = begin;
#if defined(__SSE2__)
        if (lanes) {
            for (; k + 4 <= end; k += 4) {
                const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
                const __m128i inNear =
                    _mm_andnot_si128(_mm_cmpgt_epi32(t, nearTop), _mm_cmpgt_epi32(b, first));
                const __m128i inFar =
                    _mm_andnot_si128(_mm_cmpgt_epi32(t, last), _mm_cmpgt_epi32(b, farBottom));
                for (uint32_t m = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(inNear))); m;
                     m &= m - 1)
                    near[nearCount++] = k + std::countr_zero(m);
                for (uint32_t m = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(inFar))); m;
                     m &= m - 1)
                    far[farCount++] = k + std::countr_zero(m);
                const __m128i r = RowsOf4(points + k);
                const __m128i below = Select(_mm_cmpgt_epi32(r, first), r, none);
                const __m128i above = Select(_mm_cmpgt_epi32(last, r), r, noneBelow);
                nextLanes = Select(_mm_cmpgt_epi32(nextLanes, below), below, nextLanes);
                prevLanes = Select(_mm_cmpgt_epi32(above, prevLanes), above, prevLanes);
            }
        }
#endif
        for (; k < end; ++k) {
            if (top[k] <= y0 + kEndBand && bottom[k] > y0) near[nearCount++] = k;
            if (top[k] <= y1 && bottom[k] > y1 - kEndBand) far[farCount++] = k;
            const int64_t r = points[k].y;
            next = r > y0 && r < next ? r : next;
            prev = r < y1 && r > prev ? r : prev;
        }
    };
    if (!flags) {
        scan(0, count_);
    } else {
        // A ring clear of both end bands (a hole, an island) has no edge
        // there, and its own top and bottom rows are its nearest to the
        // ends: it is not read again.
        for (const Ring& ring : rings_) {
            if (ring.lo > y0 + kEndBand && ring.hi < y1 - kEndBand) {
                next = std::min<int64_t>(next, ring.lo);
                prev = std::max<int64_t>(prev, ring.hi);
            } else {
                scan(ring.first, ring.last + 1);
            }
        }
    }
#if defined(__SSE2__)
    int32_t n4[4], p4[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n4), nextLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p4), prevLanes);
    for (int i = 0; i < 4; ++i) {
        if (n4[i] != kHigh) next = std::min<int64_t>(next, n4[i]);
        if (p4[i] != kLow) prev = std::max<int64_t>(prev, p4[i]);
    }
#endif
    topEdges_.assign(near, near + nearCount);
    bottomEdges_.assign(far, far + farCount);
    for (const int32_t e : topEdges_) Enter(e);
    for (const int32_t e : bottomEdges_) Enter(e);
    nextTop_ = next == std::numeric_limits<int64_t>::max() ? kNoRow : next;
    prevBottom_ = prev == std::numeric_limits<int64_t>::min() ? kNoRow : prev;
}

int32_t PolyLabelSweep::EndRow(bool fromTop, int64_t& row, int64_t& spans)
{
    // The first (or last) examined row with a span, run by run from the
    // top (or bottom) vertex row.
    int64_t level = fromTop ? ymin_ : ymax_;
    // The first run's far level and the edges near the end come from one
    // pass for both ends.
    rowEdges_.swap(fromTop ? topEdges_ : bottomEdges_);
    rowLo_ = fromTop ? ymin_ : ymax_ - kEndBand;
    rowHi_ = fromTop ? ymin_ + kEndBand : ymax_;
    // Each further run costs a pass over the vertices: a long stretch
    // without a span is left to the sorted scans (-1).
    for (int32_t runs = 0;; ++runs) {
        if (runs == 16) return -1;
        int64_t other = fromTop ? nextTop_ : prevBottom_;
        if (runs > 0 || other == kNoRow) {
            if (!NearLevel(level, fromTop, other)) return 0;
        }
        Run run;
        if (fromTop)
            SetRun(run, level, other);
        else
            SetRun(run, other, level);
        if (SpanRowInRun(run, fromTop, row, spans)) return 1;
        level = other;
    }
}

void PolyLabelSweep::LevelsNear(int64_t lo, int64_t hi)
{
    // The vertex rows within lo..hi and the nearest ones outside, as the
    // levels of a partial run list.
    const POINT* points = points_;
    const uint8_t* flags = flags_;
    const int32_t n = count_;
    int64_t above = std::numeric_limits<int64_t>::min(), below = std::numeric_limits<int64_t>::max();
    levelY_.clear();
    const uint64_t words = (static_cast<uint64_t>(hi - lo) >> 6) + 1;
    if (hi >= lo && words <= 4 * static_cast<uint64_t>(n) + 64) {
        // A bit per row of the band: its rows come out in order and once
        // each, without a sort.
        Grow(rowBits_, static_cast<size_t>(words));
        uint64_t* bits = rowBits_.data();
        for (int32_t k = 0; k < n; ++k) {
            if (flags && flags[k] == 1) continue;
            const int64_t r = points[k].y;
            if (r < lo) {
                above = std::max(above, r);
            } else if (r > hi) {
                below = std::min(below, r);
            } else {
                const uint64_t off = static_cast<uint64_t>(r - lo);
                bits[off >> 6] |= uint64_t{1} << (off & 63);
            }
        }
        if (above != std::numeric_limits<int64_t>::min()) levelY_.push_back(above);
        for (uint64_t w = 0; w < words; ++w) {
            for (uint64_t b = bits[w]; b; b &= b - 1)
                levelY_.push_back(lo +
                                  static_cast<int64_t>(w << 6 | static_cast<uint64_t>(std::countr_zero(b))));
            bits[w] = 0;
        }
        if (below != std::numeric_limits<int64_t>::max()) levelY_.push_back(below);
    } else {
        for (int32_t k = 0; k < n; ++k) {
            if (flags && flags[k] == 1) continue;
            const int64_t r = points[k].y;
            if (r < lo)
                above = std::max(above, r);
            else if (r > hi)
                below = std::min(below, r);
            else
                levelY_.push_back(r);
        }
        if (above != std::numeric_limits<int64_t>::min()) levelY_.push_back(above);
        if (below != std::numeric_limits<int64_t>::max()) levelY_.push_back(below);
        std::sort(levelY_.begin(), levelY_.end());
        levelY_.erase(std::unique(levelY_.begin(), levelY_.end()), levelY_.end());
    }
    levels_ = static_cast<int32_t>(levelY_.size());
    Grow(runs_, levelY_.size());
    for (int32_t j = 0; j + 1 < levels_; ++j)
        SetRun(runs_[static_cast<size_t>(j)], levelY_[static_cast<size_t>(j)],
               levelY_[static_cast<size_t>(j + 1)]);
}

int32_t PolyLabelSweep::Direct(_FPOINT& out)
{
    // Every edge's rows, all counted, within the limit: no sort either.
    // The first and last rows with a span come from the ends, the rows
    // near the middle from the vertex rows around them; a unique best
    // span among three or more is the choice. -1 leaves the polygon to
    // the sorted scans.
    if (extent_ > 2 * kSpanLimit) return -1;
    int64_t firstRow = 0, lastRow = 0, firstSpans = 0, lastSpans = 0;
    EndsPass();
    const int32_t top = EndRow(true, firstRow, firstSpans);
    if (top <= 0) return top;
    if (EndRow(false, lastRow, lastSpans) <= 0) return -1;
    const int64_t ymid = (firstRow + lastRow) / 2;
    for (int64_t reach = 64;; reach *= 4) {
        LevelsNear(ymid - reach, ymid + reach);
        if (levels_ < 2) return -1;
        Window(ymid, firstRow, lastRow);
        if (!windowCut_ || (ymid - reach <= ymin_ && ymid + reach >= ymax_)) break;
    }
    return WindowAnswer(firstRow, lastRow, firstSpans, lastSpans, out);
}

int32_t PolyLabelSweep::SlotPosition(int32_t n, int64_t y, double x, double d) const
{
    if (n <= 32) {
        const double* sx = slotX_.data();
        const double* sd = slotD_.data();
        const double* st = slotTop_.data();
        uint32_t before = 0;
#if defined(__SSE2__)
        // Two places at a time; a place past the end is masked off.
        const __m128d row = _mm_set1_pd(static_cast<double>(y)), vx = _mm_set1_pd(x), vd = _mm_set1_pd(d);
        for (int32_t k = 0; k < n; k += 2) {
            const __m128d ed = _mm_loadu_pd(sd + k);
            const __m128d xm =
                _mm_add_pd(_mm_loadu_pd(sx + k), _mm_mul_pd(_mm_sub_pd(row, _mm_loadu_pd(st + k)), ed));
            const __m128d b =
                _mm_or_pd(_mm_cmplt_pd(xm, vx), _mm_and_pd(_mm_cmpeq_pd(xm, vx), _mm_cmple_pd(ed, vd)));
            before |= static_cast<uint32_t>(_mm_movemask_pd(b)) << k;
        }
        before &= n == 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1;
#else
        const double row = static_cast<double>(y);
        for (int32_t k = 0; k < n; ++k) {
            const double xm = sx[k] + (row - st[k]) * sd[k];
            before |= static_cast<uint32_t>((xm < x) | ((xm == x) & (sd[k] <= d))) << k;
        }
#endif
        if ((before & (before + 1)) == 0) return std::countr_one(before);
    }
    return SearchPosition(active_.data(), n, y, x, d);
}

inline bool PolyLabelSweep::Advance(const POINT* points, int32_t t, int32_t level, int64_t y)
{
    const int32_t v = VertexAt(t);
    const int32_t p = Prev(v);
    if (p < 0) return true;
    int32_t* act = active_.data();
    int32_t* place = place_.data();
    // An edge continues through the vertex, or two start (the table
    // splits) or end (it closes) there.
    const int32_t s = Next(v);
    const POINT pp = points[p], ps = points[s];
    const int64_t py = pp.y, sy = ps.y;
    const double vx = points[v].x;
    const int32_t n = activeCount_;
    if ((py < y) != (sy < y)) {
        // Which edge ends here is the data's: picked without a branch. The
        // one that comes runs from here down to the lower neighbour.
        const bool up = py < y;
        const int32_t swap = (p ^ v) & -static_cast<int32_t>(up);
        const int32_t gone = v ^ swap, come = p ^ swap;
        EnterBelow(come, points[v], POINT{up ? ps.x : pp.x, up ? ps.y : pp.y});
        const int32_t at = place[gone];
        act[at] = come;
        place[come] = at;
        SetSlot(at, come);
        if (at > 0) {
            const int32_t l = act[at - 1];
            const double d = vx - AtSlot(at - 1, y);
            if (!Close(l, gone, (at & 1) == 1, level, d)) return false;
            Open(l, level, d);
        }
        if (at + 1 < n) {
            const int32_t r = act[at + 1];
            const double d = AtSlot(at + 1, y) - vx;
            if (!Close(gone, r, (at & 1) == 0, level, d)) return false;
            Open(come, level, d);
        }
    } else if (py > y) {
        EnterBelow(p, points[v], pp);
        EnterBelow(v, points[v], ps);
        const bool pFirst = edges_[static_cast<size_t>(p)].d <= edges_[static_cast<size_t>(v)].d;
        const int32_t a = pFirst ? p : v, b = pFirst ? v : p;
        const double da = edges_[static_cast<size_t>(a)].d;
        const int32_t q = SlotPosition(n, y, vx, da);
        const double xl = q > 0 ? AtSlot(q - 1, y) : 0, xr = q < n ? AtSlot(q, y) : 0;
        if (q > 0 && q < n && !Close(act[q - 1], act[q], (q & 1) == 1, level, xr - xl)) return false;
        double* sx = slotX_.data();
        double* sd = slotD_.data();
        double* st = slotTop_.data();
        for (int32_t k = n - 1; k >= q; --k) {
            act[k + 2] = act[k];
            place[act[k]] = k + 2;
            sx[k + 2] = sx[k];
            sd[k + 2] = sd[k];
            st[k + 2] = st[k];
        }
        act[q] = a;
        act[q + 1] = b;
        place[a] = q;
        place[b] = q + 1;
        SetSlot(q, a);
        SetSlot(q + 1, b);
        activeCount_ = n + 2;
        if (q > 0) Open(act[q - 1], level, vx - xl);
        Open(a, level, 0.0);
        if (q < n) Open(b, level, xr - vx);
    } else {
        const int32_t qa = place[p], qb = place[v];
        // Edges that end apart: the table is rebuilt.
        if (qa - qb != 1 && qb - qa != 1) {
            return RebuildLevel(points, level, y, t, t + 1);
        } else {
            const int32_t q = std::min(qa, qb);
            const int32_t e0 = act[q], e1 = act[q + 1];
            double xl = 0, xr = 0;
            if (q > 0) {
                xl = AtSlot(q - 1, y);
                if (!Close(act[q - 1], e0, (q & 1) == 1, level, vx - xl)) return false;
            }
            if (!Close(e0, e1, (q & 1) == 0, level, 0.0)) return false;
            if (q + 2 < n) {
                xr = AtSlot(q + 2, y);
                if (!Close(e1, act[q + 2], (q & 1) == 1, level, xr - vx)) return false;
            }
            double* sx = slotX_.data();
            double* sd = slotD_.data();
            double* st = slotTop_.data();
            for (int32_t k = q; k + 2 < n; ++k) {
                act[k] = act[k + 2];
                place[act[k]] = k;
                sx[k] = sx[k + 2];
                sd[k] = sd[k + 2];
                st[k] = st[k + 2];
            }
            activeCount_ = n - 2;
            if (q > 0 && q + 2 < n) Open(act[q - 1], level, xr - xl);
        }
    }
    return true;
}

bool PolyLabelSweep::Sweep(const POINT* points)
{
    activeCount_ = 0;
    firstWide_ = kNoRow;
    lastWide_ = std::numeric_limits<int64_t>::min();
    firstWideLevel_ = std::numeric_limits<int32_t>::max();
    lastWideLevel_ = -1;
    narrowTotal_ = 0;
    const int32_t* act = active_.data();
    const int64_t* levelY = levelY_.data();
    const int32_t* start = levelStart_.data();
    Run* runs = runs_.data();
    int32_t level = 0;
    // Spans with every pair wide, and the narrow ones known: the sweep
    // stops once the rows above pass the limit.
    int64_t counted = 0;
    bool check = false;
    auto finish = [&] {
        if (lastWideLevel_ >= 0) {
            firstWide_ = std::min(firstWide_, runs[firstWideLevel_].first);
            lastWide_ = std::max(lastWide_, runs[lastWideLevel_ - 1].last);
        }
    };
    for (;; ++level) {
        // The level's vertices end where the next level's begin.
        if (level + 1 >= built_ && !levelsDone_)
            ExtendLevels(level + 16, std::numeric_limits<int64_t>::max());
        const int32_t i = start[level], j = start[level + 1];
        const int64_t y = levelY[level];
        if (check) {
            // The rows above may pass the limit: every neighbourhood ends
            // here, which settles their counts.
            const int32_t n = activeCount_;
            for (int32_t k = 0; k + 1 < n; ++k) {
                if (!Close(act[k], act[k + 1], (k & 1) == 0, level, At(act[k + 1], y) - At(act[k], y)))
                    return false;
            }
            if (counted - narrowTotal_ > kSpanLimit) {
                levels_ = level + 1;
                finish();
                return true;
            }
            for (int32_t k = 0; k + 1 < n; ++k) Open(act[k], level, At(act[k + 1], y) - At(act[k], y));
            check = false;
        }
        if (j == i + 1) {
            if (!Advance(points, i, level, y)) return false;
        } else {
            // Several vertices on the row: one after another when none has
            // a ring neighbour on it (a horizontal edge), else together.
            bool flat = false;
            for (int32_t t = i; t < j && !flat; ++t) {
                const int32_t v = VertexAt(t);
                const int32_t p = Prev(v);
                flat = p >= 0 && (points[p].y == y || points[Next(v)].y == y);
            }
            if (flat) {
                if (!RebuildLevel(points, level, y, i, j)) return false;
            } else {
                for (int32_t t = i; t < j; ++t) {
                    if (!Advance(points, t, level, y)) return false;
                }
            }
        }
        if (levelsDone_ && level == built_ - 1) break;
        Run& run = runs[level];
        run.pairs = activeCount_ / 2;
        counted += run.rows * run.pairs;
        check = counted - narrowTotal_ > kSpanLimit;
    }
    levels_ = level + 1;
    finish();
    return activeCount_ == 0;
}

void PolyLabelSweep::CollectEdges(int64_t lo, int64_t hi)
{
    const int32_t* top = top_.data();
    const int32_t* bottom = bottom_.data();
    const int32_t n = count_;
    // Every edge is written and kept when it is over the rows: few are,
    // scattered along the rings, which no branch predictor learns.
    Grow(edgeBuf_, static_cast<size_t>(n) + 4);
    int32_t* out = edgeBuf_.data();
    size_t c = 0;
    int32_t e = 0;
#if defined(__SSE2__)
    // Four edges at a time where the rows fit the rows of edges.
    if (lo >= std::numeric_limits<int32_t>::min() && hi < std::numeric_limits<int32_t>::max()) {
        const __m128i vhi = _mm_set1_epi32(static_cast<int32_t>(hi)),
                      vlo = _mm_set1_epi32(static_cast<int32_t>(lo));
        for (; e + 4 <= n; e += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + e));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + e));
            const __m128i over = _mm_andnot_si128(_mm_cmpgt_epi32(t, vhi), _mm_cmpgt_epi32(b, vlo));
            for (uint32_t m = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(over))); m; m &= m - 1)
                out[c++] = e + std::countr_zero(m);
        }
    }
#endif
    for (; e < n; ++e) {
        out[c] = e;
        c += (top[e] <= hi) & (bottom[e] > lo);
    }
    rowEdges_.assign(out, out + c);
    for (const int32_t e : rowEdges_) Enter(e);
    rowLo_ = lo;
    rowHi_ = hi;
}

void PolyLabelSweep::RowSpans(int64_t row, std::vector<Span>& spans)
{
    // Every gathered edge's crossing is written and kept when the edge is
    // on the row: which ones are is the data's, not for a branch.
    Grow(xs_, rowEdges_.size());
    double* xs = xs_.data();
    size_t c = 0;
    for (const int32_t e : rowEdges_) {
        const Edge& edge = edges_[static_cast<size_t>(e)];
        xs[c] = edge.x + static_cast<double>(row - edge.top) * edge.d;
        c += (edge.top <= row) & (row < edge.bottom);
    }
    SortCrossings(xs, c);
    spans.clear();
    int32_t pos = 0;
    for (size_t p = 0; p + 1 < c; p += 2) {
        if (xs[p + 1] - xs[p] >= 1) spans.push_back({xs[p], xs[p + 1], row, pos++});
    }
}

int32_t PolyLabelSweep::RunAt(int64_t row) const
{
    // The run whose rows hold `row`: the last level at or above it.
    const int64_t* y = levelY_.data();
    const int32_t runs = levels_ - 1;
    int32_t lo = 0, hi = runs;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        (y[mid] <= row ? lo : hi) = mid;
    }
    return lo;
}

bool PolyLabelSweep::SpanAt(int64_t index, Span& found)
{
    int64_t before = 0;
    for (int32_t j = 0; j + 1 < levels_; ++j) {
        const Run& run = runs_[static_cast<size_t>(j)];
        const int64_t c = run.rows * run.pairs - run.narrow;
        if (index >= before + c) {
            before += c;
            continue;
        }
        int64_t off = index - before;
        int64_t k = 0;
        if (run.narrow == 0) {
            k = off / run.pairs;
            off -= k * run.pairs;
        }
        CollectEdges(run.first, run.last);
        for (; k < run.rows; ++k) {
            RowSpans(run.first + k * run.step, rowSpans_);
            if (off < static_cast<int64_t>(rowSpans_.size())) {
                found = rowSpans_[static_cast<size_t>(off)];
                return true;
            }
            off -= static_cast<int64_t>(rowSpans_.size());
        }
        return false;
    }
    return false;
}

void PolyLabelSweep::Window(int64_t ymid, int64_t firstRow, int64_t lastRow)
{
    const double widest = static_cast<double>(xmax_ - xmin_) + 1;

    // Rows outward from the middle, nearest first, until a row's distance
    // costs more than the widest span could make up.
    const int32_t runCount = levels_ - 1;
    const Run* runs = runs_.data();
    const int32_t mid = RunAt(ymid);
    int32_t ju = mid, jd = mid;
    int64_t ku, kd;
    if (ymid >= runs[mid].first) {
        ku = std::min<int64_t>((ymid - runs[mid].first) / runs[mid].step, runs[mid].rows - 1);
        kd = ku + 1;
    } else {
        ju = mid - 1;
        ku = ju >= 0 ? runs[ju].rows - 1 : 0;
        kd = 0;
    }
    if (kd >= runs[mid].rows) {
        ++jd;
        kd = 0;
    }
    const int64_t reach0 = 4 * runs[mid].step + 16;
    CollectEdges(ymid - reach0, ymid + reach0);
    double best = -1;
    ties_.clear();
    seen_ = 0;
    nearest_ = kNoRow;
    farthest_ = std::numeric_limits<int64_t>::min();
    bool up = ju >= 0, down = jd < runCount;
    windowCut_ = !up || !down;
    while (up || down) {
        const int64_t ru = up ? runs[ju].first + ku * runs[ju].step : 0;
        const int64_t rd = down ? runs[jd].first + kd * runs[jd].step : 0;
        if (up && ru < firstRow) {
            up = false;
            continue;
        }
        if (down && rd > lastRow) {
            down = false;
            continue;
        }
        const bool takeUp = up && (!down || ymid - ru <= rd - ymid);
        const int64_t row = takeUp ? ru : rd;
        const double d = static_cast<double>(row - ymid);
        const double q = d * d + 1;
        if (widest / q < best) {
            (takeUp ? up : down) = false;
            continue;
        }
        if (row < rowLo_ || row > rowHi_) {
            const int64_t reach = 2 * std::llabs(row - ymid) + 16;
            CollectEdges(std::min(rowLo_, ymid - reach), std::max(rowHi_, ymid + reach));
        }
        RowSpans(row, rowSpans_);
        seen_ += static_cast<int64_t>(rowSpans_.size());
        nearest_ = std::min(nearest_, row);
        farthest_ = std::max(farthest_, row);
        for (const Span& s : rowSpans_) {
            const double score = (s.x1 - s.x0) / q;
            if (score > best) {
                best = score;
                ties_.clear();
                ties_.push_back(s);
            } else if (score == best) {
                ties_.push_back(s);
            }
        }
        if (takeUp) {
            if (--ku < 0 && --ju >= 0) ku = runs[ju].rows - 1;
            up = ju >= 0;
            windowCut_ |= !up;
        } else {
            if (++kd >= runs[jd].rows) {
                ++jd;
                kd = 0;
            }
            down = jd < runCount;
            windowCut_ |= !down;
        }
    }
}

int32_t PolyLabelSweep::Choose(_FPOINT& out)
{
    // Spans up to the row that passes the limit.
    int64_t total = 0, lastRow = lastWide_;
    for (int32_t j = 0; j + 1 < levels_; ++j) {
        const Run& run = runs_[static_cast<size_t>(j)];
        const int64_t c = run.rows * run.pairs - run.narrow;
        if (total + c <= kSpanLimit) {
            total += c;
            continue;
        }
        if (run.narrow == 0) {
            const int64_t per = run.pairs;
            const int64_t k = (kSpanLimit - total) / per;
            total += (k + 1) * per;
            lastRow = run.first + k * run.step;
        } else {
            CollectEdges(run.first, run.last);
            for (int64_t row = run.first;; row += run.step) {
                RowSpans(row, rowSpans_);
                total += static_cast<int64_t>(rowSpans_.size());
                if (total > kSpanLimit) {
                    lastRow = row;
                    break;
                }
            }
        }
        break;
    }
    if (total == 0) return 0;
    // -1: the counts do not hold together; the rows decide.
    if (firstWide_ == kNoRow) return -1;
    Span pick;
    if (total == 2) {
        if (!SpanAt(1, pick)) return -1;
        out.x = (pick.x0 + pick.x1) / 2;
        out.y = static_cast<double>(pick.row);
        return 1;
    }
    Window((firstWide_ + lastRow) / 2, firstWide_, lastRow);
    if (ties_.empty()) return -1;
    // The walk keeps the first of equal scores, unless the span it starts
    // from is one of them.
    pick = ties_.front();
    if (ties_.size() > 1) {
        for (const Span& s : ties_) {
            if (s.row < pick.row || (s.row == pick.row && s.pos < pick.pos)) pick = s;
        }
        Span start;
        if (SpanAt(total / 2, start)) {
            for (const Span& s : ties_) {
                if (s.row == start.row && s.pos == start.pos) pick = s;
            }
        }
    }
    out.x = (pick.x0 + pick.x1) / 2;
    out.y = static_cast<double>(pick.row);
    return 1;
}

int32_t PolyLabelSweep::RowScan(const POINT* points, _FPOINT& out)
{
    // Every examined row in turn, its crossings sorted, as the scan is
    // written down.
    ++rowScans_;
    allSpans_.clear();
    const int32_t nv = vertices_;
    int32_t* act = active_.data();
    int32_t n = 0;
    bool full = false;
    for (int32_t i = 0; i < nv && !full;) {
        const int64_t y = RowAt(i);
        int32_t j = i;
        for (; j < nv && RowAt(j) == y; ++j) {
            const int32_t v = VertexAt(j);
            const int32_t p = Prev(v);
            if (p < 0) continue;
            const int32_t s = Next(v);
            if (points[p].y > y) {
                Enter(p);
                act[n++] = p;
            }
            if (points[s].y > y) {
                Enter(v);
                act[n++] = v;
            }
        }
        int32_t kept = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (edges_[static_cast<size_t>(act[k])].bottom != y) act[kept++] = act[k];
        }
        n = kept;
        if (j == nv) break;
        int64_t first, step, rows;
        RowsOfRun(y, RowAt(j), first, step, rows);
        for (int64_t k = 0; k < rows; ++k) {
            const int64_t row = first + k * step;
            xs_.clear();
            for (int32_t m = 0; m < n; ++m) xs_.push_back(At(act[m], row));
            std::sort(xs_.begin(), xs_.end());
            for (size_t e = 0; e + 1 < xs_.size(); e += 2) {
                if (xs_[e + 1] - xs_[e] >= 1) allSpans_.push_back({xs_[e], xs_[e + 1], row, 0});
            }
            if (static_cast<int64_t>(allSpans_.size()) > kSpanLimit) {
                full = true;
                break;
            }
        }
        i = j;
    }
    const size_t count = allSpans_.size();
    if (count == 0) return 0;
    const Span* s = allSpans_.data();
    size_t choice = 1;
    if (count != 2) {
        const int64_t ymid = (s[0].row + s[count - 1].row) / 2;
        auto score = [&](size_t i) {
            const double d = static_cast<double>(s[i].row - ymid);
            return (s[i].x1 - s[i].x0) / (d * d + 1);
        };
        choice = count / 2;
        double best = score(choice);
        for (size_t i = 0; i < count; ++i) {
            const double sc = score(i);
            if (sc > best) {
                best = sc;
                choice = i;
            }
        }
    }
    out.x = (s[choice].x0 + s[choice].x1) / 2;
    out.y = static_cast<double>(s[choice].row);
    return 1;
}

int32_t PolyLabelSweep::Find(const POINT* points, const uint8_t* flags, int32_t count, int64_t xmin,
                             int64_t xmax, int64_t ymin, int64_t ymax, _FPOINT& out)
{
    out.x = 0;
    out.y = 0;
    ymin_ = ymin;
    ymax_ = ymax;
    if (!points || count <= 2 || !Prepare(points, flags, count)) return 0;
    xmin_ = xmin;
    xmax_ = xmax;
    // Crossings are within a few units in the last place of the largest
    // |x|; the margin leaves ample room.
    margin_ = std::ldexp(static_cast<double>(std::max(std::llabs(xmin), std::llabs(xmax))) + 1, -40);
    _FPOINT found;
    int32_t r = Direct(found);
    if (r >= 0) {
        if (r == 1) out = _FPOINT(found.x, found.y, out.z);
        return r;
    }
    BuildKeys();
    SortVertices();
    const int64_t bound = BuildLevels();
    r = bound > kSpanLimit ? -1 : Quick(bound, found);
    if (r < 0) r = Sweep(points) ? Choose(found) : -1;
    if (r < 0) r = RowScan(points, found);
    if (r == 1) out = _FPOINT(found.x, found.y, out.z);
    return r;
}
