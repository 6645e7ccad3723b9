// The images of one background layer view through the manager's cache
// (QemWai::ReadTiffRegion, quantised reductions, open files kept) against
// GDAL's GDALDatasetRasterIO of the same windows into buffers of the same
// reduced size. 200 tiled LZW TIFF files of 512 x 512 pixels, written once
// into a folder of the temporary folder with libtiff, lie side by side as a 20 x 10
// mosaic; a 1920 x 1080 view at its centre at reductions 1, 2, 4 and 8
// reads every file it covers.
// - cold: a new manager (files opened again, empty cache) per view, against
//   GDAL opening and closing the files per view (its block cache dropped);
// - warm: one manager across views (the cache's budget is 128 MiB), against
//   datasets kept open with GDAL's block cache.
// Counters: images per view, the cache's hit rate, and the peak resident
// size of the process (ru_maxrss).

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/web/qem_wai.h"

namespace {

constexpr int kSide = 512, kColumns = 20, kRows = 10;
constexpr int kViewW = 1920, kViewH = 1080;

// A folder of their own, as a chart folder would be: opening a file looks
// its side files up among the folder's names.
QString TilePath(int i)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kiv_bench_wai");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%1.tif").arg(i, 3, 10, QChar(u'0'));
}

const std::vector<QString>& Files()
{
    static const std::vector<QString> files = [] {
        std::vector<QString> out;
        std::vector<uint8_t> tile(256 * 256 * 3);
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QString p = TilePath(i);
            out.push_back(p);
            if (QFile::exists(p)) continue;
            TIFF* t = TIFFOpen(QFile::encodeName(p + QStringLiteral(".part")).constData(), "w");
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kSide));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kSide));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
            for (int y = 0; y < kSide; y += 256)
                for (int x = 0; x < kSide; x += 256) {
                    for (int k = 0; k < 256 * 256; ++k) {
                        const int gx = x + k % 256, gy = y + k / 256;
                        const bool sea = ((gx / 90) + (gy / 70) + i) % 3 != 0;
                        tile[size_t(k) * 3] = uint8_t(sea ? 180 : 240);
                        tile[size_t(k) * 3 + 1] = uint8_t(sea ? 220 : 180 + (gx & 15));
                        tile[size_t(k) * 3 + 2] = uint8_t(sea ? 200 + (gy & 31) : 160);
                    }
                    TIFFWriteTile(t, tile.data(), uint32_t(x), uint32_t(y), 0, 0);
                }
            TIFFClose(t);
            QFile::rename(p + QStringLiteral(".part"), p);
        }
        return out;
    }();
    return files;
}

// The window of each file the view covers, in the file's own pixels.
struct Window {
    int file;
    RECT rect;
};

std::vector<Window> ViewWindows(int reduction)
{
    const int w = kViewW * reduction, h = kViewH * reduction;
    const int x0 = (kColumns * kSide - w) / 2, y0 = (kRows * kSide - h) / 2;
    std::vector<Window> out;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            const int fx = col * kSide, fy = row * kSide;
            RECT r{std::max(x0, fx) - fx, std::max(y0, fy) - fy, std::min(x0 + w, fx + kSide) - fx,
                   std::min(y0 + h, fy + kSide) - fy};
            if (r.right > r.left && r.bottom > r.top) out.push_back({row * kColumns + col, r});
        }
    return out;
}

void Report(benchmark::State& state, size_t images, int64_t hits, int64_t reads)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["images_per_view"] = double(images);
    state.counters["hit_rate"] = reads ? double(hits) / double(reads) : 0;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_WaiView(benchmark::State& state)
{
    const int reduction = int(state.range(0));
    const bool warm = state.range(1) != 0;
    const auto& files = Files();
    const std::vector<Window> windows = ViewWindows(reduction);
    auto wai = std::make_unique<QemWai>();
    int64_t hits = 0, reads = 0;
    if (warm)
        for (const Window& w : windows) {
            RECT r = w.rect;
            wai->ReadTiffRegion(files[size_t(w.file)], r, reduction, 0);
        }
    for (auto _ : state) {
        if (!warm) wai = std::make_unique<QemWai>();
        for (const Window& w : windows) {
            RECT r = w.rect;
            const int before = wai->GetCacheEntryCount();
            const BITMAPINFOHEADER* dib = wai->ReadTiffRegion(files[size_t(w.file)], r, reduction, 0);
            benchmark::DoNotOptimize(dib);
            ++reads;
            if (wai->GetCacheEntryCount() == before) ++hits;
        }
    }
    Report(state, windows.size(), hits, reads);
}

void BM_GdalView(benchmark::State& state)
{
    const int reduction = int(state.range(0));
    const bool warm = state.range(1) != 0;
    GDALAllRegister();
    const auto& files = Files();
    const std::vector<Window> windows = ViewWindows(reduction);
    std::vector<GDALDatasetH> open(files.size(), nullptr);
    auto openAll = [&] {
        for (const Window& w : windows)
            if (!open[size_t(w.file)])
                open[size_t(w.file)] =
                    GDALOpen(QFile::encodeName(files[size_t(w.file)]).constData(), GA_ReadOnly);
    };
    auto closeAll = [&] {
        for (GDALDatasetH& d : open)
            if (d) {
                GDALClose(d);
                d = nullptr;
            }
    };
    std::vector<uint8_t> buffer;
    int bands[3] = {1, 2, 3};
    auto readAll = [&] {
        for (const Window& w : windows) {
            const int sw = w.rect.right - w.rect.left, sh = w.rect.bottom - w.rect.top;
            const int bw = std::max(1, sw / reduction), bh = std::max(1, sh / reduction);
            buffer.resize(size_t(bw) * bh * 3);
            CPLErr e = GDALDatasetRasterIO(open[size_t(w.file)], GF_Read, w.rect.left, w.rect.top, sw, sh,
                                           buffer.data(), bw, bh, GDT_Byte, 3, bands, 3, bw * 3, 1);
            benchmark::DoNotOptimize(e);
        }
    };
    if (warm) {
        openAll();
        readAll();
    }
    for (auto _ : state) {
        if (!warm) openAll();
        readAll();
        if (!warm) closeAll();
    }
    closeAll();
    Report(state, windows.size(), 0, 0);
}

}  // namespace

BENCHMARK(BM_WaiView)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalView)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
