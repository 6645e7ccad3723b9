// Writing an image as a geospatial PDF and warping a conic page into
// longitude and latitude, each beside GDAL, which a user would otherwise
// run for the same files:
// - a 6000 x 4000 24-bit image in a degree frame written with deflate and
//   with JPEG (quality 80), and a 1-bit one with Group 4: GeoPdfWriter
//   against GDALCreateCopy with GDAL's PDF driver (COMPRESS=DEFLATE, JPEG;
//   GDAL has no Group 4 for PDF, so its deflate of the 1-bit page stands
//   beside ours); bytes are the image's pixels (MB/s);
// - a 4000 x 3000 Lambert conic page warped to longitude and latitude:
//   ImageWarper (8 x 8 cells) against GDALWarp to EPSG:6668 with nearest
//   neighbour sampling, both to memory.

#include <benchmark/benchmark.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include "engine/geo/lambert_mercator.h"
#include "engine/raster/geo_pdf_writer.h"
#include "engine/raster/image_warper.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/testing/image_fixtures.h"

namespace {

// Compares the engine with GDAL on two jobs: writing a picture as a PDF with map coordinates, and
// warping a projected page to longitude and latitude. For the PDFs, Ours and Gdal each take a bit
// depth and a compression choice, and both get their pixels from Picture(), which GDAL receives
// through MemoryDataset. The warp benchmarks set up the same projection, page size and output size
// by hand on each side. Source images and datasets are made before the timed loops, and the PDFs
// go to one temporary directory.
constexpr int kWidth = 6000, kHeight = 4000;

// The caller owns the returned DIB. A 1-bit picture is allocated with two colour entries, which
// are filled at the end.
ZuDibPtr Picture(int bits)
{
    ZuDibPtr dib = ZuDib::Alloc(kWidth, kHeight, bits, bits == 1 ? 2 : 0);
    uint8_t* base = ZuDib::Bits(dib.get());
    // Rows are stepped by the stride because DIB rows are padded to four bytes: a 1-bit row holds
    // 750 bytes of pixels and takes 752.
    const int32_t stride = ZuDib::RowBytes(dib.get());
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = base + int64_t(y) * stride;
        if (bits == 1) {
            // Works on whole bytes, eight pixels at a time. In row 0 bytes 0, 3, 6 and so on are
            // 0xF0, four set pixels and four clear ones; from row 9 the pattern moves to bytes 2,
            // 5, 8.
            for (int x = 0; x < stride; ++x) row[x] = uint8_t((x * 7 + y / 9) % 3 ? 0 : 0xF0);
        } else {
            for (int x = 0; x < kWidth; ++x) {
                // A chart-like picture: flat areas with soft edges.
                row[3 * x] = uint8_t(200 + ((x / 40 + y / 30) % 3) * 20);
                // The product stays within int, at most 5999 * 3999 = 23,990,001, and the result
                // stays within 180 to 219.
                row[3 * x + 1] = uint8_t(180 + (x * y / 5000) % 40);
                row[3 * x + 2] = uint8_t(160 + (y / 50) % 60);
            }
        }
    }
    if (bits == 1) {
        RGBQUAD* t = ZuDib::Colors(dib.get());
        // Index 0 is white and index 1 black.
        t[0] = {255, 255, 255, 0};
        t[1] = {0, 0, 0, 0};
    }
    return dib;
}

CoordInfoRecord Frame()
{
    // Two opposite corners are filled in, then the record passes through SetRecord of a second
    // CoordInfo, whose record is returned.
    CoordInfo f;
    f.Rec().Type = CoordInfo::kDegree;
    f.Rec().JGD = 1;
    f.Rec().DegQP[0] = {139.5, 35.0};
    f.Rec().DegQP[2] = {140.0, 35.5};
    CoordInfo placed;
    placed.SetRecord(f.Rec());
    return placed.Rec();
}

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

void Ours(benchmark::State& state, int bits, int quality)
{
    ZuDibPtr dib = Picture(bits);
    const CoordInfoRecord frame = Frame();
    const QString path = Dir().filePath(QStringLiteral("ours.pdf"));
    for (auto _ : state) {
        GeoPdfWriter writer;
        writer.AddImage(dib.get(), nullptr, 300, &frame, QString(), 0, quality, {});
        if (!writer.WriteFile(path)) state.SkipWithError("write failed");
    }
    // Counts stored bytes, row padding included: 18,000 * 4000 = 72,000,000 per pass at 24 bits.
    state.SetBytesProcessed(state.iterations() * int64_t(ZuDib::RowBytes(dib.get())) * kHeight);
}

// The same pixels in a GDAL memory dataset, top row first.
GDALDatasetH MemoryDataset(int bits)
{
    // Drivers must be registered before GDALGetDriverByName can find them; repeated calls do no
    // harm.
    GDALAllRegister();
    const int bands = bits == 1 ? 1 : 3;
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", kWidth, kHeight, bands, GDT_Byte, nullptr);
    ZuDibPtr dib = Picture(bits);
    std::vector<uint8_t> line(kWidth);
    const int32_t stride = ZuDib::RowBytes(dib.get());
    for (int y = 0; y < kHeight; ++y) {
        // The DIB's bottom row comes first, so dataset row 0 is read from DIB row 3999.
        const uint8_t* row = ZuDib::Bits(dib.get()) + int64_t(kHeight - 1 - y) * stride;
        for (int b = 0; b < bands; ++b) {
            // For 1-bit input each pixel's bit becomes 0 or 255: x = 10 takes byte 1 shifted right
            // by 5. For 24-bit input band 0 takes the third byte, which is red, and band 2 the
            // first, which is blue.
            for (int x = 0; x < kWidth; ++x)
                line[x] = bits == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[3 * x + 2 - b];
            if (GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, y, kWidth, 1, line.data(), kWidth, 1,
                             GDT_Byte, 0, 0) != CE_None)
                return nullptr;
        }
    }
    // Left edge, pixel width, no rotation, top edge, no rotation, pixel height. The height is
    // negative because rows run southwards: row 4000 falls at 35.5 - 0.5 = 35.0 and column 6000 at
    // 140.0.
    double geo[6] = {139.5, 0.5 / kWidth, 0, 35.5, 0, -0.5 / kHeight};
    GDALSetGeoTransform(ds, geo);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4612);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    // The text was allocated by GDAL, so GDAL's own function frees it, after the dataset has taken
    // its copy.
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return ds;
}

void Gdal(benchmark::State& state, int bits, const char* compress)
{
    GDALDatasetH ds = MemoryDataset(bits);
    if (!ds) return state.SkipWithError("no dataset");
    const QByteArray path = Dir().filePath(QStringLiteral("gdal.pdf")).toUtf8();
    const QByteArray option = QByteArray("COMPRESS=") + compress;
    // The entries point into option, which has to outlive the loop; the null entry ends the list.
    char* options[] = {const_cast<char*>(option.constData()), const_cast<char*>("JPEG_QUALITY=80"), nullptr};
    for (auto _ : state) {
        GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("PDF"), path.constData(), ds, FALSE, options,
                                          nullptr, nullptr);
        if (!out) state.SkipWithError("GDAL refused");
        // Closing finishes writing the file, so it belongs inside the timed pass.
        GDALClose(out);
    }
    GDALClose(ds);
    // Multiplied out before the division by 8, so a 1-bit pass counts 24,000,000 / 8 = 3,000,000
    // bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * (bits == 1 ? 1 : 3) /
                            (bits == 1 ? 8 : 1));
}

// The last argument is the JPEG quality, and 0 asks for lossless storage: deflate at 24 bits,
// Group 4 at 1 bit.
void BM_GeoPdfDeflate(benchmark::State& state) { Ours(state, 24, 0); }
void BM_GdalPdfDeflate(benchmark::State& state) { Gdal(state, 24, "DEFLATE"); }
void BM_GeoPdfJpeg(benchmark::State& state) { Ours(state, 24, 80); }
void BM_GdalPdfJpeg(benchmark::State& state) { Gdal(state, 24, "JPEG"); }
void BM_GeoPdfGroup4(benchmark::State& state) { Ours(state, 1, 0); }
void BM_GdalPdfBilevelDeflate(benchmark::State& state) { Gdal(state, 1, "DEFLATE"); }
BENCHMARK(BM_GeoPdfDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalPdfDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoPdfJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalPdfJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoPdfGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalPdfBilevelDeflate)->Unit(benchmark::kMillisecond);

// ---- warping ----

constexpr int kPageW = 4000, kPageH = 3000;
// The conic box of the page (metres), as in the warper's tests.
constexpr double kX0 = -45751.185069, kX1 = 45751.185069, kY0 = -44253.421784, kY1 = 66470.384679;

// A uniform grey page, since only its placement matters to the warp; the caller owns it.
std::unique_ptr<QemImage> ConicPage()
{
    auto image = std::make_unique<QemImage>();
    image->CreateDib(kPageW, kPageH, 24, 0, nullptr, 1, 0x808080);
    RasterTest::SetConicCorners(*image, kPageW, kPageH);
    return image;
}

void BM_ImageWarperConicPage(benchmark::State& state)
{
    std::unique_ptr<QemImage> page = ConicPage();
    LambertConformalConic lcc;
    // The parallels 33 and 45, the origin 139.5, 35 and the GRS80 axes must agree with the
    // projection string given to GDAL, or the two warps would do different work.
    lcc.Setup(33, 45, _FPOINT(139.5, 35, 0), 1000, 6378137.0, 6356752.314140356);
    CoordInfo target;
    target.Rec().Type = CoordInfo::kDegree;
    target.Rec().JGD = 1;
    target.Rec().DegQP[0] = {138.993260072, 34.598862602};
    target.Rec().DegQP[2] = {140.006739928, 35.599969508};
    CoordInfo placed;
    placed.SetRecord(target.Rec());
    for (auto _ : state) {
        ImageWarper warper;
        warper.SetMethod(1);
        warper.SetVariant(1);
        // The warper is given only a pointer, so lcc is declared outside the loop and outlives
        // every warper.
        warper.SetProjection(&lcc);
        warper.SetTargetFrame(placed.Rec());
        warper.SetOutputSize(kPageW, kPageH);
        std::unique_ptr<QemImage> out = warper.Warp(page.get(), nullptr, nullptr);
        if (!out) state.SkipWithError("warp failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kPageW) * kPageH * 3);
}
BENCHMARK(BM_ImageWarperConicPage)->Unit(benchmark::kMillisecond);

void BM_GdalWarpConicPage(benchmark::State& state)
{
    GDALAllRegister();
    GDALDatasetH src = GDALCreate(GDALGetDriverByName("MEM"), "", kPageW, kPageH, 3, GDT_Byte, nullptr);
    // 128 is 0x80, the same grey that ConicPage uses.
    for (int b = 1; b <= 3; ++b) GDALFillRaster(GDALGetRasterBand(src, b), 128, 0);
    // The box gives pixels of 91502.37 / 4000 = 22.88 m by 110723.81 / 3000 = 36.91 m, with the
    // top edge at kY1.
    double geo[6] = {kX0, (kX1 - kX0) / kPageW, 0, kY1, 0, -(kY1 - kY0) / kPageH};
    GDALSetGeoTransform(src, geo);
    GDALSetProjection(src, "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=35 +lon_0=139.5 +ellps=GRS80 +units=m");
    // The output size repeats kPageW and kPageH as text, so a change to those constants has to be
    // made here too.
    const char* argv[] = {"-t_srs", "EPSG:6668", "-ts", "4000", "3000", "-r", "near", "-of", "MEM", nullptr};
    // Parsed once and reused in every pass, so option parsing is not timed.
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
    for (auto _ : state) {
        int error = 0;
        GDALDatasetH out = GDALWarp("", nullptr, 1, &src, options, &error);
        if (!out) state.SkipWithError("gdalwarp failed");
        // Releases the in-memory result; otherwise each pass would leave another 36,000,000 bytes
        // of pixels behind.
        GDALClose(out);
    }
    GDALWarpAppOptionsFree(options);
    GDALClose(src);
    state.SetBytesProcessed(state.iterations() * int64_t(kPageW) * kPageH * 3);
}
BENCHMARK(BM_GdalWarpConicPage)->Unit(benchmark::kMillisecond);

}  // namespace
