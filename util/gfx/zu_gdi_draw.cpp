// Drawing operations of the drawing object: primitives, paths, clipping,
// world transforms and sideways-shifted polylines.

#include <cmath>
#include <vector>

#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_offset.h"

using namespace Gdiplus;

// The forms without a pen or brush argument pass pen_ or brush_ to the With versions, which hold
// the null checks and return 0 when none is set.
int ZuGdi::DrawLine(int x1, int y1, int x2, int y2) { return DrawLineWith(pen_, x1, y1, x2, y2); }
int ZuGdi::DrawLines(const POINT* pts, int count) { return DrawLinesWith(pen_, pts, count); }

// The points of all parts lie end to end in pts, and counts[i] says how many belong to part i.
// With counts {3, 2} the first call draws points 0 to 2 and the second points 3 to 4.
int ZuGdi::DrawPolyLines(const POINT* pts, const int* counts, int parts)
{
    if (!graphics_ || !pen_ || !pts || !counts) return 0;
    int at = 0;
    for (int i = 0; i < parts; ++i) {
        graphics_->DrawLines(pen_, pts + at, counts[i]);
        at += counts[i];
    }
    return 1;
}

int ZuGdi::DrawRectangle(const Rect& r) { return DrawRectangleWith(pen_, r); }
int ZuGdi::DrawEllipse(const Rect& r) { return DrawEllipseWith(pen_, r); }
int ZuGdi::FillPolygon(const POINT* pts, int count) { return FillPolygonWith(brush_, pts, count); }
int ZuGdi::FillRectangle(const Rect& r) { return FillRectangleWith(brush_, r); }
int ZuGdi::FillEllipse(const Rect& r) { return FillEllipseWith(brush_, r); }

int ZuGdi::DrawLineWith(const Pen* pen, int x1, int y1, int x2, int y2)
{
    if (!graphics_ || !pen) return 0;
    return Keep(graphics_->DrawLine(pen, x1, y1, x2, y2));
}

int ZuGdi::DrawLinesWith(const Pen* pen, const POINT* pts, int count)
{
    if (!graphics_ || !pen || !pts) return 0;
    if (count == 2) return Keep(graphics_->DrawLine(pen, pts[0].x, pts[0].y, pts[1].x, pts[1].y));
    return Keep(graphics_->DrawLines(pen, pts, count));
}

int ZuGdi::DrawRectangleWith(const Pen* pen, const Rect& r)
{
    if (!graphics_ || !pen) return 0;
    return Keep(graphics_->DrawRectangle(pen, r));
}

int ZuGdi::DrawEllipseWith(const Pen* pen, const Rect& r)
{
    if (!graphics_ || !pen) return 0;
    return Keep(graphics_->DrawEllipse(pen, r));
}

int ZuGdi::DrawArcWith(const Pen* pen, const Rect& r, float start, float sweep)
{
    if (!graphics_ || !pen) return 0;
    return Keep(graphics_->DrawArc(pen, r, start, sweep));
}

int ZuGdi::DrawPieWith(const Pen* pen, const Rect& r, float start, float sweep)
{
    if (!graphics_ || !pen) return 0;
    return Keep(graphics_->DrawPie(pen, r, start, sweep));
}

int ZuGdi::FillPolygonWith(const Brush* brush, const POINT* pts, int count)
{
    // Alternate mode leaves areas covered an even number of times empty, so the middle of a
    // five-pointed star drawn in one stroke stays unfilled.
    return FillPolygonWithMode(brush, pts, count, FillModeAlternate);
}

int ZuGdi::FillPolygonWithMode(const Brush* brush, const POINT* pts, int count, int fillMode)
{
    if (!graphics_ || !brush || !pts) return 0;
    return Keep(graphics_->FillPolygon(brush, pts, count, FillMode(fillMode)));
}

int ZuGdi::FillRectangleWith(const Brush* brush, const Rect& r)
{
    if (!graphics_ || !brush) return 0;
    return Keep(graphics_->FillRectangle(brush, r));
}

int ZuGdi::FillEllipseWith(const Brush* brush, const Rect& r)
{
    if (!graphics_ || !brush) return 0;
    return Keep(graphics_->FillEllipse(brush, r));
}

int ZuGdi::FillPieWith(const Brush* brush, const Rect& r, float start, float sweep)
{
    if (!graphics_ || !brush) return 0;
    return Keep(graphics_->FillPie(brush, r, start, sweep));
}

int ZuGdi::DrawString(const Font* font, const Brush* brush, float x, float y, const QString& text)
{
    if (!graphics_ || !font || !brush || text.isEmpty()) return 0;
    // The text ends at its first NUL, as a C string would.
    const qsizetype nul = text.indexOf(QChar(0));
    const QString t = nul < 0 ? text : text.left(nul);
    // A text that starts with NUL becomes empty only through the cut, so the first check does not
    // catch it.
    if (t.isEmpty()) return 0;
    return Keep(graphics_->DrawString(t, font, PointF{x, y}, brush));
}

int ZuGdi::DrawImageRect(Image* image, float x, float y, float width, float height)
{
    // The negated test refuses a NaN width or height too, along with zero and negative sizes.
    if (!graphics_ || !image || !(width > 0 && height > 0)) return 0;
    return Keep(graphics_->DrawImage(image, RectF{x, y, width, height}));
}

// ---------------------------------------------------------------- paths

GraphicsPath* ZuGdi::CreatePath(int fillMode) { return new GraphicsPath(FillMode(fillMode)); }
// Takes back a path made by CreatePath, which the caller owns until this call; null is harmless.
// Building a path needs no graphics_, so AddPathLines, AddPathArc and ClosePathFigure check only
// the path pointer.
void ZuGdi::DeletePath(GraphicsPath* path) { delete path; }

int ZuGdi::AddPathLines(GraphicsPath* path, const POINT* pts, int count)
{
    if (!path) return 0;
    return Keep(path->AddLines(pts, count));
}

int ZuGdi::AddPathArc(GraphicsPath* path, const Rect& r, float start, float sweep)
{
    if (!path) return 0;
    return Keep(path->AddArc(r, start, sweep));
}

int ZuGdi::ClosePathFigure(GraphicsPath* path)
{
    if (!path) return 0;
    return Keep(path->CloseFigure());
}

int ZuGdi::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (!graphics_ || !brush || !path) return 0;
    return Keep(graphics_->FillPath(brush, path));
}

int ZuGdi::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (!graphics_ || !pen || !path) return 0;
    return Keep(graphics_->DrawPath(pen, path));
}

// ---------------------------------------------------------------- clipping and transforms

int ZuGdi::SetClipRegion(HRGN region, int combineMode)
{
    if (!graphics_ || !region) return 0;
    return Keep(graphics_->SetClip(region, CombineMode(combineMode)));
}

int ZuGdi::SetClipPolygon(const POINT* pts, int count, int combineMode)
{
    // Fewer than three points enclose no area, so the current clip is left as it was.
    if (!graphics_ || !pts || count < 3) return 0;
    GraphicsPath path(FillModeAlternate);
    path.AddPolygon(pts, count);
    Region region(&path);
    return Keep(graphics_->SetClip(&region, CombineMode(combineMode)));
}

int ZuGdi::SetClipRect(const Rect& r, int combineMode)
{
    if (!graphics_) return 0;
    return Keep(graphics_->SetClip(r, CombineMode(combineMode)));
}

int ZuGdi::ResetClip()
{
    if (!graphics_) return 0;
    return Keep(graphics_->ResetClip());
}

int ZuGdi::RotateAt(float angle, float x, float y, int order)
{
    if (!graphics_) return 0;
    // The matrix starts as the identity and replaces the world transform, so two calls with 30
    // degrees leave a turn of 30, not 60. From the identity, either order gives the same matrix.
    Matrix m;
    m.RotateAt(angle, PointF{x, y}, MatrixOrder(order));
    return Keep(graphics_->SetTransform(&m));
}

int ZuGdi::SetTransform(float m11, float m12, float m21, float m22, float dx, float dy)
{
    if (!graphics_) return 0;
    // A point maps to x * m11 + y * m21 + dx and x * m12 + y * m22 + dy. The matrix replaces the
    // current transform and is not multiplied into it.
    const Matrix m(m11, m12, m21, m22, dx, dy);
    return Keep(graphics_->SetTransform(&m));
}

int ZuGdi::ResetTransform()
{
    if (!graphics_) return 0;
    return Keep(graphics_->ResetTransform());
}

// ---------------------------------------------------------------- offset polylines

namespace {

double SignedAreaOf(const POINT* pts, int count)
{
    PointArray v;
    v.SetSize(count);
    for (int i = 0; i < count; ++i) v[i] = pts[i];
    return ZuDib::SignedArea(v);
}

}  // namespace

// Offsets one side and draws it when the offset keeps the line's shape;
// `drawn` tells whether it was drawn.
int ZuGdi::OffsetSide(const Pen* pen, const POINT* pts, int count, double offset, bool& drawn)
{
    // Cleared first, so each early return below tells the caller to draw the original line. pts
    // and count are not checked here: the callers guarantee a pen, a graphics_ and at least two
    // points.
    drawn = false;
    const bool closed = pts[0].x == pts[count - 1].x && pts[0].y == pts[count - 1].y;
    PointArray out;
    const int n = OffsetPolylineInt(pts, count, offset, offset, out, kOffsetNoLoopCut);
    if (n <= 0 || out.GetSize() < 2) return 0;
    if (closed) {
        // A ring shifted inwards past its own size turns inside out.
        if (out.GetSize() <= 3) return 0;
        // The product is positive only when both rings run the same way: areas 200 and -24 give a
        // negative value and the offset is dropped. A collapsed ring of area 0 fails as well.
        if (!(SignedAreaOf(pts, count) * SignedAreaOf(out.GetData(), out.GetSize()) > 0)) return 0;
    }
    // Set before the drawing call: it says that the offset was usable, so a failing DrawLines does
    // not make the caller fall back to the original line.
    drawn = true;
    return Keep(graphics_->DrawLines(pen, out.GetData(), out.GetSize()));
}

// A positive d shifts to the side that DrawParallelLines selects with bit value 2, as both pass
// -d. When d is 0 or the offset is unusable, the line is drawn where it is.
int ZuGdi::DrawOffsetLines(const Pen* pen, const POINT* pts, int count, double d)
{
    if (!graphics_ || !pen || !pts || count < 2) return 0;
    if (d != 0) {
        bool drawn = false;
        const int r = OffsetSide(pen, pts, count, -d, drawn);
        if (drawn) return r;
    }
    return Keep(graphics_->DrawLines(pen, pts, count));
}

// Bit value 1 in sides asks for the line at +|d|, value 2 for the one at -|d|, and 3 for both.
// With neither bit set and a non-zero d nothing is drawn and the result is 1; otherwise it is the
// result of the last line drawn.
int ZuGdi::DrawParallelLines(const Pen* pen, const POINT* pts, int count, double d, int sides)
{
    if (!graphics_ || !pen || !pts || count < 2) return 0;
    d = std::fabs(d);
    if (d > 0) {
        int result = 1;
        for (int side = 0; side < 2; ++side) {
            if (!(sides & (1 << side))) continue;
            bool drawn = false;
            result = OffsetSide(pen, pts, count, side == 0 ? d : -d, drawn);
            // One unusable side ends the loop with the unshifted line in its place. If side 0 was
            // already drawn, it stays on the device beside it.
            if (!drawn) return Keep(graphics_->DrawLines(pen, pts, count));
        }
        return result;
    }
    return Keep(graphics_->DrawLines(pen, pts, count));
}
