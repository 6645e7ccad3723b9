// Pictures drawn turned (rotated, mirrored or sheared): each device row is
// walked through the picture in its own axes, the source position stepped
// in 32.32 fixed point, and the pixels written straight into the rows.
//
// Which pixels of a row are drawn is worked out once a row: the run whose
// centres map inside the picture (exact against the stepped positions, so
// that the run's ends never reach outside it), and with anti-aliasing the
// pixels on either side that the edges cross, each weighed by the part of
// it the picture covers (exact for one edge, the product of the two at a
// corner). Samples near the edges are kept to the picture, as the painter
// keeps its own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/gfx/dib_image.h"
#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/smooth_pixels.h"

namespace Gdiplus {

bool Image::SampleTurnedTo(const QRect&, const QTransform&, const QRect&, int, const ImageAttributes*,
                           const PixelRows&, int, int, TurnedEdges) const
{
    return false;
}

namespace {

using namespace smooth_pixels;

constexpr double kOne = 4294967296.0;  // 2^32: one source pixel in fixed point
constexpr int64_t kHalf = int64_t(1) << 31;

// The picture's rows and the columns and rows it spans.
// Bytes a pixel of a fetch's rows (colour tables count pixels) where the
// fetch alone tells, so that positions take no multiply; 0 where it does
// not (one keyed colour of three bytes in rows of three or four).
template <typename Fetch>
constexpr int kStep = 4;
template <>
constexpr int kStep<Direct24> = 3;
template <>
constexpr int kStep<Keyed24> = 0;
template <int Bits>
constexpr int kStep<Indexed<Bits>> = 1;

template <int Step>
struct SourceRows {
    const uint8_t* base;  // picture row 0
    qsizetype stride;     // to the picture row below (negative bottom-up)
    int bytes;            // bytes a pixel, as Step when that is not 0
    int left, right, top, bottom;
    // Unclamped only where the caller knows the position lies inside.
    template <bool Clamp = true>
    const uint8_t* Row(int y) const
    {
        return base + stride * (Clamp ? std::clamp(y, top, bottom) : y);
    }
    template <bool Clamp = true>
    int32_t At(int x) const
    {
        return int32_t(Clamp ? std::clamp(x, left, right) : x) * (Step ? Step : bytes);
    }
};

// The word of one device pixel whose centre maps to (u, v), 32.32: the
// nearest pixel (N 0), bilinear as the painter's smooth transform (N 1), or
// the mean of the nearest pixels of an N x N grid over the device pixel.
template <int N, typename Fetch>
struct Sampler {
    // Opaque pixels whose bytes can be read in place.
    static constexpr bool kOpaqueBytes = [] {
        if constexpr (HasBytes<Fetch>)
            return Fetch::kAlpha == 0;
        else
            return false;
    }();
    Fetch at;
    static constexpr int Step = kStep<Fetch>;
    SourceRows<Step> s;
    int64_t grid[9][2];  // offsets of the grid's points from the centre
    // The rows the grid reaches from its centre's, as byte offsets.
    qsizetype rowOffsets[7];
    int rows = 0;

    // Asks for the lines the sample at (u, v) reads: along a turned row
    // every pixel lies in other rows of the picture, and the loads are
    // started well before they are needed.
    void Prefetch(int64_t u, int64_t v) const
    {
        // Unclamped, in integers: a prefetch of an address outside the
        // picture is harmless and cheaper than keeping it inside.
        auto line = [this](int64_t pu, int64_t pv) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(s.base) + uintptr_t(s.stride * (pv >> 32)) +
                                      uintptr_t((Step ? Step : s.bytes) * (pu >> 32));
            __builtin_prefetch(reinterpret_cast<const void*>(address));
        };
        if constexpr (N == 0) {
            line(u, v);
        } else if constexpr (N == 1) {
            line(u - kHalf, v - kHalf);
            line(u - kHalf, v + kHalf);
        } else {
            // The picture rows the grid reaches, at its centre's column: its
            // points lie within a few bytes of it on each.
            const uintptr_t centre = reinterpret_cast<uintptr_t>(s.base) + uintptr_t(s.stride * (v >> 32)) +
                                     uintptr_t((Step ? Step : s.bytes) * (u >> 32));
            for (int j = 0; j < rows; ++j)
                __builtin_prefetch(reinterpret_cast<const void*>(centre + uintptr_t(rowOffsets[j])));
        }
    }

    template <bool Clamp = true>
    uint32_t Sample(int64_t u, int64_t v) const
    {
        if constexpr (N == 0) {
            return at(s.template Row<Clamp>(int(v >> 32)), s.template At<Clamp>(int(u >> 32)));
        } else if constexpr (N == 1) {
            // Weights of 0..255 from the position less half a pixel, each
            // lane blended across then down, truncated, as the painter does.
            const int64_t fu = u - kHalf, fv = v - kHalf;
            const int x = int(fu >> 32), y = int(fv >> 32);
            const uint64_t wx = uint64_t(fu >> 24) & 0xFF, wy = uint64_t(fv >> 24) & 0xFF;
            const uint8_t* r0 = s.template Row<Clamp>(y);
            const uint8_t* r1 = s.template Row<Clamp>(y + 1);
            const int32_t a = s.template At<Clamp>(x), b = s.template At<Clamp>(x + 1);
            constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
            const uint64_t top = ((at.Wide(r0, a) * (256 - wx) + at.Wide(r0, b) * wx) >> 8) & kLanes;
            const uint64_t bottom = ((at.Wide(r1, a) * (256 - wx) + at.Wide(r1, b) * wx) >> 8) & kLanes;
            return Pack(((top * (256 - wy) + bottom * wy) >> 8) & kLanes);
        } else {
            constexpr uint32_t count = N * N;
            auto mean = [](uint32_t sum) { return (sum + count / 2) / count; };
            if constexpr (kOpaqueBytes) {
                // Opaque pixels read in place: their bytes summed as they lie.
                uint32_t b = 0, g = 0, r = 0;
                for (int k = 0; k < N * N; ++k) {
                    const uint8_t* p = at.Bytes(s.template Row<Clamp>(int((v + grid[k][1]) >> 32)),
                                                s.template At<Clamp>(int((u + grid[k][0]) >> 32)));
                    b += p[0], g += p[1], r += p[2];
                }
                return mean(b) | mean(g) << 8 | mean(r) << 16 | 0xFF000000u;
            } else {
                // Spread lanes hold the sum of up to nine pixels.
                uint64_t sum = 0;
                for (int k = 0; k < N * N; ++k)
                    sum += at.Wide(s.template Row<Clamp>(int((v + grid[k][1]) >> 32)),
                                   s.template At<Clamp>(int((u + grid[k][0]) >> 32)));
                auto lane = [&](int c) { return mean(uint32_t(sum >> (16 * c)) & 0xFFFFu); };
                return lane(0) | lane(1) << 8 | lane(2) << 16 | lane(3) << 24;
            }
        }
    }
    uint32_t operator()(int64_t u, int64_t v) const { return Sample<true>(u, v); }
    // How far inside the picture a centre must lie for every pixel the
    // sample reads to lie inside too, in source pixels.
    double Margin() const
    {
        if constexpr (N == 0) return 0.0;
        if constexpr (N == 1) return 0.5;
        double most = 0;
        for (int k = 0; k < N * N; ++k)
            most = std::max({most, std::abs(double(grid[k][0])), std::abs(double(grid[k][1]))});
        return most / kOne;
    }
};

// The part of a device pixel on the inner side of an edge whose signed
// distance from the pixel's centre is `d`, in units of the source axis
// across the edge; `a` and `b` are how far that axis moves per device
// column and row (absolute). The pixel seen along the axis is the sum of
// two uniform spans of widths `a` and `b`: a trapezoid, whose integral this is.
double Covered(double d, double a, double b)
{
    const double big = std::max(a, b), small = std::min(a, b);
    const double outer = (big + small) / 2, inner = (big - small) / 2;
    if (d <= -outer) return 0.0;
    if (d >= outer) return 1.0;
    if (d <= -inner) return (d + outer) * (d + outer) / (2 * big * small);
    if (d >= inner) return 1.0 - (outer - d) * (outer - d) / (2 * big * small);
    return 0.5 + d / big;
}

// First and end index k in [0, n) where lo <= f0 + df k < hi (or, open,
// lo < f < hi), worked out in doubles; the callers correct the ends.
void Run(double f0, double df, double lo, double hi, int n, int& k0, int& k1)
{
    auto bound = [n](double k) { return int(std::clamp(k, -1.0, double(n) + 1.0)); };
    if (df == 0) {
        if (!(f0 >= lo && f0 < hi)) k0 = k1 = 0;
        return;
    }
    double a = (lo - f0) / df, b = (hi - f0) / df;
    if (df < 0) std::swap(a, b);
    k0 = std::max(k0, bound(std::ceil(a)));
    k1 = std::min(k1, bound(std::ceil(b)));
}

struct Mapping {
    double m11, m12, m21, m22, dx, dy;
};

template <int N, int Form, bool Over, typename Fetch>
void SampleTurnedRows(const Sampler<N, Fetch>& sample, const Mapping& m, const QRect& area,
                      const Image::PixelRows& to, int rowBegin, int rowEnd, Image::TurnedEdges edges)
{
    const int w = area.width();
    const auto& s = sample.s;
    const int64_t du = std::llround(m.m11 * kOne), dv = std::llround(m.m12 * kOne);
    // The picture in fixed point: a centre inside lies in [lo, hi).
    const int64_t uLo = int64_t(s.left) << 32, uHi = int64_t(s.right + 1) << 32;
    const int64_t vLo = int64_t(s.top) << 32, vHi = int64_t(s.bottom + 1) << 32;
    // How far the edges reach beyond a pixel's centre, in source units.
    const double au = std::abs(m.m11), bu = std::abs(m.m21), av = std::abs(m.m12), bv = std::abs(m.m22);
    const double reachU = (au + bu) / 2, reachV = (av + bv) / 2;
    // A row's start (the centre of its first pixel) and its run inside.
    struct RowRun {
        double u0, v0;
        int64_t fu0, fv0;
        int k0, k1;
    };
    auto runOf = [&](int y) {
        RowRun r;
        const double cx = area.x() + 0.5, cy = area.y() + y + 0.5;
        r.u0 = m.m11 * cx + m.m21 * cy + m.dx, r.v0 = m.m12 * cx + m.m22 * cy + m.dy;
        r.fu0 = std::llround(r.u0 * kOne), r.fv0 = std::llround(r.v0 * kOne);
        auto inside = [&](int k) {
            const int64_t u = r.fu0 + du * k, v = r.fv0 + dv * k;
            return u >= uLo && u < uHi && v >= vLo && v < vHi;
        };
        int k0 = 0, k1 = w;
        const double left = s.left, right = s.right + 1, top = s.top, bottom = s.bottom + 1;
        if (edges == Image::kEdgesCovered) {
            // Fully covered pixels only; the rest is weighed apart.
            Run(r.u0, m.m11, left + reachU, right - reachU, w, k0, k1);
            Run(r.v0, m.m12, top + reachV, bottom - reachV, w, k0, k1);
        } else if (edges == Image::kEdgesCentres) {
            // Pixels whose centres lie inside: the run estimated, then its
            // ends set by the stepped positions themselves.
            Run(r.u0, m.m11, left, right, w, k0, k1);
            Run(r.v0, m.m12, top, bottom, w, k0, k1);
            k0 = std::clamp(k0, 0, w), k1 = std::clamp(k1, k0, w);
            while (k0 < k1 && !inside(k0)) ++k0;
            while (k1 > k0 && !inside(k1 - 1)) --k1;
            if (k0 == k1) {
                // An empty estimate may still sit beside a pixel inside.
                for (int k = std::max(0, k0 - 1); k <= std::min(w - 1, k0 + 1); ++k)
                    if (inside(k)) {
                        k0 = k, k1 = k + 1;
                        break;
                    }
            }
            if (k0 < k1) {
                while (k0 > 0 && inside(k0 - 1)) --k0;
                while (k1 < w && inside(k1)) ++k1;
            }
        }
        r.k0 = std::clamp(k0, 0, w), r.k1 = std::clamp(k1, r.k0, w);
        return r;
    };
    // The pixels the edges cross, each side of the covered run (all of the
    // touched run when none is covered).
    auto weighEdges = [&](const RowRun& r, uint8_t* d) {
        int t0 = 0, t1 = w;
        Run(r.u0, m.m11, s.left - reachU, s.right + 1 + reachU, w, t0, t1);
        Run(r.v0, m.m12, s.top - reachV, s.bottom + 1 + reachV, w, t0, t1);
        t0 = std::clamp(t0 - 1, 0, w), t1 = std::clamp(t1 + 1, t0, w);
        auto weigh = [&](int k) {
            const double pu = r.u0 + m.m11 * k, pv = r.v0 + m.m12 * k;
            const double c = Covered(pu - s.left, au, bu) * Covered(s.right + 1 - pu, au, bu) *
                             Covered(pv - s.top, av, bv) * Covered(s.bottom + 1 - pv, av, bv);
            const uint32_t part = uint32_t(std::lround(c * 255));
            if (part == 0) return;
            const uint32_t word = sample(r.fu0 + du * k, r.fv0 + dv * k);
            Put<Form, true>(d, k, part == 255 ? word : ByteMul(word, part), true);
        };
        if (r.k0 >= r.k1) {
            for (int k = t0; k < t1; ++k) weigh(k);
        } else {
            for (int k = t0; k < std::min(r.k0, t1); ++k) weigh(k);
            for (int k = std::max(r.k1, t0); k < t1; ++k) weigh(k);
        }
    };
    // Along a turned row every pixel lies in other rows of the picture:
    // each sample's lines are asked for some pixels ahead (lighter samples
    // further), so that many loads are under way at once.
    constexpr int kAhead = N == 0 ? 32 : 16;
    const int64_t aheadU = du * kAhead, aheadV = dv * kAhead;
    // Beyond the sample's own reach, a margin for the rounding of the
    // stepped positions (under 1e-5 of a pixel across 2^16 pixels).
    const double margin = sample.Margin() + 1e-3;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const RowRun r = runOf(y);
        uint8_t* d = to.first + to.stride * y;
        // Samples are kept to the picture only near its edges.
        int c0 = r.k0, c1 = r.k1;
        Run(r.u0, m.m11, s.left + margin, s.right + 1 - margin, w, c0, c1);
        Run(r.v0, m.m12, s.top + margin, s.bottom + 1 - margin, w, c0, c1);
        c0 = std::clamp(c0, r.k0, r.k1), c1 = std::clamp(c1, c0, r.k1);
        auto span = [&](int from, int end, auto clampTag) {
            constexpr bool kClamp = decltype(clampTag)::value;
            int64_t u = r.fu0 + du * from, v = r.fv0 + dv * from;
            for (int k = from; k < end; ++k, u += du, v += dv) {
                sample.Prefetch(u + aheadU, v + aheadV);
                Put<Form, Over>(d, k, sample.template Sample<kClamp>(u, v), k == r.k1 - 1);
            }
        };
        span(r.k0, c0, std::true_type{});
        span(c0, c1, std::false_type{});
        span(c1, r.k1, std::true_type{});
        if (edges == Image::kEdgesCovered) weighEdges(r, d);
    }
}

template <int N, typename Fetch, bool Over>
void SampleTurnedForm(const Sampler<N, Fetch>& sample, const Mapping& m, const QRect& area,
                      const Image::PixelRows& to, int rowBegin, int rowEnd, Image::TurnedEdges edges)
{
    switch (to.form) {
        case Image::kRowsArgb32:
            return SampleTurnedRows<N, Image::kRowsArgb32, Over>(sample, m, area, to, rowBegin, rowEnd,
                                                                 edges);
        case Image::kRowsBgr24:
            return SampleTurnedRows<N, Image::kRowsBgr24, Over>(sample, m, area, to, rowBegin, rowEnd, edges);
        default:
            return SampleTurnedRows<N, Image::kRowsBgra32, Over>(sample, m, area, to, rowBegin, rowEnd,
                                                                 edges);
    }
}

}  // namespace

bool Bitmap::SampleTurnedTo(const QRect& src, const QTransform& toSource, const QRect& area, int taps,
                            const ImageAttributes* colours, const PixelRows& to, int rowBegin, int rowEnd,
                            TurnedEdges edges) const
{
    if (toSource.type() == QTransform::TxProject || area.isEmpty() || !to.first || taps < 0 || taps > 3)
        return false;
    const QRect s = src.intersected(QRect(0, 0, width_, height_));
    if (s.isEmpty()) return false;
    // Positions anywhere in the area, and those asked for ahead of a row,
    // must fit the fixed point.
    const Mapping m{toSource.m11(), toSource.m12(), toSource.m21(),
                    toSource.m22(), toSource.dx(),  toSource.dy()};
    for (const double k : {m.m11, m.m12, m.m21, m.m22})
        if (!(std::abs(k) < 1e7)) return false;
    for (const QPointF c :
         {QPointF(area.left(), area.top()), QPointF(area.right() + 1, area.top()),
          QPointF(area.left(), area.bottom() + 1), QPointF(area.right() + 1, area.bottom() + 1)}) {
        const QPointF p = toSource.map(c);
        if (!(std::abs(p.x()) < 1e9 && std::abs(p.y()) < 1e9)) return false;
    }
    const int bpp = dib_.biBitCount;
    const bool indexed = (bpp == 1 || bpp == 4 || bpp == 8) && table_;
    const qsizetype stride = DibStride(dib_.biWidth, bpp);
    const bool bottomUp = dib_.biHeight > 0;
    const uint8_t* const base = dibBits_ + (bottomUp ? stride * (height_ - 1) : 0);
    const int bytes = indexed ? 1 : bpp / 8;
    bool taken = true;
    const bool visited = VisitFetch(colours, [&](auto at, auto mayClear) {
        using Fetch = decltype(at);
        // Edge pixels are blended as premultiplied words, which straight
        // alpha is not (such pictures reach here only to be cut by a painter).
        if (edges == kEdgesCovered && std::is_same_v<Fetch, Direct32<true>>) {
            taken = false;
            return;
        }
        // A fetch that names its pixels' size must agree with the rows.
        if (kStep<Fetch> != 0 && kStep<Fetch> != bytes) {
            taken = false;
            return;
        }
        rowBegin = std::max(rowBegin, 0);
        rowEnd = std::min(rowEnd, area.height());
        if (rowBegin >= rowEnd) return;
        auto draw = [&](auto taps) {
            constexpr int N = decltype(taps)::value;
            Sampler<N, Fetch> sampler{
                at,
                {base, bottomUp ? -stride : stride, bytes, s.left(), s.right(), s.top(), s.bottom()},
                {},
                {},
                0};
            if constexpr (N > 1) {
                for (int j = 0; j < N; ++j)
                    for (int i = 0; i < N; ++i) {
                        const double gx = (i + 0.5) / N - 0.5, gy = (j + 0.5) / N - 0.5;
                        sampler.grid[j * N + i][0] = std::llround((m.m11 * gx + m.m21 * gy) * kOne);
                        sampler.grid[j * N + i][1] = std::llround((m.m12 * gx + m.m22 * gy) * kOne);
                    }
                const int reach = std::min(3, int(std::ceil(sampler.Margin())));
                for (int t = -reach; t <= reach; ++t)
                    sampler.rowOffsets[sampler.rows++] = (bottomUp ? -stride : stride) * t;
            }
            // Only recoloured pictures can leave pixels clear: they are
            // drawn over the rows.
            if (decltype(mayClear)::value && to.over)
                SampleTurnedForm<N, Fetch, true>(sampler, m, area, to, rowBegin, rowEnd, edges);
            else
                SampleTurnedForm<N, Fetch, false>(sampler, m, area, to, rowBegin, rowEnd, edges);
        };
        switch (taps) {
            case 0:
                return draw(std::integral_constant<int, 0>{});
            case 1:
                return draw(std::integral_constant<int, 1>{});
            case 2:
                return draw(std::integral_constant<int, 2>{});
            default:
                return draw(std::integral_constant<int, 3>{});
        }
    });
    return visited && taken;
}

}  // namespace Gdiplus
