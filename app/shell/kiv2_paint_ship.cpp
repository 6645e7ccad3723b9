// The own ship in navigation mode: the recorded track, the sense area the
// hazard checks watch, and the ship symbol with its course vector. Ground
// offsets are laid out in the metric plane of the view centre.

#include <cmath>

#include "app/shell/kiv2_paint_support.h"
#include "app/shell/kiv2_qem_paint.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Speed in km/h becomes metres per minute first: 18 km/h is 300 m a minute, so 6 minutes give 1800
// m.
double MetresIn(double kmh, double minutes) { return kmh * 1000 / 60 * minutes; }

}  // namespace

// The point goes into the metric plane, is shifted there and comes back. Both conversions must use
// the same centre, or the shift would be mixed with a change of plane. Callers must check the
// result, since it is false without a layer or when a conversion fails.
bool Kiv2QemPaint::OffsetMetres(const _FPOINT& p, double east, double north, _FPOINT& out) const
{
    QemLayer* layer = project_ ? project_->GetCurLayer() : nullptr;
    if (!layer) return false;
    const _FPOINT centre(view_.cx, view_.cy);
    _FPOINT m;
    if (!layer->DataToUtmNear(p, m, &centre)) return false;
    m.x += east;
    m.y += north;
    return layer->UtmToDataNear(m, out, &centre) != 0;
}

void Kiv2QemPaint::DrawTrack()
{
    // The trip's track shows with or without a fix, in plan mode as well.
    if (Track.size() < 2 || (!gdi_ && !dc_)) return;
    // The track is 0.15 mm wide but at least 2 pixels: 96 dpi yields 0 and is raised to 2, 600 dpi
    // yields 3.
    const int width = std::max(2, int(logPixels_ * 0.15 / 25.4));
    const COLORREF colour = NightMode ? 0x8B9888 : 0x070707;
    GdipPen pen(gdi_, ArgbAt(colour, 192), float(width), kPenSolidRound);
    HPEN gdiPen = gdi_ ? nullptr : CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = gdiPen ? dc_->SelectObject(gdiPen) : nullptr;
    const int savedGdip = useGdiPlus_;
    useGdiPlus_ = gdi_ ? 1 : 0;
    // The previous pen is kept and put back after the stroke, because the pen made here ends with
    // this method.
    Gdiplus::Pen* oldGdip = gdi_ ? gdi_->SetPen(pen.get()) : nullptr;
    ClearPath();
    ResetPathCursor();
    PathMoveTo(Track.front());
    // The loop stops before the last point, which goes through PathLineTo instead. With five
    // points it handles indexes 1 to 3; with two it does not run.
    for (size_t i = 1; i + 1 < Track.size(); ++i) PathLineToStep(Track[i]);
    PathLineTo(Track.back());
    StrokePath();
    if (gdi_) gdi_->SetPen(oldGdip);
    useGdiPlus_ = savedGdip;
    if (gdiPen) {
        dc_->SelectObject(old);
        DeleteObject(gdiPen);
    }
}

// The area is either a sector ahead of the ship or a circle around it, as SenseAreaMode selects.
// Both get their pixel radius by mapping a point at the wanted ground distance, so the size
// follows the map scale.
void Kiv2QemPaint::DrawSenseArea()
{
    if (IndexMapMode || !SenseAreaDisp || !ShipValid || ShipLost || (!gdi_ && !dc_)) return;
    const COLORREF colour = NightMode ? 0x804080 : 0xFF80FF;
    _FPOINT s;
    if (!MapToDeviceF(ShipPos, s)) return;
    const int sx = int(s.x), sy = int(s.y);
    GdipBrush brush(gdi_, ArgbAt(colour, 64));
    HBRUSH gdiBrush = gdi_ ? nullptr : CreateSolidBrush(colour);
    HGDIOBJ oldBrush = gdiBrush ? dc_->SelectObject(gdiBrush) : nullptr;
    HGDIOBJ oldPen = gdiBrush ? dc_->SelectStockObject(NULL_PEN) : nullptr;
    if (SenseAreaMode) {
        // The sector reaches as far as the ship travels in SenseAreaRadial minutes; a ship at rest
        // gives radius 0 and no sector.
        const double reach = MetresIn(ShipSpeed, SenseAreaRadial);
        // A course runs clockwise from north, while cos and sin expect an angle counter-clockwise
        // from east. Course 90 becomes 0, which is due east.
        const double a = (90 - ShipCourse) * kPi / 180;
        _FPOINT end, e;
        if (OffsetMetres(ShipPos, reach * std::cos(a), reach * std::sin(a), end) && MapToDeviceF(end, e)) {
            const int r = int(std::lround(std::hypot(e.x - s.x, e.y - s.y)));
            const int w = int(SenseAreaWidthDeg);
            // GDI+ angles run clockwise from the right-hand axis, hence the 90 taken off, along
            // with the view's rotation. Course 90, no rotation and a width of 30 start at -15 and
            // sweep to 15, centred on east.
            const int start = int(ShipCourse - 90 - angleDegrees_) - w / 2;
            if (r > 0 && w > 0) {
                if (gdi_) {
                    gdi_->FillPieWith(brush.get(), CircleRect(sx, sy, r), float(start), float(w));
                } else {
                    // GDI's pie runs counter-clockwise from its first radial.
                    const double a0 = -(start + w) * kPi / 180, a1 = -start * kPi / 180;
                    dc_->Pie(sx - r, sy - r, sx + r, sy + r, sx + int(r * std::cos(a0)),
                             sy - int(r * std::sin(a0)), sx + int(r * std::cos(a1)),
                             sy - int(r * std::sin(a1)));
                }
            }
        }
    } else {
        _FPOINT east, e;
        // The radius is in nautical miles, so 0.5 gives 926 m, measured towards the east.
        if (OffsetMetres(ShipPos, SenseAreaCircle * 1852, 0, east) && MapToDeviceF(east, e)) {
            const int r = int(std::hypot(e.x - s.x, e.y - s.y));
            if (r > 0) {
                if (gdi_)
                    gdi_->FillEllipseWith(brush.get(), CircleRect(sx, sy, r));
                else
                    dc_->Ellipse(sx - r, sy - r, sx + r, sy + r);
            }
        }
    }
    if (gdiBrush) {
        dc_->SelectObject(oldPen);
        dc_->SelectObject(oldBrush);
        DeleteObject(gdiBrush);
    }
}

void Kiv2QemPaint::DrawOwnShip()
{
    if (!ShipValid || (!gdi_ && !dc_)) return;
    constexpr COLORREF kShip = 0x0080C0;
    // A lost fix: the last known position as a dashed grey ring, nothing
    // that would tell of a course or a speed nobody has.
    const COLORREF colour = !ShipLost ? kShip : NightMode ? 0x505050 : 0x808080;
    _FPOINT sf;
    if (!MapToDeviceF(ShipPos, sf)) return;
    const int sx = int(sf.x), sy = int(sf.y);
    GdipPen pen(gdi_, ArgbAt(colour, 255), 3, ShipLost ? kPenDashRound : kPenSolidRound);
    HPEN gdiPen = gdi_ ? nullptr : CreatePen(ShipLost ? PS_DASH : PS_SOLID, 3, colour);
    HGDIOBJ oldPen = gdiPen ? dc_->SelectObject(gdiPen) : nullptr;
    HGDIOBJ oldBrush = gdiPen ? dc_->SelectStockObject(NULL_BRUSH) : nullptr;
    // Endpoints are cut to whole pixels here, so callers can work in doubles whichever way the
    // line is drawn.
    auto line = [&](double x1, double y1, double x2, double y2) {
        if (gdi_) {
            gdi_->DrawLineWith(pen.get(), int(x1), int(y1), int(x2), int(y2));
        } else {
            dc_->MoveTo(int(x1), int(y1));
            dc_->LineTo(int(x2), int(y2));
        }
    };
    if (gdi_)
        gdi_->DrawEllipseWith(pen.get(), CircleRect(sx, sy, 9));
    else
        dc_->Ellipse(sx - 9, sy - 9, sx + 9, sy + 9);
    // Below 5 km/h, or with the fix lost, the ring stands alone, without cross or vector.
    if (ShipSpeed >= 5 && !ShipLost) {
        // The angle combines course and view rotation. With both at 0, the first line lies level,
        // across the course, and the second upright, along it.
        const double t = (angleDegrees_ - ShipCourse) * kPi / 180;
        const double c = std::cos(t), s = std::sin(t);
        line(sx - 8 * c, sy + 8 * s, sx + 8 * c, sy - 8 * s);
        line(sx - 8 * s, sy - 8 * c, sx + 8 * s, sy + 8 * c);
        if (VectorLineDisp) {
            const double length = MetresIn(ShipSpeed, VectorLineMin);
            const double course = ShipCourse * kPi / 180;
            const double ue = std::sin(course), un = std::cos(course);
            _FPOINT end, e;
            if (OffsetMetres(ShipPos, length * ue, length * un, end) && MapToDeviceF(end, e))
                line(sx, sy, e.x, e.y);
            const double step = MetresIn(ShipSpeed, VectorLineTickMin);
            // A step of 0 would never reach the end of the vector, so the loop would not finish.
            if (VectorLineTickDisp && step > 0) {
                // The small margin keeps a tick off the vector's end: 1800 m with a step of 600 m
                // gets ticks at 600 and 1200.
                for (int i = 1; i * step < length - 1e-10; ++i) {
                    _FPOINT tick, p;
                    if (!OffsetMetres(ShipPos, i * step * ue, i * step * un, tick) || !MapToDeviceF(tick, p))
                        continue;
                    // Ticks are drawn across the course, parallel to the cross's first line.
                    line(p.x - 8 * c, p.y + 8 * s, p.x + 8 * c, p.y - 8 * s);
                }
            }
        }
    }
    if (gdiPen) {
        // Stock brush and created pen are swapped out before the pen is deleted.
        dc_->SelectObject(oldBrush);
        dc_->SelectObject(oldPen);
        DeleteObject(gdiPen);
    }
}
