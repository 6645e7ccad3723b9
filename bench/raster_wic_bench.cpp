// The codec wrapper beside the readers and writers it stands on, on the
// same 6000 x 4000 24-bit picture: ZuWIC::Save and ZuWIC::Load as PNG,
// JPEG, TIFF and GIF against QImageWriter and QImageReader (for GIF, which
// Qt cannot write, giflib directly on the same 256-colour picture). MB/s
// counts the picture's 72 MB of pixels.

#include <benchmark/benchmark.h>

#include <cstring>

#include <gif_lib.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "engine/raster/zu_wic.h"

namespace {

// Times saving and loading one picture in four formats, each through ZuWIC and through a peer.
// Shared builds the picture once, as a DIB and as a QImage, and saves it in each format through
// ZuWIC; both load cases then read those same files. The benchmark argument is an index into kExt
// and kFormat that also picks the peer's path. Every case fetches the fixture before its loop, so
// building it is not timed.
constexpr int kW = 6000, kH = 4000;
// The two tables run in parallel, and BM_PeerSave relies on their order: index 1 is JPEG and index
// 3 is GIF.
const char* const kExt[4] = {".png", ".jpg", ".tif", ".gif"};
const char* const kFormat[4] = {"png", "jpeg", "tiff", "gif"};

struct Fixture {
    QTemporaryDir dir;
    ZuDibPtr dib;
    QImage image;  // the same pixels, top row first
    Fixture()
    {
        dib = ZuDib::Alloc(kW, kH, 24, 0);
        // BGR888 has the byte order of a 24-bit DIB, so rows can be copied without swapping
        // channels.
        image = QImage(kW, kH, QImage::Format_BGR888);
        const int64_t stride = ZuDib::RowBytes(dib.get());
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = image.scanLine(y);
            for (int x = 0; x < kW; ++x) {
                // Few enough colours for GIF: 6 x 7 x 6 levels.
                row[3 * x] = uint8_t((x / 40 % 6) * 51);
                row[3 * x + 1] = uint8_t((y / 30 % 7) * 42);
                row[3 * x + 2] = uint8_t(((x + y) / 50 % 6) * 51);
            }
            // The DIB keeps its bottom row first, so image row 0 goes to DIB row 3999. A row has
            // 18000 bytes of pixels, copied without any padding.
            std::memcpy(ZuDib::Bits(dib.get()) + (kH - 1 - y) * stride, row, size_t(kW) * 3);
        }
        ZuWIC wic;
        // Must come after the pixel loop, since these files are what the load cases read.
        for (const char* ext : kExt) wic.Save(dib.get(), Path(ext), 0.9, nullptr);
    }
    // The save cases write under other base names ("save" and "peer"), so they never overwrite
    // these files.
    QString Path(const char* ext) const { return dir.filePath(QStringLiteral("picture") + ext); }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void Throughput(benchmark::State& state)
{
    // The raw size of the picture is counted whatever the format, which keeps rates comparable
    // between formats.
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}

// Output callback for giflib, which passes the FILE back through UserData. Returning the count
// written lets giflib notice a short write.
int GifWrite(GifFileType* gif, const GifByteType* bytes, int n)
{
    return int(fwrite(bytes, 1, size_t(n), static_cast<FILE*>(gif->UserData)));
}

// The picture as GIF through giflib: a 256-entry table and 8-bit rows.
bool WriteGifDirectly(const QImage& image, const QString& path)
{
    // This runs inside the timed loop, so the reduction to a palette counts as part of the GIF
    // save.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out) return false;
    int error = 0;
    GifFileType* gif = EGifOpen(out, GifWrite, &error);
    // giflib accepts only table sizes that are a power of two, so the table has 256 entries and
    // those past the image's colours are filled with black.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < indexed.colorCount() ? indexed.color(i) : 0;
        map->Colors[i] = GifColorType{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
    }
    bool ok = gif && EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
    // Lines are put only while ok holds, so a failed open or header skips them all, yet the
    // cleanup below still runs.
    for (int y = 0; ok && y < kH; ++y)
        ok = EGifPutLine(gif, const_cast<uchar*>(indexed.constScanLine(y)), kW) == GIF_OK;
    // Closing writes the end of the GIF through GifWrite, so it must come before fclose.
    if (gif) EGifCloseFile(gif, &error);
    // giflib made its own copy of the table for the screen descriptor, so this one is still ours
    // to free.
    GifFreeMapObject(map);
    std::fclose(out);
    return ok;
}

void BM_ZuWicSave(benchmark::State& state)
{
    Fixture& f = Shared();
    const int k = int(state.range(0));
    ZuWIC wic;
    for (auto _ : state)
        if (!wic.Save(f.dib.get(), f.dir.filePath(QStringLiteral("save") + kExt[k]), 0.9, nullptr))
            state.SkipWithError("save failed");
    Throughput(state);
    state.SetLabel(kFormat[k]);
}

void BM_PeerSave(benchmark::State& state)
{
    Fixture& f = Shared();
    const int k = int(state.range(0));
    for (auto _ : state) {
        const QString path = f.dir.filePath(QStringLiteral("peer") + kExt[k]);
        bool ok;
        if (k == 3) {
            ok = WriteGifDirectly(f.image, path);
        } else {
            QImageWriter writer(path, kFormat[k]);
            // Only JPEG gets a quality, as the counterpart of the 0.9 passed to ZuWIC::Save; the
            // other formats keep the writer's defaults.
            if (k == 1) writer.setQuality(90);
            ok = writer.write(f.image);
        }
        if (!ok) state.SkipWithError("save failed");
    }
    Throughput(state);
    state.SetLabel(k == 3 ? "gif (giflib)" : kFormat[k]);
}

void BM_ZuWicLoad(benchmark::State& state)
{
    Fixture& f = Shared();
    const int k = int(state.range(0));
    ZuWIC wic;
    for (auto _ : state) {
        ZuDibPtr dib = wic.Load(f.Path(kExt[k]), nullptr);
        if (!dib) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(dib.get());
    }
    Throughput(state);
    state.SetLabel(kFormat[k]);
}

void BM_QImageReaderLoad(benchmark::State& state)
{
    Fixture& f = Shared();
    const int k = int(state.range(0));
    for (auto _ : state) {
        QImageReader reader(f.Path(kExt[k]), kFormat[k]);
        // Zero switches off Qt's limit on the memory of a decoded image, so the reader cannot
        // refuse the picture for its size.
        reader.setAllocationLimit(0);
        QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    Throughput(state);
    state.SetLabel(kFormat[k]);
}

}  // namespace

BENCHMARK(BM_ZuWicSave)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerSave)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ZuWicLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QImageReaderLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
