#pragma once
// Positions as the user reads and types them: degrees and decimal minutes
// with a hemisphere letter, latitude first ("N35:07.50 E139:45.12").
// Every text is returned by value: nothing is shared between calls, so
// these may be called from any thread.

#include <QtCore/QString>

#include "util/gfx/zu_geom.h"
#include "util/core/zu_types.h"

// Whole degrees, a colon, two-digit minutes and `decimals` decimals of the
// minutes, "-" in front of a negative value (-139.752, 2 -> "-139:45.12").
// Minutes that round to 60 carry into the degrees. Decimals are taken in
// 0..15; a value that is not finite gives an empty text.
QString FormatDegMin(double value, int decimals);
// The same into out; returns out.
QString& FormatDegMinString(QString& out, double value, int decimals);
// "N35:07.50 E139:45.12" for x = longitude, y = latitude; the longitude is
// brought into -180..180 and the latitude folded into -90..90 first.
QString FormatLatLon(const _FPOINT& point, int decimals);

// Degrees of "[-+NSEW]deg[.;:,*/ ]minutes": a leading "-", "S" or "W"
// negates; the minutes run to the next blank.
double ParseDegMin(const QString& text);
// One or two blank-separated values into point (x = longitude,
// y = latitude). A lettered value goes to its axis wherever it stands;
// bare values (a leading "-" included) are latitude first, then longitude.
// False, point untouched, when the text holds no value.
bool ParseLatLon(const QString& text, _FPOINT& point);

// 1 when p lies inside the ring by the parity of the crossings of a ray
// from p along (dx, dy); the ring closes only when its last point repeats
// the first. A ray through a vertex counts as if p were moved off it.
inline int PointInPolygonRay(const _FPOINT& p, double dx, double dy, const FPointArray& ring)
{
    return ZuGeom::RayCrossings(p, dx, dy, ring);
}
