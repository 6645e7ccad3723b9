// KML documents read and made into a project: 10,000 points and 1,000
// polygons (with attributes, in ten folders) read by KmlReader and turned
// into layers by CreateLayers, beside GDAL's LIBKML driver reading the
// same file feature by feature (OGR_L_GetNextFeature over every layer,
// every vertex and field taken out) in the same run. Counter: placemarks/s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/overlay/kml_reader.h"
#include "engine/project/qem_mgr.h"

#ifdef KIV_BENCH_OGR
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

// Both counts are split over ten folders by integer division. Keep them multiples of ten, or the
// document will hold fewer placemarks than the rates assume.
constexpr int kPoints = 10000;
constexpr int kPolygons = 1000;

// Composes the document: two shared styles, then ten folders of 1,000 points and 100 polygons
// each. Points refer to style p and carry a depth value; polygons refer to style a.
QByteArray Document()
{
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
        "<Document><name>bench</name><Style id=\"p\"><IconStyle><scale>1</scale></IconStyle></Style>"
        "<Style id=\"a\"><LineStyle><color>ff0000ff</color></LineStyle><PolyStyle><color>7f00ff00"
        "</color></PolyStyle></Style>\n";
    for (int f = 0; f < 10; ++f) {
        out += "<Folder><name>F" + QByteArray::number(f) + "</name>\n";
        for (int i = 0; i < kPoints / 10; ++i) {
            // A folder is 0.1 degrees wide, 1,000 steps of 1e-4, so the next one starts where it
            // ends: folder 0 runs from 139 to 139.0999, folder 1 starts at 139.1.
            const double x = 139 + f * 0.1 + i * 1e-4, y = 35 + std::sin(i) * 0.1;
            out += "<Placemark><name>p" + QByteArray::number(i) +
                   "</name><styleUrl>#p</styleUrl><ExtendedData>"
                   "<Data name=\"depth\"><value>" +
                   QByteArray::number(i * 0.5) +
                   "</value></Data></ExtendedData>"
                   "<Point><coordinates>" +
                   QByteArray::number(x, 'f', 7) + ',' + QByteArray::number(y, 'f', 7) +
                   "</coordinates></Point></Placemark>\n";
        }
        for (int i = 0; i < kPolygons / 10; ++i) {
            out += "<Placemark><name>a" + QByteArray::number(i) +
                   "</name><styleUrl>#a</styleUrl><Polygon>"
                   "<outerBoundaryIs><LinearRing><coordinates>";
            // Centres are 1e-3 degrees apart and the radius is 4e-4, so neighbouring polygons do
            // not touch.
            const double cx = 139 + f * 0.1 + i * 1e-3, cy = 35.5;
            for (int k = 0; k <= 24; ++k) {
                // k runs to 24 inclusive, and k % 24 brings the last vertex back to angle 0. It is
                // then written with exactly the digits of the first, which closes the ring; 2 * pi
                // itself could differ by rounding.
                const double a = 2 * M_PI * (k % 24) / 24;
                out += QByteArray::number(cx + 4e-4 * std::cos(a), 'f', 7) + ',' +
                       QByteArray::number(cy + 4e-4 * std::sin(a), 'f', 7) + ' ';
            }
            out += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
        }
        out += "</Folder>\n";
    }
    return out + "</Document></kml>\n";
}

const QString& DocumentPath()
{
    // Static, so the directory and the file last until the program exits and serve every benchmark
    // here. It must be declared before path, whose initialiser uses it.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.kml"));
        // Closed by its destructor when the lambda returns, so the text is written out before any
        // reader gets the path.
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(Document());
        return p;
    }();
    return path;
}

void BM_KmlReadAndCreateLayers(benchmark::State& state)
{
    const QString& path = DocumentPath();
    for (auto _ : state) {
        KmlReader reader;
        reader.Open(path, nullptr);
        // CreateLayers works on what Open has read, so the order matters. The unique_ptr frees the
        // project on each pass, and that time is counted.
        std::unique_ptr<QemMgr> project(reader.CreateLayers());
        benchmark::DoNotOptimize(project.get());
    }
    state.counters["placemarks/s"] =
        benchmark::Counter(kPoints + kPolygons, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KmlReadAndCreateLayers)->Unit(benchmark::kMillisecond);

// The reading half of BM_KmlReadAndCreateLayers alone; the difference between the two is what
// making and freeing the layers costs.
void BM_KmlReadOnly(benchmark::State& state)
{
    const QString& path = DocumentPath();
    for (auto _ : state) {
        KmlReader reader;
        benchmark::DoNotOptimize(reader.Open(path, nullptr));
    }
    state.counters["placemarks/s"] =
        benchmark::Counter(kPoints + kPolygons, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KmlReadOnly)->Unit(benchmark::kMillisecond);

#ifdef KIV_BENCH_OGR
void BM_OgrLibkml(benchmark::State& state)
{
    // Registers the drivers once per process, before the timed loop.
    static bool registered = (GDALAllRegister(), true);
    (void)registered;
    const QByteArray path = DocumentPath().toUtf8();
    int64_t features = 0;
    for (auto _ : state) {
        const char* drivers[] = {"LIBKML", nullptr};
        GDALDatasetH ds =
            GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        double sum = 0;
        if (!ds) {
            // After SkipWithError the loop has to be left by hand, hence the break.
            state.SkipWithError("LIBKML cannot open the document");
            break;
        }
        for (int l = 0; l < GDALDatasetGetLayerCount(ds); ++l) {
            OGRLayerH layer = GDALDatasetGetLayer(ds, l);
            OGRFeatureH f;
            while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
                ++features;
                OGRGeometryH g = OGR_F_GetGeometryRef(f);
                // For a polygon the points are in its outer ring, the first part; a point geometry
                // has no parts and is used as it is.
                if (g && OGR_G_GetGeometryCount(g) > 0) g = OGR_G_GetGeometryRef(g, 0);
                for (int i = 0; g && i < OGR_G_GetPointCount(g); ++i)
                    sum += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
                for (int k = 0; k < OGR_F_GetFieldCount(f); ++k) sum += OGR_F_GetFieldAsDouble(f, k);
                // Releases the feature and the geometry borrowed from it, so g must not be used
                // after this.
                OGR_F_Destroy(f);
            }
        }
        // Closed on every pass, so the next one opens and parses the file afresh.
        GDALClose(ds);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["placemarks/s"] =
        benchmark::Counter(kPoints + kPolygons, benchmark::Counter::kIsIterationInvariantRate);
    // Average features per pass: 11,000 when every placemark comes through, which checks the rate
    // above, as that assumes the full number. The max avoids dividing by zero if no pass was made.
    state.counters["read"] = double(features) / std::max<double>(1, double(state.iterations()));
}
BENCHMARK(BM_OgrLibkml)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
