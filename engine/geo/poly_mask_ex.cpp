#include "engine/geo/poly_mask_ex.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMaxCandidates = 1000000;
constexpr double kGridExtent = 1e7;
// Grid coordinates beyond this would overflow the int32 row arithmetic.
constexpr double kMaxGridExtent = 1 << 30;
// Abscissae within this bound leave the packed int32 conversions room.
constexpr int32_t kSmallGrid = 1 << 30;

enum class Side { Left, Top, Right, Bottom };

bool Inside(const _FPOINT& p, Side side, double s)
{
    switch (side) {
        case Side::Left:
            return p.x >= s;
        case Side::Top:
            return p.y >= s;
        case Side::Right:
            return p.x <= s;
        case Side::Bottom:
            return p.y <= s;
    }
    return false;
}

// Crossing of the segment from the inside point p towards q with the side.
_FPOINT Crossing(const _FPOINT& p, const _FPOINT& q, Side side, double s)
{
    if (side == Side::Left || side == Side::Right) {
        const double t = (p.x - s) / (p.x - q.x);
        return _FPOINT(s, (1 - t) * p.y + t * q.y, 0);
    }
    const double t = (p.y - s) / (p.y - q.y);
    return _FPOINT((1 - t) * p.x + t * q.x, s, 0);
}

void ClipSide(const std::vector<_FPOINT>& in, Side side, double s, std::vector<_FPOINT>& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        const _FPOINT& c = in[i];
        const bool cin = Inside(c, side, s);
        if (i == 0) {
            if (cin) out.push_back(c);
            continue;
        }
        const _FPOINT& p = in[i - 1];
        const bool pin = Inside(p, side, s);
        if (pin && cin) {
            out.push_back(c);
        } else if (pin) {
            out.push_back(Crossing(p, c, side, s));
        } else if (cin) {
            out.push_back(Crossing(c, p, side, s));
            out.push_back(c);
        }
    }
}

// The quick mode stops at the first trapezoid well inside, or once more
// than ten are kept.
inline bool QuickStop(size_t kept, int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1)
{
    if (kept > 10) return true;
    const double topW = xr0 - xl0;
    const double bottomW = xr1 - xl1;
    const double h = static_cast<double>(y1) - y0;
    return h > 3 && topW > 3 && bottomW > 3 && 2 * topW * h > 16;
}

}  // namespace

int32_t DropRepeatedPoints(std::vector<_FPOINT>& points)
{
    for (size_t i = points.size(); i-- > 1;) {
        if (points[i].x == points[i - 1].x && points[i].y == points[i - 1].y)
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return static_cast<int32_t>(points.size());
}

int32_t ClipRingToRect(const std::vector<_FPOINT>& outline, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, std::vector<_FPOINT>& out)
{
    std::vector<_FPOINT> cur(outline);
    if (DropRepeatedPoints(cur) < 2) {
        out.clear();
        return 0;
    }
    const std::pair<Side, double> sides[] = {
        {Side::Left, left}, {Side::Top, top}, {Side::Right, right}, {Side::Bottom, bottom}};
    std::vector<_FPOINT> next;
    for (const auto& [side, s] : sides) {
        ClipSide(cur, side, s, next);
        // Keep the outline closed: when its first point was cut away, the
        // closing edge would otherwise be lost to the next side with the
        // corner it makes there.
        if (next.size() >= 2 && !(next.front().x == next.back().x && next.front().y == next.back().y))
            next.push_back(next.front());
        cur.swap(next);
        if (DropRepeatedPoints(cur) < 2) {
            out.clear();
            return 0;
        }
    }
    out.swap(cur);
    return static_cast<int32_t>(out.size());
}

// ---------------------------------------------------------------------------

int32_t PolyMaskExBase::OnTrapezoid(int32_t, int32_t, double, double, double, double) { return 0; }

namespace {

// trunc, ceil and floor for values well inside int64 (grid abscissae and
// rows): the build targets plain SSE2, where the library forms are calls or
// long sequences. A zero may lose its sign, which no caller can see. The
// rounding direction is as good as random, so ceil and floor select by mask
// rather than branch.
inline double Trunc(double v) { return static_cast<double>(static_cast<int64_t>(v)); }
#if defined(__SSE2__)
inline double Ceil(double v)
{
    const __m128d x = _mm_set_sd(v);
    const __m128d t = _mm_set_sd(Trunc(v));
    return _mm_cvtsd_f64(_mm_add_sd(t, _mm_and_pd(_mm_cmplt_sd(t, x), _mm_set_sd(1.0))));
}
inline double Floor(double v)
{
    const __m128d x = _mm_set_sd(v);
    const __m128d t = _mm_set_sd(Trunc(v));
    return _mm_cvtsd_f64(_mm_sub_sd(t, _mm_and_pd(_mm_cmplt_sd(x, t), _mm_set_sd(1.0))));
}
#else
inline double Ceil(double v)
{
    const double t = Trunc(v);
    return t + static_cast<double>(t < v);
}
inline double Floor(double v)
{
    const double t = Trunc(v);
    return t - static_cast<double>(v < t);
}
#endif

// Where the edge is among the active ones; it is there. Reads up to seven
// entries past it.
inline int32_t FindActive(const int32_t* ids, int32_t id)
{
#if defined(__SSE2__)
    // Eight at a time: most lists are no longer, and the first test then
    // decides.
    const __m128i key = _mm_set1_epi32(id);
    for (int32_t i = 0;; i += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + i + 4));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lo, key))) |
                         (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(hi, key))) << 4);
        if (mask) return i + std::countr_zero(static_cast<unsigned>(mask));
    }
#else
    int32_t i = 0;
    while (ids[i] != id) ++i;
    return i;
#endif
}

// Closes the gap at i of n active edges. A few entries at a time rather
// than as the compiler would have it, three library calls for a handful of
// entries; reads and writes go up to eight entries past the last.
inline void RemoveActive(double* ax, double* ad, int32_t* aid, int32_t i, int32_t n)
{
#if defined(__SSE2__)
    if (n - i <= 8) {
        // A whole window of eight, whatever the count, so that the loop's
        // end is no guess.
        for (int32_t k = 0; k < 8; k += 2) {
            _mm_storeu_pd(ax + i + k, _mm_loadu_pd(ax + i + k + 1));
            _mm_storeu_pd(ad + i + k, _mm_loadu_pd(ad + i + k + 1));
        }
        for (int32_t k = 0; k < 8; k += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(aid + i + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(aid + i + k + 1)));
        }
        return;
    }
    for (int32_t k = i; k + 1 < n; k += 2) {
        _mm_storeu_pd(ax + k, _mm_loadu_pd(ax + k + 1));
        _mm_storeu_pd(ad + k, _mm_loadu_pd(ad + k + 1));
    }
    for (int32_t k = i; k + 1 < n; k += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aid + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(aid + k + 1)));
    }
#else
    for (; i + 1 < n; ++i) {
        ax[i] = ax[i + 1];
        ad[i] = ad[i + 1];
        aid[i] = aid[i + 1];
    }
#endif
}

// Puts the edge (x, d, id) in slot i of the active edges, or lower past the
// edges it goes before, which move up one slot.
template <typename Before>
inline void SinkActive(double* ax, double* ad, int32_t* aid, int32_t i, double x, double d, int32_t id,
                       Before before)
{
    while (i > 0 && before(x, d, ax[i - 1], ad[i - 1])) {
        ax[i] = ax[i - 1];
        ad[i] = ad[i - 1];
        aid[i] = aid[i - 1];
        --i;
    }
    ax[i] = x;
    ad[i] = d;
    aid[i] = id;
}

inline double Slope(const POINT& from, const POINT& to)
{
    if (from.y == to.y) return 0.0;
    return (static_cast<double>(to.x) - from.x) / (static_cast<double>(to.y) - from.y);
}

}  // namespace

// Radix sort on the row, least significant byte first, over only as many
// bytes as the rows span; order_ holds the vertex indices on entry.
// The rows of a polygon mostly spread over their range: about as many
// buckets of the key's top bits as vertices hold a few each, so that one
// counting pass and an insertion sort within the buckets order them. A
// crowded bucket leaves it to the radix sort (false). The entries are
// distinct, so the order is the radix sort's.
bool PolyMaskExBase::BucketSort(uint32_t range)
{
    constexpr uint32_t kMaxBucket = 24;
    const size_t n = order_.size();
    const int32_t shift = std::max<int32_t>(
        0, static_cast<int32_t>(std::bit_width(range)) - static_cast<int32_t>(std::bit_width(n)));
    const size_t nb = static_cast<size_t>(range >> shift) + 1;
    try {
        bucket_.assign(nb + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t* count = bucket_.data() + 1;
    const int32_t keyShift = 32 + shift;
    for (const uint64_t v : order_) ++count[v >> keyShift];
    uint32_t most = 0;
    for (size_t b = 0; b < nb; ++b) most = std::max(most, count[b]);
    if (most > kMaxBucket) return false;
    uint32_t* start = bucket_.data();
    for (size_t b = 1; b < nb; ++b) start[b] += start[b - 1];
    uint64_t* dst = orderTmp_.data();
    for (const uint64_t v : order_) dst[start[v >> keyShift]++] = v;
    for (size_t i = 1; i < n; ++i) {
        const uint64_t v = dst[i];
        size_t j = i;
        while (j > 0 && dst[j - 1] > v) {
            dst[j] = dst[j - 1];
            --j;
        }
        dst[j] = v;
    }
    order_.swap(orderTmp_);
    return true;
}

bool PolyMaskExBase::SortVerticesByY(const POINT* points, int32_t ymin, int32_t ymax)
{
    for (uint64_t& v : order_) {
        const uint32_t key = static_cast<uint32_t>(static_cast<int64_t>(points[v].y) - ymin);
        v |= static_cast<uint64_t>(key) << 32;
    }
    const uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(ymax) - ymin);
    const size_t n = order_.size();
    int32_t passes = 0;
    while (passes < 4 && (range >> (8 * passes)) != 0) ++passes;
    if (passes == 0) return true;
    try {
        orderTmp_.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (n >= 16 && BucketSort(range)) return true;
    uint32_t hist[4][256] = {};
    for (const uint64_t v : order_) {
        const uint32_t key = static_cast<uint32_t>(v >> 32);
        for (int32_t p = 0; p < passes; ++p) ++hist[p][(key >> (8 * p)) & 0xFF];
    }
    uint64_t* src = order_.data();
    uint64_t* dst = orderTmp_.data();
    for (int32_t p = 0; p < passes; ++p) {
        uint32_t sum = 0;
        for (uint32_t& h : hist[p]) {
            const uint32_t c = h;
            h = sum;
            sum += c;
        }
        const int32_t shift = 32 + 8 * p;
        for (size_t i = 0; i < n; ++i) dst[hist[p][(src[i] >> shift) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    if (src != order_.data()) order_.swap(orderTmp_);
    return true;
}

bool PolyMaskExBase::PrepareWalk(const POINT* points, const uint8_t* flags, int32_t count)
{
    if (!points || count <= 2) return false;
    const size_t size = static_cast<size_t>(count);
    try {
        pred_.resize(size);
        succ_.resize(size);
        inList_.assign(size, 0);
        order_.clear();
        order_.reserve(size);
        // Room past the last edge for the reads and writes of whole windows.
        ax_.resize(size + 10);
        ad_.resize(size + 10);
        aid_.resize(size + 10);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!flags) {
        // One ring, of at least three vertices, in order: its rows' range
        // in the same pass.
        order_.resize(size);
        int32_t ymin = points[0].y;
        int32_t ymax = ymin;
        for (int32_t k = 0; k < count; ++k) {
            pred_[static_cast<size_t>(k)] = k - 1;
            succ_[static_cast<size_t>(k)] = k + 1;
            order_[static_cast<size_t>(k)] = static_cast<uint64_t>(k);
            ymin = std::min(ymin, points[k].y);
            ymax = std::max(ymax, points[k].y);
        }
        pred_[0] = count - 1;
        succ_[size - 1] = 0;
        return SortVerticesByY(points, ymin, ymax);
    }
    // Rings are runs between separators, closing implicitly. A ring of one
    // or two vertices toggles each of its edges twice at every vertex and
    // so never holds one; its vertices still end stretches.
    for (int32_t i = 0; i < count;) {
        if (flags && flags[i] == 1) {
            ++i;
            continue;
        }
        const int32_t first = i;
        while (i < count && !(flags && flags[i] == 1)) ++i;
        const int32_t last = i - 1;
        const bool edges = last - first >= 2;
        for (int32_t k = first; k <= last; ++k) {
            pred_[static_cast<size_t>(k)] = !edges ? -1 : k == first ? last : k - 1;
            succ_[static_cast<size_t>(k)] = !edges ? -1 : k == last ? first : k + 1;
            order_.push_back(static_cast<uint64_t>(k));
        }
    }
    if (order_.empty()) return true;
    int32_t ymin = points[order_[0]].y;
    int32_t ymax = ymin;
    for (const uint64_t v : order_) {
        ymin = std::min(ymin, points[v].y);
        ymax = std::max(ymax, points[v].y);
    }
    return SortVerticesByY(points, ymin, ymax);
}

template <bool kFlat, typename Sink>
void PolyMaskExBase::Walk(const POINT* points, const uint8_t* flags, int32_t count, Sink& sink)
{
    if (PrepareWalk(points, flags, count)) RunWalk<kFlat>(points, sink);
}

#if defined(__SSE2__)
template <typename Fn>
int32_t PolyMaskExBase::AdvancePairs(double* ax, const double* ad, int32_t n, double dy, Fn&& fn)
{
    // Each pair in the two lanes; the order is checked between the lanes
    // and between a pair's left edge and the last one's right.
    const __m128d dyv = _mm_set1_pd(dy);
    __m128d prevX = _mm_set1_pd(-HUGE_VAL);
    __m128d prevD = prevX;
    __m128d disorder = _mm_setzero_pd();
    for (int32_t p = 0; p + 1 < n; p += 2) {
        const __m128d x0 = _mm_loadu_pd(ax + p);
        const __m128d d = _mm_loadu_pd(ad + p);
        const __m128d x1 = _mm_add_pd(x0, _mm_mul_pd(dyv, d));
        if (!fn(x0, x1)) return -1;
        _mm_storeu_pd(ax + p, x1);
        // (x of the edge before, x) of both lanes: (last right, left) and
        // (left, right).
        const __m128d lx = _mm_shuffle_pd(prevX, x1, 1);
        const __m128d ld = _mm_shuffle_pd(prevD, d, 1);
        disorder = _mm_or_pd(
            disorder, _mm_or_pd(_mm_cmplt_pd(x1, lx), _mm_and_pd(_mm_cmpeq_pd(x1, lx), _mm_cmplt_pd(d, ld))));
        prevX = x1;
        prevD = d;
    }
    return _mm_movemask_pd(disorder) == 0 ? 0 : 1;
}
#endif

template <bool kFlat, typename Sink>
void PolyMaskExBase::RunWalk(const POINT* points, Sink& sink)
{
    // The active edges in three arrays, so that a pair's abscissae and
    // slopes are each one load.
    double* ax = ax_.data();
    double* ad = ad_.data();
    int32_t* aid = aid_.data();
    int32_t n = 0;
    // Sorted by x and, for equal x, by slope; edges equal in both are
    // interchangeable, so where among them a new one goes does not matter.
    auto before = [](double px, double pd, double qx, double qd) { return px != qx ? px < qx : pd < qd; };
    auto toggle = [&](int32_t id, int32_t v, int32_t w) {
        uint8_t& in = inList_[static_cast<size_t>(id)];
        if (in) {
            RemoveActive(ax, ad, aid, FindActive(aid, id), n);
            --n;
            in = 0;
            return;
        }
        const double ex = static_cast<double>(points[v].x);
        const double ed = Slope(points[v], points[w]);
        SinkActive(ax, ad, aid, n, ex, ed, id, before);
        ++n;
        in = 1;
    };

    const size_t nv = order_.size();
    for (size_t k = 0; k + 1 < nv; ++k) {
        const int32_t v = static_cast<int32_t>(order_[k] & 0xFFFFFFFFu);
        const int32_t pv = pred_[static_cast<size_t>(v)];
        if (pv >= 0) {
            const int32_t sv = succ_[static_cast<size_t>(v)];
            uint8_t& inP = inList_[static_cast<size_t>(pv)];
            uint8_t& inV = inList_[static_cast<size_t>(v)];
            bool done = false;
            if (inP != inV) {
                // One edge ends here and the other starts: the new one takes
                // the old one's place when that is where it would go.
                const int32_t w = inP ? sv : pv;
                const double ex = static_cast<double>(points[v].x);
                const double ed = Slope(points[v], points[w]);
                const int32_t i = FindActive(aid, inP ? pv : v);
                if ((i == 0 || !before(ex, ed, ax[i - 1], ad[i - 1])) &&
                    (i + 1 >= n || before(ex, ed, ax[i + 1], ad[i + 1]))) {
                    ax[i] = ex;
                    ad[i] = ed;
                    aid[i] = inP ? v : pv;
                    inP ^= 1;
                    inV ^= 1;
                    done = true;
                }
            } else if (!inP) {
                // Both edges start here: where no active edge has their
                // abscissa, both go after those left of it, the second
                // after the first unless its slope is the lesser.
                const double ex = static_cast<double>(points[v].x);
                int32_t i = n;
                bool tie = false;
                while (i > 0 && !(ax[i - 1] < ex)) {
                    tie |= ax[i - 1] == ex;
                    --i;
                }
                if (!tie) {
                    for (int32_t j = n - 1; j >= i; --j) {
                        ax[j + 2] = ax[j];
                        ad[j + 2] = ad[j];
                        aid[j + 2] = aid[j];
                    }
                    const double dp = Slope(points[v], points[pv]);
                    const double dv = Slope(points[v], points[sv]);
                    const bool swap = dv < dp;
                    ax[i] = ex;
                    ax[i + 1] = ex;
                    ad[i + swap] = dp;
                    aid[i + swap] = pv;
                    ad[i + !swap] = dv;
                    aid[i + !swap] = v;
                    n += 2;
                    inP = 1;
                    inV = 1;
                    done = true;
                }
            }
            if (!done) {
                toggle(pv, v, pv);
                toggle(v, v, sv);
            }
        }
        const int32_t y0 = points[v].y;
        const int32_t y1 = points[order_[k + 1] & 0xFFFFFFFFu].y;
        if (y0 == y1) {
            if constexpr (kFlat) {
                for (int32_t p = 0; p + 1 < n; p += 2) {
                    if (sink(y0, y1, ax[p], ax[p + 1], ax[p], ax[p + 1]) < 0) return;
                }
            }
            continue;
        }
        const double dy = static_cast<double>(y1) - y0;
        bool sorted = true;
#if defined(__SSE2__)
        int32_t walked;
        if constexpr (requires { sink.Stretch(y0, y1, dy, ax, ad, n); }) {
            walked = sink.Stretch(y0, y1, dy, ax, ad, n);
        } else {
            walked = AdvancePairs(ax, ad, n, dy, [&](__m128d x0, __m128d x1) {
                return sink(y0, y1, _mm_cvtsd_f64(x0), _mm_cvtsd_f64(_mm_unpackhi_pd(x0, x0)),
                            _mm_cvtsd_f64(x1), _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1))) >= 0;
            });
        }
        if (walked < 0) return;
        sorted = walked == 0;
#else
        for (int32_t p = 0; p + 1 < n; p += 2) {
            const double xl1 = ax[p] + dy * ad[p];
            const double xr1 = ax[p + 1] + dy * ad[p + 1];
            if (sink(y0, y1, ax[p], ax[p + 1], xl1, xr1) < 0) return;
            ax[p] = xl1;
            ax[p + 1] = xr1;
            if (before(xr1, ad[p + 1], xl1, ad[p]) || (p > 0 && before(xl1, ad[p], ax[p - 1], ad[p - 1])))
                sorted = false;
        }
#endif
        // Edges cross between two vertex rows only in self-crossing rings.
        if (!sorted) {
            for (int32_t i = 1; i < n; ++i) {
                SinkActive(ax, ad, aid, i, ax[i], ad[i], aid[i], before);
            }
        }
    }
}

void PolyMaskExBase::ScanTrapezoids(const POINT* points, const uint8_t* flags, int32_t count)
{
    auto sink = [this](int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) {
        return OnTrapezoid(y0, y1, xl0, xr0, xl1, xr1);
    };
    Walk<true>(points, flags, count, sink);
}

// ---------------------------------------------------------------------------

void PolyMaskToPnt::SetPrecisionLevel(int32_t level) { rowBudget_ = 1100 - 100 * std::clamp(level, 0, 10); }

void PolyMaskToPnt::StartCandidates(int32_t count)
{
    candidates_.clear();
    try {
        candidates_.reserve(static_cast<size_t>(count) / 2 + 256);
    } catch (const std::bad_alloc&) {
    }
}

int32_t PolyMaskToPnt::FindInteriorPoint(const _FPOINT* points, int32_t count, int32_t code, _FPOINT& out,
                                         double minScaleX, double minScaleY)
{
    if (!points || count <= 2) return 0;
    if ((code == 0 || code == kQuickMode) && ConvexMeanPoint(points, count, out)) return 1;
#if defined(__SSE2__)
    // x and y in the two lanes. v - v is 0 for a finite v and NaN else, and
    // a NaN stays in the sum; the box of a non-finite input is not used.
    __m128d lo = _mm_loadu_pd(&points[0].x);
    __m128d hi = lo;
    __m128d nonFinite = _mm_setzero_pd();
    for (int32_t i = 0; i < count; ++i) {
        const __m128d v = _mm_loadu_pd(&points[i].x);
        nonFinite = _mm_add_pd(nonFinite, _mm_sub_pd(v, v));
        // On a tie the box keeps what it has, as std::min and std::max do.
        lo = _mm_min_pd(v, lo);
        hi = _mm_max_pd(v, hi);
    }
    if (_mm_movemask_pd(_mm_cmpeq_pd(nonFinite, _mm_setzero_pd())) != 3) return 0;
    const double xmin = _mm_cvtsd_f64(lo);
    const double ymin = _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo));
    const double xmax = _mm_cvtsd_f64(hi);
    const double ymax = _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi));
#else
    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    bool finite = true;
    for (int32_t i = 0; i < count; ++i) {
        finite = finite && std::isfinite(points[i].x) && std::isfinite(points[i].y);
        xmin = std::min(xmin, points[i].x);
        xmax = std::max(xmax, points[i].x);
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    if (!finite) return 0;
#endif
    const double width = xmax - xmin;
    const double height = ymax - ymin;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return 0;
    const double sx = minScaleX > kGridExtent / width ? minScaleX : kGridExtent / width;
    const double sy = minScaleY > kGridExtent / height ? minScaleY : kGridExtent / height;
    if (!(width * sx <= kMaxGridExtent) || !(height * sy <= kMaxGridExtent)) return 0;
    try {
        grid_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // RoundToInt of values known to lie in 0 .. 2^30: half up, truncated.
    POINT* grid = grid_.data();
#if defined(__SSE2__)
    static_assert(sizeof(POINT) == 8);
    const __m128d origin = _mm_set_pd(ymin, xmin);
    const __m128d scale = _mm_set_pd(sy, sx);
    const __m128d half = _mm_set1_pd(0.5);
    for (int32_t i = 0; i < count; ++i) {
        const __m128d g = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&points[i].x), origin), scale), half);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(grid + i), _mm_cvttpd_epi32(g));
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        grid[i] = POINT{static_cast<int32_t>((points[i].x - xmin) * sx + 0.5),
                        static_cast<int32_t>((points[i].y - ymin) * sy + 0.5)};
    }
#endif
    const int32_t r = InteriorPointOnGrid(grid, count, code, out);
    if (r > 0) {
        out.x = out.x / sx + xmin;
        out.y = out.y / sy + ymin;
    }
    return r;
}

int32_t PolyMaskToPnt::InteriorPointOnGrid(const POINT* points, int32_t count, int32_t code, _FPOINT& out)
{
    if (!points || count <= 2) return 0;
    placement_ = code & 0x7FFF;
    clip_ = nullptr;
    if ((placement_ == 0 || placement_ == kQuickMode) && ConvexMeanPoint(points, count, out)) return 1;
    clipped_ = 0;
    // With the grid's extent, the summed height of the ring's edges (for
    // the sampling walk below).
    // Two loops of one kind each, so that the compiler takes them in lanes;
    // x within +-2^30 is x + 2^30 within 0 .. 2^31, unsigned.
    uint32_t outside = 0;
    for (int32_t i = 0; i < count; ++i) {
        outside |= static_cast<uint32_t>(points[i].x) + static_cast<uint32_t>(kSmallGrid) >
                   2u * static_cast<uint32_t>(kSmallGrid);
    }
    int64_t twice = std::abs(static_cast<int64_t>(points[0].y) - points[count - 1].y);
    for (int32_t i = 1; i < count; ++i)
        twice += std::abs(static_cast<int64_t>(points[i].y) - points[i - 1].y);
    smallGrid_ = outside == 0;
    // Outside Rasterize a PolyMaskBuf collects as its base does.
    if (typeid(*this) == typeid(PolyMaskToPnt) || typeid(*this) == typeid(PolyMaskBuf)) {
        // Without a clip every trapezoid of a sorted walk has xl0 <= xr0 and
        // is kept: only the quick mode's stops and the limit remain.
        const bool quick = placement_ == kQuickMode;
        auto sink = [this, quick](int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1) {
            if (xr0 < xl0 && xr1 <= xl1) return 0;
            try {
                candidates_.emplace_back();
            } catch (const std::bad_alloc&) {
                return -1;
            }
            // Field by field: a braced temporary is stored in halves and
            // read back whole, which stalls store forwarding.
            TrapezoidCandidate& c = candidates_.back();
            c.y0 = y0;
            c.y1 = y1;
            c.xl0 = xl0;
            c.xr0 = xr0;
            c.xl1 = xl1;
            c.xr1 = xr1;
            if (quick && QuickStop(candidates_.size(), y0, y1, xl0, xr0, xl1, xr1)) return -1;
            return candidates_.size() > kMaxCandidates ? -1 : 0;
        };
        if (quick || !smallGrid_) {
            StartCandidates(count);
            Walk<false>(points, nullptr, count, sink);
            return ChooseInteriorPoint(out);
        }
        // Every trapezoid is kept: their total height, and so the rows each
        // is sampled on, are known before the walk. Each edge is active over
        // the stretches between its ends, so the stretches' active edges
        // summed over their heights are the edges' heights, two edges to a
        // trapezoid.
        int32_t result = 0;
        if (PrepareWalk(points, nullptr, count) && SampleWhileWalking(points, count, twice / 2, result, out))
            return result;
        // Short of memory or over the candidate limit: the plain walk, which
        // stops at the limit.
        StartCandidates(count);
        Walk<false>(points, nullptr, count, sink);
    } else {
        StartCandidates(count);
        ScanTrapezoids(points, nullptr, count);
    }
    return ChooseInteriorPoint(out);
}

int32_t PolyMaskToPnt::OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1)
{
    if (y0 >= y1) return 0;
    if (clip_) {
        const RECT& c = *clip_;
        if (y1 < c.top) {
            clipped_ = 1;
            return 0;
        }
        if (c.bottom < y0) {
            clipped_ = 1;
            return -1;
        }
        const bool wholly =
            xl0 > c.left && xr0 < c.right && xl1 > c.left && xr1 < c.right && y0 >= c.top && y1 < c.bottom;
        if (!wholly) {
            const std::vector<_FPOINT> outline = {{xl0, double(y0)},
                                                  {xr0, double(y0)},
                                                  {xr1, double(y1)},
                                                  {xl1, double(y1)},
                                                  {xl0, double(y0)}};
            std::vector<_FPOINT> pts;
            if (ClipRingToRect(outline, c.left, c.top, c.right, c.bottom, pts) == 0) {
                clipped_ = 1;
                return 0;
            }
            double ylo = pts[0].y, yhi = pts[0].y;
            for (const _FPOINT& p : pts) {
                ylo = std::min(ylo, p.y);
                yhi = std::max(yhi, p.y);
            }
            const int32_t ny0 = static_cast<int32_t>(std::trunc(ylo));
            const int32_t ny1 = static_cast<int32_t>(std::trunc(yhi));
            if (ny0 >= ny1) {
                clipped_ = 1;
                return 0;
            }
            if (ny0 > y0 || ny1 < y1) clipped_ = 1;
            bool topSet = false;
            bool bottomSet = false;
            for (const _FPOINT& p : pts) {
                if (std::fabs(p.y - ny0) < std::fabs(p.y - ny1)) {
                    xl0 = topSet ? std::min(xl0, p.x) : p.x;
                    xr0 = topSet ? std::max(xr0, p.x) : p.x;
                    topSet = true;
                } else {
                    xl1 = bottomSet ? std::min(xl1, p.x) : p.x;
                    xr1 = bottomSet ? std::max(xr1, p.x) : p.x;
                    bottomSet = true;
                }
            }
            y0 = ny0;
            y1 = ny1;
        }
    }
    if (y0 >= y1 || (xr0 < xl0 && xr1 <= xl1)) return 0;
    try {
        candidates_.push_back({y0, y1, xl0, xr0, xl1, xr1});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (placement_ == kQuickMode && QuickStop(candidates_.size(), y0, y1, xl0, xr0, xl1, xr1)) return -1;
    return candidates_.size() > kMaxCandidates ? -1 : 0;
}

namespace {

// trunc(a + t * d / dy) exactly as written (the product, then the quotient,
// then the sum), mostly without the division: from the reciprocal of dy the
// quotient is known to within 2^-51 of itself, and both ends of a wider
// interval about it giving the same truncated sum settle the answer. Only a
// sum within a hair of an integer is divided out.
inline double InterpolateTrunc(double a, double d, double t, double dy, double rdy)
{
    const double p = t * d;
    const double q = p * rdy;
    const double e = std::fabs(q) * 0x1p-48;
    const double lo = Trunc(a + (q - e));
    const double hi = Trunc(a + (q + e));
    if (lo == hi) [[likely]]
        return lo;
    return Trunc(a + p / dy);
}

// The same when t is half of dy: the quotient is d / 2 exactly while the
// product is.
inline double InterpolateTruncHalf(double a, double d, double t, double dy, double rdy)
{
    const double p = t * d;
    if (std::fabs(p) < 0x1p53) [[likely]]
        return Trunc(a + d * 0.5);
    return InterpolateTrunc(a, d, t, dy, rdy);
}

// One sampled row of a stretch: t rows below its top, of dy.
struct RowStep {
    double t;
    double dy;
    double rdy;
    bool half;
};

RowStep MakeRowStep(int32_t y, int32_t y0, double dy, double rdy)
{
    const double t = static_cast<double>(y) - y0;
    return {t, dy, rdy, t + t == dy};
}

// The row of one trapezoid from its boundaries' abscissae, rounded inwards
// at both ends and interpolated: false when nothing is left of it.
inline bool ScalarRow(double xl0, double xr0, double xl1, double xr1, const RowStep& s, int32_t& xl,
                      int32_t& xr, int64_t& width)
{
    const double l0 = Ceil(xl0);
    const double r0 = Floor(xr0);
    const double dl = Ceil(xl1) - l0;
    const double dr = Floor(xr1) - r0;
    const double l =
        s.half ? InterpolateTruncHalf(l0, dl, s.t, s.dy, s.rdy) : InterpolateTrunc(l0, dl, s.t, s.dy, s.rdy);
    const double r =
        s.half ? InterpolateTruncHalf(r0, dr, s.t, s.dy, s.rdy) : InterpolateTrunc(r0, dr, s.t, s.dy, s.rdy);
    xl = static_cast<int32_t>(l);
    xr = static_cast<int32_t>(r);
    width = static_cast<int64_t>(r - l);
    return l <= r;
}

#if defined(__SSE2__)
// The same for both boundaries in two lanes: v0 = (xl0, -xr0) and v1 =
// (xl1, -xr1), so that one ceil serves both (floor(x) is -ceil(-x)) and one
// truncation gives xl and -xr. Needs abscissae within int32. Two lanes make
// the quotient one division, exact and without a branch on the row.
// t: the row's distance from the top, of dy.
inline bool PackedRow(__m128d v0, __m128d v1, double t, double dy, int32_t& xl, int32_t& xr)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d t0 = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v0));
    const __m128d t1 = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v1));
    const __m128d a = _mm_add_pd(t0, _mm_and_pd(_mm_cmplt_pd(t0, v0), one));
    const __m128d d = _mm_sub_pd(_mm_add_pd(t1, _mm_and_pd(_mm_cmplt_pd(t1, v1), one)), a);
    const __m128d q = _mm_div_pd(_mm_mul_pd(_mm_set1_pd(t), d), _mm_set1_pd(dy));
    const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(a, q));
    xl = _mm_cvtsi128_si32(r);
    xr = -_mm_cvtsi128_si32(_mm_shuffle_epi32(r, 1));
    return xl <= xr;
}
#endif

// Row k on, with its width beside it; the index after. width: xr - xl as
// sampled, before any narrowing to int32.
inline size_t PutRows(CandidateRow* rows, double* widths, size_t k, int32_t y, int32_t xl, int32_t xr,
                      int64_t width, int32_t repeats, int64_t& totalWidth)
{
    // Mostly one.
    rows[k] = {y, xl, xr};
    widths[k] = static_cast<double>(xr) - xl;
    for (int32_t n = 1; n < repeats; ++n) {
        rows[k + n] = rows[k];
        widths[k + n] = widths[k];
    }
    totalWidth += static_cast<int64_t>(repeats) * width;
    return k + static_cast<size_t>(repeats);
}

}  // namespace

void PolyMaskToPnt::SamplesOf(int32_t y0, int32_t y1, double ratio)
{
    samples_.clear();
    const double dy = static_cast<double>(y1) - y0;
    const int64_t n = static_cast<int64_t>(dy * ratio + 1);
    const double step = dy / static_cast<double>(n);
    const double first = Trunc(y0 + step / 2);
    if (n == 1) {
        // first + 0 * step is first.
        if (first < y1) samples_.push_back({static_cast<int32_t>(first), 1});
        return;
    }
    for (int64_t j = 0; j < n; ++j) {
        const double y = Trunc(first + static_cast<double>(j) * step);
        if (y >= y1) break;
        const int32_t yi = static_cast<int32_t>(y);
        if (!samples_.empty() && samples_.back().first == yi)
            ++samples_.back().second;
        else
            samples_.push_back({yi, 1});
    }
}

void PolyMaskToPnt::GrowRows(size_t used, size_t more)
{
    // The widths first: there are never fewer of them than rows.
    const size_t size = std::max(used + more, 2 * rows_.size());
    widths_.resize(size);
    rows_.resize(size);
}

size_t PolyMaskToPnt::SampleStretch(const TrapezoidCandidate* begin, const TrapezoidCandidate* end, double dy,
                                    size_t k, int64_t& totalWidth)
{
    CandidateRow* rows = rows_.data();
    double* widths = widths_.data();
    int32_t xl;
    int32_t xr;
    int64_t width;
#if defined(__SSE2__)
    if (smallGrid_) {
        const __m128d flip = _mm_set_pd(-0.0, 0.0);
        for (const auto& [y, repeats] : samples_) {
            const double t = static_cast<double>(y) - begin->y0;
            for (const TrapezoidCandidate* c = begin; c != end; ++c) {
                const __m128d v0 = _mm_xor_pd(_mm_loadu_pd(&c->xl0), flip);
                const __m128d v1 = _mm_xor_pd(_mm_loadu_pd(&c->xl1), flip);
                if (!PackedRow(v0, v1, t, dy, xl, xr)) continue;
                // xl <= xr: the difference is exact in 32 bits unsigned.
                const int64_t rowWidth = static_cast<uint32_t>(xr) - static_cast<uint32_t>(xl);
                if (repeats == 1) {
                    rows[k] = {y, xl, xr};
                    widths[k] = static_cast<double>(rowWidth);
                    ++k;
                    totalWidth += rowWidth;
                } else {
                    k = PutRows(rows, widths, k, y, xl, xr, rowWidth, repeats, totalWidth);
                }
            }
        }
        return k;
    }
#endif
    for (const auto& [y, repeats] : samples_) {
        const RowStep s = MakeRowStep(y, begin->y0, dy, 1 / dy);
        for (const TrapezoidCandidate* c = begin; c != end; ++c) {
            if (ScalarRow(c->xl0, c->xr0, c->xl1, c->xr1, s, xl, xr, width))
                k = PutRows(rows, widths, k, y, xl, xr, width, repeats, totalWidth);
        }
    }
    return k;
}

size_t PolyMaskToPnt::SampleRows(double ratio, int64_t& totalWidth)
{
    totalWidth = 0;
    const TrapezoidCandidate* cand = candidates_.data();
    const size_t nc = candidates_.size();
    size_t k = 0;
    // Candidates come in runs of one stretch (equal y0 and y1); while the
    // runs do not overlap in y, as in any walk without a clip, the rows come
    // out in order run by run: every candidate of a run is sampled on the
    // same rows, so a run is taken row by row, its candidates left to right.
    bool inOrder = true;
    int32_t lastY1 = INT32_MIN;
    try {
        for (size_t i = 0; i < nc;) {
            const TrapezoidCandidate& head = cand[i];
            if (head.y0 < lastY1) {
                inOrder = false;
                break;
            }
            size_t end = i + 1;
            while (end < nc && cand[end].y0 == head.y0 && cand[end].y1 == head.y1) ++end;
            lastY1 = head.y1;
            SamplesOf(head.y0, head.y1, ratio);
            const double dy = static_cast<double>(head.y1) - head.y0;
            size_t sampled = 0;
            for (const auto& sample : samples_) sampled += static_cast<size_t>(sample.second);
            RowRoom(k, (end - i) * sampled);
            k = SampleStretch(cand + i, cand + end, dy, k, totalWidth);
            i = end;
        }
        if (inOrder) return k;

        // Overlapping runs (a clip cut some trapezoids short): candidate by
        // candidate, then into order, rows of equal y keeping theirs.
        k = 0;
        totalWidth = 0;
        for (const TrapezoidCandidate& c : candidates_) {
            SamplesOf(c.y0, c.y1, ratio);
            const double dy = static_cast<double>(c.y1) - c.y0;
            const double l0 = Ceil(c.xl0);
            const double l1 = Ceil(c.xl1);
            const double r0 = Floor(c.xr0);
            const double r1 = Floor(c.xr1);
            for (const auto& [y, repeats] : samples_) {
                const double yd = y;
                const double xl = Trunc(l0 + (yd - c.y0) * (l1 - l0) / dy);
                const double xr = Trunc(r0 + (yd - c.y0) * (r1 - r0) / dy);
                if (xl > xr) continue;
                RowRoom(k, static_cast<size_t>(repeats));
                k = PutRows(rows_.data(), widths_.data(), k, y, static_cast<int32_t>(xl),
                            static_cast<int32_t>(xr), static_cast<int64_t>(xr - xl), repeats, totalWidth);
            }
        }
    } catch (const std::bad_alloc&) {
        // The rows gathered so far are what there is to choose from.
    }
    std::stable_sort(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(k),
                     [](const CandidateRow& a, const CandidateRow& b) { return a.y < b.y; });
    for (size_t i = 0; i < k; ++i) widths_[i] = static_cast<double>(rows_[i].xr) - rows_[i].xl;
    return k;
}

bool PolyMaskToPnt::SampleWhileWalking(const POINT* points, int32_t count, int64_t height, int32_t& result,
                                       _FPOINT& out)
{
#if defined(__SSE2__)
    if (height == 0) {
        candidates_.clear();
        out.z = 0;
        result = 0;
        return true;
    }
    try {
        // Growing costs no clearing: take what is there, or a first guess.
        candidates_.resize(std::max(candidates_.capacity(), 2 * static_cast<size_t>(count) + 16));
        RowRoom(0, static_cast<size_t>(rowBudget_) + static_cast<size_t>(count) + 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The rows come out as SampleRows gives them from the candidates: a
    // stretch sampled on one row takes each trapezoid as it comes, one on
    // several rows is taken row by row once complete.
    struct Sampler {
        PolyMaskToPnt& self;
        double ratio;
        TrapezoidCandidate* cand;
        TrapezoidCandidate* candEnd;
        size_t row = 0;
        int64_t totalWidth = 0;
        bool failed = false;

        // Room for the stretch's trapezoids and rows; false ends the walk,
        // short of memory or past the candidate limit.
        bool Room(size_t pairs, size_t rows)
        {
            try {
                if (static_cast<size_t>(candEnd - cand) < pairs) {
                    TrapezoidList& list = self.candidates_;
                    const size_t used = static_cast<size_t>(cand - list.data());
                    if (used + pairs > kMaxCandidates) return false;
                    if (list.size() < used + pairs) list.resize(std::max(used + pairs, 2 * list.size()));
                    cand = list.data() + used;
                    candEnd = list.data() + std::min(list.size(), kMaxCandidates);
                }
                self.RowRoom(row, rows * pairs);
            } catch (const std::bad_alloc&) {
                return false;
            }
            return true;
        }

        int32_t Stretch(int32_t y0, int32_t y1, double dy, double* ax, const double* ad, int32_t n)
        {
            int32_t y = 0;
            int32_t repeats = 0;
            size_t rows = 1;
            bool single = true;
            if (static_cast<int64_t>(dy * ratio + 1) == 1) {
                // One sample, at the middle row: the step is dy itself.
                const double first = Trunc(y0 + dy / 2);
                repeats = first < y1 ? 1 : 0;
                y = static_cast<int32_t>(first);
            } else {
                self.SamplesOf(y0, y1, ratio);
                rows = 0;
                for (const auto& sample : self.samples_) rows += static_cast<size_t>(sample.second);
                single = self.samples_.size() <= 1;
                repeats = self.samples_.empty() ? 0 : self.samples_[0].second;
                y = repeats ? self.samples_[0].first : 0;
            }
            if (!Room(static_cast<size_t>(n / 2), rows)) [[unlikely]] {
                failed = true;
                return -1;
            }
            // Kept in locals for the pairs: stores through the pointers
            // could otherwise be this object's fields.
            TrapezoidCandidate* c = cand;
            TrapezoidCandidate* const begin = c;
            CandidateRow* at = self.rows_.data() + row;
            double* w = self.widths_.data() + row;
            int64_t width = totalWidth;
            auto keep = [&](__m128d x0, __m128d x1) {
                c->y0 = y0;
                c->y1 = y1;
                _mm_storeu_pd(&c->xl0, x0);
                _mm_storeu_pd(&c->xl1, x1);
                ++c;
            };
            const double t = static_cast<double>(y) - y0;
            auto sampled = [&](auto once) {
                return AdvancePairs(ax, ad, n, dy, [&](__m128d x0, __m128d x1) {
                    keep(x0, x1);
                    const __m128d flip = _mm_set_pd(-0.0, 0.0);
                    int32_t xl;
                    int32_t xr;
                    if (PackedRow(_mm_xor_pd(x0, flip), _mm_xor_pd(x1, flip), t, dy, xl, xr)) {
                        // xl <= xr: the difference is exact in 32 bits unsigned.
                        const int64_t rowWidth = static_cast<uint32_t>(xr) - static_cast<uint32_t>(xl);
                        if constexpr (decltype(once)::value) {
                            // The middle row alone, as mostly: no count to keep.
                            at->y = y;
                            at->xl = xl;
                            at->xr = xr;
                            ++at;
                            *w++ = static_cast<double>(rowWidth);
                            width += rowWidth;
                        } else {
                            const size_t k = PutRows(at, w, 0, y, xl, xr, rowWidth, repeats, width);
                            at += k;
                            w += k;
                        }
                    }
                    return true;
                });
            };
            int32_t walked;
            if (single && repeats) {
                walked = repeats == 1 ? sampled(std::true_type{}) : sampled(std::false_type{});
            } else {
                walked = AdvancePairs(ax, ad, n, dy, [&](__m128d x0, __m128d x1) {
                    keep(x0, x1);
                    return true;
                });
                if (!single) {
                    w = self.widths_.data() + self.SampleStretch(begin, c, dy, row, width);
                }
            }
            cand = c;
            // From the widths: their stride is a power of two.
            row = static_cast<size_t>(w - self.widths_.data());
            totalWidth = width;
            return walked;
        }
    };
    // The room ends no later than the limit, so that passing it is seen.
    Sampler sampler{*this, rowBudget_ / static_cast<double>(height), candidates_.data(),
                    candidates_.data() + std::min(candidates_.size(), kMaxCandidates)};
    RunWalk<false>(points, sampler);
    if (sampler.failed) return false;
    candidates_.resize(static_cast<size_t>(sampler.cand - candidates_.data()));
    result = ChooseFromRows(sampler.row, static_cast<double>(sampler.totalWidth), candidates_.front().y0,
                            candidates_.back().y1, out);
    return true;
#else
    (void)points;
    (void)count;
    (void)height;
    (void)result;
    (void)out;
    return false;
#endif
}

int32_t PolyMaskToPnt::ChooseInteriorPoint(_FPOINT& out)
{
    if (candidates_.empty()) {
        out.z = 0;
        return 0;
    }
    double total = 0;
    for (const TrapezoidCandidate& c : candidates_) total += static_cast<double>(c.y1) - c.y0;
    int64_t totalWidth = 0;
    const size_t m = SampleRows(rowBudget_ / total, totalWidth);
    return ChooseFromRows(m, static_cast<double>(totalWidth), candidates_.front().y0, candidates_.back().y1,
                          out);
}

namespace {

#if defined(__SSE2__)
// acc, two counts, with those of the eight widths from w on at least lv
// added: a lane's mask is all ones, -1 as an integer, so subtracting it
// counts.
inline __m128i CountEight(const double* w, __m128d lv, __m128i acc)
{
    for (int32_t j = 0; j < 8; j += 2)
        acc = _mm_sub_epi64(acc, _mm_castpd_si128(_mm_cmpge_pd(_mm_loadu_pd(w + j), lv)));
    return acc;
}

inline size_t LaneSum(__m128i v)
{
    return static_cast<size_t>(_mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
#endif

// How many of the n widths are at least least.
size_t CountAtLeast(const double* w, size_t n, double least)
{
    size_t i = 0;
    size_t count = 0;
#if defined(__SSE2__)
    const __m128d lv = _mm_set1_pd(least);
    __m128i acc = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) acc = CountEight(w + i, lv, acc);
    count = LaneSum(acc);
#endif
    for (; i < n; ++i) count += w[i] >= least;
    return count;
}

// Where among the n widths the one with k of those at least least before
// it is; there is one.
size_t NthAtLeast(const double* w, size_t n, size_t k, double least)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d lv = _mm_set1_pd(least);
    // Eight at a time up to the block that holds it, counted as in
    // CountAtLeast.
    for (; i + 8 <= n; i += 8) {
        const size_t here = LaneSum(CountEight(w + i, lv, _mm_setzero_si128()));
        if (k < here) break;
        k -= here;
    }
    for (; i + 4 <= n; i += 4) {
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_pd(_mm_cmpge_pd(_mm_loadu_pd(w + i), lv)) |
                                  (_mm_movemask_pd(_mm_cmpge_pd(_mm_loadu_pd(w + i + 2), lv)) << 2));
        // The number of bits of each four-bit mask, four bits apiece.
        const size_t here = (0x4332322132212110u >> (4 * mask)) & 0xF;
        if (k < here) {
            for (; k > 0; --k) mask &= mask - 1;
            return i + static_cast<size_t>(std::countr_zero(mask));
        }
        k -= here;
    }
#endif
    for (;; ++i) {
        if (w[i] >= least) {
            if (k == 0) return i;
            --k;
        }
    }
}

}  // namespace

int32_t PolyMaskToPnt::ChooseFromRows(size_t m, double totalWidth, double ytop, double ybottom, _FPOINT& out)
{
    const CandidateRow* rows = rows_.data();
    const double* widths = widths_.data();
    // Rows are kept when at least least wide, all but for code 0; the
    // choice reads them in place.
    double least = -HUGE_VAL;
    size_t kept = m;
    if (placement_ == 0 && m > 0) {
        // Widths are whole: at least minWidth is at least its ceiling.
        least = static_cast<double>(static_cast<int64_t>(std::ceil(totalWidth / static_cast<double>(m) / 2)));
        kept = CountAtLeast(widths, m, least);
    }
    if (kept == 0) {
        out.z = 0;
        return 0;
    }

    const double span = ybottom - ytop > 0 ? ybottom - ytop : 1;
    const double w = clipped_ ? 1 : 3;
    auto score = [&](size_t i, double yref) {
        const double d = 1 + w * std::fabs(rows[i].y - yref) / span;
        return widths[i] / (d * d);
    };
    // Kept rows lo to hi - 1 in turn. A score is never above its row's
    // width (the divisor is at least 1), so a row no wider than the best
    // score so far cannot take its place; widths are whole, so a width
    // above least - 1/2 is at least least.
    auto scan = [&](size_t lo, size_t hi, double yref, size_t& choice, double best) {
        const double floorWidth = least - 0.5;
        double bar = std::max(best, floorWidth);
        auto one = [&](size_t i) {
            if (!(widths[i] > bar)) return;
            const double s = score(i, yref);
            if (s > best) {
                best = s;
                bar = std::max(best, floorWidth);
                choice = i;
            }
        };
        size_t i = lo;
#if defined(__SSE2__)
        // Eight at a time, one test for all of them: most rows fail the bar.
        for (; i + 8 <= hi; i += 8) {
            const __m128d b = _mm_set1_pd(bar);
            const __m128d c0 = _mm_cmpgt_pd(_mm_loadu_pd(widths + i), b);
            const __m128d c1 = _mm_cmpgt_pd(_mm_loadu_pd(widths + i + 2), b);
            const __m128d c2 = _mm_cmpgt_pd(_mm_loadu_pd(widths + i + 4), b);
            const __m128d c3 = _mm_cmpgt_pd(_mm_loadu_pd(widths + i + 6), b);
            if (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(c0, c1), _mm_or_pd(c2, c3))) == 0) continue;
            unsigned mask = static_cast<unsigned>(_mm_movemask_pd(c0) | (_mm_movemask_pd(c1) << 2) |
                                                  (_mm_movemask_pd(c2) << 4) | (_mm_movemask_pd(c3) << 6));
            for (; mask != 0; mask &= mask - 1) one(i + static_cast<size_t>(std::countr_zero(mask)));
        }
#endif
        for (; i < hi; ++i) one(i);
    };
    size_t choice;
    if (placement_ < 1 || placement_ > 9) {
        // Kept rows 1 to kept - 2: those strictly between the first and
        // the last kept.
        choice = NthAtLeast(widths, m, kept / 2, least);
        const double yref = (ytop + ybottom) / 2;
        if (kept > 2) {
            size_t first = 0;
            while (!(widths[first] >= least)) ++first;
            size_t last = m - 1;
            while (!(widths[last] >= least)) --last;
            scan(first + 1, last, yref, choice, score(choice, yref));
        }
    } else {
        size_t lo;
        size_t hi;
        if (placement_ <= 3) {
            lo = 6 * m / 10;
            hi = 8 * m / 10;
        } else if (placement_ <= 6) {
            lo = 4 * m / 10;
            hi = 6 * m / 10;
        } else {
            lo = 2 * m / 10;
            hi = 4 * m / 10;
        }
        choice = (lo + hi) / 2;
        scan(lo, hi, rows[choice].y, choice, widths[choice]);
    }
    const CandidateRow& r = rows[choice];
    double x = (static_cast<double>(r.xl) + r.xr) / 2;
    const double shift = widths[choice] / 8;
    if (placement_ == 1 || placement_ == 4 || placement_ == 7)
        x -= shift;
    else if (placement_ == 3 || placement_ == 6 || placement_ == 9)
        x += shift;
    out.x = x;
    out.y = r.y;
    out.z = 1;
    return 1;
}
// ---------------------------------------------------------------------------

int32_t PolyMaskBuf::Rasterize(const POINT* points, const uint8_t* flags, int32_t count, int32_t width,
                               int32_t height, int32_t stride, uint8_t* bits, _FPOINT* out, const RECT* clip)
{
    if (!points || count <= 2) return 0;
    if (!bits || width <= 0 || height <= 0 || stride < (width + 7) / 8) return 0;
    width_ = width;
    height_ = height;
    stride_ = stride;
    bits_ = bits;
    collect_ = out != nullptr;
    smallGrid_ = false;
    if (collect_) StartCandidates(count);
    clipRect_ = clip ? *clip : RECT{0, 0, width, height};
    clip_ = &clipRect_;
    painted_ = 0;
    clipped_ = 0;
    ScanTrapezoids(points, flags, count);
    clip_ = nullptr;
    // The buffer is the caller's for this call only: a later walk (an
    // InteriorPointOnGrid on this object) must not paint into it.
    bits_ = nullptr;
    if (out && ChooseInteriorPoint(*out) <= 0) return 0;
    return painted_ ? 1 : 0;
}

int32_t PolyMaskBuf::OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1)
{
    if (!bits_) return PolyMaskToPnt::OnTrapezoid(y0, y1, xl0, xr0, xl1, xr1);
    const int64_t l0 = static_cast<int64_t>(std::floor(xl0));
    const int64_t r0 = static_cast<int64_t>(std::ceil(xr0));
    const int64_t l1 = static_cast<int64_t>(std::floor(xl1));
    const int64_t r1 = static_cast<int64_t>(std::ceil(xr1));
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    for (int64_t i = std::max<int64_t>(y0, 0); i < y1; ++i) {
        if (i >= height_) break;
        const int64_t l = l0 + (i - y0) * (l1 - l0) / dy;
        const int64_t r = r0 + (i - y0) * (r1 - r0) / dy;
        if (l >= r || l >= width_ || r < 0) continue;
        const int64_t a = std::max<int64_t>(l, 0);
        const int64_t b = std::min<int64_t>(r, width_ - 1);
        painted_ = 1;
        uint8_t* row = bits_ + i * stride_;
        const int64_t ba = a / 8;
        const int64_t bb = b / 8;
        const uint8_t first = static_cast<uint8_t>(0xFF >> (a % 8));
        const uint8_t last = static_cast<uint8_t>(0xFF << (7 - b % 8));
        if (ba == bb) {
            row[ba] |= static_cast<uint8_t>(first & last);
        } else {
            row[ba] |= first;
            for (int64_t k = ba + 1; k < bb; ++k) row[k] = 0xFF;
            row[bb] |= last;
        }
    }
    if (collect_) PolyMaskToPnt::OnTrapezoid(y0, y1, xl0, xr0, xl1, xr1);
    return 0;
}
