/*
 * Holds the default sequence of pass codes and fills up a shorter stored order from it. Completion
 * walks the defaults from first to last, so the earlier ones are in place when a missing code is
 * inserted at its own index.
 */
#include "engine/paint/draw_order.h"

#include <algorithm>

const std::array<uint16_t, kDefaultDrawOrderCount> kDefaultDrawOrder = {
    41,  31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  61,   311,
    111, 211,  411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401,
    32,  302,  1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,
    321, 121,  221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312,
    904, 8001, 8201, 702,  701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};

void CompleteDrawOrder(std::vector<_QemPaintDrawOrder>& order)
{
    if (order.empty()) {
        order.resize(kDefaultDrawOrderCount);
        for (int i = 0; i < kDefaultDrawOrderCount; ++i) order[size_t(i)].ID = kDefaultDrawOrder[size_t(i)];
        return;
    }
    if (order.size() >= size_t(kDefaultDrawOrderCount)) return;
    for (int i = 0; i < kDefaultDrawOrderCount; ++i) {
        const uint16_t code = kDefaultDrawOrder[size_t(i)];
        // Compares the ID alone, so an entry with Skip set still counts as present.
        const bool present = std::any_of(order.begin(), order.end(),
                                         [code](const _QemPaintDrawOrder& e) { return e.ID == code; });
        if (present) continue;
        _QemPaintDrawOrder entry;
        entry.ID = code;
        // Stored entries at or behind the index move back: {9999, 41} becomes {9999, 31, 41}, then
        // {9999, 31, 21, 41}.
        order.insert(order.begin() + std::min<ptrdiff_t>(i, ptrdiff_t(order.size())), entry);
    }
}
