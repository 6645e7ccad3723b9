// Raster files by extension beside Qt's image readers and writers on the
// same files: QemImage::LoadFile of an 8000 x 6000 JPEG, PNG, BMP and LZW
// TIFF against QImageReader, and QemImage::Save as JPEG and PNG against
// QImageWriter. Each run reports its peak resident memory (peak_MB, the
// process's high-water mark reset before the run) beside the time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "engine/raster/qem_image.h"

namespace {

// Times loading and saving one large generated picture with QemImage and with Qt, and records peak
// memory for each run. Shared() builds the picture on first use and saves it in four formats,
// which the load benchmarks select through an index into kTypes. Each benchmark gets its paths and
// source pixels ready before it resets the peak, so the cost of that setup stays out of the
// result. The shared picture itself stays allocated throughout.
constexpr int kWidth = 8000, kHeight = 6000;

// Peak resident memory since the last reset, in megabytes.
void ResetPeak()
{
    // On Linux, writing 5 here sets the high-water mark back to the current resident size, not to
    // zero. The text reaches the kernel when the stream is closed on return.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}
double PeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Files {
    QTemporaryDir dir;
    QemImage image;
    QString Path(const char* ext) const { return dir.filePath(QStringLiteral("big.") + QLatin1String(ext)); }

    Files()
    {
        image.Create(kWidth, kHeight, 24, 0, nullptr, 0);
        uint8_t* bits = image.GetBits();
        const int64_t stride = image.GetRowBytes();
        // Smooth gradients with some detail, as a scanned chart has.
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = bits + y * stride;
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x] = uint8_t(x / 32 + ((x ^ y) & 7));
                // The divisors keep this ramp and the next one within a byte: 5999 / 24 = 249 and
                // 13998 / 56 = 249.
                row[3 * x + 1] = uint8_t(y / 24);
                row[3 * x + 2] = uint8_t((x + y) / 56);
            }
        }
        for (const char* ext : {"jpg", "png", "bmp"}) image.Save(Path(ext), nullptr, nullptr);
        // Must come before the TIFF save, which picks the setting up from the image.
        image.SetTiffCompress(1);
        image.Save(Path("tif"), nullptr, nullptr);
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

// Indexed by the benchmark argument, so the DenseRange(0, 3) registrations must match its length.
const char* const kTypes[] = {"jpg", "png", "bmp", "tif"};

void BM_LoadFile(benchmark::State& state)
{
    const QString path = Shared().Path(kTypes[state.range(0)]);
    ResetPeak();
    for (auto _ : state) {
        QemImage image;
        if (!image.LoadFile(path, nullptr, 4, nullptr)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(kTypes[state.range(0)]);
}

void BM_QImageReader(benchmark::State& state)
{
    const QString path = Shared().Path(kTypes[state.range(0)]);
    // Zero turns off Qt's limit on image allocation, a process-wide setting; this picture needs
    // 192,000,000 bytes at 32 bits per pixel.
    QImageReader::setAllocationLimit(0);
    ResetPeak();
    for (auto _ : state) {
        QImageReader reader(path);
        QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(kTypes[state.range(0)]);
}

void BM_Save(benchmark::State& state)
{
    const char* ext = state.range(0) == 0 ? "jpg" : "png";
    QemImage& image = Shared().image;
    // Another base name than the fixture's "big", so saving does not overwrite the files that the
    // load benchmarks read.
    const QString path = Shared().dir.filePath(QStringLiteral("out.") + QLatin1String(ext));
    ResetPeak();
    for (auto _ : state)
        if (!image.Save(path, nullptr, nullptr)) state.SkipWithError("save failed");
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(ext);
}

void BM_QImageWriter(benchmark::State& state)
{
    const char* ext = state.range(0) == 0 ? "jpg" : "png";
    QImageReader::setAllocationLimit(0);
    // Decoded before the peak is reset and outside the timed loop, so only the encoding is timed.
    const QImage image = QImageReader(Shared().Path("bmp")).read();
    const QString path = Shared().dir.filePath(QStringLiteral("qt.") + QLatin1String(ext));
    ResetPeak();
    for (auto _ : state) {
        QImageWriter writer(path);
        // Applies to JPEG only; PNG keeps the writer's default.
        if (state.range(0) == 0) writer.setQuality(92);
        if (!writer.write(image)) state.SkipWithError("write failed");
    }
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(ext);
}

}  // namespace

// The pass count is fixed, so the library does not search for one with files this large.
BENCHMARK(BM_LoadFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QImageReader)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QImageWriter)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
