#include <cmath>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void QemPaint::SetView(const ZuRotRect& view, const FRect& device, const FRect& clip)
{
    view_ = savedView_ = view;
    device_ = savedDevice_ = device;
    clip_ = savedClip_ = clip;
}

double QemPaint::RoundScaleForControls(double scale)
{
    if (scale >= 10) return std::floor(scale + 0.5);
    if (scale >= 1) return std::floor(10 * scale + 0.5) / 10;
    return scale;
}

void QemPaint::SetScale(double scale)
{
    scale_ = scale;
    const double rounded = RoundScaleForControls(scale);
    scaleUpper_ = rounded + 1e-6;
    scaleLower_ = rounded - 1e-6;
}

void QemPaint::SetRotation(double radians)
{
    angle_ = radians;
    angleDegrees_ = radians / kPi * 180;
}

int QemPaint::IsScaleVisible(const ScaleControl& c) const
{
    if (!scaleControlOn_ || c.control == 0 || scale_ <= 0) return 1;
    const double a = c.first, b = c.second;
    if (a <= 0 && b <= 0) return 1;
    if (a > 0 && b <= 0) return a >= scaleLower_;
    if (a <= 0) return b <= scaleUpper_;
    return b <= scaleUpper_ && a >= scaleLower_;
}

void QemPaint::SetupCurLayerTransform()
{
    paintLayer_ = project_ ? project_->GetCurLayer() : nullptr;
    const double total = view_.angle + angle_;
    if (paintLayer_ && paintLayer_->IsDegree())
        transform_->Setup(view_, device_, total, 1, paintLayer_,
                          ViewTransform::ProjectionFlagOf(paintLayer_));
    else
        transform_->SetupAffine(view_, device_, total, 1);
    savedTransform_->CopyFrom(*transform_);
    savedTransform_->SetUseWebMercator(transform_->GetUseWebMercator());
    ViewRectToMap(clip_, mapClip_, viewCorners_);
    mapClipWide_ = mapClip_;
    mapClipWide_.ScaleAboutCenter(2);
    UpdatePixelStep();
}

void QemPaint::RestoreTransform() { transform_->CopyFrom(*savedTransform_); }

int QemPaint::MapToDeviceF(const _FPOINT& map, _FPOINT& out) const
{
    transform_->Forward(map, out);
    return 1;
}

int QemPaint::MapToDevice(const _FPOINT& map, POINT& out) const
{
    _FPOINT d;
    transform_->Forward(map, d);
    out.x = RoundToInt(d.x);
    out.y = RoundToInt(d.y);
    return 1;
}

int QemPaint::DeviceToMap(const _FPOINT& device, _FPOINT& out) const
{
    transform_->Inverse(device, out);
    return 1;
}

double QemPaint::MapLenToDevice(double length, int horizontal) const
{
    const _FPOINT a(view_.cx, view_.cy);
    const _FPOINT b = horizontal ? _FPOINT(a.x + length, a.y) : _FPOINT(a.x, a.y + length);
    _FPOINT da, db;
    transform_->Forward(a, da);
    transform_->Forward(b, db);
    return std::hypot(db.x - da.x, db.y - da.y);
}

double QemPaint::DeviceLenToMap(double length, int horizontal) const
{
    const _FPOINT a = device_.CenterPoint();
    const _FPOINT b = horizontal ? _FPOINT(a.x + length, a.y) : _FPOINT(a.x, a.y + length);
    _FPOINT ma, mb;
    transform_->Inverse(a, ma);
    transform_->Inverse(b, mb);
    return std::hypot(mb.x - ma.x, mb.y - ma.y);
}

int QemPaint::MmToPixels(double mm) const
{
    const double paper = settings_.SymWidthFactor * mm;
    double length = 0;
    // Without a paint layer there is no reference scale: the size is fixed.
    if (settings_.SymFixWidth || !paintLayer_ || !paintLayer_->PaperLengthToData(paper, length, true)) {
        const int n = int(paper / 25.4 * logPixels_ + 0.5);
        return n > 0 ? n : 1;
    }
    const double pixels = MapLenToDevice(length, 1);
    return pixels < 1 ? 1 : int(pixels + 0.5);
}

void QemPaint::ViewRectToMap(const FRect& device, FRect& out, _FPOINT* corners) const
{
    const _FPOINT in[4] = {_FPOINT(device.x0, device.y0), _FPOINT(device.x0, device.y1),
                           _FPOINT(device.x1, device.y1), _FPOINT(device.x1, device.y0)};
    _FPOINT m[4];
    for (int i = 0; i < 4; ++i) transform_->Inverse(in[i], m[i]);
    out = FRect(m[0].x, m[0].y, m[0].x, m[0].y);
    for (int i = 1; i < 4; ++i) {
        out.x0 = std::min(out.x0, m[i].x);
        out.y0 = std::min(out.y0, m[i].y);
        out.x1 = std::max(out.x1, m[i].x);
        out.y1 = std::max(out.y1, m[i].y);
    }
    if (!corners) return;
    for (int i = 0; i < 4; ++i) corners[i] = m[i];
    const bool upright =
        PointsNear(m[1], _FPOINT(out.x0, out.y0), 1e-9) && PointsNear(m[3], _FPOINT(out.x1, out.y1), 1e-9);
    corners[0].z = upright ? 0 : 1.0;
    corners[4] = corners[0];
}
