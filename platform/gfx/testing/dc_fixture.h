#pragma once
// Shared by the device-context tests: a memory context over a DIB section.

#include <cstring>
#include <memory>
#include <string>

#include "platform/gfx/device_context.h"

struct DibCanvas {
    std::unique_ptr<CDC> dc;
    HBITMAP bmp = nullptr;
    HBITMAP old = nullptr;
    uint8_t* bits = nullptr;
    int w = 0, h = 0, bpp = 24;

    DibCanvas(int width, int height, int bitCount = 24, bool topDown = false)
        : w(width), h(height), bpp(bitCount)
    {
        dc = CDC::CompatibleWith(nullptr);
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[2];
        } bi{};
        bi.h.biWidth = width;
        bi.h.biHeight = topDown ? -height : height;
        bi.h.biBitCount = static_cast<WORD>(bitCount);
        bi.h.biClrUsed = bitCount == 1 ? 2 : 0;
        bi.c[0] = RGBQUAD{0, 0, 0, 0};
        bi.c[1] = RGBQUAD{255, 255, 255, 0};
        void* p = nullptr;
        bmp = CreateDIBSection(reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p);
        bits = static_cast<uint8_t*>(p);
        old = dc->SelectObject(bmp);
        dc->PatBlt(0, 0, width, height, WHITENESS);
    }
    ~DibCanvas()
    {
        dc->SelectObject(old);
        DeleteObject(bmp);
    }
    // Device pixel (x, y) read from the section's memory, not through the context.
    COLORREF At(int x, int y) const
    {
        const qsizetype stride = ((static_cast<qsizetype>(w) * bpp + 31) >> 5) * 4;
        const uint8_t* row = bits + (h - 1 - y) * stride;
        if (bpp == 1) return (row[x >> 3] & (0x80 >> (x & 7))) ? RGB(255, 255, 255) : 0;
        const int n = bpp / 8;
        return RGB(row[n * x + 2], row[n * x + 1], row[n * x]);
    }
    std::string Row(int y) const
    {
        std::string s;
        for (int x = 0; x < w; ++x) s += At(x, y) == RGB(255, 255, 255) ? '.' : '#';
        return s;
    }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += At(x, y) == c;
        return n;
    }
    // Bounding box of pixels that are not white: left, top, right, bottom (inclusive).
    RECT Ink() const
    {
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != RGB(255, 255, 255)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x);
                    r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r;
    }
};

// A packed 2 x 2 DIB of 24 bits, rows bottom-up and 8 bytes each, zero but
// for its size and depth.
struct TinyDib {
    BITMAPINFOHEADER h{};
    uint8_t px[16] = {};
    TinyDib()
    {
        h.biWidth = 2;
        h.biHeight = 2;
        h.biBitCount = 24;
    }
};

// The tiny DIB with rows bottom (red, blue) and top (white, black).
inline TinyDib FourColourDib()
{
    TinyDib d;
    const uint8_t bottom[6] = {0, 0, 255, 255, 0, 0};
    const uint8_t top[6] = {255, 255, 255, 0, 0, 0};
    std::memcpy(d.px, bottom, 6);
    std::memcpy(d.px + 8, top, 6);
    return d;
}
