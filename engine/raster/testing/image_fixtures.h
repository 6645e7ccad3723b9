#pragma once
// Small images for the raster tests: patterned pixels at every depth, the
// pixel at a top-down position read straight from the DIB, and the corners
// of a page on the Lambert conic around Tokyo Bay as control points.

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/raster/qem_image.h"

namespace RasterTest {

// A W x H image of `bits` whose pixel (x, y) from the top holds a value
// made from x and y: indices (x + 3 y) mod table size for indexed depths
// (with a table of distinct colours), bytes (x, y, x + y, 200) otherwise.
inline std::unique_ptr<QemImage> Patterned(int w, int h, int bits)
{
    auto image = std::make_unique<QemImage>();
    RGBQUAD table[256];
    const int n = bits <= 8 ? 1 << bits : 0;
    for (int i = 0; i < n; ++i)
        table[i] =
            RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0};
    if (!image->Create(w, h, bits, n, n ? table : nullptr, 0)) return nullptr;
    const int64_t rb = image->GetRowBytes();
    uint8_t* bitsAt = image->GetBits();
    std::memset(bitsAt, 0, static_cast<size_t>(rb * h));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitsAt + static_cast<int64_t>(h - 1 - y) * rb;
        for (int x = 0; x < w; ++x) {
            if (bits <= 8) {
                const unsigned v = static_cast<unsigned>(x + 3 * y) % static_cast<unsigned>(n);
                if (bits == 8)
                    row[x] = static_cast<uint8_t>(v);
                else if (bits == 4)
                    row[x >> 1] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
                else if (v & 1)
                    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                const uint8_t b[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                      static_cast<uint8_t>(x + y), 200};
                std::memcpy(row + static_cast<int64_t>(x) * (bits / 8), b, static_cast<size_t>(bits / 8));
            }
        }
    }
    return image;
}

// The raw value of pixel (x, y) from the top: the index, or the bytes as
// one little-endian number.
inline uint32_t PixelAt(const QemImage& image, int x, int y)
{
    const int bits = image.GetBitCount();
    const uint8_t* row =
        image.GetBits() + static_cast<int64_t>(image.GetHeight() - 1 - y) * image.GetRowBytes();
    if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (bits == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    uint32_t v = 0;
    for (int i = bits / 8 - 1; i >= 0; --i) v = (v << 8) | row[static_cast<int64_t>(x) * (bits / 8) + i];
    return v;
}

// The four corners of a w x h page as control points on the conic box
// (-45751.185069, -44253.421784) - (45751.185069, 66470.384679) of the
// Lambert conic 33/45 around (139.5, 35): their longitudes and latitudes
// from cs2cs -I.
inline void SetConicCorners(QemImage& image, int w, int h)
{
    const _FPOINT pixel[4] = {{0, double(h)}, {0, 0}, {double(w), 0}, {double(w), double(h)}};
    const _FPOINT map[4] = {{139.000007568, 34.598862602},
                            {138.993260072, 35.599969508},
                            {140.006739928, 35.599969508},
                            {139.999992432, 34.598862602}};
    for (int i = 0; i < 4; ++i) {
        QemImageControlPoint p;
        p.status = 1;
        p.P = pixel[i];
        p.R = map[i];
        image.SetControlPoint(i, p);
    }
}

}  // namespace RasterTest
