#include "app/shell/declination_grid.h"

#include <gtest/gtest.h>

#include "app/shell/kiv2_doc.h"

namespace {

// The fixture's telling rows: a 3 x 3 corner of the grid with holes around.
const QByteArray kFixture =
    "# heading\n"
    "# Latitude 34 to 36\n"
    "35 134 -7.0\n"
    "35\t135\t-7.2301\n"
    "35 136 -7.5\n"
    "36 134 -8.0\n"
    "36 135 -8.2\n"
    "36 136 -8.4\r\n"
    "0 135 99\n"
    "35 0 99\n"
    "only two\n";

TEST(DeclinationGridTest, ReadsRecordsAndSkipsHeadingsAndZeroCoordinates)
{
    DeclinationGrid grid;
    EXPECT_EQ(grid.LoadText(kFixture), 6);
    EXPECT_DOUBLE_EQ(grid.Points()[1].x, 135);
    EXPECT_DOUBLE_EQ(grid.Points()[1].y, 35);
    EXPECT_DOUBLE_EQ(grid.Points()[1].z, -7.2301);
}

TEST(DeclinationGridTest, LooksUpBilinearlyInsideAndKnowsNothingOutside)
{
    DeclinationGrid grid;
    grid.LoadText(kFixture);
    struct Case {
        double x, y;
        bool known;
        double expected;
    } cases[] = {
        {135, 35, true, -7.2301},                              // a grid point is its own value
        {136, 36, true, -8.4},                                 // the last corner
        {135.5, 35, true, (-7.2301 - 7.5) / 2},                // along a grid line
        {134.5, 35.5, true, (-7.0 - 7.2301 - 8.0 - 8.2) / 4},  // a cell's centre
        {135, 35.5, true, (-7.2301 - 8.2) / 2},                // not the neighbour 1 degree away
        {133.9, 35, false, 0},                                 // outside: unknown, not a plausible 0
        {135, 40, false, 0},
    };
    for (const Case& c : cases) {
        double out = 1;
        EXPECT_EQ(grid.Lookup(c.x, c.y, out), c.known) << c.x << " " << c.y;
        EXPECT_NEAR(out, c.expected, 1e-12) << c.x << " " << c.y;
    }
}

TEST(DeclinationGridTest, BuiltInGridCoversJapanFromTheCurrentModel)
{
    DeclinationGrid grid;
    ASSERT_EQ(grid.Load(), 961);
    // WMM-2025 at epoch 2025.0, from the generating script's model.
    EXPECT_NEAR(grid.Lookup(135, 35), -8.2253, 1e-9);
    EXPECT_NEAR(grid.Lookup(140, 35), -7.5975, 1e-9);
    EXPECT_NEAR(grid.Lookup(150, 50), -9.6415, 1e-9);
    EXPECT_NEAR(grid.Lookup(120, 20), -3.6863, 1e-9);
    // The document answers through it once it opened.
    CKiv2Doc doc;
    EXPECT_EQ(doc.GetMagneticDeclination(_FPOINT(135, 35)), 0);
    ASSERT_TRUE(doc.OnOpenDocument(CKiv2Doc::AttachName()));
    EXPECT_NEAR(doc.GetMagneticDeclination(_FPOINT(135, 35)), -8.2253, 1e-9);
}

}  // namespace
