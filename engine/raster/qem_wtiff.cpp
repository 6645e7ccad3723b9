/*
 * Reads TIFF directories into bottom-up BGR bitmaps, whole or as scaled regions, and writes
 * bitmaps out as TIFF pages with GeoTIFF tags. Describe turns the tags of libtiff's current
 * directory into a Layout, and the row code takes its sizes from that Layout, so the right
 * directory must be selected first and stay selected. A whole-page read pulls rows in order
 * through RowSource and stops at the first bad band. A region read picks a pyramid level, maps
 * output pixels to source pixels and fetches the blocks it needs through BlockReader, which shares
 * a process-wide cache, and a bad block turns white there instead. Writing runs from Create
 * through WriteImage to Close, which replaces the target if no write failed. Messages gather per
 * file and in a process-wide text under a mutex.
 */
#include "engine/raster/qem_wtiff.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <QtCore/QStringDecoder>
#include <tiffio.h>

#include "engine/raster/qem_image.h"
#include "platform/core/safe_save.h"
#include "platform/core/win_path.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/tiff_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"

namespace {

constexpr uint32_t kTagCopyright = 33432;

// ---- process-wide message text ----

std::mutex g_textMutex;
// Library messages of all files, each text once, in order of first arrival. Guarded by
// g_textMutex, as is g_ownMessage, and emptied by ClearTiffErrorText.
QStringList g_tiffText;
// One message that the latest SetTiffMessage replaces; GetTiffErrorText puts it after the
// library's lines.
QString g_ownMessage;

// Texts already in the list are skipped, so callers can hand over a file's whole message list
// again and again, as ReadImage and Close do, and only the new lines are added.
void AppendMessages(const QStringList& messages)
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    for (const QString& m : messages)
        if (!g_tiffText.contains(m)) g_tiffText.append(m);
}

// ---- engine compression codes ----

int CodeFromCompression(int compression)
{
    // A scheme not listed here, JPEG and deflate among them, gives 0, the code that WriteImage
    // writes without compression.
    switch (compression) {
        case COMPRESSION_LZW:
            return 1;
        case COMPRESSION_PACKBITS:
            return 2;
        case COMPRESSION_CCITTRLE:
            return 3;
        case COMPRESSION_CCITTFAX3:
            return 4;
        case COMPRESSION_CCITTFAX4:
            return 5;
        default:
            return 0;
    }
}

// ---- one directory described ----

enum class Kind {
    kCopy,         // samples as they stand (1, 4, 8, 16-bit, palette)
    kNibbles,      // 2 or 3-bit samples, two to a byte
    kBytes,        // 5 to 7-bit samples, one to a byte
    kGreyAlpha8,   // grey and alpha to BGRA
    kGreyAlpha16,  // the same from 16-bit samples
    kRgb8,         // RGB to BGR
    kRgba8,        // RGBA or CMYK: first and third swapped, fourth kept
    kRgb16,        // 16-bit samples, first and third swapped
    kRgba16,
    kLab8,  // CIELab to BGR (fourth sample copied)
    kRgba,  // through libtiff's RGBA interface
};

// Both sides of a conversion: how the samples lie in the file and what the DIB made from them
// looks like. Describe fills it for one directory. RowSource and BlockReader hold it by reference,
// so it must outlive them.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bps = 1;
    uint16_t spp = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    // Between 1 and height once Describe has run on a stripped file; stays 0 for a tiled one.
    uint32_t rowsPerStrip = 0;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    int depth = 0;
    Kind kind = Kind::kCopy;
    // Stays 0 for Kind::kRgba, whose rows do not pass through ConvertRow.
    uint64_t fileRowBytes = 0;  // one row of one band in the file
    // Padded to a multiple of four bytes, so it can be larger than the pixels need.
    int64_t dibRowBytes = 0;
    float xres = 72.0f;
};

// The depth rule of the header: samples times bits, in DIB steps.
int DepthRule(int bps, int spp)
{
    // Three samples of 8 bits give 24 and four of 16 bits give 64, while a single 2-bit sample is
    // raised to 4 and a product of 17 to 31 becomes 24. A sample of 24 bits or more counts alone,
    // whatever the number of samples.
    const int d = bps >= 24 ? bps : spp * bps;
    if (d <= 1) return 1;
    if (d <= 4) return 4;
    if (d <= 8) return 8;
    if (d <= 16) return 16;
    if (d < 32) return 24;
    return d;
}

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool Refuse(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

// Reads the tags of the current directory and decides how its rows turn
// into DIB rows. False (with a message) for layouts this reader cannot
// hold; every size is checked in 64 bits.
bool Describe(TIFF* tif, Layout& l, QString* error)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return Refuse(error, QStringLiteral("TIFF: no image size"));
    // The sides are checked before any size is derived from them. A zero width would also divide
    // by zero in RowSource::Prepare.
    if (l.width == 0 || l.height == 0 || l.width > QemImage::kMaxSide || l.height > QemImage::kMaxSide)
        return Refuse(error,
                      QStringLiteral("TIFF: image size %1 x %2 out of range").arg(l.width).arg(l.height));
    // The Defaulted calls supply the standard's value when a tag is absent, so a plain bilevel
    // file without these tags reads as one sample of one bit.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // Photometric has no library default, so a file without the tag is taken by its sample count:
    // three or more samples are RGB, fewer are grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Writing the test as !(x > 0) catches NaN together with zero and negative values; isfinite
    // then catches infinity.
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &l.xres) || !(l.xres > 0) || !std::isfinite(l.xres))
        l.xres = 72.0f;
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileHeight);
        // A tile width of 0 would keep the tile loop in RowSource::Decode from advancing, and a
        // height of 0 would divide by zero when a row is mapped to its band.
        if (l.tileWidth == 0 || l.tileHeight == 0) return Refuse(error, QStringLiteral("TIFF: no tile size"));
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
        // An absent tag defaults to the largest 32-bit value, meaning one strip for the whole
        // image. Clamping to the height keeps the products of rows and row bytes small and the
        // divisor non-zero.
        if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) l.rowsPerStrip = l.height;
    }
    const QString layout = QStringLiteral("TIFF: %1 samples of %2 bits (photometric %3) are not supported")
                               .arg(l.spp)
                               .arg(l.bps)
                               .arg(l.photometric);
    // Floating-point and other formats stop here, before a layout is chosen. CIELab passes
    // whatever its format tag says, since its own branch below takes 8-bit samples and reads a and
    // b as signed.
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_INT &&
        !(l.photometric == PHOTOMETRIC_CIELAB))
        return Refuse(error, layout);
    const uint16_t p = l.photometric;
    // Palette indexes count as grey here because they are unpacked the same way; the difference
    // lies in the colour table that FillColorTable builds.
    const bool grey = p == PHOTOMETRIC_MINISWHITE || p == PHOTOMETRIC_MINISBLACK || p == PHOTOMETRIC_PALETTE;
    // With a single sample there is one plane either way, so the planar tag is ignored then.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    // The fallback for layouts ConvertRow has no case for. libtiff is asked whether its RGBA
    // interface can take the directory, and the caller chooses 24 bits to drop the alpha or 32 to
    // keep it. It sets dibRowBytes itself because callers return straight away, past the size code
    // at the end.
    auto rgba = [&](int depth) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message)) return Refuse(error, layout);
        l.kind = Kind::kRgba;
        l.depth = depth;
        l.dibRowBytes = DibRowBytesFromBits(int64_t(l.width) * l.depth);
        return true;
    };
    if (l.spp == 1) {
        if (p >= 9 && !grey) return rgba(24);
        // A DIB colour table goes up to 256 entries, so a palette with wider indexes cannot be
        // carried over.
        if (p == PHOTOMETRIC_PALETTE && l.bps > 8) return Refuse(error, layout);
        if (!grey && p != PHOTOMETRIC_MASK) return Refuse(error, layout);
        switch (l.bps) {
            case 1:
            case 4:
            case 8:
            case 16:
                l.kind = Kind::kCopy;
                l.depth = l.bps;
                break;
            // DIBs have no 2 or 3-bit depth, so the codes are widened to nibbles unchanged and the
            // table does the scaling: 2-bit code 2 stays 2, and entry 2 of a black-is-zero table
            // holds 170.
            case 2:
            case 3:
                l.kind = Kind::kNibbles;
                l.depth = 4;
                break;
            case 5:
            case 6:
            case 7:
                l.kind = Kind::kBytes;
                l.depth = 8;
                break;
            default:
                return Refuse(error, layout);
        }
    } else if (l.bps != 8 && l.bps != 16) {
        // Past this test every sample is a whole byte or word, so multi-sample pixels start on
        // byte boundaries.
        return Refuse(error, layout);
    } else if (separate) {
        // Planes lie in separate strips or tiles, and ConvertRow expects the samples of a pixel
        // side by side, so libtiff has to join them. Three samples other than CMYK give 24 bits,
        // the rest 32.
        return rgba(l.spp == 3 && p != PHOTOMETRIC_SEPARATED ? 24 : 32);
    } else if (l.spp == 2) {
        // A palette index with a second sample is refused: the output here is 32-bit, which has no
        // table to look the index up in.
        if (!grey || p == PHOTOMETRIC_PALETTE) return Refuse(error, layout);
        l.kind = l.bps == 8 ? Kind::kGreyAlpha8 : Kind::kGreyAlpha16;
        l.depth = 32;
    } else if (p == PHOTOMETRIC_YCBCR) {
        if (l.compression == COMPRESSION_JPEG && l.bps == 8 && l.spp == 3) {
            // libjpeg delivers RGB; the sizes below are then those of RGB.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            l.kind = Kind::kRgb8;
            l.depth = 24;
        } else {
            // Other YCbCr data may have subsampled chroma, which the row converters do not expand;
            // the RGBA interface does.
            return rgba(24);
        }
    } else if (p == PHOTOMETRIC_CIELAB) {
        // One and two samples were dealt with above, so this leaves three or four.
        if (l.bps != 8 || l.spp > 4) return Refuse(error, layout);
        l.kind = Kind::kLab8;
        l.depth = l.spp == 4 ? 32 : 24;
    } else if ((p == PHOTOMETRIC_RGB && (l.spp == 3 || l.spp == 4)) ||
               (p == PHOTOMETRIC_SEPARATED && l.spp == 4)) {
        // 8-bit samples give depth 24 or 32 and 16-bit ones 48 or 64, matching the byte steps
        // ConvertRow uses for the kinds chosen next.
        l.depth = DepthRule(l.bps, l.spp);
        l.kind = l.bps == 8 ? (l.spp == 3 ? Kind::kRgb8 : Kind::kRgba8)
                            : (l.spp == 3 ? Kind::kRgb16 : Kind::kRgba16);
    } else if (p == PHOTOMETRIC_RGB && l.spp > 4) {
        return rgba(32);
    } else {
        return rgba(l.spp == 3 ? 24 : 32);
    }
    // A tiled file has no image-wide row of its own, so this is the length of the row RowSource
    // puts together from the tiles: 1001 pixels of 1 bit need 126 bytes. This must come after the
    // JPEG colour mode is set, as that changes what TIFFScanlineSize64 returns.
    l.fileRowBytes =
        l.tiled ? (uint64_t(l.width) * l.bps * (separate ? 1 : l.spp) + 7) / 8 : TIFFScanlineSize64(tif);
    // ConvertRow reads a full width of pixels without checking, so a scanline shorter than the
    // width needs is refused here.
    if (l.kind != Kind::kRgba && l.fileRowBytes < (uint64_t(l.width) * l.bps * l.spp + 7) / 8)
        return Refuse(error, layout);
    l.dibRowBytes = DibRowBytesFromBits(int64_t(l.width) * l.depth);
    return true;
}

// ---- colour table ----

void FillColorTable(TIFF* tif, const Layout& l, RGBQUAD* table, int entries)
{
    // Deeper DIBs store colours in the pixels and have no table to fill.
    if (!table || l.depth > 8) return;
    // As many entries as the file's codes can name, or the table's size if that is less. A 2-bit
    // file in a 4-bit DIB sets four entries and leaves any beyond them alone.
    const int n = std::min(1 << std::min<int>(l.bps, 8), entries);
    const uint16_t p = l.photometric;
    if (p == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return;
        const int all = 1 << l.bps;
        bool wide = false;
        // ColorMap values should span 16 bits, but some files store 8-bit ones. The map counts as
        // 16-bit as soon as one value of any colour passes 255; shifting an 8-bit map would turn
        // 255 into 0 and the whole palette black.
        for (int k = 0; k < all && !wide; ++k) wide = r[k] > 255 || g[k] > 255 || b[k] > 255;
        for (int k = 0; k < n; ++k) {
            table[k].rgbRed = static_cast<BYTE>(wide ? r[k] >> 8 : r[k]);
            table[k].rgbGreen = static_cast<BYTE>(wide ? g[k] >> 8 : g[k]);
            table[k].rgbBlue = static_cast<BYTE>(wide ? b[k] >> 8 : b[k]);
            table[k].rgbReserved = 0;
        }
        return;
    }
    if (p != PHOTOMETRIC_MINISBLACK && p != PHOTOMETRIC_MINISWHITE && p != PHOTOMETRIC_MASK) return;
    // The distance between neighbouring greys: 255 for 1 bit, 85 for 2, 17 for 4 and 1 for 8.
    const int step = n > 1 ? 255 / ((1 << std::min<int>(l.bps, 8)) - 1) : 255;
    for (int k = 0; k < n; ++k) {
        // White-is-zero tables run downwards, so 4-bit code 0 gives 255 and code 15 gives 0. The
        // pixels themselves are not inverted.
        const int v = p == PHOTOMETRIC_MINISWHITE ? 255 - step * k : step * k;
        table[k] = RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v), 0};
    }
}

// ---- rows ----

uint8_t LabChannel(double v)
{
    // sRGB transfer curve. Colours outside the gamut can arrive negative; they take the linear
    // branch, so pow does not see a negative base.
    v = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
    const double b = v * 255;
    // Clamped before the cast, because converting an out-of-range double to an integer type is
    // undefined.
    return static_cast<uint8_t>(b <= 0 ? 0 : b >= 255 ? 255 : b);
}

// CIE L*a*b* (D65) to sRGB, with the linear segment near black.
void LabToBgr(uint8_t L, int8_t a, int8_t b, uint8_t* out)
{
    // L is stored as 0 to 255 for 0 to 100, hence the 2.55. L 255 with a and b at 0 makes fx, fy
    // and fz all 1, which is the white point.
    const double fy = (L / 2.55 + 16) / 116;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // Undoes the CIE cube-root function. The two branches meet at t = 6/29, where both give
    // 216/24389, so there is no jump between them.
    auto inv = [](double t) {
        constexpr double d = 6.0 / 29;
        return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29);
    };
    const double X = inv(fx) * 0.95047, Y = inv(fy), Z = inv(fz) * 1.08883;
    // The matrix rows for red, green and blue are stored at 2, 1 and 0 because DIB pixels run blue
    // first.
    out[2] = LabChannel(3.240479 * X - 1.53715 * Y - 0.498535 * Z);
    out[1] = LabChannel(-0.969256 * X + 1.875992 * Y + 0.041556 * Z);
    out[0] = LabChannel(0.055648 * X - 0.204043 * Y + 1.057311 * Z);
}

uint16_t U16(const uint8_t* p)
{
    // Copied with memcpy since a sample may sit at an odd address. libtiff has already put 16-bit
    // samples in the host's byte order.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// RGB to BGR, a pixel a word: its three bytes and the next pixel's first are
// loaded, byte-swapped and shifted, and the word's fourth byte is written
// over by the next pixel. A view of RGB tiles spends a tenth of its time
// here; words built in a scratch array and copied out stalled on reading it
// back, slower than a byte at a time.
void RgbToBgr(const uint8_t* src, uint8_t* dst, uint32_t n)
{
    uint32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Stops one pixel early, as each step reads and writes a fourth byte that would lie past
        // the end at the last pixel. Writing x + 1 < n also copes with n = 0, where n - 1 would
        // wrap.
        for (; x + 1 < n; ++x, src += 3, dst += 3) {
            uint32_t v;
            std::memcpy(&v, src, 4);
            // Bytes 10 20 30 40 load as 0x40302010, swap to 0x10203040 and shift to 0x00102030,
            // which is stored as 30 20 10 00.
            v = __builtin_bswap32(v) >> 8;
            std::memcpy(dst, &v, 4);
        }
    }
    // Finishes the last pixel, or does the whole row on a big-endian host; src and dst have moved
    // along with x.
    for (; x < n; ++x, src += 3, dst += 3) {
        const uint8_t r = src[0], g = src[1], b = src[2];
        dst[0] = b, dst[1] = g, dst[2] = r;
    }
}

// One file row (fileRowBytes) into one DIB row (dibRowBytes).
void ConvertRow(const Layout& l, const uint8_t* src, uint8_t* dst)
{
    // No bounds are checked here. src must hold fileRowBytes and dst dibRowBytes for the Layout
    // passed in, which ConvertSpan narrows to convert part of a row.
    const uint32_t w = l.width;
    switch (l.kind) {
        case Kind::kCopy:
            // Either row can be the longer one. Ten 1-bit pixels take 2 bytes in the file and 4 in
            // the DIB, so 2 are copied and the padding keeps what it held.
            std::memcpy(dst, src,
                        static_cast<size_t>(std::min<uint64_t>(l.fileRowBytes, uint64_t(l.dibRowBytes))));
            break;
        case Kind::kNibbles:
        case Kind::kBytes: {
            // Nibbles are ORed into place two to a byte, so the row must start at zero; whole
            // bytes are assigned and need no clearing.
            if (l.kind == Kind::kNibbles) std::memset(dst, 0, static_cast<size_t>(l.dibRowBytes));
            uint64_t bit = 0;
            // Samples are gathered bit by bit, highest first, because they can straddle bytes.
            // With 3-bit samples, pixel 2 begins at bit 6: from bytes 0x35 0x80 it takes 0, 1 and
            // 1, giving 3, and being even it goes to the high nibble of output byte 1.
            for (uint32_t x = 0; x < w; ++x, bit += l.bps) {
                unsigned v = 0;
                for (int k = 0; k < l.bps; ++k) {
                    const uint64_t at = bit + k;
                    v = v << 1 | ((src[at >> 3] >> (7 - (at & 7))) & 1);
                }
                if (l.kind == Kind::kBytes)
                    dst[x] = static_cast<uint8_t>(v);
                else
                    dst[x >> 1] |= static_cast<uint8_t>(x & 1 ? v : v << 4);
            }
            break;
        }
        case Kind::kGreyAlpha8:
            for (uint32_t x = 0; x < w; ++x, src += 2, dst += 4)
                dst[0] = dst[1] = dst[2] = src[0], dst[3] = src[1];
            break;
        case Kind::kGreyAlpha16:
            for (uint32_t x = 0; x < w; ++x, src += 4, dst += 4) {
                // The high byte is kept, so 0x1234 becomes 0x12; the low byte is dropped without
                // rounding.
                dst[0] = dst[1] = dst[2] = static_cast<uint8_t>(U16(src) >> 8);
                dst[3] = static_cast<uint8_t>(U16(src + 2) >> 8);
            }
            break;
        case Kind::kRgb8:
            RgbToBgr(src, dst, w);
            break;
        case Kind::kRgba8:
            for (uint32_t x = 0; x < w; ++x, src += 4, dst += 4)
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
            break;
        case Kind::kRgb16:
        case Kind::kRgba16: {
            const int n = l.kind == Kind::kRgb16 ? 6 : 8;
            for (uint32_t x = 0; x < w; ++x, src += n, dst += n) {
                // Samples stay 16 bits wide, so whole words change places and the result is a 48
                // or 64-bit DIB row.
                std::memcpy(dst, src + 4, 2);
                std::memcpy(dst + 2, src + 2, 2);
                std::memcpy(dst + 4, src, 2);
                if (n == 8) std::memcpy(dst + 6, src + 6, 2);
            }
            break;
        }
        case Kind::kLab8: {
            const int n = l.spp;
            const int out = l.depth / 8;
            for (uint32_t x = 0; x < w; ++x, src += n, dst += out) {
                // a and b are two's complement, so a byte of 0xFF is -1 and not 255.
                LabToBgr(src[0], static_cast<int8_t>(src[1]), static_cast<int8_t>(src[2]), dst);
                if (out == 4) dst[3] = src[3];
            }
            break;
        }
        // RowSource::Row writes these pixels itself, from libtiff's packed raster.
        case Kind::kRgba:
            break;
    }
}

// Delivers converted rows of one directory, decoding a band (strip, row of
// tiles, or rows through the RGBA interface) when a row outside the band in
// hand is asked for.
class RowSource {
public:
    // Keeps references, not copies: the Layout must outlive the object, and the directory it
    // describes must stay current. Prepare has to succeed before the first Row.
    RowSource(TIFF* tif, const Layout& l, bool strict) : tif_(tif), l_(l), strict_(strict) {}
    ~RowSource()
    {
        // Begin allocates state inside rgba_, which may be released only if Begin succeeded.
        if (rgbaReady_) TIFFRGBAImageEnd(&rgba_);
    }

    // Settles the band height for the layout, checks libtiff's own tile or strip sizes against the
    // Layout and allocates the buffers. Decode does no further size checks, so its copies depend
    // on the conditions tested here.
    bool Prepare(QString* error)
    {
        if (l_.kind == Kind::kRgba) {
            char message[1024] = {};
            if (!TIFFRGBAImageBegin(&rgba_, tif_, strict_ ? 1 : 0, message))
                return Refuse(error, QString::fromLocal8Bit(message));
            // Set before Alloc, which can still fail, so that the destructor releases the RGBA
            // state in that case too.
            rgbaReady_ = true;
            // Starts from the file's own tile or strip height, so that a band normally covers
            // whole blocks and none is decoded twice.
            bandRows_ = l_.tiled ? l_.tileHeight : l_.rowsPerStrip;
            // Bands of at most 64 MiB of RGBA.
            const uint64_t cap = std::max<uint64_t>(1, (uint64_t(64) << 20) / (uint64_t(l_.width) * 4));
            bandRows_ = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint32_t>(bandRows_, 1), cap));
            return Alloc(uint64_t(l_.width) * 4 * bandRows_, error);
        }
        if (l_.tiled) {
            bandRows_ = l_.tileHeight;
            const uint64_t tile = TIFFTileSize64(tif_);
            tileRowBytes_ = TIFFTileRowSize64(tif_);
            // Decode copies tileHeight rows at steps of tileRowBytes_ out of tile_, so their
            // product must fit in the tile size libtiff reports.
            if (tile == 0 || tileRowBytes_ == 0 || tileRowBytes_ * l_.tileHeight > tile ||
                tile > uint64_t(TiffFile::kMaxSingleAlloc))
                return Refuse(error, QStringLiteral("TIFF: tile size out of range"));
            tile_.resize(static_cast<size_t>(tile));
            // Room for the full tile height even when the image ends inside the last row of tiles,
            // because Decode copies every row of each tile.
            return Alloc(l_.fileRowBytes * bandRows_, error);
        }
        bandRows_ = l_.rowsPerStrip;
        const uint64_t strip = TIFFStripSize64(tif_);
        // The strip must hold all its rows at the row size ConvertRow steps by. rowsPerStrip was
        // clamped to the height, so a single-strip file is measured by its real rows.
        if (strip == 0 || strip < l_.fileRowBytes * std::min(bandRows_, l_.height) ||
            strip > uint64_t(TiffFile::kMaxSingleAlloc))
            return Refuse(error, QStringLiteral("TIFF: strip size out of range"));
        return Alloc(strip, error);
    }

    // File row y into dst; false when its band could not be decoded (the
    // row is then white, and in strict mode the read is to stop).
    bool Row(uint32_t y, uint8_t* dst)
    {
        // One band is held at a time. Rows asked for in rising order decode each band once,
        // whereas jumping back and forth would decode on every change of band.
        const uint32_t band = y / bandRows_;
        if (band != band_) {
            band_ = band;
            bandOk_ = Decode(band);
        }
        const uint32_t r = y - band * bandRows_;
        if (l_.kind == Kind::kRgba) {
            // The last band may be shorter, and the flip below must use the number of rows
            // actually decoded.
            const uint32_t rows = std::min(bandRows_, l_.height - band * bandRows_);
            // TIFFRGBAImageGet fills its raster from the bottom up, so in a band of 16 rows the
            // top one, r = 0, lies at raster row 15.
            const auto* px =
                reinterpret_cast<const uint32_t*>(band_buf_.data()) + size_t(rows - 1 - r) * l_.width;
            const int n = l_.depth / 8;
            for (uint32_t x = 0; x < l_.width; ++x, dst += n) {
                const uint32_t v = px[x];
                // libtiff packs each pixel into one 32-bit value; its macros take the channels out
                // the same way on either byte order.
                dst[0] = static_cast<uint8_t>(TIFFGetB(v));
                dst[1] = static_cast<uint8_t>(TIFFGetG(v));
                dst[2] = static_cast<uint8_t>(TIFFGetR(v));
                if (n == 4) dst[3] = static_cast<uint8_t>(TIFFGetA(v));
            }
        } else {
            ConvertRow(l_, band_buf_.data() + size_t(r) * l_.fileRowBytes, dst);
        }
        // The outcome is remembered with the band, so each row of a failed band reports false
        // without another decode.
        return bandOk_;
    }

    const QString& FirstError() const { return firstError_; }

private:
    // Refuses empty and oversized requests before touching memory. The buffer starts at 0xFF, the
    // same value a failed band is filled with.
    bool Alloc(uint64_t bytes, QString* error)
    {
        if (bytes == 0 || bytes > uint64_t(TiffFile::kMaxSingleAlloc) || !DibMemoryAvailable(bytes))
            return Refuse(error, QStringLiteral("TIFF: band of %1 bytes out of range").arg(bytes));
        band_buf_.assign(static_cast<size_t>(bytes), 0xFF);
        return true;
    }

    void Fail(const QString& text)
    {
        // Later failures usually follow from the first, so the first one is kept.
        if (firstError_.isEmpty()) firstError_ = text;
    }

    // Fills band_buf_ with the band's rows at the spacing Row expects. After a failure, the part
    // that could not be read is 0xFF, so a caller that goes on anyway gets white and not the band
    // before.
    bool Decode(uint32_t band)
    {
        const uint32_t y0 = band * bandRows_;
        if (l_.kind == Kind::kRgba) {
            const uint32_t rows = std::min(bandRows_, l_.height - y0);
            // The offset selects the band's first row; together with the row count passed below it
            // limits the decode to this band.
            rgba_.row_offset = static_cast<int>(y0);
            rgba_.col_offset = 0;
            auto* raster = reinterpret_cast<uint32_t*>(band_buf_.data());
            if (!TIFFRGBAImageGet(&rgba_, raster, l_.width, rows)) {
                Fail(QStringLiteral("TIFFRGBAImageGet failed at row %1").arg(y0));
                std::fill(band_buf_.begin(), band_buf_.end(), uint8_t{0xFF});
                return false;
            }
            return true;
        }
        if (!l_.tiled) {
            const tmsize_t n = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y0, 0), band_buf_.data(),
                                                    static_cast<tmsize_t>(band_buf_.size()));
            const uint64_t need = l_.fileRowBytes * std::min(bandRows_, l_.height - y0);
            // A short strip counts as failed even if libtiff returned some bytes, since the rest
            // of the buffer would still hold the previous band.
            if (n < 0 || uint64_t(n) < need) {
                Fail(QStringLiteral("TIFFReadEncodedStrip failed at row %1").arg(y0));
                std::fill(band_buf_.begin(), band_buf_.end(), uint8_t{0xFF});
                return false;
            }
            return true;
        }
        bool ok = true;
        const uint64_t bitsPerPixel = uint64_t(l_.bps) * l_.spp;
        // x is 64 bits wide so that adding the tile width cannot wrap for images close to the
        // 32-bit limit.
        for (uint64_t x = 0; x < l_.width; x += l_.tileWidth) {
            // TIFF tile widths are multiples of 16, so a tile starts on a whole byte even for
            // 1-bit samples: the second 256-pixel tile begins at byte 32.
            const uint64_t at = x * bitsPerPixel / 8;
            if (at >= l_.fileRowBytes) break;
            // The last tile is cut at the image's edge. For RGB 300 pixels wide with 256-pixel
            // tiles, the row has 900 bytes and the second tile, at 768, supplies 132.
            const uint64_t len = std::min(tileRowBytes_, l_.fileRowBytes - at);
            const bool read = TIFFReadTile(tif_, tile_.data(), static_cast<uint32_t>(x), y0, 0, 0) >= 0;
            if (!read) {
                // One bad tile marks the whole band as failed, but the loop goes on, so the good
                // tiles beside it still show.
                ok = false;
                Fail(QStringLiteral("TIFFReadTile failed at %1, %2").arg(x).arg(y0));
            }
            for (uint32_t r = 0; r < l_.tileHeight; ++r) {
                uint8_t* to = band_buf_.data() + r * l_.fileRowBytes + at;
                if (read)
                    std::memcpy(to, tile_.data() + r * tileRowBytes_, static_cast<size_t>(len));
                else
                    std::memset(to, 0xFF, static_cast<size_t>(len));
            }
        }
        return ok;
    }

    TIFF* tif_;
    const Layout& l_;
    // Handed to libtiff as its stop-on-error flag for the RGBA interface; stopping after a failed
    // Row is up to the caller.
    bool strict_;
    uint32_t bandRows_ = 1;
    // UINT32_MAX means no band yet; no real band reaches it, since a row number is below the
    // height. The first Row therefore decodes.
    uint32_t band_ = UINT32_MAX;
    bool bandOk_ = false;
    uint64_t tileRowBytes_ = 0;
    std::vector<uint8_t> band_buf_;
    // Scratch for one tile before it is cut into rows; used for tiled layouts outside the RGBA
    // interface.
    std::vector<uint8_t> tile_;
    TIFFRGBAImage rgba_{};
    bool rgbaReady_ = false;
    QString firstError_;
};

// ---- regions, block by block ----

// Pixels [x0, x0 + n) of a file row into DIB pixels. x0 must start on a
// byte of the file row and, for 4-bit output, on a nibble pair.
void ConvertSpan(const Layout& l, const uint8_t* row, uint32_t x0, uint32_t n, uint8_t* dst)
{
    // Narrows a copy of the Layout to n pixels and lets ConvertRow do the work. For 1-bit pixels,
    // x0 = 16 and n = 10 start at byte 2 with 2 file bytes and a 4-byte DIB row. For nibble output
    // dst must hold that padded row, as ConvertRow clears all of it.
    const uint64_t bits = uint64_t(l.bps) * l.spp;
    Layout span = l;
    span.width = n;
    span.fileRowBytes = (uint64_t(n) * bits + 7) / 8;
    span.dibRowBytes = DibRowBytesFromBits(int64_t(n) * l.depth);
    ConvertRow(span, row + uint64_t(x0) * bits / 8, dst);
}

template <size_t N>
void PickBytes(const uint8_t* span, uint32_t s0, const uint32_t* columns, int xa, int xb, uint8_t* dst)
{
    // With the pixel size a template constant, each memcpy becomes a plain load and store.
    for (int x = xa; x < xb; ++x) std::memcpy(dst + size_t(x) * N, span + size_t(columns[x] - s0) * N, N);
}

// Output pixels [xa, xb) of a row through the column map, from DIB pixels
// that start at source column s0 (a multiple of 8 for depths 1 and 4). For
// depths 1 and 4 the output row must have been zeroed.
void PickColumns(int depth, const uint8_t* span, uint32_t s0, const uint32_t* columns, int xa, int xb,
                 uint8_t* dst)
{
    switch (depth) {
        case 1:
            // Pixels run from the highest bit down. Set bits alone are written, which is why the
            // output row has to be zero beforehand.
            for (int x = xa; x < xb; ++x) {
                const uint32_t c = columns[x] - s0;
                if (span[c >> 3] & (0x80 >> (c & 7))) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            return;
        case 4:
            for (int x = xa; x < xb; ++x) {
                const uint32_t c = columns[x] - s0;
                // Even pixels sit in the high nibble: c = 5 reads the low nibble of byte 2.
                const uint8_t v = c & 1 ? span[c >> 1] & 0x0F : span[c >> 1] >> 4;
                dst[x >> 1] |= static_cast<uint8_t>(x & 1 ? v : v << 4);
            }
            return;
        case 8:
            return PickBytes<1>(span, s0, columns, xa, xb, dst);
        case 16:
            return PickBytes<2>(span, s0, columns, xa, xb, dst);
        case 24:
            return PickBytes<3>(span, s0, columns, xa, xb, dst);
        case 32:
            return PickBytes<4>(span, s0, columns, xa, xb, dst);
        case 48:
            return PickBytes<6>(span, s0, columns, xa, xb, dst);
        case 64:
            return PickBytes<8>(span, s0, columns, xa, xb, dst);
        default:
            return;
    }
}

// PickColumns straight from file pixels (source column s0 first) for the
// layouts whose DIB pixel is the file pixel or its first and third bytes
// exchanged, without converting the columns left out; false for others.
bool PickFromFile(const Layout& l, const uint8_t* row, uint32_t s0, const uint32_t* columns, int xa, int xb,
                  uint8_t* dst)
{
    // 0 marks the kinds that need arithmetic or another pixel size, such as grey with alpha or
    // Lab; for those the caller converts a span first.
    const int n = l.kind == Kind::kRgb8 ? 3 : l.kind == Kind::kRgba8 ? 4 : 0;
    // 8 and 16-bit copies have identical pixels in file and DIB. Copies of 1 or 4 bits are left
    // out, since their spans need byte alignment.
    if (l.kind == Kind::kCopy && l.depth >= 8) {
        PickColumns(l.depth, row, s0, columns, xa, xb, dst);
        return true;
    }
    if (!n) return false;
    dst += size_t(xa) * n;
    for (int x = xa; x < xb; ++x, dst += n) {
        const uint8_t* p = row + size_t(columns[x] - s0) * n;
        dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        if (n == 4) dst[3] = p[3];
    }
    return true;
}

using Block = std::shared_ptr<const uint8_t[]>;

// Decoded blocks of the region reads, shared by every open file, so that
// the next view of a file (a pan, a repaint, a zoom back) decodes only the
// blocks it adds. The least recently used go first; a file's go when it
// closes. The buffers of blocks that go and that nobody else holds are kept
// (up to kSpareBytes) for the next blocks to decode into: a view of files
// opened afresh then fills pages already mapped instead of faulting in a
// fresh allocation per tile.
class BlockCache {
public:
    // Never destroyed: files may close during exit.
    static BlockCache& Get()
    {
        static BlockCache* cache = new BlockCache;
        return *cache;
    }

    // A buffer of `size` bytes for a block to decode into, its contents
    // undefined.
    std::shared_ptr<uint8_t[]> Take(uint64_t size)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Needs an exact size, which files with the same tile layout share. The search starts
            // at the most recently returned buffer, and the gap is filled with the last entry, so
            // nothing is shifted. Without a match the allocation happens outside the lock and is
            // not zeroed.
            for (size_t i = spare_.size(); i-- > 0;)
                if (spare_[i].size == size) {
                    std::shared_ptr<uint8_t[]> bytes = std::move(spare_[i].bytes);
                    spare_[i] = std::move(spare_.back());
                    spare_.pop_back();
                    spareTotal_ -= size;
                    return bytes;
                }
        }
        return std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    }

    // A hit moves to the front, which makes it the last to be evicted. The returned pointer shares
    // ownership, so the bytes stay valid for the reader even if the entry is evicted meanwhile.
    Block Find(uint64_t file, uint64_t block)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = index_.find(Key{file, block});
        if (it == index_.end()) return nullptr;
        used_.splice(used_.begin(), used_, it->second);
        return it->second->bytes;
    }

    void Put(uint64_t file, uint64_t block, Block bytes, uint64_t size)
    {
        // A block of more than an eighth would sweep out a view's worth.
        if (size > kBytes / 8) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const Key key{file, block};
        // Two readers may have decoded the same block at once. The first entry stays, and the
        // second reader goes on with its own buffer.
        if (index_.count(key)) return;
        while (total_ + size > kBytes && !used_.empty()) Erase(std::prev(used_.end()));
        // The eviction loop ends with enough room, because a single block is at most an eighth of
        // the limit.
        used_.push_front(Entry{key, std::move(bytes), size});
        index_.emplace(key, used_.begin());
        total_ += size;
    }

    // Walks the whole list, as the index cannot be searched by file alone. Erasing a list node
    // leaves the other iterators valid.
    void Drop(uint64_t file)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = used_.begin(); it != used_.end();)
            it = it->key.file == file ? Erase(it) : std::next(it);
    }

private:
    static constexpr uint64_t kBytes = uint64_t{64} << 20;
    // On top of kBytes: spares are counted in spareTotal_ and no longer in total_.
    static constexpr uint64_t kSpareBytes = uint64_t{16} << 20;

    // file is the id given out by FinishOpen; block holds the directory in its upper 32 bits and
    // the tile or strip number in the lower.
    struct Key {
        uint64_t file, block;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            // File ids are small and consecutive. Multiplying by a large odd constant spreads them
            // over all 64 bits, so that the XOR with small block numbers does not make
            // neighbouring files collide.
            return std::hash<uint64_t>()(k.file * 0x9E3779B97F4A7C15u ^ k.block);
        }
    };
    struct Entry {
        Key key;
        Block bytes;
        uint64_t size;
    };

    // The caller must hold mutex_. Entries are shared out by Find under that same lock, so a count
    // of 1 cannot rise while this runs. Returns the entry that followed, for loops that erase as
    // they go.
    std::list<Entry>::iterator Erase(std::list<Entry>::iterator it)
    {
        total_ -= it->size;
        // Held by no reader: no one can reach it once it leaves the index.
        if (it->bytes.use_count() == 1 && spareTotal_ + it->size <= kSpareBytes) {
            spareTotal_ += it->size;
            spare_.push_back(Spare{std::const_pointer_cast<uint8_t[]>(std::move(it->bytes)), it->size});
        }
        // The index goes first, since the key it is looked up by lives in the list node freed on
        // the next line.
        index_.erase(it->key);
        return used_.erase(it);
    }

    std::mutex mutex_;
    // A list, because the index stores iterators into it and moving an entry to the front must
    // leave them valid.
    std::list<Entry> used_;  // most recent first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    uint64_t total_ = 0;
    struct Spare {
        std::shared_ptr<uint8_t[]> bytes;
        uint64_t size;
    };
    std::vector<Spare> spare_;
    uint64_t spareTotal_ = 0;
};

// Decodes one block of a directory at a time: a tile, or a strip (a block
// as wide as the image), through the cache of the file (0: none). A block
// that cannot be decoded reads as 0xFF bytes, is not kept, and its message
// is kept.
class BlockReader {
public:
    // As with RowSource, the Layout is held by reference, the directory must stay current, and
    // Prepare comes before Read.
    BlockReader(TIFF* tif, const Layout& l, uint64_t file) : tif_(tif), l_(l), file_(file) {}

    uint32_t Width() const { return l_.tiled ? l_.tileWidth : l_.width; }
    uint32_t Height() const { return l_.tiled ? l_.tileHeight : l_.rowsPerStrip; }

    bool Prepare(QString* error)
    {
        if (l_.tiled) {
            bytes_ = TIFFTileSize64(tif_);
            rowBytes_ = TIFFTileRowSize64(tif_);
            // Every row of a tile must hold the full tile width, since a region may sample any
            // column of it.
            const uint64_t need = (uint64_t(l_.tileWidth) * l_.bps * l_.spp + 7) / 8;
            if (bytes_ == 0 || rowBytes_ < need || rowBytes_ * l_.tileHeight > bytes_)
                return Refuse(error, QStringLiteral("TIFF: tile size out of range"));
        } else {
            bytes_ = TIFFStripSize64(tif_);
            rowBytes_ = l_.fileRowBytes;
            if (bytes_ == 0 || bytes_ < rowBytes_ * std::min(l_.rowsPerStrip, l_.height))
                return Refuse(error, QStringLiteral("TIFF: strip size out of range"));
        }
        if (bytes_ > uint64_t(TiffFile::kMaxSingleAlloc) || !DibMemoryAvailable(bytes_))
            return Refuse(error, QStringLiteral("TIFF: band of %1 bytes out of range").arg(bytes_));
        return true;
    }

    // The block whose top left pixel is (x, y).
    void Read(uint32_t x, uint32_t y)
    {
        // Directory and block number; a file has fewer than 2^32 blocks.
        const uint64_t key = uint64_t(TIFFCurrentDirectory(tif_)) << 32 |
                             (l_.tiled ? TIFFComputeTile(tif_, x, y, 0, 0) : TIFFComputeStrip(tif_, y, 0));
        // A cached block was decoded in full, as failures do not reach Keep, so a hit needs no
        // further check.
        if (file_ && (block_ = BlockCache::Get().Find(file_, key))) return;
        const std::shared_ptr<uint8_t[]> bytes = BlockCache::Get().Take(bytes_);
        // block_ is set before decoding, so Row has valid memory whether the read succeeds or the
        // white fill below takes over. The reference to the block before is dropped here.
        block_ = bytes;
        const tmsize_t size = static_cast<tmsize_t>(bytes_);
        if (l_.tiled) {
            if (TIFFReadTile(tif_, bytes.get(), x, y, 0, 0) >= 0) return Keep(key);
            Fail(QStringLiteral("TIFFReadTile failed at %1, %2").arg(x).arg(y));
        } else {
            const tmsize_t n = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y, 0), bytes.get(), size);
            // The last strip may hold fewer rows. y is the strip's first row, so height - y is
            // what remains of the image.
            if (n >= 0 && uint64_t(n) >= rowBytes_ * std::min(l_.rowsPerStrip, l_.height - y))
                return Keep(key);
            Fail(QStringLiteral("TIFFReadEncodedStrip failed at row %1").arg(y));
        }
        // Covers the whole buffer, which may hold part of a decode or the old contents of a reused
        // spare.
        std::fill(bytes.get(), bytes.get() + size, uint8_t{0xFF});
    }

    // The pointer is good until the next Read, and r counts from the top of the block.
    const uint8_t* Row(uint32_t r) const { return block_.get() + size_t(r) * size_t(rowBytes_); }
    const QString& FirstError() const { return firstError_; }

private:
    void Keep(uint64_t key)
    {
        if (file_) BlockCache::Get().Put(file_, key, block_, bytes_);
    }

    void Fail(const QString& text)
    {
        if (firstError_.isEmpty()) firstError_ = text;
    }

    TIFF* tif_;
    const Layout& l_;
    uint64_t file_;
    uint64_t bytes_ = 0;
    uint64_t rowBytes_ = 0;
    Block block_;
    QString firstError_;
};

QString FileTitle(const QString& path)
{
    QString name;
    ZuPath::Split(path, nullptr, nullptr, &name, nullptr);
    return name;
}

// Text of an 8-bit tag: UTF-8 when it is valid UTF-8, else code page 932.
QString TagText(const char* text)
{
    const QByteArray bytes(text);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) return decoded;
    return ZuStr::AnsiToCString(text);
}

}  // namespace

// ---- GeoTIFF tags ----

int IsLibTiffEnabled()
{
    return ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("LibTIFF"), 1);
}

// Rounds up to whole 32-bit words: 10 pixels of 1 bit take 4 bytes, and 5 pixels of 24 bits, 120
// bits, take 16.
int64_t DibRowBytesFromBits(int64_t bits) { return (bits + 31) / 32 * 4; }

void RegisterGeoTiffFields(TIFF* tif)
{
    // Can be called repeatedly on a handle: once the key directory tag is known, the set counts as
    // registered. The tag readers and writers here call it first, because libtiff gets and sets a
    // tag through its field definition.
    if (!tif || TIFFFindField(tif, ZuGeoTiff::kTagKeyDirectory, TIFF_ANY)) return;
    MergeGeoTiffFields(tif);
}

std::unique_ptr<TiffFile> OpenTiffFile(const QString& path, const char* mode)
{
    QStringList messages;
    auto file = TiffFile::Open(path, mode, &messages);
    if (!file) {
        // There is no file object to hold the messages after a failed open, so they go to the
        // process-wide text.
        AppendMessages(messages);
        return nullptr;
    }
    RegisterGeoTiffFields(file->Handle());
    return file;
}

// Must run before the first row is written, while the directory still accepts tags. Without a
// georeference, or if the tags cannot be made, it returns 0 and sets nothing.
int WriteGeoTiffTags(TIFF* tif, const ZuGeoTiffInfo* info, int width, int height)
{
    if (!tif || !info || !info->IsGeoreferenced()) return 0;
    ZuGeoTiffTags tags;
    if (!info->MakeTags(width, height, tags)) return 0;
    RegisterGeoTiffFields(tif);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, tags.software.constData());
    // Replaces the page name that WriteImage has already set from the image title.
    if (!tags.pageName.isEmpty()) TIFFSetField(tif, TIFFTAG_PAGENAME, tags.pageName.left(1023).constData());
    // TIFFSetField is variadic, so the compiler converts nothing: the count has to be passed as
    // exactly 32 bits, followed by the pointer. Empty arrays leave the tag out.
    auto doubles = [&](uint32_t tag, const std::vector<double>& v) {
        if (!v.empty()) TIFFSetField(tif, tag, static_cast<uint32_t>(v.size()), v.data());
    };
    doubles(ZuGeoTiff::kTagTransformation, tags.transformation);
    doubles(ZuGeoTiff::kTagPixelScale, tags.pixelScale);
    doubles(ZuGeoTiff::kTagTiepoint, tags.tiePoints);
    if (!tags.keyDirectory.empty())
        TIFFSetField(tif, ZuGeoTiff::kTagKeyDirectory, static_cast<uint32_t>(tags.keyDirectory.size()),
                     tags.keyDirectory.data());
    doubles(ZuGeoTiff::kTagDoubleParams, tags.doubleParams);
    if (!tags.asciiParams.isEmpty())
        TIFFSetField(tif, ZuGeoTiff::kTagAsciiParams, tags.asciiParams.constData());
    return 1;
}

// Reads from the current directory. keys is reset first, so nothing survives from an earlier file,
// and 1 means that the tags were looked at, even if there were none.
int ReadGeoTiffTags(TIFF* tif, ZuGeoTiffKeys* keys)
{
    if (!tif || !keys) return 0;
    keys->Reset();
    RegisterGeoTiffFields(tif);
    ZuGeoTiffTags tags;
    // The pointers libtiff hands out belong to it and last until the directory changes, so each
    // value is copied at once.
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text) tags.pageName = QByteArray(text);
    if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &text) && text) tags.software = QByteArray(text);
    auto doubles = [&](uint32_t tag, std::vector<double>& out) {
        uint32_t count = 0;
        double* values = nullptr;
        if (TIFFGetField(tif, tag, &count, &values) && values) out.assign(values, values + count);
    };
    doubles(ZuGeoTiff::kTagTransformation, tags.transformation);
    doubles(ZuGeoTiff::kTagTiepoint, tags.tiePoints);
    doubles(ZuGeoTiff::kTagPixelScale, tags.pixelScale);
    doubles(ZuGeoTiff::kTagDoubleParams, tags.doubleParams);
    uint32_t count = 0;
    uint16_t* shorts = nullptr;
    if (TIFFGetField(tif, ZuGeoTiff::kTagKeyDirectory, &count, &shorts) && shorts)
        tags.keyDirectory.assign(shorts, shorts + count);
    if (TIFFGetField(tif, ZuGeoTiff::kTagAsciiParams, &text) && text && *text)
        tags.asciiParams = QByteArray(text);
    keys->FromTags(tags);
    return 1;
}

// ---- messages ----

void ClearTiffErrorText()
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    g_tiffText.clear();
    g_ownMessage.clear();
}

QString GetTiffErrorText()
{
    // Library lines each end in CR LF and the program's own message follows without one: lines a
    // and b with own message c give a, CR LF, b, CR LF, c.
    std::lock_guard<std::mutex> lock(g_textMutex);
    QString text = g_tiffText.join(QStringLiteral("\r\n"));
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    return text + g_ownMessage;
}

void SetTiffMessage(const QString* text)
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    // A null text clears the message.
    g_ownMessage = text ? *text : QString();
}

void TiffErrorHandler(const QString& text) { AppendMessages({text}); }

// ---- the object ----

QemWTiff::QemWTiff() = default;

QemWTiff::~QemWTiff()
{
    // Ids are not used twice, so the blocks could not be found again and would just take up room
    // until evicted. An id of 0 means no open ever succeeded.
    if (cacheId_) BlockCache::Get().Drop(cacheId_);
}

// Close and a failed FinishOpen copy the messages before the file object goes, so they can still
// be read afterwards.
QStringList QemWTiff::GetMessages() const { return file_ ? file_->Messages() : closedMessages_; }

// Returns the number of pyramid levels, or 0 on failure, for an empty path or when a file is
// already open.
int QemWTiff::Open(const QString& path)
{
    if (path.isEmpty() || file_) return 0;
    levels_.clear();
    file_ = OpenTiffFile(path, "r");
    return file_ ? FinishOpen(path) : 0;
}

// name stands in for the path: it gives the default title and the place where side files are
// looked for.
int QemWTiff::OpenMemory(const QByteArray& bytes, const QString& name)
{
    if (file_) return 0;
    levels_.clear();
    QStringList messages;
    file_ = TiffFile::OpenMemory(bytes, &messages);
    if (!file_) {
        AppendMessages(messages);
        return 0;
    }
    return FinishOpen(name);
}

// Shared end of both opens: lists the levels, finds the georeference and fills the header from
// directory 0, which is left current. When no usable first level is found, file_ is reset, so the
// object can be opened again.
int QemWTiff::FinishOpen(const QString& path)
{
    TIFF* tif = file_->Handle();
    bigTiff_ = file_->IsBigTiff() ? 1 : 0;
    path_ = path;
    keys_ = std::make_unique<ZuGeoTiffKeys>();
    ReadGeoTiffTags(tif, keys_.get());
    // Directories are the pyramid's levels; a chain that loops or breaks
    // ends the list where libtiff stops. Selecting a directory reads all its
    // tags again: the one open already is not selected anew.
    const tdir_t count = TIFFNumberOfDirectories(tif);
    Level last;
    // Stops at 64 levels, however many directories the file lists.
    for (tdir_t i = 0; i < count && i < 64; ++i) {
        if (TIFFCurrentDirectory(tif) != i && !TIFFSetDirectory(tif, i)) break;
        // Starts from the level before, so a directory that lacks one of these tags takes over the
        // previous value.
        Level level = last;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &level.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &level.height);
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &level.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &level.tileHeight);
        levels_.push_back(level);
        last = level;
    }
    if (levels_.empty() || (TIFFCurrentDirectory(tif) != 0 && !TIFFSetDirectory(tif, 0)) ||
        levels_[0].width == 0 || levels_[0].height == 0) {
        // Copied first, because the messages go with file_ two lines on.
        closedMessages_ = file_->Messages();
        AppendMessages(closedMessages_);
        file_.reset();
        levels_.clear();
        return 0;
    }
    const int w = static_cast<int>(std::min<uint32_t>(levels_[0].width, INT32_MAX));
    const int h = static_cast<int>(std::min<uint32_t>(levels_[0].height, INT32_MAX));
    if (!keys_->ToCoordInfo(*this, w, h)) {
        // The side files: a world file, else a table whose points are the
        // corners (other points need an image to hold them). The folder is
        // listed once for all of them.
        const NativePath::FolderListingScope oneListing;
        double rotation = 0;
        CoordInfoRecord r;
        std::vector<_FPOINT> map, px;
        // A world file wins. The table counts if its four points are the corners, and the tests
        // expect them in the order top left, top right, bottom right, bottom left.
        if (!::ReadWorldFile(path, *this, w, h, &rotation, 0) &&
            ReadTabFile(path, nullptr, GetRecord(r), map, px) && px.size() == 4 && px[0].x == 0 &&
            px[0].y == 0 && px[1].x == w && px[2].y == h && px[3].x == 0) {
            _FPOINT* q = r.Type == kDegree ? r.DegQP : r.RectQP;
            // The record starts at the bottom left and goes on to top left, top right and bottom
            // right, so the table's fourth point comes first.
            q[0] = map[3], q[1] = map[0], q[2] = map[1], q[3] = map[2];
            SetRecord(r);
        }
    } else if (!keys_->pageCitation.isEmpty()) {
        SetTitle(keys_->pageCitation);
    }
    uint16_t bps = 1, spp = 1, photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Bits per pixel follow DepthRule, not the Kind Describe picks: 8-bit grey with alpha is
    // announced as 16 here and read as 32. The cap keeps very large sample counts inside a WORD.
    header_ = BITMAPINFOHEADER{40, w, h, 1, static_cast<WORD>(std::min(DepthRule(bps, spp), 0xFFFF)), 0, 0,
                               0,  0, 0, 0};
    if (GetTitle().isEmpty()) SetTitle(FileTitle(path));
    float xres = 72.0f;
    // The upper limit also keeps the rounded value well inside an int.
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) || !std::isfinite(xres) || xres <= 0 || xres > 1e6f)
        xres = 72.0f;
    // 0x200 is added for CMYK, so an LZW file in CMYK reports 0x201.
    compression_ = CodeFromCompression(compression) + (photometric == PHOTOMETRIC_SEPARATED ? 0x200 : 0);
    dpi_ = static_cast<int>(std::lround(xres));
    SetPathName(path);
    // Counts from 1 because 0 tells BlockReader to bypass the cache. It is atomic since files may
    // be opened on several threads, and a new id per open keeps a reopened file from meeting
    // blocks of its former contents.
    static std::atomic<uint64_t> nextCacheId{1};
    cacheId_ = nextCacheId++;
    return static_cast<int>(levels_.size());
}

// Works through a temporary object, so the file is closed again on every way out.
int QemWTiff::LoadImage(const QString& path, QemImage* image, ZuGeoTiffKeys* keys, int page,
                        ZuProgress* progress)
{
    if (!image) return 0;
    QemWTiff tiff;
    if (!tiff.Open(path)) return 0;
    if (!tiff.ReadImage(image, page, keys, progress)) return 0;
    image->SetBigTiff(tiff.IsBigTiff());
    return 1;
}

// Reads one whole page and replaces the image's pixels, title, georeference and key pairs found in
// the tags. Returns 1 or 0, and may leave the image partly filled when decoding stops midway.
int QemWTiff::ReadImage(QemImage* image, int page, ZuGeoTiffKeys* keys, ZuProgress* progress)
{
    if (!image || !file_ || levels_.empty()) return 0;
    TIFF* tif = file_->Handle();
    // Pages count from 1. Zero or less means the page read last, which pageDir_ remembers; region
    // reads may have moved libtiff elsewhere, hence the check on the next line.
    const auto dir = static_cast<tdir_t>(page >= 1 ? page - 1 : pageDir_);
    if (TIFFCurrentDirectory(tif) != dir && !TIFFSetDirectory(tif, dir)) return 0;
    pageDir_ = dir;
    Layout l;
    QString error;
    // Sets the single own message and adds the library's lines, then gives 0 so callers can return
    // it directly.
    auto fail = [&](const QString& text) {
        SetTiffMessage(&text);
        AppendMessages(file_->Messages());
        return 0;
    };
    if (!Describe(tif, l, &error)) return fail(error);
    // The whole picture at once is held to the decode budget; a tiled
    // pyramid read by region is not.
    if (!DecodeBudget::Fits(l.width, l.height))
        return fail(QStringLiteral("TIFF: image size %1 x %2 is past the decoding budget")
                        .arg(l.width)
                        .arg(l.height));
    // Computed in 64 bits and tested before the DIB is created.
    const uint64_t pixelBytes = uint64_t(l.dibRowBytes) * l.height;
    if (pixelBytes > uint64_t(QemImage::kMaxPixelBytes) || !DibMemoryAvailable(pixelBytes) ||
        !image->CreateDib(static_cast<int>(l.width), static_cast<int>(l.height), l.depth, 0, nullptr, 1, -1))
        return fail(QStringLiteral("メモリ不足でイメージを生成できません"));
    image->SetTitle(QString());
    FillColorTable(tif, l, image->GetColorTable(), image->GetColorsUsed());

    // Strict: the first band that fails ends the load, unlike the region path, which goes on with
    // white.
    RowSource rows(tif, l, true);
    if (!rows.Prepare(&error)) return fail(error);
    QemImageProgress report(progress, l.height);
    uint8_t* bits = image->GetBits();
    const DecodeBudget::Clock clock;
    for (uint32_t t = 0; t < l.height; ++t) {
        // A true result ends the load without any message.
        if (report.Step(t + 1)) return 0;
        if (clock.Expired()) return fail(QStringLiteral("TIFF: decoding took longer than its budget"));
        // DIB rows are stored bottom up, so in an image of 100 rows file row 0 goes to row 99.
        if (!rows.Row(t, bits + size_t(l.height - 1 - t) * size_t(l.dibRowBytes)))
            return fail(rows.FirstError());
    }

    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text && *text)
        image->SetTitle(ZuStr::AnsiToCString(text));
    image->SetDpi(static_cast<int>(std::lround(l.xres)));
    // Read anew from this page's directory; keys_ holds what the open found and may belong to
    // another page.
    ZuGeoTiffKeys local;
    ReadGeoTiffTags(tif, &local);
    const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
    if (!local.ToCoordInfo(*image, w, h)) {
        image->SetCoordType(CoordInfo::kPaper);
        const int dpi = image->GetDpi();
        if (dpi > 0) {
            CoordInfoRecord r;
            image->GetRecord(r);
            // Pixels to millimetres: 2480 pixels at 300 dpi make about 210 mm, at 11.8 dots per
            // millimetre.
            r.PaperSize.width = w / double(dpi) * 25.4;
            r.PaperSize.height = h / double(dpi) * 25.4;
            r.PaperResolution[0] = r.PaperResolution[1] = dpi / 25.4;
            image->SetRecord(r);
        }
        const QString own = path_;
        // Comes after the paper defaults so that a side file, if there is one, can override them.
        image->ReadSidecarGeoref(&own, 0);
    } else if (!local.pageCitation.isEmpty()) {
        image->SetTitle(local.pageCitation);
        if (!image->Rec().RectCornerMode && !image->Rec().DegCornerMode)
            image->SetRotation(local.GetRotation());
        // 32767 is the GeoTIFF code for a user-defined value.
        image->SetUserDefinedProj(local.projectedCsType == 32767 ? 1 : 0);
        if (!local.keyCitation.isEmpty()) {
            const QString key = QStringLiteral("GTCitationGeoKey");
            SetKeyPairValue(&key, &local.keyCitation, image->GetKeyPairs());
        }
    }
    if (keys) keys->CopyFrom(local);
    image->SetTiffCompress(CodeFromCompression(l.compression));
    image->SetCmyk(l.photometric == PHOTOMETRIC_SEPARATED ? 1 : 0);
    if (image->GetTitle().isEmpty()) image->SetTitle(FileTitle(path_));
    void* rights = nullptr;
    if (TIFFGetField(tif, kTagCopyright, &rights) && rights && *static_cast<char*>(rights)) {
        const QString key = QStringLiteral("CopyRight");
        // Decoded as UTF-8 first, which is how WriteImage stores it.
        const QString value = TagText(static_cast<char*>(rights));
        SetKeyPairValue(&key, &value, image->GetKeyPairs());
    }
    return 1;
}

// rect is in pixels of the full-size level and is clipped in place, so the caller can see which
// part was delivered. The result can be smaller than rect times scale and is null when nothing is
// left to read.
ZuDibPtr QemWTiff::ReadRegion(RECT& rect, double scale, int, COLORREF)
{
    if (!file_ || levels_.empty() || !(scale > 0)) return nullptr;
    const Level& top = levels_[0];
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = static_cast<LONG>(std::min<int64_t>(rect.right, top.width));
    rect.bottom = static_cast<LONG>(std::min<int64_t>(rect.bottom, top.height));
    if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;

    size_t level = 0;
    if (scale <= 0.5 && levels_.size() >= 2) {
        // Takes the first level no wider than 1.5 times the wanted scale, or the last level if
        // none is that small. With levels at 1, 0.5 and 0.25, a scale of 0.4 allows 0.6 and picks
        // 0.5.
        level = levels_.size() - 1;
        for (size_t i = 0; i < levels_.size(); ++i)
            if (double(levels_[i].width) / top.width <= scale * 1.5) {
                level = i;
                break;
            }
    }
    const Level& lv = levels_[level];
    RECT r = rect;
    if (level > 0) {
        // The left and top are cut down and the right and bottom rounded. From a width of 1000 to
        // a level of 333, columns 100 to 200 become 33 to 67.
        r.left = static_cast<LONG>(double(lv.width) * rect.left / top.width);
        r.top = static_cast<LONG>(double(lv.height) * rect.top / top.height);
        r.right = static_cast<LONG>(double(lv.width) * rect.right / top.width + 0.5);
        r.bottom = static_cast<LONG>(double(lv.height) * rect.bottom / top.height + 0.5);
        r.right = std::min<LONG>(r.right, static_cast<LONG>(lv.width));
        r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(lv.height));
    }
    int w = static_cast<int>((rect.right - rect.left) * scale + 0.5);
    int h = static_cast<int>((rect.bottom - rect.top) * scale + 0.5);
    // ReadScaled does not enlarge. At scale 0.3 a span of 1000 pixels asks for 300, but a level at
    // 0.25 has 250 of them, and 250 is what comes back.
    w = std::min<int>(w, r.right - r.left);
    h = std::min<int>(h, r.bottom - r.top);
    // Selecting a directory reads all its tags again: only on a change, and
    // the page of ReadImage is selected again when it reads.
    TIFF* tif = file_->Handle();
    const auto dir = static_cast<tdir_t>(level);
    if (TIFFCurrentDirectory(tif) != dir && !TIFFSetDirectory(tif, dir)) return nullptr;
    return ReadScaled(r, w, h);
}

// Samples the nearest source pixels of the current directory without averaging. A block that
// cannot be decoded shows as white and leaves a message, while a layout or size problem gives
// null.
ZuDibPtr QemWTiff::ReadScaled(const RECT& rc, int w, int h)
{
    TIFF* tif = file_->Handle();
    if (w < 1 || h < 1 || rc.right - rc.left < w || rc.bottom - rc.top < h) return nullptr;
    Layout l;
    QString error;
    if (!Describe(tif, l, &error)) {
        file_->AddMessage(error);
        return nullptr;
    }
    // rc was worked out from the level list, so it is checked again against the directory actually
    // described.
    if (rc.left < 0 || rc.top < 0 || uint32_t(rc.right) > l.width || uint32_t(rc.bottom) > l.height)
        return nullptr;
    // Every pixel of a sampled row is written below: only what is not (the
    // rows' padding, rows no source row maps to) takes the white fill.
    QemImage out;
    if (!out.CreateDib(w, h, l.depth, 0, nullptr, 4, -1)) return nullptr;
    FillColorTable(tif, l, out.GetColorTable(), out.GetColorsUsed());

    // Each output row takes the first source row that maps to it (-1: none);
    // both maps grow with their index.
    const double spanX = rc.right - rc.left, spanY = rc.bottom - rc.top;
    std::vector<int64_t> sourceRows(static_cast<size_t>(h), -1);
    for (int64_t y = rc.top; y < rc.bottom; ++y) {
        // For 4 source rows and 2 output rows, rows 0 to 3 map to 0, 1, 1 and 2: output 0 takes
        // row 0, output 1 takes row 1, and 2 falls outside and is dropped. At equal heights each
        // row maps to itself.
        const int j = static_cast<int>(h * double(y - rc.top) / spanY + 0.5);
        if (j >= 0 && j < h && sourceRows[size_t(j)] < 0) sourceRows[size_t(j)] = y;
    }
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    // x / w stays below 1, so the column stays left of rc.right. Eight source columns shrunk to
    // four give offsets 0, 2, 4 and 6.
    for (int x = 0; x < w; ++x) columns[size_t(x)] = static_cast<uint32_t>(double(x) / w * spanX + rc.left);
    const int64_t outRow = out.GetRowBytes();
    uint8_t* bits = out.GetBits();
    // Output rows count from the top, the DIB's from the bottom.
    auto outputRow = [&](int j) { return bits + size_t(h - 1 - j) * size_t(outRow); };
    // Bits and nibbles are ORed in.
    const size_t used = l.depth >= 8 ? size_t(w) * size_t(l.depth / 8) : 0;
    // At 24 bits a row of 5 pixels uses 15 of its 16 bytes, so a single padding byte is filled
    // when a source row exists.
    for (int j = 0; j < h; ++j) {
        if (sourceRows[size_t(j)] < 0)
            std::memset(outputRow(j), 0xFF, size_t(outRow));
        else if (l.depth < 8)
            std::memset(outputRow(j), 0, size_t(outRow));
        else
            std::memset(outputRow(j) + used, 0xFF, size_t(outRow) - used);
    }

    QString firstError;
    if (l.kind == Kind::kRgba) {
        // libtiff's RGBA interface delivers whole rows.
        RowSource rows(tif, l, false);
        if (!rows.Prepare(&error)) {
            file_->AddMessage(error);
            return nullptr;
        }
        std::vector<uint8_t> line(static_cast<size_t>(l.dibRowBytes) + 256);
        for (int j = 0; j < h; ++j) {
            if (sourceRows[size_t(j)] < 0) continue;
            // The result is not tested: a failed band has already been made white, and FirstError
            // reports it after the loop.
            rows.Row(static_cast<uint32_t>(sourceRows[size_t(j)]), line.data());
            PickColumns(l.depth, line.data(), 0, columns.data(), 0, w, outputRow(j));
        }
        firstError = rows.FirstError();
    } else {
        // Only the blocks the maps fall in are decoded, and of their rows
        // only the sampled ones, from the first to the last sampled column.
        BlockReader blocks(tif, l, cacheId_);
        if (!blocks.Prepare(&error)) {
            file_->AddMessage(error);
            return nullptr;
        }
        const uint32_t bw = blocks.Width(), bh = blocks.Height();
        // Spans of bit-packed samples start on a byte (blocks start on one).
        const bool packed = (l.bps * l.spp) % 8 != 0 || l.depth < 8;
        // Used for whole-byte pixels; it is 0 below 8 bits, where the packed path is taken and
        // this value is not needed.
        const size_t pixelBytes = size_t(l.depth / 8);
        std::vector<uint8_t> span(static_cast<size_t>(DibRowBytesFromBits(int64_t(bw) * l.depth)) + 8);
        for (int j = 0; j < h;) {
            if (sourceRows[size_t(j)] < 0) {
                ++j;
                continue;
            }
            // Top row of the block: source row 700 with blocks of 256 rows gives 512. The output
            // rows that fall in this block are then handled together, so each block is fetched
            // once per call.
            const uint32_t by = static_cast<uint32_t>(sourceRows[size_t(j)]) / bh * bh;
            int jEnd = j + 1;
            while (jEnd < h && sourceRows[size_t(jEnd)] < int64_t(by) + bh) ++jEnd;
            for (int x = 0; x < w;) {
                // The same grouping across: xEnd is the first output column whose source column
                // lies in a later block. It depends on the column map rising with x.
                const uint32_t bx = columns[size_t(x)] / bw * bw;
                int xEnd = x + 1;
                while (xEnd < w && columns[size_t(xEnd)] < uint64_t(bx) + bw) ++xEnd;
                blocks.Read(bx, by);
                const uint32_t first = columns[size_t(x)], last = columns[size_t(xEnd - 1)];
                // Eight pixels fill whole bytes at any bit count, so a packed span starts at a
                // multiple of 8 from the block's left edge: with bx = 256, first = 269 moves back
                // to 264.
                const uint32_t s0 = packed ? bx + (first - bx) / 8 * 8 : first;
                // Each source column once, in order: convert in place.
                bool direct = !packed;
                // True when no column is skipped or repeated, which is the case at full scale and
                // for a lone column.
                for (int k = x + 1; direct && k < xEnd; ++k)
                    direct = columns[size_t(k)] == columns[size_t(k - 1)] + 1;
                for (int k = j; k < jEnd; ++k) {
                    // Rows without a source carry -1, which also passes the block test above, so
                    // they are skipped here.
                    if (sourceRows[size_t(k)] < 0) continue;
                    const uint8_t* row = blocks.Row(static_cast<uint32_t>(sourceRows[size_t(k)]) - by);
                    if (direct) {
                        // Writes straight into the output row, which works because whole-byte
                        // pixels convert to exactly as many bytes as they occupy, without padding
                        // over what follows.
                        ConvertSpan(l, row, s0 - bx, last + 1 - s0, outputRow(k) + size_t(x) * pixelBytes);
                    } else if (packed || !PickFromFile(l, row, bx, columns.data(), x, xEnd, outputRow(k))) {
                        // The two origins differ: the file span is addressed from the block's
                        // edge, while PickColumns counts from s0, where the converted span begins.
                        ConvertSpan(l, row, s0 - bx, last + 1 - s0, span.data());
                        PickColumns(l.depth, span.data(), s0, columns.data(), x, xEnd, outputRow(k));
                    }
                }
                x = xEnd;
            }
            j = jEnd;
        }
        firstError = blocks.FirstError();
    }
    if (!firstError.isEmpty()) {
        // The region is still returned; the message tells that parts of it are white.
        file_->AddMessage(firstError);
        TiffErrorHandler(firstError);
    }
    // Hands the DIB over to the caller, so it outlives the local image.
    return out.DetachDib();
}

// ---- writing ----

int QemWTiff::Create(const QString& path, int flags)
{
    if (file_) return 0;
    // The file is written in a temporary beside the target that Close moves
    // over it once whole (the one atomic save): a failed export leaves the
    // old file. The image save's own temporary is written as it is.
    std::unique_ptr<FileSystem::SafeSave> save;
    if (!FileSystem::SafeSave::IsHeld(path)) {
        save = std::make_unique<FileSystem::SafeSave>();
        if (!save->Begin(path)) return 0;
    }
    // Flag 4 asks for BigTIFF, which libtiff selects with the 8 in the mode.
    file_ = OpenTiffFile(save ? save->TemporaryPath() : path, (flags & 4) ? "w8" : "w");
    if (!file_) return 0;
    // Kept once the file is open; after a failed open the local save goes with this call and the
    // target is not touched.
    save_ = std::move(save);
    writeFailed_ = false;
    bigTiff_ = (flags & 4) ? 1 : 0;
    path_ = path;
    return 1;
}

int QemWTiff::WriteFailed()
{
    // Stays set until the next Create, so one failed page keeps Close from committing, even if
    // later pages succeed.
    writeFailed_ = true;
    return -1;
}

// Also closes files opened for reading, which have no save_. libtiff writes out what is still
// pending here, so a failure at this point counts like one in WriteImage.
int QemWTiff::Close()
{
    if (!file_) return 0;
    int ok = file_->Close();
    closedMessages_ = file_->Messages();
    AppendMessages(closedMessages_);
    // The handle must be gone before the commit, which moves the temporary file into place.
    file_.reset();
    if (save_) {
        // A file with a row or directory missing never replaces the old one.
        ok = ok && !writeFailed_ && save_->Commit();
        save_.reset();
    }
    return ok;
}

// Writes the image as one directory: all tags first, then the rows. Returns 1 when written, 0 for
// missing arguments, and -1 after a failure that also blocks the commit in Close.
int QemWTiff::WriteImage(QemImage* image, int page, int pageCount, int flags)
{
    if (!file_ || !image || !image->GetDib()) return 0;
    TIFF* tif = file_->Handle();
    const int depth = image->GetBitCount();
    const int w = image->GetWidth(), h = image->GetHeight();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        const QString text = QStringLiteral("TIFF: %1-bit images are not written").arg(depth);
        SetTiffMessage(&text);
        return WriteFailed();
    }
    const int spp = depth == 24 ? 3 : depth == 32 ? 4 : 1;
    // 24 and 32 bits split into samples of 8; the other depths are one sample of their full width.
    const int bps = depth / spp;
    // Changes the caller's image so that index 0 is white, which the white-is-zero photometric
    // below relies on. The table is fetched afterwards.
    if (depth == 1) image->MakeWhiteFirst();
    const RGBQUAD* table = image->GetColorTable();
    const int colors = image->GetColorsUsed();
    // An 8-bit table that is the grey ramp is written as grey, which every
    // reader (and JPEG) takes.
    bool greyRamp = depth == 8 && colors == 256;
    for (int k = 0; greyRamp && k < 256; ++k)
        greyRamp = table[k].rgbRed == k && table[k].rgbGreen == k && table[k].rgbBlue == k;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (depth == 1) {
        auto pure = [](const RGBQUAD& c) {
            return (c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0) ||
                   (c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255);
        };
        // Two colours that are not both pure black or white would be lost in a bilevel file, so
        // they are written as a palette.
        photometric = colors == 2 && (!pure(table[0]) || !pure(table[1])) ? PHOTOMETRIC_PALETTE
                                                                          : PHOTOMETRIC_MINISWHITE;
    } else if (depth == 4 || depth == 8) {
        // 16-bit images match none of these branches and keep the black-is-zero default.
        photometric = colors == 0 || greyRamp ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    } else if (depth == 24) {
        photometric = PHOTOMETRIC_RGB;
    } else if (depth == 32) {
        photometric = image->IsCmyk() ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(spp));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bps));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (depth == 16 && (flags & kSignedSamples)) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    if (depth == 32 && photometric == PHOTOMETRIC_RGB) {
        // RGB defines three samples, so the fourth has to be declared: alpha that has not been
        // multiplied into the colours. In CMYK the fourth is an ink and needs no such tag.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Compression by the image's code: 1-bit images take Group 4 where
    // others take LZW; JPEG only where JPEG can hold the samples.
    const int code = image->GetTiffCompress();
    uint16_t compression = COMPRESSION_NONE;
    // A negative code leaves the choice to the depth. Code 0, and codes not tested here, stay
    // uncompressed.
    if (code < 0)
        compression = depth == 1 ? COMPRESSION_CCITTFAX4 : depth == 16 ? COMPRESSION_NONE : COMPRESSION_LZW;
    else if (code == 1 || (code >= 3 && code <= 5))
        compression = depth == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    else if (code == 2)
        compression = COMPRESSION_PACKBITS;
    else if (code == 6)
        compression = depth == 24 || (depth == 8 && photometric == PHOTOMETRIC_MINISBLACK) ? COMPRESSION_JPEG
                      : depth == 1 ? COMPRESSION_CCITTFAX4
                                   : COMPRESSION_LZW;
    // Set before the predictor and the JPEG quality, which exist in libtiff only once their codec
    // is chosen, and before the strip size, which the codec may influence.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // -1 lets libtiff choose the number of rows.
    uint32_t rows = TIFFDefaultStripSize(tif, static_cast<uint32_t>(-1));
    // Storing differences between neighbouring pixels helps LZW on smooth images; it works on
    // whole samples, so depths below 8 go without.
    if (compression == COMPRESSION_LZW && depth >= 8)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(image->GetJpegQuality(), 1, 100));
        // JPEG codes blocks of 8 rows, so strips are rounded up to whole blocks: 13 rows become
        // 16.
        rows = (rows + 7) / 8 * 8;
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image->GetDpi()));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image->GetDpi()));
    // Page 0 or less means a single image with no page number.
    if (page < 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pageCount));
    }
    const QByteArray pageName = ZuStr::WideToAnsi(image->GetTitle()).left(1023);
    TIFFSetField(tif, TIFFTAG_PAGENAME, pageName.constData());
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(256 * 3, 0);
        for (int k = 0; k < std::min(colors, 256); ++k) {
            // Spreads 0 to 255 over the full 16 bits, a factor of 257: 128 becomes 32896, and the
            // shift by 8 in FillColorTable gives 128 back.
            map[size_t(k)] = static_cast<uint16_t>(table[k].rgbRed * 65535 / 255);
            map[size_t(256 + k)] = static_cast<uint16_t>(table[k].rgbGreen * 65535 / 255);
            map[size_t(512 + k)] = static_cast<uint16_t>(table[k].rgbBlue * 65535 / 255);
        }
        // ColorMap holds 2^bits entries of each colour.
        const size_t n = size_t(1) << bps;
        std::vector<uint16_t> r(map.begin(), map.begin() + long(n)),
            g(map.begin() + 256, map.begin() + 256 + long(n)),
            b(map.begin() + 512, map.begin() + 512 + long(n));
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }

    ZuGeoTiffInfo info;
    info.Reset();
    info.FromCoordInfo(image, w, h);
    info.MakeCitation(flags & 1);
    info.pageText = image->GetTitle();
    // The result is ignored, because an image without a georeference is written all the same.
    WriteGeoTiffTags(tif, &info, w, h);
    const QString rightsKey = QStringLiteral("CopyRight");
    const QString rights = FindKeyPairValue(&rightsKey, image->GetKeyPairs());
    if (!rights.isEmpty()) TIFFSetField(tif, kTagCopyright, rights.toUtf8().constData());

    const int64_t rowBytes = image->GetRowBytes();
    std::vector<uint8_t> buffer(static_cast<size_t>(rowBytes) * 2);
    const uint8_t* bits = image->GetBits();
    for (int r = 0; r < h; ++r) {
        const uint8_t* src = bits + size_t(h - 1 - r) * size_t(rowBytes);
        // Works on a copy, so the channel swap leaves the image's own pixels as they were.
        std::memcpy(buffer.data(), src, size_t(rowBytes));
        if (depth >= 24)
            for (int x = 0; x < w; ++x)
                std::swap(buffer[size_t(x) * size_t(spp)], buffer[size_t(x) * size_t(spp) + 2]);
        if (TIFFWriteScanline(tif, buffer.data(), static_cast<uint32_t>(r), 0) < 0) {
            AppendMessages(file_->Messages());
            return WriteFailed();
        }
    }
    // Numbered pages end their directory here so that the next call starts a new one. A single
    // image is left pending, and libtiff writes its directory when the file is closed.
    if (page > 0 && !TIFFWriteDirectory(tif)) return WriteFailed();
    return 1;
}
