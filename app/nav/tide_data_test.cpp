/*
 * Runs TideData against the small data set under KIV_TESTDATA, with layers built in memory. One
 * test covers which stations a load keeps, the other what an applied time writes and how often the
 * disk is read.
 */
#include "app/nav/tide_data.h"

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "platform/core/time_values.h"

namespace {

const QString kData = QStringLiteral(KIV_TESTDATA "/tide/");

// The point table of the chart's stream layer: station name, then the
// fields the stream is written to.
void AddStreamFields(QemLayer& layer)
{
    QemDb* db = layer.GetElmDb(4);
    ASSERT_NE(db, nullptr);
    db->AddNamedField(kFieldString, QStringLiteral("name"), 0, 64);
    db->AddNamedField(kFieldInteger, QStringLiteral("Type"), 0, 0);
    db->AddNamedField(kFieldInteger, QStringLiteral("方向"), 0, 0);
    db->AddNamedField(kFieldReal, QStringLiteral("流速"), 0, 0);
    db->AddNamedField(kFieldDateTime, QStringLiteral("日時"), 0, 0);
}

QString Name(QemLayer& layer, int32_t record) { return layer.GetElmDb(4)->GetValueText(0, record, 0); }

TEST(TideData, StationLayersKeepStationsInsideTheArea)
{
    TideData tides(kData);
    tides.SetStationYear(2024);
    QemLayer stream;
    AddStreamFields(stream);
    const FRect area(135, 34, 136, 35);
    ASSERT_EQ(tides.LoadStreamStations(&stream, area), 2);  // "Far" lies outside, "../etc" is refused
    EXPECT_EQ(Name(stream, 1), "A");
    EXPECT_EQ(Name(stream, 2), "B");
    // A refill replaces the stations.
    EXPECT_EQ(tides.LoadStreamStations(&stream, FRect(135.25, 34.45, 135.26, 34.51)), 1);

    // Loading a station list needs the name field alone; the stream fields matter once a time is
    // applied.
    QemLayer tide;
    tide.GetElmDb(4)->AddNamedField(kFieldString, QStringLiteral("name"), 0, 64);
    ASSERT_EQ(tides.LoadTideStations(&tide, area), 1);
    EXPECT_EQ(Name(tide, 1), "A");
    EXPECT_NEAR(tide.GetPnt(1)->P.x, 135.258333333, 1e-9);

    // The layer is cleared before the list is read, so a year that yields no stations also removes
    // those of 2024.
    tides.SetStationYear(2023);
    EXPECT_EQ(tides.LoadStreamStations(&stream, area), 0);
    EXPECT_EQ(stream.GetLivePntCount(), 0);
}

TEST(TideData, StreamOfTheHourAndTheCache)
{
    TideData tides(kData);
    tides.SetStationYear(2024);
    QemLayer layer;
    AddStreamFields(layer);
    ASSERT_EQ(tides.LoadStreamStations(&layer, FRect(135, 34, 136, 35)), 2);
    QemDb* db = layer.GetElmDb(4);
    const int32_t type = db->FindField(QStringLiteral("Type"));
    const int32_t direction = db->FindField(QStringLiteral("方向"));
    const int32_t speed = db->FindField(QStringLiteral("流速"));

    // Day 61 of the year and hour 12, so index 60 and hourly[14] of each table.
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 34, 56));
    EXPECT_EQ(tides.UpdateStreamLayer(&layer, noon), 1);
    EXPECT_EQ(db->GetValueInt(type, 1, 0), 1);
    EXPECT_EQ(db->GetValueInt(direction, 1, 0), 270);
    EXPECT_DOUBLE_EQ(db->GetValueDouble(speed, 1), 1.3);
    // One read for each of the two stations.
    EXPECT_EQ(tides.GetStreamReadCount(), 2);
    // The same time again (within half a second) changes nothing.
    EXPECT_EQ(tides.UpdateStreamLayer(&layer, noon.addMSecs(400)), 0);
    // Another hour is applied from the kept tables.
    EXPECT_EQ(tides.UpdateStreamLayer(&layer, noon.addSecs(3600)), 1);
    // Record 2 is station B, now at hour 13; the read count below stays at 2.
    EXPECT_DOUBLE_EQ(db->GetValueDouble(speed, 2), 1.2);
    EXPECT_EQ(tides.GetStreamReadCount(), 2);
    double shown = 0;
    ASSERT_TRUE(TimeValues::DateTimeToOleDate(noon.addSecs(3600), shown));
    EXPECT_NEAR(db->GetValueDouble(db->FindField(QStringLiteral("日時")), 0), shown, 1e-6);

    // 31 December of a leap year: B's table has 365 days, so no stream there.
    EXPECT_EQ(tides.UpdateStreamLayer(&layer, QDateTime(QDate(2024, 12, 31), QTime(1, 0))), 1);
    // The date is day 366, index 365. A's table reaches it, while B's ends at index 364 and its
    // fields must go back to 0.
    EXPECT_EQ(db->GetValueInt(type, 1, 0), 1);
    EXPECT_EQ(db->GetValueInt(type, 2, 0), 0);
    EXPECT_EQ(db->GetValueInt(direction, 2, 0), 0);
    EXPECT_DOUBLE_EQ(db->GetValueDouble(speed, 2), 0);
}

}  // namespace
