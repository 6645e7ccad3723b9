// Packed DIBs of any bytes cut out and enlarged into pixel blocks, as the
// raster painters do for an image magnified past its pixels: every header
// the DIB checks pass, every bit depth and palette size, rectangles inside,
// across and outside the image. A piece made is a valid DIB of the asked
// size whose every byte can be read. The first 12 bytes choose the
// rectangle and factor; the rest is the DIB, padded with zeros to the size
// its header names (at most 4 MB), as a reader allocates it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/paint/dib_crop_enlarge.h"
#include "fuzz/dib_fuzz_support.h"
#include "util/gfx/zu_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kOptions = 12;
    if (size < kOptions + sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER head;
    std::memcpy(&head, data + kOptions, sizeof head);
    // The block a reader makes for the header: its table (the full one when
    // a palette header counts none) and its rows. Other headers come with
    // the bytes given alone, as outside bytes would.
    BITMAPINFOHEADER plain = head;
    if (plain.biClrUsed == 0 && plain.biBitCount <= 8) plain.biClrUsed = 1u << plain.biBitCount;
    ZuDibPtr dib = fuzz::PaddedDib(data + kOptions, size - kOptions, plain);
    if (!dib) return 0;

    const uint8_t* o = data;
    // Pieces up to 256 x 256 source pixels and 16 times: at most 64 MB.
    const int x = int16_t(o[0] | (o[1] << 8)) % 4096;
    const int y = int16_t(o[2] | (o[3] << 8)) % 4096;
    const int width = 1 + (o[4] | (o[5] << 8)) % 256;
    const int height = 1 + (o[6] | (o[7] << 8)) % 256;
    const int factor = o[8] % 17;  // 0 too
    ZuDibPtr piece = DibCropEnlarge(x, y, width, height, factor, dib.get());
    if (piece) {
        const BITMAPINFOHEADER* p = piece.get();
        if (!ZuDib::IsValidHeader(p) || p->biWidth != width * factor ||
            std::abs(p->biHeight) != height * factor)
            std::abort();
        // Every byte of the piece is there to be read.
        const int64_t n = ZuDib::TotalBytes(p);
        if (n <= 0 || n > kDibCropEnlargeLimit) std::abort();
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        unsigned sum = 0;
        for (int64_t i = 0; i < n; ++i) sum += b[i];
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
    }

    // The window of a view over the image, from any rectangle.
    const FRect window(int16_t(o[9] << 4), int16_t(o[10] << 4), int16_t((o[9] ^ o[11]) << 5),
                       int16_t((o[10] ^ o[11]) << 5));
    const PixelWindow w = WholePixelWindow(window, head.biWidth, head.biHeight);
    if (head.biWidth > 0 && head.biHeight > 0 &&
        (w.left < 0 || w.top < 0 || w.right > head.biWidth || w.bottom > head.biHeight))
        std::abort();
    return 0;
}
