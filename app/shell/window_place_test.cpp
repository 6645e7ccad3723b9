// Where a window opened under way first stands: on the screen, clear of the
// ship's surroundings and the tool pane, beside the main window when the
// screen has room.

#include "app/shell/window_place.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlace, BesideTheWindowElseOnTheScreenClearOfTheShipAndThePane)
{
    const QSize size(360, 420);
    const QRect hd(0, 0, 1920, 1080), laptop(0, 0, 1200, 750);
    // Navigation mode at a laptop's size: the pane on the left, the chart
    // beside it with the ship at its middle, or lower down when the chart
    // turns course-up.
    const QRect pane(0, 24, 250, 726), chart(250, 24, 950, 726);
    const QRect middle = ShipSurroundings(chart.center(), chart);
    const QRect low = ShipSurroundings(QPoint(725, 570), chart);
    const struct {
        const char* name;
        QRect screen, frame, view;
        QRegion pane;
        QRect ship;
        bool clear;  // a place off the ship and the pane exists
        QPoint expected;
    } cases[] = {
        {"room right of the window", hd, QRect(0, 0, 1200, 750), chart, pane, middle, true, QPoint(1200, 0)},
        {"room left of it", hd, QRect(700, 0, 1200, 750), chart.translated(700, 0), pane.translated(700, 0),
         middle.translated(700, 0), true, QPoint(340, 0)},
        {"room below it", QRect(0, 0, 1280, 1200), laptop, chart, pane, middle, true, QPoint(0, 750)},
        // The old first choice, left of the chart, was over the pane and off
        // the screen's left edge.
        {"filling the screen, course-up", laptop, laptop, chart, pane, low, true, QPoint()},
        {"filling the screen, the ship in the middle", laptop, laptop, chart, pane, middle, false, QPoint()},
        {"the pane on the right", laptop, laptop, QRect(0, 24, 950, 726), QRegion(950, 24, 250, 726),
         ShipSurroundings(QPoint(475, 600), QRect(0, 24, 950, 726)), true, QPoint()},
        {"no ship known in view", laptop, laptop, chart, pane, QRect(), true, QPoint()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NavigationScene scene{c.screen, c.frame, c.view, c.pane, c.ship};
        const QRect at(PlaceNavigationWindow(scene, size), size);
        EXPECT_TRUE(c.screen.contains(at)) << at.x() << "," << at.y();
        if (!c.expected.isNull()) {
            EXPECT_EQ(at.topLeft(), c.expected);
        }
        if (c.clear) {
            EXPECT_FALSE(at.intersects(c.ship)) << at.x() << "," << at.y();
            EXPECT_FALSE(c.pane.intersects(at)) << at.x() << "," << at.y();
        } else {
            // Not wholly avoidable: the pane is never covered, and of the
            // ship's surroundings less than a fifth.
            EXPECT_FALSE(c.pane.intersects(at)) << at.x() << "," << at.y();
            const QRect hidden = at.intersected(c.ship);
            EXPECT_LT(qint64(hidden.width()) * hidden.height(), qint64(c.ship.width()) * c.ship.height() / 5);
        }
    }
}

}  // namespace
