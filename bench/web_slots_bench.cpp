// The layers one view of the wide-area slots needs, through the slot
// manager (QemWaLine: a ".wnav" file of 64 coastline items and a slot of 32
// contour layer files), against OGR reading the same lines from one
// GeoPackage with a spatial filter. The data lie on an 8 x 8 grid of 1 km
// tiles, 100 lines of 40 points per tile; a view covers 2 x 2 tiles.
// - cold: the first look at a new area: the manager's cache emptied (nothing
//   cached, the .wnav file opened again), against GDAL opening the
//   GeoPackage per view;
// - warm: the repaint: one manager across the same view, against the
//   dataset kept open.
// Each side ends with the view's lines in memory (our layers whole, OGR's
// geometries one by one). Counters: layers (or features) per view and the
// peak resident size (ru_maxrss). Loading is measured, not drawing.

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <sys/resource.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/wvec_slots.h"
#include "engine/web/qem_waline.h"
#include "util/core/zu_file.h"

namespace {

constexpr int kGrid = 8, kLines = 100, kPoints = 40;
constexpr double kTile = 1000;

QString Folder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kiv_bench_slots");
    QDir().mkpath(folder);
    return folder;
}

std::vector<_FPOINT> Line(int tx, int ty, int k)
{
    std::vector<_FPOINT> pts;
    for (int p = 0; p < kPoints; ++p)
        pts.push_back(
            {tx * kTile + p * (kTile / kPoints), ty * kTile + k * (kTile / kLines) + (p % 2) * 3.0});
    return pts;
}

QByteArray TileLayer(int tx, int ty, const QString& title)
{
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.Type = CoordInfo::kPlane;
    r.RectKei = 9;
    r.RectQP[0] = {tx * kTile, ty * kTile};
    r.RectQP[1] = {tx * kTile, (ty + 1) * kTile};
    r.RectQP[2] = {(tx + 1) * kTile, (ty + 1) * kTile};
    r.RectQP[3] = {(tx + 1) * kTile, ty * kTile};
    layer.SetRecord(r);
    layer.SetTitle(title);
    for (int k = 0; k < kLines; ++k) {
        const std::vector<_FPOINT> pts = Line(tx, ty, k);
        layer.AddArc(pts.data(), int(pts.size()), -999);
    }
    ZuMemFile out;
    layer.WriteBinary(&out, nullptr, nullptr);
    QByteArray bytes(qsizetype(out.GetLength()), 0);
    out.SeekToBegin();
    out.Read(bytes.data(), unsigned(bytes.size()));
    return bytes;
}

void Put32(QByteArray& b, qsizetype at, int32_t v)
{
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(b.data()) + at, v);
}
void Put64(QByteArray& b, qsizetype at, int64_t v)
{
    QemBytes::PutI64(reinterpret_cast<uint8_t*>(b.data()) + at, v);
}

// The .wnav file: the common header, the 1808-byte header, the index and
// the items' zlib streams.
void WriteWnav(const QString& path)
{
    ZuMemFile head;
    QemFileHeader(kQemFileWideAreaIndex).Write(&head);
    QByteArray file(qsizetype(head.GetLength()), 0);
    head.SeekToBegin();
    head.Read(file.data(), unsigned(file.size()));
    const qsizetype base = file.size();
    const int n = kGrid * kGrid;
    QByteArray header(QemWLayer::kHeaderSize, 0);
    Put32(header, 0, QemWLayer::kHeaderSize);
    Put32(header, 4, 1);
    QByteArray index(qsizetype(n) * QemWLayer::kItemSize, 0);
    QByteArray payloads;
    const qsizetype payloadAt = base + header.size() + index.size();
    for (int t = 0; t < n; ++t) {
        const int tx = t % kGrid, ty = t / kGrid;
        const QByteArray z = qCompress(TileLayer(tx, ty, QStringLiteral("coast")));
        const QByteArray stream = z.mid(4);  // qCompress's length word, then the zlib stream
        const qsizetype e = qsizetype(t) * QemWLayer::kItemSize;
        Put32(index, e, QemWLayer::kItemTag);
        Put32(index, e + 4, int32_t(stream.size()));
        Put64(index, e + 12, payloadAt + payloads.size());
        const double rect[4] = {tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile};
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, &rect[k], 8);
            Put64(index, e + 20 + 8 * k, int64_t(w));
        }
        payloads += stream;
    }
    Put32(header, 296, n);
    Put64(header, 296 + 8, index.size());
    Put64(header, 296 + 16, base + header.size());
    file += header + index + payloads;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(file);
}

struct Data {
    QString wnav, gpkg;
    std::vector<QString> files;
};

const Data& Prepare()
{
    static const Data data = [] {
        Data d;
        d.wnav = Folder() + QStringLiteral("/coast.wnav");
        if (!QFile::exists(d.wnav)) WriteWnav(d.wnav);
        for (int t = 0; t < 32; ++t) {
            const QString p = Folder() + QStringLiteral("/contour%1.nav").arg(t);
            if (!QFile::exists(p)) {
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write(TileLayer(t % kGrid, t / kGrid, QStringLiteral("contour%1").arg(t)));
            }
            d.files.push_back(p);
        }
        d.gpkg = Folder() + QStringLiteral("/lines.gpkg");
        GDALAllRegister();
        if (!QFile::exists(d.gpkg)) {
            GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GPKG"), QFile::encodeName(d.gpkg).constData(),
                                         0, 0, 0, GDT_Unknown, nullptr);
            OGRLayerH layer = GDALDatasetCreateLayer(ds, "lines", nullptr, wkbLineString, nullptr);
            GDALDatasetStartTransaction(ds, 0);
            auto add = [&](int tx, int ty) {
                for (int k = 0; k < kLines; ++k) {
                    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
                    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
                    for (const _FPOINT& p : Line(tx, ty, k)) OGR_G_AddPoint_2D(g, p.x, p.y);
                    OGR_F_SetGeometryDirectly(f, g);
                    if (OGR_L_CreateFeature(layer, f) != OGRERR_NONE) break;
                    OGR_F_Destroy(f);
                }
            };
            for (int t = 0; t < kGrid * kGrid; ++t) add(t % kGrid, t / kGrid);
            for (int t = 0; t < 32; ++t) add(t % kGrid, t / kGrid);
            GDALDatasetCommitTransaction(ds);
            GDALClose(ds);
        }
        return d;
    }();
    return data;
}

std::unique_ptr<QemWaLine> MakeLine(const Data& d)
{
    auto line = std::make_unique<QemWaLine>();
    QemWvecSlot& coast = *line->GetSlot(0);
    _QemLayerInfoSt e;
    e.Status = 1;
    e.PathId = coast.AddText(d.wnav);
    coast.PutLayerInfo(e);
    // The contour entries take their frames from their files.
    QemWvecSlot& contours = *line->GetSlot(1);
    for (const QString& p : d.files) {
        QemLayer info;
        info.ReadInfoFile(p, 0, nullptr);
        _QemLayerInfoSt r;
        contours.MakeLayerInfo(info, r);
        r.PathId = contours.AddText(p);
        contours.PutLayerInfo(r);
    }
    return line;
}

FRect View(int i)
{
    const int x = (i * 3) % (kGrid - 1), y = (i * 5) % 3;
    return FRect{x * kTile + 100, y * kTile + 100, (x + 2) * kTile - 100, (y + 2) * kTile - 100};
}

// Every layer of the view, every point visited; how many layers.
int LoadView(QemWaLine& line, const FRect& view, int64_t& points)
{
    int layers = 0;
    auto visit = [&](const QemLayer& l) {
        ++layers;
        points += l.GetArcCountEx();
    };
    QemWvecSlot& coast = *line.GetSlot(0);
    std::vector<int> items;
    coast.FindWnavItems(0, view, items);
    for (int j : items)
        if (std::shared_ptr<QemLayer> l = coast.GetWnavItemLayer(0, j)) visit(*l);
    QemWvecSlot& contours = *line.GetSlot(1);
    for (int i = 0; i < contours.GetLayerCount(); ++i) {
        FRect extent;
        if (!GetFrameRecordExtent(contours.GetLayerInfo(i)->Frame, extent) || extent.x1 < view.x0 ||
            extent.x0 > view.x1 || extent.y1 < view.y0 || extent.y0 > view.y1)
            continue;
        if (std::shared_ptr<QemLayer> l = contours.GetLayer(i, view)) visit(*l);
    }
    return layers;
}

int OgrView(GDALDatasetH ds, const FRect& view, int64_t& points)
{
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_SetSpatialFilterRect(layer, view.x0, view.y0, view.x1, view.y1);
    OGR_L_ResetReading(layer);
    int features = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        ++features;
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) points += OGR_G_GetPointCount(g);
        OGR_F_Destroy(f);
    }
    return features;
}

void Report(benchmark::State& state, int64_t views, int64_t loaded)
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["per_view"] = double(loaded) / double(std::max<int64_t>(views, 1));
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_SlotsColdView(benchmark::State& state)
{
    const Data& d = Prepare();
    // The slots as the project read them (entry headers read once); the
    // cache emptied before each view, so the .wnav file is opened again and
    // every layer read anew.
    std::unique_ptr<QemWaLine> line = MakeLine(d);
    int64_t views = 0, loaded = 0, points = 0;
    for (auto _ : state) {
        line->ClearCache();
        loaded += LoadView(*line, View(int(views)), points);
        ++views;
    }
    benchmark::DoNotOptimize(points);
    Report(state, views, loaded);
}

void BM_OgrColdView(benchmark::State& state)
{
    const Data& d = Prepare();
    int64_t views = 0, loaded = 0, points = 0;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(d.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                     nullptr, nullptr, nullptr);
        loaded += OgrView(ds, View(int(views)), points);
        GDALClose(ds);
        ++views;
    }
    benchmark::DoNotOptimize(points);
    Report(state, views, loaded);
}

void BM_SlotsWarmView(benchmark::State& state)
{
    const Data& d = Prepare();
    std::unique_ptr<QemWaLine> line = MakeLine(d);
    int64_t views = 0, loaded = 0, points = 0;
    LoadView(*line, View(0), points);
    for (auto _ : state) {
        loaded += LoadView(*line, View(0), points);
        ++views;
    }
    benchmark::DoNotOptimize(points);
    Report(state, views, loaded);
}

void BM_OgrWarmView(benchmark::State& state)
{
    const Data& d = Prepare();
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(d.gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                 nullptr, nullptr, nullptr);
    int64_t views = 0, loaded = 0, points = 0;
    for (auto _ : state) {
        loaded += OgrView(ds, View(0), points);
        ++views;
    }
    GDALClose(ds);
    benchmark::DoNotOptimize(points);
    Report(state, views, loaded);
}

}  // namespace

BENCHMARK(BM_SlotsColdView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OgrColdView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotsWarmView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OgrWarmView)->Unit(benchmark::kMillisecond);
