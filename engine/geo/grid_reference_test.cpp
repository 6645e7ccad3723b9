/*
 * Tests the band letters, the square letters and the four label styles. The band test walks the
 * edges of the latitude ranges, and the table test sends each position through MgrsLatitudeBand
 * and FormatGridRefPacked and compares the whole reference at 1 m. The remaining tests use fixed
 * values: known squares, input far outside the grid, and one point printed in each style at
 * several precisions.
 */
#include "engine/geo/grid_reference.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geo/testing/geodesy_data.h"

namespace {

TEST(GridReferenceTest, LatitudeBands)
{
    struct Case {
        double lat;
        char16_t band;
    } const cases[] = {
        {-80, u'C'}, {-80.1, u' '}, {-72.01, u'C'}, {-72, u'D'},  {0, u'N'},  {-0.001, u'M'},
        {35, u'S'},  {71.99, u'W'}, {72, u'X'},     {83.9, u'X'}, {84, u' '}, {90, u' '},
    };
    for (const auto& c : cases) EXPECT_EQ(MgrsLatitudeBand(c.lat), QChar(c.band)) << c.lat;
    // NaN fails both range comparisons, so it must come out blank like a latitude off the grid.
    EXPECT_EQ(MgrsLatitudeBand(std::nan("")), QChar(u' '));
}

// Zone, band, square letters and the metres within the square, against
// GeographicLib's MGRS (GeoConvert -m -p 0) all round the northern
// hemisphere. GeoConvert pads one-digit zones with 0, we with a blank.
TEST(GridReferenceTest, AgreesWithGeoConvert)
{
    const auto rows = ReadGeodesyTable(KIV_TESTDATA "/mgrs_geoconvert.txt");
    ASSERT_EQ(rows.size(), 180u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[5]);
        const double lat = GeodesyNumber(r[0]);
        const int32_t zone = static_cast<int32_t>(GeodesyNumber(r[2]));
        // Floor, because the reference names the metre cell the point lies in; rounding up could
        // change a digit or even the square.
        const auto easting = static_cast<int32_t>(std::floor(GeodesyNumber(r[3])));
        const auto northing = static_cast<int32_t>(std::floor(GeodesyNumber(r[4])));
        const QChar band = MgrsLatitudeBand(lat);
        QString ours = FormatGridRefPacked(zone, band, easting, northing, 1);
        ours.replace(QChar(u' '), QChar(u'0'));
        EXPECT_EQ(ours.toStdString(), r[5]);
        // The zone takes two characters and the band one, so the square letters start at 3.
        EXPECT_EQ(MgrsSquareId(zone, easting, northing).toStdString(), r[5].substr(3, 2));
    }
}

TEST(GridReferenceTest, SquareLetters)
{
    // Zone 54 leaves 0 mod 6: column 3 + 15 = 18 is U, and row 39 + 5 = 44, which leaves 4 mod 20,
    // is E.
    EXPECT_EQ(MgrsSquareId(54, 386884, 3949176), QStringLiteral("UE"));
    EXPECT_EQ(MgrsSquareId(53, 500000, 3873043), QStringLiteral("NU"));
    // Easting index 1 begins the column cycle at A, J or S.
    EXPECT_EQ(MgrsSquareId(1, 100000, 0).left(1), QStringLiteral("A"));
    EXPECT_EQ(MgrsSquareId(2, 100000, 0).left(1), QStringLiteral("J"));
    EXPECT_EQ(MgrsSquareId(3, 100000, 0).left(1), QStringLiteral("S"));
    // Whatever comes in, the letters stay inside the alphabet.
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    // The letters index an array, so a negative remainder must not get through: zone -7 has to
    // fold to 5, and a negative row or column likewise.
    for (int32_t zone : {-7, 0, 6, 61}) {
        for (int32_t v : {-2147483647, -150000, -1, 0, 2147483647}) {
            const QString id = MgrsSquareId(zone, v, v);
            // Stops here on a wrong length, since id[0] and id[1] are read next.
            ASSERT_EQ(id.size(), 2);
            EXPECT_TRUE(alphabet.contains(id[0]) && alphabet.contains(id[1])) << zone << " " << v;
        }
    }
}

TEST(GridReferenceTest, FormatsByStyleAndPrecision)
{
    using Formatter = QString (*)(int32_t, QChar, int32_t, int32_t, int32_t);
    // All rows print one point, 500000, 3873043, which lies 0 m east and 73043 m north within
    // square NU; the zero easting shows the padding. A precision outside the powers of ten from 1
    // to 100000 gives an empty text, except in FormatGridRefPackedShort.
    struct Case {
        Formatter format;
        int32_t zone, precision;
        const char* text;
    } const cases[] = {
        {FormatGridRefDashed, 53, 1, "53S-NU-00000-73043"},
        {FormatGridRefDashed, 53, 10, "53S-NU-0000-7304"},
        {FormatGridRefDashed, 53, 100, "53S-NU-000-730"},
        {FormatGridRefDashed, 53, 1000, "53S-NU-00-73"},
        {FormatGridRefDashed, 53, 10000, "53S-NU-0-7"},
        {FormatGridRefDashed, 53, 100000, "53S-NU"},
        {FormatGridRefDashed, 53, 5000, ""},
        {FormatGridRefDashedZero, 53, 1, "53S-NU-00000-73043"},
        {FormatGridRefDashedZero, 53, 100, "53S-NU-000-730"},
        {FormatGridRefDashedZero, 53, 1000, "53S-NU-000-730"},
        {FormatGridRefDashedZero, 53, 10000, "53S-NU-00-70"},
        {FormatGridRefDashedZero, 53, 100000, "53S-NU"},
        {FormatGridRefDashedZero, 53, 2, ""},
        {FormatGridRefPacked, 53, 1, "53SNU0000073043"},
        {FormatGridRefPacked, 53, 10, "53SNU00007304"},
        {FormatGridRefPacked, 53, 1000, "53SNU0073"},
        {FormatGridRefPacked, 53, 10000, "53SNU07"},
        {FormatGridRefPacked, 53, 100000, "53SNU"},
        {FormatGridRefPacked, 53, 0, ""},
        {FormatGridRefPackedShort, 53, 1, "53SNU0000073043"},
        {FormatGridRefPackedShort, 53, 1000, "53SNU00007304"},
        {FormatGridRefPackedShort, 53, 5000, "53SNU00007304"},
        {FormatGridRefPackedShort, 53, 100000, "53SNU"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format(c.zone, QChar(u'S'), 500000, 3873043, c.precision).toStdString(), c.text)
            << c.precision;
    }
    // One-digit zones are padded with a blank.
    EXPECT_EQ(FormatGridRefPacked(9, QChar(u'S'), 500000, 3873043, 100000),
              QStringLiteral(" 9S") + MgrsSquareId(9, 500000, 3873043));
}

}  // namespace
