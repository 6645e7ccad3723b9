#pragma once
// Where a popup of a given size opens next to a point so that it stays on
// the screen: below-right when it fits, else flipped to the left and/or
// above, never beyond the area's left or top edge. On Wayland the window
// system ignores the result (clients cannot place their own windows).

#include <vector>

#include "platform/core/value_types.h"

enum ZuPopupOptions : int {
    kPopupUseMonitors = 1,       // the monitor under the point is the area
    kPopupSkipUnfitMonitor = 2,  // pass over a monitor the corner would leave
};

// The placement rule on one area; `offset` may be null.
POINT PlacePopupInArea(POINT pt, const RECT& window, const SIZE* offset, const RECT& area);
// The rule on the given monitors (tried from the last to the first), then
// on the virtual screen.
POINT PlacePopupOnMonitors(POINT pt, const RECT& window, const SIZE* offset, int options,
                           const std::vector<RECT>& monitors, const RECT& virtualScreen);

// The same on the screens of the running GUI application.
POINT PlacePopup(POINT pt, const RECT& window, const SIZE* offset);
POINT PlacePopupEx(POINT pt, const RECT& window, const SIZE* offset, int options);
POINT PlacePopupOnVirtualScreen(POINT pt, const RECT& window, const SIZE* offset);
// The rectangle of all screens; empty without a GUI application.
RECT GetVirtualScreenRect();
