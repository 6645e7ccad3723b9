// Colour-depth conversions of images and the readout of pixel values.
// Every conversion that returns a new image starts from a copy without
// pixels (all settings, frame and control points) and fills its DIB
// directly.

#include <cstring>

#include "engine/raster/qem_image.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_dib_gray.h"

namespace {

// The brightness of the 1-bit normal form.
int Brightness(const RGBQUAD& c) { return (c.rgbBlue * 117 + c.rgbGreen * 601 + c.rgbRed * 306) >> 10; }

}  // namespace

namespace {

std::unique_ptr<QemImage> IndexedTo24(const QemImage& src, int bits, int* code, ZuProgress* progress,
                                      std::unique_ptr<QemImage> out)
{
    if (code) *code = QemImage::kDone;
    if (!out) return nullptr;
    const int w = src.GetWidth(), h = src.GetHeight();
    if (!out->Create(w, h, 24, 0, nullptr, 0)) {
        if (code) *code = QemImage::kNoMemory;
        return nullptr;
    }
    if (BITMAPINFOHEADER* d = out->GetDib()) {
        d->biXPelsPerMeter = src.GetDib()->biXPelsPerMeter;
        d->biYPelsPerMeter = src.GetDib()->biYPelsPerMeter;
    }
    const RGBQUAD* table = src.GetColorTable();
    const uint32_t n = static_cast<uint32_t>(src.GetColorsUsed());
    const int64_t srb = src.GetRowBytes(), drb = out->GetRowBytes();
    const uint8_t* sbits = src.GetBits();
    uint8_t* dbits = out->GetBits();
    QemImageProgress steps(progress, static_cast<unsigned>(h));
    for (int y = 0; y < h; ++y) {
        if (steps.Step(static_cast<unsigned>(y))) return nullptr;
        const uint8_t* s = sbits + static_cast<int64_t>(h - 1 - y) * srb;
        uint8_t* d = dbits + static_cast<int64_t>(h - 1 - y) * drb;
        for (int x = 0; x < w; ++x, d += 3) {
            uint32_t i;
            if (bits == 8)
                i = s[x];
            else if (bits == 4)
                i = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            else
                i = (s[x >> 3] >> (7 - (x & 7))) & 1;
            const RGBQUAD c = i < n ? table[i] : RGBQUAD{255, 255, 255, 0};
            d[0] = c.rgbBlue;
            d[1] = c.rgbGreen;
            d[2] = c.rgbRed;
        }
    }
    out->NormalizeFormat(false, 1);
    out->SetModified(false);
    return out;
}

}  // namespace

std::unique_ptr<QemImage> QemImage::ToRgb24From8(int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    if (GetBitCount() != 8) return nullptr;
    return IndexedTo24(*this, 8, code, progress, NewResult());
}

std::unique_ptr<QemImage> QemImage::ToRgb24From4(int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    if (GetBitCount() != 4) return nullptr;
    return IndexedTo24(*this, 4, code, progress, NewResult());
}

std::unique_ptr<QemImage> QemImage::ToRgb24From1(int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    if (GetBitCount() != 1) return nullptr;
    return IndexedTo24(*this, 1, code, progress, NewResult());
}

std::unique_ptr<QemImage> QemImage::ToGray(int bits, int* code, ZuProgress* progress) const
{
    if (code) *code = kDone;
    // Only to fewer bits than the image has.
    if (GetBitCount() < bits) return nullptr;
    ZuDibPtr gray = ZuDib::ToGray(dib_.get(), bits, progress, code);
    if (!gray) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out) return nullptr;
    out->dib_ = std::move(gray);
    out->NormalizeFormat(false, 1);
    out->SetModified(false);
    return out;
}

std::unique_ptr<QemImage> QemImage::ToGray8(int* code, ZuProgress* progress) const
{
    return ToGray(8, code, progress);
}

std::unique_ptr<QemImage> QemImage::ToGray4(int* code, ZuProgress* progress) const
{
    return ToGray(4, code, progress);
}

std::unique_ptr<QemImage> QemImage::ToAlpha32(COLORREF key, int alpha) const
{
    if (!dib_) return nullptr;
    std::unique_ptr<QemImage> temp;
    const QemImage* src = this;
    const int bits = GetBitCount();
    if (bits == 1 || bits == 4 || bits == 8) {
        temp = IndexedTo24(*this, bits, nullptr, nullptr, NewResult());
        if (!temp) return nullptr;
        src = temp.get();
    }
    const int sb = src->GetBitCount();
    if (sb != 24 && sb != 32) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out || !out->Create(src->GetWidth(), src->GetHeight(), 32, 0, nullptr, 0)) return nullptr;
    BITMAPINFOHEADER* d = out->GetDib();
    const DWORD sizeImage = d->biSizeImage;
    *d = *src->GetDib();
    d->biBitCount = 32;
    d->biClrUsed = 0;
    d->biClrImportant = 0;
    d->biSizeImage = sizeImage;
    const int w = src->GetWidth(), h = src->GetHeight(), step = sb / 8;
    const int64_t srb = src->GetRowBytes(), drb = out->GetRowBytes();
    const uint8_t* sbits = src->GetBits();
    uint8_t* dbits = out->GetBits();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = sbits + y * srb;
        uint8_t* p = dbits + y * drb;
        for (int x = 0; x < w; ++x, s += step, p += 4) {
            p[0] = s[0];
            p[1] = s[1];
            p[2] = s[2];
            const uint32_t colour = uint32_t{s[2]} + 256u * s[1] + 65536u * s[0];
            p[3] = colour == key ? 0 : static_cast<uint8_t>(alpha);
        }
    }
    out->NormalizeFormat(false, 0);
    out->SetModified(false);
    return out;
}

std::unique_ptr<QemImage> QemImage::BlendTo24() const
{
    if (GetBitCount() < 32) return nullptr;
    ZuDibPtr blended = ZuDib::To24Bit(dib_.get(), 0x80FFFFFF);
    if (!blended) return nullptr;
    std::unique_ptr<QemImage> out = NewResult();
    if (!out) return nullptr;
    out->dib_ = std::move(blended);
    out->NormalizeFormat(false, 0);
    out->SetModified(false);
    return out;
}

std::unique_ptr<QemImage> QemImage::ToTrueColor(int /*alpha*/) const
{
    switch (GetBitCount()) {
        case 1:
            return ToRgb24From1();
        case 4:
            return ToRgb24From4();
        case 8:
            return ToRgb24From8();
        case 32:
            return BlendTo24();
        default: {
            std::unique_ptr<QemImage> out = Dup(1);
            if (out) out->NormalizeFormat(false, 0);
            return out;
        }
    }
}

void QemImage::NormalizeMonochrome()
{
    if (!dib_ || dib_->biBitCount != 1 || dib_->biClrUsed < 2) return;
    RGBQUAD* table = GetColorTable();
    if (Brightness(table[0]) >= Brightness(table[1])) return;
    std::swap(table[0], table[1]);
    uint8_t* bits = GetBits();
    const int64_t bytes = GetRowBytes() * dib_->biHeight;
    for (int64_t i = 0; i < bytes; ++i) bits[i] = static_cast<uint8_t>(~bits[i]);
}

int QemImage::GetAllPixels(std::vector<int32_t>& out, int flags) const
{
    return GetPixels(0, 0, GetWidth() - 1, GetHeight() - 1, out, flags);
}

int QemImage::GetPixels(int x0, int y0, int x1, int y1, std::vector<int32_t>& out, int flags) const
{
    const int w = GetWidth(), h = GetHeight(), bits = GetBitCount();
    if (!dib_ || x0 < 0 || x0 > x1 || x1 >= w || y0 < 0 || y0 > y1 || y1 >= h) return 0;
    out.clear();
    out.reserve(static_cast<size_t>(int64_t{x1 - x0 + 1} * (y1 - y0 + 1)));
    const bool indexed = flags & 1, swapped = flags & 2;
    const RGBQUAD* table = GetColorTable();
    const uint32_t n = static_cast<uint32_t>(GetColorsUsed());
    const int64_t rb = GetRowBytes();
    const uint8_t* bitsAt = GetBits();
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = bitsAt + static_cast<int64_t>(h - 1 - y) * rb;
        for (int x = x0; x <= x1; ++x) {
            uint32_t v = 0;
            if (bits <= 8) {
                const uint32_t i = bits == 8   ? row[x]
                                   : bits == 4 ? ((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4))
                                               : (row[x >> 3] >> (7 - (x & 7))) & 1u;
                if (indexed && i < n) {
                    const RGBQUAD& c = table[i];
                    v = swapped ? (uint32_t{c.rgbBlue} << 16) | (uint32_t{c.rgbGreen} << 8) | c.rgbRed
                                : (uint32_t{c.rgbRed} << 16) | (uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
                } else {
                    v = i;
                }
            } else {
                const uint8_t* p = row + static_cast<int64_t>(x) * (bits / 8);
                if (bits == 16)
                    v = swapped ? (uint32_t{p[0]} << 8) | p[1] : p[0] | (uint32_t{p[1]} << 8);
                else if (bits == 24)
                    v = swapped ? (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]
                                : p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
                else
                    v = swapped
                            ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                            : p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
            }
            out.push_back(static_cast<int32_t>(v));
        }
    }
    return out.empty() ? 0 : 1;
}
