// Overprint: an element class drawn past the drawing area by a margin of
// its own, and the clips that keep each element to its box meanwhile.
#include <cmath>

#include "engine/base/qem_base.h"
#include "engine/paint/qem_paint.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

namespace {

// A negative dx or dy would shrink the rectangle; BeginOverdraw clamps its margin at 0 first, so
// there it can only grow.
FRect Widened(const FRect& r, double dx, double dy)
{
    return FRect(r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy);
}

}  // namespace

// Pushes an entry on overdrawStack_ even when nothing is widened, so that EndOverdraw can be
// called unconditionally and the pairs nest. The entry's widened flag tells EndOverdraw whether
// there is state to put back.
void QemPaint::BeginOverdraw(int elementClass, QemBase* object, int flags)
{
    OverdrawState saved;
    saved.active = overdrawActive_;
    double mm = 0;
    // Class n is switched by bit n - 1 of the mask, while its margin sits at index n of mm, so the
    // two must not share an index.
    bool on =
        elementClass >= 1 && elementClass <= 5 && ((overdrawMargins_.classes >> (elementClass - 1)) & 1);
    if (elementClass >= 1 && elementClass <= 5) mm = overdrawMargins_.mm[elementClass];
    if (elementClass == 5) {
        on = on || settings_.BkPicOverPrintMode != 0;
        // The object's own key has the last word: a value of 0 turns the margin off even if the
        // class bit or the setting turned it on.
        if (object && object->GetKeyPairInt(QStringLiteral("BkPicOverPrintMode"), 1) == 0) on = false;
    }
    if (on && redrawMode_ == 0 && std::isfinite(mm)) {
        saved.widened = true;
        saved.view = view_, saved.device = device_, saved.clip = clip_;
        saved.mapClip = mapClip_, saved.mapClipWide = mapClipWide_;
        // Millimetres to pixels: 12.7 mm at 96 pixels per inch gives 48.
        const double m = std::max(0.0, mm) * logPixels_ / 25.4;
        const double w = device_.Width(), h = device_.Height();
        clip_ = Widened(clip_, m, m);
        device_ = Widened(device_, m, m);
        // The view and the element tests grow with the device rectangle, so
        // the mapping between them stays as it was.
        if (w > 0 && h > 0) {
            // With w = 960 and m = 48, fx is 1056 / 960 = 1.1; a map clip 200 wide then gains 10
            // on both its left and right.
            const double fx = (w + 2 * m) / w, fy = (h + 2 * m) / h;
            view_.width *= fx, view_.height *= fy;
            auto grow = [&](FRect& r) {
                r = Widened(r, r.Width() * (fx - 1) / 2, r.Height() * (fy - 1) / 2);
            };
            grow(mapClip_);
            grow(mapClipWide_);
        }
        overdrawActive_ = 1;
        if ((flags & 1) && dc_) {
            dc_->SelectClipRgn(nullptr);
            if (gdi_) gdi_->ResetClip();
        }
    }
    overdrawStack_.push_back(saved);
}

void QemPaint::EndOverdraw(int flags)
{
    if (overdrawStack_.empty()) return;
    const OverdrawState saved = overdrawStack_.back();
    overdrawStack_.pop_back();
    if (!saved.widened) return;
    view_ = saved.view, device_ = saved.device, clip_ = saved.clip;
    mapClip_ = saved.mapClip, mapClipWide_ = saved.mapClipWide;
    // Clipped to the area while still in force, then the state restored.
    if (!(flags & 1)) ClipToDrawingArea(0);
    overdrawActive_ = saved.active;
}

// Limits drawing to the upright box around the four mapped corners, cut to clip_. On false the
// device context keeps the clip it had, so a caller can tell that no box was set.
bool QemPaint::ClipToCorners(const _FPOINT corners[4], int force)
{
    if (!dc_ || (!overdrawActive_ && !force)) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        _FPOINT d;
        if (!MapToDeviceF(corners[i], d) || !std::isfinite(d.x) || !std::isfinite(d.y)) return false;
        if (i == 0 || d.x < x0) x0 = d.x;
        if (i == 0 || d.x > x1) x1 = d.x;
        if (i == 0 || d.y < y0) y0 = d.y;
        if (i == 0 || d.y > y1) y1 = d.y;
    }
    x0 = std::max(x0, clip_.x0), y0 = std::max(y0, clip_.y0);
    x1 = std::min(x1, clip_.x1), y1 = std::min(y1, clip_.y1);
    if (!(x0 < x1) || !(y0 < y1)) return false;
    const int left = int(std::floor(x0)), top = int(std::floor(y0));
    const int right = int(std::ceil(x1)) + 1, bottom = int(std::ceil(y1)) + 1;
    dc_->SelectClipRgn(nullptr);
    dc_->IntersectClipRect(left, top, right, bottom);
    if (gdi_) gdi_->SetClipRect(Gdiplus::Rect{left, top, right - left, bottom - top}, 0);
    return true;
}

// Needs overdrawActive_ or force, which is why EndOverdraw calls it before putting the saved flag
// back.
void QemPaint::ClipToDrawingArea(int force)
{
    if (!dc_ || (!overdrawActive_ && !force)) return;
    const int left = int(std::floor(clip_.x0)), top = int(std::floor(clip_.y0));
    const int right = int(std::ceil(clip_.x1)), bottom = int(std::ceil(clip_.y1));
    dc_->SelectClipRgn(nullptr);
    dc_->IntersectClipRect(left, top, right, bottom);
    if (gdi_) gdi_->SetClipRect(Gdiplus::Rect{left, top, right - left, bottom - top}, 0);
}
