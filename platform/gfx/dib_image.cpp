/*
 * Converts between device-independent bitmaps and QImage, in both directions. PackedDibToImage
 * works out where the table and the pixel rows begin in a single block, checks the block's size
 * and hands the parts to DibToImage, which decodes them row by row into top-down ARGB32. Both
 * readers pass the header through the same plausibility check first, so the later arithmetic works
 * on bounded sizes. ImageToPackedDib goes the other way and writes rows bottom-up, without a
 * colour table. Nothing is kept between calls, and input that cannot be handled gives a null image
 * or an empty array.
 */
#include "platform/gfx/dib_image.h"

#include <cstring>

namespace {

constexpr DWORD kBiBitfields = 3;

// The bounds matter to the callers: a height of at least -65535 can be negated in an int, and
// stride times rows stays small enough for 64-bit arithmetic.
bool Plausible(const BITMAPINFOHEADER& h)
{
    if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
    if (h.biWidth > 65535 || h.biHeight > 65535 || h.biHeight < -65535) return false;
    switch (h.biBitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            return h.biCompression == 0;
        case 16:
        case 32:
            return h.biCompression == 0 || h.biCompression == kBiBitfields;
        default:
            return false;
    }
}

}  // namespace

int DibColorCount(const BITMAPINFOHEADER& h)
{
    // The early return also keeps the shift below small: 8 bits give 256 entries. A biClrUsed
    // larger than the full table is cut down to it.
    if (h.biBitCount > 8) return 0;
    const int full = 1 << h.biBitCount;
    if (h.biClrUsed == 0) return full;
    return static_cast<int>(std::min<DWORD>(h.biClrUsed, static_cast<DWORD>(full)));
}

QImage DibToImage(const BITMAPINFOHEADER& h, const RGBQUAD* table, const void* bits, bool keepAlpha)
{
    if (!bits || !Plausible(h)) return {};
    const int w = h.biWidth;
    const int ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool bottomUp = h.biHeight > 0;
    const qsizetype stride = DibStride(w, h.biBitCount);
    const int ncolors = DibColorCount(h);
    if (h.biBitCount <= 8 && !table) return {};

    // Masks of BI_BITFIELDS sit in the three DWORDs after a 40-byte header,
    // that is where the colour table would begin.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.biBitCount == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // For bit fields `table` points at the masks, not at colours. They are only compared with the
    // supported layouts, since the loops below use fixed shifts.
    if (h.biCompression == kBiBitfields) {
        if (!table) return {};
        std::memcpy(masks, table, sizeof masks);
        if (h.biBitCount == 16 && !((masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F) ||
                                    (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F)))
            return {};
        if (h.biBitCount == 32 && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
            return {};
    }
    const bool r565 = h.biBitCount == 16 && masks[1] == 0x07E0;

    QImage img(w, ht, QImage::Format_ARGB32);
    if (img.isNull()) return {};
    // A pixel may name an entry past a shortened table: with biClrUsed 16, an 8-bit pixel of 200
    // turns black instead of reading beyond the 16 entries.
    auto lut = [&](int i) -> QRgb {
        if (i >= ncolors) return qRgb(0, 0, 0);
        const RGBQUAD& q = table[i];
        return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    const auto* base = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < ht; ++y) {
        // The output runs top-down, so with 3 bottom-up rows output row 0 reads stored row 2.
        const uint8_t* s = base + (bottomUp ? ht - 1 - y : y) * stride;
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        switch (h.biBitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                for (int x = 0; x < w; ++x) d[x] = lut((s[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                for (int x = 0; x < w; ++x) d[x] = lut((x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4));
                break;
            case 8:
                for (int x = 0; x < w; ++x) d[x] = lut(s[x]);
                break;
            case 16:
                for (int x = 0; x < w; ++x) {
                    const int v = s[2 * x] | (s[2 * x + 1] << 8);
                    int r, g, b;
                    if (r565) {
                        r = (v >> 11) & 31;
                        g = (v >> 5) & 63;
                        b = v & 31;
                        // The top bits are repeated at the bottom so that full intensity reaches
                        // 255: 31 becomes 248 | 7, and a green of 63 becomes 252 | 3.
                        d[x] = qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
                    } else {
                        r = (v >> 10) & 31;
                        g = (v >> 5) & 31;
                        b = v & 31;
                        d[x] = qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
                    }
                }
                break;
            case 24:
                for (int x = 0; x < w; ++x) d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                break;
            case 32:
                for (int x = 0; x < w; ++x)
                    d[x] = qRgba(s[4 * x + 2], s[4 * x + 1], s[4 * x], keepAlpha ? s[4 * x + 3] : 255);
                break;
        }
    }
    return img;
}

QImage PackedDibToImage(const void* dib, qsizetype size, bool keepAlpha)
{
    if (!dib || (size >= 0 && size < 40)) return {};
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    if (!Plausible(h)) return {};
    const auto* p = static_cast<const uint8_t*>(dib);
    const int ncolors = h.biCompression == kBiBitfields ? 3 : DibColorCount(h);
    const qsizetype tableBytes = 4 * static_cast<qsizetype>(ncolors);
    const qsizetype rows = h.biHeight < 0 ? -static_cast<qsizetype>(h.biHeight) : h.biHeight;
    // The sum is taken in qsizetype and compared before anything past the header is read. A
    // negative size skips the comparison, so the caller then vouches for the block's length.
    const qsizetype need = h.biSize + tableBytes + DibStride(h.biWidth, h.biBitCount) * rows;
    if (size >= 0 && size < need) return {};
    const auto* table = reinterpret_cast<const RGBQUAD*>(p + h.biSize);
    return DibToImage(h, ncolors ? table : nullptr, p + h.biSize + tableBytes, keepAlpha);
}

QByteArray ImageToPackedDib(const QImage& src, int bitCount)
{
    if (src.isNull() || (bitCount != 24 && bitCount != 32)) return {};
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    BITMAPINFOHEADER h;
    h.biWidth = img.width();
    h.biHeight = img.height();
    h.biBitCount = static_cast<WORD>(bitCount);
    const qsizetype stride = DibStride(h.biWidth, bitCount);
    // At 24 bits a width of 5 has 15 pixel bytes in a stride of 16. The zero-filled array supplies
    // the padding byte, which the pixel loop never writes.
    h.biSizeImage = static_cast<DWORD>(stride * h.biHeight);
    QByteArray out(static_cast<qsizetype>(sizeof h) + h.biSizeImage, '\0');
    std::memcpy(out.data(), &h, sizeof h);
    auto* px = reinterpret_cast<uint8_t*>(out.data()) + sizeof h;
    for (int y = 0; y < h.biHeight; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uint8_t* d = px + (h.biHeight - 1 - y) * stride;
        for (int x = 0; x < h.biWidth; ++x) {
            const QRgb c = s[x];
            d[0] = static_cast<uint8_t>(qBlue(c));
            d[1] = static_cast<uint8_t>(qGreen(c));
            d[2] = static_cast<uint8_t>(qRed(c));
            if (bitCount == 32) {
                d[3] = static_cast<uint8_t>(qAlpha(c));
                d += 4;
            } else
                d += 3;
        }
    }
    return out;
}
