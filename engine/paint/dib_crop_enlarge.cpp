/*
 * Cuts a rectangle out of a bottom-up DIB and repeats its pixels by a whole factor into a new
 * packed DIB, and does the matching geometry. WholePixelWindow turns a fractional view into
 * inclusive pixel bounds, and PieceCorners maps such bounds to the corners where the piece
 * belongs, by way of BlendImageCorners. DibCropEnlarge settles the sizes in 64 bits before it
 * allocates, then maps output pixels back to source pixels by division. The window counts rows
 * from the top while the cut counts them from the bottom.
 */
#include "engine/paint/dib_crop_enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bytes of a row padded to a 32-bit boundary: 3 pixels of 24 bits are 72 bits, which take 12
// bytes.
int64_t Stride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// At 8 bits this tests the index 255, not the palette colour behind it, which matches the 0xFF
// fill of a new piece.
bool IsWhite(const uint8_t* p, int bytes)
{
    if (bytes == 1) return p[0] == 255;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// The first coloured pixel of each row and column copied one step out
// (8 and 24 bits): rows written by the copy, over their first n pixels,
// then columns over the first m rows.
void ExtendEdges(uint8_t* bits, int64_t stride, int bytes, int n, int m, const std::vector<bool>& written)
{
    // The columns run after the rows and read what the rows wrote, so corners are covered too: a
    // lone coloured pixel first becomes three in its row, then a 3 x 3 block.
    auto at = [&](int64_t row, int64_t col) { return bits + row * stride + col * bytes; };
    for (size_t row = 0; row < written.size(); ++row) {
        if (!written[row]) continue;
        const int64_t r = int64_t(row);
        int first = -1, last = -1;
        for (int j = 0; j < n; ++j)
            if (!IsWhite(at(r, j), bytes)) {
                first = j;
                break;
            }
        if (first < 0) continue;
        for (int j = n - 1; j >= 0; --j)
            if (!IsWhite(at(r, j), bytes)) {
                last = j;
                break;
            }
        // The bounds tests keep the copy inside the n pixels when colour already touches an edge.
        if (first > 0) std::memcpy(at(r, first - 1), at(r, first), size_t(bytes));
        if (last < n - 1) std::memcpy(at(r, last + 1), at(r, last), size_t(bytes));
    }
    for (int j = 0; j < n; ++j) {
        int first = -1, last = -1;
        for (int i = 0; i < m; ++i)
            if (!IsWhite(at(i, j), bytes)) {
                first = i;
                break;
            }
        if (first < 0) continue;
        for (int i = m - 1; i >= 0; --i)
            if (!IsWhite(at(i, j), bytes)) {
                last = i;
                break;
            }
        if (first > 0) std::memcpy(at(first - 1, j), at(first, j), size_t(bytes));
        if (last < m - 1) std::memcpy(at(last + 1, j), at(last, j), size_t(bytes));
    }
}

}  // namespace

ZuDibPtr DibCropEnlarge(int x, int y, int width, int height, int factor, const BITMAPINFOHEADER* source,
                        const uint8_t* rows)
{
    // Only a DIB as the readers make it (plain rows, one plane, a depth DIBs
    // have, sides within their bounds) is cut: other headers, compressed or
    // bit-field rows above all, are left to the painters that draw them
    // whole. A palette header counting no colours has the full table.
    if (!source) return nullptr;
    BITMAPINFOHEADER plain = *source;
    if (plain.biClrUsed == 0 && plain.biBitCount <= 8) plain.biClrUsed = 1u << plain.biBitCount;
    if (!ZuDib::IsValidHeader(&plain)) return nullptr;
    const int bits = source->biBitCount;
    const int64_t srcW = source->biWidth, srcH = source->biHeight;
    if (srcW <= 0 || srcH <= 0) return nullptr;  // top-down rows are not addressed here
    // Widened before multiplying, as width * factor can exceed an int.
    const int64_t outW = int64_t(width) * factor, outH = int64_t(height) * factor;
    if (outW <= 0 || outH <= 0) return nullptr;
    const int64_t usableCols = std::min<int64_t>(width, srcW - std::max(x, 0));
    const int64_t usableRows = std::min<int64_t>(height, srcH - std::max(y, 0));
    // Also stops a negative side whose product with a negative factor came out positive. From here
    // width, height and factor are above 0, so the divisions by factor below are defined.
    if (usableCols <= 0 || usableRows <= 0) return nullptr;
    // A palette image whose header leaves the count at 0 has the full
    // table, as everywhere else DIBs are read.
    int64_t palette = source->biClrUsed;
    if (palette == 0 && bits <= 8) palette = int64_t(1) << bits;
    if (palette < 0 || palette > 256) return nullptr;
    const int64_t n = usableCols == width ? outW : usableCols * factor;
    const int64_t m = usableRows == height ? outH : usableRows * factor;
    // Bounding the sides first keeps width * bits inside Stride far from overflow.
    if (outW > kDibCropEnlargeLimit || outH > kDibCropEnlargeLimit) return nullptr;
    const int64_t stride = Stride(outW, bits);
    // Offset of the pixel rows in a packed DIB: a 40-byte header and 4 bytes per palette entry, so
    // 48 for two colours and 1064 for 256.
    const int64_t head = 40 + 4 * palette;
    // Dividing the limit tests the size without forming a product that could overflow. The 2 is
    // for the spare rows, which are allocated but not counted in biHeight or biSizeImage.
    if (stride <= 0 || (kDibCropEnlargeLimit - head) / stride < outH + 2) return nullptr;
    const int64_t size = head + stride * (outH + 2);
    if (size <= 0 || size > kDibCropEnlargeLimit) return nullptr;

    void* block = std::malloc(size_t(size));
    if (!block) return nullptr;
    // The fill is what makes skipped pixels white at 8 bits and above: the loop below passes over
    // them without writing.
    std::memset(block, 0xFF, size_t(size));
    // Takes header and palette in one copy, so the source must hold the palette directly behind
    // its 40 bytes even when the rows are passed separately.
    std::memcpy(block, static_cast<const void*>(source), size_t(head));
    auto* out = static_cast<BITMAPINFOHEADER*>(block);
    ZuDibPtr piece(out);
    out->biWidth = int32_t(outW);
    out->biHeight = int32_t(outH);
    out->biSizeImage = uint32_t(stride * outH);
    out->biClrUsed = uint32_t(palette);

    const uint8_t* src = rows ? rows : reinterpret_cast<const uint8_t*>(source) + head;
    const int64_t srcStride = Stride(srcW, bits);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out) + head;
    const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(source) + 40);

    // Index 1 unless entry 0 is brighter: with white first and black second the sums are 765 and
    // 0, so outside pixels take index 0.
    int outside1 = 1;
    if (bits == 1 && palette == 2) {
        const int sum0 = colours[0].rgbRed + colours[0].rgbGreen + colours[0].rgbBlue;
        const int sum1 = colours[1].rgbRed + colours[1].rgbGreen + colours[1].rgbBlue;
        if (sum0 > sum1) outside1 = 0;
    }
    const int bytes = bits / 8;
    std::vector<bool> written(size_t(outH), false);
    for (int64_t i = 0; i < outH; ++i) {
        // With y = -1 and factor 4, output rows 0 to 3 give r = -1 and are skipped; rows 4 to 7
        // repeat source row 0.
        const int64_t r = y + i / factor;
        if (r < 0) continue;
        // r never falls as i grows, so no later row can be inside.
        if (r >= srcH) break;
        const uint8_t* srow = src + r * srcStride;
        uint8_t* drow = dst + i * stride;
        switch (bits) {
            case 1:
                // Pixels are OR-ed in below, which needs zero bits instead of the 0xFF fill.
                std::memset(drow, 0, size_t(stride));
                for (int64_t j = 0; j < n; ++j) {
                    const int64_t c = x + j / factor;
                    // The leftmost pixel is the highest bit: column 10 is byte 1, shifted right by
                    // 5.
                    const int v = c < 0 || c >= srcW ? outside1 : (srow[c >> 3] >> (7 - (c & 7))) & 1;
                    if (v) drow[j >> 3] |= uint8_t(0x80 >> (j & 7));
                }
                break;
            case 4:
                std::memset(drow, 0, size_t(stride));
                for (int64_t j = 0; j < n; ++j) {
                    const int64_t c = x + j / factor;
                    const int v = c < 0 || c >= srcW ? 15 : (c & 1) ? srow[c >> 1] & 0x0F : srow[c >> 1] >> 4;
                    // Even pixels take the high half of the byte, odd ones the low half.
                    drow[j >> 1] |= uint8_t((j & 1) ? v : v << 4);
                }
                break;
            case 8:
            case 16:
            case 24:
            case 32:
                for (int64_t j = 0; j < n; ++j) {
                    const int64_t c = x + j / factor;
                    if (c < 0 || c >= srcW) continue;
                    std::memcpy(drow + j * bytes, srow + c * bytes, size_t(bytes));
                }
                break;
            default:
                // Leaves the switch and the rest of the loop body, so the row is not marked as
                // written.
                continue;
        }
        written[size_t(i)] = true;
    }
    if (bits == 8 || bits == 24) ExtendEdges(dst, stride, bytes, int(n), int(m), written);
    return piece;
}

PixelWindow WholePixelWindow(const FRect& window, int w, int h)
{
    // Clamped as doubles: a view far out over a small image has a window
    // of more pixels than an int holds (and no NaN becomes a pixel).
    const auto low = [](double v, double side) {
        // The argument order matters: std::max returns its first argument when the comparison with
        // NaN fails, so NaN becomes 0. The upper clamp is the side itself, one past the last
        // pixel.
        return int(std::min(std::max(side, 0.0), std::max(0.0, v)));
    };
    // NaN passes through the min and becomes -1 in the max. A window outside the image thus ends
    // up empty, with right below left: for w = 100, x from 500 to 600 gives left 100 and right 99.
    const auto high = [](double v, double side) { return int(std::max(-1.0, std::min(v, side - 1))); };
    PixelWindow p;
    p.left = low(std::floor(window.x0), w);
    p.top = low(std::floor(window.y0), h);
    p.right = high(std::ceil(window.x1), w);
    p.bottom = high(std::ceil(window.y1), h);
    return p;
}

_FPOINT BlendImageCorners(const _FPOINT q[4], double u, double v)
{
    // The weights sum to 1, and at a corner one of them is 1: u = 0, v = 1 yields q[1], the
    // top-left.
    const double a = (1 - u) * (1 - v), b = (1 - u) * v, c = u * v, d = u * (1 - v);
    return _FPOINT(a * q[0].x + b * q[1].x + c * q[2].x + d * q[3].x,
                   a * q[0].y + b * q[1].y + c * q[2].y + d * q[3].y);
}

void PieceCorners(const _FPOINT q[4], const PixelWindow& p, int w, int h, _FPOINT out[4])
{
    // right and bottom are inclusive, hence the + 1 to reach the far edge of the last pixel.
    const double u0 = double(p.left) / w, u1 = double(p.right + 1) / w;
    // Flips rows counted from the top into v from the bottom: with h = 8, top 2 and bottom 5 give
    // vT = 0.75 and vB = 0.25.
    const double vB = 1 - double(p.bottom + 1) / h, vT = 1 - double(p.top) / h;
    out[0] = BlendImageCorners(q, u0, vB);
    out[1] = BlendImageCorners(q, u0, vT);
    out[2] = BlendImageCorners(q, u1, vT);
    out[3] = BlendImageCorners(q, u1, vB);
}
