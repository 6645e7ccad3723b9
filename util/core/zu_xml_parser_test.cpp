/*
 * Pins down what the in-memory parser makes of a document: the encoding it detects, the tree it
 * builds, the callbacks it makes and the lines it logs, with their exact positions. Short literals
 * go through ParseRun, which parses in its constructor and keeps the log, and Dump turns a tree
 * into text that can be compared as one string. Towards the end, random damage and texts kept
 * inside the caller's array are checked by parsing the same bytes through two ParseBuffer
 * overloads, one taking the array and one a pointer with a length, and asking for equal outcomes.
 */
#include "util/core/zu_xml_parser.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// KIV_TESTDATA is a string literal, joined to the slash while compiling. A file that cannot be
// opened is reported and gives an empty array, so the caller goes on and fails on the content.
QByteArray ReadFixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// One line per object: depth, kind, name, and attributes with their types.
QString Dump(const ZuXmlNode* node, int depth = 0)
{
    // The tests below show the type numbers: 1 is CDATA, 2 a comment, 3 an element, 4 a DOCTYPE, 5
    // text and 6 a processing instruction. A text that holds line ends spreads over several lines
    // of the dump.
    QString out = QString(depth, u' ') + QString::number(node->GetObjectType()) + u':' + node->GetName();
    if (node->GetObjectType() == ZUXML_ELEMENT) {
        const auto* e = static_cast<const ZuXmlElement*>(node);
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = e->GetAttribute(i);
            // The number in brackets is the type of the value: b=-7 without quotes gives -7(1),
            // c='q' gives q(0). The value is shown as stored, with its entities left undecoded.
            out += QStringLiteral(" %1=%2(%3)").arg(a->GetName(), a->GetStringValue()).arg(a->GetType());
        }
        out += u'\n';
        for (int i = 0; i < e->GetChildCount(); ++i) out += Dump(e->GetChild(i), depth + 1);
        return out;
    }
    return out + u'\n';
}

// The log is UTF-16, so two bytes make one unit. data() is the whole content of the buffer,
// whatever the current position of the device.
QString LogText(const QBuffer& log)
{
    const QByteArray& b = log.data();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
}

// Parses in its constructor, so log and result are ready once the object exists. The parser is
// given the address of log, which is why both live in one object.
struct ParseRun {
    ZuXmlParser parser;
    QBuffer log;
    int result = 0;
    explicit ParseRun(const QString& text)
    {
        log.open(QIODevice::ReadWrite);
        parser.SetLogFile(&log);
        result = parser.ParseText(text);
    }
    QString Log() const { return LogText(log); }
};

}  // namespace

TEST(ZuXmlParserTest, SameTreeFromEveryEncoding)
{
    QByteArray utf8 = ReadFixture("enc_utf8.xml");
    ZuXmlParser reference;
    ASSERT_EQ(reference.ParseBuffer(utf8), 1);
    const QString expected = Dump(reference.GetRoot());
    // Checks the reference itself first; otherwise seven files misread in the same way would still
    // agree.
    ASSERT_TRUE(expected.contains(QStringLiteral("Name=東京湾の灯台(0) No=12(1)")));
    ASSERT_TRUE(expected.contains(QStringLiteral("5:岬 & 港")));

    for (const char* name : {"enc_utf16le_bom.xml", "enc_utf16le_nobom.xml", "enc_utf16be_bom.xml",
                             "enc_utf16be_nobom.xml", "enc_sjis.xml", "enc_eucjp.xml"}) {
        QByteArray bytes = ReadFixture(name);
        ZuXmlParser parser;
        EXPECT_EQ(parser.ParseBuffer(bytes), 1) << name;
        // Only the declaration, which names the encoding, differs.
        const QString dump = Dump(parser.GetRoot());
        // Cuts both dumps at the Marks element, which leaves out the root line and the declaration
        // before it.
        EXPECT_EQ(dump.mid(dump.indexOf(u"3:Marks")), expected.mid(expected.indexOf(u"3:Marks"))) << name;
    }
}

TEST(ZuXmlParserTest, DetectEncoding)
{
    struct Case {
        QByteArray bytes;
        int expected;
    };
    // Literals with NUL bytes give their length, since QByteArray would stop at the first one. Two
    // limits are easy to miss: a name without its closing quote counts as not declared, and
    // big-endian text with neither a mark nor an XML declaration stays unknown.
    const Case cases[] = {
        {"<?xml version='1.0' encoding='shift_jis'?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version='1.0' encoding=\"Shift-JIS\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version='1.0' encoding=\"euc-jp\"?><a/>", ZUXML_ENC_EUCJP},
        {"<?xml version='1.0' encoding=\"UTF-8\"?><a/>", ZUXML_ENC_UTF8},
        // Spaces around '=' are allowed; every name libxml2 knows is known.
        {"<?xml version='1.0' encoding = \"Shift_JIS\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version='1.0' encoding=\"UTF8\"?><a/>", ZUXML_ENC_UTF8},
        {"<?xml version='1.0' encoding=\"UTF-8?><a/>", ZUXML_ENC_UNKNOWN},
        {"<a encoding=\"UTF-8\"/>", ZUXML_ENC_UNKNOWN},
        // The names of code page 932.
        {"<?xml version=\"1.0\" encoding=\"Windows-31J\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version=\"1.0\" encoding=\"CP932\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version=\"1.0\" encoding=\"x-sjis\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version=\"1.0\" encoding=\"MS_Kanji\"?><a/>", ZUXML_ENC_SHIFT_JIS},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", ZUXML_ENC_OTHER},
        {"<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>", ZUXML_ENC_UNSUPPORTED},
        // Only the declaration counts, not a text that looks like one.
        {"<?xml version=\"1.0\"?><a>encoding=\"Shift_JIS\"</a>", ZUXML_ENC_UNKNOWN},
        {"<!-- <?xml version=\"1.0\" encoding=\"Shift_JIS\"?> --><a/>", ZUXML_ENC_UNKNOWN},
        {"<", ZUXML_ENC_UNKNOWN},
        {QByteArray("\xff\xfe<\0", 4), ZUXML_ENC_UTF16LE},
        {QByteArray("\0<\0?\0x\0m\0l\0 ", 12), ZUXML_ENC_UTF16LE},
        {QByteArray("\0<\0a\0/\0>", 8), ZUXML_ENC_UNKNOWN},
        // Only the start counts: "<?xml" in UTF-16 after blanks does, after
        // other bytes it does not.
        {QByteArray(" \0\n\0<\0?\0x\0m\0l\0", 14), ZUXML_ENC_UTF16LE},
        {QByteArray("\0\t\0<\0?\0x\0m\0l", 12), ZUXML_ENC_UTF16LE},
        {QByteArray("<a>x\0<\0?\0x\0m\0l</a>", 18), ZUXML_ENC_UNKNOWN},
        {QByteArray("<a>x<\0?\0x\0m\0l\0</a>", 18), ZUXML_ENC_UNKNOWN},
        {QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>x\0<\0?\0x\0m\0l</a>", 60),
         ZUXML_ENC_SHIFT_JIS},
    };
    for (const Case& c : cases) {
        QByteArray copy = c.bytes;
        EXPECT_EQ(ZuXml::DetectEncoding(copy.data(), copy.size()), c.expected) << c.bytes.constData();
    }
    // Big-endian text is swapped in the caller's buffer.
    QByteArray be("\xfe\xff\0<\0a\0/\0>", 10);
    // The answer is little-endian because that is what the buffer holds afterwards: FE FF 00 3C
    // has become FF FE 3C 00, mark included.
    EXPECT_EQ(ZuXml::DetectEncoding(be.data(), be.size()), ZUXML_ENC_UTF16LE);
    EXPECT_EQ(be, QByteArray("\xff\xfe<\0a\0/\0>\0", 10));
}

TEST(ZuXmlParserTest, EncodingComesFromTheDeclarationOnly)
{
    // UTF-8 without a declared encoding, whose text names Shift_JIS.
    QByteArray utf8("<?xml version=\"1.0\"?><a>encoding=\"Shift_JIS\" \xe6\xb5\xb7</a>");
    ZuXmlParser parser;
    ASSERT_EQ(parser.ParseBuffer(utf8), 1);
    // section drops the first two lines of the dump, the root and the declaration.
    EXPECT_EQ(Dump(parser.GetRoot()).section(u'\n', 2),
              QStringLiteral(" 3:a\n  5:encoding=\"Shift_JIS\" 海\n"));
    // Any encoding libxml2 knows, here Latin-1.
    QByteArray latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>");
    ASSERT_EQ(parser.ParseBuffer(latin1), 1);
    EXPECT_EQ(Dump(parser.GetRoot()).section(u'\n', 2), QStringLiteral(" 3:a\n  5:é\n"));
    // An unknown encoding is an error, never a silent UTF-8 reading.
    QBuffer log;
    log.open(QIODevice::ReadWrite);
    parser.SetLogFile(&log);
    QByteArray unknown("<?xml version=\"1.0\" encoding=\"x-no-such\"?><a>\xc3\xa9</a>");
    EXPECT_EQ(parser.ParseBuffer(unknown), 0);
    // The tree of the Latin-1 document parsed before is gone, and nothing of the refused one was
    // built.
    EXPECT_EQ(parser.GetRoot()->GetChildCount(), 0);
    EXPECT_EQ(LogText(log),
              QStringLiteral("XMLParser: Error (105) at line 1, col 1: Unknown encoding 'x-no-such'.\r\n"));
}

TEST(ZuXmlParserTest, TreeShapes)
{
    // The end tag r closes R, as names are matched without regard to case. The closing bracket
    // inside the quoted entity value does not end the DOCTYPE.
    ParseRun run(
        QStringLiteral("<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e \"x>y\">]>\r\n<!-- top -->\n"
                       "<R a=\"1 &lt; 2\" b=-7 c='q'>\n  <E/>\n  text &amp; more\n  <![CDATA[ <raw> ]]>\n"
                       "  <F>=5</F><G>\"q\"</G>\n</r>"));
    ASSERT_EQ(run.result, 1) << qPrintable(run.Log());
    // The line ends between two tags give no nodes, while the text around "more" keeps its own, so
    // that node takes three lines of the dump. Its entity is decoded; the one in attribute a is
    // not.
    EXPECT_EQ(Dump(run.parser.GetRoot()), QStringLiteral("3:[Root]\n"
                                                         " 6:xml version=\"1.0\"\n"
                                                         " 4:DOCTYPE r [<!ENTITY e \"x>y\">]\n"
                                                         " 2: top \n"
                                                         " 3:R a=1 &lt; 2(0) b=-7(1) c=q(0)\n"
                                                         "  3:E\n"
                                                         "  5:\n  text & more\n  \n"
                                                         "  1: <raw> \n"
                                                         "  3:F\n"
                                                         "   5:=5\n"
                                                         "  3:G\n"
                                                         "   5:\"q\"\n"));
    EXPECT_TRUE(run.Log().isEmpty());
}

// Text keeps its leading blanks, and blanks that are an element's whole
// content are its text; blanks between markup stay layout.
TEST(ZuXmlParserTest, TextKeepsItsBlanks)
{
    ParseRun run(
        QStringLiteral("<R>\r\n <K>  padded  </K>\r\n <B>   </B><E></E><C> <!-- c --> </C>\r\n</R>"));
    ASSERT_EQ(run.result, 1) << qPrintable(run.Log());
    // K keeps the two blanks on either side and B its three, as they are the whole content. The
    // blanks beside the comment in C stand between markup and go, and E has no child.
    EXPECT_EQ(Dump(run.parser.GetRoot()), QStringLiteral("3:[Root]\n"
                                                         " 3:R\n"
                                                         "  3:K\n"
                                                         "   5:  padded  \n"
                                                         "  3:B\n"
                                                         "   5:   \n"
                                                         "  3:E\n"
                                                         "  3:C\n"
                                                         "   2: c \n"));
}

// Text that starts with '=' or a quote keeps it: a display mode titled
// "=基本線" lost its '=' on every read.
TEST(ZuXmlParserTest, TextKeepsALeadingEqualsOrQuote)
{
    // Four openings that look like parts of an attribute: an equals sign, two of them, a quoted
    // word, and an equals sign after a blank.
    ParseRun run(QStringLiteral("<R><T>=基本線</T><U>==</U><V>\"q\"</V><W> =x</W></R>"));
    ASSERT_EQ(run.result, 1) << qPrintable(run.Log());
    EXPECT_EQ(Dump(run.parser.GetRoot()).toStdString(), std::string("3:[Root]\n"
                                                                    " 3:R\n"
                                                                    "  3:T\n"
                                                                    "   5:=基本線\n"
                                                                    "  3:U\n"
                                                                    "   5:==\n"
                                                                    "  3:V\n"
                                                                    "   5:\"q\"\n"
                                                                    "  3:W\n"
                                                                    "   5: =x\n"));
    // Keeping the character is not enough; it must not be reported as an unexpected token either.
    EXPECT_TRUE(run.Log().isEmpty());
}

TEST(ZuXmlParserTest, EntitiesInText)
{
    // Decoding goes over the text once: the ampersand made from amp is not read again together
    // with the "lt;" behind it. The name bogus, a number of seven digits and a reference without
    // its semicolon stay as written.
    ParseRun run(QStringLiteral("<a>&#65;&#x42;&#X43;&#x20BB7;&amp;lt;&bogus;&#1234567;&lt</a>"));
    // The bad references are logged, yet the parse still succeeds.
    ASSERT_EQ(run.result, 1);
    const ZuXmlNode* text = static_cast<ZuXmlElement*>(run.parser.GetRoot()->GetChild(0))->GetChild(0);
    EXPECT_EQ(text->GetName(), QStringLiteral("ABC\U00020BB7&lt;&bogus;&#1234567;&lt"));
    EXPECT_TRUE(run.Log().contains(QStringLiteral("(108)")));
    EXPECT_TRUE(run.Log().contains(QStringLiteral("Bad character entity '&bogus;' encountered.")));
    EXPECT_TRUE(run.Log().contains(QStringLiteral("Missing ';' on character entity '&lt'.")));
}

TEST(ZuXmlParserTest, DecodeEntitiesOfAttributeStrings)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Decimal 12345 is U+3039, and both x and X start a hexadecimal number. Names are
    // case-sensitive, so LT stays as it is; so do an unknown name and an ampersand that begins
    // nothing.
    const Case cases[] = {
        {u"&#65;&#x41;&#X41;", u"AAA"},
        {u"&#12345;", u"\u3039"},
        {u"&#123456;", u"&#123456;"},   // six digits: kept
        {u"&#x20BB7;", u"\U00020BB7"},  // beyond the BMP: a surrogate pair
        {u"&amp;lt;", u"&lt;"},
        {u"&nbsp; &", u"&nbsp; &"},
        {u"&lt;&gt;&apos;&quot;&amp;", u"<>'\"&"},
        {u"&LT;", u"&LT;"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuXml::DecodeEntities(QStringView(c.in)), QStringView(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(ZuXmlParserTest, ErrorsAndWarnings)
{
    struct Case {
        const char16_t* text;
        int result;
        const char16_t* log;
    };
    // Two documents succeed despite odd end tags: a stray one at the top level is a warning, and
    // Abc may be closed by aBC. An empty text also gives 1. Columns count from 1: the wrong end
    // tag after b is reported at col 7, the length of its line, while the string left open in a
    // document of 12 characters is reported at col 13, one past the last.
    const Case cases[] = {
        {u"<a></a>\n</b>", 1, u"XMLParser: Warning (201) at line 2, col 4: Unexpected end tag 'b'.\r\n"},
        {u"<Abc></aBC>", 1, u""},
        {u"<a>\n<b></a>", 0,
         u"XMLParser: Error (107) at line 2, col 7: Expecting end tag 'b'. Found end tag 'a' instead.\r\n"},
        {u"<a>\n <b>", 0, u"XMLParser: Error (107) at line 2, col 4: Missing end tag 'b'.\r\n"},
        {u"<a>></a>", 0, u"XMLParser: Error (106) at line 1, col 5: Unexpected token.\r\n"},
        {u"<a x=\"1></a>", 0,
         u"XMLParser: Error (102) at line 1, col 13: Unexpected end of buffer while parsing string.\r\n"},
        {u"<a x=y/>", 0,
         u"XMLParser: Error (106) at line 1, col 6: Unexpected token while parsing attribute (element a, "
         u"name x).\r\n"},
        {u"<a x=12y/>", 0,
         u"XMLParser: Error (109) at line 1, col 8: Bad integer value (element a, name x).\r\n"},
        {u"<a b\"=1/>", 0,
         u"XMLParser: Error (105) at line 1, col 5: Illegal character (\") encountered while parsing "
         u"name.\r\n"},
        {u"< a/>", 0, u"XMLParser: Error (106) at line 1, col 2: Expecting tag name - none found.\r\n"},
        {u"<a x=\"1\"", 0,
         u"XMLParser: Error (110) at line 1, col 9: Closing bracket for start tag 'a' not found.\r\n"},
        {u"<a></>", 0, u"XMLParser: Error (106) at line 1, col 6: Missing end tag name.\r\n"},
        {u"<a></a b>", 0,
         u"XMLParser: Error (104) at line 1, col 8: Missing end bracket while parsing end tag 'a'.\r\n"},
        {u"<a><!-- x", 0,
         u"XMLParser: Error (102) at line 1, col 10: Unexpected end of buffer while parsing comment.\r\n"},
        {u"<a><![CDATA[ x", 0,
         u"XMLParser: Error (102) at line 1, col 15: Unexpected end of buffer while CDATA.\r\n"},
        {u"<?xml ", 0,
         u"XMLParser: Error (102) at line 1, col 7: Unexpected end of buffer while parsing processing "
         u"instruction.\r\n"},
        {u"<!DOCTYPE a [", 0,
         u"XMLParser: Error (102) at line 1, col 14: Unexpected end of buffer while parsing DOCTYPE "
         u"entry.\r\n"},
        {u"", 1, u""},
        // Line ends inside long runs of text and attribute values, and an
        // end tag cut short.
        {u"<a>some text that runs on\r\nacross lines\rand more</b>", 0,
         u"XMLParser: Error (107) at line 3, col 12: Expecting end tag 'a'. Found end tag 'b' instead.\r\n"},
        {u"<a x=\"long value\r\nwith a line end\"></a", 0,
         u"XMLParser: Error (102) at line 2, col 20: Unexpected end of buffer while parsing endtag.\r\n"},
    };
    for (const Case& c : cases) {
        ParseRun run{QString::fromUtf16(c.text)};
        EXPECT_EQ(run.result, c.result) << QString::fromUtf16(c.text).toStdString();
        // The whole log is compared, so an extra message fails as much as a wrong one.
        EXPECT_EQ(run.Log(), QString::fromUtf16(c.log)) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(ZuXmlParserTest, LineNumbersCountEveryKindOfLineEnd)
{
    ParseRun run(QStringLiteral("<a>\r\n\r\n\r\r\n\n\n<b>\n</c>"));
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.Log().startsWith(QStringLiteral("XMLParser: Error (107) at line 8, col 4:")))
        << qPrintable(run.Log());
    // Line ends inside texts and attribute strings, with and without entities.
    const struct {
        const char* doc;
        const char* log;
    } cases[] = {
        {"<a>x\ny\nzz</c>", "Error (107) at line 3, col 6:"},
        {"<a v=\"1\n2\"></c>", "Error (107) at line 2, col 7:"},
        {"<a>p\nq&amp;r\n</c>", "Error (107) at line 3, col 4:"},
        {"<a>p\r\nq\n</c>", "Error (107) at line 3, col 4:"},
        {"<a w='\n\n'>\n  \n</c>", "Error (107) at line 5, col 4:"},
        {"<a>\n&bad;\n</c>", "Error (108) at line 3, col 0:"},
        // Lone CRs, CR LF split between the blocks the scan looks at.
        {"<a>p\r\rq\r\n\r</c>", "Error (107) at line 5, col 4:"},
        {"<a v=\"\r\n\r\"\n w=\"\r\">x\r</c>", "Error (107) at line 6, col 4:"},
        {"<a>12345678\r\n12345\r\n1234567\r\r\n123456\r\n&bad;\r\n</c>", "Error (108) at line 7, col 0:"},
        {"<a>1234567\r\n1234567\r\n</c>", "Error (107) at line 3, col 4:"},
    };
    for (const auto& c : cases) {
        ZuXmlParser parser;
        QBuffer log;
        log.open(QIODevice::ReadWrite);
        parser.SetLogFile(&log);
        QByteArray bytes(c.doc);
        // The end tag c does not close a in any of these documents, so the result is 0 even where
        // the log starts with a bad entity.
        EXPECT_EQ(parser.ParseBuffer(bytes), 0);
        EXPECT_TRUE(LogText(log).startsWith(QStringLiteral("XMLParser: ") + QString::fromUtf8(c.log)))
            << c.doc << " " << qPrintable(LogText(log));
    }
}

TEST(ZuXmlParserTest, LogHoldsOnlyTheLastParse)
{
    QBuffer log;
    log.open(QIODevice::ReadWrite);
    ZuXmlParser parser;
    parser.SetLogFile(&log);
    EXPECT_EQ(parser.ParseText(QStringLiteral("<a>")), 0);
    EXPECT_FALSE(log.data().isEmpty());
    EXPECT_EQ(parser.ParseText(QStringLiteral("<a/>")), 1);
    // The second parse has nothing to report, so an empty log shows that the lines of the first
    // one were removed.
    EXPECT_TRUE(log.data().isEmpty());
    EXPECT_EQ(parser.GetRoot()->GetChildCount(), 1);
}

TEST(ZuXmlParserTest, NullAndEmptyInputs)
{
    ZuXmlParser parser;
    // A null pointer or a length of zero is refused, while an empty text counts as a document
    // without content and gives 1.
    EXPECT_EQ(parser.ParseBuffer(nullptr, 10), 0);
    char one = '<';
    EXPECT_EQ(parser.ParseBuffer(&one, 0), 0);
    EXPECT_EQ(parser.ParseText(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(parser.ParseText(u""), 1);
    // The cast picks the overload; a bare nullptr would fit both pointer types.
    EXPECT_EQ(parser.ParseFile(static_cast<QIODevice*>(nullptr)), 0);
    EXPECT_EQ(parser.ParseFile(static_cast<CFile*>(nullptr)), 0);
    EXPECT_EQ(parser.ParsePath(QStringLiteral("/nonexistent/x.xml")), 0);
    EXPECT_EQ(parser.ParsePath(QStringLiteral("https://example.com/x.xml")), 0);
    // The one path here that parses, so the zeros above come from their inputs and not from
    // ParsePath itself.
    EXPECT_EQ(parser.ParsePath(QStringLiteral(KIV_TESTDATA "/enc_sjis.xml")), 1);
}

TEST(ZuXmlParserTest, DeepNestingIsRefused)
{
    QString text;
    // 5000 elements inside each other with no end tag; the parser has to come back with 0 instead
    // of using up the stack on the way down.
    for (int i = 0; i < 5000; ++i) text += QStringLiteral("<a>");
    ParseRun run(text);
    EXPECT_EQ(run.result, 0);
}

namespace {

// Keeps <Item> elements by moving their names out, discards <Skip> subtrees
// and records the callbacks.
class CollectingParser : public ZuXmlParser {
public:
    QStringList events;
    QStringList items;

    // Returning true discards the content of the element: what is inside is read past without
    // callbacks, and the element itself stays in the tree without children.
    bool OnStartElement(ZuXmlElement* e, int depth) override
    {
        events << QStringLiteral("start %1 %2").arg(e->GetName()).arg(depth);
        return e->GetName() == u"Skip";
    }
    // Returning true takes the element out of the tree, so what is needed from it has to be
    // fetched before that, as the value of Item is here. The event of List itself gives inList=0,
    // since the check looks at the elements around it.
    bool OnElement(ZuXmlElement* e, int depth) override
    {
        events << QStringLiteral("element %1 %2 inList=%3")
                      .arg(e->GetName())
                      .arg(depth)
                      .arg(IsInsideElement(u"List", 1));
        if (e->GetName() != u"Item") return false;
        items << e->GetAttribute(0)->GetStringValue();
        return true;
    }
    // The expected events show this call before OnElement for the same element. An empty-element
    // tag such as the first Item gets neither this nor OnStartElement.
    void OnEndElement(ZuXmlElement* e, int depth) override
    {
        events << QStringLiteral("end %1 %2").arg(e->GetName()).arg(depth);
    }
};

}  // namespace

TEST(ZuXmlParserTest, CallbacksTakeAndDiscardElements)
{
    CollectingParser parser;
    ASSERT_EQ(
        parser.ParseText(QStringLiteral("<List><Item n=\"1\"/><Skip><Item n=\"x\"><Deep/></Item></Skip><Item "
                                        "n=\"2\">t</Item><Other/></List>")),
        1);
    EXPECT_EQ(parser.items, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The root has a start and an end but no OnElement call. Skip gets both its end and its
    // OnElement, although its content was discarded; the Item inside it leaves no event.
    EXPECT_EQ(parser.events, (QStringList{
                                 QStringLiteral("start [Root] 0"),
                                 QStringLiteral("start List 1"),
                                 QStringLiteral("element Item 2 inList=1"),
                                 QStringLiteral("start Skip 2"),
                                 QStringLiteral("end Skip 2"),
                                 QStringLiteral("element Skip 2 inList=1"),
                                 QStringLiteral("start Item 2"),
                                 QStringLiteral("end Item 2"),
                                 QStringLiteral("element Item 2 inList=1"),
                                 QStringLiteral("element Other 2 inList=1"),
                                 QStringLiteral("end List 1"),
                                 QStringLiteral("element List 1 inList=0"),
                                 QStringLiteral("end [Root] 0"),
                             }));
    // Taken elements and the content of discarded ones are gone; the
    // discarded element itself is offered and kept empty.
    const auto* list = static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0));
    ASSERT_EQ(list->GetChildCount(), 2);
    EXPECT_EQ(list->GetChild(0)->GetName(), QStringLiteral("Skip"));
    EXPECT_EQ(static_cast<ZuXmlElement*>(list->GetChild(0))->GetChildCount(), 0);
    EXPECT_EQ(list->GetChild(1)->GetName(), QStringLiteral("Other"));
}

namespace {

// Cancels at the first question, so the count also tells whether the parser asked again
// afterwards.
class CancelAfterFirstAsk : public ZuProgress {
public:
    int asked = 0;
    int GetCancelled() override { return ++asked >= 1; }
};

}  // namespace

TEST(ZuXmlParserTest, CancelStopsAtTheNextBlockOfTokens)
{
    QString text = QStringLiteral("<r>");
    for (int i = 0; i < 10000; ++i) text += QStringLiteral("<i/>");
    text += QStringLiteral("</r>");
    CancelAfterFirstAsk progress;
    ZuXmlParser parser;
    parser.SetProgress(&progress);
    EXPECT_EQ(parser.ParseText(text), 0);  // the input "ended" inside <r>
    EXPECT_EQ(progress.asked, 1);
    const auto* r = static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0));
    ASSERT_EQ(r, nullptr);  // a failed child is deleted
    ZuXmlParser plain;
    // The same text parses without a progress object, so the failure above comes from the cancel.
    EXPECT_EQ(plain.ParseText(text), 1);
    EXPECT_EQ(static_cast<ZuXmlElement*>(plain.GetRoot()->GetChild(0))->GetChildCount(), 10000);
}

TEST(ZuXmlParserTest, DamagedDocumentsNeverCrash)
{
    // Mutations of a valid document: flipped, dropped and inserted bytes.
    const QByteArray base = ReadFixture("enc_utf8.xml") + ReadFixture("enc_sjis.xml");
    // With a fixed seed and unsigned wrap-around the damage is the same from run to run, so a
    // failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        QByteArray doc = base;
        for (int k = 0; k < 1 + round % 8; ++k) {
            // doc has at least one byte here, since an emptied one is refilled below; the
            // remainder would otherwise divide by zero.
            const int at = static_cast<int>(next() % doc.size());
            switch (next() % 3) {
                case 0:
                    doc[at] = static_cast<char>(next());
                    break;
                case 1:
                    doc.remove(at, 1 + next() % 4);
                    break;
                default:
                    // Picks one of nine bytes: markup characters and quotes, or FF and FE, which
                    // cannot occur in UTF-8.
                    doc.insert(at, "<&]]>\"'\xff\xfe"[next() % 9]);
                    break;
            }
            if (doc.isEmpty()) doc = "<";
        }
        ZuXmlParser parser;
        QBuffer log;
        log.open(QIODevice::ReadWrite);
        parser.SetLogFile(&log);
        const int result = parser.ParseBuffer(doc);
        EXPECT_TRUE(result == 0 || result == 1);
        // Texts kept in the array's bytes read as copied ones do, damage and all.
        QByteArray copy = doc;
        // Gives the copy bytes of its own, apart from those the first parser's tree may still use.
        copy.detach();
        ZuXmlParser copied;
        QBuffer copiedLog;
        copiedLog.open(QIODevice::ReadWrite);
        copied.SetLogFile(&copiedLog);
        // The overload with a pointer and a length copies its texts, which makes it the reference
        // for the one that keeps them in the array.
        EXPECT_EQ(copied.ParseBuffer(copy.data(), copy.size()), result) << round;
        EXPECT_EQ(Dump(parser.GetRoot()), Dump(copied.GetRoot())) << round;
        EXPECT_EQ(LogText(log), LogText(copiedLog)) << round;
    }
}

namespace {

// Makes the parser's store visible; its byte counts tell a text kept in the document from a copied
// one.
class StoreParser : public ZuXmlParser {
public:
    using ZuXmlParser::GetStore;
};

}  // namespace

TEST(ZuXmlParserTest, TextsKeptInTheDocumentReadAsCopiedOnesDo)
{
    // Whatever stands before them (other scripts, four-byte characters,
    // malformed bytes, a mark) and whatever line ends they hold; some long
    // enough to cross the windows the bytes are decoded in.
    QByteArray big = "<big>";
    // One element in seven, starting with the first, is a q with kanji, so ASCII texts come right
    // behind multibyte ones. The p elements put a CR LF into both an attribute and a text.
    for (int i = 0; i < 3000; ++i)
        big +=
            i % 7 ? QByteArray("<p a=\"x\r\ny\">12.5,33.25,\r\n 8</p>") : QByteArray("<q>東京湾\r\n</q>\r\n");
    // A single text of 110002 bytes, with its line end after the first 70000.
    big += "<long>" + QByteArray(70000, 'z') + "\r\n" + QByteArray(40000, 'w') + "</long></big>";
    const QByteArray docs[] = {
        "<a>plain</a>",
        "<a x=\"1\" y='two'>line one\r\nline two\rline three\n</a>",
        "<a v=\"x\r\ny\rz\">t\r</a>",
        "\xEF\xBB\xBF<a>after a mark</a>",
        "<a>灯台</a><b>ascii after kanji\r\n</b>",
        "<a>\xF0\x9F\x8C\x8A</a><b c=\"d\">after four bytes</b>",
        "<a>\xFF\xFE bad</a><b>after malformed\r\n</b><c>more</c>",
        "<a>x &amp; y\r\n</a><b>&lt;</b><c attr=\"a&amp;b\"/>",
        "<a>\r\n</a><b>\r</b>",
        big,
        // Malformed bytes, then texts across the next windows.
        "<a>\xC3(" + QByteArray(40000, 'k') + "</a><b>" + QByteArray(30000, 'm') + "\xE6\x9D</b><c>tail</c>",
        big.left(32760) + "\xFF" + big.mid(32760),
    };
    for (const QByteArray& original : docs) {
        QByteArray doc = original;
        StoreParser held;
        QBuffer log;
        log.open(QIODevice::ReadWrite);
        held.SetLogFile(&log);
        const int result = held.ParseBuffer(doc);
        QByteArray copy = original;
        ZuXmlParser copied;
        QBuffer copiedLog;
        copiedLog.open(QIODevice::ReadWrite);
        copied.SetLogFile(&copiedLog);
        // No fixed result is expected of these documents; it has to be the same through both
        // overloads.
        ASSERT_EQ(copied.ParseBuffer(copy.data(), copy.size()), result) << original.left(40).constData();
        const QString dump = Dump(copied.GetRoot());
        EXPECT_EQ(Dump(held.GetRoot()), dump) << original.left(40).constData();
        EXPECT_EQ(LogText(log), LogText(copiedLog));
        // The position after the parse must agree too: line ends inside a text kept in place still
        // have to be counted.
        EXPECT_EQ(held.GetLine(), copied.GetLine());
        EXPECT_EQ(held.GetColumn(), copied.GetColumn());
        // The caller's array may change and go: the tree keeps what it read.
        doc.fill('#');
        doc.clear();
        // If a text pointed into the caller's array without keeping its bytes alive, the # signs
        // would show here.
        EXPECT_EQ(Dump(held.GetRoot()), dump) << original.left(40).constData();
    }

    // A long ASCII text is not copied: the tree's own room stays below it.
    QByteArray doc = "<long>" + QByteArray(110000, 'z') + "\r\n</long>";
    StoreParser held;
    ASSERT_EQ(held.ParseBuffer(doc), 1);
    // The whole array of 110015 bytes is held, tags included, and not just the text.
    EXPECT_EQ(held.GetStore().HeldBytes(), static_cast<size_t>(doc.size()));
    EXPECT_LT(held.GetStore().BlockBytes(), 110000u);
    StoreParser copied;
    ASSERT_EQ(copied.ParseBuffer(doc.data(), doc.size()), 1);
    // Nothing is held for a pointer with a length, so the text has to be in the blocks, which then
    // take at least its size.
    EXPECT_EQ(copied.GetStore().HeldBytes(), 0u);
    EXPECT_GE(copied.GetStore().BlockBytes(), 110000u);
    // The bytes a file is read into are kept the same way.
    QBuffer file(&doc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    StoreParser fromFile;
    ASSERT_EQ(fromFile.ParseFile(&file), 1);
    EXPECT_GT(fromFile.GetStore().HeldBytes(), 0u);
    EXPECT_EQ(Dump(fromFile.GetRoot()), Dump(copied.GetRoot()));
}
