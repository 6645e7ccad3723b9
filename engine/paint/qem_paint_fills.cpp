// The fills the plain routes cannot draw as they are: see-through and
// partly transparent brushes, tiled vector symbols and AURORA bands. Each
// is composed as its result: the ring, split into its figures, is filled
// through the anti-aliased surface with a brush anchored at the device
// origin, keyed and at its opacity, with no mask bitmap per polygon. The
// interior point for a label is found on the device ring itself.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/qem_style_xml.h"
#include "engine/geo/poly_mask.h"
#include "engine/paint/qem_paint.h"
#include "engine/style/point_symbol.h"
#include "engine/style/style_gdi.h"
#include "engine/style/vector_symbol.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr uint8_t kPatternBitmap = 1;
constexpr uint8_t kPatternHollow = 8;
constexpr uint8_t kPatternSymbol = 9;
constexpr uint8_t kPatternAurora = 63;

// The area cut down to the whole pixels the rectangle touches; false when
// nothing is left.
bool ClampToRect(RECT& area, const FRect& r)
{
    area.left = std::max<int32_t>(area.left, int32_t(std::floor(r.x0)));
    area.top = std::max<int32_t>(area.top, int32_t(std::floor(r.y0)));
    area.right = std::min<int32_t>(area.right, int32_t(std::ceil(r.x1)));
    area.bottom = std::min<int32_t>(area.bottom, int32_t(std::ceil(r.y1)));
    return area.left <= area.right && area.top <= area.bottom;
}

}  // namespace

void QemPaint::SetAuroraPainter(AuroraPainter* painter) { auroraPainter_ = painter; }

bool QemPaint::RingWorkArea(RECT& area) const
{
    if (ringCount_ <= 0) return false;
    area = RECT{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < ringCount_; ++i) {
        const POINT& p = ringPoints_[size_t(i)];
        area.left = std::min(area.left, p.x);
        area.top = std::min(area.top, p.y);
        area.right = std::max(area.right, p.x);
        area.bottom = std::max(area.bottom, p.y);
    }
    if (polygonFill_->cutHoles) return true;
    const FRect& c = printMode_ ? device_ : clip_;
    if (area.right < c.x0 || area.left > c.x1 || area.bottom < c.y0 || area.top > c.y1) return false;
    return true;
}

int QemPaint::FindRingLabelPoint()
{
    PolygonFillState& fs = *polygonFill_;
    fs.labelPoint = _FPOINT(0, 0, -1);
    RECT area;
    if (!RingWorkArea(area)) return 0;
    // A label is read where it is drawn: the search keeps to the part of the
    // ring inside the clip rectangle (the device rectangle when printing).
    if (!ClampToRect(area, printMode_ ? device_ : clip_)) return 0;
    // The mask shrinks by powers of two until it fits 256 MiB.
    int64_t d = 1;
    int64_t width = int64_t(area.right) - area.left + 1, height = int64_t(area.bottom) - area.top + 1;
    while (int64_t(PolyMask::MaskStride(int32_t(width / d))) * (height / d) > (int64_t(1) << 28)) d *= 2;
    width /= d;
    height /= d;
    if (width < 1 || height < 1) return 0;
    labelRing_.resize(size_t(ringCount_));
    constexpr int64_t kFar = int64_t(1) << 30;
    for (int i = 0; i < ringCount_; ++i) {
        const POINT& p = ringPoints_[size_t(i)];
        labelRing_[size_t(i)] = POINT{int32_t(std::clamp((int64_t(p.x) - area.left) / d, -kFar, kFar)),
                                      int32_t(std::clamp((int64_t(p.y) - area.top) / d, -kFar, kFar))};
    }
    labelBits_.assign(size_t(PolyMask::MaskStride(int32_t(width))) * size_t(height), 0);
    _FPOINT out(0, 0, -1);
    if (labelMask_.RasterizeMask(labelRing_.data(), ringFlags_.data(), ringCount_, int32_t(width),
                                 int32_t(height), labelBits_.data(), &out, nullptr) &&
        out.z == 0) {
        fs.labelPoint = _FPOINT(double(d) * out.x + area.left, double(d) * out.y + area.top, 1.0);
        return 1;
    }
    // No interior run in view: the mean of the vertices.
    double x = 0, y = 0;
    for (int i = 0; i < ringCount_; ++i) x += ringPoints_[size_t(i)].x, y += ringPoints_[size_t(i)].y;
    fs.labelPoint = _FPOINT(x / ringCount_, y / ringCount_, 0.0);
    return 0;
}

ZuGdi* QemPaint::FillSurface(std::unique_ptr<ZuGdi>& own)
{
    if (gdi_) return gdi_;
    if (!dc_) return nullptr;
    own.reset(ZuGdiManager::GetInstance()->CreateGraphics(dc_));
    return own.get();
}

int QemPaint::FillRingWithStyle(const PolBrush& brush, double opacity)
{
    std::unique_ptr<ZuGdi> own;
    ZuGdi* gdi = FillSurface(own);
    if (!gdi) {
        // Without the anti-aliased surface: the brush as the device context has it.
        HBRUSH handle = CreateBrushFromPolBrush(&brush, settings_.HatchMag ? 2 : 0, resolutionRatio_);
        const int r = FillRingGdi(handle, PolBrushWindingFill(brush));
        if (handle) DeleteObject(handle);
        return r;
    }
    const double hatchScale = settings_.HatchMag ? resolutionRatio_ : 0;
    PolBrush style = brush;
    if (opacity < 1) {
        // The brush's own opacity, kept once for the whole fill.
        style.Alpha = uint8_t(std::clamp(int(std::lround(opacity * 255)), 1, 254));
    }
    Gdiplus::Brush* b = gdi->CreateBrushFromStyle(style, 0, nullptr, 0, nullptr, hatchScale);
    if (!b) return 0;
    Gdiplus::GraphicsPath* path = RingPath(gdi, PolBrushWindingFill(brush));
    const int r = gdi->FillPath(b, path);
    ZuGdi::DeletePath(path);
    ZuGdi::DeleteBrush(b);
    return r;
}

int QemPaint::MaskFillPolygon()
{
    PolygonFillState& fs = *polygonFill_;
    const PolBrush* brush = fs.brush;
    bool painting = fs.fillEnabled && brush && brush->Pattern != kPatternHollow;
    if (!fs.wantLabelPoint && !painting) return 1;
    if (brush && brush->Pattern == kPatternBitmap && !brush->PatternData.IsDib()) {
        if (!painting) return 0;
        painting = false;
    }
    if (brush && !IsStyleScaleVisible(brush->ScaleDispControl)) painting = false;
    if (fs.wantLabelPoint) {
        RECT area;
        if (!RingWorkArea(area)) return 0;
        if (!FindRingLabelPoint()) return 0;
    } else {
        RECT area;
        if (!RingWorkArea(area)) return 0;
    }
    if (!painting) return 1;
    const bool partial = brush->Alpha != 0 && brush->Alpha != 255;
    if (brush->Mode == 0 && !partial && PolBrushBlendFill(*brush) == 1) {
        // Neither keyed nor blended by its alpha: the direct fill, through the
        // off-screen bitmap as the brush asks; composed below if that fails.
        HBRUSH handle = CreateBrushFromPolBrush(brush, settings_.HatchMag ? 2 : 0, resolutionRatio_);
        const int r = handle ? BlendFillRing(nullptr, handle, PolBrushWindingFill(*brush), brush->Alpha) : 0;
        if (handle) DeleteObject(handle);
        if (r) return 1;
    }
    const double opacity = partial ? brush->Alpha / 255.0 : 1.0;
    return FillRingWithStyle(*brush, opacity) ? 1 : 0;
}

int QemPaint::SymbolFillPolygon()
{
    PolygonFillState& fs = *polygonFill_;
    const PolBrush* brush = fs.brush;
    const bool painting = fs.fillEnabled && brush && brush->Pattern == kPatternSymbol;
    if (!fs.wantLabelPoint && !painting) return 1;
    if (!brush || (PolBrushGetKind(*brush) & 0xF) != 2) return 1;
    RECT area;
    if (!RingWorkArea(area)) return 0;
    if (fs.wantLabelPoint && !FindRingLabelPoint()) return 0;
    if (!painting) return 1;
    // Symbols are drawn only where they can be seen; the grid stays anchored
    // to the device, so clamping does not move it.
    if (!ClampToRect(area, printMode_ ? device_ : clip_)) return 1;

    _FPOINT cell;
    PolBrushPatternSize(*brush, logPixels_, &cell);
    const double factor = brush->Factor > 0 ? brush->Factor : 1;
    double cw = cell.x * factor, ch = cell.y * factor;
    if (cw <= 0.1 || ch <= 0.1) return 0;
    const double ratio = (!brush->SizeFix && scale_ > 0 && layerScale_ > 0) ? layerScale_ / scale_ : 1;
    cw *= ratio;
    ch *= ratio;
    if (cw <= 0.1 || ch <= 0.1) return 0;

    std::unique_ptr<ZuGdi> own;
    ZuGdi* gdi = (brush->GdiplusFlag & 1) ? nullptr : FillSurface(own);
    std::vector<int> counts;
    SplitRingFigures(figurePoints_, counts);
    HRGN region = CreatePolyPolygonRgn(figurePoints_.data(), counts.data(), int(counts.size()),
                                       PolBrushWindingFill(*brush) ? WINDING : ALTERNATE);
    if (!region) return 0;
    if (gdi)
        gdi->SetClipRegion(region, 0);
    else if (dc_)
        dc_->SelectClipRgn(region);
    PntPat pattern;
    pattern.Factor = float(factor * ratio);
    pattern.PatternData = brush->PatternData;
    pattern.PatternSize = int32_t(brush->PatternData.Size());
    auto draw = [&](double x, double y) {
        DrawPntPatAt(gdi, dc_, &pattern, int(x + cw / 2), int(y + ch / 2), cw * 25.4 / logPixels_, 0, nullptr,
                     nullptr, logPixels_, ch * 25.4 / logPixels_, 0, 1);
    };
    if (settings_.PolSymMode == 1) {
        // The grid on whole multiples of the cell (rounded to pixels) in
        // device coordinates; each row and the rows end at the first
        // position at or beyond the work area's far edge.
        const int cx = std::max(1, RoundToInt(cw)), cy = std::max(1, RoundToInt(ch));
        auto floorDiv = [](int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
        const double x0 = double(floorDiv(area.left, cx)) * cx;
        for (double y = double(floorDiv(area.top, cy)) * cy;; y += ch) {
            for (double x = x0;; x += cw) {
                draw(x, y);
                if (x >= area.right) break;
            }
            if (y >= area.bottom) break;
        }
    } else {
        // The grid is anchored at the device rectangle's top-left corner, so
        // neighbouring polygons continue one pattern.
        auto phase = [](int origin, int start, double step) {
            const int s = int(step);
            if (s <= 0) return 0;
            return start >= origin ? -((start - origin) % s) : ((origin - start) % s) - s;
        };
        const double x0 = area.left + phase(int(device_.x0), area.left, cw);
        const double y0 = area.top + phase(int(device_.y0), area.top, ch);
        for (double y = y0; y <= area.bottom + ch; y += ch)
            for (double x = x0; x <= area.right + cw; x += cw) draw(x, y);
    }
    if (gdi)
        gdi->ResetClip();
    else if (dc_)
        dc_->SelectClipRgn(nullptr);
    DeleteObject(region);
    return 1;
}

int QemPaint::AuroraFillPolygon()
{
    PolygonFillState& fs = *polygonFill_;
    const PolBrush* brush = fs.brush;
    const bool painting = fs.fillEnabled && brush && brush->Pattern == kPatternAurora;
    if (!fs.wantLabelPoint && !painting) return 1;
    if (!painting || !auroraPainter_) return 1;
    const bool gdiOnly = noGdiplusFill_ || (brush->GdiplusFlag & 1) || !gdi_ || !ZuGdi::UseForFills();
    const double ratio = (!brush->SizeFix && scale_ > 0 && layerScale_ > 0) ? layerScale_ / scale_ : 1;
    int width = RoundToInt(brush->AuroraWidth / 25.4 * logPixels_ * ratio);
    if (width == 0) width = 1;
    std::vector<int> counts;
    SplitRingFigures(figurePoints_, counts);
    int at = 0;
    for (int n : counts) {
        auroraPainter_->DrawPolygon(gdiOnly ? nullptr : gdi_, dc_, *brush, figurePoints_.data() + at, n,
                                    width);
        at += n;
    }
    return 1;
}
