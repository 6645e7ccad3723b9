// Cell windows: snapping a window to the project's cells, gathering the
// values of several meshes (finer over coarser), their records, and the
// tiled meshes' full-resolution cells.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/relief/testing/hwmesh_fixture.h"

namespace {

// 10 x 10 cells of 10 m from (1000, 2000); raw = base + column + 100 row.
std::unique_ptr<QemHMesh> Grid(int32_t base, FRect rect = FRect(1000, 2000, 1100, 2100))
{
    auto m = std::make_unique<QemHMesh>();
    m->Width = m->Height = 10;
    m->CoordType = 1;
    m->Rect = rect;
    m->UPP = 10;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) m->Heights.push_back(base + c + 100 * r);
    m->CalcMinMax();
    return m;
}

TEST(HMeshCells, WindowsSnapToTheCells)
{
    QemHMeshMgr p;
    auto m = Grid(0);
    p.AddMesh(m);
    p.UpdateFrame();
    int32_t columns = 0, rows = 0;
    FRect w(1003, 2003, 1047, 2012);
    EXPECT_EQ(p.CountWindowCells(w, 2, columns, rows), 5);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(w.x0, 1000);
    EXPECT_EQ(w.x1, 1050);
    FRect v(1003, 2003, 1047, 2012);
    p.CountWindowCells(v, 0, columns, rows);
    EXPECT_EQ(columns, 5);  // 4 whole cells, and one more for the end at 1047
    EXPECT_EQ(v.x0, 1000);
    EXPECT_EQ(v.x1, 1050);
    QemHMeshMgr empty;
    EXPECT_EQ(empty.CountWindowCells(v, 2, columns, rows), 0);
    EXPECT_FALSE(empty.MakeCellBuffer(v, 2, nullptr));
    // Counts whose product leaves the int range (or the cap) set nothing up.
    QemHMeshBuffer big;
    EXPECT_EQ(big.Setup(0x10000, 0x10000, v, 1, nullptr), 0);
    EXPECT_TRUE(big.Values.empty());
    EXPECT_EQ(big.Setup(0, 5, v, 1, nullptr), 0);
}

TEST(HMeshCells, LaterMeshesWinAndOutsideCellsStayOutside)
{
    QemHMeshMgr p;
    auto coarse = Grid(0);
    auto fine = Grid(5000, FRect(1050, 2000, 1150, 2100));  // the eastern half and beyond
    p.AddMesh(coarse);
    p.AddMesh(fine);
    p.UpdateFrame();
    FRect w(1000, 2000, 1150, 2020);
    auto b = p.MakeCellBuffer(w, 2, nullptr);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Columns, 15);
    ASSERT_EQ(b->Rows, 2);
    EXPECT_EQ(b->Values.size(), 30u);  // exactly the window's cells
    EXPECT_EQ(b->Values[0], 0);
    EXPECT_EQ(b->Values[4], 4);
    EXPECT_EQ(b->Values[5], 5000);  // the later mesh over the first
    EXPECT_EQ(b->Values[15 + 14], 5000 + 9 + 100);
    // A window wholly west of the meshes keeps every cell outside.
    FRect west(900, 2000, 990, 2020);
    auto o = p.MakeCellBuffer(west, 2, nullptr);
    ASSERT_TRUE(o);
    EXPECT_EQ(std::count(o->Values.begin(), o->Values.end(), HMeshCellOutside),
              static_cast<std::ptrdiff_t>(o->Values.size()));
}

TEST(HMeshCells, RecordsFollowTheirCellsAndTheSingleMeshAlone)
{
    QemHMeshMgr p;
    auto m = Grid(0);
    auto db = std::make_unique<QemDb>();
    db->AddNamedField(kFieldInteger, QStringLiteral("id"), 0, 8);
    db->SetRecordCount(100);
    for (int32_t r = 1; r <= 100; ++r) db->SetValueInt(0, r, 1000 + r);
    m->CellDb = std::move(db);
    p.AddMesh(m);
    p.UpdateFrame();
    FRect w(1020, 2030, 1040, 2050);
    auto b = p.MakeCellBuffer(w, 2, nullptr);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Columns, 2);
    ASSERT_TRUE(b->CellTable);
    EXPECT_EQ(b->Values[0], 2 + 300);
    EXPECT_EQ(b->CellTable->GetValueInt(0, 1), 1000 + 3 * 10 + 2 + 1);  // cell (2, 3)
    EXPECT_EQ(b->CellTable->GetValueInt(0, 4), 1000 + 4 * 10 + 3 + 1);  // cell (3, 4)
}

TEST(HMeshCells, TiledMeshCellsFillTheBuffer)
{
    const QByteArray bytes = TiledMeshFile();
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir dir;
    QFile dst(dir.filePath(QStringLiteral("t.hwm")));
    ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
    dst.write(bytes);
    dst.close();
    auto tiled = std::make_unique<QemHWMesh>();
    ASSERT_EQ(tiled->Open(dst.fileName()), 1);
    QemHMeshMgr p;
    p.AddTiledMesh(std::move(tiled));
    p.UpdateFrame();
    FRect w(1100, 100, 1200, 140);  // inside level-0 tile 0
    auto b = p.MakeCellBuffer(w, 0, nullptr);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Columns, 10);
    ASSERT_EQ(b->Rows, 4);
    EXPECT_EQ(b->HeightFactor, 0.01);
    for (int k : {0, 9, 35})
        EXPECT_EQ(b->Values[static_cast<size_t>(k)], ((110 + k % 10) * 7 + (10 + k / 10) * 3) % 500 - 100)
            << k;
}

// Across tile rows and columns (a tile without data, a raw one, a short
// stream and ordinary ones): each cell as a read of that cell alone gives
// it, and rows past the buffer are left out.
TEST(HMeshCells, TiledMeshBufferAcrossTilesAsCellByCell)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(KIV_TESTDATA "/hwmesh_tiles.bin"), dir.filePath(QStringLiteral("t.hwm")));
    QemHWMesh tiled;
    ASSERT_EQ(tiled.Open(dir.filePath(QStringLiteral("t.hwm"))), 1);
    QemHMeshBuffer buffer;
    ASSERT_TRUE(buffer.Setup(20, 12, FRect(0, 0, 1, 1), 0.01, nullptr));
    const RECT cells{246, 120, 265, 135};  // 20 columns, 16 rows: the last four fall outside
    ASSERT_EQ(tiled.FillBuffer(cells, buffer, 0, 0, nullptr), 1);
    int nodata = 0;
    for (int k = 0; k < 12; ++k)
        for (int x = 0; x < 20; ++x) {
            int32_t one = 0;
            tiled.ReadRegion(&one, 1, 1, 246 + x, 120 + k, 0);
            EXPECT_EQ(buffer.Row(k)[x], one) << x << "," << k;
            nodata += one == HeightNoData;
        }
    EXPECT_EQ(nodata, 10 * 12);  // the columns below 256 lie in tiles without heights
}

}  // namespace
