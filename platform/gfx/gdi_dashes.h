#pragma once
// GDI's stock dash styles, shared by the pen conversion and the one-pixel
// line rasteriser: cosmetic ones in device pixels, geometric ones in
// multiples of the pen width. Runs alternate on, off, on ...

#include <vector>

#include "platform/gfx/gdi_types.h"

namespace gdi_dashes_detail {

// runs: the styles PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT and
// PS_ALTERNATE in that order; any other style draws solid (no runs).
inline const std::vector<int>& Pick(int kind, const std::vector<int> (&runs)[5])
{
    static const std::vector<int> none;
    switch (kind) {
        case PS_DASH:
            return runs[0];
        case PS_DOT:
            return runs[1];
        case PS_DASHDOT:
            return runs[2];
        case PS_DASHDOTDOT:
            return runs[3];
        case PS_ALTERNATE:
            return runs[4];
        default:
            return none;
    }
}

}  // namespace gdi_dashes_detail

inline const std::vector<int>& CosmeticDashes(int kind)
{
    static const std::vector<int> runs[5] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}, {1, 1}};
    return gdi_dashes_detail::Pick(kind, runs);
}

// A geometric pen has no PS_ALTERNATE: it draws solid.
inline const std::vector<int>& GeometricDashes(int kind)
{
    static const std::vector<int> runs[5] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}, {}};
    return gdi_dashes_detail::Pick(kind, runs);
}
