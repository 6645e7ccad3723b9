/*
 * Reads and writes picture files as packed DIBs, choosing the codec by extension, by signature or
 * by the caller's word. Decoding ends in one of four readers: HD Photo, libjpeg, libtiff for CMYK
 * that is to stay CMYK, and Qt for the rest. Most of them build their result with NewBlock, which
 * enforces the size limits and leaves spare rows that FlipRows uses. DIB rows run bottom-up while
 * the codecs run top-down, so each path has to turn the rows exactly once. Saving encodes into
 * memory first and then replaces the file through SaveWhole.
 */
#include "engine/raster/zu_wic.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "engine/raster/image_kit.h"
#include "engine/raster/jpeg_budget.h"
#include "engine/raster/qem_image.h"
#include "platform/core/safe_save.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/dib_image.h"
#include "platform/gfx/hd_photo_codec.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"

namespace {

// Gives the path in the form that QFile opens. Callers test for an empty result before or while
// opening the file.
QString Native(const QString& path) { return QFile::decodeName(ZuNativeName(path)); }

// The bytes as the file's whole new content through the one atomic save: a
// failed write leaves the old file whole. The image save's own temporary
// (held by it) is written as it is. 0, or kStreamFailed when the file
// cannot be made, kNoSize when writing it failed.
int SaveWhole(const QString& native, const QByteArray& bytes)
{
    if (native.isEmpty()) return ZuWIC::kStreamFailed;
    if (FileSystem::SafeSave::IsHeld(native)) {
        QFile file(native);
        if (!file.open(QIODevice::WriteOnly)) return ZuWIC::kStreamFailed;
        return file.write(bytes) == bytes.size() && file.flush() ? 0 : ZuWIC::kNoSize;
    }
    FileSystem::SafeSave save;
    if (!save.Begin(native)) return ZuWIC::kStreamFailed;
    // Commit runs only when the write succeeded, so a short write can't replace the old file.
    return save.Write(bytes) && save.Commit() ? 0 : ZuWIC::kNoSize;
}

// Copies the bytes, because a ZuDibPtr owns its block while a QByteArray keeps its own memory.
// Empty input and a failed allocation both give null.
ZuDibPtr FromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return nullptr;
    auto* block = static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(bytes.size())));
    if (!block) return nullptr;
    std::memcpy(block, bytes.constData(), static_cast<size_t>(bytes.size()));
    return ZuDibPtr(block);
}

}  // namespace

// Goes by the content and not by the extension: JPEG by its first three bytes, PNG by its
// eight-byte signature, and Qt's own detection for the rest. Each failure gives null with no
// reason.
ZuDibPtr ZuWIC::Decode(const QString& path, int* cmyk)
{
    if (cmyk) *cmyk = 0;
    const QString native = Native(path);
    if (native.isEmpty()) return nullptr;
    {
        // JPEG by its own reader, under the time budget too.
        QFile file(native);
        // peek leaves the read position at the start, so the JPEG reader still gets the whole
        // stream.
        if (file.open(QIODevice::ReadOnly) && file.peek(3) == QByteArray("\xFF\xD8\xFF", 3)) {
            ZuWIC wic;
            return wic.Decode(&file, ZuWicCodec::Jpeg);
        }
        if (file.isOpen() && file.peek(8) == QByteArray("\x89PNG\r\n\x1A\n", 8)) {
            // The bytes are read only for the chunk check; Qt's reader below opens the file again
            // by its path.
            const QByteArray bytes = file.readAll();
            if (!DecodeBudget::PngChunksFit(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            size_t(bytes.size())))
                return nullptr;
        }
    }
    QImageReader reader(native);
    const QSize size = reader.size();
    // Checked from the header before read() allocates any pixels. The factor 4 counts the widest
    // result, 32 bits a pixel.
    if (size.isValid() && (size.width() > QemImage::kMaxSide || size.height() > QemImage::kMaxSide ||
                           int64_t(size.width()) * size.height() * 4 > QemImage::kMaxPixelBytes ||
                           !DecodeBudget::Fits(size.width(), size.height())))
        return nullptr;
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    // Qt hands CMYK pictures over already converted to RGB.
    if (cmyk) *cmyk = 0;
    const bool alpha = image.hasAlphaChannel();
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return FromBytes(ImageToPackedDib(image, alpha ? 32 : 24));
}

// Returns 1 when the file is written and 0 for each failure, unlike SaveWhole, where 0 is success.
int ZuWIC::EncodeHdPhoto(const BITMAPINFOHEADER* dib, const QString& path, double quality)
{
    if (!dib || !ZuDib::IsValidHeader(dib)) return 0;
    ZuDibPtr converted;
    if (dib->biBitCount != 24) {
        converted = ZuDib::To24Bit(dib, 0);
        if (!converted) return 0;
        dib = converted.get();
    }
    const int w = dib->biWidth, h = dib->biHeight;
    const int64_t stride = DibStride(w, 24);
    const auto* bits = reinterpret_cast<const uint8_t*>(dib + 1);
    // The coder wants the top row first, so row y comes from DIB row h - 1 - y; with h = 3, row 0
    // is DIB row 2.
    std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
    for (int y = 0; y < h; ++y)
        std::memcpy(rows.data() + y * stride, bits + (h - 1 - y) * stride, static_cast<size_t>(stride));
    const QByteArray coded = HdPhoto::Encode(rows.data(), w, h, stride, quality);
    if (coded.isEmpty()) return 0;
    return SaveWhole(Native(path), coded) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- the table

namespace {

// Null means that Qt has no part in the format. Decode relies on this to skip the plugin check for
// HD Photo.
const char* QtFormat(ZuWicCodec codec)
{
    switch (codec) {
        case ZuWicCodec::Ico:
            return "ico";
        case ZuWicCodec::Tiff:
            return "tiff";
        case ZuWicCodec::Png:
            return "png";
        case ZuWicCodec::Gif:
            return "gif";
        case ZuWicCodec::Jpeg:
            return "jpeg";
        default:
            return nullptr;
    }
}

// Matches the extension with its dot, in either case: .TIF gives Tiff, while .tiff and .jpeg give
// None. Load and Save then refuse such a path.
ZuWicCodec CodecOf(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String(".ico")) return ZuWicCodec::Ico;
    if (e == QLatin1String(".tif")) return ZuWicCodec::Tiff;
    if (e == QLatin1String(".png")) return ZuWicCodec::Png;
    if (e == QLatin1String(".gif")) return ZuWicCodec::Gif;
    if (e == QLatin1String(".jpg")) return ZuWicCodec::Jpeg;
    if (e == QLatin1String(".hdp")) return ZuWicCodec::Wmp;
    return ZuWicCodec::None;
}

QString ExtensionOf(const QString& path) { return ZuSplitPath(path).extension; }

// Callers may pass a null error pointer, so codes are stored through here.
int Fail(int* error, int code)
{
    if (error) *error = code;
    return code;
}

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes.
int64_t Stride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The block of a decoded picture: header, rows, 8 spare rows, all zero;
// null past the decode budget.
ZuDibPtr NewBlock(int64_t width, int64_t height, int bits)
{
    // The sides are bounded before anything is multiplied, so the 64-bit sizes below can't
    // overflow.
    if (width < 1 || height < 1 || width > QemImage::kMaxSide || height > QemImage::kMaxSide ||
        !DecodeBudget::Fits(width, height))
        return nullptr;
    const int64_t stride = Stride(width, bits);
    const int64_t image = stride * height;
    if (image > QemImage::kMaxPixelBytes || image > 0x7FFFFFFF) return nullptr;
    // A 5 x 2 picture of 24 bits takes 40 + 32 + 8 * 16 = 200 bytes. Since calloc clears the
    // block, row padding, resolution and colour counts are 0 unless a reader sets them.
    auto* h = static_cast<BITMAPINFOHEADER*>(std::calloc(1, size_t(40 + image + stride * 8)));
    if (!h) return nullptr;
    h->biSize = 40;
    h->biWidth = int32_t(width);
    h->biHeight = int32_t(height);
    h->biPlanes = 1;
    h->biBitCount = uint16_t(bits);
    h->biCompression = 0;
    h->biSizeImage = uint32_t(image);
    return ZuDibPtr(h);
}

uint8_t* Rows(BITMAPINFOHEADER* h) { return reinterpret_cast<uint8_t*>(h) + 40; }

// Exchanges row i with row height-1-i through the first spare row.
void FlipRows(BITMAPINFOHEADER* h)
{
    const int64_t stride = Stride(h->biWidth, h->biBitCount);
    uint8_t* rows = Rows(h);
    uint8_t* scratch = rows + stride * h->biHeight;
    for (int64_t i = 0; i < h->biHeight / 2; ++i) {
        uint8_t* a = rows + i * stride;
        uint8_t* b = rows + (h->biHeight - 1 - i) * stride;
        std::memcpy(scratch, a, size_t(stride));
        std::memcpy(a, b, size_t(stride));
        std::memcpy(b, scratch, size_t(stride));
    }
}

// For 24 and 32 bits only, as the step is whole bytes. The pointer is set anew for each row
// because padding may follow the last pixel.
void SwapFirstAndThird(BITMAPINFOHEADER* h)
{
    const int64_t stride = Stride(h->biWidth, h->biBitCount);
    const int step = h->biBitCount / 8;
    for (int64_t y = 0; y < h->biHeight; ++y) {
        uint8_t* p = Rows(h) + y * stride;
        for (int64_t x = 0; x < h->biWidth; ++x, p += step) std::swap(p[0], p[2]);
    }
}

int PixelsPerMetre(double dpi)
{
    // Written as a negated test so that NaN also gives 0. The upper bound keeps the result within
    // an int.
    if (!(dpi > 0) || dpi > 1e7) return 0;
    // 96 dpi gives 96000 / 25.4 = 3779.5, rounded to 3780.
    return int(std::lround(dpi * 1000.0 / 25.4));
}

// The block of NewBlock's form, rows bottom-up, with the file's resolution
// or 0: what the decoder program made of an HD Photo stream, or null with
// the error.
ZuDibPtr HdPhotoBlock(const QByteArray& bytes, bool withResolution, int& error)
{
    using HdPhoto::DecodeResult;
    HdPhoto::Picture picture;
    if (bytes.isEmpty()) {
        error = ZuWIC::kStreamRejected;
        return nullptr;
    }
    const DecodeResult result =
        HdPhoto::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                        uint64_t(QemImage::kMaxPixelBytes), picture);
    // Each decoder result gets its own code, so Load can report why a picture failed;
    // DecodeHdPhoto drops the code and returns only null.
    switch (result) {
        case DecodeResult::kOk:
            break;
        case DecodeResult::kNoDecoder:
            error = ZuWIC::kNoCodec;
            return nullptr;
        case DecodeResult::kRejected:
            error = ZuWIC::kStreamRejected;
            return nullptr;
        case DecodeResult::kTooLarge:
            error = ZuWIC::kNoMemory;
            return nullptr;
        case DecodeResult::kBadPixelFormat:
            error = ZuWIC::kBadPixelFormat;
            return nullptr;
        case DecodeResult::kPixelsFailed:
            error = ZuWIC::kCopyFailed;
            return nullptr;
    }
    ZuDibPtr dib = NewBlock(picture.width, picture.height, 24);
    if (!dib) {
        error = ZuWIC::kNoMemory;
        return nullptr;
    }
    // The decoder gives the top row first; a DIB keeps it last.
    const int h = picture.height;
    uint8_t* rows = Rows(dib.get());
    for (int y = 0; y < h; ++y)
        std::memcpy(rows + int64_t(h - 1 - y) * picture.stride, picture.Row(y), size_t(picture.stride));
    if (withResolution) {
        dib->biXPelsPerMeter = PixelsPerMetre(picture.dpiX);
        dib->biYPelsPerMeter = PixelsPerMetre(picture.dpiY);
    }
    return dib;
}

// ---- JPEG through libjpeg, under the decode budget ----

struct JpegJump {
    // Must stay the first member: JpegExit casts libjpeg's pointer to this base struct back to the
    // whole JpegJump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit doesn't return, so control jumps back to the setjmp in
// ReadJpeg.
void JpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegJump*>(info->err)->jump, 1); }
// Drops libjpeg's warnings and trace messages, which would otherwise go to stderr; a damaged but
// decodable file still gives its picture.
void JpegQuiet(j_common_ptr, int) {}

// The result of either CMYK reader. Status 0 tells the caller to try another reader, a negative
// status ends the decode, and 1 means that dib holds the picture.
struct CmykRead {
    int status = 0;  // 0 no CMYK source, 1 read, or an error code
    ZuDibPtr dib;
    double dpiX = 0, dpiY = 0;
    std::vector<uint8_t> samples;  // one row before its conversion; here to outlive a longjmp
};

// Qt's JPEG reader has no hook through which a decode past the time budget
// could stop, so JPEG is read here in both modes. Kept CMYK (keepCmyk, CMYK
// sources only; status 0 for others) gives a 32-bit block top row first,
// which the caller flips; otherwise the picture becomes the 24-bit block,
// bottom row first, that Qt's reader gave: grey widened, CMYK as Qt
// converts it (each ink times black), the resolution as Qt reads it.
void ReadJpeg(const QByteArray& bytes, bool keepCmyk, CmykRead& out)
{
    jpeg_decompress_struct info;
    JpegJump err;
    JpegBudget budget;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegExit;
    err.pub.emit_message = JpegQuiet;
    // Set before setjmp and not changed after it, so its value is still defined when an error
    // jumps back.
    ZuDibPtr* dib = &out.dib;
    // Errors raised by libjpeg land here. The status tells how far the read got: 1 was set once
    // the header was accepted, so the pixels failed; 0 means that the stream was rejected.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        dib->reset();
        out.status = out.status == 1 ? ZuWIC::kCopyFailed : ZuWIC::kStreamRejected;
        return;
    }
    jpeg_create_decompress(&info);
    // Has to follow jpeg_create_decompress, which clears the struct apart from its error manager,
    // and precede the reading so that the budget covers it.
    budget.Install(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        out.status = ZuWIC::kStreamRejected;
        return;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // Not a CMYK source: status stays 0, and Decode calls again with keepCmyk false.
    if (keepCmyk && !cmyk) {
        jpeg_destroy_decompress(&info);
        return;
    }
    out.status = 1;
    // libjpeg turns YCCK into CMYK itself but has no conversion from CMYK to RGB, so that is done
    // below. JCS_EXT_BGR delivers the byte order of a DIB, so colour rows need no further pass.
    info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    const int64_t w = info.image_width, h = info.image_height;
    *dib = NewBlock(w, h, keepCmyk ? 32 : 24);
    if (!*dib) {
        jpeg_destroy_decompress(&info);
        out.status = ZuWIC::kNoMemory;
        return;
    }
    if (keepCmyk) {
        if (info.density_unit == 1) out.dpiX = info.X_density, out.dpiY = info.Y_density;
        if (info.density_unit == 2) out.dpiX = info.X_density * 2.54, out.dpiY = info.Y_density * 2.54;
    } else {
        // Dots per inch become dots per metre and the fraction is cut: 72 dpi gives 2834.6 and is
        // stored as 2834, where PixelsPerMetre would round to 2835.
        const double perMetre = info.density_unit == 1 ? 100 / 2.54 : info.density_unit == 2 ? 100 : 0;
        (*dib)->biXPelsPerMeter = LONG(perMetre * info.X_density);
        (*dib)->biYPelsPerMeter = LONG(perMetre * info.Y_density);
    }
    jpeg_start_decompress(&info);
    const int64_t stride = Stride(w, keepCmyk ? 32 : 24);
    const bool convert = !keepCmyk && (cmyk || grey);
    // Four bytes a pixel hold a CMYK row and more than hold a grey one. The buffer belongs to
    // `out`, so the jump can't leave it unreleased.
    if (convert) out.samples.resize(size_t(w) * 4);
    while (info.output_scanline < info.output_height) {
        const int64_t y = info.output_scanline;
        // A kept CMYK picture is stored top row first and turned later by FlipRows; the 24-bit one
        // goes straight to its bottom-up place.
        uint8_t* dst = Rows(dib->get()) + (keepCmyk ? y : h - 1 - y) * stride;
        JSAMPROW row = convert ? out.samples.data() : dst;
        // Leaving early still ends as an error: jpeg_finish_decompress rejects a picture with rows
        // unread and jumps to the setjmp above.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        if (keepCmyk) {
            // Adobe's files store each ink inverted.
            if (info.saw_Adobe_marker)
                for (int64_t i = 0; i < w * 4; ++i) row[i] = uint8_t(255 - row[i]);
        } else if (cmyk) {
            for (int64_t x = 0; x < w; ++x) {
                // A stored 255 counts as no ink. With cyan 200 and black 128, red becomes 128 *
                // 200 / 255 = 100. Cyan goes to the third byte, since a DIB pixel runs blue,
                // green, red.
                const int k = row[4 * x + 3];
                dst[3 * x] = uint8_t(k * row[4 * x + 2] / 255);
                dst[3 * x + 1] = uint8_t(k * row[4 * x + 1] / 255);
                dst[3 * x + 2] = uint8_t(k * row[4 * x] / 255);
            }
        } else if (grey) {
            for (int64_t x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = row[x];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Reads the picture top row first in the file's ink order; Decode does the flip and the swap.
// Bytes that libtiff can't open leave status 0, so Qt's reader gets its turn.
void ReadCmykTiff(const QByteArray& bytes, CmykRead& out)
{
    auto file = TiffFile::OpenMemory(bytes);
    if (!file) return;
    TIFF* t = file->Handle();
    uint16_t photometric = 0, samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkset);
    // Other kinds of TIFF, 16-bit CMYK among them, leave status 0 and go on to Qt's reader.
    if (photometric != PHOTOMETRIC_SEPARATED || samples != 4 || bits != 8 || inkset != INKSET_CMYK) return;
    out.status = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // Such a file is CMYK but can't be read by plain scanlines, so it fails instead of being
    // converted by Qt unnoticed. The scanline size must be exactly w * 4, because rows are read
    // straight into the block.
    if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(t) || TIFFScanlineSize64(t) != int64_t(w) * 4) {
        out.status = ZuWIC::kBadPixelFormat;
        return;
    }
    out.dib = NewBlock(w, h, 32);
    if (!out.dib) {
        out.status = w && h ? ZuWIC::kNoMemory : ZuWIC::kNoSize;
        return;
    }
    const int64_t stride = Stride(w, 32);
    const DecodeBudget::Clock clock;
    for (uint32_t y = 0; y < h; ++y) {
        // The clock is asked before each row, so a slow file stops partway; the partial picture is
        // dropped.
        if (clock.Expired() || TIFFReadScanline(t, Rows(out.dib.get()) + y * stride, y, 0) < 0) {
            out.dib.reset();
            out.status = ZuWIC::kCopyFailed;
            return;
        }
    }
    float rx = 0, ry = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &ry)) {
        // 100 dots per centimetre become 254 dpi. Without a unit the numbers are only a ratio, so
        // dpi stays 0 and the DIB stores no resolution.
        const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        if (unit != RESUNIT_NONE) out.dpiX = rx * f, out.dpiY = ry * f;
    }
}

}  // namespace

ZuDibPtr ZuWIC::DecodeHdPhoto(const QString& path)
{
    QFile file(Native(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    int error = 0;
    return HdPhotoBlock(file.readAll(), false, error);
}

ZuWicCodec ZuWIC::DecoderFor(const QString& extension) { return CodecOf(extension); }

// Icons can be loaded but not saved, so .ico gives None here and Save reports kCannotSave.
ZuWicCodec ZuWIC::EncoderFor(const QString& extension)
{
    const ZuWicCodec c = CodecOf(extension);
    return c == ZuWicCodec::Ico ? ZuWicCodec::None : c;
}

// Trusts the extension alone: a PNG named .jpg goes to the JPEG reader and fails, while the static
// Decode looks at the content.
ZuDibPtr ZuWIC::Load(const QString& path, int* error)
{
    const ZuWicCodec decoder = DecoderFor(ExtensionOf(path));
    if (decoder == ZuWicCodec::None) {
        Fail(error, kUnsupported);
        return nullptr;
    }
    QFile file(Native(path));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Fail(error, kStreamFailed);
        return nullptr;
    }
    return Decode(&file, decoder, error);
}

// Decodes one picture from a stream in the given format. lastImageCmyk_ changes only on success,
// so after a failure it still describes the picture before. Which reader runs depends on
// convertCmyk_ too: it decides whether CMYK sources keep their four inks or become 24-bit colour.
ZuDibPtr ZuWIC::Decode(QIODevice* stream, ZuWicCodec decoder, int* error)
{
    auto fail = [&](int code) {
        Fail(error, code);
        return ZuDibPtr();
    };
    if (decoder == ZuWicCodec::None) return fail(kNoCodec);
    const char* format = QtFormat(decoder);
    if (format && !QImageReader::supportedImageFormats().contains(format)) return fail(kNoCodec);
    if (!stream || !stream->isReadable()) return fail(kStreamRejected);
    // HD Photo and CMYK kept as it is need the bytes; Qt reads the stream.
    const bool ownReader = decoder == ZuWicCodec::Wmp || decoder == ZuWicCodec::Jpeg ||
                           decoder == ZuWicCodec::Png || (!convertCmyk_ && decoder == ZuWicCodec::Tiff);
    // Reading spends the stream, so later steps must work from `bytes` whenever ownReader is set.
    const QByteArray bytes = ownReader ? stream->readAll() : QByteArray();
    if (ownReader && bytes.isEmpty()) return fail(kStreamRejected);
    if (decoder == ZuWicCodec::Png &&
        !DecodeBudget::PngChunksFit(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    size_t(bytes.size())))
        return fail(kStreamRejected);

    if (decoder == ZuWicCodec::Wmp) {
        int code = 0;
        ZuDibPtr dib = HdPhotoBlock(bytes, true, code);
        if (!dib) return fail(code);
        lastImageCmyk_ = false;
        return dib;
    }

    // CMYK sources that stay CMYK are read by their own libraries: Qt's
    // readers always convert them. JPEG is read here in either mode.
    if (decoder == ZuWicCodec::Jpeg || (!convertCmyk_ && decoder == ZuWicCodec::Tiff)) {
        CmykRead cmyk;
        if (decoder == ZuWicCodec::Jpeg)
            ReadJpeg(bytes, !convertCmyk_, cmyk);
        else
            ReadCmykTiff(bytes, cmyk);
        if (cmyk.status < 0) return fail(cmyk.status);
        // Only JPEG gets here, as TIFF enters this block with convertCmyk_ off. The rows are
        // already bottom-up and the resolution is set.
        if (cmyk.status == 1 && convertCmyk_) {
            lastImageCmyk_ = false;
            return std::move(cmyk.dib);
        }
        if (cmyk.status == 1) {
            BITMAPINFOHEADER* h = cmyk.dib.get();
            // The block came top row first with the inks as C, M, Y, K. After both steps it is
            // bottom-up with pixels Y, M, C, K, matching the order in which a DIB keeps blue
            // before red.
            FlipRows(h);
            SwapFirstAndThird(h);
            h->biXPelsPerMeter = PixelsPerMetre(cmyk.dpiX);
            h->biYPelsPerMeter = PixelsPerMetre(cmyk.dpiY);
            lastImageCmyk_ = true;
            return std::move(cmyk.dib);
        }
        // The first pass returned status 0 for a JPEG that is not CMYK; this one reads the same
        // bytes as an ordinary picture. A TIFF with status 0 goes on to Qt's reader instead.
        if (decoder == ZuWicCodec::Jpeg) ReadJpeg(bytes, false, cmyk);
        if (cmyk.status < 0) return fail(cmyk.status);
        if (cmyk.status == 1) {
            lastImageCmyk_ = false;
            return std::move(cmyk.dib);
        }
    }

    // The bytes taken above for a source that is not CMYK after all go to
    // Qt's reader from memory: the stream is spent.
    QBuffer held;
    // PNG, and TIFF that turned out not to be CMYK, are the cases that reach this point with their
    // bytes held.
    if (ownReader) {
        held.setData(bytes);
        held.open(QIODevice::ReadOnly);
    }
    QImageReader reader(ownReader ? static_cast<QIODevice*>(&held) : stream, format);
    // The caller's format is binding: Qt may not pick another reader by content, and with
    // auto-transform off it doesn't turn the picture by its orientation tag.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(0);  // the size is checked below against the decode budget
    if (!reader.canRead()) return fail(kStreamRejected);
    if (reader.imageCount() == 0) return fail(kNoFrame);
    // Qt's other readers have no hook for the time budget either; their
    // work follows the pixels, which the budget bounds.
    const QSize size = reader.size();
    // A reader that can't tell the size in advance passes this test; NewBlock then checks the
    // decoded picture's real size.
    if (size.isValid() && (size.width() > QemImage::kMaxSide || size.height() > QemImage::kMaxSide ||
                           int64_t(size.width()) * size.height() * 4 > QemImage::kMaxPixelBytes ||
                           !DecodeBudget::Fits(size.width(), size.height())))
        return fail(kNoMemory);
    QImage image = reader.read();
    if (image.isNull()) {
        // A CMYK source whose conversion failed ends here too: an error,
        // never a black picture.
        return fail(reader.error() == QImageReader::InvalidDataError ? kCopyFailed : kFrameFailed);
    }
    if (image.format() == QImage::Format_Invalid) return fail(kBadPixelFormat);
    const bool alpha = image.hasAlphaChannel();
    const int bits = alpha ? 32 : 24;
    ZuDibPtr dib = NewBlock(image.width(), image.height(), bits);
    if (!dib) return fail(kNoMemory);
    // Rows go straight to their bottom-up places: no flip needed.
    const int64_t stride = Stride(image.width(), bits);
    const int w = image.width(), h = image.height();
    uint8_t* rows = Rows(dib.get());
    if (!alpha && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = image.constScanLine(y);
            uint8_t* dst = rows + int64_t(h - 1 - y) * stride;
            // A 32-bit Qt pixel lies in memory as blue, green, red and an unused byte on
            // little-endian machines, so its first three bytes are the DIB pixel.
            for (int x = 0; x < w; ++x, src += 4, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
    } else {
        // Both target formats already have the byte order of a DIB, so whole rows can be copied.
        // Only the pixel bytes are taken; the padding stays zero from NewBlock.
        image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
        if (image.isNull()) return fail(kCopyFailed);
        for (int y = 0; y < h; ++y)
            std::memcpy(rows + int64_t(h - 1 - y) * stride, image.constScanLine(y), size_t(w) * (bits / 8));
    }
    dib->biXPelsPerMeter = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 0;
    dib->biYPelsPerMeter = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 0;
    lastImageCmyk_ = false;
    return dib;
}

// True only when the whole file is in place. The format follows from the extension, and quality is
// passed on to Encode.
bool ZuWIC::Save(const BITMAPINFOHEADER* dib, const QString& path, double quality, int* error)
{
    if (path.isEmpty()) return false;
    const ZuWicCodec encoder = EncoderFor(ExtensionOf(path));
    if (encoder == ZuWicCodec::None) {
        Fail(error, kCannotSave);
        return false;
    }
    const QString native = Native(path);
    if (native.isEmpty()) {
        Fail(error, kStreamFailed);
        return false;
    }
    // Encoding goes to memory, so an encoder that fails leaves the file on disk untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Encode(dib, &buffer, encoder, quality, error)) return false;
    if (const int status = SaveWhole(native, bytes)) {
        Fail(error, status);
        return false;
    }
    return true;
}

bool ZuWIC::Encode(const BITMAPINFOHEADER* dib, QIODevice* stream, ZuWicCodec encoder, double quality,
                   int* error)
{
    // Takes only plain 40-byte headers of 24 or 32 bits with a positive height, since the row
    // arithmetic below assumes bottom-up rows. Other depths have to be converted by the caller.
    if (!dib || dib->biSize != 40 || (dib->biBitCount != 24 && dib->biBitCount != 32) || dib->biWidth < 1 ||
        dib->biHeight < 1 || dib->biWidth > QemImage::kMaxSide || dib->biHeight > QemImage::kMaxSide) {
        Fail(error, kUnsupported);
        return false;
    }
    if (encoder == ZuWicCodec::None || encoder == ZuWicCodec::Ico) {
        Fail(error, kNoCodec);
        return false;
    }
    if (!stream || !stream->isWritable()) {
        Fail(error, kStreamRejected);
        return false;
    }
    // NaN would pass through clamp unchanged and make the later rounding meaningless, so it counts
    // as 0.
    const double q = std::clamp(std::isnan(quality) ? 0.0 : quality, 0.0, 1.0);
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    const int64_t stride = Stride(w, bits);
    // A colour table may follow the header even at these depths; its biClrUsed entries of 4 bytes
    // are skipped.
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * int64_t(dib->biClrUsed);

    QByteArray coded;
    // These two formats are encoded in memory without Qt's writer, then written to the stream in
    // one piece.
    if (encoder == ZuWicCodec::Gif || encoder == ZuWicCodec::Wmp) {
        if (encoder == ZuWicCodec::Gif) {
            if (ImageKit::EncodeGif(dib, -1, coded) != ImageKit::kOk) {
                Fail(error, kFrameFailed);
                return false;
            }
        } else {
            // The coder takes 24-bit rows, top row first.
            const int64_t s24 = Stride(w, 24);
            std::vector<uint8_t> top(size_t(s24 * h));
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = rows + int64_t(h - 1 - y) * stride;
                uint8_t* dst = top.data() + y * s24;
                // Takes three bytes of each source pixel, so at 32 bits the fourth is dropped:
                // pixel 2 is read from byte 8 and written to byte 6.
                for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + x * (bits / 8), 3);
            }
            coded = HdPhoto::Encode(top.data(), w, h, s24, q);
            if (coded.isEmpty()) {
                Fail(error, kFrameFailed);
                return false;
            }
        }
        if (stream->write(coded) != coded.size()) {
            Fail(error, kNoSize);
            return false;
        }
        return true;
    }

    QImage image(w, h, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull()) {
        Fail(error, kNoMemory);
        return false;
    }
    // Both QImage formats share the DIB's byte order, so turning the rows is the only change.
    // scanLine is used for each row because the stride is Qt's own.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), rows + int64_t(h - 1 - y) * stride, size_t(w) * (bits / 8));
    // dpi = pixels per metre / 1000 x 25.4, as Qt keeps it: pixels per metre.
    if (dib->biXPelsPerMeter > 0) image.setDotsPerMeterX(dib->biXPelsPerMeter);
    if (dib->biYPelsPerMeter > 0) image.setDotsPerMeterY(dib->biYPelsPerMeter);
    QImageWriter writer(stream, QtFormat(encoder));
    if (!writer.canWrite()) {
        Fail(error, kNoCodec);
        return false;
    }
    // Maps 0..1 to Qt's 0..100, so 0.85 becomes 85. PNG and TIFF ignore the caller's quality.
    if (encoder == ZuWicCodec::Jpeg) writer.setQuality(int(std::lround(q * 100)));
    if (!writer.write(image)) {
        Fail(error, kNoSize);
        return false;
    }
    return true;
}
