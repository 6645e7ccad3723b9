#pragma once
// The renderer's label font: one font object, made again only when the
// LOGFONT asked for differs byte for byte from the one it was made from.

#include <cstring>

#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"

// Gives `lf` the labels' character set and quality (unsmoothed with
// `nonAntialiased`) and makes `font` from it unless `madeFrom`, the LOGFONT
// the current font was made from, is the same; `madeCount` counts the fonts
// made. A font that could not be made leaves `font` null.
inline void UseLabelFont(LOGFONTW& lf, bool nonAntialiased, HFONT& font, LOGFONTW& madeFrom, int& madeCount)
{
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = nonAntialiased ? NONANTIALIASED_QUALITY : PROOF_QUALITY;
    if (font && std::memcmp(&lf, &madeFrom, sizeof lf) == 0) return;
    HFONT made = CreateFontIndirectW(lf);
    if (font) DeleteObject(font);
    font = made;
    madeFrom = lf;
    ++madeCount;
}
