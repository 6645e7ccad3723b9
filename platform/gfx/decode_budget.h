#pragma once
// How much one picture of outside bytes may cost its decoder, asked by every
// decoder of such bytes (JPEG, PNG, GIF, TIFF, HD Photo, BMP and DIB,
// metafiles' bitmaps, tiles): a picture whose size claims more pixels than
// the budget is refused before any pixel is decoded, and a decode that runs
// past the time budget stops with its caller's error. A declared size alone
// bounds nothing a damaged file cannot fake: a few hundred bytes of JPEG may
// claim gigapixels and keep libjpeg busy filling them.
//
// The limits are process-wide: the engine's start-up sets them from the
// settings (SystemEnvMgr/DecodeMaxMegaPixels, SystemEnvMgr/DecodeMaxSeconds),
// tests and fuzz targets set their own. Setting them also sets Qt's
// allocation limit for its image readers to the same number of pixels.

#include <cstddef>
#include <cstdint>

#include <QtCore/QElapsedTimer>

struct DecodeLimits {
    static constexpr int64_t kDefaultPixels = 256'000'000;  // 256 megapixels
    static constexpr int64_t kDefaultMilliseconds = 20000;
    int64_t maxPixels = kDefaultPixels;
    int64_t maxMilliseconds = kDefaultMilliseconds;
};

namespace DecodeBudget {

DecodeLimits Limits();
// Values below 1 are taken as 1 (a budget cannot be switched off).
void SetLimits(const DecodeLimits& limits);

// Whether a picture of that size may be decoded: both sides positive and
// their product within the pixel budget.
bool Fits(int64_t width, int64_t height);

// The time budget of one decode, from its construction.
class Clock {
public:
    Clock();
    bool Expired() const { return timer_.elapsed() >= limit_; }
    // Milliseconds left, at least 0.
    int64_t Left() const;

private:
    QElapsedTimer timer_;
    int64_t limit_;
};

// Whether every chunk of a PNG stream (after its signature) lies inside
// the stream, up to IEND or its end. libpng sets aside a chunk's declared
// length before reading it, even one it then refuses (a few hundred bytes
// claiming a gigabyte of text took seconds): such a file never decodes, so
// it is refused before libpng sees it.
bool PngChunksFit(const uint8_t* data, size_t size);

// Sets limits for a scope and puts the earlier ones back at its end.
class Scoped {
public:
    explicit Scoped(const DecodeLimits& limits) : saved_(Limits()) { SetLimits(limits); }
    ~Scoped() { SetLimits(saved_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    DecodeLimits saved_;
};

}  // namespace DecodeBudget
