/*
 * Chooses the monitor for a stored dialog position and tests whether the position may be used
 * there. ZuDecidePlacement finds the monitor by squared distance, applies the main-window
 * condition, then runs the test of the given mode. It only computes: the caller moves the window.
 */
#include "util/ui/zu_placement.h"

#include <cstdint>
#include <limits>

namespace {

int64_t DistanceSquared(const RECT& r, POINT p)
{
    // The last pixel inside is right - 1, so for a right edge of 1920 a point at x 1920 is 1 away,
    // not 0.
    const int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - (r.right - 1) : 0);
    const int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - (r.bottom - 1) : 0);
    return dx * dx + dy * dy;
}

}  // namespace

int ZuNearestMonitor(const std::vector<RECT>& monitors, POINT pt)
{
    int best = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const int64_t d = DistanceSquared(monitors[i], pt);
        // The strict comparison keeps the earlier monitor when two are equally near.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

ZuPlacementDecision ZuDecidePlacement(int mode, const ZuSavedPlacement& s, const RECT& window,
                                      const std::vector<RECT>& monitors, int dialogModeSel,
                                      const RECT* mainWindow)
{
    ZuPlacementDecision d;
    const int rw = window.right - window.left;
    const int rh = window.bottom - window.top;
    // The stored corner is combined with the current size, in mode 2 as well.
    const POINT centre{s.x + rw / 2, s.y + rh / 2};
    const int m = ZuNearestMonitor(monitors, centre);
    if (m < 0) return d;
    const RECT& M = monitors[size_t(m)];
    if (dialogModeSel == 1 && mainWindow) {
        const POINT mainCentre{(mainWindow->left + mainWindow->right) / 2,
                               (mainWindow->top + mainWindow->bottom) / 2};
        if (ZuNearestMonitor(monitors, mainCentre) != m) return d;
    }
    if (mode == 2) {
        // Only the corner must lie well inside. On a 1920 wide monitor starting at 0, x may be 0
        // to 1887 and the width at most 1952.
        d.apply = s.x >= M.left && s.y >= M.top && s.width > 0 && s.height > 0 && s.x < M.right - 32 &&
                  s.y < M.bottom - 32 && s.width <= (M.right - M.left) + 32 &&
                  s.height <= (M.bottom - M.top) + 32;
        d.rect = RECT{s.x, s.y, s.x + s.width, s.y + s.height};
        d.maximise = s.zoom > 0;
    } else if (mode == 1) {
        // Here the whole window must fit, short of the right and bottom edges: 800 wide on 1920, x
        // 1119 passes and 1120 does not.
        d.apply = s.x >= M.left && s.y >= M.top && s.x < M.right - 32 && s.y < M.bottom - 32 &&
                  s.x + rw < M.right && s.y + rh < M.bottom;
        d.rect = RECT{s.x, s.y, s.x + rw, s.y + rh};
    }
    return d;
}
