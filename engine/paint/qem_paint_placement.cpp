// Image and metafile placement: where a data set lies in the view, which
// part of an image placed by rectangle or by corners is visible and at what
// scale, and how an enhanced metafile is played at a placement.
#include <algorithm>
#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/enh_metafile.h"
#include "util/gfx/zu_fit.h"
#include "util/gfx/zu_gdi.h"

namespace {

using ZuMatrices::Rotate;
using ZuMatrices::Scale;
using ZuMatrices::Translate;

// A NaN or overflowed element would spread through the inverse and the GDI calls, so callers test
// the finished matrix once instead of each factor that went into it.
bool Finite(const ZuMatrix& m)
{
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

bool PlaceUsable(const ZuRotRect* place)
{
    // Null is accepted here and reported as unusable. The > 0 tests already reject NaN sizes, but
    // an infinite size passes them and needs isfinite.
    return place && std::isfinite(place->cx) && std::isfinite(place->cy) && place->width > 0 &&
           place->height > 0 && std::isfinite(place->width) && std::isfinite(place->height);
}

// Source rectangles must be finite with a positive size.
bool SourceUsable(const FRect* s)
{
    // The strict comparisons also keep Width() and Height() from being zero where
    // CalcRectPlacement divides by them.
    return s && std::isfinite(s->x0) && std::isfinite(s->y0) && std::isfinite(s->x1) &&
           std::isfinite(s->y1) && s->x1 > s->x0 && s->y1 > s->y0;
}

// The part of the source that the clip rectangle shows through P, widened
// by 2 pixels and cut to the source; its scale measure.
int VisiblePart(const ZuViewTransform& P, const FRect& clip, const FRect& source, FRect& visible,
                double* scale)
{
    // P maps source pixels to device units, so its inverse must be up to date before this call.
    // Under rotation the box encloses the turned clip rectangle and can hold pixels that are not
    // on screen.
    FRect box = DeviceRectInPixels(P, clip);
    box = FRect(box.x0 - 2, box.y0 - 2, box.x1 + 2, box.y1 + 2);
    double v[4];
    // On no overlap neither visible nor scale is written, so callers may read them only after a
    // return of 1.
    if (!IntersectFRect(v, &source, &box)) return 0;
    visible = FRect(v[0], v[1], v[2], v[3]);
    if (scale) *scale = PlacementScale(P, source.x0, source.y0, source.x1, source.y1);
    return 1;
}

}  // namespace

// Expects a0 <= a1 and b0 <= b1. Intervals that merely touch count as overlapping: [0, 10] and
// [10, 20] give lo = hi = 10 and return 1, so a result can have zero length.
int IntersectInterval(double a0, double a1, double b0, double b1, double* lo, double* hi)
{
    if (a0 < b0) {
        if (a1 < b0) return 0;
        *lo = b0;
    } else {
        if (a0 > b1) return 0;
        *lo = a0;
    }
    *hi = std::min(a1, b1);
    return 1;
}

int IntersectFRect(double out[4], const FRect* a, const FRect* b)
{
    if (!a || !b) return 0;
    // The x pair is stored before y is tested, so out may be half written when the result is 0.
    return IntersectInterval(a->x0, a->x1, b->x0, b->x1, &out[0], &out[2]) &&
                   IntersectInterval(a->y0, a->y1, b->y0, b->y1, &out[1], &out[3])
               ? 1
               : 0;
}

ZuMatrix RectPlacementMatrix(const ZuViewTransform& affine, const ZuRotRect& place, double sx, double sy,
                             const _FPOINT& c, double theta)
{
    // Factors apply from left to right. Pixel (0, 0) lands on the place's upper left corner, and
    // -sy turns downward pixel rows into upward map y: with sy = 0.5, row 10 lies 5 map units
    // below the top. The turn by theta about device point c is wrapped in rotScaleInv and
    // rotScale, so it happens in the space before that part of the view is applied.
    return Scale(sx, -sy)
        .Multiply(Translate(place.cx - place.width / 2, place.cy + place.height / 2))
        .Multiply(affine.forward)
        .Multiply(Translate(-c.x, -c.y))
        .Multiply(affine.rotScaleInv)
        .Multiply(Rotate(theta))
        .Multiply(affine.rotScale)
        .Multiply(Translate(c.x, c.y));
}

// Device corners must come in the order lower left, upper left, upper right, lower right, to pair
// with the pixel corners of an X by Y image whose rows run downward. An affine map has six
// coefficients, so four corners that do not form a parallelogram can only be approximated.
int QuadPlacementMatrix(const _FPOINT device[4], double X, double Y, ZuMatrix& out)
{
    FPointVector pixels{_FPOINT(0, Y), _FPOINT(0, 0), _FPOINT(X, 0), _FPOINT(X, Y)};
    FPointVector targets(device, device + 4);
    for (const _FPOINT& d : targets)
        if (!std::isfinite(d.x) || !std::isfinite(d.y)) return 0;
    ZuFitResult fit;
    if (!ZuGeom::FitAffine(pixels, targets, fit, nullptr, 0)) return 0;
    // Points are row vectors: x' = a*x + b*y + c fills column 0 and y' = d*x + e*y + f fills
    // column 1. The identity supplies the third column.
    out.SetIdentity();
    out.m[0][0] = fit.a;
    out.m[1][0] = fit.b;
    out.m[2][0] = fit.c;
    out.m[0][1] = fit.d;
    out.m[1][1] = fit.e;
    out.m[2][1] = fit.f;
    return Finite(out) ? 1 : 0;
}

FRect DeviceRectInPixels(const ZuViewTransform& P, const FRect& device)
{
    _FPOINT corners[4];
    RectToCorners(device, corners);
    // The box starts inside out so that the first corner replaces all four limits.
    FRect box(1e300, 1e300, -1e300, -1e300);
    for (const _FPOINT& d : corners) {
        _FPOINT w;
        P.ToWorld(d, w);
        box.x0 = std::min(box.x0, w.x);
        box.y0 = std::min(box.y0, w.y);
        box.x1 = std::max(box.x1, w.x);
        box.y1 = std::max(box.y1, w.y);
    }
    return box;
}

// Divides the device length of the diagonal by the source width alone, so the result depends on
// the aspect ratio too. A 300 by 400 source shown at one device unit per pixel gives 500 / 300,
// about 1.67.
double PlacementScale(const ZuViewTransform& P, double ax, double ay, double bx, double by)
{
    if (bx == ax) return 0;
    _FPOINT a, b;
    P.ToDevice(_FPOINT(ax, ay), a);
    P.ToDevice(_FPOINT(bx, by), b);
    return std::hypot(b.x - a.x, b.y - a.y) / std::fabs(bx - ax);
}

// Returns 1 with the frame's own rectangle and corners when no conversion applies or the
// conversion fails; 0 means a null argument or a frame without a rectangle.
int QemPaint::GetDataRectInView(CoordInfo* frame, ZuRotRect* rect, _FPOINT corners[4])
{
    if (!frame || !rect || !corners) return 0;
    if (!frame->GetRotRect(*rect)) return 0;
    frame->GetQuad(corners);
    const bool semi = (dispMode_ && dispMode_->GetParams()->SemiCoordConv) || settings_.SemiCoordConv;
    if (!semi || frame->IsPaper()) return 1;
    QemLayer* layer = project_ ? project_->GetCurLayer() : nullptr;
    if (!layer) return 1;
    // Conversion goes to a separate buffer, so a failed attempt leaves the frame's corners intact.
    _FPOINT converted[4];
    int done = 0;
    if (layer->IsDegree()) {
        if (!frame->IsDegree()) done = frame->GetDegQuad(converted);
    } else if (layer->IsLocal()) {
        done = frame->GetUtmQuad(layer->Rec().UtmZone, converted);
    } else if (layer->IsPlaneRect(true)) {
        done = frame->GetZoneQuad(layer->Rec().RectKei, converted);
    }
    if (done) {
        std::copy(converted, converted + 4, corners);
        // The rectangle is rebuilt from the converted corners so that both outputs describe the
        // same area.
        ZuRotRect::FromCorners(corners, *rect);
    }
    return 1;
}

int QemPaint::CalcRectPlacement(const ZuRotRect* place, int screenAngle, double x, const FRect* source,
                                FRect* visible, double* scale, int options)
{
    if (!PlaceUsable(place) || !SourceUsable(source) || !visible || !std::isfinite(x) || !transform_)
        return 0;
    const ZuViewTransform& affine = *transform_->Affine();
    _FPOINT c;
    if (options & 1)
        affine.ToDevice(_FPOINT(place->cx, place->cy), c);
    else
        transform_->Forward(_FPOINT(place->cx, place->cy), c);
    // With screenAngle the view rotation is added to offset the view's own turn, leaving x
    // relative to the screen. For view_.angle 30, angle_ 5 and x 10, theta is 25; without it,
    // theta is -10.
    const double theta = screenAngle ? view_.angle + angle_ - x : -x;
    ZuViewTransform P;
    P.forward = RectPlacementMatrix(affine, *place, place->width / source->Width(),
                                    place->height / source->Height(), c, theta);
    // VisiblePart goes from device back to pixels, so a placement that cannot be inverted is
    // refused here.
    if (!Finite(P.forward) || !P.UpdateInverse()) return 0;
    return VisiblePart(P, clip_, *source, *visible, scale);
}

int QemPaint::CalcQuadPlacement(const _FPOINT corners[4], const FRect* source, FRect* visible, double* scale,
                                int options)
{
    if (!corners || !SourceUsable(source) || !visible || !transform_) return 0;
    _FPOINT device[4];
    // No angle is needed, since the transformed corners already carry any rotation. Non-finite
    // results are caught in QuadPlacementMatrix.
    for (int i = 0; i < 4; ++i) {
        if (options & 1)
            transform_->Affine()->ToDevice(corners[i], device[i]);
        else
            transform_->Forward(corners[i], device[i]);
    }
    ZuViewTransform P;
    if (!QuadPlacementMatrix(device, source->x1, source->y1, P.forward) || !P.UpdateInverse()) return 0;
    return VisiblePart(P, clip_, *source, *visible, scale);
}

void QemPaint::DrawMetafile(EnhMetaFileObj* metafile, const ZuRotRect* place, int screenAngle, double x,
                            uint32_t options)
{
    if (!metafile || !PlaceUsable(place) || !std::isfinite(x) || !transform_ || !dc_) return;
    const ZuViewTransform& affine = *transform_->Affine();
    _FPOINT c;
    transform_->Forward(_FPOINT(place->cx, place->cy), c);
    const double viewRotation = view_.angle + angle_;
    const double theta = screenAngle ? viewRotation - x : -x;

    // Visible at all: the clip rectangle taken back to the map.
    ZuViewTransform V;
    V.forward =
        affine.forward.Multiply(Translate(-c.x, -c.y)).Multiply(Rotate(theta)).Multiply(Translate(c.x, c.y));
    if (!Finite(V.forward) || !V.UpdateInverse()) return;
    const FRect mapBox = DeviceRectInPixels(V, clip_);
    FRect bounds;
    place->GetBounds(bounds);
    double overlap[4];
    // This compares enclosing boxes, so it may let through a metafile that lies just outside a
    // rotated view; that costs time but draws nothing wrong.
    if (!IntersectFRect(overlap, &mapBox, &bounds)) return;

    // The target in unrotated device units, placed in proportion to the view.
    const double vx0 = view_.cx - view_.width / 2, vx1 = view_.cx + view_.width / 2;
    const double vy0 = view_.cy - view_.height / 2, vy1 = view_.cy + view_.height / 2;
    if (vx1 == vx0 || vy1 == vy0) return;
    // Edges become fractions of the view, and y is flipped below. For a view spanning 0 to 100
    // both ways and a 10 by 10 place centred at (25, 25), u and q run from 0.2 to 0.3; on a 1000
    // by 800 device at the origin, T spans x 200 to 300 and y 560 to 640.
    const double u0 = (place->cx - place->width / 2 - vx0) / (vx1 - vx0);
    const double u1 = (place->cx + place->width / 2 - vx0) / (vx1 - vx0);
    const double q0 = (place->cy - place->height / 2 - vy0) / (vy1 - vy0);
    const double q1 = (place->cy + place->height / 2 - vy0) / (vy1 - vy0);
    const FRect& d = device_;
    const FRect T(d.x0 + d.Width() * u0, d.y0 + d.Height() * (1 - q1), d.x0 + d.Width() * u1,
                  d.y0 + d.Height() * (1 - q0));
    RECT R;
    FRectToRect(T, R);
    const _FPOINT e = d.CenterPoint();
    ZuViewTransform M;
    // T ignores rotation, so M first turns it with the view about the device centre, then by theta
    // about the place's own centre. With screenAngle the two angles sum to -x, whatever the view
    // rotation.
    M.forward = Translate(-e.x, -e.y)
                    .Multiply(Rotate(-viewRotation))
                    .Multiply(Translate(e.x, e.y))
                    .Multiply(Translate(-c.x, -c.y))
                    .Multiply(Rotate(theta))
                    .Multiply(Translate(c.x, c.y));
    if (!Finite(M.forward) || !std::isfinite(T.x0) || !std::isfinite(T.y0) || !std::isfinite(T.x1) ||
        !std::isfinite(T.y1))
        return;
    const auto& m = M.forward.m;

    // Bit 1 asks for GDI+, and bit 4 uses it even when UseForImages() says no. If the picture
    // cannot be created or drawn, control falls through to plain GDI below.
    if ((options & 1) && gdi_ && ((options & 4) || ZuGdi::UseForImages())) {
        if (Gdiplus::Metafile* picture = gdi_->CreateMetafile(metafile)) {
            if (options & 2) {
                if (PolBrush* style = GetPolBrush(200)) {
                    _FPOINT tc[4];
                    RectToCorners(T, tc);
                    POINT pts[4], origin[4];
                    // The background is filled before SetTransform, so its corners are taken
                    // through M by hand.
                    for (int i = 0; i < 4; ++i) pts[i] = M.ToDevicePoint(tc[i].x, tc[i].y);
                    _FPOINT dc4[4];
                    RectToCorners(d, dc4);
                    for (int i = 0; i < 4; ++i) origin[i] = POINT{RoundToInt(dc4[i].x), RoundToInt(dc4[i].y)};
                    if (Gdiplus::Brush* brush =
                            gdi_->CreateBrushFromStyle(*style, 0, origin, 4, nullptr, 0)) {
                        gdi_->FillPolygonWith(brush, pts, 4);
                        ZuGdi::DeleteBrush(brush);
                    }
                }
            }
            gdi_->SetTransform(float(m[0][0]), float(m[0][1]), float(m[1][0]), float(m[1][1]), float(m[2][0]),
                               float(m[2][1]));
            const int drawn = gdi_->DrawImageRect(picture, float(T.x0), float(T.y0), float(T.x1 - T.x0),
                                                  float(T.y1 - T.y0));
            delete picture;
            // The transform is reset even when drawing failed, so that later GDI+ output is not
            // rotated.
            gdi_->ResetTransform();
            if (drawn) return;
        }
    }

    const int saved = dc_->SaveDC();
    // SetWorldTransform fails unless the device context is in advanced graphics mode, so this
    // comes first.
    dc_->SetGraphicsMode(GM_ADVANCED);
    XFORM xf;
    xf.eM11 = float(m[0][0]);
    xf.eM12 = float(m[0][1]);
    xf.eM21 = float(m[1][0]);
    xf.eM22 = float(m[1][1]);
    xf.eDx = float(m[2][0]);
    xf.eDy = float(m[2][1]);
    dc_->SetWorldTransform(xf);
    // Set after the world transform, so the clip rectangle turns with the metafile. It is one unit
    // larger on each side than R.
    dc_->IntersectClipRect(R.left - 1, R.top - 1, R.right + 1, R.bottom + 1);
    if (options & 2) {
        if (HBRUSH brush = SelectBrush(200, 0)) {
            dc_->SelectStockObject(NULL_PEN);
            dc_->Rectangle(R.left, R.top, R.right, R.bottom);
            // A brush must not be deleted while selected, so a stock brush takes its place first.
            dc_->SelectStockObject(NULL_BRUSH);
            DeleteObject(brush);
        }
    }
    PlayEnhMetaFile(dc_, metafile, &R);
    dc_->SelectClipRgn(nullptr);
    // Brings back the caller's transform, graphics mode, clip region, pen and brush.
    dc_->RestoreDC(saved);
}
