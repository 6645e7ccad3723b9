/*
 * Fills point layers with the stations of a year's list and writes the stream of a given hour into
 * their attributes. Loading puts the station name in field 0 of the point table; applying a time
 * reads that name back to find the station's stream table, so stations must be loaded first.
 * Record 0 of the time field holds the time last applied, which lets an update for the same time
 * be skipped. Stream tables come through a cache shared by all calls on one object.
 */
#include "app/nav/tide_data.h"

#include <cmath>

#include "app/shell/system_data.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "platform/core/time_values.h"
#include "util/gfx/zu_geom.h"

namespace {
constexpr int kPointKind = 4;
// Half a second in days: two times closer than this count as one.
constexpr double kSameTime = 5.787037037037037e-6;
}  // namespace

TideData::TideData(QString dataFolder)
    : dataFolder_(dataFolder.isEmpty() ? GetDataFolder() : std::move(dataFolder))
{
}

int TideData::StationYear() const { return stationYear_ ? stationYear_ : QDate::currentDate().year(); }

// Clears the layer before reading the list, so a list that cannot be read leaves the layer empty
// instead of showing another year's stations. A null layer gives 0 and changes nothing.
int TideData::LoadStations(QemLayer* layer, const FRect& area, bool streamList)
{
    if (!layer) return 0;
    layer->ClearPnts();
    const QString list = TideYearFolder(dataFolder_, StationYear()) +
                         (streamList ? QStringLiteral("Ctiten.txt") : QStringLiteral("point_tbl.txt"));
    std::vector<TideStation> stations;
    if (!ReadStationList(list, streamList, stations)) return 0;
    QemDb* db = layer->GetElmDb(kPointKind);
    for (const TideStation& s : stations) {
        if (ZuGeom::PointOutCode(s.position, area) != 0) continue;
        // Record numbers of stations start at 1; a result of 0 or less gets no name.
        const int32_t record = layer->AddPnt(1, &s.position, 0);
        if (record > 0 && db) db->SetValueText(0, record, s.name);
    }
    return layer->GetLivePntCount();
}

int TideData::LoadStreamStations(QemLayer* layer, const FRect& area)
{
    return LoadStations(layer, area, true);
}

int TideData::LoadTideStations(QemLayer* layer, const FRect& area)
{
    return LoadStations(layer, area, false);
}

// The result of a failed read is kept and counted too, so the disk is not tried again for that
// station and year until ClearCache. Adding entries to a std::map leaves references valid, but
// ClearCache ends those handed out earlier.
const std::vector<StreamDayRecord>& TideData::StreamTable(const QString& station, int year)
{
    const auto key = std::make_pair(station, year);
    auto it = streamCache_.find(key);
    if (it == streamCache_.end()) {
        std::vector<StreamDayRecord> table;
        TidalStreamTableFile(station, year, table, dataFolder_);
        ++streamReads_;
        it = streamCache_.emplace(key, std::move(table)).first;
    }
    return it->second;
}

int TideData::ApplyStreamTime(QemLayer* layer, const QDateTime& time)
{
    QemDb* db = layer ? layer->GetElmDb(kPointKind) : nullptr;
    if (!db) return 0;
    // A field the table lacks is found as a negative index, and its writes below are skipped.
    const int32_t type = db->FindField(QStringLiteral("Type"));
    const int32_t direction = db->FindField(QStringLiteral("方向"));
    const int32_t speed = db->FindField(QStringLiteral("流速"));
    const int32_t stamp = db->FindField(QStringLiteral("日時"));
    // Tables are indexed from 0 by day of the year: 1 March 2024 is day 61, index 60.
    const int dayIndex = time.date().dayOfYear() - 1;
    const int hour = time.time().hour();
    const int year = time.date().year();
    double ole = 0;
    TimeValues::DateTimeToOleDate(time, ole);
    // Record 0 carries the time for the whole layer; UpdateStreamLayer compares against it.
    if (stamp >= 0) db->SetValueDouble(stamp, 0, ole);
    for (int32_t r = db->GetCount(0); r >= 1; --r) {
        const QString station = db->GetValueText(0, r, 0).left(255);
        const std::vector<StreamDayRecord>& table = StreamTable(station, year);
        if (stamp >= 0) db->SetValueDouble(stamp, r, ole);
        int dir = 0;
        double knots = 0;
        const bool known = dayIndex >= 0 && dayIndex < static_cast<int>(table.size());
        // Entry 2 is midnight, so 12:34 reads hourly[14]; the minutes play no part.
        if (known) DecodeStreamValue(table[dayIndex].hourly[hour + 2], dir, knots);
        // A day outside the table still writes zeros, so no station keeps the stream of an earlier
        // time.
        if (type >= 0) db->SetValueInt(type, r, known ? 1 : 0);
        if (direction >= 0) db->SetValueInt(direction, r, dir);
        if (speed >= 0) db->SetValueDouble(speed, r, knots);
    }
    return 1;
}

// Returns 0 both when there is no point table and when the time is already shown. Without a time
// field there is nothing to compare, and the time is applied at each call.
int TideData::UpdateStreamLayer(QemLayer* layer, const QDateTime& time)
{
    QemDb* db = layer ? layer->GetElmDb(kPointKind) : nullptr;
    if (!db) return 0;
    const int32_t stamp = db->FindField(QStringLiteral("日時"));
    double asked = 0;
    QDateTime shown;
    if (stamp >= 0 && TimeValues::DateTimeToOleDate(time, asked) &&
        TimeValues::OleDateToDateTime(db->GetValueDouble(stamp, 0), shown)) {
        // The stored value is converted to a date and back, so both sides of the comparison have
        // been through the same rounding.
        double shownOle = 0;
        TimeValues::DateTimeToOleDate(shown, shownOle);
        if (std::fabs(shownOle - asked) < kSameTime) return 0;
    }
    return ApplyStreamTime(layer, time);
}

int ListTideYears(std::vector<int>& years)
{
    return ListTideYears(years, GetDataFolder(), QDate::currentDate().year());
}
