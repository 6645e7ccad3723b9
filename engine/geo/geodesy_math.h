#pragma once

#include <cmath>

// Moves (sin x, cos x) on to (sin(x + d), cos(x + d)) for the small steps of
// the footpoint iterations without calling the trigonometric functions: the
// Taylor terms kept leave an error below d^6 / 720 (2e-17 for d = 0.005),
// so larger steps fall back on sin and cos of the new angle.
inline void StepSinCos(double& s, double& c, double xNew, double d)
{
    if (std::fabs(d) < 0.005) {
        const double d2 = d * d;
        const double sd = d * (1 - d2 / 6 * (1 - d2 / 20));
        const double cd = 1 - d2 / 2 * (1 - d2 / 12);
        const double sNew = s * cd + c * sd;
        c = c * cd - s * sd;
        s = sNew;
    } else {
        s = std::sin(xNew);
        c = std::cos(xNew);
    }
}
