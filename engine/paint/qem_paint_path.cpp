/*
 * Gathers line pieces in a fixed buffer of device points and strokes them together. The buffer
 * holds either one connected run, with a part count of 0, or separate two-point parts. PathLineTo
 * and PathAddSegment clip in map units and build runs, while the device segment methods clip in
 * pixels and build parts. Nothing reaches the output until StrokePath runs, so it must follow the
 * last piece.
 */
#include <cmath>
#include <utility>

#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

// Keeps the pointers as given. With useGdiPlus set but no gdi, StrokePath falls back to the device
// context.
void QemPaint::SetOutput(CDC* dc, ZuGdi* gdi, int useGdiPlus)
{
    dc_ = dc;
    gdi_ = gdi;
    useGdiPlus_ = useGdiPlus;
}

// Measures one pixel in map units by mapping two neighbouring device points back, so it has to run
// again when the device box or transform changes.
void QemPaint::UpdatePixelStep()
{
    const _FPOINT c = device_.CenterPoint();
    _FPOINT a, b;
    transform_->Inverse(c, a);
    transform_->Inverse(_FPOINT(c.x + 1, c.y + 1), b);
    pixelStep_ = pixelStepX_ = std::fabs(b.x - a.x);
    pixelStepY_ = std::fabs(b.y - a.y);
    // Printing keeps finer detail across: a step of 25 becomes 6.25, while pixelStep_ stays 25.
    if (printMode_) pixelStepX_ /= 4;
}

// A null stroker turns the pattern off. The settings are read when the path is stroked, so a
// pending path would take on the new ones.
void QemPaint::SetPatternStroke(PatternStroker* stroker, const void* pen, double pitch, double size,
                                int flags)
{
    patternStroker_ = stroker;
    patternPen_ = pen;
    patternPitch_ = pitch;
    patternSize_ = size;
    patternFlags_ = flags;
    patternStroke_ = stroker ? 1 : 0;
}

// Bits 1 and 2 mean left and right, 4 and 8 beyond y0 and y1. Points on an edge count as inside.
// For a box of 0 to 10, (12, -1) gives 6.
int QemPaint::OutCode(const FRect& r, double x, double y)
{
    int code = 0;
    if (x < r.x0)
        code |= 1;
    else if (x > r.x1)
        code |= 2;
    if (y < r.y0)
        code |= 4;
    else if (y > r.y1)
        code |= 8;
    return code;
}

// Cohen-Sutherland clipping that keeps the direction; on false a and b are unchanged. In a box of
// 0 to 10, (-5, 5) to (15, 5) first moves its left end to x = 0, swaps roles, moves the other to x
// = 10, and the odd swap count puts the ends back in order.
bool QemPaint::ClipSegment(const FRect& r, _FPOINT& a, _FPOINT& b)
{
    if (a.x == b.x && a.y == b.y) return false;
    int ca = OutCode(r, a.x, a.y);
    int cb = OutCode(r, b.x, b.y);
    if ((ca | cb) == 0) return true;
    if (ca & cb) return false;
    // p moves, q stays; swaps counts the exchanges of their roles.
    _FPOINT p = a, q = b;
    int cp = ca, cq = cb;
    int swaps = 0;
    if (cp == 0) std::swap(p, q), std::swap(cp, cq), ++swaps;
    bool done = false;
    for (int round = 0; round < 4 && !done; ++round) {
        if (cp & 1) {
            // y goes first because it needs the old p.x. The divisor is not zero: q is not on the
            // same outer side as p.
            p.y += (q.y - p.y) * (r.x0 - p.x) / (q.x - p.x);
            p.x = r.x0;
        } else if (cp & 2) {
            p.y += (q.y - p.y) * (r.x1 - p.x) / (q.x - p.x);
            p.x = r.x1;
        } else if (cp & 4) {
            p.x += (q.x - p.x) * (r.y0 - p.y) / (q.y - p.y);
            p.y = r.y0;
        } else {
            p.x += (q.x - p.x) * (r.y1 - p.y) / (q.y - p.y);
            p.y = r.y1;
        }
        cp = OutCode(r, p.x, p.y);
        if ((cp | cq) == 0) {
            done = true;
        } else if (cp & cq) {
            return false;
        } else if (cp == 0) {
            std::swap(p, q), std::swap(cp, cq), ++swaps;
        }
    }
    if (!done) return false;
    // A segment that just touches a corner shrinks to a point and is dropped.
    if (p.x == q.x && p.y == q.y) return false;
    // Odd swaps: the moving end is the caller's second end.
    if (swaps & 1)
        a = q, b = p;
    else
        a = p, b = q;
    return true;
}

// Empties the path to the capture list or the output. Returns 1 if a batch or a path of two or
// more points was pending, but 0 when capturing.
int QemPaint::StrokePath()
{
    if (captureRuns_) {
        // Runs are kept as they would have been drawn.
        if (pathPointCount_ >= 2 && pathPartCount_ == 0) captureRuns_->AddRun(pathPoints_, pathPointCount_);
        pathPointCount_ = 0;
        pathPartCount_ = 0;
        ResetPathCursor();
        return 0;
    }
    // The batch was pending before anything the path holds now.
    int drawn = FlushArcBatch();
    if (pathPointCount_ >= 2) {
        if (patternStroke_ && patternStroker_) {
            ZuGdi* gdi = useGdiPlus_ ? gdi_ : nullptr;
            if (pathPartCount_ == 0) {
                double phase = 0;
                patternStroker_->DrawAlong(gdi, dc_, patternPen_, pathPoints_, pathPointCount_, patternPitch_,
                                           patternSize_, logPixels_, phase, patternFlags_);
            } else {
                int at = 0;
                for (int i = 0; i < pathPartCount_; ++i) {
                    // The phase starts anew for each part.
                    double phase = 0;
                    patternStroker_->DrawAlong(gdi, dc_, patternPen_, pathPoints_ + at, pathPartSizes_[i],
                                               patternPitch_, patternSize_, logPixels_, phase, patternFlags_);
                    at += pathPartSizes_[i];
                }
            }
        } else if (useGdiPlus_ && gdi_) {
            if (pathPartCount_ == 0)
                gdi_->DrawLines(pathPoints_, pathPointCount_);
            else
                gdi_->DrawPolyLines(pathPoints_, pathPartSizes_, pathPartCount_);
        } else if (dc_) {
            if (pathPartCount_ == 0) {
                dc_->Polyline(pathPoints_, pathPointCount_);
            } else {
                DWORD counts[kPathParts];
                for (int i = 0; i < pathPartCount_; ++i) counts[i] = DWORD(pathPartSizes_[i]);
                dc_->PolyPolyline(pathPoints_, counts, pathPartCount_);
            }
        }
        drawn = 1;
    }
    pathPointCount_ = 0;
    pathPartCount_ = 0;
    ResetPathCursor();
    return drawn;
}

int QemPaint::FlushArcBatch()
{
    if (batchSizes_.empty()) return 0;
    if (dc_) {
        // The sizes must add up to the number of points, as both branches step through them.
        if (batchSolid_) {
            dc_->PolyPolyline(batchPoints_.data(), batchSizes_.data(), static_cast<int>(batchSizes_.size()));
        } else {
            const POINT* p = batchPoints_.data();
            for (DWORD n : batchSizes_) {
                dc_->Polyline(p, static_cast<int>(n));
                p += n;
            }
        }
    }
    batchPoints_.clear();
    batchSizes_.clear();
    return 1;
}

// Expects no unstroked run in the buffer, since the part sizes would not cover its points.
void QemPaint::PathAddDeviceSegment(int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2) return;
    if (pathPartCount_ >= kPathParts || pathPointCount_ >= kPathPoints - 2) StrokePath();
    pathPartSizes_[pathPartCount_++] = 2;
    pathPoints_[pathPointCount_++] = POINT{x1, y1};
    pathPoints_[pathPointCount_++] = POINT{x2, y2};
}

// Returns 1 for a visible segment even if rounding makes its ends equal and nothing is added. When
// given, out needs room for two points.
int QemPaint::PathAddClippedDeviceSegment(const _FPOINT& a, const _FPOINT& b, _LPOINT* out)
{
    _FPOINT p = a, q = b;
    if (!ClipSegment(clip_, p, q)) return 0;
    const int x1 = RoundToInt(p.x), y1 = RoundToInt(p.y), x2 = RoundToInt(q.x), y2 = RoundToInt(q.y);
    PathAddDeviceSegment(x1, y1, x2, y2);
    if (out) {
        out[0].SetRounded(p);
        out[1].SetRounded(q);
    }
    return 1;
}

void QemPaint::PathStartRun(double x, double y)
{
    StrokePath();
    MapToDevice(_FPOINT(x, y), pathPoints_[0]);
    pathPointCount_ = 1;
}

void QemPaint::PathAppendPoint(double x, double y)
{
    POINT d;
    MapToDevice(_FPOINT(x, y), d);
    if (pathPointCount_ > 0) {
        const POINT& last = pathPoints_[pathPointCount_ - 1];
        // Compared after mapping to whole pixels, so short steps within a pixel add no point.
        if (last.x == d.x && last.y == d.y) return;
    }
    pathPoints_[pathPointCount_++] = d;
    if (pathPointCount_ >= kPathPoints) {
        // Stroked and restarted at the same point: the line goes on unbroken.
        StrokePath();
        pathPoints_[0] = d;
        pathPointCount_ = 1;
    }
}

int QemPaint::PathAddSegment(double x1, double y1, double x2, double y2)
{
    _FPOINT a(x1, y1), b(x2, y2);
    if (!ClipSegment(mapClip_, a, b)) return 0;
    // An exact comparison suffices: an unclipped joint passes the same values on. A line that
    // re-enters the clip starts a new run.
    if (pathPointCount_ == 0 || a.x != pathCursor_.x || a.y != pathCursor_.y) PathStartRun(a.x, a.y);
    PathAppendPoint(b.x, b.y);
    pathCursor_ = b;
    return 1;
}

int QemPaint::PathLineTo(const _FPOINT& p)
{
    const _FPOINT from = pathCurrentPoint_;
    // Moves on even when the segment is clipped away, unlike pathCursor_, which holds the last
    // visible end.
    pathCurrentPoint_ = p;
    return PathAddSegment(from.x, from.y, p.x, p.y);
}

int QemPaint::PathLineToStep(const _FPOINT& p)
{
    // A skipped point leaves the current point in place, so small steps add up: with a step of 1,
    // 0.4 and 0.8 are skipped and 1.2 is drawn.
    if (std::fabs(p.x - pathCurrentPoint_.x) < pixelStepX_ &&
        std::fabs(p.y - pathCurrentPoint_.y) < pixelStepY_)
        return 0;
    return PathLineTo(p);
}
