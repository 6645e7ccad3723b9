#pragma once

// Decimal rounding of doubles and the wrapping of degree values. They sit in
// the core, below the geometry of util/gfx, because the number texts of the
// core write every double through them; util/gfx's ZuGeom header includes
// this one, so callers see a single ZuGeom.

namespace ZuGeom {

// A double cleaned of binary noise by a round trip through the OLE DECIMAL
// type (15 significant digits): 0.1 + 0.2 gives 0.3.
double RoundDecimal(double x);
double FloorDecimal(double x);
double RoundDigits(double x, int n);
double CeilDigits(double x, int n);
double FloorDigits(double x, int n);
double NudgeDown(double x);
double NudgeUp(double x);
// One unit in the last place away from zero, the carry kept within the six
// low bytes.
double NextUlp(double x);

// Remainder keeping the sign; values strictly inside +-b are returned as
// they are, b == 0 returns a.
double FMod(double a, double b);
// Degrees folded into [-180, 180].
double NormalizeDegrees(double a);
// Degrees folded into [-90, 90] as a latitude is (past 90 it comes back).
double FoldLatitudeDegrees(double a);

}  // namespace ZuGeom
