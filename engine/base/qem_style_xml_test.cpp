// Pens, brushes, point patterns and vector symbols in XML, round trips and
// the word tables, documents checked by xmllint.

#include "engine/base/qem_style_xml.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/testing/xml_fragments.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_style_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

using namespace QemBytes;

namespace {

using QemTesting::Doc;
using QemTesting::Write;

// Parses the text and reads its root element as a pen. Range0 is preset to 99 so that a reader
// leaving absent attributes alone would show up: the pen without a Range0 attribute in
// PenFieldsRoundTrip must come back with 0.
ArcPen PenBack(const QString& xml)
{
    Doc doc(xml);
    EXPECT_TRUE(doc.ok) << xml.toStdString();
    ArcPen pen;
    pen.Range0 = 99;  // the reader zeroes first
    EXPECT_EQ(doc.parser.ReadArcPen(doc.Element(), &pen), 1);
    return pen;
}

// The brush counterpart of PenBack, with no field preset: a field the XML does not carry comes
// back the same whether the reader cleared it or left the default.
PolBrush BrushBack(const QString& xml)
{
    Doc doc(xml);
    EXPECT_TRUE(doc.ok) << xml.toStdString();
    PolBrush brush;
    EXPECT_EQ(doc.parser.ReadPolBrush(doc.Element(), &brush), 1);
    return brush;
}

// Each row is checked twice: the exact attribute text, then the words after a pass through writer
// and reader. The style word is a sum of parts. In 0x11201 the 1 is DASH, 0x200 the FLAT cap,
// 0x1000 the BEVEL join and 0x10000 the geometric bit. ROUND is the zero value of both cap and
// join, so 0x10007 names it twice.
TEST(StyleXml, PenWords)
{
    struct Case {
        int32_t style, pattern;
        const char* words;
        int32_t styleBack, patternBack;
    } cases[] = {
        {0x11201, 0, " Style=\"DASH\" Geometric=\"1\" EndCap=\"FLAT\" Join=\"BEVEL\" Pattern=\"SOLID\"",
         0x11201, 0},
        {0x00201, 4, " Style=\"DASH\"", 0x00001, 0},  // not geometric: cap, join, pattern not written
        {0x10007, 7,
         " Style=\"USERSTYLE\" Geometric=\"1\" EndCap=\"ROUND\" Join=\"ROUND\" Pattern=\"VERTICAL\"", 0x10007,
         7},
        {0x12102, 2, " Style=\"DOT\" Geometric=\"1\" EndCap=\"SQUARE\" Join=\"MITER\" Pattern=\"BDIAGONAL\"",
         0x12102, 2},
        {0x1030A, 9, " Geometric=\"1\" Join=\"ROUND\"", 0x10000,
         0},  // unknown style, cap and pattern: no attribute
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPenStyleXml(c.style, c.pattern), QString::fromLatin1(c.words)) << std::hex << c.style;
        // What is read back may differ from what went in, as parts without a word are lost:
        // 0x00201 returns as 1, and 0x1030A keeps only its geometric bit, 0x10000.
        ArcPen pen;
        pen.Style = c.style;
        pen.Pattern = c.pattern;
        const ArcPen back = PenBack(Write([&](ZuXmlWriter& w) { WriteArcPenXml(&w, 0, pen, 1); }));
        EXPECT_EQ(back.Style, c.styleBack) << std::hex << c.style;
        EXPECT_EQ(back.Pattern, c.patternBack) << std::hex << c.style;
    }
}

// Pattern numbers come out either as a word under Pattern or, like 25, as a number under ExHatch.
// Pattern 70 has neither and suppresses Mode as well, while for pattern 9 the unknown mode 18
// drops only the Mode attribute.
TEST(StyleXml, BrushWords)
{
    struct Case {
        int pattern, mode;
        const char* words;
    } cases[] = {
        {2, 0, " Pattern=\"BDIAGONAL\" Mode=\"NONE\""},
        {25, 1, " ExHatch=\"25\" Mode=\"TRANSPARENT\""},
        {63, 17, " Pattern=\"AURORA\" Mode=\"LINEARGRADIENT_315\""},
        {8, 5, " Pattern=\"HOLLOW\" Mode=\"PATHGRADIENT_SURF_EC\""},
        {70, 7, ""},
        {9, 18, " Pattern=\"SYMBOL\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBrushPatternXml(c.pattern, c.mode), QString::fromLatin1(c.words)) << c.pattern;
        PolBrush brush;
        brush.Pattern = static_cast<uint8_t>(c.pattern);
        brush.Mode = static_cast<uint8_t>(c.mode);
        const PolBrush back = BrushBack(Write([&](ZuXmlWriter& w) { WritePolBrushXml(&w, 0, brush, 0); }));
        // The row with pattern 70 writes no attribute at all, so there is nothing to get back and
        // only its text is checked.
        if (c.pattern < 64) {
            EXPECT_EQ(back.Pattern, c.pattern);
        }
        // These are the modes the reader must recover. Rows with mode 7 or 18 write no Mode
        // attribute, so their value cannot survive the round trip.
        if (c.mode <= 5 || (c.mode >= 10 && c.mode <= 17)) {
            EXPECT_EQ(back.Mode, c.mode);
        }
    }
}

// A pen with every attribute of its start tag set.
ArcPen FieldsPen()
{
    ArcPen pen;
    pen.SetCaption(QStringLiteral("等深線 <10m> & \"A\""));
    pen.Range0 = 100;
    pen.Range1 = 199;
    pen.Style = 0x10003;
    pen.Color = 0x01FF0000;  // the top byte is written, not read back
    pen.Width = 0.35f;
    // DashCount says how many entries of DashStyle are in use; three are set, and the test expects
    // exactly these three in the element text.
    pen.DashCount = 3;
    pen.DashStyle[0] = 2;
    pen.DashStyle[1] = 1.25f;
    pen.DashStyle[2] = 0.5f;
    pen.Color2 = RGB(1, 2, 3);
    pen.Alpha2 = 4;
    pen.Gamma = 5;
    pen.AuroraFlag = 6;
    pen.Alpha = 7;
    pen.Line2D = -8;
    pen.GdiplusFlag = 9;
    // The first value is Ctrl and the second MinDenomi, as the round trip checks them. The record
    // is written only at level 0.
    pen.ScaleDispControl = {1, 50000, 10000};
    return pen;
}

// Writes at level 0, where the scale range is included, and compares field by field. Floats go
// through decimal text, so the width is compared with a tolerance, while 50000 has an exact short
// form and is compared directly.
TEST(StyleXml, PenFieldsRoundTrip)
{
    const ArcPen pen = FieldsPen();
    const QString xml = Write([&](ZuXmlWriter& w) { WriteArcPenXml(&w, 1, pen, 0); });
    // A COLORREF holds red in its lowest byte, so 0x01FF0000 is red 0, green 0, blue 255, and the
    // fourth number is the top byte, 1.
    EXPECT_TRUE(xml.contains(QStringLiteral("Color=\"0,0,255,1\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<DashStyle>2.00, 1.25, 0.50</DashStyle>")));
    const ArcPen back = PenBack(xml);
    EXPECT_EQ(back.CaptionText(), pen.CaptionText());
    EXPECT_EQ(back.Range0, 100);
    EXPECT_EQ(back.Range1, 199);
    // The fourth number of the Color text is ignored on reading, which leaves 0x00FF0000.
    EXPECT_EQ(back.Color, 0x00FF0000u);
    EXPECT_FLOAT_EQ(back.Width, 0.35f);
    EXPECT_EQ(back.DashCount, 3);
    EXPECT_FLOAT_EQ(back.DashStyle[1], 1.25f);
    EXPECT_EQ(back.Color2, RGB(1, 2, 3));
    EXPECT_EQ(back.Alpha2, 4);
    EXPECT_EQ(back.Gamma, 5);
    EXPECT_EQ(back.AuroraFlag, 6);
    EXPECT_EQ(back.Alpha, 7);
    EXPECT_EQ(back.Line2D, -8);
    EXPECT_EQ(back.GdiplusFlag, 9);
    EXPECT_EQ(back.ScaleDispControl.Ctrl, 1);
    EXPECT_EQ(back.ScaleDispControl.MinDenomi, 50000.0f);

    // Level above 0: no scale range.
    EXPECT_FALSE(
        Write([&](ZuXmlWriter& w) { WriteArcPenXml(&w, 1, pen, 1); }).contains(QStringLiteral("ScaleDisp")));

    // Fifteen dashes are given and twelve are kept: the reader must stop at the array's end, with
    // the twelfth number in the last slot. The commas the writer puts between the numbers are not
    // required.
    const ArcPen many = PenBack(
        QStringLiteral("<ArcPen><DashStyle>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</DashStyle></ArcPen>"));
    EXPECT_EQ(many.DashCount, 12);
    EXPECT_EQ(many.DashStyle[11], 12.0f);
    EXPECT_EQ(many.Range0, 0);
    // Words outside the tables leave the style at 0 instead of failing the read, and the
    // lower-case "caption" shows that attribute names are matched without regard to case.
    const ArcPen unknown =
        PenBack(QStringLiteral("<ArcPen Style=\"WAVY\" Pattern=\"plaid\" caption=\"c\"/>"));
    EXPECT_EQ(unknown.Style, 0);
    EXPECT_EQ(unknown.CaptionText(), QStringLiteral("c"));
    // A caption of 300 characters is cut to 261, so an overlong attribute cannot run past the
    // record's caption field.
    const ArcPen longCaption = PenBack(QStringLiteral("<ArcPen Caption=\"%1\"/>").arg(QString(300, u'x')));
    EXPECT_EQ(longCaption.CaptionText().size(), 261);
}

// Tests both sides of the nesting limit: level 3 is the last that writes a brush and level 4 gives
// an empty text.
TEST(StyleXml, BrushAboveLevelThreeWritesNothing)
{
    PolBrush brush;
    EXPECT_TRUE(Write([&](ZuXmlWriter& w) { WritePolBrushXml(&w, 0, brush, 4); }).isEmpty());
    EXPECT_FALSE(Write([&](ZuXmlWriter& w) { WritePolBrushXml(&w, 0, brush, 3); }).isEmpty());
}

// A vector-symbol block: head, then segments of the given kinds and points.
struct SegmentSpec {
    // The low four bits give the kind, 1 for a line drawn with a pen and 2 for a polygon filled
    // with a brush. Bit 0x10 is added for a circle.
    int32_t kind;
    // Points are given as x and y; MakeSymbol stores three coordinates for each and sets the third
    // to 0.
    std::vector<std::pair<double, double>> points;
};

// Builds the block by hand so that the tests do not depend on the code they check. The head holds
// its own size at 0, the rectangle at 8, the rotation at 40, the segment count at 44 and the
// segments' byte total at 48. Two segments of three points give 56 + 2 * 188 = 432 bytes.
QByteArray MakeSymbol(const std::vector<SegmentSpec>& specs, float rotation = 0.5f)
{
    QByteArray block(56, '\0');
    auto* h = reinterpret_cast<uint8_t*>(block.data());
    PutI32(h, 56);
    const double rect[4] = {-1, -2, 3, 4.5};
    // The four doubles are stored as their bit patterns, 8 bytes apart, and fill offsets 8 to 39.
    // Going through memcpy avoids reading a double through a pointer of another type.
    for (int i = 0; i < 4; ++i) {
        uint64_t b;
        std::memcpy(&b, &rect[i], 8);
        PutU64(h + 8 + 8 * i, b);
    }
    uint32_t r;
    std::memcpy(&r, &rotation, 4);
    PutU32(h + 40, r);
    int32_t bytes = 0;
    for (const SegmentSpec& s : specs) {
        // A segment is 116 bytes of kind, point count and compact style, followed by 24 bytes for
        // each point. Three points therefore make 188 bytes. The zero fill matters, as any style
        // bytes not copied below must be 0 for the byte comparison to hold.
        QByteArray seg(116 + 24 * static_cast<int>(s.points.size()), '\0');
        auto* p = reinterpret_cast<uint8_t*>(seg.data());
        PutI32(p, s.kind);
        PutI32(p + 4, static_cast<int32_t>(s.points.size()));
        // Only the low bits choose the style, so a circle, 2 | 0x10, still takes the brush branch.
        // Pen and brush share the same place at offset 8.
        if ((s.kind & 0x0F) == 1) {
            ArcPen pen;
            pen.SetCaption(QStringLiteral("seg pen"));
            pen.Color = RGB(200, 0, 0);
            pen.Width = 0.25f;
            CompactPen compact;
            ArcPenToCompact(pen, compact);
            std::memcpy(p + 8, compact.bytes, CompactPen::kSize);
        } else {
            PolBrush brush;
            brush.SetCaption(QStringLiteral("seg brush"));
            brush.Color = RGB(0, 0, 200);
            brush.Pattern = 3;
            CompactBrush compact;
            PolBrushToCompact(brush, compact);
            std::memcpy(p + 8, compact.bytes, CompactBrush::kSize);
        }
        for (size_t i = 0; i < s.points.size(); ++i) {
            // The third coordinate is a constant 0, so a symbol with another value there is not
            // covered by these tests.
            const double v[3] = {s.points[i].first, s.points[i].second, 0};
            for (int c = 0; c < 3; ++c) {
                uint64_t b;
                std::memcpy(&b, &v[c], 8);
                PutU64(p + 116 + 24 * i + 8 * c, b);
            }
        }
        block += seg;
        bytes += static_cast<int32_t>(seg.size());
    }
    // Count and total are known only after the loop. The data pointer is fetched again because
    // appending to the block may have moved it, which would leave `h` pointing at freed memory.
    PutI32(reinterpret_cast<uint8_t*>(block.data()) + 44, static_cast<int32_t>(specs.size()));
    PutI32(reinterpret_cast<uint8_t*>(block.data()) + 48, bytes);
    return block;
}

// The whole block must come back, including zero bytes between fields. That works because the
// coordinates, widths and rotation used here, such as 1.5, -0.25 and 0.5, have short exact decimal
// forms; a value like 1/3 would be rounded in the text.
TEST(StyleXml, VectorSymbolRoundTripIsByteExact)
{
    const QByteArray block =
        MakeSymbol({{1, {{0, 0}, {1.5, 2}, {3, -0.25}}}, {2 | 0x10, {{0, 0}, {1, 0}, {1, 1}}}});
    const QString xml = Write([&](ZuXmlWriter& w) { WriteVSymbolXml(&w, 0, block, 1); });
    EXPECT_TRUE(xml.contains(QStringLiteral("Type=\"Polygon\" Circle=\"1\""))) << xml.toStdString();
    Doc doc(xml);
    ASSERT_TRUE(doc.ok);
    int size = 0;
    const QByteArray back = doc.parser.ReadVSymbol(doc.Element(), &size);
    EXPECT_EQ(size, block.size());
    // Hex text is compared instead of the arrays so that a failure prints the differing bytes.
    EXPECT_EQ(back.toHex().toStdString(), block.toHex().toStdString());
}

// Four segments go in and two come out. Dropped segments must also be missing from the count and
// the byte total in the head, or a later walk over the block would run past its end.
TEST(StyleXml, VectorSymbolReaderDropsWhatCannotBeDrawn)
{
    Doc doc(QStringLiteral(
        "<VSymbol Rotation=\"1.5\" Rect=\"0,0 2,2\">"
        "<VPatSegment Type=\"Polyline\"><ArcPen/><POS>1,1</POS></VPatSegment>"    // one point: dropped
        "<VPatSegment Type=\"Spiral\"><ArcPen/><POS>1,1 2,2</POS></VPatSegment>"  // no kind: dropped
        "<VPatSegment Type=\"Polyline\" Circle=\"1\"><PolBrush/><POS>0,0 1,1</POS></VPatSegment>"  // brush:
                                                                                                   // polygon,
                                                                                                   // circle
                                                                                                   // kept
        "<VPatSegment Type=\"Polygon\"><POS>0,0 1,1 2,0</POS></VPatSegment>"  // no style child: zeroed style
        "</VSymbol>"));
    ASSERT_TRUE(doc.ok);
    int size = 0;
    const QByteArray block = doc.parser.ReadVSymbol(doc.Element(), &size);
    // The head, then a segment of two points (2 * 24 = 48) and one of three (3 * 24 = 72): 56 +
    // 164 + 188 = 408 bytes.
    ASSERT_EQ(size, 56 + (116 + 48) + (116 + 72));
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    EXPECT_EQ(GetI32(p), 56);
    EXPECT_EQ(GetI32(p + 44), 2);
    EXPECT_EQ(GetI32(p + 48), size - 56);
    // The first segment kept is the third in the text. Its PolBrush child overrules the word
    // Polyline and makes it kind 2, with the circle bit preserved.
    EXPECT_EQ(GetI32(p + 56), 2 | 0x10);
    // The second segment starts where the first, of 164 bytes, ends. It has no style child and is
    // still kept, with its kind taken from the word Polygon.
    EXPECT_EQ(GetI32(p + 56 + 164), 2);

    // `size` still holds 408 from the block above, so the 0 below shows that the reader resets it
    // for an element of another name.
    Doc other(QStringLiteral("<Symbol/>"));
    EXPECT_TRUE(other.parser.ReadVSymbol(other.Element(), &size).isEmpty());
    EXPECT_EQ(size, 0);
}

// A block may come from a damaged file, so the writer has to check each claimed length against the
// bytes it really has.
TEST(StyleXml, DamagedSymbolBlocksAreWrittenAsFarAsTheyHold)
{
    QByteArray block = MakeSymbol({{1, {{0, 0}, {1, 1}}}, {2, {{0, 0}, {1, 1}, {2, 2}}}});
    // The claimed length would be 116 + 24 * 2147483647, about 51.5 billion, which does not fit 32
    // bits: the check must not wrap round to a small number. The second segment is intact but is
    // not written either, as its start follows from the first one's length.
    PutI32(reinterpret_cast<uint8_t*>(block.data()) + 56 + 4,
           0x7FFFFFFF);  // first segment claims too many points
    const QString xml = Write([&](ZuXmlWriter& w) { WriteVSymbolXml(&w, 0, block, 1); });
    EXPECT_FALSE(xml.contains(QStringLiteral("VPatSegment")));
    // Twenty bytes do not even hold the 56-byte head, so not so much as an empty element is
    // written.
    EXPECT_TRUE(Write([&](ZuXmlWriter& w) { WriteVSymbolXml(&w, 0, block.left(20), 1); }).isEmpty());
}

// Takes a symbol through its two carriers. A pen keeps it in Symbol with SymbolSize, a brush in
// PatternData with PatternSize, and in both the size must be set along with the bytes.
TEST(StyleXml, PenWithSymbolAndBrushWithSymbol)
{
    ArcPen pen;
    pen.Style = 0;  // not geometric: the symbol's cap and join go into the style word too
    pen.Symbol.Set(MakeSymbol({{1, {{0, 0}, {2, 0}}}}));
    pen.SymbolSize = static_cast<int32_t>(pen.Symbol.Size());
    // The flags leave as the three words Fit, EndCap and Join and must be put together again to
    // the same number on reading.
    pen.VpatPen = 0x10000000 | 0x200 | 0x2 | 0x10;
    pen.Factor = 1.5f;
    pen.FixSize = 1;
    pen.WidthCtrl = 2;
    ASSERT_TRUE(ArcPenHasSymbolPat(pen));
    const QString xml = Write([&](ZuXmlWriter& w) { WriteArcPenXml(&w, 0, pen, 0); });
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<VpatPen Factor=\"1.5\" FixSize=\"1\" WidthCtrl=\"2\" Fit=\"POLYLINE\" "
                                    "EndCap=\"FLAT\" Join=\"BEVEL\">")))
        << xml.toStdString();
    const ArcPen back = PenBack(xml);
    EXPECT_EQ(back.VpatPen, pen.VpatPen);
    EXPECT_EQ(back.Symbol.Bytes(), pen.Symbol.Bytes());
    EXPECT_EQ(back.SymbolSize, pen.SymbolSize);
    // The start tag of a pen that is not geometric has no cap or join. The FLAT and BEVEL of the
    // VpatPen element supply 0x200 and 0x1000, and the geometric bit 0x10000 is not added.
    EXPECT_EQ(back.Style, 0x200 | 0x1000);
    EXPECT_FLOAT_EQ(back.Factor, 1.5f);

    PolBrush brush;
    brush.Pattern = 9;
    brush.PatternData.Set(MakeSymbol({{2, {{0, 0}, {1, 0}, {0, 1}}}}));
    brush.PatternSize = static_cast<int32_t>(brush.PatternData.Size());
    brush.Factor = 2;
    brush.SizeFix = 1;
    // ExBrush is left at its default here, so the kind is 2 without the extra 0x20. An extended
    // brush would not write its symbol and the comparison below would fail.
    ASSERT_EQ(PolBrushGetKind(brush), 2);
    const PolBrush brushBack = BrushBack(Write([&](ZuXmlWriter& w) { WritePolBrushXml(&w, 0, brush, 0); }));
    EXPECT_EQ(brushBack.PatternData.Bytes(), brush.PatternData.Bytes());
    EXPECT_EQ(brushBack.PatternSize, brush.PatternSize);
    EXPECT_EQ(brushBack.SizeFix, 1);
    EXPECT_FLOAT_EQ(brushBack.Factor, 2);
}

// Makes a one-bit image: a 40-byte header, two palette entries of 4 bytes, then the rows. The
// first entry stays black and the second is set to white. One bit per pixel is what makes the side
// files TIFF and not PNG.
QByteArray MakeDib1(int w, int h)
{
    // Rows are padded to whole groups of 32 pixels, so the widths 5, 8 and 16 used below all take
    // 4 bytes a row.
    const int stride = ((w + 31) / 32) * 4;
    QByteArray dib(48 + stride * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    PutU32(p, 40);
    PutI32(p + 4, w);
    PutI32(p + 8, h);
    PutU16(p + 12, 1);
    PutU16(p + 14, 1);
    PutU32(p + 32, 2);
    p[44] = p[45] = p[46] = 255;
    // Sets one byte in each row, shifted by the row number: 0x81, 0x40, 0x20 and so on. A flipped
    // or shifted image would then differ. At width 5 the low three bits lie beyond the last pixel.
    for (int y = 0; y < h; ++y) p[48 + y * stride] = static_cast<uint8_t>(0x81 >> (y % 8));
    return dib;
}

// A document of one pen, brush and point pattern of each kind.
class StyleDoc : public QemBase {
public:
    ArcPen pen;
    PolBrush brush;
    PntPat pattern;
    // The records stand directly inside Styles, the element name that ReadXmlElement looks for;
    // the two must be changed together.
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress*) override
    {
        writer->Printf(indent, u"<Styles>");
        WriteArcPenXml(writer, indent + 1, pen, 0);
        WritePolBrushXml(writer, indent + 1, brush, 0);
        WritePntPatXml(writer, indent + 1, pattern, 0);
        writer->Printf(indent, u"</Styles>");
        return 1;
    }
    // Elements outside the list give 0. Inside it the answer is 1 even for a name that matches
    // none of the three records, which is then passed over.
    int ReadXmlElement(ZuXmlElement* e, QemBaseParser* parser) override
    {
        // Records are read when they complete inside their list; their
        // children stay in the tree until then.
        if (!parser->IsInsideElement(u"Styles", 1)) return 0;
        if (e->GetName() == u"ArcPen")
            parser->ReadArcPen(e, &pen);
        else if (e->GetName() == u"PolBrush")
            parser->ReadPolBrush(e, &brush);
        else if (e->GetName() == u"PntPat")
            parser->ReadPntPat(e, &pattern);
        return 1;
    }
};

TEST(StyleXml, DocumentsWithBitmapPatternsInThreeEncodings)
{
    QTemporaryDir dir;
    // Each flag value is one way of encoding the document. The value is part of the file name, so
    // the three documents and their image folders do not overwrite each other in the shared
    // directory.
    for (int flags : {0, 1, 2}) {
        StyleDoc doc;
        doc.pen.SetCaption(QStringLiteral("岸線"));
        doc.pen.BitmapPattern.Set(MakeDib1(8, 8));
        doc.brush.SetCaption(QStringLiteral("陸部"));
        doc.brush.Pattern = 1;
        doc.brush.PatternData.Set(MakeDib1(16, 4));
        doc.brush.PatternSize = static_cast<int32_t>(doc.brush.PatternData.Size());
        doc.pattern.SetCaption(QStringLiteral("灯台"));
        doc.pattern.PatternData.Set(MakeDib1(5, 5));
        doc.pattern.PatternSize = static_cast<int32_t>(doc.pattern.PatternData.Size());
        doc.pattern.tpMode = 1;
        doc.pattern.ColorTP = RGB(255, 0, 255);
        doc.pattern.Spot = {2.5, -1};
        const QString path = dir.filePath(QStringLiteral("styles%1.qmpex").arg(flags));
        int code = 0;
        ASSERT_EQ(doc.SaveXmlFile(path, &code, nullptr, flags), 1);
        QProcess lint;
        // An outside tool judges whether the document is well formed, so an error that writer and
        // reader have in common is still found.
        KivTesting::StartJudge(lint, QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
        const QString images = dir.filePath(QStringLiteral("styles%1.Images/").arg(flags));
        // Pattern files are numbered from 1 for each name prefix, so every record's first bitmap
        // ends in -1, and each new document starts its numbering again.
        for (const char* name : {"ArcPenPat-1.tif", "PolBrushPat-1.tif", "PntPat-1.tif"})
            EXPECT_TRUE(QFile::exists(images + QString::fromLatin1(name))) << name;

        StyleDoc back;
        ASSERT_EQ(back.LoadXmlFile(path, 0, nullptr, nullptr), 1);
        EXPECT_EQ(back.pen.CaptionText(), QStringLiteral("岸線"));
        // The first 40 bytes are the image header, whose fields may be filled in differently after
        // the trip through a TIFF file. Palette and pixels from byte 40 on must be equal.
        EXPECT_EQ(back.pen.BitmapPattern.Bytes().mid(40), doc.pen.BitmapPattern.Bytes().mid(40));
        EXPECT_EQ(back.brush.Pattern, 1);
        EXPECT_EQ(back.brush.PatternData.Bytes().mid(40), doc.brush.PatternData.Bytes().mid(40));
        EXPECT_EQ(back.brush.PatternSize, doc.brush.PatternSize);
        // For the point pattern only the presence of a bitmap is checked, not its pixels.
        EXPECT_EQ(PntPatGetKind(back.pattern), 1);
        EXPECT_EQ(back.pattern.tpMode, 1);
        EXPECT_EQ(back.pattern.ColorTP, RGB(255, 0, 255));
        EXPECT_EQ(back.pattern.Spot.x, 2.5);
        EXPECT_EQ(back.pattern.Spot.y, -1);
    }
}

TEST(StyleXml, MissingBitmapFileLeavesNoPattern)
{
    QTemporaryDir dir;
    QemBaseParser parser(0);
    // The path need not exist. It only gives the parser the folder in which the name none.png is
    // looked up.
    parser.SetFilePath(dir.filePath(QStringLiteral("d.qmpex")));
    ASSERT_EQ(parser.ParseText(QStringLiteral(
                  "<PolBrush Pattern=\"BITMAP\"><BitmapFile>none.png</BitmapFile></PolBrush>")),
              1);
    PolBrush brush;
    parser.ReadPolBrush(static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0)), &brush);
    // The word BITMAP still sets the pattern number although the file cannot be loaded. Code using
    // a brush must therefore test its data and not rely on the number 1.
    EXPECT_EQ(brush.Pattern, 1);
    EXPECT_FALSE(brush.PatternData.IsSet());
    EXPECT_EQ(brush.PatternSize, 0);
}

}  // namespace

namespace {

// Every attribute of the three records set, so the writers' exact text is
// checked against a stored document: a reordered attribute, a changed
// number format or a lost blank shows up as a difference.
QString AllFieldsDocument()
{
    ArcPen pen = FieldsPen();
    // Replaces the style of FieldsPen by one with cap and join: 0x100 is SQUARE and 0x2000 MITER,
    // next to the geometric bit.
    pen.Style = 0x12103;
    pen.Pattern = 4;
    // Values with a third decimal or a half, like this and 10000.5 below, pin down how many digits
    // each field is written with.
    pen.Width = 0.355f;
    pen.ScaleDispControl.MaxDenomi = 10000.5f;
    pen.Symbol.Set(MakeSymbol({{1, {{0, 0}, {2, 0.125}}}, {2 | 0x10, {{0, 0}, {1, 0}, {1, 1}}}}));
    pen.SymbolSize = static_cast<int32_t>(pen.Symbol.Size());
    pen.VpatPen = 0x10000000 | 0x100 | 0x1 | 0x20;
    pen.Factor = 1.1f;
    pen.FixSize = 1;
    pen.WidthCtrl = 2;

    PolBrush brush;
    brush.SetCaption(QStringLiteral("陸部"));
    // A negative number and the largest 32-bit integer, so that a change of the printed integer
    // type would show.
    brush.Range0 = -1;
    brush.Range1 = 2147483647;
    brush.Color = RGB(10, 20, 30);
    brush.ColorTP = 0x80405060;
    brush.Pattern = 9;
    brush.Mode = 12;
    brush.Alpha = 11;
    brush.Alpha2 = 12;
    brush.Gamma = 13;
    brush.ExBrush = 0;  // else the symbol is an extended brush's, not written
    brush.GdiplusFlag = 15;
    brush.AuroraFlag = 16;
    brush.AuroraWidth = 2.345f;
    brush.PatternData.Set(MakeSymbol({{2, {{0, 0}, {1, 0}, {0, 1}}}}, -30.25f));
    brush.PatternSize = static_cast<int32_t>(brush.PatternData.Size());
    brush.Factor = 0.3f;
    brush.SizeFix = 1;
    brush.ScaleDispControl = {3, 0, 25000};
    PolBrush hatch = brush;
    hatch.Pattern = 33;
    hatch.ExBrush = 14;
    hatch.PatternData.Clear();

    PntPat pattern;
    pattern.SetCaption(QStringLiteral("灯台"));
    pattern.Range0 = 5;
    pattern.Range1 = 6;
    pattern.tpMode = 1;
    pattern.ColorTP = RGB(255, 0, 255);
    // A third has no finite decimal form, so the stored text also fixes the number of digits a
    // coordinate gets.
    pattern.Spot = {2.5, -1.0 / 3};
    pattern.Alpha = 17;
    // Makes the pattern an extended one. Unlike an extended brush it still writes its symbol,
    // which is why the kind read back below is 0x22.
    pattern.ExPat = 0x10000001;
    pattern.GdiplusFlag = 18;
    pattern.Factor = 0.7f;
    pattern.PatternData.Set(MakeSymbol({{1, {{0, 0}, {1, 1}}}}));
    pattern.PatternSize = static_cast<int32_t>(pattern.PatternData.Size());
    PntPat plain = pattern;
    plain.PatternData.Clear();

    // The order fixes the positions used by the reading part: pen 0, brush 1, hatch 2, symbol
    // pattern 3, plain pattern 4. Indents and levels vary so that both enter the stored text.
    return Write([&](ZuXmlWriter& w) {
        WriteArcPenXml(&w, 1, pen, 0);
        WritePolBrushXml(&w, 1, brush, 0);
        WritePolBrushXml(&w, 2, hatch, 2);
        WritePntPatXml(&w, 1, pattern, 0);
        WritePntPatXml(&w, 0, plain, 1);
    });
}

// Any intended change to the writers' output needs the stored document changed with it. The
// comparison covers blanks and line ends too.
TEST(StyleXml, WritersKeepTheStoredText)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/style_records.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(f.readAll());
    const QString written = AllFieldsDocument();
    EXPECT_EQ(written.toStdString(), expected.toStdString());

    // And the readers take back what the writers wrote.
    Doc doc(QStringLiteral("<R>") + written + QStringLiteral("</R>"));
    ASSERT_TRUE(doc.ok);
    std::vector<const ZuXmlElement*> records;
    // Line breaks and indents between the records can appear as nodes of their own, so only
    // elements are collected before they are counted.
    for (int i = 0; i < doc.Element()->GetChildCount(); ++i)
        if (doc.Element()->GetChild(i)->GetObjectType() == ZUXML_ELEMENT)
            records.push_back(static_cast<const ZuXmlElement*>(doc.Element()->GetChild(i)));
    ASSERT_EQ(records.size(), 5u);
    const ZuXmlElement* first = records[0];
    ArcPen pen;
    ASSERT_EQ(doc.parser.ReadArcPen(first, &pen), 1);
    EXPECT_EQ(pen.Style, 0x12103);
    EXPECT_EQ(pen.Pattern, 4);
    EXPECT_EQ(pen.VpatPen, 0x10000000 | 0x100 | 0x1 | 0x20);
    EXPECT_FLOAT_EQ(pen.Factor, 1.1f);
    EXPECT_EQ(pen.WidthCtrl, 2);
    EXPECT_EQ(pen.ScaleDispControl.MaxDenomi, 10000.5f);
    PntPat pattern;
    ASSERT_EQ(doc.parser.ReadPntPat(records[3], &pattern), 1);
    EXPECT_EQ(pattern.ExPat, 0x10000001);
    // The comparison is exact on purpose: reading thirteen printed digits gives the same double as
    // this literal, and not -1/3 itself.
    EXPECT_EQ(pattern.Spot.y, -0.3333333333333);  // as FormatDouble wrote it
    EXPECT_FLOAT_EQ(pattern.Factor, 0.7f);
    EXPECT_EQ(PntPatGetKind(pattern), 0x22);
}

}  // namespace
