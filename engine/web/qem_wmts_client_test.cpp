/*
 * Checks the WMTS client's tile geometry and its XML definition; no tile is requested. The helpers
 * fill a client's layer and tile set directly, SetupFrame derives frame, extent and Mercator mode
 * from them, and points and tiles are then compared with closed formulas or hand-worked spans. The
 * definition tests write a client to bytes, read these into a fresh client and compare the fields,
 * then compare a second writing byte for byte. The last tests swap the password key through the
 * settings and carry clients through saved projects. SetupFrame has to come before the geometry is
 * compared, since the extent comes from it.
 */
#include "engine/web/qem_wmts_client.h"

#include <cmath>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/testing/xml_definition.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_profile.h"

namespace {

// x and y of the square run from -g to g, so the world is 2g wide, about 40075016.69 metres. Rows
// count downwards, which is why row 0 starts at +g.
constexpr double g = QemWMTSclient::kHalfWorld;
// GoogleMapsCompatible's level 0 (OGC 07-057r7, annex E).
constexpr double kGoogleZ0 = 559082264.0287178;

// The slippy-map tile of a point, by the usual closed formulas (not through
// any projection code of ours).
void SlippyTile(double lon, double lat, int z, double& col, double& row)
{
    // Level z cuts the world into 2^z columns and rows. Longitude 139.7671 at level 5 gives
    // 319.7671 / 360 * 32 = 28.42: column 28, with the fraction as the place inside that tile.
    const double n = std::ldexp(1.0, z);
    const double phi = lat * M_PI / 180;
    col = (lon + 180) / 360 * n;
    row = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * n;
}

// The tile size stays at the struct's default of 256 by 256 pixels. With the WMTS standard pixel
// of 0.28 mm, kGoogleZ0 means 156543.03 metres a pixel, so one tile of level 0 is 2g wide.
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
    // imageFormats stays empty, so a client defined here serves the geometry and the XML only:
    // PrepareTile turns down a layer without formats.
    WMTSLayer layer;
    layer.id = QStringLiteral("std");
    layer.Rect = layerRect;
    layer.RectWgs84 = wgs84;
    // Both lists are replaced whole, so a test has to call Define before it edits or appends
    // layers and matrices. CurLayer and CurTileSet are left as they were.
    client.layers = {layer};
    WMTSTileSet set;
    set.sid = QStringLiteral("set");
    set.crs = crs;
    set.matrices = std::move(matrices);
    client.tileSets = {set};
}

// Each level doubles the columns and rows and halves the scale denominator, so every level spans
// the same square. All matrices share one sid; the tests tell levels apart by index.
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
    // With no rectangle given, the CRS code alone leads to the whole square. The extent is in
    // degrees, while the layer's and the set's rectangles checked below are in metres.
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
    // Level 3 has tiles of 2g / 8 = 5009377.09 metres. Column 1 starts one tile right of -g, at
    // -15028131.26, and row 2 has its top two tiles below g, at 10018754.17. Flag 0 leaves the
    // result in metres.
    ASSERT_EQ(client.TileToRect(1, 2, 3, tile, 0), 1);
    EXPECT_NEAR(tile.x0, -g + 2 * g / 8, 1e-6);
    EXPECT_NEAR(tile.y1, g - 2 * 2 * g / 8, 1e-6);

    // Points agree with the slippy-map formulas; latitudes clamp at 85.05.
    struct Case {
        // The point at longitude 180 lies on the right edge and gives column 4 in a level whose
        // columns are 0 to 3. PointToTile reports the position as it is, so a caller that needs an
        // existing tile has to limit it.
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
    // Without the clamp, latitude 89 would give a row of about -1.02 at level 2; with it the point
    // lands on the top edge, row 0.
    ASSERT_EQ(client.PointToTile(10, 89, 2, col, row), 1);
    EXPECT_NEAR(row, 0, 1e-9);

    // A 360-degree view 256 pixels wide takes level 0, 1024 pixels level 2.
    EXPECT_EQ(client.SelectTileMatrix(360, 256), 0);
    // 360 / 1024 is 0.3516 degrees a pixel, exactly that of level 2 with its 4 * 256 pixels round
    // the world. The next check asks for far more detail than the set has and gets its last
    // matrix.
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
    // The scale gives tiles g / 2 wide, so column 1 runs from -g / 2 to 0. Dividing the extent by
    // the three columns would give 2g / 3 and put its left edge at -g / 3.
    ASSERT_EQ(client.TileToRect(1, 1, 0, tile, 0), 1);
    EXPECT_NEAR(tile.x0, -g + g / 2, 1e-6);
    EXPECT_NEAR(tile.x1, -g + g, 1e-6);
    EXPECT_NEAR(tile.y0, g - g, 1e-6);
    EXPECT_NEAR(tile.y1, g - g / 2, 1e-6);

    // GoogleCRS84Quad level 0 in degrees: one 256-pixel tile of 360 degrees.
    QemWMTSclient quad;
    // The layer's box is only 30 degrees wide, while the single tile spans 360. The tile therefore
    // reaches far outside the extent, which shows that its width comes from the scale and not from
    // the box.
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
    // A scale denominator of 1 is also the struct's default, and here it counts as no scale at
    // all. The spans then come from the whole globe over the matrix size: 360 / 4 and 180 / 2 both
    // give 90 degrees for "a".
    Define(degrees, QStringLiteral("EPSG:6668"),
           {Matrix("a", 4, 2, -180, 90, 1), Matrix("b", 8, 4, -180, 90, 1), Matrix("c", 4, 2, -180, 90, 1)},
           {}, FRect(122, 24, 146, 46));
    ASSERT_EQ(degrees.SetupFrame(), 1);
    FRect tile;
    // Column 1 starts at -180 + 90 = -90. Row 0 hangs down from the top at 90, so its lower edge
    // y0 is 90 - 90 = 0.
    ASSERT_EQ(degrees.TileToRect(1, 0, 0, tile, 0), 1);
    EXPECT_DOUBLE_EQ(tile.x0, -90);
    EXPECT_DOUBLE_EQ(tile.y0, 0);
    double col = 0, row = 0;
    // Matrix "b" has tiles of 45 degrees: column 319.5 / 45 = 7.1 and row 54.5 / 45, about 1.21.
    ASSERT_EQ(degrees.PointToTile(139.5, 35.5, 1, col, row), 1);
    EXPECT_DOUBLE_EQ(col, (139.5 + 180) / 45);
    EXPECT_DOUBLE_EQ(row, (90 - 35.5) / 45);
    // Matrices a and c are equally near: the earlier one wins.
    EXPECT_EQ(degrees.SelectTileMatrix(90, 256), 0);

    // A plane rectangular frame: extent / columns from the extent's
    // top-left corner.
    QemWMTSclient plane;
    // The matrix gives 0, 0 as its corner, but the fallback starts at the extent's own top-left,
    // -40000 and 0. Tiles are 40000 / 4 by 50000 / 5, so 10000 each way.
    Define(plane, QStringLiteral("EPSG:6677"), {Matrix("p", 4, 5, 0, 0, 1)}, FRect(-40000, -50000, 0, 0));
    ASSERT_EQ(plane.SetupFrame(), 1);
    EXPECT_TRUE(plane.GetCoordInfo().IsPlaneRect());
    // Flag 1 asks for degrees only in Mercator mode, so a plane rectangular frame still answers in
    // its own units.
    ASSERT_EQ(plane.TileToRect(1, 2, 0, tile, 1), 1);
    EXPECT_DOUBLE_EQ(tile.x0, -30000);
    EXPECT_DOUBLE_EQ(tile.y1, -20000);
    ASSERT_EQ(plane.PointToTile(-25000, -25000, 0, col, row), 1);
    EXPECT_DOUBLE_EQ(col, 1.5);
    EXPECT_DOUBLE_EQ(row, 2.5);
    // The first rectangle lies wholly right of and above the extent, which ends at 0. The second
    // overlaps the corner by 100 units, and a partial overlap is enough to count as inside.
    EXPECT_EQ(plane.IsOutside(FRect(1, 1, 10, 10)), 1);
    EXPECT_EQ(plane.IsOutside(FRect(-100, -100, 10, 10)), 0);
}

TEST(QemWMTSclient, CurrentEntriesClampAndEmptyDefinitionsAnswerNothing)
{
    QemWMTSclient client;
    // These calls run on a client nobody has filled, so each has to check its list before it
    // indexes. The answers differ by method: null, 0 or -1.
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
    // An index past the end falls back to the last entry and a negative one to the first, so a
    // definition with a stale index still has a current layer.
    client.CurLayer = 7;
    EXPECT_EQ(client.GetCurLayer()->id, QStringLiteral("2"));
    client.CurLayer = -1;
    EXPECT_EQ(client.GetCurLayer()->id, QStringLiteral("0"));

    // A tile set without matrices, and matrix indexes out of range.
    client.tileSets.resize(1);
    EXPECT_EQ(client.SelectTileMatrix(1, 100), -1);
    // Two levels make 0 and 1 the valid indexes; 2 is the first one past the end.
    client.tileSets[0].matrices = GoogleMaps(2);
    EXPECT_EQ(client.TileToRect(0, 0, 2, tile, 0), 0);
    EXPECT_EQ(client.TileToRect(0, 0, -1, tile, 0), 0);
    // No rectangle, no Web Mercator code, no WGS 84 box: no area.
    EXPECT_EQ(client.SetupFrame(), 0);
}

using web_testing::Read;
using web_testing::Written;

TEST(QemWMTSclient, TheDefinitionDocumentReadsBackAsWritten)
{
    QemWMTSclient a;
    a.Title = QStringLiteral("地理院タイル <標準> & 淡色");
    a.BaseUrl = QStringLiteral("https://tiles.example/wmts?");
    a.GetTileUrl = QStringLiteral("https://tiles.example/wmts/{TileMatrix}/{TileCol}/{TileRow}.png");
    a.display = 0;
    a.alpha = 1;
    a.alphalevel = 128;
    a.transparent = 1;
    a.tpcolor = 0x00C08040;
    a.useGdiP = 1;
    a.ctrl = 1;
    a.MinDenomi = 5000;
    a.MaxDenomi = 2.5e6f;
    a.User = QStringLiteral("sailor");
    // Characters reserved in URLs and some outside Latin-1 are mixed in, so the scrambling has to
    // carry more than plain ASCII back unchanged.
    a.Pass = QStringLiteral("p@ss/word?#日本");
    // Index 1 names a layer that is appended further down. It has to exist before SetupFrame runs,
    // or the clamp would pick layer 0.
    a.CurLayer = 1;
    a.CurTileSet = 0;
    a.CurImgType = QStringLiteral("image/jpeg");
    Define(a, QStringLiteral("urn:ogc:def:crs:EPSG::3857"), GoogleMaps(3), {}, FRect(122, 20, 154, 46));
    a.layers[0].imageFormats = {QStringLiteral("image/png"), QStringLiteral("image/jpeg")};
    a.layers[0].tileSetIds = {QStringLiteral("set")};
    a.layers[0].style = QStringLiteral("default");
    a.layers[0].title = QStringLiteral("標準地図");
    a.layers[0].templ = QStringLiteral("https://t/{Style}/{TileMatrix}.png");
    a.layers.push_back(a.layers[0]);
    a.layers[1].id = QStringLiteral("pale");
    a.tileSets[0].scaleSet = QStringLiteral("urn:ogc:def:wkss:OGC:1.0:GoogleMapsCompatible");
    // This corner has one decimal fewer than kHalfWorld. It is compared for equality after
    // reading, so a writer that rounded it, or a reader that snapped it to the square, would be
    // noticed.
    a.tileSets[0].matrices[2].topLeftCorner = _FPOINT(-20037508.3427892, 20037508.3427892, 0);
    // Set up as a read would (which fills the Mercator square's rectangles).
    ASSERT_EQ(a.SetupFrame(), 1);
    const QByteArray bytes = Written(a);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << bytes.left(60).constData();
    // The password never appears as text: only its letters "A".."P".
    EXPECT_FALSE(bytes.contains("p@ss"));

    // An independent parser reads it as well-formed.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("wmts.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk before the separate xmllint process opens the file by
    // name.
    file.close();
    EXPECT_EQ(
        KivTesting::ExecuteJudge(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file.fileName()}), 0);

    QemWMTSclient b;
    ASSERT_EQ(Read(b, bytes), 1);
    EXPECT_EQ(b.Title, a.Title);
    EXPECT_EQ(b.BaseUrl, a.BaseUrl);
    EXPECT_EQ(b.GetTileUrl, a.GetTileUrl);
    EXPECT_EQ(b.Version, QStringLiteral("1.0.0"));
    EXPECT_EQ(b.display, 0);
    EXPECT_EQ(b.alpha, 1);
    EXPECT_EQ(b.alphalevel, 128);
    EXPECT_EQ(b.transparent, 1);
    EXPECT_EQ(b.tpcolor, a.tpcolor);
    EXPECT_EQ(b.useGdiP, 1);
    EXPECT_EQ(b.ctrl, 1);
    EXPECT_FLOAT_EQ(b.MinDenomi, 5000);
    EXPECT_FLOAT_EQ(b.MaxDenomi, 2.5e6f);
    EXPECT_EQ(b.User, a.User);
    EXPECT_EQ(b.Pass, a.Pass);
    EXPECT_EQ(b.CurLayer, 1);
    EXPECT_EQ(b.CurImgType, a.CurImgType);
    ASSERT_EQ(b.layers.size(), 2u);
    EXPECT_EQ(b.layers[1].id, QStringLiteral("pale"));
    EXPECT_EQ(b.layers[0].imageFormats, a.layers[0].imageFormats);
    EXPECT_EQ(b.layers[0].tileSetIds, a.layers[0].tileSetIds);
    EXPECT_EQ(b.layers[0].style, a.layers[0].style);
    EXPECT_EQ(b.layers[0].title, a.layers[0].title);
    EXPECT_EQ(b.layers[0].templ, a.layers[0].templ);
    EXPECT_DOUBLE_EQ(b.layers[0].RectWgs84.x1, 154);
    ASSERT_EQ(b.tileSets.size(), 1u);
    const WMTSTileSet& set = b.tileSets[0];
    EXPECT_EQ(set.crs, a.tileSets[0].crs);
    EXPECT_EQ(set.scaleSet, a.tileSets[0].scaleSet);
    ASSERT_EQ(set.matrices.size(), 3u);
    EXPECT_EQ(set.matrices[2].nx, 4);
    EXPECT_EQ(set.matrices[2].wy, 256);
    EXPECT_DOUBLE_EQ(set.matrices[2].topLeftCorner.x, -20037508.3427892);
    EXPECT_NEAR(set.matrices[1].ScaleDenominator, kGoogleZ0 / 2, 1e-6);
    // Read, then set up: the current layer's frame.
    EXPECT_EQ(b.mercator, 1);
    // Written again, the same document.
    EXPECT_EQ(Written(b), bytes);
}

TEST(QemWMTSclient, ReadingKeepsWhatADefinitionLeavesOutAndSkipsWhatItDoesNotKnow)
{
    QemWMTSclient client;
    // Pass and alpha start with values that are not their defaults, so the checks can tell a field
    // left alone from one that was reset.
    client.Pass = QStringLiteral("kept");
    client.alpha = 3;
    // The document mixes an empty element, unknown elements with known names nested in them, tags
    // in capitals and a matrix without content. Each has its own check below.
    const QByteArray doc =
        "<?xml version=\"1.0\"?><QemWMTSclient><version>2.0</version><Pass></Pass>"
        "<Options alphalevel=\"300\">1</Options><Unknown><Layer><id>no</id></Layer></Unknown>"
        "<LAYER><ID>one</ID><Limit><id>no</id></Limit></LAYER>"
        "<TileSet><sid>s</sid><crs>EPSG:3857</crs><Tile><sid>0</sid><nx>1</nx></Tile><Tile/></TileSet>"
        "<ScaleDispControl MaxDenomi=\"9\"/></QemWMTSclient>";
    ASSERT_EQ(Read(client, doc), 1);
    EXPECT_EQ(client.Version, QStringLiteral("2.0"));
    EXPECT_EQ(client.Pass, QStringLiteral("kept"));  // an empty element leaves it
    EXPECT_EQ(client.display, 1);
    EXPECT_EQ(client.alphalevel, 44);  // 300, low 8 bits
    EXPECT_EQ(client.alpha, 3);
    // One layer only: the Layer inside Unknown is skipped with its parent. The id inside Limit
    // likewise does not replace "one", so children count only directly under the element they
    // belong to.
    ASSERT_EQ(client.layers.size(), 1u);
    EXPECT_EQ(client.layers[0].id, QStringLiteral("one"));
    ASSERT_EQ(client.tileSets.size(), 1u);
    // The empty Tile element still adds a matrix, filled with the struct's defaults.
    ASSERT_EQ(client.tileSets[0].matrices.size(), 2u);
    EXPECT_EQ(client.tileSets[0].matrices[1].wx, 256);  // defaults
    EXPECT_DOUBLE_EQ(client.tileSets[0].matrices[1].ScaleDenominator, 1.0);
    EXPECT_EQ(client.ctrl, 0);
    EXPECT_FLOAT_EQ(client.MaxDenomi, 9);

    // A document that does not parse: 0, and the lists stay empty.
    EXPECT_EQ(Read(client, "<QemWMTSclient><Layer></QemWMTSclient"), 0);
    // The read before this one left a layer and a tile set, so a failing read also drops what was
    // loaded earlier.
    EXPECT_TRUE(client.layers.empty());
    EXPECT_TRUE(client.tileSets.empty());
}

TEST(QemWMTSclient, APasswordReadWithAnotherKeyIsAnotherPassword)
{
    QemWMTSclient a;
    a.Pass = QStringLiteral("secret");
    Define(a, QStringLiteral("EPSG:3857"), GoogleMaps(1));
    const QByteArray bytes = Written(a);
    QemWMTSclient same;
    ASSERT_EQ(Read(same, bytes), 1);
    EXPECT_EQ(same.Pass, QStringLiteral("secret"));

    // The key is a setting now; the default is the one the files carry.
    QTemporaryDir settings;
    ZuProfile::SetFileName(settings.filePath(QStringLiteral("kiv2.ini")));
    ZuProfile::WriteString(QStringLiteral("WMTS"), QStringLiteral("PassKey"),
                           QStringLiteral("OtherKeyText1"));
    QemWMTSclient other;
    const int read = Read(other, bytes);
    // The settings file is switched back before the first assertion. A failing ASSERT leaves the
    // test at once, and the tests after it would otherwise run with the temporary key.
    ZuProfile::SetFileName();
    ASSERT_EQ(read, 1);
    // The read itself still returns 1: a wrong key shows only as a different password, not as an
    // error.
    EXPECT_NE(other.Pass, QStringLiteral("secret"));
}

// A project keeps its WMTS layers in its file: read, written, read again.
TEST(QemWMTSclient, AProjectFileCarriesItsWmtsLayers)
{
    QTemporaryDir dir;
    QemMgr project(1);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Coast"));
    ASSERT_NE(project.AddLayer(layer), 0);
    auto* client = new QemWMTSclient;
    client->Title = QStringLiteral("地理院タイル");
    client->Pass = QStringLiteral("pw");
    Define(*client, QStringLiteral("EPSG:3857"), GoogleMaps(4));
    // SetupFrame fills the layer's and the set's rectangles, as loading does. Without it the
    // document compared at the end would differ from the one written from the loaded client.
    ASSERT_EQ(client->SetupFrame(), 1);  // as a read leaves it
    project.AddWMTSclient(client);
    auto* second = new QemWMTSclient;
    // The second client has no layers or tile sets, so an empty definition has to survive the file
    // as well and keep its place after the first.
    second->Title = QStringLiteral("second");
    project.AddWMTSclient(second);
    const QString path = dir.filePath(QStringLiteral("chart.qem"));
    ASSERT_EQ(project.Save(path, nullptr, 0, nullptr, nullptr), 1);

    QemMgr read(1);
    int code = 0;
    ASSERT_EQ(read.Load(path, &code, nullptr), 1) << code;
    const std::vector<QemWMTSclient*> clients = read.GetWMTSclients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0]->Title, client->Title);
    EXPECT_EQ(clients[0]->Pass, QStringLiteral("pw"));
    ASSERT_EQ(clients[0]->tileSets.size(), 1u);
    EXPECT_EQ(clients[0]->tileSets[0].matrices.size(), 4u);
    EXPECT_EQ(clients[0]->mercator, 1);  // set up on reading
    EXPECT_EQ(clients[1]->Title, QStringLiteral("second"));
    // Comparing the written documents checks the whole definition at once, including fields this
    // test never names.
    EXPECT_EQ(Written(*clients[0]), Written(*client));

    // Saved again, both are kept.
    const QString again = dir.filePath(QStringLiteral("again.qem"));
    // This saves the loaded project, not the first one, so it shows that a project read from a
    // file holds enough to write its clients again.
    ASSERT_EQ(read.Save(again, nullptr, 0, nullptr, nullptr), 1);
    QemMgr third(1);
    ASSERT_EQ(third.Load(again, &code, nullptr), 1) << code;
    ASSERT_EQ(third.GetWMTSclients().size(), 2u);
    EXPECT_EQ(Written(*third.GetWMTSclients()[1]), Written(*second));
}
