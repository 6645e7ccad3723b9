// The virtual operations whose bodies belong to the element, grid, mesh
// and decoration painters: each draws nothing here until its painter
// overrides or completes it. The grid intervals and OverrideColor are the
// renderer's own.
#include <cmath>

#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"

namespace {

// The sexagesimal step of a value in the chosen sub-unit.
double SexagesimalStep(double y)
{
    if (y >= 45) return 60;
    if (y >= 25) return 30;
    if (y >= 12) return 15;
    if (y >= 8) return 10;
    if (y >= 3) return 5;
    if (y >= 1.5) return 2;
    return 1;
}

// x brought into 1..10 with the factor f it was multiplied by; false when
// no such power exists (0 or a value too small).
bool NormaliseDecade(double& x, double& f)
{
    x = std::fabs(x);
    f = 1;
    if (x < 1) {
        for (int i = 0; i < 100 && x <= 1; ++i) x *= 10, f *= 10;
        if (x < 1) return false;
    } else if (x > 10) {
        for (int i = 0; i < 1000 && x >= 10; ++i) x /= 10, f /= 10;
    }
    return true;
}

}  // namespace

double QemPaint::GetDmsInterval(double x)
{
    x = std::fabs(x);
    const double a = x > 1 ? 1 : x > 1.0 / 60 ? 60 : 3600;
    return SexagesimalStep(x * a) / a;
}

double QemPaint::GetDecMinInterval(double x)
{
    x = std::fabs(x);
    const double a = x > 1 ? 1 : x > 1.0 / 60 ? 60 : x > 1.0 / 600 ? 600 : 6000;
    return SexagesimalStep(x * a) / a;
}

double QemPaint::GetNiceInterval10(double x)
{
    double f = 1;
    if (!NormaliseDecade(x, f)) return 0;
    return (x >= 6 ? 10 : 1) / f;
}

double QemPaint::GetNiceInterval125(double x)
{
    double f = 1;
    if (!NormaliseDecade(x, f)) return 0;
    const double m = x >= 9 ? 10 : x >= 4 ? 5 : x >= 1.5 ? 2 : 1;
    return m / f;
}

uint32_t QemPaint::OverrideColor(uint32_t code, uint32_t colour)
{
    if (colour != 0 && colour != 0xFFFFFFFFu && colour != 0xFFFFFFFEu) return colour;
    uint32_t result = colour;
    if (settings_.SymColor != 0xFFFFFFFFu) result = settings_.SymColor;
    const uint32_t colourClass = (code >> 20) & 0xFF;
    const COLORREF byClass[3] = {settings_.SymColor500, settings_.SymColor1000, settings_.SymColor2500};
    if (colourClass >= 1 && colourClass <= 3 && byClass[colourClass - 1] != 0xFFFFFFFFu)
        result = byClass[colourClass - 1];
    return result;
}
