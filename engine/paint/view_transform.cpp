/*
 * Maps longitude and latitude, or plain map units, to device coordinates and back, by an affine
 * fit of a turned view rectangle or by a Mercator projection followed by a matrix.
 * ViewTransform::Setup fills both parts, and a flag then decides which one Forward and Inverse
 * call, so a setup must come before points are mapped. WebMercatorTransform projects first and
 * then applies its matrix; ToWorld undoes the two steps in reverse. The row resampling uses the
 * same projection to move bitmap rows between the two spacings.
 */
#include "engine/paint/view_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_profile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using ZuMatrices::Rotate;
using ZuMatrices::Scale;
using ZuMatrices::Translate;

}  // namespace

double ClampWebMercatorLatitude(double latitude)
{
    return std::clamp(latitude, -kWebMercatorMaxLatitude, kWebMercatorMaxLatitude);
}

double MercatorY(double latitude)
{
    return std::log(std::tan(kPi * ClampWebMercatorLatitude(latitude) / 180 / 2 + kPi / 4));
}

double InverseMercatorY(double t)
{
    double phi = 0;
    for (int i = 0; i < 100; ++i) {
        // u is the argument of the tangent in MercatorY, and d the slope of MercatorY per degree:
        // at phi = 0 the squared cosine is 0.5 and the tangent 1, so d is pi / 180.
        const double u = ClampWebMercatorLatitude(phi) / 180 * kPi / 2 + kPi / 4;
        const double c = std::cos(u);
        const double d = 0.5 / (c * c) / std::tan(u) * kPi / 180;
        if (std::fabs(d) < 1e-12) break;
        // The clamp keeps the iteration where the slope is finite: for t = 3 the first step from 0
        // would reach about 172 degrees and is cut to 85.05. A t beyond the limit also ends there.
        const double next = ClampWebMercatorLatitude(phi - (MercatorY(phi) - t) / d);
        if (std::fabs(next - phi) < 1e-14) {
            phi = next;
            break;
        }
        phi = next;
    }
    return phi;
}

// ---- WebMercatorTransform ----

void WebMercatorTransform::SetScale(double a, double b)
{
    sx = a;
    // MercatorY(90) is the clamped maximum, about pi, so a latitude at or beyond the northern
    // limit projects to b, as longitude 180 projects to a.
    sy = b / MercatorY(90);
}

_FPOINT WebMercatorTransform::Forward(const _FPOINT& p) const
{
    return _FPOINT(p.x / 180 * sx, MercatorY(p.y) * sy, p.z);
}

_FPOINT WebMercatorTransform::Inverse(const _FPOINT& p) const
{
    return _FPOINT(p.x / sx * 180, InverseMercatorY(p.y / sy), p.z);
}

// Two corners are enough because x depends on longitude alone and y on latitude alone, so the
// rectangle's edges stay parallel to the axes.
FRect WebMercatorTransform::ProjectRect(const FRect& r) const
{
    const _FPOINT a = Forward(_FPOINT(r.x0, r.y0));
    const _FPOINT b = Forward(_FPOINT(r.x1, r.y1));
    return FRect(a.x, a.y, b.x, b.y);
}

bool WebMercatorTransform::Setup(const ZuRotRect& view, const FRect& device, double a, int flip)
{
    FRect bounds;
    view.GetBounds(bounds);
    projectedBounds = ProjectRect(bounds);
    deviceRect = device;
    kx = device.Width() / projectedBounds.Width();
    ky = device.Height() / projectedBounds.Height();
    tx = device.x0 - projectedBounds.x0 * kx;
    // A flip puts the lower projected edge at the device's y1: with a device from 0 to 600, y0
    // lands on 600 and y1 on 0.
    if (flip) {
        ky = -ky;
        ty = device.y1 - projectedBounds.y0 * ky;
    } else {
        ty = device.y0 - projectedBounds.y0 * ky;
    }
    angle = a;
    const double cx = device.CenterX();
    const double cy = device.CenterY();
    // The steps apply from the top down: tx and ty are computed for coordinates already scaled,
    // and the turn needs the device centre moved to the origin first and back afterwards.
    forward = Scale(kx, ky)
                  .Multiply(Translate(tx, ty))
                  .Multiply(Translate(-cx, -cy))
                  .Multiply(Rotate(-a))
                  .Multiply(Translate(cx, cy));
    // Rounding leaves tiny cross terms on an unturned view; they would make
    // an axis-parallel mapping look rotated.
    if (std::fabs(forward.m[0][1]) < 1e-15) forward.m[0][1] = 0;
    if (std::fabs(forward.m[1][0]) < 1e-15) forward.m[1][0] = 0;
    inverse = forward;
    return inverse.Invert() != 0;
}

void WebMercatorTransform::ToDevice(const _FPOINT& p, _FPOINT& out) const
{
    const _FPOINT q = Forward(p);
    forward.Map(q.x, q.y, out.x, out.y);
    out.z = p.z;
}

void WebMercatorTransform::ToWorld(const _FPOINT& p, _FPOINT& out) const
{
    _FPOINT q(0, 0, p.z);
    inverse.Map(p.x, p.y, q.x, q.y);
    out = Inverse(q);
}

ZuDibPtr WebMercatorTransform::RowsToMercator(const BITMAPINFOHEADER* dib, double a, double b) const
{
    return ResampleRows(dib, a, b, true);
}

ZuDibPtr WebMercatorTransform::RowsFromMercator(const BITMAPINFOHEADER* dib, double a, double b) const
{
    return ResampleRows(dib, a, b, false);
}

ZuDibPtr WebMercatorTransform::ResampleRows(const BITMAPINFOHEADER* dib, double a, double b,
                                            bool toMercator) const
{
    if (!dib || !ZuDib::IsValidHeader(dib)) return nullptr;
    const int h = dib->biHeight;
    const int64_t stride = ZuDib::RowBytes(dib);
    const int64_t head = 40 + 4 * int64_t(dib->biClrUsed);
    void* block = std::malloc(size_t(40 + 1024 + stride * h));
    if (!block) return nullptr;
    ZuDibPtr out(static_cast<BITMAPINFOHEADER*>(block));
    std::memcpy(block, dib, size_t(head));

    const double ya = Forward(_FPOINT(0, a)).y;
    const double yb = Forward(_FPOINT(0, b)).y;
    // -1 marks a result row that no source row reached (row 0 is a real
    // source, so it cannot double as the empty mark).
    std::vector<int> source(size_t(h), -1);
    for (int j = 0; j < h; ++j) {
        const double latitude = j * (b - a) / h + a;
        int m = j;
        // Both ends beyond the clamp project to one y: keep the rows as they are.
        if (yb != ya) {
            // Adding 0.5 and cutting to int rounds to the nearest row; clamping as a double first
            // keeps the cast in range. With 8 rows over 0 to 80, row 4 (latitude 40) gives 0.763 /
            // 2.436 * 8 + 0.5, about 3.01, so row 3.
            const double f = (Forward(_FPOINT(0, latitude)).y - ya) / (yb - ya) * h + 0.5;
            m = std::clamp(int(std::clamp(f, 0.0, double(h - 1))), 0, h - 1);
        }
        // Towards Mercator, source rows are pushed to their targets, so a later j overwrites an
        // earlier one and gaps can remain; the way back looks up a source for each result row.
        if (toMercator)
            source[size_t(m)] = j;
        else
            source[size_t(j)] = m;
    }
    const uint8_t* from = ZuDib::Bits(dib);
    uint8_t* to = ZuDib::Bits(out.get());
    for (int i = 0; i < h; ++i) {
        int s = source[size_t(i)];
        for (int k = i - 1; s < 0 && k >= 0; --k) s = source[size_t(k)];
        if (s < 0) s = i;  // nothing filled below: the row keeps its own
        std::memcpy(to + stride * i, from + stride * s, size_t(stride));
    }
    return out;
}

// ---- ViewTransform ----

ViewTransform::ViewTransform()
    : affine_(std::make_unique<ZuViewTransform>()), mercator_(std::make_unique<WebMercatorTransform>())
{
}

ViewTransform::~ViewTransform() = default;

void ViewTransform::CopyFrom(const ViewTransform& other)
{
    *affine_ = *other.affine_;
    *mercator_ = *other.mercator_;
}

// The Mercator part keeps its earlier state, so switching the flag on after this call maps through
// whatever the last Setup or CopyFrom left there.
void ViewTransform::SetupAffine(const ZuRotRect& view, const FRect& device, double a, int flip)
{
    affine_->SetRotated(view, device, a, flip);
    useWebMercator_ = 0;
    angle_ = a;
}

void ViewTransform::Setup(const ZuRotRect& view, const FRect& device, double a, int flip, CoordInfo* frame,
                          int projectionFlag)
{
    // The view's centre is in degrees and its size in metres. The fit is
    // made in degrees (the size converted at the view centre) and the turn
    // in metres, so that a turned view keeps its proportions.
    ZuRotRect fitted = view;
    bool scaled = false;
    if (frame && view.width != 0 && view.height != 0) {
        const _FPOINT centre(view.cx, view.cy);
        double xLength = 0, yLength = 0;
        if (frame->MetresToDataLength(view.width, &xLength, nullptr, &centre) &&
            frame->MetresToDataLength(view.height, nullptr, &yLength, &centre) && xLength != 0 &&
            yLength != 0) {
            // fx and fy are degrees per metre and their inverses metres per degree: 2000 m that
            // convert to 0.02 degrees give 0.00001 and 100000.
            const double fx = xLength / view.width;
            const double fy = yLength / view.height;
            fitted.width = view.width * fx;
            fitted.height = view.height * fy;
            affine_->SetRotatedScaled(fitted, device, a, 1 / fx, 1 / fy, flip);
            scaled = true;
        }
    }
    if (!scaled) affine_->SetRotated(view, device, a, flip);
    // Both parts are set up whatever the flag, so SetUseWebMercator can switch between them
    // without another Setup.
    mercator_->Setup(fitted, device, a, flip);
    if (projectionFlag & 1) useWebMercator_ = UseWebMercator();
    angle_ = a;
}

void ViewTransform::Forward(const _FPOINT& map, _FPOINT& out) const
{
    if (useWebMercator_)
        mercator_->ToDevice(map, out);
    else
        affine_->ToDevice(map, out);
    out.z = map.z;
}

void ViewTransform::Inverse(const _FPOINT& device, _FPOINT& out) const
{
    if (useWebMercator_)
        mercator_->ToWorld(device, out);
    else
        affine_->ToWorld(device, out);
}

int ViewTransform::ProjectionFlagOf(const QemLayer* layer)
{
    if (!layer || !layer->IsDegree()) return 0;
    return layer->GetProjectionFlag();
}

// The whole flag must equal 1 here, while Setup looks at bit 0 alone.
bool ViewTransform::IsWebMercatorLayer(const QemLayer* layer)
{
    return UseWebMercator() != 0 && ProjectionFlagOf(layer) == 1;
}

int ViewTransform::UseWebMercator()
{
    return ZuProfile::GetInt(QStringLiteral("WebMercator"), QStringLiteral("UseWebMercator"), 1);
}
