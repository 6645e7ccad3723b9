/*
 * Exercises a QemQShape container and its elements through their serialised forms: the XML
 * document, the binary element record and the project file. Small helpers turn shapes into bytes
 * or text through memory files, and the tests compare the result with fields set beforehand, with
 * xmllint or with a separate Python decoder. Later tests place the container in a QemMgr and
 * follow its effect on the undo stack, notifications, drawing parameters, saving and server-linked
 * loading. The notification hook and the network services are process-wide, so the tests that
 * install them reset them at their end.
 */
#include "engine/project/qem_qshape.h"

#include <array>
#include <map>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_notify.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/qem_undo_stack.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/render_params.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"

// What xmllint prints, without its closing line break.
QString XPath(const QString& expression, const QString& path)
{
    QString out =
        QemTesting::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, path});
    // Only one break is cut, so a value that itself ends in a line break keeps its own.
    if (out.endsWith(u'\n')) out.chop(1);
    return out;
}

using QemTesting::RunTool;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The container's stored form (declaration, document, comment).
QByteArray Stored(QemQShape& shapes)
{
    ZuMemFile file(nullptr, 0, 1024, true);
    shapes.WriteBinary(&file, nullptr, nullptr);
    // This QByteArray constructor copies the bytes, which matters because the memory file and its
    // buffer end with this function.
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// The document alone, as WriteXml writes it at level 0.
QString Document(QemQShape& shapes)
{
    ZuMemFile file(nullptr, 0, 1024, true);
    ZuXmlWriter writer;
    writer.SetFile(&file);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    shapes.WriteXml(&writer, 0, nullptr);
    // The buffer is read only after the flush, since text still held by the writer would be
    // missing from it.
    writer.Flush();
    return QString::fromUtf8(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// The bytes come by value because the memory file wants a mutable pointer: it works on this
// function's own copy, which lives until ReadBinary has returned. The result is ReadBinary's, 1
// for success.
int Read(QemQShape& shapes, QByteArray bytes)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    return shapes.ReadBinary(&file, nullptr, nullptr);
}

// Wraps a body in the declaration and the root element, so a test spells out only the elements it
// is about.
QByteArray Doc(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<QemQShape>\r\n") + body +
           "\r\n</QemQShape>\r\n";
}

// Builds an element without any check, so a test can also make one the container will refuse, such
// as a polyline of one point. An empty list is allowed and leaves the points to the caller.
std::unique_ptr<QShapeV> Line(int type, std::initializer_list<_FPOINT> points)
{
    auto v = std::make_unique<QShapeV>();
    v->Type = type;
    for (const _FPOINT& p : points) v->Points.SetAtGrow(v->Points.GetSize(), p);
    return v;
}

QByteArray RecordOf(const QShapeElm& e)
{
    ZuMemFile file(nullptr, 0, 1024, true);
    // The expectation does not stop the helper: after a failed write the test goes on with
    // whatever bytes the file holds.
    EXPECT_EQ(e.Write(&file), 1);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// Fields of an element record as the independent decoder reads them.
QString Decode(const char* kind, const QByteArray& record)
{
    int exit = 0;
    const QString out =
        RunTool(S("python3"),
                {S(KIV_TESTDATA "/qshape_record.py"), S(kind), QString::fromLatin1(record.toHex())}, &exit);
    EXPECT_EQ(exit, 0);
    return out;
}

}  // namespace

class QShapeTest : public ProjectTest {};

TEST_F(QShapeTest, ShapesAreHandedOutByNumberOnlyWhenDrawable)
{
    QemQShape shapes;
    // AddShape answers 1 for success, not the number given: the second accepted shape below also
    // returns 1, although it is then found as number 2.
    ASSERT_EQ(shapes.AddShape(Line(1, {{0, 0}, {1, 1}})), 1);
    // A one-point polyline and a shape without a code are refused...
    EXPECT_EQ(shapes.AddShape(Line(1, {{0, 0}})), 0);
    auto text = std::make_unique<QShapeT>();
    // A refusal leaves ownership with the caller. The same element is still held by text here,
    // gets its code on the next line and is then accepted.
    EXPECT_EQ(shapes.AddShape(text.get()), 0);
    text->Type = 91;
    // The address is noted before the move empties text, to show that the container keeps this
    // very element and not a copy.
    QShapeT* kept = text.get();
    ASSERT_EQ(shapes.AddShape(std::move(text)), 1);
    EXPECT_EQ(shapes.GetShape(2), kept);
    // ...but one read from a document is kept, counted and never handed out.
    ASSERT_EQ(Read(shapes, Doc("<QShapeV Type=\"1\"><POS>5,5</POS></QShapeV><QShapeS Pos=\"1 2\"/>")), 1);
    EXPECT_EQ(shapes.GetCount(), 4);
    // 0 and 5 lie outside the range 1 to 4, while 3 and 4 exist but cannot be drawn. A caller gets
    // the same null and 0 for both reasons, so it cannot use GetShape to tell whether a number is
    // taken.
    for (int n : {0, 3, 4, 5}) {
        EXPECT_EQ(shapes.GetShape(n), nullptr) << n;
        EXPECT_EQ(shapes.GetShapeExtent(n, nullptr), 0) << n;
    }
    EXPECT_EQ(shapes.RemoveShape(5, 1), 0);
    // Removal goes by existence and not by drawability: number 3 can be removed although GetShape
    // answered null for it, whereas number 5 names nothing and gives 0.
    EXPECT_EQ(shapes.RemoveShape(3, 1), 1);
    EXPECT_EQ(shapes.GetCount(), 3);
}

TEST_F(QShapeTest, ExtentsOfTheKinds)
{
    QemQShape shapes;
    // For type 3 the first point is the centre and the second lies on the circle. The offsets 3
    // and 4 give the radius 5, hence x from 5 to 15 and y from 15 to 25.
    shapes.AddShape(Line(3, {{10, 20}, {13, 24}}));
    // Three equal points are enough to be accepted, since the count decides and not the distance
    // between them. The extent collapses to one point.
    shapes.AddShape(Line(1, {{7, 8}, {7, 8}, {7, 8}}));
    shapes.AddShape(Line(4, {{3, 9}, {-1, 2}, {6, 4}}));
    auto pat = std::make_unique<QShapePat>();
    pat->Type = 81;
    pat->Pos = {4, 5};
    shapes.AddShape(std::move(pat));
    struct Case {
        // In these cases the result is 2 when the rectangle has a size and 1 when it shrinks to a
        // single point, as for the repeated point and the pattern's position.
        int n, result;
        FRect rect;
    } cases[] = {
        {1, 2, {5, 15, 15, 25}},  // the circle through (13, 24): radius 5
        {2, 1, {7, 8, 7, 8}},
        {3, 2, {-1, 2, 6, 9}},
        {4, 1, {4, 5, 4, 5}},
    };
    for (const Case& c : cases) {
        FRect r;
        EXPECT_EQ(shapes.GetShapeExtent(c.n, &r), c.result) << c.n;
        EXPECT_DOUBLE_EQ(r.x0, c.rect.x0) << c.n;
        EXPECT_DOUBLE_EQ(r.y0, c.rect.y0) << c.n;
        EXPECT_DOUBLE_EQ(r.x1, c.rect.x1) << c.n;
        EXPECT_DOUBLE_EQ(r.y1, c.rect.y1) << c.n;
    }
    FRect r;
    // The element's own GetExtent answers 1 for the very circle for which the container answers 2,
    // so the two results must not be compared with each other.
    EXPECT_EQ(shapes.GetShape(1)->GetExtent(&r), 1);
}

TEST_F(QShapeTest, DocumentLines)
{
    QemQShape shapes;
    shapes.SetTitle(S("Track & <marks>"));
    // An empty container with default settings writes just the root's opening tag, the title and
    // the closing tag. The Coord line appears further down, once Type and Kei are set.
    EXPECT_EQ(Document(shapes).split(S("\r\n"), Qt::SkipEmptyParts).size(), 3);
    EXPECT_TRUE(Document(shapes).startsWith(S("<QemQShape>\r\n")));
    EXPECT_TRUE(Document(shapes).contains(S("<Title>Track &amp; &lt;marks&gt;</Title>\r\n")));
    EXPECT_TRUE(Document(shapes).endsWith(S("</QemQShape>\r\n")));

    shapes.Type = 1;
    shapes.Kei = 9;
    shapes.AddShape(Line(1, {{1.5, 2}, {3, 4}}));
    auto sym = std::make_unique<QShapeS>();
    sym->Type = 11;
    // Both identity fields are written in hexadecimal without a prefix: 0x1A2B becomes 1A2B, and
    // 0x10 becomes 10 rather than 16.
    sym->uID = 0x1A2B;
    sym->uTm = 0x10;
    sym->Pos = {0.5, 7};
    shapes.AddShape(std::move(sym));
    auto memo = std::make_unique<QShapeS>();
    memo->Type = 12;
    // A memo type alone is enough to write the memo element, even with empty text. The first
    // symbol has neither type nor text and therefore closes itself with a slash.
    memo->MemoType = 3;
    shapes.AddShape(std::move(memo));
    auto text = std::make_unique<QShapeT>();
    text->Type = 91;
    // Colours hold red in the lowest byte, so 0x00102030 is written as 0x30, 0x20, 0x10, that is
    // 48,32,16. The top byte is 0, which makes it a real background colour.
    text->ColorBk = 0x00102030;
    shapes.AddShape(std::move(text));
    const QString doc = Document(shapes);
    EXPECT_TRUE(doc.contains(S("<Coord Std=\"0\" Type=\"1\" Kei=\"9\" Zone=\"0\"/>"))) << qPrintable(doc);
    // The two blanks before the closing bracket are part of the expected text, so a change in the
    // writer's spacing fails here.
    EXPECT_TRUE(doc.contains(S(" Alpha=\"1.00\"  >\r\n"))) << qPrintable(doc);
    EXPECT_TRUE(doc.contains(
        S("<QShapeS Type=\"11\" uID=\"1A2B\" uTm=\"10\" Pos=\"0.5 7\" Color=\"255,0,0\" Fix=\"1\" "
          "Hide=\"0\" Open=\"0\" Size=\"5.00\" />")))
        << qPrintable(doc);
    EXPECT_TRUE(doc.contains(S("<QShapeMemo Type=\"3\"></QShapeMemo>\r\n\t</QShapeS>"))) << qPrintable(doc);
    EXPECT_TRUE(doc.contains(S("Color=\"255,0,0\" ColorBk=\"48,32,16\" Fix="))) << qPrintable(doc);
}

TEST_F(QShapeTest, EveryKindSurvivesTheStoredForm)
{
    QemQShape shapes;
    shapes.Type = 2;
    shapes.Std = 1;
    auto v = Line(5, {{139.5, 35.25, 9}, {139.75, 35.5}});
    // Chosen to show the rounding: the document keeps two decimals, so 0.333 comes back as 0.33,
    // and the pattern's size 3.456 further down as 3.46.
    v->Width = 0.333f;
    v->Color = 0x123456;
    v->Arrow = 2.5f;
    v->ArrowFlag = 1;
    v->FillType = 2;
    v->FillColor = 0x00FF00;
    v->Alpha = 0.5f;
    v->LineType = 3;
    v->Fix = 0;
    v->MemoText = S("航跡\r\nline two & <more>");
    v->MemoType = 7;
    // The identity must be taken now, because the move on the next line leaves v empty.
    const int64_t vid = v->uID;
    shapes.AddShape(std::move(v));
    auto t = std::make_unique<QShapeT>();
    t->Type = 91;
    t->Text = S("a\r\nb");
    t->BkMode = 3;
    t->Align = 5;
    t->Height = 4.25f;
    t->Pos = {1e-3, -2.5};
    // Any value with a top byte means no background, written as none.
    t->ColorBk = 0x01FFFFFF;
    shapes.AddShape(std::move(t));
    auto p = std::make_unique<QShapePat>();
    p->Type = 81;
    p->RenderID = 12;
    p->Size = 3.456;
    p->Hide = 1;
    shapes.AddShape(std::move(p));

    QemQShape back;
    ASSERT_EQ(Read(back, Stored(shapes)), 1);
    // Filling a container from a file does not count as an edit, otherwise a project would ask to
    // be saved right after it was opened.
    EXPECT_FALSE(back.IsModified());
    EXPECT_EQ(back.GetTitle(), shapes.GetTitle());
    EXPECT_EQ(back.Type, 2);
    EXPECT_EQ(back.Std, 1);
    ASSERT_EQ(back.GetCount(), 3);
    // The dynamic cast also tests the kind: had the reader built another class for this element,
    // the pointer would be null and the assertion below would stop the test.
    const auto* bv = dynamic_cast<const QShapeV*>(back.GetShape(1));
    ASSERT_NE(bv, nullptr);
    // The stored identity replaces the one a new element receives when it is constructed.
    EXPECT_EQ(bv->uID, vid);
    EXPECT_EQ(bv->Type, 5);
    EXPECT_FLOAT_EQ(bv->Width, 0.33f);
    EXPECT_EQ(bv->Color, 0x123456);
    EXPECT_FLOAT_EQ(bv->Arrow, 2.5f);
    EXPECT_EQ(bv->ArrowFlag, 1u);
    EXPECT_EQ(bv->FillType, 2);
    EXPECT_EQ(bv->FillColor, 0x00FF00);
    EXPECT_FLOAT_EQ(bv->Alpha, 0.5f);
    EXPECT_EQ(bv->LineType, 3);
    EXPECT_EQ(bv->Fix, 0);
    EXPECT_EQ(bv->MemoType, 7);
    EXPECT_EQ(bv->MemoText, S("航跡\r\nline two & <more>"));
    ASSERT_EQ(bv->Points.GetSize(), 2);
    EXPECT_DOUBLE_EQ(bv->Points[0].x, 139.5);
    EXPECT_DOUBLE_EQ(bv->Points[1].y, 35.5);
    EXPECT_DOUBLE_EQ(bv->Points[0].z, 0);  // z is not written
    const auto* bt = dynamic_cast<const QShapeT*>(back.GetShape(2));
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->Text, S("a\r\nb"));
    EXPECT_EQ(bt->BkMode, 3);
    EXPECT_EQ(bt->Align, 5);
    EXPECT_FLOAT_EQ(bt->Height, 4.25f);
    EXPECT_DOUBLE_EQ(bt->Pos.x, 1e-3);
    // The value written as none comes back as -1, so the exact number 0x01FFFFFF is not preserved,
    // only its meaning.
    EXPECT_EQ(bt->ColorBk, -1);
    const auto* bp = dynamic_cast<const QShapePat*>(back.GetShape(3));
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->RenderID, 12);
    EXPECT_DOUBLE_EQ(bp->Size, 3.46);
    EXPECT_EQ(bp->Hide, 1);

    // The copy goes through the same form and keeps the identities.
    std::unique_ptr<QemQShape> copy = shapes.Dup();
    ASSERT_EQ(copy->GetCount(), 3);
    // The identities of the elements are kept, but the container itself is a new object and gets
    // its own number.
    EXPECT_NE(copy->GetId(), shapes.GetId());
    EXPECT_EQ(copy->GetShape(1)->uID, vid);
    EXPECT_EQ(copy->GetShape(3)->uID, shapes.GetShape(3)->uID);
    EXPECT_FALSE(copy->IsModified());
}

TEST_F(QShapeTest, ReadingTheDocumentForms)
{
    QemQShape shapes;
    // The body mixes the spellings the reader must accept. Attribute names match in any case,
    // positions split at commas or blanks, and unknown attributes and elements are skipped. A memo
    // element directly under the root belongs to no shape and adds nothing, so two texts, one
    // pattern, three symbols and one line make seven.
    ASSERT_EQ(Read(shapes, Doc(R"(<Title>t</Title>
<Coord std="1" TYPE="1" Kei="9" Zone="54" Other="x"/>
<QShapeT Pos="1,2"><QShapeText>a
b</QShapeText></QShapeT>
<QShapeT Pos="1 2" Text="c&#13;&#10;d"/>
<QShapePat Pos="3 4 5"/>
<QShapeS Type="11" color="FF"/>
<QShapeS Type="11" Color="255,0,0"/>
<QShapeS Type="11" Color="#FF0000"/>
<QShapeV Type="4" Points="0,0 1,1" fillcolor="FF00" FillType="0"><Pos>2,2, 3,3</Pos><QShapeMemo Type="2">m
n</QShapeMemo><Unknown/></QShapeV>
<qshapememo Type="9"/>
<Unknown><Deeper/></Unknown>)")),
              1);
    EXPECT_EQ(shapes.GetTitle(), S("t"));
    EXPECT_EQ(shapes.Std, 1);
    EXPECT_EQ(shapes.Type, 1);
    EXPECT_EQ(shapes.Kei, 9);
    EXPECT_EQ(shapes.Zone, 54);
    ASSERT_EQ(shapes.GetCount(), 7);
    const auto* t = static_cast<const QShapeT*>(shapes.GetShape(1));
    ASSERT_NE(t, nullptr);
    // The element carries no Type attribute, so the reader supplies the kind's code: 91 for a text
    // and, below, 81 for a pattern. Without it these elements would not be handed out.
    EXPECT_EQ(t->Type, 91);
    // A bare line feed in the element's text becomes a carriage return and line feed. The next
    // text already holds that pair as character references and must not have it doubled.
    EXPECT_EQ(t->Text, S("a\r\nb"));
    EXPECT_EQ(static_cast<const QShapeT*>(shapes.GetShape(2))->Text, S("c\r\nd"));
    const auto* p = static_cast<const QShapePat*>(shapes.GetShape(3));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type, 81);
    EXPECT_DOUBLE_EQ(p->Pos.y, 4);
    // Three notations of one red: hexadecimal FF is the stored value itself, with red in the low
    // byte, while 255,0,0 and #FF0000 list red first. All end as 0x0000FF.
    for (int n : {4, 5, 6}) EXPECT_EQ(static_cast<const QShapeS*>(shapes.GetShape(n))->Color, 0x0000FF) << n;
    const auto* v = static_cast<const QShapeV*>(shapes.GetShape(7));
    ASSERT_NE(v, nullptr);
    // The points add up from both places: two from the Points attribute and two from the Pos child
    // element.
    EXPECT_EQ(v->Points.GetSize(), 4);
    EXPECT_EQ(v->FillColor, 0x00FF00);
    EXPECT_EQ(v->MemoType, 2);
    EXPECT_EQ(v->MemoText, S("m\r\nn"));
    EXPECT_EQ(v->Arrow, 0);
    EXPECT_FALSE(shapes.IsModified());
}

TEST_F(QShapeTest, SavedTrackFileIsWellFormedXml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("gpsline.qshp"));
    QemQShape shapes;
    shapes.SetTitle(S("マーク記号"));
    auto v = Line(1, {});
    // The line starts empty and is filled before it is added, since a polyline with fewer than two
    // points would be refused.
    for (int i = 0; i < 25; ++i) v->Points.SetAtGrow(i, _FPOINT{139.0 + i * 0.01, 35.0 + i * 0.001});
    v->MemoText = S("GPS\r\n2026-12-27 & \"log\"");
    shapes.AddShape(std::move(v));
    auto t = std::make_unique<QShapeT>();
    t->Type = 91;
    // XML 1.0 forbids the character U+0001 even as a reference, and a bare opening bracket would
    // start a tag. The file can pass xmllint only if the writer deals with both.
    t->Text = S("<\x01>");
    shapes.AddShape(std::move(t));
    ASSERT_EQ(shapes.SaveAs(path, nullptr, nullptr), 1);
    EXPECT_FALSE(shapes.IsModified());
    int exit = -1;
    // With the noout option xmllint only parses, and its exit code is 0 when the file is
    // well-formed.
    RunTool(S("xmllint"), {S("--noout"), path}, &exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(XPath(S("string(/QemQShape/Title)"), path), S("マーク記号"));
    // An XML parser turns a literal carriage return and line feed into a single line feed. The
    // pair can be found here only if the writer stores the carriage return as a character
    // reference.
    EXPECT_EQ(XPath(S("string(//QShapeV/QShapeMemo)"), path), S("GPS\r\n2026-12-27 & \"log\""));
    EXPECT_EQ(XPath(S("count(//QShapeV)"), path), S("1"));
    // Ten pairs per line: 25 points are three lines.
    const QString pos = XPath(S("string(//POS)"), path);
    // One comma stands inside each of the 25 pairs and one between neighbouring pairs, 24 in all,
    // so the total is 49. A line break therefore does not take the place of the comma.
    EXPECT_EQ(pos.count(u','), 25 + 24) << qPrintable(pos);

    QemQShape back;
    ASSERT_EQ(back.Load(path, nullptr, nullptr), 1);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(static_cast<const QShapeV*>(back.GetShape(1))->Points.GetSize(), 25);
    EXPECT_EQ(back.GetTitle(), S("マーク記号"));
}

TEST_F(QShapeTest, ElementRecordsAgainstAnIndependentDecoder)
{
    // Unlike the document, the record keeps the third coordinate, so the points get distinct z
    // values of 1 and -2.
    auto v = Line(3, {{10, 20, 1}, {13, 24, -2}});
    v->uID = -5;
    v->uTm = 1767000000;
    v->MemoText = S("ab");
    v->Width = 0.5f;
    v->Alpha = 0.25f;
    const QString dv = Decode("V", RecordOf(*v));
    // The fields not set above show the defaults in decimal: 16711680 is 0xFF0000, which with red
    // in the low byte is blue, and 255 is red. The entry left=0 says that the decoder has used up
    // every byte.
    for (const char* line : {"Type=3", "uID=-5", "uTm=1767000000", "Fix=1", "MemoType=0", "MemoText=ab",
                             "LineType=0", "Width=0.5", "Color=16711680", "FillType=-1", "FillColor=255",
                             "Alpha=0.25", "Points=2", "P0=10.0,20.0,1.0", "P1=13.0,24.0,-2.0", "left=0"})
        EXPECT_TRUE(dv.contains(S(line) + u'\n')) << line << "\n" << qPrintable(dv);

    QShapeT t;
    t.Type = 91;
    t.Pos = {1, 2, 3};
    t.BkMode = 2;
    t.Text = S("海");
    const QString dt = Decode("T", RecordOf(t));
    for (const char* line : {"Pos=1.0,2.0,3.0", "Height=5.0", "BkMode=2", "ColorBk=-1", "Text=海", "left=0"})
        EXPECT_TRUE(dt.contains(S(line) + u'\n')) << line << "\n" << qPrintable(dt);
    // Neither this symbol nor the pattern below gets a type code. Writing a record does not
    // require a drawable element; that test belongs to the container.
    QShapeS s;
    s.Open = 1;
    EXPECT_TRUE(Decode("S", RecordOf(s)).contains(S("Open=1\nleft=0\n")));
    QShapePat p;
    p.RenderID = 4;
    p.Size = 1.5;
    EXPECT_TRUE(Decode("Pat", RecordOf(p)).contains(S("RenderID=4\nSize=1.5\n")));

    // Read back, each kind into a fresh element.
    QByteArray bytes = RecordOf(*v);
    ZuMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    QShapeV r;
    // The memory file points into bytes without owning them, so that array has to stay unchanged
    // and alive during the read.
    ASSERT_EQ(r.Read(&in), 1);
    EXPECT_EQ(r.uID, -5);
    EXPECT_EQ(r.MemoText, S("ab"));
    ASSERT_EQ(r.Points.GetSize(), 2);
    EXPECT_DOUBLE_EQ(r.Points[1].z, -2);
}

TEST_F(QShapeTest, DamagedRecordsStayInStepOrFail)
{
    // A memo of 8,000 characters is read whole: the record after it reads.
    QShapeS first;
    first.Type = 11;
    first.MemoText = QString(8000, u'm');
    QShapeS second;
    second.Type = 13;
    second.Open = 7;
    // The two records stand back to back with no separator. The second can be read only if the
    // first read stops exactly at its own end, which makes Type 13 and Open 7 the proof of the
    // right position.
    QByteArray bytes = RecordOf(first) + RecordOf(second);
    {
        ZuMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
        QShapeS a, b;
        ASSERT_EQ(a.Read(&in), 1);
        EXPECT_EQ(a.MemoText.size(), 8000);
        ASSERT_EQ(b.Read(&in), 1);
        EXPECT_EQ(b.Type, 13);
        EXPECT_EQ(b.Open, 7);
    }
    // Counts beyond the bytes left fail without sizing anything from them.
    auto v = Line(1, {{0, 0}, {1, 1}});
    QByteArray line = RecordOf(*v);
    // The points end the record: two points of 24 bytes, preceded by their 4-byte count. The count
    // thus starts 52 bytes before the end.
    const qsizetype countAt = line.size() - 2 * 24 - 4;
    struct Case {
        const char* what;
        qsizetype at;
        int32_t value;
    } cases[] = {
        {"point count", countAt, 0x7FFFFFFF},
        {"negative point count", countAt, -1},
        {"memo length", 25, 0x40000000},
        {"negative memo length", 25, -3},
    };
    for (const Case& c : cases) {
        QByteArray damaged = line;
        // Overwrites four bytes in little-endian order, lowest byte first: 0x40000000 becomes 00
        // 00 00 40. The value is made unsigned before the shift so that -1 and -3 are taken as
        // plain bit patterns.
        for (int i = 0; i < 4; ++i) damaged[c.at + i] = char((uint32_t(c.value) >> (8 * i)) & 0xFF);
        ZuMemFile in(reinterpret_cast<uint8_t*>(damaged.data()), uint64_t(damaged.size()), 0, false);
        QShapeV r;
        EXPECT_EQ(r.Read(&in), 0) << c.what;
        // The line really has two points, so a larger array would mean that the false count was
        // used to size it.
        EXPECT_LE(r.Points.GetSize(), 2) << c.what;
    }
    // One missing byte cuts the last coordinate of the last point. The whole read must then report
    // failure instead of returning a shape with a partial point.
    QByteArray cut = line.left(line.size() - 1);
    ZuMemFile in(reinterpret_cast<uint8_t*>(cut.data()), uint64_t(cut.size()), 0, false);
    QShapeV r;
    EXPECT_EQ(r.Read(&in), 0);
}

TEST_F(QShapeTest, ProjectRecordsAdditionsAndRemovalsForUndo)
{
    QemMgr p(1);
    // A new project already answers with a container, and asking for it does not mark the project
    // as modified.
    QemQShape* shapes = p.GetQShape();
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->GetProject(), &p);
    EXPECT_FALSE(p.IsModified());
    auto v = Line(2, {{1, 2}, {3, 4}});
    // The expected bytes are taken before the element is handed over, because the move empties v
    // and the removal deletes the shape.
    const QByteArray record = RecordOf(*v);
    ASSERT_EQ(shapes->AddShape(std::move(v)), 1);
    EXPECT_TRUE(p.IsModified());
    ASSERT_EQ(shapes->RemoveShape(1, 1), 1);
    EXPECT_EQ(shapes->GetCount(), 0);

    const QemUndoStack* undo = p.GetUndoStack(0);
    ASSERT_EQ(undo->GetLength(), size_t(24 + 24 + record.size()));
    const uint8_t* s = undo->GetStream();
    // Assembles a little-endian integer from single bytes, so the position needs no alignment. The
    // top byte is widened to unsigned first, which keeps the shift by 24 out of the sign bit.
    auto i32 = [](const uint8_t* q) { return int32_t(q[0] | q[1] << 8 | q[2] << 16 | uint32_t(q[3]) << 24); };
    // The creation marker: type 107, number 1.
    EXPECT_EQ(i32(s), 107);
    EXPECT_EQ(i32(s + 12), 1);
    // The removal: type 7, the shape's code as object id, its number and record.
    s += 24;
    // Header fields are 4 bytes each: type at 0, object id at 4, sub-kind at 8, number at 12 and
    // the total size, header included, at 20.
    EXPECT_EQ(i32(s), 7);
    EXPECT_EQ(i32(s + 4), 2);
    EXPECT_EQ(i32(s + 12), 1);
    EXPECT_EQ(i32(s + 20), 24 + record.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s + 24), record.size()), record);
    // A number that names no shape: a bare header.
    EXPECT_EQ(p.UndoSaveQShape(9), 1);
    EXPECT_EQ(undo->GetLength(), size_t(24 + 24 + record.size() + 24));
}

TEST_F(QShapeTest, ContainerTakesTheFrameOfTheCurrentLayerAndFindsItsDrawingParameters)
{
    QemMgr p(1);
    QemLayer* layer = project_testing::NewLayer(S("L"));
    project_testing::SetPlaneFrame(*layer, 9, 0, 0, 100, 100);
    p.AddLayer(layer);
    auto shapes = std::make_unique<QemQShape>();
    shapes->SetTitle(S("marks"));
    QemQShape* held = shapes.get();
    // The layer has to be in the project before this call: the container receives its frame here,
    // with the plane number 9 set above. Ownership passes on with release, and held stays only as
    // a view.
    p.SetQShape(shapes.release());
    EXPECT_EQ(p.GetQShape(), held);
    EXPECT_EQ(held->Std, 1);
    EXPECT_EQ(held->Type, 1);
    EXPECT_EQ(held->Kei, 9);

    EXPECT_EQ(held->GetRenderParams(), nullptr);
    QemMgr system(1);
    auto* params = new RenderParams;
    params->SetTitle(S("marks"));
    system.AddRenderParams(params);
    QemMgr::SetSystemProject(&system);
    // The parameters are found by title, and nothing is found while no list has the title marks.
    // The system project serves as the fallback.
    EXPECT_EQ(held->GetRenderParams(), params);
    auto* own = new RenderParams;
    own->SetTitle(S("marks"));
    p.AddRenderParams(own);
    // Both projects now hold parameters of the same title, and the container's own project comes
    // before the system project.
    EXPECT_EQ(held->GetRenderParams(), own);

    // After this the project answers null instead of making a new container, and held may no
    // longer be used.
    p.SetQShape(nullptr);
    EXPECT_EQ(p.GetQShape(), nullptr);
}

TEST_F(QShapeTest, ModifiedContainerNotifiesItsProject)
{
    // The hook is a plain function pointer, so its lambda cannot capture a local. The static list
    // gets around that, and it is cleared because it would survive into a repeated run of the
    // test.
    static std::vector<std::array<int64_t, 4>> seen;
    seen.clear();
    const QemNotifyHook before =
        SetQemNotifyHook([](int32_t kind, int32_t object, int32_t project, int32_t, int64_t, int64_t) {
            if (kind == 7) seen.push_back({kind, object, project, 0});
            return 0;
        });
    {
        QemMgr p(1);
        QemQShape* shapes = p.GetQShape();
        shapes->AddShape(Line(1, {{0, 0}, {1, 0}}));
        shapes->AddShape(Line(1, {{0, 0}, {2, 0}}));
        shapes->SetModified(false);
        // Two additions give two notifications. Clearing the modified flag in between the last
        // addition and this line sends none.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0][0], 7);
        EXPECT_EQ(seen[0][1], shapes->GetId());
        EXPECT_EQ(seen[0][2], p.GetId());
    }
    // Comes after the block, so the project and its container are already destroyed when the
    // former hook returns.
    SetQemNotifyHook(before);
}

TEST_F(QShapeTest, ProjectFileCarriesTheShapesEmbeddedOrByPath)
{
    QTemporaryDir dir;
    for (bool linked : {false, true}) {
        QemMgr p(1);
        p.AddLayer(project_testing::NewLayer(S("L")));
        QemQShape* shapes = p.GetQShape();
        shapes->SetTitle(S("track"));
        shapes->AddShape(Line(1, {{1, 2}, {3, 4}, {5, 6}}));
        const QString shapesPath = dir.filePath(S("own.qshp"));
        // With a path of its own the container is saved to that file when the project is saved.
        // Without one it is stored inside the project file, and no second file appears.
        if (linked) shapes->SetPathName(&shapesPath);
        const QString path = dir.filePath(linked ? S("linked.qem") : S("embedded.qem"));
        ASSERT_EQ(p.SaveAs(path, nullptr, nullptr), 1) << linked;
        EXPECT_EQ(QFile::exists(shapesPath), linked);

        QemMgr back(1);
        ASSERT_EQ(back.Load(path, nullptr, nullptr), 1) << linked;
        QemQShape* read = back.GetQShape();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetProject(), &back);
        EXPECT_EQ(read->GetTitle(), S("track"));
        ASSERT_EQ(read->GetCount(), 1) << linked;
        EXPECT_EQ(static_cast<const QShapeV*>(read->GetShape(1))->Points.GetSize(), 3);
        EXPECT_FALSE(back.IsModified());
        QFile::remove(shapesPath);
    }
    // A path that no longer leads to a file leaves the project's own.
    QemMgr p(1);
    p.AddLayer(project_testing::NewLayer(S("L")));
    const QString gone = dir.filePath(S("gone.qshp"));
    p.GetQShape()->SetPathName(&gone);
    p.GetQShape()->AddShape(Line(1, {{1, 2}, {3, 4}}));
    ASSERT_EQ(p.SaveAs(dir.filePath(S("gone.qem")), nullptr, nullptr), 1);
    QFile::remove(gone);
    QemMgr back(1);
    // The container is asked for before loading, so that the comparison afterwards can show that
    // it was not replaced. Load still returns 1: a missing shapes file does not make the project
    // unreadable.
    QemQShape* own = back.GetQShape();
    ASSERT_EQ(back.Load(dir.filePath(S("gone.qem")), nullptr, nullptr), 1);
    EXPECT_EQ(back.GetQShape(), own);
    EXPECT_EQ(own->GetCount(), 0);
}

TEST_F(QShapeTest, AnEmptyContainerIsStoredOnlyWithATitleOfItsOwn)
{
    QTemporaryDir dir;
    for (bool titled : {false, true}) {
        QemMgr p(1);
        p.AddLayer(project_testing::NewLayer(S("L")));
        if (titled) p.GetQShape()->SetTitle(S("marks"));
        const QString path = dir.filePath(titled ? S("titled.qem") : S("plain.qem"));
        ASSERT_EQ(p.SaveAs(path, nullptr, nullptr), 1);

        QemMgr back(1);
        QemQShape* fresh = back.GetQShape();
        ASSERT_EQ(back.Load(path, nullptr, nullptr), 1) << titled;
        // The title names the project's symbol table: it comes back; a
        // container with only its default title is not written at all.
        EXPECT_EQ(back.GetQShape() != fresh, titled);
        // The default title is derived from the container's number, which differs between
        // projects. The expected text is therefore computed from the container that was read.
        EXPECT_EQ(back.GetQShape()->GetTitle(),
                  titled ? S("marks") : QemQShape::DefaultTitle(back.GetQShape()->GetId()));
        EXPECT_EQ(back.GetQShape()->GetCount(), 0);
        EXPECT_FALSE(back.IsModified());
    }
}

namespace {

// Returns a reference so that a test can assign the content. Asking for an unknown path creates an
// empty entry, which Serve treats the same as no file.
QByteArray& Served(const QString& path)
{
    static std::map<QString, QByteArray> files;
    return files[path];
}

std::unique_ptr<CFile> Serve(const NetConnectParams&, const QString& path, int, ZuProgress*)
{
    const QByteArray& bytes = Served(path);
    // An empty entry means that the source has no such file, and null reports that to the caller.
    if (bytes.isEmpty()) return nullptr;
    auto file = std::make_unique<ZuMemFile>(true);
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return file;
}

QByteArray ProjectBytes(QemMgr& p, bool netLinked)
{
    ZuMemFile f;
    if (netLinked) {
        EXPECT_EQ(p._WriteNetLinked(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    } else {
        EXPECT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    }
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), qsizetype(f.GetLength()));
}

}  // namespace

TEST_F(QShapeTest, ServerLinkedProjectsTakeTheirLocalShapes)
{
    // The number of shapes tells where a result came from: the source project has one, the local
    // container two and the track file three. A result of 1 would mean that the source's shapes
    // had been taken by mistake.
    QemMgr source(1);
    source.AddLayer(project_testing::NewLayer(S("Coast")));
    source.GetQShape()->SetTitle(S("source"));
    source.GetQShape()->AddShape(Line(1, {{0, 0}, {1, 1}}));
    Served(S("charts/01.kiv")) = ProjectBytes(source, false);
    QemQShape track;
    track.AddShape(Line(1, {{0, 0}, {1, 1}}));
    track.AddShape(Line(1, {{0, 0}, {2, 2}}));
    track.AddShape(Line(1, {{0, 0}, {3, 3}}));
    Served(S("track.qshp")) = Stored(track);
    NetSourceServices services;
    // Fetching goes to the table in memory from here on, so no network is needed.
    services.readFile = &Serve;
    SetNetSourceServices(services);

    struct Case {
        const char* what;
        const char* path;  // of the local quick shapes; empty: embedded
        int count;
    } cases[] = {
        {"embedded local shapes", "", 2},
        {"local shapes by path, fetched from the source", "track.qshp", 3},
        {"a path the source has no file for", "gone.qshp", 0},
    };
    for (const Case& c : cases) {
        QemMgr linked(1);
        NetConnectParams* net = linked.GetNetConnectParams(1);
        net->serviceAddress = S("https://maps.example.jp/data/");
        net->referencePath = S("charts/01.kiv");
        QemQShape* local = linked.GetQShape();
        local->SetTitle(S("local"));
        local->AddShape(Line(1, {{5, 5}, {6, 6}}));
        local->AddShape(Line(1, {{5, 5}, {7, 7}}));
        if (*c.path) {
            const QString path = S(c.path);
            local->SetPathName(&path);
            // Unmodified: the writer saves nothing beside this test.
            local->SetModified(false);
        }
        QemMgr q(1);
        QByteArray bytes = ProjectBytes(linked, true);
        ZuMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
        int code = 0;
        ASSERT_EQ(q.ReadBinary(&in, &code, nullptr), 1) << c.what << " " << code;
        // The linked project has no layer of its own, so this single layer proves that the source
        // project was fetched and read.
        EXPECT_EQ(q.GetLayerCount(), 1) << c.what;
        ASSERT_NE(q.GetQShape(), nullptr) << c.what;
        // For the path without a file the answer is an empty container, not a failed read and not
        // the source's shape.
        EXPECT_EQ(q.GetQShape()->GetCount(), c.count) << c.what;
        EXPECT_NE(q.GetQShape()->GetTitle(), S("source")) << c.what;
        EXPECT_FALSE(q.IsModified()) << c.what;
    }
    // The services are shared by the whole process; later tests should not fetch from this table.
    SetNetSourceServices({});
}
