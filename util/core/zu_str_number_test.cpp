/*
 * Checks the number, angle, colour and timestamp functions against fixed inputs and expected
 * results, mostly in tables whose failure message names the input. The angle tests go both ways,
 * from degrees to text and from text to degrees. The timestamp test runs in a fixture that
 * switches the process to Tokyo time and restores the old zone afterwards, since local time would
 * otherwise change the expected seconds.
 */
#include "util/core/zu_str_number.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QtCore/QDateTime>

namespace {

// Copies the text, so a later call that reuses a static buffer cannot change what is compared.
QString Q(const char16_t* p) { return QString::fromUtf16(p); }

TEST(ZuStrNumber, FormatDouble)
{
    struct Case {
        double x;
        int n;
        const char* text;
    };
    // 1e15 and 1e-10 sit exactly on the limits and stay in plain form, while 1.5e16 and 5e-11
    // switch to exponents. The two thirds show the minus sign costing one decimal, and the last
    // row a negative n taken as 0.
    const Case cases[] = {
        {3.14159265358979, 4, "3.1416"},
        {2.5, 3, "2.5"},
        {100, 3, "100"},
        {-0.0001, 3, "0"},
        {0, 5, "0"},
        {123.456, 0, "123"},
        {-1234.5678, 2, "-1234.57"},
        {1234567.891, 10, "1234567.891"},
        {123456789012.345678, 6, "123456789012.346"},
        {1.5e16, 2, "1.500000000000000e+16"},
        {1e15, 3, "1000000000000000"},
        {1e-10, 15, "0.0000000001"},
        {2e-10, 5, "0"},
        {5e-11, 5, "5.000000000000000e-11"},
        {1.0 / 3, 20, "0.33333333333333"},
        {-1.0 / 3, 20, "-0.3333333333333"},
        {0.1 + 0.2, 20, "0.3"},
        {1e-101, 3, "0"},
        {-7.25, -2, "-7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuStr::FormatDouble(c.x, c.n), QString(c.text)) << c.x << " " << c.n;
    // FormatDecimals keeps the trailing zeros that FormatDouble trims.
    EXPECT_EQ(ZuStr::FormatDecimals(0.1 + 0.2, 3), QString("0.300"));
    EXPECT_EQ(ZuStr::FormatDecimals(2, 0), QString("2"));
}

TEST(ZuStrNumber, FormatFixed)
{
    struct Case {
        double x;
        int n;
        const char* text;
    };
    // -123.5 and -123456 have three and six digits after the minus, the counts at which a comma
    // could wrongly follow the sign.
    const Case cases[] = {
        {1234567.891, 2, "1,234,567.89"},
        {-1234.5, 1, "-1,234.5"},
        {-123.5, 1, "-123.5"},
        {999, 0, "999"},
        {1e-11, 3, "0.000"},
        {-123456, 0, "-123,456"},
        {1000, 0, "1,000"},
        {2e16, 1, "2.000000000000000e+16"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZuStr::FormatFixed(c.x, c.n), QString(c.text)) << c.x;
    // Room for five characters and the terminator, so "1,234,567" is cut after the 4.
    char16_t small[6];
    EXPECT_EQ(Q(ZuStr::FormatFixedBuf(small, 6, 1234567.0, 0)), QString("1,234"));  // cut, never overrun
}

TEST(ZuStrNumber, Angles)
{
    struct Dms {
        double x;
        int n;
        const char* dms;
        const char* dm;
    };
    // -139.9999 separates the two formats: its seconds are 59.64 and print as 59.6 without a
    // carry, while its minutes are 59.994, round to 60.0 and carry into 140 degrees.
    const Dms cases[] = {
        {35.5, 2, "35:30:00.00", "35:30.00"},
        {-139.76, 1, "-139:45:36.0", "-139:45.6"},
        {35.99999999, 1, "36:00:00.0", "36:00.0"},
        {0, 0, "0:00:00", "0:00"},
        {35.513, 1, "35:30:46.8", "35:30.8"},
        {-139.9999, 1, "-139:59:59.6", "-140:00.0"},
        {35.5, 0, "35:30:00", "35:30"},
    };
    for (const Dms& c : cases) {
        char16_t buf[64];
        EXPECT_EQ(Q(ZuStr::FormatDms(c.x, c.n, buf)), QString(c.dms)) << c.x;
        EXPECT_EQ(Q(ZuStr::FormatDm(c.x, c.n)), QString(c.dm)) << c.x;
        EXPECT_EQ(ZuStr::FormatDegMin(c.x, c.n), QString(c.dm)) << c.x;
    }
    EXPECT_EQ(ZuStr::FormatDmsString(-139.76, 1), QString("-139:45:36.0"));

    std::array<QString, 6> parts;
    // 0.0875 degrees is 5.25 minutes, hence 5 minutes and 15 seconds; the minus sign must not
    // appear in any part.
    ZuStr::FormatDmsParts(-5.0875, 1, parts);
    EXPECT_EQ(parts, (std::array<QString, 6>{"5", "05", "15.0", "5", " 5", "15.0"}));
    ZuStr::FormatDmsParts(5.00125, 1, parts);
    EXPECT_EQ(parts[2], QString("04.5"));
    EXPECT_EQ(parts[5], QString(" 4.5"));

    EXPECT_EQ(Q(ZuStr::FormatLatLon(139.7671, 35.6812, 2)), QString("E139:46:01.56 N35:40:52.32"));
    // -200 wraps to 160 east, and 100 folds back over the pole to 80 north.
    EXPECT_EQ(Q(ZuStr::FormatLatLon(-200, 100, 0)), QString("E160:00:00 N80:00:00"));
    EXPECT_EQ(Q(ZuStr::FormatLatLon(-200, 100, 0x100)), QString("W200:00:00 N100:00:00"));
    EXPECT_EQ(Q(ZuStr::FormatLatLon(-0.5, -33.25, 0)), QString("W0:30:00 S33:15:00"));
    EXPECT_EQ(Q(ZuStr::FormatLongitude(190, 0)), QString("W170:00:00"));
    // 200 folds to -20 and 300 to -60, so both come out as south.
    EXPECT_EQ(Q(ZuStr::FormatLatitude(200, 0)), QString("S20:00:00"));
    EXPECT_EQ(Q(ZuStr::FormatLatitude(300, 0)), QString("S60:00:00"));
}

TEST(ZuStrNumber, ParseAngles)
{
    struct Case {
        const char* text;
        double degrees;
    };
    // The rows cover each leading letter and sign form, full-width separators and missing parts.
    // "N35・30・36 x" is 35 + 0.5 + 0.01, with the text after the blank left out.
    const Case cases[] = {
        {"35:30:15.5", 35 + 30 / 60.0 + 15.5 / 3600},
        {"S35:30", -35.5},
        {"W139:30", -139.5},
        {"139.45.36", 139.76},
        {"35", 35},
        {"35：30", 35.5},
        {"N35・30・36 x", 35.51},
        {"35:3015", 35.5},  // only two characters of minutes
        {"35.5", 35.5},     // decimal degrees, not 35 degrees 5 minutes
        {"-139.7671", -139.7671},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ZuStr::ParseAngle(QString::fromUtf8(c.text)), c.degrees, 1e-9) << c.text;

    // Starting from 1 means that a result which was never stored would show up.
    double lon = 1, lat = 1;
    ZuStr::ParseLatLon("E139:46:01.56 N35:40:52.32", &lon, &lat);
    EXPECT_NEAR(lon, 139.7671, 1e-9);
    EXPECT_NEAR(lat, 35.6812, 1e-9);
    ZuStr::ParseLatLon("-139:30 -35:30", &lon, &lat);
    EXPECT_DOUBLE_EQ(lon, -139.5);
    EXPECT_DOUBLE_EQ(lat, -35.5);
    // Only one token, so the latitude must be reset to 0 and not keep -35.5 from the call before.
    ZuStr::ParseLatLon("W10:30", &lon, &lat);
    EXPECT_DOUBLE_EQ(lon, -10.5);
    EXPECT_DOUBLE_EQ(lat, 0);
}

TEST(ZuStrNumber, LenientReaders)
{
    EXPECT_DOUBLE_EQ(ZuStr::ToDouble("1,234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(ZuStr::ToDouble("3/4"), 0.75);
    EXPECT_DOUBLE_EQ(ZuStr::ToDouble("3/0"), 3);
    EXPECT_DOUBLE_EQ(ZuStr::ToDouble("  -2.5e2xyz"), -250);
    EXPECT_DOUBLE_EQ(ZuStr::ToDouble(QString()), 0);
    EXPECT_DOUBLE_EQ(ZuStr::ParseDoubleA("12.75abc", 4), 12.7);
    // Of the 300 ones only 99 are read, which makes a number of about 1.11e98.
    EXPECT_DOUBLE_EQ(ZuStr::ParseDoubleA(QByteArray(300, '1').constData(), 300), 1.1111111111111111e98);

    struct Int {
        const char* text;
        int count;
        int value;
    };
    // Each row runs through both the 16-bit and the 8-bit reader, which must agree. "12345" with a
    // count of 3 shows that the count ends the number.
    const Int decimals[] = {{"  -12ab", 99, -12}, {"ab12cd34", 99, 12}, {"12-3", 99, 12},
                            {"-0-5", 99, -5},     {"12345", 3, 123},    {"", 5, 0}};
    for (const Int& c : decimals) {
        EXPECT_EQ(ZuStr::ParseDecimal(c.text, c.count), c.value) << c.text;
        EXPECT_EQ(ZuStr::ParseDecimalA(c.text, c.count), c.value) << c.text;
    }
    EXPECT_EQ(ZuStr::ParseHex("0x1F"), 31);
    EXPECT_EQ(ZuStr::ParseHex("-1F"), -31);
    // The blank ends the number because ff has already made it nonzero; the 1 further on is not
    // read.
    EXPECT_EQ(ZuStr::ParseHex("#ff g1"), 255);
    EXPECT_EQ(ZuStr::ParseHex(QString()), 0);
    EXPECT_EQ(ZuStr::ParseHexA("1F2F", 2), 31);
    EXPECT_EQ(ZuStr::ParseHex64("0x123456789ABC"), 0x123456789ABCLL);
    EXPECT_EQ(ZuStr::ParseColor("#FF8000"), 0x000080FFu);
    EXPECT_EQ(ZuStr::ParseColor("FF8000"), 0x00FF8000u);
    EXPECT_EQ(ZuStr::ParseColor("#7FFF8000"), 0x7F0080FFu);  // the top byte is kept

    const int64_t f = ZuStr::ParseFraction("3/-4");
    EXPECT_EQ(static_cast<int32_t>(f & 0xFFFFFFFF), -3);
    EXPECT_EQ(static_cast<int32_t>(f >> 32), 4);
    EXPECT_EQ(ZuStr::ParseFraction("3"), 0);
    EXPECT_EQ(ZuStr::ParseFraction("/4"), 0);
}

class TokyoTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        saved = tz ? QByteArray(tz) : QByteArray();
        // Tells an unset variable from one set to empty text, so that TearDown can restore either
        // state.
        had = tz != nullptr;
        setenv("TZ", "Asia/Tokyo", 1);
        // Makes the C library read the changed variable again.
        tzset();
    }
    void TearDown() override
    {
        if (had)
            setenv("TZ", saved.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    QByteArray saved;
    bool had = false;
};

TEST_F(TokyoTime, Timestamps)
{
    // Python: datetime.fromtimestamp(t, ZoneInfo('Asia/Tokyo'))
    EXPECT_EQ(ZuStr::FormatTimestamp(1700000000), QString("2023/11/15  7:13:20"));
    EXPECT_EQ(ZuStr::FormatTimestamp(2240000000LL), QString("2040/12/25  7:13:20"));  // past 2038

    const int64_t now = QDateTime::currentSecsSinceEpoch();
    bool ok = false;
    const int64_t t = ZuStr::ParseTimestamp("24/3/5 9:07", &ok);
    EXPECT_TRUE(ok);
    // The text has no seconds, so the current second adds 0 to 59.
    EXPECT_GE(t, 1709597220);  // 2024-03-05 09:07 +09:00, plus the current second
    EXPECT_LE(t, 1709597220 + 59);
    // Without a time the current time of day is used, so the result must lie within the 86400
    // seconds of that day.
    const int64_t day = ZuStr::ParseTimestamp("99.12.31");
    EXPECT_EQ((day - 946566000) % 86400 >= 0, true);  // 1999-12-31 00:00 +09:00 and the time of day
    EXPECT_LT(day - 946566000, 86400);
    EXPECT_EQ(ZuStr::ParseTimestamp("2024/2/31 10:00:00"), 1709341200);  // runs into March 2
    EXPECT_NEAR(static_cast<double>(ZuStr::ParseTimestamp("")), static_cast<double>(now), 5);

    // Each text breaks a single range: month 13, month 0, day 32, hour 24, a year before 1900,
    // minute 60.
    for (const char* bad :
         {"2024/13/1", "2024/0/1", "2024/1/32", "2024/1/1 24:00", "1899/1/1", "2024/1/1 10:60"}) {
        EXPECT_EQ(ZuStr::ParseTimestamp(bad, &ok), -1) << bad;
        EXPECT_FALSE(ok) << bad;
    }
}

}  // namespace
