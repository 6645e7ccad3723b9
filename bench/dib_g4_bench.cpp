// Raster throughput: Group 4 decoding against libtiff's decoder on the same
// page, nearest-neighbour stretching against QImage::scaled, and the
// straight-alpha blend against QPainter's SourceOver. Rates are per wall
// time: Qt spreads its work over threads.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <random>
#include <vector>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "util/core/zu_file_base.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_g4_coder.h"

namespace {

// A 1-bit chart plane (1 = white): blocks, long lines, diagonals and noise.
struct G4Page {
    int width = 4800, height = 4800;
    // Eight pixels to a byte, leftmost pixel in the highest bit.
    std::vector<uint8_t> rows;
    QByteArray stream;  // our T.6 stream of the page
    QString tiffPath;   // the same page as a one-strip G4 TIFF written by libtiff

    G4Page()
    {
        // The 64-bit stride also makes the row offset y * stride below a 64-bit product.
        const int64_t stride = ZuG4Coder::RowStride(width);
        rows.assign(static_cast<size_t>(stride * height), 0);
        std::mt19937 rng(1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A pixel is black in 61 × 47 cells whose column and row numbers add up to a
                // multiple of 7, on every 29th row right of the first third, and where x + 2y is a
                // multiple of 89. Pixel (100, 3) is white: its cell sum is 1, x isn't past 1600,
                // and 106 % 89 is 17.
                bool white =
                    (x / 61 + y / 47) % 7 != 0 && !(y % 29 == 3 && x > width / 3) && (x + 2 * y) % 89 != 0;
                // Flips about one pixel in 997, some 23,000 on the page, which breaks up the long
                // runs. The fixed seed makes the page the same in each run.
                if (rng() % 997 == 0) white = !white;
                // The rows start out all black, so only white pixels are written: x = 10 sets 0x80
                // >> 2 = 0x20 in byte 1.
                if (white) rows[y * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        CMemFile f;
        ZuG4Coder::EncodeRows(rows.data(), width, height, &f, nullptr);
        stream.resize(static_cast<qsizetype>(f.GetLength()));
        // Encoding leaves the position at the end of the data, so the file is rewound before it is
        // read back.
        f.SeekToBegin();
        f.Read(stream.data(), static_cast<unsigned>(stream.size()));

        tiffPath = QDir::tempPath() + "/kiv_g4_bench.tif";
        TIFF* t = TIFFOpen(tiffPath.toLocal8Bit().constData(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip holds the whole page, which lets the libtiff benchmark decode it all by
        // reading strip 0.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        // A raw strip is stored as it is, without passing through libtiff's encoder, so both
        // decoders work on the same compressed bits.
        TIFFWriteRawStrip(t, 0, stream.data(), stream.size());
        TIFFClose(t);
    }
};

// The first call builds the page and writes the TIFF, so whichever benchmark runs first, the file
// is there before it is opened. Each benchmark calls this ahead of its timed loop.
const G4Page& Page()
{
    static const G4Page p;
    return p;
}

void BM_G4DecodeOurs(benchmark::State& state)
{
    const G4Page& p = Page();
    std::vector<uint8_t> out(p.rows.size());
    for (auto _ : state) {
        // A new file object in each iteration starts the decoder at the first byte of the stream.
        CMemFile f(reinterpret_cast<uint8_t*>(const_cast<char*>(p.stream.constData())),
                   static_cast<uint64_t>(p.stream.size()));
        benchmark::DoNotOptimize(ZuG4Coder::DecodeFileToRows(&f, out.data(), p.width, p.height, nullptr));
    }
    // kIsRate divides the total by the elapsed time, wall time here because of UseRealTime: 10
    // iterations in half a second give 96,000 rows/s.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(p.height) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G4DecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_G4DecodeLibtiff(benchmark::State& state)
{
    const G4Page& p = Page();
    // Opened once outside the loop, so parsing the TIFF directory isn't timed.
    TIFF* t = TIFFOpen(p.tiffPath.toLocal8Bit().constData(), "r");
    // (4800 + 7) / 8 = 600 bytes a row, 2,880,000 for the page.
    std::vector<uint8_t> out(static_cast<size_t>((p.width + 7) / 8) * p.height);
    for (auto _ : state)
        benchmark::DoNotOptimize(TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())));
    TIFFClose(t);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(p.height) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G4DecodeLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_G4EncodeOurs(benchmark::State& state)
{
    const G4Page& p = Page();
    for (auto _ : state) {
        CMemFile f(1 << 20);
        benchmark::DoNotOptimize(ZuG4Coder::EncodeRows(p.rows.data(), p.width, p.height, &f, nullptr));
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(p.height) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G4EncodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- stretching: a 3000 × 2000 24-bit raster, shrunk to half and enlarged 1.25× ----

ZuDibPtr Raster24()
{
    ZuDibPtr d = ZuDib::Alloc(3000, 2000, 24, 0);
    uint8_t* p = ZuDib::Bits(d.get());
    // The shifted term moves the pattern on by one every 4096 bytes: byte 0 is 0, and byte 4096 is
    // 1 because 4096 * 7 is a multiple of 256.
    for (int64_t i = 0; i < int64_t(d->biSizeImage); ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    return d;
}

QImage Image24()
{
    QImage img(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        uchar* p = img.scanLine(y);
        for (int i = 0; i < img.width() * 3; ++i) p[i] = static_cast<uchar>(i * 7 + y);
    }
    return img;
}

// Counts output pixels, not source pixels, so the rate reflects what was produced: at 50 percent
// an iteration yields 1500 × 1000, or 1.5 Mpx.
void SetMegapixels(benchmark::State& state, int64_t outPixels)
{
    state.counters["Mpx/s"] = benchmark::Counter(outPixels * 1e-6 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_StretchOurs(benchmark::State& state)
{
    const ZuDibPtr src = Raster24();
    // The argument is a percentage: 125 gives 3750 × 2500. Multiplying before dividing keeps the
    // integer result exact.
    const int ow = static_cast<int>(3000 * state.range(0) / 100),
              oh = static_cast<int>(2000 * state.range(0) / 100);
    for (auto _ : state) benchmark::DoNotOptimize(ZuDib::ExtractScaled(ow, oh, 0, 0, 3000, 2000, src.get()));
    SetMegapixels(state, int64_t(ow) * oh);
}
BENCHMARK(BM_StretchOurs)->Arg(50)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StretchQImage(benchmark::State& state)
{
    const QImage src = Image24();
    const int ow = static_cast<int>(3000 * state.range(0) / 100),
              oh = static_cast<int>(2000 * state.range(0) / 100);
    // Qt::FastTransformation samples without smoothing. scaled returns a new image, so its
    // allocation is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(src.scaled(ow, oh, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    SetMegapixels(state, int64_t(ow) * oh);
}
BENCHMARK(BM_StretchQImage)->Arg(50)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- blending: 1500 × 1000 straight-alpha 32-bit over 32-bit ----

ZuDibPtr Raster32(uint32_t seed)
{
    ZuDibPtr d = ZuDib::Alloc(1500, 1000, 32, 0);
    auto* p = reinterpret_cast<uint32_t*>(ZuDib::Bits(d.get()));
    std::mt19937 rng(seed);
    // Random bits fill the alpha byte too, so only about one pixel in 128 is fully clear or fully
    // opaque, and a shortcut for those would seldom apply.
    for (int i = 0; i < 1500 * 1000; ++i) p[i] = rng();
    return d;
}

void BM_BlendOurs(benchmark::State& state)
{
    const ZuDibPtr src = Raster32(1);
    // The target isn't reset between iterations, so each blend goes onto the result of the one
    // before. The QPainter benchmark does the same, from the same two seeds.
    ZuDibPtr dst = Raster32(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuDib::BlendOnto(dst.get(), nullptr, 0, 0, 1500, 1000, src.get(), nullptr, 0,
                                                  0, 0, static_cast<int>(state.range(0)), 0));
    SetMegapixels(state, 1500 * 1000);
}
BENCHMARK(BM_BlendOurs)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendQPainter(benchmark::State& state)
{
    const ZuDibPtr s = Raster32(1), d = Raster32(2);
    // This QImage only wraps the raster's memory, so s has to outlive it.
    const QImage src(ZuDib::Bits(s.get()), 1500, 1000, QImage::Format_ARGB32);
    // copy() gives the target its own pixels, so painting doesn't write into d.
    QImage dst = QImage(ZuDib::Bits(d.get()), 1500, 1000, QImage::Format_ARGB32).copy();
    for (auto _ : state) {
        // The painter is created and destroyed inside the iteration, so the time includes
        // beginning and ending the painting.
        QPainter p(&dst);
        // Maps the argument to Qt's 0 to 1 scale: 255 becomes 1.0 and 128 about 0.502.
        p.setOpacity(state.range(0) / 255.0);
        p.drawImage(0, 0, src);
    }
    SetMegapixels(state, 1500 * 1000);
}
BENCHMARK(BM_BlendQPainter)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
