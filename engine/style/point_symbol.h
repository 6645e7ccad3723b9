#pragma once
// The one routine that draws a point pattern (a packed DIB or a vector
// symbol) at a device point: point, node and label painters, overlays,
// legends and pattern pickers all come here. Nothing is cached between
// calls.

#include "platform/gfx/device_context.h"
#include "util/gfx/style_records.h"

class ZuGdi;

// Draws `pattern` at (x, y). scale: size multiplier (1 for symbols, dpi /
// 96 for bitmaps); dpi below 1: the context's; whiteOut 1 paints the
// footprint white; zoom magnifies bitmaps, and only the pen widths and
// dashes of symbols; substituteColor (-1 none) replaces the pattern's
// colours when its option bit 0 allows it (white stays white); angle turns
// a bitmap, in degrees, on the anti-aliased surface only. 1 when something
// was drawn.
int PointSymbolRenderer(ZuGdi* gdi, CDC* dc, const PntPat* pattern, int x, int y, double scale, int dpi,
                        int whiteOut, double zoom, int substituteColor, double angle);
// Through the device context only, without recolouring or rotation.
int DrawPntPatSimple(CDC* dc, const PntPat* pattern, int x, int y, double scale, int dpi, int mask,
                     double lineScale);
