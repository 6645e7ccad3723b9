#include "platform/gfx/decode_budget.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QtGui/QImageReader>

namespace {

std::atomic<int64_t> g_pixels{DecodeLimits::kDefaultPixels};
std::atomic<int64_t> g_milliseconds{DecodeLimits::kDefaultMilliseconds};

// Qt's readers refuse a picture past their own limit (in mebibytes, for 4
// bytes a pixel) before decoding; it follows the pixel budget.
void SetQtLimit(int64_t pixels)
{
    const int64_t mb = std::clamp<int64_t>((pixels * 4 + (1 << 20) - 1) >> 20, 1, INT32_MAX);
    QImageReader::setAllocationLimit(static_cast<int>(mb));
}

// Qt's own default is smaller than ours: the default budget holds for its
// readers too before anyone sets limits.
const bool g_qtLimitSet = (SetQtLimit(DecodeLimits::kDefaultPixels), true);

}  // namespace

DecodeLimits DecodeBudget::Limits() { return {g_pixels.load(), g_milliseconds.load()}; }

void DecodeBudget::SetLimits(const DecodeLimits& limits)
{
    // A product of two sides that fit the budget must not overflow.
    const int64_t pixels = std::clamp<int64_t>(limits.maxPixels, 1, int64_t{1} << 48);
    g_pixels.store(pixels);
    g_milliseconds.store(std::max<int64_t>(limits.maxMilliseconds, 1));
    SetQtLimit(pixels);
}

bool DecodeBudget::Fits(int64_t width, int64_t height)
{
    const int64_t pixels = g_pixels.load();
    if (width <= 0 || height <= 0 || width > pixels || height > pixels) return false;
    return width <= pixels / height;
}

bool DecodeBudget::PngChunksFit(const uint8_t* data, size_t size)
{
    if (!data || size < 8) return false;
    size_t pos = 8;
    while (size - pos >= 8) {
        const uint32_t length = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                                uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length > size - pos - 8 || size - pos - 8 - length < 4) return false;
        const bool end = std::memcmp(data + pos + 4, "IEND", 4) == 0;
        pos += size_t(length) + 12;
        if (end) break;
    }
    return true;
}

DecodeBudget::Clock::Clock() : limit_(g_milliseconds.load()) { timer_.start(); }

int64_t DecodeBudget::Clock::Left() const { return std::max<int64_t>(0, limit_ - timer_.elapsed()); }
