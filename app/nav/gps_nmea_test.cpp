/*
 * Feeds NMEA lines to GpsNMEA::Parse and checks both its result and the record it leaves behind.
 * Bare results in the tables are Parse's own: 1 GGA, 2 GLL, 4 RMC, 8 VTG, 16 ZDA, 32 PTNL,GGK, 256
 * a finished GSV group, -1 a bad checksum and -2 invalid data. Table rows get a fresh record each,
 * while several tests pass one record through a run of sentences, so the order of their statements
 * matters. Further tests convert the record's date and time, one of them by switching the
 * process's time zone, and an optional one compares the parser with Qt Positioning.
 */
#include "app/nav/gps_nmea.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/core/time_values.h"

#ifdef KIV_HAVE_QT_POSITIONING
#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QNmeaPositionInfoSource>
#endif

namespace {

// The example RMC published with the NMEA 0183 sentence descriptions
// (checksum 6A).
constexpr const char* kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// Appends the XOR of the characters after "$" as two upper-case hex digits; a sum of 5 becomes
// "*05". The body must start with "$", which mid(1) skips, and must hold no asterisk, because
// Parse stops its own sum at the first one.
QByteArray WithChecksum(const QByteArray& body)
{
    unsigned sum = 0;
    for (char c : body.mid(1)) sum ^= static_cast<unsigned char>(c);
    return body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

TEST(GpsNmea, PublishedRmc)
{
    GpsNMEA r;
    ASSERT_EQ(r.Parse(kRmc, 1), 4);
    // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173. The longitude is 11 +
    // 31 / 60.
    EXPECT_NEAR(r.pos.y, 48.1173, 1e-9);
    EXPECT_NEAR(r.pos.x, 11.516666666666667, 1e-9);
    // 22.4 knots * 1.852 = 41.4848 km/h.
    EXPECT_NEAR(r.speed, 41.4848, 1e-9);
    EXPECT_DOUBLE_EQ(r.course, 84.4);
    EXPECT_EQ(r.time, 123519u);
    // The date field 230394 is day 23, month 3, year 94; two-digit years from 91 on belong to the
    // 1900s.
    EXPECT_EQ(r.year, 1994);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 23);
    // RMC has no quality field; Parse stores 1 for each one it accepts.
    EXPECT_EQ(r.quality, 1);
    EXPECT_TRUE(r.HasFix());
    EXPECT_TRUE(r.HasVelocity());
    EXPECT_EQ(r.flags, GpsNMEA::kRmc);
}

TEST(GpsNmea, ChecksumForms)
{
    const std::string rmc = kRmc;
    const std::string body = rmc.substr(0, rmc.find('*'));
    // The checksum is tested before the kind is looked at, so a lone "$" gives -1 with
    // verification on, while "$G" gives 0 with it off. "*6" fails because Parse appends a line
    // feed: the two characters compared are "6" and the line feed, not "6A". The row with CR LF
    // passes since nothing after the two digits is compared.
    const struct {
        std::string line;
        int verify;
        int result;
    } cases[] = {
        {body + "*6a", 1, 4},      // lower-case digits
        {body + "*6A\r\n", 1, 4},  // with the line end
        {body + "*6B", 1, -1},     // wrong
        {body, 1, -1},             // no asterisk
        {body, 0, 4},              // no test asked
        {body + "*6", 1, -1},      // one digit
        {body + "*", 1, -1},       // none
        {"$GPRMC,A", 0, -2},       // a known kind, invalid
        {"GPRMC,123519,A", 0, 0},  // no dollar
        {"", 0, 0},                // empty
        {"$", 1, -1},              // no asterisk
        {"$G", 0, 0},              // too short to name a kind
        {"$GPXXX,1,2,3*"
         "00",
         0, 0},  // unknown kind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GpsNMEA r;
        EXPECT_EQ(r.Parse(c.line.c_str(), c.verify), c.result);
    }
    GpsNMEA r;
    // A null sentence returns 0 before the checksum test, so verification does not turn it into
    // -1.
    EXPECT_EQ(r.Parse(nullptr, 1), 0);
}

// Sentences that say their data are not valid, or whose values are out of
// range under a right checksum, are refused and change nothing: none may
// move the ship or reach the fix watchdog as a fix. The first rows are
// lines of gpsd's receiver logs; the others differ from good sentences in
// one field.
TEST(GpsNmea, RejectedSentencesChangeNothing)
{
    // Ends just before the quality field, so a row's text begins with the quality under test. The
    // RMC prefix below ends after the status, and pos supplies its four position fields.
    const QByteArray gga = "$GPGGA,092750,5321.6802,N,00630.3372,W,";
    const QByteArray rmc = "$GPRMC,123520,A,";
    const char* const pos = "4807.038,N,01131.000,E";
    // Apart from the rows copied from logs, the lines get their checksum from WithChecksum. A
    // mistake in a checksum would show as -1 rather than the -2 expected, so a row cannot pass for
    // the wrong reason.
    const struct {
        QByteArray line;
        const char* why;
    } rejected[] = {
        {"$GPVTG,000.0,T,,M,000.0,N,000.0,K,N*02", "VTG mode N"},
        {"$GPGLL,3728.0549,N,12213.8639,W,014421.076,N,V*51", "GLL status N, mode V"},
        {"$GPZDA,,,,,00,00*48", "ZDA all empty"},
        {WithChecksum("$GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), "RMC status V"},
        {WithChecksum("$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1"), "RMC of 11 fields"},
        {WithChecksum(rmc + pos + ",022.4,084.4,230394,003.1,W,N"), "RMC mode N"},
        {WithChecksum(gga + "0,08,0.9,545.4,M,46.9,M,,"), "GGA quality 0"},
        {WithChecksum(gga + ",08,0.9,545.4,M,46.9,M,,"), "GGA quality empty"},
        {WithChecksum(gga + "x,08,0.9,545.4,M,46.9,M,,"), "GGA quality not a number"},
        {WithChecksum("$GPGLL,4916.45,N,12311.12,W,225444,V"), "GLL status V"},
        {WithChecksum("$GPGLL,4916.45,N,12311.12,W,225444,,"), "GLL status empty"},
        {WithChecksum("$GPGLL,4916.45,N,12311.12,W,225444,A,N"), "GLL mode N"},
        {WithChecksum("$GPVTG,054.7,T,034.4,M,005.5,K,010.2,K"), "VTG unit not N"},
        {WithChecksum("$GPVTG,,T,,M,,N,,K"), "VTG all empty"},
        {WithChecksum("$GPVTG,,T,,M,,N,,K,N"), "VTG all empty, mode N"},
        {WithChecksum("$GPVTG,054.7,T,034.4,M,,N,,K,A"), "VTG without speed"},
        {WithChecksum("$GPVTG,,T,,M,005.5,N,010.2,K,A"), "VTG without course"},
        {WithChecksum("$GPZDA,201530.00,04,07"), "ZDA without year"},
        {WithChecksum("$GPZDA,201530.00,04,13,2002,00,00"), "ZDA month 13"},
        {WithChecksum("$GPZDA,201530.00,32,07,2002,00,00"), "ZDA day 32"},
        {WithChecksum("$GPZDA,201530.00,29,02,2002,00,00"), "ZDA 29 February 2002"},
        {WithChecksum("$GPZDA,251530.00,04,07,2002,00,00"), "ZDA hour 25"},
        {WithChecksum("$GPZDA,201530.00,04,07,02,00,00"), "ZDA two-digit year"},
        {WithChecksum("$GPZDA,,04,07,2002,00,00"), "ZDA without time"},
        {WithChecksum("$PTNL,GGK,102939.00,051910,5000.97323841,N,00827.62010742,E,0,09"), "GGK quality 0"},
        {WithChecksum("$PTNL,PJK,102939.00,051910,5000.97323841,N,00827.62010742,E,5,09"), "PTNL not GGK"},
        {WithChecksum("$PTNL,GGK,102939.00,051910,9100.0,N,00827.62010742,E,5,09"), "GGK latitude 91"},
        {WithChecksum("$GPGGA,092750,9030.0000,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "latitude 90.5"},
        {WithChecksum("$GPGGA,092750,4860.0000,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "minute 60"},
        {WithChecksum("$GPGGA,092750,5321.6802,N,18030.0000,E,1,8,1.03,61.7,M,55.2,M,,"), "longitude 180.5"},
        {WithChecksum("$GPGGA,092750,5321.6802,X,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "hemisphere X"},
        {WithChecksum("$GPGGA,092750,5321.6802,N,00630.3372,N,1,8,1.03,61.7,M,55.2,M,,"), "longitude N"},
        {WithChecksum("$GPGGA,092750,5321.6802,NE,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "hemisphere NE"},
        {WithChecksum("$GPGGA,092750,5321.6802,,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "hemisphere empty"},
        {WithChecksum("$GPGGA,092750,,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "latitude empty"},
        {WithChecksum("$GPGGA,092750,-5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "latitude signed"},
        {WithChecksum("$GPGGA,092750,nan,N,inf,E,1,08,0.9,1e999"), "not numbers"},
        {WithChecksum("$GPGGA,092750,53e2,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "exponent"},
        {WithChecksum("$GPGGA,253519,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "hour 25"},
        {WithChecksum("$GPGGA,096050,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "minute 60"},
        {WithChecksum("$GPGGA,092761,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "second 61"},
        {WithChecksum("$GPGGA,-92750,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"), "time signed"},
        {WithChecksum("$GPGGA,1092750,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"),
         "time of 7 digits"},
        {WithChecksum(rmc + pos + ",-022.4,084.4,230394,003.1,W"), "negative speed"},
        {WithChecksum(rmc + pos + ",022.4,-084.4,230394,003.1,W"), "negative course"},
        {WithChecksum(rmc + pos + ",022.4,720.0,230394,003.1,W"), "course 720"},
        {WithChecksum(rmc + pos + ",fast,084.4,230394,003.1,W"), "speed not a number"},
        {WithChecksum(rmc + pos + ",022.4,084.4,231394,003.1,W"), "RMC month 13"},
        {WithChecksum(rmc + pos + ",022.4,084.4,320394,003.1,W"), "RMC day 32"},
        {WithChecksum(rmc + pos + ",022.4,084.4,000000,003.1,W"), "RMC date 0"},
        {WithChecksum(rmc + pos + ",022.4,084.4,310226,003.1,W"), "RMC 31 February"},
        {WithChecksum(rmc + pos + ",022.4,084.4,23394,003.1,W"), "RMC date of 5 digits"},
        {WithChecksum(rmc + pos + ",022.4,084.4,xyz,003.1,W"), "RMC date not a number"},
        {WithChecksum("$GPVTG,054.7,T,034.4,M,-005.5,N,010.2,K"), "VTG negative speed"},
        {WithChecksum("$GPVTG,1054.7,T,034.4,M,005.5,N,010.2,K"), "VTG course 1054.7"},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.why);
        GpsNMEA r;
        // The record is filled first, so that a refused sentence has something to damage: a fix of
        // 1994 with speed, course and quality, and one satellite. A default record would hide a
        // sentence that wrongly reset a field to 0.
        ASSERT_EQ(r.Parse(kRmc, 1), 4);
        r.satellites.push_back({7, 1, 2, 3});
        // A full copy, satellite list included, so later changes to r do not reach it.
        const GpsNMEA before = r;
        EXPECT_EQ(r.Parse(c.line.constData(), 1), -2);
        EXPECT_EQ(r.flags, before.flags);
        EXPECT_TRUE(r.pos.FPointEqual(before.pos));
        EXPECT_EQ(r.pos.z, before.pos.z);
        EXPECT_EQ(r.time, before.time);
        EXPECT_EQ(r.speed, before.speed);
        EXPECT_EQ(r.course, before.course);
        EXPECT_EQ(r.quality, before.quality);
        // The date is that of the first RMC, 23 March 1994, so a stray reset to today's date would
        // show here.
        EXPECT_EQ(QDate(r.year, r.month, r.day), QDate(before.year, before.month, before.day));
        EXPECT_EQ(r.satellites, before.satellites);
    }
}

// The edges of the ranges are values, not faults.
// RMCs of NMEA 4.1 receivers end in a navigational status whose V says the
// receiver gives none; the fix is valid by its status A and its mode. Lines
// of gpsd's receiver logs (test/daemon: furuno_gl_ga, quectel-eg25-g,
// quectel-l76k-nmea, telit-pls83-w).
constexpr const char* kNmea41Rmcs[] = {
    "$GNRMC,120214.000,A,5957.0062,N,01100.6429,E,0.00,0.00,310722,,,D,V*0D",         // Furuno GL-GA
    "$GPRMC,191503.01,A,3645.876324,N,03124.670280,E,1.3,300.5,110922,3.6,E,A,V*4E",  // Quectel EG25-G
    "$GNRMC,055234.200,A,4739.71890,N,12219.58362,W,0.00,286.35,050826,,,A,V*11",     // Quectel L76K
    "$GPRMC,043539.00,A,4333.190206,N,00127.618380,E,0.0,,040925,1.7,W,A,V*7C",       // Telit PLS83-W
    "$GARMC,043539.00,A,4333.190206,N,00127.618380,E,0.0,,040925,1.7,W,A,V*6D",       // Telit, Galileo talker
};

TEST(GpsNmea, RmcsOfNmea41ReceiversAreFixesWithTheirVelocity)
{
    // The last two lines have an empty course. Parse still sets the RMC flag and keeps the
    // record's course, and HasVelocity looks only at the flags, so it is true for them too.
    for (const char* line : kNmea41Rmcs) {
        SCOPED_TRACE(line);
        GpsNMEA r;
        ASSERT_EQ(r.Parse(line, 1), 4);
        EXPECT_TRUE(r.HasFix());
        EXPECT_TRUE(r.HasVelocity());
    }
    GpsNMEA r;
    ASSERT_EQ(r.Parse(kNmea41Rmcs[1], 1), 4);
    EXPECT_NEAR(r.speed, 1.3 * 1.852, 1e-12);
    EXPECT_DOUBLE_EQ(r.course, 300.5);
    EXPECT_EQ(r.time, 191503u);
    // The fraction .01 is read digit by digit as 0 * 100 + 1 * 10 = 10 ms.
    EXPECT_EQ(r.timeMs, 10);
    // Mode N still says "not valid", whatever follows it.
    EXPECT_EQ(
        r.Parse(
            WithChecksum("$GNRMC,120214.000,A,5957.0062,N,01100.6429,E,0.00,0.00,310722,,,N,V").constData(),
            1),
        GpsNMEA::kInvalid);
}

TEST(GpsNmea, RangeEdgesAreAccepted)
{
    // The limits themselves pass: 9000.000 is 90 degrees and 0 minutes, and only more than 90 is
    // refused. Second 60 is allowed for a leap second. A course of 360.0 becomes 0 and 719.9
    // becomes 359.9, while 720 is among the rejected rows above. The lines end in two empty
    // fields; the last one counts as present because Parse appends a line feed, and without it
    // RMC's field 11 would be missing.
    const struct {
        QByteArray line;
        double lat, lon;
        uint32_t time;
        double course;
    } cases[] = {
        {"$GPRMC,235960,A,9000.000,N,18000.000,W,0.0,359.9,311224,,", 90, -180, 235960, 359.9},
        {"$GPRMC,000000.999,A,0000.000,S,00000.000,E,0.0,360.0,010124,,", 0, 0, 0, 0},
        // A course past a full turn is read modulo 360, as gpsd does.
        {"$GPRMC,120000,A,3530.000,N,13945.000,E,1.0,400.5,010124,,", 35.5, 139.75, 120000, 40.5},
        {"$GPRMC,120000,A,3530.000,N,13945.000,E,1.0,719.9,010124,,", 35.5, 139.75, 120000, 359.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        GpsNMEA r;
        ASSERT_EQ(r.Parse(c.line.constData(), 0), 4);
        EXPECT_NEAR(r.pos.y, c.lat, 1e-12);
        EXPECT_NEAR(r.pos.x, c.lon, 1e-12);
        EXPECT_EQ(r.time, c.time);
        EXPECT_NEAR(r.course, c.course, 1e-9);
    }
    GpsNMEA r;
    EXPECT_EQ(r.Parse("$GPVTG,370.0,T,,M,0.0,N,0.0,K,A", 0), 8);
    EXPECT_NEAR(r.course, 10, 1e-9);
    // A speed of 0.0 is a given value; only an empty speed field would make the VTG invalid.
    EXPECT_EQ(r.speed, 0);
    EXPECT_EQ(r.Parse("$GPZDA,000000,29,02,2024,00,00", 0), 16);
    // 2024 is a leap year, so 29 February is a calendar date here, unlike the 2002 row of the
    // rejected sentences.
    EXPECT_EQ(QDate(r.year, r.month, r.day), QDate(2024, 2, 29));
}

TEST(GpsNmea, RmcDates)
{
    // The century turns between 90 and 91: 010190 is 2090 and 010191 is 1991. The field is read as
    // a number, so 050726 becomes 50726, split into day 5, month 7 and year 26; the digit count is
    // checked separately because the leading zero is lost.
    const struct {
        const char* date;
        int year, month, day;
    } cases[] = {
        {"010191", 1991, 1, 1},
        {"010190", 2090, 1, 1},
        {"311299", 1999, 12, 31},
        {"050726", 2026, 7, 5},
        // An empty date keeps the one the record had.
        {"", 2024, 2, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        GpsNMEA r;
        // Set by hand to a date that none of the filled rows holds, so the empty row shows that it
        // is kept rather than replaced by today's.
        r.year = 2024;
        r.month = 2;
        r.day = 29;
        const QByteArray line = "$GPRMC,010203,A,3530.0,N,13945.0,E,1.0,2.0," + QByteArray(c.date) + ",,";
        ASSERT_EQ(r.Parse(line.constData(), 0), 4);
        EXPECT_EQ(r.year, c.year);
        EXPECT_EQ(r.month, c.month);
        EXPECT_EQ(r.day, c.day);
    }
}

TEST(GpsNmea, KindsAndTalkers)
{
    // One record takes all the sentences below without a BeginFix between them, so the flags add
    // up and values that a sentence does not carry remain from earlier ones.
    GpsNMEA r;
    ASSERT_EQ(
        r.Parse(
            WithChecksum("$GNGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,").constData(),
            1),
        1);
    EXPECT_NEAR(r.pos.y, 53.36133666666667, 1e-12);
    // West is negative: 630.3372 is 6 degrees and 30.3372 minutes, 6 + 30.3372 / 60 = 6.50562.
    EXPECT_NEAR(r.pos.x, -6.50562, 1e-12);
    EXPECT_DOUBLE_EQ(r.pos.z, 61.7);
    // The time is the plain integer hhmmss: 092750.000 loses its leading zero, and the fraction
    // goes to timeMs.
    EXPECT_EQ(r.time, 92750u);
    EXPECT_EQ(r.quality, 1);
    EXPECT_EQ(r.Parse("$GPGGA,092751,5321.6802,S,00630.3372,E,2,8,1.03,12.5,M,55.2,M,,", 0), 1);
    EXPECT_LT(r.pos.y, 0);
    EXPECT_GT(r.pos.x, 0);
    EXPECT_EQ(r.quality, 2);

    EXPECT_EQ(r.Parse("$GPGLL,4916.45,N,12311.12,W,225444,A", 0), 2);
    EXPECT_NEAR(r.pos.y, 49.274166666666666, 1e-12);
    EXPECT_NEAR(r.pos.x, -123.18533333333333, 1e-12);
    EXPECT_EQ(r.time, 225444u);

    // A value that the VTG must replace. The speed comes from the knots field, 5.5 * 1.852 =
    // 10.186, and not from the rounded 10.2 km/h beside it.
    r.speed = 1;
    EXPECT_EQ(r.Parse("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", 0), 8);
    EXPECT_NEAR(r.speed, 10.186, 1e-12);
    EXPECT_DOUBLE_EQ(r.course, 54.7);

    EXPECT_EQ(r.Parse("$GPZDA,201530.00,04,07,2002,00,00*60", 1), 16);
    EXPECT_EQ(r.time, 201530u);
    EXPECT_EQ(r.day, 4);
    EXPECT_EQ(r.month, 7);
    EXPECT_EQ(r.year, 2002);

    // Still 12.5 from the second GGA; the GLL, VTG and ZDA in between carry no height.
    const double z = r.pos.z;
    EXPECT_EQ(
        r.Parse("$PTNL,GGK,102939.00,051910,5000.97323841,N,00827.62010742,E,5,09,1.9,EHT150.790,M*73", 1),
        32);
    EXPECT_EQ(r.quality, 5);
    EXPECT_EQ(r.time, 102939u);
    EXPECT_NEAR(r.pos.y, 50.01622064016667, 1e-12);
    EXPECT_NEAR(r.pos.x, 8.460335123666667, 1e-12);
    EXPECT_EQ(r.pos.z, z);    // the height is not taken
    EXPECT_EQ(r.year, 2002);  // nor the date
    // One bit for each kind accepted so far, 1 + 2 + 8 + 16 + 32 = 59; no RMC has been read into
    // this record.
    EXPECT_EQ(r.flags, GpsNMEA::kGga | GpsNMEA::kGll | GpsNMEA::kVtg | GpsNMEA::kZda | GpsNMEA::kGgk);

    // An altitude that is not a number reads 0, never NaN or infinity.
    EXPECT_EQ(r.Parse("$GPGGA,1,3530.0,N,13945.0,E,1,08,0.9,1e999", 0), 1);
    // A time field may have fewer than six digits: "1" is one second past midnight.
    EXPECT_EQ(r.time, 1u);
    EXPECT_EQ(r.pos.z, 0);
    EXPECT_EQ(r.Parse("$GPGGA,1,3530.0,N,13945.0,E,1,08,0.9,nan", 0), 1);
    EXPECT_EQ(r.pos.z, 0);

    // The kind is compared whole and case-sensitively.
    EXPECT_EQ(r.Parse("$GPGGAX,1,2,N,3,E,1,,,5", 0), 0);
    EXPECT_EQ(r.Parse("$GPgga,1,2,N,3,E,1,,,5", 0), 0);
}

TEST(GpsNmea, FixCycle)
{
    GpsNMEA r;
    EXPECT_FALSE(r.HasFix());
    ASSERT_EQ(r.Parse("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", 0), 8);
    // A VTG gives a velocity but no position, so the cycle has no fix until the GGA arrives.
    EXPECT_FALSE(r.HasFix());
    EXPECT_TRUE(r.HasVelocity());
    ASSERT_EQ(r.Parse("$GPGGA,092750,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,", 0), 1);
    EXPECT_TRUE(r.HasFix());
    // 0 because the time field has no fraction; -1 would mean that the field itself was empty.
    EXPECT_EQ(r.timeMs, 0);
    // Drops flags and time and sets today's date, but leaves speed, course, quality and position
    // from the cycle before.
    r.BeginFix();
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.time, 0u);
    EXPECT_EQ(r.timeMs, -1);
    EXPECT_NEAR(r.speed, 10.186, 1e-12);  // kept
    EXPECT_EQ(r.quality, 1);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QDate(r.year, r.month, r.day), today);
    // Goes further than BeginFix: speed, course and quality go to 0 as well.
    r.Clear();
    EXPECT_EQ(r.speed, 0);
    EXPECT_EQ(r.quality, 0);
    EXPECT_NEAR(r.pos.y, 53.36, 0.01);  // position stays
    ASSERT_EQ(r.Parse("$GPGLL,4916.45,N,12311.12,W,225444,A", 0), 2);
    EXPECT_TRUE(r.HasFix());
    // The flag of the earlier VTG went with BeginFix, and a GLL carries no speed or course.
    EXPECT_FALSE(r.HasVelocity());

    GpsNMEA copy = r;
    EXPECT_TRUE(copy.pos.FPointEqual(r.pos));
    EXPECT_EQ(copy.flags, r.flags);
}

TEST(GpsNmea, SatelliteGroups)
{
    GpsNMEA r;
    // A leftover of an earlier group. Part 1 below clears the list before adding its own four, so
    // the size must be 4 and not 5.
    r.satellites.push_back({99, 1, 2, 3});
    EXPECT_EQ(r.Parse("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74", 1), 0);
    EXPECT_EQ(r.satellites.size(), 4u);
    EXPECT_EQ(r.satellites[0], (GpsNMEA::Satellite{3, 3, 111, 0}));
    EXPECT_EQ(r.Parse("$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00*74", 1), 0);
    // Part 3 of 3 returns 256. It holds two satellites, which makes 4 + 4 + 2 = 10. The asterisk
    // without digits does not matter, as verification is off and the number before it is still
    // read.
    EXPECT_EQ(r.Parse("$GPGSV,3,3,11,22,42,067,42,24,14,311,43*", 0), 256);
    ASSERT_EQ(r.satellites.size(), 10u);
    EXPECT_EQ(r.satellites[5], (GpsNMEA::Satellite{16, 57, 208, 39}));
    EXPECT_EQ(r.satellites[9], (GpsNMEA::Satellite{24, 14, 311, 43}));
    // GSV parts set no flag, so satellites alone never make a fix or a velocity.
    EXPECT_EQ(r.flags, 0u);
    // An empty SNR reads 0; an absent one ends the groups.
    EXPECT_EQ(r.Parse("$GLGSV,1,1,02,65,10,100,,66,20,200", 0), 256);
    ASSERT_EQ(r.satellites.size(), 1u);
    EXPECT_EQ(r.satellites[0], (GpsNMEA::Satellite{65, 10, 100, 0}));
    // A last part padded with empty slots: nine satellites, not twelve, and
    // none with PRN 0.
    EXPECT_EQ(r.Parse("$GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 0), 0);
    EXPECT_EQ(r.Parse("$GPGSV,3,2,09,16,12,046,32,20,03,182,,24,58,099,47,25,30,044,40", 0), 0);
    EXPECT_EQ(r.Parse("$GPGSV,3,3,09,29,50,260,44,,,,,,,,,,,,", 0), 256);
    ASSERT_EQ(r.satellites.size(), 9u);
    for (const GpsNMEA::Satellite& s : r.satellites) EXPECT_GT(s.prn, 0);
    // Index 8 is the only satellite of the third part, after four from each of the first two.
    EXPECT_EQ(r.satellites[8], (GpsNMEA::Satellite{29, 50, 260, 44}));
    // PRN 00 is not an empty field but counts as an empty slot too. As part 1 of 1 the line has
    // already cleared the list, so nothing remains.
    EXPECT_EQ(r.Parse("$GPGSV,1,1,01,00,10,100,20,,,,", 0), 256);
    EXPECT_TRUE(r.satellites.empty());
    // Parts that never start a group cannot grow the list without bound.
    for (int i = 0; i < 200; ++i)
        r.Parse("$GPGSV,9,2,36,01,02,003,04,05,06,007,08,09,10,011,12,13,14,015,16", 0);
    EXPECT_EQ(r.satellites.size(), static_cast<size_t>(GpsNMEA::kMaxSatellites));
}

TEST(GpsNmea, LongLinesAndManyFields)
{
    GpsNMEA r;
    // 5,000 characters: a long tail of blanks is cut and harms nothing.
    QByteArray line = "$GPGGA,010203,3530.0,N,13945.0,E,1,08,0.9,12.5";
    // Fills the line to exactly 5,000 characters. Parse takes the first 4,086, so the cut falls in
    // the blanks after the altitude, and the fields it needs are whole.
    line += QByteArray(5000 - line.size(), ' ');
    EXPECT_EQ(r.Parse(line.constData(), 0), 1);
    // The 4,100 digits alone exceed what Parse reads, so the commas after them are never reached.
    QByteArray longField = "$GPGGA,010203,3530.0,N,13945.0,E," + QByteArray(4100, '1') + ",08,0.9,12.5";
    EXPECT_EQ(r.Parse(longField.constData(), 0), -2);  // cut inside field 6: no field 9
    // More than 30 fields: the first 30 are kept.
    QByteArray many = "$GPGGA,010203,3530.0,N,13945.0,E,1,08,0.9,12.5";
    for (int i = 0; i < 100; ++i) many += ",x";
    // GGA needs fields up to 9 only, so the fields dropped beyond the thirtieth do not matter to
    // it.
    EXPECT_EQ(r.Parse(many.constData(), 0), 1);
}

// NMEA 0183 has neither quoting nor double-byte text: a quote or a byte
// of 0x81-0x9F never hides the comma after it, so the mode field that says
// "not valid" is seen.
TEST(GpsNmea, CommasAlwaysSplit)
{
    const QByteArray rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,";
    // In the RMC rows the N lands in field 12, in the GLL rows in field 7, the mode in both cases.
    // The GLL status is judged by its first letter, so "A" followed by a quote or by 0x95 still
    // passes, and it is the mode that refuses the line.
    const QByteArray rows[] = {
        rmc + "\"003.1,W,N\"",
        rmc + "003.1,\x95,N",
        "$GPGLL,3530.0,N,13945.0,E,010204,A\x95,N",
        "$GPGLL,3530.0,N,13945.0,E,010204,A\",N\"",
    };
    for (const QByteArray& line : rows) {
        SCOPED_TRACE(line.toStdString());
        GpsNMEA r;
        EXPECT_EQ(r.Parse(line.constData(), 0), -2);
    }
    // A quote inside a value is no number.
    GpsNMEA r;
    // The commas split here as well: field 5 keeps its leading quote, field 6 is the text with the
    // x, and the A moves to field 7, so the status is not A. In the next line the quote stands
    // before the A, and the first letter no longer matches.
    EXPECT_EQ(r.Parse("$GPGLL,3530.0,N,13945.0,E,\"010203,\"\"x\",A", 0), -2);
    EXPECT_EQ(r.Parse("$GPGLL,3530.0,N,13945.0,E,010203,\"A", 0), -2);
    // An inserted pair of quotes in a field that is not read changes nothing.
    ASSERT_EQ(r.Parse((rmc + "\"\"003.1,W").constData(), 0), 4);
    EXPECT_NEAR(r.pos.y, 48.1173, 1e-9);
    EXPECT_NEAR(r.speed, 41.4848, 1e-9);
    EXPECT_EQ(r.year, 1994);
}

TEST(GpsNmea, DateTimes)
{
    GpsNMEA r;
    r.year = 2026;
    r.month = 7;
    r.day = 5;
    // The integer hhmmss without its leading zero: 01:02:03.
    r.time = 10203;
    QDateTime utc;
    ASSERT_TRUE(TimeValues::OleDateToDateTime(r.GetUtcDateTime(), utc));
    EXPECT_EQ(utc, QDateTime(QDate(2026, 7, 5), QTime(1, 2, 3)));
    // The time is folded into a day as the record's fields allow.
    r.time = 256199;
    ASSERT_TRUE(TimeValues::OleDateToDateTime(r.GetUtcDateTime(), utc));
    EXPECT_EQ(utc.time(), QTime(1, 1, 39));
    // Month 0 is no calendar date, and both conversions answer 0 for that.
    r.month = 0;
    EXPECT_EQ(r.GetUtcDateTime(), 0);
    EXPECT_EQ(r.GetFixDateTime(), 0);
}

// The local time of a fix follows the zone's rules at that instant.
TEST(GpsNmea, FixDateTimeInLocalZone)
{
    // An unset TZ and an empty one both read as empty here, and the end of the test unsets the
    // variable in either case.
    const QByteArray saved = qgetenv("TZ");
    // All rows start from 12:02:03 UTC on day 5: Tokyo is 9 hours ahead, London 1 hour in July and
    // none in January, New York 4 hours behind in July. The two London rows differ only in month,
    // so they fail if one fixed offset is used all year.
    const struct {
        const char* zone;
        int month;
        QTime local;
    } cases[] = {
        {"Asia/Tokyo", 7, QTime(21, 2, 3)},
        {"Europe/London", 7, QTime(13, 2, 3)},  // summer time
        {"Europe/London", 1, QTime(12, 2, 3)},
        {"America/New_York", 7, QTime(8, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        // Makes the C library read TZ again; it may otherwise go on with the rules of the zone
        // before.
        tzset();
        GpsNMEA r;
        r.year = 2026;
        r.month = c.month;
        r.day = 5;
        r.time = 120203;
        QDateTime local;
        ASSERT_TRUE(TimeValues::OleDateToDateTime(r.GetFixDateTime(), local));
        EXPECT_EQ(local.time(), c.local);
        // Noon UTC is far enough from midnight that none of these offsets changes the day.
        EXPECT_EQ(local.date(), QDate(2026, c.month, 5));
    }
    // TZ belongs to the whole process: left as it is, tests that run later would see New York
    // time.
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

#ifdef KIV_HAVE_QT_POSITIONING
// Qt Positioning's NMEA reader, reached through its protected parser.
class QtNmea : public QNmeaPositionInfoSource {
public:
    // The mode sets how a source paces its reading from a device. No device is attached here, as
    // only the parser is called.
    QtNmea() : QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode) {}
    bool Parse(const QByteArray& line, QGeoPositionInfo& info, bool& hasFix)
    {
        return parsePosInfoFromNmeaData(line.constData(), static_cast<int>(line.size()), &info, &hasFix);
    }
};

// Positions, speed, course and time against an independent reader.
TEST(GpsNmea, AgreesWithQtPositioning)
{
    // Covers RMC, GGA and GLL in all four combinations of hemispheres, with and without fractions
    // of a second, and the RMCs that end in a navigational status.
    const QByteArray lines[] = {
        kRmc,
        WithChecksum("$GPRMC,010203.00,A,3530.123400,N,13945.678900,E,012.3,045.0,050726,00.0,W,A"),
        WithChecksum("$GNRMC,235959,A,3335.5,S,07040.25,W,5.5,300.0,311225,,"),
        WithChecksum("$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"),
        WithChecksum("$GNGGA,000001,3400.0001,N,13500.9999,E,2,12,0.8,3.0,M,36.7,M,,"),
        WithChecksum("$GPGLL,4916.45,N,12311.12,W,225444,A"),
        kNmea41Rmcs[0],
        kNmea41Rmcs[1],
        kNmea41Rmcs[2],
        kNmea41Rmcs[3],
    };
    QtNmea qt;
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        QGeoPositionInfo info;
        bool hasFix = false;
        // Only Qt's reader is given the line end; Parse gets the bare line, which it ends itself.
        ASSERT_TRUE(qt.Parse(line + "\r\n", info, hasFix));
        GpsNMEA r;
        ASSERT_GT(r.Parse(line.constData(), 1), 0);
        EXPECT_NEAR(r.pos.y, info.coordinate().latitude(), 1e-9);
        EXPECT_NEAR(r.pos.x, info.coordinate().longitude(), 1e-9);
        // GGA and GLL lines have no speed or course, so these are compared only where Qt reports
        // them. Dividing km/h by 3.6 gives m/s: 41.4848 / 3.6 is about 11.5236.
        if (info.hasAttribute(QGeoPositionInfo::GroundSpeed)) {  // m/s
            EXPECT_NEAR(r.speed / 3.6, info.attribute(QGeoPositionInfo::GroundSpeed), 1e-6);
        }
        if (info.hasAttribute(QGeoPositionInfo::Direction)) {
            EXPECT_NEAR(r.course, info.attribute(QGeoPositionInfo::Direction), 1e-9);
        }
        const QTime t = info.timestamp().time();
        if (t.isValid()) {
            // Rebuilds the record's integer form: 09:27:50 is 90000 + 2700 + 50 = 92750.
            EXPECT_EQ(r.time, static_cast<uint32_t>(t.hour() * 10000 + t.minute() * 100 + t.second()));
        }
        // Qt reads every two-digit year as 20yy; the day and month must agree.
        if (r.flags & GpsNMEA::kRmc) {
            // Only an RMC brings a date among these lines; after a GGA or GLL the record still has
            // today's. The year is compared modulo 100, so 1994 and 2094 agree on 94.
            const QDate d = info.timestamp().date();
            EXPECT_EQ(r.day, d.day());
            EXPECT_EQ(r.month, d.month());
            EXPECT_EQ(r.year % 100, d.year() % 100);
        }
    }
}
#endif

}  // namespace
