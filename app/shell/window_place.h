#pragma once
// Where a window the program opens during navigation goes when the user
// has not placed it: on the screen, clear of the water about the ship and
// of the tool pane, beside the main window where the screen has room.

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QRegion>

// What a window must leave in sight, in screen pixels.
struct NavigationScene {
    QRect screen;      // the screen's available area
    QRect frame;       // the main window's frame
    QRect view;        // the chart
    QRegion toolPane;  // the GPS monitor pane and its bars; empty without
    QRect ship;        // the ship's surroundings; empty when neither known nor in view
};

// The top-left corner of a frame of size: the first place beside the main
// window that lies wholly on the screen; else, on the screen, the place
// that hides the least of the ship's surroundings and the tool pane, and
// among those the least of the chart.
QPoint PlaceNavigationWindow(const NavigationScene& scene, const QSize& size);

// The ship's surroundings about its point on the screen: a square a
// quarter of the chart's shorter side across each way, at least 100 px.
QRect ShipSurroundings(const QPoint& ship, const QRect& view);

// The running program's scene: the ship where it was last known, else the
// chart's centre, which the chart keeps on her. Empty view without a main
// window or chart.
NavigationScene CurrentNavigationScene();
