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
    if (*s == 0) {
        *h = 0;
        return;
    }
    const double rc = (mx - r) / (mx - mn);
    const double gc = (mx - g) / (mx - mn);
    const double bc = (mx - b) / (mx - mn);
    double hue = r == mx ? bc - gc : (g == mx ? 2 + rc - bc : 4 + gc - rc);
    hue *= 60;
    if (hue < 0) hue += 360;
    *h = hue / 360;
}

void HsvToRgb(double h, double s, double v, double* r, double* g, double* b)
{
    const int i = int(std::trunc(6 * h));
    const double f = 6 * h - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (i % 6) {
        case 0:
            *r = v, *g = t, *b = p;
            break;
        case 1:
            *r = q, *g = v, *b = p;
            break;
        case 2:
            *r = p, *g = v, *b = t;
            break;
        case 3:
            *r = p, *g = q, *b = v;
            break;
        case 4:
            *r = t, *g = p, *b = v;
            break;
        case 5:
            *r = v, *g = p, *b = q;
            break;
        default:
            break;  // negative h: outputs left alone
    }
}

void CmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b)
{
    *r = 1 - std::min(1.0, c * (1 - k) + k);
    *g = 1 - std::min(1.0, m * (1 - k) + k);
    *b = 1 - std::min(1.0, y * (1 - k) + k);
}
