/*
 * Checks the degree-and-minute formatter and parser with tables of inputs and expected results,
 * then feeds one into the other to show that the values survive. Where GeographicLib is available,
 * its own encoder and decoder serve as an independent reference. The last test covers the
 * ray-parity polygon check with closed and open rings.
 */
#include "app/shell/position_text.h"

#include <gtest/gtest.h>

#include <cmath>

#if KIV_HAVE_GEOGRAPHICLIB
#include <GeographicLib/DMS.hpp>
#endif

TEST(PositionText, FormatDegMinCases)
{
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // 59.9999999 at no decimals shows the double carry: 59 minutes with a fraction of 0.999994
    // prints as 1, making 60 minutes and so 60 degrees.
    const Case cases[] = {
        {35.125, 2, "35:07.50"},
        {35.999999, 2, "36:00.00"},  // never 35:60.00
        {-0.5, 1, "-0:30.0"},
        {-139.752, 2, "-139:45.12"},
        {139.752, 0, "139:45"},  // no decimal point
        {0.0, 3, "0:00.000"},
        {59.9999999, 0, "60:00"},  // minutes round up and carry
        {10.0 + 59.5 / 60, 0, "11:00"},
        {1e12, 1, "1000000000000:00.0"},  // beyond int: no overflow
        {12.5, -3, "12:30"},              // negative decimals count as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDegMin(c.value, c.decimals), QString::fromUtf8(c.expected))
            << c.value << " " << c.decimals;
    EXPECT_TRUE(FormatDegMin(std::nan(""), 2).isEmpty());
    EXPECT_TRUE(FormatDegMin(INFINITY, 2).isEmpty());
    QString out;
    // The addresses are compared, so the result must be the caller's own string and not a copy.
    EXPECT_EQ(&FormatDegMinString(out, 35.125, 2), &out);
    EXPECT_EQ(out, QStringLiteral("35:07.50"));
}

#if KIV_HAVE_GEOGRAPHICLIB
// GeographicLib writes the same text to minutes with ':' as separator.
TEST(PositionText, FormatDegMinAgreesWithGeographicLib)
{
    using GeographicLib::DMS;
    int compared = 0;
    for (int decimals : {0, 1, 2, 4}) {
        // At i = 100 the value is 8.9999902, or 59.999412 minutes past 8 degrees: two decimals
        // carry to 9:00.00 while four keep 8:59.9994.
        for (int i = -2000; i <= 2000; ++i) {
            // Steps that hit rounding edges of the minutes and the degrees.
            const double value = i * 0.0899999 + (i % 7) * 1e-7;
            const std::string expected = DMS::Encode(value, DMS::MINUTE, unsigned(decimals), DMS::NONE, ':');
            ASSERT_EQ(FormatDegMin(value, decimals).toStdString(), expected) << value << " " << decimals;
            ++compared;
        }
    }
    // 4001 values from -2000 to 2000 for four settings of the decimals; a loop that ran short
    // would show here.
    EXPECT_EQ(compared, 4 * 4001);
}

TEST(PositionText, ParseAgreesWithGeographicLibDecode)
{
    using GeographicLib::DMS;
    // Each text is parsed bare and again with S in front, which must give the same size with the
    // sign turned.
    for (const char* text : {"35:07.50", "139:45.12", "0:30.5", "89:59.9999", "12:00"}) {
        DMS::flag ind;
        const double expected = DMS::Decode(text, ind);
        EXPECT_NEAR(ParseDegMin(QString::fromUtf8(text)), expected, 1e-12) << text;
        EXPECT_NEAR(ParseDegMin(u'S' + QString::fromUtf8(text)), -expected, 1e-12) << text;
    }
}
#endif

TEST(PositionText, FormatLatLonFoldsAndLetters)
{
    struct Case {
        double lon, lat;
        const char* expected;
    };
    // 540 reduces to 180, which is not above 180 and so stays east, while 190 wraps to -170.
    // Latitude -280 gains 360 and becomes 80 north.
    const Case cases[] = {
        {139.752, 35.125, "N35:07.50 E139:45.12"}, {-70.5, -33.25, "S33:15.00 W70:30.00"},
        {190, 10, "N10:00.00 W170:00.00"},         {-190, 10, "N10:00.00 E170:00.00"},
        {540, 100, "N80:00.00 E180:00.00"},        {10, -100, "S80:00.00 E10:00.00"},
        {10, 280, "S80:00.00 E10:00.00"},          {10, -280, "N80:00.00 E10:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLatLon(_FPOINT(c.lon, c.lat), 2), QString::fromUtf8(c.expected))
            << c.lon << " " << c.lat;
}

TEST(PositionText, ParseDegMinForms)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Degrees beyond the 32-bit range stop at 2147483647, and text with no digits counts as 0
    // instead of failing.
    const Case cases[] = {
        {"35:07.50", 35.125},
        {"N35:07.50", 35.125},
        {"S35:07.50", -35.125},
        {"W139:45", -139.75},
        {"+10;30", 10.5},
        {"10,30", 10.5},
        {"10*30", 10.5},
        {"10/30", 10.5},
        {"10 30", 10.5},
        {"10.30", 10.5},
        {"-0:30", -0.5},
        {"35", 35},
        {"35:07.5 junk", 35.125},
        {"", 0},
        {"abc", 0},
        {"99999999999:00", 2147483647.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseDegMin(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(PositionText, ParseLatLonTokens)
{
    struct Case {
        const char* text;
        bool ok;
        double lon, lat;
    };
    // Lies outside both axes, so an axis the parser did not write still shows it afterwards.
    const double kUnset = -999;
    const Case cases[] = {
        {"N35:07.50 E139:45.12", true, 139.752, 35.125},
        {"35:07.50 139:45.12", true, 139.752, 35.125},
        {"E139:45.12 N35:07.50", true, 139.752, 35.125},  // order of lettered values is free
        {"S33:15 W70:30", true, -70.5, -33.25},
        {"-33:15 -70:30", true, -70.5, -33.25},  // bare minus: latitude, then longitude
        {"  N35:07.50   E139:45.12 ", true, 139.752, 35.125},
        {"N35:07.50", true, kUnset, 35.125},  // one value: the other axis stays
        {"E139:45.12", true, 139.752, kUnset},
        {"", false, kUnset, kUnset},
        {"   ", false, kUnset, kUnset},
    };
    for (const Case& c : cases) {
        _FPOINT p(kUnset, kUnset);
        EXPECT_EQ(ParseLatLon(QString::fromUtf8(c.text), p), c.ok) << c.text;
        EXPECT_NEAR(p.x, c.lon, 1e-12) << c.text;
        EXPECT_NEAR(p.y, c.lat, 1e-12) << c.text;
    }
}

TEST(PositionText, FormatThenParseRoundTrips)
{
    // The starts and steps are whole minutes (7.3 degrees is 438 minutes), so four decimals print
    // them without loss and the tolerance can be far below the last printed digit.
    for (double lat = -89.5; lat < 90; lat += 7.3) {
        for (double lon = -179.5; lon < 180; lon += 11.1) {
            _FPOINT p;
            ASSERT_TRUE(ParseLatLon(FormatLatLon(_FPOINT(lon, lat), 4), p));
            EXPECT_NEAR(p.x, lon, 1e-6 / 60);
            EXPECT_NEAR(p.y, lat, 1e-6 / 60);
        }
    }
}

TEST(PositionText, PointInPolygonRayCountsCrossings)
{
    FPointArray square;
    for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(10, 10), _FPOINT(0, 10), _FPOINT(0, 0)})
        square.Add(p);
    struct Case {
        _FPOINT p;
        double dx, dy;
        int inside;
    };
    const Case cases[] = {
        {{5, 5}, 1, 0, 1},   {{15, 5}, 1, 0, 0}, {{-5, 5}, 1, 0, 0},
        {{5, 0.5}, 0, 1, 1}, {{5, 5}, 1, 1, 1},  // the diagonal ray passes through the vertex (10, 10)
        {{-5, -5}, 1, 1, 0},                     // a ray through two vertices from outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygonRay(c.p, c.dx, c.dy, square), c.inside) << c.p.x << "," << c.p.y;
    // An open ring has no closing edge.
    FPointArray open;
    for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(10, 10), _FPOINT(0, 10)}) open.Add(p);
    // The missing edge is the left side at x = 0: a ray to the left crosses nothing and gives 0,
    // while one to the right still meets the side at x = 10.
    EXPECT_EQ(PointInPolygonRay(_FPOINT(5, 5), -1, 0, open), 0);
    EXPECT_EQ(PointInPolygonRay(_FPOINT(5, 5), 1, 0, open), 1);
}
