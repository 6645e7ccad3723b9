/*
 * Converts colours by closed formulas and writes the results through the output pointers.
 */
#include "util/gfx/zu_hsv.h"

#include <algorithm>
#include <cmath>

double Max3(double a, double b, double c) { return std::max(a, std::max(b, c)); }
double Min3(double a, double b, double c) { return std::min(a, std::min(b, c)); }

void RgbToHsv(double r, double g, double b, double* h, double* s, double* v)
{
    const double mx = Max3(r, g, b);
    const double mn = Min3(r, g, b);
    *v = mx;
    *s = mx > 0 ? (mx - mn) / mx : 0;
    // Greys and black stop here: mx - mn is 0 for them and is a divisor below.
    if (*s == 0) {
        *h = 0;
        return;
    }
    const double rc = (mx - r) / (mx - mn);
    const double gc = (mx - g) / (mx - mn);
    const double bc = (mx - b) / (mx - mn);
    double hue = r == mx ? bc - gc : (g == mx ? 2 + rc - bc : 4 + gc - rc);
    hue *= 60;
    // Only the red sector can go negative: magenta (1, 0, 1) gives bc - gc = -1, so -60, which
    // wraps to 300.
    if (hue < 0) hue += 360;
    *h = hue / 360;
}

void CmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b)
{
    *r = 1 - std::min(1.0, c * (1 - k) + k);
    *g = 1 - std::min(1.0, m * (1 - k) + k);
    *b = 1 - std::min(1.0, y * (1 - k) + k);
}
