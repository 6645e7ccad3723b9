#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/resource.h>

#include <gif_lib.h>
#include <tiffio.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include "engine/raster/zu_wic.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/testing/test_files.h"

namespace {

// Fixtures made by testdata/make_wic_fixtures.sh: pixel (x, y) from the
// top of the 3 x 2 source is red 80x + 20, green 100y + 30, blue 50 + 7x,
// alpha 255 - 60x.
QString Data(const QString& name) { return QStringLiteral(KIV_TESTDATA "/wic/") + name; }

using KivTesting::ReadAll;

// The bytes as a file in dir; its path, empty when it could not be written.
QString WriteAs(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return f.fileName();
}

int Stride(const BITMAPINFOHEADER* h) { return ((h->biWidth * h->biBitCount + 31) / 32) * 4; }

// Bytes of pixel (x, y) counted from the top of the picture.
const uint8_t* PixelAt(const BITMAPINFOHEADER* h, int x, int y)
{
    const auto* rows = reinterpret_cast<const uint8_t*>(h) + 40;
    return rows + int64_t(h->biHeight - 1 - y) * Stride(h) + x * (h->biBitCount / 8);
}

// A W x H DIB of the source formula (alpha in 32 bits), 3780 pixels per metre.
ZuDibPtr Source(int w, int h, int bits)
{
    ZuDibPtr dib = ZuDib::Alloc(w, h, bits, 0);
    dib->biXPelsPerMeter = dib->biYPelsPerMeter = 3780;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = const_cast<uint8_t*>(PixelAt(dib.get(), x, y));
            p[0] = uint8_t(50 + 7 * x), p[1] = uint8_t(100 * y + 30), p[2] = uint8_t(80 * x + 20);
            if (bits == 32) p[3] = uint8_t(255 - 60 * x);
        }
    return dib;
}

TEST(ZuWicTest, ExtensionTable)
{
    struct Case {
        const char* ext;
        ZuWicCodec decoder, encoder;
    } cases[] = {
        {".ico", ZuWicCodec::Ico, ZuWicCodec::None},   {".TIF", ZuWicCodec::Tiff, ZuWicCodec::Tiff},
        {".png", ZuWicCodec::Png, ZuWicCodec::Png},    {".Gif", ZuWicCodec::Gif, ZuWicCodec::Gif},
        {".JPG", ZuWicCodec::Jpeg, ZuWicCodec::Jpeg},  {".hdp", ZuWicCodec::Wmp, ZuWicCodec::Wmp},
        {".jpeg", ZuWicCodec::None, ZuWicCodec::None}, {".tiff", ZuWicCodec::None, ZuWicCodec::None},
        {".bmp", ZuWicCodec::None, ZuWicCodec::None},  {"", ZuWicCodec::None, ZuWicCodec::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZuWIC::DecoderFor(c.ext), c.decoder) << c.ext;
        EXPECT_EQ(ZuWIC::EncoderFor(c.ext), c.encoder) << c.ext;
    }
}

TEST(ZuWicTest, RgbaPngLoadsBottomUpInBgraOrder)
{
    ZuWIC wic;
    int error = 0;
    for (const char* name : {"rgba.png", "RGBA.PNG"}) {
        // The capital form names a copy: the extension decides, not the case.
        QTemporaryDir dir;
        const QString path = QString(name) == "rgba.png" ? Data(name) : dir.filePath(name);
        if (path != Data(name)) {
            ASSERT_TRUE(QFile::copy(Data("rgba.png"), path));
        }
        ZuDibPtr dib = wic.Load(path, &error);
        ASSERT_TRUE(dib) << name << " " << error;
        const BITMAPINFOHEADER* h = dib.get();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 3);
        EXPECT_EQ(h->biHeight, 2);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, 32);
        EXPECT_EQ(h->biCompression, 0u);
        EXPECT_EQ(h->biSizeImage, 24u);
        EXPECT_EQ(h->biXPelsPerMeter, 3780);
        EXPECT_EQ(h->biYPelsPerMeter, 3780);
        EXPECT_EQ(h->biClrUsed, 0u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = PixelAt(h, x, y);
                EXPECT_EQ(p[0], 50 + 7 * x);
                EXPECT_EQ(p[1], 100 * y + 30);
                EXPECT_EQ(p[2], 80 * x + 20);
                EXPECT_EQ(p[3], 255 - 60 * x);
            }
        EXPECT_FALSE(wic.GetLastImageCmyk());
    }
}

TEST(ZuWicTest, JpegIcoAndHdPhotoLoad)
{
    ZuWIC wic;
    int error = 0;
    ZuDibPtr jpg = wic.Load(Data("rgb.jpg"), &error);
    ASSERT_TRUE(jpg) << error;
    EXPECT_EQ(jpg->biBitCount, 24);
    EXPECT_EQ(jpg->biSizeImage, 24u);        // stride 12 for 9 bytes of pixels
    EXPECT_EQ(jpg->biXPelsPerMeter, 11811);  // 300 dpi
    EXPECT_NEAR(PixelAt(jpg.get(), 2, 1)[2], 180, 24);

    ZuDibPtr ico = wic.Load(Data("icon.ico"), &error);
    ASSERT_TRUE(ico) << error;
    EXPECT_EQ(ico->biWidth, 3);
    EXPECT_EQ(ico->biBitCount, 32);

    // Written losslessly by jxrlib's own encoder.
    ZuDibPtr hdp = wic.Load(Data("photo.hdp"), &error);
    ASSERT_TRUE(hdp) << error;
    EXPECT_EQ(hdp->biBitCount, 24);
    EXPECT_EQ(hdp->biXPelsPerMeter, 3780);  // 96 dpi
    EXPECT_EQ(hdp->biYPelsPerMeter, 3780);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = PixelAt(hdp.get(), x, y);
            EXPECT_EQ(p[0], 50 + 7 * x);
            EXPECT_EQ(p[1], 100 * y + 30);
            EXPECT_EQ(p[2], 80 * x + 20);
        }
}

TEST(ZuWicTest, CmykKeptWhenConversionIsOff)
{
    for (const char* name : {"cmyk.tif", "cmyk.jpg"}) {
        const QString base = QString(name).replace('.', '_');
        const QByteArray inks = ReadAll(Data(base + ".cmyk"));
        ASSERT_EQ(inks.size(), 24);
        ZuWIC wic;
        wic.SetConvertCmyk(false);
        int error = 0;
        ZuDibPtr dib = wic.Load(Data(name), &error);
        ASSERT_TRUE(dib) << name << " " << error;
        EXPECT_EQ(dib->biBitCount, 32);
        EXPECT_TRUE(wic.GetLastImageCmyk());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = PixelAt(dib.get(), x, y);
                const auto* c = reinterpret_cast<const uint8_t*>(inks.constData()) + (y * 3 + x) * 4;
                // First and third bytes exchanged: Y, M, C, K.
                const int tolerance = QString(name).endsWith(".jpg") ? 3 : 0;
                EXPECT_NEAR(p[0], c[2], tolerance) << name << x << y;
                EXPECT_NEAR(p[1], c[1], tolerance) << name << x << y;
                EXPECT_NEAR(p[2], c[0], tolerance) << name << x << y;
                EXPECT_NEAR(p[3], c[3], tolerance) << name << x << y;
            }
        if (QString(name).endsWith(".tif")) {
            EXPECT_EQ(dib->biXPelsPerMeter, 2835);  // 72 dpi
        }
    }
}

TEST(ZuWicTest, CmykConvertedByDefault)
{
    for (const char* name : {"cmyk.tif", "cmyk.jpg"}) {
        ZuWIC wic;
        int error = 0;
        ZuDibPtr dib = wic.Load(Data(name), &error);
        ASSERT_TRUE(dib) << name << " " << error;
        EXPECT_FALSE(wic.GetLastImageCmyk());
        // Back near the source colours (the CMYK round trip loses a little).
        const uint8_t* p = PixelAt(dib.get(), 2, 1);
        EXPECT_NEAR(p[2], 180, 30) << name;
        EXPECT_NEAR(p[1], 130, 30) << name;
        EXPECT_NEAR(p[0], 64, 30) << name;
    }
}

// A CMYK TIFF whose strip lies past the end of the file: the pixels cannot
// be read, and the load says so instead of handing back a black picture.
TEST(ZuWicTest, UnreadableCmykIsAnError)
{
    QByteArray bytes = ReadAll(Data("cmyk.tif"));
    ASSERT_GE(bytes.size(), 40);
    const uint32_t ifd = qFromLittleEndian<uint32_t>(bytes.constData() + 4);
    const uint16_t count = qFromLittleEndian<uint16_t>(bytes.constData() + ifd);
    bool patched = false;
    for (int i = 0; i < count; ++i) {
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<uint16_t>(entry) == TIFFTAG_STRIPOFFSETS) {
            qToLittleEndian<uint32_t>(0x100000, entry + 8);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.tif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    for (bool convert : {true, false}) {
        ZuWIC wic;
        wic.SetConvertCmyk(convert);
        int error = 0;
        EXPECT_FALSE(wic.Load(path, &error)) << convert;
        EXPECT_LT(error, 0) << convert;
    }
}

TEST(ZuWicTest, LoadErrors)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
    junk.close();
    ASSERT_TRUE(QFile::copy(Data("rgb.jpg"), dir.filePath("photo.jpeg")));
    struct Case {
        QString path;
        int error;
    } cases[] = {
        {dir.filePath("photo.jpeg"), ZuWIC::kUnsupported},
        {dir.filePath("none.png"), ZuWIC::kStreamFailed},
        {dir.filePath("junk.png"), ZuWIC::kStreamRejected},
    };
    for (const Case& c : cases) {
        ZuWIC wic;
        int error = 0;
        EXPECT_FALSE(wic.Load(c.path, &error)) << c.path.toStdString();
        EXPECT_EQ(error, c.error) << c.path.toStdString();
    }
    ZuWIC wic;
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    int error = 0;
    EXPECT_FALSE(wic.Decode(&empty, ZuWicCodec::None, &error));
    EXPECT_EQ(error, ZuWIC::kNoCodec);
}

// pHYs of a PNG: pixels per metre on x, or -1.
int PngPixelsPerMetre(const QByteArray& png)
{
    const int at = png.indexOf("pHYs");
    return at < 0 ? -1 : int(qFromBigEndian<uint32_t>(png.constData() + at + 4));
}

TEST(ZuWicTest, SaveRoundTripsEveryWriter)
{
    QTemporaryDir dir;
    for (int bits : {24, 32}) {
        const ZuDibPtr src = Source(5, 3, bits);
        for (const char* ext : {".png", ".tif", ".gif", ".jpg", ".hdp"}) {
            const QString path = dir.filePath(QString("out%1%2").arg(bits).arg(ext));
            ZuWIC wic;
            int error = 0;
            ASSERT_TRUE(wic.Save(src.get(), path, 1.0, &error)) << ext << " " << error;
            ZuDibPtr back = wic.Load(path, &error);
            ASSERT_TRUE(back) << ext << " " << error;
            EXPECT_EQ(back->biWidth, 5);
            EXPECT_EQ(back->biHeight, 3);
            const bool keepsAlpha = bits == 32 && (QString(ext) == ".png" || QString(ext) == ".tif");
            EXPECT_EQ(back->biBitCount, keepsAlpha ? 32 : 24) << ext;
            // Exact but for JPEG (GIF's table of these 15 colours is exact,
            // HD Photo at quality 1 lossless), whose mean stays well below
            // that of swapped channels (about 80 here). Qt's TIFF reader hands
            // over premultiplied colours: up to 255 / alpha off.
            const bool exact = QString(ext) != ".jpg";
            const bool premultiplied = keepsAlpha && QString(ext) == ".tif";
            int sum = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int b = 0; b < (keepsAlpha ? 4 : 3); ++b) {
                        const int d = std::abs(PixelAt(back.get(), x, y)[b] - PixelAt(src.get(), x, y)[b]);
                        sum += d;
                        const int slack = premultiplied ? 255 / PixelAt(src.get(), x, y)[3] + 1 : 0;
                        if (exact) {
                            EXPECT_LE(d, slack)
                                << ext << " " << bits << " " << x << "," << y << " byte " << b;
                        }
                    }
            EXPECT_LT(sum / 45, 35) << ext;
        }
        EXPECT_EQ(PngPixelsPerMetre(ReadAll(dir.filePath(QString("out%1.png").arg(bits)))), 3780);
    }

    // The resolution as libtiff and giflib read the files.
    TIFF* t = TIFFOpen(dir.filePath("out24.tif").toLocal8Bit().constData(), "r");
    ASSERT_TRUE(t);
    float rx = 0;
    uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &rx));
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_NEAR(unit == RESUNIT_CENTIMETER ? rx * 2.54 : rx, 96.012, 0.02);
    TIFFClose(t);
    int gifError = 0;
    GifFileType* gif = DGifOpenFileName(dir.filePath("out32.gif").toLocal8Bit().constData(), &gifError);
    ASSERT_TRUE(gif);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 5);
    EXPECT_EQ(gif->ImageCount, 1);
    DGifCloseFile(gif, &gifError);
}

TEST(ZuWicTest, QualityIsClamped)
{
    const ZuDibPtr src = Source(64, 48, 24);
    QTemporaryDir dir;
    auto saved = [&](double q) {
        const QString path = dir.filePath(QString("q%1.jpg").arg(q));
        ZuWIC wic;
        EXPECT_TRUE(wic.Save(src.get(), path, q, nullptr));
        return ReadAll(path);
    };
    EXPECT_EQ(saved(1.7), saved(1.0));
    EXPECT_EQ(saved(-0.2), saved(0.0));
    EXPECT_GT(saved(1.0).size(), saved(0.0).size());
}

TEST(ZuWicTest, SaveErrors)
{
    QTemporaryDir dir;
    const ZuDibPtr good = Source(3, 2, 24);
    const ZuDibPtr indexed = ZuDib::Alloc(3, 2, 8, 256);
    ZuWIC wic;
    int error = 7;
    EXPECT_FALSE(wic.Save(good.get(), QString(), 1.0, &error));
    EXPECT_EQ(error, 7);  // untouched

    EXPECT_FALSE(wic.Save(good.get(), dir.filePath("x.ico"), 1.0, &error));
    EXPECT_EQ(error, ZuWIC::kCannotSave);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.ico")));

    EXPECT_FALSE(wic.Save(indexed.get(), dir.filePath("x.png"), 1.0, &error));
    EXPECT_EQ(error, ZuWIC::kUnsupported);
    EXPECT_FALSE(wic.Save(nullptr, dir.filePath("x.png"), 1.0, &error));
    EXPECT_EQ(error, ZuWIC::kUnsupported);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));

    EXPECT_FALSE(wic.Save(good.get(), dir.filePath("no/such/folder/x.png"), 1.0, &error));
    EXPECT_EQ(error, ZuWIC::kStreamFailed);

    // A failed save leaves the file that was there.
    const QString kept = dir.filePath("kept.png");
    ASSERT_TRUE(wic.Save(good.get(), kept, 1.0, &error));
    const QByteArray before = ReadAll(kept);
    EXPECT_FALSE(wic.Save(indexed.get(), kept, 1.0, &error));
    EXPECT_EQ(ReadAll(kept), before);
}

// Both writers replace a file through the one atomic save: a file call
// that fails at any step leaves the old file whole and no temporary behind.
TEST(ZuWicTest, AFailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const ZuDibPtr good = Source(3, 2, 24);
    const QByteArray old = "the old picture";
    const struct {
        const char* name;
        std::function<bool(const QString&)> save;
    } writers[] = {
        {"x.hdp", [&](const QString& path) { return ZuWIC::EncodeHdPhoto(good.get(), path, 0.9) == 1; }},
        {"x.png", [&](const QString& path) { return ZuWIC().Save(good.get(), path, 1.0, nullptr); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = WriteAs(dir, QString::fromLatin1(w.name), old);
        ASSERT_FALSE(path.isEmpty());
        const int failed = KivTesting::FailAtEveryStep(
            [&] { return w.save(path); },
            [&](int k, bool ok) {
                EXPECT_EQ(KivTesting::Temporaries(dir.path()), QStringList()) << k;
                if (!ok) {
                    EXPECT_EQ(ReadAll(path), old) << k;
                    return;
                }
                EXPECT_NE(ReadAll(path), old) << k;
                WriteAs(dir, QString::fromLatin1(w.name), old);
            });
        EXPECT_GE(failed, 4);  // create, write, sync, rename
    }
}

}  // namespace

namespace {

// jxrlib aborts the process on a descriptive entry of an unexpected type or
// an orientation out of range: such entries are passed over and the
// pixels still decode.
TEST(ZuWicTest, HdPhotoWithBadEntriesStillDecodes)
{
    QByteArray bytes = ReadAll(Data("photo.hdp"));
    const uint32_t ifd = qFromLittleEndian<uint32_t>(bytes.constData() + 4);
    const uint16_t count = qFromLittleEndian<uint16_t>(bytes.constData() + ifd);
    int patched = 0;
    for (int i = 0; i < count; ++i) {
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        const uint16_t tag = qFromLittleEndian<uint16_t>(entry);
        if (tag == 0xBC02) qToLittleEndian<uint32_t>(9, entry + 8), ++patched;   // orientation 9
        if (tag == 0xBC82) qToLittleEndian<uint16_t>(0x010E, entry), ++patched;  // a text tag holding a float
    }
    ASSERT_EQ(patched, 2);
    QTemporaryDir dir;
    const QString path = WriteAs(dir, QStringLiteral("bad.hdp"), bytes);
    ASSERT_FALSE(path.isEmpty());
    ZuWIC wic;
    int error = 0;
    ZuDibPtr dib = wic.Load(path, &error);
    ASSERT_TRUE(dib) << error;
    EXPECT_EQ(PixelAt(dib.get(), 2, 1)[2], 180);
}

// jxrlib crashes (in DecodeSignificantRun) on this one damaged byte of the
// photo's bit stream. The decoder's process ends, this one goes on, and the
// file is reported as one whose pixels could not be copied.
TEST(ZuWicTest, HdPhotoThatCrashesTheDecoderIsAnError)
{
    QByteArray bytes = ReadAll(Data("photo.hdp"));
    ASSERT_EQ(uint8_t(bytes[392]), 0x18);
    bytes[392] = 0;
    QTemporaryDir dir;
    const QString path = WriteAs(dir, QStringLiteral("damaged.hdp"), bytes);
    ASSERT_FALSE(path.isEmpty());
    ZuWIC wic;
    int error = 0;
    EXPECT_FALSE(wic.Load(path, &error));
    EXPECT_EQ(error, ZuWIC::kCopyFailed);
    EXPECT_FALSE(ZuWIC::DecodeHdPhoto(path));

    // Without its decoder program no HD Photo decodes, and nothing else
    // goes wrong.
    qputenv("KIV_HDP_DECODER", QFile::encodeName(dir.filePath("no-such-decoder")));
    error = 0;
    EXPECT_FALSE(wic.Load(Data("photo.hdp"), &error));
    qunsetenv("KIV_HDP_DECODER");
    EXPECT_EQ(error, ZuWIC::kNoCodec);
    EXPECT_TRUE(wic.Load(Data("photo.hdp"), &error));
}

// The photo's stream under a header that claims 18762 x 48130 pixels
// (2.7 GB, within the engine's limit): neither process sets that memory
// aside before jxrlib has decoded anything.
TEST(ZuWicTest, HdPhotoClaimingAHugePictureTakesNoMemory)
{
    QByteArray bytes = ReadAll(Data("photo.hdp"));
    ASSERT_EQ(bytes.mid(0x92, 4), QByteArray::fromHex("00020001"));  // width - 1, height - 1
    bytes.replace(0x92, 4, QByteArray::fromHex("4949bc01"));
    QTemporaryDir dir;
    const QString path = WriteAs(dir, QStringLiteral("huge.hdp"), bytes);
    ASSERT_FALSE(path.isEmpty());
    ZuWIC wic;
    int error = 0;
    EXPECT_FALSE(wic.Load(path, &error));
    // 903 megapixels: past the decode budget, refused once its size is known.
    EXPECT_EQ(error, ZuWIC::kNoMemory);
    rusage children;
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 1 << 20);  // kilobytes: under 1 GB
}

}  // namespace
