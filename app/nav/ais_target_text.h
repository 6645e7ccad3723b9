#pragma once
// What a sailor reads of an AIS target: the rows of the point inquiry and
// the columns of the monitor's target list, with the range and bearing
// from the ship's own position when there is a fix.

#include <QtCore/QString>
#include <utility>
#include <vector>

#include "app/nav/ais_target_table.h"
#include "util/core/zu_types.h"

namespace AisText {

// The navigation status (types 1-3), empty for one never reported.
QString Status(const AisTarget& t);
// The ship and cargo type's kind ("漁船", "貨物船", ...), empty for 0.
QString ShipType(int32_t shipType);
// "12.3 kt"; "5.0°" course, "--" when not available.
QString Speed(const AisTarget& t);
QString Course(const AisTarget& t);
QString Heading(const AisTarget& t);
// Range in nautical miles (on the WGS 84 ellipsoid) and true bearing in
// degrees from own to the target; false when the target has no position.
bool RangeBearing(const AisTarget& t, const _FPOINT& own, double& nm, double& bearing);
// "045°": whole degrees, three digits.
QString BearingText(double bearing);
// The name, else "MMSI 431000013".
QString Title(const AisTarget& t);

// The inquiry's rows (field, value); own is null without a fix; now in
// seconds since 1970 for the time since the last report.
std::vector<std::pair<QString, QString>> Rows(const AisTarget& t, const _FPOINT* own, int64_t now);

}  // namespace AisText
