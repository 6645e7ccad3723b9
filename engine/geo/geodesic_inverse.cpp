/*
 * Finds the shortest line between two points on an ellipsoid, as its length and the azimuth at
 * each end. Solve folds the pair into one standard position, then handles it as a meridian, the
 * equator, a short line on a sphere or the general case. In the general case InverseStart proposes
 * a first azimuth, Lambda12 tells by how much longitude that azimuth misses the target, and Newton
 * steps backed by bisection remove the miss. LengthsOn turns the resulting arc into a length. The
 * series coefficients depend on the flattening alone and are filled in by the constructor; solving
 * changes no member.
 */
#include "engine/geo/geodesic_inverse.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
// Stands in for a zero cosine or sine: small enough not to matter, yet its square is still a
// normal number and quotients by it stay finite.
const double kTiny = std::sqrt(DBL_MIN);
constexpr double kTol0 = DBL_EPSILON;
constexpr double kTol1 = 200 * kTol0;
const double kTol2 = std::sqrt(kTol0);
const double kTolB = kTol0 * kTol2;
const double kXThresh = 1000 * kTol2;
// Newton steps before the iteration falls back on bisection alone.
constexpr int kNewtonSteps = 20;
// 20 + 53 + 10 = 83: once Newton stops there are enough halvings to use up every bit of a double.
constexpr int kMaxSteps = kNewtonSteps + DBL_MANT_DIG + 10;

double Sq(double x) { return x * x; }

// Scales the pair to a unit vector; s and c must not both be zero, or the result is NaN.
void Normalize(double& s, double& c)
{
    const double r = std::hypot(s, c);
    s /= r;
    c /= r;
}

// sin and cos of degrees, reduced to -45..45 first so that multiples of 90
// come out exact (an equatorial or meridional pair must be seen as one).
void SinCosDeg(double x, double& s, double& c)
{
    int q = 0;
    // The remainder lies in -45..45 and q holds the low bits of the quotient. For 120 degrees r is
    // 30 and q is 1, so the sine is cos 30 and the cosine -sin 30. The unsigned cast below makes a
    // q of -1 select case 3.
    const double r = std::remquo(x, 90.0, &q) * kDeg;
    const double sr = std::sin(r), cr = std::cos(r);
    switch (static_cast<unsigned>(q) & 3u) {
        case 0:
            s = sr;
            c = cr;
            break;
        case 1:
            s = cr;
            c = -sr;
            break;
        case 2:
            s = -sr;
            c = -cr;
            break;
        default:
            s = -cr;
            c = sr;
            break;
    }
    s += 0.0;  // no negative zeros
    c += 0.0;
}

double Atan2Deg(double y, double x) { return std::atan2(y, x) / kDeg; }

// Rounds tiny angles to a multiple of 2^-57 degrees so that a latitude of
// 1e-300 is not a separate case from 0.
double RoundAngle(double x)
{
    constexpr double z = 1.0 / 16;
    const double y = std::fabs(x);
    // Doubles just below 1/16 are 2^-57 apart, so going through z - y drops everything finer. It
    // relies on the brackets being kept; arithmetic that reorders sums would undo it.
    const double w = y < z ? z - (z - y) : y;
    return std::copysign(w, x);
}

// lon2 - lon1 folded into -180..180 without losing the bits that a plain
// subtraction of two large longitudes would.
double LonDifference(double lon1, double lon2)
{
    // For 170 to -170 degrees a and b are both -170, their sum is -340 and the fold gives 20, the
    // short way across the date line.
    const double a = std::remainder(-lon1, 360.0), b = std::remainder(lon2, 360.0);
    const double s = a + b;
    const double bb = s - a;
    // The exact rounding error of a + b, again dependent on the order of operations.
    const double err = (a - (s - bb)) + (b - bb);
    double d = std::remainder(s, 360.0);
    // At exactly half a turn the lost bits decide the side: slightly more than 180 has to come out
    // as slightly more than -180.
    if (d == 180 && err > 0)
        d = -180;
    else if (d == -180 && err < 0)
        d = 180;
    return d + err;
}

// sum c[l] sin(2 l sigma), l = 1..n, by Clenshaw's recurrence.
double SinSeries(const double* c, int n, double ssig, double csig)
{
    // Twice cos(2 sigma), factored so that it keeps its digits where sine and cosine are nearly
    // equal. The loop stops at 1, so c[0] is never read.
    const double ar = 2 * (csig - ssig) * (csig + ssig);
    double y0 = 0, y1 = 0;
    for (int k = n; k >= 1; --k) {
        const double y = ar * y0 - y1 + c[k];
        y1 = y0;
        y0 = y;
    }
    return 2 * ssig * csig * y0;
}

// A1 - 1 and C1[1..6] of the distance integral.
double A1m1(double eps)
{
    const double e2 = eps * eps;
    const double t = e2 * (e2 * (e2 + 4) + 64) / 256;
    // The full factor is (1 + t) / (1 - eps). Returning it less one keeps the small part, which
    // would be rounded away next to 1.
    return (t + eps) / (1 - eps);
}

void C1(double eps, double c[7])
{
    const double e2 = eps * eps;
    // d gains one power of eps per coefficient, so c[l] starts at eps^l; c[0] stays unset.
    double d = eps;
    c[1] = d * (-0.5 + e2 * (3.0 / 16 - e2 / 32));
    d *= eps;
    c[2] = d * (-1.0 / 16 + e2 * (1.0 / 32 - e2 * 9 / 2048));
    d *= eps;
    c[3] = d * (-1.0 / 48 + e2 * 3 / 256);
    d *= eps;
    c[4] = d * (-5.0 / 512 + e2 * 3 / 512);
    d *= eps;
    c[5] = d * (-7.0 / 1280);
    d *= eps;
    c[6] = d * (-7.0 / 2048);
}

// A2 - 1 and C2[1..6] of the reduced-length integral.
double A2m1(double eps)
{
    const double e2 = eps * eps;
    const double t = e2 * (e2 * (-11 * e2 - 28) - 192) / 256;
    return (t - eps) / (1 + eps);
}

void C2(double eps, double c[7])
{
    const double e2 = eps * eps;
    double d = eps;
    c[1] = d * (0.5 + e2 * (1.0 / 16 + e2 / 32));
    d *= eps;
    c[2] = d * (3.0 / 16 + e2 * (1.0 / 32 + e2 * 35 / 2048));
    d *= eps;
    c[3] = d * (5.0 / 48 + e2 * 5 / 256);
    d *= eps;
    c[4] = d * (35.0 / 512 + e2 * 7 / 512);
    d *= eps;
    c[5] = d * (63.0 / 1280);
    d *= eps;
    c[6] = d * (77.0 / 2048);
}

double Polynomial(const double* coeff, int degree, double x)
{
    double y = coeff[degree];
    for (int k = degree - 1; k >= 0; --k) y = y * x + coeff[k];
    return y;
}

// Positive root k of k^4 + 2k^3 - (x^2 + y^2 - 1)k^2 - 2y^2 k - y^2 = 0,
// the start for points near the antipode.
double Astroid(double x, double y)
{
    const double p = Sq(x), q = Sq(y);
    const double r = (p + q - 1) / 6;
    // With y = 0 the roots other than 0 are -1 + x and -1 - x, so no positive one exists while |x|
    // <= 1.
    if (q == 0 && r <= 0) return 0;
    const double s = p * q / 4, r2 = Sq(r), r3 = r * r2;
    const double disc = s * (s + 2 * r3);
    double u = r;
    if (disc >= 0) {
        double t3 = s + r3;
        // The root takes the sign of t3, so the two add up instead of cancelling.
        t3 += t3 < 0 ? -std::sqrt(disc) : std::sqrt(disc);
        const double t = std::cbrt(t3);
        u += t + (t != 0 ? r2 / t : 0);
    } else {
        // A negative discriminant means the cubic has three real roots; the cosine form reaches
        // the wanted one without complex numbers.
        const double ang = std::atan2(std::sqrt(-disc), -(s + r3));
        u += 2 * r * std::cos(ang / 3);
    }
    const double v = std::sqrt(Sq(u) + q);
    // Both forms equal u + v, since v*v - u*u = q; the quotient avoids cancellation when u is
    // negative.
    const double uv = u < 0 ? q / (v - u) : u + v;
    const double w = (uv - q) / (2 * v);
    // Equal to sqrt(uv + w*w) - w, written as a quotient because the difference loses digits for
    // large w.
    return uv / (std::sqrt(uv + Sq(w)) + w);
}

}  // namespace

// a is the equatorial radius and sets the unit of the lengths; f must be below 1, as ep2_ divides
// by (1 - f) squared.
GeodesicInverse::GeodesicInverse(double a, double f)
    : a_(a), f_(f), f1_(1 - f), ep2_(f * (2 - f) / Sq(1 - f)), n_(f / (2 - f)), b_(a * (1 - f))
{
    // Arc below which the spherical solution is good enough. It shrinks as the flattening grows,
    // and the floor of 0.001 keeps a sphere from dividing by zero.
    etol2_ = 0.1 * kTol2 / std::sqrt(std::max(0.001, std::fabs(f)) * std::min(1.0, 1 - f / 2) / 2);
    const double n = n_, n2 = n * n;
    a3x_[0] = 1;
    a3x_[1] = -(0.5 - n / 2);
    a3x_[2] = -(0.25 + n / 8 - 3 * n2 / 8);
    a3x_[3] = -(1.0 / 16 + 3 * n / 16 + n2 / 16);
    a3x_[4] = -(3.0 / 64 + n / 32);
    a3x_[5] = -3.0 / 128;

    // Row l has no terms below eps^l. The zeros fill those places so that C3 can evaluate each row
    // as a full polynomial.
    for (auto& row : c3x_)
        for (double& v : row) v = 0;
    c3x_[1][1] = 0.25 - n / 4;
    c3x_[1][2] = 0.125 - n2 / 8;
    c3x_[1][3] = 3.0 / 64 + 3 * n / 64 - n2 / 64;
    c3x_[1][4] = 5.0 / 128 + n / 64;
    c3x_[1][5] = 3.0 / 128;
    c3x_[2][2] = 1.0 / 16 - 3 * n / 32 + n2 / 32;
    c3x_[2][3] = 3.0 / 64 - n / 32 - 3 * n2 / 64;
    c3x_[2][4] = 3.0 / 128 + n / 128;
    c3x_[2][5] = 5.0 / 256;
    c3x_[3][3] = 5.0 / 192 - 3 * n / 64 + 5 * n2 / 192;
    c3x_[3][4] = 3.0 / 128 - 5 * n / 192;
    c3x_[3][5] = 7.0 / 512;
    c3x_[4][4] = 7.0 / 512 - 7 * n / 256;
    c3x_[4][5] = 7.0 / 512;
    c3x_[5][5] = 21.0 / 2560;
}

double GeodesicInverse::A3(double eps) const { return Polynomial(a3x_, 5, eps); }

void GeodesicInverse::C3(double eps, double c[6]) const
{
    c[0] = 0;
    for (int l = 1; l <= 5; ++l) c[l] = Polynomial(c3x_[l], 5, eps);
}

// Gives the distance and the reduced length of an arc, both in units of the polar radius, so
// callers multiply by b_ where they need metres. The sine and cosine pairs must be normalised. The
// reduced length turns negative once the arc has passed a conjugate point, and it also supplies
// the slope for Newton's method.
GeodesicInverse::Lengths GeodesicInverse::LengthsOn(double eps, double sig12, double ssig1, double csig1,
                                                    double dn1, double ssig2, double csig2, double dn2) const
{
    double c1[7], c2[7];
    C1(eps, c1);
    C2(eps, c2);
    const double a1m1 = A1m1(eps), a2m1 = A2m1(eps);
    const double b1 = SinSeries(c1, 6, ssig2, csig2) - SinSeries(c1, 6, ssig1, csig1);
    const double b2 = SinSeries(c2, 6, ssig2, csig2) - SinSeries(c2, 6, ssig1, csig1);
    // The two integrals share a leading sig12; subtracting the small parts alone keeps it from
    // swamping their difference.
    const double j12 = (a1m1 - a2m1) * sig12 + ((1 + a1m1) * b1 - (1 + a2m1) * b2);
    Lengths out;
    out.s12b = (1 + a1m1) * (sig12 + b1);
    out.m12b = dn2 * (csig1 * ssig2) - dn1 * (ssig1 * csig2) - csig1 * csig2 * j12;
    return out;
}

// Expects the standard position set up by Solve. salp1 and calp1 come back as a unit vector in
// every case; salp2 and calp2 are written just when a sigma12 is returned.
double GeodesicInverse::InverseStart(double sbet1, double cbet1, double sbet2, double cbet2, double lam12,
                                     double slam12, double clam12, double& salp1, double& calp1,
                                     double& salp2, double& calp2, double& dnm) const
{
    // A negative result asks for the iteration; otherwise it is sigma12 of
    // a short line solved on the sphere with the mean radius of curvature.
    double sig12 = -1;
    // Sine and cosine of beta2 - beta1; sbet12a is the sine of the sum, which is small near the
    // antipode.
    const double sbet12 = sbet2 * cbet1 - cbet2 * sbet1;
    const double cbet12 = cbet2 * cbet1 + sbet2 * sbet1;
    const double sbet12a = sbet2 * cbet1 + cbet2 * sbet1;
    const bool shortLine = cbet12 >= 0 && sbet12 < 0.5 && cbet2 * lam12 < 0.5;
    double somg12, comg12;
    if (shortLine) {
        // Becomes the squared sine of the mean latitude: for two equal latitudes it reduces to
        // sbet1 squared.
        double sbetm2 = Sq(sbet1 + sbet2);
        sbetm2 /= sbetm2 + Sq(cbet1 + cbet2);
        dnm = std::sqrt(1 + ep2_ * sbetm2);
        // Stretches the longitude difference to what it would be on the local sphere.
        const double omg12 = lam12 / (f1_ * dnm);
        somg12 = std::sin(omg12);
        comg12 = std::cos(omg12);
    } else {
        somg12 = slam12;
        comg12 = clam12;
    }
    salp1 = cbet2 * somg12;
    // 1 - cos is written as sin^2 / (1 + cos), and its mirror form is used for a negative cosine,
    // so the divisor stays at 1 or more.
    calp1 = comg12 >= 0 ? sbet12 + cbet2 * sbet1 * Sq(somg12) / (1 + comg12)
                        : sbet12a - cbet2 * sbet1 * Sq(somg12) / (1 - comg12);
    const double ssig12 = std::hypot(salp1, calp1);
    const double csig12 = sbet1 * sbet2 + cbet1 * cbet2 * comg12;

    if (shortLine && ssig12 < etol2_) {
        salp2 = cbet1 * somg12;
        calp2 = sbet12 - cbet1 * sbet2 * (comg12 >= 0 ? Sq(somg12) / (1 + comg12) : 1 - comg12);
        Normalize(salp2, calp2);
        sig12 = std::atan2(ssig12, csig12);
    } else if (std::fabs(n_) > 0.1 || csig12 >= 0 || ssig12 >= 6 * std::fabs(n_) * kPi * Sq(cbet1)) {
        // Not nearly antipodal: the spherical azimuth is a good start.
    } else {
        // Nearly antipodal: scale into the astroid's frame about the
        // antipode and start from its solution.
        const double lam12x = std::atan2(-slam12, -clam12);
        const double k2 = Sq(sbet1) * ep2_;
        const double eps = k2 / (2 * (1 + std::sqrt(1 + k2)) + k2);
        const double lamScale = f_ * cbet1 * A3(eps) * kPi;
        const double betScale = lamScale * cbet1;
        const double x = lam12x / lamScale, y = sbet12a / betScale;
        // Both points are close to the equator and the longitude is within reach of the fold,
        // where the azimuth follows directly. For x = -0.5 and y = 0 the sine is 0.5 and the
        // cosine negative, an azimuth of 150 degrees.
        if (y > -kTol1 && x > -1 - kXThresh) {
            salp1 = std::min(1.0, -x);
            calp1 = -std::sqrt(1 - Sq(salp1));
        } else {
            const double k = Astroid(x, y);
            // The angle by which the spherical longitude falls short of half a turn, which is why
            // the cosine below is negated.
            const double omg12a = lamScale * (-x * k / (1 + k));
            somg12 = std::sin(omg12a);
            comg12 = -std::cos(omg12a);
            salp1 = cbet2 * somg12;
            calp1 = sbet12a - cbet2 * sbet1 * Sq(somg12) / (1 - comg12);
        }
    }
    // Phrased so that a NaN goes through Normalize and stays visible; a sine of zero or less is
    // replaced by due east.
    if (!(salp1 <= 0)) {
        Normalize(salp1, calp1);
    } else {
        salp1 = 1;
        calp1 = 0;
    }
    return sig12;
}

// Follows the geodesic that leaves point 1 at the given azimuth up to the latitude of point 2, and
// returns its longitude difference minus the target, in radians. The result is negative for
// azimuths below the solution and positive above it, which Solve uses to move its bracket. st
// keeps the arc of this very azimuth for the final length.
double GeodesicInverse::Lambda12(double sbet1, double cbet1, double dn1, double sbet2, double cbet2,
                                 double dn2, double salp1, double calp1, double slam120, double clam120,
                                 bool wantSlope, LambdaState& st, double& slope) const
{
    if (sbet1 == 0 && calp1 == 0) calp1 = -kTiny;  // break the tie on the equator
    const double salp0 = salp1 * cbet1;            // alpha0 is the azimuth at the node
    // A hypotenuse instead of sqrt(1 - salp0^2), which would lose digits when salp0 is near 1.
    const double calp0 = std::hypot(calp1, salp1 * sbet1);

    st.ssig1 = sbet1;
    const double somg1 = salp0 * sbet1;
    st.csig1 = calp1 * cbet1;
    const double comg1 = st.csig1;
    Normalize(st.ssig1, st.csig1);

    // Where the two points have the same |latitude| take alpha2 from the
    // symmetry instead of a quotient that rounds.
    st.salp2 = cbet2 != cbet1 ? salp0 / cbet2 : salp1;
    // The difference of squares is taken from cosines when point 1 is nearer the pole and from
    // sines otherwise, using whichever values are the smaller and so the more exact.
    st.calp2 = cbet2 != cbet1 || std::fabs(sbet2) != -sbet1
                   ? std::sqrt(Sq(calp1 * cbet1) + (cbet1 < -sbet1 ? (cbet2 - cbet1) * (cbet1 + cbet2)
                                                                   : (sbet1 - sbet2) * (sbet1 + sbet2))) /
                         cbet2
                   : std::fabs(calp1);
    st.ssig2 = sbet2;
    const double somg2 = salp0 * sbet2;
    st.csig2 = st.calp2 * cbet2;
    const double comg2 = st.csig2;
    Normalize(st.ssig2, st.csig2);

    // Rounding could make the sine slightly negative, and for an arc near half a turn atan2 would
    // then jump from pi to -pi.
    st.sig12 = std::atan2(std::max(0.0, st.csig1 * st.ssig2 - st.ssig1 * st.csig2),
                          st.csig1 * st.csig2 + st.ssig1 * st.ssig2);
    const double somg12 = std::max(0.0, comg1 * somg2 - somg1 * comg2);
    const double comg12 = comg1 * comg2 + somg1 * somg2;
    // omega12 - lambda12 (target), folded without losing precision.
    const double eta = std::atan2(somg12 * clam120 - comg12 * slam120, comg12 * clam120 + somg12 * slam120);

    const double k2 = Sq(calp0) * ep2_;
    // Equals (r - 1) / (r + 1) with r = sqrt(1 + k2), arranged so that a small k2 does not cancel.
    st.eps = k2 / (2 * (1 + std::sqrt(1 + k2)) + k2);
    double c3[6];
    C3(st.eps, c3);
    const double b312 = SinSeries(c3, 5, st.ssig2, st.csig2) - SinSeries(c3, 5, st.ssig1, st.csig1);
    // The correction from spherical to ellipsoidal longitude; it is proportional to f_ and
    // vanishes on a sphere.
    const double domg12 = -f_ * A3(st.eps) * salp0 * (st.sig12 + b312);

    if (wantSlope) {
        // The general quotient would divide by zero here, so its limiting value is used.
        if (st.calp2 == 0) {
            slope = -2 * f1_ * dn1 / sbet1;
        } else {
            const Lengths l = LengthsOn(st.eps, st.sig12, st.ssig1, st.csig1, dn1, st.ssig2, st.csig2, dn2);
            slope = l.m12b * f1_ / (st.calp2 * cbet2);
        }
    }
    return eta + domg12;
}

GeodesicLine GeodesicInverse::Solve(double lat1, double lon1, double lat2, double lon2) const
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // NaN fails the latitude tests, so it ends here together with latitudes past a pole and
    // infinite longitudes.
    if (!(std::fabs(lat1) <= 90 && std::fabs(lat2) <= 90 && std::isfinite(lon1) && std::isfinite(lon2)))
        return {kNaN, kNaN, kNaN};

    // Reduce to lon12 in 0..180, |lat1| >= |lat2|, lat1 <= 0; the signs
    // and the swap are undone on the azimuths at the end.
    double lon12 = LonDifference(lon1, lon2);
    // signbit also tells -0 from 0, so the side on which the line leaves survives the fold.
    double lonSign = std::signbit(lon12) ? -1 : 1;
    lon12 = std::fabs(lon12) + 0.0;
    const double lon12s = 180 - lon12;
    const double lam12 = lon12 * kDeg;
    double slam12, clam12;
    SinCosDeg(lon12, slam12, clam12);

    lat1 = RoundAngle(lat1);
    lat2 = RoundAngle(lat2);
    // Kept as a factor of -1 or 1 because it multiplies the azimuths at the end.
    const double swap = std::fabs(lat1) < std::fabs(lat2) ? -1 : 1;
    if (swap < 0) {
        lonSign = -lonSign;
        std::swap(lat1, lat2);
    }
    // Latitudes 10 and 50 are swapped to 50 and 10 above, then flipped to -50 and -10.
    const double latSign = lat1 < 0 ? 1 : -1;
    lat1 *= latSign;
    lat2 *= latSign;

    double sbet1, cbet1, sbet2, cbet2;
    SinCosDeg(lat1, sbet1, cbet1);
    // Turns the latitude into the reduced latitude, whose tangent is (1 - f) times as large.
    sbet1 *= f1_;
    Normalize(sbet1, cbet1);
    cbet1 = std::max(kTiny, cbet1);
    SinCosDeg(lat2, sbet2, cbet2);
    sbet2 *= f1_;
    Normalize(sbet2, cbet2);
    cbet2 = std::max(kTiny, cbet2);
    // Equal |latitudes| must stay exactly equal for the symmetric cases.
    if (cbet1 < -sbet1) {
        if (cbet2 == cbet1) sbet2 = std::copysign(sbet1, sbet2);
    } else if (std::fabs(sbet2) == -sbet1) {
        cbet2 = cbet1;
    }
    const double dn1 = std::sqrt(1 + ep2_ * Sq(sbet1));
    const double dn2 = std::sqrt(1 + ep2_ * Sq(sbet2));

    double salp1 = 0, calp1 = 0, salp2 = 0, calp2 = 0;
    double s12 = 0;
    // From a pole every line is a meridian. The azimuth at point 1 is then the longitude
    // difference itself: north for 0, and south over the nearer pole for 180.
    bool meridian = lat1 == -90 || slam12 == 0;
    if (meridian) {
        // Along a meridian (through a pole when lon12 = 180).
        calp1 = clam12;
        salp1 = slam12;
        calp2 = 1;
        salp2 = 0;
        const double ssig1 = sbet1, csig1 = calp1 * cbet1;
        const double ssig2 = sbet2, csig2 = calp2 * cbet2;
        double sig12 =
            std::atan2(std::max(0.0, csig1 * ssig2 - ssig1 * csig2), csig1 * csig2 + ssig1 * ssig2);
        // On a meridian the expansion parameter is exactly n_, so eps need not be derived.
        Lengths l = LengthsOn(n_, sig12, ssig1, csig1, dn1, ssig2, csig2, dn2);
        if (sig12 < 1 || l.m12b >= 0) {
            // For coincident points only rounding noise is left; it becomes a clean zero distance.
            if (sig12 < 3 * kTiny || (sig12 < kTol0 && (l.s12b < 0 || l.m12b < 0))) l.s12b = 0;
            s12 = l.s12b * b_;
        } else {
            meridian = false;  // past a conjugate point: not the shortest
        }
    }

    // sbet1 = 0 puts both points on the equator, as point 1 has the larger |latitude|. With f near
    // 1/298 the last 0.6 degrees before 180 are left to the general case.
    if (!meridian && sbet1 == 0 && lon12s >= f_ * 180) {
        // Along the equator, which is shortest up to 180 (1 - f) degrees.
        calp1 = calp2 = 0;
        salp1 = salp2 = 1;
        s12 = a_ * lam12;
    } else if (!meridian) {
        double dnm = 1;
        const double sig12 =
            InverseStart(sbet1, cbet1, sbet2, cbet2, lam12, slam12, clam12, salp1, calp1, salp2, calp2, dnm);
        if (sig12 >= 0) {
            // The sphere used for the short line has radius b_ * dnm.
            s12 = sig12 * b_ * dnm;
        } else {
            // Newton's method on alpha1, kept inside a bracket [a, b] that
            // bisection falls back on.
            double salp1a = kTiny, calp1a = 1, salp1b = kTiny, calp1b = -1;
            bool tripNewton = false, tripBisect = false;
            LambdaState st{};
            for (int step = 0; step < kMaxSteps; ++step) {
                double slope = 0;
                const double v = Lambda12(sbet1, cbet1, dn1, sbet2, cbet2, dn2, salp1, calp1, slam12, clam12,
                                          step < kNewtonSteps, st, slope);
                // Tested right after the evaluation, so st belongs to the azimuth that is kept.
                // The negated comparison also ends the loop on NaN.
                if (tripBisect || !(std::fabs(v) >= (tripNewton ? 8 : 1) * kTol0)) break;
                // The cotangent falls as the azimuth rises from 0 to 180 degrees, so comparing
                // quotients tells whether the new azimuth tightens the bracket, with no angle
                // computed. After the Newton phase the bracket is moved regardless.
                if (v > 0 && (step > kNewtonSteps || calp1 / salp1 > calp1b / salp1b)) {
                    salp1b = salp1;
                    calp1b = calp1;
                } else if (v < 0 && (step > kNewtonSteps || calp1 / salp1 < calp1a / salp1a)) {
                    salp1a = salp1;
                    calp1a = calp1;
                }
                // The miss rises through the solution, so a slope of zero or below gives no usable
                // step.
                if (step < kNewtonSteps && slope > 0) {
                    const double dalp1 = -v / slope;
                    if (std::fabs(dalp1) < kPi) {
                        const double sd = std::sin(dalp1), cd = std::cos(dalp1);
                        // Turns the azimuth by dalp1 with the addition formulas; a sine that is
                        // not positive would lie outside 0 to 180 degrees and is refused.
                        const double nsalp1 = salp1 * cd + calp1 * sd;
                        if (nsalp1 > 0) {
                            calp1 = calp1 * cd - salp1 * sd;
                            salp1 = nsalp1;
                            Normalize(salp1, calp1);
                            // A miss this small should vanish with one more step, so the next test
                            // accepts 8 times the usual tolerance and rounding cannot keep the
                            // loop going.
                            tripNewton = std::fabs(v) <= 16 * kTol0;
                            continue;
                        }
                    }
                }
                // The Newton step left the bracket or the slope is
                // useless: bisect.
                salp1 = (salp1a + salp1b) / 2;
                // The average of two unit vectors points midway between them. The first bracket,
                // near 0 and near 180 degrees, gives due east, which works because its sines are
                // tiny rather than zero.
                calp1 = (calp1a + calp1b) / 2;
                Normalize(salp1, calp1);
                tripNewton = false;
                // When the midpoint no longer differs from an end of the bracket, one last
                // evaluation fills st and the loop ends.
                tripBisect = std::fabs(salp1a - salp1) + (calp1a - calp1) < kTolB ||
                             std::fabs(salp1 - salp1b) + (calp1 - calp1b) < kTolB;
            }
            salp2 = st.salp2;
            calp2 = st.calp2;
            const Lengths l = LengthsOn(st.eps, st.sig12, st.ssig1, st.csig1, dn1, st.ssig2, st.csig2, dn2);
            s12 = l.s12b * b_;
        }
    }

    // The line was solved from the other end, so the azimuths trade places before their signs are
    // restored.
    if (swap < 0) {
        std::swap(salp1, salp2);
        std::swap(calp1, calp2);
    }
    // A swap negated lonSign earlier, so the two factors cancel and the east part keeps the
    // original sign, while the north part is reversed for travel in the opposite sense.
    salp1 *= swap * lonSign;
    calp1 *= swap * latSign;
    salp2 *= swap * lonSign;
    calp2 *= swap * latSign;
    // Adding 0.0 turns a negative zero distance into a plain zero.
    return {s12 + 0.0, Atan2Deg(salp1, calp1), Atan2Deg(salp2, calp2)};
}
