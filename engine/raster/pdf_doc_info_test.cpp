// The texts of a PDF document read by byte scan: cases of the information
// dictionary's encodings and the XMP packet, and a written PDF read back
// beside poppler's pdfinfo and exiftool.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/raster/geo_pdf_writer.h"
#include "engine/raster/pdf_doc_info.h"
#include "platform/core/testing/judges.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_dib.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

// Gives the program's standard output, or an empty array when it has not finished within 60
// seconds or did not start. Callers see both as missing output, so a comparison against a
// non-empty text then fails instead of the test hanging.
QByteArray RunJudge(const QString& program, const QStringList& args)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    if (!p.waitForFinished(60000)) return {};
    return p.readAllStandardOutput();
}

// Puts the description inside the two wrappers that ReadXmpElement descends through. The xpacket
// instructions stand outside x:xmpmeta, so the tests can check that GetXmp begins and ends at the
// inner element.
QByteArray Xmp(const QByteArray& description)
{
    return "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           description + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

}  // namespace

TEST(PdfDocInfo, DictionaryTextsInTheirEncodings)
{
    // The UTF-16 literals pass their byte count explicitly, 8 for the key and bracket, 2 for the
    // mark, the text and 1 for the closing bracket. Without it the array would end at the first
    // zero byte. The ANSI case expects four bytes to become two characters, so it depends on a
    // Japanese ANSI code page.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString title;
    } cases[] = {
        {"hex with a byte-order mark, any case", "/Title <FEFF6D66 8CC0 6C34>", QStringLiteral("浦賀水")},
        {"hex bytes as UTF-8", "/Title <e6b5a6e8b380>", QStringLiteral("浦賀")},
        {"literal big-endian UTF-16, up to a zero unit",
         QByteArray("/Title (\xFE\xFF\x6D\x66\x8C\xC0\x00\x00\x00\x41)", 19), QStringLiteral("浦賀")},
        {"literal little-endian UTF-16", QByteArray("/Title (\xFF\xFE\x66\x6D\xC0\x8C)", 15),
         QStringLiteral("浦賀")},
        {"literal UTF-8", "/Title (\xE6\xB5\xA6\xE8\xB3\x80)", QStringLiteral("浦賀")},
        {"literal in the ANSI code page", "/Title (\x89\x59\x89\xEA)", QStringLiteral("浦賀")},
        {"a value behind a slash is found behind it", "/Title (http://x.jp/a)",
         QStringLiteral("http://x.jp/a")},
        {"empty and one-character values are passed over", "/Title () (x) (Chart)", QStringLiteral("Chart")},
        {"a stop right after the key: no value", "/Title/Author (A)", QString()},
    };
    for (const Case& c : cases) {
        PdfDocInfo info;
        // The flag is expected in every case, also in the last one, where the key is present but
        // has no value.
        EXPECT_EQ(info.ReadBytes(c.bytes, PdfDocInfo::kInfoDictionary), PdfDocInfo::kInfoDictionary)
            << c.what;
        EXPECT_EQ(info.GetTitle(), c.title) << c.what;
    }
    PdfDocInfo info;
    // With none of the four keys in the bytes and no packet, both requested parts are missing and
    // the result is 0.
    EXPECT_EQ(info.ReadBytes("no keys here", 6), 0);
}

TEST(PdfDocInfo, KeysAreSearchedFromTheLastValueBack)
{
    // The gap is longer than the 4096 bytes searched backwards. In the first input the title's
    // value ends at 5027, so the author is searched from 931 on, past its key at 0.
    const QByteArray gap(5000, ' ');
    PdfDocInfo info;
    // An author more than 4096 bytes before the title's value is not seen.
    ASSERT_EQ(info.ReadBytes("/Author (Far)" + gap + "/Title (Sheet) /Producer (P1)", 2), 2);
    EXPECT_EQ(info.GetTitle(), QStringLiteral("Sheet"));
    EXPECT_TRUE(info.GetAuthor().isEmpty());
    // The creator search starts over from the file's start when the author was missing.
    EXPECT_EQ(info.GetProducer(), QStringLiteral("P1"));
    // Here the title's value ends at 128, and 128 - 4096 is held at 0, so the key at the very
    // start is found.
    ASSERT_EQ(info.ReadBytes("/Author (Near)" + QByteArray(100, ' ') + "/Title (Sheet)", 2), 2);
    EXPECT_EQ(info.GetAuthor(), QStringLiteral("Near"));
    // The distance limit works backwards only: an author 5000 bytes behind the title is still
    // found.
    ASSERT_EQ(info.ReadBytes("/Title (Sheet)" + gap + "/Author (After)", 2), 2);
    EXPECT_EQ(info.GetAuthor(), QStringLiteral("After"));
}

TEST(PdfDocInfo, XmpTextsOverTheDictionary)
{
    // Each of the four keys has a dictionary text, so a getter that returns the XMP text shows
    // that it was preferred, and one that returns the dictionary text shows the fallback.
    const QByteArray dictionary =
        "/Title (Dict title) /Author (Ann) /Creator (Dict creator) /Producer (Dict producer) ";
    const QByteArray xmp =
        Xmp("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:CreatorTool=\"Attr tool\">"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Sheet</rdf:li><rdf:li "
            "xml:lang=\"ja\">図葉</rdf:li>"
            "</rdf:Alt></dc:title><dc:rights><rdf:Alt><rdf:li>(c) Survey</rdf:li></rdf:Alt></dc:rights>"
            "<pdf:Producer>Xmp producer</pdf:Producer><pdfx:Company>Kaiyo</pdfx:Company></rdf:Description>");
    PdfDocInfo info;
    // 6 asks for both parts, 2 for the dictionary and 4 for the packet, and the same bits come
    // back when both are found.
    ASSERT_EQ(info.ReadBytes(dictionary + xmp, 6), 6);
    EXPECT_EQ(info.GetTitle(), QStringLiteral("図葉"));  // the last language
    EXPECT_EQ(info.GetAuthor(), QStringLiteral("Ann"));
    EXPECT_EQ(info.GetCreator(), QStringLiteral("Dict creator"));  // attributes are not read
    EXPECT_EQ(info.GetProducer(), QStringLiteral("Xmp producer"));
    EXPECT_EQ(info.GetCompany(), QStringLiteral("Kaiyo"));
    EXPECT_EQ(info.GetRights(), QStringLiteral("(c) Survey"));
    EXPECT_TRUE(info.GetXmp().startsWith(QStringLiteral("<x:xmpmeta")));
    EXPECT_TRUE(info.GetXmp().endsWith(QStringLiteral("</x:xmpmeta>")));

    // A packet the parser rejects still counts, with its texts empty.
    ASSERT_EQ(info.ReadBytes(dictionary + "<x:xmpmeta><rdf:RDF><oops</x:xmpmeta>", 6), 6);
    EXPECT_EQ(info.GetTitle(), QStringLiteral("Dict title"));
    // The object is used again on purpose: the company of the previous packet has to be gone,
    // which holds because ReadBytes resets all fields first.
    EXPECT_TRUE(info.GetCompany().isEmpty());
    // Only the parts asked for.
    EXPECT_EQ(info.ReadBytes(dictionary + xmp, 4), 4);
    EXPECT_TRUE(info.GetAuthor().isEmpty());
}

// Writes a document with non-ASCII texts, reads it back, and compares each text with what the
// outside tools report for the same file. The expected values come from those tools and not from
// the strings given to the writer.
TEST(PdfDocInfo, WrittenDocumentReadsAsPopplerAndExiftoolSeeIt)
{
    QTemporaryDir dir;
    ZuDibPtr dib = ZuDib::Alloc(40, 30, 24, 0);
    GeoPdfWriter writer;
    writer.SetTitle(QStringLiteral("浦賀水道 北部"));
    writer.SetAuthor(QStringLiteral("海図室"));
    writer.SetCreator(QStringLiteral("Kiv2"));
    writer.SetRights(QStringLiteral("© 2026"));
    writer.AddImage(dib.get(), nullptr, 72, nullptr, QString(), 0, 0, {});
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    ASSERT_EQ(writer.WriteFile(pdf), 1);

    PdfDocInfo info;
    ASSERT_NE(info.Read(pdf, 6), 0);
    const QString pdfinfo = QString::fromUtf8(
        RunJudge(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf}));
    // Finds the output line that begins with the name and a colon and returns the rest without
    // blanks. For "Author" that is the text from position 7 on; a name that is not listed gives a
    // null string.
    auto field = [&](const char* name) {
        for (const QString& line : pdfinfo.split(u'\n'))
            if (line.startsWith(QLatin1String(name) + u':'))
                return line.mid(int(qstrlen(name)) + 1).trimmed();
        return QString();
    };
    EXPECT_EQ(info.GetAuthor(), field("Author"));
    EXPECT_EQ(info.GetProducer(), field("Producer"));
    EXPECT_EQ(info.GetCreator(), field("Creator"));
    const QString meta =
        QString::fromUtf8(RunJudge(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf}));
    // Without a packet in the tool's output there is no XMP title to expect, so the title is
    // compared with the dictionary's in the other branch.
    if (!meta.trimmed().isEmpty()) {
        EXPECT_TRUE(meta.contains(info.GetXmp().left(40)));
        const QByteArray json =
            RunJudge(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-XMP:All"), pdf});
        // exiftool prints a JSON array with one object per file, hence the first element.
        const QJsonObject xmp = QJsonDocument::fromJson(json).array()[0].toObject();
        // The XMP title when the packet has one, else the dictionary's.
        const QString title = xmp[u"Title"].toString();
        EXPECT_EQ(info.GetTitle(), title.isEmpty() ? field("Title") : title) << json.toStdString();
        EXPECT_EQ(info.GetRights(), xmp[u"Rights"].toString());
    } else {
        EXPECT_EQ(info.GetTitle(), field("Title"));
    }

    // Unreadable and over-large files give nothing.
    EXPECT_EQ(info.Read(dir.filePath(QStringLiteral("none.pdf")), 6), 0);
    // A limit of 0 makes every size reach it, so the file that was read above is now refused.
    ZuProfile::WriteInt(QStringLiteral("PDFImport"), QStringLiteral("PdfConvMaxMB"), 0);
    EXPECT_EQ(info.Read(pdf, 6), 0);
    // The check above is an EXPECT, so this line runs even when it fails and the zero limit does
    // not stay in the profile.
    ZuProfile::WriteString(QStringLiteral("PDFImport"), QStringLiteral("PdfConvMaxMB"), QString());
}
