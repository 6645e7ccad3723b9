#pragma once
// Where a dialog reopens: the position (mode 1) or the position, size and
// maximised state (mode 2) stored in its settings section, applied only
// when it lies well on the monitor nearest to the stored window's centre.
// Written on a list of monitor rectangles (right and bottom exclusive);
// the dialog base feeds it Qt's screens.

#include <vector>

#include "platform/core/value_types.h"

struct ZuSavedPlacement {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    int zoom = 0;
};

struct ZuPlacementDecision {
    bool apply = false;     // move (and in mode 2 size) the window
    RECT rect{};            // the window rectangle to take
    bool maximise = false;  // mode 2 with Zoom > 0
};

// The monitor that holds the point, else the one nearest to it; -1 for none.
int ZuNearestMonitor(const std::vector<RECT>& monitors, POINT pt);

// `window` is the dialog's current rectangle; with `dialogModeSel` 1 and a
// main window on another monitor than the stored centre's, nothing applies.
// Mode 2 accepts a window at the monitor's top edge as mode 1 does.
ZuPlacementDecision ZuDecidePlacement(int mode, const ZuSavedPlacement& saved, const RECT& window,
                                      const std::vector<RECT>& monitors, int dialogModeSel,
                                      const RECT* mainWindow);
