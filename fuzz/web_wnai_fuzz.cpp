// A ".wnai" tile pyramid from damaged bytes: the header, the index and the
// tiles of every compression code (the input's own byte 52 picks it). Open
// never crashes, and every DIB handed out is exactly the size its header
// says, at the level's depth, within the pixel budget.

#include <cstdint>
#include <cstdlib>

#include "engine/web/qem_wimage.h"
#include "fuzz/fuzz_support.h"
#include "util/gfx/zu_dib.h"

namespace {

void Check(const BITMAPINFOHEADER* dib, const QemWImage& image, int level)
{
    if (!dib) return;
    if (dib->biSize != 40 || dib->biWidth < 1 || dib->biHeight < 1 ||
        dib->biBitCount != image.GetLevelBits(level))
        std::abort();
    const int64_t row = ((int64_t(dib->biWidth) * dib->biBitCount + 31) / 32) * 4;
    if (int64_t(dib->biSizeImage) != row * dib->biHeight || dib->biClrUsed > 256) std::abort();
    // Touch the first and last pixel byte so that a short buffer shows.
    const uint8_t* bits = ZuDib::Bits(dib);
    volatile uint8_t sink = bits[0];
    sink = bits[dib->biSizeImage - 1];
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image keeps its file open, so the bytes go to a file.
    const QString path = fuzz::WriteScratch(QStringLiteral("in.wnai"), data, size);
    QemWImage image;
    if (!image.Open(path)) return 0;
    image.SetCacheLimit(1 << 20);
    for (int level = 0; level < image.GetLevelCount(); ++level) {
        // A window of at most 300 x 300 level pixels, so that a huge image
        // asks for no more than the tiles of one view.
        const LONG side = LONG(300) << level;
        RECT r{0, 0, side - 1, side - 1};
        Check(image.GetDib(r, 1.0, QemWImage::kExplicitLevel | level, 0x0000FF), image, level);
        RECT shifted{-side / 3, -side / 3, side / 2, side / 2};
        BITMAPINFOHEADER* own = image.GetDib(
            shifted, 1.0, QemWImage::kExplicitLevel | QemWImage::kUnclipped | QemWImage::kCallerOwns | level,
            0);
        Check(own, image, level);
        std::free(own);
        RECT ahead{0, 0, side - 1, side - 1};
        image.Prefetch(ahead, 1.0, QemWImage::kExplicitLevel | level);
    }
    return 0;
}
