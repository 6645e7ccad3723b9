// The ring builder of every filled area and the fill entry that chooses
// the drawing route for the current polygon brush. Rings come in map
// units and are kept small in device units: sub-pixel moves are dropped,
// runs of vertices beyond one side of the view shrink to two, and repeated
// device points go. Child rings joined by bridges (the flag bytes mark
// their ends) are filled as separate figures, so no seam shows along a
// bridge on an anti-aliased surface.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/paint/qem_paint.h"
#include "engine/style/style_gdi.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"

namespace {

constexpr uint8_t kPatternBitmap = 1;
constexpr uint8_t kPatternHollow = 8;
constexpr uint8_t kPatternSymbol = 9;
constexpr uint8_t kPatternAurora = 63;

}  // namespace

// Arms flag 2 for the next vertex and empties the ring by count alone, so storage already grown is
// reused. The armed flag also makes the first vertex skip the distance test, whose lastVertex
// still belongs to the ring before.
void QemPaint::BeginPolygon()
{
    polygonFill_->ringStartFlag = 2;
    ringCount_ = 0;
}

bool QemPaint::GrowRing()
{
    // A failed growth keeps the ring as it is; the fill is then dropped.
    try {
        ringPoints_.resize(size_t(ringCapacity_) + kRingStep);
        ringFlags_.resize(size_t(ringCapacity_) + kRingStep);
    } catch (const std::bad_alloc&) {
        ringFailed_ = 1;
        return false;
    }
    // The capacity rises only after both arrays have grown. If the second resize throws, the
    // points array is merely longer than the capacity says, and both arrays still cover every
    // index below it.
    ringCapacity_ += kRingStep;
    return true;
}

// Adds one map vertex, or folds it into the ring's tail. A waiting start flag or force skips the
// distance test, and force also prevents the off-view merge, but a repeated device point is
// dropped in either case.
void QemPaint::AddPolygonVertex(const _FPOINT& p, int force)
{
    PolygonFillState& fs = *polygonFill_;
    uint8_t flag = 0;
    if (fs.ringStartFlag) {
        flag = uint8_t(fs.ringStartFlag);
        fs.ringStartFlag = 0;
    } else if (!force) {
        const double tx = settings_.FastPolFill ? pixelStepX_ / 2 : pixelStepX_ / 5;
        const double ty = settings_.FastPolFill ? pixelStepY_ / 2 : pixelStepX_ / 5;
        // Both axes must be within tolerance, measured from the last accepted vertex and not from
        // the last dropped one. Slow drift therefore adds up: with a tolerance of 0.5, steps to
        // 0.3 and 0.6 drop the first and keep the second.
        if (std::fabs(p.x - fs.lastVertex.x) < tx && std::fabs(p.y - fs.lastVertex.y) < ty) {
            if (ringCount_ >= 2) {
                const POINT& a = ringPoints_[size_t(ringCount_) - 2];
                POINT& b = ringPoints_[size_t(ringCount_) - 1];
                // A dropped vertex still pulls along the end of a very short edge. With a at
                // (10,10) and b at (12,11) the distance is 2 + 1 = 3, below 5, so b moves to the
                // new position.
                if (std::abs(b.x - a.x) + std::abs(b.y - a.y) < 5) MapToDevice(p, b);
            }
            return;
        }
    }
    if (ringCount_ >= ringCapacity_ && !GrowRing()) return;

    // The codes describe the last two stored points. They are shifted before the device point is
    // known, so a copy is needed to undo the shift if that point proves to be a repeat.
    const int savedCodes[2] = {ringOutCodes_[0], ringOutCodes_[1]};
    if (!(printMode_ && (fs.wantLabelPoint || fs.labelPassSeen))) {
        const int code = OutCode(mapClip_, p.x, p.y);
        if (ringCount_ == 0) {
            ringOutCodes_[0] = code;
        } else if (ringCount_ == 1) {
            ringOutCodes_[1] = code;
        } else {
            const size_t n = size_t(ringCount_);
            // A shared bit in all three codes puts the points beyond the same side, so the middle
            // one can't affect the visible area. Codes 1, 5 and 1 share bit 1 and merge; 1, 5 and
            // 4 share none. Equal flags are required so that a bridge end isn't overwritten.
            if (!force && (ringOutCodes_[0] & ringOutCodes_[1] & code) && ringFlags_[n - 1] == flag &&
                ringFlags_[n - 2] == flag) {
                MapToDevice(p, ringPoints_[n - 1]);
                ringFlags_[n - 1] = flag;
                ringOutCodes_[1] = code;
                fs.lastVertex = p;
                return;
            }
            ringOutCodes_[0] = ringOutCodes_[1];
            ringOutCodes_[1] = code;
        }
    }
    POINT d;
    MapToDevice(p, d);
    if (ringCount_ > 0) {
        const POINT& last = ringPoints_[size_t(ringCount_) - 1];
        if (last.x == d.x && last.y == d.y) {
            ringOutCodes_[0] = savedCodes[0];
            ringOutCodes_[1] = savedCodes[1];
            return;
        }
    }
    ringPoints_[size_t(ringCount_)] = d;
    ringFlags_[size_t(ringCount_)] = flag;
    ++ringCount_;
    fs.lastVertex = p;
}

// Copies the ring into consecutive figures, cutting it before each point flagged 1. Flags
// 2,0,0,1,0,0 give counts {3,3}; flags 2,0,1,0,0 give {3}, because the leading pair is too short
// and is removed. The counts add up to the number of points left, which lets callers walk both
// arrays together.
int QemPaint::SplitRingFigures(std::vector<POINT>& points, std::vector<int>& counts) const
{
    points.clear();
    counts.clear();
    int start = 0;
    auto close = [&]() {
        const int n = int(points.size()) - start;
        if (n >= 3)
            counts.push_back(n);
        else
            points.resize(size_t(start));
        start = int(points.size());
    };
    for (int i = 0; i < ringCount_; ++i) {
        // An edge that ends at a point flagged 1 is a bridge.
        if (i > 0 && ringFlags_[size_t(i)] == 1) close();
        points.push_back(ringPoints_[size_t(i)]);
    }
    close();
    return int(counts.size());
}

// Builds one closed path figure per split figure, using figurePoints_ as scratch space. The caller
// owns the path and must release it with ZuGdi::DeletePath.
Gdiplus::GraphicsPath* QemPaint::RingPath(ZuGdi* gdi, int winding)
{
    std::vector<int> counts;
    SplitRingFigures(figurePoints_, counts);
    Gdiplus::GraphicsPath* path =
        gdi->CreatePath(winding ? Gdiplus::FillModeWinding : Gdiplus::FillModeAlternate);
    int at = 0;
    for (int n : counts) {
        gdi->AddPathLines(path, figurePoints_.data() + at, n);
        gdi->ClosePathFigure(path);
        at += n;
    }
    return path;
}

// Returns 0 without a device context or a figure of three points. All figures go into one
// PolyPolygon call so that the fill rule applies across them: under ALTERNATE, a figure inside
// another leaves a hole.
int QemPaint::FillRingGdi(HBRUSH brush, int winding)
{
    if (!dc_) return 0;
    std::vector<int> counts;
    if (SplitRingFigures(figurePoints_, counts) == 0) return 0;
    const int savedMode = dc_->SetPolyFillMode(winding ? WINDING : ALTERNATE);
    HBRUSH previous = brush ? dc_->SelectObject(brush) : nullptr;
    // The outline (the selected pen) follows the ring as built, bridges aside.
    dc_->PolyPolygon(figurePoints_.data(), counts.data(), int(counts.size()));
    if (previous) dc_->SelectObject(previous);
    dc_->SetPolyFillMode(savedMode);
    return 1;
}

// A smooth brush takes precedence over the GDI one. The source only points at the local counts and
// at figurePoints_, so it must not be kept beyond the BlendFill call.
int QemPaint::BlendFillRing(const Gdiplus::Brush* smooth, HBRUSH gdiBrush, int winding, int opacity)
{
    std::vector<int> counts;
    const int figures = SplitRingFigures(figurePoints_, counts);
    if (figures == 0) return 0;
    if (smooth) {
        if (figures == 1)
            return BlendFillPolygonGdiPlus(smooth, figurePoints_.data(), counts[0], winding, opacity);
        BlendFillSource source;
        source.smoothBrush = smooth;
        source.points = figurePoints_.data();
        source.counts = counts.data();
        source.ringCount = figures;
        source.winding = winding;
        return BlendFill(source, opacity);
    }
    if (!dc_ || !gdiBrush) return 0;
    // The GDI forms take the target's fill rule.
    const int savedMode = dc_->SetPolyFillMode(winding ? WINDING : ALTERNATE);
    const int r = figures == 1
                      ? BlendFillPolygon(gdiBrush, figurePoints_.data(), counts[0], opacity)
                      : BlendFillPolyPolygon(gdiBrush, figurePoints_.data(), counts.data(), figures, opacity);
    dc_->SetPolyFillMode(savedMode);
    return r;
}

int QemPaint::FillPolygon()
{
    PolygonFillState& fs = *polygonFill_;
    if (ringFailed_) {
        // The failure mark is cleared once it has cancelled this fill, so that the next ring isn't
        // refused too.
        ringFailed_ = 0;
        return 0;
    }
    if (ringCount_ < 3) return 0;
    const PolBrush* brush = fs.brush;
    const bool plus = fs.fillEnabled && brush && gdi_ && ZuGdi::UseForFills() && !(brush->GdiplusFlag & 1) &&
                      ZuGdi::CanUseBrushStyle(*brush);
    fs.usedGdiPlus = plus ? 1 : 0;
    if (plus) fs.fillEnabled = 0;

    if (fs.wantLabelPoint) {
        if (brush && brush->Pattern == kPatternSymbol) return SymbolFillPolygon();
        if (brush && brush->Pattern == kPatternAurora) {
            // The brush is withdrawn from the shared state only during the mask call. The local
            // pointer restores it and still steers the choices below.
            fs.brush = nullptr;
            const int r = MaskFillPolygon();
            fs.brush = brush;
            if (!fs.fillEnabled) return r;
        } else {
            const int r = MaskFillPolygon();
            // Without the GDI+ route the mask result is final; with it, the smooth fill follows
            // the mask.
            if (!plus) return r;
        }
    }
    if (plus) {
        POINT centre{};
        const POINT* centrePoint = nullptr;
        std::vector<POINT> gradientRing;
        const POINT* pts = nullptr;
        int count = 0;
        if (brush->Mode == 3 || brush->Mode == 5) {
            // A polygon centre is in map units and needs mapping, while the label point is only
            // rounded, being in device units already. With neither, the brush gets a null centre.
            if (fs.polygonCentre.z != 0) {
                MapToDevice(fs.polygonCentre, centre);
                centrePoint = &centre;
            } else if (fs.labelPoint.z == 1.0) {
                centre = POINT{RoundToInt(fs.labelPoint.x), RoundToInt(fs.labelPoint.y)};
                centrePoint = &centre;
            }
        }
        if (brush->Mode >= 2) {
            if (brush->Mode == 4 || brush->Mode == 5) {
                std::vector<int> counts;
                SplitRingFigures(gradientRing, counts);
                count = counts.empty() ? 0 : counts[0];
            } else {
                // The device box of the polygon's bounds.
                const FRect& b = fs.polygonBounds;
                // All four corners are mapped because two would not span the box if the mapping
                // turns the map: a 10 by 10 square turned by 45 degrees puts two opposite corners
                // at the same x, giving a box of no width.
                const _FPOINT corners[4] = {
                    {b.x0, b.y0, 0}, {b.x1, b.y0, 0}, {b.x1, b.y1, 0}, {b.x0, b.y1, 0}};
                POINT lo{INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN};
                for (const _FPOINT& c : corners) {
                    POINT q;
                    MapToDevice(c, q);
                    lo = POINT{std::min(lo.x, q.x), std::min(lo.y, q.y)};
                    hi = POINT{std::max(hi.x, q.x), std::max(hi.y, q.y)};
                }
                gradientRing = {lo, hi};
                count = 2;
            }
            pts = gradientRing.data();
        }
        const double hatchScale = settings_.HatchMag ? resolutionRatio_ : 0;
        // A plain brush to be blended is drawn opaque off-screen and laid on
        // at its own opacity: drawn at that opacity on white and then laid
        // on opaque, it would hide what lies beneath.
        const bool blend = brush->Mode < 2 && PolBrushBlendFill(*brush) == 1;
        const bool partial = brush->Alpha != 0 && brush->Alpha != 255;
        PolBrush opaque;
        // The copy leaves the style itself unchanged. Alpha 128 gives a brush made at 255 and laid
        // on at 128; Alpha 0 counts as opaque, like 255.
        if (blend && partial) {
            opaque = *brush;
            opaque.Alpha = 255;
        }
        Gdiplus::Brush* b = gdi_->CreateBrushFromStyle(blend && partial ? opaque : *brush, 0, pts, count,
                                                       centrePoint, hatchScale);
        if (!b) return 0;
        const int saved = gdi_->GetSmoothingMode();
        if (brush->GdiplusFlag & 2) gdi_->SetSmoothingMode(3);
        const int winding = PolBrushWindingFill(*brush);
        if (blend) {
            BlendFillRing(b, nullptr, winding, partial ? brush->Alpha : 255);
        } else {
            Gdiplus::GraphicsPath* path = RingPath(gdi_, winding);
            gdi_->FillPath(b, path);
            ZuGdi::DeletePath(path);
        }
        if (brush->GdiplusFlag & 2) gdi_->SetSmoothingMode(saved);
        ZuGdi::DeleteBrush(b);
        return 1;
    }

    if (brush) {
        if (brush->Pattern == kPatternSymbol) return SymbolFillPolygon();
        if (brush->Pattern == kPatternAurora) return AuroraFillPolygon();
        const bool hatch = brush->Pattern >= 2 && brush->Pattern <= 7;
        // Hatches, patterns 2 to 7, continue to the GDI brush even in mode 1; other patterns in
        // that mode go through the mask.
        if (brush->Mode == 1 && !hatch) return MaskFillPolygon();
        if (brush->Alpha != 0 && brush->Alpha != 255 && !(gdi_ && ZuGdi::UseForFills()))
            return MaskFillPolygon();
    }
    if (!brush || brush->Pattern == kPatternHollow || !IsStyleScaleVisible(brush->ScaleDispControl) ||
        ringCount_ < 2)
        return 0;
    if (!fs.fillEnabled) return 0;
    HBRUSH handle = CreateBrushFromPolBrush(brush, settings_.HatchMag ? 2 : 0, resolutionRatio_);
    int r = 0;
    if (PolBrushBlendFill(*brush) == 1)
        r = BlendFillRing(nullptr, handle, PolBrushWindingFill(*brush), brush->Alpha);
    else
        r = FillRingGdi(handle, PolBrushWindingFill(*brush));
    // The handle can be deleted here because FillRingGdi has already selected the previous brush
    // back; GDI does not delete a brush that is still selected.
    if (handle) DeleteObject(handle);
    return r ? 1 : 0;
}
