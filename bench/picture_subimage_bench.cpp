// A 20000 x 20000 24-bit TIFF drawn at a sixteenth of its size: the
// picture's reduced copy made from the image (cold), served again from the
// picture's memory, and read back from the disk cache by another picture,
// against what a user would otherwise pick: gdal_translate -outsize 6.25 %
// with cubic resampling of the same file, run from here.

#include <benchmark/benchmark.h>

#include <memory>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "bench/gui_bench.h"
#include "engine/base/qem_class_registry.h"
#include "engine/project/qem_picture.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "util/gfx/zu_dib.h"

namespace {

constexpr int kSide = 20000;
constexpr double kRatio = 1.0 / 16;

struct Source {
    QTemporaryDir dir;
    QString path;
    Source()
    {
        StartGuiBench("picture_subimage_bench");
        InstallEngineRasterServices();
        QemSubImages::SetCacheFolderOverride(dir.path());
        path = dir.filePath(QStringLiteral("chart.tif"));
        QemImage image;
        image.Create(kSide, kSide, 24, 0, nullptr, 0);
        BITMAPINFOHEADER* dib = image.GetDib();
        const int stride = ZuDib::RowBytes(dib);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = ZuDib::Bits(dib) + int64_t(stride) * y;
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = uint8_t(x / 7 + y);
                row[3 * x + 1] = uint8_t((x ^ y) >> 3);
                row[3 * x + 2] = uint8_t(y / 11);
            }
        }
        int code = 0;
        image.Save(path, &code, nullptr);
    }
};

Source& Data()
{
    static Source s;
    return s;
}

std::unique_ptr<QemPicture> Picture()
{
    auto p = std::make_unique<QemPicture>();
    p->Type = QemPicture::kImage;
    p->SetPathName(&Data().path);
    return p;
}

void ClearDiskCache()
{
    for (const QString& f : QDir(QemPicture::GetCacheFolder()).entryList(QDir::Files))
        QFile::remove(QemPicture::GetCacheFolder() + u'/' + f);
}

// The reduction of a new picture per iteration, its making and deleting
// (and first the clearing of the disk cache, with clearCache) untimed.
void NewPictureSubImage(benchmark::State& state, bool clearCache)
{
    for (auto _ : state) {
        state.PauseTiming();
        if (clearCache) ClearDiskCache();
        auto p = Picture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(p->GetSubImage(kRatio));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}

// Cold: the picture loads the image and reduces it (the image load is
// part of a first paint).
void BM_SubImageCold(benchmark::State& state)
{
    Data();
    NewPictureSubImage(state, true);
}
BENCHMARK(BM_SubImageCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SubImageMemory(benchmark::State& state)
{
    Data();
    auto p = Picture();
    p->GetSubImage(kRatio);
    for (auto _ : state) benchmark::DoNotOptimize(p->GetSubImage(kRatio));
}
BENCHMARK(BM_SubImageMemory)->Unit(benchmark::kMillisecond);

// Disk: a new picture (a later run of the program) finds the copy.
void BM_SubImageDisk(benchmark::State& state)
{
    Data();
    Picture()->GetSubImage(kRatio);
    NewPictureSubImage(state, false);
}
BENCHMARK(BM_SubImageDisk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GdalTranslateCubic(benchmark::State& state)
{
    Data();
    const QString out = Data().dir.filePath(QStringLiteral("gdal.tif"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("gdal_translate"),
                {QStringLiteral("-q"), QStringLiteral("-outsize"), QStringLiteral("6.25%"),
                 QStringLiteral("6.25%"), QStringLiteral("-r"), QStringLiteral("cubic"), Data().path, out});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("gdal_translate failed");
    }
}
BENCHMARK(BM_GdalTranslateCubic)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
