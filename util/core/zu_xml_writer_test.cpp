/*
 * Most tests pass calls to a ZuXmlWriter that Out has bound to a memory buffer, then compare the
 * buffer with a literal that fixes every blank, line end and escape. Others hand the bytes to
 * independent readers, the xmllint program and libxml2, or to ZuXmlParser, so that writer and
 * reader are checked against each other. The remaining ones cover what happens with no file or a
 * failing one, the collecting of output for a CFile, the value formatters of ZuXml, and the image
 * folder on disk.
 */
#include "util/core/zu_xml_writer.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/core/code_page.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_types.h"
#include "platform/core/testing/judges.h"
#include <QtCore/QFileInfo>

// googletest finds this by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The buffer is declared before the writer, so it is destroyed after it and the writer's pointer
// stays valid to the end. The tests read the buffer while the writer is still alive and make no
// flush call: output to a QBuffer must arrive at once.
struct Out {
    QBuffer buffer;
    ZuXmlWriter writer;
    explicit Out(int encoding = ZuXmlWriter::kUtf8, char16_t indent = u' ')
    {
        buffer.open(QIODevice::ReadWrite);
        writer.SetFile(&buffer);
        writer.SetEncoding(encoding);
        writer.SetIndentChar(indent);
    }
    // Decodes as UTF-8, so it suits only an Out made with the default encoding; tests of the other
    // encodings read buffer.data() instead.
    QString Text() const { return QString::fromUtf8(buffer.data()); }
};

// xmllint's verdict on a document (empty when well-formed).
QString XmlLint(const QByteArray& document)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(document) != document.size())
        return QStringLiteral("cannot write the document");
    // Closing flushes QFile's own buffer; xmllint, a separate process, could otherwise see a cut
    // document.
    f.close();
    QProcess lint;
    KivTesting::StartJudge(lint, QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // This is also false when the program cannot be started, so a missing xmllint gives a
    // non-empty verdict and fails the test instead of passing it.
    if (!lint.waitForFinished(30000)) return QStringLiteral("xmllint did not run");
    const QString errors = QString::fromUtf8(lint.readAllStandardError());
    // The exit code decides, not the error output. The appended code keeps the verdict non-empty
    // even when xmllint fails without printing anything.
    return lint.exitCode() == 0 ? QString() : errors + QStringLiteral(" (exit %1)").arg(lint.exitCode());
}

// Texts that break naive writers.
const QString kNasty = QStringLiteral("a<b>&c\"d'e \\< \\& \\\" \\\\ 100% ]]> x\x01y\x1Fz") + QChar(0xFFFF) +
                       QStringLiteral(" \U00020BB7 ") + QChar(0xD800) + QStringLiteral("end\\");

}  // namespace

TEST(ZuXmlWriterTest, EscapeTable)
{
    struct Case {
        QString in;
        QString out;
    };
    // Characters that XML 1.0 cannot hold even as references disappear: 0x01, a surrogate without
    // its partner, and U+FFFE. A complete surrogate pair and U+FFFD stay as they are.
    const Case cases[] = {
        {QStringLiteral("<>'\"&"), QStringLiteral("&lt;&gt;&apos;&quot;&amp;")},
        // A backslash protects nothing: what follows it is escaped too.
        {QStringLiteral("\\<\\&\\\"\\"), QStringLiteral("\\&lt;\\&amp;\\&quot;\\")},
        // References, so that no reader folds them into blanks or LF.
        {QStringLiteral("a\x01\tb\r\nc"), QStringLiteral("a&#9;b&#13;&#10;c")},
        {QStringLiteral("\U00020BB7"), QStringLiteral("\U00020BB7")},
        {QString(QChar(0xDC00)) + u'x' + QChar(0xD800), QStringLiteral("x")},
        {QString(QChar(0xFFFE)) + QChar(0xFFFD), QString(QChar(0xFFFD))},
        {QString(), QString()},
    };
    // The expected text is the same for both values of the second argument.
    for (const Case& c : cases) {
        EXPECT_EQ(ZuXml::Escape(c.in, true), c.out);
        EXPECT_EQ(ZuXml::Escape(c.in, false), c.out);
    }
}

TEST(ZuXmlWriterTest, ElementStackLayout)
{
    Out out;
    out.writer.WriteDeclaration();
    out.writer.StartElement(QStringLiteral("Route"));
    out.writer.SetAttribute(QStringLiteral("Name"), u"%s", QStringLiteral("R<1>"));
    out.writer.SetAttribute(QStringLiteral("No"), u"%d", 7);
    // A start tag stays open for attributes until content follows: this child makes the writer
    // finish the Route tag. An empty text gives the short form with no end tag.
    out.writer.WriteElement(QStringLiteral("Empty"), u"");
    out.writer.StartElement(QStringLiteral("Point"));
    // Text follows the start tag directly, without a line break; the break comes when the child
    // Inner starts, which is why the expected text has "<Point>1,2" and then a new line.
    out.writer.SetText(u"%d,%d", 1, 2);
    out.writer.StartElement(QStringLiteral("Inner"));
    out.writer.SetAttribute(QStringLiteral("A"), u"1");
    out.writer.EndElement();
    out.writer.SetAttribute(QStringLiteral("Late"), u"x");  // start tag already written: dropped
    out.writer.EndElement();
    // This call closes Route, the last open element. From here on the stack is empty, and a
    // further EndElement, SetAttribute or SetText returns 0 and adds nothing to the output.
    EXPECT_EQ(out.writer.EndElement(), 0);
    EXPECT_EQ(out.writer.EndElement(), 0);
    EXPECT_EQ(out.writer.SetAttribute(QStringLiteral("x"), u"1"), 0);
    EXPECT_EQ(out.writer.SetText(u"1"), 0);
    EXPECT_EQ(out.Text(), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                         "<Route Name=\"R&lt;1&gt;\" No=\"7\">\r\n"
                                         " <Empty/>\r\n"
                                         " <Point>1,2\r\n"
                                         "  <Inner A=\"1\"/>\r\n"
                                         " </Point>\r\n"
                                         "</Route>\r\n"));
}

TEST(ZuXmlWriterTest, LinesArraysAndIndentLimits)
{
    Out out(ZuXmlWriter::kUtf8, u'\t');
    int values[12];
    for (int i = 0; i < 12; ++i) values[i] = i * 10;
    // Ten numbers go on a line, each padded to five places. Every number but the very last is
    // followed by ", ", so the full first line ends in a comma and a blank.
    out.writer.WriteIntArray(1, values, 12);
    out.writer.WriteStringArray(0, {QStringLiteral("100%"), QStringLiteral("a<b"), QStringLiteral("c")});
    // WriteLine takes its text literally and leaves the percent signs alone, while Printf below
    // replaces them. WriteStringArray also keeps "100%" but escapes "<".
    out.writer.WriteLine(0, u"%d %s");
    out.writer.Printf(0, u"%d-%s", 5, QStringLiteral("x"));
    EXPECT_EQ(out.Text(),
              QStringLiteral("\t    0,    10,    20,    30,    40,    50,    60,    70,    80,    90, \r\n"
                             "\t  100,   110\r\n"
                             "100%, a&lt;b, c\r\n"
                             "%d %s\r\n"
                             "5-x\r\n"));

    Out deep(ZuXmlWriter::kUtf8, u'\t');
    // The indent is capped, and differently by the two calls: depth 600 gives 512 characters from
    // Printf and 255 from WriteLine.
    deep.writer.Printf(600, u"p");
    deep.writer.WriteLine(600, u"w");
    const QString text = deep.Text();
    EXPECT_EQ(text,
              QString(512, u'\t') + QStringLiteral("p\r\n") + QString(255, u'\t') + QStringLiteral("w\r\n"));

    Out none;
    // Indent character 0 turns indenting off, so depth 3 writes no character before the text.
    none.writer.SetIndentChar(0);
    none.writer.Printf(3, u"x");
    EXPECT_EQ(none.Text(), QStringLiteral("x\r\n"));
}

// Texts with CR LF line ends only take the form every reader of these files
// knows; the others the escaped form, marked by a backslash after "CDATA[".
TEST(ZuXmlWriterTest, CDataKeepsTextAndCannotCloseEarly)
{
    Out out;
    // An empty text writes no section at all: the expected output begins with the next call's. The
    // marker lines stand two blanks deeper than the depth given, so three for depth 1 and two for
    // depth 0.
    out.writer.WriteCData(0, u"");
    // Neighbouring closing brackets each get a backslash, so "]]>" in the text becomes "\]\]>" and
    // cannot end the section. The CR LF pair passes unchanged.
    out.writer.WriteCData(1, u"50% ]]> a]]b\r\nc");
    // The lone LF and lone CR call for the marked form. There the backslash is doubled and the CR
    // becomes a backslash and the letter r, while the LF stays a real line feed.
    out.writer.WriteCData(0, u"a]]]>\nb\\\r");
    EXPECT_EQ(out.Text().toStdString(),
              QStringLiteral("   <![CDATA[\r\n50% \\]\\]> a\\]\\]b\r\nc\r\n   ]]>\r\n"
                             "  <![CDATA[\\\r\na\\]\\]\\]>\nb\\\\\\r\r\n  ]]>\r\n")
                  .toStdString());
}

TEST(ZuXmlWriterTest, FontLineAndVersionTag)
{
    Out out;
    LOGFONTW font;
    // The size is written as three quarters of the magnitude, 13 * 0.75 = 9.75, and without the
    // sign.
    font.lfHeight = -13;
    font.lfWidth = 0;
    font.lfWeight = 700;
    font.lfItalic = 1;
    const char16_t face[] = u"ＭＳ ゴシック&";
    // The range of a literal array includes its terminating zero, so the copied name is ended
    // properly.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    out.writer.WriteFont(1, font, RGB(255, 128, 0));
    // With all bits set the colour counts as none, and the Color attribute is left out.
    out.writer.WriteFont(0, font, static_cast<COLORREF>(-1));
    out.writer.WriteVersionTag(1);
    // Two calls yield a single tag in the expected text, and SetVersion afterwards writes nothing
    // by itself.
    out.writer.WriteVersionTag(1);
    out.writer.SetVersion(2, 3);
    EXPECT_EQ(out.Text(),
              QStringLiteral(
                  " <Font Name=\"ＭＳ ゴシック&amp;\" Height=\"9.75\" Width=\"0.00\" Escapement=\"0\" "
                  "Orientation=\"0\" Weight=\"700\" Italic=\"1\" Underline=\"0\" Color=\"255,128,0\" />\r\n"
                  "<Font Name=\"ＭＳ ゴシック&amp;\" Height=\"9.75\" Width=\"0.00\" Escapement=\"0\" "
                  "Orientation=\"0\" Weight=\"700\" Italic=\"1\" Underline=\"0\" />\r\n"
                  " <QemEx Version=\"1.01\" />\r\n"));
}

TEST(ZuXmlWriterTest, DeclarationsCommentsAndNameMap)
{
    // The encodings are given as plain numbers, so renumbering the writer's constants fails here.
    for (auto [enc, name] : {std::pair{1, "Shift_JIS"}, std::pair{2, "utf-8"}, std::pair{3, "UTF-16"}}) {
        Out out(enc);
        out.writer.WriteDeclaration();
        QByteArray bytes = out.buffer.data();
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseBuffer(bytes), 1);
        // The parser keeps the declaration as the root's first child, and the whole text between
        // the question marks is its name.
        EXPECT_EQ(parser.GetRoot()->GetChild(0)->GetName(),
                  QStringLiteral("xml version=\"1.0\" encoding=\"%1\"").arg(QLatin1String(name)));
    }
    Out out;
    out.writer.WriteGeneratedComment();
    out.writer.WriteGeneratedByComment(QStringLiteral("Kiv2"));
    const QString text = out.Text();
    // The clock decides the dates, so only their shape is matched: a month or hour may have one
    // digit, while day and minute have two. The second comment is matched only up to " on ".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^<!-- Generated on \\d{1,2}/\\d\\d/\\d{4} \\d{1,2}:\\d\\d -->\r\n"
                                          "<!-- Generated by Kiv2 Version \\d+\\.\\d+ on "))
            .match(text)
            .hasMatch())
        << text.toStdString();
    // An unknown name gives 0, so an id of 0 could not be told from a missing entry.
    EXPECT_EQ(out.writer.FindNameId(QStringLiteral("NoDispMode")), 0u);
    out.writer.SetNameId(QStringLiteral("NoDispMode"), 1);
    EXPECT_EQ(out.writer.FindNameId(QStringLiteral("NoDispMode")), 1u);
}

TEST(ZuXmlWriterTest, NoFileWritesNothingAndWriteErrorsAreKept)
{
    ZuXmlWriter writer;
    // Without a file the calls do nothing, and that does not count as a write error.
    writer.Printf(0, u"x");
    writer.StartElement(QStringLiteral("a"));
    EXPECT_EQ(writer.EndElement(), 0);
    EXPECT_FALSE(writer.HasWriteError());

    QBuffer readOnly;
    // A buffer opened only for reading refuses the write, which must set the error flag.
    readOnly.open(QIODevice::ReadOnly);
    writer.SetFile(&readOnly);
    writer.WriteLine(0, u"x");
    EXPECT_TRUE(writer.HasWriteError());
}

// A disk file (here one that counts its writes) gets the output in blocks,
// in order, also around what a caller writes to the file directly; a write
// that fails in a block is still reported.
class CountingFile : public CFile {
public:
    QByteArray bytes;
    int writes = 0;
    bool fail = false;
    void Write(const void* data, unsigned count) override
    {
        ++writes;
        // A failure leaves as an exception, after the attempt was counted; the writer has to catch
        // it and turn it into HasWriteError().
        if (fail) throw CFileException(CFileException::diskFull, 28, QString());
        bytes.append(static_cast<const char*>(data), count);
    }
};

TEST(ZuXmlWriterTest, DiskOutputIsCollectedInBlocks)
{
    // The same calls run against memory and against the counting file, so the two results can be
    // compared byte for byte.
    auto fill = [](ZuXmlWriter& w) {
        w.WriteDeclaration();
        for (int i = 0; i < 20000; ++i) {
            w.StartElement(QStringLiteral("Point"));
            w.SetAttribute(QStringLiteral("X"), u"%d", i);
            w.SetText(u"%s", QStringLiteral(u"海図 text"));
            w.EndElement();
            // By now text is waiting in the writer. It has to reach the file before the direct
            // bytes, and the binary block after them, or the order would differ from the memory
            // copy.
            if (i == 777) {
                w.GetFile()->write("<!--direct-->");
                w.WriteBinary("\x01\x02\x03", 3, 0, QString(), 64);
            }
        }
    };
    Out memory;
    fill(memory.writer);
    CountingFile disk;
    {
        // The inner scope destroys the writer before disk.bytes is read, so that output still
        // waiting in it has been written by then.
        ZuXmlWriter w;
        // Must match Out's default indent character, or the comparison with the memory output
        // fails.
        w.SetIndentChar(u' ');
        w.SetFile(static_cast<CFile*>(&disk));
        fill(w);
        EXPECT_FALSE(w.HasWriteError());
    }
    EXPECT_EQ(disk.bytes, memory.buffer.data());
    // Makes sure that the output fills several blocks; 600000 bytes are more than nine of 64 KB.
    EXPECT_GT(disk.bytes.size(), 600000);
    // At 1,000,000 bytes this allows 15 + 3 = 18 writes, against 20000 elements written.
    EXPECT_LE(disk.writes, disk.bytes.size() / (64 * 1024) + 3);  // blocks, plus the direct write

    CountingFile full;
    full.fail = true;
    ZuXmlWriter w;
    w.SetFile(static_cast<CFile*>(&full));
    // The line is far shorter than a block, yet its failed write must show in HasWriteError()
    // while the writer still exists.
    w.WriteLine(0, u"x");
    EXPECT_TRUE(w.HasWriteError());
}

TEST(ZuXmlWriterTest, EveryEncodingIsWellFormedForXmlLint)
{
    ASSERT_NE(XmlLint("<a>\\<</a>"), QString());  // the oracle does reject
    for (int enc : {ZuXmlWriter::kShiftJis, ZuXmlWriter::kUtf8, ZuXmlWriter::kUtf16}) {
        Out out(enc);
        out.writer.WriteDeclaration();
        out.writer.StartElement(QStringLiteral("Doc"));
        out.writer.SetAttribute(QStringLiteral("Name"), u"%s", kNasty);
        out.writer.StartElement(QStringLiteral("Text"));
        out.writer.SetText(u"%s", kNasty);
        out.writer.EndElement();
        out.writer.StartElement(QStringLiteral("Long"));
        out.writer.EndElement();  // empty element; the CDATA goes beside it
        out.writer.WriteCData(1, kNasty);
        out.writer.WriteStringArray(1, {kNasty, kNasty});
        LOGFONTW font;
        const QString face = QStringLiteral("F<&\"\x02");
        // No terminator is copied here; the name ends because the rest of lfFaceName is zero.
        std::copy(face.utf16(), face.utf16() + face.size(), font.lfFaceName);
        out.writer.WriteFont(1, font, 0);
        out.writer.EndElement();
        // XML forbids two hyphens in a row inside a comment, so the writer cannot pass this name
        // on unchanged.
        out.writer.WriteGeneratedByComment(QStringLiteral("a--b"));
        EXPECT_EQ(XmlLint(out.buffer.data()), QString()) << enc;
    }
}

// libxml2, a strict reader, reads back every attribute value and text the
// writer wrote, in every encoding: TAB, CR and LF unfolded, and in
// Shift_JIS files the NEC and IBM extensions, the characters the JIS and
// Windows tables read differently and those code page 932 cannot hold at
// all, as character references. Our own parser reads the same.
TEST(ZuXmlWriterTest, StrictReaderReadsBackEveryCharacter)
{
    // The blanks at both ends are part of the check: neither writing nor reading may trim them.
    const QString text = QStringLiteral("  ①Ⅱ㈱髙﨑 ～〜－ é€\U00020BB7\uFFFD ¥\\~ ｶﾅ漢字\tA\r\nB\rC\nD  ");
    for (int enc : {ZuXmlWriter::kShiftJis, ZuXmlWriter::kUtf8, ZuXmlWriter::kUtf16}) {
        Out out(enc);
        out.writer.WriteDeclaration();
        out.writer.StartElement(QStringLiteral("Doc"));
        out.writer.SetAttribute(QStringLiteral("Name"), u"%s", text);
        // The element has no child, so no line break or indent gets into it and its content must
        // equal the text exactly.
        out.writer.SetText(u"%s", text);
        out.writer.EndElement();
        const QByteArray bytes = out.buffer.data();
        if (enc == ZuXmlWriter::kShiftJis) {
            EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
        }

        xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr) << enc;
        xmlNodePtr root = xmlDocGetRootElement(doc);
        // xmlGetProp and xmlNodeGetContent both return newly allocated strings, which the caller
        // releases with xmlFree.
        xmlChar* attr = xmlGetProp(root, reinterpret_cast<const xmlChar*>("Name"));
        xmlChar* content = xmlNodeGetContent(root);
        // ASCII stays ASCII: the JIS table names 0x5C and 0x7E ¥ and ‾, but
        // every Japanese reader of these files takes them for '\\' and '~'.
        QString strict = text;
        if (enc == ZuXmlWriter::kShiftJis) strict.replace(u'\\', u'¥').replace(u'~', u'‾');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(attr)), strict.toStdString()) << enc;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)), strict.toStdString()) << enc;
        xmlFree(attr);
        xmlFree(content);
        xmlFreeDoc(doc);

        // ParseBuffer takes a modifiable array, so it gets a copy of its own.
        QByteArray copy = bytes;
        ZuXmlParser parser;
        ASSERT_EQ(parser.ParseBuffer(copy), 1) << enc;
        // Child 0 is the declaration, so Doc is child 1.
        const auto* element = static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(1));
        ASSERT_NE(element, nullptr);
        // The parser hands out attribute values with their references still in place, so they are
        // decoded here; the text child below, whose content is its name, is compared as it comes.
        EXPECT_EQ(ZuXml::DecodeEntities(element->GetAttribute(0)->GetStringValue()), text) << enc;
        ASSERT_EQ(element->GetChildCount(), 1);
        EXPECT_EQ(element->GetChild(0)->GetName(), text) << enc;
    }
}

TEST(ZuXmlWriterTest, NumberAndColourTexts)
{
    struct Case {
        double x;
        const char* text;
    };
    // The rows stand on both sides of the limits: 0.1 is plain but 0.099 takes the exponent form,
    // and 9999999999999 is plain but 1e13 is not. Negative zero loses its sign.
    const Case doubles[] = {
        {-0.0, "0"},
        {0.1, "0.1"},
        {0.099, "9.90000000000000e-02"},
        {0.05, "5.00000000000000e-02"},
        {0.5, "0.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.3"},
        {-1234.5678, "-1234.5678"},
        {1e13, "1.00000000000000e+13"},
        {9999999999999.0, "9999999999999"},
    };
    for (const Case& c : doubles) EXPECT_EQ(ZuXml::FormatDouble(c.x).toStdString(), c.text) << c.x;
    EXPECT_EQ(ZuXml::FormatFloat(0.0f).toStdString(), "0");
    // The float nearest to 0.05 lies slightly above it, and seven decimals are enough to show
    // that.
    EXPECT_EQ(ZuXml::FormatFloat(0.05f).toStdString(), "5.0000001e-02");
    EXPECT_EQ(ZuXml::FormatFloat(12.5f).toStdString(), "12.5");
    EXPECT_EQ(ZuXml::FormatFloat(1e7f).toStdString(), "1.0000000e+07");

    EXPECT_EQ(ZuXml::FormatColor(RGB(1, 2, 3)).toStdString(), "1,2,3");
    // RGB leaves the top byte zero, which FormatColor reads as no alpha. Once set, alpha comes
    // last here and first in FormatColorARGB.
    EXPECT_EQ(ZuXml::FormatColor(RGB(1, 2, 3) | (128u << 24)).toStdString(), "1,2,3,128");
    EXPECT_EQ(ZuXml::FormatColorARGB(RGB(1, 2, 3) | (128u << 24)).toStdString(), "128,1,2,3");
    EXPECT_EQ(ZuXml::FormatRect(FRect(0.5, -1, 1e13, 0.05)).toStdString(),
              "0.5,-1,1.00000000000000e+13,5.00000000000000e-02");
    EXPECT_EQ(ZuXml::FormatRotRect(ZuRotRect{1, 2, 3, 4, 0.25}).toStdString(), "1,2,3,4,0.25");

    Out out;
    const _FPOINT pts[12] = {{0.5, 1}, {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11},
                             {12, 13}, {14, 15}, {16, 17}, {18, 19}, {20, 21}, {22, 23}};
    // Twelve points need two lines of ten and two; the comma and blank after the tenth stay at the
    // end of the first line.
    out.writer.WritePointArray(1, pts, 12);
    EXPECT_EQ(out.Text().toStdString(),
              " 0.5,1, 2,3, 4,5, 6,7, 8,9, 10,11, 12,13, 14,15, 16,17, 18,19, \r\n 20,21, 22,23\r\n");
}

TEST(ZuXmlWriterTest, ImageFolderBesideTheFile)
{
    QTemporaryDir dir;
    ZuXmlWriter writer;
    // Starts non-empty, so that the check sees the call clear it.
    QString folder = QStringLiteral("x");
    writer.GetImageFolder(folder);
    EXPECT_EQ(folder, QString());
    QFile file(dir.filePath(QStringLiteral("chart.v2.qemex")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    writer.SetFile(&file);  // the name comes from the file when none is set
    writer.GetImageFolder(folder);
    // Only the last suffix is replaced, so "chart.v2" survives, and the call itself creates the
    // folder.
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("chart.v2.Images/")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
