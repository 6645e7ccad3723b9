// The image kit's file codecs beside JPEG: PNG with its transparency and
// pHYs chunk (libpng), GIF (giflib), and the small PCX and TGA formats,
// which no library on the system covers, coded here.

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>
#include <png.h>

#include <QtGui/QImage>

#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/dib_image.h"

namespace ImageKit {
namespace {

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which rounds up to 4
// words, 16 bytes, of which 15 hold pixels.
int64_t Stride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The rows start right behind the colour table, so their address moves with biClrUsed: a DIB made
// with a shorter table has its pixels earlier.
uint8_t* Bits(BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<uint8_t*>(ZuDib::Colors(dib) + dib->biClrUsed);
}
const uint8_t* Bits(const BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<const uint8_t*>(ZuDib::Colors(dib) + dib->biClrUsed);
}

// A new DIB whose size the caller took from a file: refused above the
// engine's limits or the memory there is.
int NewDib(int64_t width, int64_t height, int bits, int colours, ZuDibPtr& out)
{
    out.reset();
    // The side limits come before the product below, so that Stride times height stays well inside
    // 64 bits and the casts to int further down lose nothing.
    if (width <= 0 || height <= 0 || width > QemImage::kMaxSide || height > QemImage::kMaxSide)
        return kBadData;
    const int64_t bytes = Stride(width, bits) * height;
    if (bytes > QemImage::kMaxPixelBytes || !DecodeBudget::Fits(width, height)) return kBadData;
    // The sum is the whole block a DIB needs: 40 bytes of header, 4 per table entry and the padded
    // rows.
    if (!DibMemoryAvailable(static_cast<uint64_t>(bytes) + 40 + 4 * colours)) return kNoMemory;
    out = ZuDib::Alloc(static_cast<int>(width), static_cast<int>(height), bits, colours);
    return out ? kOk : kNoMemory;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// An 8-bit copy of an indexed DIB (1 and 4 bits widened), or a 256-colour
// reduction of a deeper one; the table comes with it.
ZuDibPtr ToIndexed8(const BITMAPINFOHEADER* dib)
{
    const int w = dib->biWidth, h = dib->biHeight;
    if (dib->biBitCount <= 8) {
        const int colours = dib->biClrUsed ? static_cast<int>(dib->biClrUsed) : 1 << dib->biBitCount;
        ZuDibPtr out = ZuDib::Alloc(w, h, 8, colours);
        if (!out) return nullptr;
        // The table is copied in its order and the indices are only widened, so an entry keeps its
        // number; EncodeGif relies on this when it marks a transparent index.
        std::memcpy(ZuDib::Colors(out.get()), ZuDib::Colors(dib), 4 * static_cast<size_t>(colours));
        const int64_t ss = Stride(w, dib->biBitCount), ds = Stride(w, 8);
        const int bits = dib->biBitCount;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = Bits(dib) + y * ss;
            uint8_t* d = Bits(out.get()) + y * ds;
            for (int x = 0; x < w; ++x) {
                // Packed pixels run from the high bits down: at 4 bits the byte 0x3A gives 3 and
                // then 10, at 1 bit the pixel x = 0 is bit 7.
                if (bits == 8)
                    d[x] = s[x];
                else if (bits == 4)
                    d[x] = (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
                else
                    d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
        return out;
    }
    // Up to 256 colours: an exact table. More: Qt's reduction with
    // error diffusion.
    ZuDibPtr wide = dib->biBitCount == 24 ? nullptr : ZuDib::To24Bit(dib, 0);
    const BITMAPINFOHEADER* src = wide ? wide.get() : dib;
    ZuDibPtr out = ZuDib::Alloc(w, h, 8, 256);
    if (!out || !src) return nullptr;
    std::vector<uint32_t> colours;
    // Maps a packed colour (blue in the low byte) to its entry in `colours`. Entries are numbered
    // as they are first met, from the bottom row up, so the bottom left pixel gets index 0.
    std::unordered_map<uint32_t, uint8_t> index;
    const int64_t ss = Stride(w, 24), ds = Stride(w, 8);
    bool exact = true;
    for (int y = 0; exact && y < h; ++y) {
        const uint8_t* s = Bits(src) + y * ss;
        uint8_t* d = Bits(out.get()) + y * ds;
        for (int x = 0; x < w; ++x) {
            const uint32_t c =
                uint32_t(s[3 * x]) | uint32_t(s[3 * x + 1]) << 8 | uint32_t(s[3 * x + 2]) << 16;
            auto it = index.find(c);
            if (it == index.end()) {
                // The 257th distinct colour ends the exact attempt, because an index must fit in
                // one byte. The rows written so far are dropped with `out`, which is allocated
                // again below.
                if (colours.size() == 256) {
                    exact = false;
                    break;
                }
                it = index.emplace(c, uint8_t(colours.size())).first;
                colours.push_back(c);
            }
            d[x] = it->second;
        }
    }
    if (exact) {
        // The rows move up behind the shorter table.
        ZuDibPtr packed = ZuDib::Alloc(w, h, 8, int(colours.size()));
        if (!packed) return nullptr;
        RGBQUAD* t = ZuDib::Colors(packed.get());
        for (size_t i = 0; i < colours.size(); ++i)
            t[i] = RGBQUAD{uint8_t(colours[i]), uint8_t(colours[i] >> 8), uint8_t(colours[i] >> 16), 0};
        // One block copy is enough because both DIBs have the same width and depth and therefore
        // the same stride; only the table length in front of the rows differs.
        std::memcpy(Bits(packed.get()), Bits(out.get()), size_t(ds * h));
        return packed;
    }
    QImage image = DibToImage(*src, nullptr, Bits(src));
    if (image.isNull()) return nullptr;
    image = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    if (image.isNull()) return nullptr;
    const QList<QRgb> table = image.colorTable();
    out = ZuDib::Alloc(w, h, 8, static_cast<int>(table.size()));
    if (!out) return nullptr;
    RGBQUAD* t = ZuDib::Colors(out.get());
    for (qsizetype i = 0; i < table.size(); ++i)
        t[i] = RGBQUAD{uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0};
    // QImage counts rows from the top and the DIB from the bottom, so row 0 of the image lands in
    // row h - 1. Only w bytes are copied, the padding is left alone.
    for (int y = 0; y < h; ++y) std::memcpy(Bits(out.get()) + (h - 1 - y) * ds, image.constScanLine(y), w);
    return out;
}

// ---------------------------------------------------------------- PNG

struct PngReadSource {
    const uint8_t* data;
    size_t size;
    // Stays at or below `size`, so that size - pos in PngRead cannot wrap around.
    size_t pos;
    // Starts when the source is built. It sits here because PngRowDone gets at nothing but
    // libpng's io pointer, which is this struct.
    DecodeBudget::Clock clock;
};

void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* s = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // Compares against what is left instead of adding to pos, so a huge n cannot overflow the
    // test. png_error does not return, hence the copy runs only with enough bytes.
    if (n > s->size - s->pos) png_error(png, "short");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

void PngWrite(png_structp png, png_bytep in, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(in), qsizetype(n));
}
// Nothing is buffered, but the function has to exist: with a null flush callback libpng falls back
// to its stdio one, which would take the QByteArray for a FILE.
void PngFlush(png_structp) {}
// Keeps libpng from printing its warnings to stderr; decoding goes on after one.
void PngWarn(png_structp, png_const_charp) {}
// An error callback must not return to libpng. The jump ends in the setjmp of DecodePngRows or
// EncodePngRows, which turns it into a status.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything that must survive a longjmp lives here, none of it on the
// frame that calls setjmp.
struct PngDecodeState {
    // The two libpng structs have no destructor here; DecodePngEx frees them after DecodePngRows
    // has come back, by a return or by a jump.
    png_structp png = nullptr;
    png_infop info = nullptr;
    ZuDibPtr dib;
    // One pointer per picture row into the pixels of `dib`, so they are good only as long as that
    // DIB lives.
    std::vector<png_bytep> rows;
};

// Called by libpng after every row of every pass: a decode past the time
// budget ends as a damaged file.
void PngRowDone(png_structp png, png_uint_32, int)
{
    if (static_cast<const PngReadSource*>(png_get_io_ptr(png))->clock.Expired())
        png_error(png, "decode budget");
}

// Reads the header, chooses the DIB depth and the matching libpng transforms, allocates the DIB
// and lets libpng write straight into its rows. The result stays in `s`; the caller takes the DIB
// on kOk and frees the rest in either case.
int DecodePngRows(PngDecodeState& s, PngReadSource& src, PngExtras* extras)
{
    // Each libpng call below may jump back here. Locals with destructors would be skipped by such
    // a jump, so anything that owns memory belongs in PngDecodeState.
    if (setjmp(png_jmpbuf(s.png))) return kBadData;
    png_set_read_fn(s.png, &src, PngRead);
    // Set before png_read_info, so that an oversized picture is refused while its header is read.
    png_set_user_limits(s.png, QemImage::kMaxSide, QemImage::kMaxSide);
    png_set_read_status_fn(s.png, PngRowDone);
    png_read_info(s.png, s.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);

    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool hasTrns = png_get_tRNS(s.png, s.info, &trans, &transCount, &transColour) != 0;
    int32_t transparent = 0;
    int bits = 24;
    int colours = 0;
    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_get_PLTE(s.png, s.info, &palette, &paletteCount);
        // One fully transparent entry, all others opaque: an index. Any
        // other alpha needs a channel of its own.
        int clear = -1, partial = 0;
        // Entries behind transCount are opaque by the PNG rules. Alphas 255, 0, 255 give clear = 1
        // and no partial entry, so the image stays indexed; 0, 0 counts the second as partial,
        // since one index cannot stand for two entries.
        for (int i = 0; hasTrns && i < transCount; ++i) {
            if (trans[i] == 0 && clear < 0)
                clear = i;
            else if (trans[i] != 255)
                ++partial;
        }
        if (partial) {
            png_set_palette_to_rgb(s.png);
            png_set_tRNS_to_alpha(s.png);
            bits = 32;
        } else {
            // Spreads 1-, 2- and 4-bit indices to one per byte, the layout of the 8-bit DIB,
            // without changing their values.
            png_set_packing(s.png);
            bits = 8;
            colours = paletteCount;
            // Bit 31 tells entry 0 from no transparency: index 0 gives 0x80000000, none gives 0.
            if (clear >= 0) transparent = static_cast<int32_t>(0x80000000u | uint32_t(clear));
        }
    } else if (type == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        png_set_expand_gray_1_2_4_to_8(s.png);
        bits = 8;
        colours = 256;
        if (hasTrns && transColour) {
            // The key must be scaled as libpng scales the samples: at 2 bits the factor is 255 / 3
            // = 85, so grey 2 becomes 170, which is also its index in the grey table.
            const int scale = 255 / ((1 << depth) - 1);
            transparent = static_cast<int32_t>(0x80000000u | uint32_t((transColour->gray * scale) & 0xFF));
        }
    } else {
        if (depth == 16) png_set_strip_16(s.png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
        if (type & PNG_COLOR_MASK_ALPHA) {
            bits = 32;
        } else if (hasTrns && transColour) {
            // The key of a 16-bit image is cut to its high byte like the samples: 0x80FF becomes
            // 0x80. At 8 bits nothing is shifted.
            const int shift = depth == 16 ? 8 : 0;
            if (type == PNG_COLOR_TYPE_GRAY) {
                const uint32_t g = (transColour->gray >> shift) & 0xFF;
                transparent = static_cast<int32_t>(0x80000000u | g | g << 8 | g << 16);
            } else {
                // COLORREF order, red in the low byte: red 255, green 128, blue 0 gives 0x800080FF
                // with the flag.
                transparent = static_cast<int32_t>(0x80000000u | ((transColour->red >> shift) & 0xFF) |
                                                   ((transColour->green >> shift) & 0xFF) << 8 |
                                                   ((transColour->blue >> shift) & 0xFF) << 16);
            }
        }
        // libpng compares the full 16-bit grey with the key before the samples are cut, so a key
        // of 0x1234 leaves 0x1235 opaque although both end as 0x12. The image gains a fourth
        // channel, which the check after png_read_update_info picks up.
        if (type == PNG_COLOR_TYPE_GRAY && depth == 16 && hasTrns) png_set_tRNS_to_alpha(s.png);
        png_set_bgr(s.png);
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
    // Fixes the output format, so the transforms have to be set before it and the channel count
    // can be asked only after it.
    png_read_update_info(s.png, s.info);
    if (bits == 24 && png_get_channels(s.png, s.info) == 4) bits = 32;
    // Comes after the depth is final, since the row pointers handed to libpng must have room for
    // the transformed rows. On a refusal the caller still frees the libpng structs.
    if (const int status = NewDib(w, h, bits, colours, s.dib)) return status;
    RGBQUAD* table = ZuDib::Colors(s.dib.get());
    if (bits == 8 && palette) {
        for (int i = 0; i < paletteCount; ++i)
            table[i] = RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    const int64_t stride = Stride(w, bits);
    s.rows.resize(h);
    // PNG stores the top row first and the DIB the bottom row first: with h = 3, picture row 0
    // points at DIB row 2.
    for (png_uint_32 y = 0; y < h; ++y) s.rows[y] = Bits(s.dib.get()) + (h - 1 - y) * stride;
    // Runs all passes of an interlaced image by itself, for which it needs the pointers of all
    // rows at once.
    png_read_image(s.png, s.rows.data());
    // Reads on to the end chunk, so a file that breaks off behind its pixels fails as well.
    png_read_end(s.png, nullptr);
    // Filled once the whole stream has been read; after a failure the caller sees the cleared
    // values set by DecodePngEx.
    if (extras) {
        extras->transparent = transparent;
        png_uint_32 px = 0, py = 0;
        int unit = 0;
        if (png_get_pHYs(s.png, s.info, &px, &py, &unit)) {
            extras->hasPhys = true;
            extras->physX = px;
            extras->physY = py;
            extras->physUnit = unit;
        }
    }
    return kOk;
}

struct PngEncodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;
};

// Describes the DIB to libpng and writes it row by row through PngWrite into `out`. Expects 1, 4,
// 8, 24 or 32 bits; EncodePng converts 16 bits beforehand and clears `out` if this fails halfway.
int EncodePngRows(PngEncodeState& s, const BITMAPINFOHEADER* dib, int32_t transparent, QByteArray& out)
{
    if (setjmp(png_jmpbuf(s.png))) return kWriteError;
    png_set_write_fn(s.png, &out, PngWrite, PngFlush);
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    const bool indexed = bits <= 8;
    const int type = indexed ? PNG_COLOR_TYPE_PALETTE : bits == 32 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(s.png, s.info, png_uint_32(w), png_uint_32(h), indexed ? bits : 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const RGBQUAD* table = ZuDib::Colors(dib);
    const int colours = indexed ? (dib->biClrUsed ? int(dib->biClrUsed) : 1 << bits) : 0;
    png_color palette[256];
    uint8_t alpha[256];
    if (indexed) {
        for (int i = 0; i < colours && i < 256; ++i)
            palette[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
        png_set_PLTE(s.png, s.info, palette, colours > 256 ? 256 : colours);
        const int index = transparent & 0xFFFFFF;
        // The alpha list may stop at the transparent entry, as later ones count as opaque: index 3
        // writes 255, 255, 255, 0. An index outside the table is ignored.
        if ((transparent & 0x80000000) && index < colours) {
            std::memset(alpha, 255, sizeof alpha);
            alpha[index] = 0;
            png_set_tRNS(s.png, s.info, alpha, index + 1, nullptr);
        }
    } else if ((transparent & 0x80000000) && bits == 24) {
        // Unpacks the COLORREF, red lowest. A 32-bit DIB gets no such key, since it carries its
        // own alpha.
        png_color_16 c{};
        c.red = transparent & 0xFF;
        c.green = (transparent >> 8) & 0xFF;
        c.blue = (transparent >> 16) & 0xFF;
        png_set_tRNS(s.png, s.info, nullptr, 0, &c);
    }
    // Both values must be positive; with either at 0 the file says nothing of its resolution.
    if (dib->biXPelsPerMeter > 0 && dib->biYPelsPerMeter > 0)
        png_set_pHYs(s.png, s.info, png_uint_32(dib->biXPelsPerMeter), png_uint_32(dib->biYPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(s.png, s.info);
    // The DIB holds blue first and PNG red first. Indexed rows are left out, their colours having
    // been put in order in the palette.
    if (!indexed) png_set_bgr(s.png);
    const int64_t stride = Stride(w, bits);
    for (int y = 0; y < h; ++y) png_write_row(s.png, const_cast<png_bytep>(Bits(dib) + (h - 1 - y) * stride));
    png_write_end(s.png, s.info);
    return kOk;
}

// ---------------------------------------------------------------- GIF

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* s = static_cast<GifSource*>(gif->UserData);
    // Near the end fewer bytes than asked for are returned, down to 0, and giflib takes the short
    // count as a read error.
    const size_t take = std::min<size_t>(size_t(n < 0 ? 0 : n), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, take);
    s->pos += take;
    return static_cast<int>(take);
}

int GifWrite(GifFileType* gif, const GifByteType* in, int n)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(in), n);
    return n;
}

// ---------------------------------------------------------------- PCX

// One run-length coded scan line of `n` bytes; false when the data end.
bool PcxLine(const uint8_t* data, size_t size, size_t& pos, uint8_t* out, int n)
{
    int i = 0;
    while (i < n) {
        if (pos >= size) return false;
        uint8_t b = data[pos++];
        int count = 1;
        // Two high bits set mark a count: C5 07 stands for five bytes of 7, while a byte below C0
        // stands for itself. A run longer than the line is cut at n, so `out` is not overrun and
        // the rest does not reach the next line.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (pos >= size) return false;
            b = data[pos++];
        }
        while (count-- > 0 && i < n) out[i++] = b;
    }
    return true;
}

void PcxPutLine(QByteArray& out, const uint8_t* line, int n)
{
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
        if (run > 1 || (line[i] & 0xC0) == 0xC0) out.append(static_cast<char>(0xC0 | run));
        out.append(static_cast<char>(line[i]));
        i += run;
    }
}

}  // namespace

// ---------------------------------------------------------------- JPEG extras

void ReadJpegExtras(const uint8_t* data, size_t size, JpegExtras& out)
{
    out = JpegExtras();
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return;
        const uint8_t marker = data[pos + 1];
        // A marker may be preceded by any number of FF fill bytes; stepping one byte keeps the
        // last of them as the start of the marker.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // At the end of the image or the start of its scan the header segments are over; what
        // follows is coded data without lengths.
        if (marker == 0xD9 || marker == 0xDA) return;
        // Big-endian, and it counts its own two bytes but not the marker. Below 2 it is invalid,
        // and the bound against `size` lets the reads from `seg` go on unchecked.
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) return;
        const uint8_t* seg = data + pos + 4;
        if (marker == 0xE0 && length >= 16 && std::memcmp(seg, "JFIF\0", 5) == 0) {
            const int unit = seg[7];
            const int x = seg[8] << 8 | seg[9];
            double dpi = 0;
            if (unit == 1) dpi = x;
            // Dots per centimetre: 118 gives 299.72, rounded to 300 dpi. Unit 0 is a bare aspect
            // ratio and leaves the density at 0.
            if (unit == 2) dpi = x * 2.54;
            out.dpi = dpi > 1 ? static_cast<int>(dpi + 0.5) : 0;
        }
        // The frame markers of the progressive modes, Huffman and arithmetic coded.
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) out.mode |= 1;
        pos += 2 + length;
    }
}

// ---------------------------------------------------------------- PNG

int DecodePngEx(const uint8_t* data, size_t size, ZuDibPtr& out, PngExtras* extras)
{
    out.reset();
    if (extras) *extras = PngExtras();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0 || !DecodeBudget::PngChunksFit(data, size))
        return kBadData;
    auto s = std::make_unique<PngDecodeState>();
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (!s->png) return kNoMemory;
    s->info = png_create_info_struct(s->png);
    // Starts at 0 although the signature has been checked, because libpng reads and checks those 8
    // bytes again.
    PngReadSource src{data, size, 0, {}};
    int status = s->info ? DecodePngRows(*s, src, extras) : kNoMemory;
    // Runs after success, failure and jump alike, and copes with a null info. The DIB is not
    // libpng's and is moved out afterwards.
    png_destroy_read_struct(&s->png, &s->info, nullptr);
    if (status == kOk) out = std::move(s->dib);
    return status;
}

int EncodePng(const BITMAPINFOHEADER* dib, int32_t transparent, QByteArray& out)
{
    out.clear();
    if (!dib || !ZuDib::IsValidHeader(dib)) return kBadData;
    ZuDibPtr converted;
    if (dib->biBitCount == 16) {
        converted = ZuDib::To24Bit(dib, 0);
        if (!converted) return kNoMemory;
        // `dib` now points into `converted`, which therefore has to live until the rows are
        // written.
        dib = converted.get();
    }
    auto s = std::make_unique<PngEncodeState>();
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (!s->png) return kNoMemory;
    s->info = png_create_info_struct(s->png);
    const int status = s->info ? EncodePngRows(*s, dib, transparent, out) : kNoMemory;
    png_destroy_write_struct(&s->png, &s->info);
    // A failure midway leaves the chunks written so far; the caller gets an empty array instead.
    if (status != kOk) out.clear();
    return status;
}

// ---------------------------------------------------------------- GIF

int DecodeGif(const uint8_t* data, size_t size, ZuDibPtr& out, int32_t* transparent)
{
    out.reset();
    if (transparent) *transparent = -1;
    // 13 bytes are the signature and version with the logical screen descriptor, the least a GIF
    // can start with.
    if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0) return kBadData;
    GifSource src{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, GifRead, &error);
    if (!gif) return kBadData;
    const DecodeBudget::Clock clock;
    // Up to the first picture, record by record (giflib's slurp would set
    // aside rows for every picture a file claims before any is checked):
    // its size is held to the budget before its rows are decoded.
    int status = kBadData;
    // Collects the graphics control block that precedes the picture. With several before it the
    // last one counts; with none the transparent colour stays unset.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // The remaining sub-blocks must be read through to reach the next record. giflib sets
            // `ext` to null at the end of the chain, so a pointer still set after the loop means a
            // read error.
            while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK) {
            }
            if (ext) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        done = true;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        const GifImageDesc& d = gif->Image;
        // A colour table of the picture itself goes before the one of the whole screen; a file
        // with neither cannot be shown.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount < 1 || map->ColorCount > 256) break;
        const int64_t w = d.Width, h = d.Height;
        if (w <= 0 || h <= 0 || NewDib(w, h, 8, map->ColorCount, out) != kOk) break;
        RGBQUAD* t = ZuDib::Colors(out.get());
        for (int i = 0; i < map->ColorCount; ++i)
            t[i] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
        const int64_t stride = Stride(w, 8);
        std::vector<GifByteType> line(static_cast<size_t>(w));
        // Interlaced pictures come in four passes of every 8th, 8th, 4th
        // and 2nd row.
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; ok && pass < passes; ++pass) {
            // For a height of 10 the passes bring rows 0 and 8, then 4, then 2 and 6, then 1, 3,
            // 5, 7 and 9. A picture that is not interlaced takes one pass with step 1.
            const int64_t first = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
            for (int64_t y = first; ok && y < h; y += step) {
                ok = !clock.Expired() && DGifGetLine(gif, line.data(), static_cast<int>(w)) == GIF_OK;
                uint8_t* row = Bits(out.get()) + (h - 1 - y) * stride;
                // Indices beyond the table become 0, so the DIB holds no pixel without a colour.
                // `line` keeps the decoder's output apart from the row until it is checked.
                for (int64_t x = 0; ok && x < w; ++x) row[x] = line[x] < map->ColorCount ? line[x] : 0;
            }
        }
        if (!ok) break;
        status = kOk;
        if (transparent && gcb.TransparentColor >= 0 && gcb.TransparentColor < map->ColorCount) {
            const GifColorType& c = map->Colors[gcb.TransparentColor];
            *transparent = c.Red | c.Green << 8 | c.Blue << 16;
        }
    }
    // The DIB exists before its rows are decoded, so a picture that breaks off must be dropped
    // here.
    if (status != kOk) out.reset();
    DGifCloseFile(gif, &error);
    return status;
}

int EncodeGif(const BITMAPINFOHEADER* dib, int transparentIndex, QByteArray& out)
{
    out.clear();
    if (!dib || !ZuDib::IsValidHeader(dib) || dib->biWidth > 65535 || dib->biHeight > 65535) return kBadData;
    ZuDibPtr indexed = ToIndexed8(dib);
    if (!indexed) return kNoMemory;
    const int w = indexed->biWidth, h = indexed->biHeight;
    int colours = static_cast<int>(indexed->biClrUsed);
    // giflib accepts only powers of two as table sizes: 5 colours take a map of 8, and a single
    // colour one of 2.
    int mapSize = 2;
    while (mapSize < colours) mapSize <<= 1;
    ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
    if (!map) return kNoMemory;
    const RGBQUAD* t = ZuDib::Colors(indexed.get());
    for (int i = 0; i < colours; ++i) map->Colors[i] = GifColorType{t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue};
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return kWriteError;
    }
    // Has to precede the screen descriptor, with which the version is written; the graphics
    // control extension belongs to GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    // The block applies to the picture that follows, so it goes out before the image descriptor.
    // The index refers to the table of `indexed`, which for deep images is the reduced one.
    if (ok && transparentIndex >= 0 && transparentIndex < colours) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    const int64_t stride = Stride(w, 8);
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, Bits(indexed.get()) + (h - 1 - y) * stride, w) == GIF_OK;
    // Closing writes the trailer and can fail too, so it counts towards the result. It is called
    // after earlier errors as well, to free the handle.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    // giflib made its own copy for the screen descriptor, so this map is still ours to free.
    GifFreeMapObject(map);
    if (!ok) out.clear();
    return ok ? kOk : kWriteError;
}

// ---------------------------------------------------------------- PCX

int DecodePcx(const uint8_t* data, size_t size, ZuDibPtr& out, int* dpi)
{
    out.reset();
    if (dpi) *dpi = 0;
    if (!data || size < 128 || data[0] != 0x0A || data[2] > 1) return kBadData;
    const int bpp = data[3];
    // The header gives the first and last column, both inclusive: 0 to 639 is a width of 640.
    // Signed 64-bit arithmetic turns a reversed window into a value of 0 or less, which is refused
    // below.
    const int64_t w = int64_t(U16(data + 8)) - U16(data + 4) + 1;
    const int64_t h = int64_t(U16(data + 10)) - U16(data + 6) + 1;
    const int planes = data[65];
    const int lineBytes = U16(data + 66);
    int bits = 0;
    if (bpp == 1 && planes == 1) bits = 1;
    if (bpp == 1 && planes == 4) bits = 4;
    if (bpp == 8 && planes == 1) bits = 8;
    if (bpp == 8 && planes == 3) bits = 24;
    if (!bits) return kCannotDecode;
    // Each plane must hold a full row, or the copies below would read past the part of `line` that
    // belongs to it.
    if (w <= 0 || h <= 0 || lineBytes < (w * bpp + 7) / 8) return kBadData;
    // A run-coded line needs at least one byte per 63 output bytes.
    if (int64_t(lineBytes) * planes * h > int64_t(size) * 63) return kBadData;
    const int colours = bits == 24 ? 0 : bits == 8 ? 256 : 1 << bits;
    if (const int status = NewDib(w, h, bits, colours, out)) return status;
    RGBQUAD* t = ZuDib::Colors(out.get());
    if (bits == 1) {
        t[0] = RGBQUAD{0, 0, 0, 0};
        t[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bits == 4) {
        for (int i = 0; i < 16; ++i)
            t[i] = RGBQUAD{data[16 + 3 * i + 2], data[16 + 3 * i + 1], data[16 + 3 * i], 0};
    } else if (bits == 8) {
        // The 256-colour table is the last 769 bytes of the file, a 0x0C and 768 bytes of RGB. The
        // size test keeps it from overlapping the header; without a table the indices are taken as
        // grey.
        const bool tail = size >= 769 + 128 && data[size - 769] == 0x0C;
        for (int i = 0; i < 256; ++i) {
            if (tail) {
                const uint8_t* p = data + size - 768 + 3 * i;
                t[i] = RGBQUAD{p[2], p[1], p[0], 0};
            } else {
                t[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            }
        }
    }
    if (dpi) *dpi = U16(data + 12);
    std::vector<uint8_t> line(size_t(lineBytes) * planes);
    size_t pos = 128;
    const int64_t stride = Stride(w, bits);
    for (int64_t y = 0; y < h; ++y) {
        // One call reads all planes of a row, so a run may pass from one plane into the next.
        if (!PcxLine(data, size, pos, line.data(), lineBytes * planes)) {
            out.reset();
            return kBadData;
        }
        uint8_t* row = Bits(out.get()) + (h - 1 - y) * stride;
        if (bits == 1 || bits == 8) {
            std::memcpy(row, line.data(), size_t(bits == 1 ? (w + 7) / 8 : w));
        } else if (bits == 24) {
            // The planes lie one behind the other in `line`, red, green, blue, each lineBytes
            // long; the DIB wants them interleaved with blue first.
            for (int64_t x = 0; x < w; ++x) {
                row[3 * x + 2] = line[x];
                row[3 * x + 1] = line[lineBytes + x];
                row[3 * x] = line[2 * lineBytes + x];
            }
        } else {
            for (int64_t x = 0; x < w; ++x) {
                int v = 0;
                // Plane p supplies bit p of the index: bits 1, 0, 1, 0 from planes 0 to 3 make 5.
                for (int p = 0; p < 4; ++p) v |= ((line[p * lineBytes + x / 8] >> (7 - x % 8)) & 1) << p;
                // Even pixels go to the high half of the byte, odd ones to the low half. The OR
                // adds the second to the first and counts on the byte being zero at the start.
                row[x / 2] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
            }
        }
    }
    return kOk;
}

int EncodePcx(const BITMAPINFOHEADER* dib, int dpi, QByteArray& out)
{
    out.clear();
    if (!dib || !ZuDib::IsValidHeader(dib) || dib->biWidth > 65535 || dib->biHeight > 65535) return kBadData;
    ZuDibPtr converted;
    // The writer knows one bit per pixel, one byte per pixel and three planes of bytes. So 4-bit
    // images are widened to 8 bits, and 16- and 32-bit ones go through 24.
    if (dib->biBitCount == 4 || dib->biBitCount == 16 || dib->biBitCount == 32) {
        converted = dib->biBitCount == 4 ? ToIndexed8(dib) : ZuDib::To24Bit(dib, 0);
        if (!converted) return kNoMemory;
        dib = converted.get();
    }
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    const int planes = bits == 24 ? 3 : 1;
    const int bpp = bits == 1 ? 1 : 8;
    int lineBytes = (w * bpp + 7) / 8;
    // PCX wants an even number of bytes per plane row: 5 pixels at 8 bits take 6.
    lineBytes += lineBytes & 1;
    QByteArray header(128, '\0');
    auto* p = reinterpret_cast<uint8_t*>(header.data());
    p[0] = 0x0A, p[1] = 5, p[2] = 1, p[3] = uint8_t(bpp);
    auto put = [p](int at, int v) { p[at] = uint8_t(v & 0xFF), p[at + 1] = uint8_t((v >> 8) & 0xFF); };
    put(8, w - 1);
    put(10, h - 1);
    // A resolution that is missing or does not fit the 16-bit field is written as 72.
    put(12, dpi > 0 && dpi < 65536 ? dpi : 72);
    put(14, dpi > 0 && dpi < 65536 ? dpi : 72);
    const RGBQUAD* t = ZuDib::Colors(dib);
    if (bits == 1) {
        for (int i = 0; i < 2 && i < int(dib->biClrUsed); ++i)
            p[16 + 3 * i] = t[i].rgbRed, p[17 + 3 * i] = t[i].rgbGreen, p[18 + 3 * i] = t[i].rgbBlue;
    }
    p[65] = uint8_t(planes);
    put(66, lineBytes);
    put(68, 1);
    out = header;
    std::vector<uint8_t> line(size_t(lineBytes) * planes);
    const int64_t stride = Stride(w, bits);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = Bits(dib) + int64_t(h - 1 - y) * stride;
        // Clears the padding byte as well, so that it does not carry values from an earlier row.
        std::fill(line.begin(), line.end(), 0);
        if (bits == 24) {
            for (int x = 0; x < w; ++x) {
                line[x] = row[3 * x + 2];
                line[lineBytes + x] = row[3 * x + 1];
                line[2 * lineBytes + x] = row[3 * x];
            }
        } else {
            std::memcpy(line.data(), row, size_t(bits == 1 ? (w + 7) / 8 : w));
        }
        // Each plane is coded on its own, so no run crosses from one to the next.
        for (int k = 0; k < planes; ++k) PcxPutLine(out, line.data() + k * lineBytes, lineBytes);
    }
    // 769 bytes whatever the colour count, missing entries in black, because a reader finds the
    // table by counting back from the end of the file as DecodePcx does.
    if (bits == 8) {
        out.append(char(0x0C));
        const int colours = int(dib->biClrUsed);
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD c = i < colours ? t[i] : RGBQUAD{0, 0, 0, 0};
            out.append(char(c.rgbRed)).append(char(c.rgbGreen)).append(char(c.rgbBlue));
        }
    }
    return kOk;
}

// ---------------------------------------------------------------- TGA

int DecodeTga(const uint8_t* data, size_t size, ZuDibPtr& out)
{
    out.reset();
    if (!data || size < 18) return kBadData;
    const int idLength = data[0], mapType = data[1], type = data[2];
    const int mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
    const int64_t w = U16(data + 12), h = U16(data + 14);
    const int depth = data[16], descriptor = data[17];
    const bool rle = type >= 9;
    // Run-length types are the raw ones plus 8: 9, 10 and 11 become 1 colour-mapped, 2 true colour
    // and 3 grey.
    const int base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || mapType > 1 || w <= 0 || h <= 0) return kBadData;
    // mapFirst + mapLength is held to 256 here, which keeps the table writes further down inside
    // the DIB's 256 entries.
    if (base == 1 && (mapType != 1 || depth != 8 || mapLength < 1 || mapFirst + mapLength > 256))
        return kCannotDecode;
    if (base == 3 && depth != 8) return kCannotDecode;
    if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return kCannotDecode;
    size_t pos = 18 + size_t(idLength);
    const int mapEntry = (mapBits + 7) / 8;
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kBadData;
    // Counted whenever a map is present, even for true-colour images, which do not use it but have
    // their pixels behind it.
    const size_t mapBytes = mapType == 1 ? size_t(mapLength) * mapEntry : 0;
    if (pos + mapBytes > size) return kBadData;
    const int pixelBytes = (depth + 7) / 8;
    // A run packet codes at most 128 pixels in 1 + pixelBytes bytes.
    if (w * h > int64_t(size) * 128) return kBadData;
    const bool alpha = base == 2 && depth == 32;
    const int bits = base == 2 ? (alpha ? 32 : 24) : 8;
    const int colours = bits == 8 ? 256 : 0;
    if (const int status = NewDib(w, h, bits, colours, out)) return status;
    RGBQUAD* t = ZuDib::Colors(out.get());
    auto colourAt = [&](const uint8_t* p, int bitsPer) {
        if (bitsPer <= 16) {
            const int v = p[0] | p[1] << 8;
            // Repeats the high bits in the low ones, so that the full range is reached: 31 becomes
            // 255 and 16 becomes 132.
            auto widen = [](int c) { return uint8_t(c << 3 | c >> 2); };
            return RGBQUAD{widen(v & 31), widen((v >> 5) & 31), widen((v >> 10) & 31),
                           uint8_t((v & 0x8000) ? 255 : 0)};
        }
        return RGBQUAD{p[0], p[1], p[2], uint8_t(bitsPer == 32 ? p[3] : 0)};
    };
    if (base == 1) {
        for (int i = 0; i < mapLength; ++i) {
            RGBQUAD c = colourAt(data + pos + size_t(i) * mapEntry, mapBits);
            // colourAt may have put an alpha or attribute bit here; in a DIB colour table this
            // byte is kept at 0.
            c.rgbReserved = 0;
            t[mapFirst + i] = c;
        }
    } else if (base == 3) {
        for (int i = 0; i < 256; ++i) t[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    pos += mapBytes;
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const int64_t stride = Stride(w, bits);
    const int outBytes = bits / 8;
    int64_t x = 0, y = 0;
    // The packet state lives outside the row logic, because a packet may run on into the next row.
    int runLeft = 0;
    bool repeat = false;
    const uint8_t* pixel = nullptr;
    const int64_t total = w * h;
    for (int64_t n = 0; n < total; ++n) {
        if (rle && runLeft == 0) {
            if (pos >= size) break;
            const uint8_t head = data[pos++];
            repeat = (head & 0x80) != 0;
            // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x02 is
            // followed by 3 pixels of their own.
            runLeft = (head & 0x7F) + 1;
            if (repeat) {
                if (pos + pixelBytes > size) break;
                // Points into the file data, so for a repeat packet it simply stays put while the
                // following turns write the same pixel again.
                pixel = data + pos;
                pos += pixelBytes;
            }
        }
        if (!rle || !repeat) {
            if (pos + pixelBytes > size) break;
            pixel = data + pos;
            pos += pixelBytes;
        }
        if (rle) --runLeft;
        // x and y count in file order; only here are they turned into a DIB position. Without
        // flags the file starts at the bottom left, just like the DIB.
        const int64_t row = topDown ? h - 1 - y : y;
        const int64_t col = rightToLeft ? w - 1 - x : x;
        uint8_t* d = Bits(out.get()) + row * stride + col * outBytes;
        if (bits == 8) {
            d[0] = pixel[0];
        } else {
            const RGBQUAD c = colourAt(pixel, depth);
            d[0] = c.rgbBlue, d[1] = c.rgbGreen, d[2] = c.rgbRed;
            if (bits == 32) d[3] = c.rgbReserved;
        }
        if (++x == w) x = 0, ++y;
    }
    // Every early end of the loop leaves y below h, so this one test catches all truncated files.
    if (y < h) {
        out.reset();
        return kBadData;
    }
    return kOk;
}

int EncodeTga(const BITMAPINFOHEADER* dib, QByteArray& out)
{
    out.clear();
    if (!dib || !ZuDib::IsValidHeader(dib) || dib->biWidth > 65535 || dib->biHeight > 65535) return kBadData;
    ZuDibPtr converted;
    if (dib->biBitCount == 1 || dib->biBitCount == 4) {
        converted = ToIndexed8(dib);
    } else if (dib->biBitCount == 16) {
        converted = ZuDib::To24Bit(dib, 0);
    }
    if (converted) dib = converted.get();
    // A depth that should have been converted but is still here means the conversion returned
    // null, since `dib` was then not replaced.
    if (dib->biBitCount == 1 || dib->biBitCount == 4 || dib->biBitCount == 16) return kNoMemory;
    const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
    const int colours = bits == 8 ? int(dib->biClrUsed) : 0;
    QByteArray header(18, '\0');
    header[1] = char(colours ? 1 : 0);
    header[2] = char(colours ? 1 : 2);
    // The count takes two bytes, low one first: 256 colours are written as 0 and 1.
    header[5] = char(colours & 0xFF);
    header[6] = char((colours >> 8) & 0xFF);
    header[7] = char(colours ? 24 : 0);
    header[12] = char(w & 0xFF), header[13] = char((w >> 8) & 0xFF);
    header[14] = char(h & 0xFF), header[15] = char((h >> 8) & 0xFF);
    header[16] = char(bits);
    header[17] = char(bits == 32 ? 8 : 0);  // bottom-left origin: the DIB's own row order
    out = header;
    const RGBQUAD* t = ZuDib::Colors(dib);
    for (int i = 0; i < colours; ++i)
        out.append(char(t[i].rgbBlue)).append(char(t[i].rgbGreen)).append(char(t[i].rgbRed));
    const int64_t stride = Stride(w, bits);
    // TGA rows have no padding, so less than the stride is written: 5 pixels at 24 bits put out 15
    // of the DIB's 16 bytes.
    const int64_t rowBytes = int64_t(w) * (bits / 8);
    for (int y = 0; y < h; ++y) out.append(reinterpret_cast<const char*>(Bits(dib) + y * stride), rowBytes);
    return kOk;
}

}  // namespace ImageKit
