// Nearest-neighbour resampled copies of a part of a packed DIB.

#include <cmath>
#include <cstring>

#include "util/gfx/zu_dib.h"

namespace ZuDib {

namespace {

// The two limits apply to the whole block, header and table included: 1 GiB here and 128 MiB for
// double rectangles.
constexpr int64_t kCapInt = 0x40000000;    // bytes, integer source rectangle
constexpr int64_t kCapDouble = 0x8000000;  // bytes, double source rectangle
constexpr int64_t kEnlargeCapPixels = 24000000;

// The bit an outside pixel of a 1-bit copy gets: the lighter colour of a
// two-colour table, else 1.
int LighterBit(const BITMAPINFOHEADER* dib)
{
    if (dib->biClrUsed != 2) return 1;
    const RGBQUAD* t = Colors(dib);
    const int s0 = t[0].rgbBlue + t[0].rgbGreen + t[0].rgbRed;
    const int s1 = t[1].rgbBlue + t[1].rgbGreen + t[1].rgbRed;
    // Equal sums choose 1. A table of white then black has sums 765 and 0, so the outside bit is
    // 0.
    return s1 < s0 ? 0 : 1;
}

// Fills one row of the copy as "outside": white for 8 bits and more, index
// 15 for 4 bits, the outside bit for 1 bit.
void FillOutsideRow(uint8_t* row, int64_t rowBytes, int width, int bpp, int outsideBit)
{
    if (bpp >= 8) {
        std::memset(row, 0xFF, static_cast<size_t>(rowBytes));
    } else if (bpp == 4) {
        std::memset(row, 0xFF, static_cast<size_t>((width + 1) / 2));
    } else {
        std::memset(row, outsideBit ? 0xFF : 0x00, static_cast<size_t>((width + 7) / 8));
    }
}

// Copies the mapped pixels of one source row; cols[j] < 0 is outside.
void CopyRow(const uint8_t* s, uint8_t* d, const std::vector<int>& cols, int bpp, int outsideBit)
{
    const int w = static_cast<int>(cols.size());
    switch (bpp) {
        case 1:
            // Packed depths clear the row and OR every pixel in, outside ones too. The deeper
            // cases below skip outside pixels, so the caller must have filled the row with FF
            // beforehand.
            std::memset(d, 0, static_cast<size_t>((w + 7) / 8));
            for (int j = 0; j < w; ++j) {
                const int c = cols[j];
                // Bit 7 is the leftmost pixel: column 10 is read from byte 1, shifted right by 5.
                const int bit = c < 0 ? outsideBit : (s[c >> 3] >> (7 - (c & 7))) & 1;
                if (bit) d[j >> 3] |= static_cast<uint8_t>(0x80 >> (j & 7));
            }
            break;
        case 4:
            std::memset(d, 0, static_cast<size_t>((w + 1) / 2));
            for (int j = 0; j < w; ++j) {
                const int c = cols[j];
                const int v = c < 0 ? 15 : ((c & 1) ? (s[c >> 1] & 0x0F) : (s[c >> 1] >> 4));
                d[j >> 1] |= static_cast<uint8_t>((j & 1) ? v : (v << 4));
            }
            break;
        case 8:
            for (int j = 0; j < w; ++j)
                if (cols[j] >= 0) d[j] = s[cols[j]];
            break;
        case 16:
            for (int j = 0; j < w; ++j)
                if (cols[j] >= 0) std::memcpy(d + 2 * j, s + 2 * cols[j], 2);
            break;
        case 24:
            for (int j = 0; j < w; ++j) {
                if (cols[j] < 0) continue;
                const uint8_t* p = s + 3 * static_cast<int64_t>(cols[j]);
                uint8_t* q = d + 3 * static_cast<int64_t>(j);
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
            break;
        case 32: {
            auto* d32 = reinterpret_cast<uint32_t*>(d);
            for (int j = 0; j < w; ++j) {
                if (cols[j] < 0) continue;
                std::memcpy(d32 + j, s + 4 * static_cast<int64_t>(cols[j]), 4);
            }
            break;
        }
    }
}

// Source position for each output column and row, worked out beforehand so that integer and double
// rectangles share one copying loop. A row of -1 or of the source height and above counts as
// outside.
struct Mapping {
    int outWidth = 0;
    int outHeight = 0;
    std::vector<int> cols;  // source column per out column, -1 outside
    std::vector<int> rows;  // source row per out row
    int64_t cap = 0;
    int outsideBit = 1;
};

// Builds the copy at the source's depth, with its colour table and other header fields kept. The
// header must already be validated, and `cols` and `rows` must have one entry per output column
// and row.
ZuDibPtr Resample(const BITMAPINFOHEADER* dib, const void* bits, const Mapping& m)
{
    const int bpp = dib->biBitCount;
    const int64_t rowBytes = RowBytes64(m.outWidth, bpp);
    const int64_t table = 4 * static_cast<int64_t>(dib->biClrUsed);
    const int64_t total = 40 + table + rowBytes * m.outHeight;
    // Refuses an empty image or one above the caller's limit before any memory is requested.
    if (rowBytes * m.outHeight <= 0 || total > m.cap) return nullptr;
    auto* block = static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(total)));
    if (!block) return nullptr;
    ZuDibPtr out(block);
    std::memcpy(block, dib, static_cast<size_t>(40 + table));
    // Only the dimensions and image size change; depth and biClrUsed stay as copied, so
    // Bits(block) finds the place right after the table.
    block->biWidth = m.outWidth;
    block->biHeight = m.outHeight;
    block->biSizeImage = static_cast<DWORD>(rowBytes * m.outHeight);

    const uint8_t* src = bits ? static_cast<const uint8_t*>(bits) : Bits(dib);
    const int64_t srcRow = RowBytes(dib);
    uint8_t* dst = Bits(block);
    for (int i = 0; i < m.outHeight; ++i) {
        uint8_t* d = dst + i * rowBytes;
        const int r = m.rows[i];
        if (r < 0 || r >= dib->biHeight) {
            FillOutsideRow(d, rowBytes, m.outWidth, bpp, m.outsideBit);
            continue;
        }
        if (bpp >= 8) std::memset(d, 0xFF, static_cast<size_t>(rowBytes));
        CopyRow(src + r * srcRow, d, m.cols, bpp, m.outsideBit);
    }
    return out;
}

bool CommonChecks(const BITMAPINFOHEADER* dib, int outWidth, int outHeight)
{
    return IsValidHeader(dib) && outWidth >= 1 && outHeight >= 1 && outWidth <= kMaxSide &&
           outHeight <= kMaxSide;
}

}  // namespace

// Halves both sides while the copy is more than twice the source in both directions and exceeds 24
// million pixels. For a 1000 x 1000 source, 10000 x 8000 becomes 5000 x 4000, which is 20 million,
// and stops. A copy at most twice the source in one direction keeps its size however large it is.
void LimitEnlargement(int& outWidth, int& outHeight, double sw, double sh)
{
    while (outWidth > 2 * sw && outHeight > 2 * sh &&
           static_cast<int64_t>(outWidth) * outHeight > kEnlargeCapPixels) {
        outWidth /= 2;
        outHeight /= 2;
    }
}

// Nearest-pixel copy with an integer source rectangle. The output size stays as asked, and parts
// outside the image get the outside value. `sy` counts rows as stored, so 0 is the bottom row.
ZuDibPtr ExtractScaled(int outWidth, int outHeight, int sx, int sy, int sw, int sh,
                       const BITMAPINFOHEADER* dib, const void* bits)
{
    if (!CommonChecks(dib, outWidth, outHeight) || sw <= 0 || sh <= 0) return nullptr;
    const int64_t cw = std::min<int64_t>(sw, static_cast<int64_t>(dib->biWidth) - std::max(sx, 0));
    const int64_t ch = std::min<int64_t>(sh, static_cast<int64_t>(dib->biHeight) - std::max(sy, 0));
    if (cw <= 0 || ch <= 0) return nullptr;
    // Gives up when the part inside would cover less than one output pixel. For an image 100 wide
    // with sx 90 and sw 40, 10 columns are inside: an output width of 20 leaves them 5 pixels, a
    // width of 3 leaves 0 and returns null.
    if (cw < sw && static_cast<int64_t>(outWidth) * cw / sw == 0) return nullptr;
    if (ch < sh && static_cast<int64_t>(outHeight) * ch / sh == 0) return nullptr;

    Mapping m;
    m.outWidth = outWidth;
    m.outHeight = outHeight;
    m.cap = kCapInt;
    m.outsideBit = LighterBit(dib);
    m.cols.resize(outWidth);
    for (int j = 0; j < outWidth; ++j) {
        // The division is done before sx is added, on a value that is not negative, so a negative
        // sx does not change the rounding.
        const int64_t c = sx + static_cast<int64_t>(sw) * j / outWidth;
        m.cols[j] = c < 0 || c >= dib->biWidth ? -1 : static_cast<int>(c);
    }
    m.rows.resize(outHeight);
    const double step = static_cast<double>(sh) / outHeight;
    for (int i = 0; i < outHeight; ++i) {
        const double r = std::trunc(sy + step * i);
        // The range is tested while the value is still a double, so only a valid row number is
        // converted to int.
        m.rows[i] = r < 0 ? -1 : r >= dib->biHeight ? dib->biHeight : static_cast<int>(r);
    }
    return Resample(dib, bits, m);
}

// Counterpart for fractional source rectangles, with the smaller memory limit. Unlike the integer
// version it may return a copy larger than asked, so callers must read the size from the header.
ZuDibPtr ExtractScaledF(int outWidth, int outHeight, double sx, double sy, double sw, double sh,
                        const BITMAPINFOHEADER* dib, const void* bits)
{
    // Written as negated comparisons so that NaN is refused as well.
    if (!CommonChecks(dib, outWidth, outHeight) || !(sw > 0) || !(sh > 0)) return nullptr;
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh)) return nullptr;
    const double cw = std::min(sw, dib->biWidth - std::max(sx, 0.0));
    const double ch = std::min(sh, dib->biHeight - std::max(sy, 0.0));
    if (!(cw > 0) || !(ch > 0)) return nullptr;
    // A rectangle reaching past the image widens the copy so that the part
    // inside keeps the density asked for.
    double ow = outWidth, oh = outHeight;
    // For an image 100 wide with sx 80 and sw 40, cw is 20, and a requested width of 50 grows to
    // 50 * 40 / 20 = 100. The first 50 columns then show the inside part.
    if (cw < sw) ow = std::trunc(ow * sw / cw);
    if (ch < sh) oh = std::trunc(oh * sh / ch);
    // Growth can be very large when little of the rectangle is inside, so the limit is checked
    // before the conversion to int.
    if (ow < 1 || oh < 1 || ow > kMaxSide || oh > kMaxSide) return nullptr;

    Mapping m;
    m.outWidth = static_cast<int>(ow);
    m.outHeight = static_cast<int>(oh);
    m.cap = kCapDouble;
    m.outsideBit = 1;
    const bool packed = dib->biBitCount < 8;
    m.cols.resize(m.outWidth);
    for (int j = 0; j < m.outWidth; ++j) {
        const double v = sx + j * sw / m.outWidth;
        // The two roundings differ just left of the image: -0.5 becomes column 0 for 1- and 4-bit
        // sources, but -1, which is outside, for deeper ones.
        const double c = packed ? std::trunc(v) : std::floor(v);
        m.cols[j] = c < 0 || c >= dib->biWidth ? -1 : static_cast<int>(c);
    }
    m.rows.resize(m.outHeight);
    const double step = sh / m.outHeight;
    for (int i = 0; i < m.outHeight; ++i) {
        const double r = std::trunc(sy + step * i);
        m.rows[i] = r < 0 ? -1 : r >= dib->biHeight ? dib->biHeight : static_cast<int>(r);
    }
    return Resample(dib, bits, m);
}

// The result may be smaller than the size asked for, so a caller that needs the full size has to
// stretch it when drawing.
ZuDibPtr ExtractScaledLimited(int outWidth, int outHeight, int sx, int sy, int sw, int sh,
                              const BITMAPINFOHEADER* dib, const void* bits)
{
    LimitEnlargement(outWidth, outHeight, sw, sh);
    return ExtractScaled(outWidth, outHeight, sx, sy, sw, sh, dib, bits);
}

ZuDibPtr ExtractScaledLimitedF(int outWidth, int outHeight, double sx, double sy, double sw, double sh,
                               const BITMAPINFOHEADER* dib, const void* bits)
{
    // The reduction comes before ExtractScaledF widens the copy for a rectangle reaching past the
    // image, so the final size can exceed the reduced one.
    LimitEnlargement(outWidth, outHeight, sw, sh);
    return ExtractScaledF(outWidth, outHeight, sx, sy, sw, sh, dib, bits);
}

}  // namespace ZuDib
