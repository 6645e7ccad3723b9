// 16-bit samples (16-bit grey, 48-bit RGB, 64-bit RGBA DIBs) reduced to 8
// bits, in the DIB's own block, for drawing.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"
#include "util/gfx/zu_dib_equalize.h"

namespace {

uint16_t Sample(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The mapping of one sample to 8 bits, the same for the whole image.
struct SampleMap {
    bool stretch = false;
    bool measured = false;
    bool grey = false;
    int shift = 0;
    unsigned lo = 0;
    unsigned hi = 1;

    // Once a measuring pass has run, its range decides the scale; the last two branches serve
    // images that were not measured.
    uint8_t operator()(unsigned s) const
    {
        // With lo 1000 and hi 5000, a sample of 3000 gives 2000 * 255 / 4000 = 127.5, cut to 127.
        // The caller sets stretch only when hi > lo, so the divisor is never zero.
        if (stretch) return static_cast<uint8_t>(static_cast<int>(double(s - lo) * 255 / double(hi - lo)));
        if (measured) return static_cast<uint8_t>(std::min<unsigned>(s * 255 / hi, 255));
        if (grey) return static_cast<uint8_t>((s & 0xFF) >> shift);
        return static_cast<uint8_t>(s >> 8);
    }
};

}  // namespace

bool ReduceDibSampleDepth(ZuDibPtr& dib, int significantBits, uint32_t flags)
{
    // The limit of 256 colours also serves the grey path below: rows behind a table of that size
    // still lie inside the block once it has been resized for the new table.
    if (!dib || dib->biSize != 40 || dib->biClrUsed > 256) return false;
    const int bits = dib->biBitCount;
    if (bits != 16 && bits != 48 && bits != 64) return false;
    const int64_t w = dib->biWidth, h = dib->biHeight;
    // Rows are walked from the block's start with a positive count, so a DIB with a negative
    // height (stored top-down) is refused.
    if (w <= 0 || h <= 0) return false;
    const int64_t inRow = DibRowBytesFromBits(w * bits);
    const bool grey = bits == 16;
    const int64_t outRow = DibRowBytesFromBits(w * (grey ? 8 : 24));
    auto* base = reinterpret_cast<uint8_t*>(dib.get());
    uint8_t* in = base + 40 + 4 * int64_t(dib->biClrUsed);
    const int channels = grey ? 1 : 3;
    const int stride = bits / 8;

    SampleMap map;
    map.grey = grey;
    map.shift = std::clamp(significantBits - 8, 0, 7);
    if (flags & (1 | 8)) {
        // hi starts at 1, not 0, because it becomes a divisor: an all-black image would otherwise
        // divide by zero. For 64-bit pixels only the first three samples are measured, so alpha
        // does not affect the range.
        unsigned hi = 1, lo = 0xFFFF;
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* row = in + y * inRow;
            for (int64_t x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const unsigned s = Sample(row + x * stride + 2 * c);
                    hi = std::max(hi, s);
                    lo = std::min(lo, s);
                }
        }
        map.measured = true;
        map.hi = hi;
        map.lo = lo;
        map.stretch = (flags & 8) && hi > lo && lo != 0;
    }

    // Rows forward: an output row never reaches past the input row it
    // comes from, and all samples of a pixel are read before its bytes go.
    uint8_t* out = grey ? in : base + 40;
    const bool keepOrder = flags & 4;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* src = in + y * inRow;
        uint8_t* dst = out + y * outRow;
        for (int64_t x = 0; x < w; ++x) {
            if (grey) {
                dst[x] = map(Sample(src + 2 * x));
                continue;
            }
            const unsigned s0 = Sample(src + x * stride), s1 = Sample(src + x * stride + 2),
                           s2 = Sample(src + x * stride + 4);
            // DIB bytes run blue, green, red, so samples stored red first have their outer two
            // exchanged here; flag 4 keeps the order as stored.
            dst[3 * x] = map(keepOrder ? s0 : s2);
            dst[3 * x + 1] = map(s1);
            dst[3 * x + 2] = map(keepOrder ? s2 : s0);
        }
        // The padding still holds bytes of the input samples, so it is cleared.
        std::memset(dst + w * (grey ? 1 : 3), 0, static_cast<size_t>(outRow - w * (grey ? 1 : 3)));
    }

    const int64_t rowsBytes = outRow * h;
    const int64_t total = 40 + (grey ? 1024 : 0) + rowsBytes;
    if (grey) {
        // The rows move behind a new 256-entry grey table.
        void* grown = std::realloc(dib.get(), static_cast<size_t>(std::max<int64_t>(total, 40 + rowsBytes)));
        if (!grown) return false;
        (void)dib.release();
        // realloc has already disposed of the old block, so the pointer had to be released first;
        // a plain reset would free it a second time.
        dib.reset(static_cast<BITMAPINFOHEADER*>(grown));
        base = reinterpret_cast<uint8_t*>(dib.get());
        in = base + 40 + 4 * int64_t(dib->biClrUsed);
        // The rows must move before the table is written, because without an old colour table they
        // start at byte 40, just where the new table goes. The ranges can overlap, hence memmove.
        std::memmove(base + 40 + 1024, in, static_cast<size_t>(rowsBytes));
        auto* table = reinterpret_cast<RGBQUAD*>(base + 40);
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        dib->biBitCount = 8;
        dib->biClrUsed = 256;
    } else {
        dib->biBitCount = 24;
        dib->biClrUsed = 0;
        // A failed shrink does no harm: the old, larger block stays valid and owned by dib.
        if (void* shrunk = std::realloc(dib.get(), static_cast<size_t>(total))) {
            (void)dib.release();
            dib.reset(static_cast<BITMAPINFOHEADER*>(shrunk));
        }
    }
    dib->biCompression = 0;
    dib->biSizeImage = static_cast<DWORD>(rowsBytes);
    if (flags & 2) ZuDib::EqualizeHistogram(dib.get(), static_cast<size_t>(total));
    return true;
}
