// Opening a geospatial PDF page, and turning a scanned contour sheet into
// line work, each beside what a user would otherwise run:
// - an A3 page (3508 x 4961 at 300 dpi, in degrees, written once by GDAL):
//   GeoPdfReader (Ghostscript's 24-bit BMP, loaded, and the byte scan of
//   the georeference) against GDALTranslate of the same PDF, rendered by
//   GDAL's PDF driver at 300 dpi, to a GeoTIFF;
// - a 4000 x 4000 two-colour sheet of contour rings three pixels thick:
//   QemImage::Thin and TraceToLayer (centre lines, with the clean-up)
//   against scikit-image's skeletonize (timed inside Python, so that only
//   the skeleton counts) and potrace's outlines (the whole program).
// Counters: the peak resident size, in MB: ru_maxrss of this process (run
// one case a process to read it per case), VmHWM of the Python that runs
// skimage, ru_maxrss of potrace.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "engine/layer/qem_layer.h"
#include "engine/raster/geo_pdf_reader.h"
#include "engine/raster/qem_image.h"

namespace {

constexpr int kPageW = 3508, kPageH = 4961;
constexpr int kSheet = 4000;

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

double PeakMb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024;
}

QString PagePdf()
{
    static const QString pdf = [] {
        const QString png = Dir().filePath(QStringLiteral("page.png")),
                      out = Dir().filePath(QStringLiteral("page.pdf"));
        QImage picture(kPageW, kPageH, QImage::Format_RGB888);
        for (int y = 0; y < kPageH; ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < kPageW; ++x) {
                row[3 * x] = uchar(200 + ((x / 40 + y / 30) % 3) * 20);
                row[3 * x + 1] = uchar(180 + (x * y / 5000) % 40);
                row[3 * x + 2] = uchar(160 + (y / 50) % 60);
            }
        }
        picture.save(png);
        QProcess::execute(
            QStringLiteral("gdal_translate"),
            {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("PDF"), QStringLiteral("-co"),
             QStringLiteral("GEO_ENCODING=ISO32000"), QStringLiteral("-co"), QStringLiteral("DPI=300"),
             QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), QStringLiteral("-a_ullr"),
             QStringLiteral("139.5"), QStringLiteral("35.75"), QStringLiteral("139.75"),
             QStringLiteral("35.5"), png, out});
        return out;
    }();
    return pdf;
}

void BM_GeoPdfReaderA3(benchmark::State& state)
{
    const QString pdf = PagePdf();
    for (auto _ : state) {
        std::unique_ptr<QemImage> image = GeoPdfReader(pdf, 300, 0);
        if (!image) {
            state.SkipWithError("no page (is gs installed?)");
            break;
        }
        benchmark::DoNotOptimize(image->GetBits());
    }
    state.counters["peak_MB"] = PeakMb(RUSAGE_SELF);
}

void BM_GdalTranslatePdfToGeoTiffA3(benchmark::State& state)
{
    GDALAllRegister();
    const QByteArray pdf = QFile::encodeName(PagePdf());
    const QByteArray tif = QFile::encodeName(Dir().filePath(QStringLiteral("page.tif")));
    const char* open[] = {"DPI=300", nullptr};
    for (auto _ : state) {
        GDALDatasetH in = GDALOpenEx(pdf.constData(), GDAL_OF_RASTER, nullptr, open, nullptr);
        if (!in) {
            state.SkipWithError("GDAL cannot open the page");
            break;
        }
        char* args[] = {const_cast<char*>("-of"), const_cast<char*>("GTiff"), nullptr};
        GDALTranslateOptions* options = GDALTranslateOptionsNew(args, nullptr);
        GDALDatasetH out = GDALTranslate(tif.constData(), in, options, nullptr);
        GDALTranslateOptionsFree(options);
        if (out) GDALClose(out);
        GDALClose(in);
    }
    state.counters["peak_MB"] = PeakMb(RUSAGE_SELF);
}

// Rings of contour lines three pixels thick around two summits.
std::unique_ptr<QemImage> Sheet()
{
    auto image = std::make_unique<QemImage>();
    const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    image->Create(kSheet, kSheet, 1, 2, table, 1);
    uint8_t* bits = image->GetBits();
    const int64_t stride = image->GetRowBytes();
    for (int y = 0; y < kSheet; ++y) {
        uint8_t* row = bits + y * stride;
        for (int x = 0; x < kSheet; ++x) {
            const double a = std::hypot(x - 1300.0, y - 1500.0) + 40 * std::sin(x / 170.0);
            const double b = std::hypot(x - 2900.0, y - 2600.0) * 0.8 + 30 * std::cos(y / 210.0);
            const double h = std::min(a, b);
            if (std::fmod(h, 60.0) < 3) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return image;
}

QString SheetPbm()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("sheet.pbm"));
        std::unique_ptr<QemImage> image = Sheet();
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("P4\n") + QByteArray::number(kSheet) + " " + QByteArray::number(kSheet) + "\n");
        // PBM rows run from the top, one bit a pixel, set is black.
        for (int y = kSheet - 1; y >= 0; --y)
            f.write(reinterpret_cast<const char*>(image->GetBits() + y * image->GetRowBytes()),
                    (kSheet + 7) / 8);
        return p;
    }();
    return path;
}

void BM_ThinAndTraceContourSheet(benchmark::State& state)
{
    const std::unique_ptr<QemImage> sheet = Sheet();
    int64_t arcs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<QemImage>();
        copy->Create(kSheet, kSheet, 1, 2, sheet->GetColorTable(), 1);
        copy->CopyBlockFromImage(0, 0, kSheet, kSheet, sheet.get(), 0, 0, 0, 0);
        state.ResumeTiming();
        copy->Thin(64, nullptr);
        std::unique_ptr<QemLayer> layer = copy->TraceToLayer(0, 0.5, 2, 1, 0, 0, 0, false, nullptr);
        arcs = layer ? layer->CountLiveArcs() : 0;
    }
    state.counters["arcs"] = double(arcs);
    state.counters["peak_MB"] = PeakMb(RUSAGE_SELF);
}

void BM_SkimageSkeletonizeContourSheet(benchmark::State& state)
{
    const QString pbm = SheetPbm();
    const char* script =
        "import sys, time, numpy as np\n"
        "from skimage.morphology import skeletonize\n"
        "d = open(sys.argv[1], 'rb').read().split(b'\\n', 2)[2]\n"
        "a = np.unpackbits(np.frombuffer(d, np.uint8)).reshape(4000, 4000).astype(bool)\n"
        "t = time.perf_counter(); s = skeletonize(a); t = time.perf_counter() - t\n"
        "hwm = [l for l in open('/proc/self/status') if l.startswith('VmHWM')][0].split()[1]\n"
        "print(t, int(hwm) / 1024)\n";
    double peak = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), pbm});
        p.waitForFinished(-1);
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 2) {
            state.SkipWithError("python3-skimage missing");
            break;
        }
        state.SetIterationTime(v[0].toDouble());
        peak = v[1].toDouble();
    }
    state.counters["peak_MB"] = peak;
}

void BM_PotraceContourSheet(benchmark::State& state)
{
    // Started from a small Python, whose size at the fork is all that its
    // child's peak inherits (ru_maxrss survives exec).
    const QString pbm = SheetPbm(), out = Dir().filePath(QStringLiteral("sheet.json"));
    const char* script =
        "import sys, time, resource, subprocess\n"
        "t = time.perf_counter()\n"
        "r = subprocess.run(['potrace', '-b', 'geojson', '-o', sys.argv[2], sys.argv[1]]).returncode\n"
        "t = time.perf_counter() - t\n"
        "print(r, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)\n";
    double peak = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromLatin1(script), pbm, out});
        p.waitForFinished(-1);
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 3 || v[0] != "0") {
            state.SkipWithError("potrace missing");
            break;
        }
        state.SetIterationTime(v[1].toDouble());
        peak = v[2].toDouble();
    }
    state.counters["peak_MB"] = peak;
}

}  // namespace

BENCHMARK(BM_GeoPdfReaderA3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalTranslatePdfToGeoTiffA3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThinAndTraceContourSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SkimageSkeletonizeContourSheet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PotraceContourSheet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
