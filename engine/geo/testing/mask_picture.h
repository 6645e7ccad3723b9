#pragma once

// One text row per row of a one-bit mask, '#' for a set pixel (most
// significant bit first), so that a test can compare a mask to a drawing.

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> MaskPicture(const std::vector<uint8_t>& bits, int32_t width, int32_t height,
                                            int32_t stride)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string r;
        for (int32_t x = 0; x < width; ++x)
            r += (bits[static_cast<size_t>(y * stride + x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}
