// The route overlay: each shown route as a dashed line with a chevron on
// every visible leg, its name, the names of waypoints beyond the window,
// the corridor of the followed route, the waypoint rings, the arrival
// circles of the followed route and the waypoint names.

#include <algorithm>
#include <cmath>
#include <set>

#include "app/shell/kiv2_paint_support.h"
#include "app/shell/kiv2_qem_paint.h"
#include "app/shell/system_env_mgr.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_array.h"
#include "util/gfx/zu_offset.h"

namespace {

// The edges count as inside, so a point exactly on the border passes. The rectangle must have x0
// <= x1 and y0 <= y1, otherwise no point passes.
bool InRect(const FRect& r, const _FPOINT& p)
{
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// Device points far beyond the window are pulled in so integer pixels
// cannot overflow; what lies that far out is never seen.
int ClampPixel(double v)
{
    // The limit is 16777216 pixels either way: a coordinate of 3e9, too large for a 32-bit int,
    // comes back as 16777216, while normal coordinates are merely rounded to the nearest pixel.
    constexpr double kLimit = 1 << 24;
    return int(std::lround(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v));
}

}  // namespace

// The route loop comes first because it does more than draw: it marks which waypoints belong to a
// shown route and which to the followed one. The rings, arrival circles and names below read those
// marks. The order is also the stacking order, so waypoint names go over rings and circles.
void Kiv2QemPaint::DrawRoutes()
{
    // The device context is required even when the drawing object exists, because text colour,
    // background mode and text measuring go through it. The layer may be null; then just the
    // corridor and the arrival circles are left out.
    if (!Routes || IndexMapMode || !dc_) return;
    const OverlayRoutes& store = *Routes;
    const int dpi = logPixels_;
    ZuGdi* gdi = gdi_;
    QemLayer* layer = project_ ? project_->GetCurLayer() : nullptr;

    // Saved here and put back after the route loop, so that the setting made for these paths does
    // not leak into later painting.
    const int savedGdip = useGdiPlus_;
    useGdiPlus_ = 1;
    // A COLORREF holds blue in its high byte, so 0x200000 is a very dark blue, not a red.
    dc_->SetTextColor(NightMode == 1 ? 0x646E64 : 0x200000);
    dc_->SetBkMode(TRANSPARENT);
    const ScaledGuiFont font(dc_, dpi);
    // Chevron arms are 3 mm times 1.3 long, whatever the resolution: at 96 dpi that is about 14.7
    // pixels.
    const double chevronLeg = 3.0 / 25.4 * dpi * 1.3;
    constexpr double kCos20 = 0.9396, kSin20 = 0.342;
    const int kTextGap = ScreenPx(4, dpi);

    const int nWay = static_cast<int>(store.wayPoints.size());
    // Both are indexed from zero like store.wayPoints. A waypoint that no valid route refers to
    // keeps 0 in used and gets neither ring nor name.
    std::vector<char> used(nWay, 0), followed(nWay, 0);
    std::vector<_FPOINT> routePoints;
    std::vector<POINT> chevrons;
    for (int k = 0; k < static_cast<int>(store.routes.size()); ++k) {
        const OverlayRoute& route = store.routes[k];
        // Skipping here also leaves the route's waypoints unmarked, so they stay hidden unless
        // another valid route shares them.
        if (route.valid != 1) continue;
        // navRoute is a zero-based index into store.routes. A value outside that range matches
        // nothing, and then no corridor or arrival circle is drawn.
        const bool isFollowed = k == store.navRoute;
        // The line width is in millimetres and rounds to the nearest pixel: 0.5 mm at 96 dpi gives
        // 1.89, hence 2.
        const int w = int(dpi * route.lineWidth / 25.4 + 0.5);
        const uint32_t colour = ArgbAt(route.lineColor, route.lineAlpha);
        GdipPen routePen(gdi, colour, float(w), kPenDashRound);
        GdipPen chevronPen(gdi, colour, float(w), kPenSolidRound);
        // Without the drawing object the same shapes go through the device
        // context, so a route never silently disappears.
        HPEN gdiPen = gdi ? nullptr : CreatePen(PS_DASH, w < 1 ? 1 : w, route.lineColor & 0xFFFFFF);
        // The mask clears the top byte, which GDI would otherwise read as a choice of palette
        // lookup rather than as colour.
        HPEN gdiChevron = gdi ? nullptr : CreatePen(PS_SOLID, w < 1 ? 1 : w, route.lineColor & 0xFFFFFF);
        HPEN oldPen = gdiPen ? dc_->SelectObject(gdiPen) : nullptr;
        if (gdi) gdi->SetPen(routePen.get());
        // Each route starts from an empty path; otherwise its first leg could join on to the route
        // before it.
        ClearPath();
        ResetPathCursor();
        routePoints.clear();
        chevrons.clear();
        bool first = true;
        for (const int32_t number : route.wayPoints) {
            // Route entries count waypoints from 1: with three waypoints, 3 reads index 2, while 0
            // and 4 are skipped and the line runs straight on to the next usable entry.
            if (number < 1 || number > nWay) continue;
            const OverlayWayPoint& wp = store.wayPoints[number - 1];
            used[number - 1] = 1;
            if (isFollowed) followed[number - 1] = 1;
            routePoints.push_back(wp.pos);
            if (first) {
                PathMoveTo(wp.pos);
                first = false;
                continue;
            }
            // Comparing the point count before and after PathLineTo tells whether this leg added
            // anything to the path. If it did, the last two points are the stretch to mark,
            // already in device pixels. Requiring c1 > 1 keeps the index c1 - 2 from going
            // negative.
            const int c0 = pathPointCount_;
            PathLineTo(wp.pos);
            const int c1 = pathPointCount_;
            if (!(c1 > c0 && c1 > 1)) continue;
            const POINT p = pathPoints_[c1 - 2], q = pathPoints_[c1 - 1];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double len = std::hypot(dx, dy);
            // Both ends fall on the same pixel, so there is no direction to show and the division
            // below would be by zero.
            if (len == 0) continue;
            const POINT m{(p.x + q.x) / 2, (p.y + q.y) / 2};
            // Multiplying the leg vector by t gives a vector of exactly chevronLeg pixels. For a
            // leg 100 pixels to the right at 96 dpi, t is about 0.147 and the arms end some 13.9
            // pixels left of the middle, 5 above and 5 below it.
            const double t = chevronLeg / len;
            // The leg direction turned by +-20 degrees, drawn backwards from
            // the middle: a chevron pointing the way of travel.
            const double ax = m.x - t * (dx * kCos20 - dy * kSin20),
                         ay = m.y - t * (dx * kSin20 + dy * kCos20);
            const double bx = m.x - t * (dx * kCos20 + dy * kSin20),
                         by = m.y - t * (-dx * kSin20 + dy * kCos20);
            if (gdi) {
                gdi->DrawLineWith(chevronPen.get(), m.x, m.y, int(ax), int(ay));
                gdi->DrawLineWith(chevronPen.get(), m.x, m.y, int(bx), int(by));
            } else {
                // The chevron pen is selected just for these strokes. The dashed pen must be back
                // before StrokePath, which runs after all legs are collected.
                HPEN keep = dc_->SelectObject(gdiChevron);
                dc_->MoveTo(m.x, m.y);
                dc_->LineTo(int(ax), int(ay));
                dc_->MoveTo(m.x, m.y);
                dc_->LineTo(int(bx), int(by));
                dc_->SelectObject(keep);
            }
            // The name goes one chevron length ahead of the leg's middle, towards the unseen
            // waypoint. The test looks at the end of a leg, so the first waypoint of a route gets
            // no name here.
            if (!InRect(mapClip_, wp.pos)) {
                const POINT tip{int(m.x + t * dx), int(m.y + t * dy)};
                PlaceText(RECT{tip.x, tip.y, tip.x, tip.y}, POINT{tip.x + kTextGap, tip.y + kTextGap},
                          wp.name, kTextGap);
            }
            chevrons.push_back(m);
        }
        StrokePath();
        // routePen ends with this pass of the loop, so the drawing object must let go of it first.
        if (gdi) gdi->SetPen(nullptr);
        if (gdiPen) {
            // A GDI pen must not be deleted while it is selected; the chevron pen was already
            // deselected after each leg.
            dc_->SelectObject(oldPen);
            DeleteObject(gdiPen);
        }
        if (gdiChevron) DeleteObject(gdiChevron);

        // With no visible leg there is no chevron to hang the name on, and it is omitted.
        if (!route.name.isEmpty() && !chevrons.empty()) {
            // Above and left of the middle chevron, unless that place is taken.
            const POINT& c = chevrons[chevrons.size() / 2];
            const SIZE extent = dc_->GetTextExtent(route.name);
            // Subtracting the text size makes the name end at the gap: with the chevron at x 300,
            // a gap of 4 and a text 50 wide, it runs from 246 to 296.
            PlaceText(RECT{c.x, c.y, c.x, c.y}, POINT{c.x - kTextGap - extent.cx, c.y - kTextGap - extent.cy},
                      route.name, kTextGap);
        }

        // The corridor of the followed route: the course width to each side.
        if (isFollowed && SystemEnvMgr::GetCourseWidthDisp() && !chevrons.empty() && layer &&
            routePoints.size() >= 2) {
            const POINT& c = chevrons[chevrons.size() / 2];
            _FPOINT at;
            double hx = 0, hy = 0;
            // The length of a metre in map data is taken at the middle chevron, a place in view,
            // and used for the whole corridor. The width is in nautical miles: 0.2 gives 370.4 m,
            // so 185.2 m to each side.
            if (DeviceToMap(_FPOINT(c.x, c.y), at) &&
                layer->MetresToDataLength(SystemEnvMgr::GetCourseWidth() * 1852 / 2, &hx, &hy, &at)) {
                ZuArray<_FPOINT> left, right;
                const int n = static_cast<int>(routePoints.size());
                if (OffsetPolyline(routePoints.data(), n, -hx, -hy, left, 3) >= 2 &&
                    OffsetPolyline(routePoints.data(), n, hx, hy, right, 3) >= 2) {
                    std::vector<POINT> ring;
                    auto add = [&](const _FPOINT& p) {
                        _FPOINT d;
                        if (MapToDeviceF(p, d)) ring.push_back(POINT{ClampPixel(d.x), ClampPixel(d.y)});
                    };
                    // The left side runs forwards and the right side backwards, so the outline
                    // goes round the corridor: L0, L1, R1, R0, L0. Adding both in the same
                    // direction would make it cross itself. Points that cannot be converted are
                    // left out.
                    for (int i = 0; i < left.GetSize(); ++i) add(left[i]);
                    for (int i = right.GetSize() - 1; i >= 0; --i) add(right[i]);
                    if (!ring.empty()) ring.push_back(ring.front());
                    // The fill has half the line's alpha, so 200 becomes 100; an alpha of 0 gives
                    // 128.
                    const int alpha = route.lineAlpha == 0 ? 128 : route.lineAlpha / 2;
                    if (gdi) {
                        GdipBrush brush(gdi, ArgbAt(route.lineColor, alpha));
                        gdi->FillPolygonWithMode(brush.get(), ring.data(), int(ring.size()), 1);
                    } else if (ring.size() >= 3) {
                        HBRUSH b = CreateSolidBrush(route.lineColor & 0xFFFFFF);
                        HBRUSH oldBrush = dc_->SelectObject(b);
                        HGDIOBJ oldPen2 = dc_->SelectStockObject(NULL_PEN);
                        dc_->Polygon(ring.data(), int(ring.size()));
                        dc_->SelectObject(oldPen2);
                        dc_->SelectObject(oldBrush);
                        DeleteObject(b);
                    }
                }
            }
        }
    }
    useGdiPlus_ = savedGdip;
    if (gdi) gdi->SetPen(nullptr);

    // Waypoint rings.
    const COLORREF fill = NightMode == 1 ? 0x000080 : 0x0000FF;
    const COLORREF other = NightMode == 1 ? 0x0F4C79 : 0x1D98F2;
    GdipBrush ringBrush(gdi, ArgbAt(fill, 100));
    // Dot, ring and ring pens of screen pixels, at the paint's resolution.
    const int dot = ScreenPx(4, dpi), ring = ScreenPx(7, dpi);
    const int followedWidth = std::max(1, ScreenPx(3, dpi)), otherWidth = std::max(1, ScreenPx(1, dpi));
    GdipPen followedPen(gdi, ArgbAt(fill, 100), float(followedWidth), kPenSolidRound);
    GdipPen otherPen(gdi, ArgbAt(other, 100), float(otherWidth), kPenSolidRound);
    // Rings and names share this test, so a name appears only where a ring does. The position in s
    // is usable only when the result is true.
    auto visible = [&](int i, POINT& s) {
        const OverlayWayPoint& wp = store.wayPoints[i];
        return wp.valid == 1 && used[i] && InRect(mapClipWide_, wp.pos) && MapToDevice(wp.pos, s);
    };
    for (int i = 0; i < nWay; ++i) {
        POINT s;
        if (!visible(i, s)) continue;
        if (gdi) {
            gdi->FillEllipseWith(ringBrush.get(), CircleRect(s.x, s.y, dot));
            gdi->DrawEllipseWith(followed[i] ? followedPen.get() : otherPen.get(),
                                 CircleRect(s.x, s.y, ring));
        } else {
            HBRUSH b = CreateSolidBrush(fill);
            HPEN none = CreatePen(PS_NULL, 0, 0);
            HBRUSH oldBrush = dc_->SelectObject(b);
            HPEN oldPen = dc_->SelectObject(none);
            dc_->Ellipse(s.x - dot, s.y - dot, s.x + dot, s.y + dot);
            HPEN ringPen =
                CreatePen(PS_SOLID, followed[i] ? followedWidth : otherWidth, followed[i] ? fill : other);
            dc_->SelectObject(ringPen);
            // The hollow brush keeps the ring from painting over the dot just drawn.
            dc_->SelectStockObject(NULL_BRUSH);
            dc_->Ellipse(s.x - ring, s.y - ring, s.x + ring, s.y + ring);
            // The original pen and brush go back first, which frees all three created objects for
            // deletion.
            dc_->SelectObject(oldPen);
            dc_->SelectObject(oldBrush);
            DeleteObject(ringPen);
            DeleteObject(none);
            DeleteObject(b);
        }
    }

    // Arrival circles of the followed route.
    if (SystemEnvMgr::GetArrivalRadialDisp() && layer) {
        const COLORREF grey = NightMode == 1 ? 0x404040 : 0x808080;
        GdipBrush brush(gdi, ArgbAt(grey, 48));
        const double metres = SystemEnvMgr::GetArrivalRadial() * 1852;
        for (int i = 0; i < nWay; ++i) {
            const OverlayWayPoint& wp = store.wayPoints[i];
            if (wp.valid != 1 || !followed[i] || !InRect(mapClipWide_, wp.pos)) continue;
            double dx = 0, dy = 0;
            _FPOINT at = wp.pos;
            // The conversion is made afresh at each waypoint, because the data length of a metre
            // can differ from place to place.
            if (!layer->MetresToDataLength(metres, &dx, &dy, &at)) continue;
            _FPOINT s, ex, ey;
            if (!MapToDeviceF(wp.pos, s) || !MapToDeviceF(_FPOINT(wp.pos.x - dx, wp.pos.y), ex) ||
                !MapToDeviceF(_FPOINT(wp.pos.x, wp.pos.y - dy), ey))
                continue;
            // Each radius is the pixel distance from the centre to a point moved along one data
            // axis. Using hypot keeps it right in a turned view: a centre at (100, 100) and a
            // moved point at (70, 140) give 50.
            const int rx = int(std::lround(std::hypot(ex.x - s.x, ex.y - s.y)));
            const int ry = int(std::lround(std::hypot(ey.x - s.x, ey.y - s.y)));
            const int cx = int(std::lround(s.x)), cy = int(std::lround(s.y));
            if (gdi) {
                gdi->FillEllipseWith(brush.get(), Gdiplus::Rect{cx - rx, cy - ry, 2 * rx, 2 * ry});
            } else {
                HBRUSH b = CreateSolidBrush(grey);
                HBRUSH oldBrush = dc_->SelectObject(b);
                HGDIOBJ oldPen = dc_->SelectStockObject(NULL_PEN);
                dc_->Ellipse(cx - rx, cy - ry, cx + rx, cy + ry);
                dc_->SelectObject(oldPen);
                dc_->SelectObject(oldBrush);
                DeleteObject(b);
            }
        }
    }

    // Waypoint names.
    for (int i = 0; i < nWay; ++i) {
        POINT s;
        if (store.wayPoints[i].name.isEmpty() || !visible(i, s)) continue;
        // The ring's box is passed as the object being named, and the text starts one gap to the
        // right of it.
        PlaceText(RECT{s.x - ring, s.y - ring, s.x + ring, s.y + ring}, POINT{s.x + ring + kTextGap, s.y},
                  store.wayPoints[i].name, kTextGap);
    }
}
