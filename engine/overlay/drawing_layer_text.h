#pragma once
// Text forms the drawing layers share with the KML and GeoJSON readers and
// writers: KML coordinate tuples and JSON string escaping.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "util/core/zu_array.h"
#include "util/core/zu_types.h"

// Appends the points of a KML coordinates text ("x,y[,z]" tuples separated
// by XML white space: blanks, tabs, CR, LF) and answers the list's size.
// Runs of separators count as one; a tuple with only one field is skipped;
// a missing z is 0; a field that is no number reads as 0.
int ParseKmlCoordinates(QStringView text, ZuArray<_FPOINT>& points);

// The text escaped for use inside a JSON string: quote, backslash, CR, LF
// and TAB as their two-character escapes, other control characters as
// \u00XX, everything else as it is.
QString JsonEscape(QStringView source);
