/*
 * Checks that the streaming parser gives the same trees, results and error reports as the
 * in-memory one, wherever a window ends. The usual pattern writes bytes to a TempFile, parses a
 * copy with ZuXmlParser as the reference, parses the file with windows of various sizes and
 * compares the dumps or the logs. SmallWindowParser opens the protected constructor for this,
 * since the public one uses 65536 bytes. Other tests cover stepping back over a refill, progress
 * and cancelling, files that cannot be opened and randomly damaged input.
 */
#include "util/core/zu_xml_parser_ex.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "platform/core/code_page.h"
#include "util/core/zu_progress.h"
#include "util/core/testing/utf16_bytes.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Writes a node as its depth in blanks, its type number and its name, then its attributes and, one
// level deeper, its children. A text inside a P element lies at depth 3, so it comes out as three
// blanks, "5:" and the text.
QString Dump(const ZuXmlNode* node, int depth = 0)
{
    QString out = QString(depth, u' ') + QString::number(node->GetObjectType()) + u':' + node->GetName();
    if (node->GetObjectType() == ZUXML_ELEMENT) {
        const auto* e = static_cast<const ZuXmlElement*>(node);
        for (int i = 0; i < e->GetAttributeCount(); ++i)
            out += u' ' + e->GetAttribute(i)->GetName() + u'=' + e->GetAttribute(i)->GetStringValue();
        out += u'\n';
        for (int i = 0; i < e->GetChildCount(); ++i) out += Dump(e->GetChild(i), depth + 1);
        return out;
    }
    return out + u'\n';
}

// Makes the window size and the single steps of a parse available, so a test can read character by
// character between OpenSource and CloseSource.
class SmallWindowParser : public ZuXmlParserEx {
public:
    explicit SmallWindowParser(int window) : ZuXmlParserEx(window) {}
    using ZuXmlParserEx::CloseSource;
    using ZuXmlParserEx::OpenSource;
    using ZuXmlParserEx::ReadChars;
    using ZuXmlParserEx::StepBack;
};

// The file lives as long as this object, because the QTemporaryDir member deletes the directory
// when it goes; keep it in scope until the parse is over.
struct TempFile {
    QTemporaryDir dir;
    QString path;
    explicit TempFile(const QByteArray& bytes)
    {
        path = dir.filePath(QStringLiteral("doc.xml"));
        // Local to the constructor, so it is flushed and closed before a parser opens the same
        // path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// A document of many elements whose texts put multibyte characters (and a
// character beyond the BMP) across every window border.
QString BigDocument(int elements)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<Layer>\r\n");
    // The arg call works on the row alone and fills both of its markers: row 7 gets n="7" and the
    // text 灯台7. The marker in the declaration stays open for the caller to put an encoding name
    // in.
    for (int i = 0; i < elements; ++i)
        doc += QStringLiteral("  <P n=\"%1\">灯台%1 \U00020BB7 é</P>\r\n").arg(i);
    return doc + QStringLiteral("</Layer>\r\n");
}

using text_testing::Utf16;

}  // namespace

TEST(ZuXmlParserExTest, StreamsEveryEncodingToTheBufferParsersTree)
{
    // The Japanese code pages hold neither the character beyond the BMP nor é.
    const QString withBmpOnly = BigDocument(300)
                                    .replace(QStringLiteral(" \U00020BB7"), QString())
                                    .replace(QStringLiteral(" é"), QString());
    struct Case {
        const char* label;
        QByteArray bytes;
        QString declared;
    };
    const QString doc = BigDocument(300);
    const Case cases[] = {
        {"utf-8", doc.arg(QStringLiteral("UTF-8")).toUtf8(), QStringLiteral("UTF-8")},
        {"utf-8 unknown name", doc.arg(QStringLiteral("UTF8")).toUtf8(), QStringLiteral("UTF8")},
        {"utf-16le", Utf16(doc.arg(QStringLiteral("UTF-16")), false, true), QStringLiteral("UTF-16")},
        {"utf-16le no mark", Utf16(doc.arg(QStringLiteral("UTF-16")), false, false),
         QStringLiteral("UTF-16")},
        {"utf-16be", Utf16(doc.arg(QStringLiteral("UTF-16")), true, true), QStringLiteral("UTF-16")},
        {"utf-16be no mark", Utf16(doc.arg(QStringLiteral("UTF-16")), true, false), QStringLiteral("UTF-16")},
        {"shift_jis", CodePage::Encode(CodePage::kShiftJis, withBmpOnly.arg(QStringLiteral("Shift_JIS"))),
         QStringLiteral("Shift_JIS")},
        {"euc-jp", CodePage::Encode(CodePage::kEucJp, withBmpOnly.arg(QStringLiteral("EUC-JP"))),
         QStringLiteral("EUC-JP")},
    };
    for (const Case& c : cases) {
        TempFile file(c.bytes);
        // ParseBuffer may turn big-endian bytes around in place, so it gets a copy and the case
        // keeps its own bytes.
        QByteArray copy = c.bytes;
        ZuXmlParser buffered;
        ASSERT_EQ(buffered.ParseBuffer(copy), 1) << c.label;
        const QString expected = Dump(buffered.GetRoot());
        // The label decides which text is expected: one starting with "shift" or "euc" marks the
        // document without the two characters those code pages lack.
        const bool bmpOnly = QByteArray(c.label).startsWith("shift") || QByteArray(c.label).startsWith("euc");
        // Row 299 is the last of the 300, so finding its text shows that the reference itself read
        // to the end.
        EXPECT_TRUE(expected.contains(bmpOnly ? QStringLiteral("5:灯台299\n")
                                              : QStringLiteral("5:灯台299 \U00020BB7 é\n")))
            << c.label;
        // Windows of 97 bytes cut through characters everywhere.
        SmallWindowParser small(97);
        ASSERT_EQ(small.ParseFile(file.path), 1) << c.label;
        EXPECT_EQ(Dump(small.GetRoot()), expected) << c.label;
        ZuXmlParserEx streamed;
        ASSERT_EQ(streamed.ParseFile(file.path), 1) << c.label;
        EXPECT_EQ(Dump(streamed.GetRoot()), expected) << c.label;
    }
}

TEST(ZuXmlParserExTest, FileLargerThanManyWindows)
{
    const QByteArray bytes = BigDocument(5000).arg(QStringLiteral("utf-8")).toUtf8();
    // More than two full windows, so the default size has to refill at least twice inside the
    // document.
    ASSERT_GT(bytes.size(), 65536 * 2);
    TempFile file(bytes);
    QByteArray copy = bytes;
    ZuXmlParser buffered;
    ASSERT_EQ(buffered.ParseBuffer(copy), 1);
    ZuXmlParserEx streamed;
    ASSERT_EQ(streamed.ParseFile(file.path), 1);
    EXPECT_EQ(Dump(streamed.GetRoot()), Dump(buffered.GetRoot()));
}

// A damaged UTF-8 file with "<?xml" in UTF-16 at offset 1016: inside what
// one reader sniffed and outside what the other did, so one read it as
// UTF-16 and the other as UTF-8, and both said it parsed. Only the start of
// a document decides now, the same way for both; blanks before a UTF-16
// declaration still count as its start.
TEST(ZuXmlParserExTest, BothReadersTakeTheEncodingFromTheStartAlone)
{
    const QByteArray head("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>");
    // The head is 43 bytes long, so 973 bytes of padding put the wide text exactly at offset 1016.
    auto damaged = [&](const QByteArray& wide) {
        return head + QByteArray(1016 - head.size(), 'x') + wide + "</a>\r\n";
    };
    const QString blankLed = QStringLiteral("\r\n  <?xml version=\"1.0\"?><a>海</a>");
    struct Case {
        const char* label;
        QByteArray bytes;
        const char16_t* firstText;  // the text of <a>, as the start's encoding gives it
    };
    // The wide literals hold NUL bytes, so their length of 10 is given; QByteArray would otherwise
    // stop at the first NUL.
    const Case cases[] = {
        {"big-endian <?xml at 1016", damaged(QByteArray("\0<\0?\0x\0m\0l", 10)), nullptr},
        {"little-endian <?xml at 1016", damaged(QByteArray("<\0?\0x\0m\0l\0", 10)), nullptr},
        {"UTF-16LE after blanks", Utf16(blankLed, false, false), u"海"},
        {"UTF-16BE after blanks", Utf16(blankLed, true, false), u"海"},
    };
    for (const Case& c : cases) {
        TempFile file(c.bytes);
        QByteArray copy = c.bytes;
        ZuXmlParser buffered;
        const int bufferedResult = buffered.ParseBuffer(copy);
        ZuXmlParserEx streamed;
        EXPECT_EQ(streamed.ParseFile(file.path), bufferedResult) << c.label;
        const QString dump = Dump(buffered.GetRoot());
        // Even a failed parse must leave the same partial tree in both readers, so the dumps are
        // compared before the cases part.
        EXPECT_EQ(Dump(streamed.GetRoot()), dump) << c.label;
        if (c.firstText) {
            EXPECT_EQ(bufferedResult, 1) << c.label;
            EXPECT_TRUE(dump.contains(QStringLiteral("3:a\n  5:") + QString::fromUtf16(c.firstText) + u'\n'))
                << c.label;
        } else {
            // Read as the UTF-8 its declaration says, whose NUL bytes end the
            // text inside <a>: a failure, and the same one for both.
            EXPECT_EQ(bufferedResult, 0) << c.label;
            EXPECT_TRUE(dump.contains(QStringLiteral("6:xml version=\"1.0\" encoding=\"UTF-8\"\n")))
                << dump.toStdString();
        }
    }
}

// Damaged Japanese text (a byte that leads nothing, a lead byte without its
// trail, pairs no table holds) reads the same whether it comes whole or cut
// by windows anywhere: each window ends where the whole decoding ends a
// character, so both put the replacement characters in the same places.
TEST(ZuXmlParserExTest, DamagedJapaneseTextReadsAlikeWhereverWindowsEnd)
{
    struct Case {
        const char* encoding;
        QByteArray damage;
    };
    const Case cases[] = {
        {"EUC-JP",
         QByteArray("\x93") + QByteArray(40, '\xC8') + "\x8F\xA1" + QByteArray(33, '\xC8') + "\xFF\xA9\xA1"},
        {"EUC-JP", QByteArray("\xA4\x41\x8E\xFE") + QByteArray(50, '\xB0')},
        {"Shift_JIS", QByteArray("\x81 \x82") + QByteArray(45, '\x81') + "\x9F\x20\xE0\xFD\xA0"},
    };
    for (const Case& c : cases) {
        // The damage stands once in an attribute value and twice in a row in the text, so both
        // places are tested and its end also runs into its own beginning.
        const QByteArray bytes = QByteArray("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\"?>\r\n<a n=\"" + c.damage + "\">" + c.damage + c.damage + "</a>\r\n";
        TempFile file(bytes);
        QByteArray copy = bytes;
        ZuXmlParser buffered;
        // The result is taken from the whole read and not fixed at 1, since damage may swallow
        // markup such as a closing quote.
        const int expectedResult = buffered.ParseBuffer(copy);
        const QString expected = Dump(buffered.GetRoot());
        ASSERT_TRUE(expected.contains(QChar(0x30FB)) || expected.contains(QChar(0xFFFD))) << c.encoding;
        for (int window = 16; window <= 64; ++window) {
            SmallWindowParser small(window);
            EXPECT_EQ(small.ParseFile(file.path), expectedResult) << c.encoding << ' ' << window;
            EXPECT_EQ(Dump(small.GetRoot()), expected) << c.encoding << ' ' << window;
        }
    }
}

TEST(ZuXmlParserExTest, SmallWindowsKeepMultibyteCharactersAndStepBack)
{
    const QString text = QStringLiteral("<a>\U00020BB7éあいうえおかきくけこ\r\n\r\nさしすせそ</a>");
    for (int window : {16, 17, 18, 19}) {
        TempFile file(text.toUtf8());
        SmallWindowParser parser(window);
        ASSERT_TRUE(parser.OpenSource(file.path));
        QString read;
        // Nineteen characters: 3 for the tag, 2 for the surrogate pair, é, ten kana, two line ends
        // and さ. A CR LF pair comes back as one LF, so 21 units of the source are used up.
        for (int i = 0; i < 19; ++i) read += QChar(parser.ReadChars(1));
        EXPECT_EQ(read, QStringLiteral("<a>\U00020BB7éあいうえおかきくけこ\n\nさ")) << window;
        // Ten characters back and forward again, right after refills.
        parser.StepBack(10);
        // The step went from unit 21 back to unit 11, which is か; ten reads then pass both CR LF
        // pairs and end at す.
        QString again;
        for (int i = 0; i < 10; ++i) again += QChar(parser.ReadChars(1));
        // Back over ten units of the source (CR LF pairs count two).
        EXPECT_EQ(again, QStringLiteral("かきくけこ\n\nさしす")) << window;
        parser.CloseSource();
    }
}

TEST(ZuXmlParserExTest, ErrorLinesAfterManyBlankLines)
{
    QByteArray bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>");
    for (int i = 0; i < 50000; ++i) bytes += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    bytes += "<b></c></a>";
    TempFile file(bytes);
    QBuffer log;
    log.open(QIODevice::ReadWrite);
    ZuXmlParserEx parser;
    parser.SetLogFile(&log);
    EXPECT_EQ(parser.ParseFile(file.path), 0);
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(log.data().constData()), log.data().size() / 2);
    EXPECT_EQ(text,
              QStringLiteral("XMLParser: Error (107) at line 50002, col 7: Expecting end tag 'b'. Found "
                             "end tag 'c' instead.\r\n"));
}

namespace {

class CancelOnRequest : public ZuProgress {
public:
    int fractions = 0;
    int asks = 0;
    int SetFraction(double) override { return ++fractions, 0; }
    int GetCancelled() override { return ++asks >= 2; }
};

}  // namespace

TEST(ZuXmlParserExTest, ProgressPerReadAndCancel)
{
    // The document has 80007 bytes, more than one default window. The cancel comes while r is
    // still open, so it shows as a failed parse with the result 0.
    QByteArray bytes("<r>");
    for (int i = 0; i < 20000; ++i) bytes += "<i/>";
    bytes += "</r>";
    TempFile file(bytes);
    CancelOnRequest progress;
    ZuXmlParserEx parser;
    parser.SetProgress(&progress);
    EXPECT_EQ(parser.ParseFile(file.path), 0);  // stopped inside <r>
    EXPECT_EQ(progress.asks, 2);                // at tokens 4,096 and 8,192
    EXPECT_GE(progress.fractions, 1);

    ZuXmlParserEx missing;
    EXPECT_EQ(missing.ParseFile(QStringLiteral("/nonexistent/doc.xml")), 0);
    EXPECT_EQ(missing.ParseFile(QString()), 0);
}

TEST(ZuXmlParserExTest, BufferParsesStillWork)
{
    ZuXmlParserEx parser;
    // No source was opened, so streaming_ is still false and a refill goes to the base class.
    EXPECT_EQ(parser.ParseText(QStringLiteral("<a><b/></a>")), 1);
    EXPECT_EQ(static_cast<ZuXmlElement*>(parser.GetRoot()->GetChild(0))->GetChildCount(), 1);
}

TEST(ZuXmlParserExTest, DamagedFilesNeverCrash)
{
    const QByteArray base = BigDocument(20).arg(QStringLiteral("UTF-8")).toUtf8();
    // A fixed seed makes the same damage from run to run, so a failing round can be repeated.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xml"));
    const char* encodings[] = {"UTF-8", "Shift_JIS", "EUC-JP", "UTF-16"};
    for (int round = 0; round < 120; ++round) {
        QByteArray doc = base;
        // Just the declared name changes while the bytes stay UTF-8, so in three rounds of four
        // they do not fit their declaration.
        doc.replace("UTF-8", encodings[round % 4]);
        for (int k = 0; k < 1 + round % 6; ++k) {
            const int at = static_cast<int>(next() % doc.size());
            if (next() % 2)
                doc[at] = static_cast<char>(next());
            else
                doc.remove(at, 1 + next() % 3);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(doc);
        // Closed before the parser opens the same path, so that bytes still buffered reach the
        // file.
        f.close();
        SmallWindowParser parser(97);
        const int result = parser.ParseFile(path);
        EXPECT_TRUE(result == 0 || result == 1);
    }
}

// Blank runs with every kind of line end, cut by windows of every size, give
// the reports of the document read whole.
TEST(ZuXmlParserExTest, ReportsAreTheSameWhereverWindowsEnd)
{
    QByteArray bytes("<a x=\"1\">");
    for (int i = 0; i < 12; ++i) bytes += " \r\n\t\r\r\n\n ";
    bytes += "<b y='2'\r\n z=\"3\">text\r\nmore</c></a>";
    QBuffer wholeLog;
    wholeLog.open(QIODevice::ReadWrite);
    ZuXmlParser whole;
    whole.SetLogFile(&wholeLog);
    EXPECT_EQ(whole.ParseText(QString::fromUtf8(bytes)), 0);
    const QByteArray expected = wholeLog.data();
    ASSERT_FALSE(expected.isEmpty());
    TempFile file(bytes);
    for (int window = 16; window <= 40; ++window) {
        QBuffer log;
        log.open(QIODevice::ReadWrite);
        SmallWindowParser parser(window);
        parser.SetLogFile(&log);
        EXPECT_EQ(parser.ParseFile(file.path), 0) << window;
        // The raw log bytes are compared, so a line or column off by one at a window border shows.
        EXPECT_EQ(log.data(), expected) << window;
    }
}
