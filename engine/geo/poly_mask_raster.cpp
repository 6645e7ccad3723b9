// The device-pixel operations of PolyMask: one-bit coverage masks and the
// trapezoid decomposition for poly-polygon fills.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/geo/poly_mask.h"
#include "engine/geo/poly_scan.h"

namespace {

// Sets pixels a..b (inclusive, a <= b) of one mask row, MSB first.
void SetRowBits(uint8_t* row, int32_t a, int32_t b)
{
    const int32_t ba = a / 8;
    const int32_t bb = b / 8;
    // Bit 7 is the leftmost pixel: a = 3, b = 16 gives 0x1F in byte 0, 0xFF in byte 1 and 0x80 in
    // byte 2.
    const uint8_t first = static_cast<uint8_t>(0xFF >> (a % 8));
    const uint8_t last = static_cast<uint8_t>(0xFF << (7 - b % 8));
    // Within one byte the masks must be intersected, or pixels outside a..b would be set: 2..5 is
    // 0x3F & 0xFC = 0x3C.
    if (ba == bb) {
        row[ba] |= static_cast<uint8_t>(first & last);
        return;
    }
    // The end bytes are ORed because they may hold pixels of neighbouring runs; the bytes between
    // are covered whole.
    row[ba] |= first;
    for (int32_t i = ba + 1; i < bb; ++i) row[i] = 0xFF;
    row[bb] |= last;
}

// Makes room for one more ring of five points. Sizes are computed in 64 bits, so growth past
// int32_t returns false instead of wrapping; the counts stay untouched on failure, so rings
// already stored remain valid.
bool GrowRings(PolyRingList& rings)
{
    try {
        if (rings.pointCount + 5 >= rings.pointCapacity ||
            static_cast<int64_t>(rings.points.size()) < rings.pointCount + 5) {
            const int64_t cap = 2 * static_cast<int64_t>(rings.pointCapacity) + 4096;
            if (cap > std::numeric_limits<int32_t>::max()) return false;
            rings.points.resize(static_cast<size_t>(cap));
            rings.pointCapacity = static_cast<int32_t>(cap);
        }
        if (rings.ringCount + 1 >= rings.ringCapacity ||
            static_cast<int64_t>(rings.ringSizes.size()) < rings.ringCount + 1) {
            const int64_t cap = 2 * static_cast<int64_t>(rings.ringCapacity) + 1024;
            if (cap > std::numeric_limits<int32_t>::max()) return false;
            rings.ringSizes.resize(static_cast<size_t>(cap));
            rings.ringCapacity = static_cast<int32_t>(cap);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Clips one trapezoid to the view (x also bounded by limit) and appends it
// as a closed ring. False only when the list cannot grow.
bool AppendTrapezoid(int32_t y0, int32_t y1, int32_t xl0, int32_t xr0, int32_t xl1, int32_t xr1,
                     const RECT& view, const RECT& limit, PolyRingList& rings)
{
    // Here and below, true means "nothing to add", which lets the caller go on.
    if (y0 > view.bottom || y1 <= view.top) return true;
    if (xl0 > xr0) std::swap(xl0, xr0);
    if (xl1 > xr1) std::swap(xl1, xr1);
    // The view's sides only reject whole trapezoids; cutting in x is left to limit.
    if ((xl0 > view.right && xl1 > view.right) || (xr0 < view.left && xr1 < view.left)) return true;
    if (y0 < view.top) {
        // y1 > view.top > y0 holds here, so the divisor is positive.
        const double t = (static_cast<double>(view.top) - y0) / (static_cast<double>(y1) - y0);
        y0 = view.top;
        xl0 = static_cast<int32_t>(std::trunc(xl0 + (static_cast<double>(xl1) - xl0) * t));
        xr0 = static_cast<int32_t>(std::trunc(xr0 + (static_cast<double>(xr1) - xr0) * t));
    }
    if (view.bottom < y1) {
        // Measured from the upper end as the top cut left it, so both cuts may apply to one
        // trapezoid.
        const double t = (static_cast<double>(view.bottom) - y0) / (static_cast<double>(y1) - y0);
        y1 = view.bottom;
        xl1 = static_cast<int32_t>(std::trunc(xl0 + (static_cast<double>(xl1) - xl0) * t));
        xr1 = static_cast<int32_t>(std::trunc(xr0 + (static_cast<double>(xr1) - xr0) * t));
    }
    xl0 = std::max(xl0, limit.left);
    xl1 = std::max(xl1, limit.left);
    xr0 = std::min(xr0, limit.right);
    xr1 = std::min(xr1, limit.right);
    // Both ends must be empty for a drop; a triangle, with one end of zero width, is kept.
    if ((xl0 >= xr0 && xl1 >= xr1) || y0 >= y1) return true;
    if (!GrowRings(rings)) return false;
    // Taken after GrowRings, whose resize may move the points.
    POINT* p = rings.points.data() + rings.pointCount;
    p[0] = POINT{xl0, y0};
    p[1] = POINT{xr0, y0};
    p[2] = POINT{xr1, y1};
    p[3] = POINT{xl1, y1};
    p[4] = POINT{xl0, y0};
    rings.pointCount += 5;
    rings.ringSizes[static_cast<size_t>(rings.ringCount++)] = 5;
    return true;
}

// Rounds a boundary x that lies between integer device coordinates.
int32_t RoundX(double x) { return RoundToInt(x); }

}  // namespace

// Paints the runs between paired crossings, row by row, and returns 1 if at least one was painted.
// Bits are only ever set, so the caller clears the buffer; out is written only when a span was
// recorded.
int32_t PolyMask::RasterizeMask(const POINT* points, const uint8_t* flags, int32_t count, int32_t width,
                                int32_t height, uint8_t* bits, _FPOINT* out, const RECT* clip)
{
    if (!points || count <= 2) return 0;
    if (!bits || width <= 0 || height <= 0) return 0;
    if (!EnsureCapacity(count)) return 0;
    int32_t left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (clip) {
        left = std::max(clip->left, 0);
        top = std::max(clip->top, 0);
        right = std::min(clip->right, width - 1);
        bottom = std::min(clip->bottom, height - 1);
        if (left > right || top > bottom) return 0;
    }
    if (!PrepareRings(points, flags, count)) return 0;
    SortOrderByRow(points);
    spanCount_ = 0;
    bool recording = out != nullptr;
    const int32_t stride = MaskStride(width);
    int32_t result = 0;

    bool done = false;
    // Vertices sharing a row give an empty row range, so all their edges are toggled before the
    // next row is collected. The lower row is excluded: a square over 0..8 paints rows 0..7.
    for (int32_t k = 0; k + 1 < vertexCount_ && !done; ++k) {
        ToggleEdges(points, order_[static_cast<size_t>(k)]);
        const int64_t y0 = points[order_[static_cast<size_t>(k)]].y;
        const int64_t y1 = points[order_[static_cast<size_t>(k + 1)]].y;
        for (int64_t row = y0; row < y1; ++row) {
            // CollectRow is not told the row, so it is called once for each, including those above
            // top; the skip has to come after it.
            const int32_t n = CollectRow(true);
            if (row < top) continue;
            if (row > bottom) {
                done = true;
                break;
            }
            uint8_t* line = bits + row * stride;
            for (int32_t pair = 0; 2 * pair + 1 < n; ++pair) {
                double xa = crossings_[static_cast<size_t>(2 * pair)];
                double xb = crossings_[static_cast<size_t>(2 * pair + 1)];
                if (xa >= right && clip) break;
                if (!clip && xa >= width) break;
                if (xb < left) continue;
                xa = std::max<double>(xa, left);
                // Without a clip, an end inside the last column stays as it is: for width 12, 11.5
                // still truncates to pixel 11, and the recorded span keeps the fraction.
                if (clip ? xb >= right : xb >= width) xb = right;
                const int32_t a = static_cast<int32_t>(std::trunc(xa));
                const int32_t b = static_cast<int32_t>(std::trunc(xb));
                // A run from 3.2 to 3.9 paints nothing, while one from 3.9 to 4.1 paints pixels 3
                // and 4.
                if (a >= b) continue;
                SetRowBits(line, a, b);
                result = 1;
                // A failed append ends only the recording; painting continues, and the label comes
                // from the spans kept so far.
                if (recording && !AppendSpan({xa, xb, static_cast<int32_t>(row)}, 1000, false))
                    recording = false;
            }
        }
    }

    if (out && spanCount_ > 0) {
        const int32_t n = spanCount_;
        const ScanSpan* s = spans_.data();
        int32_t best = n / 2;
        // Candidates are compared with the whole part of the best width, so 5.3 replaces a best of
        // 5.6.
        double bestW = std::trunc(s[best].x1 - s[best].x0);
        auto consider = [&](int32_t i) {
            const double w = s[i].x1 - s[i].x0;
            if (w > bestW) {
                best = i;
                bestW = std::trunc(w);
            }
        };
        // Looks about a sixteenth of the spans to either side of the middle: for n = 64, from 32,
        // spans 33..35 and then 31..29.
        for (int32_t i = n / 2 + 1; i <= 9 * n / 16 - 1; ++i) consider(i);
        for (int32_t i = n / 2 - 1; i >= 7 * n / 16 + 1; --i) consider(i);
        *out = _FPOINT((s[best].x0 + s[best].x1) / 2, s[best].row, 0);
    }
    return result;
}

// Cuts the polygon into bands between successive vertex rows and appends one ring per pair of
// edges. The result is the list's total, earlier rings included; if the list cannot grow, it
// counts the rings stored until then.
int32_t PolyMask::SplitIntoTrapezoids(const POINT* points, const uint8_t* flags, int32_t count,
                                      const RECT& view, const RECT& limit, PolyRingList& rings)
{
    if (!points || count <= 2) return 0;
    if (!EnsureCapacity(count) || !PrepareRings(points, flags, count)) return rings.ringCount;
    if (vertexCount_ <= 1000)
        ShellSortVertices(points);
    else
        SortVertices(points, count);

    ScanEdge* edges = edges_.data();
    double h = 0;
    // Edges meeting at a vertex tie on x and are ordered by where they are h rows lower: from (10,
    // 0), edges reaching x 0 and 20 at row 20 sort in that order.
    auto order = [&] {
        std::sort(edges, edges + edgeCount_, [h](const ScanEdge& a, const ScanEdge& b) {
            if (a.x != b.x) return a.x < b.x;
            return a.x + h * a.dxdy < b.x + h * b.dxdy;
        });
    };
    for (int32_t k = 0; k + 1 < vertexCount_; ++k) {
        ToggleEdges(points, order_[static_cast<size_t>(k)]);
        double y0 = points[order_[static_cast<size_t>(k)]].y;
        const double y1 = points[order_[static_cast<size_t>(k + 1)]].y;
        h = y1 - y0;
        const int32_t pairs = edgeCount_ / 2;
        if (y0 < view.top) {
            order();
            const double dy = view.top - y0;
            for (int32_t p = 0; p < 2 * pairs; ++p) edges[p].x += dy * edges[p].dxdy;
            y0 = view.top;
        }
        // Sorted again because edges may have crossed on the way to view.top.
        order();
        // Negative for a band wholly above the view: with rows 0..2 and view.top 3, the edges went
        // forward 3 and now step back 1, to row 2 where the next band starts. AppendTrapezoid
        // drops such a band.
        const double dy = y1 - y0;
        for (int32_t p = 0; p < pairs; ++p) {
            ScanEdge& l = edges[2 * p];
            ScanEdge& r = edges[2 * p + 1];
            if (!AppendTrapezoid(static_cast<int32_t>(y0), static_cast<int32_t>(y1), RoundX(l.x), RoundX(r.x),
                                 RoundX(l.x + dy * l.dxdy), RoundX(r.x + dy * r.dxdy), view, limit, rings))
                return rings.ringCount;
            // The unrounded x is carried on, so rounding does not build up from band to band.
            l.x += dy * l.dxdy;
            r.x += dy * r.dxdy;
        }
    }
    return rings.ringCount;
}
