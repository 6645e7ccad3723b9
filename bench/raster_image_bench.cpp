// Raster images, one 6000 x 4000 24-bit picture: the binary form's storage
// codes 2 (raw), 6 (zlib) and 1 (JPEG), written and read back, against
// zlib's compress2/uncompress and libjpeg-turbo straight on the same pixels;
// the quarter turn, crop, grey copy and keyed block copy against QImage and
// QPainter; Dup(1) against a plain copy of the DIB.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "engine/raster/qem_image.h"
#include "util/core/zu_file.h"

namespace {

// Times QemImage operations on one generated picture, each followed by a peer that does comparable
// work with zlib, libjpeg-turbo, Qt or a plain DIB copy. Picture() and PictureAsQImage() build the
// two forms of the picture once and hand out references to them. The storage benchmarks write and
// read back inside the same timed pass and report the stored size, while the others time a single
// operation.
constexpr int kW = 6000, kH = 4000;

// A chart-like picture: flat areas, gradients and fine lines.
QemImage& Picture()
{
    // Created on the first call and not deleted, so references to it stay valid until the process
    // ends.
    static QemImage* image = [] {
        auto* p = new QemImage;
        p->Create(kW, kH, 24, 0, nullptr, 0);
        const int64_t rb = p->GetRowBytes();
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = p->GetBits() + static_cast<int64_t>(y) * rb;
            for (int x = 0; x < kW; ++x) {
                // Blocks of 300 x 200 pixels, two out of three of them sea. The pixel x = 350, y =
                // 10 lies in block 1 + 0 = 1, which is sea and not on a line, so its bytes are
                // 210, 220, 180.
                const bool sea = ((x / 300) + (y / 200)) % 3 != 0;
                const bool line = x % 97 == 0 || y % 131 == 0;
                row[3 * x] = line ? 0 : sea ? static_cast<uint8_t>(200 + (y & 31)) : 160;
                row[3 * x + 1] = line ? 0 : sea ? 220 : static_cast<uint8_t>(180 + (x & 15));
                row[3 * x + 2] = line ? 0 : sea ? 180 : 240;
            }
        }
        return p;
    }();
    return *image;
}

const QImage& PictureAsQImage()
{
    static QImage q = [] {
        QImage img(kW, kH, QImage::Format_RGB888);
        const QemImage& p = Picture();
        for (int y = 0; y < kH; ++y) {
            // The DIB keeps its bottom row first and QImage its top row first, so y = 0 reads row
            // 3999.
            const uint8_t* src = p.GetBits() + static_cast<int64_t>(kH - 1 - y) * p.GetRowBytes();
            uint8_t* dst = img.scanLine(y);
            for (int x = 0; x < kW; ++x) {
                // The first and third bytes change places: the DIB stores blue, green, red and
                // RGB888 wants red, green, blue.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        return img;
    }();
    return q;
}

void WriteRead(benchmark::State& state, int compress)
{
    QemImage& image = Picture();
    // This changes the shared picture and stays set afterwards, so each storage benchmark has to
    // set its own code here.
    image.Compress = compress;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ZuMemFile file;
        int code = 0;
        image.WriteBinary(&file, &code, nullptr);
        bytes = file.GetLength();
        // Writing leaves the position at the end of the file, so without this the read would start
        // past the data.
        file.SeekToBegin();
        QemImage back;
        back.ReadBinary(&file, &code, nullptr);
        benchmark::DoNotOptimize(back.GetBits());
    }
    state.counters["stored_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_BinaryRaw(benchmark::State& state) { WriteRead(state, QemImage::kCompressNone); }
void BM_BinaryZlib(benchmark::State& state) { WriteRead(state, QemImage::kCompressZlib); }
void BM_BinaryJpeg(benchmark::State& state) { WriteRead(state, QemImage::kCompressJpeg); }

void BM_PeerCompress2(benchmark::State& state)
{
    const QemImage& image = Picture();
    const uLong size = static_cast<uLong>(image.GetDibSize());
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room even on
    // data that does not shrink.
    std::vector<uint8_t> packed(compressBound(size)), back(size);
    uLongf n = 0;
    for (auto _ : state) {
        // compress2 takes the buffer's capacity in n and returns the packed length in it. Without
        // the reset, a second pass would offer only the length that the first one produced.
        n = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &n, reinterpret_cast<const Bytef*>(image.GetDib()), size,
                  Z_DEFAULT_COMPRESSION);
        uLongf m = size;
        uncompress(back.data(), &m, packed.data(), n);
        benchmark::DoNotOptimize(back.data());
    }
    state.counters["stored_MB"] = static_cast<double>(n) / 1e6;
}

void BM_PeerLibjpeg(benchmark::State& state)
{
    const QemImage& image = Picture();
    std::vector<uint8_t> pixels(static_cast<size_t>(kW) * 3 * kH);
    unsigned long stored = 0;
    for (auto _ : state) {
        jpeg_compress_struct c;
        jpeg_error_mgr e;
        // The error handler must be in place before the compressor is created. The standard one
        // ends the process on a fatal error, which is why no return codes are checked.
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        // With a null buffer the library allocates one and enlarges it as needed; the caller
        // releases it with free.
        jpeg_mem_dest(&c, &out, &outSize);
        c.image_width = kW;
        c.image_height = kH;
        c.input_components = 3;
        // A libjpeg-turbo extension that takes the DIB's byte order as it is. It must be set
        // before jpeg_set_defaults, which chooses the file's colour space from it.
        c.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 92, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // jpeg_write_scanlines advances next_scanline, which drives the loop. JPEG wants the
            // top row first, so scanline 0 comes from DIB row 3999.
            JSAMPROW row = const_cast<JSAMPROW>(
                image.GetBits() + static_cast<int64_t>(kH - 1 - c.next_scanline) * image.GetRowBytes());
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        // Valid only after jpeg_finish_compress, which flushes the last data and stores the final
        // size.
        stored = outSize;
        jpeg_decompress_struct d;
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, out, outSize);
        jpeg_read_header(&d, TRUE);
        // jpeg_read_header fills in a default output colour space, so the override has to come
        // after it and before decompression starts.
        d.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(d.output_scanline) * kW * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        // The decompressor reads straight from this buffer without copying it, so it is released
        // only once decoding is over.
        std::free(out);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["stored_MB"] = static_cast<double>(stored) / 1e6;
}

void BM_Rotate(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Picture().Rotate(0));
}
void BM_PeerQImageRotate(benchmark::State& state)
{
    QTransform t;
    t.rotate(90);
    for (auto _ : state) benchmark::DoNotOptimize(PictureAsQImage().transformed(t).constBits());
}

void BM_Crop(benchmark::State& state)
{
    // Taken as inclusive corners, these span 4999 - 1000 + 1 = 4000 by 2999 - 1000 + 1 = 2000
    // pixels, the size that the QImage peer copies.
    for (auto _ : state) benchmark::DoNotOptimize(Picture().Crop(1000, 1000, 4999, 2999));
}
void BM_PeerQImageCopy(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PictureAsQImage().copy(1000, 1000, 4000, 2000).constBits());
}

void BM_ToGray8(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Picture().ToGray8());
}
void BM_PeerQImageGrayscale8(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PictureAsQImage().convertToFormat(QImage::Format_Grayscale8).constBits());
}

void BM_CopyBlockKeyed(benchmark::State& state)
{
    QemImage canvas;
    canvas.CreateDib(kW, kH, 24, 0, nullptr, 1, 0x000000);
    for (auto _ : state) canvas.CopyBlockKeyed(0, 0, kW, kH, &Picture(), 0, 0, 0x00B4DCC8);
}
void BM_PeerQPainterKeyed(benchmark::State& state)
{
    // The keyed colour as a mask, then a masked draw: what QPainter offers.
    QImage canvas(kW, kH, QImage::Format_RGB888);
    canvas.fill(Qt::black);
    for (auto _ : state) {
        // RGB888 has no alpha channel to carry the mask, so the source is first converted to a
        // format that has one.
        QImage src = PictureAsQImage().convertToFormat(QImage::Format_ARGB32);
        const QImage mask = src.createMaskFromColor(qRgb(200, 220, 180), Qt::MaskInColor);
        src.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
        // Declared last, so it is destroyed first in each pass; that ends painting on the canvas
        // before the next pass opens a new painter.
        QPainter p(&canvas);
        p.drawImage(0, 0, src);
    }
}

void BM_Dup(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Picture().Dup(1));
}
void BM_PeerDibCopy(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(DibDuplicate(Picture().GetDib()));
}

}  // namespace

// UseRealTime bases the pass count and the rates on wall-clock time, so work done on other threads
// is counted too. Every engine benchmark is registered just before its peer, which puts the pairs
// side by side in the output.
BENCHMARK(BM_BinaryRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinaryZlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerCompress2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinaryJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQImageRotate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQImageCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToGray8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQImageGrayscale8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBlockKeyed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerQPainterKeyed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerDibCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
