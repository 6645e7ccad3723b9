#pragma once
// HD Photo (JPEG XR) through jxrlib, for 24-bit pictures: what the engine's
// image files store under pixel code 7. Rows are BGR, top row first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>

namespace HdPhoto {

// quality 0..1: 1 is lossless, lower values quantise harder. Empty on
// failure.
QByteArray Encode(const uint8_t* rows, int width, int height, int64_t stride, double quality);
// Decodes a stream into rows of `stride` = 4-byte-padded width x 3 bytes;
// false for a damaged stream or a picture of more than maxBytes.
bool Decode(const uint8_t* data, size_t size, uint64_t maxBytes, int& width, int& height,
            std::vector<uint8_t>& rows);

}  // namespace HdPhoto
