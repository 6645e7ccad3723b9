#include "engine/geo/poly_mask_label.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kSpanLimit = 10000;
constexpr int64_t kNoRow = std::numeric_limits<int64_t>::max();

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// The examined rows between two vertex rows: all of a short run, every
// even row of a longer one, every (e / 10)-th of a long one (e rows
// between them).
void RowsOfRun(int64_t y0, int64_t y1, int64_t& first, int64_t& step, int64_t& rows)
{
    const int64_t e = y1 - y0 - 1;
    step = e > 100 ? e / 10 : (e > 10 ? 2 : 1);
    if (step == 1) {
        first = y0;
        rows = y1 - y0;
        return;
    }
    first = -FloorDiv(-y0, step) * step;
    const int64_t last = FloorDiv(y1 - 1, step) * step;
    rows = (last - first) / step + 1;
}

template <typename T>
void Grow(std::vector<T>& v, size_t n)
{
    if (v.size() < n) v.resize(n);
}

}  // namespace

bool PolyLabelSweep::Prepare(const POINT* points, const uint8_t* flags, int32_t count)
{
    const size_t n = static_cast<size_t>(count);
    Grow(prev_, n);
    Grow(next_, n);
    Grow(order_, n);
    Grow(ex_, n);
    Grow(ed_, n);
    Grow(ey_, n);
    Grow(eb_, n);
    Grow(place_, n);
    Grow(segLevel_, n);
    Grow(segValue_, n);
    Grow(active_, n + 2);
    int32_t nv = 0;
    int64_t ymin = std::numeric_limits<int64_t>::max(), ymax = std::numeric_limits<int64_t>::min();
    for (int32_t i = 0; i < count;) {
        if (flags && flags[i] == 1) {
            prev_[static_cast<size_t>(i)] = -1;
            ey_[static_cast<size_t>(i)] = std::numeric_limits<int64_t>::max();
            eb_[static_cast<size_t>(i)] = std::numeric_limits<int64_t>::min();
            ++i;
            continue;
        }
        const int32_t first = i;
        if (flags) {
            while (i < count && flags[i] != 1) ++i;
        } else {
            i = count;
        }
        const int32_t last = i - 1;
        const bool edges = last - first >= 2;
        for (int32_t k = first; k <= last; ++k) {
            const POINT a = points[k];
            order_[static_cast<size_t>(nv++)] = k;
            ymin = std::min<int64_t>(ymin, a.y);
            ymax = std::max<int64_t>(ymax, a.y);
            const size_t e = static_cast<size_t>(k);
            if (!edges) {
                prev_[e] = -1;
                ey_[e] = std::numeric_limits<int64_t>::max();
                eb_[e] = std::numeric_limits<int64_t>::min();
                continue;
            }
            const int32_t succ = k == last ? first : k + 1;
            prev_[e] = k == first ? last : k - 1;
            next_[e] = succ;
            // Edge k joins k and its successor; it enters the table at
            // its upper end, with the slope taken from there.
            const POINT b = points[succ];
            if (a.y < b.y) {
                ex_[e] = a.x;
                ey_[e] = a.y;
                eb_[e] = b.y;
                ed_[e] = (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
            } else if (b.y < a.y) {
                ex_[e] = b.x;
                ey_[e] = b.y;
                eb_[e] = a.y;
                ed_[e] = (static_cast<double>(a.x) - b.x) / (static_cast<double>(a.y) - b.y);
            } else {
                ey_[e] = std::numeric_limits<int64_t>::max();
                eb_[e] = std::numeric_limits<int64_t>::min();
            }
        }
    }
    vertices_ = nv;
    ymin_ = ymin;
    ymax_ = ymax;
    return nv > 0;
}

void PolyLabelSweep::SortVertices(const POINT* points)
{
    // Vertices of one row may come in any order. A radix sort on the
    // offset from the top row, with as few passes as the range needs.
    const int32_t n = vertices_;
    if (n < 2) return;
    const uint64_t range = static_cast<uint64_t>(ymax_ - ymin_);
    int32_t* order = order_.data();
    if (range >= (uint64_t{1} << 24)) {
        std::sort(order, order + n, [points](int32_t a, int32_t b) { return points[a].y < points[b].y; });
        return;
    }
    Grow(keys_, static_cast<size_t>(n));
    Grow(keysTmp_, static_cast<size_t>(n));
    Grow(sortTmp_, static_cast<size_t>(n));
    int bits = 1;
    while (bits < 24 && (range >> bits) != 0) ++bits;
    int widest = 4;
    while (widest < 11 && (int32_t{1} << widest) < n) ++widest;
    const int passes = (bits + widest - 1) / widest;
    const int digit = (bits + passes - 1) / passes;
    const uint32_t mask = (1u << digit) - 1;
    const size_t buckets = size_t{1} << digit;
    Grow(radix_, buckets * static_cast<size_t>(passes));
    int32_t* count = radix_.data();
    std::fill(count, count + buckets * static_cast<size_t>(passes), 0);
    uint32_t* key = keys_.data();
    uint32_t* key2 = keysTmp_.data();
    int32_t* order2 = sortTmp_.data();
    const int64_t y0 = ymin_;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = static_cast<uint32_t>(points[order[i]].y - y0);
        key[i] = k;
        for (int p = 0; p < passes; ++p)
            ++count[static_cast<size_t>(p) * buckets + ((k >> (p * digit)) & mask)];
    }
    for (int p = 0; p < passes; ++p) {
        int32_t* bucket = count + static_cast<size_t>(p) * buckets;
        int32_t sum = 0;
        for (size_t b = 0; b < buckets; ++b) {
            const int32_t c = bucket[b];
            bucket[b] = sum;
            sum += c;
        }
        const int shift = p * digit;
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

void PolyLabelSweep::Open(int32_t left, int32_t level, double v)
{
    segLevel_[static_cast<size_t>(left)] = level;
    segValue_[static_cast<size_t>(left)] = v;
}

bool PolyLabelSweep::Close(int32_t left, int32_t right, bool pair, int32_t level, double v)
{
    // The two edges have been neighbours from level `from` to `level`;
    // their difference is linear in the row in between, so its values at
    // the two levels bound it on every examined row.
    const int32_t from = segLevel_[static_cast<size_t>(left)];
    const double vs = segValue_[static_cast<size_t>(left)];
    if (from >= level) return true;
    if (pair) {
        if (std::min(vs, v) >= 1 + margin_) {
            firstWide_ = std::min(firstWide_, runFirst_[static_cast<size_t>(from)]);
            lastWide_ = std::max(lastWide_, runLast_[static_cast<size_t>(level - 1)]);
            return true;
        }
        return ClosePair(left, right, from, level, vs, v);
    }
    // A gap must keep its edges in order on every examined row.
    if (std::min(vs, v) >= margin_) return true;
    const size_t l = static_cast<size_t>(left), r = static_cast<size_t>(right);
    // From one upper end the rounded crossings keep the order of the
    // slopes.
    if (ex_[l] == ex_[r] && ey_[l] == ey_[r]) return ed_[l] <= ed_[r];
    const double y0 = static_cast<double>(levelY_[static_cast<size_t>(from)]);
    const double h = static_cast<double>(levelY_[static_cast<size_t>(level)]) - y0;
    auto line = [&](int64_t row) { return vs + (v - vs) * ((static_cast<double>(row) - y0) / h); };
    return std::min(line(runFirst_[static_cast<size_t>(from)]),
                    line(runLast_[static_cast<size_t>(level - 1)])) >= margin_;
}

bool PolyLabelSweep::ClosePair(int32_t left, int32_t right, int32_t from, int32_t to, double vs, double ve)
{
    // A pair near the width of 1: the runs wholly above or below it by
    // more than the rounding are counted at once, the rows in between
    // with the scan's own crossings.
    const double y0 = static_cast<double>(levelY_[static_cast<size_t>(from)]);
    const double h = static_cast<double>(levelY_[static_cast<size_t>(to)]) - y0;
    auto line = [&](int64_t row) { return vs + (ve - vs) * ((static_cast<double>(row) - y0) / h); };
    // Edges that change places inside a pair: the order is not the one
    // kept.
    if (std::min(line(runFirst_[static_cast<size_t>(from)]), line(runLast_[static_cast<size_t>(to - 1)])) <
        -margin_)
        return false;
    const double wide = 1 + margin_, narrow = 1 - margin_;
    for (int32_t j = from; j < to; ++j) {
        const size_t run = static_cast<size_t>(j);
        const int64_t first = runFirst_[run], last = runLast_[run];
        const double a = line(first), b = line(last);
        if (std::min(a, b) >= wide) {
            firstWide_ = std::min(firstWide_, first);
            lastWide_ = std::max(lastWide_, last);
            continue;
        }
        if (std::max(a, b) <= narrow) {
            runNarrow_[run] += runRows_[run];
            continue;
        }
        const int64_t step = runStep_[run];
        for (int64_t row = first; row <= last; row += step) {
            const double l = line(row);
            const bool isWide = l >= wide || (l > narrow && At(right, row) - At(left, row) >= 1);
            if (isWide) {
                firstWide_ = std::min(firstWide_, row);
                lastWide_ = std::max(lastWide_, row);
            } else {
                ++runNarrow_[run];
            }
        }
    }
    return true;
}

bool PolyLabelSweep::RebuildLevel(const POINT* points, int32_t level, int64_t y, int32_t begin, int32_t end)
{
    // Several vertices on one row, or edges that leave apart: every
    // neighbourhood ends here and the table is rebuilt in crossing order.
    int32_t n = activeCount_;
    int32_t* act = active_.data();
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (!Close(act[k], act[k + 1], (k & 1) == 0, level, At(act[k + 1], y) - At(act[k], y))) return false;
    }
    for (int32_t t = begin; t < end; ++t) {
        const int32_t v = order_[static_cast<size_t>(t)];
        const int32_t p = prev_[static_cast<size_t>(v)];
        if (p < 0) continue;
        const int32_t s = next_[static_cast<size_t>(v)];
        if (points[p].y < y) place_[static_cast<size_t>(p)] = -1;
        if (points[s].y < y) place_[static_cast<size_t>(v)] = -1;
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (place_[static_cast<size_t>(act[k])] >= 0) act[kept++] = act[k];
    }
    n = kept;
    auto insert = [&](int32_t e) {
        const double x = ex_[static_cast<size_t>(e)], d = ed_[static_cast<size_t>(e)];
        int32_t lo = 0, hi = n;
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            const double xm = At(act[mid], y);
            if (xm < x || (xm == x && ed_[static_cast<size_t>(act[mid])] <= d))
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int32_t k = n; k > lo; --k) act[k] = act[k - 1];
        act[lo] = e;
        ++n;
    };
    for (int32_t t = begin; t < end; ++t) {
        const int32_t v = order_[static_cast<size_t>(t)];
        const int32_t p = prev_[static_cast<size_t>(v)];
        if (p < 0) continue;
        const int32_t s = next_[static_cast<size_t>(v)];
        if (points[p].y > y) insert(p);
        if (points[s].y > y) insert(v);
    }
    activeCount_ = n;
    for (int32_t k = 0; k < n; ++k) place_[static_cast<size_t>(act[k])] = k;
    for (int32_t k = 0; k + 1 < n; ++k) Open(act[k], level, At(act[k + 1], y) - At(act[k], y));
    return true;
}

bool PolyLabelSweep::Sweep(const POINT* points)
{
    const int32_t nv = vertices_;
    const size_t cap = static_cast<size_t>(nv) + 1;
    Grow(levelY_, cap);
    Grow(runFirst_, cap);
    Grow(runStep_, cap);
    Grow(runRows_, cap);
    Grow(runLast_, cap);
    Grow(runNarrow_, cap);
    Grow(runPairs_, cap);
    activeCount_ = 0;
    firstWide_ = kNoRow;
    lastWide_ = std::numeric_limits<int64_t>::min();
    int32_t* act = active_.data();
    int32_t* place = place_.data();
    const int32_t* order = order_.data();
    int32_t level = 0;
    for (int32_t i = 0; i < nv;) {
        const int64_t y = points[order[i]].y;
        int32_t j = i + 1;
        while (j < nv && points[order[j]].y == y) ++j;
        levelY_[static_cast<size_t>(level)] = y;
        const int32_t v = order[i];
        const int32_t p = prev_[static_cast<size_t>(v)];
        if (j > i + 1) {
            if (!RebuildLevel(points, level, y, i, j)) return false;
        } else if (p >= 0) {
            // One vertex on the row: an edge continues through it, or two
            // start (the table splits) or end (it closes) there.
            const int32_t s = next_[static_cast<size_t>(v)];
            const int64_t py = points[p].y, sy = points[s].y;
            const double vx = points[v].x;
            const int32_t n = activeCount_;
            if ((py < y) != (sy < y)) {
                const int32_t gone = py < y ? p : v, come = py < y ? v : p;
                const int32_t at = place[gone];
                act[at] = come;
                place[come] = at;
                if (at > 0) {
                    const int32_t l = act[at - 1];
                    const double d = vx - At(l, y);
                    if (!Close(l, gone, (at & 1) == 1, level, d)) return false;
                    Open(l, level, d);
                }
                if (at + 1 < n) {
                    const int32_t r = act[at + 1];
                    const double d = At(r, y) - vx;
                    if (!Close(gone, r, (at & 1) == 0, level, d)) return false;
                    Open(come, level, d);
                }
            } else if (py > y) {
                const bool pFirst = ed_[static_cast<size_t>(p)] <= ed_[static_cast<size_t>(v)];
                const int32_t a = pFirst ? p : v, b = pFirst ? v : p;
                const double da = ed_[static_cast<size_t>(a)];
                int32_t lo = 0, hi = n;
                while (lo < hi) {
                    const int32_t mid = (lo + hi) / 2;
                    const double xm = At(act[mid], y);
                    if (xm < vx || (xm == vx && ed_[static_cast<size_t>(act[mid])] <= da))
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                const int32_t q = lo;
                const double xl = q > 0 ? At(act[q - 1], y) : 0, xr = q < n ? At(act[q], y) : 0;
                if (q > 0 && q < n && !Close(act[q - 1], act[q], (q & 1) == 1, level, xr - xl)) return false;
                for (int32_t k = n - 1; k >= q; --k) {
                    act[k + 2] = act[k];
                    place[act[k]] = k + 2;
                }
                act[q] = a;
                act[q + 1] = b;
                place[a] = q;
                place[b] = q + 1;
                activeCount_ = n + 2;
                if (q > 0) Open(act[q - 1], level, vx - xl);
                Open(a, level, 0.0);
                if (q < n) Open(b, level, xr - vx);
            } else {
                const int32_t qa = place[p], qb = place[v];
                if (std::abs(qa - qb) != 1) {
                    if (!RebuildLevel(points, level, y, i, j)) return false;
                } else {
                    const int32_t q = std::min(qa, qb);
                    const int32_t e0 = act[q], e1 = act[q + 1];
                    double xl = 0, xr = 0;
                    if (q > 0) {
                        xl = At(act[q - 1], y);
                        if (!Close(act[q - 1], e0, (q & 1) == 1, level, vx - xl)) return false;
                    }
                    if (!Close(e0, e1, (q & 1) == 0, level, 0.0)) return false;
                    if (q + 2 < n) {
                        xr = At(act[q + 2], y);
                        if (!Close(e1, act[q + 2], (q & 1) == 1, level, xr - vx)) return false;
                    }
                    for (int32_t k = q; k + 2 < n; ++k) {
                        act[k] = act[k + 2];
                        place[act[k]] = k;
                    }
                    activeCount_ = n - 2;
                    if (q > 0 && q + 2 < n) Open(act[q - 1], level, xr - xl);
                }
            }
        }
        if (j == nv) break;
        const size_t run = static_cast<size_t>(level);
        int64_t first, step, rows;
        RowsOfRun(y, points[order[j]].y, first, step, rows);
        runFirst_[run] = first;
        runStep_[run] = step;
        runRows_[run] = rows;
        runLast_[run] = first + (rows - 1) * step;
        runNarrow_[run] = 0;
        runPairs_[run] = activeCount_ / 2;
        ++level;
        i = j;
    }
    levels_ = level + 1;
    return activeCount_ == 0;
}

void PolyLabelSweep::CollectEdges(int64_t lo, int64_t hi)
{
    rowEdges_.clear();
    const int64_t* top = ey_.data();
    const int64_t* bottom = eb_.data();
    for (int32_t e = 0; e < count_; ++e) {
        if (top[e] <= hi && bottom[e] > lo) rowEdges_.push_back(e);
    }
    rowLo_ = lo;
    rowHi_ = hi;
}

void PolyLabelSweep::RowSpans(int64_t row, std::vector<Span>& spans)
{
    xs_.clear();
    for (const int32_t e : rowEdges_) {
        if (ey_[static_cast<size_t>(e)] <= row && row < eb_[static_cast<size_t>(e)])
            xs_.push_back(At(e, row));
    }
    std::sort(xs_.begin(), xs_.end());
    spans.clear();
    int32_t pos = 0;
    for (size_t p = 0; p + 1 < xs_.size(); p += 2) {
        if (xs_[p + 1] - xs_[p] >= 1) spans.push_back({xs_[p], xs_[p + 1], row, pos++});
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
        const size_t run = static_cast<size_t>(j);
        const int64_t c = runRows_[run] * runPairs_[run] - runNarrow_[run];
        if (index >= before + c) {
            before += c;
            continue;
        }
        int64_t off = index - before;
        int64_t k = 0;
        if (runNarrow_[run] == 0) {
            k = off / runPairs_[run];
            off -= k * runPairs_[run];
        }
        CollectEdges(runFirst_[run], runLast_[run]);
        for (; k < runRows_[run]; ++k) {
            RowSpans(runFirst_[run] + k * runStep_[run], rowSpans_);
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

int32_t PolyLabelSweep::Choose(_FPOINT& out)
{
    // Spans up to the row that passes the limit.
    int64_t total = 0, lastRow = lastWide_;
    for (int32_t j = 0; j + 1 < levels_; ++j) {
        const size_t run = static_cast<size_t>(j);
        const int64_t c = runRows_[run] * runPairs_[run] - runNarrow_[run];
        if (total + c <= kSpanLimit) {
            total += c;
            continue;
        }
        if (runNarrow_[run] == 0) {
            const int64_t per = runPairs_[run];
            const int64_t k = (kSpanLimit - total) / per;
            total += (k + 1) * per;
            lastRow = runFirst_[run] + k * runStep_[run];
        } else {
            CollectEdges(runFirst_[run], runLast_[run]);
            for (int64_t row = runFirst_[run];; row += runStep_[run]) {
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
    const int64_t ymid = (firstWide_ + lastRow) / 2;
    const double widest = static_cast<double>(xmax_ - xmin_) + 1;

    // Rows outward from the middle, nearest first, until a row's distance
    // costs more than the widest span could make up.
    const int32_t runs = levels_ - 1;
    const int32_t mid = RunAt(ymid);
    int32_t ju = mid, jd = mid;
    int64_t ku, kd;
    {
        const size_t run = static_cast<size_t>(mid);
        if (ymid >= runFirst_[run]) {
            ku = std::min<int64_t>((ymid - runFirst_[run]) / runStep_[run], runRows_[run] - 1);
            kd = ku + 1;
        } else {
            ju = mid - 1;
            ku = ju >= 0 ? runRows_[static_cast<size_t>(ju)] - 1 : 0;
            kd = 0;
        }
        if (kd >= runRows_[run]) {
            ++jd;
            kd = 0;
        }
    }
    const int64_t reach0 = 4 * runStep_[static_cast<size_t>(mid)] + 16;
    CollectEdges(ymid - reach0, ymid + reach0);
    double best = -1;
    ties_.clear();
    bool up = ju >= 0, down = jd < runs;
    while (up || down) {
        const int64_t ru =
            up ? runFirst_[static_cast<size_t>(ju)] + ku * runStep_[static_cast<size_t>(ju)] : 0;
        const int64_t rd =
            down ? runFirst_[static_cast<size_t>(jd)] + kd * runStep_[static_cast<size_t>(jd)] : 0;
        if (up && ru < firstWide_) {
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
            if (--ku < 0 && --ju >= 0) ku = runRows_[static_cast<size_t>(ju)] - 1;
            up = ju >= 0;
        } else {
            if (++kd >= runRows_[static_cast<size_t>(jd)]) {
                ++jd;
                kd = 0;
            }
            down = jd < runs;
        }
    }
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
    const int32_t* order = order_.data();
    int32_t* act = active_.data();
    int32_t n = 0;
    bool full = false;
    for (int32_t i = 0; i < nv && !full;) {
        const int64_t y = points[order[i]].y;
        int32_t j = i;
        for (; j < nv && points[order[j]].y == y; ++j) {
            const int32_t v = order[j];
            const int32_t p = prev_[static_cast<size_t>(v)];
            if (p < 0) continue;
            const int32_t s = next_[static_cast<size_t>(v)];
            if (points[p].y > y) act[n++] = p;
            if (points[s].y > y) act[n++] = v;
        }
        int32_t kept = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (eb_[static_cast<size_t>(act[k])] != y) act[kept++] = act[k];
        }
        n = kept;
        if (j == nv) break;
        int64_t first, step, rows;
        RowsOfRun(y, points[order[j]].y, first, step, rows);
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
                             int64_t xmax, _FPOINT& out)
{
    out.x = 0;
    out.y = 0;
    if (!points || count <= 0 || !Prepare(points, flags, count)) return 0;
    count_ = count;
    xmin_ = xmin;
    xmax_ = xmax;
    // Crossings are within a few units in the last place of the largest
    // |x|; the margin leaves ample room.
    margin_ = std::ldexp(static_cast<double>(std::max(std::llabs(xmin), std::llabs(xmax))) + 1, -40);
    SortVertices(points);
    _FPOINT found;
    int32_t r = Sweep(points) ? Choose(found) : -1;
    if (r < 0) r = RowScan(points, found);
    if (r == 1) out = _FPOINT(found.x, found.y, out.z);
    return r;
}
