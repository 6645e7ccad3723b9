// The decode budget on every decoder of raster files: a picture that claims
// more pixels than the budget is refused before decoding, and a decode that
// runs past the time budget stops with the decoder's own error.

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <random>

#include <sys/resource.h>

#include <jpeglib.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/qem_image_file.h"
#include "engine/raster/qem_wtiff.h"
#include "engine/raster/zu_wic.h"
#include "platform/gfx/decode_budget.h"
#include "util/core/zu_file_base.h"

namespace {

// A 24-bit picture of noise (so that no coder shrinks it much).
ZuDibPtr Noise(int w, int h)
{
    ZuDibPtr dib = ZuDib::Alloc(w, h, 24, 0);
    std::mt19937 random(7);
    auto* bits = reinterpret_cast<uint8_t*>(dib.get() + 1);
    for (uint32_t i = 0; i < dib->biSizeImage; ++i) bits[i] = uint8_t(random());
    return dib;
}

// An 8-bit grey copy, for the coders of indexed pictures.
ZuDibPtr Grey(const BITMAPINFOHEADER* dib)
{
    const int w = dib->biWidth, h = dib->biHeight;
    ZuDibPtr out = ZuDib::Alloc(w, h, 8, 256);
    RGBQUAD* table = ZuDib::Colors(out.get());
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    const auto* src = reinterpret_cast<const uint8_t*>(dib + 1);
    auto* dst = reinterpret_cast<uint8_t*>(table + 256);
    const int s24 = (w * 3 + 3) & ~3, s8 = (w + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dst[y * s8 + x] = src[y * s24 + 3 * x + 1];
    return out;
}

QByteArray BmpFile(const BITMAPINFOHEADER* dib)
{
    const qsizetype body = 40 + qsizetype(dib->biSizeImage);
    QByteArray out(14, '\0');
    out[0] = 'B', out[1] = 'M';
    const uint32_t size = uint32_t(14 + body), offset = 54;
    std::memcpy(out.data() + 2, &size, 4);
    std::memcpy(out.data() + 10, &offset, 4);
    out.append(reinterpret_cast<const char*>(dib), body);
    return out;
}

QByteArray Saved(const BITMAPINFOHEADER* dib, const QString& path)
{
    ZuWIC wic;
    if (!wic.Save(dib, path, 0.9)) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const uint8_t* Data(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

// The picture of every raster decoder, written once; each decoder says
// whether it decoded its file.
struct Decoder {
    const char* name;
    std::function<bool()> decodes;
};

std::vector<Decoder> Decoders(const QTemporaryDir& dir, const BITMAPINFOHEADER* dib)
{
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    auto file = [&](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name;
        return bytes;
    };
    QByteArray jpeg, png, gif, pcx, tga;
    EXPECT_EQ(ImageKit::EncodeJpeg(dib, 90, 0, jpeg), 0);
    EXPECT_EQ(ImageKit::EncodePng(dib, 0, png), 0);
    const ZuDibPtr grey = Grey(dib);
    EXPECT_EQ(ImageKit::EncodeGif(grey.get(), -1, gif), 0);
    EXPECT_EQ(ImageKit::EncodePcx(dib, 96, pcx), 0);
    EXPECT_EQ(ImageKit::EncodeTga(dib, tga), 0);
    file("p.jpg", jpeg), file("p.png", png), file("p.gif", gif);
    const QByteArray bmp = file("p.bmp", BmpFile(dib));
    EXPECT_FALSE(Saved(dib, path("p.tif")).isEmpty());
    EXPECT_FALSE(Saved(dib, path("p.hdp")).isEmpty());
    auto wic = [path](const char* name, bool convert) {
        return [=] {
            ZuWIC w;
            w.SetConvertCmyk(convert);
            int error = 0;
            return w.Load(path(name), &error) != nullptr;
        };
    };
    return {
        {"kit JPEG",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodeJpeg(Data(jpeg), size_t(jpeg.size()), d) == 0;
         }},
        {"kit PNG",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodePng(Data(png), size_t(png.size()), d) == 0;
         }},
        {"kit PNG with extras",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodePngEx(Data(png), size_t(png.size()), d, nullptr) == 0;
         }},
        {"kit GIF",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodeGif(Data(gif), size_t(gif.size()), d, nullptr) == 0;
         }},
        {"kit PCX",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodePcx(Data(pcx), size_t(pcx.size()), d, nullptr) == 0;
         }},
        {"kit TGA",
         [=] {
             ZuDibPtr d;
             return ImageKit::DecodeTga(Data(tga), size_t(tga.size()), d) == 0;
         }},
        {"BMP",
         [=] {
             CMemFile f;
             f.Write(bmp.constData(), unsigned(bmp.size()));
             f.Seek(0, CFile::begin);
             int code = 0;
             return ReadBmpFile(&f, &code, nullptr) != nullptr;
         }},
        {"codec JPEG", wic("p.jpg", true)},
        {"codec JPEG, CMYK kept", wic("p.jpg", false)},
        {"codec PNG", wic("p.png", true)},
        {"codec GIF", wic("p.gif", true)},
        {"codec TIFF", wic("p.tif", true)},
        {"codec TIFF, CMYK kept", wic("p.tif", false)},
        {"codec HD Photo", wic("p.hdp", true)},
        {"fallback reader, JPEG", [=] { return ZuWIC::Decode(path("p.jpg")) != nullptr; }},
        {"fallback reader, PNG", [=] { return ZuWIC::Decode(path("p.png")) != nullptr; }},
        {"TIFF reader",
         [=] {
             QemImage image;
             return QemWTiff::LoadImage(path("p.tif"), &image, nullptr, 1, nullptr) && image.GetDib();
         }},
    };
}

}  // namespace

TEST(DecodeBudget, PicturesPastThePixelBudgetAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ZuDibPtr dib = Noise(64, 48);  // 3072 pixels
    for (const Decoder& d : Decoders(dir, dib.get())) {
        {
            DecodeBudget::Scoped fits({3072, 60000});
            EXPECT_TRUE(d.decodes()) << d.name << ": a picture inside the budget";
        }
        DecodeBudget::Scoped past({3071, 60000});
        EXPECT_FALSE(d.decodes()) << d.name << ": a picture one pixel past the budget";
    }
}

TEST(DecodeBudget, DecodesPastTheTimeBudgetStop)
{
    // Large enough that no decoder gives all its rows within a millisecond.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ZuDibPtr dib = Noise(1500, 1200);
    const char* const untimed[] = {"kit PNG",
                                   "kit PCX",
                                   "kit TGA",
                                   "BMP",
                                   "codec PNG",
                                   "codec GIF",
                                   "codec TIFF",
                                   "codec TIFF, CMYK kept",
                                   "fallback reader, PNG"};
    for (const Decoder& d : Decoders(dir, dib.get())) {
        // Qt's readers (PNG, GIF, TIFF) and libpng's simplified one have no
        // hook between rows: their time follows the pixels, which the pixel
        // budget bounds; PCX, TGA and BMP take no more time than their bytes.
        if (std::find_if(std::begin(untimed), std::end(untimed),
                         [&](const char* n) { return std::strcmp(n, d.name) == 0; }) != std::end(untimed))
            continue;
        DecodeBudget::Scoped quick({int64_t{1} << 30, 1});
        EXPECT_FALSE(d.decodes()) << d.name;
    }
}

namespace {

struct JpegOut {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// A CMYK JPEG of 8 x 8 pixels (Adobe's inverted inks) whose frame header
// then claims width x height: a few hundred bytes that make libjpeg fill a
// picture of that size with what it has.
QByteArray CmykClaiming(int width, int height, bool progressive)
{
    JpegOut s;
    s.info.err = jpeg_std_error(&s.err);
    jpeg_create_compress(&s.info);
    jpeg_mem_dest(&s.info, &s.buffer, &s.size);
    s.info.image_width = 8;
    s.info.image_height = 8;
    s.info.input_components = 4;
    s.info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, 50, TRUE);
    s.info.optimize_coding = TRUE;  // Huffman tables of the few codes used
    if (progressive) jpeg_simple_progression(&s.info);
    jpeg_start_compress(&s.info, TRUE);
    uint8_t row[32];
    for (int i = 0; i < 32; ++i) row[i] = uint8_t(i * 8);
    while (s.info.next_scanline < 8) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&s.info, &r, 1);
    }
    jpeg_finish_compress(&s.info);
    jpeg_destroy_compress(&s.info);
    QByteArray out(reinterpret_cast<const char*>(s.buffer), qsizetype(s.size));
    std::free(s.buffer);
    const qsizetype sof = out.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
    if (sof < 0) return {};
    out[sof + 5] = char(height >> 8), out[sof + 6] = char(height);
    out[sof + 7] = char(width >> 8), out[sof + 8] = char(width);
    return out;
}

}  // namespace

// A CMYK JPEG of a few hundred bytes that claims 64 megapixels kept libjpeg
// busy for seconds (for a minute and more in a sanitizer build) filling the
// picture with the little it held; the codec wrapper's fallback decoded it a
// second time. Within the pixel budget, the time budget stops it.
TEST(DecodeBudget, ASmallCmykJpegClaimingAHugePictureStopsAtTheTimeBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool progressive : {false, true}) {
        const QByteArray jpeg = CmykClaiming(8000, 8000, progressive);
        ASSERT_FALSE(jpeg.isEmpty());
        ASSERT_LT(jpeg.size(), 1024) << "the fixture is a small file";
        const QString path = dir.filePath(QStringLiteral("claims.jpg"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(jpeg) == jpeg.size());
        f.close();
        const char* mode = progressive ? "progressive" : "baseline";

        DecodeBudget::Scoped limits({int64_t{1} << 30, 50});
        ZuDibPtr dib;
        EXPECT_EQ(ImageKit::DecodeJpeg(Data(jpeg), size_t(jpeg.size()), dib), ImageKit::kBadData) << mode;
        for (bool convert : {true, false}) {
            ZuWIC wic;
            wic.SetConvertCmyk(convert);
            int error = 0;
            EXPECT_EQ(wic.Load(path, &error), nullptr) << mode;
            EXPECT_EQ(error, ZuWIC::kCopyFailed) << mode << (convert ? ", converted" : ", CMYK kept");
        }
        EXPECT_EQ(ZuWIC::Decode(path), nullptr) << mode;
        QemImage image;
        int code = 0;
        EXPECT_EQ(image.LoadFile(path, &code, 0, nullptr), 0) << mode;
    }
}

// A PNG of a few hundred bytes whose text chunk claims a gigabyte: libpng
// set aside (and cleared) that gigabyte before finding the file too short,
// seconds of work for nothing. Such a file is refused before libpng sees it.
TEST(DecodeBudget, PngChunksPastTheFileAreRefusedBeforeDecoding)
{
    QByteArray png;
    ASSERT_EQ(ImageKit::EncodePng(Noise(6, 4).get(), 0, png), 0);
    const qsizetype end = png.indexOf("IEND") - 4;
    ASSERT_GT(end, 8);
    QByteArray claims = png.left(end);
    claims.append(QByteArray::fromHex("40000025"));  // 1 GB of
    claims.append("tEXtdate:create");
    EXPECT_TRUE(DecodeBudget::PngChunksFit(Data(png), size_t(png.size())));
    EXPECT_FALSE(DecodeBudget::PngChunksFit(Data(claims), size_t(claims.size())));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("claims.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(claims) == claims.size());
    f.close();
    rusage before{}, after{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    ZuDibPtr dib;
    EXPECT_NE(ImageKit::DecodePng(Data(claims), size_t(claims.size()), dib), 0);
    EXPECT_NE(ImageKit::DecodePngEx(Data(claims), size_t(claims.size()), dib, nullptr), 0);
    ZuWIC wic;
    int error = 0;
    EXPECT_EQ(wic.Load(path, &error), nullptr);
    EXPECT_EQ(ZuWIC::Decode(path), nullptr);
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 << 10) << "kilobytes: a gigabyte was set aside";
}
