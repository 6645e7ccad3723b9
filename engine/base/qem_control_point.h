#pragma once

// The control-point record shared by vector layers (their normal points)
// and raster images (their corner and fit points).

#include <cstdint>

#include "util/core/zu_types.h"

// One control point: a position in the data frame and its reference
// position. A new record is all zeros. Stored as 76 bytes in this field
// order by the layer and image formats, which write it field by field.
struct _BPOS {
    uint8_t status = 0;  // 1 = live (an image's "used" flag)
    uint8_t kind = 0;    // the byte after the status: the layer's CoordType
    uint32_t flag = 0;   // the element's flag word
    uint32_t tm = 0;     // the element's time stamp
    _FPOINT P;           // data position (an image's pixel position)
    _FPOINT R;           // reference position (an image's map position)
    double W = 0;        // weight
    uint8_t spare[8] = {};
};

// Kinds of a layer's normal points.
enum ControlPointKind : uint8_t {
    kControlPointFull = 1,       // both reference coordinates known
    kControlPointGridLineY = 4,  // on an oblique grid line of known reference y
    kControlPointGridLineX = 5,  // on an oblique grid line of known reference x
};
