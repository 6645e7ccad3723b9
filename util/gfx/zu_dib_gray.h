#pragma once
// Grey copies of packed DIBs: the one grey rule of the system,
// (11 B + 59 G + 30 R) / 100 in integers, at 8 bits (256-step table) or 4
// bits (16 steps of 17). The raster image's ToGray8/ToGray4 and the point
// symbols' recolouring go through here.

#include <cstdint>

#include "util/gfx/zu_dib.h"

class ZuProgress;

namespace ZuDib {

// The grey value of a blue, green, red triple.
inline int GrayOf(int blue, int green, int red) { return (blue * 11 + green * 59 + red * 30) / 100; }

// Result codes of ToGray.
constexpr int kGrayDone = 0;
constexpr int kGrayCancelled = 9;
constexpr int kGrayNoMemory = 90;

// A grey copy at `outBits` (8 or 4) of a DIB of more than 7 (8) or more than
// 3 (4) bits: 4-, 8-bit sources through their table (indices past it turn
// white), 24- and 32-bit sources per pixel. Null for another depth (code
// untouched), without memory (90) or when the progress object stops it (9);
// progress per source row where (row AND mask) == 1. The header's
// resolution travels along.
ZuDibPtr ToGray(const BITMAPINFOHEADER* dib, int outBits, ZuProgress* progress = nullptr,
                int* code = nullptr);

}  // namespace ZuDib
