#pragma once
// The point forms of the position text functions. The texts themselves are
// written and read in util/core, below the point type of this library.

#include "util/core/zu_str_number.h"
#include "util/core/zu_types.h"

namespace ZuStr {

// x longitude, y latitude.
inline const char16_t* FormatLatLon(const _FPOINT& point, int flags, char16_t* buffer = nullptr)
{
    return FormatLatLon(point.x, point.y, flags, buffer);
}

// {longitude, latitude, 0}.
inline _FPOINT ParseLatLon(const QString& text)
{
    _FPOINT p;
    ParseLatLon(text, &p.x, &p.y);
    return p;
}

}  // namespace ZuStr
