/*
 * Checks the XML form of an image by writing documents to a temporary folder, searching their text
 * and loading them again. One test makes the round trip with pixels and one writes an image
 * without any. The last builds documents by hand to see which pixel files may be named and what
 * survives loading them.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/raster/qem_image.h"
#include "util/core/zu_xml_node.h"
#include "platform/core/testing/judges.h"

namespace {

// The macro has to be a string literal, as it is joined to the folder name at compile time.
QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/files/") + name; }

// A file that cannot be opened reads as an empty string, so checks for expected text then fail.
QString Text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A fatal ASSERT returns from the function it stands in, so it needs a void function and ends this
// helper, not the calling test.
void WriteText(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

}  // namespace

TEST(QemImageXml, WritesTheBitmapDescriptionAndReadsItBack)
{
    QTemporaryDir dir;
    QemImage image;
    ASSERT_TRUE(image.Load(Data(QStringLiteral("rgb24_v3.bmp")), nullptr, nullptr));
    // The title mixes characters outside Latin-1 with angle brackets, which tests the encoding and
    // the escaping together.
    image.SetTitle(QStringLiteral("海図 <1>"));
    image.SetTransparent(1);
    image.TransparentColor = RGB(255, 0, 128);
    // Chosen to lose something on the way: 6 & 3 = 2 is what the file holds and what comes back
    // below.
    image.JpegMode = 6;
    // This code is written with an empty name, so it reads back as 0.
    image.Compress = QemImage::kCompressHdPhoto;
    image.Resolution = 150;
    const QString path = dir.filePath(QStringLiteral("a.naiex"));
    int code = 0;
    ASSERT_EQ(image.Save(path, &code, nullptr), 1) << code;
    const QString xml = Text(path);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Title>海図 &lt;1&gt;</Title>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<BitmapInfo Width=\"6\" Height=\"4\" Bits=\"24\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<TransparentColor>255,0,128</TransparentColor>")));
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<REZ Resolution=\"150\" Compress=\"\" TiffCompress=\"0\" JpegMode=\"2\" JpegQ=\"92\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<CoordInfo")));
    // The document's writer exports the pixels beside it.
    EXPECT_TRUE(xml.contains(QStringLiteral("<NewFilePath>a.Images")));
    const QString xmllint = KivTesting::FindJudge(QStringLiteral("xmllint"));
    // The outside check of well-formed XML runs only where the tool is installed.
    if (!xmllint.isEmpty()) {
        EXPECT_EQ(KivTesting::ExecuteJudge(xmllint, {QStringLiteral("--noout"), path}), 0);
    }

    QemImage back;
    ASSERT_EQ(back.LoadFile(path, &code, 0, nullptr), 1);
    EXPECT_EQ(code, 0xF000);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("海図 <1>"));
    EXPECT_EQ(back.GetTransparent(), 1);
    // Red 255, green 0, blue 128 with red in the low byte.
    EXPECT_EQ(back.GetTransparentColor(), 0x8000FFu);
    EXPECT_EQ(back.Compress, 0);
    EXPECT_EQ(back.JpegMode, 2);
    EXPECT_EQ(back.Resolution, 150);
    ASSERT_NE(back.GetDib(), nullptr);
    EXPECT_EQ(back.GetWidth(), 6);
    EXPECT_FALSE(back.IsModified());
}

TEST(QemImageXml, AnImageWithoutPixelsWritesTitleMemoAndPathOnly)
{
    QTemporaryDir dir;
    QemImage image;
    image.SetTitle(QStringLiteral("empty"));
    image.SetMemo(QStringLiteral("note"));
    const QString path = dir.filePath(QStringLiteral("e.naiex"));
    ASSERT_EQ(image.Save(path, nullptr, nullptr), 1);
    const QString xml = Text(path);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Title>empty</Title>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Memo>")));
    // The image has no DIB, so the writer leaves out both the description and the frame.
    EXPECT_FALSE(xml.contains(QStringLiteral("BitmapInfo")));
    EXPECT_FALSE(xml.contains(QStringLiteral("CoordInfo")));
}

TEST(QemImageXml, PixelsComeFromANamedFileBesideTheDocument)
{
    QTemporaryDir dir;
    // The document goes into doc and one pixel file into doc/img beneath it. The second copy lies
    // one level above the document's folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("doc/img")));
    ASSERT_TRUE(
        QFile::copy(Data(QStringLiteral("rgb24.tga")), dir.filePath(QStringLiteral("doc/img/a.tga"))));
    ASSERT_TRUE(QFile::copy(Data(QStringLiteral("rgb24.tga")), dir.filePath(QStringLiteral("outside.tga"))));
    const auto document = [](const QString& name, const QString& pixels) {
        // The first placeholder occurs twice, and arg replaces both, so the opening and closing
        // tags always agree.
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n<Title>t</Title>\n"
                   "<OrgPathName>given.tga</OrgPathName>\n<BitmapInfo Width=\"1\" Height=\"1\" Bits=\"8\">"
                   "<Palette>1,2,3</Palette><REZ Resolution=\"96\" Compress=\"zlib\" JpegQ=\"70\"/>"
                   "</BitmapInfo>\n<NewFilePath>%2</NewFilePath>\n</%1>\n")
            .arg(name, pixels);
    };
    struct Case {
        const char* element;
        const char* pixels;
        bool loaded;
    };
    // The lower-case name must be accepted like the usual one. The file outside exists but is
    // refused for its place, while the last one lies in an allowed folder and does not exist.
    const Case cases[] = {
        {"QemImage", "img/a.tga", true},
        {"qemimage", "img/a.tga", true},
        {"QemImage", "../outside.tga", false},
        {"QemImage", "img/none.tga", false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("doc/d.naiex"));
        WriteText(path, document(QString::fromLatin1(c.element), QString::fromLatin1(c.pixels)));
        QemImage image;
        int code = 0;
        // The load succeeds in all four cases: missing pixels do not make the document fail.
        EXPECT_EQ(image.LoadFile(path, &code, 0, nullptr), 1) << c.pixels;
        EXPECT_EQ(image.GetDib() != nullptr, c.loaded) << c.pixels;
        // The path stays the one given in the document even where a pixel file with another name
        // was loaded.
        EXPECT_EQ(image.GetOrgPathName(), QStringLiteral("given.tga")) << c.pixels;
        EXPECT_TRUE(image.IsUntitled()) << c.pixels;
        // The settings from the REZ element hold with and without loaded pixels.
        EXPECT_EQ(image.JpegQ, 70);
        EXPECT_EQ(image.Compress, QemImage::kCompressZlib);
    }
    QemImage image;
    ZuXmlElement layer(QStringLiteral("QemLayer"));
    // An element with another name is turned down with 0, before the null parser could matter.
    EXPECT_EQ(image.ReadXmlElement(&layer, nullptr), 0);
}
