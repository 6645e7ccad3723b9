/*
 * Feeds small GeoJSON and TopoJSON texts to the reader and checks the layer that comes out:
 * element counts, unions, field types and values, positions and the frame. Tests that need only
 * the layer send their text through Read and then look at it with Fields, Value and Members.
 * Records count from 1, fields from 0. Three tests also run ogrinfo on the same file and hold its
 * listing against the layer, so they need that GDAL tool at hand.
 */
#include "engine/overlay/geojson_reader.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/run_tool.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/overlay/testing/drawing_layer_fixture.h"

namespace {

// The element kinds that GetUsedCount, GetElmDb and GetUnionMembers take here. They are plain
// numbers and have to follow the layer's own numbering.
constexpr int kArc = 1, kPol = 3, kPnt = 4;

// The layer a text reads into; null when none.
std::unique_ptr<QemLayer> Read(const QByteArray& text,
                               const QString& name = QStringLiteral("/data/tile.geojson"))
{
    GeoJsonReader reader;
    if (reader.ReadStream(text, name, nullptr) != 1) return nullptr;
    // The reader holds the layer until it is detached, so ownership has to pass here, before the
    // reader goes out of scope and takes the layer with it.
    return std::unique_ptr<QemLayer>(reader.DetachLayer());
}

// Takes the feature objects separated by commas, without the square brackets; an empty text gives
// a collection with no features.
QByteArray Features(const QByteArray& features)
{
    return "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}";
}

struct Field {
    QString name;
    int type;
};

// Lists the fields of one element kind in field order, so that a test can check the order as well
// as the types. A kind without a database gives an empty list.
std::vector<Field> Fields(QemLayer& layer, int kind)
{
    std::vector<Field> out;
    QemDb* db = layer.GetElmDb(kind);
    for (int32_t f = 0; db && f < db->GetFieldCount(); ++f)
        out.push_back({db->GetField(f)->GetName(), db->GetField(f)->Type});
    return out;
}

QString Value(QemLayer& layer, int kind, const char* field, int32_t record)
{
    QemDb* db = layer.GetElmDb(kind);
    const int32_t f = db->FindField(QString::fromLatin1(field));
    return f < 0 ? QStringLiteral("<none>") : db->GetValueText(f, record, 0);
}

// The elements of one kind in union u, in the order the layer gives them; the tests compare that
// order too.
std::vector<int32_t> Members(QemLayer& layer, int memberKind, int32_t u)
{
    std::vector<int32_t> list;
    layer.GetUnionMembers(memberKind, u, list);
    return list;
}

}  // namespace

// The feature's own id becomes the first field, and the properties follow in the order written,
// names with "_" or "@" included. The title is the file name without directory and extension,
// while the "@GEOJSON" key holds the whole name.
TEST(GeoJsonReader, FeaturesBecomeTypedFieldsInDocumentOrder)
{
    std::unique_ptr<QemLayer> layer = Read(Features(
        R"({"type":"Feature","id":7,"properties":{"name":"A","depth":2.5,"link_url":"http://x","iconUrl":"i",
            "_hidden":1,"@key":"k","_html":"<b/>","ok":true,"big":9007199254740993},
            "geometry":{"type":"Point","coordinates":[139.5,35.25]}})"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetTitle(), u"tile");
    EXPECT_EQ(layer->GetKeyPair(QStringLiteral("@GEOJSON")), u"/data/tile.geojson");
    EXPECT_TRUE(layer->IsDegree());
    ASSERT_EQ(layer->GetUsedCount(kPnt), 1);
    EXPECT_EQ(layer->GetPnt(1)->P.x, 139.5);
    const std::vector<Field> f = Fields(*layer, kPnt);
    // A wrong count ends the test here, because the loop below uses the field's position as index
    // into the ten expected entries.
    ASSERT_EQ(f.size(), 10u);
    const std::pair<const char*, int> expect[] = {{"id", kFieldInteger},     {"name", kFieldString},
                                                  {"depth", kFieldReal},     {"link_url", kFieldString},
                                                  {"iconUrl", kFieldString}, {"_hidden", kFieldInteger},
                                                  {"@key", kFieldString},    {"_html", kFieldString},
                                                  {"ok", kFieldBool},        {"big", kFieldReal}};
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].name, QString::fromLatin1(expect[i].first));
        EXPECT_EQ(f[i].type, expect[i].second) << expect[i].first;
    }
    QemDb* db = layer->GetElmDb(kPnt);
    EXPECT_EQ(db->GetValueInt(0, 1), 7);
    EXPECT_EQ(Value(*layer, kPnt, "name", 1), u"A");
    EXPECT_EQ(db->GetValueDouble(2, 1), 2.5);
    // A 64-bit id keeps its value as a real instead of ending the read.
    EXPECT_EQ(db->GetValueDouble(9, 1), 9007199254740993.0);
    // Relation on addresses (not icon addresses); quick display on all but
    // the "_" and "@" names, "_html" aside.
    const bool relation[] = {false, false, false, true, false, false, false, false, false, false};
    const bool qdisp[] = {true, true, true, true, true, false, false, true, true, true};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ((db->GetField(i)->flags & QemDbField::kRelation) != 0, relation[i]) << i;
        EXPECT_EQ(db->GetField(i)->Qdisp != 0, qdisp[i]) << i;
    }
    // One point: the frame is widened to a second of arc round it.
    ZuRotRect r;
    layer->GetRotRect(r);
    EXPECT_NEAR(r.width, 1.0 / 3600, 1e-12);
    EXPECT_NEAR(r.height, 1.0 / 3600, 1e-12);
    // The widening is even on both sides, so the point stays in the middle of the frame.
    EXPECT_NEAR(r.cx, 139.5, 1e-12);
}

// The integer 5 is met first, yet the field must be Real because 5.5 follows under the same name.
// A type fixed by the first value would lose the fraction. The "//" line inside the text belongs
// to the JSON and shows that comments are skipped.
TEST(GeoJsonReader, AFieldTakesTheWidestValueOfTheDocument)
{
    std::unique_ptr<QemLayer> layer = Read(Features(
        R"({"type":"Feature","properties":{"depth":5},"geometry":{"type":"Point","coordinates":[1,2]}},
           // a later feature with a real depth
           {"type":"Feature","properties":{"depth":5.5},"geometry":{"type":"Point","coordinates":[3,4]}})"));
    ASSERT_TRUE(layer);
    QemDb* db = layer->GetElmDb(kPnt);
    EXPECT_EQ(db->GetField(0)->Type, kFieldReal);
    EXPECT_EQ(db->GetValueDouble(0, 1), 5);
    EXPECT_EQ(db->GetValueDouble(0, 2), 5.5);
}

TEST(GeoJsonReader, MultiPartsMakeUnionsAndHolesTheirOwnPolygons)
{
    std::unique_ptr<QemLayer> layer = Read(Features(
        R"({"type":"Feature","properties":{"n":1},"geometry":{"type":"MultiPoint","coordinates":[[1,1],[2,2],[3]]}},
           {"type":"Feature","properties":{"n":2},"geometry":{"type":"MultiPoint","coordinates":[[4,4],[5,5],[6,6]]}},
           {"type":"Feature","properties":{"n":3},"geometry":{"type":"Polygon","coordinates":
              [[[0,0],[10,0],[10,10],[0,10],[0,0]],[[2,2],[4,2],[4,4],[2,2]]]}},
           {"type":"Feature","properties":{"n":4},"geometry":{"type":"MultiPolygon","coordinates":[[[[20,0],[21,0],[21,1],[20,0]]]]}},
           {"type":"Feature","properties":{"n":5},"geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3]]]}},
           {"type":"Feature","geometry":{"type":"GeometryCollection","geometries":[]}},
           {"type":"feature","geometry":{"type":"Point","coordinates":[9,9]}})"));
    ASSERT_TRUE(layer);
    // The lone [3] is not a position and is dropped, so the first feature gives 2 points and the
    // second 3. The last feature adds none: its type is written "feature", and the letter case
    // counts.
    EXPECT_EQ(layer->GetUsedCount(kPnt), 5);
    EXPECT_EQ(Members(*layer, kPnt, 1), (std::vector<int32_t>{1, 2}));
    // Unions are numbered from 1 for each member kind: points, polygons and arcs each have a union
    // 1 in this layer.
    EXPECT_EQ(Members(*layer, kPnt, 2), (std::vector<int32_t>{3, 4, 5}));
    // Point 4 is the second part of the second feature's three points, so each part carries the
    // values of its whole feature.
    EXPECT_EQ(Value(*layer, kPnt, "n", 4), u"2");
    // Polygon 1 is the outer ring of the third feature, 2 its hole and 3 the single part of the
    // MultiPolygon. The hole names its outer polygon in PAR and has 8 set in Flag.
    ASSERT_EQ(layer->GetUsedCount(kPol), 3);
    EXPECT_EQ(layer->GetPol(2)->PAR, 1);
    EXPECT_TRUE(layer->GetPol(2)->Flag & 8);
    EXPECT_FALSE(layer->GetPol(1)->Flag & 8);
    EXPECT_EQ(Value(*layer, kPol, "n", 1), u"3");
    EXPECT_NE(Value(*layer, kPol, "n", 2), u"3");  // the hole has no values of its own
    // A MultiPolygon makes a union even when it has one part only.
    EXPECT_EQ(Members(*layer, kPol, 1), (std::vector<int32_t>{3}));
    // The three rings give one arc each and the two lines another two, which makes 5. The lines
    // are arcs 4 and 5, as their feature comes after the polygons.
    EXPECT_EQ(layer->GetUsedCount(kArc), 5);
    EXPECT_EQ(Members(*layer, kArc, 1), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Value(*layer, kArc, "n", 5), u"5");
}

// The TopoJSON of the format's own example figures, its geometry also held against
// GDAL's TopoJSON driver.
TEST(GeoJsonReader, TopoJsonArcsDecodeAndShareTheirAttributes)
{
    // With a transform, an arc's first pair is a grid position and each later pair a step from the
    // one before. Arc 0 starts at 1000 * 0.001 + 139 = 140 and 500 * 0.002 + 35 = 36. The step
    // (10, -20) leads to grid position (1010, 480), which is 140.01 and 35.96.
    const QByteArray topo = R"({"type":"topology","transform":{"scale":[0.001,0.002],"translate":[139,35]},
      "arcs":[[[1000,500],[10,-20]],[[1010,480],[-10,0],[0,20]],[[0,0],[5,5]],[[2000,2000],[100,0]]],
      "objects":{
        "routes":{"type":"GeometryCollection","geometries":[
          {"type":"MultiLineString","arcs":[[3],[0]],"properties":{"name":"first"}},
          {"type":"MultiLineString","arcs":[[-4],[2]],"properties":{"name":"second"}}]},
        "area":{"type":"Polygon","arcs":[[0,-2]],"properties":{"name":"area"},"id":12}}})";
    std::unique_ptr<QemLayer> layer = Read(topo, QStringLiteral("t.topojson"));
    ASSERT_TRUE(layer);
    // Arcs 0 and 3 are each used twice, but every arc of the topology becomes one element, so
    // there are 4 and not more.
    ASSERT_EQ(layer->GetUsedCount(kArc), 4);
    const LayerArc* a = layer->GetArc(1);
    ASSERT_EQ(a->Count, 2);
    EXPECT_NEAR(a->AP[0].x, 140, 1e-12);
    EXPECT_NEAR(a->AP[0].y, 36, 1e-12);
    EXPECT_NEAR(a->AP[1].x, 140.01, 1e-12);
    EXPECT_NEAR(a->AP[1].y, 35.96, 1e-12);
    // Arc 3 (the fourth) carries the later line's values once; the groups
    // list it in each line.
    EXPECT_EQ(Value(*layer, kArc, "name", 4), u"second");
    EXPECT_EQ(Value(*layer, kArc, "name", 1), u"first");
    // A negative index means the arc run backwards, -1 standing for arc 0, so -4 is arc 3, which
    // is element 4 in the layer. Thus [[3],[0]] gives {4, 1} and [[-4],[2]] gives {4, 3}; the
    // union members carry no direction.
    EXPECT_EQ(Members(*layer, kArc, 1), (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(Members(*layer, kArc, 2), (std::vector<int32_t>{4, 3}));
    // The ring [0, -2]: arc 0 and arc 1 reversed.
    ASSERT_EQ(layer->GetUsedCount(kPol), 1);
    const LayerPol* pol = layer->GetPol(1);
    ASSERT_EQ(pol->BoundaryCount, 2);
    std::vector<int32_t> ring(pol->PBA, pol->PBA + 2);
    // Sorting takes the starting arc out of the comparison. The ring may then stand as written,
    // {-2, 1}, or with both signs turned, {-1, 2}; a minus marks a reversed arc.
    std::sort(ring.begin(), ring.end());
    EXPECT_TRUE(ring == (std::vector<int32_t>{-2, 1}) || ring == (std::vector<int32_t>{-1, 2}));
    EXPECT_EQ(Value(*layer, kPol, "name", 1), u"area");
    EXPECT_EQ(Value(*layer, kPol, "id", 1), u"12");
    // The tolerance equals the larger of the two scale steps, 0.002 in y.
    EXPECT_NEAR(layer->Rec().Tolerance, 0.002, 1e-15);

    QTemporaryDir dir;
    // GDAL knows the type in its own letter case only.
    QByteArray gdal = topo;
    gdal.replace("\"topology\"", "\"Topology\"");
    const QString path = DrawingTesting::WriteTemp(dir, "t.topojson", gdal);
    const QString info =
        QemTesting::RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path});
    // Arc 3 starts at 2000 * 0.001 + 139 = 141 and 2000 * 0.002 + 35 = 39, and its step of 100 in
    // x ends at 141.1. The checks on element 4 below hold the layer to the same figures.
    EXPECT_TRUE(info.contains(u"MULTILINESTRING ((141 39,141.1 39.0),(140 36,140.01 35.96))"))
        << info.toStdString();
    EXPECT_NEAR(layer->GetArc(4)->AP[0].x, 141, 1e-12);
    EXPECT_NEAR(layer->GetArc(4)->AP[1].x, 141.1, 1e-12);
    EXPECT_NEAR(layer->GetArc(4)->AP[1].y, 39, 1e-12);
}

// Rings that quantising drew together into a point or a line bound no
// area: such a ring is left out, and a polygon without its outer ring with
// it, as GDAL leaves them out (its POLYGON EMPTY). topojson-client's empty
// fixture, and one of ours with a ring of two points, one of three (there
// and back), an empty hole and an empty part of a MultiPolygon.
TEST(GeoJsonReader, EmptyTopoJsonPolygonsAreLeftOut)
{
    QTemporaryDir dir;
    // Arc 0 stays on one point, arc 1 goes to (1,1) and back, arc 2 is a triangle and arc 3 a
    // square. So "point" and "back" should vanish, "triangle" stay, "holed" lose only its hole and
    // "parts" keep its second part: three outer rings and no hole.
    const QString ours = DrawingTesting::WriteTemp(
        dir, "empty_rings.topojson",
        R"({"type":"Topology","transform":{"scale":[1,1],"translate":[0,0]},"objects":{
          "point":{"type":"Polygon","arcs":[[0]]},"back":{"type":"Polygon","arcs":[[1]]},
          "triangle":{"type":"Polygon","arcs":[[2]]},"holed":{"type":"Polygon","arcs":[[3],[0]]},
          "parts":{"type":"MultiPolygon","arcs":[[[0]],[[2]]]}},
          "arcs":[[[0,0],[0,0]],[[0,0],[1,1],[-1,-1]],[[0,0],[1,0],[0,1],[-1,-1]],
                  [[0,0],[4,0],[0,4],[-4,0],[0,-4]]]})");
    // The number of LINESTRING entries ogrinfo has to list for each file, which also shows that
    // the tool really read it.
    const struct {
        QString path;
        int lines;
    } cases[] = {{QStringLiteral(KIV_TESTDATA "/topojson-client/empty-q1e4.json"), 1}, {ours, 0}};
    // Matches one geometry line of the listing: the first group tells a MULTIPOLYGON from a
    // POLYGON, the second holds what is inside the outermost parentheses. "POLYGON EMPTY" has no
    // parentheses and so is not counted.
    static const QRegularExpression kPolygon(QStringLiteral("^\\s+(MULTI)?POLYGON \\((.*)\\)\\s*$"),
                                             QRegularExpression::MultilineOption);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString info = QemTesting::RunTool(QStringLiteral("ogrinfo"),
                                                 {QStringLiteral("-ro"), QStringLiteral("-al"), c.path});
        int rings = 0, outers = 0;
        for (auto it = kPolygon.globalMatch(info); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A ring opens with a parenthesis directly before a digit or a minus sign; the
            // parentheses that only group rings into parts are followed by another one and are not
            // counted.
            rings += int(m.captured(2).count(QRegularExpression(QStringLiteral("\\((?=[-\\d])"))));
            // The parts of a MULTIPOLYGON are separated by ")),((", so their number is one more
            // than the separators: "((a)),((b))" has one separator and two parts. A plain POLYGON
            // has one outer ring.
            outers += m.captured(1).isEmpty() ? 1 : int(m.captured(2).count(QStringLiteral(")),((")) + 1);
        }
        EXPECT_EQ(int(info.count(QStringLiteral("LINESTRING ("))), c.lines) << info.toStdString();
        GeoJsonReader reader;
        ASSERT_EQ(reader.ReadFile(c.path, nullptr), 1);
        std::unique_ptr<QemLayer> layer(reader.DetachLayer());
        int holes = 0;
        for (int32_t k = 1; k <= layer->GetUsedCount(kPol); ++k)
            if (layer->GetPol(k)->Flag & 8) ++holes;
        // Every ring is a polygon element of its own in the layer, hole or not. The total
        // therefore compares with GDAL's rings, and the total less the holes with its outer rings.
        EXPECT_EQ(layer->GetUsedCount(kPol), rings) << info.toStdString();
        EXPECT_EQ(layer->GetUsedCount(kPol) - holes, outers) << info.toStdString();
    }
}

// The second position must be taken as it stands, not as a step: added to the first, its x would
// be 279.1 instead of 139.6. A Point object of a topology has coordinates in place of arcs and
// becomes a point element.
TEST(GeoJsonReader, ATopologyWithoutTransformHoldsAbsolutePositions)
{
    std::unique_ptr<QemLayer> layer = Read(R"({"type":"Topology","arcs":[[[139.5,35.5],[139.6,35.4]]],
        "objects":{"l":{"type":"LineString","arcs":[0]},"p":{"type":"Point","coordinates":[139.7,35.3]}}})");
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->GetUsedCount(kArc), 1);
    EXPECT_EQ(layer->GetArc(1)->AP[1].x, 139.6);
    EXPECT_EQ(layer->GetArc(1)->AP[1].y, 35.4);
    ASSERT_EQ(layer->GetUsedCount(kPnt), 1);
    EXPECT_EQ(layer->GetPnt(1)->P.x, 139.7);
}

// Sound JSON can give no layer too: a feature or a geometry that is the root itself is not read,
// only collections and topologies are.
TEST(GeoJsonReader, TextsWithoutElementsGiveNoLayer)
{
    struct Case {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{\"type\":"},
        {"a lone feature", R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}})"},
        {"a bare geometry", R"({"type":"Point","coordinates":[1,2]})"},
        {"an arc position of text", R"({"type":"Topology","arcs":[[[1,"x"]]],"objects":{}})"},
        {"an empty collection", Features("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, so that no layer or message of the case before can show up
        // in this one.
        GeoJsonReader reader;
        EXPECT_EQ(reader.ReadStream(c.text, QStringLiteral("x.geojson"), nullptr), 0);
        EXPECT_EQ(reader.DetachLayer(), nullptr);
    }
    GeoJsonReader reader;
    reader.ReadStream("[1,", QStringLiteral("x"), nullptr);
    EXPECT_FALSE(reader.GetErrorText().isEmpty());
    EXPECT_EQ(GeoJsonReader().ReadFile(QStringLiteral("/nonexistent/x.geojson"), nullptr), 0);
}

// A file of several kinds of features against GDAL's reading of it.
TEST(GeoJsonReader, AgreesWithGdalOnAFile)
{
    // One feature has a depth of 12.5 and the other the integer 3. GDAL puts both in one table
    // with a Real depth, while the layer keeps the line's values and the point's in separate
    // databases.
    const QByteArray text = Features(
        R"({"type":"Feature","properties":{"name":"港","depth":12.5},"geometry":{"type":"LineString","coordinates":[[139.1,35.1],[139.2,35.3]]}},
           {"type":"Feature","properties":{"name":"岬","depth":3},"geometry":{"type":"Point","coordinates":[139.4,35.6]}})");
    QTemporaryDir dir;
    const QString path = DrawingTesting::WriteTemp(dir, "harbour.geojson", text);
    GeoJsonReader reader;
    ASSERT_EQ(reader.ReadFile(path, nullptr), 1);
    std::unique_ptr<QemLayer> layer(reader.DetachLayer());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetTitle(), u"harbour");
    const QString info =
        QemTesting::RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path});
    EXPECT_TRUE(info.contains(u"Feature Count: 2")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"depth (Real) = 12.5")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"depth (Real) = 3")) << info.toStdString();
    // Field 1 is depth, as name comes first in the properties.
    EXPECT_EQ(layer->GetElmDb(kArc)->GetField(1)->Type, kFieldReal);
    EXPECT_EQ(layer->GetElmDb(kArc)->GetValueDouble(1, 1), 12.5);
    EXPECT_EQ(Value(*layer, kPnt, "name", 1), u"岬");
    EXPECT_EQ(layer->GetElmDb(kPnt)->GetValueDouble(1, 1), 3);
    EXPECT_TRUE(info.contains(u"LINESTRING (139.1 35.1,139.2 35.3)")) << info.toStdString();
    EXPECT_EQ(layer->GetArc(1)->AP[1].y, 35.3);
}

// The EPSG code inside the crs name decides the frame: the layer turns from degrees to plane
// coordinates, and the widening round a single point changes from a second of arc to ten units
// with it.
TEST(GeoJsonReader, TheCrsNameSetsTheFrame)
{
    std::unique_ptr<QemLayer> layer = Read(
        R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::6677"}},
                 "features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[-5000,2000]}}]})");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetCoordType(), CoordInfo::kPlane);
    // Ten units round a single point in a plane frame.
    ZuRotRect r;
    layer->GetRotRect(r);
    EXPECT_NEAR(r.width, 10, 1e-9);
}
