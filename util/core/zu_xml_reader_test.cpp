/*
 * Checks ZuXmlReader on small files that each test writes into its own temporary directory. Some
 * tests pull the document node by node with NextElement and the value readers, others let Parse
 * drive a recording subclass and compare the lines it gathered. LoadLibrary comes before OpenFile,
 * and both before any reading. Between them the tests fix encoding detection, equal results from
 * differently encoded files, return codes, entity handling and what Close removes.
 */
#include "util/core/zu_xml_reader.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/core/code_page.h"
#include "platform/core/testing/test_files.h"
#include "util/core/testing/utf16_bytes.h"

// Stands in the global namespace because googletest finds PrintTo through argument-dependent
// lookup, and QString lives there. Failed comparisons then show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The directory and its files go when this object is destroyed, so tests declare it before their
// readers: locals are destroyed in reverse order, and the readers go first.
class TempDir {
public:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        return KivTesting::WriteFile(dir_.filePath(name), bytes);
    }
    // Only builds the name and creates nothing, which lets a test ask for a file that does not
    // exist.
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Records every handled node as "type name value" lines.
class RecordingReader : public ZuXmlReader {
public:
    QStringList nodes;
    // An index into nodes, not a count of elements, so lines of other node kinds count too. With
    // -1 no element matches, since the list is never empty when it is compared.
    int stopAtElement = -1;

    int Record()
    {
        // Stays empty when the node gives no value, and the line then ends in a blank.
        QString value;
        GetValue(value);
        // The type goes in first because digits cannot form a place marker. Name and value are
        // then filled in one pass, so a value containing "%1" is kept as it stands.
        nodes << QStringLiteral("%1 %2 %3").arg(GetNodeType()).arg(GetLocalName(), value);
        return 0;
    }
    int OnXmlDeclaration() override
    {
        QString enc;
        GetAttribute(u"encoding", enc);
        // Notes only whether an encoding was declared, so that one expected list serves files that
        // declare different ones.
        nodes << QStringLiteral("17 encoding=%1")
                     .arg(enc.isEmpty() ? QStringLiteral("-") : QStringLiteral("*"));
        return 0;
    }
    int OnElement() override
    {
        const QString local = GetLocalName();  // before the reader moves onto an attribute
        QString name;
        const bool hasName = GetAttribute(u"name", name);
        nodes << QStringLiteral("1 %1 %2").arg(local, hasName ? name : QStringLiteral("-"));
        // The line just added has index size - 1. With stopAtElement 0 and an element as the first
        // node, that is 1 - 1 = 0, and the handler returns -1.
        return nodes.size() - 1 == stopAtElement ? -1 : 0;
    }
    int OnText() override { return Record(); }
    int OnCData() override { return Record(); }
    int OnProcessingInstruction() override { return Record(); }
    int OnComment() override { return Record(); }
};

using text_testing::Utf16;

}  // namespace

TEST(ZuXmlReaderTest, DetectCodePage)
{
    TempDir dir;
    const QByteArray longValue(1000, 'x');
    // The quote that closes the value comes only after 4100 blanks. The expected answer is 0,
    // although the value begins with a known name.
    QByteArray unterminated = "<?xml version=\"1.0\" encoding=\"UTF-8";
    unterminated += QByteArray(4100, ' ') + "\"?><a/>";
    struct Case {
        QByteArray bytes;
        int expected;
    };
    // A QByteArray made from a bare literal ends at the first zero byte, so the two cases with a
    // UTF-16 mark rest on the mark. The one without a mark passes its length of 12 to keep its
    // zero bytes.
    const Case cases[] = {
        {"\xff\xfe<\0?\0", 1200},
        {"\xfe\xff\0<\0?", 1201},
        {"\xef\xbb\xbf<?xml version=\"1.0\"?><a/>", 65001},
        {QByteArray("<\0?\0x\0m\0l\0 \0", 12), 1200},
        {"<?xml version='1.0' encoding='Shift-JIS'?><a/>", 932},
        {"<?xml version=\"1.0\" encoding=\"shift_jis\"?><a/>", 932},
        {"<?xml version=\"1.0\" encoding=\"euc-jp\"?><a/>", 20932},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 65001},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", 0},
        {"<?xml version=\"1.0\" encoding=\"\"?><a/>", 0},
        {"<?xml version=\"1.0\" encoding=\"" + longValue + "\"?><a/>", 0},
        {unterminated, 0},
        {"<a encoding=\"UTF-8\"/>", 0},
        {"<?xml version = '1.0' encoding = 'Windows-31J' ?><a/>", 932},
        {"<?xml version=\"1.0\" encoding=\"CP932\"?><a/>", 932},
        // Only the declaration counts, not a text that quotes one.
        {"<?xml version=\"1.0\"?><a t='encoding=\"Shift_JIS\"'/>", 0},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>encoding=\"EUC-JP\"</a>", 65001},
        {"<", 0},
        {"", 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString path = dir.Write(QStringLiteral("c%1.xml").arg(i++), c.bytes);
        // Cut to 60 bytes because two of the cases run to thousands of characters or nearly so,
        // which would swamp a failure message.
        EXPECT_EQ(ZuXmlReader::DetectCodePage(path), c.expected) << c.bytes.left(60).constData();
    }
    // A file that cannot be opened gives the same 0 as an undecided encoding, so callers cannot
    // tell the two apart here.
    EXPECT_EQ(ZuXmlReader::DetectCodePage(dir.Path(QStringLiteral("missing.xml"))), 0);
}

TEST(ZuXmlReaderTest, SameNodesFromEveryEncoding)
{
    const QString doc = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<!-- 海図 -->\r\n<kml>\r\n <Placemark name=\"東京湾\">"
        "<value>12.5</value><![CDATA[<灯台>]]><?pi 港?></Placemark>\r\n</kml>\r\n");
    // The line ends and blanks between tags are missing because white space has no handler, and
    // neither have end tags. The comment keeps its own inner blanks, hence the two spaces after
    // "#comment".
    const QStringList expected = {
        QStringLiteral("17 encoding=*"),
        QStringLiteral("8 #comment  海図 "),
        QStringLiteral("1 kml -"),
        QStringLiteral("1 Placemark 東京湾"),
        QStringLiteral("1 value -"),
        QStringLiteral("3 #text 12.5"),
        QStringLiteral("4 #cdata-section <灯台>"),
        QStringLiteral("7 pi 港"),
    };
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    // The UTF-16 files declare no byte order, so without a mark it has to come from the bytes
    // themselves.
    const Case cases[] = {
        {"utf-8", doc.arg(QStringLiteral("UTF-8")).toUtf8()},
        {"utf-16le", Utf16(doc.arg(QStringLiteral("UTF-16")), false, true)},
        {"utf-16le no mark", Utf16(doc.arg(QStringLiteral("UTF-16")), false, false)},
        {"utf-16be", Utf16(doc.arg(QStringLiteral("UTF-16")), true, true)},
        {"utf-16be no mark", Utf16(doc.arg(QStringLiteral("UTF-16")), true, false)},
        {"shift_jis", CodePage::Encode(CodePage::kShiftJis, doc.arg(QStringLiteral("Shift_JIS")))},
        {"euc-jp", CodePage::Encode(CodePage::kEucJp, doc.arg(QStringLiteral("euc-jp")))},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const QString path = dir.Write(QString::fromLatin1(c.label) + QStringLiteral(".xml"), c.bytes);
        RecordingReader reader;
        ASSERT_TRUE(reader.LoadLibrary(false, nullptr));
        ASSERT_TRUE(reader.OpenFile(path, -1)) << c.label;
        EXPECT_EQ(reader.GetStreamSize(), c.bytes.size());
        EXPECT_EQ(reader.Parse(), 1) << c.label << " " << reader.GetErrorText().toStdString();
        EXPECT_EQ(reader.nodes, expected) << c.label;
        // Size and position count bytes of the file as stored, even where the text is converted to
        // UTF-8 on its way to libxml2.
        EXPECT_EQ(reader.GetStreamPosition(), c.bytes.size()) << c.label;
    }
}

TEST(ZuXmlReaderTest, ValueReadersAndAttributes)
{
    TempDir dir;
    const QString path =
        dir.Write(QStringLiteral("v.xml"),
                  "<r><a idref=\"7\" Name=\"x\"> -42abc</a><b>2.5e3</b><c></c><d><![CDATA[1]]></d>"
                  "<e>  9 </e></r>");
    ZuXmlReader reader;
    EXPECT_FALSE(reader.OpenFile(path));  // LoadLibrary first
    ASSERT_TRUE(reader.LoadLibrary());
    ASSERT_TRUE(reader.OpenFile(path));
    ASSERT_EQ(reader.NextElement(), 1);  // r
    ASSERT_EQ(reader.NextElement(), 1);  // a
    QString value;
    EXPECT_TRUE(reader.GetAttribute(nullptr, value));
    EXPECT_EQ(value, QStringLiteral("7"));
    EXPECT_FALSE(reader.GetAttribute(u"name", value));  // case matters
    EXPECT_TRUE(reader.GetAttribute(u"Name", value));
    EXPECT_EQ(value, QStringLiteral("x"));
    int i = 0;
    // Moves from the start tag onto the text, so the next element event is the end of a. Reading "
    // -42abc" skips the blank and stops at the first letter.
    EXPECT_TRUE(reader.ReadInt(i));
    EXPECT_EQ(i, -42);
    EXPECT_EQ(reader.NextElement(), 2);  // </a>
    EXPECT_EQ(reader.NextElement(), 1);  // b
    double d = 0;
    EXPECT_TRUE(reader.ReadDouble(d));
    EXPECT_EQ(d, 2500.0);
    EXPECT_EQ(reader.NextElement(), 2);  // </b>
    EXPECT_EQ(reader.NextElement(), 1);  // c
    // A marker value: a failed read must leave the caller's variable untouched.
    value = QStringLiteral("kept");
    EXPECT_FALSE(reader.ReadValue(value));  // reads and consumes </c>
    EXPECT_EQ(reader.GetNodeType(), ZuXmlReader::kEndElement);
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_EQ(reader.NextElement(), 1);     // d
    // The CDATA node is consumed although the read fails, which is why the end of d follows at
    // once.
    EXPECT_FALSE(reader.ReadValue(value));  // CDATA is not text
    EXPECT_EQ(reader.NextElement(), 2);     // </d>
    EXPECT_EQ(reader.NextElement(), 1);     // e
    EXPECT_TRUE(reader.ReadString(i));
    EXPECT_EQ(i, 9);
    EXPECT_EQ(reader.NextElement(), 2);  // </e>
    EXPECT_EQ(reader.NextElement(), 2);  // </r>
    EXPECT_EQ(reader.NextElement(), -1);
}

TEST(ZuXmlReaderTest, HandlerStopsAndErrors)
{
    TempDir dir;
    RecordingReader stop;
    stop.stopAtElement = 0;
    stop.LoadLibrary();
    ASSERT_TRUE(stop.OpenFile(dir.Write(QStringLiteral("s.xml"), "<a><b/></a>")));
    EXPECT_EQ(stop.Parse(), -1);
    EXPECT_EQ(stop.nodes, QStringList{QStringLiteral("1 a -")});
    // Parse stopped on the first element, so b was never counted.
    EXPECT_EQ(stop.GetNodeCount(), 1);

    RecordingReader bad;
    bad.LoadLibrary();
    ASSERT_TRUE(bad.OpenFile(dir.Write(QStringLiteral("b.xml"), "<a>\n<b></a>")));
    EXPECT_EQ(bad.Parse(), 0);
    EXPECT_NE(bad.GetResult(), 0);
    EXPECT_TRUE(bad.GetErrorText().startsWith(QStringLiteral("line 2:"))) << bad.GetErrorText().toStdString();

    ZuXmlReader none;
    // Neither loaded nor opened, Parse reports an error instead of an end of input.
    EXPECT_EQ(none.Parse(), 0);
    none.LoadLibrary();
    EXPECT_FALSE(none.OpenFile(dir.Path(QStringLiteral("missing.xml"))));
    none.Close();
    // Closing must be harmless after a failed open, and when repeated.
    none.Close();
}

TEST(ZuXmlReaderTest, NothingOutsideTheFileIsLoadedAndEntitiesStayBounded)
{
    TempDir dir;
    const QString secret = dir.Write(QStringLiteral("secret.txt"), "TOP-SECRET");
    // The first entity names a file that really exists, so loading it would put its text into the
    // recorded nodes.
    QByteArray xxe = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret.toUtf8() +
                     "\"><!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">]>\n<r><t>&s;&n;</t></r>";
    RecordingReader reader;
    reader.LoadLibrary();
    ASSERT_TRUE(reader.OpenFile(dir.Write(QStringLiteral("xxe.xml"), xxe)));
    // The result is left unchecked, as only what reached the handlers matters here.
    reader.Parse();
    EXPECT_FALSE(reader.nodes.join(u'|').contains(QStringLiteral("TOP-SECRET")));

    // A billion laughs: without substitution nothing grows.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY l0 \"ha\">";
    // Each level refers ten times to the one below, so l9 would expand to 10^9 copies of "ha", two
    // billion characters.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">")
                      .arg(i)
                      .arg(i - 1)
                      .toUtf8();
    laughs += "]>\n<r>&l9;</r>";
    RecordingReader lol;
    lol.LoadLibrary();
    ASSERT_TRUE(lol.OpenFile(dir.Write(QStringLiteral("lol.xml"), laughs)));
    lol.Parse();
    EXPECT_LT(lol.nodes.join(u'|').size(), 1000);
}

TEST(ZuXmlReaderTest, CloseDeletesTheTemporaryFile)
{
    TempDir dir;
    const QString path = dir.Write(QStringLiteral("unpacked.xml"), "<a/>");
    ZuXmlReader reader;
    reader.LoadLibrary();
    ASSERT_TRUE(reader.OpenFile(path));
    reader.SetTemporaryFile(path);
    // Reads to the end first, so the deletion is checked on a document that was fully read.
    EXPECT_EQ(reader.Parse(), 1);
    reader.Close();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ZuXmlReaderTest, NamespacesAndAttributesLeaveTheReaderOnTheElement)
{
    TempDir dir;
    const QString path = dir.Write(QStringLiteral("n.xml"),
                                   "<k:r xmlns:k=\"urn:k\"><a id=\"1\"/><p:b xmlns:p=\"urn:p\"/><c/></k:r>");
    ZuXmlReader reader;
    ASSERT_TRUE(reader.LoadLibrary());
    ASSERT_TRUE(reader.OpenFile(path));
    ASSERT_EQ(reader.NextElement(), 1);
    EXPECT_EQ(reader.GetNamespaceUri(), QStringLiteral("urn:k"));
    EXPECT_EQ(reader.GetPrefix(), QStringLiteral("k"));
    EXPECT_EQ(reader.GetLocalName(), QStringLiteral("r"));
    ASSERT_EQ(reader.NextElement(), 1);  // a
    // An unprefixed element takes only a default namespace, and none is declared; the k bound on
    // its parent does not apply.
    EXPECT_TRUE(reader.GetNamespaceUri().isEmpty());
    QString v;
    EXPECT_TRUE(reader.GetAttribute(u"id", v));
    // A failed lookup must leave the reader on the element just as a successful one does.
    EXPECT_FALSE(reader.GetAttribute(u"none", v));
    // Still the element: its depth, name and emptiness.
    EXPECT_EQ(reader.GetDepth(), 1);
    // Had the reader stayed on the attribute, the name would be "id".
    EXPECT_EQ(reader.GetQualifiedName(), QStringLiteral("a"));
    EXPECT_TRUE(reader.IsEmptyElement());
    // An element written as <a/> has no end event, so the next call gives the following start
    // directly, unlike <c></c>, which does have one.
    ASSERT_EQ(reader.NextElement(), 1);  // p:b
    EXPECT_EQ(reader.GetNamespaceUri(), QStringLiteral("urn:p"));
    ASSERT_EQ(reader.NextElement(), 1);
    EXPECT_EQ(reader.GetLocalName(), QStringLiteral("c"));
}
