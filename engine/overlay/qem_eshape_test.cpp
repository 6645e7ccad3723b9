// The drawing overlay: its XML document read and written (checked by
// xmllint), the element kinds' geometry against hand figures and dense
// sampling, the binary element form on bytes with its limits, layers
// merged, groups, a cancelled write, the project file, and the hit test.
#include "engine/overlay/qem_eshape.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_bytes.h"
#include "engine/base/testing/run_tool.h"
#include "engine/overlay/eshape_hit.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/project_services.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

namespace {

// Supplies the declaration and the root element, so a test writes just the children. The body goes
// in unescaped, which lets damaged markup through on purpose.
QByteArray Doc(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QemEShape>\n") + body + "</QemEShape>\n";
}

// The expectation is not fatal: a failed read is reported, and the overlay still comes back with
// whatever was read.
std::unique_ptr<QemEShape> Read(const QByteArray& xml)
{
    auto o = std::make_unique<QemEShape>();
    EXPECT_NE(o->FromXml(xml), 0);
    return o;
}

// The bytes are copied out because the memory file ends with the function.
QByteArray Bytes(const QemEShapeElm& e)
{
    ZuMemFile f;
    EXPECT_TRUE(e.Write(&f));
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), qsizetype(f.GetLength()));
}

// Takes the array by value: data() then detaches, so the caller's bytes stay as they are and can
// serve the next case.
bool ReadBytes(QemEShapeElm& e, QByteArray bytes)
{
    ZuMemFile f(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return e.Read(&f);
}

void ExpectRect(const FRect& r, double x0, double y0, double x1, double y1, double tol = 1e-9)
{
    EXPECT_NEAR(r.x0, x0, tol);
    EXPECT_NEAR(r.y0, y0, tol);
    EXPECT_NEAR(r.x1, x1, tol);
    EXPECT_NEAR(r.y1, y1, tol);
}

// Despite its name it serves string expressions as well as counts. The output is trimmed, so that
// the line end xmllint prints does not spoil the comparison.
QString XPathCount(const QString& file, const QString& expr)
{
    int code = 0;
    return QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expr, file}, &code)
        .trimmed();
}

// Twelve drawing elements, three of which are rejected, leave nine: 1 polyline, 2 polygon, 3
// CirCR, 4 CirP3, 5 ArcP3, 6 FanP3, 7 ellipse, 8 text, 9 point. Many tests below use these
// numbers, so an element added before the end shifts them. EllipseArc and Group are not among
// them; groups have their own test.
const char* kEveryKind = R"(
 <EShapeLayer id="4" title="default" refscale="2500" status="1"/>
 <EShapeLayer id="9" title="Roads" refscale="5000" status="0"><Keys Name="k">v</Keys></EShapeLayer>
 <Polyline Type="13" uID="A1" uTm="5F" Layer="9">
  <Keys Name="name" flags="2">Line &amp; one</Keys>
  <Keys Name="name" flags="2">Line two</Keys>
  <Keys Name="empty" flags="0"></Keys>
  <linepack type="3" width="0.25" col="255,0,0,255"/>
  <points>0,0,0
 10,5,0</points>
 </Polyline>
 <Polyline Type="1"><points>1,1,0</points></Polyline>
 <Polygon Type="1" uID="0"><points>0,0,0 4,0,0 4,3,0 0,0,0</points></Polygon>
 <Spline><points>0,0,0 1,1,0 2,0,0</points><options sptype="1" close="0"/></Spline>
 <CirCR><points>0,0,0 3,4,0</points></CirCR>
 <CirP3><points>0,0,0 1,1,0 2,2,0</points></CirP3>
 <ArcP3><points>1,0,0 0,1,0 -1,0,0</points></ArcP3>
 <FanP3><points>1,0,0 0,1,0 -1,0,0</points></FanP3>
 <Ellipse><points>0,0,0 2,0,0 0,1,0 2,0,0</points></Ellipse>
 <Text><pos>7</pos><string>label</string><textpack size="3.5" bylayer="0"/><textop angle="0, 30"/></Text>
 <Text><pos>1, 2</pos><string></string></Text>
 <Point><pos>5, 6</pos><pointpack size="4" symbol="12"/></Point>
 <QemKeyList/>
)";

}  // namespace

TEST(QemEShape, NewOverlayHasItsTitleAndDefaultLayer)
{
    QemEShape o;
    EXPECT_EQ(o.GetTitle(), QStringLiteral("EShape-%1").arg(o.GetId()));
    ASSERT_EQ(o.GetLayerCount(), 1);
    const EShapeLayer* l = o.GetLayer(0);
    EXPECT_EQ(l->id, 0u);
    EXPECT_EQ(l->title, u"default");
    EXPECT_EQ(l->refscale, 1000.0);
    EXPECT_EQ(l->status, 1);
    EXPECT_EQ(l->linepack.type, 0);
    EXPECT_EQ(l->textpack.bylayer, 0);
    // The constructor's own CreateLayer sets the flag, so this holds because the constructor
    // clears it last.
    EXPECT_FALSE(o.IsModified());
    EXPECT_EQ(QemEShape::Find(o.GetId()), &o);
}

TEST(QemEShape, ReadsEveryKindAndDropsTheRejected)
{
    auto o = Read(Doc(kEveryKind));
    // Rejected: the one-point polyline, the three-point spline, the text
    // with an empty string.
    ASSERT_EQ(o->GetElementCount(), 9);
    // The polygon is written with Type 1 and must come out as 12; the Polyline's 13 stays, since
    // that tag allows two kinds. Elements without a Type attribute keep the one they were
    // constructed with.
    const int32_t types[] = {13, 12, 2, 3, 6, 4, 7, 9, 10};
    const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o->GetElement(numbers[i])->Type, types[i]) << i;
    // Merging the new Roads layer marks the overlay modified during the read, so the flag has to
    // be cleared at the end.
    EXPECT_FALSE(o->IsModified());

    auto* line = dynamic_cast<QemEShapeElmLine*>(o->GetElement(1));
    ASSERT_TRUE(line);
    // Both attributes are hexadecimal text: A1 is 161 and 5F is 95.
    EXPECT_EQ(line->uID, 0xA1);
    EXPECT_EQ(line->uTm, 0x5F);
    // A repeated name keeps the later value; an empty value stays a key.
    ASSERT_EQ(line->Keys.size(), 2u);
    EXPECT_EQ(line->Keys[0].value, u"Line two");
    EXPECT_EQ(line->Keys[1].Name, u"empty");
    EXPECT_TRUE(line->Keys[1].value.isEmpty());
    EXPECT_EQ(line->GetLabelText(), u"Line two");
    EXPECT_EQ(line->linepack.col, MakeAlphaColor(255, 0, 0, 255));  // a,r,g,b: opaque blue
    EXPECT_FLOAT_EQ(line->linepack.width, 0.25f);
    EXPECT_EQ(line->linepack.arrowS, 2);  // missing attributes keep their values
    // Layers: "default" keeps id 0 with the file's settings, Roads gets 1,
    // and the element named layer 9 follows it there.
    ASSERT_EQ(o->GetLayerCount(), 2);
    EXPECT_EQ(o->GetLayer(0)->refscale, 2500.0);
    EXPECT_EQ(o->GetLayer(1)->id, 1u);
    EXPECT_EQ(o->GetLayer(1)->title, u"Roads");
    EXPECT_EQ(o->GetLayer(1)->keys.size(), 1u);
    EXPECT_EQ(line->Layer, 1u);
    EXPECT_EQ(o->LayerOf(*line), o->GetLayer(1));

    // The polygon's Type attribute named another kind: its tag decides.
    EXPECT_EQ(o->GetElement(2)->uID, 0);

    auto* text = dynamic_cast<QemEShapeText*>(o->GetElement(8));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->pos.x, 7);  // one number sets x only
    EXPECT_EQ(text->pos.y, 0);
    // One size number is ignored.
    EXPECT_FLOAT_EQ(text->textpack.size[0], 2.5f);
    EXPECT_FLOAT_EQ(text->angle[1], 30.0f);
    FRect r;
    // A text answers 1 where the shapes answer 2, and its rectangle has no size: both corners lie
    // on pos.
    EXPECT_EQ(text->GetBounds(&r), 1);
    ExpectRect(r, 7, 0, 7, 0);
}

// A document held in memory reads as the same bytes read from a file do:
// the same answer, elements, points and layers, damaged documents too.
TEST(QemEShape, MemoryReadsAsTheFileRead)
{
    const QByteArray whole = Doc(kEveryKind);
    // First two whole documents, then damaged ones: cut in the middle, cut inside a closing tag, a
    // closing tag missing, one too many, a tag broken by another, a bare start in UTF-16, plain
    // text and nothing at all. The UTF-16 case gives its length of 6, since the zero bytes in it
    // would otherwise end the string early.
    const QByteArray cases[] = {
        whole,
        Doc(R"(<Polyline Type="1"><points>1.5,2.25,0
-3.125,4.000000001,0 7,8 9,10,11.
</points></Polyline>)"),
        whole.left(whole.size() / 2),
        whole.left(whole.indexOf("</points>") + 4),
        Doc("<Polyline><points>1,2,3 4,5,6</Polyline>"),
        Doc("<Polygon><points>1,2,3 4,5,6 7,8,9</points></Polygon></Polygon>"),
        QByteArray("<QemEShape><Polyline <points>1,2,3</points></QemEShape>"),
        QByteArray("\xFF\xFE<\0Q\0", 6),
        QByteArray("not a document"),
        QByteArray(),
    };
    for (const QByteArray& xml : cases) {
        QemEShape fromMemory, fromFile;
        // Default titles carry the overlay's id and would differ, which would break the comparison
        // of the written documents below.
        const QString title = QStringLiteral("same");
        fromMemory.SetTitle(&title);
        fromFile.SetTitle(&title);
        const int memoryAnswer = fromMemory.FromXml(xml);
        // A separate copy, because the memory file takes a pointer to writable bytes.
        QByteArray copy = xml;
        ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
        const int fileAnswer = fromFile.ReadBinary(&file, nullptr, nullptr);
        const std::string what = xml.left(80).toStdString();
        EXPECT_EQ(memoryAnswer, fileAnswer) << what;
        // A failed read clears the flag too, so the flag says nothing about whether the document
        // was read.
        EXPECT_FALSE(fromMemory.IsModified()) << what;
        ASSERT_EQ(fromMemory.GetElementCount(), fromFile.GetElementCount()) << what;
        // Writing both overlays out compares titles, layers, keys and packs in one step, beyond
        // the counts and rectangles checked around it.
        EXPECT_EQ(fromMemory.ToXml(nullptr), fromFile.ToXml(nullptr)) << what;
        for (int i = 1; i <= fromFile.GetElementCount(); ++i) {
            FRect a, b;
            ASSERT_EQ(fromMemory.GetElementBounds(i, &a), fromFile.GetElementBounds(i, &b)) << what;
            // Compared exactly and without a tolerance: both ways must parse the same digits to
            // the same doubles. Where no rectangle is given, both keep their initial values.
            EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) << what << " " << i;
        }
    }
    // Numbers written as fractions and as whole numbers; an incomplete last
    // point is left out.
    auto fractions = Read(cases[1]);
    auto* line = dynamic_cast<QemEShapeElmLine*>(fractions->GetElement(1));
    ASSERT_TRUE(line);
    // Blanks and commas separate alike, and the numbers are taken in threes. The eleven numbers
    // make (1.5, 2.25, 0), (-3.125, 4.000000001, 0) and (7, 8, 9); the 10 and 11 left over have no
    // third and are dropped.
    ASSERT_EQ(line->points.GetSize(), 3);
    EXPECT_EQ(line->points[0].x, 1.5);
    EXPECT_EQ(line->points[1].x, -3.125);
    EXPECT_EQ(line->points[1].y, 4.000000001);
    EXPECT_EQ(line->points[2].z, 9.0);
    // The damaged ones answer as damaged.
    QemEShape cut;
    EXPECT_EQ(cut.FromXml(whole.left(whole.size() / 2)), 0);
    EXPECT_EQ(cut.FromXml(QByteArray()), 0);
}

TEST(QemEShape, WrittenDocumentReadsBackTheSameAndXmllintAgrees)
{
    auto o = Read(Doc(kEveryKind));
    const QByteArray first = o->ToXml(nullptr);
    ASSERT_FALSE(first.isEmpty());
    auto again = Read(first);
    EXPECT_EQ(again->GetElementCount(), o->GetElementCount());
    // Titles differ by id: compare what follows the title.
    auto body = [](const QByteArray& x) { return x.mid(x.indexOf("</Title>")); };
    const QByteArray second = again->ToXml(nullptr);
    // The last comment of each document, which WriteBinary puts after the root, is cut off as
    // well, so just the overlay's content is compared.
    EXPECT_EQ(body(second.left(second.lastIndexOf("<!--"))), body(first.left(first.lastIndexOf("<!--"))));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(first);
    // Closed before xmllint opens the path, so that no bytes are still waiting in the buffer.
    f.close();
    int code = -1;
    QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &code);
    EXPECT_EQ(code, 0);
    // One Polyline, because the one-point one was dropped on reading. XPath counts from 1, so
    // EShapeLayer[2] is Roads and Keys[1] the first key, with its later value. Nine elements carry
    // a Type, although the source gave it to three of them; layers have none.
    const struct {
        const char* xpath;
        const char* expect;
    } cases[] = {
        {"count(/QemEShape/Polyline)", "1"},
        {"count(/QemEShape/EShapeLayer)", "2"},
        {"string(/QemEShape/Polyline/@uID)", "A1"},
        {"string(/QemEShape/Polyline/@Type)", "13"},
        {"string(/QemEShape/Polyline/linepack/@col)", "255,0,0,255"},
        {"string(/QemEShape/Polyline/linepack/@width)", "0.25"},
        {"string(/QemEShape/Polyline/Keys[1])", "Line two"},
        {"string(/QemEShape/EShapeLayer[2]/@refscale)", "5000"},
        {"string(/QemEShape/Text/textop/@angle)", "0, 30"},
        {"string(/QemEShape/Text/textpack/@facename)", "MS UI Gothic"},
        {"count(/QemEShape/*[@Type])", "9"},
        {"count(/QemEShape/QemKeyList)", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(XPathCount(path, QString::fromUtf8(c.xpath)), c.expect) << c.xpath;
}

TEST(QemEShape, ShapeGeometry)
{
    auto o = Read(Doc(kEveryKind));
    FRect r;
    // A shape answers 2. The rectangle spans the two points (0, 0) and (10, 5), without any
    // allowance for line width.
    ASSERT_EQ(o->GetElementBounds(1, &r), 2);
    ExpectRect(r, 0, 0, 10, 5);
    ASSERT_EQ(o->GetElementBounds(3, &r), 2);  // centre (0, 0), point (3, 4)
    ExpectRect(r, -5, -5, 5, 5);
    EXPECT_EQ(dynamic_cast<QemEShapeCirCR*>(o->GetElement(3))->radius, 5);
    // Collinear: no geometry, so no rectangle, though asked without one it
    // still answers 2.
    EXPECT_EQ(o->GetElementBounds(4, &r), 0);
    EXPECT_EQ(o->GetElementBounds(4, nullptr), 2);
    // From (1, 0) through (0, 1) to (-1, 0): centre (0, 0), radius 1. The box ends at y = 0
    // because the lower half is not drawn; a box of the full circle would reach -1.
    ASSERT_EQ(o->GetElementBounds(5, &r), 2);  // the upper half circle
    ExpectRect(r, -1, 0, 1, 1, 1e-9);
    // The centre (0, 0) lies on the line between the arc's ends, so adding it does not enlarge the
    // box.
    ASSERT_EQ(o->GetElementBounds(6, &r), 2);  // the fan: the same and its centre
    ExpectRect(r, -1, 0, 1, 1, 1e-9);
    // The points are the centre and the ends of the two half axes, (2, 0) and (0, 1), which gives
    // 2 across and 1 up.
    ASSERT_EQ(o->GetElementBounds(7, &r), 2);
    ExpectRect(r, -2, -1, 2, 1);
}

TEST(QemEShape, RotatedEllipseBoxHoldsTheWholeOutlineAndNoMore)
{
    // Angles on and off the axes and in different quadrants. At 0 degrees the box is 7 to 13 by
    // 18.8 to 21.2; at 45 degrees half its width is the root of (9 + 1.44) / 2, about 2.285, less
    // than the long half axis.
    for (double deg : {0.0, 17.0, 45.0, 90.0, 133.0, 250.0}) {
        const double t = deg * M_PI / 180, a = 3, b = 1.2;
        QemEShapeEllipse e;
        // Centre, end of the long half axis, end of the short one at a right angle to it, and the
        // long end again. The points are set directly, so Recompute has to be called here;
        // AddElement would otherwise do it.
        e.p = {_FPOINT(10, 20), _FPOINT(10 + a * std::cos(t), 20 + a * std::sin(t)),
               _FPOINT(10 - b * std::sin(t), 20 + b * std::cos(t)),
               _FPOINT(10 + a * std::cos(t), 20 + a * std::sin(t))};
        ASSERT_TRUE(e.Recompute());
        FRect r;
        ASSERT_EQ(e.GetBounds(&r), 2);
        // Dense sampling of the outline gives the tight box.
        FRect s(1e9, 1e9, -1e9, -1e9);
        // Samples lie 2 pi / 20000 apart, so an extreme is missed by at most half a step, about
        // 0.00016. On a half axis of 3 that costs some 4e-8, well under the tolerance of 1e-6.
        for (int i = 0; i < 20000; ++i) {
            const double u = 2 * M_PI * i / 20000;
            const double x = 10 + a * std::cos(u) * std::cos(t) - b * std::sin(u) * std::sin(t);
            const double y = 20 + a * std::cos(u) * std::sin(t) + b * std::sin(u) * std::cos(t);
            s = FRect(std::min(s.x0, x), std::min(s.y0, y), std::max(s.x1, x), std::max(s.y1, y));
        }
        ExpectRect(r, s.x0, s.y0, s.x1, s.y1, 1e-6);
    }
}

TEST(QemEShape, SplineSampling)
{
    QemEShapeSpline s;
    // A zigzag: (0, 0), (1, 1), (2, 0), (3, 1), (4, 0).
    for (int i = 0; i < 5; ++i) s.points.Add(_FPOINT(i, i % 2));
    // The step is the smaller of 0.5 and 32 / (n - 1). Five points give 8, so 0.5 holds; a hundred
    // give about 0.323, so the finer step takes over.
    EXPECT_EQ(QemEShapeSpline::BSplineStep(5), 0.5);
    EXPECT_DOUBLE_EQ(QemEShapeSpline::BSplineStep(100), 32.0 / 99);
    s.options = 1;
    ZuArray<_FPOINT> bspline;
    ASSERT_TRUE(s.BuildCurve(bspline));
    // From t = -1 to n = 5 by 0.5: 13 samples; at a whole t = k a uniform
    // cubic B-spline is (P[k-1] + 4 P[k] + P[k+1]) / 6, the ends repeated.
    ASSERT_EQ(bspline.GetSize(), 13);
    // Index i is t = -1 + i / 2. At t = -1 the three points weighed are all the first one, so the
    // curve starts on it; index 2 is t = 0, where x is (0 + 0 + 1) / 6. Index 12 is t = 5, where
    // only the last point is left.
    EXPECT_NEAR(bspline[0].x, 0, 1e-12);
    EXPECT_NEAR(bspline[2].x, 1.0 / 6, 1e-12);
    EXPECT_NEAR(bspline[4].y, (0 + 4 * 1 + 0) / 6.0, 1e-12);
    EXPECT_NEAR(bspline[12].x, 4, 1e-12);
    s.options = 1 | QemEShapeSpline::kClosed;
    ZuArray<_FPOINT> interpolated;
    ASSERT_TRUE(s.BuildCurve(interpolated));
    EXPECT_GE(interpolated.GetSize(), 4 * 32);
    // The interpolating spline passes through every control point.
    for (int i = 0; i < 5; ++i) {
        // The search is over samples, not over the curve between them, so each control point must
        // itself be a sample to come within 1e-9.
        double best = 1e9;
        for (const _FPOINT& p : interpolated) best = std::min(best, std::hypot(p.x - i, p.y - i % 2));
        EXPECT_LT(best, 1e-9) << i;
    }
    s.points.SetSize(3);
    EXPECT_FALSE(s.BuildCurve(interpolated));
    // Three points are too few for a spline. Unlike the collinear circle, which answers 2 when
    // asked without a rectangle, it answers 0 both ways.
    EXPECT_EQ(s.GetBounds(nullptr), 0);
    FRect r;
    EXPECT_EQ(s.GetBounds(&r), 0);
}

TEST(QemEShapeElm, BinaryFormOnBytesAndItsLimits)
{
    QemEShapeElmLine line(true);
    line.uID = 0x0102030405060708;
    line.uTm = 9;
    line.Layer = 3;
    const QString v = QStringLiteral("ab");
    line.SetKey(QStringLiteral("k"), &v, 2);
    line.points.Add(_FPOINT(1, 2, 3));
    line.points.Add(_FPOINT(4, 5, 6));
    const QByteArray b = Bytes(line);
    // In order: 40 bytes of fixed fields, the name as a length and one 16-bit character, the value
    // as a length and two, 28 bytes of line pack, the point count, and two points of three
    // doubles. That makes 134, and the offsets below follow from it.
    ASSERT_EQ(b.size(), 40 + 4 + 2 + 4 + 4 + 28 + 4 + 2 * 24);
    const auto* u = reinterpret_cast<const uint8_t*>(b.constData());
    EXPECT_EQ(QemBytes::GetI64(u), 0x0102030405060708);
    EXPECT_EQ(QemBytes::GetI32(u + 16), 13);
    EXPECT_EQ(QemBytes::GetI32(u + 20), 1);  // Flags
    EXPECT_EQ(QemBytes::GetI32(u + 28), 1);  // key count
    EXPECT_EQ(QemBytes::GetU32(u + 32), 3u);
    EXPECT_EQ(QemBytes::GetI32(u + 40), 1);  // "k"
    EXPECT_EQ(u[44], 'k');
    // Past the fixed fields, 6 bytes of name and 8 of value: offset 54. The point count follows
    // the 28-byte pack, at 82.
    const uint8_t* pack = u + 40 + 6 + 8;
    EXPECT_EQ(QemBytes::GetI32(pack), -1);
    EXPECT_EQ(QemBytes::GetU16(pack + 4), 2);
    EXPECT_EQ(QemBytes::GetU32(pack + 20), 0xFF000000u);
    EXPECT_EQ(QemBytes::GetI32(pack + 28), 2);  // point count

    // Constructed with other arguments than the line written, so the Type of 13 has to come from
    // the bytes.
    QemEShapeElmLine back(false, true);
    ASSERT_TRUE(ReadBytes(back, b));
    EXPECT_EQ(back.Type, 13);
    EXPECT_EQ(back.uID, line.uID);
    ASSERT_EQ(back.Keys.size(), 1u);
    EXPECT_EQ(back.Keys[0].flags, 0);  // flags are not stored
    EXPECT_EQ(back.points[0].z, 3);
    EXPECT_TRUE(back.IsValid());

    // Each row overwrites one 32-bit number: the key count at 28, the first name's length at 40 or
    // the point count at 82. The values sit just outside what is accepted; in the last row, 3
    // points would need 72 bytes where 48 follow.
    const struct {
        const char* what;
        int offset;
        int32_t value;
        bool ok;
    } cases[] = {
        {"key count 257", 28, 257, false},
        {"key count -1", 28, -1, false},
        {"name length 8193", 40, 8193, false},
        {"name length -1", 40, -1, false},
        {"point count 0", 40 + 14 + 28, 0, false},
        {"point count 100001", 40 + 14 + 28, 100001, false},
        {"point count past the bytes", 40 + 14 + 28, 3, false},
    };
    for (const auto& c : cases) {
        // Writing through data() detaches d, so b stays whole for the next row.
        QByteArray d = b;
        QemBytes::PutI32(reinterpret_cast<uint8_t*>(d.data()) + c.offset, c.value);
        QemEShapeElmLine e(false, true);
        EXPECT_EQ(ReadBytes(e, d), c.ok) << c.what;
    }
    // 100000 points is the most accepted.
    QemEShapeElmLine big;
    big.points.SetSize(100000);
    QemEShapeElmLine bigBack(false, true);
    EXPECT_TRUE(ReadBytes(bigBack, Bytes(big)));
    EXPECT_EQ(bigBack.points.GetSize(), 100000);
    // Writing has no such limit: 100001 points go out, and the reader refuses them.
    big.points.Add(_FPOINT());
    EXPECT_FALSE(ReadBytes(bigBack, Bytes(big)));
    // A refused read leaves no points behind, not even the 100000 the element held from the read
    // before.
    EXPECT_EQ(bigBack.points.GetSize(), 0);

    // Every kind reads back what it wrote.
    auto o = Read(Doc(kEveryKind));
    for (int i = 1; i <= o->GetElementCount(); ++i) {
        const QemEShapeElm* e = o->GetElement(i);
        // A clone is the easy way to an element of the same kind. It has a uID of its own, so
        // equal bytes also show that the read replaced it.
        std::unique_ptr<QemEShapeElm> copy = e->Clone();
        ASSERT_TRUE(ReadBytes(*copy, Bytes(*e))) << i;
        EXPECT_EQ(Bytes(*copy), Bytes(*e)) << i;
    }
}

TEST(QemEShapeElm, KeysCopyAndClone)
{
    QemEShapePoint p;
    const QString v = QStringLiteral("1");
    // A null name is refused, while a null value, further down, removes the key of that name.
    EXPECT_FALSE(p.SetKey(QString(), &v, 0));
    EXPECT_TRUE(p.SetKey(QStringLiteral("a"), &v, 0));
    EXPECT_TRUE(p.SetKey(QStringLiteral("A"), &v, 0));  // names are case-sensitive
    EXPECT_TRUE(p.SetKey(QStringLiteral("a"), nullptr, 0));
    ASSERT_EQ(p.Keys.size(), 1u);
    EXPECT_EQ(p.Keys[0].Name, u"A");
    p.pos = _FPOINT(1, 2);
    const auto copy = p.Copy();
    // Copy stands for the same element and keeps the uID; Clone is a new element with the same
    // content, so its uID must differ.
    const auto clone = p.Clone();
    EXPECT_EQ(copy->uID, p.uID);
    EXPECT_NE(clone->uID, p.uID);
    EXPECT_GE(clone->uTm, p.uTm);
    EXPECT_EQ(dynamic_cast<QemEShapePoint*>(clone.get())->pos.y, 2);
    EXPECT_EQ(clone->Keys.size(), 1u);
}

TEST(QemEShape, GroupsResolveAgainstElementsReadBeforeAndAreWrittenLast)
{
    auto o = Read(Doc(R"(
 <Group Type="1001"><member>B1</member></Group>
 <Point uID="B1"><pos>1, 1</pos></Point>
 <Point uID="B2"><pos>-3, 4</pos></Point>
 <CirP3 uID="B3"><points>0,0,0 1,1,0 2,2,0</points></CirP3>
 <Group Type="1001"><member>B1
 B2 B2 FF</member></Group>
 <Group Type="1001"><member>B3</member></Group>
 <Group><member>B1</member></Group>
)"));
    // The first group named an element not yet read: no members, dropped.
    ASSERT_EQ(o->GetElementCount(), 6);
    auto* g = dynamic_cast<QemEShapeGroup*>(o->GetElement(4));
    ASSERT_TRUE(g);
    // B1 is element 1 and B2 element 2. B2 is listed twice and stays twice; FF names no element
    // and is left out, which makes 1, 2, 2.
    ASSERT_EQ(g->members.GetSize(), 3);
    EXPECT_EQ(g->members[0], 1);
    EXPECT_EQ(g->members[2], 2);
    FRect r;
    // The rectangle joins the points (1, 1) and (-3, 4). A group answers 1, not the 2 of a shape.
    EXPECT_EQ(g->GetBounds(&r), 1);
    ExpectRect(r, -3, 1, 1, 4);
    // Members without a rectangle give none.
    EXPECT_EQ(o->GetElementBounds(5, &r), 0);
    EXPECT_EQ(o->GetElementBounds(5, nullptr), 1);
    // A group stored without a Type counts as absent.
    EXPECT_EQ(o->GetElement(6), nullptr);
    const QByteArray xml = o->ToXml(nullptr);
    // Searching for the first group and the last circle shows that no group comes before a circle.
    // The opening bracket keeps closing tags out of the search.
    EXPECT_GT(xml.indexOf("<Group"), xml.lastIndexOf("<CirP3"));
    // Members are written by uid and not by number, one to a line, and the repeated one is
    // repeated again.
    EXPECT_NE(xml.indexOf("B2\r\n\t\t\tB2\r\n"), -1);
}

namespace {

// Sets the cancelled flag at the first reported position that reaches at_. The flag then stays, so
// a second write with the same object is cancelled as well.
class CancelAt : public ZuProgress {
public:
    explicit CancelAt(int at) : at_(at) {}
    unsigned GetUpdateMask(unsigned) override { return 1; }
    int SetPos(int pos, int) override
    {
        if (pos >= at_) SetCancelled(1);
        return GetCancelled();
    }

private:
    int at_;
};

}  // namespace

TEST(QemEShape, CancelledWriteAnswersZeroAndKeepsTheOverlayModified)
{
    auto o = Read(Doc(kEveryKind));
    const QString title = QStringLiteral("x");
    // The read left the flag clear; adding a layer sets it, so that the test can see whether the
    // cancelled write clears it.
    o->CreateLayer(7, &title);
    ASSERT_TRUE(o->IsModified());
    CancelAt cancel(1);
    ZuMemFile f;
    EXPECT_EQ(o->WriteBinary(&f, nullptr, &cancel), 0);
    EXPECT_TRUE(o->IsModified());
    EXPECT_TRUE(o->ToXml(&cancel).isEmpty());
    // Also a progress object, but one that does not cancel, so the write runs through the same
    // reporting steps to its end.
    ZuProgress quiet;
    EXPECT_EQ(o->WriteBinary(&f, nullptr, &quiet), 1);
    EXPECT_FALSE(o->IsModified());
}

TEST(QemEShape, TravelsInTheProjectFileAndFollowsTheProjectFrame)
{
    InstallEngineOverlayServices();
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    paint_testing::AddLayer(p, QStringLiteral("A"), true);
    // The project brings its own overlay; the test fills that one and does not attach another.
    QemEShape* mine = GetProjectEShape(&p);
    ASSERT_TRUE(mine);
    ASSERT_NE(mine->FromXml(Doc(kEveryKind)), 0);
    mine->FitToProjectFrame();  // into the layer's frame, as the read one will be
    // Taken before the project is written, to compare with the overlay that comes back.
    const QByteArray before = mine->ToXml(nullptr);
    ZuMemFile f;
    ASSERT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    // Writing left the position at the end, where there would be nothing to read.
    f.SeekToBegin();
    QemMgr q(1);
    int code = 0;
    ASSERT_EQ(q.ReadBinary(&f, &code, nullptr), 1) << code;
    QemEShape* read = GetProjectEShape(&q);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetElementCount(), 9);
    EXPECT_FALSE(read->IsModified());
    EXPECT_FALSE(q.GetRawSections().count(38));
    // The same document (the title aside).
    auto body = [](const QByteArray& x) {
        // Both ends are cut: the title holds an id that differs between the two overlays, and the
        // last comment is not part of the overlay.
        return x.mid(x.indexOf("</Title>"), x.lastIndexOf("<!--") - x.indexOf("</Title>"));
    };
    EXPECT_EQ(body(read->ToXml(nullptr)), body(before));
    // The lookup is shared by the whole program, so it is taken back for the tests that follow.
    QemBase::SetProjectLookup(nullptr);
}

TEST(QemEShape, FittingToAnotherFrameMovesEveryKind)
{
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    QemLayer* layer = paint_testing::AddLayer(p, QStringLiteral("A"), true);
    ASSERT_TRUE(layer);
    layer->SetCoordType(CoordInfo::kPlane);
    layer->Rec().RectKei = 9;
    layer->SetJgd(1);
    // Called after the coordinate fields are set, so that conversions work from the new values.
    layer->Recalc();
    p.SetCurLayer(layer->GetId(), 0);
    auto o = std::make_unique<QemEShape>();
    // Degrees on JGD2000 into the project's frame.
    o->SetCoordType(CoordInfo::kDegree);
    o->SetJgd(1);
    o->Recalc();
    // Read before the overlay has a project, so the points stay in degrees until SetProject moves
    // them.
    ASSERT_NE(o->FromXml(Doc(R"(
 <Polyline><points>139.7,35.6,0 139.71,35.61,0</points></Polyline>
 <CirCR><points>139.7,35.6,0 139.71,35.6,0</points></CirCR>
 <Text><pos>139.7, 35.6</pos><string>t</string></Text>
)")),
              0);
    // In the same frame FitToProjectFrame moves nothing, and the checks below would have nothing
    // to show.
    if (o->IsSameFrame(layer->Rec(), CoordInfo::kSameDatum))
        GTEST_SKIP() << "the fixture layer is in degrees";
    _FPOINT expect;
    // The expected point comes from the layer's own conversion, not through the overlay.
    ASSERT_TRUE(layer->DegToData(_FPOINT(139.7, 35.6), expect));
    // This call alone does the move: it fits the overlay to the project's current layer.
    o->SetProject(&p);
    auto* circle = dynamic_cast<QemEShapeCirCR*>(o->GetElement(2));
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->p[0].x, expect.x, 1e-6);
    EXPECT_NEAR(circle->p[0].y, expect.y, 1e-6);
    EXPECT_NEAR(dynamic_cast<QemEShapeText*>(o->GetElement(3))->pos.x, expect.x, 1e-6);
    // The radius follows: about 905 m of longitude at 35.6 degrees north.
    EXPECT_GT(circle->radius, 800);
    // Before the move the radius was 0.01, in degrees. A centre moved without a new Recompute
    // would keep that and fall below the lower bound.
    EXPECT_LT(circle->radius, 1000);
    QemBase::SetProjectLookup(nullptr);
}

TEST(EShapeHitTest, HitsAreKeptNearestFirst)
{
    EShapePickContext pick;
    pick.element = 1;
    pick.AddHit(0, EShapeHit::kInside, 0, nullptr);
    pick.AddHit(0, EShapeHit::kVertex, 3, nullptr);
    pick.element = 2;
    pick.AddHit(0, EShapeHit::kVertex, 2, nullptr);
    // Three calls leave two hits: the inside hit of element 1 in front and the hit of element 2
    // behind it. The vertex hit of element 1 is no longer in the list.
    ASSERT_EQ(pick.hits.size(), 2u);
    EXPECT_EQ(pick.hits[0].kind, EShapeHit::kInside);
    EXPECT_EQ(pick.hits[1].element, 2);
    pick.AddHit(1, EShapeHit::kOutline, 2, nullptr);
    EXPECT_EQ(pick.hits.size(), 3u);  // the same distance stays
    pick.AddHit(1, EShapeHit::kOutline, 5, nullptr);
    EXPECT_EQ(pick.hits.size(), 3u);  // a farther one is not taken
}

TEST(EShapeHitTest, ShapeCases)
{
    auto o = Read(Doc(R"(
 <CirCR><points>0,0,0 5,0,0</points></CirCR>
 <Polyline><points>0,0,0 4,0,0 4,4,0 0,4,0</points></Polyline>
 <Polygon><points>0,0,0 4,0,0 4,4,0 0,4,0 0,0,0</points></Polygon>
 <ArcP3><points>1,0,0 0,1,0 -1,0,0</points></ArcP3>
 <Text><pos>2, 2</pos><string>x</string></Text>
)"));
    // Picks one element at a point with a square of the given half width around it. In flags, 1
    // asks for vertices, 2 for the outline and 4 for the inside, so 7 asks for all three. It
    // answers the kind and the last hit kept.
    auto run = [&](int number, _FPOINT at, int flags, double half, int tolerance = 1) {
        EShapePickContext pick;
        pick.element = number;
        pick.pick = at;
        pick.flags = flags;
        pick.tolerance = tolerance;
        pick.rect = FRect(at.x - half, at.y - half, at.x + half, at.y + half);
        pick.maxDistance = half;
        // Squared distances, so they must follow half whenever it changes.
        pick.radii2[0] = pick.radii2[1] = half * half;
        const int kind = o->GetElement(number)->HitTest(pick);
        // Without a hit the list is empty and back() may not be called; a default hit stands in.
        return std::make_pair(kind, pick.hits.empty() ? EShapeHit() : pick.hits.back());
    };
    // The circle of radius 5 picked at (4, 0) with tolerance 2.
    EXPECT_EQ(run(1, _FPOINT(4, 0), 7, 2).first, EShapeHit::kInside);
    // With the outline alone asked for, the same pick is no longer inside: it lies 4 from the
    // centre, so 5 - 4 = 1 from the circle.
    auto [kind, hit] = run(1, _FPOINT(4, 0), 2, 2);
    EXPECT_EQ(kind, EShapeHit::kOutline);
    EXPECT_DOUBLE_EQ(hit.distance, 1);
    // An open ring has no inside; a closed one has.
    EXPECT_EQ(run(2, _FPOINT(2, 2), 4, 0.5).first, 0);
    EXPECT_EQ(run(3, _FPOINT(2, 2), 4, 0.5).first, EShapeHit::kInside);
    // Vertex, then the nearest point of the outline.
    auto [vk, vertex] = run(3, _FPOINT(3.8, 4.1), 1, 0.5);
    EXPECT_EQ(vk, EShapeHit::kVertex);
    // Indices count from 0, and corner 2 is (4, 4). The pick is about 0.22 away from it, within
    // 0.5.
    EXPECT_EQ(vertex.index, 2);
    auto [ok, outline] = run(3, _FPOINT(2, 4.2), 2, 0.5);
    EXPECT_EQ(ok, EShapeHit::kOutline);
    // An outline hit carries the index of the edge's first point: the edge from (4, 4) to (0, 4)
    // starts at point 2.
    EXPECT_EQ(outline.index, 2);
    EXPECT_NEAR(outline.point.x, 2, 1e-12);
    EXPECT_NEAR(outline.distance, 0.2, 1e-12);
    // Without the tolerance switch a nearest point outside the pick
    // rectangle is skipped.
    EXPECT_EQ(run(3, _FPOINT(2, 4.2), 2, 0.1, 0).first, 0);
    // The arc's circle is only a pre-test: the lower half circle misses.
    EXPECT_EQ(run(4, _FPOINT(0, 1.05), 2, 0.1).first, EShapeHit::kOutline);
    // This pick is also 0.05 from the full circle, but on the side the arc does not draw.
    EXPECT_EQ(run(4, _FPOINT(0, -1.05), 2, 0.1).first, 0);
    // A text without a device context gives no inside hit; its position is
    // still a vertex.
    EXPECT_EQ(run(5, _FPOINT(2.1, 2), 5, 0.5).first, EShapeHit::kVertex);
}

namespace {

// 17 significant digits bring a double back exactly, so Python works on the same values and not on
// rounded ones.
QString Num(double v) { return QString::number(v, 'g', 17); }

// Writes x and y as a Python list of pairs; z is left out.
QString PyPoints(const ZuArray<_FPOINT>& points)
{
    QStringList parts;
    for (const _FPOINT& p : points) parts << QStringLiteral("(%1, %2)").arg(Num(p.x), Num(p.y));
    return u'[' + parts.join(u", ") + u']';
}

// Runs the script under python3 with shapely and scipy; its exit code.
int RunPython(const QString& script)
{
    // The directory with the script is deleted when this object ends, so it must live until Python
    // has finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("judge.py"));
    QFile f(path);
    // -1 stands for a run that could not be made. The test expects 0, so it fails then too.
    if (!f.open(QIODevice::WriteOnly)) return -1;
    f.write(script.toUtf8());
    f.close();
    if (!KivTesting::RequirePythonModules(
            {QStringLiteral("numpy"), QStringLiteral("shapely"), QStringLiteral("scipy")}))
        return -1;
    const QString python = KivTesting::PythonJudge();
    QProcess process;
    if (!KivTesting::StartJudge(process, python, {path})) return -1;
    process.waitForFinished(60000);
    const QByteArray err = process.readAllStandardError();
    // The script prints each disagreement to the error stream, so the failure shows the figures
    // and not just an exit code.
    if (!err.isEmpty()) ADD_FAILURE() << err.toStdString();
    return process.exitCode();
}

}  // namespace

// Distances to the outline, nearest points and insides of a polygon against
// GEOS (shapely), and the sampled B-spline against scipy's BSpline with
// uniform knots and the end control points repeated.
TEST(EShapeHitTest, AgreesWithShapelyAndScipy)
{
    QemEShapeElmArea area;
    for (const _FPOINT& p :
         {_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(12, 7), _FPOINT(3, 9), _FPOINT(-1, 4), _FPOINT(0, 0)})
        area.points.Add(p);
    ASSERT_TRUE(area.Recompute());
    QStringList picks;
    for (int i = 0; i < 60; ++i) {
        // Scatters the picks the same way on each run, over x from -2 to 13.9 and y from -2 to
        // 10.9, a little beyond the polygon on all sides. For i = 1 both remainders are 79, which
        // gives (5.9, 5.9).
        const _FPOINT at(-2 + (i * 7919 % 160) / 10.0, -2 + (i * 104729 % 130) / 10.0);
        EShapePickContext outline;
        outline.pick = at;
        outline.flags = EShapeHit::kOutline;
        outline.tolerance = 1;
        outline.rect = FRect(at.x - 2, at.y - 2, at.x + 2, at.y + 2);
        outline.maxDistance = 2;
        // 4 is the square of maxDistance.
        outline.radii2[0] = outline.radii2[1] = 4;
        const bool onOutline = area.HitTest(outline) == EShapeHit::kOutline;
        // Copied after the outline test, so the hits of that test come along. Just the answer of
        // HitTest is used from this one.
        EShapePickContext inside = outline;
        inside.flags = EShapeHit::kInside;
        const bool in = area.HitTest(inside) == EShapeHit::kInside;
        // Without a hit the figures are those of a default hit; the script does not look at them
        // then.
        const EShapeHit hit = onOutline ? outline.hits.back() : EShapeHit();
        picks << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                     .arg(Num(at.x), Num(at.y), onOutline ? QStringLiteral("True") : QStringLiteral("False"),
                          Num(hit.distance), Num(hit.point.x), Num(hit.point.y),
                          in ? QStringLiteral("True") : QStringLiteral("False"));
    }

    QemEShapeSpline spline;
    for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(2, 3), _FPOINT(5, -1), _FPOINT(7, 4), _FPOINT(9, 0),
                             _FPOINT(12, 2), _FPOINT(13, 6)})
        spline.points.Add(p);
    // The same option as the first curve in the sampling test: the B-spline, not closed. Seven
    // points give a step of 0.5 from t = -1 to 7, so 17 samples.
    spline.options = 1;
    ZuArray<_FPOINT> curve;
    ASSERT_TRUE(spline.BuildCurve(curve));

    // The four places are filled in one call, so a percent sign in an inserted text is not taken
    // for another place. In the script, picks within 1e-9 of the distance 2 or of the border are
    // not counted, since rounding may settle those either way.
    const QString script =
        QStringLiteral(R"(
import sys
import numpy as np
from shapely.geometry import LineString, Point, Polygon
from scipy.interpolate import BSpline
ring = %1
picks = [%2]
bad = 0
line = LineString(ring)
poly = Polygon(ring)
for x, y, hit, d, qx, qy, inside in picks:
    p = Point(x, y)
    want = line.distance(p)
    # a pick rectangle of 4 by 4 around the point, tolerance 2
    if hit != (want <= 2.0):
        if abs(want - 2.0) > 1e-9:
            print("hit", x, y, hit, want, file=sys.stderr); bad += 1
    elif hit and (abs(d - want) > 1e-9 or line.distance(Point(qx, qy)) > 1e-9):
        print("distance", x, y, d, want, file=sys.stderr); bad += 1
    if inside != poly.contains(p) and poly.exterior.distance(p) > 1e-9:
        print("inside", x, y, inside, file=sys.stderr); bad += 1
ctrl = np.array(%3)
n = len(ctrl)
curve = np.array(%4)
step = min(0.5, 32.0 / (n - 1))
ts = np.arange(-1.0, n + 1e-9, step)
def at(t):
    s = np.zeros(2)
    for k in range(-3, n + 3):
        b = BSpline.basis_element(np.arange(k - 2, k + 3, dtype=float), extrapolate=False)(t)
        if not np.isnan(b):
            s += b * ctrl[min(max(k, 0), n - 1)]
    return s
want = np.array([at(t) for t in ts])
# samples equal to the first are left out after it
keep = [want[0]] + [w for w in want[1:] if not np.allclose(w, want[0], atol=0, rtol=0)]
if len(keep) != len(curve) or np.max(np.abs(np.array(keep) - curve)) > 1e-9:
    print("bspline", len(keep), len(curve), file=sys.stderr); bad += 1
sys.exit(1 if bad else 0)
)")
            .arg(PyPoints(area.points), picks.join(u",\n"), PyPoints(spline.points), PyPoints(curve));
    EXPECT_EQ(RunPython(script), 0);
}
