/*
 * Chooses a screen position for a window by trying fixed candidates and measuring what each would
 * cover. PlaceNavigationWindow works purely on the rectangles of a scene, so it can be tested
 * without widgets; CurrentNavigationScene gathers such a scene from the live main window, chart
 * and tool bars. The same scene type carries both, and empty rectangles in it stand for things
 * that are absent and so cost nothing to cover.
 */
#include "app/shell/window_place.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"

namespace {

qint64 Area(const QRect& a, const QRect& b)
{
    const QRect r = a.intersected(b);
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

qint64 Area(const QRect& a, const QRegion& b)
{
    qint64 sum = 0;
    // The rectangles of a QRegion never overlap, so their areas can be added without counting a
    // pixel twice.
    for (const QRect& r : b.intersected(a)) sum += qint64(r.width()) * r.height();
    return sum;
}

// A null or hidden widget gives an empty rectangle, which adds nothing to the region or scene it
// goes into.
QRect OnScreen(const QWidget* w)
{
    return w && w->isVisible() ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
}

}  // namespace

QPoint PlaceNavigationWindow(const NavigationScene& scene, const QSize& size)
{
    const int w = size.width(), h = size.height();
    const QRect &screen = scene.screen, &f = scene.frame, &v = scene.view, &ship = scene.ship;
    // Beside the main window, where the screen has room: nothing of it hidden.
    const QRect outside[] = {
        QRect(f.right() + 1, f.top(), w, h),
        QRect(f.left() - w, f.top(), w, h),
        QRect(f.left(), f.bottom() + 1, w, h),
        QRect(f.left(), f.top() - h, w, h),
    };
    // The order is right, left, below, above. With a frame from x 700 to 1899 on a 1920 wide
    // screen, a window 360 wide does not fit at 1900, so it goes to 700 - 360 = 340.
    for (const QRect& r : outside)
        if (screen.contains(r)) return r.topLeft();
    // The max is applied last, so a window larger than the screen keeps its top-left corner
    // visible.
    const auto clamp = [&](QPoint p) {
        p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - w)));
        p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - h)));
        return p;
    };
    // The chart's corners, its edges' outsides, the sides of the ship's
    // surroundings, and the screen's corners.
    std::vector<QPoint> places = {
        v.topLeft(),
        QPoint(v.right() + 1 - w, v.top()),
        QPoint(v.left(), v.bottom() + 1 - h),
        QPoint(v.right() + 1 - w, v.bottom() + 1 - h),
        QPoint(v.left() - w, v.bottom() + 1 - h),
        QPoint(v.left() - w, v.top()),
        QPoint(v.right() + 1, v.bottom() + 1 - h),
        QPoint(v.right() + 1, v.top()),
        QPoint(v.left(), v.bottom() + 1),
        QPoint(v.right() + 1 - w, v.bottom() + 1),
        QPoint(screen.right() + 1 - w, screen.bottom() + 1 - h),
        QPoint(screen.left(), screen.bottom() + 1 - h),
        QPoint(screen.right() + 1 - w, screen.top()),
        screen.topLeft(),
    };
    // An empty ship rectangle has no sides to stand beside.
    if (!ship.isEmpty()) {
        for (const int y : {v.top(), v.bottom() + 1 - h}) {
            places.emplace_back(ship.left() - w, y);
            places.emplace_back(ship.right() + 1, y);
        }
        for (const int x : {v.left(), v.right() + 1 - w}) {
            places.emplace_back(x, ship.top() - h);
            places.emplace_back(x, ship.bottom() + 1);
        }
    }
    // What the sailor must see first, then the chart.
    const auto cost = [&](const QPoint& at) {
        // Pairs compare by their first part, so one pixel of ship or pane outweighs any amount of
        // chart. Where ship and pane overlap, the pixels count twice.
        const QRect r(at, size);
        return std::pair(Area(r, ship) + Area(r, scene.toolPane), Area(r, v));
    };
    QPoint best = clamp(places.front());
    auto least = cost(best);
    for (const QPoint& p : places) {
        const QPoint at = clamp(p);
        const auto c = cost(at);
        // Strictly less: among equal costs the earlier place in the list wins, so the list's order
        // is a preference.
        if (c < least) least = c, best = at;
    }
    return best;
}

QRect ShipSurroundings(const QPoint& ship, const QRect& view)
{
    // A chart of 950 by 726 gives 726 / 5 = 145, a square of 291 pixels; below 500 on the shorter
    // side the floor of 100 takes over.
    const int reach = std::max(100, std::min(view.width(), view.height()) / 5);
    return QRect(ship.x() - reach, ship.y() - reach, 2 * reach + 1, 2 * reach + 1);
}

NavigationScene CurrentNavigationScene()
{
    NavigationScene scene;
    CMainFrame* frame = GetMainFrame();
    CKiv2View* view = frame ? frame->GetActiveView() : nullptr;
    QScreen* screen = frame && frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    // The scene goes back with all its rectangles empty, which callers detect by the empty view.
    if (!view || !view->isVisible() || !screen) return scene;
    scene.screen = screen->availableGeometry();
    scene.frame = frame->frameGeometry();
    scene.view = OnScreen(view);
    CToolDialogBar1* gps = frame->GetToolDialogBar1();
    for (const QWidget* bar :
         {static_cast<const QWidget*>(gps), static_cast<const QWidget*>(frame->GetToolDialogBar2()),
          static_cast<const QWidget*>(frame->GetToolDialogBar3())})
        scene.toolPane += OnScreen(bar);
    // The chart follows the ship: without a position its centre stands in.
    QPoint at = scene.view.center();
    _FPOINT ship;
    POINT pixel{};
    // A live fix is tried before the last known position, and either counts only if the chart can
    // turn it into a pixel.
    if (gps && (gps->GetShipFix(ship) || gps->GetLastKnownPosition(ship)) && view->WorldToClient(ship, pixel))
        at = view->mapToGlobal(QPoint(pixel.x, pixel.y));
    // A ship outside the chart leaves the rectangle empty, so it does not influence the placement.
    if (scene.view.contains(at)) scene.ship = ShipSurroundings(at, scene.view);
    return scene;
}
