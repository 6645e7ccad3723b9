// The tiled elevation mesh and the elevation project's file, beside what a
// user would otherwise pick.
//
// A 20000 x 20000 tiled mesh of int32 heights (128 x 128 tiles, fifteen
// levels, each tile one zlib stream at level 1) and the same heights as a
// tiled (128 x 128) deflated Int32 GeoTIFF with nearest-neighbour overviews,
// both written once into the temporary folder (by a child process) and
// removed at exit. Views of 1920 x 1080:
// - window mesh: QemHWMesh::GetMeshForRect of the map rectangle, against
//   GDALDatasetRasterIO of the same cells into a 1920 x 1080 buffer (GDAL
//   picks the overview as the mesh picks its level); at scale 1 (1920 x 1080
//   level-0 cells) and over the mesh's whole width (16:9);
// - label pass: QemHWMesh::FillBuffer of 1920 x 1080 level-0 cells into the
//   project's cell buffer, against GDAL's read of the same scale-1 window;
// GDAL warm (its block cache across views) and cold (opened per view).
// The project's file: a project holding one mesh of 3620 x 3620 heights
// (52 MB) saved (deflated) to and opened from memory, against zlib's
// compress2 and uncompress of the same bytes. MB/s of heights throughout.

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "engine/base/coord_info.h"
#include "engine/relief/qem_hmesh_buffer.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/qem_hwmesh.h"
#include "engine/relief/relief_services.h"
#include "util/core/zu_file_base.h"

namespace {

// Times reads of elevation data through the project's classes and through GDAL or zlib, on heights
// that all come from one formula. Ready builds the two big files once, in a child process that it
// waits for, and the window and label cases open them by path. ViewCells picks the cells, which
// are scaled by kCell for the mesh and flipped from north to south for GDAL. The project cases
// need none of these files: TheProject holds the mesh, a copy of its heights and the saved bytes
// in memory. Set-up happens before each timed loop, and rates count four bytes a height.
constexpr int kSide = 20000, kTile = 128, kLevels = 15;
constexpr int kViewW = 1920, kViewH = 1080;
constexpr double kCell = 10;  // metres of a level-0 cell

// Sea-floor-like heights in millimetres: slopes and long swells.
struct Heights {
    // The sines and cosines are tabulated once, so At costs only a little arithmetic for each of
    // the 400 million level-0 cells.
    Heights() : sx(kSide), cy(kSide)
    {
        for (int i = 0; i < kSide; ++i) {
            sx[size_t(i)] = std::sin(i / 700.0);
            cy[size_t(i)] = std::cos(i / 500.0);
        }
    }
    // Both c and r must lie in 0 to kSide - 1, the size of the tables. The result stays between
    // about -125000 and 25000, well inside int32.
    int32_t At(int64_t c, int64_t r) const
    {
        return int32_t(-40000 + 2 * c - 3 * r + 25000 * sx[size_t(c)] * cy[size_t(r)]);
    }
    std::vector<double> sx, cy;
};

QString MeshPath() { return QDir::tempPath() + QStringLiteral("/kiv_bench_hwmesh.hwm"); }
QString TiffPath() { return QDir::tempPath() + QStringLiteral("/kiv_bench_hwmesh.tif"); }

// memcpy writes in the machine's byte order and works at any address, so fields need no alignment.
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void Put64(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }

// Writes in the order blank header, tiles, index, then the real header over the blank one. Tile
// offsets are known only once each tile is written, and the index offset only after the last tile,
// so neither can go out earlier.
void WriteMesh(const QString& path, const Heights& h)
{
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    // Reserves the header's room, so that f.pos() already gives final offsets for the tiles. Bytes
    // that are not set later stay zero.
    std::vector<uint8_t> header(HWMeshFileHeader::kSize, 0);
    f.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    std::vector<uint8_t> index;
    std::vector<int32_t> tile(size_t(kTile) * kTile);
    std::vector<uint8_t> packed(compressBound(uLong(tile.size() * 4)));
    for (int n = 0; n < kLevels; ++n) {
        // Rounds up, so the last cell of a level still maps to a real one: 20000 cells at level 0,
        // 10000 at level 1, 625 at level 5 and 2 at level 14.
        const int64_t cols = ((kSide - 1) >> n) + 1, rows = cols;
        // Whole tiles needed for the level: 19999 / 128 + 1 = 157 each way at level 0, and 79 at
        // level 1.
        const int across = int(((kSide - 1) >> n) / kTile + 1), down = across;
        const size_t at = index.size();
        // Each level adds a 4-byte tile count and then 16 bytes a tile, row by row; level 0 takes
        // 4 + 157 * 157 * 16 = 394388 bytes. The index grows only here, so the pointers taken into
        // it below stay valid while the level is filled.
        index.resize(at + 4 + size_t(across) * down * 16);
        Put32(&index[at], across * down);
        for (int tr = 0; tr < down; ++tr)
            for (int tc = 0; tc < across; ++tc) {
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x) {
                        const int64_t c = int64_t(tc) * kTile + x, r = int64_t(tr) * kTile + y;
                        // A cell of level n takes the level-0 height at its indices shifted left
                        // by n, which is nearest-neighbour sampling. Cells past the edge get
                        // HeightNoData: the last level-0 tile starts at column 19968 and has 32
                        // real columns out of 128. The test comes first, because At must not be
                        // asked for cells outside its tables.
                        tile[size_t(y) * kTile + x] =
                            c < cols && r < rows ? h.At(c << n, r << n) : HeightNoData;
                    }
                // compress2 reads the buffer's capacity from size and replaces it with the packed
                // length, so it is set again for every tile.
                uLongf size = uLongf(packed.size());
                compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(tile.data()),
                          uLong(tile.size() * 4), 1);
                // A tile's entry holds its packed size, its number of cells and its 64-bit file
                // offset. The offset is taken from f.pos() before the tile is written, so it marks
                // the tile's first byte.
                uint8_t* e = &index[at + 4 + size_t(tr * across + tc) * 16];
                Put32(e, int32_t(size));
                Put32(e + 4, kTile * kTile);
                Put64(e + 8, f.pos());
                f.write(reinterpret_cast<const char*>(packed.data()), qint64(size));
            }
    }
    const int64_t indexAt = f.pos();
    f.write(reinterpret_cast<const char*>(index.data()), qint64(index.size()));
    // The fields go to fixed byte offsets that the mesh's reader must agree with, so a change here
    // needs the same change there.
    Put32(&header[0], HWMeshFileHeader::kSize);
    Put32(&header[4], int32_t(HWMeshFileHeader::kMagic));
    Put32(&header[16], kSide);
    Put32(&header[20], kSide);
    Put32(&header[24], kLevels);
    Put32(&header[32], (kSide - 1) / kTile + 1);
    Put32(&header[36], (kSide - 1) / kTile + 1);
    Put32(&header[40], kTile);
    Put32(&header[44], kTile);
    // The heights are in millimetres, so the factor 0.001 turns them into metres.
    const double upp = kCell, factor = 0.001;
    std::memcpy(&header[64], &upp, 8);
    std::memcpy(&header[72], &factor, 8);
    CoordInfoRecord frame;
    frame.Type = 1;
    frame.RectKei = 9;
    // The side of the sheet in map units: 20000 * 10 = 200000. The corners below go round the
    // square from the origin.
    const double e = kSide * kCell;
    frame.RectQP[0] = _FPOINT(0, 0);
    frame.RectQP[1] = _FPOINT(0, e);
    frame.RectQP[2] = _FPOINT(e, e);
    frame.RectQP[3] = _FPOINT(e, 0);
    frame.Store(&header[HWMeshFileHeader::kFrameAt]);
    uint8_t* d = &header[HWMeshFileHeader::kDescAt + 16];  // descriptor 1: the index
    Put32(d, int32_t(index.size()));
    Put32(d + 4, kLevels);
    Put64(d + 8, indexAt);
    // Goes back over the blank header now that every field, the index offset included, is known.
    f.seek(0);
    f.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    f.close();
    // The final name appears only after the file has been closed. QFile::rename does not replace
    // an existing file, which is why Files removes old ones first.
    QFile::rename(path + QStringLiteral(".part"), path);
}

void WriteTiff(const QString& path, const Heights& h)
{
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    // Tile size, compression and level follow the mesh file, so that both readers unpack tiles of
    // the same shape.
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=DEFLATE",
                             "ZLEVEL=1",  "BIGTIFF=YES",    nullptr};
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".part"));
    GDALDatasetH d =
        GDALCreate(driver, name.constData(), kSide, kSide, 1, GDT_Int32, const_cast<char**>(options));
    if (!d) return;
    const double e = kSide * kCell;
    // The origin is the north-west corner (0, 200000), and the negative row step makes y fall from
    // row to row.
    double transform[6] = {0, kCell, 0, e, 0, -kCell};
    GDALSetGeoTransform(d, transform);
    GDALRasterBandH band = GDALGetRasterBand(d, 1);
    // Holds one full row of tiles, so each write hands GDAL whole tiles. The last band has only
    // 20000 - 156 * 128 = 32 rows.
    std::vector<int32_t> rows(size_t(kSide) * kTile);
    for (int y0 = 0; y0 < kSide; y0 += kTile) {
        const int n = std::min(kTile, kSide - y0);
        // GDAL's rows run from the north.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < kSide; ++x) rows[size_t(y) * kSide + x] = h.At(x, kSide - 1 - (y0 + y));
        if (GDALRasterIO(band, GF_Write, 0, y0, kSide, n, rows.data(), kSide, n, GDT_Int32, 0, 0) != CE_None)
            break;
    }
    // The factors 2, 4 and so on up to 16384 give one overview for each mesh level above 0.
    int factors[kLevels - 1];
    for (int n = 1; n < kLevels; ++n) factors[n - 1] = 1 << n;
    CPLSetConfigOption("COMPRESS_OVERVIEW", "DEFLATE");
    const CPLErr built = GDALBuildOverviews(d, "NEAREST", kLevels - 1, factors, 0, nullptr, nullptr, nullptr);
    // Closing flushes what GDAL still holds, so it must come before the rename.
    GDALClose(d);
    if (built == CE_None) QFile::rename(path + QStringLiteral(".part"), path);
}

struct Files {
    // The GDAL drivers and the relief services are set up before the fork, so that parent and
    // child both have them.
    Files()
    {
        GDALAllRegister();
        InstallEngineReliefServices();
        // Old files go first. If the child then fails, the cases find no file and report it,
        // instead of measuring stale data.
        QFile::remove(MeshPath());
        QFile::remove(TiffPath());
        // Heights, zlib buffers and GDAL's cache from the writing all vanish with the child, so
        // the parent starts its reads with an empty block cache.
        const pid_t child = fork();
        if (child == 0) {
            const Heights h;
            WriteMesh(MeshPath(), h);
            WriteTiff(TiffPath(), h);
            // _exit skips the exit handlers and leaves the stdio buffers copied from the parent
            // unflushed, so nothing is cleaned up or printed twice.
            _exit(0);
        }
        int status = 0;
        // Blocks until both files are finished. A failed fork returns -1, and then there is
        // nothing to wait for.
        if (child > 0) waitpid(child, &status, 0);
    }
    ~Files()
    {
        QFile::remove(MeshPath());
        QFile::remove(TiffPath());
    }
};
// The static is built by the first case that calls this, and its destructor removes the files at
// exit.
const Files& Ready()
{
    static const Files files;
    return files;
}

// The view's cells: scale 1 (1920 x 1080 at the centre) or the mesh's
// whole width at 16:9. Far edges exclusive.
RECT ViewCells(bool whole)
{
    // The whole view is 20000 x 11250 cells, rows 4375 to 15625; the scale-1 view is columns 9040
    // to 10960 and rows 9460 to 10540.
    const int w = whole ? kSide : kViewW, hgt = whole ? kSide * kViewH / kViewW : kViewH;
    const int x0 = (kSide - w) / 2, y0 = (kSide - hgt) / 2;
    return RECT{x0, y0, x0 + w, y0 + hgt};
}

void Windows(benchmark::State& state, bool whole)
{
    Ready();
    QemHWMesh mesh;
    if (!mesh.Open(MeshPath())) {
        state.SkipWithError("no tiled mesh");
        return;
    }
    const RECT v = ViewCells(whole);
    // The mesh is asked in map units, so cell 9040 becomes 90400.
    const FRect rect(v.left * kCell, v.top * kCell, v.right * kCell, v.bottom * kCell);
    int64_t cells = 0;
    for (auto _ : state) {
        // Set anew in every pass, so each call asks for the full view even if it changes them.
        int cw = kViewW, ch = kViewH;
        std::unique_ptr<_HWMesh> window = mesh.GetMeshForRect(rect, cw, ch, 0x100);
        if (!window) {
            state.SkipWithError("no window");
            return;
        }
        // Counts the cells the mesh returned, which need not be 1920 x 1080, so the rate follows
        // the data delivered.
        cells = int64_t(window->Width) * window->Height;
        benchmark::DoNotOptimize(window->Heights.data());
    }
    state.counters["cells"] = double(cells);
    state.SetBytesProcessed(int64_t(state.iterations()) * cells * 4);
}

// warm: one dataset across views (GDAL's block cache keeps the decoded
// tiles, which the tiled mesh never does); cold: opened per view, every
// tile decoded again, as the tiled mesh does on every call.
void GdalWindow(benchmark::State& state, bool whole, bool cold)
{
    Ready();
    const QByteArray name = QFile::encodeName(TiffPath());
    // Also opened for the cold case: it shows that the file is there and gives the first pass a
    // dataset to close.
    GDALDatasetH d = GDALOpen(name.constData(), GA_ReadOnly);
    if (!d) {
        state.SkipWithError("no GeoTIFF");
        return;
    }
    const RECT v = ViewCells(whole);
    std::vector<int32_t> buffer(size_t(kViewW) * kViewH);
    for (auto _ : state) {
        if (cold) {
            // Closing drops the dataset's cached blocks. Close and open are both inside the timed
            // pass.
            GDALClose(d);
            d = GDALOpen(name.constData(), GA_ReadOnly);
        }
        // GDAL's rows from the north: the same cells.
        if (!d || GDALRasterIO(GDALGetRasterBand(d, 1), GF_Read, v.left, kSide - v.bottom, v.right - v.left,
                               v.bottom - v.top, buffer.data(), kViewW, kViewH, GDT_Int32, 0, 0) != CE_None) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // d is null here if a reopening in the loop failed.
    if (d) GDALClose(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewW * kViewH * 4);
}

void BM_TiledMesh_WindowMesh(benchmark::State& state) { Windows(state, state.range(0) != 0); }
void BM_TiledMesh_WindowGdalWarm(benchmark::State& state) { GdalWindow(state, state.range(0) != 0, false); }
void BM_TiledMesh_WindowGdalCold(benchmark::State& state) { GdalWindow(state, state.range(0) != 0, true); }
// Argument 0 is the scale-1 view and 1 the whole width. Rates use wall time, so waits for the disk
// and work on other threads count as well.
BENCHMARK(BM_TiledMesh_WindowMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiledMesh_WindowGdalWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiledMesh_WindowGdalCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiledMesh_FillBuffer(benchmark::State& state)
{
    Ready();
    QemHWMesh mesh;
    if (!mesh.Open(MeshPath())) {
        state.SkipWithError("no tiled mesh");
        return;
    }
    const RECT v = ViewCells(false);
    QemHMeshBuffer buffer;
    const FRect window(v.left * kCell, v.top * kCell, v.right * kCell, v.bottom * kCell);
    // The buffer is set up once, outside the loop, with the cell size and height factor of the
    // mesh file. Each pass fills the same buffer again.
    if (!buffer.Setup(kViewW, kViewH, window, 0.001, nullptr)) {
        state.SkipWithError("no buffer");
        return;
    }
    // The rectangle's far edges are inclusive here.
    const RECT cells{v.left, v.top, v.right - 1, v.bottom - 1};
    for (auto _ : state) {
        mesh.FillBuffer(cells, buffer, 0, 0, nullptr);
        benchmark::DoNotOptimize(buffer.Values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewW * kViewH * 4);
}
BENCHMARK(BM_TiledMesh_FillBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the project's file ----

constexpr int kProjectSide = 3620;

struct Project {
    Project()
    {
        InstallEngineReliefServices();
        const Heights h;
        auto mesh = std::make_unique<QemHMesh>();
        mesh->Width = mesh->Height = kProjectSide;
        mesh->Heights.resize(size_t(kProjectSide) * kProjectSide);
        // Takes the corner of the same surface next to the origin; 3620 is below kSide, so At
        // stays in its tables.
        for (int r = 0; r < kProjectSide; ++r)
            for (int c = 0; c < kProjectSide; ++c) mesh->Heights[size_t(r) * kProjectSide + c] = h.At(c, r);
        mesh->HeightFactor = 0.001;
        mesh->CoordType = 1;
        mesh->KEI = 9;
        mesh->Rect = FRect(0, 0, kProjectSide * kCell, kProjectSide * kCell);
        // Must follow the loop that fills the heights, from which the extremes come.
        mesh->CalcMinMax();
        // Copied before the mesh is moved into the project; the zlib cases compress this copy.
        heights = mesh->Heights;
        project.AppendMesh(std::move(mesh));
        CMemFile out(1 << 20);
        int code = 0;
        project.WriteBinary(&out, &code, nullptr);
        saved.resize(size_t(out.GetLength()));
        // Writing leaves the position at the end, so it goes back to the start before the bytes
        // are read out.
        out.SeekToBegin();
        out.Read(saved.data(), unsigned(saved.size()));
    }
    QemHMeshMgr project;
    std::vector<int32_t> heights;
    std::vector<uint8_t> saved;
};
const Project& TheProject()
{
    static const Project p;
    return p;
}

int64_t HeightBytes() { return int64_t(kProjectSide) * kProjectSide * 4; }

void BM_ElevationProject_Save(benchmark::State& state)
{
    auto& p = const_cast<Project&>(TheProject());
    for (auto _ : state) {
        // A new memory file for every pass, so its growth is part of the time.
        CMemFile out(1 << 20);
        int code = 0;
        p.project.WriteBinary(&out, &code, nullptr);
        benchmark::DoNotOptimize(out.GetLength());
    }
    // The saved size is shown by itself, while the rate counts the 52,417,600 bytes of raw
    // heights, as the zlib cases do.
    state.counters["file_MB"] = double(p.saved.size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * HeightBytes());
}

void BM_ElevationProject_Open(benchmark::State& state)
{
    const Project& p = TheProject();
    for (auto _ : state) {
        CMemFile in(1 << 20);
        // The copy into the memory file is timed together with the reading.
        in.Write(p.saved.data(), unsigned(p.saved.size()));
        in.SeekToBegin();
        QemHMeshMgr back;
        int code = 0;
        if (!back.ReadBinary(&in, &code, nullptr)) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(back.GetMesh(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * HeightBytes());
}

void BM_ElevationProject_ZlibCompress2(benchmark::State& state)
{
    const Project& p = TheProject();
    // compressBound gives the worst case, so compress2 cannot run out of room even on data that
    // does not shrink.
    std::vector<uint8_t> packed(compressBound(uLong(HeightBytes())));
    for (auto _ : state) {
        uLongf size = uLongf(packed.size());
        compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(p.heights.data()),
                  uLong(HeightBytes()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * HeightBytes());
}

void BM_ElevationProject_ZlibUncompress(benchmark::State& state)
{
    const Project& p = TheProject();
    std::vector<uint8_t> packed(compressBound(uLong(HeightBytes())));
    uLongf size = uLongf(packed.size());
    // Packed once before the loop, so only the unpacking is timed. Afterwards size is the packed
    // length that uncompress needs.
    compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(p.heights.data()), uLong(HeightBytes()),
              Z_DEFAULT_COMPRESSION);
    std::vector<int32_t> out(p.heights.size());
    for (auto _ : state) {
        // uncompress reads the room from got and overwrites it with the length produced, so it is
        // set again in every pass.
        uLongf got = uLongf(HeightBytes());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &got, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * HeightBytes());
}

BENCHMARK(BM_ElevationProject_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElevationProject_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElevationProject_ZlibCompress2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElevationProject_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
