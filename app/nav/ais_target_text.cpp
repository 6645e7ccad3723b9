/*
 * Turns the fields of one AisTarget into the texts shown to the user. Rows builds the full list by
 * calling the other formatters and leaves out each field whose text is empty, so an empty string
 * drops a row, while "--" keeps the row and shows that no usable value was heard. The functions
 * hold no state: the own position and the current time come from the caller.
 */
#include "app/nav/ais_target_text.h"

#include <cmath>

#include "app/shell/position_text.h"
#include "engine/base/geodesic.h"

namespace AisText {

QString Status(const AisTarget& t)
{
    // navStatus 0 has a text of its own, so a target that never sent a status has to be caught
    // here, or it would read as under way.
    if (!t.statusHeard) return QString();
    static const char* const kStatus[] = {
        "航行中(機関使用)",
        "錨泊中",
        "運転不自由",
        "操縦性能制限",
        "喫水制限",
        "係留中",
        "座礁",
        "漁労中",
        "帆走中",
        "",
        "",
        "",
        "",
        "",
        "AIS-SART",
        "",
    };
    // The bounds match the 16 table entries; a value outside them gives the empty text, as the
    // blank entries do.
    const char* text = t.navStatus >= 0 && t.navStatus < 16 ? kStatus[t.navStatus] : "";
    return QString::fromUtf8(text);
}

QString ShipType(int32_t type)
{
    const int tens = type / 10;
    const char* text = "";
    switch (type) {
        case 30:
            text = "漁船";
            break;
        case 31:
        case 32:
            text = "曳航船";
            break;
        case 33:
            text = "浚渫船";
            break;
        case 34:
            text = "潜水作業船";
            break;
        case 35:
            text = "軍用船";
            break;
        case 36:
            text = "帆船";
            break;
        case 37:
            text = "プレジャーボート";
            break;
        case 50:
            text = "水先船";
            break;
        case 51:
            text = "捜索救助船";
            break;
        case 52:
            text = "タグボート";
            break;
        case 53:
            text = "港湾作業船";
            break;
        case 54:
            text = "汚染防除船";
            break;
        case 55:
            text = "法執行船";
            break;
        case 58:
            text = "医療船";
            break;
        default:
            // Codes without a case fall to their group of ten: 74 gives tens 7, a cargo ship. 57
            // and 9 match no group and become "その他"; 0 and negative codes stay empty.
            text = tens == 2   ? "地面効果翼船"
                   : tens == 4 ? "高速船"
                   : tens == 6 ? "旅客船"
                   : tens == 7 ? "貨物船"
                   : tens == 8 ? "タンカー"
                   : type > 0  ? "その他"
                               : "";
            break;
    }
    return QString::fromUtf8(text);
}

QString Speed(const AisTarget& t)
{
    if (!t.motionHeard) return QStringLiteral("--");
    // sog counts tenths of a knot: 123 splits into 12 and 3, "12.3 kt".
    return QStringLiteral("%1.%2 kt").arg(t.sog / 10).arg(t.sog % 10);
}

QString Course(const AisTarget& t)
{
    // cog counts tenths of a degree, so 3599 is the last value shown ("359.9°") and 3600 already
    // gives "--".
    if (!t.motionHeard || t.cog < 0 || t.cog >= 3600) return QStringLiteral("--");
    return QStringLiteral("%1.%2°").arg(t.cog / 10).arg(t.cog % 10);
}

QString Heading(const AisTarget& t)
{
    // Heading depends on its own range alone, not on motionHeard.
    if (t.heading < 0 || t.heading > 359) return QStringLiteral("--");
    return QStringLiteral("%1°").arg(t.heading);
}

bool RangeBearing(const AisTarget& t, const _FPOINT& own, double& nm, double& bearing)
{
    if (!t.HasPosition()) return false;
    // _FPOINT holds longitude in x and latitude in y, hence the swapped order. The distance comes
    // in metres, 1852 to the nautical mile.
    nm = EllipsoidDistance(own.y, own.x, t.lat, t.lon, GeodesicSelector::kWgs84) / 1852.0;
    bearing = GreatCircleAzimuth(own.y, own.x, t.lat, t.lon);
    return true;
}

QString BearingText(double bearing)
{
    // The remainder is taken after rounding, so 359.6 becomes 360 and then "000°".
    return QStringLiteral("%1°").arg(QString::number(std::lround(bearing) % 360).rightJustified(3, u'0'));
}

QString Title(const AisTarget& t)
{
    return t.name.isEmpty() ? QStringLiteral("MMSI %1").arg(t.mmsi) : t.name;
}

std::vector<std::pair<QString, QString>> Rows(const AisTarget& t, const _FPOINT* own, int64_t now)
{
    std::vector<std::pair<QString, QString>> rows;
    auto add = [&rows](const char* field, const QString& value) {
        // Dropping empty values here spares the calls below a test of their own.
        if (!value.isEmpty()) rows.emplace_back(QString::fromUtf8(field), value);
    };
    add("船名", t.name);
    add("MMSI", QString::number(t.mmsi));
    add("コールサイン", t.callSign);
    // An IMO number of 0 needs its own test, since "0" is not an empty text and would make a row.
    if (t.imo) add("IMO番号", QString::number(t.imo));
    add("船種", ShipType(t.shipType));
    add("航行状態", Status(t));
    if (t.HasPosition()) add("位置", FormatLatLon(_FPOINT(t.lon, t.lat), 3));
    add("対地速力", Speed(t));
    add("対地針路", Course(t));
    add("船首方位", Heading(t));
    double nm = 0, bearing = 0;
    // own is tested first because RangeBearing takes it by reference; nm and bearing are set only
    // when it returns true.
    if (own && RangeBearing(t, *own, nm, bearing)) {
        add("距離", QStringLiteral("%1 nm").arg(nm, 0, 'f', 2));
        add("方位", BearingText(bearing));
    }
    add("仕向地", t.destination);
    const int64_t age = now - t.lastHeard;
    // A negative age, from a clock behind the last report, gives no row.
    if (t.lastHeard > 0 && age >= 0) add("最終受信", QStringLiteral("%1秒前").arg(age));
    return rows;
}

}  // namespace AisText
