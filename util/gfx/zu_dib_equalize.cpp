// Histogram equalisation of 8-bit and 24-bit DIBs: each channel's levels
// spread so that every output level holds about the same number of pixels.

#include <algorithm>
#include <cstdint>

#include "util/gfx/zu_dib_equalize.h"

namespace {

struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;
    int bits = 0;
    size_t offset = 0;  // of the pixels
    size_t stride = 0;
};

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fills the layout and returns false unless the block holds a plain 40-byte header, at most 256
// colours and all its rows. A negative height becomes a row count, since the order of rows does
// not matter to a histogram.
bool ReadLayout(const void* dib, size_t size, DibLayout& l)
{
    if (!dib || size < 40) return false;
    const auto* p = static_cast<const uint8_t*>(dib);
    if (U32(p) != 40) return false;
    l.width = int32_t(U32(p + 4));
    l.height = int32_t(U32(p + 8));
    l.bits = int(p[14] | p[15] << 8);
    const uint32_t used = U32(p + 32);
    if (l.width <= 0 || l.height == 0 || used > 256) return false;
    const uint64_t rows = uint64_t(l.height < 0 ? -int64_t(l.height) : l.height);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, and 103 / 32 * 4 gives 12
    // bytes.
    l.stride = size_t((uint64_t(l.bits) * uint64_t(l.width) + 31) / 32 * 4);
    l.offset = 40 + size_t(used) * 4;
    l.height = int32_t(rows);
    return l.offset + uint64_t(l.stride) * rows <= size;
}

void Equalize(uint8_t* pixels, const DibLayout& l, int channels, int channel)
{
    uint64_t count[256] = {};
    for (int32_t y = 0; y < l.height; ++y) {
        const uint8_t* row = pixels + size_t(y) * l.stride;
        for (int32_t x = 0; x < l.width; ++x) ++count[row[size_t(x) * size_t(channels) + size_t(channel)]];
    }
    // The + 1 keeps the divisor above zero for small images and the highest level within 255.
    const uint64_t bin = uint64_t(l.width) * uint64_t(l.height) / 256 + 1;
    uint8_t map[256];
    uint64_t carry = 0;
    uint64_t level = 0;
    // Carrying the remainder makes level the running pixel count divided by bin. With 1024 pixels,
    // half at 0 and half at 255, bin is 5: 0 maps to 512 / 5 = 102, and 255 to 102 + 514 / 5 =
    // 204.
    for (int j = 0; j < 256; ++j) {
        const uint64_t c = carry + count[j];
        level += c / bin;
        carry = c % bin;
        map[j] = uint8_t(std::min<uint64_t>(level, 255));
    }
    for (int32_t y = 0; y < l.height; ++y) {
        uint8_t* row = pixels + size_t(y) * l.stride;
        for (int32_t x = 0; x < l.width; ++x) {
            uint8_t& v = row[size_t(x) * size_t(channels) + size_t(channel)];
            v = map[v];
        }
    }
}

}  // namespace

int ZuDib::EqualizeHistogram(void* dib, size_t size, int onlyBits)
{
    DibLayout l;
    if (!ReadLayout(dib, size, l) || (l.bits != 8 && l.bits != 24) || (onlyBits && l.bits != onlyBits))
        return 0;
    const int channels = l.bits / 8;
    // Each channel gets its own map, so the balance of colours in a 24-bit image can shift. In an
    // 8-bit image the indices change and the colour table does not.
    for (int c = 0; c < channels; ++c) Equalize(static_cast<uint8_t*>(dib) + l.offset, l, channels, c);
    return 1;
}
