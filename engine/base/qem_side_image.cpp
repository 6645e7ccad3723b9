/*
 * Converts picture files to and from packed DIBs: a 40-byte header, a colour table or masks, then
 * the rows. The path's extension picks the route: TIFF names go through libtiff, and other names
 * are read by Qt and written as PNG. A TIFF is first tried as a bilevel image, which keeps its
 * 1-bit form and two colours, and otherwise decoded as RGBA. Saving first validates the DIB with
 * ViewDib, whose view the TIFF writers rely on. Failures come back as an empty array or 0, and
 * callers reach the codec through one replaceable process-wide pointer.
 */
#include "engine/base/qem_side_image.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "engine/base/qem_bytes.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_native_path.h"
#include "util/gfx/zu_dib.h"

using namespace QemBytes;

namespace {

constexpr int kMaxSide = 32768;  // pattern and picture side files stay far below

// Points into the byte array given to ViewDib and owns nothing, so it is valid only while that
// array lives unchanged.
struct DibView {
    int width = 0;
    int height = 0;  // rows, positive
    bool bottomUp = true;
    int bitCount = 0;
    const uint8_t* table = nullptr;
    int colours = 0;
    const uint8_t* bits = nullptr;
    qsizetype stride = 0;
};

// Fills the view before the final size check, so its contents count only when the result is true.
bool ViewDib(const QByteArray& dib, DibView* v)
{
    if (dib.size() < 40) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(dib.constData());
    if (GetU32(p) != 40) return false;
    const int32_t w = GetI32(p + 4);
    const int32_t h = GetI32(p + 8);
    const int bits = GetU16(p + 14);
    const uint32_t compression = GetU32(p + 16);
    const uint32_t used = GetU32(p + 32);
    // Negative heights mean top-down rows. The lower bound also keeps out INT32_MIN, which could
    // not be negated below.
    if (w <= 0 || h == 0 || w > kMaxSide || h > kMaxSide || h < -kMaxSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    int colours = 0;
    // A used count of 0 means a full table, 256 entries at 8 bits. Larger counts are capped: 1000
    // at 8 bits becomes 256.
    if (bits <= 8) colours = used ? static_cast<int>(std::min<uint32_t>(used, 1u << bits)) : (1 << bits);
    qsizetype tableBytes = qsizetype{colours} * 4;
    // Compression 3 is bit fields: three 4-byte colour masks stand where the table would be.
    if (compression == 3 && (bits == 16 || bits == 32))
        tableBytes = 12;
    else if (compression != 0)
        return false;
    v->width = w;
    v->height = h < 0 ? -h : h;
    v->bottomUp = h > 0;
    v->bitCount = bits;
    v->table = p + 40;
    v->colours = colours;
    v->stride = DibStride(w, bits);
    v->bits = p + 40 + tableBytes;
    // The table and all rows must lie inside the array. A 33 x 2 image at 1 bit has a stride of 8
    // and two colours, so it needs 40 + 8 + 16 = 64 bytes.
    return 40 + tableBytes + v->stride * v->height <= dib.size();
}

const uint8_t* Row(const DibView& v, int y)
{
    // y counts from the top of the picture; in a bottom-up DIB of 10 rows, y = 0 is stored row 9.
    return v.bits + v.stride * (v.bottomUp ? v.height - 1 - y : y);
}

// libtiff's handlers print to stderr; the reader reports failure by its result.
void QuietHandler(const char*, const char*, va_list) {}

// Closes the file on every way out, including the early returns after a failed scanline.
struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle()
    {
        if (tif) TIFFClose(tif);
    }
};

// libtiff keeps these handlers per process, so other plain libtiff users in the program are
// silenced too.
void SilenceTiff()
{
    TIFFSetErrorHandler(QuietHandler);
    TIFFSetWarningHandler(QuietHandler);
}

bool IsBlack(const uint8_t* q) { return q[0] == 0 && q[1] == 0 && q[2] == 0; }
bool IsWhite(const uint8_t* q) { return q[0] == 255 && q[1] == 255 && q[2] == 255; }

// Writes the pixel bits unchanged and lets the photometric tag or colour map carry the two
// colours. The view must be 1-bit.
int SaveTiff1(const DibView& v, const QByteArray& native, int compress)
{
    SilenceTiff();
    TiffHandle h;
    h.tif = TIFFOpen(native.constData(), "w");
    if (!h.tif) return 0;
    TIFF* t = h.tif;
    const uint8_t* c0 = v.table;
    // With a table of one entry, the bytes after it are already pixels, so both indices share that
    // colour.
    const uint8_t* c1 = v.colours > 1 ? v.table + 4 : v.table;
    uint16_t photometric = PHOTOMETRIC_PALETTE;
    // Only pure black and pure white pairs can do without a colour map; any other pair is stored
    // as a palette.
    if (IsBlack(c0) && IsWhite(c1))
        photometric = PHOTOMETRIC_MINISBLACK;
    else if (IsWhite(c0) && IsBlack(c1))
        photometric = PHOTOMETRIC_MINISWHITE;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(v.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(v.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    // Only 4 selects Group 4; every other value gives LZW.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compress == 4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(v.height));
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t r[2], g[2], b[2];
        for (int i = 0; i < 2; ++i) {
            const uint8_t* q = i == 0 ? c0 : c1;
            // Multiplying by 257 spreads 8 bits over the 16-bit map range, 255 becoming 65535. DIB
            // entries start with blue.
            b[i] = static_cast<uint16_t>(q[0] * 257);
            g[i] = static_cast<uint16_t>(q[1] * 257);
            r[i] = static_cast<uint16_t>(q[2] * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
    }
    // TIFF rows are padded to whole bytes and DIB rows to four: 33 pixels take 5 bytes here, not
    // 8.
    const qsizetype rowBytes = (v.width + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < v.height; ++y) {
        // libtiff takes a writable buffer, so it gets a copy of the row and the caller's DIB stays
        // untouched.
        std::memcpy(row.data(), Row(v, y), static_cast<size_t>(rowBytes));
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) return 0;
    }
    return TIFFWriteDirectory(t) ? 1 : 0;
}

int SaveTiffColour(const QImage& image, const QByteArray& native)
{
    SilenceTiff();
    // This format lies in memory as red, green, blue, alpha on any byte order, matching the four
    // samples declared below, so rows can be written as they are.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TiffHandle h;
    h.tif = TIFFOpen(native.constData(), "w");
    if (!h.tif) return 0;
    TIFF* t = h.tif;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rgba.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rgba.height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    // The colours are not multiplied by alpha, and the tag has to say so or readers would blend
    // them wrongly.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) {
        if (TIFFWriteScanline(t, const_cast<uchar*>(rgba.constScanLine(y)), static_cast<uint32_t>(y), 0) < 0)
            return 0;
    }
    return TIFFWriteDirectory(t) ? 1 : 0;
}

// Takes colours as red, green, blue and returns a bottom-up DIB with all pixels at index 0. Pixel
// rows start at byte 48.
QByteArray Make1BitDib(int width, int height, const uint8_t colour0[3], const uint8_t colour1[3])
{
    const qsizetype stride = DibStride(width, 1);
    QByteArray dib(40 + 8 + stride * height, '\0');
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    PutU32(p, 40);
    PutI32(p + 4, width);
    PutI32(p + 8, height);
    PutU16(p + 12, 1);
    PutU16(p + 14, 1);
    PutU32(p + 20, static_cast<uint32_t>(stride * height));
    PutU32(p + 32, 2);
    PutU32(p + 36, 2);
    for (int i = 0; i < 3; ++i) {
        p[40 + 2 - i] = colour0[i];  // table entries are blue, green, red
        p[44 + 2 - i] = colour1[i];
    }
    return dib;
}

// A bilevel TIFF as a 1-bit DIB with its two colours; empty when the file is
// not one (the caller then reads it as a colour image).
QByteArray LoadTiff1(TIFF* t)
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // libtiff has no default for this tag; without it the file is left to the colour path.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return {};
    if (bps != 1 || spp != 1 || w > kMaxSide || h > kMaxSide || !DecodeBudget::Fits(w, h)) return {};
    uint8_t c0[3] = {0, 0, 0}, c1[3] = {255, 255, 255};
    // Index 0 is white here. Swapping the table colours is enough, so the bits are copied as read.
    if (photometric == PHOTOMETRIC_MINISWHITE) {
        std::swap(c0, c1);
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return {};
        uint8_t* c[2] = {c0, c1};
        for (int i = 0; i < 2; ++i) {
            // The high byte undoes the multiplication by 257 in SaveTiff1: 128 is stored as 0x8080
            // and comes back as 0x80.
            c[i][0] = static_cast<uint8_t>(r[i] >> 8);
            c[i][1] = static_cast<uint8_t>(g[i] >> 8);
            c[i][2] = static_cast<uint8_t>(b[i] >> 8);
        }
    } else if (photometric != PHOTOMETRIC_MINISBLACK) {
        return {};
    }
    QByteArray dib = Make1BitDib(static_cast<int>(w), static_cast<int>(h), c0, c1);
    const qsizetype stride = DibStride(static_cast<int>(w), 1);
    const tmsize_t scan = TIFFScanlineSize(t);
    // The row buffer and the copy below hold one DIB stride, so a longer scanline must not be
    // read.
    if (scan <= 0 || scan > stride) return {};
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    auto* bits = reinterpret_cast<uint8_t*>(dib.data()) + 48;
    const DecodeBudget::Clock clock;
    for (uint32_t y = 0; y < h; ++y) {
        // The clock covers the whole loop, so a file that decodes slowly is given up between rows.
        if (clock.Expired() || TIFFReadScanline(t, row.data(), y, 0) < 0) return {};
        // TIFF rows arrive top first and the DIB is bottom-up: with 10 rows, row 0 goes to stored
        // row 9. Padding bytes stay zero.
        std::memcpy(bits + stride * (h - 1 - y), row.data(), static_cast<size_t>(scan));
    }
    return dib;
}

QByteArray LoadTiff(const QByteArray& native)
{
    SilenceTiff();
    TiffHandle h;
    h.tif = TIFFOpen(native.constData(), "r");
    if (!h.tif) return {};
    QByteArray dib = LoadTiff1(h.tif);
    // An empty result, whether the file is not bilevel or its decoding failed, leads on to the
    // RGBA path.
    if (!dib.isEmpty()) return dib;
    uint32_t w = 0, ht = 0;
    TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht);
    // The limits are applied again because LoadTiff1 may have returned before or because of them,
    // and the raster takes 4 bytes per pixel.
    if (w > kMaxSide || ht > kMaxSide || !DecodeBudget::Fits(w, ht)) return {};
    std::vector<uint32_t> raster(size_t{w} * ht);
    if (!ReadTiffRgbaTopDown(h.tif, w, ht, raster.data())) return {};
    QImage image(static_cast<int>(w), static_cast<int>(ht), QImage::Format_ARGB32);
    bool alpha = false;
    for (uint32_t y = 0; y < ht; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = raster[size_t{y} * w + x];
            out[x] = qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
            // One pixel that is not fully opaque makes the whole result 32-bit; otherwise alpha is
            // dropped and 24 bits are used.
            alpha |= TIFFGetA(p) != 255;
        }
    }
    return ImageToPackedDib(image, alpha ? 32 : 24);
}

// Goes by the name alone; the file's content is not looked at.
bool IsTiffName(const QString& path)
{
    return path.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
}

// Holds no state of its own, so the single instance below can serve all callers.
class BuiltInCodec : public QemSideImageCodec {
public:
    QByteArray Load(const QString& path) override
    {
        const QByteArray native = ZuNativeName(path);
        if (native.isEmpty()) return {};
        if (IsTiffName(path)) return LoadTiff(native);
        QImageReader reader(QFile::decodeName(native));
        reader.setAllocationLimit(256);  // MB; side files are small
        const QSize size = reader.size();
        // Refuses an oversized picture before its pixels are decoded. Formats that can't tell
        // their size in advance pass here and meet the allocation limit and the side check after
        // reading.
        if (size.isValid() && !DecodeBudget::Fits(size.width(), size.height())) return {};
        QImage image = reader.read();
        if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide) return {};
        return ImageToPackedDib(image, image.hasAlphaChannel() ? 32 : 24);
    }

    int Save(const QByteArray& dib, const QString& path, int tiffCompress) override
    {
        DibView v;
        const QByteArray native = ZuNativeName(path);
        // The DIB must pass ViewDib before any output file is opened, so a malformed one does not
        // truncate an existing file.
        if (native.isEmpty() || !ViewDib(dib, &v)) return 0;
        if (IsTiffName(path)) {
            if (v.bitCount == 1) return SaveTiff1(v, native, tiffCompress);
            if (tiffCompress == 4) return 0;  // Group 4 carries one bit per pixel only
            // Alpha is taken from 32-bit DIBs only.
            const QImage image = PackedDibToImage(dib.constData(), dib.size(), v.bitCount == 32);
            return image.isNull() ? 0 : SaveTiffColour(image, native);
        }
        // Opaque pictures stay without an alpha channel, so they read back
        // at 24 bits.
        const QImage image =
            PackedDibToImage(dib.constData(), dib.size(), false).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return 0;
        // The explicit format overrides the extension: a path ending in .bmp still receives PNG
        // data.
        QImageWriter writer(QFile::decodeName(native), "png");
        return writer.write(image) ? 1 : 0;
    }
};

BuiltInCodec g_builtIn;
// Not owned. Null selects the built-in codec.
QemSideImageCodec* g_codec = nullptr;

}  // namespace

QemSideImageCodec* QemGetSideImageCodec() { return g_codec ? g_codec : &g_builtIn; }
// The codec must outlive its use here; passing null restores the built-in one.
void QemSetSideImageCodec(QemSideImageCodec* codec) { g_codec = codec; }

// Gives the size the header implies, which may be less than the array when bytes trail the image,
// and 0 when the array is too short for it.
qsizetype QemDibTotalSize(const QByteArray& dib)
{
    if (dib.size() < static_cast<qsizetype>(sizeof(BITMAPINFOHEADER))) return 0;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.constData(), sizeof(header));
    const int64_t total = ZuDib::TotalBytes(&header);
    // Compared as 64-bit values first, so the narrowing cast only sees totals that fit the array.
    return total > 0 && total <= dib.size() ? static_cast<qsizetype>(total) : 0;
}
