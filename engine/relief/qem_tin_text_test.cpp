// The XML element, the triangle text lists and the .prj beside them; the
// .prj judged by PROJ (projinfo) and GDAL (gdalsrsinfo) against the EPSG
// registry's plane rectangular systems.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/run_tool.h"
#include "engine/relief/qem_tin.h"
#include "engine/relief/testing/tin_fixtures.h"
#include "util/core/zu_progress.h"

namespace {

// An unreadable file gives an empty array, so a missing output shows up as a failed content check
// in the calling test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion returns from this helper alone; it marks the test as failed, but the caller runs
// on with the file unwritten.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A square of 10 by 10 cut along its diagonal from point 1 to point 3, with a different height at
// each corner so that a swapped corner shows in the results. Points are numbered from 1. The
// corners go in as 1,2,3 and come out of OrientTriangles as 1,3,2, the order the text checks below
// expect. Neighbours are linked before the triangles are turned.
void MakeSquare(QemTin& tin, int zone = 9, int datum = 1)
{
    MakePlaneFrame(tin, zone, datum);
    FillPoints(tin, {{-30000.25, 12000.5, 1.25},
                     {-29990.25, 12000.5, 2},
                     {-29990.25, 12010.5, 3},
                     {-30000.25, 12010.5, 4}});
    tin.AddTriangle(1, 2, 3, true);
    tin.AddTriangle(1, 3, 4, true);
    tin.RelinkNeighbours();
    tin.OrientTriangles();
    tin.ReleaseArrays(4);
    // A value of its own, so that a test can see Disp written and read back.
    tin.Disp = 7;
}

// GoogleTest makes a new fixture object for each test, so each test has its own directory, removed
// with its files when the fixture goes. Tests can therefore reuse file names.
class TinTextTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Saves the square as XML, checks the text, lets xmllint judge it and loads it again. The XML
// carries only corner numbers, so boxes and normals have to be worked out during the load, while
// neighbours stay unlinked.
TEST_F(TinTextTest, XmlRoundTripRebuildsWhatTheFormDoesNotCarry)
{
    QemTin tin;
    MakeSquare(tin);
    // The title has a character outside ASCII and two that XML must escape, so both the encoding
    // and the escaping are put to the test.
    tin.SetTitle(QStringLiteral("網 <1>"));
    int code = -1;
    ASSERT_EQ(tin.Save(Path("net.ptnex"), nullptr, 0, &code, nullptr), 1) << code;
    const QByteArray text = ReadAll(Path("net.ptnex"));
    EXPECT_TRUE(text.contains("<Params Disp=\"7\" Points=\"4\" Triangles=\"2\" />")) << text.constData();
    EXPECT_TRUE(text.contains("<Point POS=\"-29990.25,12000.5,2\" />"));
    EXPECT_TRUE(text.contains("<Triangle POS=\"1,3,2\"/>"));
    EXPECT_TRUE(text.contains("<Title>網 &lt;1&gt;</Title>"));
    // Starting at -1 means that a run which leaves the variable untouched cannot pass for success.
    int exit = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Path("net.ptnex")}, &exit);
    EXPECT_EQ(exit, 0);

    QemTin back;
    back.Load(Path("net.ptnex"), &code, nullptr);
    ASSERT_EQ(back.PointCount, 4);
    ASSERT_EQ(back.TriangleCount, 2);
    EXPECT_EQ(back.Disp, 7);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("網 <1>"));
    EXPECT_EQ(back.Rec().RectKei, 9);
    // Point 1 is the first real point; index 0 is not one of the four counted.
    EXPECT_EQ(back.Points[1].z, 1.25);
    for (int i = 1; i <= 2; ++i) {
        const TinTriangle& t = back.Triangles[i];
        EXPECT_EQ(t.Id, i);
        // The two triangles share the edge 1-3, yet all the links are -1: loading XML does not
        // relink neighbours. Code that needs them after such a load must call RelinkNeighbours
        // itself.
        EXPECT_EQ(t.N[0], -1);
        EXPECT_EQ(t.N[1], -1);
        EXPECT_EQ(t.N[2], -1);
        // Both triangles contain point 1, the western end of the square, so both boxes start at
        // the same x.
        EXPECT_EQ(t.MinX, -30000.25);
        EXPECT_GT(t.Normal.z, 0);
    }
    double h = 0;
    // The query sits exactly on point 3, a corner of both triangles, so the height must be that
    // point's 3 with no interpolation error.
    EXPECT_EQ(back.GetHeightAt({-29990.25, 12010.5, 0}, h), 1);
    EXPECT_EQ(h, 3);
}

// Reads XML whose elements come in an unusual order and whose counts are false, then XML whose
// triangles name points that do not exist. Triangle slots must follow the elements really found,
// and corner numbers can be judged only once the points are known.
TEST_F(TinTextTest, XmlTrianglesGetSlotsWhateverParamsSaysAndBadCornersFail)
{
    // Triangles stand before both Params and Points. Params announces 1 triangle where 3 follow
    // and two billion points where 4 follow. The second point has a space for separator and no z.
    WriteAll(Path("early.ptnex"),
             "<QemTin><Triangles><Triangle POS=\"1,2,3\"/><Triangle POS=\"1,3,4\"/>"
             "<Triangle POS=\"2,3,4\"/></Triangles>"
             "<Params Disp=\"2\" Points=\"2000000000\" Triangles=\"1\" />"
             "<Points><Point POS=\"0,0,1\"/><Point POS=\"1 0\"/><Point POS=\"1,1,3\"/>"
             "<Point POS=\"0,1,4\"/></Points></QemTin>");
    QemTin tin;
    int code = 0;
    EXPECT_EQ(tin.Load(Path("early.ptnex"), &code, nullptr), 1);
    EXPECT_EQ(tin.TriangleCount, 3);
    EXPECT_EQ(tin.PointCount, 4);
    EXPECT_EQ(tin.Points[2].z, 0) << "z is 0 when absent";
    EXPECT_LT(tin.PointCapacity, 140000) << "an announced count reserves no more than a bounded hint";
    EXPECT_EQ(tin.Triangles[3].Id, 3);

    // A corner beyond the points: the triangle is emptied, nothing indexes
    // the points with it, and the load reports the damage.
    WriteAll(Path("bad.ptnex"),
             "<QemTin><Points><Point POS=\"0,0,1\"/><Point POS=\"1,0,2\"/>"
             "<Point POS=\"1,1,3\"/></Points><Triangles><Triangle POS=\"1,2,3\"/>"
             "<Triangle POS=\"1,2,77\"/><Triangle POS=\"-4,2,3\"/></Triangles></QemTin>");
    QemTin bad;
    // With three points, corner 77 is too high and corner -4 too low; either one makes the load
    // return 0.
    EXPECT_EQ(bad.Load(Path("bad.ptnex"), &code, nullptr), 0);
    EXPECT_TRUE(bad.CornersValid());
    EXPECT_EQ(bad.Triangles[1].Id, 1);
    // An emptied triangle keeps its slot with Id 0, so the numbers of the other triangles do not
    // move.
    EXPECT_EQ(bad.Triangles[2].Id, 0);
    double h = 0;
    // The place lies inside the intact triangle (0,0), (1,0), (1,1), which must still answer
    // although the load reported damage.
    EXPECT_EQ(bad.GetHeightAt({0.9, 0.5, 0}, h), 1);
    // Triangles and no points at all.
    WriteAll(Path("none.ptnex"), "<QemTin><Triangles><Triangle POS=\"1,2,3\"/></Triangles></QemTin>");
    QemTin none;
    EXPECT_EQ(none.Load(Path("none.ptnex"), &code, nullptr), 0);
    EXPECT_TRUE(none.CornersValid());
}

// The extension picks the writer: an unknown one is replaced by .ptn, while .csv and .txt give
// triangle lists. The upper-case name shows that letter case does not matter.
TEST_F(TinTextTest, SaveChoosesTheFormByExtension)
{
    QemTin tin;
    MakeSquare(tin);
    int code = -1;
    ASSERT_EQ(tin.Save(Path("chart.dat"), nullptr, 0, &code, nullptr), 1) << code;
    // The data went to chart.ptn, so nothing may be left under the name that was asked for.
    EXPECT_FALSE(QFile::exists(Path("chart.dat")));
    ASSERT_TRUE(QFile::exists(Path("chart.ptn")));
    QemTin back;
    ASSERT_EQ(back.Load(Path("chart.ptn"), &code, nullptr), 1) << code;
    EXPECT_EQ(back.TriangleCount, 2);

    ASSERT_EQ(tin.Save(Path("LIST.CSV"), nullptr, 0, &code, nullptr), 1);
    const QByteArray csv = ReadAll(Path("LIST.CSV"));
    // A line holds the three corners as y, x, z, here points 1, 3 and 2. Coordinates take 15
    // columns with 8 decimals and heights 10 columns with 3, so 12000.5 gets one leading blank.
    // The .txt form differs in having a blank where the comma stands.
    EXPECT_TRUE(
        csv.startsWith(" 12000.50000000,-30000.25000000,     1.250, 12010.50000000,-29990.25000000,     "
                       "3.000, 12000.50000000,-29990.25000000,     2.000\r\n"))
        << csv.constData();
    ASSERT_EQ(tin.Save(Path("list.txt"), nullptr, 0, &code, nullptr), 1);
    EXPECT_TRUE(ReadAll(Path("list.txt")).startsWith(" 12000.50000000 -30000.25000000      1.250 "));
}

// Sends the square through a .csv and its .prj for each of the three datum numbers. The text holds
// bare coordinates, so frame type, zone and datum can return only by way of the .prj.
TEST_F(TinTextTest, ExportImportKeepsPointsTrianglesDatumAndZone)
{
    for (int datum : {1, 2, 0}) {
        SCOPED_TRACE(datum);
        QemTin tin;
        MakeSquare(tin, 9, datum);
        ASSERT_EQ(tin.ExportTriangleText(Path("sq.csv"), 0, nullptr), 1);
        const QByteArray prj = ReadAll(Path("sq.prj"));
        const char* system = datum == 2   ? "JGD2011_Japan_Zone_9"
                             : datum == 1 ? "JGD2000_Japan_Zone_9"
                                          : "Japan_Zone_9";
        EXPECT_TRUE(prj.startsWith(QByteArray("PROJCS[\"") + system + "\",")) << prj.constData();
        // Zone 9 has its origin at 139 degrees 50 minutes east, 36 degrees north; 50/60 gives the
        // .8333 written with twelve decimals.
        EXPECT_TRUE(prj.contains("PARAMETER[\"Central_Meridian\",139.833333333333],")) << prj.constData();
        EXPECT_TRUE(prj.contains("PARAMETER[\"Latitude_Of_Origin\",36],"));

        QemTin back;
        // The receiving network starts in degrees, so a plane type and zone 9 afterwards prove
        // that the .prj was applied.
        MakeDegreeFrame(back, 0);
        ASSERT_EQ(back.ImportTriangleText(Path("sq.csv"), 0, nullptr), 1);
        // Two lines of three corners make six, of which two pairs coincide on the diagonal: 6 - 2
        // = 4.
        EXPECT_EQ(back.PointCount, 4) << "shared corners are one point";
        EXPECT_EQ(back.TriangleCount, 2);
        EXPECT_EQ(back.Rec().JGD, datum) << "the datum comes back";
        EXPECT_EQ(back.GetCoordType(), CoordInfo::kPlane);
        EXPECT_EQ(back.Rec().RectKei, 9);
        double h = 0;
        EXPECT_EQ(back.GetHeightAt({-29990.25, 12010.5, 0}, h), 1);
        EXPECT_EQ(h, 3);
        FRect extent;
        ZuRotRect rot;
        ASSERT_TRUE(back.GetRotRect(rot));
        // The frame's rectangle has to follow the imported points; the degree frame it started
        // with lies nowhere near them.
        rot.GetBounds(extent);
        EXPECT_NEAR(extent.x0, -30000.25, 1e-6);
        EXPECT_NEAR(extent.y1, 12010.5, 1e-6);
    }
}

// Every zone's .prj means to PROJ what the EPSG registry's system does.
TEST_F(TinTextTest, PrjMatchesTheRegistryInEveryZone)
{
    // Turns WKT text or an EPSG code into a PROJ string through projinfo, so that both can be
    // compared as plain text. Datum shift tokens are dropped before the comparison.
    const auto proj = [](const QString& what) {
        int exit = -1;
        const QString out =
            QemTesting::RunTool(QStringLiteral("projinfo"),
                                {QStringLiteral("-o"), QStringLiteral("PROJ"), QStringLiteral("-q"), what},
                                &exit)
                .trimmed();
        EXPECT_EQ(exit, 0) << what.toStdString();
        // What both sides state: origin, scale, offsets and ellipsoid.
        QStringList kept;
        for (const QString& token : out.split(u' '))
            if (!token.startsWith(QStringLiteral("+towgs84"))) kept.push_back(token);
        return kept.join(u' ');
    };
    for (int zone = 1; zone <= 19; ++zone) {
        SCOPED_TRACE(zone);
        QemTin tin;
        MakePlaneFrame(tin, zone, 1);
        const QString ours = proj(QString::fromLatin1(TinPrjText(tin)));
        // The JGD2000 zones are numbered in sequence from EPSG:2443 for zone 1, so zone 9 is 2442
        // + 9 = 2451 and zone 19 is 2461.
        EXPECT_EQ(ours, proj(QStringLiteral("EPSG:%1").arg(2442 + zone)));
        // Two empty outputs would also be equal; this makes sure that a transverse Mercator system
        // was really described.
        EXPECT_TRUE(ours.contains(QStringLiteral("+proj=tmerc")));
    }
    QemTin tokyo;
    MakePlaneFrame(tokyo, 9, 0);
    EXPECT_EQ(proj(QString::fromLatin1(TinPrjText(tokyo))), proj(QStringLiteral("EPSG:30169")));
    QemTin jgd2011;
    MakePlaneFrame(jgd2011, 9, 2);
    EXPECT_EQ(proj(QString::fromLatin1(TinPrjText(jgd2011))), proj(QStringLiteral("EPSG:6677")));

    // GDAL's ESRI names of the geographic system and datum.
    for (const auto& [datum, code] : {std::pair{1, 2451}, std::pair{2, 6677}, std::pair{0, 30169}}) {
        QemTin tin;
        MakePlaneFrame(tin, 9, datum);
        // GDAL writes the registry's system in the ESRI dialect, whose names differ from the EPSG
        // ones. Only the names are compared, since number formatting may differ between the two
        // writers.
        const QString esri = QemTesting::RunTool(
            QStringLiteral("gdalsrsinfo"),
            {QStringLiteral("-o"), QStringLiteral("wkt_esri"), QStringLiteral("EPSG:%1").arg(code)});
        const QString ours = QString::fromLatin1(TinPrjText(tin));
        for (const char* key : {"GEOGCS[\"", "DATUM[\"", "SPHEROID[\""}) {
            const QString k = QString::fromLatin1(key);
            const qsizetype a = esri.indexOf(k);
            ASSERT_GE(a, 0) << esri.toStdString();
            // Takes the text between the key's opening quote and the next one: DATUM["D_JGD_2011"
            // gives D_JGD_2011.
            const QString name = esri.mid(a + k.size()).section(u'"', 0, 0);
            EXPECT_TRUE(ours.contains(k + name + u'"'))
                << ours.toStdString() << " lacks " << name.toStdString();
        }
    }
    QemTin degrees;
    MakeDegreeFrame(degrees, 2);
    // A degree frame gets a bare GEOGCS with no PROJCS around it. The unit factor is pi / 180, the
    // radians in one degree.
    EXPECT_EQ(TinPrjText(degrees),
              QByteArray("GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\","
                         "6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
                         "0.0174532925199433]]"));
    int exit = -1;
    QemTesting::RunTool(QStringLiteral("projinfo"),
                        {QStringLiteral("-o"), QStringLiteral("PROJ"), QStringLiteral("-q"),
                         QString::fromLatin1(TinPrjText(degrees))},
                        &exit);
    EXPECT_EQ(exit, 0);
}

// Applies .prj texts to a record already filled in, which shows what a text changes and what it
// leaves alone. No files are needed, hence no fixture.
TEST(TinPrjTest, ImportedPrjTexts)
{
    struct Case {
        const char* prj;
        // The values expected in the record after the text has been applied.
        int type, datum, zone, utm;
    };
    // Start: a plane frame of zone 3, Tokyo datum.
    const Case cases[] = {
        {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]", CoordInfo::kDegree, 1, 3, 0},
        {"GEOGCS[\"WGS 84\",DATUM[\"WGS 1984\"]]", CoordInfo::kDegree, 1, 3, 0},
        {"PROJCS[\"Japan_Zone_25\",GEOGCS[\"GCS_JGD_2000\"]]", CoordInfo::kPlane, 1, 3, 0},
        {"PROJCS[\"JGD2011_Japan_Zone_12\",GEOGCS[\"GCS_JGD_2011\"]]", CoordInfo::kPlane, 2, 12, 0},
        {"projcs[\"wgs_1984_utm_zone_54n\"]", CoordInfo::kPlane, 1, 0, 54},
        {"PROJCS[\"x\",GEOGCS[\"GCS_Tokyo\"],PARAMETER[\"Central_Meridian\",139.83333],"
         "PARAMETER[\"Latitude_Of_Origin\",36.0]]",
         CoordInfo::kPlane, 0, 9, 0},
        {"PROJCS[\"x\",PARAMETER[\"Central_Meridian\",139.83333]]", CoordInfo::kDegree, 0, 3, 0},
        {"", CoordInfo::kDegree, 0, 3, 0},
    };
    // Zone 25 is no plane zone, so the record's 3 stays while the datum still changes. A name
    // without a zone is settled by its origin: 139.83333 with latitude 36 is zone 9. The meridian
    // without the latitude settles nothing, and the frame falls back to degrees, as it does for an
    // empty text.
    for (const Case& c : cases) {
        CoordInfoRecord r;
        r.Type = CoordInfo::kPlane;
        r.RectKei = 3;
        r.JGD = 0;
        ApplyPrjText(QByteArray(c.prj), r);
        EXPECT_EQ(r.Type, c.type) << c.prj;
        EXPECT_EQ(r.JGD, c.datum) << c.prj;
        EXPECT_EQ(r.RectKei, c.zone) << c.prj;
        EXPECT_EQ(r.UtmZone, c.utm) << c.prj;
    }
    // The value runs from behind the comma to the end of the text, closing bracket included, so a
    // caller has to stop at the end of the number itself. An absent key gives an empty array.
    EXPECT_EQ(PrjValueAfter("A[\"KEY\",12.5]", "\"KEY\""), QByteArray("12.5]"));
    EXPECT_EQ(PrjValueAfter("A[\"KEY\",12.5]", "\"NONE\""), QByteArray());
}

// Feeds the reader mixed separators, both line endings, surplus tokens, a line of eight values and
// a blank one. A line needs nine values to make a triangle.
TEST_F(TinTextTest, ImportMatchesCornersAndSkipsShortLines)
{
    // x y z per corner (flag 1); the second line's first corner equals the
    // first line's within the tolerance, across a whole thousandth.
    WriteAll(Path("m.txt"),
             "0.9999996 0 5  2 0 6  1 2 7\r\n"
             "1.0000003,0.0000004,\t99 2 0 6 2 2 8 extra tokens\n"
             "1 2 3 4 5 6 7 8\n"
             "\n"
             "-5 -5 1 -4 -5 1 -5 -4 1\n");
    QemTin tin;
    MakePlaneFrame(tin);
    CoordInfoRecord r = tin.Rec();
    // The two corners differ by 0.0000007 in x and 0.0000004 in y, about 0.0000008 apart, just
    // inside this tolerance.
    r.Tolerance = 1e-6;
    r.ToleranceFixed = 1;
    tin.SetRecord(r);
    ASSERT_EQ(tin.ImportTriangleText(Path("m.txt"), 1, nullptr), 1);
    EXPECT_EQ(tin.TriangleCount, 3);
    // The first line brings 3 points, the second only (2,2), and the last 3 more: 3 + 1 + 3 = 7.
    EXPECT_EQ(tin.PointCount, 7) << "a shared corner is one point";
    // The second line gives 99 for the same place. Height takes no part in the matching, and the
    // later value is dropped.
    EXPECT_EQ(tin.Points[1].z, 5) << "the first one's height is kept";
    EXPECT_EQ(tin.Rec().RectKei, 9) << "no .prj: the frame stays";
    // Column order without the flag: y first.
    QemTin yx;
    MakePlaneFrame(yx);
    ASSERT_EQ(yx.ImportTriangleText(Path("m.txt"), 0, nullptr), 1);
    // Point 2 is the second corner of the first line, "2 0 6", now read as y = 2, x = 0.
    EXPECT_EQ(yx.Points[2].x, 0);
    EXPECT_EQ(yx.Points[2].y, 2);

    // One line has three values and the other eight, so no triangle results and the import returns
    // 0, as it does for a missing file or a web path.
    WriteAll(Path("none.txt"), "1 2 3\n4 5 6 7 8 9 10 11\n");
    QemTin empty;
    EXPECT_EQ(empty.ImportTriangleText(Path("none.txt"), 0, nullptr), 0);
    EXPECT_EQ(empty.ImportTriangleText(Path("missing.txt"), 0, nullptr), 0);
    EXPECT_EQ(empty.ImportTriangleText(QStringLiteral("http://127.0.0.1:9/x.csv"), 0, nullptr), 0);
    EXPECT_EQ(empty.ImportTriangleText(QStringLiteral("ftp://127.0.0.1:9/x.csv"), 0, nullptr), 0);
}

// A few thousand triangles of a grid: every shared corner is found (the
// import keeps its matches without comparing each corner with every point).
TEST_F(TinTextTest, LargeImportFindsEverySharedCorner)
{
    QByteArray text;
    const int n = 60;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // One triangle per cell, from the cell's corner to its neighbours in x and in y.
            // Printing six decimals makes x + 0.001 and the next cell's x the same text, whatever
            // their last binary digits.
            const double x = 0.001 * i, y = 0.001 * j;
            text += QByteArray::number(y, 'f', 6) + " " + QByteArray::number(x, 'f', 6) + " 1 " +
                    QByteArray::number(y, 'f', 6) + " " + QByteArray::number(x + 0.001, 'f', 6) + " 1 " +
                    QByteArray::number(y + 0.001, 'f', 6) + " " + QByteArray::number(x, 'f', 6) + " 1\n";
        }
    WriteAll(Path("grid.txt"), text);
    QemTin tin;
    MakePlaneFrame(tin);
    ASSERT_EQ(tin.ImportTriangleText(Path("grid.txt"), 0, nullptr), 1);
    EXPECT_EQ(tin.TriangleCount, n * n);
    // The grid has 61 x 61 = 3721 nodes. The far corner belongs to no triangle, as each cell uses
    // only three of its nodes, which leaves 3720.
    EXPECT_EQ(tin.PointCount, (n + 1) * (n + 1) - 1);
}

// Covers a network without triangles, a local frame, for which the list is written without a .prj,
// and a progress object that asks to stop.
TEST_F(TinTextTest, ExportRefusalsAndCancel)
{
    QemTin empty;
    EXPECT_EQ(empty.ExportTriangleText(Path("e.txt"), 0, nullptr), 0);
    QemTin local;
    MakeSquare(local);
    CoordInfoRecord r = local.Rec();
    r.Type = CoordInfo::kLocal;
    local.SetRecord(r);
    ASSERT_EQ(local.ExportTriangleText(Path("l.txt"), 1, nullptr), 1);
    EXPECT_FALSE(QFile::exists(Path("l.prj")));
    // Flag 1 puts x before y, the reverse of the order flag 0 gives.
    EXPECT_TRUE(ReadAll(Path("l.txt")).startsWith("-30000.25000000  12000.50000000"));
    class Cancel : public ZuProgress {
    public:
        unsigned GetUpdateMask(unsigned) override { return 1; }
        // A nonzero return asks the export to stop; it then returns 0 and writes no .prj.
        int SetPos(int, int) override { return 1; }
    } cancel;
    QemTin tin;
    MakeSquare(tin);
    EXPECT_EQ(tin.ExportTriangleText(Path("c.txt"), 0, &cancel), 0);
    EXPECT_FALSE(QFile::exists(Path("c.prj")));
}

}  // namespace
