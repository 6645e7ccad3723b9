/*
 * Recognises, reads and writes TIFF pictures through libtiff, with QImage as the form in memory.
 * Reading checks the claimed size, decodes to RGBA in the image's own buffer, converts the pixels
 * in place and derives a GDI+ pixel format from the file's tags. Writing goes row by row into an
 * LZW-compressed RGB or RGBA file with 8 bits per sample. Both directions close the file through
 * the same smart pointer, on failure as well.
 */
#include "platform/gfx/tiff_codec.h"

#include <memory>
#include <vector>

#include <QtCore/QFile>
#include <tiffio.h>

#include "platform/gfx/decode_budget.h"
#include "platform/gfx/smooth_graphics.h"
#include "platform/gfx/tiff_file.h"

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const
    {
        if (t) TIFFClose(t);
    }
};

// libtiff prints warnings about unknown tags; the caller only needs the result.
void Quiet(const char*, const char*, va_list) {}

}  // namespace

bool LooksLikeTiff(const QByteArray& head)
{
    // The explicit length keeps the null byte in each signature; without it the second would
    // shrink to "MM". Fewer than four bytes of input never match.
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

bool ReadTiffImage(const QString& path, QImage& out, int& pixelFormat)
{
    using namespace Gdiplus;
    TIFFSetWarningHandler(Quiet);
    TIFFSetErrorHandler(Quiet);
    // A damaged file can make libtiff ask for gigabytes for one strip or
    // tile buffer: any single allocation is held to the limit of the TIFF
    // files' own reader.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(TiffFile::kMaxSingleAlloc));
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpenExt(QFile::encodeName(path).constData(), "r", options));
    TIFFOpenOptionsFree(options);
    if (!tif) return false;
    uint32_t w = 0, h = 0;
    // These values stand where a tag is absent and libtiff has no default to give. A missing width
    // or length stays 0 and is refused below.
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // A header may claim any size: the picture must fit the decode budget
    // before anything is allocated.
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || !DecodeBudget::Fits(w, h)) return false;
    QImage img(int(w), int(h), QImage::Format_ARGB32);
    // The loop below walks the picture as one array of w * h pixels, so rows must have no padding
    // between them.
    if (img.isNull() || img.bytesPerLine() != qsizetype(w) * 4) return false;
    // Decoded straight into the picture's rows (one copy of the pixels only).
    auto* raster = reinterpret_cast<uint32_t*>(img.bits());
    if (!ReadTiffRgbaTopDown(tif.get(), w, h, raster)) return false;
    // libtiff packs red in the lowest byte, QRgb in the third, so opaque pixels need the
    // conversion too. Half-transparent red arrives as 0x80000080 and becomes 0x80FF0000.
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const uint32_t p = raster[i];
        // The RGBA reader hands out associated (premultiplied) alpha.
        raster[i] =
            qUnpremultiply(qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p))));
    }
    // Describes the file's samples, not the result, which is ARGB32 in each case. Palette files
    // come first because they too have one sample per pixel: 4 bits give 4bppIndexed with a
    // palette, but 8bppIndexed as plain grey.
    if (photometric == PHOTOMETRIC_PALETTE)
        pixelFormat = bps == 1   ? PixelFormat1bppIndexed
                      : bps <= 4 ? PixelFormat4bppIndexed
                                 : PixelFormat8bppIndexed;
    else if (spp == 1)
        pixelFormat = bps == 1    ? PixelFormat1bppIndexed
                      : bps == 16 ? PixelFormat16bppGrayScale
                                  : PixelFormat8bppIndexed;
    else if (spp >= 4)
        pixelFormat = bps == 16 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
    else
        pixelFormat = bps == 16 ? PixelFormat48bppRGB : PixelFormat24bppRGB;
    // The image is handed over only here, so a failed read leaves the caller's picture as it was.
    out = img;
    return true;
}

bool WriteTiffImage(const QString& path, const QImage& image, bool alpha)
{
    if (image.isNull()) return false;
    TIFFSetWarningHandler(Quiet);
    TIFFSetErrorHandler(Quiet);
    // ARGB32 holds colours not multiplied by alpha, which is what the unassociated-alpha tag below
    // declares, and lets each row be read as QRgb.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tif) return false;
    const uint16_t spp = alpha ? 4 : 3;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    // The default strip size is worked out from the row size, so width, depth and samples per
    // pixel must be set before this.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
    std::vector<uint8_t> row(size_t(img.width()) * spp);
    for (int y = 0; y < img.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            uint8_t* d = row.data() + size_t(x) * spp;
            d[0] = uint8_t(qRed(s[x]));
            d[1] = uint8_t(qGreen(s[x]));
            d[2] = uint8_t(qBlue(s[x]));
            // Without alpha the value is dropped, not blended: half-transparent red is written as
            // full red.
            if (alpha) d[3] = uint8_t(qAlpha(s[x]));
        }
        if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(y), 0) < 0) return false;
    }
    return true;
}
