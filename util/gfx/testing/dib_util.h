#pragma once
// Shared by the DIB tests: building small packed DIBs, reading their pixels
// and decoding them with Qt's own BMP reader (an implementation of the
// format independent of ours).

#include <cstring>
#include <functional>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "util/gfx/zu_dib.h"

namespace dibtest {

// A DIB whose pixel at (x, y from the top) is `value(x, y)`: an index for
// palette depths, 0x00RRGGBB for 16/24 bits (16: 5-5-5), 0xAARRGGBB for 32.
inline ZuDibPtr Make(int w, int h, int bpp, const std::function<uint32_t(int, int)>& value,
                     std::vector<RGBQUAD> table = {})
{
    if (bpp <= 8 && table.empty()) {
        const int n = 1 << bpp;
        for (int i = 0; i < n; ++i) {
            const auto v = static_cast<BYTE>(i * 255 / (n - 1));
            table.push_back(RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(i * 37), 0});
        }
    }
    ZuDibPtr d = ZuDib::Alloc(w, h, bpp, bpp <= 8 ? static_cast<int>(table.size()) : 0);
    if (!d) return d;
    if (bpp <= 8) std::memcpy(ZuDib::Colors(d.get()), table.data(), 4 * table.size());
    const int64_t stride = ZuDib::RowBytes(d.get());
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ZuDib::Bits(d.get()) + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            switch (bpp) {
                case 1:
                    if (v & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                case 4:
                    row[x >> 1] |= static_cast<uint8_t>((x & 1) ? (v & 15) : ((v & 15) << 4));
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(v);
                    break;
                case 16: {
                    const int p = ((((v >> 16) & 0xFF) >> 3) << 10) | ((((v >> 8) & 0xFF) >> 3) << 5) |
                                  ((v & 0xFF) >> 3);
                    row[2 * x] = static_cast<uint8_t>(p);
                    row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
                    break;
                }
                case 24:
                    row[3 * x] = v & 0xFF;
                    row[3 * x + 1] = (v >> 8) & 0xFF;
                    row[3 * x + 2] = (v >> 16) & 0xFF;
                    break;
                case 32:
                    std::memcpy(row + 4 * x, &v, 4);
                    break;
            }
        }
    }
    return d;
}

// Raw stored value at (x, y from the top), in the form Make takes.
inline uint32_t At(const BITMAPINFOHEADER* d, int x, int y)
{
    const uint8_t* row = ZuDib::Bits(d) + (d->biHeight - 1 - y) * static_cast<int64_t>(ZuDib::RowBytes(d));
    switch (d->biBitCount) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | (row[2 * x + 1] << 8);
        case 24:
            return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            return v;
        }
    }
}

// The packed DIB as a .bmp file, decoded by Qt's BMP reader.
inline QImage ViaBmp(const BITMAPINFOHEADER* d)
{
    const int64_t total = ZuDib::TotalBytes(d);
    QByteArray file;
    const uint32_t size = static_cast<uint32_t>(14 + total);
    const uint32_t offBits = 14 + 40 + 4 * d->biClrUsed;
    file.append("BM", 2);
    file.append(reinterpret_cast<const char*>(&size), 4);
    file.append(4, '\0');
    file.append(reinterpret_cast<const char*>(&offBits), 4);
    file.append(reinterpret_cast<const char*>(d), static_cast<qsizetype>(total));
    QImage img;
    img.loadFromData(file, "BMP");
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace dibtest
