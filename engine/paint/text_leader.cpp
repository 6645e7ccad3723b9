// The leader line of a decorated label: a polyline from the label's box
// through the record's bend points to the anchor, kept off the box
// decoration, with an optional arrow at one end.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "common/sym/arc_arrow.h"
#include "engine/base/qem_style_xml.h"
#include "engine/paint/text_painter.h"
#include "engine/style/render_params.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/smooth_graphics.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_geom.h"
#include "util/core/zu_types.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The attach point of the leader on the box (corners bottom-left,
// top-left, top-right, bottom-right) by the alignment's low four bits.
POINT AttachPoint(const POINT c[4], int alignment)
{
    const POINT& bl = c[0];
    const POINT& tl = c[1];
    const POINT& tr = c[2];
    const POINT& br = c[3];
    // Summed in 64 bits: corners of a box far off the device reach the int limits.
    const auto mid = [](const POINT& a, const POINT& b) {
        // The 64-bit sum is halved before it is narrowed, so the result always fits an int.
        // Division drops the fraction towards zero: 3 and 6 give 4, -3 and -6 give -4.
        return POINT{int((int64_t(a.x) + b.x) / 2), int((int64_t(a.y) + b.y) / 2)};
    };
    // The low two bits choose left, centre or right and the next two top, middle or bottom: 6 is 4
    // + 2, the middle of the right edge. The unused codes 3, 7 and 11 to 15 fall to the
    // bottom-left corner.
    switch (alignment & 15) {
        case 0:
            return tl;
        case 1:
            return mid(tl, tr);
        case 2:
            return tr;
        case 4:
            return mid(tl, bl);
        case 5:
            // The middle of a diagonal is the centre of the box even when the box is rotated.
            return mid(bl, tr);
        case 6:
            return mid(tr, br);
        case 8:
            return bl;
        case 9:
            return mid(bl, br);
        case 10:
            return br;
        default:
            return bl;
    }
}

// Puts back the clip region the device context had before a leader cut the
// decoration out of it.
class SavedClip {
public:
    // GetClipRgn copies into a region that already exists, so an empty one is made first.
    explicit SavedClip(CDC* dc) : dc_(dc), saved_(CreateRectRgn(0, 0, 0, 0))
    {
        // A result of 1 means there was a clip region. With 0 there was none, and the destructor
        // then removes the clip instead of selecting an empty one, which would hide all later
        // drawing.
        had_ = dc_->GetClipRgn(saved_) == 1;
    }
    ~SavedClip()
    {
        dc_->SelectClipRgn(had_ ? saved_ : nullptr);
        DeleteObject(saved_);
    }
    // A copy would delete the same region handle twice.
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

private:
    CDC* dc_;
    HRGN saved_;
    bool had_ = false;
};

}  // namespace

// Gives the upright rectangle around a box that may be rotated. Right and bottom are the largest
// corner coordinates themselves, not one past them.
RECT CornerBounds(const POINT corners[4])
{
    RECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 1; i < 4; ++i) {
        box.left = std::min(box.left, corners[i].x);
        box.right = std::max(box.right, corners[i].x);
        box.top = std::min(box.top, corners[i].y);
        box.bottom = std::max(box.bottom, corners[i].y);
    }
    return box;
}

// Scales about the mean of the four corners, so the centre stays put. With corners from (0, 0) to
// (20, 10) and factor 2 the centre is (10, 5), and (20, 10) goes to (30, 15). The mean is complete
// before the first write, so out may be the same array as in.
void ScaleCorners(const POINT in[4], double factor, POINT out[4])
{
    double mx = 0, my = 0;
    for (int i = 0; i < 4; ++i) mx += in[i].x, my += in[i].y;
    mx /= 4;
    my /= 4;
    for (int i = 0; i < 4; ++i)
        out[i] = POINT{RoundToInt((in[i].x - mx) * factor + mx), RoundToInt((in[i].y - my) * factor + my)};
}

// Pushes each corner outwards by distance along both edge directions, taken from the bottom edge,
// so a rotated box keeps its angle. For a bottom edge of (30, -40) and distance 10, the unit
// vector is (0.6, -0.8), cx is -6 and a is -8, and the bottom-left corner moves by (2, 14).
void GrowCorners(const POINT c[4], double distance, POINT out[4])
{
    const double dx = c[3].x - c[0].x, dy = c[3].y - c[0].y;
    const double len = std::hypot(dx, dy);
    // A box without width has no direction of its own; it is grown as if unrotated, which also
    // avoids dividing by zero.
    const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    const double cx = -ux * distance, a = uy * distance;
    // The copy lets out be the same array as c.
    const POINT in[4] = {c[0], c[1], c[2], c[3]};
    // Rounded after the sum: a margin beyond the int range gives the
    // out-of-range point, not an overflow.
    out[0] = POINT{RoundToInt(in[0].x + (cx - a)), RoundToInt(in[0].y + (-a - cx))};
    out[1] = POINT{RoundToInt(in[1].x + (cx + a)), RoundToInt(in[1].y + (cx - a))};
    out[2] = POINT{RoundToInt(in[2].x + (a - cx)), RoundToInt(in[2].y + (cx + a))};
    out[3] = POINT{RoundToInt(in[3].x + (-a - cx)), RoundToInt(in[3].y + (a - cx))};
}

// Truncated as the int conversion does; out of range (and NaN) gives the
// value RoundToInt gives there.
int TruncToInt(double v) { return v > -2147483649.0 && v < 2147483648.0 ? int(v) : INT32_MIN; }

void MovePointToward(double x, double y, POINT& p, double distance)
{
    const double dx = x - p.x, dy = y - p.y;
    const double len = std::hypot(dx, dy);
    // Covers coinciding points, where the division below would fail. The distance is not limited
    // to len, so a larger one carries p past the target. From (0, 0) towards (30, 40), a distance
    // of 12 gives (7.2, 9.6), cut to (7, 9).
    if (len <= 1) return;
    p = POINT{TruncToInt(p.x + dx / len * distance), TruncToInt(p.y + dy / len * distance)};
}

void DrawSymbolArrow(CDC* dc, ZuGdi* gdi, int dpi, const PntPat* symbol, double size, double back, int tipX,
                     int tipY, int fromX, int fromY, COLORREF colour, double width, int, int ownColour)
{
    if (!symbol || dpi <= 0) return;
    // With tip and from on the same pixel there is no direction to move in, and len would be zero.
    if (back != 0 && (tipX != fromX || tipY != fromY)) {
        const double dx = fromX - tipX, dy = fromY - tipY;
        const double len = std::hypot(dx, dy);
        tipX = RoundToInt(tipX + dx / len * back);
        tipY = RoundToInt(tipY + dy / len * back);
    }
    const double a = ZuGeom::Angle2Pi(double(tipX - fromX), double(tipY - fromY));
    ArcPen pen;
    PolBrush brush;
    const ArcPen* penOverride = nullptr;
    const PolBrush* brushOverride = nullptr;
    // With ownColour set, or a colour value above 0xFFFFFF, both overrides stay null. Otherwise
    // pen and brush are passed by address and have to live until the draw call returns.
    if (!ownColour && colour <= 0xFFFFFF) {
        pen.Color = colour;
        pen.Width = float(width);
        brush.Color = colour;
        penOverride = &pen;
        brushOverride = &brush;
    }
    // The size is in pixels; the symbol takes millimetres.
    DrawPntPatAt(gdi, dc, symbol, tipX, tipY, size * 25.4 / dpi, kPi - a, penOverride, brushOverride, dpi, 0,
                 0, 1);
}

// Fills leader_ with the attach point at 0, the bends at 1 to n - 1 and the anchor end at n, then
// draws it as one polyline. Offset 0 of the record is not used as a bend. The corners array is the
// caller's and is enlarged in place when the record has a margin.
void TextPainter::DrawLeader(CDC* dc, POINT corners[4], const TextBoxValue& record, RenderParams* params,
                             const POINT& anchor, int alignment, double scale, double decorationAngle,
                             double decorationScale)
{
    const int n = record.LeaderCount();
    if (!dc || n < 1) return;
    const double k = record.FixedSize() ? 1 : scale;
    // Pixels per millimetre: 96 / 25.4 is about 3.78 at 96 dpi and scale 1. A record of fixed size
    // ignores the scale.
    const double px = dpi_ / 25.4 * k;
    const COLORREF colour = record.LeaderColor();
    int w = RoundToInt(record.LeaderWidth() * px);
    // A 0.1 mm line at 96 dpi is 0.38 pixels and rounds to 0, so it is raised to one pixel.
    if (w < 1) w = 1;
    const int style = (record.LeaderPenStyle() & ~PS_ENDCAP_MASK) | PS_ENDCAP_FLAT | PS_GEOMETRIC;
    const LOGBRUSH lb{BS_SOLID, colour & 0xFFFFFF, 0};
    HPEN pen = ExtCreatePen(DWORD(style), DWORD(w), lb, 0, nullptr);
    HPEN previousPen = dc->SelectObject(pen);

    if (record.Margin() > 0) {
        POINT g[4];
        GrowCorners(corners, record.Margin() / 25.4 * dpi_ * decorationScale, g);
        for (int i = 0; i < 4; ++i) corners[i] = g[i];
    }
    leaderCount_ = n + 1;
    // Taken after the margin is added, so the line starts at the enlarged box.
    leader_[0] = AttachPoint(corners, alignment);

    std::unique_ptr<SavedClip> clip;
    if (clipLeaders_) {
        // The decoration takes its corners from the top-left one on, while the corners array
        // starts at the bottom-left.
        const POINT box[4] = {corners[1], corners[2], corners[3], corners[0]};
        // Region mode is on for this one Draw and off again right after it, as box_ is a member
        // that outlives the call.
        box_.SetRegionMode(1);
        box_.Draw(dc, box, int(std::lround(dpi_)));
        box_.SetRegionMode(0);
        if (HRGN region = box_.TakeRegion()) {
            // The old clip has to be saved before the region is cut out of it; otherwise the cut
            // would be what gets restored.
            clip = std::make_unique<SavedClip>(dc);
            dc->ExtSelectClipRgn(region, RGN_DIFF);
            DeleteObject(region);
        }
    }

    const double t = decorationAngle * kPi / 180;
    const double s = std::sin(t), c = std::cos(t);
    for (int j = 1; j < n; ++j) {
        const double x = record.OffsetX(j), y = record.OffsetY(j);
        const double rx = x * c - y * s, ry = x * s + y * c;
        // Record offsets have y pointing up, hence the minus. With anchor (100, 200), 96 dpi,
        // scale 1 and an angle of 90, the offset (10, 0) turns to (0, 10) and lands on (100, 162).
        leader_[j] = POINT{RoundToInt(anchor.x + rx * px), RoundToInt(anchor.y - ry * px)};
    }
    const POINT& before = leader_[n - 1 >= 0 ? n - 1 : 0];
    POINT& last = leader_[n];
    const double gap = std::trunc(record.LeaderGap() * px);
    // Written as a negation so that a NaN gap also ends the line on the anchor.
    if (!(gap >= 1)) {
        last = anchor;
    } else {
        const double dx = double(anchor.x) - before.x, dy = double(anchor.y) - before.y;
        const double L = std::hypot(dx, dy);
        // Shortens the last segment by the gap: from (0, 0) to an anchor at (100, 0) with gap 30
        // it ends at (70, 0). A segment no longer than the gap collapses onto the point before it,
        // and the point count stays the same.
        last = L > gap ? POINT{TruncToInt(before.x + dx * (L - gap) / L),
                               TruncToInt(before.y + dy * (L - gap) / L)}
                       : before;
    }

    if (record.ArrowKind() != 0 && record.ArrowSize() > 0) {
        const double size = record.ArrowSize() * px;
        const double back = record.LeaderWidth() * px * 1.5;
        const bool atAnchor = record.ArrowAtAnchor() != 0;
        // A reference into leader_, so pulling the tip back also shortens the line drawn later.
        // That is why the arrow comes before the polyline.
        POINT& tip = atAnchor ? last : leader_[0];
        const POINT& from = atAnchor ? leader_[n - 1] : leader_[1];
        const int kind = record.ArrowKind();
        // Built-in arrow kinds win; other codes are looked up as point symbols. Without params, or
        // without a matching symbol, the line is drawn with no head.
        if (ArcArrow::IsValidKind(kind)) {
            ArcArrow arrow(kind, colour & 0xFFFFFF, w);
            arrow.SetGdi(gdi_ && ZuGdi::UseForLines() ? gdi_ : nullptr);
            MovePointToward(from.x, from.y, tip, back);
            arrow.Draw(dc, size, from.x, from.y, tip.x, tip.y, 0, -back);
        } else if (params) {
            // A point symbol of the drawing parameters, vector symbols only.
            PntPat* symbol = params->GetPntPat(kind, true);
            if (symbol && (PntPatGetKind(*symbol) & 3) == 2) {
                MovePointToward(from.x, from.y, tip, back);
                DrawSymbolArrow(dc, gdi_ && ZuGdi::UseForLines() ? gdi_ : nullptr, int(std::lround(dpi_)),
                                symbol, size, back, tip.x, tip.y, from.x, from.y, colour,
                                record.LeaderWidth() * k, 1, arrowOwnColour_);
            }
        }
    }

    if (gdi_ && ZuGdi::UseForLines()) {
        Gdiplus::Pen* gp = gdi_->CreatePen(ColorRefToArgb(colour & 0xFFFFFF), float(w),
                                           (record.LeaderPenStyle() & ~PS_ENDCAP_MASK) | PS_ENDCAP_FLAT);
        // The former pen is put back before gp is deleted, so the graphics object never keeps a
        // deleted pen.
        Gdiplus::Pen* savedPen = gdi_->SetPen(gp);
        gdi_->DrawLines(leader_, n + 1);
        gdi_->SetPen(savedPen);
        ZuGdi::DeleteObject(gp);
    } else {
        dc->Polyline(leader_, n + 1);
    }
    // The caller's clip comes back once the line is drawn. With no clip saved this does nothing.
    clip.reset();
    dc->SelectObject(previousPen);
    DeleteObject(pen);
}
