#pragma once
// The national background map under the chart, as the sailor picks it in
// the view menu's "背景地図" submenu: none, or one family of the national
// mapping service's XYZ tiles (standard, pale, photo, blank, relief) for
// every zoom. The choice is the chart project's tile kind and its tile
// layer's selection, and it is kept in the settings for the next start.

#include <cstdint>

#include <QtCore/QString>

#include "platform/core/value_types.h"

class QemMgr;

struct BackgroundMapChoice {
    UINT id;               // the menu command
    const char16_t* text;  // the menu text
    uint8_t tileKind;      // the display mode's tile kind (0: none)
    int32_t bands;         // the XYZ band word: one map kind per zoom band
};

// The choices in menu order; the first is "なし".
const BackgroundMapChoice* BackgroundMapChoices(int* count);
// The choice of a command, or null.
const BackgroundMapChoice* FindBackgroundMap(UINT id);
// Puts the choice on the project (its display mode and tile layer); false
// without a project, a display mode or a tile layer.
bool ApplyBackgroundMap(QemMgr* project, const BackgroundMapChoice& choice);
// The command of the choice the project shows, or 0 when it shows
// national tiles of another kind (a map set, the older mesh tiles).
UINT CurrentBackgroundMap(const QemMgr* project);
// The status-bar words for tiles of the shown map that could not be
// fetched (which map, why, and that a later view change tries again), once
// for each spell of trouble; empty otherwise.
QString BackgroundMapFetchNotice(QemMgr* project);
