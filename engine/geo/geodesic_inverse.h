#pragma once

// The inverse geodesic problem on an oblate ellipsoid by Karney's method
// (C. F. F. Karney, "Algorithms for geodesics", J. Geodesy 87, 2013):
// series in the third flattening to sixth order, Newton's method on the
// starting azimuth with a bisection guard, and the astroid start for nearly
// antipodal points. It converges for every pair of points, antipodes
// included, and is accurate to about 15 nm on the Earth's ellipsoids.
// Latitudes and longitudes are decimal degrees; distances are metres.

struct GeodesicLine {
    double distance;  // metres along the shortest geodesic
    double azimuth1;  // degrees clockwise from north at the first point, -180..180
    double azimuth2;  // forward azimuth at the second point
};

class GeodesicInverse {
public:
    // a semi-major axis in metres, f flattening, 0 <= f < 0.2.
    GeodesicInverse(double a, double f);

    // All NaN for a latitude outside -90..90 or a value that is not finite.
    // At the exact antipode (or between the poles) every azimuth gives the
    // same distance; the one returned is the one that passes through the
    // pole or goes north.
    GeodesicLine Solve(double lat1, double lon1, double lat2, double lon2) const;

private:
    struct Lengths {
        double s12b;  // distance / b
        double m12b;  // reduced length / b
    };
    Lengths LengthsOn(double eps, double sig12, double ssig1, double csig1, double dn1, double ssig2,
                      double csig2, double dn2) const;
    double A3(double eps) const;
    void C3(double eps, double c[6]) const;
    double InverseStart(double sbet1, double cbet1, double sbet2, double cbet2, double lam12, double slam12,
                        double clam12, double& salp1, double& calp1, double& salp2, double& calp2,
                        double& dnm) const;
    struct LambdaState {
        double salp2, calp2, sig12, ssig1, csig1, ssig2, csig2, eps;
    };
    double Lambda12(double sbet1, double cbet1, double dn1, double sbet2, double cbet2, double dn2,
                    double salp1, double calp1, double slam120, double clam120, bool wantSlope,
                    LambdaState& st, double& slope) const;

    double a_, f_, f1_, ep2_, n_, b_, etol2_;
    double a3x_[6];     // A3 as a polynomial in eps
    double c3x_[6][6];  // C3[l] as polynomials in eps, l = 1..5
};
