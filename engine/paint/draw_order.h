#pragma once
// The order of a paint's passes: the built-in default of 85 pass codes,
// completion of a stored order from it, and the sort record of code lists.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/style/disp_mode_params.h"

class QemLayer;

// Sort record of SortByDrawOrder: a code and its position in the order.
struct __DRAWORDERST {
    int code;
    int position;
};

constexpr int kDefaultDrawOrderCount = 85;
extern const std::array<uint16_t, kDefaultDrawOrderCount> kDefaultDrawOrder;

// One layer of the list the passes walk. Mode -1: drawn as the layer says;
// 0: hidden; 1 or another non-negative value: the display mode's per-layer
// value.
struct PaintLayerEntry {
    QemLayer* layer = nullptr;
    int mode = 0;
};

// Layer id -> 1 when the display mode shows the layer, else 0.
using PaintLayerModeMap = std::map<int32_t, int>;

// A stored order keeps its own sequence; each default code it lacks lands
// at its default index, or at the end when the order is shorter. Orders of
// 85 entries or more are used as they are; an empty one becomes the default.
void CompleteDrawOrder(std::vector<_QemPaintDrawOrder>& order);
