// GeoTIFF reads through QemWTiff against GDAL's C API, on files this
// program writes once into the temporary folder with libtiff:
// - a 20000 x 20000 RGB tiled LZW file with internal overviews at 1/4, 1/16
//   and 1/64: a 1920 x 1080 view at scales 1, 1/4, 1/16 and 1/64 through
//   QemWTiff::ReadRegion against GDALDatasetRasterIO into a buffer of the
//   view's size (nearest neighbour; GDAL picks the overview);
// - a 6000 x 6000 RGB stripped LZW file read whole: QemWTiff::LoadImage
//   against one GDALDatasetRasterIO of the whole raster.
// Counters: MB/s of decoded output, and the peak resident size of the
// process (ru_maxrss) after the case.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/raster/qem_image.h"
#include "engine/raster/qem_wtiff.h"

namespace {

// Times two ways of reading the same pixels, the project's reader and GDAL, over one large pyramid
// and one plain file. The input files come from BigFile and WholeFile, which draw every pixel with
// Fill and remember their path in a static local, so later calls in a process just return it.
// ViewRect gives both region cases the same rectangle for a scale, and the benchmark argument is
// the divisor of that scale. Each case ends in Report, which turns the bytes of one pass into a
// rate.
constexpr int kBig = 20000;
constexpr int kWhole = 6000;
constexpr int kViewW = 1920, kViewH = 1080;

// Draws a w x h block whose corner is (x0, y0) in the pixels of one level. Multiplying by step
// gives level-0 coordinates, so a reduced level holds exactly the level-0 pixels at multiples of
// step, as nearest-neighbour sampling would. buf must hold w * h * 3 bytes.
void Fill(std::vector<uint8_t>& buf, int x0, int y0, int w, int h, int step)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int gx = (x0 + x) * step, gy = (y0 + y) * step;
            const bool sea = ((gx / 700) + (gy / 500)) % 3 != 0;
            // The line is step level-0 pixels wide, so exactly one multiple of step falls in it.
            // It stays one pixel wide at every level instead of dropping out: at step 4, the line
            // at 397 is met by gx = 400 (400 % 397 = 3).
            const bool line = gx % 397 < step || gy % 431 < step;
            uint8_t* p = &buf[(size_t(y) * w + x) * 3];
            p[0] = line ? 0 : sea ? 180 : 240;
            p[1] = line ? 0 : sea ? 220 : static_cast<uint8_t>(180 + (gx & 15));
            p[2] = line ? 0 : sea ? static_cast<uint8_t>(200 + (gy & 31)) : 160;
        }
}

void SetCommon(TIFF* t, int w, int h)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor is a tag of the LZW codec in libtiff, so it can be set only after the
    // compression has been chosen.
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
}

QString BigFile()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/kiv_bench_pyramid.tif");
        // A file left by an earlier run is used as it stands, so a change to Fill or to the tags
        // shows only after the file has been deleted.
        if (QFile::exists(p)) return p;
        // "w8" asks for BigTIFF with its 64-bit offsets. The .part name keeps an interrupted run
        // from leaving a half-written file that the test above would accept.
        TIFF* t = TIFFOpen(QFile::encodeName(p + QStringLiteral(".part")).constData(), "w8");
        std::vector<uint8_t> tile(256 * 256 * 3);
        for (int level = 0, step = 1; level < 4; ++level, step *= 4) {
            // Rounds up, so a partly covered last pixel is kept: 20000, 5000, 1250 and, from
            // 312.5, 313.
            const int size = (kBig + step - 1) / step;
            // libtiff starts each directory with fresh tags, so the common ones are set again for
            // every level.
            SetCommon(t, size, size);
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, level ? FILETYPE_REDUCEDIMAGE : 0);
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
            for (int y = 0; y < size; y += 256)
                for (int x = 0; x < size; x += 256) {
                    // Tiles are written whole even at the edge. At level 0 the last one starts at
                    // 78 * 256 = 19968, and only 32 of its 256 columns lie in the image.
                    Fill(tile, x, y, 256, 256, step);
                    TIFFWriteTile(t, tile.data(), uint32_t(x), uint32_t(y), 0, 0);
                }
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
        QFile::rename(p + QStringLiteral(".part"), p);
        return p;
    }();
    return path;
}

QString WholeFile()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/kiv_bench_whole.tif");
        if (QFile::exists(p)) return p;
        TIFF* t = TIFFOpen(QFile::encodeName(p).constData(), "w");
        SetCommon(t, kWhole, kWhole);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<uint8_t> row(size_t(kWhole) * 3);
        for (int y = 0; y < kWhole; ++y) {
            Fill(row, 0, y, kWhole, 1, 1);
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        }
        TIFFClose(t);
        return p;
    }();
    return path;
}

void Report(benchmark::State& state, double bytesPerIteration)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The rate kind multiplies the value by the number of passes before dividing by the time, so
    // callers give the bytes of one pass.
    state.counters["MB/s"] =
        benchmark::Counter(bytesPerIteration / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a case also
    // shows the peak of those run before it in the same process.
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}

// The level-0 rectangle of a view centred on the image at a scale.
RECT ViewRect(double scale)
{
    // The view is clamped to the image. Scale 1/4 covers 7680 x 4320; 1/16 would need 30720
    // columns and gets 20000 x 17280; 1/64 gets the whole 20000 x 20000.
    const int w = std::min(kBig, int(kViewW / scale)), h = std::min(kBig, int(kViewH / scale));
    const int x = (kBig - w) / 2, y = (kBig - h) / 2;
    return RECT{x, y, x + w, y + h};
}

void BM_ReadRegion(benchmark::State& state)
{
    const double scale = 1.0 / double(state.range(0));
    QemWTiff tiff;
    if (!tiff.Open(BigFile())) {
        state.SkipWithError("open failed");
        return;
    }
    double bytes = 0;
    for (auto _ : state) {
        RECT rect = ViewRect(scale);
        ZuDibPtr dib = tiff.ReadRegion(rect, scale);
        // Taken from the DIB that came back, so the rate follows the size the reader chose.
        bytes = double(DibTotalSize(dib.get()));
        benchmark::DoNotOptimize(dib.get());
    }
    Report(state, bytes);
}

void BM_GdalRasterIO(benchmark::State& state)
{
    const double scale = 1.0 / double(state.range(0));
    GDALAllRegister();
    // The dataset stays open over all passes, so GDAL's block cache can serve later passes without
    // decoding again.
    GDALDatasetH ds = GDALOpen(BigFile().toUtf8().constData(), GA_ReadOnly);
    if (!ds) {
        state.SkipWithError("open failed");
        return;
    }
    const RECT r = ViewRect(scale);
    // Rounds to the nearest pixel: at 1/64, 20000 gives 312.5 and so 313; at 1/16 the buffer is
    // 1250 x 1080.
    const int w = int((r.right - r.left) * scale + 0.5), h = int((r.bottom - r.top) * scale + 0.5);
    std::vector<uint8_t> buf(size_t(w) * h * 3);
    int bands[3] = {1, 2, 3};
    for (auto _ : state) {
        // The last three spacings (3 bytes a pixel, 3 * w a row, 1 between bands) make GDAL
        // interleave the bands as RGB.
        const CPLErr e = GDALDatasetRasterIO(ds, GF_Read, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                             buf.data(), w, h, GDT_Byte, 3, bands, 3, 3 * w, 1);
        benchmark::DoNotOptimize(e);
    }
    GDALClose(ds);
    Report(state, double(buf.size()));
}

void BM_LoadImage(benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state) {
        QemImage image;
        QemWTiff::LoadImage(WholeFile(), &image, nullptr, 0, nullptr);
        bytes = double(image.GetDibSize());
        benchmark::DoNotOptimize(image.GetBits());
    }
    Report(state, bytes);
}

void BM_GdalWhole(benchmark::State& state)
{
    GDALAllRegister();
    int bands[3] = {1, 2, 3};
    std::vector<uint8_t> buf;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(WholeFile().toUtf8().constData(), GA_ReadOnly);
        // Only the first pass allocates the 108,000,000 bytes; later calls find the size already
        // right. The dataset, in contrast, is opened and closed in every pass.
        buf.resize(size_t(kWhole) * kWhole * 3);
        const CPLErr e = GDALDatasetRasterIO(ds, GF_Read, 0, 0, kWhole, kWhole, buf.data(), kWhole, kWhole,
                                             GDT_Byte, 3, bands, 3, 3 * kWhole, 1);
        benchmark::DoNotOptimize(e);
        GDALClose(ds);
        benchmark::DoNotOptimize(buf.data());
    }
    Report(state, double(buf.size()));
}

}  // namespace

// The arguments 1, 4, 16 and 64 match the steps of the levels in BigFile, so each scale has a
// level of its own size.
BENCHMARK(BM_ReadRegion)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalRasterIO)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalWhole)->Unit(benchmark::kMillisecond);
