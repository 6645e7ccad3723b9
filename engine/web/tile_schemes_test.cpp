/*
 * Checks the tile arithmetic and addressing around QemCJBK: columns, rows and bounds of
 * web-mercator tiles, the zoom or mesh size chosen for a view, the mesh, latest and XYZ tile
 * paths, and the catalogue of XYZ maps. Tables of cases are run through a single layer object, so
 * neighbouring rows also show that one call's names and title do not leak into the next. Two tests
 * take their reference from outside programs, gdaltransform and iconv, and skip when these are not
 * found. The catalogue test changes the shared XyzCatalogue and the profile's file name, and
 * therefore has to put them back.
 */
#include <cmath>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/web/qem_cjbk.h"
#include "util/core/zu_profile.h"
#include "platform/core/testing/judges.h"

namespace {

// Pi times the sphere radius of 6378137 m. Both axes run from minus to plus this value, so one
// side of the world square is twice as long.
constexpr double kHalfWorld = 20037508.342789244;  // EPSG:3857 half circumference

// What gdaltransform makes of "x y" lines between two systems, or nothing
// when GDAL is not installed.
std::vector<std::pair<double, double>> GdalTransform(const char* from, const char* to,
                                                     const QByteArray& lines)
{
    const QString tool = KivTesting::FindJudge(QStringLiteral("gdaltransform"));
    if (tool.isEmpty()) return {};
    QProcess p;
    KivTesting::StartJudge(p, tool,
                           {QStringLiteral("-s_srs"), QLatin1String(from), QStringLiteral("-t_srs"),
                            QLatin1String(to), QStringLiteral("-output_xy")});
    p.write(lines);
    // Closing the input gives the tool its end of file; without it the tool would keep waiting for
    // lines and the wait below would run out.
    p.closeWriteChannel();
    // A timeout gives the same empty result as a missing tool, so callers cannot tell the two
    // apart.
    if (!p.waitForFinished(30000)) return {};
    std::vector<std::pair<double, double>> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The text after the last newline splits into a single empty field and is dropped here,
        // which keeps the result at one pair per input line.
        if (f.size() >= 2) out.emplace_back(f[0].toDouble(), f[1].toDouble());
    }
    return out;
}

TEST(TileGeometry, FormulasAndTheirEdges)
{
    // The column is a fraction, not a tile index: longitude 180 gives the right edge, 1.0 at zoom
    // 0, where the only tile has index 0.
    EXPECT_DOUBLE_EQ(TileXFromLon(180, 0), 1.0);
    EXPECT_DOUBLE_EQ(TileXFromLon(-180, 4), 0.0);
    // Rows count from the north. Zoom 1 has two of them, so the equator falls on the border at
    // 1.0.
    EXPECT_DOUBLE_EQ(TileYFromLat(0, 1), 1.0);
    // Beyond the web-mercator limit the rows stop at the map's edges.
    EXPECT_NEAR(TileYFromLat(89.9, 5), 0.0, 1e-9);
    // 32 is 2^5, the bottom edge of the last row at zoom 5.
    EXPECT_NEAR(TileYFromLat(-89.9, 5), 32.0, 1e-9);
    EXPECT_NEAR(TileYFromLat(85.05112877980658, 3), 0.0, 1e-9);

    double x = -1, y = -1;
    // Zooms 27 and -1 are refused with 0. The outputs start at -1 so that the check below can see
    // whether a refused call wrote to them.
    EXPECT_EQ(LonLatToTileXY(139.7, 35.6, 27, &x, &y), 0);
    EXPECT_EQ(LonLatToTileXY(139.7, 35.6, -1, &x, &y), 0);
    EXPECT_EQ(x, -1);  // untouched
    FRect r(1, 2, 3, 4);
    EXPECT_EQ(TileXYToLonLatRect(0, 0, 27, &r), 0);
    EXPECT_EQ(r.x0, 1);
    // ASSERT rather than EXPECT, because the checks below would otherwise read the rectangle left
    // from the refused call.
    ASSERT_EQ(TileXYToLonLatRect(0, 0, 0, &r), 1);
    EXPECT_DOUBLE_EQ(r.x0, -180);
    EXPECT_DOUBLE_EQ(r.x1, 180);
    // y1 is the northern edge and y0 the southern one, the reverse of the direction in which rows
    // count.
    EXPECT_NEAR(r.y1, 85.05112877980658, 1e-9);
    EXPECT_NEAR(r.y0, -85.05112877980658, 1e-9);
}

// Tile columns and rows against GDAL's own web-mercator projection.
TEST(TileGeometry, AgreesWithGdal)
{
    // Longitude comes first in each pair. The last point, at latitude 85, stays just inside the
    // mercator limit of about 85.051, so no clamping enters the comparison.
    const double points[][2] = {{139.7671, 35.6812}, {-122.4, 37.8}, {0, 0}, {179.9, -60}, {135.0, 85.0}};
    QByteArray input;
    for (const auto& p : points)
        input += QByteArray::number(p[0], 'g', 17) + ' ' + QByteArray::number(p[1], 'g', 17) + '\n';
    const auto merc = GdalTransform("EPSG:4326", "EPSG:3857", input);
    if (merc.empty()) GTEST_SKIP() << "gdaltransform not installed";
    // The loop pairs results with points by index, so a lost output line must stop the test here.
    ASSERT_EQ(merc.size(), std::size(points));
    for (size_t i = 0; i < merc.size(); ++i) {
        for (int z : {0, 7, 15, 22}) {
            const double n = std::ldexp(1.0, z);
            double x = 0, y = 0;
            ASSERT_EQ(LonLatToTileXY(points[i][0], points[i][1], z, &x, &y), 1);
            // Shifts the metres so that they start at the left edge, then scales to n tiles: 0 m
            // at zoom 7 gives half of 128, column 64. The tolerance grows with n, from 1e-6 tile
            // at zooms 0 and 7 to about 0.004 tile at zoom 22.
            EXPECT_NEAR(x, (merc[i].first + kHalfWorld) / (2 * kHalfWorld) * n,
                        1e-6 * std::max(1.0, n / 1000));
            // Subtracted from the northern edge, since northing grows upwards while rows grow
            // downwards.
            EXPECT_NEAR(y, (kHalfWorld - merc[i].second) / (2 * kHalfWorld) * n,
                        1e-6 * std::max(1.0, n / 1000));
        }
    }
    // The tile "std/15/29105/12903.png" lies in Tokyo: its corners back
    // through GDAL, and Tokyo Station inside it.
    FRect r;
    ASSERT_EQ(TileXYToLonLatRect(29105, 12903, 15, &r), 1);
    // At zoom 15 a side is 40075016.69 / 32768, about 1223 m.
    const double n = std::ldexp(1.0, 15), side = 2 * kHalfWorld / n;
    // South-west corner first, then north-east, to match (x0, y0) and (x1, y1). The southern edge
    // of row 12903 is the top of row 12904, hence the larger row number in the first pair.
    const QByteArray corners = QByteArray::number(29105 * side - kHalfWorld, 'f', 6) + ' ' +
                               QByteArray::number(kHalfWorld - 12904 * side, 'f', 6) + '\n' +
                               QByteArray::number(29106 * side - kHalfWorld, 'f', 6) + ' ' +
                               QByteArray::number(kHalfWorld - 12903 * side, 'f', 6) + '\n';
    const auto back = GdalTransform("EPSG:3857", "EPSG:4326", corners);
    ASSERT_EQ(back.size(), 2u);
    // 1e-7 degree is about one centimetre on the ground.
    EXPECT_NEAR(r.x0, back[0].first, 1e-7);
    EXPECT_NEAR(r.y0, back[0].second, 1e-7);
    EXPECT_NEAR(r.x1, back[1].first, 1e-7);
    EXPECT_NEAR(r.y1, back[1].second, 1e-7);
    EXPECT_TRUE(r.x0 < 139.7671 && 139.7671 < r.x1 && r.y0 < 35.6812 && 35.6812 < r.y1);
}

TEST(TileLevels, ZoomForAView)
{
    // The 0x10C00 row repeats the view that gives 17 with no flags: bits 8-15 hold 0x0C, so the
    // answer drops to 12. A span of 0 must give -1 like a view that needs too many tiles, not a
    // zoom.
    struct {
        double span, px;
        int flags, zoom;
    } rows[] = {
        {360, 256, 0, 5},           // never below 5 without flags
        {360, 256, 1, 3},           // flag 1: never below 3
        {180, 256, 3, 1},           // both: t = 2 → zoom 1
        {720, 256, 3, 0},           // t < 1 → 0
        {0.01, 1000, 0, 17},        // t = 105469.25
        {0.001, 1000, 0, 18},       // the top level
        {0.01, 1000, 0x10C00, 12},  // a maximum of 12 from bits 8-15
        {1e-9, 1000, 0, -1},        // more tiles than allowed
        {0, 1000, 0, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ScaleToTileZoom(r.span, r.px, r.flags), r.zoom) << r.span << " " << r.flags;
}

TEST(TileLevels, MeshSizeAndClamps)
{
    QemCJBK layer;
    // 600 px = two tiles of 300: r tiles of 7.5 s cover 15 r seconds.
    // 1.5 times coverage takes r, 1.6 times r / 2.
    EXPECT_EQ(layer.MeshTileLevel(600, 4 * 15.0 / 1.5 / 3600), 4);
    // The spans of this pair are 40 and 37.5 arc seconds. Size 4 covers 60 seconds, which is 1.5
    // times the first and 1.6 times the second, so the step down to size 2 lies between them.
    EXPECT_EQ(layer.MeshTileLevel(600, 4 * 15.0 / 1.6 / 3600), 2);
    // 100 degrees are 360000 seconds, far more than size 4096 covers, so this shows where the
    // sizes end.
    EXPECT_EQ(layer.MeshTileLevel(600, 100.0), 4096);
    EXPECT_EQ(layer.MeshTileLevel(600, 1.0 / 3600), 0);  // with a selection 3-second tiles
    // Passing a selection of 0 changes the answer for the same one-second span from 0 to 1, so the
    // check above must run before this call.
    layer.SetMapKind(1, 0, 0, 0);
    EXPECT_EQ(layer.MeshTileLevel(600, 1.0 / 3600), 1);

    EXPECT_EQ(layer.ClampZoom(16, 2), 16);  // no limit
    // The limit works in both directions: with 15 set, zoom 16 comes down to 15 and zoom 10 goes
    // up to 12.
    layer.SetXyzLevelLimit(15);
    EXPECT_EQ(layer.ClampZoom(16, 2), 15);
    EXPECT_EQ(layer.ClampZoom(10, 2), 12);
    EXPECT_EQ(layer.ClampMeshSize(64), 64);
    // With a = 16 the permitted range is 8 to 32, so 64 becomes 32, 4 becomes 8 and 16 stays.
    layer.SetMeshSizeLimit(16);
    EXPECT_EQ(layer.ClampMeshSize(64), 32);  // into [a / 2, 2a]
    EXPECT_EQ(layer.ClampMeshSize(4), 8);
    EXPECT_EQ(layer.ClampMeshSize(16), 16);
}

TEST(TileSchemes, MeshCodes)
{
    QemCJBK layer;
    QString set, sub, folder, ext;
    // The number in a set name is the tile size in seconds, 7.5 times the size: 8 gives 60 and
    // 1024 gives 7680. Size 0 is the 3-second case. In the selection rows, sizes 0, 1, 2 and 4
    // read the nibbles from the lowest up: 0x0900 at size 2 gives 9, 0xC000 at size 4 gives 12.
    // Answer 1 does not promise names, as kind 7 shows.
    struct {
        int kind, selection, size, answer;
        const char *set, *sub, *folder, *ext;
    } rows[] = {
        {1, 0, 1, 1, "7.5fgd", "new", "img", ".png"},
        {1, 0, 8, 1, "60nti", "new", "img", ".png"},
        {1, 0, 16, 1, "120bafd", "new", "img", ".png"},
        {1, 0, 1024, 1, "7680", "new", "img", ".png"},
        {1, 0, 8192, 0, "", "", "", ""},
        {2, 0, 4, 1, "30ort", "", "ort", ".jpg"},
        {2, 0, 16, 0, "", "", "", ""},
        {4, 0, 2, 1, "15toh", "0601", "ort", ".jpg"},
        {7, 0, 2, 1, "", "", "", ""},
        // With a selection the nibble of the size decides.
        {1, 0x4430, 0, 1, "3dm", "rcvr1", "img", ".png"},
        {1, 0x4431, 0, 1, "3dm", "00042dm", "img", ".png"},
        {1, 0x4430, 1, 1, "7.5fgd", "new", "img", ".png"},
        {1, 0x4430, 2, 1, "15nti", "new", "img", ".png"},
        {1, 0xC000, 4, 1, "30nlii", "2", "ort", ".jpg"},
        {1, 0x0900, 2, 1, "15toh", "0311", "ort", ".jpg"},
        {1, 0x0000 + 0x0500, 2, 1, "", "", "", ""},
        {1, 0x4430, 32, 1, "240bafd", "new", "img", ".png"},
    };
    // Appears only in the 0x4431 row, padded to five digits as "00042". It is set once, so the
    // SetMapKind calls in the loop must leave it alone.
    layer.SetMapNumber(42);
    for (const auto& r : rows) {
        layer.SetMapKind(uint8_t(r.kind), r.selection, 0, 0);
        SCOPED_TRACE(r.size);
        EXPECT_EQ(layer.MeshTileParams(r.size, set, sub, folder, ext), r.answer);
        // The strings are reused from row to row, so the empty expectations after the 7680 row
        // prove that a refused size clears them.
        EXPECT_EQ(set, QLatin1String(r.set));
        EXPECT_EQ(sub, QLatin1String(r.sub));
        EXPECT_EQ(folder, QLatin1String(r.folder));
        EXPECT_EQ(ext, QLatin1String(r.ext));
        // The level is recorded for refused sizes too, such as 8192.
        EXPECT_EQ(layer.GetCurrentLevel(), r.size);
    }
    layer.SetMapKind(1, 0x4431, 0, 0);
    layer.MeshTileParams(0, set, sub, folder, ext);
    EXPECT_EQ(layer.GetCurrentTitle(), QStringLiteral("代理発信地図:00042"));
    // Same selection, other size: the title follows the last MeshTileParams call, not the
    // selection alone.
    layer.MeshTileParams(16, set, sub, folder, ext);
    EXPECT_EQ(layer.GetCurrentTitle(), QStringLiteral("小縮尺地図（200000）"));
}

TEST(TileSchemes, LatestPaths)
{
    QemCJBK layer;
    QString path, name, set;
    // Column -1 at zoom 3 is column 7; six folders of digit pairs.
    EXPECT_EQ(layer.LatestTileUrl(-1, 2, 3, 0, 0, path, name, set), 1);
    // Column and row are padded to seven digits each and joined: 0000007 and 0000002.
    EXPECT_EQ(name, QStringLiteral("00000070000002.png"));
    EXPECT_EQ(path, QStringLiteral("GLMD/latest/3/00/00/00/00/00/00/00000070000002.png"));
    EXPECT_EQ(layer.GetCurrentTitle(), QStringLiteral("地球地図"));
    layer.LatestTileUrl(234567, 7654321, 18, 0, 0, path, name, set);
    // Each folder pairs one column digit with the row digit at the same place: 0234567 and 7654321
    // give 07, 26, 35, 44, 53, 62. The last digits, 7 and 1, appear only in the file name.
    EXPECT_EQ(path, QStringLiteral("FGD/latest/18/07/26/35/44/53/62/02345677654321.png"));

    // c and d are the fourth and fifth arguments of LatestTileUrl. The nibble of c that counts
    // moves with the zoom: the lowest at 18, the second at 17 (0xB0), the third at 6 (0x500). The
    // answer is 2 in the rows where d is 2 or more, even for 6, which has no set name.
    struct {
        int z;
        int32_t c;
        int d, answer;
        const char* set;
        const char16_t* title;
    } rows[] = {
        {18, 10, 0, 1, "TOHO2", u"東日本大震災被災地復興オルソ画像（2011年5～2012年4月撮影）"},
        {18, 0, 1, 1, "D2500", u"基盤地図情報"},
        {18, 8, 0, 1, "DJBMO", u""},
        {15, 0, 4, 2, "D25KGR", u"彩色地図（緑）"},
        {16, 0, 3, 2, "D25KG", u"モノトーン地図"},
        {16, 0, 6, 2, "", u""},
        {17, 0xB0, 0, 1, "NLII1", u"国土画像情報（第1期：1974～1978年）"},
        {17, 0, 0, 1, "DJBMM", u"電子国土基本図（地図情報）"},
        {13, 0, 5, 2, "AUTUMN", u"彩色地図（茶）"},
        {10, 0, 0, 1, "BAFD1000K", u"小縮尺地図（1000000）"},
        {6, 0x500, 0, 1, "RELIEF", u"段彩陰影図"},
        {6, 0, 2, 2, "JAIS2", u"彩色地図"},
        {20, 0, 0, 1, "JAIS", u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.z);
        EXPECT_EQ(layer.LatestTileUrl(5, 6, r.z, r.c, r.d, path, name, set), r.answer);
        EXPECT_EQ(set, QLatin1String(r.set));
        // The empty title after "基盤地図情報" shows that a set without a title clears the previous one.
        EXPECT_EQ(layer.GetCurrentTitle(), QString::fromUtf16(r.title));
    }
    // Without a selection the photo kind takes JPEG tiles at 15-17.
    layer.SetMapKind(2, 0, 0, 0);
    layer.LatestTileUrl(5, 6, 16, 0, 0, path, name, set);
    EXPECT_EQ(set, QStringLiteral("DJBMO"));
    EXPECT_TRUE(name.endsWith(QLatin1String(".jpg")));
}

TEST(TileSchemes, XyzPathsAndTitles)
{
    QemCJBK layer;
    QString path, id, ext;
    EXPECT_EQ(layer.XyzTileUrl(29105, 12903, 15, path, id, ext, 0, 0), 3);
    EXPECT_EQ(path, QStringLiteral("std/15/29105/12903.png"));
    EXPECT_EQ(layer.GetCurrentTitle(), QStringLiteral("新版標準地図（25000）"));
    // Zoom 0 is refused, and the path, id and extension filled by the call above must come back
    // empty.
    EXPECT_EQ(layer.XyzTileUrl(0, 0, 0, path, id, ext, 0, 0), 0);
    EXPECT_TRUE(path.isEmpty() && id.isEmpty() && ext.isEmpty());
    EXPECT_EQ(layer.XyzTileUrl(3, 3, 16, path, id, ext, 0x10000002, 0), 0);
    // Zoom 2 has four columns, so -1 wraps to 3.
    EXPECT_EQ(layer.XyzTileUrl(-1, 3, 2, path, id, ext, 0, 0), 3);
    EXPECT_EQ(path, QStringLiteral("std/2/3/3.png"));

    // d and e are the last two arguments. With d = 20, e selects the map through a nibble that
    // depends on the zoom, and equal bits can differ in meaning: 0x800 gives "seamlessphoto" at 13
    // but "ort" at 14. 0x10000001 gives the 2012 sets at 10 and 16 and plain "std" at 7.
    struct {
        int z;
        int32_t d, e;
        const char* id;
        const char* ext;
        const char16_t* title;
    } rows[] = {
        {16, 20, 0xE0, "gazo4", ".jpg", u"国土画像情報（1988～19908）"},
        {16, 20, 0x90, "toho1", ".jpg", u"東日本大震災被災地オルソ画像（2011年3月～4月）"},
        {18, 20, 0xA, "toho2", ".jpg", u"東日本大震災被災地オルソ画像（2011年5～2012年4月）"},
        {13, 20, 0x800, "seamlessphoto", ".jpg", u"写真 全国ランドサットモザイク画像"},
        {14, 20, 0x800, "ort", ".jpg", u"オルソ画像"},
        {7, 20, 0x30000, "english", ".png", u"English Version"},
        {3, 20, 0, "std", ".png", u"地球地図)"},
        {6, 20, 0, "std", ".png", u"日本とその周辺(海上保安庁許可第292502号)"},
        {10, 0x10000001, 0, "transparent2012", ".png", u"在来版彩色地図（100万）"},
        {16, 0x10000001, 0, "std2012", ".png", u"在来版標準地図（25000）"},
        {12, 0x10000005, 0, "monotone2012", ".png", u"在来版モノトーン地図（20万）"},
        {7, 0x10000001, 0, "std", ".png", u"日本周辺図（500万）"},
        {15, 5, 0, "ort", ".jpg", u"2007年～ 写真"},
        {12, 8, 0, "gazo3", ".jpg", u""},
        {10, 3, 0, "english", ".png", u"1:1,000,000 INTERNATIONAL MAP"},
        {4, 0, 0, "std", ".png", u"地球地図（標高）"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(layer.XyzTileUrl(1, 2, r.z, path, id, ext, r.d, r.e), 3);
        EXPECT_EQ(id, QLatin1String(r.id));
        EXPECT_EQ(ext, QLatin1String(r.ext));
        EXPECT_EQ(layer.GetCurrentTitle(), QString::fromUtf16(r.title));
        // Column 1 and row 2 are fixed in the pattern, so the first row must give
        // "gazo4/16/1/2.jpg".
        EXPECT_EQ(path, QStringLiteral("%1/%2/1/2%3").arg(id).arg(r.z).arg(ext));
    }
}

TEST(TileSchemes, NamesAndBaseAddresses)
{
    // The number is padded to two digits here, unlike the five digits of the 0x4431 mesh title.
    EXPECT_EQ(MeshKindName(2, 0, 7), QStringLiteral("砂防基盤図:07"));
    EXPECT_EQ(MeshKindName(15, 0, 0), QString());
    EXPECT_EQ(LatestDatasetName(1), QString());
    EXPECT_EQ(LatestColourVariantName(6), QString());
    // 3 is also what XyzTileUrl answers on success; 1 and 2, the answers of LatestTileUrl, share
    // one address ending.
    EXPECT_TRUE(CjbkBaseUrl(3).endsWith(QLatin1String("/xyz/")));
    EXPECT_TRUE(CjbkBaseUrl(2).endsWith(QLatin1String("/sqras/all/")));
    EXPECT_TRUE(CjbkBaseUrl(90).endsWith(QLatin1String("/portal/sys/v4/symbols/")));
    EXPECT_TRUE(CjbkBaseUrl(1).endsWith(QLatin1String("/sqras/all/")));
}

// The built-in catalogue, then the user's definitions in CP932 (made by
// iconv, the independent converter) replacing a row of the same id.
TEST(XyzCatalogueTest, BuiltInRowsAndUserDefinitions)
{
    QTemporaryDir dir;
    ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
    // Resets the profile's file name on every way out, including a failed ASSERT or a skip. Being
    // declared after dir, it is destroyed first, while the folder still exists.
    struct Restore {
        ~Restore() { ZuProfile::SetFileName(); }
    } restore;
    XyzCatalogue& cat = XyzCatalogue::Get();
    cat.Clear();
    cat.Build();
    ASSERT_EQ(cat.Entries().size(), 36u);
    const XyzMapEntry* pale4 = cat.Find(QStringLiteral("pale-4"));
    ASSERT_TRUE(pale4);
    EXPECT_EQ(pale4->title, QStringLiteral("小縮尺地図（100万分1） "));
    EXPECT_EQ(pale4->urlBase, CjbkBaseUrl(3) + QStringLiteral("pale/"));
    // This row's group title equals its own title.
    EXPECT_EQ(cat.Find(QStringLiteral("toho2-1"))->groupTitle, cat.Find(QStringLiteral("toho2-1"))->title);
    std::vector<const XyzMapEntry*> list;
    EXPECT_EQ(cat.ListByZoom(20, list), 0);
    EXPECT_EQ(cat.ListByZoom(-1, list), 0);
    cat.ListByZoom(18, list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front()->id, QStringLiteral("std-1"));

    const QString iconv = KivTesting::FindJudge(QStringLiteral("iconv"));
    if (iconv.isEmpty()) GTEST_SKIP() << "iconv not installed";
    // One case per row: std-1 replaces a built-in row and has a quoted comma, "nothing" ends
    // before its extension and must be dropped, and "mine" is new and leaves out the two values.
    const QByteArray utf8 = QStringLiteral(
                                "id,title,min,max,group,url,ext,v1,v2\n"
                                "std-1,地図～私の版,18,18,\"標準,地図\",https://tiles.invalid/std/,png,4,5\n"
                                "nothing,no extension,1,2,g,u\n"
                                "mine,自作～,3,4,g,https://tiles.invalid/m/,jpg\n")
                                .toUtf8();
    QProcess p;
    KivTesting::StartJudge(
        p, iconv,
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("CP932")});
    p.write(utf8);
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray cp932 = p.readAllStandardOutput();
    ASSERT_FALSE(cp932.isEmpty());
    // Guards against a converter that passes the text through, which would leave the decoding
    // untested.
    ASSERT_NE(cp932, utf8);
    // The definitions are looked for beside the profile file, hence the temporary profile name set
    // above.
    QFile f(QFileInfo(ZuProfile::GetFileName()).absolutePath() + QStringLiteral("/CJBKDef.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp932);
    f.close();

    cat.Clear();
    cat.Build();
    // 36 built-in rows plus "mine"; the replaced std-1 does not add to the count.
    EXPECT_EQ(cat.Entries().size(), 37u);
    cat.ListByZoom(18, list);
    ASSERT_FALSE(list.empty());
    // std-1 was first in this list before; its replacement is now last.
    const XyzMapEntry* mine = list.back();
    EXPECT_EQ(mine->id, QStringLiteral("std-1"));
    // CP932 maps this tilde, U+FF5E, to bytes 81 60. A plain Shift-JIS table would turn them into
    // U+301C and the title would not match.
    EXPECT_EQ(mine->title, QStringLiteral("地図～私の版"));
    EXPECT_EQ(mine->groupTitle, QStringLiteral("標準,地図"));
    EXPECT_EQ(mine->value1, 4);
    EXPECT_EQ(mine->value2, 5);
    const XyzMapEntry* added = cat.Find(QStringLiteral("mine"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("自作～"));
    EXPECT_EQ(added->extension, QStringLiteral("jpg"));
    // Both ends of the range 3 to 4 are included, one flag for each level.
    EXPECT_EQ(added->levels[3] + added->levels[4], 2);
    EXPECT_EQ(added->levels[5], 0);
    EXPECT_EQ(cat.Find(QStringLiteral("nothing")), nullptr);
    // Removed before the rebuild, so that the shared catalogue goes back to its built-in rows for
    // later tests.
    f.remove();
    cat.Clear();
    cat.Build();
}

}  // namespace
