/*
 * Exercises a CJShape layer as a list in memory, as the byte form of its elements and as KML text.
 * Much of it starts from FillEveryKind, which adds a point, a text, a line, a polygon and a circle
 * in that order, so later checks address them by the positions 1 to 5. The byte tests write an
 * element, read it into a fresh object of the same kind and write it again, comparing bytes. The
 * KML tests hand the written text to xmllint and ogrinfo, then to ReadKml on an empty layer. The
 * programs convert, xmllint and ogrinfo must therefore be present where the tests run.
 */
#include "engine/overlay/cj_shape.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "engine/base/testing/run_tool.h"
#include "engine/overlay/testing/drawing_layer_fixture.h"
#include "engine/overlay/elm_bytes.h"
#include "util/core/zu_file.h"

namespace {

using DrawingTesting::As;
using DrawingTesting::Points;
using DrawingTesting::WriteTemp;

using Elm = CJShape::CJElm;

// One element of every kind, with every field away from its default.
void FillEveryKind(CJShape& layer)
{
    // The name holds characters that XML must escape and letters outside ASCII, and the
    // description a line break and a tab, so the KML tests notice if any of them is lost or
    // altered on the way.
    auto p = std::make_unique<CJShape::CJPoint>();
    p->name = QStringLiteral("港 <入口> & \"灯\"");
    p->description = QStringLiteral("line one\nline two\ttabbed");
    p->attrs = QStringLiteral("a=1");
    p->cflag = 3;
    p->cflag2 = -4;
    p->href = QStringLiteral("icons/anchor.png");
    p->scale = 1.5;
    // The height has two decimals on purpose: the KML text keeps one, so 12.34 is expected as 12.3
    // after writing.
    p->position = _FPOINT(139.7654321012, 35.1234567891, 12.34);
    layer.AddElm(std::move(p));
    auto t = std::make_unique<CJShape::CJText>();
    t->name = QStringLiteral("label");
    // Colours hold alpha in the top byte, then blue, green and red. 0x80ff0000 is thus a
    // half-transparent blue, which the KML test expects as the rgb text "0,0,255".
    t->colour = int32_t(0x80ff0000);
    t->bkColour = int32_t(0xff00ff00);
    t->scale = 2.25;
    t->tflag = 1;
    t->position = _FPOINT(139.5, 35.5);
    layer.AddElm(std::move(t));
    auto l = std::make_unique<CJShape::CJLine>();
    l->lineStyle = 2;
    l->width = 3.5;
    l->colour = int32_t(0xff0000ff);
    l->points = Points({_FPOINT(139, 35), _FPOINT(139.1, 35.05), _FPOINT(139.2, 35)});
    layer.AddElm(std::move(l));
    auto g = std::make_unique<CJShape::CJPolygon>();
    g->lineStyle = 1;
    g->width = 2;
    g->lineColour = int32_t(0xff112233);
    g->fillStyle = 4;
    g->fillColour = int32_t(0x40445566);
    // The ring is left open. AddElm closes it by repeating the first point, so later checks expect
    // four points, not three.
    g->ring = Points({_FPOINT(139, 35), _FPOINT(139.2, 35), _FPOINT(139.2, 35.2)});
    layer.AddElm(std::move(g));
    auto c = std::make_unique<CJShape::CJCircle>();
    c->lineStyle = 3;
    c->width = 2;
    c->lineColour = int32_t(0xff112233);
    c->fillStyle = 4;
    c->fillColour = int32_t(0x40445566);
    c->SetCircle(_FPOINT(139.6, 35.3), 1234.5);
    // The only element here that is switched off. It must come out with visibility 0 in the KML
    // and still have valid 0 when read back.
    c->valid = 0;
    layer.AddElm(std::move(c));
}

}  // namespace

// The byte form on bytes: the base integers, texts as counted UTF-16 and
// each kind's fixed run, as the element's own class reads it back.
TEST(CJShapeBytes, AreTheFieldsInOrderAndReadBack)
{
    CJShape::CJText t;
    QByteArray bytes;
    // The 72 bytes are 36 in the head below, 8 for the scale, and 28 more that this default text
    // checks only through the total.
    EXPECT_EQ(t.ToBytes(bytes), 72);
    // Integers are little-endian. Four base integers come first (16 bytes), then three zero counts
    // for the empty texts (12 bytes), then the two default colours: ffff00b2 is 0xb200ffff and
    // ffffff00 is 0x00ffffff.
    const QByteArray head = QByteArray::fromHex(
        "02000000"
        "01000000"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "ffff00b2"
        "ffffff00");
    EXPECT_EQ(bytes.left(head.size()).toHex(), head.toHex());
    EXPECT_EQ(bytes.mid(36, 8).toHex(), QByteArray::fromHex("000000000000f03f").toHex());  // scale 1.0

    CJShape layer;
    FillEveryKind(layer);
    for (int i = 1; i <= layer.GetElmCount(); ++i) {
        SCOPED_TRACE(i);
        QByteArray form;
        const Elm* e = layer.GetElm(i);
        const int size = e->ToBytes(form);
        ASSERT_EQ(size, form.size());
        std::unique_ptr<Elm> copy;
        // FromBytes accepts only the form of its own kind, so the object to read into has to be
        // chosen by kind before the call. A new kind needs a case here, or its form would be
        // offered to a circle.
        switch (e->kind) {
            case CJShape::kPoint:
                copy = std::make_unique<CJShape::CJPoint>();
                break;
            case CJShape::kText:
                copy = std::make_unique<CJShape::CJText>();
                break;
            case CJShape::kLine:
                copy = std::make_unique<CJShape::CJLine>();
                break;
            case CJShape::kPolygon:
                copy = std::make_unique<CJShape::CJPolygon>();
                break;
            default:
                copy = std::make_unique<CJShape::CJCircle>();
                break;
        }
        ASSERT_EQ(copy->FromBytes(form), form.size());
        QByteArray again;
        copy->ToBytes(again);
        // Comparing the second writing with the first covers the fields that are in the form. A
        // field left out of the form, such as the polygon's fillStyle, cannot show up here and is
        // checked separately below.
        EXPECT_EQ(again, form);
        // Every form cut short is refused and changes nothing.
        for (qsizetype n = 0; n < form.size(); n += (n < 64 ? 1 : 97)) {
            // Lengths below 64 are tried one by one, then in steps of 97 (64, 161, 258 and so on).
            // For the circle's 4428 bytes that makes 64 + 45 = 109 tries.
            std::unique_ptr<Elm> fresh(e->kind == CJShape::kText ? static_cast<Elm*>(new CJShape::CJText)
                                                                 : static_cast<Elm*>(new CJShape::CJLine));
            QByteArray before, after;
            fresh->ToBytes(before);
            EXPECT_EQ(fresh->FromBytes(form.left(n)), 0) << n;
            fresh->ToBytes(after);
            EXPECT_EQ(after, before) << n;
        }
    }
    // A circle keeps its point list after centre and radius; the polygon's
    // fill style is not part of the form.
    QByteArray circle;
    layer.GetElm(5)->ToBytes(circle);
    // 16 bytes of base integers, 12 for the counts of three empty texts, 52 of fixed fields, 4 for
    // the point count, and 181 points of three doubles each. The 52 are the 20 a polygon also has,
    // plus 24 for the centre and 8 for the radius.
    EXPECT_EQ(circle.size(), 16 + 12 + 52 + 4 + 181 * 24);
    CJShape::CJPolygon g;
    // A value different from the 4 in the layer's polygon, so that a fillStyle overwritten by
    // FromBytes would be seen.
    g.fillStyle = 6;
    QByteArray polygon;
    layer.GetElm(4)->ToBytes(polygon);
    ASSERT_GT(g.FromBytes(polygon), 0);
    EXPECT_EQ(g.fillStyle, 6);
    // A form of another kind is not read.
    EXPECT_EQ(g.FromBytes(circle), 0);
    // A count that runs past the end is refused.
    QByteArray lie = polygon;
    // Offset 48 is the polygon's point count, after the base integers, the empty texts and 20
    // bytes of fixed fields. The new value is 0x7fffffff. Times 24 bytes a point it no longer fits
    // in 32 bits, so the length check must not be done in a product that wraps.
    lie.replace(16 + 12 + 20, 4, QByteArray::fromHex("ffffff7f"));
    EXPECT_EQ(g.FromBytes(lie), 0);
}

TEST(CJShapeLayer, CountsFromOneAndClosesRings)
{
    CJShape layer;
    EXPECT_TRUE(layer.GetTitle().startsWith(u"CJShape-"));
    EXPECT_EQ(CJShape::Find(layer.GetId()), &layer);
    // Cleared first, so that the check after AddElm shows that adding an element sets the flag.
    layer.SetModified(false);
    auto g = std::make_unique<CJShape::CJPolygon>();
    g->ring = Points({_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(1, 1)});
    EXPECT_EQ(layer.AddElm(std::move(g)), 1);
    EXPECT_TRUE(layer.IsModified());
    auto closed = std::make_unique<CJShape::CJPolygon>();
    // First and last point agree in x and y but have heights 1 and 5. The ring counts as closed
    // and keeps its three points, while the open ring above grows from three to four.
    closed->ring = Points({_FPOINT(0, 0, 1), _FPOINT(1, 0), _FPOINT(0, 0, 5)});
    layer.AddElm(std::move(closed));
    layer.AddElm(std::make_unique<CJShape::CJCircle>());
    auto hidden = std::make_unique<CJShape::CJText>();
    // The field is more than a yes or no: 2 is not zero, yet GetValidElm returns null for this
    // element and GetValidCount leaves it out. GetElm still returns it, so positions do not shift.
    hidden->valid = 2;
    layer.AddElm(std::move(hidden));

    EXPECT_EQ(As<CJShape::CJPolygon>(layer, 1)->ring.GetSize(), 4);
    EXPECT_EQ(As<CJShape::CJPolygon>(layer, 1)->ring[3].x, 0);
    EXPECT_EQ(As<CJShape::CJPolygon>(layer, 2)->ring.GetSize(), 3);  // z is not compared
    EXPECT_EQ(As<CJShape::CJCircle>(layer, 3)->ring.GetSize(), 0);
    EXPECT_EQ(layer.GetElm(0), nullptr);
    EXPECT_EQ(layer.GetElm(5), nullptr);
    EXPECT_NE(layer.GetElm(4), nullptr);
    EXPECT_EQ(layer.GetValidElm(4), nullptr);
    EXPECT_EQ(layer.GetValidCount(), 3);

    // Filled with 9 so that an untouched rectangle can be told from a written one. An empty line
    // returns 0 and leaves the caller's values alone, so the return value must be checked before
    // the rectangle is used.
    FRect r(9, 9, 9, 9);
    EXPECT_EQ(CJShape::CJLine().GetBounds(r), 0);
    EXPECT_EQ(r.x0, 9);
    CJShape::CJText t;
    t.position = _FPOINT(3, 4);
    // The result is the number of points measured: 1 for a text, whose bounds shrink to its
    // position, and 181 for the circle below.
    EXPECT_EQ(t.GetBounds(r), 1);
    EXPECT_EQ(r.x0, 3);
    EXPECT_EQ(r.x1, 3);
    EXPECT_EQ(r.y1, 4);

    // Moving a circle rebuilds its ring of 181 points around the new centre.
    CJShape::CJCircle c;
    // A ring that does not fit the centre and radius. Offset has to replace it, not shift it, or
    // the count would stay at 1. The height 9 of the centre does not survive the move either.
    c.ring = Points({_FPOINT(5, 5)});
    c.radius = 500;
    c.centre = _FPOINT(139, 35, 9);
    c.Offset(0.5, 0.25);
    EXPECT_EQ(c.ring.GetSize(), 181);
    // The last point repeats the first exactly, so the ring is closed and has 180 distinct steps.
    EXPECT_EQ(c.ring[180].x, c.ring[0].x);
    EXPECT_EQ(c.centre.x, 139.5);
    EXPECT_EQ(c.centre.z, 0);
    ASSERT_EQ(c.GetBounds(r), 181);
    // Half the height of the bounds should be the radius in degrees of latitude: 500 / 110940 is
    // about 0.0045. The tolerance of 0.00002 degrees is roughly two metres on the ground.
    EXPECT_NEAR((r.y1 - r.y0) / 2, 500 / 110940.0, 2e-5);  // about 1 km of latitude
}

TEST(CJShapeLayer, LoadsEachIconOnce)
{
    // Static, so the loader can count without capturing anything. It is set back to 0 because a
    // static keeps its value when the test is repeated in one process.
    static int loads = 0;
    loads = 0;
    CJShape layer;
    layer.IconCache().SetLoader([](const QString&) -> ZuDibPtr {
        ++loads;
        return nullptr;
    });
    // The loader returns null, so this shows that a failed load is remembered too: ten requests
    // for a missing icon cost one attempt, not ten.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(layer.GetIconImage(QStringLiteral("missing.png")), nullptr);
    EXPECT_EQ(loads, 1);
    // A local PNG, and an ftp address (refused: it goes in the clear).
    QTemporaryDir dir;
    // Starts as a failure, so an exit code that is never filled in is not taken for success.
    int exit = -1;
    QemTesting::RunTool(
        QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("3x2"), QStringLiteral("xc:red"), dir.filePath("i.png")},
        &exit);
    ASSERT_EQ(exit, 0);
    ZuDibPtr dib = LoadDrawingIcon(dir.filePath("i.png"));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->biWidth, 3);
    EXPECT_EQ(dib->biHeight, 2);
    EXPECT_EQ(LoadDrawingIcon(QStringLiteral("ftp://example.invalid/i.png")), nullptr);
}

// The written document: well-formed, every placemark with its style and
// data, read by GDAL as the same features and geometry.
TEST(CJShapeKml, WritesTheDialectThatXmllintAndGdalRead)
{
    CJShape layer;
    layer.SetMemo(QStringLiteral("memo"));
    FillEveryKind(layer);
    // Two more points: one sharing the first icon style, one of another
    // scale; the polygon and the circle share one poly style.
    for (double scale : {1.5, 2.0}) {
        auto p = std::make_unique<CJShape::CJPoint>();
        p->href = QStringLiteral("icons/anchor.png");
        p->scale = scale;
        layer.AddElm(std::move(p));
    }
    const QByteArray kml = layer.ToKml();
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, "layer.kml", kml);
    int exit = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &exit);
    EXPECT_EQ(exit, 0) << kml.toStdString();
    EXPECT_TRUE(kml.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
        "xmlns:gx=\"http://www.google.com/kml/ext/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:xal=\"urn:oasis:names:tc:ciq:xsdschema:xAL:2.0\">\r\n<Document>\r\n"));
    EXPECT_TRUE(kml.endsWith("</Folder>\r\n</Document>\r\n</kml>\r\n"));

    auto xpath = [&](const char* expr) {
        return QemTesting::RunTool(QStringLiteral("xmllint"),
                                   {QStringLiteral("--xpath"), QString::fromLatin1(expr), path})
            .trimmed();
    };
    // The document has a default namespace, and a plain name in an XPath 1.0 expression matches
    // only elements without one. Hence local-name() in every step.
    const char* ns = "/*[local-name()='kml']/*[local-name()='Document']";
    auto q = [&](const QString& rest) {
        return xpath((QString::fromLatin1(ns) + rest).toLatin1().constData());
    };
    auto count = [&](const QString& rest) {
        return xpath(
            (QStringLiteral("count(") + QString::fromLatin1(ns) + rest + u')').toLatin1().constData());
    };
    // The polygon and the circle have different lineStyle values (1 and 3) and still share POLY1,
    // so lineStyle does not split styles. Nor does their outline add a second LINE style.
    EXPECT_EQ(count(QStringLiteral("/*[local-name()='Style']")), u"5");  // ICON1, ICON2, LABEL1, LINE1, POLY1
    const QString ids = q("/*[local-name()='Style']/@id");
    // The number after the underscore is left open, but the order of the styles is fixed. The
    // checks below that pick a style by position, and the JSON list, depend on that order.
    const QRegularExpression order(
        QStringLiteral("^id=\"ICON1_\\d+\"\\s+id=\"ICON2_\\d+\"\\s+id=\"LABEL1_\\d+\"\\s+id=\"LINE1_\\d+"
                       "\"\\s+id=\"POLY1_\\d+\"$"));
    EXPECT_TRUE(order.match(ids).hasMatch()) << ids.toStdString();
    EXPECT_EQ(count(QStringLiteral("/*[local-name()='Folder']/*[local-name()='Placemark']")), u"7");
    const QString pm = QStringLiteral("/*[local-name()='Folder']/*[local-name()='Placemark']");
    // x and y are written with ten decimals, the height with one.
    EXPECT_EQ(q(pm + "[1]/*[local-name()='Point']/*[local-name()='coordinates']/text()"),
              u"139.7654321012,35.1234567891,12.3");
    // A height of zero is left out altogether, not written as a third number.
    EXPECT_EQ(q(pm + "[2]/*[local-name()='Point']/*[local-name()='coordinates']/text()"),
              u"139.5000000000,35.5000000000");
    EXPECT_EQ(q(pm + "[3]/*[local-name()='LineString']/*[local-name()='coordinates']/text()"),
              u"139.0000000000,35.0000000000 139.1000000000,35.0500000000 139.2000000000,35.0000000000");
    EXPECT_EQ(q(pm + "[5]/*[local-name()='visibility']/text()"), u"0");
    // KML has no circle, so this one is written as a polygon with its radius and centre as extra
    // data. The radius is what makes the reader build a circle again.
    EXPECT_EQ(q(pm + "[5]//*[local-name()='Data'][@name='radius']/*/text()"), u"1234.5");
    EXPECT_EQ(q(pm + "[5]//*[local-name()='Data'][@name='center']/*/text()"),
              u"139.6000000000,35.3000000000");
    EXPECT_EQ(q(pm + "[2]//*[local-name()='Data'][@name='bkcolor']/*/text()"), u"ff00ff00");
    EXPECT_EQ(q(pm + "[4]//*[local-name()='Data'][@name='fillstyle']/*/text()"), u"4");
    EXPECT_EQ(q("/*[local-name()='Style'][5]/*[local-name()='PolyStyle']/*[local-name()='fill']/text()"),
              u"4");
    EXPECT_EQ(q("/*[local-name()='Style'][4]/*[local-name()='LineStyle']/*[local-name()='width']/text()"),
              u"3.5");

    // The styles' JSON descriptions: valid JSON, byte for byte.
    const QString values =
        q("/*[local-name()='ExtendedData']/*[local-name()='Data']/*[local-name()='value']/text()");
    // Each style gives one value on a line of its own, so the list has five entries only as long
    // as no description contains a line break.
    const QStringList json = values.split(u'\n');
    ASSERT_EQ(json.size(), 5) << values.toStdString();
    for (const QString& j : json) {
        QJsonParseError error;
        QJsonDocument::fromJson(j.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << j.toStdString();
    }
    EXPECT_EQ(json[0],
              u"{\"name\":\"symbolStyle\",\"type\":\"SYMBOL\",\"symbol\":{\"size\":\"30,static\",\"uri\":"
              u"\"icons/anchor.png\"},\"display\":\"ON\",\"displaylevel\":\"all\",\"selection\":\"ON\","
              u"\"transparent\":\"OFF\"}");
    // The text is compared as it stands, including the uneven spaces around the font's size.
    // Output from a JSON library that tidies the spacing would not match.
    EXPECT_EQ(json[2],
              u"{\"name\":\"textStyle\",\"type\":\"TEXT\",\"display\":\"ON\",\"displaylevel\":\"all\","
              u"\"selection\":\"ON\",\"transparent\":\"OFF\",\"rgb\":\"0,0,255\",\"paint\":\"ON\",\"mode\":"
              u"\"LT\",\"font\":{\"name\":\"ＭＳ ゴシック\",\"style\":\"標準\", \"size\":\"51,static\" } }");
    EXPECT_EQ(json[3],
              u"{\"name\":\"lineStringStyle\",\"type\":\"STRING\",\"width\":\"3.5,static\",\"style\":{"
              u"\"value\":\"solid\",\"kind\":\"SYSTEM\"},\"rgb\":\"255,0,0\",\"display\":\"ON\","
              u"\"displaylevel\":\"all\",\"selection\":\"ON\",\"transparent\":\"ON\"}");
    // The fill colour 0x40445566 read from its low byte up gives 0x66, 0x55, 0x44, which is
    // "102,85,68".
    EXPECT_EQ(
        json[4],
        u"{\"name\":\"polygonStyle\",\"type\":\"POLYGON\",\"display\":\"ON\",\"displaylevel\":\"all\","
        u"\"selection\":\"ON\",\"transparent\":\"ON\",\"width\":\"0.0,static\",\"brgb\":\"255,255,255\","
        u"\"brush\":\"SOLID\",\"rgb\":\"102,85,68\",\"hrgb\":\"102,85,68\",\"style\":{\"value\":"
        u"\"SOLID\",\"kind\":\"SYSTEM\"},\"paint\":\"ON\"}");

    // GDAL's KML reader: the same placemarks, geometry and names.
    const QString info =
        QemTesting::RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path});
    EXPECT_TRUE(info.contains(u"Feature Count: 7")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"POINT Z (139.7654321012 35.1234567891 12.3)")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"LINESTRING (139 35,139.1 35.05,139.2 35.0)")) << info.toStdString();
    // The fourth point is the one AddElm added to close the ring.
    EXPECT_TRUE(info.contains(u"POLYGON ((139 35,139.2 35.0,139.2 35.2,139 35))")) << info.toStdString();
    EXPECT_TRUE(info.contains(u"Name (String) = 港 <入口> & \"灯\"")) << info.toStdString();
}

TEST(CJShapeKml, AnEmptyLayerWritesTheHeadAndTheFolder)
{
    CJShape layer;
    const QString title = QStringLiteral("空");
    layer.SetTitle(&title);
    const QString kml = QString::fromUtf8(layer.ToKml());
    // Everything after the first opening Document tag. With no elements there are no styles, and
    // the empty memo still leaves an empty description.
    const QString body = kml.section(QStringLiteral("<Document>\r\n"), 1);
    EXPECT_EQ(body,
              u"<ExtendedData/>\r\n<Folder>\r\n<name>空</name>\r\n<visibility>1</visibility>\r\n"
              u"<description/>\r\n</Folder>\r\n</Document>\r\n</kml>\r\n");
}

// What the writer writes reads back into the same layer, within the text's
// precision.
TEST(CJShapeKml, ReadsBackWhatItWrote)
{
    CJShape layer;
    const QString title = QStringLiteral("Harbour marks");
    layer.SetTitle(&title);
    layer.SetVisible(0);
    layer.SetMemo(QStringLiteral("memo"));
    FillEveryKind(layer);
    const QByteArray kml = layer.ToKml();
    CJShape read;
    ASSERT_EQ(read.ReadKml(kml), 1);
    // Adding an element sets the flag, so ReadKml has to clear it at the end; a layer just read
    // does not count as changed.
    EXPECT_FALSE(read.IsModified());
    EXPECT_EQ(read.GetTitle(), title);
    EXPECT_FALSE(read.IsVisible());
    EXPECT_EQ(read.GetMemo(), u"memo");
    ASSERT_EQ(read.GetElmCount(), 5);
    for (int i = 1; i <= 5; ++i) {
        const Elm* a = layer.GetElm(i);
        const Elm* b = read.GetElm(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b->kind, a->kind);
        EXPECT_EQ(b->valid, a->valid);
        EXPECT_EQ(b->cflag, a->cflag);
        EXPECT_EQ(b->cflag2, a->cflag2);
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->description, a->description);
        EXPECT_EQ(b->attrs, a->attrs);
    }
    auto* p = As<CJShape::CJPoint>(read, 1);
    EXPECT_EQ(p->href, u"icons/anchor.png");
    EXPECT_EQ(p->scale, 1.5);
    EXPECT_NEAR(p->position.x, 139.7654321012, 1e-10);
    // An exact comparison: the second decimal of 12.34 was dropped on writing and cannot come
    // back.
    EXPECT_EQ(p->position.z, 12.3);
    auto* t = As<CJShape::CJText>(read, 2);
    EXPECT_EQ(uint32_t(t->colour), 0x80ff0000u);
    EXPECT_EQ(uint32_t(t->bkColour), 0xff00ff00u);
    EXPECT_EQ(t->scale, 2.25);
    EXPECT_EQ(t->tflag, 1);
    auto* l = As<CJShape::CJLine>(read, 3);
    EXPECT_EQ(l->lineStyle, 2);
    EXPECT_EQ(l->width, 3.5);
    EXPECT_EQ(uint32_t(l->colour), 0xff0000ffu);
    EXPECT_EQ(l->points.GetSize(), 3);
    auto* g = As<CJShape::CJPolygon>(read, 4);
    // Polygon and circle are both polygons in the KML text, so the kind shows that the reader told
    // them apart.
    EXPECT_EQ(g->kind, CJShape::kPolygon);
    EXPECT_EQ(g->fillStyle, 4);
    EXPECT_EQ(g->lineStyle, 1);
    EXPECT_EQ(g->width, 2);
    EXPECT_EQ(uint32_t(g->fillColour), 0x40445566u);
    EXPECT_EQ(g->ring.GetSize(), 4);
    auto* c = As<CJShape::CJCircle>(read, 5);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->radius, 1234.5);
    EXPECT_EQ(c->centre.x, 139.6);
    EXPECT_EQ(c->lineStyle, 3);
    EXPECT_EQ(c->ring.GetSize(), 181);
    EXPECT_NEAR(c->ring[17].y, As<CJShape::CJCircle>(layer, 5)->ring[17].y, 1e-10);
    // Reading the same document again adds its elements again.
    ASSERT_EQ(read.ReadKml(kml), 1);
    // ReadKml appends and does not clear, so 5 elements become 10. A caller who wants to replace
    // the content must start from an empty layer.
    EXPECT_EQ(read.GetElmCount(), 10);
}

// What the reader keys on, from small documents.
TEST(CJShapeKml, ReadsOnlyPlacemarksOfKnownStylesInFolders)
{
    // The placemark at the end stands outside any Folder, though its style is known. It must never
    // be counted, so the counts below also check that it is skipped.
    const QByteArray head =
        R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="POLY1_5"><PolyStyle><color>7f00ff80</color><fill>1</fill></PolyStyle></Style>
<Style id="ICON1_5"><IconStyle><scale>1</scale><Icon><href>i.png</href></Icon></IconStyle></Style>
<Style id="LINE1_1"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle></Style>
<Placemark><styleUrl>#ICON1_5</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>
)";
    // Each case gives the folder's content, the number of elements expected and the kind of the
    // first. Where nothing is expected, kind is 0 and goes unchecked. The polygon case expects 2
    // because the outer and the inner boundary each become an element of their own. Coordinates
    // that come before the styleUrl give nothing: the style must be known by the time they are
    // read.
    struct Case {
        const char* what;
        QByteArray folder;
        int count;
        int kind;
    } cases[] = {
        {"a circle by its radius",
         R"(<Placemark><styleUrl>#POLY1_5</styleUrl><ExtendedData><Data name="radius"><value>50</value></Data></ExtendedData>
<Polygon><outerBoundaryIs><LinearRing><coordinates>1,1 2,2 3,1</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>)",
         1, CJShape::kCircle},
        {"a polygon without one",
         R"(<Placemark><styleUrl>#POLY1_5</styleUrl><Polygon><outerBoundaryIs><LinearRing>
<coordinates>1,1 2,2 3,1</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>1.5,1.2 2,1.5 2.5,1.2</coordinates>
</LinearRing></innerBoundaryIs></Polygon></Placemark>)",
         2, CJShape::kPolygon},
        {"a reference without #",
         R"(<Placemark><styleUrl>ICON1_5</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>)",
         1, CJShape::kPoint},
        {"an unknown style",
         R"(<Placemark><styleUrl>#NONE</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>)",
         0, 0},
        {"coordinates before the style",
         R"(<Placemark><Point><coordinates>1,2</coordinates></Point><styleUrl>#ICON1_5</styleUrl></Placemark>)",
         0, 0},
        {"a tuple without y",
         R"(<Placemark><styleUrl>#LINE1_1</styleUrl><LineString><coordinates>139.5</coordinates></LineString></Placemark>)",
         0, 0},
        {"a line, tab separated",
         "<Placemark><styleUrl>#LINE1_1</styleUrl><LineString><coordinates>1,2\t3,4</coordinates></"
         "LineString></Placemark>",
         1, CJShape::kLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJShape layer;
        // The result is 1 even where no element is expected: skipping a placemark is not a failure
        // of the document.
        ASSERT_EQ(layer.ReadKml(head + "<Folder>" + c.folder + "</Folder></Document></kml>"), 1);
        // Stops the case on a wrong count, since the lines below use elements by position and
        // GetElm returns null past the end.
        ASSERT_EQ(layer.GetElmCount(), c.count);
        if (c.count) {
            EXPECT_EQ(layer.GetElm(1)->kind, c.kind);
        }
        if (c.kind == CJShape::kPolygon) {
            // Without a line style under the id the outline keeps its defaults.
            auto* g = As<CJShape::CJPolygon>(layer, 2);
            EXPECT_EQ(g->width, 0.0);
            EXPECT_EQ(uint32_t(g->lineColour), 0xb200ffffu);
            // Element 2 is the inner boundary, whose three points are closed to four like any
            // other ring.
            EXPECT_EQ(g->ring.GetSize(), 4);
        }
        if (c.kind == CJShape::kLine) {
            EXPECT_EQ(As<CJShape::CJLine>(layer, 1)->points.GetSize(), 2);
        }
    }

    // Two folders: both sets of elements, the second title, both memos.
    CJShape two;
    ASSERT_EQ(two.ReadKml(head + R"(<Folder><name>one</name><description>first</description>
<Placemark><styleUrl>#ICON1_5</styleUrl><ExtendedData><Data name="valid"><value>0</value></Data>
<Data name="valid"><value>1</value></Data></ExtendedData><Point><coordinates>1,2</coordinates></Point></Placemark></Folder>
<Folder><name>two</name><visibility/><description>second</description></Folder></Document></kml>)"),
              1);
    EXPECT_EQ(two.GetElmCount(), 1);
    EXPECT_EQ(two.GetElm(1)->valid, 0);  // the first of two values
    EXPECT_EQ(two.GetTitle(), u"two");
    // The empty visibility element of the second folder reads as not visible.
    EXPECT_FALSE(two.IsVisible());
    // Memos are joined with a line break, while the title is replaced by the later one.
    EXPECT_EQ(two.GetMemo(), u"first\r\nsecond");
}

// A layer cut short (a damaged project) is not taken for a whole one.
TEST(CJShapeKml, ADocumentThatBreaksOffIsNoLayer)
{
    CJShape layer;
    FillEveryKind(layer);
    const QByteArray kml = layer.ToKml();
    // Finds the second placemark and cuts three characters into its tag, so the text ends in
    // "<Pl". The first placemark is whole, and the break falls inside markup.
    const qsizetype cut = kml.indexOf("<Placemark>", kml.indexOf("<Placemark>") + 1) + 3;
    CJShape read;
    // A result of 0 does not mean that the layer is untouched: elements read before the break have
    // been added, so a caller must look at the result before using the layer.
    EXPECT_EQ(read.ReadKml(kml.left(cut)), 0);
    EXPECT_EQ(read.GetElmCount(), 1);  // what came before the break stays
    EXPECT_EQ(read.ReadKml("not xml"), 0);
    // DTDs load nothing from outside.
    QTemporaryDir dir;
    // The file holds a coordinate pair that appears nowhere else in the document below, so a first
    // point with x 139 could only come from this file.
    const QString secret = WriteTemp(dir, "secret.txt", "139,35");
    const QByteArray xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
        "\">]><kml><Style id=\"L\"><LineStyle><width>1</width></LineStyle></Style><Folder><Placemark>"
        "<styleUrl>#L</styleUrl><coordinates>&x; 1,1</coordinates></Placemark></Folder></kml>";
    CJShape evil;
    evil.ReadKml(xxe);
    // Either outcome passes: no element at all, or a line that starts with something other than
    // the file's content.
    for (int i = 1; i <= evil.GetElmCount(); ++i) EXPECT_NE(As<CJShape::CJLine>(evil, i)->points[0].x, 139);
}

TEST(CJShapeKml, TravelsThroughAFileAndAStream)
{
    CJShape layer;
    FillEveryKind(layer);
    ZuMemFile file;
    // Two bytes in front of the layer, so that writing and reading must work from the current
    // position and not from the start of the file.
    file.Write("xx", 2);
    ASSERT_EQ(layer.WriteBinary(&file, nullptr, nullptr), 1);
    const uint64_t size = file.GetLength() - 2;
    // Writing left the position at the end. It has to go back to the layer's first byte before
    // each read, as reading moves it too.
    file.Seek(2, CFile::begin);
    CJShape read;
    ASSERT_EQ(read.ReadFromStream(&file, static_cast<int64_t>(size)), 1);
    EXPECT_EQ(read.GetElmCount(), 5);
    file.Seek(2, CFile::begin);
    CJShape shorter;
    // Ten bytes more than the file holds: a stream that ends early is refused, even though the
    // text before the end is a complete document.
    EXPECT_EQ(shorter.ReadFromStream(&file, static_cast<int64_t>(size) + 10), 0);
    QTemporaryDir dir;
    CJShape loaded;
    // A missing file gives 0 and adds nothing: the same layer then loads a real file and holds
    // exactly its five elements.
    EXPECT_EQ(loaded.Load(dir.filePath("none.kml"), nullptr, nullptr), 0);
    EXPECT_EQ(loaded.Load(WriteTemp(dir, "a.kml", layer.ToKml()), nullptr, nullptr), 1);
    EXPECT_EQ(loaded.GetElmCount(), 5);
}
