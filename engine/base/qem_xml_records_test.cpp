// Shared XML records and side files; documents checked by xmllint, side
// files by libtiff's tiffinfo.

#include "engine/base/qem_xml_records.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/testing/xml_fragments.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_side_image.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/judges.h"

using namespace QemBytes;

namespace {

using QemTesting::Doc;
using QemTesting::Write;

// Runs an outside program and returns its standard output followed by its standard error as one
// string, so a check that fails can print the tool's own complaint. It blocks for at most 30
// seconds. exitCode may be null when just the text matters.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    KivTesting::StartJudge(p, program, args);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// The text holds what could break a CDATA section or be changed on the way: a CRLF, markup, an
// entity that must not be decoded, non-Latin characters, and "]]>", which would end the section
// early if written as it stands.
TEST(XmlRecords, MemoKeepsItsTextThroughCData)
{
    const QString memo = QStringLiteral("第一行\r\n<b>&amp; ]]> second");
    const QString xml = Write([&](ZuXmlWriter& w) { WriteMemoXml(&w, 1, memo); });
    // Indent 1 gives one tab before the Memo tag, while the comment line after it starts at the
    // margin.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("\t<Memo>\r\n<!--  Memo Data -->\r\n"))) << xml.toStdString();
    Doc doc(xml);
    ASSERT_TRUE(doc.ok);
    QString back;
    ASSERT_TRUE(QemXmlCDataText(doc.Element(), back));
    EXPECT_EQ(back, memo);
}

// Builds a record whose bytes depend on the seed, so that records swapped on the way through XML
// show up. Seed 20 gives LDShape 20 to 27 and LDAttrib 230 down to 223. With the seeds used here,
// 0 to 70, no byte wraps round.
LayerDispFields Sample(int seed)
{
    LayerDispFields r;
    for (int i = 0; i < 8; ++i) {
        r.LDShape[i] = static_cast<uint8_t>(seed + i);
        r.LDAttrib[i] = static_cast<uint8_t>(250 - seed - i);
    }
    r.Horzontal = 1;
    r.SizeFix = static_cast<uint8_t>(seed % 2);
    r.NoGdiplus = 2;
    r.NoMark = 3;
    r.Font.lfHeight = -16;
    r.Font.lfWeight = 700;
    const QString face = QStringLiteral("IPAGothic");
    // The copy brings no terminating zero, so the name ends properly only because the rest of
    // lfFaceName is already zero.
    std::copy(face.utf16(), face.utf16() + face.size(), r.Font.lfFaceName);
    // The colour must not be negative as int32, since that stands for no colour; RGB values leave
    // the top byte zero.
    r.FontColor = RGB(10, 20, seed);
    return r;
}

// Writes eight distinct records, checks the order of the elements in the text, then reads them
// back into a fresh array by their Type and BK attributes. The file order differs from the array
// order, so a reader that went by position would fail.
TEST(XmlRecords, LayerDispsRoundTripInTheirOrder)
{
    LayerDispFields records[8];
    for (int i = 0; i < 8; ++i) records[i] = Sample(10 * i);
    const QString xml = Write([&](ZuXmlWriter& w) {
        w.Printf(0, u"<LayerDisps>");
        WriteLayerDispsXml(&w, 1, records);
        w.Printf(0, u"</LayerDisps>");
    });
    // ARC, NODE, POL, PNT, each BK 0 then 1.
    QStringList order;
    // The space after the name keeps the enclosing LayerDisps tag out of the list; trimming
    // removes the indentation and the carriage return left by splitting at the line feed.
    for (const QString& line : xml.split(u'\n'))
        if (line.contains(QStringLiteral("<LayerDisp "))) order << line.trimmed();
    EXPECT_EQ(order.first(), QStringLiteral("<LayerDisp Type=\"ARC\" BK=\"0\">"));
    EXPECT_EQ(order[1], QStringLiteral("<LayerDisp Type=\"ARC\" BK=\"1\">"));
    EXPECT_EQ(order[2], QStringLiteral("<LayerDisp Type=\"NODE\" BK=\"0\">"));
    EXPECT_EQ(order.last(), QStringLiteral("<LayerDisp Type=\"PNT\" BK=\"1\">"));
    // ARC is type 1, so its BK 0 record has index 2 x 1 + 0 = 2, was made with seed 20 and starts
    // its shape at 20.
    EXPECT_TRUE(xml.contains(QStringLiteral("<LDShape>20,21,22,23,24,25,26,27</LDShape>")));

    Doc doc(xml);
    ASSERT_TRUE(doc.ok);
    LayerDispFields back[8];
    const ZuXmlElement* list = doc.Element();
    int read = 0;
    // The whole array is passed, not the i-th record: the element's own attributes choose the
    // target. The results add up to 8 only if each element was accepted.
    for (int i = 0; i < list->GetChildCount(); ++i)
        read += doc.parser.ReadLayerDisp(static_cast<const ZuXmlElement*>(list->GetChild(i)), back);
    EXPECT_EQ(read, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(back[i].LDShape, records[i].LDShape) << i;
        EXPECT_EQ(back[i].LDAttrib, records[i].LDAttrib) << i;
        EXPECT_EQ(back[i].SizeFix, records[i].SizeFix) << i;
        EXPECT_EQ(back[i].NoMark, 3);
        EXPECT_EQ(back[i].FontColor, records[i].FontColor) << i;
        EXPECT_EQ(back[i].Font.lfHeight, -16);
        EXPECT_EQ(back[i].Font.lfWeight, 700);
    }
}

// The first case shows three rules at once: the type name matches in lower case, BK 2 counts as 1,
// giving index 2 x 2 + 1 = 5, and a list of five numbers replaces five bytes and leaves the last
// three. The others lack a Type, lack a BK, name an unknown type or have another element name;
// they return 0 and change nothing.
TEST(XmlRecords, LayerDispReadsOnlyWhatItFinds)
{
    struct Case {
        const char* xml;
        int result;
        int index;  // the record that changes, -1 none
    } cases[] = {
        {"<LayerDisp Type=\"pol\" BK=\"2\"><LDShape>9,9,9,9,9</LDShape></LayerDisp>", 1, 5},
        {"<LayerDisp BK=\"0\"><LDShape>9,9,9,9,9</LDShape></LayerDisp>", 0, -1},
        {"<LayerDisp Type=\"ARC\"><LDShape>9</LDShape></LayerDisp>", 0, -1},
        {"<LayerDisp Type=\"CELL\" BK=\"0\"><LDShape>9</LDShape></LayerDisp>", 0, -1},
        {"<Other Type=\"ARC\" BK=\"0\"><LDShape>9</LDShape></Other>", 0, -1},
    };
    for (const Case& c : cases) {
        LayerDispFields records[8];
        for (auto& r : records) r.LDShape.fill(1);
        Doc doc(QString::fromLatin1(c.xml));
        ASSERT_TRUE(doc.ok);
        EXPECT_EQ(doc.parser.ReadLayerDisp(doc.Element(), records), c.result) << c.xml;
        // Looks at the seven other records too, so a value stored at a wrong index is caught.
        for (int i = 0; i < 8; ++i) {
            const std::array<uint8_t, 8> expected = i == c.index
                                                        ? std::array<uint8_t, 8>{9, 9, 9, 9, 9, 1, 1, 1}
                                                        : std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1};
            EXPECT_EQ(records[i].LDShape, expected) << c.xml << " record " << i;
        }
    }
}

// The XML holds sizes in points while LOGFONTW holds pixels, at 96 pixels to 72 points: height -12
// is written as 9.00 and width 8 as 6.00. The sign of the height is dropped in writing and put
// back in reading.
TEST(XmlRecords, FontExPointsAndPixels)
{
    LOGFONTW font;
    font.lfHeight = -12;
    font.lfWidth = 8;
    font.lfWeight = 400;
    font.lfItalic = 1;
    const QString face = QStringLiteral("MS ゴシック");
    std::copy(face.utf16(), face.utf16() + face.size(), font.lfFaceName);
    FontExSize size{40, 3, 2.5, 1.25, 0.5};
    // A colour of -1 means none, so no Color attribute is written.
    const QString xml =
        Write([&](ZuXmlWriter& w) { WriteFontExXml(&w, 0, font, static_cast<COLORREF>(-1), size); });
    EXPECT_FALSE(xml.contains(QStringLiteral("Color=")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Height=\"9.00\" Width=\"6.00\""))) << xml.toStdString();

    Doc doc(xml);
    ASSERT_TRUE(doc.ok);
    LOGFONTW back;
    // A marker value: the element has no Color, so the reader must leave 77 standing.
    COLORREF colour = 77;
    FontExSize backSize;
    EXPECT_EQ(ReadFontExXml(doc.Element(), &back, &colour, &backSize), 1);
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(back.lfWidth, 8);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(QString::fromUtf16(back.lfFaceName), face);
    EXPECT_EQ(colour, 77u);
    EXPECT_EQ(backSize.Size, 40);
    EXPECT_EQ(backSize.FontFlag, 3);
    EXPECT_EQ(backSize.FontHeight, 2.5);
    EXPECT_EQ(backSize.FontPitch, 0.5);

    Doc coloured(QStringLiteral("<FontEx Height=\"10.5\" Color=\"1,2,3\" FontSize=\"0\"/>"));
    ReadFontExXml(coloured.Element(), &back, &colour, &backSize);
    // 10.5 points x 96 / 72 = 14 pixels, stored as a negative height.
    EXPECT_EQ(back.lfHeight, -14);
    EXPECT_EQ(colour, RGB(1, 2, 3));
    // backSize still held 40 from the first read, so this shows that a FontSize of 0 resets it.
    EXPECT_EQ(backSize.Size, 0);

    // Sizes no font can have are clamped as a Font element's are.
    struct Case {
        const char* height;
        LONG lfHeight;
    } hostile[] = {{"1e300", -2147483647}, {"-1e300", -2147483647}, {"nan", 0}, {"1.6e9", -2133333333}};
    // 1.6e9 points come to 2133333333 pixels, which still fits 32 bits; 1e300 is held at
    // 2147483647 and nan becomes 0. The magnitude stops one short of the lowest int32, so negating
    // it for the width check cannot overflow.
    for (const Case& c : hostile) {
        Doc huge(QStringLiteral("<FontEx Height=\"%1\" Width=\"%1\"/>").arg(QLatin1String(c.height)));
        ASSERT_TRUE(huge.ok);
        // The colour and size pointers may be null when the caller wants just the font.
        ReadFontExXml(huge.Element(), &back, nullptr, nullptr);
        EXPECT_EQ(back.lfHeight, c.lfHeight) << c.height;
        EXPECT_EQ(back.lfWidth, -c.lfHeight) << c.height;
    }
}

// Letters outside ASCII are printable and stay; a dot, colon, slash, backslash or tab becomes an
// underscore. Cutting 2000 characters to 1022 does not count as a replacement, so that case
// returns 0.
TEST(XmlRecords, SafeFileNames)
{
    struct Case {
        QString in, out;
        int replaced;
    } cases[] = {
        {"a:b", "a_b", 1},
        {"海図.v2/x\\y", "海図_v2_x_y", 1},
        {"tab\there", "tab_here", 1},
        {"plain name", "plain name", 0},
        {QString(2000, u'x'), QString(1022, u'x'), 0},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(MakeSafeFileName(c.in, out), c.replaced) << c.in.toStdString();
        EXPECT_EQ(out, c.out);
    }
}

// A packed DIB of w x h at 1 or 24 bits; 1-bit ones get the two colours.
QByteArray MakeDib(int w, int h, int bits, COLORREF c0 = 0, COLORREF c1 = 0xFFFFFF)
{
    const int colours = bits == 1 ? 2 : 0;
    // DIB rows are padded to a multiple of four bytes: 13 pixels of 24 bits are 312 bits, rounded
    // up to 10 words or 40 bytes.
    const int stride = ((w * bits + 31) / 32) * 4;
    // Zero filling matters: it leaves the header fields not set below at 0, meaning uncompressed,
    // and makes the row padding zero, which the tests compare along with the pixels.
    QByteArray dib(40 + 4 * colours + stride * h, '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    PutU32(p, 40);
    PutI32(p + 4, w);
    PutI32(p + 8, h);
    PutU16(p + 12, 1);
    PutU16(p + 14, static_cast<uint16_t>(bits));
    PutU32(p + 32, static_cast<uint32_t>(colours));
    if (colours) {
        for (int i = 0; i < 2; ++i) {
            const COLORREF c = i ? c1 : c0;
            // A COLORREF keeps red in its low byte, but a DIB colour entry is stored blue, green,
            // red, so the bytes go in reversed.
            p[40 + 4 * i] = static_cast<uint8_t>(c >> 16);
            p[41 + 4 * i] = static_cast<uint8_t>(c >> 8);
            p[42 + 4 * i] = static_cast<uint8_t>(c);
        }
    }
    uint8_t* bitsAt = p + 40 + 4 * colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pattern shifts from row to row, and the 24-bit branch adds values that grow with
            // x and y, so a flipped, shifted or channel-swapped picture would not compare equal.
            const bool on = (x + 2 * y) % 3 == 0;
            if (bits == 1) {
                // The leftmost pixel is the highest bit of its byte: x = 9 sets 0x40 in the second
                // byte.
                if (on) bitsAt[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                uint8_t* px = bitsAt + y * stride + 3 * x;
                px[0] = static_cast<uint8_t>(on ? 200 : 10);
                px[1] = static_cast<uint8_t>(x * 9);
                px[2] = static_cast<uint8_t>(y * 7);
            }
        }
    return dib;
}

// Gives each test an open document in a temporary folder and a writer bound to it. Side files are
// expected in a folder beside the document named after it, here chart.Images for chart.qmpex.
class SideFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        document = dir.filePath(QStringLiteral("chart.qmpex"));
        file.setFileName(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        writer.SetFile(&file);
    }
    QString Folder() const { return dir.filePath(QStringLiteral("chart.Images/")); }
    // Members are destroyed in reverse order: the writer goes before the file it points to, and
    // the file is closed before the folder is removed.
    QTemporaryDir dir;
    QString document;
    QFile file;
    ZuXmlWriter writer;
};

// Numbers run per prefix and not per extension: the second ArcPenPat is number 2 although it is a
// .tif after a .png, and PolBrushPat starts again at 1. The 24-bit patterns become PNG and the
// 1-bit ones TIFF.
TEST_F(SideFiles, PatternBitmapsAreCountedPerDocument)
{
    const QByteArray colour = MakeDib(13, 7, 24);
    const QByteArray mono = MakeDib(16, 16, 1, RGB(0, 0, 128), RGB(255, 255, 0));
    QString a, b, c, d;
    WritePatternImageFile(&writer, a, colour, QStringLiteral("ArcPenPat"));
    WritePatternImageFile(&writer, b, mono, QStringLiteral("ArcPenPat"));
    WritePatternImageFile(&writer, c, colour, QStringLiteral("PolBrushPat"));
    WritePatternImageFile(&writer, d, MakeDib(8, 8, 1), QStringLiteral("PntPat"));
    EXPECT_EQ(a, Folder() + QStringLiteral("ArcPenPat-1.png"));
    EXPECT_EQ(b, Folder() + QStringLiteral("ArcPenPat-2.tif"));
    EXPECT_EQ(c, Folder() + QStringLiteral("PolBrushPat-1.png"));
    for (const QString& path : {a, b, c, d}) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // libtiff's own tool sees Group 4; the PNG is a PNG.
    int exitCode = -1;
    const QString info = RunTool(QStringLiteral("tiffinfo"), {b}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(info.contains(QStringLiteral("CCITT Group 4"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("palette color"))) << info.toStdString();
    // This pattern has plain black and white as its colours, so the TIFF needs no palette, unlike
    // the blue and yellow one.
    const QString bw = RunTool(QStringLiteral("tiffinfo"), {d});
    EXPECT_TRUE(bw.contains(QStringLiteral("min-is-black"))) << bw.toStdString();
    QFile png(a);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    // Read back: the 1-bit pattern keeps its bits and colours exactly.
    QemSideImageCodec* codec = QemGetSideImageCodec();
    const QByteArray monoBack = codec->Load(b);
    // The first 16 bytes are header size, width, height, planes and bit count; later header fields
    // are not compared. From byte 40 on come the colour table and the rows.
    EXPECT_EQ(monoBack.left(16), mono.left(16));
    EXPECT_EQ(monoBack.mid(40), mono.mid(40));
    const QByteArray back = codec->Load(a);
    ASSERT_FALSE(back.isEmpty());
    EXPECT_EQ(GetI32(reinterpret_cast<const uint8_t*>(back.constData()) + 4), 13);
    // The size worked out from the header equals the bytes held, so nothing is missing or
    // trailing.
    EXPECT_EQ(QemDibTotalSize(back), back.size());
    // 24-bit rows: the pixels survive the PNG round trip.
    EXPECT_EQ(back.mid(40), colour.mid(40));
}

// Names come from the path's base name if there is a path, else from the title made fit for a file
// name. A second image with the same title gets "-2", so it does not overwrite the first.
TEST_F(SideFiles, ImagesAreNamedAfterTheirPathOrTitle)
{
    class Image : public QemSideImage {
    public:
        QemBase base;
        QByteArray dib = MakeDib(4, 4, 24);
        QStringList saved;
        QemBase* GetSideImageBase() override { return &base; }
        QByteArray GetSideImageDib() const override { return dib; }
        int SaveSideImage(const QString& path, int tiffCompress) override
        {
            saved << path;
            // The double changes its path and modified flag on purpose, so the checks further down
            // fail unless WriteImageSideFile restores both after the save.
            base.SetPathName(path);  // a save moves the image's path
            base.SetModified(true);
            return QemGetSideImageCodec()->Save(dib, path, tiffCompress);
        }
    };
    Image titled, again, withPath;
    titled.base.SetTitle(QStringLiteral("a:b"));
    titled.base.ClearModified();
    again.base.SetTitle(QStringLiteral("a:b"));
    withPath.base.SetPathName(QStringLiteral("C:\\photos\\harbour.jpg"));
    QString p1, p2, p3;
    WriteImageSideFile(&writer, p1, &titled);
    WriteImageSideFile(&writer, p2, &again);
    WriteImageSideFile(&writer, p3, &withPath);
    EXPECT_EQ(p1, Folder() + QStringLiteral("a_b.png"));
    EXPECT_EQ(p2, Folder() + QStringLiteral("a_b-2.png"));
    EXPECT_EQ(p3, Folder() + QStringLiteral("harbour.png"));
    // Path and modified state are the image's own again.
    EXPECT_TRUE(titled.base.GetOrgPathName().isEmpty());
    EXPECT_FALSE(titled.base.IsModified());
    EXPECT_EQ(withPath.base.GetOrgPathName(), QStringLiteral("C:\\photos\\harbour.jpg"));

    Image empty;
    empty.dib.clear();
    QString none;
    // Without a DIB the save is not even tried and the returned path is empty.
    EXPECT_TRUE(WriteImageSideFile(&writer, none, &empty).isEmpty());
    EXPECT_TRUE(empty.saved.isEmpty());
}

TEST_F(SideFiles, MetafilesAreCopied)
{
    class Metafile : public QemSideMetafile {
    public:
        QemBase base;
        QByteArray emf;
        QemBase* GetSideMetafileBase() override { return &base; }
        QByteArray GetEnhMetafileBytes() const override { return emf; }
    };
    Metafile m;
    m.base.SetTitle(QStringLiteral("Legend"));
    // The length is given because the bytes contain zeros, at which a plain string constructor
    // would stop.
    m.emf = QByteArray("\x01\x00\x00\x00 EMF bytes", 14);
    QDir().mkpath(Folder());
    QFile stale(Folder() + QStringLiteral("Legend.emf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The old file is longer than the new content, 23 bytes against 14, so overwriting without
    // truncation would leave a visible tail.
    stale.write("stale stale stale stale");
    stale.close();
    QString path;
    WriteMetafileSideFile(&writer, path, &m);
    EXPECT_EQ(path, Folder() + QStringLiteral("Legend.emf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), m.emf);
    out.close();

    Metafile none;
    EXPECT_TRUE(WriteMetafileSideFile(&writer, path, &none).isEmpty());

    // A write that fails at any file call leaves the file that was there.
    const QString legend = Folder() + QStringLiteral("Legend.emf");
    const QByteArray old = KivTesting::Content(legend);
    m.emf = QByteArray("\x01\x00\x00\x00 new EMF bytes", 18);
    const int failed = KivTesting::FailAtEveryStep(
        [&] {
            // With the fixture's writer the name Legend is already taken, and a further write
            // would go to another file name instead of replacing this one.
            ZuXmlWriter fresh;  // names are counted per document
            fresh.SetFile(&file);
            QString written;
            return !WriteMetafileSideFile(&fresh, written, &m).isEmpty();
        },
        [&](int k, bool ok) {
            EXPECT_EQ(KivTesting::Temporaries(Folder()), QStringList()) << k;
            // The file holds either the complete new bytes or the complete old ones, and the line
            // above checks that no temporary file stays behind.
            EXPECT_EQ(KivTesting::Content(legend), ok ? m.emf : old) << k;
        });
    EXPECT_GE(failed, 4);  // create, write, sync, rename
}

// A writer that has a file name but no open file writes no side file. The path starts as "x" to
// show that it is cleared, and the prefix's counter stays at 0, so no number is used up.
TEST(SideFilesWithoutFile, NothingIsWritten)
{
    ZuXmlWriter writer;
    writer.SetFileName(QStringLiteral("/nonexistent/doc.qmpex"));
    QString path = QStringLiteral("x");
    EXPECT_TRUE(
        WritePatternImageFile(&writer, path, MakeDib(4, 4, 24), QStringLiteral("ArcPenPat")).isEmpty());
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(writer.FindNameId(QStringLiteral("ArcPenPat")), 0u);
}

TEST_F(SideFiles, ReferencesAreRelativeAndLoadThroughTheParser)
{
    QString path;
    const QByteArray mono = MakeDib(9, 3, 1);
    WritePatternImageFile(&writer, path, mono, QStringLiteral("PntPat"));
    const QString reference = QemSideFileReference(&writer, path);
    // The reference uses a backslash after the folder name, and the parser must still find the
    // file from it. A path outside the document's folder is kept unchanged.
    EXPECT_EQ(reference, QStringLiteral("chart.Images\\PntPat-1.tif"));
    EXPECT_EQ(QemSideFileReference(&writer, QStringLiteral("/elsewhere/x.png")),
              QStringLiteral("/elsewhere/x.png"));

    QemBaseParser parser(0);
    // The parser resolves relative references against the document's path, so this must be set
    // before the bitmap is loaded.
    parser.SetFilePath(document);
    ASSERT_EQ(parser.ParseText(QStringLiteral("<BitmapFile>%1</BitmapFile>").arg(reference)), 1);
    const auto* element = static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0));
    EXPECT_EQ(parser.LoadBitmapFile(element).mid(40), mono.mid(40));

    // A reference that climbs out of the document's folder gives an empty result.
    ASSERT_EQ(parser.ParseText(QStringLiteral("<BitmapFile>../../etc/hosts</BitmapFile>")), 1);
    EXPECT_TRUE(
        parser.LoadBitmapFile(static_cast<const ZuXmlElement*>(parser.GetRoot()->GetChild(0))).isEmpty());
}

// Puts awkward text where it needs different treatment, "]]>" in CDATA and markup characters with
// a quote in the font's face name, and lets an outside parser judge whether the document is well
// formed.
TEST_F(SideFiles, DocumentWithRecordsPassesXmlLint)
{
    writer.WriteDeclaration();
    writer.Printf(0, u"<Doc>");
    WriteMemoXml(&writer, 1, QStringLiteral("memo ]]> text"));
    LayerDispFields records[8];
    WriteLayerDispsXml(&writer, 1, records);
    LOGFONTW font;
    const QString face = QStringLiteral("<&\">");
    std::copy(face.utf16(), face.utf16() + face.size(), font.lfFaceName);
    WriteFontExXml(&writer, 1, font, RGB(1, 2, 3), FontExSize{});
    writer.Printf(0, u"</Doc>");
    // Closing flushes what is still buffered; xmllint reads the document from disk in its own
    // process.
    file.close();
    int exitCode = -1;
    const QString lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), document}, &exitCode);
    EXPECT_EQ(exitCode, 0) << lint.toStdString();
}

}  // namespace
