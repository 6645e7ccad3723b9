/*
 * Builds a grey DIB in one zeroed block that holds the header, a grey table and then the pixels. A
 * source with a colour table is first folded into a 256-entry lookup, so its rows cost one array
 * read per pixel, while 24- and 32-bit rows compute GrayOf each time. A progress object may stop
 * the work between rows, and the owning pointer then frees the half-filled block. The result code
 * is written on completion, cancellation or failed allocation; refused arguments leave it as it
 * was.
 */
#include "util/gfx/zu_dib_gray.h"

#include <cstdlib>
#include <cstring>

#include "util/core/zu_progress.h"

namespace ZuDib {

ZuDibPtr ToGray(const BITMAPINFOHEADER* dib, int outBits, ZuProgress* progress, int* code)
{
    if (!dib || dib->biSize != 40 || (outBits != 8 && outBits != 4)) return nullptr;
    const int bits = dib->biBitCount;
    // A copy never gains depth: a 4-bit source can become 4-bit grey but not 8-bit grey.
    if (bits <= (outBits == 8 ? 7 : 3)) return nullptr;
    if (bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    const int64_t w = dib->biWidth, h = dib->biHeight;
    if (w <= 0 || h <= 0) return nullptr;
    const int64_t srcRow = RowBytes64(w, bits), dstRow = RowBytes64(w, outBits);
    const int entries = outBits == 8 ? 256 : 16;
    const uint64_t total = 40 + 4 * static_cast<uint64_t>(entries) + static_cast<uint64_t>(dstRow * h);
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) {
        if (code) *code = kGrayNoMemory;
        return nullptr;
    }
    ZuDibPtr out(reinterpret_cast<BITMAPINFOHEADER*>(block));
    BITMAPINFOHEADER& oh = *out;
    oh = *dib;
    oh.biBitCount = static_cast<WORD>(outBits);
    oh.biCompression = BI_RGB;
    oh.biClrUsed = static_cast<DWORD>(entries);
    oh.biClrImportant = 0;
    oh.biSizeImage = static_cast<DWORD>(dstRow * h);
    auto* table = reinterpret_cast<RGBQUAD*>(block + 40);
    const int step = outBits == 8 ? 1 : 17;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i * step);
        table[i] = RGBQUAD{v, v, v, 0};
    }
    // Four-bit output keeps the top nibble of the grey: 150 becomes index 9, which the table shows
    // as 9 * 17 = 153.
    const int shift = outBits == 8 ? 0 : 4;
    // Indexed sources: one grey value per index, white past the table.
    uint8_t lut[256];
    if (bits <= 8) {
        const auto* src = reinterpret_cast<const RGBQUAD*>(dib + 1);
        for (uint32_t i = 0; i < 256; ++i)
            lut[i] =
                i < dib->biClrUsed
                    ? static_cast<uint8_t>(GrayOf(src[i].rgbBlue, src[i].rgbGreen, src[i].rgbRed) >> shift)
                    : static_cast<uint8_t>(255 >> shift);
    }
    const uint8_t* sbits = reinterpret_cast<const uint8_t*>(dib + 1) + 4 * int64_t{dib->biClrUsed};
    uint8_t* dbits = block + 40 + 4 * entries;
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(h)) : 0;
    for (int64_t y = 0; y < h; ++y) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(y), mask) &&
            progress->SetPos(static_cast<int>(y), static_cast<int>(h))) {
            if (code) *code = kGrayCancelled;
            return nullptr;
        }
        const uint8_t* s = sbits + y * srcRow;
        uint8_t* d = dbits + y * dstRow;
        for (int64_t x = 0; x < w; ++x) {
            int g;
            if (bits == 8)
                g = lut[s[x]];
            else if (bits == 4)
                g = lut[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
            else {
                const uint8_t* p = s + x * (bits / 8);
                g = GrayOf(p[0], p[1], p[2]) >> shift;
            }
            // For 4 bits an even column assigns the whole byte and the odd column after it ORs in
            // the low nibble, so columns must run upwards.
            if (outBits == 8)
                d[x] = static_cast<uint8_t>(g);
            else if (x & 1)
                d[x >> 1] = static_cast<uint8_t>(d[x >> 1] | g);
            else
                d[x >> 1] = static_cast<uint8_t>(g << 4);
        }
    }
    if (code) *code = kGrayDone;
    return out;
}

}  // namespace ZuDib
