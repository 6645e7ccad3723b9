#include "engine/web/qem_wmts_client.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr double g = QemWMTSclient::kHalfWorld;
// GoogleMapsCompatible's level 0 (OGC 07-057r7, annex E).
constexpr double kGoogleZ0 = 559082264.0287178;

// The slippy-map tile of a point, by the usual closed formulas (not through
// any projection code of ours).
void SlippyTile(double lon, double lat, int z, double& col, double& row)
{
    const double n = std::ldexp(1.0, z);
    const double phi = lat * M_PI / 180;
    col = (lon + 180) / 360 * n;
    row = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * n;
}

WMTSTileMatrix Matrix(const char* sid, int nx, int ny, double left, double top, double scale)
{
    WMTSTileMatrix m;
    m.sid = QString::fromLatin1(sid);
    m.nx = nx;
    m.ny = ny;
    m.topLeftCorner = _FPOINT(left, top, 0);
    m.ScaleDenominator = scale;
    return m;
}

// A client of one layer and one tile set of the CRS.
void Define(QemWMTSclient& client, const QString& crs, std::vector<WMTSTileMatrix> matrices,
            FRect layerRect = {}, FRect wgs84 = {})
{
    WMTSLayer layer;
    layer.id = QStringLiteral("std");
    layer.Rect = layerRect;
    layer.RectWgs84 = wgs84;
    client.layers = {layer};
    WMTSTileSet set;
    set.sid = QStringLiteral("set");
    set.crs = crs;
    set.matrices = std::move(matrices);
    client.tileSets = {set};
}

std::vector<WMTSTileMatrix> GoogleMaps(int levels)
{
    std::vector<WMTSTileMatrix> m;
    for (int z = 0; z < levels; ++z)
        m.push_back(Matrix("z", 1 << z, 1 << z, -g, g, kGoogleZ0 / std::ldexp(1.0, z)));
    return m;
}

}  // namespace

TEST(QemWMTSclient, WebMercatorWithoutRectanglesCoversTheWholeSquare)
{
    QemWMTSclient client;
    Define(client, QStringLiteral("urn:ogc:def:crs:EPSG::3857"), GoogleMaps(6));
    ASSERT_EQ(client.SetupFrame(), 1);
    EXPECT_EQ(client.mercator, 1);
    EXPECT_DOUBLE_EQ(client.extent.x0, -180);
    EXPECT_DOUBLE_EQ(client.extent.y0, -QemWMTSclient::kMaxLatitude);
    EXPECT_DOUBLE_EQ(client.extent.x1, 180);
    EXPECT_DOUBLE_EQ(client.extent.y1, QemWMTSclient::kMaxLatitude);
    // The layer's and the set's rectangles become the square.
    EXPECT_DOUBLE_EQ(client.layers[0].Rect.x1, g);
    EXPECT_DOUBLE_EQ(client.tileSets[0].Rect.y0, -g);

    // Level 0's one tile is the whole world, in degrees on request.
    FRect tile;
    ASSERT_EQ(client.TileToRect(0, 0, 0, tile, 1), 1);
    EXPECT_NEAR(tile.x0, -180, 1e-9);
    EXPECT_NEAR(tile.x1, 180, 1e-9);
    EXPECT_NEAR(tile.y0, -QemWMTSclient::kMaxLatitude, 1e-9);
    EXPECT_NEAR(tile.y1, QemWMTSclient::kMaxLatitude, 1e-9);
    ASSERT_EQ(client.TileToRect(1, 2, 3, tile, 0), 1);
    EXPECT_NEAR(tile.x0, -g + 2 * g / 8, 1e-6);
    EXPECT_NEAR(tile.y1, g - 2 * 2 * g / 8, 1e-6);

    // Points agree with the slippy-map formulas; latitudes clamp at 85.05.
    struct Case {
        double lon, lat;
        int z;
    } cases[] = {{139.7671, 35.6812, 5}, {-0.1276, 51.5072, 3}, {180, 0, 2}, {-73.9857, -40.7484, 4}};
    for (const Case& c : cases) {
        double col = 0, row = 0, wantCol = 0, wantRow = 0;
        ASSERT_EQ(client.PointToTile(c.lon, c.lat, c.z, col, row), 1);
        SlippyTile(c.lon, c.lat, c.z, wantCol, wantRow);
        EXPECT_NEAR(col, wantCol, 1e-9) << c.lon << " " << c.lat;
        EXPECT_NEAR(row, wantRow, 1e-9) << c.lon << " " << c.lat;
    }
    double col = 0, row = 0;
    ASSERT_EQ(client.PointToTile(10, 89, 2, col, row), 1);
    EXPECT_NEAR(row, 0, 1e-9);

    // A 360-degree view 256 pixels wide takes level 0, 1024 pixels level 2.
    EXPECT_EQ(client.SelectTileMatrix(360, 256), 0);
    EXPECT_EQ(client.SelectTileMatrix(360, 1024), 2);
    EXPECT_EQ(client.SelectTileMatrix(1, 1 << 30), 5);
}

// A matrix that does not span the layer (here three of level 2's four
// columns): its tiles are placed by its scale, not by extent / columns.
TEST(QemWMTSclient, TilesOfAMatrixThatDoesNotSpanTheLayerFollowItsScale)
{
    QemWMTSclient client;
    Define(client, QStringLiteral("EPSG:3857"), {Matrix("2", 3, 2, -g, g, kGoogleZ0 / 4)});
    ASSERT_EQ(client.SetupFrame(), 1);
    FRect tile;
    ASSERT_EQ(client.TileToRect(1, 1, 0, tile, 0), 1);
    EXPECT_NEAR(tile.x0, -g + g / 2, 1e-6);
    EXPECT_NEAR(tile.x1, -g + g, 1e-6);
    EXPECT_NEAR(tile.y0, g - g, 1e-6);
    EXPECT_NEAR(tile.y1, g - g / 2, 1e-6);

    // GoogleCRS84Quad level 0 in degrees: one 256-pixel tile of 360 degrees.
    QemWMTSclient quad;
    Define(quad, QStringLiteral("EPSG:4326"), {Matrix("0", 1, 1, -180, 180, kGoogleZ0)}, {},
           FRect(120, 20, 150, 46));
    ASSERT_EQ(quad.SetupFrame(), 1);
    EXPECT_EQ(quad.mercator, 0);
    ASSERT_EQ(quad.TileToRect(0, 0, 0, tile, 0), 1);
    EXPECT_NEAR(tile.x1 - tile.x0, 360, 1e-9);
    EXPECT_NEAR(tile.y1, 180, 1e-9);
}

TEST(QemWMTSclient, DefinitionsWithoutScalesTakeTheFallbackSpans)
{
    // A degree frame whose matrices start at -180: 360 and 180 degrees.
    QemWMTSclient degrees;
    Define(degrees, QStringLiteral("EPSG:6668"),
           {Matrix("a", 4, 2, -180, 90, 1), Matrix("b", 8, 4, -180, 90, 1), Matrix("c", 4, 2, -180, 90, 1)},
           {}, FRect(122, 24, 146, 46));
    ASSERT_EQ(degrees.SetupFrame(), 1);
    FRect tile;
    ASSERT_EQ(degrees.TileToRect(1, 0, 0, tile, 0), 1);
    EXPECT_DOUBLE_EQ(tile.x0, -90);
    EXPECT_DOUBLE_EQ(tile.y0, 0);
    double col = 0, row = 0;
    ASSERT_EQ(degrees.PointToTile(139.5, 35.5, 1, col, row), 1);
    EXPECT_DOUBLE_EQ(col, (139.5 + 180) / 45);
    EXPECT_DOUBLE_EQ(row, (90 - 35.5) / 45);
    // Matrices a and c are equally near: the earlier one wins.
    EXPECT_EQ(degrees.SelectTileMatrix(90, 256), 0);

    // A plane rectangular frame: extent / columns from the extent's
    // top-left corner.
    QemWMTSclient plane;
    Define(plane, QStringLiteral("EPSG:6677"), {Matrix("p", 4, 5, 0, 0, 1)}, FRect(-40000, -50000, 0, 0));
    ASSERT_EQ(plane.SetupFrame(), 1);
    EXPECT_TRUE(plane.GetCoordInfo().IsPlaneRect());
    ASSERT_EQ(plane.TileToRect(1, 2, 0, tile, 1), 1);
    EXPECT_DOUBLE_EQ(tile.x0, -30000);
    EXPECT_DOUBLE_EQ(tile.y1, -20000);
    ASSERT_EQ(plane.PointToTile(-25000, -25000, 0, col, row), 1);
    EXPECT_DOUBLE_EQ(col, 1.5);
    EXPECT_DOUBLE_EQ(row, 2.5);
    EXPECT_EQ(plane.IsOutside(FRect(1, 1, 10, 10)), 1);
    EXPECT_EQ(plane.IsOutside(FRect(-100, -100, 10, 10)), 0);
}

TEST(QemWMTSclient, CurrentEntriesClampAndEmptyDefinitionsAnswerNothing)
{
    QemWMTSclient client;
    EXPECT_EQ(client.GetCurLayer(), nullptr);
    EXPECT_EQ(client.GetCurTileSet(), nullptr);
    EXPECT_EQ(client.SetupFrame(), 0);
    EXPECT_EQ(client.IsOutside(FRect(0, 0, 1, 1)), -1);
    EXPECT_EQ(client.SelectTileMatrix(1, 100), -1);
    FRect tile;
    double col = 0, row = 0;
    EXPECT_EQ(client.TileToRect(0, 0, 0, tile, 0), 0);
    EXPECT_EQ(client.PointToTile(0, 0, 0, col, row), 0);

    client.layers.resize(3);
    for (int i = 0; i < 3; ++i) client.layers[size_t(i)].id = QString::number(i);
    client.CurLayer = 7;
    EXPECT_EQ(client.GetCurLayer()->id, QStringLiteral("2"));
    client.CurLayer = -1;
    EXPECT_EQ(client.GetCurLayer()->id, QStringLiteral("0"));

    // A tile set without matrices, and matrix indexes out of range.
    client.tileSets.resize(1);
    EXPECT_EQ(client.SelectTileMatrix(1, 100), -1);
    client.tileSets[0].matrices = GoogleMaps(2);
    EXPECT_EQ(client.TileToRect(0, 0, 2, tile, 0), 0);
    EXPECT_EQ(client.TileToRect(0, 0, -1, tile, 0), 0);
    // No rectangle, no Web Mercator code, no WGS 84 box: no area.
    EXPECT_EQ(client.SetupFrame(), 0);
}
