// A 1920 x 1080 view of a 20000 x 20000 ".wnai" tile pyramid of JPEG tiles
// (256 x 256, eight levels), read through the background layers' region
// read (QemWai::ReadWideRegion, which the background painter calls), against
// GDAL's GDALDatasetRasterIO of the same window into a buffer of the same
// reduced size from a tiled JPEG GeoTIFF with nearest-neighbour overviews.
// Views at the centre at scales 1, 1/4, 1/16 and 1/64 (the last covers the
// whole image).
// - cold: a new manager per view (the file opened again, an empty tile
//   cache), against GDAL opening and closing the dataset per view;
// - warm: one manager across views (its default budget), against a dataset
//   kept open with GDAL's block cache.
// Both files are written once at set-up into the temporary folder, from the
// same pixel pattern (every level of the pyramid and every overview samples
// it at its own pixels' corners), and removed at exit.
// Counters: the tile cache's hit rate, and the peak resident size of the
// process during the run (VmHWM, reset before each run through clear_refs).

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/raster/image_kit.h"
#include "engine/web/qem_wai.h"
#include "engine/web/qem_wimage.h"
#include "engine/web/web_services.h"

namespace {

constexpr int kSide = 20000, kTile = 256, kLevels = 8;
constexpr int kViewW = 1920, kViewH = 1080;

// A chart-like pattern: sea and land blocks with gentle gradients.
void Pixel(int64_t x, int64_t y, uint8_t* bgr)
{
    const bool sea = ((x / 900) + (y / 700)) % 3 != 0;
    bgr[0] = uint8_t(sea ? 200 + (y / 64 & 31) : 160);
    bgr[1] = uint8_t(sea ? 220 : 180 + (x / 64 & 15));
    bgr[2] = uint8_t(sea ? 180 : 240);
}

QString WnaiPath() { return QDir::tempPath() + QStringLiteral("/kiv_bench_wnai.wnai"); }
QString TiffPath() { return QDir::tempPath() + QStringLiteral("/kiv_bench_wnai.tif"); }

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

void WriteWnai(const QString& path)
{
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    std::vector<uint8_t> header(WImageFileHeader::kSize, 0);
    f.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    std::vector<uint8_t> index;
    ZuDibPtr dib = ZuDib::Alloc(kTile, kTile, 24, 0);
    const int64_t row = ZuDib::RowBytes(dib.get());
    for (int n = 0; n < kLevels; ++n) {
        const int cols = ((kSide - 1) >> n) / kTile + 1, rows = ((kSide - 1) >> n) / kTile + 1;
        const size_t at = index.size();
        index.resize(at + 4 + size_t(cols) * rows * 16);
        Put32(index, at, cols * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Code 7: upright, the DIB's last memory row is the tile's top.
                for (int ty = 0; ty < kTile; ++ty) {
                    uint8_t* p = ZuDib::Bits(dib.get()) + (kTile - 1 - ty) * row;
                    for (int tx = 0; tx < kTile; ++tx)
                        Pixel(int64_t(c * kTile + tx) << n, int64_t(r * kTile + ty) << n, p + 3 * tx);
                }
                QByteArray jpeg;
                ImageKit::EncodeJpeg(dib.get(), 85, 0, jpeg);
                const size_t e = at + 4 + size_t(r * cols + c) * 16;
                const int64_t offset = f.pos();
                Put32(index, e, int32_t(jpeg.size()));
                Put32(index, e + 4, int32_t(row * kTile));
                std::memcpy(index.data() + e + 8, &offset, 8);
                f.write(jpeg);
            }
    }
    const int64_t indexAt = f.pos();
    f.write(reinterpret_cast<const char*>(index.data()), qint64(index.size()));
    const int cols0 = (kSide - 1) / kTile + 1;
    const int32_t fields[] = {WImageFileHeader::kSize,
                              WImageFileHeader::kMagic,
                              0,
                              0,
                              kSide,
                              kSide,
                              24,
                              0,
                              cols0,
                              cols0,
                              kTile,
                              kTile,
                              kLevels};
    std::memcpy(header.data(), fields, sizeof fields);
    header[52] = 7;  // JPEG tiles, upright
    header[53] = 5;
    header[56] = 0xFF;
    Put32(header, 2828, int32_t(index.size()));
    Put32(header, 2832, kLevels);
    std::memcpy(header.data() + 2836, &indexAt, 8);
    f.seek(0);
    f.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    f.close();
    QFile::rename(path + QStringLiteral(".part"), path);
}

void WriteTiff(const QString& path)
{
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    const char* options[] = {"TILED=YES",       "BLOCKXSIZE=256",    "BLOCKYSIZE=256",   "COMPRESS=JPEG",
                             "JPEG_QUALITY=85", "PHOTOMETRIC=YCBCR", "BIGTIFF=IF_SAFER", nullptr};
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".part"));
    GDALDatasetH d =
        GDALCreate(driver, name.constData(), kSide, kSide, 3, GDT_Byte, const_cast<char**>(options));
    if (!d) return;
    std::vector<uint8_t> band(size_t(kSide) * kTile * 3);
    uint8_t bgr[3];
    for (int y0 = 0; y0 < kSide; y0 += kTile) {
        const int h = std::min(kTile, kSide - y0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < kSide; ++x) {
                Pixel(x, y0 + y, bgr);
                uint8_t* p = band.data() + (size_t(y) * kSide + x) * 3;
                p[0] = bgr[2], p[1] = bgr[1], p[2] = bgr[0];
            }
        int bands[3] = {1, 2, 3};
        if (GDALDatasetRasterIO(d, GF_Write, 0, y0, kSide, h, band.data(), kSide, h, GDT_Byte, 3, bands, 3,
                                kSide * 3, 1) != CE_None)
            break;
    }
    int factors[kLevels - 1];
    for (int n = 1; n < kLevels; ++n) factors[n - 1] = 1 << n;
    const CPLErr built = GDALBuildOverviews(d, "NEAREST", kLevels - 1, factors, 0, nullptr, nullptr, nullptr);
    GDALClose(d);
    if (built != CE_None) return;
    QFile::rename(path + QStringLiteral(".part"), path);
}

// Written once per run, removed when the program ends.
struct Files {
    Files()
    {
        GDALAllRegister();
        InstallEngineWebServices();
        QFile::remove(WnaiPath());
        QFile::remove(TiffPath());
        // Written by a child process, so that what the writers kept (GDAL's
        // block cache of the overview build) is not in the runs' peak.
        const pid_t child = fork();
        if (child == 0) {
            WriteWnai(WnaiPath());
            WriteTiff(TiffPath());
            _exit(0);
        }
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
    }
    ~Files()
    {
        QFile::remove(WnaiPath());
        QFile::remove(TiffPath());
    }
};
const Files& Ready()
{
    static const Files files;
    return files;
}

RECT ViewRect(int divisor)
{
    const int64_t w = int64_t(kViewW) * divisor, h = int64_t(kViewH) * divisor;
    const int64_t x0 = std::max<int64_t>(0, (kSide - w) / 2), y0 = std::max<int64_t>(0, (kSide - h) / 2);
    // Far edges exclusive, as the region readers take them.
    return RECT{LONG(x0), LONG(y0), LONG(std::min<int64_t>(kSide, x0 + w)),
                LONG(std::min<int64_t>(kSide, y0 + h))};
}

// Starts the peak resident size afresh, so that set-up and earlier runs do
// not count.
void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double PeakMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void Report(benchmark::State& state, double hitRate)
{
    state.counters["hit_rate"] = hitRate;
    state.counters["peak_rss_MB"] = PeakMB();
}

void BM_WnaiView(benchmark::State& state)
{
    Ready();
    ResetPeak();
    const int divisor = int(state.range(0));
    const bool warm = state.range(1) != 0;
    const QString path = WnaiPath();
    auto wai = std::make_unique<QemWai>();
    uint64_t hits = 0, reads = 0;
    auto view = [&](QemWai& w) {
        RECT r = ViewRect(divisor);
        const BITMAPINFOHEADER* dib = w.ReadWideRegion(path, r, double(divisor), 0);
        if (!dib) {
            state.SkipWithError("no DIB");
            return;
        }
        // The centre pixel must be near the pattern's (JPEG rings at the
        // blocks' edges), or the tiles did not decode.
        const int cx = dib->biWidth / 2, cy = dib->biHeight / 2;
        const uint8_t* p = ZuDib::Bits(dib) + int64_t(dib->biHeight - 1 - cy) * ZuDib::RowBytes(dib) + 3 * cx;
        uint8_t want[3];
        const int level = divisor == 1 ? 0 : divisor == 4 ? 2 : divisor == 16 ? 4 : 6;
        Pixel(int64_t((r.left >> level) + cx) << level, int64_t((r.top >> level) + cy) << level, want);
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[k] - want[k]) > 40) state.SkipWithError("wrong pixels");
        benchmark::DoNotOptimize(dib);
    };
    auto count = [&](QemWai& w) {
        if (auto* image = dynamic_cast<QemWImage*>(w.OpenWideImage(path))) {
            hits += image->GetCacheHits();
            reads += image->GetTileReads();
        }
    };
    if (warm) view(*wai);
    uint64_t hitsBefore = 0, readsBefore = 0;
    if (warm) {
        count(*wai);
        hitsBefore = hits, readsBefore = reads;
        hits = reads = 0;
    }
    for (auto _ : state) {
        if (!warm) wai = std::make_unique<QemWai>();
        view(*wai);
        if (!warm) count(*wai);
    }
    if (warm) {
        count(*wai);
        hits -= hitsBefore, reads -= readsBefore;
    }
    Report(state, hits + reads ? double(hits) / double(hits + reads) : 0);
}

void BM_GdalWnaiView(benchmark::State& state)
{
    Ready();
    ResetPeak();
    const int divisor = int(state.range(0));
    const bool warm = state.range(1) != 0;
    const QByteArray name = QFile::encodeName(TiffPath());
    const RECT r = ViewRect(divisor);
    const int sw = r.right - r.left, sh = r.bottom - r.top;
    const int bw = std::max(1, sw / divisor), bh = std::max(1, sh / divisor);
    std::vector<uint8_t> buffer(size_t(bw) * bh * 3);
    int bands[3] = {1, 2, 3};
    GDALDatasetH open = nullptr;
    auto read = [&](GDALDatasetH d) {
        CPLErr e = GDALDatasetRasterIO(d, GF_Read, r.left, r.top, sw, sh, buffer.data(), bw, bh, GDT_Byte, 3,
                                       bands, 3, bw * 3, 1);
        if (e != CE_None) state.SkipWithError("GDALRasterIO failed");
    };
    if (warm) {
        open = GDALOpen(name.constData(), GA_ReadOnly);
        read(open);
    }
    for (auto _ : state) {
        if (!warm) {
            GDALDatasetH d = GDALOpen(name.constData(), GA_ReadOnly);
            read(d);
            GDALClose(d);
        } else {
            read(open);
        }
    }
    if (open) GDALClose(open);
    Report(state, 0);
}

}  // namespace

BENCHMARK(BM_WnaiView)->ArgsProduct({{1, 4, 16, 64}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalWnaiView)->ArgsProduct({{1, 4, 16, 64}, {0, 1}})->Unit(benchmark::kMillisecond);
