#pragma once
// Map-sheet codes of the plane rectangular zones and the grid-square codes
// of the Japanese regional mesh (JIS X 0410), both ways between a code and
// the rectangle it names. Free functions without state.
//
// Sheet codes: zone (2 digits), block row letter(s) of 30 km from y =
// 300 km down, block column letter A-H of 40 km from x = -160 km, sheet row
// and column digits of 3 km x 4 km, then the 1:2500 quarter (1-4), the 1:1000
// division (digit 0-4, letter A-E) or the 1:500 division (two digits). Rows
// north of A are AZ, AY, AX...; rows south of Z are ZA to ZE. Plane
// coordinates are whole metres, x east, y north.
//
// Grid-square codes: first level pp uu (40' x 1 deg), second level + q v
// (5' x 7'30"), third level + r w (30" x 45"), half level + quadrant 1-4
// (SW, SE, NW, NE).

#include <cstdint>

#include <QtCore/QString>

#include "util/core/zu_types.h"

namespace SheetCode {

// 1 with the sheet's rectangle (left = min x, top = min y, right = max x,
// bottom = max y), zone and scale (500, 1000, 2500 or 5000); 0 for a text
// that is not a sheet code. Case and trailing blanks do not matter.
int ParseRect(const QString& code, RECT* rect, int* zone = nullptr, int* scale = nullptr);
// As ParseRect; the rectangle as doubles, all zero on failure.
int Parse(const QString& code, FRect* rect, int* zone = nullptr, int* scale = nullptr);

// The lower-case code of the sheet of the scale that holds the point (500,
// 1000 and 5000; anything else gives 1:2500). The text is written in any
// case; 1 only when its letters name a block that ParseRect accepts.
int FromPoint(int zone, int32_t x, int32_t y, int scale, QString& out);
int FromPoint2500(int zone, int32_t x, int32_t y, QString& out);
int FromPoint5000(int zone, int32_t x, int32_t y, QString& out);
int FromPoint1000(int zone, int32_t x, int32_t y, QString& out);
int FromPoint500(int zone, int32_t x, int32_t y, QString& out);

}  // namespace SheetCode

namespace MeshCode {

// South-west corner of a 4-, 6-, 8- or 9-digit code (a 5-digit code reads as
// 6 digits with a leading zero); 0 for other lengths.
int Decode(int32_t code, double* lon, double* lat);
// The cell (min lon, min lat, max lon, max lat) of a 4-, 6-, 8- or 9-digit
// code; 0 for others.
int GetBounds(int32_t code, FRect* out);
// Codes of the cell holding the point; 0 outside longitude 100..180 and
// latitude 0..70, or when the code would not have its number of digits.
int32_t FromLonLat2(double lon, double lat);
int32_t FromLonLat3(double lon, double lat);
int32_t FromLonLatHalf(double lon, double lat);

}  // namespace MeshCode
