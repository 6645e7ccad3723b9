/*
 * Builds a pie or bar chart from a chart definition, places it by an anchor point and draws it
 * with an optional leader line, arrow and frame. Setup has to run first, then SetValue for the
 * items; without a chart, GetRect and Draw return 0. Both get the box from Place, which moves the
 * chart off the anchor by the record's first offset and then aligns it. Draw paints the leader and
 * its arrow, then the frame, then the chart on top.
 */
#include "engine/paint/chart_symbol.h"

#include <algorithm>
#include <cmath>

#include "common/sym/arc_arrow.h"
#include "engine/db/qem_chart_def.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_chart.h"
#include "util/gfx/zu_geom.h"

ChartSymbol::ChartSymbol() = default;

ChartSymbol::~ChartSymbol() { decoration_.ReleaseGdiObject(); }

// Can be called again: the old chart and its values are dropped, and a kind other than 1 or 2
// leaves no chart at all. The clip rectangle is copied, so the caller need not keep it.
void ChartSymbol::Setup(const QemChartDef& def, int dpi, double sizeFactor, double ratio,
                        double rotationDegrees, const RECT* clip)
{
    dpi_ = dpi, sizeFactor_ = sizeFactor, ratio_ = ratio;
    clipOn_ = clip ? 1 : 0;
    if (clip) clip_ = *clip;
    sin_ = std::sin(rotationDegrees * M_PI / 180);
    cos_ = std::cos(rotationDegrees * M_PI / 180);
    // Device pixels per millimetre at this size factor, 3.78 for factor 1 at 96 dpi. Every length
    // of the definition goes through it.
    const double px = sizeFactor / 25.4 * dpi;
    LOGPEN outline{};
    outline.lopnStyle = def.OutlineOn ? PS_SOLID : PS_NULL;
    // Cut to whole pixels: 0.2 mm at 96 dpi gives 0, which GDI draws as a line one pixel wide.
    outline.lopnWidth.x = int(def.OutlineWidth * px);
    outline.lopnColor = COLORREF(def.OutlineColor);
    const int items = int(def.FieldNames.size());
    // Stops at the shorter of the two lists, so a definition with too few colours is not read past
    // its end.
    auto colours = [&](ZuBaseChart& c) {
        for (int i = 0; i < items && i < int(def.Colors.size()); ++i)
            c.SetColor(i, int32_t(def.Colors[size_t(i)]));
    };
    chart_.reset();
    if (def.ChartKind == 1) {
        auto pie = std::make_unique<ZuPieChart>();
        pie->SetFixedSize(def.PieFixedSize);
        pie->SetCount(items);
        pie->SetOutlinePen(outline);
        pie->SetStartAngle(def.PieStartAngle);
        pie->SetSolid(def.Depth * px, def.PieTilt, def.ShadeRatio);
        colours(*pie);
        pie->SetScale(def.ValueScale * px);
        pie->SetTransform(def.ValueTransform, def.ValueOffset);
        chart_ = std::move(pie);
    } else if (def.ChartKind == 2) {
        auto bar = std::make_unique<ZuBarChart>();
        bar->SetCount(items);
        bar->SetOutlinePen(outline);
        // A depth of 10 pixels is passed as 7.07, the length along each axis of a 45 degree slant;
        // the pie takes the full depth.
        bar->SetDepth(def.Depth * px / std::sqrt(2.0), def.ShadeRatio);
        bar->SetBarSize(def.BarWidth * px, def.BarGap * px);
        colours(*bar);
        bar->SetScale(def.ValueScale * px);
        bar->SetTransform(def.ValueTransform, def.ValueOffset);
        bar->SetHorizontal(def.BarHorizontal);
        bar->SetIncludeNegative(1);
        bar->SetCylinder(def.BarStyle);
        bar->SetStacked(def.BarStacked);
        chart_ = std::move(bar);
    }
}

void ChartSymbol::SetValue(int index, double value)
{
    if (chart_) chart_->SetValue(index, value);
}

// Turns offset k from millimetres into pixels, rotated with the chart. Device y grows downwards,
// hence the minus sign: at 96 dpi, ratio 1 and 90 degrees, an offset of (25.4, 0) becomes (0,
// -96), straight up. The ratio applies only to records without a fixed size.
POINT ChartSymbol::Offset(const TextBoxValue& r, int k) const
{
    const double x = r.OffsetX(k), y = r.OffsetY(k);
    double ex = (x * cos_ - y * sin_) / 25.4 * dpi_, ey = (x * sin_ + y * cos_) / 25.4 * dpi_;
    if (!r.FixedSize()) ex *= ratio_, ey *= ratio_;
    return POINT{RoundToInt(ex), -RoundToInt(ey)};
}

// Alignment bits 1 and 2 put the point at the horizontal centre or right edge, 4 and 8 at the
// vertical centre or bottom; with none it is the top left. Without an offset, a 40 by 20 chart at
// (100, 100) with alignment 5 starts at (80, 90). The outputs are not set when it returns false.
bool ChartSymbol::Place(const TextBoxValue& r, int x, int y, int alignment, RECT& box, int& w, int& h)
{
    if (!r.IsValid() || !chart_) return false;
    // The record holds four leader offsets; a count beyond them is damage.
    if (r.RawLeaderCount() < 0 || r.RawLeaderCount() > TextBoxValue::kMaxLeaderPoints) return false;
    POINT d{0, 0};
    if (r.RawLeaderCount() > 0 && (r.OffsetX(0) != 0 || r.OffsetY(0) != 0)) d = Offset(r, 0);
    w = h = 0;
    chart_->GetSize(&w, &h);
    int left = x + d.x, top = y + d.y;
    if (alignment & 1)
        left -= w / 2;
    else if (alignment & 2)
        left -= w;
    if (alignment & 4)
        top -= h / 2;
    else if (alignment & 8)
        top -= h;
    box = RECT{left, top, left + w, top + h};
    return true;
}

// Gives the bare chart box, without the enlargement and margin Draw adds. The rectangle is also
// filled in when the chart is too small and the result is 0.
int ChartSymbol::GetRect(RECT& out, int x, int y, const TextBoxValue* record, int alignment)
{
    int w = 0, h = 0;
    if (!record || !Place(*record, x, y, alignment, out, w, h)) return 0;
    return w > 3 && h > 3 ? 1 : 0;
}

// With a null dc nothing is painted, but the leader points are still worked out and the result is
// 1.
int ChartSymbol::Draw(CDC* dc, ZuGdi* gdi, int x, int y, const TextBoxValue* record, int alignment)
{
    // Cleared before the early returns, so a chart that is not drawn keeps no leader from the
    // previous call.
    leaderCount_ = 0;
    RECT box;
    int w = 0, h = 0;
    if (!record || !Place(*record, x, y, alignment, box, w, h)) return 0;
    const TextBoxValue& r = *record;
    // With no drawing parameters the pattern kinds draw nothing here; only the built-in shapes
    // appear.
    decoration_.SetParams(record, nullptr);
    decoration_.SetDrawingObject(gdi);
    decoration_.SetScale(sizeFactor_);
    if (w <= 3 || h <= 3 || w >= 30000 || h >= 30000) return 0;
    POINT c[4] = {{box.left, box.bottom}, {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}};
    // One corner outside the clip rectangle drops the whole chart, leader included.
    if (clipOn_)
        for (const POINT& p : c)
            if (ZuGeom::OutCodeLL(p.x, p.y, clip_)) return 0;
    // The 1.05 enlargement about the centre, then the margin.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // A chart 100 pixels wide centred on 200 gets a frame from 147 to 252, before the margin is
    // added on each side.
    const double hw = w * 1.05 / 2, hh = h * 1.05 / 2;
    const int m = r.Margin() > 0 ? RoundToInt(r.Margin() * sizeFactor_ / 25.4 * dpi_) : 0;
    const int l = int(cx - hw) - m, t = int(cy - hh) - m, rr = int(cx + hw) + m, b = int(cy + hh) + m;
    c[0] = {l, b}, c[1] = {l, t}, c[2] = {rr, t}, c[3] = {rr, b};
    const int count = r.RawLeaderCount();
    // Low bits equal to 5 are the null pen, so such a leader is skipped together with its arrow.
    if (count > 0 && (r.OffsetX(0) != 0 || r.OffsetY(0) != 0) && (r.LeaderPenStyle() & 0xF) != 5) {
        const int pw = std::max(1, RoundToInt(r.LeaderWidth() / 25.4 * dpi_ * sizeFactor_));
        POINT start;
        const auto mid = [](POINT a, POINT q) { return POINT{(a.x + q.x) / 2, (a.y + q.y) / 2}; };
        // The leader starts at the frame point the alignment names: 9, centred and bottom, gives
        // the middle of the bottom edge. Combinations not listed start at the bottom left.
        switch (alignment) {
            case 0:
                start = c[1];
                break;
            case 1:
                start = mid(c[1], c[2]);
                break;
            case 2:
                start = c[2];
                break;
            case 4:
                start = mid(c[0], c[1]);
                break;
            case 5:
                start = mid(c[0], c[2]);
                break;
            case 6:
                start = mid(c[2], c[3]);
                break;
            case 8:
                start = c[0];
                break;
            case 9:
                start = mid(c[0], c[3]);
                break;
            case 10:
                start = c[3];
                break;
            default:
                start = c[0];
                break;
        }
        leader_[0] = start;
        // Each offset is measured from the anchor, not from the previous point. With the start and
        // the anchor, count offsets give count + 1 points.
        for (int k = 1; k < count; ++k) {
            const POINT o = Offset(r, k);
            leader_[k] = POINT{x + o.x, y + o.y};
        }
        leader_[count] = POINT{x, y};
        leaderCount_ = count + 1;
        if (dc) {
            LOGBRUSH lb{BS_SOLID, r.LeaderColor() & 0xFFFFFF, 0};
            HPEN pen = ExtCreatePen(DWORD(r.LeaderPenStyle()), DWORD(pw), lb, 0, nullptr);
            HPEN old = dc->SelectObject(pen);
            // Keep the leader off the frame's area.
            decoration_.SetRegionMode(1);
            // The painter expects the top left corner first, while c starts at the bottom left.
            const POINT frame[4] = {c[1], c[2], c[3], c[0]};
            decoration_.Draw(dc, frame, dpi_);
            decoration_.SetRegionMode(0);
            HRGN region = decoration_.TakeRegion();
            if (region) dc->ExtSelectClipRgn(region, RGN_DIFF);
            dc->MoveTo(leader_[0].x, leader_[0].y);
            for (int k = 1; k <= count; ++k) dc->LineTo(leader_[k].x, leader_[k].y);
            if (region) {
                dc->SelectClipRgn(nullptr);
                DeleteObject(region);
            }
            // GDI does not delete a pen that is still selected, so the old one goes back first.
            dc->SelectObject(old);
            DeleteObject(pen);
            if (r.ArrowKind() != 0 && r.ArrowSize() > 0) {
                ArcArrow arrow(r.ArrowKind(), r.LeaderColor(), pw);
                arrow.SetGdi(gdi);
                const double length = dpi_ * r.ArrowSize() / 25.4 * sizeFactor_;
                const double shift = -(r.LeaderWidth() / 25.4 * dpi_ * sizeFactor_);
                // The arrow sits on the last segment, pointing at the anchor, or on the first,
                // pointing at the chart. The count is at least 1 here, so both neighbours exist.
                const POINT& a = r.ArrowAtAnchor() ? leader_[count - 1] : leader_[1];
                const POINT& z = r.ArrowAtAnchor() ? leader_[count] : leader_[0];
                arrow.Draw(dc, length, a.x, a.y, z.x, z.y, 0, shift);
            }
        }
    }
    if (!dc) return 1;
    const POINT frame[4] = {c[1], c[2], c[3], c[0]};
    // The frame comes before the chart, because its fill would otherwise cover it.
    decoration_.Draw(dc, frame, dpi_);
    chart_->Draw(dc, gdi, (c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2,
                 ZuBaseChart::kCentreX | ZuBaseChart::kCentreY);
    return 1;
}
