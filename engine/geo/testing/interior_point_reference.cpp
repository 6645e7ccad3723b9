/*
 * Finds a representative point inside a polygon and paints polygons into a one-bit raster, both
 * from one sweep over integer vertices. ScanTrapezoids cuts the area into trapezoids between
 * neighbouring vertex heights and hands them to OnTrapezoid, where a negative return ends the
 * sweep. The point finder clips them and stores them in candidates_, and ChooseInteriorPoint later
 * turns these into horizontal rows and picks one. The rasteriser paints its rows first and then
 * feeds the same collection. StartCandidates and the reset of clipped_ must come before a sweep,
 * and the choice after it, because they share that state.
 */
#include "engine/geo/testing/interior_point_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/geo/poly_scan.h"

namespace reference {

namespace {

constexpr size_t kMaxCandidates = 1000000;
constexpr double kGridExtent = 1e7;
// Grid coordinates beyond this would overflow the int32 row arithmetic.
constexpr double kMaxGridExtent = 1 << 30;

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
        // One end is inside and the other is not, so the divisor can't be zero. With p.x = 2, q.x
        // = -6 and s = 0, t is 2 / 8 = 0.25. The result takes s itself as x, so it lies exactly on
        // the side.
        const double t = (p.x - s) / (p.x - q.x);
        return _FPOINT(s, (1 - t) * p.y + t * q.y, 0);
    }
    const double t = (p.y - s) / (p.y - q.y);
    return _FPOINT((1 - t) * p.x + t * q.x, s, 0);
}

// Clips against one side, treating the points as an open chain: the edge from last to first is not
// visited, so a ring must repeat its first point. in and out must be different vectors, since out
// is cleared before in is read.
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

}  // namespace

int32_t RefDropRepeatedPoints(std::vector<_FPOINT>& points)
{
    // Walking from the back keeps the indices still to be visited valid after an erase. The first
    // point of a run survives, with its z.
    for (size_t i = points.size(); i-- > 1;) {
        if (points[i].x == points[i - 1].x && points[i].y == points[i - 1].y)
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return static_cast<int32_t>(points.size());
}

// Cuts a closed outline by the four sides in turn, each pass working on the result of the one
// before. The bounds are inclusive. When fewer than two points remain, out is emptied and 0
// returned.
int32_t RefClipRingToRect(const std::vector<_FPOINT>& outline, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, std::vector<_FPOINT>& out)
{
    std::vector<_FPOINT> cur(outline);
    if (RefDropRepeatedPoints(cur) < 2) {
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
        if (RefDropRepeatedPoints(cur) < 2) {
            out.clear();
            return 0;
        }
    }
    out.swap(cur);
    return static_cast<int32_t>(out.size());
}

// ---------------------------------------------------------------------------

int32_t RefPolyMaskExBase::OnTrapezoid(int32_t, int32_t, double, double, double, double) { return 0; }

// Sweeps the vertices in rising y. Between two neighbouring heights the set of active edges does
// not change, so the edges sorted by x and taken in pairs bound the inside by the even-odd rule.
// With fewer than three points or no memory, no trapezoid is delivered.
void RefPolyMaskExBase::ScanTrapezoids(const POINT* points, const uint8_t* flags, int32_t count)
{
    if (!points || count <= 2) return;
    try {
        edges_.assign(static_cast<size_t>(count) + 256, ScanEdge{});
        order_.reserve(static_cast<size_t>(count) + 256);
        polyscan::BuildRings(flags, count, ringOf_, order_);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::sort(order_.begin(), order_.end(),
              [points](int32_t a, int32_t b) { return points[a].y < points[b].y; });

    int32_t n = 0;
    for (size_t k = 0; k + 1 < order_.size(); ++k) {
        polyscan::ToggleVertexEdges(edges_, n, points, ringOf_, order_[k]);
        // Edges that meet at one point share x there, so the slope decides which is on the left
        // further down.
        std::sort(edges_.begin(), edges_.begin() + n, [](const ScanEdge& a, const ScanEdge& b) {
            return a.x != b.x ? a.x < b.x : a.dxdy < b.dxdy;
        });
        const int32_t y0 = points[order_[k]].y;
        const int32_t y1 = points[order_[k + 1]].y;
        const double dy = static_cast<double>(y1) - y0;
        for (int32_t p = 0; p + 1 < n; p += 2) {
            ScanEdge& l = edges_[static_cast<size_t>(p)];
            ScanEdge& r = edges_[static_cast<size_t>(p + 1)];
            if (OnTrapezoid(y0, y1, l.x, r.x, l.x + dy * l.dxdy, r.x + dy * r.dxdy) < 0) return;
            // Carries both edges to y1, where the next band begins: x = 10 with dxdy = 0.5 over 4
            // rows becomes 12.
            l.x += dy * l.dxdy;
            r.x += dy * r.dxdy;
        }
    }
}

// ---------------------------------------------------------------------------

void RefPolyMaskToPnt::SetPrecisionLevel(int32_t level)
{
    // Level 0 gives 1100 rows and level 10 gives 100; the clamp keeps the budget positive for
    // other values.
    rowBudget_ = 1100 - 100 * std::clamp(level, 0, 10);
}

void RefPolyMaskToPnt::StartCandidates(int32_t count)
{
    candidates_.clear();
    try {
        candidates_.reserve(static_cast<size_t>(count) / 2 + 256);
    } catch (const std::bad_alloc&) {
    }
}

// Scales the outline onto an integer grid starting at 0, lets InteriorPointOnGrid choose, and maps
// the result back. Unless the convex shortcut has already answered, non-finite coordinates or an
// outline without width or height give 0.
int32_t RefPolyMaskToPnt::FindInteriorPoint(const _FPOINT* points, int32_t count, int32_t code, _FPOINT& out,
                                            double minScaleX, double minScaleY)
{
    if (!points || count <= 2) return 0;
    if ((code == 0 || code == kQuickMode) && ConvexMeanPoint(points, count, out)) return 1;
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
    // The negated comparisons also reject NaN, and the difference of two finite bounds can still
    // overflow to infinity.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return 0;
    // A width of 50 gives 1e7 / 50 = 200000 grid steps per unit unless minScaleX is larger. A
    // large minimum can push the extent past kMaxGridExtent, which is refused next.
    const double sx = minScaleX > kGridExtent / width ? minScaleX : kGridExtent / width;
    const double sy = minScaleY > kGridExtent / height ? minScaleY : kGridExtent / height;
    if (!(width * sx <= kMaxGridExtent) || !(height * sy <= kMaxGridExtent)) return 0;
    std::vector<POINT> grid;
    try {
        grid.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        grid[static_cast<size_t>(i)] =
            POINT{RoundToInt((points[i].x - xmin) * sx), RoundToInt((points[i].y - ymin) * sy)};
    }
    const int32_t r = InteriorPointOnGrid(grid.data(), count, code, out);
    if (r > 0) {
        out.x = out.x / sx + xmin;
        out.y = out.y / sy + ymin;
    }
    return r;
}

int32_t RefPolyMaskToPnt::InteriorPointOnGrid(const POINT* points, int32_t count, int32_t code, _FPOINT& out)
{
    if (!points || count <= 2) return 0;
    placement_ = code & 0x7FFF;
    clip_ = nullptr;
    if ((placement_ == 0 || placement_ == kQuickMode) && ConvexMeanPoint(points, count, out)) return 1;
    StartCandidates(count);
    clipped_ = 0;
    ScanTrapezoids(points, nullptr, count);
    return ChooseInteriorPoint(out);
}

// Records one trapezoid, cut to clip_ when that is set. Returns 0 to go on and -1 to end the
// sweep.
int32_t RefPolyMaskToPnt::OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1)
{
    if (y0 >= y1) return 0;
    if (clip_) {
        const RECT& c = *clip_;
        if (y1 < c.top) {
            clipped_ = 1;
            return 0;
        }
        // Bands arrive in rising y, so once one starts below the clip the later ones do too.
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
            if (RefClipRingToRect(outline, c.left, c.top, c.right, c.bottom, pts) == 0) {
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
            // A cut at the left or right side alone does not count as clipped. The flag weakens
            // the distance penalty in ChooseInteriorPoint.
            if (ny0 > y0 || ny1 < y1) clipped_ = 1;
            bool topSet = false;
            bool bottomSet = false;
            // The cut shape may have more than four corners. Each goes to the nearer of the two
            // rows, a tie to the bottom one, and the extreme x values there form the new
            // trapezoid. With rows 0 and 10, y = 4 goes to the top and y = 5 to the bottom.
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
    // One crossed end is tolerated, because ChooseInteriorPoint skips rows whose left lies beyond
    // their right.
    if (y0 >= y1 || (xr0 < xl0 && xr1 <= xl1)) return 0;
    try {
        candidates_.push_back({y0, y1, xl0, xr0, xl1, xr1});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (placement_ == kQuickMode) {
        if (candidates_.size() > 10) return -1;
        const double topW = xr0 - xl0;
        const double bottomW = xr1 - xl1;
        const double h = static_cast<double>(y1) - y0;
        if (h > 3 && topW > 3 && bottomW > 3 && 2 * topW * h > 16) return -1;
    }
    return candidates_.size() > kMaxCandidates ? -1 : 0;
}

// Slices the candidates into rows, scores them and puts a point of the chosen row in out. out.z is
// 1 on success and 0 when there is no row.
int32_t RefPolyMaskToPnt::ChooseInteriorPoint(_FPOINT& out)
{
    if (candidates_.empty()) {
        out.z = 0;
        return 0;
    }
    double total = 0;
    for (const TrapezoidCandidate& c : candidates_) total += static_cast<double>(c.y1) - c.y0;
    const double ratio = rowBudget_ / total;

    rows_.clear();
    double totalWidth = 0;
    for (const TrapezoidCandidate& c : candidates_) {
        const double dy = static_cast<double>(c.y1) - c.y0;
        // Rows are shared out by height, and the added 1 gives even the flattest trapezoid one.
        // With 1100 rows over a total height of 2200, a height of 10 gets trunc(10 * 0.5 + 1) = 6.
        // When the total height is small, several rows can fall on the same y.
        const int64_t n = static_cast<int64_t>(std::trunc(dy * ratio + 1));
        const double step = dy / static_cast<double>(n);
        const double first = std::trunc(c.y0 + step / 2);
        const double l0 = std::ceil(c.xl0);
        const double l1 = std::ceil(c.xl1);
        const double r0 = std::floor(c.xr0);
        const double r1 = std::floor(c.xr1);
        for (int64_t j = 0; j < n; ++j) {
            const double y = std::trunc(first + static_cast<double>(j) * step);
            if (y >= c.y1) break;
            const double xl = std::trunc(l0 + (y - c.y0) * (l1 - l0) / dy);
            const double xr = std::trunc(r0 + (y - c.y0) * (r1 - r0) / dy);
            if (xl > xr) continue;
            rows_.push_back({static_cast<int32_t>(y), static_cast<int32_t>(xl), static_cast<int32_t>(xr)});
            totalWidth += xr - xl;
        }
    }
    if (placement_ == 0 && !rows_.empty()) {
        // Rows narrower than half the mean are dropped: widths 2, 10 and 12 average 8, so 2 goes.
        // The widest row is at least the mean and stays.
        const double minWidth = totalWidth / static_cast<double>(rows_.size()) / 2;
        std::erase_if(
            rows_, [minWidth](const CandidateRow& r) { return static_cast<double>(r.xr) - r.xl < minWidth; });
    }
    if (rows_.empty()) {
        out.z = 0;
        return 0;
    }
    auto byY = [](const CandidateRow& a, const CandidateRow& b) { return a.y < b.y; };
    if (stableRows)
        std::stable_sort(rows_.begin(), rows_.end(), byY);
    else
        std::sort(rows_.begin(), rows_.end(), byY);

    const double ytop = candidates_.front().y0;
    const double ybottom = candidates_.back().y1;
    const double span = ybottom - ytop > 0 ? ybottom - ytop : 1;
    const double w = clipped_ ? 1 : 3;
    auto width = [&](size_t i) { return static_cast<double>(rows_[i].xr) - rows_[i].xl; };
    // Width divided by a squared distance penalty. With w = 3, a row of width 100 a third of the
    // span from yref has d = 2 and scores 25, so a row of width 30 at yref beats it.
    auto score = [&](size_t i, double yref) {
        const double d = 1 + w * std::fabs(rows_[i].y - yref) / span;
        return width(i) / (d * d);
    };
    const size_t m = rows_.size();
    size_t choice;
    if (placement_ < 1 || placement_ > 9) {
        choice = m / 2;
        const double yref = (ytop + ybottom) / 2;
        double best = score(choice, yref);
        for (size_t i = 1; i + 1 < m; ++i) {
            const double s = score(i, yref);
            if (s > best) {
                best = s;
                choice = i;
            }
        }
    } else {
        size_t lo;
        size_t hi;
        // Placements 1 to 3 look at larger y, 7 to 9 at smaller. With 20 rows, placement 2 gives
        // lo = 12 and hi = 16 and starts from row 14. With few rows lo can equal hi, and the
        // starting row stands.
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
        double best = width(choice);
        const double yref = rows_[choice].y;
        for (size_t i = lo; i < hi; ++i) {
            const double s = score(i, yref);
            if (s > best) {
                best = s;
                choice = i;
            }
        }
    }
    const CandidateRow& r = rows_[choice];
    double x = (static_cast<double>(r.xl) + r.xr) / 2;
    const double shift = (static_cast<double>(r.xr) - r.xl) / 8;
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

int32_t RefPolyMaskBuf::Rasterize(const POINT* points, const uint8_t* flags, int32_t count, int32_t width,
                                  int32_t height, int32_t stride, uint8_t* bits, _FPOINT* out,
                                  const RECT* clip)
{
    if (!points || count <= 2) return 0;
    if (!bits || width <= 0 || height <= 0 || stride < (width + 7) / 8) return 0;
    width_ = width;
    height_ = height;
    stride_ = stride;
    bits_ = bits;
    collect_ = out != nullptr;
    if (collect_) StartCandidates(count);
    // This rectangle limits the candidates; painting is bounded by width_ and height_.
    clipRect_ = clip ? *clip : RECT{0, 0, width, height};
    clip_ = &clipRect_;
    painted_ = 0;
    clipped_ = 0;
    ScanTrapezoids(points, flags, count);
    clip_ = nullptr;
    // When a point is asked for and none is found, the result is 0 even if bits were painted.
    if (out && ChooseInteriorPoint(*out) <= 0) return 0;
    return painted_ ? 1 : 0;
}

// Paints rows y0 to y1 - 1, since row y1 belongs to the next band, with the corners widened
// outwards to whole pixels. Bits are ORed in, so what the buffer already holds stays set. A band
// of no height skips the loop and with it the division by dy.
int32_t RefPolyMaskBuf::OnTrapezoid(int32_t y0, int32_t y1, double xl0, double xr0, double xl1, double xr1)
{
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
        // The highest bit of a byte is its leftmost pixel. For a = 3 and b = 12 the masks are 0x1F
        // in byte 0 and 0xF8 in byte 1, covering pixels 3 to 12 inclusive.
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
    // A stop request from the collection is dropped here, so painting runs on to the last band.
    if (collect_) RefPolyMaskToPnt::OnTrapezoid(y0, y1, xl0, xr0, xl1, xr1);
    return 0;
}

}  // namespace reference
