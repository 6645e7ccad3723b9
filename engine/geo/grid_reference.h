#pragma once

// Military-grid style references for the UTM grid labels: zone, latitude
// band, the 100 km square letters (AA lettering scheme) and the position in
// the square to the precision of the grid spacing.

#include <QChar>
#include <QString>
#include <cstdint>

// Band letter C..X for -80 <= lat < 84, else a blank.
QChar MgrsLatitudeBand(double latDeg);
// Column letter then row letter of the 100 km square.
QString MgrsSquareId(int32_t zone, int32_t easting, int32_t northing);

// The four label styles; precision is the grid spacing in metres.
QString FormatGridRefDashed(int32_t zone, QChar band, int32_t easting, int32_t northing, int32_t precision);
QString FormatGridRefDashedZero(int32_t zone, QChar band, int32_t easting, int32_t northing,
                                int32_t precision);
QString FormatGridRefPacked(int32_t zone, QChar band, int32_t easting, int32_t northing, int32_t precision);
QString FormatGridRefPackedShort(int32_t zone, QChar band, int32_t easting, int32_t northing,
                                 int32_t precision);
