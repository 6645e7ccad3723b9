// Decimal rounding: a double is cleaned of binary noise by a round trip
// through the OLE DECIMAL type, which keeps 15 significant digits.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_sys_api.h"

namespace {

constexpr uint64_t kLow48 = (uint64_t(1) << 48) - 1;

uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

bool RoundTrip(double x, double& out)
{
    DECIMAL d;
    if (ZuSysApi::VarDecFromR8(x, &d) != kS_OK) return false;
    return ZuSysApi::VarR8FromDec(d, &out) == kS_OK;
}

// One unit in the last place towards zero, the borrow kept within the six
// low bytes.
double PrevUlp(double x)
{
    const uint64_t b = Bits(x);
    if ((b & kLow48) == 0) return x;
    return FromBits(b - 1);
}

// Half away from zero within int64; beyond it every double is already whole
// and is kept (the 64-bit conversion would be meaningless there).
double RoundHalfAway(double v)
{
    if (!(std::fabs(v) < 9.0e18)) return v;
    return static_cast<double>(static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5));
}

// A failing fmod gives 0, as the geometry's math helpers do.
double SafeFmod(double a, double b)
{
    const double r = std::fmod(a, b);
    return std::isfinite(r) ? r : 0.0;
}

}  // namespace

namespace ZuGeom {

double NextUlp(double x)
{
    const uint64_t b = Bits(x);
    if ((b & kLow48) == kLow48) return x;
    return FromBits(b + 1);
}

double RoundDecimal(double x)
{
    if (x == 0) return 0;
    if (std::fabs(x) < 2147483648.0 && x == std::trunc(x)) return x;
    double r;
    if (RoundTrip(x, r)) return r;
    const double u = NextUlp(x);
    return std::isnan(u) ? x : u;
}

double FloorDecimal(double x)
{
    if (x == 0) return 0;
    const double r = RoundDecimal(x);
    return std::isnan(r) ? std::floor(x) : std::floor(r);
}

double NudgeUp(double x)
{
    double r;
    return RoundTrip(x, r) ? r : NextUlp(x);
}

double NudgeDown(double x)
{
    double r;
    return RoundTrip(x, r) ? r : PrevUlp(x);
}

double RoundDigits(double x, int n)
{
    const double p = std::pow(10.0, n);
    return RoundDecimal(RoundHalfAway(x * p) / p);
}

double CeilDigits(double x, int n)
{
    const double p = std::pow(10.0, n);
    return RoundDecimal(std::ceil(NudgeDown(x * p)) / p);
}

double FloorDigits(double x, int n)
{
    const double p = std::pow(10.0, n);
    return RoundDecimal(std::floor(NudgeUp(x * p)) / p);
}

double FMod(double a, double b)
{
    if (b == 0) return a;
    if (a <= -b) return -SafeFmod(std::fabs(a), b);
    if (a >= b) return SafeFmod(a, b);
    return a;
}

double NormalizeDegrees(double a)
{
    const double r = FMod(a, 360);
    if (r > 180) return r - 360;
    if (r < -180) return r + 360;
    return r;
}

double FoldLatitudeDegrees(double a)
{
    const double r = FMod(a, 360);
    if (r > 270) return r - 360;
    if (r > 90) return 180 - r;
    if (r < -270) return r + 360;
    if (r < -90) return -180 - r;
    return r;
}

}  // namespace ZuGeom
