// The map view's geometry: position, client rectangle, scale, transform,
// zoom, pan, centring, scroll bars and the coordinate conversions.

#include <QtGui/QCursor>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/shell/kiv2_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"

namespace {

// Stops the limit clamping and the full-extent fallback from recursing.
int g_reentry = 0;

constexpr double kPi = 3.14159265358979323846;

// Ground metres of one data unit along x and y at the centre.
bool MetresPerUnit(QemLayer& layer, const ViewPos& pos, double& mx, double& my)
{
    const _FPOINT centre(pos.cx, pos.cy);
    mx = my = 0;
    if (!layer.DataLengthToMetres(1.0, &mx, &my, &centre)) return false;
    return mx > 0 && my > 0;
}

int DpiOr(int dpi) { return dpi > 0 ? dpi : SystemEnvMgr::GetLogPixels(); }

const QemSysEnv* SysEnvOf(QemMgr* project) { return project ? project->GetSysEnv() : nullptr; }

}  // namespace

// ---- queries ----

int CKiv2View::GetViewPos(ViewPos& out) const
{
    if (!transformValid_) return 0;
    out = pos_;
    return 1;
}

int CKiv2View::GetViewBounds(FRect& out) const
{
    if (!transformValid_) return 0;
    pos_.GetBounds(out);
    return 1;
}

int CKiv2View::GetClientRectD(FRect& out) const
{
    out = client_;
    return 1;
}

int CKiv2View::QueryScale(double& out) const
{
    out = scale_;
    return transformValid_ && IsReady() ? 1 : 0;
}

int CKiv2View::WorldToDevice(const _FPOINT& world, _FPOINT& out) const
{
    if (!transformValid_) return 0;
    transform_->ToDevice(world, out);
    return 1;
}

int CKiv2View::DeviceToWorld(const _FPOINT& device, _FPOINT& out) const
{
    if (!transformValid_) return 0;
    transform_->ToWorld(device, out);
    return 1;
}

int CKiv2View::WorldToClient(const _FPOINT& world, POINT& out) const
{
    if (!transformValid_) return 0;
    out = transform_->ToDevicePoint(world.x, world.y);
    return 1;
}

int CKiv2View::ClientToWorld(const POINT& point, _FPOINT& out) const
{
    return DeviceToWorld(_FPOINT(point.x, point.y), out);
}

int CKiv2View::GetRectCorners(const ZuRotRect& rotRect, _FPOINT out[4]) const
{
    if (!transformValid_) return 0;
    _FPOINT corners[4];
    rotRect.GetCorners(corners);
    for (int i = 0; i < 4; ++i) transform_->ToDevice(corners[i], out[i]);
    return 1;
}

double CKiv2View::PixelsToWorld(double pixels, int alongX) const
{
    if (!transformValid_) return 0;
    const _FPOINT c(client_.CenterX(), client_.CenterY());
    const _FPOINT d = alongX ? _FPOINT(c.x + pixels, c.y) : _FPOINT(c.x, c.y + pixels);
    _FPOINT a, b;
    transform_->ToWorld(c, a);
    transform_->ToWorld(d, b);
    return std::hypot(b.x - a.x, b.y - a.y);
}

int CKiv2View::PixelSizeInWorld(double pixels, _FPOINT& out) const
{
    if (!transformValid_) return 0;
    out.x = PixelsToWorld(pixels, 1);
    out.y = PixelsToWorld(pixels, 0);
    return 1;
}

double CKiv2View::WorldToPixels(double length, int alongX) const
{
    if (!transformValid_) return 0;
    const _FPOINT w(pos_.cx, pos_.cy);
    const _FPOINT v = alongX ? _FPOINT(w.x + length, w.y) : _FPOINT(w.x, w.y + length);
    _FPOINT a, b;
    transform_->ToDevice(w, a);
    transform_->ToDevice(v, b);
    return std::hypot(b.x - a.x, b.y - a.y);
}

// ---- scale ----

int CKiv2View::CalcScaleDenomi(QemLayer* layer, const ViewPos& pos, const FRect& client, double& out, int dpi)
{
    if (!layer) return 0;
    dpi = DpiOr(dpi);
    const double screenMm = (client.x1 - client.x0) / dpi * 25.4;
    if (!(screenMm > 0)) return 0;
    if (layer->IsDegree()) {
        const _FPOINT centre(pos.cx, pos.cy);
        double g = 0;
        if (!layer->DataLengthToPaper(0.001, &g, nullptr, &centre)) return 0;
        out = (pos.width / 0.001 * g) * layer->GetScaleDenomi() / screenMm;
    } else {
        out = pos.width / (screenMm / 1000);
    }
    return 1;
}

int CKiv2View::CalcExtentForScale(QemLayer* layer, ViewPos& pos, const FRect& client, double scale, int dpi)
{
    if (!layer || !(scale > 0)) return 0;
    dpi = DpiOr(dpi);
    const double cw = client.x1 - client.x0, ch = client.y1 - client.y0;
    const double screenW = cw / dpi * 25.4, screenH = ch / dpi * 25.4;
    if (!layer->IsDegree()) {
        pos.width = screenW / 1000 * scale;
        pos.height = screenH / 1000 * scale;
        return 1;
    }
    const _FPOINT centre(pos.cx, pos.cy);
    double bx = 0, by = 0;
    if (!layer->DataLengthToMetres(pos.width, &bx, nullptr, &centre)) return 0;
    if (!layer->DataLengthToMetres(pos.height, nullptr, &by, &centre)) return 0;
    if (!(bx > 0) || !(by > 0)) return 0;
    pos.width = screenW / 1000 * scale / (bx / pos.width);
    pos.height = screenH / 1000 * scale / (by / pos.height);
    double mx = 0, my = 0;
    if (!MetresPerUnit(*layer, pos, mx, my)) return 0;
    const double t = 0.01 / scale;
    for (int i = 0; i < 10; ++i) {
        double d = 0;
        if (!CalcScaleDenomi(layer, pos, client, d, dpi) || !(d > 0)) break;
        const double r = scale / d;
        if (std::fabs(r - 1) < t) break;
        pos.width *= r;
        pos.height *= r;
        const double p = std::min(ch / (pos.height * my), cw / (pos.width * mx));
        pos.width = cw / p / mx;
        pos.height = ch / p / my;
    }
    return 1;
}

double CKiv2View::CalcScale()
{
    double s = 0;
    if (CalcScaleDenomi(GetCurLayer(), pos_, client_, s, 0)) scale_ = s;
    return scale_;
}

int CKiv2View::CalcExtent(ViewPos& pos, const FRect& client, double scale, int dpi) const
{
    return CalcExtentForScale(GetCurLayer(), pos, client, scale, dpi);
}

int CKiv2View::CalcExtentOnClient(ViewPos& pos, double scale) const
{
    return CalcExtent(pos, client_, scale, 0);
}

// ---- changes ----

int CKiv2View::SetViewPos(const ViewPos& pos, int flags)
{
    pos_ = pos;
    ApplyViewPos(flags);
    return 1;
}

void CKiv2View::ApplyViewPos(int flags)
{
    QemLayer* layer = GetCurLayer();
    if (!layer) return;
    pos_.width = std::fabs(pos_.width);
    pos_.height = std::fabs(pos_.height);
    if (!(pos_.width > 0) || !(pos_.height > 0) || client_.x0 >= client_.x1 || client_.y0 >= client_.y1) {
        if (g_reentry <= 0) {
            g_reentry = 1;
            ZoomToFullExtent();
            g_reentry = 0;
        }
        return;
    }
    double mx = 0, my = 0;
    if (!MetresPerUnit(*layer, pos_, mx, my)) return;
    const double cw = client_.x1 - client_.x0, ch = client_.y1 - client_.y0;
    const double px = cw / (pos_.width * mx), py = ch / (pos_.height * my);
    if (std::fabs(1 - px / py) > 1e-8 && std::fabs(px - py) > 1e-8) {
        const double p = std::min(px, py);
        ViewPos fitted = pos_;
        fitted.width = cw / p / mx;
        fitted.height = ch / p / my;
        double now = 0;
        if ((flags & 1) && scale_ > 0 && CalcScaleDenomi(layer, fitted, client_, now, 0) && now > 0) {
            fitted.width *= scale_ / now;
            fitted.height *= scale_ / now;
        }
        pos_ = fitted;
    }
    positionSet_ = true;
    UpdateTransform();
    UpdateScrollBars();
    UpdateStatusTexts();
    CalcScale();

    if (g_reentry > 0) return;
    const QemSysEnv* env = SysEnvOf(GetQemMgr());
    if (!env) return;
    double limit = 0;
    if (env->MaxViewScaleDenomi > 0 && scale_ - env->MaxViewScaleDenomi > 0.001)
        limit = env->MaxViewScaleDenomi;
    else if (env->MinViewScaleDenomi > 0 && scale_ - env->MinViewScaleDenomi < -0.001)
        limit = env->MinViewScaleDenomi;
    if (limit > 0) {
        g_reentry = 1;
        SetScale(limit, 0, 0);
        ApplyViewPos(0);
        g_reentry = 0;
        UpdateStatusTexts();
    }
}

void CKiv2View::UpdateTransform()
{
    if (!clientSet_ || !positionSet_) return;
    const double angle = rotation_ / 180 * kPi;
    QemLayer* layer = GetCurLayer();
    if (layer && layer->IsDegree())
        transform_->SetRotatedScaled(pos_, client_, angle, layer->Rec().MetresPerDegree.x,
                                     layer->Rec().MetresPerDegree.y, 1);
    else
        transform_->SetRotated(pos_, client_, angle, 1);
    transform_->UpdateInverse();
    transformValid_ = true;
    // Whoever changed the view, the next paint shows the chart of this
    // transform, the compass turned with it.
    UpdateCompass();
    if (!attaching_ && GetStartupHold() < 1 && !panHold_) update();
    // A held pan tells the index map at its next frame: each move told it
    // repainted the overview with every status text the move changed.
    indexMapBehind_ = true;
    if (!panHold_) CatchUpPanPaints();
}

void CKiv2View::CatchUpPanPaints()
{
    CMainFrame* frame = GetMainFrame();
    if (frame) frame->PaintWaitingStatusTexts();
    if (!indexMapBehind_) return;
    indexMapBehind_ = false;
    if (frame)
        if (IndexMapBar* bar = frame->GetIndexMapBar()) bar->OnViewChanged(this);
}

void CKiv2View::SetPanHold(bool hold)
{
    panHold_ = hold;
    if (!hold) CatchUpPanPaints();
}

void CKiv2View::SetClientRect(const FRect& rect, int keepScale, int flags)
{
    if (!IsReady()) return;
    if (keepScale && transformValid_) {
        const double ow = client_.x1 - client_.x0, oh = client_.y1 - client_.y0;
        if (ow > 0 && oh > 0) {
            pos_.width *= (rect.x1 - rect.x0) / ow;
            pos_.height *= (rect.y1 - rect.y0) / oh;
        }
        client_ = rect;
        UpdateTransform();
        return;
    }
    clientSet_ = true;
    client_ = rect;
    ApplyViewPos(flags);
}

void CKiv2View::FitClientRect()
{
    SetClientRect(WindowClientRect(), 1, 0);
    Redraw(0);
}

int CKiv2View::SetScale(double scale, int dpi, int flags)
{
    if (!GetCurLayer()) return 0;
    ViewPos copy = pos_;
    if (!CalcExtent(copy, client_, scale, dpi)) return 0;
    const int result = SetViewPos(copy, flags);
    if (rotation_ != 0 && scale > 0) {
        const double t = 0.01 / scale;
        for (int i = 0; i < 10; ++i) {
            const double r = scale_ / scale;
            if (std::fabs(r - 1) < t) break;
            copy.width /= r;
            copy.height /= r;
            SetViewPos(copy, flags);
        }
    }
    return result;
}

int CKiv2View::SetRotation(double degrees)
{
    const double remembered = scale_;
    rotation_ = degrees;
    UpdateTransform();
    ApplyViewPos(1);
    SetScale(remembered, 0, 0);
    return 1;
}

int CKiv2View::ZoomToRect(const FRect& in, int flags)
{
    FRect rect = in;
    if (rect.Width() == 0 || rect.Height() == 0) WidenToMinScale(rect);
    if (!transformValid_) return 0;
    _FPOINT corners[4];
    RectToCorners(rect, corners);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const _FPOINT& c : corners) {
        _FPOINT d;
        transform_->ToDevice(c, d);
        x0 = std::min(x0, d.x), y0 = std::min(y0, d.y), x1 = std::max(x1, d.x), y1 = std::max(y1, d.y);
    }
    RectToCorners(FRect(x0, y0, x1, y1), corners);
    double wx0 = 1e300, wy0 = 1e300, wx1 = -1e300, wy1 = -1e300;
    for (const _FPOINT& c : corners) {
        _FPOINT w;
        transform_->ToWorld(c, w);
        wx0 = std::min(wx0, w.x), wy0 = std::min(wy0, w.y), wx1 = std::max(wx1, w.x),
        wy1 = std::max(wy1, w.y);
    }
    ViewPos next = pos_;
    next.cx = (wx0 + wx1) / 2;
    next.cy = (wy0 + wy1) / 2;
    next.width = wx1 - wx0;
    next.height = wy1 - wy0;
    return SetViewPos(next, flags);
}

int CKiv2View::WidenToMinScale(FRect& rect) const
{
    QemMgr* project = GetQemMgr();
    if (!transformValid_ || !IsReady() || !GetCurLayer()) return 0;
    const QemSysEnv* env = SysEnvOf(project);
    ViewPos e = pos_;
    if (!env || !CalcExtentOnClient(e, env->MinScaleDenomi)) return 0;
    if (e.width <= rect.Width() && e.height <= rect.Height()) return 1;
    const double cx = rect.CenterX(), cy = rect.CenterY();
    const double w = std::max(e.width, rect.Width()), h = std::max(e.height, rect.Height());
    rect = FRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    return 1;
}

int CKiv2View::ZoomToFullExtent()
{
    double extent[5] = {};
    if (!QemMgr::GetFullExtent(GetQemMgr(), extent)) return 0;
    positionSet_ = true;
    pos_.cx = extent[0], pos_.cy = extent[1], pos_.width = extent[2], pos_.height = extent[3], pos_.angle = 0;
    SetClientRect(WindowClientRect(), 0, 0);
    const double w = extent[2] * 1.1, h = extent[3] * 1.1;
    ZoomToRect(FRect(extent[0] - w / 2, extent[1] - h / 2, extent[0] + w / 2, extent[1] + h / 2), 0);
    return 1;
}

int CKiv2View::CenterOn(const _FPOINT& point, int flags)
{
    if ((flags & 1) && transformValid_) {
        _FPOINT d;
        transform_->ToDevice(point, d);
        const double hw = (client_.x1 - client_.x0) / 2, hh = (client_.y1 - client_.y0) / 2;
        const double dx = d.x - client_.CenterX(), dy = d.y - client_.CenterY();
        if (hw > 0 && hh > 0 && std::fabs(dx) / hw < 0.9 && std::fabs(dy) / hh < 0.9) return 0;
    }
    ViewPos next = pos_;
    next.cx = point.x;
    next.cy = point.y;
    return SetViewPos(next, 1);
}

int CKiv2View::CanZoomIn() const
{
    if (!transformValid_ || !IsReady()) return 0;
    const QemSysEnv* env = SysEnvOf(GetQemMgr());
    if (env && env->MinViewScaleDenomi > 0 && env->MinViewScaleDenomi >= scale_ - 0.1) return 0;
    QemLayer* layer = GetCurLayer();
    if (!layer) return 0;
    const double d = PixelsToWorld(100, 1);
    const _FPOINT centre(pos_.cx, pos_.cy);
    double gx = 0, gy = 0;
    if (!layer->DataLengthToMetres(d, &gx, &gy, &centre)) return 0;
    if (gx < 0.001 || gy < 0.001) return 0;
    return 1;
}

int CKiv2View::CanZoomOut() const
{
    if (!transformValid_ || !IsReady()) return 0;
    const QemSysEnv* env = SysEnvOf(GetQemMgr());
    if (env && env->MaxViewScaleDenomi > 0 && env->MaxViewScaleDenomi <= scale_ + 0.1) return 0;
    return 1;
}

void CKiv2View::ZoomStepTo(double denominator)
{
    SetScale(denominator, 0, 0);
    UpdateTransform();
    UpdateScrollBars();
    UpdateStatusTexts();
    Redraw(0);
    QCursor::setPos(mapToGlobal(QPoint(int(client_.CenterX()), int(client_.CenterY()))));
}

int CKiv2View::ZoomIn()
{
    if (!CanZoomIn()) return 0;
    const double s = CalcScale();
    const QemSysEnv* env = SysEnvOf(GetQemMgr());
    double target = s / 2;
    if (env && env->MinViewScaleDenomi > 0 && env->MinViewScaleDenomi >= s / 2)
        target = env->MinViewScaleDenomi;
    ZoomStepTo(target);
    return 1;
}

int CKiv2View::ZoomOut()
{
    if (!CanZoomOut()) return 0;
    const double s = CalcScale();
    const QemSysEnv* env = SysEnvOf(GetQemMgr());
    double target = 2 * s;
    if (env && env->MaxViewScaleDenomi > 0) target = std::min(target, env->MaxViewScaleDenomi);
    ZoomStepTo(target);
    return 1;
}

void CKiv2View::PanByStep(int sx, int sy)
{
    const double line = SystemEnvMgr::GetScrollStepLine(), page = SystemEnvMgr::GetScrollStepPage();
    auto fraction = [&](int s) {
        return s <= -2 ? -page : s == -1 ? -line : s == 0 ? 0.0 : s == 1 ? line : page;
    };
    PanByFraction(fraction(sx), fraction(sy));
}

void CKiv2View::PanByFraction(double fx, double fy)
{
    if (!transformValid_) return;
    const double w = client_.x1 - client_.x0, h = client_.y1 - client_.y0;
    _FPOINT centre;
    transform_->ToWorld(_FPOINT(client_.CenterX() + w * fx, client_.CenterY() - h * fy), centre);
    ViewPos next = pos_;
    next.cx = centre.x, next.cy = centre.y;
    SetViewPos(next, 1);
    Redraw(0);
}

void CKiv2View::OnInitialUpdate()
{
    ApplyViewPos(0);
    if (scrollBarsShown_) UpdateScrollBars();
}

// ---- scroll bars ----

void CKiv2View::UpdateScrollBars()
{
    if (!scrollBarsShown_ || !transformValid_ || !IsReady()) return;
    double extent[5] = {};
    if (!QemMgr::GetFullExtent(GetQemMgr(), extent)) return;
    scrollBarsUpdating_ = true;
    ViewPos full;
    full.Set(extent[0], extent[1], extent[2], extent[3]);
    _FPOINT corners[4];
    GetRectCorners(full, corners);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const _FPOINT& c : corners)
        x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    const double W = x1 - x0, H = y1 - y0, ex = (x0 + x1) / 2, ey = (y0 + y1) / 2;
    const double a = SystemEnvMgr::GetScrollAreaRate() + 0.5;
    const int range = static_cast<int>(kScrollUnits * a);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        const QSignalBlocker block(bar);
        bar->setRange(-range, range);
        bar->setPageStep(0);
    }
    {
        const QSignalBlocker bh(hbar_), bv(vbar_);
        if (W > 0) hbar_->setValue(RoundToInt(kScrollUnits * (client_.CenterX() - ex) / W));
        if (H > 0) vbar_->setValue(RoundToInt(kScrollUnits * (client_.CenterY() - ey) / H));
    }
    LayoutScrollBars();
    scrollBarsUpdating_ = false;
    FitClientRect();
}

namespace {

void ScrollAxis(CKiv2View& view, QScrollBar* bar, int code, bool horizontal, bool& tracking, int& saved,
                const ZuViewTransform& transform, const FRect& client)
{
    QemMgr* project = view.GetQemMgr();
    QemDispMode* mode = project ? project->GetDispMode() : nullptr;
    const double line = SystemEnvMgr::GetScrollStepLine(), page = SystemEnvMgr::GetScrollStepPage();
    double fraction = 0;
    switch (code) {
        case CKiv2View::SB_LINELEFT:
            fraction = -line;
            break;
        case CKiv2View::SB_LINERIGHT:
            fraction = line;
            break;
        case CKiv2View::SB_PAGELEFT:
            fraction = -page;
            break;
        case CKiv2View::SB_PAGERIGHT:
            fraction = page;
            break;
        case CKiv2View::SB_THUMBTRACK:
            if (!tracking) {
                tracking = true;
                if (mode) {
                    saved = mode->GetParams()->IndirectDraw;
                    mode->GetParams()->IndirectDraw = 1;
                }
            }
            [[fallthrough]];
        case CKiv2View::SB_THUMBPOSITION: {
            double extent[5] = {};
            if (!view.IsReady() || !QemMgr::GetFullExtent(project, extent)) return;
            ViewPos next;
            view.GetViewPos(next);
            const double position = bar->sliderPosition();
            if (horizontal)
                next.cx = extent[0] + extent[2] * position / CKiv2View::kScrollUnits;
            else
                next.cy = extent[1] - extent[3] * position / CKiv2View::kScrollUnits;
            view.SetViewPos(next, 1);
            view.Redraw(0);
            return;
        }
        case CKiv2View::SB_ENDSCROLL:
            if (tracking) {
                tracking = false;
                if (mode) mode->GetParams()->IndirectDraw = static_cast<uint8_t>(saved);
            }
            return;
        default:
            return;
    }
    if (!view.IsTransformValid()) return;
    _FPOINT device(client.CenterX(), client.CenterY());
    if (horizontal)
        device.x += fraction * (client.x1 - client.x0);
    else
        device.y += fraction * (client.y1 - client.y0);
    ViewPos next;
    view.GetViewPos(next);
    _FPOINT centre;
    transform.ToWorld(device, centre);
    next.cx = centre.x, next.cy = centre.y;
    view.SetViewPos(next, 1);
    view.Redraw(0);
}

}  // namespace

void CKiv2View::ScrollHorz(int code)
{
    ScrollAxis(*this, hbar_, code, true, thumbTracking_, savedIndirectDraw_, *transform_, client_);
}

void CKiv2View::ScrollVert(int code)
{
    ScrollAxis(*this, vbar_, code, false, thumbTracking_, savedIndirectDraw_, *transform_, client_);
}

intptr_t CKiv2View::OnScrollBarMessage(intptr_t wParam, intptr_t lParam)
{
    if (wParam == 0) return hbar_->minimum() < hbar_->maximum() ? 1 : 0;
    if (lParam) {
        scrollBarsShown_ = true;
        UpdateScrollBars();
        return 1;
    }
    scrollBarsUpdating_ = true;
    for (QScrollBar* bar : {hbar_, vbar_}) {
        const QSignalBlocker block(bar);
        bar->setRange(0, 0);
    }
    scrollBarsShown_ = false;
    LayoutScrollBars();
    scrollBarsUpdating_ = false;
    FitClientRect();
    return 0;
}

uint32_t CKiv2View::OnScaleQuery() const
{
    double s = 0;
    if (!QueryScale(s)) return 0;
    const float f = static_cast<float>(s);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
