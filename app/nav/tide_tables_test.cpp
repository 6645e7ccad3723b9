/*
 * Checks the tide-table reader against a small data set on disk, from whole files down to single
 * encoded values. The file tests load fixture tables and station lists through the public
 * functions, then pass raw words from the records to the decoders, so both layers must agree on
 * the layout. Other cases feed hand-written values and lines straight to the decoders and parsers.
 * The tests share only the constant data folder and can run in any order.
 */
#include "app/nav/tide_tables.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cmath>

namespace {

// Ends in a separator because the path functions append "shiomi/<yyyy>/" directly to it.
const QString kData = QStringLiteral(KIV_TESTDATA "/tide/");

TEST(TideTables, ReadsWholeRecordsOnly)
{
    std::vector<TideDayRecord> tide;
    // The 70 trailing bytes are half a record: 51310 / 140 leaves 366 whole ones, and the rest
    // must not make the file fail.
    ASSERT_EQ(TideTableFile(QStringLiteral("A"), 2024, tide, kData), 1);  // 366 x 140 + 70 bytes
    ASSERT_EQ(tide.size(), 366u);
    EXPECT_EQ(tide[0].dayKey, 20240001);
    EXPECT_EQ(tide[0].TideName(), QStringLiteral("大潮"));
    // Last hour of the last day: a wrong record size or field offset would show here first.
    EXPECT_EQ(tide[365].hourly[28], 366 * 100 + 28);
    TideEvent e;
    ASSERT_TRUE(DecodeTideEvent(tide[0].events[0], e));
    EXPECT_EQ(e.hour, 7);
    EXPECT_EQ(e.minute, 12);
    EXPECT_EQ(e.heightCm, -15);
    ASSERT_TRUE(DecodeTideEvent(tide[0].events[1], e));
    EXPECT_EQ(e.heightCm, 180);
    EXPECT_FALSE(DecodeTideEvent(tide[0].events[2], e));

    // The vector still holds the 366 records read above, so the empty check below proves that a
    // failed read clears its output.
    EXPECT_EQ(TideTableFile(QStringLiteral("Short"), 2024, tide, kData), 0);  // 364 records
    EXPECT_TRUE(tide.empty());
    EXPECT_EQ(TideTableFile(QStringLiteral("A"), 2023, tide, kData), 0);  // no such year
    // The data set's names are matched without regard to case.
    EXPECT_EQ(TideTableFile(QStringLiteral("a"), 2024, tide, kData), 1);

    std::vector<StreamDayRecord> stream;
    ASSERT_EQ(TidalStreamTableFile(QStringLiteral("B"), 2024, stream, kData), 1);
    EXPECT_EQ(stream.size(), 365u);  // 31 December of a leap year is missing

    std::vector<SunDayRecord> sun;
    ASSERT_EQ(SunTableFile(QStringLiteral("A"), 2024, sun, kData), 1);
    int h = 0, m = 0;
    // The upper half of the word is the rise and the remainder the set; 512 stands for 05:12.
    ASSERT_TRUE(DecodeRiseSetTime(sun[0].riseSet / 10000, h, m));
    EXPECT_EQ(h * 100 + m, 512);
    std::vector<MoonDayRecord> moon;
    ASSERT_EQ(MoonTableFile(QStringLiteral("A"), 2024, moon, kData), 1);
    EXPECT_FALSE(DecodeRiseSetTime(moon[1].riseSet / 10000, h, m));  // no moonrise on 2 January
    EXPECT_TRUE(DecodeRiseSetTime(moon[1].riseSet % 10000, h, m));
    EXPECT_EQ(moon[1].age, 102);
}

TEST(TideTables, StreamValues)
{
    // 27001250 splits into direction 270 and remainder 1250, that is 1.25, which rounds up to 1.3.
    // The 49 and 50 remainders sit on either side of the 0.05 boundary.
    struct Case {
        int32_t value;
        int direction;
        double speed;
    } cases[] = {
        {27001250, 270, 1.3}, {27001240, 270, 1.2}, {9000049, 90, 0.0}, {9000050, 90, 0.1}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 makes an output left unwritten fail, even in the all-zero case.
        int d = -1;
        double s = -1;
        DecodeStreamValue(c.value, d, s);
        EXPECT_EQ(d, c.direction) << c.value;
        EXPECT_DOUBLE_EQ(s, c.speed) << c.value;
    }
}

TEST(TideTables, StationLines)
{
    struct Case {
        bool stream;
        const char* line;
        bool ok;
    } cases[] = {
        {true, "A 34 30 0 135 15 30", true},
        {true, "A\t34 \t30 0 135 15 30 more", true},
        {true, "A 34 30 0 135 15", false},
        {false, "A,34-30-00:135-15-30,more text", true},
        {false, "A", false},
        {false, "A,34-30-00:135-15", false},
        // No place: a NaN would pass every area test.
        {true, "A nan 30 0 135 15 30", false},
        {true, "A 34 30 0 inf 15 30", false},
        {false, "A,34-nan-00:135-15-30", false},
        {false, "A,34-30-00:135-15-1e999", false},
    };
    for (const Case& c : cases) {
        TideStation s;
        const QString line = QString::fromUtf8(c.line);
        const bool ok = c.stream ? ParseStreamStationLine(line, s) : ParseTideStationLine(line, s);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok) continue;
        EXPECT_EQ(s.name, "A");
        // 135 + 15/60 + 30/3600 = 135.258333...; the latitude comes first in the line but belongs
        // in y.
        EXPECT_NEAR(s.position.x, 135.258333333, 1e-9) << c.line;
        EXPECT_DOUBLE_EQ(s.position.y, 34.5) << c.line;
    }
    std::vector<TideStation> list;
    ASSERT_TRUE(ReadStationList(kData + QStringLiteral("shiomi/2024/Ctiten.txt"), true, list));
    ASSERT_EQ(list.size(), 3u);  // the six-field line and the "../etc" station are left out
    EXPECT_EQ(list[1].name, "B");
    EXPECT_EQ(list[2].name, "Far");
    EXPECT_FALSE(ReadStationList(kData + QStringLiteral("shiomi/2023/Ctiten.txt"), true, list));

    // The bytes of a list read as the file does.
    for (const bool stream : {true, false}) {
        const QString path = kData + (stream ? QStringLiteral("shiomi/2024/Ctiten.txt")
                                             : QStringLiteral("shiomi/2024/point_tbl.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<TideStation> fromFile, fromBytes;
        ASSERT_TRUE(ReadStationList(path, stream, fromFile));
        // Both added lines are bad in either format, so the count must stay that of the file.
        ReadStationList(f.readAll() + "X nan 1 2 3 4 5\nY,1-2-nan:4-5-6\n", stream, fromBytes);
        ASSERT_EQ(fromBytes.size(), fromFile.size());
        // Without this, two empty lists would pass the loop below unchecked.
        ASSERT_FALSE(fromFile.empty());
        for (size_t i = 0; i < fromFile.size(); ++i) {
            EXPECT_EQ(fromBytes[i].name, fromFile[i].name);
            EXPECT_TRUE(fromBytes[i].position.FPointEqual(fromFile[i].position));
        }
    }
}

TEST(TideTables, UnsafeStationNamesNameNoFile)
{
    for (const char* name : {"../A", "..", "a/b", "a\\b", "C:A", "a\tb", ""})
        EXPECT_FALSE(IsSafeStationName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(IsSafeStationName(QStringLiteral("東京 (芝浦)")));
    std::vector<TideDayRecord> tide;
    EXPECT_EQ(TideTableFile(QStringLiteral("../2024/潮位/A"), 2024, tide, kData), 0);
}

TEST(TideTables, ListTideYearsLooksTwentyYearsEachWay)
{
    std::vector<int> years;
    EXPECT_EQ(ListTideYears(years, kData, 2024), 1);
    EXPECT_EQ(years, std::vector<int>{2024});
    // 2004 and 2044 lie exactly 20 years from the fixture's 2024, so both ends of the range count;
    // 2003 and 2045 lie 21 away.
    EXPECT_EQ(ListTideYears(years, kData, 2004), 1);
    EXPECT_EQ(ListTideYears(years, kData, 2044), 1);
    EXPECT_EQ(ListTideYears(years, kData, 2003), 0);
    EXPECT_EQ(ListTideYears(years, kData, 2045), 0);
}

}  // namespace
