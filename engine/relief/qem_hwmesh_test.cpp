// The tiled elevation mesh against a file written by python3 struct + zlib,
// its levels against NumPy block means of the same grid
// (testdata/make_hmesh_fixtures.py), read locally and through a fake
// network source.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <zlib.h>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_sections.h"
#include "engine/base/testing/net_piece_server.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_hwmesh.h"
#include "engine/relief/testing/hwmesh_fixture.h"
#include "util/core/zu_file_base.h"

namespace {

// The fixture with a plane frame of 10 m cells from (0, 0), JGD2011.
QByteArray TiledFile() { return TiledMeshFile(2); }

// Gives a test its own temporary directory with a fresh bay.hwm in it. Tests that need other
// contents call Write again before they open a mesh, so no state passes from one test to the next.
class HWMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.filePath(QStringLiteral("bay.hwm"));
        Write(TiledFile());
    }
    // Replaces the whole file. The QFile closes when it leaves scope, so the bytes are on disk
    // before a mesh opens the path. ASSERT_TRUE needs a void function and returns from this one
    // alone.
    void Write(const QByteArray& bytes)
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir_;
    QString path_;
};

// One expected value: raw is the stored integer, before HeightFactor turns it into a height.
struct Cell {
    int level, column, row, raw;
};
// Reads four whitespace-separated integers per line and skips blank lines and '#' lines. A file
// that cannot be opened gives an empty list, which the count of 120 in the first fixture test
// catches.
std::vector<Cell> NumpyCells()
{
    std::ifstream in(KIV_TESTDATA "/hwmesh_levels_numpy.txt");
    std::vector<Cell> cells;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Cell c{};
        s >> c.level >> c.column >> c.row >> c.raw;
        cells.push_back(c);
    }
    return cells;
}

TEST(HWMeshGrid, LevelAndTileCounts)
{
    QemHWMesh m;
    m.MeshWidth = m.MeshHeight = 1000;
    // A level has half the columns of the one before, rounded up: 125 columns give 63, not 62.
    // Tile counts round up as well. The tile side is not set here, so the counts rest on the
    // object's default.
    struct {
        int level, columns, tiles;
    } cases[] = {{0, 1000, 8}, {1, 500, 4}, {2, 250, 2}, {3, 125, 1}, {4, 63, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(m.LevelColumns(c.level), c.columns) << c.level;
        EXPECT_EQ(m.LevelTilesAcross(c.level), c.tiles) << c.level;
        EXPECT_EQ(m.LevelTilesDown(c.level), c.tiles) << c.level;
    }
}

TEST_F(HWMeshTest, OpensTheIndependentFileAndReadsItsLevels)
{
    QemHWMesh m;
    EXPECT_FALSE(m.IsOpen());
    ASSERT_EQ(m.Open(path_), 1);
    EXPECT_TRUE(m.HasTileFile());
    EXPECT_EQ(m.Open(path_), 0);  // already open
    EXPECT_EQ(m.MeshWidth, 300);
    EXPECT_EQ(m.MeshHeight, 200);
    EXPECT_EQ(m.LevelCount, 3);
    EXPECT_EQ(m.UPP, 10);
    EXPECT_EQ(m.HeightFactor, 0.01);
    EXPECT_EQ(m.GetTitle(), u"Bay tiles");
    ASSERT_EQ(m.TileIndex.size(), 3u);
    // Level 0 has three tiles across and two down.
    EXPECT_EQ(m.TileIndex[0].size(), 6u);
    const std::vector<Cell> cells = NumpyCells();
    ASSERT_EQ(cells.size(), 120u);
    for (const Cell& c : cells) {
        // A start value that shows up in the comparison if ReadRegion reports success without
        // writing the cell.
        int32_t v = 12345;
        ASSERT_EQ(m.ReadRegion(&v, 1, 1, c.column, c.row, c.level), 1);
        EXPECT_EQ(v, c.raw) << c.level << " " << c.column << "," << c.row;
    }
    // The raw tile (level 0, tile 2) and the tile without data (tile 1).
    double h = 0;
    EXPECT_EQ(m.GetCellHeight(260, 10, h), 1);
    // 260 * 7 + 30 = 1850, and 1850 % 500 - 100 = 250, so the height is 2.5.
    EXPECT_DOUBLE_EQ(h, ((260 * 7 + 10 * 3) % 500 - 100) * 0.01);
    EXPECT_EQ(m.GetCellHeight(130, 10, h), 0);
    EXPECT_EQ(m.GetCellHeight(7, 5, h), 0);  // water
    // Columns run from 0 to 299, so 300 is the first one outside.
    EXPECT_EQ(m.GetCellHeight(300, 0, h), 0);
}

TEST_F(HWMeshTest, HeightsAtPoints)
{
    QemHWMesh m;
    ASSERT_EQ(m.Open(path_), 1);
    // The fixture's height formula for a level 0 cell, scaled: cell (2, 3) gives 23 - 100 = -77,
    // so -0.77.
    const auto raw = [](int c, int r) { return ((c * 7 + r * 3) % 500 - 100) * 0.01; };
    double h = 0;
    ASSERT_EQ(m.GetHeightAt(_FPOINT(25, 35), h, 0), 1);  // cell (2, 3)
    EXPECT_DOUBLE_EQ(h, raw(2, 3));
    // Between four cell centres, bilinear.
    ASSERT_EQ(m.GetHeightAt(_FPOINT(30, 40), h, 1), 1);
    // The point is the common corner of the four cells, so they weigh the same: (-77 - 70 - 74 -
    // 67) / 4 = -72, a height of -0.72.
    EXPECT_NEAR(h, (raw(2, 3) + raw(3, 3) + raw(2, 4) + raw(3, 4)) / 4, 1e-12);
    // 3000 / 10 is column 300, one past the last, so the far edges lie outside the mesh.
    EXPECT_EQ(m.GetHeightAt(_FPOINT(3000, 50), h, 0), 0);  // the eastern edge
    EXPECT_EQ(m.GetHeightAt(_FPOINT(50, 2000), h, 1), 0);  // the northern edge
    EXPECT_EQ(m.GetHeightAt(_FPOINT(75, 55), h, 1), 0);    // a water cell
    // Next to water the missing corner is filled from its neighbour.
    ASSERT_EQ(m.GetHeightAt(_FPOINT(80, 50), h, 1), 1);  // corners (7,4) (7,5)w (8,5) (8,4)
    // raw(8, 5) stands twice: once for its own cell and once in place of the water cell (7, 5).
    // The sum is (-39 - 29 - 29 - 32) / 4 = -32.25, a height of -0.3225.
    EXPECT_NEAR(h, (raw(7, 4) + raw(8, 5) + raw(8, 5) + raw(8, 4)) / 4, 1e-12);
}

TEST_F(HWMeshTest, WindowMeshesChooseTheCoarsestSufficientLevel)
{
    QemHWMesh m;
    ASSERT_EQ(m.Open(path_), 1);
    // The rectangle covers 300 x 200, 150 x 100 or 75 x 50 cells on levels 0, 1 and 2. Level 2 is
    // too coarse for 100 x 60, so level 1 is expected. With flag 0x100 the size actually delivered
    // comes back in cw and ch.
    int cw = 100, ch = 60;
    auto w = m.GetMeshForRect(FRect(0, 0, 3000, 2000), cw, ch, 0x100);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetRuntimeClass(), u"_HWMesh");
    EXPECT_EQ(cw, 150);  // level 1, clipped to its 150 x 100 cells
    EXPECT_EQ(ch, 100);
    EXPECT_EQ(w->Width, 150);
    // A level 1 cell spans two level 0 cells, so 10 doubles to 20, and 150 columns still reach x =
    // 3000.
    EXPECT_EQ(w->UPP, 20);
    EXPECT_EQ(w->Rect.x1, 3000);
    EXPECT_EQ(w->Rect.y1, 2000);
    EXPECT_EQ(w->CoordType, 1);
    EXPECT_EQ(w->KEI, 9);
    EXPECT_EQ(w->JGD, 2);
    EXPECT_EQ(w->HeightFactor, 0.01);
    for (const Cell& c : NumpyCells()) {
        // The window holds level 1 cells, so values listed for other levels cannot be compared
        // with it.
        if (c.level == 1) {
            EXPECT_EQ(w->RawAt(c.column, c.row), c.raw) << c.column << "," << c.row;
        }
    }
    // Asked for no size: level 0, one spare cell each side clipped away.
    int zw = 0, zh = 0;
    auto full = m.GetMeshForRect(FRect(500, 500, 600, 550), zw, zh, 0);
    ASSERT_TRUE(full);
    EXPECT_EQ(zw, 0);            // not written back without the flag
    // x from 500 to 600 touches columns 50 to 60. One spare column on both sides makes 49 to 61,
    // which is 13.
    EXPECT_EQ(full->Width, 13);  // cells 49..61
    EXPECT_EQ(full->Height, 8);  // rows 49..56
    // Column 49 starts at 490, so the rectangle reported takes in the spare cells.
    EXPECT_EQ(full->Rect.x0, 490);
    // Cell (1, 1) of the window is cell (50, 50) of the mesh: 500 % 500 - 100 = -100.
    EXPECT_EQ(full->RawAt(1, 1), static_cast<int32_t>((50 * 7 + 50 * 3) % 500 - 100));
    // A rectangle touching the western edge from outside still has its spare cells.
    auto edge = m.GetMeshForRect(FRect(-100, 100, 0, 200), zw, zh, 0);
    ASSERT_TRUE(edge);
    // x = 0 touches column 0, and the spare column on its right is column 1. Nothing exists to the
    // left.
    EXPECT_EQ(edge->Width, 2);
    // One unit further west the rectangle no longer touches the mesh, and no window is made
    // although a spare cell would reach it.
    EXPECT_FALSE(m.GetMeshForRect(FRect(-100, 100, -1, 200), zw, zh, 0));
    // Bounds that are not finite must be refused, since no cell range can be worked out from them.
    EXPECT_FALSE(m.GetMeshForRect(FRect(std::nan(""), 0, 10, 10), zw, zh, 0));
    EXPECT_FALSE(m.GetMeshForRect(FRect(0, 0, HUGE_VAL, 10), zw, zh, 0));
}

// A tile missing from the index reads as no data, never as the tile read
// before it; a tile that inflates short reads as no data too.
TEST_F(HWMeshTest, MissingAndDamagedTilesReadAsNoData)
{
    QemHWMesh m;
    ASSERT_EQ(m.Open(path_), 1);
    std::vector<int32_t> row(300, 0);
    // One call reads a full row through tiles 3, 4 and 5, so an unreadable tile in the middle must
    // not spoil the tiles beside it.
    ASSERT_EQ(m.ReadRegion(row.data(), 300, 1, 0, 150, 0), 1);
    const auto raw = [](int c) { return (c * 7 + 150 * 3) % 500 - 100; };
    EXPECT_EQ(row[10], raw(10));        // tile 3
    EXPECT_EQ(row[200], HeightNoData);  // tile 4: a short stream
    EXPECT_EQ(row[290], raw(290));      // tile 5
    m.TileIndex[0].resize(4);           // tiles 4 and 5 leave the index
    // The buffer still holds the first read's values, such as 380 at column 290. HeightNoData
    // there shows that a missing tile is written as such and not just skipped.
    ASSERT_EQ(m.ReadRegion(row.data(), 300, 1, 0, 150, 0), 1);
    EXPECT_EQ(row[10], raw(10));
    EXPECT_EQ(row[200], HeightNoData);  // not tile 3's heights
    EXPECT_EQ(row[290], HeightNoData);
    m.TileIndex.resize(1);  // levels 1 and 2 gone
    int32_t v = 7;
    // A level without an index is no failure of the call: it returns 1 and fills in no data.
    ASSERT_EQ(m.ReadRegion(&v, 1, 1, 3, 3, 2), 1);
    EXPECT_EQ(v, HeightNoData);
}

TEST_F(HWMeshTest, TileStreamsReadAsZlibReadsThem)
{
    // Tile 3 of level 0 replaced by streams appended to the file.
    QemHWMesh probe;
    ASSERT_EQ(probe.Open(path_), 1);
    const int tw = probe.TileWidth, th = probe.TileHeight, x0 = 0, y0 = th;
    ASSERT_GE(probe.LevelTilesAcross(0), 3);
    std::vector<int32_t> cells(size_t(tw) * th);
    ASSERT_EQ(probe.ReadRegion(cells.data(), tw, th, x0, y0, 0), 1);
    // The tile must hold real heights, or a result of no data could not be told from a correct
    // read.
    ASSERT_NE(cells[0], HeightNoData);
    const size_t tile = size_t(probe.LevelTilesAcross(0));  // the first tile of the second row
    // Compresses the cells as one zlib stream. compressBound gives the largest size possible, and
    // compress2 sets size to the bytes used, to which the buffer is then cut.
    const auto packed = [](std::vector<int32_t> v) {
        QByteArray out(int(compressBound(uLong(v.size() * 4))), 0);
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(v.data()),
                  uLong(v.size() * 4), 6);
        out.resize(int(size));
        return out;
    };
    std::vector<int32_t> longer = cells, shorter = cells;
    longer.push_back(5);
    shorter.pop_back();
    // A zlib stream ends with its Adler-32 checksum. Flipping a bit in the last byte leaves the
    // compressed cells intact, so the checksum alone tells this stream from a good one.
    QByteArray badSum = packed(cells);
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 0x40);
    // Uncompressed cells take exactly tw * th * 4 bytes.
    const QByteArray raw(reinterpret_cast<const char*>(cells.data()), int(cells.size() * 4));
    struct Case {
        const char* name;
        QByteArray stored;
        bool heights;
    } cases[] = {
        {"a stream with bytes after its end", packed(cells) + QByteArray("tail"), true},
        {"a stream of one cell more", packed(longer), false},
        {"a stream of one cell less", packed(shorter), false},
        {"a stream whose checksum is wrong", badSum, false},
        {"raw cells", raw, true},
        {"not a stream", QByteArray(100, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = TiledFile();
        Write(file + c.stored);
        QemHWMesh m;
        ASSERT_EQ(m.Open(path_), 1);
        // The stored bytes begin where the original file ended, so file.size() is their offset.
        // The entry is patched in memory after opening, and the index in the file stays as it was.
        m.TileIndex[0][tile] = QemTileEntry{int32_t(c.stored.size()), tw * th, file.size()};
        // Filled with 7 so that a tile left untouched matches neither expected result.
        std::vector<int32_t> got(cells.size(), 7);
        ASSERT_EQ(m.ReadRegion(got.data(), tw, th, x0, y0, 0), 1);
        if (c.heights)
            EXPECT_EQ(got, cells);
        else
            EXPECT_EQ(got, std::vector<int32_t>(cells.size(), HeightNoData));
    }
}

// One level of 64 x 64 tiles, 2048 x 300 cells: rows of 32 tiles, enough
// to be inflated in bands over threads. Every seventh tile is stored raw,
// tile 40 is no stream.
QByteArray WideTiledFile()
{
    // 2048 / 64 is 32 tiles across, and 299 / 64 + 1 is 5 down, so 160 tiles. The last tile row
    // covers rows 256 to 319, of which 44 lie in the mesh.
    constexpr int w = 2048, h = 300, t = 64, across = w / t, down = (h - 1) / t + 1;
    // The index is a 4-byte tile count followed by 16 bytes per tile: stored size, cell count and
    // a 64-bit offset.
    QByteArray header(HWMeshFileHeader::kSize, 0), tiles, index(4 + across * down * 16, 0);
    HWMeshFileHeader fields;
    fields.HeaderSize = HWMeshFileHeader::kSize;
    fields.Magic = HWMeshFileHeader::kMagic;
    fields.MeshWidth = w, fields.MeshHeight = h, fields.LevelCount = 1;
    fields.TilesAcross = across, fields.TilesDown = down, fields.TileWidth = fields.TileHeight = t;
    fields.UPP = 10, fields.HeightFactor = 0.01;
    const auto bytes = [](QByteArray& b) { return reinterpret_cast<uint8_t*>(b.data()); };
    QemWrite(kHWMeshFileHeaderLayout, fields, bytes(header));
    const int32_t count = across * down;
    std::memcpy(index.data(), &count, 4);
    std::vector<int32_t> cells(size_t(t) * t);
    for (int n = 0; n < across * down; ++n) {
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                // Tile n's cell as a column and row of the whole mesh. Rows from 300 on exist just
                // to fill the last tiles and hold no data.
                const int c = (n % across) * t + x, r = (n / across) * t + y;
                cells[size_t(y) * t + x] = r < h ? c * 3 - r * 5 : HeightNoData;
            }
        QByteArray stored(reinterpret_cast<const char*>(cells.data()), int(cells.size() * 4));
        if (n == 40) {
            stored = QByteArray(500, 'x');
        } else if (n % 7 != 0) {
            QByteArray packed(int(compressBound(uLong(stored.size()))), 0);
            uLongf size = uLongf(packed.size());
            compress2(reinterpret_cast<Bytef*>(packed.data()), &size, bytes(stored), uLong(stored.size()), 1);
            stored = packed.left(int(size));
        }
        const int32_t entry[2] = {int32_t(stored.size()), t * t};
        // Taken before the tile is appended, so it is the position where this tile starts.
        const int64_t offset = HWMeshFileHeader::kSize + tiles.size();
        std::memcpy(index.data() + 4 + n * 16, entry, 8);
        std::memcpy(index.data() + 4 + n * 16 + 8, &offset, 8);
        tiles += stored;
    }
    // The second descriptor leads to the index, which follows the last tile. Its offset and the
    // order of the pieces joined below must agree.
    QemSectionDesc16{int32_t(index.size()), 1, HWMeshFileHeader::kSize + tiles.size()}.Store(
        bytes(header) + HWMeshFileHeader::kDescAt + QemSectionDesc16::kSize);
    return header + tiles + index;
}

TEST_F(HWMeshTest, ARowOfManyTilesReadsAsTileByTile)
{
    Write(WideTiledFile());
    QemHWMesh m;
    ASSERT_EQ(m.Open(path_), 1);
    std::vector<int32_t> all(size_t(2048) * 300, 7);
    ASSERT_EQ(m.ReadRegion(all.data(), 2048, 300, 0, 0, 0), 1);
    // Counted and checked once, so that a failure gives one number and not up to 614,400 messages.
    int wrong = 0;
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 2048; ++c) {
            // Tile 40 is the ninth tile of the second row: columns 512 to 575, rows 64 to 127.
            const bool damaged = (r / 64) * 32 + c / 64 == 40;
            if (all[size_t(r) * 2048 + c] != (damaged ? HeightNoData : c * 3 - r * 5)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    double v = 0;
    // Row 150 and column 1000 lie in tile 2 * 32 + 15 = 79, one of the compressed ones.
    ASSERT_EQ(m.GetCellHeight(1000, 150, v), 1);
    EXPECT_DOUBLE_EQ(v, (3000 - 750) * 0.01);
}

TEST_F(HWMeshTest, RefusesDamagedHeadersAndKeepsOpeningWithoutIndex)
{
    const QByteArray good = TiledFile();
    // Writes a little-endian 32-bit value into a copy of the bytes, so good stays intact for the
    // next case.
    const auto put32 = [](QByteArray b, int at, int32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
        return b;
    };
    // Two outcomes are told apart. A header that cannot be used stops the opening, while an index
    // that does not fit leaves the mesh open with an empty TileIndex.
    struct {
        const char* what;
        QByteArray bytes;
        int opens;
        size_t levels;
    } cases[] = {
        {"short header", good.left(2311), 0, 0},
        {"header size", put32(good, 0, 2313), 0, 0},
        {"magic", put32(good, 4, 0x0219A351), 0, 0},
        {"no width", put32(good, 16, 0), 0, 0},
        {"tile side zero", put32(good, 40, 0), 0, 0},
        {"tile side beyond the cap", put32(good, 44, 1 << 20), 0, 0},
        {"index of other levels", put32(good, 1796 + 16 + 4, 2), 1, 0},
        {"index past the file", put32(good, 1796 + 16, 1 << 30), 1, 0},
        {"level count other than the index's", put32(good, 24, 4), 1, 0},
    };
    for (const auto& c : cases) {
        Write(c.bytes);
        QemHWMesh m;
        EXPECT_EQ(m.Open(path_), c.opens) << c.what;
        EXPECT_EQ(m.TileIndex.size(), c.levels) << c.what;
        if (!c.opens) {
            EXPECT_FALSE(m.IsOpen()) << c.what;
        }
    }
    // A mesh that was never opened must answer its queries with nothing.
    QemHWMesh none;
    EXPECT_EQ(none.Open(QString()), 0);
    EXPECT_EQ(none.Open(dir_.filePath(QStringLiteral("missing"))), 0);
    int cw = 1, ch = 1;
    EXPECT_FALSE(none.GetMeshForRect(FRect(0, 0, 1, 1), cw, ch, 0));
    double h = 0;
    EXPECT_EQ(none.GetHeightAt(_FPOINT(0, 0), h, 0), 0);
}

using net_testing::Asked;
using net_testing::Pieces;
using net_testing::ServePiece;

TEST(HWMeshNet, ANetworkServedMeshIsReadPieceByPiece)
{
    NetSourceServices services;
    services.readFile = &ServePiece;
    SetNetSourceServices(services);
    // The lookup and the services are global, so they are set before the project exists and reset
    // at the end for the tests that follow.
    QemBase::SetProjectLookup(&QemMgrProjectLookup);  // as the engine's start-up does
    Pieces()[QStringLiteral("D:\\dem\\tile")] = TiledFile();
    Asked().clear();
    {
        // The inner block destroys the meshes and then the project before the lookup and the
        // services are taken away.
        QemMgr project(1);
        project.GetNetConnectParams(1)->serviceAddress = QStringLiteral("https://dem.example.jp/");
        ASSERT_TRUE(project.HasNetSource());
        QemHWMesh m;
        // The project must be known before Open, since it carries the network source.
        m.SetProject(&project);
        ASSERT_EQ(m.Open(QStringLiteral("D:\\dem\\tile")), 1);
        EXPECT_FALSE(m.HasTileFile());
        ASSERT_EQ(Asked().size(), 2u);
        // The request names the file, a start and a length in hexadecimal: 908 is 2312 bytes, one
        // more than the short header in the test above.
        EXPECT_EQ(Asked()[0], QStringLiteral("D:\\dem\\tile$0$908"));
        double h = 0;
        ASSERT_EQ(m.GetCellHeight(20, 30, h), 1);
        EXPECT_DOUBLE_EQ(h, ((20 * 7 + 30 * 3) % 500 - 100) * 0.01);
        EXPECT_EQ(Asked().size(), 3u);  // one piece per tile read, none kept
        // Column 21 lies in the same tile as column 20, and yet the piece is fetched again.
        m.GetCellHeight(21, 30, h);
        EXPECT_EQ(Asked().size(), 4u);
        QemHWMesh other;
        other.SetProject(&project);
        EXPECT_EQ(other.Open(QStringLiteral("D:\\dem\\none")), 0);
    }
    SetNetSourceServices({});
    QemBase::SetProjectLookup(nullptr);
    Pieces().clear();
}

}  // namespace
