/*
 * Computes the top-left corner of a popup from a point, the popup's size and an optional offset.
 * Corner makes the choice between the four sides, and Clamp limits a flipped result to the area's
 * left and top. The monitor variant tries the monitors under the point and falls back to the
 * virtual screen; the shorter entry points only fill in Qt's screens or default options.
 */
#include "util/ui/zu_popup.h"

#include <algorithm>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace {

// Adds the width and height because QRect::right() and bottom() name the last pixel, while RECT's
// edges are exclusive.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

bool Contains(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

std::vector<RECT> Monitors()
{
    std::vector<RECT> out;
    // Screens exist only with a GUI application; the cast gives null for a plain QCoreApplication
    // or for none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(ToRect(s->geometry()));
    return out;
}

// The corner before the clamp; `fits` tells whether case 1 applied.
POINT Corner(POINT pt, const RECT& window, const SIZE* offset, const RECT& area, bool& fits)
{
    const LONG w = window.right - window.left;
    const LONG h = window.bottom - window.top;
    const LONG ox = offset ? offset->cx : 0;
    const LONG oy = offset ? offset->cy : 0;
    // A window that ends exactly on the area's edge still fits (the right
    // and bottom edges are exclusive).
    const bool right = pt.x + w <= area.right;
    const bool below = pt.y + h <= area.bottom;
    fits = right && below;
    if (fits) return POINT{pt.x + ox, pt.y - oy};
    // The offset counts only on the flipped axis. In a 1920x1080 area, point (1900, 100), window
    // 200x300 and offset (10, 5) give 1900 - 200 - 10, so the corner is (1690, 100).
    if (right) return POINT{pt.x, pt.y - h - oy};
    if (below) return POINT{pt.x - w - ox, pt.y};
    return POINT{pt.x - w - ox, pt.y - h - oy};
}

// Right and bottom are left alone, so a popup larger than the area still shows its top-left part.
POINT Clamp(POINT c, const RECT& area) { return POINT{std::max(c.x, area.left), std::max(c.y, area.top)}; }

}  // namespace

POINT PlacePopupInArea(POINT pt, const RECT& window, const SIZE* offset, const RECT& area)
{
    bool fits = false;
    const POINT c = Corner(pt, window, offset, area, fits);
    return fits ? c : Clamp(c, area);
}

POINT PlacePopupOnMonitors(POINT pt, const RECT& window, const SIZE* offset, int options,
                           const std::vector<RECT>& monitors, const RECT& virtualScreen)
{
    if (options & kPopupUseMonitors) {
        // Where monitors overlap, as mirrored ones do, the one listed last wins.
        for (auto it = monitors.rbegin(); it != monitors.rend(); ++it) {
            if (!Contains(*it, pt)) continue;
            bool fits = false;
            const POINT c = Corner(pt, window, offset, *it, fits);
            if (fits) return c;
            if (!(options & kPopupSkipUnfitMonitor)) return Clamp(c, *it);
            // A flipped corner still inside the left and top edges is good enough; otherwise the
            // search goes on to other monitors holding the point.
            if (c.x >= it->left && c.y >= it->top) return c;
        }
    }
    // Also reached when the point lies on no monitor or kPopupUseMonitors is not set.
    return PlacePopupInArea(pt, window, offset, virtualScreen);
}

RECT GetVirtualScreenRect()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return RECT{};
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? ToRect(s->virtualGeometry()) : RECT{};
}

POINT PlacePopupOnVirtualScreen(POINT pt, const RECT& window, const SIZE* offset)
{
    return PlacePopupInArea(pt, window, offset, GetVirtualScreenRect());
}

POINT PlacePopupEx(POINT pt, const RECT& window, const SIZE* offset, int options)
{
    return PlacePopupOnMonitors(pt, window, offset, options, Monitors(), GetVirtualScreenRect());
}

POINT PlacePopup(POINT pt, const RECT& window, const SIZE* offset)
{
    return PlacePopupEx(pt, window, offset, kPopupUseMonitors);
}
