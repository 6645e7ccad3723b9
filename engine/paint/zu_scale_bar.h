#pragma once
// The bar of a scale bar: divisions of a given ground length drawn with
// the device context's pen about a middle line.

class CDC;

class ZuScaleBar {
public:
    // Units digit of style: 2 full ticks and a base line; 3 end ticks and
    // the base line; 0 full ticks with two lines; others alternating black
    // and white blocks. Tens digit 1 adds five sub-ticks to a bar of one or
    // two divisions. xi = truncate(x0 + i x division / perPixel + 0.5).
    static void DrawBar(int style, int x0, int y, CDC* dc, int count, double division, double perPixel,
                        int tick, int fits);
};
