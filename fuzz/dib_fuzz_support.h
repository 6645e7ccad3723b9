#pragma once
// Shared by the DIB fuzz targets: outside bytes made into the block a
// reader allocates for a packed DIB.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/gfx/zu_dib.h"

namespace fuzz {

// The bytes padded with zeros to the size that `sizing` (the header, or
// the one a reader makes of it) names, when that is at most 4 MB; null
// when it names more than that block holds.
inline ZuDibPtr PaddedDib(const uint8_t* bytes, size_t given, const BITMAPINFOHEADER& sizing)
{
    const int64_t total = ZuDib::TotalBytes(&sizing);
    const int64_t length = std::max<int64_t>(int64_t(given), total > 0 && total <= (4 << 20) ? total : 0);
    // A valid header naming more than is there is no block a reader makes.
    if (total > length) return nullptr;
    ZuDibPtr dib(static_cast<BITMAPINFOHEADER*>(std::calloc(size_t(length), 1)));
    if (dib) std::memcpy(dib.get(), bytes, given);
    return dib;
}

}  // namespace fuzz
