/*
 * Converts between DIBs and compressed images in memory: JPEG in both directions through libjpeg,
 * PNG for reading through libpng's simplified interface. Each JPEG entry point checks its
 * arguments, allocates a state struct on the heap, runs a worker that arms setjmp, and then frees
 * what the state holds, whether the worker returned normally or by a jump. The workers destroy the
 * libjpeg object themselves. Decoded sizes are checked against the limits before pixel memory is
 * allocated, and new DIBs are stored bottom-up with rows padded to 4 bytes.
 */
#include "engine/raster/image_kit.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "engine/raster/jpeg_budget.h"
#include "engine/raster/qem_image.h"
#include "platform/gfx/decode_budget.h"

// Many kit codes fold into one: -24 to -20, -14 and -38 give 90, while a code not listed, such as
// -25, falls through to 1003.
int MapImageKitStatus(int status)
{
    if (status == 0) return 0;
    if (status == -999) return 1011;
    if (status == -38 || (status >= -24 && status <= -20) || status == -14) return 90;
    if (status == -11) return 1009;
    if (status == -10) return 101;
    if (status == -4) return 100;
    if (status == -3) return 103;
    return 1003;
}

namespace ImageKit {
namespace {

// `pub` has to stay the first member: libjpeg knows only its address, and OnJpegError casts that
// address back to the whole struct.
struct ErrorJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit doesn't return. The jump lands in the worker that called
// setjmp, which must still be running.
void OnJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorJump*>(info->err);
    std::longjmp(err->jump, 1);
}

// Replaces the default handler, so warnings are neither printed nor counted; only errors end a
// run.
void OnJpegMessage(j_common_ptr /*info*/, int /*level*/) {}

// Rounds a row up to whole 32-bit words: 301 pixels of 24 bits are 7224 bits, (7224 + 31) / 32 =
// 226 words, so 904 bytes. The 64-bit type keeps the product from overflowing at large widths.
int64_t RowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

bool IsGreyTable(const BITMAPINFOHEADER* dib)
{
    const auto* t = reinterpret_cast<const RGBQUAD*>(dib + 1);
    for (DWORD i = 0; i < dib->biClrUsed; ++i)
        if (t[i].rgbRed != t[i].rgbGreen || t[i].rgbGreen != t[i].rgbBlue) return false;
    return true;
}

// The encoder state that must survive a longjmp: plain data only.
struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorJump err;
    // Null and a size of 0 make jpeg_mem_dest allocate the buffer itself; EncodeJpeg frees it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    uint8_t* row = nullptr;
};

// Expects a DIB already checked by EncodeJpeg, a zeroed cinfo and a row buffer of one byte per
// pixel.
int EncodeWithJump(EncodeState& s, const BITMAPINFOHEADER* dib, int quality, int mode, ZuProgress* progress)
{
    // The error manager goes in before jpeg_create_compress, since creation itself can already
    // report an error.
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = OnJpegError;
    s.err.pub.emit_message = OnJpegMessage;
    // Reached a second time through OnJpegError. What is needed afterwards lies in `s`, outside
    // this frame, because locals changed after setjmp are not reliable after a jump.
    if (setjmp(s.err.jump)) {
        jpeg_destroy_compress(&s.cinfo);
        return kBadData;
    }
    jpeg_create_compress(&s.cinfo);
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    const int w = dib->biWidth, h = dib->biHeight;
    const bool grey = dib->biBitCount == 8;
    s.cinfo.image_width = static_cast<JDIMENSION>(w);
    s.cinfo.image_height = static_cast<JDIMENSION>(h);
    s.cinfo.input_components = grey ? 1 : 3;
    // JCS_EXT_BGR, a libjpeg-turbo extension, matches the byte order of a DIB, so 24-bit rows are
    // passed on without a copy.
    s.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    // The mode bits are independent: 1 asks for progressive scans, 2 for optimised Huffman tables,
    // 3 for both.
    if (mode & 1) jpeg_simple_progression(&s.cinfo);
    if (mode & 2) s.cinfo.optimize_coding = TRUE;
    if (dib->biXPelsPerMeter > 0) {
        s.cinfo.density_unit = 1;
        // Pixels per metre become dots per inch, rounded: 11811 * 0.0254 + 0.5 = 300.4994, so 300.
        // The cap keeps the value within the 16-bit density field.
        const int dpi = static_cast<int>(dib->biXPelsPerMeter * 0.0254 + 0.5);
        s.cinfo.X_density = s.cinfo.Y_density = static_cast<UINT16>(dpi > 65535 ? 65535 : dpi);
    }
    jpeg_start_compress(&s.cinfo, TRUE);
    const auto* table = reinterpret_cast<const RGBQUAD*>(dib + 1);
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib + 1) + 4 * int64_t{dib->biClrUsed};
    const int64_t stride = RowBytes(w, dib->biBitCount);
    QemImageProgress steps(progress, static_cast<unsigned>(h));
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        const int y = static_cast<int>(s.cinfo.next_scanline);
        // JPEG wants the top row first, while a DIB stores it last: with 3 rows, y = 0 reads
        // stored row 2.
        const uint8_t* src = bits + (h - 1 - y) * stride;
        JSAMPROW row = const_cast<JSAMPROW>(src);
        if (grey) {
            // Indexes are replaced by their grey level, as the table may be in any order. An index
            // past the table becomes 255, which also avoids reading beyond it.
            for (int x = 0; x < w; ++x) s.row[x] = src[x] < dib->biClrUsed ? table[src[x]].rgbRed : 255;
            row = s.row;
        }
        jpeg_write_scanlines(&s.cinfo, &row, 1);
        steps.Step(static_cast<unsigned>(y));
    }
    jpeg_finish_compress(&s.cinfo);
    jpeg_destroy_compress(&s.cinfo);
    return kOk;
}

// Caller memory a decode writes into instead of a new DIB: the top row,
// the step to the row below (negative: rows upwards), the size and depth
// the stream must have.
struct JpegTarget {
    uint8_t* top = nullptr;
    int64_t step = 0;
    int64_t width = 0, height = 0;
    int bits = 0;
};

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    JpegBudget budget;
    JpegTarget target;
    // Kept here so that DecodeJpeg can free it after a jump; stays null when decoding into caller
    // memory.
    BITMAPINFOHEADER* dib = nullptr;
    uint8_t* row = nullptr;
};

// The rows of a decoder whose header was read, from the top row down, each
// `step` bytes after the one above it; ends the decoder.
int ReadRows(DecodeState& s, uint8_t* top, int64_t step, bool cmyk, ZuProgress* progress = nullptr)
{
    // Runs inside DecodeWithJump's frame, so an error in any row still has a live jump target
    // there.
    jpeg_start_decompress(&s.cinfo);
    const int64_t w = s.cinfo.output_width;
    QemImageProgress steps(progress, static_cast<unsigned>(s.cinfo.output_height));
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const int64_t y = s.cinfo.output_scanline;
        uint8_t* dst = top + y * step;
        // A CMYK row needs 4 bytes a pixel but its destination has only 3, so it goes through the
        // side buffer; other rows are decoded in place.
        JSAMPROW row = cmyk ? s.row : dst;
        jpeg_read_scanlines(&s.cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: each byte is already 255 - ink.
            for (int64_t x = 0; x < w; ++x) {
                const int c = s.row[4 * x], m = s.row[4 * x + 1], yy = s.row[4 * x + 2], k = s.row[4 * x + 3];
                // Yellow governs blue, magenta green and cyan red, each scaled by black: stored
                // values of 128 and 128 give 128 * 128 / 255 = 64.
                dst[3 * x] = static_cast<uint8_t>(yy * k / 255);
                dst[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
                dst[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
            }
        }
        steps.Step(static_cast<unsigned>(y));
    }
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return kOk;
}

// The decoder is destroyed once on each path: here on a refusal or a jump, in ReadRows on success.
int DecodeWithJump(DecodeState& s, const uint8_t* data, size_t size, ZuProgress* progress)
{
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = OnJpegError;
    s.err.pub.emit_message = OnJpegMessage;
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        return kBadData;
    }
    jpeg_create_decompress(&s.cinfo);
    // Has to follow the creation, which clears the struct and would wipe what was set in it
    // before.
    s.budget.Install(&s.cinfo);
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&s.cinfo);
        return kBadData;
    }
    const bool grey = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg can turn YCCK into CMYK but not into BGR, so both four-channel forms are taken as
    // CMYK and converted in ReadRows.
    s.cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    const int64_t w = s.cinfo.image_width, h = s.cinfo.image_height;
    const int bits = grey ? 8 : 24;
    const int64_t stride = RowBytes(w, bits);
    // The header alone decides here, before pixel memory is taken. The sides are tested first, so
    // the product of stride and height is formed from bounded values.
    if (w <= 0 || h <= 0 || w > QemImage::kMaxSide || h > QemImage::kMaxSide ||
        stride * h > QemImage::kMaxPixelBytes || !DecodeBudget::Fits(w, h)) {
        jpeg_destroy_decompress(&s.cinfo);
        return kBadData;
    }
    const JpegTarget& target = s.target;
    // The depth has to match as well: a grey stream yields one byte a pixel and would not fill a
    // 24-bit target.
    if (target.top && (w != target.width || h != target.height || bits != target.bits)) {
        jpeg_destroy_decompress(&s.cinfo);
        return kBadData;
    }
    if (cmyk) s.row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 4));
    if (cmyk && !s.row) {
        jpeg_destroy_decompress(&s.cinfo);
        return kNoMemory;
    }
    if (target.top) return ReadRows(s, target.top, target.step, cmyk);
    const int colours = grey ? 256 : 0;
    // Header, table and pixels share one block: a grey picture of 10 by 10 takes 40 + 1024 + 12 *
    // 10 = 1184 bytes.
    const uint64_t total = 40 + 4 * static_cast<uint64_t>(colours) + static_cast<uint64_t>(stride * h);
    if (!DibMemoryAvailable(total)) {
        jpeg_destroy_decompress(&s.cinfo);
        return kNoMemory;
    }
    // Zeroed memory leaves the row padding and the header fields not set below at 0.
    s.dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, total));
    if (!s.dib) {
        jpeg_destroy_decompress(&s.cinfo);
        return kNoMemory;
    }
    BITMAPINFOHEADER& hd = *s.dib;
    hd.biSize = 40;
    hd.biWidth = static_cast<LONG>(w);
    hd.biHeight = static_cast<LONG>(h);
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bits);
    hd.biSizeImage = static_cast<DWORD>(stride * h);
    hd.biClrUsed = static_cast<DWORD>(colours);
    auto* table = reinterpret_cast<RGBQUAD*>(s.dib + 1);
    // With level equal to index the decoded bytes serve directly as palette indexes, and
    // EncodeJpeg accepts the table as grey.
    for (int i = 0; i < colours; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // Only a density per inch is taken over; otherwise the resolution stays 0. 300 dpi becomes
    // 11811 pixels per metre, which the encoder turns back into 300.
    if (s.cinfo.density_unit == 1 && s.cinfo.X_density > 0) {
        hd.biXPelsPerMeter = static_cast<LONG>(s.cinfo.X_density / 0.0254 + 0.5);
        hd.biYPelsPerMeter = static_cast<LONG>(s.cinfo.Y_density / 0.0254 + 0.5);
    }
    // DIB rows run bottom-up.
    uint8_t* bitsOut = reinterpret_cast<uint8_t*>(s.dib + 1) + 4 * colours;
    // Starts at the last stored row and steps backwards: with 3 rows of 12 bytes the offsets are
    // 24, 12 and 0.
    return ReadRows(s, bitsOut + (h - 1) * stride, -stride, cmyk, progress);
}

}  // namespace

// 65500 is libjpeg's own limit for a side. Top-down DIBs, whose height is negative, are refused,
// and `out` stays empty on every failure.
int EncodeJpeg(const BITMAPINFOHEADER* dib, int quality, int mode, QByteArray& out, ZuProgress* progress)
{
    out.clear();
    if (!dib || dib->biSize != 40 || dib->biWidth <= 0 || dib->biHeight <= 0 || dib->biWidth > 65500 ||
        dib->biHeight > 65500)
        return kBadData;
    if (dib->biBitCount != 24 && !(dib->biBitCount == 8 && IsGreyTable(dib))) return kBadData;
    auto* s = new (std::nothrow) EncodeState;
    if (!s) return kNoMemory;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation fails
    // early.
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    s->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(dib->biWidth)));
    int status = s->row ? EncodeWithJump(*s, dib, quality, mode, progress) : kNoMemory;
    if (status == kOk && s->buffer && s->size > 0)
        out = QByteArray(reinterpret_cast<const char*>(s->buffer), static_cast<qsizetype>(s->size));
    else if (status == kOk)
        status = kBadData;
    std::free(s->buffer);
    std::free(s->row);
    delete s;
    return status;
}

int DecodeJpeg(const uint8_t* data, size_t size, ZuDibPtr& out, ZuProgress* progress)
{
    out.reset();
    if (!data || size < 4) return kBadData;
    auto* s = new (std::nothrow) DecodeState;
    if (!s) return kNoMemory;
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    const int status = DecodeWithJump(*s, data, size, progress);
    // Ownership passes to `out` only for a complete picture; a DIB left partly filled by an error
    // is freed.
    if (status == kOk)
        out.reset(s->dib);
    else
        std::free(s->dib);
    std::free(s->row);
    delete s;
    return status;
}

// Takes the same path as DecodeJpeg but allocates no DIB. The caller's rows must hold the given
// width and depth, `step` may be negative, and an error midway leaves the rows already written.
int DecodeJpegInto(const uint8_t* data, size_t size, int width, int height, int bits, uint8_t* top,
                   int64_t step)
{
    if (!data || size < 4 || !top || width <= 0 || height <= 0 || (bits != 8 && bits != 24)) return kBadData;
    auto* s = new (std::nothrow) DecodeState;
    if (!s) return kNoMemory;
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    s->target = JpegTarget{top, step, width, height, bits};
    const int status = DecodeWithJump(*s, data, size, nullptr);
    std::free(s->row);
    delete s;
    return status;
}

int DecodePng(const uint8_t* data, size_t size, ZuDibPtr& out)
{
    out.reset();
    if (!data || !DecodeBudget::PngChunksFit(data, size)) return kBadData;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return kBadData;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // libpng converts to the format asked for, so palette and grey pictures also arrive as 24 or
    // 32 bits, never with a colour table.
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const int bits = alpha ? 32 : 24;
    const int64_t w = image.width, h = image.height;
    const int64_t stride = RowBytes(w, bits);
    // libpng's simplified reader has no row hook for the time budget; its
    // work follows the compressed data (inflate gives at most about a
    // thousand bytes a byte), which the caller already holds in memory.
    if (w <= 0 || h <= 0 || w > QemImage::kMaxSide || h > QemImage::kMaxSide ||
        stride * h > QemImage::kMaxPixelBytes || stride > INT32_MAX || !DecodeBudget::Fits(w, h)) {
        // The image keeps libpng's read state from the begin call on, so each early return has to
        // release it.
        png_image_free(&image);
        return kBadData;
    }
    const uint64_t total = 40 + static_cast<uint64_t>(stride * h);
    if (!DibMemoryAvailable(total)) {
        png_image_free(&image);
        return kNoMemory;
    }
    auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, total));
    if (!dib) {
        png_image_free(&image);
        return kNoMemory;
    }
    // From here the holder frees the block if reading fails; `out` receives it only at the end.
    ZuDibPtr holder(dib);
    dib->biSize = 40;
    dib->biWidth = static_cast<LONG>(w);
    dib->biHeight = static_cast<LONG>(h);
    dib->biPlanes = 1;
    dib->biBitCount = static_cast<WORD>(bits);
    dib->biSizeImage = static_cast<DWORD>(stride * h);
    uint8_t* px = reinterpret_cast<uint8_t*>(dib + 1);
    // A negative row stride reads the picture bottom-up, as a DIB stores it;
    // libpng still wants the start of the buffer.
    if (!png_image_finish_read(&image, nullptr, px, -static_cast<png_int_32>(stride), nullptr)) {
        png_image_free(&image);
        return kBadData;
    }
    out = std::move(holder);
    return kOk;
}

}  // namespace ImageKit
