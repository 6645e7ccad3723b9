// The deferred-text flush: the collected labels moved apart (pushed off each
// other in x and y, or swept down the list in y only) and then drawn.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "engine/paint/push_box_list.h"
#include "engine/paint/text_painter.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

// ---- push-apart resolver ----

int IntervalRelation(double a0, double a1, double c0, double c1)
{
    const bool startInside = c0 > a0 && c0 < a1;
    const bool endInside = c1 > a0 && c1 < a1;
    const bool otherInside = a0 > c0 && a1 < c1;
    if (startInside && !endInside && !otherInside) return 1;
    if (endInside && !startInside && !otherInside) return 2;
    if (startInside || endInside || otherInside) return 3;
    // Equal intervals, or one inside the other sharing an end: the strict
    // tests alone would call them apart, and such boxes would never part.
    if (std::max(a0, c0) < std::min(a1, c1)) return 3;
    return 0;
}

int RangesOverlap(int a0, int a1, int b0, int b1)
{
    if (b0 >= a0 && b0 <= a1) return 1;
    if (b1 >= a0 && b1 <= a1) return 1;
    if (b0 <= a0 && b1 >= a1) return 1;
    return 0;
}

void PushBoxList::Add(const FRect& box, int index, int movable)
{
    boxes_.push_back(PushBox{box, movable ? 1 : 0, index});
}

void PushBoxList::SortByTop()
{
    std::stable_sort(boxes_.begin(), boxes_.end(),
                     [](const PushBox& a, const PushBox& b) { return a.box.y0 < b.box.y0; });
}

int PushBoxList::Relation(const PushBox& other, const PushBox& box)
{
    const int ry = IntervalRelation(other.box.y0, other.box.y1, box.box.y0, box.box.y1);
    if (!ry) return 0;
    const int rx = IntervalRelation(other.box.x0, other.box.x1, box.box.x0, box.box.x1);
    if (!rx) return 0;
    return rx + 16 * ry;
}

void PushBoxList::Push(PushBox& b, const PushBox& o, int relation)
{
    const int rx = relation & 15, ry = relation >> 4;
    double dx = 0, dy = 0;
    if (rx == 3 && ry == 2) {
        dy = -(b.box.y1 - o.box.y0);
    } else if (rx == 3) {
        // ry 1, or 3: a box lying inside the other in both directions goes
        // below it, so that stacked equal boxes come apart.
        dy = o.box.y1 - b.box.y0;
    } else if (ry == 3) {
        dx = rx == 1 ? o.box.x1 - b.box.x0 : -(b.box.x1 - o.box.x0);
    } else {
        const double vy = ry == 1 ? o.box.y1 - b.box.y0 : b.box.y1 - o.box.y0;
        const double vx = rx == 1 ? o.box.x1 - b.box.x0 : b.box.x1 - o.box.x0;
        if (std::abs(vx) > std::abs(vy))
            dy = ry == 1 ? vy : -vy;
        else
            dx = rx == 1 ? vx : -vx;
    }
    b.box.x0 += dx;
    b.box.x1 += dx;
    b.box.y0 += dy;
    b.box.y1 += dy;
}

// The first box related to `b` in the order p+1, p-1, p+2, p-2, ..., or -1.
// A related box overlaps b's y range strictly, so the search stops going up
// at the first box whose top is at or below b's bottom (the boxes above p
// have not moved since the sort), and going down at the first position whose
// prefix maximum of bottoms is at or above b's top.
int PushBoxList::FindRelated(int p, const std::vector<double>& prefixBottom, int& relation) const
{
    const int n = Size();
    const PushBox& b = boxes_[size_t(p)];
    bool up = true, down = true;
    for (int d = 1; d < n && (up || down); ++d) {
        const int q1 = p + d, q2 = p - d;
        if (up) {
            if (q1 >= n || boxes_[size_t(q1)].box.y0 >= b.box.y1) {
                up = false;
            } else if ((relation = Relation(boxes_[size_t(q1)], b)) != 0) {
                return q1;
            }
        }
        if (down) {
            if (q2 < 0 || prefixBottom[size_t(q2)] <= b.box.y0) {
                down = false;
            } else if ((relation = Relation(boxes_[size_t(q2)], b)) != 0) {
                return q2;
            }
        }
    }
    relation = 0;
    return -1;
}

int PushBoxList::Resolve(int maxIterations, std::set<int>& settled)
{
    const int n = Size();
    std::vector<double> prefixBottom(static_cast<size_t>(n));
    const auto bottomAt = [&](int p) {
        const double y = boxes_[size_t(p)].box.y1;
        prefixBottom[size_t(p)] = p > 0 ? std::max(prefixBottom[size_t(p - 1)], y) : y;
    };
    int moves = 0;
    for (int it = 0; it < maxIterations; ++it) {
        SortByTop();
        bool pushed = false;
        for (int p = 0; p < n; ++p) {
            PushBox& b = boxes_[size_t(p)];
            if (b.movable && !settled.count(p)) {
                int relation = 0;
                const int found = FindRelated(p, prefixBottom, relation);
                if (found >= 0) {
                    Push(b, boxes_[size_t(found)], relation);
                    pushed = true;
                }
            }
            // Only positions below p are searched downwards, and they are
            // final for this pass.
            bottomAt(p);
        }
        if (!pushed) break;
        ++moves;
    }
    settled.clear();
    SortByTop();
    for (int p = 0; p < n; ++p) bottomAt(p);
    for (int p = 0; p < n; ++p) {
        int relation = 0;
        if (boxes_[size_t(p)].movable && FindRelated(p, prefixBottom, relation) < 0) settled.insert(p);
    }
    return moves;
}

// ---- the vertical sweep ----

void TextPainter::SortByTop()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TextItem& a, const TextItem& b) { return a.box.top < b.box.top; });
}

void TextPainter::SortByIndex()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TextItem& a, const TextItem& b) { return a.index < b.index; });
}

int TextPainter::ShiftItem(int position)
{
    if (position <= 0 || position >= int(items_.size())) return 0;
    TextItem& item = items_[size_t(position)];
    const RECT& r = item.box;
    int found = 0;
    int minTop = 0, maxBottom = 0;
    for (int i = position - 1, seen = 0; i >= 0 && seen < 100 && found < 10; --i, ++seen) {
        const RECT& o = items_[size_t(i)].box;
        if (!RangesOverlap(o.top, o.bottom, r.top, r.bottom) ||
            !RangesOverlap(o.left, o.right, r.left, r.right))
            continue;
        if (!found || o.top < minTop) minTop = o.top;
        if (!found || o.bottom > maxBottom) maxBottom = o.bottom;
        ++found;
    }
    if (!found) return 0;
    const int h = r.bottom - r.top;
    const int gap = h / 3;
    const int move = r.top > minTop ? maxBottom + gap - r.top : minTop - gap - r.bottom;
    item.box.top += move;
    item.box.bottom += move;
    item.displacement[1] += move;
    return 1;
}

// ---- settling: inside the clip, clear of each other, tied when moved away ----

namespace {

RECT Moved(const RECT& r, int dx, int dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Distance from the anchor to the nearest point of the box (0 inside).
double Gap(const POINT& a, const RECT& r)
{
    const double dx = std::max({r.left - a.x, a.x - r.right, 0});
    const double dy = std::max({r.top - a.y, a.y - r.bottom, 0});
    return std::hypot(dx, dy);
}

// The move that brings [a0, a1] inside [b0, b1] (none when it is wider).
int ShiftInto(int a0, int a1, int b0, int b1)
{
    if (a1 - a0 > b1 - b0) return 0;
    if (a0 < b0) return b0 - a0;
    if (a1 > b1) return b1 - a1;
    return 0;
}

// Pixels kept between two labels (their halos), and between a label and the
// clip's edge (the box is measured again where it is drawn).
constexpr int kLabelPad = LabelSpace::kLabelPad;
constexpr int kClipPad = 1;

}  // namespace

namespace {

// The place of one item among the settled ones: its own (`keep`), else the
// free one round its anchor that is nearest the anchor and its own place.
// Places on a grid of a third of the label's height, on either side of the
// anchor, above and below, as far as a few lines off; none comes closer to
// the anchor than the label's own place does, which keeps its symbol clear.
// What the paint drew before (symbols, and labels of earlier flushes) is in
// `drawn`.
struct Obstacles {
    const BoxGrid& settled;
    const BoxGrid& anchors;
    const std::vector<int>& anchorOf;
    const LabelSpace& drawn;
};

bool FindPlace(const TextItem& item, int self, const Obstacles& in, const RECT& clip, bool keep, RECT& out,
               double farthest = std::numeric_limits<double>::infinity(), int reach = 1)
{
    const auto fits = [&](const RECT& r) {
        if (item.clipped &&
            (r.left < clip.left || r.top < clip.top || r.right > clip.right || r.bottom > clip.bottom))
            return false;
        return !in.settled.Hits(r, kLabelPad, self) && !in.anchors.Hits(r, 0, in.anchorOf[size_t(self)]) &&
               !in.drawn.Hits(r);
    };
    if (keep && fits(item.box)) {
        out = item.box;
        return true;
    }
    const RECT home = Moved(item.box, -item.displacement[0], -item.displacement[1]);
    const double homeGap = Gap(item.anchor, home);
    const int w = home.right - home.left, h = home.bottom - home.top;
    const int step = std::max(2, h / 3);
    const int kx = (w + 3 * reach * step) / step + 1, ky = (3 * reach * h + step) / step + 1;
    // The places' extent: the grid, and where the clip moves its ends to.
    int x0 = home.left - kx * step, x1 = home.left + kx * step;
    int y0 = home.top - ky * step, y1 = home.top + ky * step;
    if (item.clipped) {
        if (w <= clip.right - clip.left) {
            x0 = std::clamp(x0, clip.left, clip.right - w), x1 = std::clamp(x1, clip.left, clip.right - w);
        }
        if (h <= clip.bottom - clip.top) {
            y0 = std::clamp(y0, clip.top, clip.bottom - h), y1 = std::clamp(y1, clip.top, clip.bottom - h);
        }
    }
    const RECT area{x0, y0, x1 + w, y1 + h};
    // Everything a place there could meet, collected once, each box grown
    // by its own margin so that a place is free where it overlaps none; the
    // boxes no wider than `narrow` by left edge, so that a place's search
    // runs from the first that could reach it to the first right of it, the
    // few wider ones (a large symbol) on their own. Kept from call to call.
    thread_local std::vector<RECT> blocks, wide;
    blocks.clear();
    wide.clear();
    in.settled.Collect(area, kLabelPad, self, blocks);
    in.anchors.Collect(area, 0, in.anchorOf[size_t(self)], blocks);
    in.drawn.Collect(area, blocks);
    const int narrow = 2 * std::max(w, h) + 64;
    for (const RECT& b : blocks)
        if (b.right - b.left > narrow) wide.push_back(b);
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [&](const RECT& b) { return b.right - b.left > narrow; }),
                 blocks.end());
    std::sort(blocks.begin(), blocks.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    // The box that refused the last place is likely to refuse the next.
    const RECT* last = nullptr;
    const auto free = [&](const RECT& r) {
        const auto overlaps = [&](const RECT& o) {
            return r.left <= o.right && o.left <= r.right && r.top <= o.bottom && o.top <= r.bottom;
        };
        if (last && overlaps(*last)) return false;
        for (const RECT& o : wide)
            if (overlaps(o)) {
                last = &o;
                return false;
            }
        auto k = std::lower_bound(blocks.begin(), blocks.end(), r.left - narrow,
                                  [](const RECT& b, int left) { return b.left < left; });
        for (; k != blocks.end() && k->left <= r.right; ++k)
            if (overlaps(*k)) {
                last = &*k;
                return false;
            }
        return true;
    };
    double best = std::numeric_limits<double>::infinity();
    for (int j = -ky; j <= ky; ++j)
        for (int i = -kx; i <= kx; ++i) {
            RECT c = Moved(home, i * step, j * step);
            // Past the clip's edge: the least way back in, which the grid
            // alone can miss by a pixel or two.
            if (item.clipped) {
                c = Moved(c, ShiftInto(c.left, c.right, clip.left, clip.right),
                          ShiftInto(c.top, c.bottom, clip.top, clip.bottom));
                if (c.left < clip.left || c.top < clip.top || c.right > clip.right || c.bottom > clip.bottom)
                    continue;
            }
            // A place too far, or no better than the best even by the least
            // its distances could come to (a hypotenuse is never shorter
            // than its longer side), or not free, needs no hypotenuse.
            const int gx = std::max({c.left - item.anchor.x, item.anchor.x - c.right, 0});
            const int gy = std::max({c.top - item.anchor.y, item.anchor.y - c.bottom, 0});
            const int mx = std::abs(c.left - home.left), my = std::abs(c.top - home.top);
            if (double(std::max(gx, gy)) > farthest ||
                double(std::max(gx, gy)) + 0.3 * double(std::max(mx, my)) >= best || !free(c))
                continue;
            const double gap = Gap(item.anchor, c);
            if (gap + 1 < homeGap || gap > farthest) continue;
            const double cost = gap + 0.3 * std::hypot(c.left - home.left, c.top - home.top);
            if (cost >= best) continue;
            best = cost;
            out = c;
        }
    return best < std::numeric_limits<double>::infinity();
}

}  // namespace

void TextPainter::PutItem(TextItem& item, const RECT& place)
{
    const RECT home = Moved(item.box, -item.displacement[0], -item.displacement[1]);
    const double homeGap = Gap(item.anchor, home);
    item.displacement[0] = place.left - home.left;
    item.displacement[1] = place.top - home.top;
    item.box = place;
    item.dropped = 0;
    // Moved off its anchor by more than half a line (and 2 mm): a leader
    // line says whose label it is.
    const double away = std::max((place.bottom - place.top) / 2.0, 2 / 25.4 * dpi_);
    item.tied = Gap(item.anchor, place) > homeGap + away ? 1 : 0;
    item.leaderGap = int(std::max(homeGap, 0.8 / 25.4 * dpi_));
}

void TextPainter::SettleItems()
{
    BoxGrid settled;
    const int n = int(items_.size());
    for (int i = 0; i < n; ++i) {
        TextItem& item = items_[size_t(i)];
        item.dropped = item.tied = 0;
        if (item.pinned) settled.Add(i, item.box);
    }
    const RECT clip{clipRect_.left + kClipPad, clipRect_.top + kClipPad, clipRect_.right - kClipPad,
                    clipRect_.bottom - kClipPad};
    // What the labels are of: no label covers another's anchor (its symbol
    // lies there), a millimetre round it. Labels of one place share theirs.
    BoxGrid anchors;
    std::vector<int> anchorOf(static_cast<size_t>(n));
    std::map<std::pair<int, int>, int> firstAt;
    const int r = std::max(2, int(std::lround(1.0 / 25.4 * dpi_)));
    for (int i = 0; i < n; ++i) {
        const POINT& a = items_[size_t(i)].anchor;
        const auto [at, added] = firstAt.emplace(std::pair{a.x, a.y}, i);
        anchorOf[size_t(i)] = at->second;
        if (added) anchors.Add(i, RECT{a.x - r, a.y - r, a.x + r, a.y + r});
    }
    const Obstacles obstacles{settled, anchors, anchorOf, space_};
    std::vector<int> dropped;
    for (int i = 0; i < n; ++i) {
        TextItem& item = items_[size_t(i)];
        if (item.pinned) continue;
        RECT place;
        if (FindPlace(item, i, obstacles, clip, true, place)) {
            PutItem(item, place);
            settled.Add(i, place);
        } else {
            item.dropped = 1;
            dropped.push_back(i);
        }
    }
    // A label with no room near its anchor makes room where one settled
    // label near it can move elsewhere and still stand by its own anchor
    // (within a line and a half of its own place).
    for (const int i : dropped) {
        TextItem& item = items_[size_t(i)];
        const RECT home = Moved(item.box, -item.displacement[0], -item.displacement[1]);
        const int w = home.right - home.left, h = home.bottom - home.top;
        const RECT reach{home.left - 2 * w, home.top - 4 * h, home.right + 2 * w, home.bottom + 4 * h};
        for (const int j : settled.Near(reach, 0)) {
            TextItem& other = items_[size_t(j)];
            if (other.pinned) continue;
            const RECT was = other.box;
            const TextItem kept = other;
            RECT place, moved;
            settled.Remove(j, was);
            if (!FindPlace(item, i, obstacles, clip, false, place)) {
                settled.Add(j, was);
                continue;
            }
            settled.Add(i, place);
            const RECT otherHome = Moved(was, -other.displacement[0], -other.displacement[1]);
            const double farthest = Gap(other.anchor, otherHome) + 1.5 * (was.bottom - was.top);
            if (FindPlace(other, j, obstacles, clip, false, moved, farthest)) {
                PutItem(item, place);
                PutItem(other, moved);
                settled.Add(j, moved);
                break;
            }
            settled.Remove(i, place);
            settled.Add(j, was);
            other = kept;
        }
    }
    // Still without room: further off, tied to its anchor by its line,
    // rather than left out where a crowded chart has room a few lines away;
    // never more than 25 mm from where it stood, or the line would lead
    // the eye across the chart to another light.
    for (const int i : dropped) {
        TextItem& item = items_[size_t(i)];
        const RECT home = Moved(item.box, -item.displacement[0], -item.displacement[1]);
        const double farthest = Gap(item.anchor, home) + 25 / 25.4 * dpi_;
        RECT place;
        for (int reach = 2; reach <= 4 && item.dropped; ++reach) {
            if (!FindPlace(item, i, obstacles, clip, false, place, farthest, reach)) continue;
            PutItem(item, place);
            settled.Add(i, place);
        }
    }
}

void TextPainter::DrawTie(CDC* dc, const TextItem& item)
{
    const RECT& r = item.box;
    const POINT a = item.anchor;
    const POINT from{std::clamp(a.x, r.left, r.right), std::clamp(a.y, r.top, r.bottom)};
    const double dx = a.x - from.x, dy = a.y - from.y, length = std::hypot(dx, dy);
    if (length <= item.leaderGap + 1) return;
    const double k = (length - item.leaderGap) / length;
    const POINT to{from.x + int(std::lround(dx * k)), from.y + int(std::lround(dy * k))};
    HPEN pen =
        CreatePen(PS_SOLID, std::max(1, int(std::lround(0.2 / 25.4 * dpi_))), item.textColor & 0xFFFFFF);
    HPEN old = dc->SelectObject(pen);
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
    dc->SelectObject(old);
    DeleteObject(pen);
}

// ---- the flush ----

bool IsLongDash(char16_t c) { return c == 0x2015 || c == 0x2010 || c == 0xFF0D || c == 0x30FC; }

bool TextPainter::EscapePressed() const { return cancelTest_ && cancelTest_(cancelContext_) != 0; }

int TextPainter::DrawItem(CDC* dc, int position, int pollEscape, FlushFont& font)
{
    if (pollEscape && (position & 31) == 1 && EscapePressed()) return -1;
    TextItem& item = items_[size_t(position)];
    if (item.dropped) {
        // Once a flush: the sweep's leader pass comes first.
        if (passState_ != 1) space_.NoteLeftOut(GetText(item.text));
        return 0;
    }

    LOGFONTW lf = item.font;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (!font.handle || std::memcmp(&item.font, &font.made, sizeof lf) != 0) {
        HFONT made = CreateFontIndirectW(lf);
        HFONT previous = dc->SelectObject(made);
        if (font.handle) {
            DeleteObject(font.handle);
        } else {
            font.before = previous;
        }
        font.handle = made;
        // The copy is remembered, so an item of another character set
        // always makes a new font.
        font.made = lf;
    }
    dc->SetBkMode(item.bkMode);
    dc->SetTextColor(item.textColor);
    clipOn_ = item.clipped;
    tableAnchorMode_ = item.tableAnchor[0];
    tableAnchor_[0] = item.tableAnchor[1];
    tableAnchor_[1] = item.tableAnchor[2];

    // The displacement goes to a copy: the item's record and its stored
    // offsets stay exactly as collected.
    POINT anchor = item.anchor;
    const int dx = item.displacement[0], dy = item.displacement[1];
    TextBoxValue decoration;
    const TextBoxValue* record = nullptr;
    if (item.hasDecoration) {
        decoration = item.decoration;
        record = &decoration;
    }
    const bool leader = record && record->LeaderCount() > 0 &&
                        (record->OffsetX(0) != 0 || record->OffsetY(0) != 0) &&
                        (record->LeaderPenStyle() & 0xF) != PS_NULL;
    // A label of its own leader is tied by it; others by a plain line.
    if (item.tied && !leader && passState_ != 2) DrawTie(dc, item);
    if (leader && (dx || dy)) {
        const double k = record->FixedSize() || item.scale == 0 ? 1 : item.scale;
        DbTextBoxRecord& r = decoration.Record();
        r.first[0] = float(r.first[0] + dx * 25.4 / dpi_ / k);
        r.second[0] = float(r.second[0] - dy * 25.4 / dpi_ / k);
    } else {
        anchor.x += dx;
        anchor.y += dy;
    }
    const double height = item.fontHeight;
    DrawText(dc, anchor, GetText(item.text), item.font, item.spacing, item.endCorrection, item.spaced,
             item.fixedPitch, item.angle, item.alignment, record, item.params, item.scale, 1,
             item.decorationAngle, item.effects, 0, item.decorationScale, item.noSmoothing, item.htmlMode,
             item.lineSpacing, item.alpha, height > 0 ? &height : nullptr);
    return 1;
}

int TextPainter::DrawItems(CDC* dc, int pollEscape, FlushFont& font, bool& stopped)
{
    int drawn = 0;
    for (int i = 0; i < int(items_.size()); ++i) {
        const int r = DrawItem(dc, i, pollEscape, font);
        if (r < 0) {
            stopped = true;
            break;
        }
        drawn += r;
    }
    return drawn;
}

int TextPainter::Flush(CDC* dc, int pollEscape)
{
    if (items_.empty() || !dc) return 0;
    const int savedClip = clipOn_;
    FlushFont font;
    int drawn = 0;
    const int n = int(items_.size());
    const QString env = QStringLiteral("SystemEnvMgr");
    if (ZuProfile::GetInt(env, QStringLiteral("AlignMode"), 0) == 1) {
        // Every item takes part, the first collected one included.
        PushBoxList boxes;
        for (int i = 0; i < n; ++i)
            boxes.Add(FRect::FromRect(items_[size_t(i)].box), i, !items_[size_t(i)].pinned);
        std::set<int> settled;
        int lastSettled = -1;
        for (int round = 0; round < 11; ++round) {
            const int moves = boxes.Resolve(100, settled);
            if (moves < 1 || int(settled.size()) == lastSettled) break;
            lastSettled = int(settled.size());
            for (const PushBox& b : boxes.Boxes()) {
                if (!b.movable) continue;
                TextItem& item = items_[size_t(b.index)];
                item.displacement[0] += int(b.box.x0 - item.box.left);
                item.displacement[1] += int(b.box.y0 - item.box.top);
                FRectToRect(b.box, item.box);
            }
        }
        SettleItems();
        passState_ = 0;
        bool stopped = false;
        drawn = DrawItems(dc, pollEscape, font, stopped);
    } else {
        int iterations = std::clamp(2000 / (n + 1), 1, 20);
        const int level = ZuProfile::GetInt(env, QStringLiteral("AlignLevel"), 0);
        if (level >= 0) iterations = std::max(level, 1);
        int movable = 0;
        for (int i = 1; i < n; ++i) {
            items_[size_t(i)].index = i;
            if (!items_[size_t(i)].pinned) ++movable;
        }
        items_[0].index = 0;
        if (movable > 0) {
            for (int it = 0; it < iterations; ++it) {
                SortByTop();
                int moved = 0;
                for (int i = 1; i < n; ++i)
                    if (!items_[size_t(i)].pinned) moved += ShiftItem(i);
                if (!moved) break;
            }
            SortByIndex();
        }
        SettleItems();
        // Leaders first, so that no leader runs over another label's text.
        bool stopped = false;
        for (int pass = 1; pass <= 2 && !stopped; ++pass) {
            if (EscapePressed()) break;
            passState_ = pass;
            const int r = DrawItems(dc, pollEscape, font, stopped);
            // The text pass is what counts as drawn.
            if (pass == 2) drawn = r;
        }
        passState_ = 0;
    }
    if (font.handle) {
        dc->SelectObject(font.before);
        DeleteObject(font.handle);
    }
    clipOn_ = savedClip;
    return drawn;
}
