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

// Latitude from the rectifying latitude mu (radians) by the series in the
// third flattening n to n^6, within 1e-16 rad on the Earth's ellipsoids
// (checked against the meridian arc by quadrature); s and c receive its
// sine and cosine.
inline double LatitudeFromRectifying(double mu, double n, double& s, double& c)
{
    const double n2 = n * n, n3 = n2 * n, n4 = n2 * n2, n5 = n4 * n, n6 = n3 * n3;
    s = std::sin(mu);
    c = std::cos(mu);
    // sin 2k mu by the Chebyshev recurrence.
    const double s2 = 2 * s * c, c2 = 2 * (1 - 2 * s * s);
    const double s4 = c2 * s2, s6 = c2 * s4 - s2, s8 = c2 * s6 - s4, s10 = c2 * s8 - s6, s12 = c2 * s10 - s8;
    const double d = (1.5 * n - 27.0 / 32 * n3 + 269.0 / 512 * n5) * s2 +
                     (21.0 / 16 * n2 - 55.0 / 32 * n4 + 6759.0 / 4096 * n6) * s4 +
                     (151.0 / 96 * n3 - 417.0 / 128 * n5) * s6 +
                     (1097.0 / 512 * n4 - 15543.0 / 2560 * n6) * s8 + 8011.0 / 2560 * n5 * s10 +
                     293393.0 / 61440 * n6 * s12;
    StepSinCos(s, c, mu + d, d);
    return mu + d;
}
