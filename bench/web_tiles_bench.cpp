// The tile base map's two costs, each beside a peer, one run each:
// - decode: 10,000 cached 256 x 256 tiles (1,000 files, half PNG and half
//   JPEG, read ten times over with the memory cache emptied) into DIBs
//   through QemCJBK::LoadCachedTile, against GDAL's PNG and JPEG drivers
//   (GDALDatasetRasterIO into a buffer per file) and QImageReader;
// - download: 2,000 tiles from a loopback server through the download queue
//   with 50 workers, against `curl --parallel --parallel-max 50`.
// Counters: tiles per second and the peak resident size of the process
// (ru_maxrss, in MiB).

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include "engine/raster/image_kit.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"

namespace {

// Each decode bench makes kFiles * kPasses = 10,000 decodes and checks for exactly that number.
// kWorkers sets the parallel transfers of both download benches.
constexpr int kFiles = 1000, kPasses = 10, kDownloads = 2000, kWorkers = 50;

double PeakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux reports ru_maxrss in KiB. It is the highest value since the process started and never
    // falls, so a bench run later in the same process reports at least the peak of those before
    // it.
    return double(u.ru_maxrss) / 1024.0;
}

// A map-like tile: a pale ground, roads and blocks in a few colours.
ZuDibPtr MapTile(int seed)
{
    QImage img(256, 256, QImage::Format_RGB888);
    img.fill(QColor(242, 239, 233));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        // The seed enters modulo 256, so tiles 0 and 256 show the same picture under different
        // paths. With seed 1 and i = 0, k is 131 and the line runs from (131, 149) to (167, 124).
        // The remainders taken below keep every colour channel under 256.
        const int k = (seed * 131 + i * 37) % 256;
        p.setPen(QPen(QColor(200 + k % 55, 180 + k % 70, 120), 1 + k % 6));
        p.drawLine(k, (k * 7) % 256, (k * 13) % 256, 255 - k);
        p.fillRect((k * 3) % 240, (k * 11) % 240, 10 + k % 20, 8 + k % 12, QColor(220, 200 + k % 40, 190));
    }
    // Painting has to be finished before the pixels are read below.
    p.end();
    ZuDibPtr d = ZuDib::Alloc(256, 256, 24, 0);
    uint8_t* bits = ZuDib::Bits(d.get());
    const int rb = ZuDib::RowBytes(d.get());
    for (int y = 0; y < 256; ++y) {
        const uchar* s = img.constScanLine(255 - y);
        for (int x = 0; x < 256; ++x) {
            // QImage's RGB888 stores red first and the DIB blue first, so the outer two bytes
            // change places.
            bits[y * rb + 3 * x] = s[3 * x + 2];
            bits[y * rb + 3 * x + 1] = s[3 * x + 1];
            bits[y * rb + 3 * x + 2] = s[3 * x];
        }
    }
    return d;
}

// The flag chooses the encoder when the file is written and is passed on to LoadCachedTile when it
// is read.
struct TileFile {
    QString path;
    bool jpeg;
};

const std::vector<TileFile>& Files()
{
    // Built once, on the first call. The benches call Files() before their timed loops, so drawing
    // and encoding the tiles is not measured.
    static const std::vector<TileFile> files = [] {
        const QString folder = QDir::tempPath() + QStringLiteral("/kiv_bench_tiles");
        QDir().mkpath(folder);
        std::vector<TileFile> out;
        for (int i = 0; i < kFiles; ++i) {
            // Even numbers are PNG and odd ones JPEG: 0.png, 1.jpg, 2.png. ServedTile relies on
            // the first entry being a PNG.
            const bool jpeg = i % 2 == 1;
            const QString p = folder + QStringLiteral("/%1.%2").arg(i).arg(jpeg ? "jpg" : "png");
            out.push_back({p, jpeg});
            // The folder outlives the run and a file already there is kept as it is. After a
            // change to MapTile or to the encoding, the folder must be deleted for the change to
            // take effect.
            if (QFile::exists(p)) continue;
            ZuDibPtr d = MapTile(i);
            QByteArray bytes;
            if (jpeg)
                ImageKit::EncodeJpeg(d.get(), 80, 0, bytes);
            else
                ImageKit::EncodePng(d.get(), 0, bytes);
            StoreTileFile(p, bytes);
        }
        return out;
    }();
    return files;
}

void Decode_Kiv(benchmark::State& state)
{
    const auto& files = Files();
    QemCJBK layer;
    for (auto _ : state) {
        int decoded = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            // Without this, passes 2 to 10 could be answered from memory and would not measure
            // decoding.
            TileMemCache::Get().Clear();
            for (const TileFile& f : files) {
                int32_t t = 0;
                decoded += layer.LoadCachedTile(f.path, 0, f.jpeg ? 1 : 0, &t) ? 1 : 0;
            }
        }
        // A tile that fails is just left out of the count, so this one comparison catches a
        // failure in any pass.
        if (decoded != kFiles * kPasses) state.SkipWithError("a tile did not decode");
    }
    // Empties the cache so that its tiles do not stay in memory during the benches that follow.
    // The peak reported below is not lowered by it.
    TileMemCache::Get().Clear();
    state.counters["tiles/s"] = benchmark::Counter(double(kFiles * kPasses), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

void Decode_Gdal(benchmark::State& state)
{
    const auto& files = Files();
    GDALAllRegister();
    // Room for four bands of 256 x 256; a three-band tile fills 196,608 of the 262,144 bytes.
    std::vector<uint8_t> buffer(256 * 256 * 4);
    for (auto _ : state) {
        int decoded = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (const TileFile& f : files) {
                GDALDatasetH ds = GDALOpen(QFile::encodeName(f.path).constData(), GA_ReadOnly);
                if (!ds) continue;
                const int bands = GDALGetRasterCount(ds);
                // The spacings ask for interleaved pixels: `bands` bytes from pixel to pixel, 256
                // * bands from row to row and 1 from band to band. With three bands, the second
                // band of pixel (2, 1) lands at 768 + 6 + 1 = 775.
                if (GDALDatasetRasterIO(ds, GF_Read, 0, 0, 256, 256, buffer.data(), 256, 256, GDT_Byte, bands,
                                        nullptr, bands, 256 * bands, 1) == CE_None)
                    ++decoded;
                // Closing the dataset in each pass drops the blocks GDAL cached for it, so the
                // next pass decodes the file again.
                GDALClose(ds);
            }
        }
        if (decoded != kFiles * kPasses) state.SkipWithError("GDAL did not read a tile");
    }
    state.counters["tiles/s"] = benchmark::Counter(double(kFiles * kPasses), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

void Decode_QImageReader(benchmark::State& state)
{
    const auto& files = Files();
    for (auto _ : state) {
        int decoded = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (const TileFile& f : files) {
                // A new reader for each file, and the image is dropped at once, so no decoded tile
                // carries over to the next pass.
                QImageReader r(f.path);
                decoded += r.read().isNull() ? 0 : 1;
            }
        }
        if (decoded != kFiles * kPasses) state.SkipWithError("Qt did not read a tile");
    }
    state.counters["tiles/s"] = benchmark::Counter(double(kFiles * kPasses), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

// The tile every request gets: one of the PNG tiles above.
QByteArray ServedTile()
{
    QFile f(Files().front().path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void Download_Kiv(benchmark::State& state)
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    const QByteArray tile = ServedTile();
    // The handler holds `tile` by reference, so `tile` must be declared before the server in order
    // to outlive it. The request is ignored: the 2,000 addresses differ, but each gets the same
    // bytes.
    http_testing::LoopbackHttpServer server(
        [&](const QByteArray&) { return http_testing::HttpResponse(200, tile); });
    for (auto _ : state) {
        // The clock starts before the queue exists and stops after Flush, so starting the workers
        // is part of the time, much as curl's own start is on the other side.
        const auto t0 = std::chrono::steady_clock::now();
        DownloadQueue q;
        q.Start(kWorkers);
        for (int i = 0; i < kDownloads; ++i) {
            const QByteArray path = "/std/15/" + QByteArray::number(i) + "/1.png";
            q.Queue(server.url(path.constData()), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
        }
        int taken = 0, whole = 0;
        // The loop ends by the number of jobs taken, whatever their status, so a failed download
        // that is handed back does not hold it up.
        while (taken < kDownloads) {
            DownloadJob job;
            if (!q.TakeFinished(job, nullptr)) {
                // Nothing has finished yet: a short sleep keeps this thread from spinning and
                // taking processor time from the workers.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            ++taken;
            // A download counts as whole with status 200 and the full length; the bytes themselves
            // are not compared.
            whole += job.status == 200 && job.stream->GetLength() == uint64_t(tile.size()) ? 1 : 0;
        }
        q.Flush();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (whole != kDownloads) state.SkipWithError("a download failed");
    }
    state.counters["tiles/s"] = benchmark::Counter(double(kDownloads), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakMiB();
}

void Download_Curl(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl not installed");
        return;
    }
    qputenv("no_proxy", "127.0.0.1,localhost");
    const QByteArray tile = ServedTile();
    http_testing::LoopbackHttpServer server(
        [&](const QByteArray&) { return http_testing::HttpResponse(200, tile); });
    // Lists the addresses for curl's -K option, since 2,000 of them would make an unwieldy command
    // line. It is removed when this function returns.
    QTemporaryFile config;
    config.open();
    for (int i = 0; i < kDownloads; ++i) {
        const QByteArray path = "/std/15/" + QByteArray::number(i) + "/1.png";
        // Each address needs its own output line. The bytes are discarded, so no disk writes enter
        // the time.
        config.write("url = \"" + server.url(path.constData()).toUtf8() + "\"\noutput = \"/dev/null\"\n");
    }
    // Curl opens the file by name from another process, so what is still buffered here has to be
    // written out first.
    config.flush();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QProcess p;
        p.start(curl,
                {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QString::number(kWorkers),
                 QStringLiteral("-s"), QStringLiteral("-K"), config.fileName()});
        p.waitForFinished(600000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // With many transfers the exit code alone need not tell of each one, so the server's own
        // count must also show that all 2,000 requests arrived.
        if (p.exitCode() != 0 || server.requests.load() < kDownloads) state.SkipWithError("curl failed");
    }
    // No peak memory here: PeakMiB measures this process, and curl runs in another.
    state.counters["tiles/s"] = benchmark::Counter(double(kDownloads), benchmark::Counter::kIsRate);
}

// Without real or manual time the rates of the decode benches are per second of this thread's CPU
// time. The download benches below wait on other threads or on a process, so they supply wall time
// themselves.
BENCHMARK(Decode_Kiv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Decode_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Decode_QImageReader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Download_Kiv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Download_Curl)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
