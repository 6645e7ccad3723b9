// The scale bar's choice of a round length.
#include <cmath>
#include <cstdio>

#include "engine/paint/qem_paint.h"

namespace {

// The leading digit and the digit count of v written as "%.0f".
void LeadingDigit(double v, int& digit, int& digits)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", v);
    digit = text[0] - '0';
    digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9') ++digits;
}

int CountForDigit(int d)
{
    if (d <= 1) return 1;
    if (d <= 4) return d;
    if (d <= 6) return 5;
    return 10;
}

}  // namespace

int QemPaint::ChooseScaleBarLength(int style, double length, int& unit, double& division, int& count)
{
    // Also refuses NaN: the comparison is false.
    if (!(length >= 0.001) || !std::isfinite(length)) return 0;
    unit = length < 1 ? 0 : length < 1000 ? 1 : 2;
    int d = 0, digits = 0;
    if (unit == 0) {
        LeadingDigit(length * 1000, d, digits);
        count = CountForDigit(d);
        division = 0.001 * std::pow(10.0, digits - 1);
        return 1;
    }
    LeadingDigit(length, d, digits);
    division = std::pow(10.0, digits - 1);
    if (style == 2 || style == 3) {
        count = d <= 1 ? 1 : d == 2 ? 2 : d <= 4 ? 4 : d <= 6 ? 5 : 6;
        return 1;
    }
    count = CountForDigit(d);
    if (count == 1 && division >= 10) {
        // 1000-1999 m: ten divisions of 100, shown in metres.
        if (division == 1000) unit = 1;
        count = 10;
        division /= 10;
    }
    return 1;
}
