// Hilditch's thinning of two-colour images, pipelined: a ring of rows in
// which pass k works k rows behind the newest, so that one sweep applies
// as many passes as the strokes need.
#include "engine/raster/image_trace.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/raster/qem_image.h"
#include "util/core/zu_progress.h"

namespace {

int ColourSum(const RGBQUAD& c) { return c.rgbBlue + c.rgbGreen + c.rgbRed; }

}  // namespace

int ImageThinner::Run(QemImage& image, ZuProgress* progress)
{
    if (image.GetBitCount() != 1 || image.GetColorsUsed() != 2 || !image.GetColorTable()) return 0;
    const RGBQUAD* table = image.GetColorTable();
    // The darker entry is the stroke colour; with equal sums entry 0, the clear bits, is taken.
    const bool setIsForeground = ColourSum(table[1]) < ColourSum(table[0]);
    const int w = image.GetWidth(), h = image.GetHeight();
    const int window = std::max(64, window_);
    const int ringSize = window + 3;
    // Pixel x sits at x + 2, so neighbour reads on either side of the first and last pixel land in
    // zeroed margin.
    const size_t rowSize = size_t(w) + 10;
    std::vector<int8_t> ring;
    try {
        ring.assign(rowSize * size_t(ringSize), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto row = [&](int64_t index) { return ring.data() + size_t(index % ringSize) * rowSize; };
    uint8_t* bits = image.GetBits();
    const int64_t stride = image.GetRowBytes();
    passCount_ = 1;
    maxPassCount_ = 1;
    int written = 0;
    // The extra window - 1 steps drain the ring: with h = 100 and window = 64 there are 163 steps,
    // and step 162 writes row 99.
    const int64_t steps = int64_t(h) + window - 1;
    for (int64_t step = 0; step < steps; ++step) {
        int8_t* fresh = row(step);
        // Clears what the slot's former row left; past the last image row it supplies background.
        std::fill(fresh, fresh + rowSize, int8_t(0));
        if (step < h) {
            const uint8_t* src = bits + step * stride;
            for (int x = 0; x < w; ++x) {
                const bool set = (src[x >> 3] >> (7 - (x & 7))) & 1;
                fresh[x + 2] = int8_t(set == setIsForeground ? 1 : 0);
            }
        }
        int highest = 0;
        // Ascending k matters: row r + 1 must have been through pass k - 1, which ran just before,
        // and row r - 1 through pass k, which ran in the previous step.
        for (int k = 1; k <= passCount_ && k <= step; ++k) {
            const int64_t r = step - k;
            // Rows before the first are background: the ring starts zeroed.
            if (Pass(row(r + 1), row(r), r >= 1 ? row(r - 1) : nullptr, w, k)) highest = k;
        }
        // One pass beyond the deepest that deleted something stays open, so the depth grows by at
        // most one per step. The cap lets the last pass look back no further than the row written
        // out below in the same step.
        passCount_ = std::min(highest + 1, window - 2);
        maxPassCount_ = std::max(maxPassCount_, passCount_);
        if (step >= window - 1) {
            const int64_t r = step - (window - 1);
            if (r < h) {
                const int8_t* done = row(r);
                uint8_t* dst = bits + r * stride;
                for (int x = 0; x < w; ++x) {
                    const uint8_t mask = uint8_t(0x80 >> (x & 7));
                    const bool foreground = done[x + 2] == 1;
                    dst[x >> 3] = foreground == setIsForeground ? uint8_t(dst[x >> 3] | mask)
                                                                : uint8_t(dst[x >> 3] & ~mask);
                }
                ++written;
                if (progress && (written & 63) == 1 && progress->SetPos(written, h)) return 0;
            }
        }
    }
    return 1;
}

// Cells hold 1 for foreground, 0 for background and a negative mark for a pixel some pass deleted.
bool ImageThinner::Pass(const int8_t* next, int8_t* cur, const int8_t* previous, int w, int k)
{
    static const int8_t kZero[1] = {0};
    const int8_t neg = int8_t(-k);
    // This pass's deletions still count as foreground; earlier ones do not.
    auto v = [neg](int8_t p) { return p == 1 || p == neg ? 1 : 0; };
    bool deleted = false;
    for (int c = 2; c < w + 2; ++c) {
        if (cur[c] != 1) continue;
        const int8_t r3 = previous ? previous[c] : kZero[0];
        const int8_t r2 = previous ? previous[c + 1] : kZero[0];
        const int8_t r4 = previous ? previous[c - 1] : kZero[0];
        const int8_t raw[9] = {cur[c + 1],  r2,      r3,          r4,        cur[c - 1],
                               next[c - 1], next[c], next[c + 1], cur[c + 1]};
        int x[10];
        for (int i = 0; i < 9; ++i) x[i + 1] = v(raw[i]);
        if (x[1] + x[3] + x[5] + x[7] == 4) continue;
        int sum = 0, exact = 0;
        for (int i = 1; i <= 8; ++i) sum += x[i], exact += raw[i - 1] == 1;
        // Keeps isolated pixels and line ends. With exact == 0 the foreground neighbours all went
        // in this very pass, so the pixel stays lest a small blob vanish.
        if (sum <= 1 || exact == 0) continue;
        // Counts the separate foreground runs around the pixel; entry 9 repeats entry 1 to close
        // the circle. With only left and right set it gives 2: deleting the pixel would cut the
        // line.
        auto connectivity = [](const int* y) {
            int n = 0;
            for (int m = 1; m <= 7; m += 2) n += (1 - y[m]) * std::max(y[m + 1], y[m + 2]);
            return n;
        };
        if (connectivity(x) != 1) continue;
        bool keep = false;
        // Entries 3 and 5, above and left, were visited earlier in this pass. Each one deleted is
        // retried as background: in a bar two rows thick whose upper row just went, the count
        // rises from 1 to 2 and the lower row is kept.
        for (const int m : {3, 5}) {
            if (raw[m - 1] != neg) continue;
            int y[10];
            std::copy(x, x + 10, y);
            y[m] = 0;
            if (connectivity(y) != 1) keep = true;
        }
        if (keep) continue;
        cur[c] = neg;
        deleted = true;
    }
    return deleted;
}

int QemImage::Thin(int windowRows, ZuProgress* progress)
{
    ImageThinner thinner(windowRows);
    if (!thinner.Run(*this, progress)) return 0;
    // Reached only after a complete sweep, so a refused or cancelled run leaves the flag as it
    // was.
    SetModified(true);
    return 1;
}
