#pragma once
// Colour-space arithmetic on 0..1 doubles (the hue too): plain functions
// that the engine's colour scales and the user-interface colour helpers
// share, so that nothing of the engine needs the widget library for them.

#include <cmath>

double Max3(double a, double b, double c);
double Min3(double a, double b, double c);
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v);
// A negative hue leaves the outputs alone. Inline: the elevation colour
// scales convert a colour for every pixel they paint.
inline void HsvToRgb(double h, double s, double v, double* r, double* g, double* b)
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
void CmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b);
