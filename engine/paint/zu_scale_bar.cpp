/*
 * Draws one scale bar from x0 rightwards, with the style's units digit choosing the bar's form and
 * its tens digit the extra sub-ticks.
 */
#include "engine/paint/zu_scale_bar.h"

#include "platform/gfx/device_context.h"
#include "platform/gfx/gdi_objects.h"

void ZuScaleBar::DrawBar(int style, int x0, int y, CDC* dc, int count, double division, double perPixel,
                         int tick, int fits)
{
    // Written as a negation so that a NaN perPixel is refused as well.
    if (!dc || count < 1 || !(perPixel > 0)) return;
    // Each position is computed from x0, so rounding does not add up: with x0 10, division 100 and
    // perPixel 3, i = 3 gives 110, not 10 + 3 x 33.
    auto xAt = [&](int i) { return int(x0 + i * division / perPixel + 0.5); };
    const int units = style % 10;
    const int tens = (style / 10) % 10;
    // LineTo leaves out its end pixel, hence the + 1 on the end coordinates below.
    auto line = [&](int xa, int ya, int xb, int yb) {
        dc->MoveTo(xa, ya);
        dc->LineTo(xb, yb);
    };
    const int last = xAt(count);
    if (units == 2 || units == 3) {
        for (int i = 0; i <= count; ++i)
            if (units == 2 || i == 0 || i == count) line(xAt(i), y - tick, xAt(i), y + tick + 1);
        line(x0, y, last + 1, y);
    } else if (units == 0) {
        for (int i = 0; i <= count; ++i) {
            if (tens == 1 && count == 10 && i >= 6 && i <= 9) continue;
            line(xAt(i), y - tick, xAt(i), y + tick + 1);
        }
        line(x0, y, last + 1, y);
        line(x0, y + tick, last + 1, y + tick);
    } else {
        line(x0, y - tick, x0, y + tick + 1);
        for (int i = 1; i <= count; ++i) {
            dc->SelectStockObject((i & 1) ? BLACK_BRUSH : WHITE_BRUSH);
            dc->Rectangle(xAt(i - 1), y, xAt(i) + 1, y + tick + 1);
            // A fitting bar of ten divisions gets inner ticks at the fifth alone.
            if (i == count || (fits && (count != 10 || i == 5))) line(xAt(i), y - tick, xAt(i), y + tick + 1);
        }
        dc->SelectStockObject(NULL_BRUSH);
    }
    if (tens == 1 && (count == 1 || count == 2)) {
        const int shortTop = y - int(0.75 * tick + 0.5);
        for (int k = 1; k <= 5; ++k) {
            const int x = int(x0 + k * division / 10 / perPixel + 0.5);
            line(x, k == 5 ? y - tick : shortTop, x, y);
        }
    }
}
