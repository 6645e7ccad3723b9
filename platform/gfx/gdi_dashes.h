#pragma once
// GDI's stock dash styles, shared by the pen conversion and the one-pixel
// line rasteriser: cosmetic ones in device pixels, geometric ones in
// multiples of the pen width. Runs alternate on, off, on ...

#include <vector>

#include "platform/gfx/gdi_types.h"

inline const std::vector<int>& CosmeticDashes(int kind)
{
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3},
        alternate{1, 1}, none;
    switch (kind) {
        case PS_DASH:
            return dash;
        case PS_DOT:
            return dot;
        case PS_DASHDOT:
            return dashDot;
        case PS_DASHDOTDOT:
            return dashDotDot;
        case PS_ALTERNATE:
            return alternate;
        default:
            return none;
    }
}

inline const std::vector<int>& GeometricDashes(int kind)
{
    static const std::vector<int> dash{3, 1}, dot{1, 1}, dashDot{3, 1, 1, 1}, dashDotDot{3, 1, 1, 1, 1, 1},
        none;
    switch (kind) {
        case PS_DASH:
            return dash;
        case PS_DOT:
            return dot;
        case PS_DASHDOT:
            return dashDot;
        case PS_DASHDOTDOT:
            return dashDotDot;
        default:
            return none;
    }
}
