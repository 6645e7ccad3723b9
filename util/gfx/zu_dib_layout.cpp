// Packed-DIB layout: sizes, validation, allocation, DIB sections, palettes
// and the conversions to 24 bits.

#include <cstring>
#include <new>

#include "platform/gfx/gdi_objects.h"
#include "util/gfx/zu_dib.h"
#include "util/core/zu_types.h"

namespace ZuDib {

// Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) >> 5 = 3
// words, 12 bytes. The 64-bit width keeps the product from overflowing for large sizes.
int64_t RowBytes64(int64_t width, int bitCount) { return ((width * bitCount + 31) >> 5) * 4; }

int32_t RowBytes(const BITMAPINFOHEADER* h)
{
    if (!h) return 0;
    return static_cast<int32_t>(RowBytes64(h->biWidth, h->biBitCount));
}

// The pixels start after the 40-byte header and biClrUsed table entries of 4 bytes. Changing
// biClrUsed in an existing block therefore moves where this function looks for them.
uint8_t* Bits(BITMAPINFOHEADER* dib)
{
    if (!dib) return nullptr;
    return reinterpret_cast<uint8_t*>(dib) + 40 + 4 * static_cast<size_t>(dib->biClrUsed);
}

const uint8_t* Bits(const BITMAPINFOHEADER* dib) { return Bits(const_cast<BITMAPINFOHEADER*>(dib)); }

RGBQUAD* Colors(BITMAPINFOHEADER* dib)
{
    return dib ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib) + 40) : nullptr;
}

const RGBQUAD* Colors(const BITMAPINFOHEADER* dib) { return Colors(const_cast<BITMAPINFOHEADER*>(dib)); }

// Gatekeeper for the sizing and conversion code. A height below 1 is refused, which excludes
// top-down DIBs, so row 0 in memory is the bottom row.
bool IsValidHeader(const BITMAPINFOHEADER* h)
{
    if (!h || h->biSize != 40 || h->biPlanes != 1 || h->biCompression != BI_RGB) return false;
    if (h->biWidth < 1 || h->biWidth > kMaxSide || h->biHeight < 1 || h->biHeight > kMaxSide) return false;
    switch (h->biBitCount) {
        case 1:
        case 4:
        case 8:
            // A palette DIB always states its table; no default size is assumed.
            if (h->biClrUsed == 0 || h->biClrUsed > (1u << h->biBitCount)) return false;
            break;
        case 16:
        case 24:
        case 32:
            if (h->biClrUsed != 0) return false;
            break;
        default:
            return false;
    }
    return RowBytes64(h->biWidth, h->biBitCount) * h->biHeight <= kMaxImageBytes;
}

// Size of header, table and pixels together, or -1 for a header that fails validation. A 4 x 4
// 1-bit DIB with 2 colours takes 40 + 8 + 4 * 4 = 64 bytes.
int64_t TotalBytes(const BITMAPINFOHEADER* h)
{
    if (!IsValidHeader(h)) return -1;
    return 40 + 4 * static_cast<int64_t>(h->biClrUsed) + RowBytes64(h->biWidth, h->biBitCount) * h->biHeight;
}

// Returns a zeroed block with a filled header, or null when the combination is invalid or memory
// runs out. Palette depths need a colour count here, deeper ones need 0.
ZuDibPtr Alloc(int width, int height, int bitCount, int colorCount)
{
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bitCount);
    // A negative count becomes a number that no depth accepts, so validation refuses it.
    h.biClrUsed = static_cast<DWORD>(colorCount < 0 ? 0x7FFFFFFF : colorCount);
    const int64_t total = TotalBytes(&h);
    if (total < 0) return nullptr;
    h.biSizeImage = static_cast<DWORD>(RowBytes64(width, bitCount) * height);
    void* p = std::calloc(1, static_cast<size_t>(total));
    if (!p) return nullptr;
    std::memcpy(p, &h, sizeof h);
    return ZuDibPtr(static_cast<BITMAPINFOHEADER*>(p));
}

int IsHighResDevice(const CDC* dc) { return dc && dc->GetDeviceCaps(LOGPIXELSX) >= 200 ? 1 : 0; }

HBITMAP CreateSection(const CDC* /*dc*/, int width, int height, int bitCount, BITMAPINFO* outInfo,
                      void** outBits)
{
    if (outBits) *outBits = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    // Only three depths are made: 1 or less gives 1, anything up to 24 gives 24 (so 8 and 16 do
    // too), and more gives 32.
    const int bpp = bitCount <= 1 ? 1 : bitCount <= 24 ? 24 : 32;
    // Header and one zero colour entry, as handed out.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } info{};
    info.h.biWidth = width;
    info.h.biHeight = height;
    info.h.biBitCount = static_cast<WORD>(bpp);
    // Checked in 64 bits before the size is narrowed to a DWORD.
    if (RowBytes64(width, bpp) * height > kMaxImageBytes) return nullptr;
    info.h.biSizeImage = static_cast<DWORD>(RowBytes64(width, bpp) * height);
    if (bpp == 1) {
        // A 1-bit section gets black and white so that it draws as a mask.
        info.h.biClrUsed = 2;
        // Entry 0 is already black from the zeroed struct.
        info.c[1] = RGBQUAD{255, 255, 255, 0};
    }
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits);
    if (!bmp) return nullptr;
    if (outInfo) {
        outInfo->bmiHeader = info.h;
        // BITMAPINFO has room for one colour entry, so the second one of a 1-bit section is not
        // handed out.
        outInfo->bmiColors[0] = RGBQUAD{};
    }
    if (outBits) *outBits = bits;
    return bmp;
}

// Makes a GDI palette from the colour table, turning its blue, green, red order into red, green,
// blue. Null when there is no table or it has more than 256 entries; the caller owns the handle.
HPALETTE CreatePalette(const BITMAPINFOHEADER* dib)
{
    if (!dib || dib->biClrUsed == 0 || dib->biClrUsed > 256) return nullptr;
    std::vector<PALETTEENTRY> entries(dib->biClrUsed);
    const RGBQUAD* t = Colors(dib);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = PALETTEENTRY{t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue, 0};
    return ::CreatePalette(entries.data(), static_cast<int>(entries.size()));
}

namespace {

// Colour of an index, black past the table's end (damaged data never reads
// outside the table).
inline RGBQUAD TableEntry(const RGBQUAD* table, uint32_t count, uint32_t i)
{
    return i < count ? table[i] : RGBQUAD{};
}

// Reads one source row into 24-bit pixels.
void RowTo24(const BITMAPINFOHEADER* h, const RGBQUAD* table, const uint8_t* s, uint8_t* d,
             uint32_t background)
{
    const int w = h->biWidth;
    const uint32_t n = h->biClrUsed;
    switch (h->biBitCount) {
        case 32: {
            // The top bit of the background switches blending on; a plain RGB() value leaves it
            // clear, and alpha is then dropped. With it set, a channel of 200 at alpha 128 over
            // 255 becomes (200 * 128 + 255 * 127) / 255 = 227.
            const bool compose = (background & 0x80000000u) != 0;
            const int bb = GetBValue(background), bg = GetGValue(background), br = GetRValue(background);
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                if (compose) {
                    const int a = s[3];
                    d[0] = static_cast<uint8_t>((s[0] * a + bb * (255 - a)) / 255);
                    d[1] = static_cast<uint8_t>((s[1] * a + bg * (255 - a)) / 255);
                    d[2] = static_cast<uint8_t>((s[2] * a + br * (255 - a)) / 255);
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
            break;
        }
        case 24:
            std::memcpy(d, s, static_cast<size_t>(w) * 3);
            break;
        case 16:
            // 5-5-5, each channel widened by repeating its top bits.
            for (int x = 0; x < w; ++x, s += 2, d += 3) {
                // The low byte comes first. Widening maps 31 to 255 and 16 to 132, so full
                // intensity stays full.
                const int v = s[0] | (s[1] << 8);
                const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                d[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
                d[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
                d[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
            }
            break;
        default:
            // Packed pixels run from the high bits down: the leftmost 1-bit pixel is bit 7, and an
            // even 4-bit column is the high nibble.
            for (int x = 0; x < w; ++x, d += 3) {
                uint32_t i;
                if (h->biBitCount == 8)
                    i = s[x];
                else if (h->biBitCount == 4)
                    i = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
                else
                    i = (s[x >> 3] >> (7 - (x & 7))) & 1;
                const RGBQUAD c = TableEntry(table, n, i);
                d[0] = c.rgbBlue;
                d[1] = c.rgbGreen;
                d[2] = c.rgbRed;
            }
            break;
    }
}

// Shared by both public conversions. Pixels come from `bits` when given, else from behind the
// header; a separate block must use the same padded rows.
ZuDibPtr Convert24(const BITMAPINFOHEADER* dib, const void* bits, uint32_t background)
{
    if (!IsValidHeader(dib)) return nullptr;
    ZuDibPtr out = Alloc(dib->biWidth, dib->biHeight, 24, 0);
    if (!out) return nullptr;
    // The header's other fields (resolutions) travel along.
    const DWORD sizeImage = out->biSizeImage;
    *out = *dib;
    out->biBitCount = 24;
    // This must be 0 before Bits(out) is called below, or the copied source count would shift the
    // pixel start past a table that the new block does not have.
    out->biClrUsed = 0;
    out->biClrImportant = 0;
    out->biSizeImage = sizeImage;
    const uint8_t* src = bits ? static_cast<const uint8_t*>(bits) : Bits(dib);
    const int64_t srow = RowBytes(dib);
    const int64_t drow = RowBytes(out.get());
    uint8_t* dst = Bits(out.get());
    for (int y = 0; y < dib->biHeight; ++y)
        RowTo24(dib, Colors(dib), src + y * srow, dst + y * drow, background);
    return out;
}

}  // namespace

ZuDibPtr To24Bit(const BITMAPINFOHEADER* dib, uint32_t background)
{
    return Convert24(dib, nullptr, background);
}

// Gives a DIB of more than 8 bits back as it is, with `temp` empty and `bits` unused; shallower
// ones are converted into `temp`. The result is borrowed, so the caller must keep `temp` or the
// source alive while using it.
const BITMAPINFOHEADER* IndexedTo24(const BITMAPINFOHEADER* dib, const void* bits, ZuDibPtr& temp)
{
    // The old contents are freed first, so `dib` must not point into `temp`.
    temp.reset();
    if (!IsValidHeader(dib)) return nullptr;
    if (dib->biBitCount > 8) return dib;
    temp = Convert24(dib, bits, 0);
    return temp.get();
}

}  // namespace ZuDib
