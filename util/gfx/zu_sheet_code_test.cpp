// Sheet and grid-square code tests. The grid-square oracle below follows the
// JIS X 0410 definition in whole arc-seconds (first level 40' x 1 deg, second
// level eighths, third level tenths, half level halves), independent of the
// floating-point path of the writers; Tokyo Station's published third-level
// square is 5339-46-11.

#include <gtest/gtest.h>

#include "util/gfx/zu_sheet_code.h"

namespace {

// The rectangle is listed as min x, min y, max x, max y. Where ok is 0, the fields after it are
// placeholders that the test does not compare.
struct ParseCase {
    const char* code;
    int ok;
    RECT rect;
    int zone, scale;
};

TEST(SheetCode, ParseTable)
{
    // The rejected rows each break one rule, such as quarter 5 or 0, division letter F, zone 20 or
    // column I. 09AZA9 has six characters but only one sheet digit, so it passes the first length
    // check and fails the second.
    const ParseCase cases[] = {
        {"09LD35", 1, {-20000, -42000, -16000, -39000}, 9, 5000},
        {"09ld353", 1, {-20000, -42000, -18000, -40500}, 9, 2500},
        {"09ld354  ", 1, {-18000, -42000, -16000, -40500}, 9, 2500},
        {"09aza953", 1, {-140000, 300000, -138000, 301500}, 9, 2500},
        {"00AA00", 1, {-160000, 297000, -156000, 300000}, 0, 5000},
        {"19ZAH99", 1, {156000, -510000, 160000, -507000}, 19, 5000},
        {"01ZA00", 1, {-160000, -453000, -156000, -450000}, 1, 5000},  // row Z, column A
        {"05AXH00", 1, {120000, 387000, 124000, 390000}, 5, 5000},
        {"09LD352C", 1, {-18400, -40800, -17600, -40200}, 9, 1000},
        {"09LD3579", 1, {-16400, -41400, -16000, -41100}, 9, 500},
        {"09ld355", 0, {}, 0, 0},
        {"09ld350", 0, {}, 0, 0},
        {"09ld35001", 0, {}, 0, 0},
        {"09LD352F", 0, {}, 0, 0},
        {"09LD355A", 0, {}, 0, 0},
        {"20LD35", 0, {}, 0, 0},
        {"9LD35", 0, {}, 0, 0},
        {"09LI35", 0, {}, 0, 0},
        {"09L135", 0, {}, 0, 0},
        {"09AZI35", 0, {}, 0, 0},
        {"09AZA9", 0, {}, 0, 0},
        {"", 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RECT r{1, 2, 3, 4};
        int zone = -1, scale = -1;
        ASSERT_EQ(c.ok, SheetCode::ParseRect(QString::fromLatin1(c.code), &r, &zone, &scale));
        // Filled with nines so that the comparison with an empty FRect shows that Parse itself
        // cleared it on failure.
        FRect f(9, 9, 9, 9);
        EXPECT_EQ(c.ok, SheetCode::Parse(QString::fromLatin1(c.code), &f, nullptr, nullptr));
        if (!c.ok) {
            EXPECT_EQ(FRect(), f);
            continue;
        }
        EXPECT_EQ(c.rect, r);
        EXPECT_EQ(c.zone, zone);
        EXPECT_EQ(c.scale, scale);
        EXPECT_EQ(FRect(r.left, r.top, r.right, r.bottom), f);
    }
}

TEST(SheetCode, WritersFromExamples)
{
    QString s;
    EXPECT_EQ(1, SheetCode::FromPoint(9, -139000, 299000, 2500, s));
    EXPECT_EQ(QStringLiteral("09aa051"), s);
    EXPECT_EQ(1, SheetCode::FromPoint(9, -139000, 299000, 5000, s));
    EXPECT_EQ(QStringLiteral("09aa05"), s);
    // 1234 is no known scale and falls back to 1:2500. At y = 301000 the point lies just above row
    // A, so the row becomes AZ and its sheet digit 9, the southmost.
    EXPECT_EQ(1, SheetCode::FromPoint(9, -139000, 301000, 1234, s));
    EXPECT_EQ(QStringLiteral("09aza953"), s);
    EXPECT_EQ(1, SheetCode::FromPoint(9, -139000, 329000, 5000, s));
    EXPECT_EQ(QStringLiteral("09aza05"), s);
    // The centre of sheet 09ld35, where its four quarters meet; it lies inside the middle one of
    // the 5 x 5 divisions, 2c.
    EXPECT_EQ(1, SheetCode::FromPoint(9, -18000, -40500, 1000, s));
    EXPECT_EQ(QStringLiteral("09ld352c"), s);
    // One metre inside the north-east corner of 09ld3579, so an error of a single division would
    // change the code.
    EXPECT_EQ(1, SheetCode::FromPoint(9, -16001, -41101, 500, s));
    EXPECT_EQ(QStringLiteral("09ld3579"), s);
}

// Every point must land in the sheet its code names, at every scale, in
// every block row a code can name, on both sides of the origin.
TEST(SheetCode, RoundTripContainsPoint)
{
    const int scales[] = {500, 1000, 2500, 5000};
    const int xs[] = {-160000, -139001, -40000, -1, 0, 1999, 2000, 77777, 159999};
    // Pairs such as 299999 and 300000, or 329999 and 330000, sit on either side of a block edge;
    // the negative values exercise the floor arithmetic.
    const int ys[] = {389999, 330000, 329999, 300000, 299999, 1500, 0, -1, -1501, -449999, -450000, -599999};
    for (int scale : scales)
        for (int x : xs)
            for (int y : ys) {
                QString code;
                ASSERT_EQ(1, SheetCode::FromPoint(7, x, y, scale, code)) << x << "," << y;
                RECT r;
                int zone = 0, sc = 0;
                ASSERT_EQ(1, SheetCode::ParseRect(code, &r, &zone, &sc)) << code.toStdString();
                EXPECT_EQ(7, zone);
                EXPECT_EQ(scale, sc);
                // Cells are half open: the west and south edges belong to a sheet, the east and
                // north edges to its neighbours, so a point on an edge has exactly one sheet.
                EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    << code.toStdString() << " " << x << "," << y;
            }
}

// Outside the 320 km x 1020 km a code can name (columns A-H, rows AX-ZE), the text is written but the
// answer is 0.
TEST(SheetCode, OutsideTheBlocksFails)
{
    // The west point is one metre beyond column A, while x = 160000 is already outside because the
    // east edge of column H is excluded. At y = -630001 the row letter after Z would be F, past
    // ZE.
    const int pts[][2] = {{-160001, 0}, {-200000, 0}, {160000, 0}, {200000, 0}, {0, 390001}, {0, -630001}};
    for (const auto& p : pts) {
        QString s;
        EXPECT_EQ(0, SheetCode::FromPoint(9, p[0], p[1], 5000, s)) << p[0] << "," << p[1];
        EXPECT_FALSE(s.isEmpty());
    }
}

TEST(MeshCode, ExamplesAndLimits)
{
    EXPECT_EQ(533926, MeshCode::FromLonLat2(139.75, 35.5));
    EXPECT_EQ(0, MeshCode::FromLonLat2(100.0, 35.5));
    // Latitude 70 passes the area check but gives first-level row 105, a seven-digit code, so the
    // result is 0.
    EXPECT_EQ(0, MeshCode::FromLonLat2(139.75, 70.0));
    EXPECT_EQ(0, MeshCode::FromLonLat2(180.5, 35.5));
    EXPECT_EQ(0, MeshCode::FromLonLat3(139.75, -0.1));
    // Here p is 100, and the resulting nine digits would be read back as a half-level code.
    EXPECT_EQ(0, MeshCode::FromLonLat3(139.75, 67.0));  // would be 9 digits
    EXPECT_EQ(0, MeshCode::FromLonLatHalf(99.9, 35));
    EXPECT_EQ(53394611, MeshCode::FromLonLat3(139.767125, 35.681236));  // Tokyo Station

    FRect b;
    ASSERT_EQ(1, MeshCode::GetBounds(5339, &b));
    EXPECT_DOUBLE_EQ(139, b.x0);
    // 53 rows of 40 minutes are 2120 minutes, or 35 degrees 20 minutes.
    EXPECT_DOUBLE_EQ(35 + 1.0 / 3, b.y0);
    EXPECT_DOUBLE_EQ(140, b.x1);
    EXPECT_DOUBLE_EQ(36, b.y1);
    ASSERT_EQ(1, MeshCode::GetBounds(533945, &b));
    EXPECT_DOUBLE_EQ(139.625, b.x0);
    // The 4 adds four steps of 5 minutes to that latitude, and the 5 adds five eighths of a degree
    // to 139.
    EXPECT_DOUBLE_EQ(35 + 2.0 / 3, b.y0);
    EXPECT_DOUBLE_EQ(139.75, b.x1);
    EXPECT_DOUBLE_EQ(35.75, b.y1);
    // GetBounds refuses five digits, although Decode reads them as shown below.
    EXPECT_EQ(0, MeshCode::GetBounds(53394, &b));
    EXPECT_EQ(0, MeshCode::GetBounds(5339461, &b));

    double lon = 0, lat = 0;
    EXPECT_EQ(0, MeshCode::Decode(5339461, &lon, &lat));
    EXPECT_EQ(0, MeshCode::Decode(-5, &lon, &lat));
    ASSERT_EQ(1, MeshCode::Decode(53394, &lon, &lat));  // 053394
    // 053394 splits into 05, 33, 9 and 4. The 9 lies beyond the 0 to 7 that the writers produce,
    // and Decode multiplies it out all the same.
    EXPECT_DOUBLE_EQ(100 + 33 + 4 * 0.125, lon);
    EXPECT_DOUBLE_EQ(5 * 2.0 / 3 + 9 / 12.0, lat);
    ASSERT_EQ(1, MeshCode::Decode(533946114, &lon, &lat));
    // The last digit 4 is the north-east quadrant, adding 0.00625 degrees east and 15 seconds
    // north to the third-level corner. Decode adds rounded fractions, hence the tolerance.
    EXPECT_NEAR(139.76875, lon, 1e-12);
    EXPECT_NEAR(35 + 40.0 / 60 + 45.0 / 3600, lat, 1e-12);
}

// The writers against the definition in whole seconds, points a quarter of
// a second inside their cells.
TEST(MeshCode, AgreesWithDefinition)
{
    for (int i = 0; i < 400; ++i) {
        // The strides share no factor with the ranges, so the 400 latitudes all differ, and so do
        // the longitudes. They cover 25 to 45 degrees north and 122 to 146 east, where the codes
        // have their full number of digits.
        const int64_t latSec = 25 * 3600 + (i * 7919LL) % (20 * 3600);
        const int64_t lonSec = 122 * 3600 + (i * 104729LL) % (24 * 3600) - 100 * 3600;
        const double lat = (latSec + 0.25) / 3600.0;
        const double lon = 100 + (lonSec + 0.25) / 3600.0;
        const int64_t p = latSec / 2400, q = latSec % 2400 / 300, r = latSec % 300 / 30;
        const int64_t u = lonSec / 3600, v = lonSec % 3600 / 450, w = lonSec % 450 / 45;
        // Integer seconds suffice despite the added quarter: a remainder of 22 stands for 22.25,
        // still west of the dividing line at 22.5, and 23 is east of it.
        const int64_t quad = 1 + (lonSec % 45 >= 22.5 ? 1 : 0) + (latSec % 30 >= 15 ? 2 : 0);
        const int64_t second = p * 10000 + u * 100 + q * 10 + v;
        const int64_t third = second * 100 + r * 10 + w;
        SCOPED_TRACE(testing::Message() << lon << "," << lat);
        EXPECT_EQ(second, MeshCode::FromLonLat2(lon, lat));
        EXPECT_EQ(third, MeshCode::FromLonLat3(lon, lat));
        EXPECT_EQ(third * 10 + quad, MeshCode::FromLonLatHalf(lon, lat));
        // The first-level code has no writer, so it is built here and checked through GetBounds
        // only.
        for (int64_t code : {p * 100 + u, second, third, third * 10 + quad}) {
            FRect b;
            ASSERT_EQ(1, MeshCode::GetBounds(static_cast<int32_t>(code), &b)) << code;
            // Strict comparisons hold because the quarter second keeps the points off the cell
            // edges.
            EXPECT_TRUE(lon > b.x0 && lon < b.x1 && lat > b.y0 && lat < b.y1) << code;
        }
    }
}

}  // namespace
