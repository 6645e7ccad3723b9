// The deferred-text flush: the collected labels moved apart (pushed off each
// other in x and y, or swept down the list in y only) and then drawn.

#include <algorithm>
#include <cmath>
#include <cstring>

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

// ---- the flush ----

bool IsLongDash(char16_t c) { return c == 0x2015 || c == 0x2010 || c == 0xFF0D || c == 0x30FC; }

bool TextPainter::EscapePressed() const { return cancelTest_ && cancelTest_(cancelContext_) != 0; }

int TextPainter::DrawItem(CDC* dc, int position, int pollEscape, FlushFont& font)
{
    if (pollEscape && (position & 31) == 1 && EscapePressed()) return -1;
    TextItem& item = items_[size_t(position)];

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
        if (DrawItem(dc, i, pollEscape, font) < 0) {
            stopped = true;
            break;
        }
        ++drawn;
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
