/*
 * Checks the XML value readers in three ways: against literal results, against values the XML
 * writer has just stored, and against a second way of reading the same text. Literal cases call
 * the Parse functions directly or go through Doc, which parses a small document and hands out its
 * elements. Round trips write into a QBuffer, parse the resulting bytes and compare what is read
 * with what was written, so a change of the stored form has to be made in writer and reader
 * together. The last tests take a general conversion or Qt itself as the yardstick. The tests
 * share no state, so their order is free.
 */
#include "util/core/zu_xml_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QtCore/QBuffer>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/core/crt_parse.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay outside the
// unnamed namespace, next to QString. With it a failed comparison shows the text as UTF-8 in
// quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Parses a document and hands out its first element.
struct Doc {
    ZuXmlParser parser;
    // EXPECT and not ASSERT, because a constructor cannot contain the return statement ASSERT
    // expands to. A failed parse is therefore reported and the test goes on.
    explicit Doc(const QString& text) { EXPECT_EQ(parser.ParseText(text), 1) << text.toStdString(); }
    // Counts elements only: seen goes up just when the type test before it holds, so comments and
    // other nodes at the top level do not shift the index. With four elements in the text,
    // Element(2) is the third one.
    const ZuXmlElement* Element(int i = 0)
    {
        int seen = 0;
        for (int k = 0; k < parser.GetRoot()->GetChildCount(); ++k) {
            ZuXmlNode* n = parser.GetRoot()->GetChild(k);
            if (n->GetObjectType() == ZUXML_ELEMENT && seen++ == i)
                return static_cast<const ZuXmlElement*>(n);
        }
        // Reached when the document has i elements or fewer. The element readers accept null, but
        // a caller that dereferences the result needs a document with enough elements.
        return nullptr;
    }
    const ZuXmlAttribute* Attr(int i = 0) { return Element()->GetAttribute(i); }
};

}  // namespace

TEST(ZuXmlValuesTest, ListsAndTuples)
{
    ZuArray<double> doubles;
    // Two commas in a row separate once and add no zero between 20 and -3.25. The x ends the
    // number but not the list: the rest of that piece is skipped up to the blank, and 4 is read as
    // the fourth value.
    EXPECT_EQ(ZuXml::ParseDoubleList(u"1.5, 2e1,,-3.25x 4", doubles), 4);
    EXPECT_EQ(doubles[0], 1.5);
    EXPECT_EQ(doubles[1], 20.0);
    EXPECT_EQ(doubles[2], -3.25);
    EXPECT_EQ(doubles[3], 4.0);

    ZuArray<int> ints;
    EXPECT_EQ(ZuXml::ParseIntList(u"  10 20\r\n30\t-4", ints), 4);
    EXPECT_EQ(ints[3], -4);
    // Only the count is checked here; ints was filled by the call before.
    EXPECT_EQ(ZuXml::ParseIntList(u"", ints), 0);

    ZuArray<_FPOINT> pts;
    EXPECT_EQ(ZuXml::ParsePoints2(u"1,2, 3,4, 5", pts), 2);  // the odd fifth number is dropped
    EXPECT_EQ(pts[1].x, 3.0);
    // Two-number points get 0 as their z.
    EXPECT_EQ(pts[1].z, 0.0);
    ZuArray<_FPOINT> pts3;
    // Eight numbers make two whole triples; 7 and 8 are left over and dropped, as the odd number
    // is for pairs.
    EXPECT_EQ(ZuXml::ParsePoints3(u"1 2 3 4 5 6 7 8", pts3), 2);
    EXPECT_EQ(pts3[1].z, 6.0);
    ZuArray<_LPOINT> lpts;
    EXPECT_EQ(ZuXml::ParseLPoints2(u"1,2,3,4", lpts), 2);
    EXPECT_EQ(lpts[1].y, 4);
    ZuArray<_LPOINT> lpts3;
    EXPECT_EQ(ZuXml::ParseLPoints3(u"1,2,3,4,5", lpts3), 1);

    int a = 9, b = 9, c = 9;
    // The three variables start at 9 so that a write can be told from no write. A tuple needs at
    // least two numbers to succeed: one gives 0, two give 1 with the third value set to 0.
    EXPECT_EQ(ZuXml::ParseInt3(u"7", &a, &b, &c), 0);
    EXPECT_EQ(a, 7);  // set although the tuple failed
    EXPECT_EQ(ZuXml::ParseInt3(u"1,2", &a, &b, &c), 1);
    EXPECT_EQ(c, 0);

    _FPOINT p;
    EXPECT_EQ(ZuXml::ParsePoint(u"1.5 2.5", &p), 1);
    EXPECT_EQ(p.y, 2.5);
    EXPECT_EQ(ZuXml::ParsePoint(u"1.5", &p), 0);
    FRect r;
    // ParseRect returns nothing, so a caller cannot tell a missing fourth number from a written 0.
    ZuXml::ParseRect(u"1,2,3", &r);
    EXPECT_EQ(r, FRect(1, 2, 3, 0));
    ZuRotRect rr;
    ZuXml::ParseRotRect(u"1,2,3,4,0.5", &rr);
    EXPECT_EQ(rr.angle, 0.5);

    QStringList strings;
    // Separators inside the quotes belong to the string, and the quotes themselves are removed.
    // Comma plus blank, or two blanks, still separate once.
    EXPECT_EQ(ZuXml::ParseStringList(u"one, \"two words, kept\"  three", strings), 3);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("one"), QStringLiteral("two words, kept"),
                                    QStringLiteral("three")}));
}

TEST(ZuXmlValuesTest, Colours)
{
    struct Case {
        const char16_t* text;
        COLORREF rgba;
        COLORREF argb;
    };
    // Each text goes through both readers, which differ in where they look for alpha; it lands in
    // the top byte. The form with # gives the same colour in both and leaves that byte 0.
    // "255,128,0" has no fourth number: as RGBA its alpha is 0, while as ARGB 255 is the alpha,
    // 128 the red, 0 the green, and the missing blue is 0. Parts keep only their low eight bits:
    // in "256 -1" the 256 becomes 0 and the -1 becomes 255, which is green for RGBA and red for
    // ARGB.
    const Case cases[] = {
        {u"#FF8000", RGB(255, 128, 0), RGB(255, 128, 0)},
        {u"255,128,0", RGB(255, 128, 0), RGB(128, 0, 0) | (255u << 24)},
        {u"255,128,0,64", RGB(255, 128, 0) | (64u << 24), RGB(128, 0, 64) | (255u << 24)},
        {u"64,255,128,0", RGB(64, 255, 128), RGB(255, 128, 0) | (64u << 24)},
        {u"256 -1", RGB(0, 255, 0), RGB(255, 0, 0)},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZuXml::ParseColorRGBA(c.text), c.rgba) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(ZuXml::ParseColorARGB(c.text), c.argb) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(ZuXmlValuesTest, AttributesByValueType)
{
    Doc doc(
        QStringLiteral("<E n=12 s=\"a&amp;b &#x41;\" hex=\"0x1F\" big=\"-1F\" c=\"1,2,3\" "
                       "r=\"1 2 3 4\" l=\"5 6\" p=\"1.5,2\" i64=\"9000000000\"/>"));
    const ZuXmlElement* e = doc.Element();
    auto attr = [&](const char16_t* name) { return e->FindAttribute(name); };
    // An unquoted number is an integer attribute.
    EXPECT_EQ(ZuXml::AttrColor(attr(u"n")), 0u);
    EXPECT_EQ(ZuXml::AttrText(attr(u"n")), QStringLiteral("12"));
    ZuArray<int> ints;
    // The integer attribute counts as a list of one number, although the colour reader above gives
    // 0 for it.
    EXPECT_EQ(ZuXml::AttrIntArray(attr(u"n"), ints), 1);
    EXPECT_EQ(ints[0], 12);
    EXPECT_EQ(ZuXml::AttrInt(attr(u"n")), 12);
    EXPECT_EQ(ZuXml::AttrDouble(attr(u"n")), 12.0);

    EXPECT_EQ(ZuXml::AttrText(attr(u"s")), QStringLiteral("a&amp;b &#x41;"));
    EXPECT_EQ(ZuXml::AttrString(attr(u"s")), QStringLiteral("a&b A"));
    EXPECT_EQ(ZuXml::AttrHex(attr(u"hex")), 31);
    // The 0x prefix is optional and a sign is allowed: 1F is 31, so -1F is -31.
    EXPECT_EQ(ZuXml::AttrHex(attr(u"big")), -31);
    EXPECT_EQ(ZuXml::AttrInt64(attr(u"hex")), 31);
    // AttrIntText reads decimal digits and AttrInt64 hexadecimal ones. The value is too large for
    // 32 bits, so a detour through int would show.
    EXPECT_EQ(ZuXml::AttrIntText(attr(u"i64")), 9000000000LL);
    EXPECT_EQ(ZuXml::AttrColor(attr(u"c")), RGB(1, 2, 3));
    // Starts with nines so that a field the reader leaves alone would fail the comparison.
    FRect r(9, 9, 9, 9);
    ZuXml::AttrRect(attr(u"r"), &r);
    EXPECT_EQ(r, FRect(1, 2, 3, 4));
    // An integer attribute is not taken as a rectangle with one number: the result is all zeros,
    // not 12 followed by zeros, and the previous contents are overwritten.
    ZuXml::AttrRect(attr(u"n"), &r);
    EXPECT_EQ(r, FRect(0, 0, 0, 0));
    ZuRotRect rr{1, 1, 1, 1, 1};
    // A null attribute still resets the rectangle, angle included, so callers need not clear it
    // first.
    ZuXml::AttrRotRect(nullptr, &rr);
    EXPECT_EQ(rr.angle, 0.0);
    double x = 0, y = 0;
    EXPECT_EQ(ZuXml::AttrPoint2(attr(u"p"), &x, &y), 1);
    EXPECT_EQ(x, 1.5);
    ZuArray<_FPOINT> pts;
    EXPECT_EQ(ZuXml::AttrPoints2(attr(u"l"), pts), 1);
    // Missing attributes read as zero or empty.
    EXPECT_EQ(ZuXml::AttrInt(nullptr), 0);
    EXPECT_EQ(ZuXml::AttrString(nullptr), QString());
}

TEST(ZuXmlValuesTest, ElementTexts)
{
    Doc doc(QStringLiteral(
        "<A><!-- only a comment --></A><B>\r\n<!-- c --><![CDATA[12.5]]>7</B><C>l1\nl2\r\nl3</C>"
        "<D>1 2\r\n3</D>"));
    // QString compares null and empty as equal, so this does not settle which of the two comes
    // back.
    EXPECT_EQ(ZuXml::ElementText(doc.Element(0)), QString());
    EXPECT_EQ(ZuXml::ElementDouble(doc.Element(0)), 0.0);
    // The line break before the comment does not count as the element's text, otherwise the result
    // would be 0. The 7 after the CDATA is ignored, because only the first text is read.
    EXPECT_EQ(ZuXml::ElementDouble(doc.Element(1)), 12.5);  // the CDATA comes first
    // The lone LF gains a CR, while the line end that was CR LF already does not get a second one.
    EXPECT_EQ(ZuXml::ElementTextCrLf(doc.Element(2)), QStringLiteral("l1\r\nl2\r\nl3"));
    ZuArray<int> ints;
    EXPECT_EQ(ZuXml::ElementIntArray(doc.Element(3), ints), 3);
    EXPECT_EQ(ZuXml::ElementText(nullptr), QString());
}

TEST(ZuXmlValuesTest, LongTextRoundTripsThroughTheWriter)
{
    // Holds what is awkward inside a CDATA section: the sequence that would close it, backslashes
    // before and after a bracket, a character outside the basic plane and a percent sign.
    const QString original = QStringLiteral("line one ]]> still\r\nline two\r\n\\]\\ and \U00020BB7 50%");
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    ZuXmlWriter writer;
    writer.SetFile(&out);
    writer.SetIndentChar(u' ');
    writer.Printf(0, u"<Memo>");
    writer.WriteCData(0, original);
    writer.Printf(0, u"</Memo>");
    QByteArray bytes = out.data();
    ZuXmlParser parser;
    ASSERT_EQ(parser.ParseBuffer(bytes), 1);
    QString read = QStringLiteral("unchanged");
    ASSERT_EQ(ZuXml::ElementLongText(static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0)), read), 1);
    // The writer's line break, its indentation and the blank before " ]]>" stay.
    EXPECT_EQ(read.toStdString(), (original + QStringLiteral("\r\n  ")).toStdString());

    // An element without text gives 0, and read must still hold the text of the first call, not an
    // empty string.
    Doc empty(QStringLiteral("<Memo/>"));
    EXPECT_EQ(ZuXml::ElementLongText(empty.Element(), read), 0);
    EXPECT_EQ(read.toStdString(), (original + QStringLiteral("\r\n  ")).toStdString());
}

// Every value comes back byte for byte, in both forms of the writer and in
// every encoding; the file stays well-formed for libxml2 (the CDATA never
// closes early, Shift_JIS files hold only what a strict reader takes).
TEST(ZuXmlValuesTest, LongTextsRoundTripByteForByte)
{
    // The first three values differ only in their line ends. An XML parser turns CR and CR LF into
    // LF, so they come back distinct only if the writer marks them. Others hold backslash
    // sequences that look like escapes but are plain text, runs of closing brackets, and
    // characters Shift_JIS cannot hold, such as é. The last has a control character that XML 1.0
    // forbids even as a character reference, so it cannot be stored as it is.
    const QString values[] = {
        QStringLiteral("a\nb"),
        QStringLiteral("a\rb"),
        QStringLiteral("a\r\nb\r\n"),
        QStringLiteral("C:\\]\\] dir"),
        QStringLiteral("x]]>y ]]]> z"),
        QStringLiteral("\\\n\\r\\]\\u41;  "),
        QStringLiteral("①㈱髙\r\n～ é\U00020BB7"),
        QStringLiteral("\r\n\r\n"),
        QStringLiteral("tab\t\x01 end"),
    };
    for (int enc : {ZuXmlWriter::kShiftJis, ZuXmlWriter::kUtf8, ZuXmlWriter::kUtf16}) {
        for (const QString& value : values) {
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            ZuXmlWriter writer;
            writer.SetFile(&out);
            writer.SetEncoding(enc);
            writer.WriteDeclaration();
            writer.Printf(0, u"<Memo>");
            // Level 1 with the default indent character gives two tabs before the closing line,
            // one more than the level. The blank after them belongs to the closing mark, which
            // explains the tail expected below.
            writer.WriteCData(1, value);
            writer.Printf(0, u"</Memo>");
            QByteArray bytes = out.data();
            // Recovery is not switched on, so libxml2 returns null for a document that is not
            // well-formed. Its own messages are silenced because the check below names the
            // encoding and the value. xmlFreeDoc accepts null, so it can follow a failed EXPECT.
            xmlDocPtr strict =
                xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            EXPECT_NE(strict, nullptr) << enc << " " << value.toStdString();
            xmlFreeDoc(strict);
            ZuXmlParser parser;
            ASSERT_EQ(parser.ParseBuffer(bytes), 1);
            QString read;
            // The declaration written first takes index 0, so Memo is child 1 here; documents
            // written without one have their element at 0.
            ASSERT_EQ(ZuXml::ElementLongText(static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(1)), read),
                      1);
            // The writer's line break before its indented closing line.
            EXPECT_EQ(read.toStdString(), (value + QStringLiteral("\r\n\t\t ")).toStdString()) << enc;
        }
    }
    // What existing files hold still reads the same: LF is CR LF, "\\]\\]" is "]]".
    Doc old(QStringLiteral("<Memo>\r\n\t <![CDATA[\r\nl1\r\nl2 \\]\\]>\r\n\t ]]>\r\n</Memo>"));
    QString read;
    ASSERT_EQ(ZuXml::ElementLongText(old.Element(), read), 1);
    // The line break right after the CDATA opening is dropped, the escaped brackets become "]]"
    // with the ">" behind them kept, and the break and indentation before the real end stay. The
    // blanks outside the CDATA do not count.
    EXPECT_EQ(read.toStdString(), "l1\r\nl2 ]]>\r\n\t ");
}

TEST(ZuXmlValuesTest, BinaryBlocksRoundTripThroughTheWriter)
{
    QByteArray block;
    // 7 has no common factor with 256, so the first 256 steps already produce every byte value,
    // zero included; the remaining 44 repeat some.
    for (int i = 0; i < 300; ++i) block += static_cast<char>(i * 7);
    const QString text = QStringLiteral("航路 \U00020BB7");
    for (int compress : {0, 1})
        for (const QString& key : {QString(), QStringLiteral("鍵")}) {
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            ZuXmlWriter writer;
            writer.SetFile(&out);
            writer.Printf(0, u"<Doc><Bin>");
            writer.WriteBinary(block.constData(), static_cast<int>(block.size()), compress, key, 64);
            writer.Printf(0, u"</Bin><Txt>");
            // The length is in bytes, while QString counts UTF-16 units. The last character is a
            // surrogate pair, so the text has 5 units and 10 bytes.
            writer.WriteBinary(text.utf16(), static_cast<int>(text.size() * 2), compress, key, 0);
            writer.Printf(0, u"</Txt></Doc>");
            QByteArray bytes = out.data();
            ZuXmlParser parser;
            ASSERT_EQ(parser.ParseBuffer(bytes), 1);
            const auto* doc = static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0));
            const auto* bin = static_cast<ZuXmlElement*>(doc->GetChild(0));
            int size = 0;
            // ElementBinary takes the text node inside the element, whereas ElementBinaryText
            // below takes the element itself. The stored text is read with the same compress and
            // key values it was written with.
            EXPECT_EQ(ZuXml::ElementBinary(bin->GetChild(0), compress, key, &size), block) << compress;
            EXPECT_EQ(size, block.size());
            QString read;
            EXPECT_EQ(
                ZuXml::ElementBinaryText(static_cast<ZuXmlElement*>(doc->GetChild(1)), compress, key, read),
                1);
            EXPECT_EQ(read, text);
        }
    // The 5 shows that size is set to 0 even when there is no node to read.
    int size = 5;
    EXPECT_TRUE(ZuXml::ElementBinary(nullptr, 0, QString(), &size).isNull());
    EXPECT_EQ(size, 0);
}

TEST(ZuXmlValuesTest, FontRoundTripsThroughTheWriter)
{
    // At 96 dots per inch 13 pixels are 13 * 72 / 96 = 9.75 points and 14 pixels are 10.5 points.
    // Both come back as the same whole number, negative again as LOGFONT marks a character height.
    struct Case {
        int lfHeight;
        int readBack;
    };
    // 9.75 points and 10 points both come back as 13 pixels (13.33 truncated).
    for (auto [height, expected] : {Case{-13, -13}, Case{-14, -14}}) {
        LOGFONTW font;
        font.lfHeight = height;
        font.lfWidth = 6;
        font.lfWeight = 700;
        font.lfItalic = 1;
        font.lfEscapement = 900;
        const char16_t face[] = u"IPAGothic";
        // std::end of the array lies behind its terminating zero, so the terminator is copied
        // along with the name.
        std::copy(std::begin(face), std::end(face), font.lfFaceName);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        ZuXmlWriter writer;
        writer.SetFile(&out);
        writer.WriteFont(0, font, RGB(10, 20, 30));
        Doc doc(QString::fromUtf8(out.data()));
        LOGFONTW read;
        COLORREF colour = 0;
        EXPECT_EQ(ZuXml::ReadFont(doc.Element(), &read, &colour), 1);
        EXPECT_EQ(read.lfHeight, expected);
        EXPECT_EQ(read.lfWidth, 6);
        EXPECT_EQ(read.lfWeight, 700);
        EXPECT_EQ(read.lfItalic, 1);
        EXPECT_EQ(read.lfEscapement, 900);
        EXPECT_EQ(QString::fromUtf16(read.lfFaceName), QStringLiteral("IPAGothic"));
        EXPECT_EQ(colour, RGB(10, 20, 30));
    }
    Doc doc(QStringLiteral("<Font Height=\"10\" Name=\"A very long face name that does not fit at all\"/>"));
    LOGFONTW read;
    // An arbitrary start value, so that writing any default colour would be noticed.
    COLORREF colour = 77;
    ZuXml::ReadFont(doc.Element(), &read, &colour);
    // 10 * 96 / 72 is 13.33, truncated to 13 and stored as negative.
    EXPECT_EQ(read.lfHeight, -13);
    // lfFaceName has room for 32 units including the terminating zero, so a longer name is cut to
    // 31 and stays terminated.
    EXPECT_EQ(QString::fromUtf16(read.lfFaceName).size(), 31);
    EXPECT_EQ(colour, 77u);  // no Color attribute: untouched
}

// The number readers of parsed elements and attributes take the Latin-1
// bytes the nodes hold; they give what the readers of the same text as a
// QString give (bit for bit, the sign of zero too), and whole numbers
// what the general conversion gives.
TEST(ZuXmlValuesTest, HeldBytesReadAsTheirText)
{
    // Chosen around the places where a fast path for digits can go wrong. Integers of 15 digits
    // are exact in a double, but 9999999999999999 lies above 2^53 and is not. Nine digits always
    // fit an int, ten may not: 2147483648 is one too many. One literal is split in front of "3 4"
    // because a hex escape would swallow the 3. In "&#49;2" the element text is decoded to 12,
    // while the attribute text stays as written and so begins with no number.
    const char* const texts[] = {
        "-0, +5, 007 999999999999999 -999999999999999",
        "9999999999999999 12345678901234567890 1e3 0x10 0x1p4",
        "\r\n 1.5,\t-2.25, 3\r\n4 5 6 \r7",
        "12abc, -, +, .5, -.5e-3, 1.",
        "inf -nan 1e400 -1e-400 nan(x)",
        "1\xC3\xA9 2 \xC3\xA9"
        "3 4",
        "&#49;2 3 4",
        "123456789012345,-123456789012345 +1234567890123456",
        "12-3 +-5 5e 1e+ --1,,,-0.0",
        "2147483647 2147483648 -2147483648 999999999 1000000000 -999999999",
        "-999999999",
        "+7",
        "0012345678",
        "1234567890",
        // Fractions as the engine writes them, and parts that only look so.
        "3.700000000,-182.104983776,0.000000000 -0.000000000 +0.5 00.10",
        "1.5. 1..5 1.5e3 1.5x 1.-5 -.5 5. .",
        "123456789012345678901234567890.123456789012345678901234567890 0.1000000000000000055511151231257827",
        "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00"
        "00000000000000000000000000000001 2 3",
        "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
        "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
        "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
        "9999999999.5 -1.25 1",
    };
    // Compares the bytes, since == would accept 0 for -0 and would reject a NaN that matches
    // itself.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const char* text : texts) {
        QByteArray doc = QByteArray("<a v=\"") + text + "\">" + text + "</a>";
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseBuffer(doc), 1) << text;
        const ZuXmlElement* e = static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0));
        const ZuXmlAttribute* a = e->GetAttribute(0);
        QByteArrayView held;
        // Both nodes must really hold bytes; otherwise the readers would work on text and the
        // comparison below would prove nothing about the byte path.
        ASSERT_TRUE(e->GetChild(0)->GetLatin1(&held)) << text;
        ASSERT_TRUE(a->GetLatin1(&held)) << text;
        const QString elementText = ZuXml::ElementText(e);
        const QString attrText = ZuXml::AttrText(a);

        ZuArray<_FPOINT> fromBytes, fromText;
        ZuXml::ElementPoints3(e, fromBytes);
        ZuXml::ParsePoints3(elementText, fromText);
        // Has to stop the test on a mismatch, because the loop indexes both arrays with one count.
        ASSERT_EQ(fromBytes.GetSize(), fromText.GetSize()) << text;
        for (int i = 0; i < fromText.GetSize(); ++i)
            EXPECT_TRUE(same(fromBytes[i].x, fromText[i].x) && same(fromBytes[i].y, fromText[i].y) &&
                        same(fromBytes[i].z, fromText[i].z))
                << text << " point " << i;
        ZuArray<int> intsFromBytes, intsFromText;
        ZuXml::ElementIntArray(e, intsFromBytes);
        ZuXml::ParseIntList(elementText, intsFromText);
        ASSERT_EQ(intsFromBytes.GetSize(), intsFromText.GetSize()) << text;
        for (int i = 0; i < intsFromText.GetSize(); ++i) EXPECT_EQ(intsFromBytes[i], intsFromText[i]) << text;
        _FPOINT p, q;
        // Some texts hold a single number, so both calls give 0; the points must agree in that
        // case too.
        EXPECT_EQ(ZuXml::AttrPoint(a, &p), ZuXml::ParsePoint(attrText, &q)) << text;
        EXPECT_TRUE(same(p.x, q.x) && same(p.y, q.y) && same(p.z, q.z)) << text;
        EXPECT_TRUE(same(ZuXml::AttrDouble(a), CrtParse::ToDouble(QStringView(attrText)))) << text;
        EXPECT_EQ(ZuXml::AttrInt(a), CrtParse::ToInt(QStringView(attrText))) << text;
    }
}

// The bytes a reader may take in place of ElementText: only where they are
// exactly its characters.
TEST(ZuXmlValuesTest, ElementBytesStandForTheirTextOnlyWhenTheyAreIt)
{
    struct Case {
        const char* doc;
        bool bytes;
    };
    // Bytes may stand for the text when each character fits Latin-1: é does, the three-byte
    // character does not and is held as UTF-16. A CR in the content, written raw or as &#13;,
    // rules them out as well, because its line end must be read first. Entities are no obstacle,
    // as they are already decoded, and an element without text gives an empty view and true.
    const Case cases[] = {
        {"<a>12.5</a>", true},          {"<a/>", true},
        {"<a><!-- c -->7</a>", true},   {"<a>&lt;b&gt; &amp; 3</a>", true},
        {"<a>1\r\n2</a>", false},       {"<a>1&#13;2</a>", false},
        {"<a>\xE6\xB5\xB7</a>", false}, {"<a>caf\xC3\xA9</a>", true},
    };
    for (const Case& c : cases) {
        QByteArray doc(c.doc);
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseBuffer(doc), 1) << c.doc;
        const ZuXmlElement* e = static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0));
        QByteArrayView bytes;
        ASSERT_EQ(ZuXml::ElementLatin1(e, &bytes), c.bytes) << c.doc;
        // The view has a meaning only when the call returned true.
        if (c.bytes) {
            EXPECT_EQ(QString::fromLatin1(bytes), ZuXml::ElementText(e)) << c.doc;
        }
    }
}

TEST(ZuXmlValuesTest, NamesCompareAsQtComparesThem)
{
    // Includes names that simple case tricks get wrong. "@" and "`", like "[" and "{", differ by
    // 0x20 just as a letter and its capital do, yet are no case pair. The Kelvin sign folds to k
    // and the long s to s although neither is ASCII. The Cyrillic letter in one name only looks
    // like a c.
    const char16_t* const words[] = {u"Fd", u"ID", u"QemLayer", u"k", u"s", u"@", u"[", u"Rec"};
    const char16_t* const names[] = {u"fd",       u"FD",       u"fD",       u"F", u"Fdd",    u"id",
                                     u"qemlayer", u"QEMLAYEr", u"\u212A",   u"K", u"\u017F", u"`",
                                     u"{",        u"REC",      u"Re\u0441", u"",  u"\u0130D"};
    for (const char16_t* word : words)
        for (const char16_t* name : names) {
            // The expected result is Qt's own answer for each pair, not a table, so both overloads
            // are held to it for matches and mismatches alike.
            const bool qt = QStringView(name).compare(QStringView(word), Qt::CaseInsensitive) == 0;
            EXPECT_EQ(ZuXml::SameName(name, word), qt) << QString::fromUtf16(name).toStdString();
            // The words are plain ASCII, so the conversion loses nothing. The array needs a name
            // because the Latin-1 view only points into it.
            const QByteArray latin1 = QString::fromUtf16(word).toLatin1();
            EXPECT_EQ(ZuXml::SameName(name, QLatin1StringView(latin1)), qt);
        }
}
