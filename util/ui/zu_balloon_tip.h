#pragma once
// The balloon label a tool shows beside the pointer: the frameless tip
// window, placed so that it stays on the monitor.

#include "util/ui/zu_tip_window.h"

using ZuBalloonTip = ZuTipWindow;
