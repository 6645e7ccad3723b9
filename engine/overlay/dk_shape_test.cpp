/*
 * Checks DKShape layers and their elements through two stored forms, the bytes of one element and
 * the GeoJSON text of a layer, along with bounds, counting and the small text parsers.
 * FillEveryKind builds a layer of six elements that the byte, save and stream tests share; each
 * sends it out and back, then compares or counts what returns. Outside programs act as judges:
 * cs2cs for the circle bounds, jq and ogrinfo for the saved text. Elements are numbered from 1, so
 * the loops run from 1 up to and including the count.
 */
#include "engine/overlay/dk_shape.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/run_tool.h"
#include "engine/overlay/testing/drawing_layer_fixture.h"
#include "util/core/zu_file.h"

namespace {

using DrawingTesting::As;
using DrawingTesting::Points;
using DrawingTesting::WriteTemp;

using Elm = DKShape::DKElm;

// FromBytes refuses bytes of another kind and appends attributes to those already there, so
// reading back needs an empty element of the matching type. A kind not listed here gives a circle
// marker, so a new kind needs its own case.
std::unique_ptr<Elm> Fresh(int kind)
{
    switch (kind) {
        case DKShape::kPoint:
            return std::make_unique<DKShape::DKPoint>();
        case DKShape::kLine:
            return std::make_unique<DKShape::DKLine>();
        case DKShape::kPolygon:
            return std::make_unique<DKShape::DKPolygon>();
        case DKShape::kCircle:
            return std::make_unique<DKShape::DKCircle>();
        default:
            return std::make_unique<DKShape::DKCircleMarker>();
    }
}

// Every kind with its fields away from the defaults, and values the
// dialect's texts alone would round.
void FillEveryKind(DKShape& layer)
{
    auto p = std::make_unique<DKShape::DKPoint>();
    p->name = QStringLiteral("灯台 \"A\" \\ tab\there");
    p->description = QStringLiteral("two\r\nlines");
    // The key k comes twice because the byte form keeps an ordered list of pairs, repeats
    // included; the GeoJSON save test has to erase one of them first. The third pair sends a
    // backslash, a quote and a control character through the escaping.
    p->attributes = {{QStringLiteral("k"), QStringLiteral("1")},
                     {QStringLiteral("k"), QStringLiteral("2")},
                     {QStringLiteral("\\\""), QStringLiteral("\x01")}};
    // The text writes coordinates with ten decimals, as many as x and y have here, so both survive
    // it. The z of 7 survives in the bytes only.
    p->position = _FPOINT(139.1234567891, 35.9876543219, 7);
    p->iconUrl = QStringLiteral("http://example.invalid/i.png");
    p->iconScale = 1.5;
    p->iconOpacity = 128;
    // The top byte, 0xDD, is the opacity. The #rrggbb text of _textColor has no room for it, so a
    // GeoJSON round trip has to carry it some other way.
    p->textColor = 0xDDAA0000;
    p->textFactor = 0.5;
    p->hidden = 1;
    p->reserved = 9;
    layer.AddElm(std::move(p));
    auto d = std::make_unique<DKShape::DKPoint>();
    d->html = QStringLiteral("<b>x</b>");
    // A scale of 1.5 is written as icon size 30, so 1.23 comes to 24.6, which a whole-number size
    // alone could not give back.
    d->iconScale = 1.23;
    d->textColor = 0x11223344;
    layer.AddElm(std::move(d));
    auto l = std::make_unique<DKShape::DKLine>();
    l->points = Points({_FPOINT(139, 35), _FPOINT(139.5, 35.5)});
    l->weight = 2.5;
    l->color = 0x80123456;
    layer.AddElm(std::move(l));
    auto g = std::make_unique<DKShape::DKPolygon>();
    // Three points, left open: AddElm appends the first one again, which is why ogrinfo later
    // lists four.
    g->ring = Points({_FPOINT(139, 35), _FPOINT(140, 35), _FPOINT(140, 36)});
    layer.AddElm(std::move(g));
    auto c = std::make_unique<DKShape::DKCircle>();
    c->center = _FPOINT(139.7, 35.6);
    c->radius = 250.25;
    layer.AddElm(std::move(c));
    auto m = std::make_unique<DKShape::DKCircleMarker>();
    m->center = _FPOINT(139.8, 35.7);
    m->radius = 12;
    layer.AddElm(std::move(m));
}

// The caller joins the features with commas; an empty argument gives a collection without
// features.
QByteArray Collection(const QByteArray& features)
{
    return "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}";
}

}  // namespace

TEST(DKShapeBytes, ReadBackEveryFieldAndRefuseWhatRunsPastTheEnd)
{
    DKShape layer;
    FillEveryKind(layer);
    for (int i = 1; i <= layer.GetElmCount(); ++i) {
        SCOPED_TRACE(i);
        const Elm* e = layer.GetElm(i);
        QByteArray form;
        const int size = e->ToBytes(form);
        ASSERT_EQ(size, form.size());
        std::unique_ptr<Elm> copy = Fresh(e->kind);
        ASSERT_EQ(copy->FromBytes(form), form.size());
        // Writing the copy out again compares all the fields the format holds at once, with no
        // list of them to keep up to date here.
        QByteArray again;
        copy->ToBytes(again);
        EXPECT_EQ(again, form);
        // Cuts the form at each length from 0 to one byte short. A read that fails late, after the
        // name and pairs were parsed, must still return 0 and leave both empty, so nothing may be
        // stored before the whole form has been read.
        for (qsizetype n = 0; n < form.size(); ++n) {
            std::unique_ptr<Elm> fresh = Fresh(e->kind);
            EXPECT_EQ(fresh->FromBytes(form.left(n)), 0) << n;
            EXPECT_TRUE(fresh->attributes.empty());
            EXPECT_TRUE(fresh->name.isEmpty());
        }
    }
    // On bytes: a line's base, a repeated key, then weight, colour, points.
    DKShape::DKLine line;
    line.attributes = {{QStringLiteral("k"), QStringLiteral("a")},
                       {QStringLiteral("k"), QStringLiteral("b")}};
    line.points = Points({_FPOINT(1, 2, 3)});
    QByteArray bytes;
    line.ToBytes(bytes);
    // Numbers are little-endian. The pair count 02000000 is followed by four texts, each a 32-bit
    // length and its UTF-16 units: 01000000 6b00 is one unit, k. Then 0000000000001440 is the
    // default weight 5 as a double, ff00007f the colour 0x7F0000FF, 01000000 the number of points,
    // and the last three doubles are 1, 2 and 3.
    EXPECT_EQ(bytes.toHex(), QByteArray("03000000"
                                        "01000000"
                                        "00000000"
                                        "00000000"
                                        "00000000"
                                        "00000000"
                                        "02000000"
                                        "010000006b00"
                                        "010000006100"
                                        "010000006b00"
                                        "010000006200"
                                        "0000000000001440"
                                        "ff00007f"
                                        "01000000"
                                        "000000000000f03f"
                                        "0000000000000040"
                                        "0000000000000840"));
    // Reading into an element that has pairs appends after them.
    DKShape::DKLine other;
    other.attributes = {{QStringLiteral("x"), QStringLiteral("y")}};
    ASSERT_GT(other.FromBytes(bytes), 0);
    // One pair was there and two were read, so index 2 is the second k with its value b. A caller
    // that wants only the stored pairs has to start from an empty element.
    ASSERT_EQ(other.attributes.size(), 3u);
    EXPECT_EQ(other.attributes[2].second, u"b");
    EXPECT_EQ(DKShape::DKPoint().FromBytes(bytes), 0);  // another kind
    EXPECT_EQ(Elm().FromBytes(bytes), 0);               // the bare base
}

TEST(DKShapeLayer, CountsValidElementsAndClosesPolygons)
{
    DKShape layer;
    EXPECT_TRUE(layer.GetTitle().startsWith(u"DKShape-"));
    auto g = std::make_unique<DKShape::DKPolygon>();
    g->ring = Points({_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(1, 1)});
    layer.AddElm(std::move(g));
    auto closed = std::make_unique<DKShape::DKPolygon>();
    // First and last point already agree, so nothing is appended and the size stays 3, while the
    // open ring above grows from 3 to 4.
    closed->ring = Points({_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(0, 0)});
    layer.AddElm(std::move(closed));
    auto off = std::make_unique<DKShape::DKLine>();
    off->valid = 0;
    layer.AddElm(std::move(off));
    EXPECT_EQ(As<DKShape::DKPolygon>(layer, 1)->ring.GetSize(), 4);
    EXPECT_EQ(As<DKShape::DKPolygon>(layer, 2)->ring.GetSize(), 3);
    EXPECT_EQ(layer.GetElmCount(), 3);
    EXPECT_EQ(layer.GetValidCount(), 2);
    // Index 0 lies before the first element, 3 exists but has valid 0, and 4 is past the end. All
    // give null, so an index up to GetElmCount still needs a null check here.
    EXPECT_EQ(layer.GetValidElm(0), nullptr);
    EXPECT_EQ(layer.GetValidElm(3), nullptr);
    EXPECT_EQ(layer.GetValidElm(4), nullptr);
    DKShape::DKCircle c;
    c.Offset(1, 2);
    EXPECT_EQ(c.center.x, 1);
    EXPECT_EQ(c.center.y, 2);
}

// The circle's bounds against PROJ: the centre to UTM in its own zone,
// the radius off both coordinates, back to degrees.
TEST(DKShapeLayer, CircleBoundsAgreeWithProj)
{
    struct Case {
        double lon, lat, radius;
    } cases[] = {{139.7, 35.6, 1000}, {141.35, 43.06, 25000}, {127.68, 26.21, 300}, {135.0, 34.0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lon);
        DKShape::DKCircle c;
        c.center = _FPOINT(k.lon, k.lat);
        c.radius = k.radius;
        FRect r;
        ASSERT_EQ(c.GetBounds(r), 1);
        // UTM zones are 6 degrees wide and counted from 180 west: 139.7 gives 319.7 / 6 = 53.28,
        // floored to 53, plus 1 is zone 54.
        const int zone = int(std::floor((k.lon + 180) / 6)) + 1;
        const QString utm = QStringLiteral("+proj=utm +zone=%1 +ellps=GRS80").arg(zone);
        QProcess forward;
        ASSERT_TRUE(KivTesting::StartJudge(
            forward, QStringLiteral("cs2cs"),
            (QStringLiteral("-f %.9f +proj=longlat +ellps=GRS80 +to ") + utm).split(u' ')));
        forward.write(QString::asprintf("%.10f %.10f\n", k.lon, k.lat).toLatin1());
        // cs2cs reads until its input ends. With the channel left open it would keep waiting for
        // more, and waitForFinished would run into its timeout.
        forward.closeWriteChannel();
        forward.waitForFinished();
        // Tabs and the line end become single spaces, so the split yields plain numbers with
        // easting and northing first.
        const QStringList en = QString::fromLatin1(forward.readAll()).simplified().split(u' ');
        ASSERT_GE(en.size(), 2);
        QProcess inverse;
        ASSERT_TRUE(KivTesting::StartJudge(
            inverse, QStringLiteral("cs2cs"),
            (QStringLiteral("-f %.12f ") + utm + QStringLiteral(" +to +proj=longlat +ellps=GRS80"))
                .split(u' ')));
        // Taking the radius off both easting and northing gives the south-west corner of a square
        // around the centre. This one corner sets both the width and the height of the expected
        // box.
        inverse.write(
            QString::asprintf("%.6f %.6f\n", en[0].toDouble() - k.radius, en[1].toDouble() - k.radius)
                .toLatin1());
        inverse.closeWriteChannel();
        inverse.waitForFinished();
        const QStringList ll = QString::fromLatin1(inverse.readAll()).simplified().split(u' ');
        ASSERT_GE(ll.size(), 2);
        // The corner's distance in degrees is applied on both sides of the centre, so the expected
        // box is symmetric in degrees rather than in metres. A radius of 0 shrinks it to the
        // centre.
        const double dx = std::fabs(ll[0].toDouble() - k.lon), dy = std::fabs(ll[1].toDouble() - k.lat);
        // A difference of 1e-8 degrees is about a millimetre on the ground.
        EXPECT_NEAR(r.x0, k.lon - dx, 1e-8);
        EXPECT_NEAR(r.x1, k.lon + dx, 1e-8);
        EXPECT_NEAR(r.y0, k.lat - dy, 1e-8);
        EXPECT_NEAR(r.y1, k.lat + dy, 1e-8);
    }
    DKShape::DKCircleMarker m;
    m.center = _FPOINT(1, 2);
    FRect r;
    m.GetBounds(r);
    EXPECT_EQ(r.x0, r.x1);
}

// The writer's bytes, from the dialect's own examples.
TEST(DKShapeGeoJson, WritesTheDialectByteForByte)
{
    DKShape empty;
    EXPECT_EQ(empty.ToGeoJson(), "{ \"type\": \"FeatureCollection\", \"features\": [ ]\r\n}\r\n");

    DKShape layer;
    auto l = std::make_unique<DKShape::DKLine>();
    l->description = QStringLiteral("d");
    l->points = Points({_FPOINT(139, 35), _FPOINT(139.5, 35.25, 9)});
    layer.AddElm(std::move(l));
    auto p = std::make_unique<DKShape::DKPoint>();
    p->name = QStringLiteral("A");
    // A pair with an empty key is left out of the properties; depth is written under its own key,
    // after the name and before the style keys.
    p->attributes = {{QString(), QStringLiteral("dropped")}, {QStringLiteral("depth"), QStringLiteral("12")}};
    // The text holds sizes instead of factors, each multiplied by 20: scale 1.5 becomes an icon of
    // 30 by 30 anchored at its middle, 15, and text factor 0.5 becomes 10.
    p->iconScale = 1.5;
    p->textFactor = 0.5;
    // From the top byte down a colour holds opacity, blue, green and red, so 0xFFAA0000 is written
    // as #0000aa.
    p->textColor = 0xFFAA0000;
    p->position = _FPOINT(139.1, 35.2);
    layer.AddElm(std::move(p));
    auto c = std::make_unique<DKShape::DKCircle>();
    c->radius = 250;
    c->fillColor = 0xFF00FF00;
    layer.AddElm(std::move(c));
    auto hidden = std::make_unique<DKShape::DKLine>();
    // An element that is not valid is not written, so four elements give three features.
    hidden->valid = 0;
    layer.AddElm(std::move(hidden));
    // The line's default opacity byte 0x7F is 127 / 255 = 0.498, written as 0.50. Its second point
    // has a z of 9, which does not appear, as coordinates are written as x and y only.
    EXPECT_EQ(
        layer.ToGeoJson().toStdString(),
        "{ \"type\": \"FeatureCollection\", \"features\": [ "
        "{ \"type\": \"Feature\", \"properties\": {\"description\": \"d\",\"_color\": \"#ff0000\","
        "\"_opacity\": 0.50,\"_weight\": 5 }, \"geometry\": { \"type\": \"LineString\", \"coordinates\": "
        "[ [139.0000000000, 35.0000000000], [139.5000000000, 35.2500000000] ] } }\r\n,\r\n"
        "{ \"type\": \"Feature\", \"properties\": {\"name\": \"A\",\"depth\": \"12\",\"_markerType\": "
        "\"Icon\",\"_iconSize\": [ 30, 30 ],\"_iconAnchor\": [ 15, 15 ],\"_textFactor\": 10 ,\"_textColor\": "
        "\"#0000aa\" }, \"geometry\": { \"type\": \"Point\", \"coordinates\": [139.1000000000, "
        "35.2000000000] "
        "} }\r\n,\r\n"
        "{ \"type\": \"Feature\", \"properties\": {\"_markerType\": \"Circle\",\"_color\": \"#ff0000\","
        "\"_opacity\": 0.50,\"_weight\": 5,\"_fillColor\": \"#00ff00\",\"_fillOpacity\": 1.00,\"_radius\": "
        "250.0 }, \"geometry\": { \"type\": \"Point\", \"coordinates\": [0.0000000000, 0.0000000000] } }\r\n"
        "]\r\n}\r\n");
    ZuMemFile file;
    ASSERT_EQ(layer.WriteBinary(&file, nullptr, nullptr), 1);
    // WriteBinary puts the three bytes of the UTF-8 mark before the same text, hence the 3.
    EXPECT_EQ(file.GetLength(), uint64_t(layer.ToGeoJson().size() + 3));
    const auto* bytes = reinterpret_cast<const char*>(file.GetBuffer());
    EXPECT_EQ(QByteArray(bytes, 3), "\xEF\xBB\xBF");
}

// Texts with quotes, backslashes, tabs and controls stay valid JSON (jq,
// GDAL), and the layer reads back the same, rounded values and the hidden
// switch included.
TEST(DKShapeGeoJson, ASavedLayerIsValidAndReadsBackTheSame)
{
    DKShape layer;
    FillEveryKind(layer);
    // A JSON object names each member once: of a repeated key the text
    // keeps one.
    auto& pairs = layer.GetElm(1)->attributes;
    pairs.erase(pairs.begin());
    const QByteArray text = layer.ToGeoJson();
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, "layer.geojson", text);
    int exit = -1;
    // With -e the exit code of jq also depends on the value printed: an object gives 0, a text
    // that does not parse gives another code.
    QemTesting::RunTool(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("."), path}, &exit);
    EXPECT_EQ(exit, 0) << text.toStdString();
    // With -r jq prints the string itself, so the quotes, the backslash and the tab must come back
    // unescaped; trimmed drops the line end jq adds.
    const QString name = QemTesting::RunTool(
        QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".features[0].properties.name"), path});
    EXPECT_EQ(name.trimmed(), u"灯台 \"A\" \\ tab\there");
    const QString info =
        QemTesting::RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path});
    EXPECT_TRUE(info.contains(u"Feature Count: 6")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"LINESTRING (139 35,139.5 35.5)")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"POLYGON ((139 35,140 35,140 36,139 35))")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"_markerType (String) = CircleMarker")) << info.toStdString();

    DKShape read;
    ASSERT_EQ(read.ReadGeoJson(text), 1);
    // The loop uses elements of both layers at the same index, so the counts have to agree before
    // it starts.
    ASSERT_EQ(read.GetElmCount(), layer.GetElmCount());
    for (int i = 1; i <= layer.GetElmCount(); ++i) {
        SCOPED_TRACE(i);
        QByteArray a, b;
        Elm* mine = layer.GetElm(i);
        // z is not part of the dialect.
        if (auto* p = dynamic_cast<DKShape::DKPoint*>(mine)) p->position.z = 0;
        mine->ToBytes(a);
        read.GetElm(i)->ToBytes(b);
        EXPECT_EQ(b.toHex().toStdString(), a.toHex().toStdString());
    }
}

TEST(DKShapeGeoJson, ReadsPlainGeoJsonWithTheElementDefaults)
{
    // The text begins with the UTF-8 mark and has a line comment and a block comment between
    // features. Standard JSON has no comments, but this reader has to accept them.
    const QByteArray plain =
        "\xEF\xBB\xBF" +
        Collection(
            "{\"type\":\"Feature\",\"properties\":{\"depth\":12.5,\"ok\":true,\"tags\":[1,[2,3]],\"none\":"
            "null,"
            "\"name\":\"feature\"},\r\n"
            "\"geometry\":{\"type\":\"Polygon\",\"properties\":{\"name\":\"geometry\"},\"coordinates\":"
            "[[[0,0],[4,0],[4,4]],[[1,1],[2,1],[2,2],[1,1]]]}},\r\n"
            "// a comment before the end\r\n"
            "{\"type\":\"Feature\",\"properties\":{\"_markerType\":\"Circle\",\"_radius\":\"250\"},"
            "\"geometry\":{\"type\":\"Point\",\"coordinates\":[139,35]}},"
            "{\"type\":\"feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,1]}},"
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"point\",\"coordinates\":[1,1]}},"
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"MultiLineString\",\"coordinates\":[[[0,0],[1,1]],"
            "[],[[2,2],[3,3]]]}},"
            "/* block */ {\"type\":\"Feature\",\"properties\":{\"_color\":\"#00ff00\"},"
            "\"geometry\":{\"type\":\"MultiPoint\",\"coordinates\":[[5,6],[7],[8,9]]}}");
    DKShape layer;
    ASSERT_EQ(layer.ReadGeoJson(plain), 1);
    // The polygon and the circle give one element each. The types feature and point in lower case
    // are not recognised and give none. The MultiLineString gives two lines, its empty part
    // skipped, and the MultiPoint two points, as [7] lacks a second coordinate: 1 + 1 + 2 + 2 = 6.
    ASSERT_EQ(layer.GetElmCount(), 6);
    auto* g = As<DKShape::DKPolygon>(layer, 1);
    ASSERT_TRUE(g);
    // Feature and geometry both carry a name, and the geometry's wins. It fills the element's own
    // field and is not counted among the four attributes.
    EXPECT_EQ(g->name, u"geometry");
    // The outer ring has three points and is closed to four. Element 2 is already the circle, so
    // the hole gives no element of its own.
    EXPECT_EQ(g->ring.GetSize(), 4);
    ASSERT_EQ(g->attributes.size(), 4u);
    // Attribute values are kept as text: a number is padded with zeros, true stays a word, nested
    // arrays are flattened with spaces between the items, and null becomes an empty text under its
    // key.
    EXPECT_EQ(g->attributes[0], std::make_pair(QStringLiteral("depth"), QStringLiteral("12.50000000000000")));
    EXPECT_EQ(g->attributes[1].second, u"true");
    EXPECT_EQ(g->attributes[2].second, u"1 2 3");
    EXPECT_EQ(g->attributes[3], std::make_pair(QStringLiteral("none"), QString()));
    // Absent style keys leave the element's defaults: drawn, not invisible.
    EXPECT_EQ(g->weight, 5.0);
    EXPECT_EQ(g->color, 0x7F0000FFu);
    EXPECT_EQ(g->fillColor, 0x7F00FF00u);
    auto* c = As<DKShape::DKCircle>(layer, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, DKShape::kCircle);
    // The radius came as the quoted text 250 and is still read as a number.
    EXPECT_EQ(c->radius, 250);
    EXPECT_EQ(c->weight, 5.0);
    EXPECT_EQ(As<DKShape::DKLine>(layer, 3)->points.GetSize(), 2);
    EXPECT_EQ(As<DKShape::DKLine>(layer, 4)->points[1].x, 3);
    auto* point = As<DKShape::DKPoint>(layer, 5);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->position.x, 5);
    EXPECT_EQ(As<DKShape::DKPoint>(layer, 6)->position.y, 9);

    DKShape bad;
    // Broken JSON returns 0, while valid JSON that is no feature collection returns 1 and adds
    // nothing, so a result of 1 does not promise any elements.
    EXPECT_EQ(bad.ReadGeoJson("{\"type\":"), 0);
    EXPECT_EQ(bad.ReadGeoJson("[1,2]"), 1);
    EXPECT_EQ(bad.GetElmCount(), 0);
}

TEST(DKShapeGeoJson, ParsesColoursAndIconSizes)
{
    // Without an opacity the colour is opaque, top byte 0xFF. With 0.50 it is 0.5 * 255 = 127.5,
    // cut to 127 or 0x7F. A null colour with a null opacity gives 0.
    EXPECT_EQ(ParseColorOpacity(QStringLiteral("#ff0000"), nullptr), 0xFF0000FFu);
    const QString half = QStringLiteral("0.50");
    EXPECT_EQ(ParseColorOpacity(QStringLiteral("#0000aa"), &half), 0x7FAA0000u);
    const QString none;
    EXPECT_EQ(ParseColorOpacity(QString(), &none), 0u);
    EXPECT_EQ(DKColorText(0x7F0000FF), u"#ff0000");
    int w = 0, h = 0;
    // Two numbers may be parted by a space or by a comma and a tab. A single number or a width of
    // 0 is refused.
    EXPECT_TRUE(ParseIconSize(QStringLiteral("30 30"), w, h));
    EXPECT_EQ(w, 30);
    EXPECT_TRUE(ParseIconSize(QStringLiteral("40,\t20"), w, h));
    EXPECT_EQ(h, 20);
    EXPECT_FALSE(ParseIconSize(QStringLiteral("30"), w, h));
    EXPECT_FALSE(ParseIconSize(QStringLiteral("0 30"), w, h));
}

TEST(DKShapeGeoJson, ReadsFromAFileAndAStream)
{
    DKShape layer;
    FillEveryKind(layer);
    ZuMemFile file;
    ASSERT_EQ(layer.WriteGeoJson(&file), 1);
    // Writing leaves the position at the end, so the file is rewound before it is read.
    file.SeekToBegin();
    DKShape read;
    ASSERT_EQ(read.ReadFromStream(&file, static_cast<int64_t>(file.GetLength()), nullptr, nullptr), 1);
    EXPECT_EQ(read.GetElmCount(), 6);
    QTemporaryDir dir;
    ZuMemFile marked;
    layer.WriteBinary(&marked, nullptr, nullptr);
    // This file starts with the UTF-8 mark from WriteBinary, which Load has to skip.
    const QString path = WriteTemp(dir, "m.geojson",
                                   QByteArray(reinterpret_cast<const char*>(marked.GetBuffer()),
                                              static_cast<qsizetype>(marked.GetLength())));
    DKShape loaded;
    EXPECT_EQ(loaded.Load(path, nullptr, nullptr), 1);
    EXPECT_EQ(loaded.GetElmCount(), 6);
    EXPECT_EQ(loaded.Load(dir.filePath("none"), nullptr, nullptr), 0);
}
