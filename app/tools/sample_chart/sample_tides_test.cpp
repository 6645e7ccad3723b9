// The sample data set's tide tables, read back through the program's own
// readers: their layout, the days and years they cover, the high and low
// waters against the hourly heights, the tide against the moon that raises
// it, and the sun and moon times against PyEphem.
#include "app/tools/sample_chart/sample_tides.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/nav/tide_dlg.h"
#include "app/nav/tide_tables.h"
#include "platform/core/testing/judges.h"

namespace {

// A normal year and a leap year after it, so that the tables' last day
// meets the next year's first.
constexpr int kYear = 2027, kLeapYear = 2028;

class SampleTidesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        folder_ = dir_->path() + u'/';
        QString error;
        written_ = WriteSampleTides(QStringLiteral(KIV_SAMPLE_SOURCE), folder_, {kYear, kLeapYear}, &error);
        error_ = error;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(written_) << error_.toStdString(); }

    static std::vector<TideStation> Stations(int year, bool streams)
    {
        std::vector<TideStation> out;
        EXPECT_TRUE(
            ReadStationList(TideYearFolder(folder_, year) +
                                (streams ? QStringLiteral("Ctiten.txt") : QStringLiteral("point_tbl.txt")),
                            streams, out));
        return out;
    }
    static std::vector<TideDayRecord> Tides(const QString& station, int year)
    {
        std::vector<TideDayRecord> out;
        EXPECT_EQ(TideTableFile(station, year, out, folder_), 1) << station.toStdString() << " " << year;
        return out;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString folder_;
    static inline bool written_ = false;
    static inline QString error_;
};

// Tokyo Bay lies north of the Uraga Channel's mouth and east of the Miura
// peninsula's spine; Sagami Bay west of it and south of the Shonan coast.
bool InTokyoBay(const _FPOINT& p) { return p.y > 35.25 && p.x > 139.6; }
bool InSagamiBay(const _FPOINT& p) { return p.y < 35.3 && p.x < 139.65 && p.x > 139.0; }

// The station lists and every table of both years, as the program's
// readers take them: one record a day, the day key on every one.
TEST_F(SampleTidesTest, EveryStationHasItsTablesForEveryDayOfBothYears)
{
    std::vector<int> years;
    ListTideYears(years, folder_, kYear);
    EXPECT_EQ(years, (std::vector<int>{kYear, kLeapYear}));
    for (int year : {kYear, kLeapYear}) {
        const int days = QDate(year, 1, 1).daysInYear();
        const std::vector<TideStation> tides = Stations(year, false), streams = Stations(year, true);
        EXPECT_GE(std::count_if(tides.begin(), tides.end(), [](auto& s) { return InTokyoBay(s.position); }),
                  2);
        EXPECT_GE(std::count_if(tides.begin(), tides.end(), [](auto& s) { return InSagamiBay(s.position); }),
                  1);
        ASSERT_FALSE(streams.empty());
        for (const TideStation& s : tides) {
            const std::vector<TideDayRecord> tide = Tides(s.name, year);
            std::vector<SunDayRecord> sun;
            std::vector<MoonDayRecord> moon;
            EXPECT_EQ(SunTableFile(s.name, year, sun, folder_), 1);
            EXPECT_EQ(MoonTableFile(s.name, year, moon, folder_), 1);
            ASSERT_EQ(int(tide.size()), days) << s.name.toStdString();
            ASSERT_EQ(int(sun.size()), days);
            ASSERT_EQ(int(moon.size()), days);
            for (int d = 0; d < days; ++d) {
                const QDate date = QDate(year, 1, 1).addDays(d);
                const int key = date.year() * 10000 + date.month() * 100 + date.day();
                ASSERT_EQ(tide[d].dayKey, key);
                ASSERT_EQ(sun[d].dayKey, key);
                ASSERT_EQ(moon[d].dayKey, key);
                ASSERT_FALSE(tide[d].TideName().isEmpty());
            }
        }
        for (const TideStation& s : streams) {
            std::vector<StreamDayRecord> stream;
            ASSERT_EQ(TidalStreamTableFile(s.name, year, stream, folder_), 1) << s.name.toStdString();
            ASSERT_EQ(int(stream.size()), days);
            // A stream runs one way or the other along its channel.
            std::set<int> directions;
            for (const StreamDayRecord& r : stream)
                for (int32_t v : r.hourly) {
                    int direction = 0;
                    double knots = 0;
                    DecodeStreamValue(v, direction, knots);
                    directions.insert(direction);
                    ASSERT_LT(knots, 5.0);
                }
            ASSERT_EQ(directions.size(), 2u) << s.name.toStdString();
            EXPECT_EQ((*directions.rbegin() - *directions.begin()), 180);
        }
    }
}

// The high and low waters of a day are the turns of its own hourly curve,
// as the tide dialog draws it: at the time the table gives, the curve is at
// the event's height and turns there; the hours -2 to 26 of one day are the
// hours of its neighbours, across the turn of the year too.
TEST_F(SampleTidesTest, HighAndLowWatersLieOnTheDaysCurve)
{
    for (const TideStation& s : Stations(kYear, false)) {
        std::vector<TideDayRecord> days = Tides(s.name, kYear);
        const std::vector<TideDayRecord> next = Tides(s.name, kLeapYear);
        days.push_back(next.front());
        int events = 0;
        for (size_t d = 0; d + 1 < days.size(); ++d) {
            const TideDayRecord& r = days[d];
            for (int h = 0; h < 4; ++h)
                ASSERT_EQ(r.hourly[size_t(24 + h)], days[d + 1].hourly[size_t(h)]) << d;
            const std::vector<QPointF> curve = ComputeTideCurve(r.hourly);
            int lastKind = 0;
            for (int32_t value : r.events) {
                TideEvent e;
                if (!DecodeTideEvent(value, e)) continue;
                ++events;
                // The curve's points are 6 minutes apart: the nearest one
                // and its neighbours tell the height and the turn.
                const int i = std::clamp(int(std::lround((e.hour * 60 + e.minute) / 6.0)), 1, 238);
                const double at = curve[size_t(i)].y();
                EXPECT_NEAR(at, e.heightCm, 3.0)
                    << s.name.toStdString() << " day " << d << " " << e.hour << ":" << e.minute;
                // 18 minutes either side the curve is lower at a high
                // water and higher at a low one (a turn at the day's very
                // edge is judged by its height only).
                if (i < 3 || i > 236) continue;
                const double y = curve[size_t(i)].y(), before = curve[size_t(i - 3)].y(),
                             after = curve[size_t(i + 3)].y();
                const bool high = y > before && y > after, low = y < before && y < after;
                EXPECT_TRUE(high || low) << s.name.toStdString() << " day " << d;
                // High and low waters alternate.
                const int kind = high ? 1 : -1;
                EXPECT_NE(kind, lastKind) << s.name.toStdString() << " day " << d;
                lastKind = kind;
            }
        }
        // About two highs and two lows a day (a day now and then has three).
        EXPECT_GT(events, 365 * 37 / 10) << s.name.toStdString();
    }
}

// What PyEphem says of the moon over the station for the days asked: per
// day the upper and lower transits (hours since 00:00 JST), the moon age at
// noon in days, and the sun and moon rise and set as hh x 100 + mm (JST;
// 9999 none): the sun's centre 50' below a sea horizon, the moon's upper
// limb 34' below it.
const char* const kEphemScript = R"(
import datetime, sys, ephem
lat, lon, year = sys.argv[1], sys.argv[2], int(sys.argv[3])
jst = datetime.timedelta(hours=9)
o = ephem.Observer(); o.lat, o.lon, o.elevation, o.pressure = lat, lon, 0, 0
def clock(start, moment, day):
    t = moment.datetime() + jst + datetime.timedelta(seconds=30)
    return 9999 if moment.datetime() >= start + datetime.timedelta(days=1) else (
        2359 if t.date() != day else t.hour * 100 + t.minute)
for arg in sys.argv[4:]:
    day = datetime.date(year, 1, 1) + datetime.timedelta(days=int(arg))
    start = datetime.datetime(day.year, day.month, day.day) - jst
    o.date = start
    up = (o.next_transit(ephem.Moon()).datetime() - start).total_seconds() / 3600
    o.date = start
    down = (o.next_antitransit(ephem.Moon()).datetime() - start).total_seconds() / 3600
    noon = ephem.Date(start + datetime.timedelta(hours=12))
    age = noon - ephem.previous_new_moon(noon)
    times = []
    for body, horizon, centre in ((ephem.Sun(), "-0:50", True), (ephem.Moon(), "-0:34", False)):
        o.horizon = horizon
        for event in (o.next_rising, o.next_setting):
            o.date = start
            times.append(clock(start, event(body, use_center=centre), day))
    print(arg, up, down, age, *times)
)";

struct EphemDay {
    double upper = 0, lower = 0, age = 0;
    int sunrise = 0, sunset = 0, moonrise = 0, moonset = 0;
};

std::map<int, EphemDay> AskEphem(const TideStation& s, int year, const std::vector<int>& days)
{
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(kEphemScript),
                     QString::number(s.position.y, 'f', 6), QString::number(s.position.x, 'f', 6),
                     QString::number(year)};
    for (int d : days) args << QString::number(d);
    QProcess ephem;
    KivTesting::StartJudge(ephem, QStringLiteral("/usr/bin/python3"), args);
    EXPECT_TRUE(ephem.waitForFinished(120000));
    EXPECT_EQ(ephem.exitCode(), 0) << ephem.readAllStandardError().toStdString();
    std::map<int, EphemDay> out;
    for (const QString& line :
         QString::fromUtf8(ephem.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList v = line.split(u' ');
        if (v.size() != 8) continue;
        out[v[0].toInt()] = {v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toInt(),
                             v[5].toInt(),    v[6].toInt(),    v[7].toInt()};
    }
    EXPECT_EQ(out.size(), days.size());
    return out;
}

int Minutes(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// Sun and moon times and the moon's age of a few days of each season (the
// leap day and the last day of a leap year among them), as PyEphem gives
// them, to the minute.
TEST_F(SampleTidesTest, SunAndMoonAgreeWithPyEphem)
{
    for (int year : {kYear, kLeapYear}) {
        const std::vector<int> days =
            year == kLeapYear ? std::vector<int>{59, 171, 365} : std::vector<int>{0, 78, 265};
        for (const TideStation& s : Stations(year, false)) {
            std::vector<SunDayRecord> sun;
            std::vector<MoonDayRecord> moon;
            ASSERT_EQ(SunTableFile(s.name, year, sun, folder_), 1);
            ASSERT_EQ(MoonTableFile(s.name, year, moon, folder_), 1);
            for (const auto& [d, e] : AskEphem(s, year, days)) {
                const std::string where =
                    s.name.toStdString() + " " + std::to_string(year) + " day " + std::to_string(d);
                EXPECT_NEAR(Minutes(sun[d].riseSet / 10000), Minutes(e.sunrise), 1) << where;
                EXPECT_NEAR(Minutes(sun[d].riseSet % 10000), Minutes(e.sunset), 1) << where;
                for (const auto& [ours, theirs] : {std::pair{moon[d].riseSet / 10000, e.moonrise},
                                                   std::pair{moon[d].riseSet % 10000, e.moonset}}) {
                    if (theirs == 9999)
                        EXPECT_EQ(ours, 9999) << where;
                    else
                        EXPECT_NEAR(Minutes(ours), Minutes(theirs), 1) << where;
                }
                EXPECT_NEAR(moon[d].age / 10.0, e.age, 0.051) << where;
            }
        }
    }
}

// The tide follows the moon that raises it: high water comes a steady time
// after the moon crosses the station's meridian (the lunitidal interval,
// here that of the station's M2 epoch), and the range is larger at the
// springs (大潮) than at the neaps (小潮).
TEST_F(SampleTidesTest, HighWatersFollowTheMoonsTransits)
{
    for (const TideStation& s : Stations(kYear, false)) {
        const std::vector<TideDayRecord> tides = Tides(s.name, kYear);
        std::vector<int> days;
        for (int d = 99; d < 131; ++d) days.push_back(d);
        // The moon's transits, upper and lower, in hours from 1 January.
        std::vector<double> transits;
        for (const auto& [d, e] : AskEphem(s, kYear, days))
            transits.insert(transits.end(), {d * 24 + e.upper, d * 24 + e.lower});
        std::sort(transits.begin(), transits.end());
        std::vector<double> intervals;
        for (int d = 100; d < 130; ++d) {
            // High waters only: above the day's mean height.
            double mean = 0;
            for (int h = 2; h < 26; ++h) mean += tides[size_t(d)].hourly[size_t(h)] / 100.0 / 24;
            for (int32_t value : tides[size_t(d)].events) {
                TideEvent ev;
                if (!DecodeTideEvent(value, ev) || ev.heightCm < mean) continue;
                const double t = d * 24 + ev.hour + ev.minute / 60.0;
                const auto after = std::upper_bound(transits.begin(), transits.end(), t);
                ASSERT_NE(after, transits.begin());
                intervals.push_back(t - *(after - 1));
            }
        }
        ASSERT_GT(intervals.size(), 50u) << s.name.toStdString();
        std::sort(intervals.begin(), intervals.end());
        const double median = intervals[intervals.size() / 2];
        // An M2 epoch of 140-154 degrees at 28.984 degrees an hour: high
        // water about 5 hours after the transit.
        EXPECT_GT(median, 4.4) << s.name.toStdString();
        EXPECT_LT(median, 5.9) << s.name.toStdString();

        double spring = 0, neap = 0;
        int springs = 0, neaps = 0;
        for (const TideDayRecord& r : tides) {
            const auto [lo, hi] = std::minmax_element(r.hourly.begin() + 2, r.hourly.begin() + 27);
            const double range = (*hi - *lo) / 100.0;
            if (r.TideName() == QStringLiteral("大潮")) spring += range, ++springs;
            if (r.TideName() == QStringLiteral("小潮")) neap += range, ++neaps;
        }
        ASSERT_GT(springs, 50);
        ASSERT_GT(neaps, 40);
        EXPECT_GT(spring / springs, 1.5 * neap / neaps) << s.name.toStdString();
    }
}

}  // namespace
