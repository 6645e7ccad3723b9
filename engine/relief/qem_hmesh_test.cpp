// The elevation mesh: construction, lookups against SciPy's bilinear
// interpolation, the cell size against PROJ, the image forms, the binary
// record against python3 struct/zlib fixtures (testdata/make_hmesh_fixtures.py)
// and the grids of metres with their cell tables.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <QtCore/QFile>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/raster/qem_image.h"
#include "engine/relief/qem_hmesh.h"
#include "engine/relief/relief_services.h"
#include "util/core/zu_file_base.h"

namespace {

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plane mesh of width x height cells of 100 m from (1000, 2000).
void MakePlane(QemHMesh& m, int32_t width, int32_t height, std::vector<int32_t> raw, double factor = 1.0)
{
    m.Width = width;
    m.Height = height;
    m.Heights = std::move(raw);
    m.HeightFactor = factor;
    m.CoordType = 1;
    m.Rect = FRect(1000, 2000, 1000 + 100.0 * width, 2000 + 100.0 * height);
    m.CalcMinMax();
}

std::unique_ptr<CMemFile> MemoryOf(const QByteArray& bytes)
{
    auto file = std::make_unique<CMemFile>(1024);
    file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    file->SeekToBegin();
    return file;
}

QByteArray BytesOf(CMemFile& file)
{
    const uint64_t n = file.GetLength();
    QByteArray out(static_cast<qsizetype>(n), '\0');
    file.SeekToBegin();
    file.Read(out.data(), static_cast<unsigned>(n));
    return out;
}

TEST(HMesh, NewMeshTakesTheDefaultFrameAndANumberedTitle)
{
    CoordInfoRecord frame;
    CoordInfo::GetDefaultRecord(frame);
    EXPECT_EQ(frame.Type, CoordInfo::kPaper);  // the built-in default frame
    QemHMesh a, b;
    EXPECT_EQ(a.KEI, frame.RectKei);
    EXPECT_EQ(a.KEI, 9);
    EXPECT_EQ(a.UtmZone, frame.UtmZone);
    EXPECT_EQ(a.JGD, frame.JGD);
    EXPECT_EQ(a.CoordType, 2);
    EXPECT_EQ(a.UPP, 1.0);
    EXPECT_EQ(a.HeightFactor, 1.0);
    EXPECT_FALSE(a.HasHeights());
    // One process-wide serial: the second mesh's number is one more.
    const QString prefix = a.Title.section(u'-', 0, 0);
    EXPECT_TRUE(prefix == u"HMesh" || prefix == u"標高メッシュ");
    EXPECT_EQ(b.Title.section(u'-', 1).toInt(), a.Title.section(u'-', 1).toInt() + 1);

    InstallEngineReliefServices();
    auto made = QemHMeshClasses::Create(QStringLiteral("QemHMesh"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRuntimeClass(), u"QemHMesh");
    EXPECT_FALSE(QemHMeshClasses::Create(QStringLiteral("QemNothing")));
}

TEST(HMesh, MinMaxSkipReservedValuesAndKeepOldOnesWithoutData)
{
    QemHMesh m;
    MakePlane(m, 3, 1, {HeightWater, 7, -3});
    EXPECT_EQ(m.Min, -3);
    EXPECT_EQ(m.Max, 7);
    m.Heights = {HeightNoData, HeightWater, HeightNoData};
    m.CalcMinMax();
    EXPECT_EQ(m.Min, -3);
    EXPECT_EQ(m.Max, 7);
}

TEST(HMesh, CellSizeOfADegreeMeshIsWholeMetresFromProj)
{
    std::ifstream in(KIV_TESTDATA "/hmesh_upp_proj.txt");
    std::string comment;
    std::getline(in, comment);
    double step = 0;
    in >> step;
    ASSERT_GT(step, 90);
    QemHMesh m;
    m.Width = 300;
    m.Height = 300;
    m.CoordType = 2;
    m.Rect = FRect(139.45, 35.45, 139.55, 35.55);  // centre (139.5, 35.5)
    const double expected = std::floor(step * 1000 * 0.1 / 300 + 0.5);
    EXPECT_EQ(m.CalcUPP(), expected);
    m.CoordType = 1;
    m.Rect = FRect(0, 0, 1000, 700);
    m.Width = 7;
    EXPECT_DOUBLE_EQ(m.CalcUPP(), 1000.0 / 7);  // plane: the exact quotient
}

TEST(HMesh, BilinearHeightsAgreeWithScipy)
{
    std::ifstream in(KIV_TESTDATA "/hmesh_bilinear_scipy.txt");
    ASSERT_TRUE(in);
    QemHMesh m;
    std::string line;
    int queries = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "g") {
            s >> m.Width >> m.Height >> m.Rect.x0 >> m.Rect.y0 >> m.Rect.x1 >> m.Rect.y1 >> m.HeightFactor;
        } else if (tag == "r") {
            int v = 0;
            while (s >> v) m.Heights.push_back(v);
        } else if (tag == "q") {
            double x = 0, y = 0, h = 0;
            s >> x >> y >> h;
            for (const int mode : {1, 2, 3}) {
                double out = -1;
                EXPECT_GT(m.GetHeightAt(_FPOINT(x, y), out, mode), 0);
                EXPECT_NEAR(out, h, 1e-9) << x << " " << y << " mode " << mode;
            }
            ++queries;
        }
    }
    EXPECT_EQ(queries, 60);
}

TEST(HMesh, HeightLookupModesAtEdgesAndReservedCells)
{
    // 2 x 2 cells of 100 m: south row 10, 20; north row water, 40.
    QemHMesh m;
    MakePlane(m, 2, 2, {10, 20, HeightWater, 40}, 0.5);
    const auto at = [&](double x, double y, int mode, double& out) {
        return m.GetHeightAt({x, y}, out, mode);
    };
    struct Case {
        double x, y;
        int mode;
        int cell;
        double height;
    } cases[] = {
        {1050, 2050, 0, 1, 5},      // nearest cell 1
        {1150, 2150, 0, 4, 20},     // nearest cell 4
        {1200, 2050, 0, 0, -1},     // exact xmax: column Width, outside
        {1200, 2050, 2, 2, 10},     // corners (1, 2) filled from their neighbours
        {1050, 2150, 0, 0, -1},     // nearest is water: no height
        {1050, 2150, 3, 3, -9999},  // mode 3: water cell and an incomplete square
        {1050, 2150, 2, 3, 20},     // mode 2: the missing corners filled from (1, 1)
        {1100, 2100, 2, 1, 13.75},  // the grid's centre: the water corner filled from (1, 1)
        {1050, 2150, 1, 0, -1},     // other modes: nearest must hold a height
        {900, 2050, 0, 0, -1},      // west of the mesh
        {700, 2050, 2, 0, -1},      // beyond half a mesh: nothing
        {1150, 2150, 9, 4, 20},     // mode 9, ordinary
    };
    for (const Case& c : cases) {
        double out = -1;
        EXPECT_EQ(at(c.x, c.y, c.mode, out), c.cell) << c.x << "," << c.y << " mode " << c.mode;
        EXPECT_DOUBLE_EQ(out, c.height) << c.x << "," << c.y << " mode " << c.mode;
    }
    double out = -1;
    EXPECT_EQ(at(1050, 2150, 9, out), HeightWater);  // the reserved value itself
    EXPECT_EQ(out, -1);
    // In the south-west half cell the square's first corner lies outside:
    // the cell named is still one of the grid's.
    EXPECT_EQ(at(1010, 2010, 2, out), 1);
    EXPECT_DOUBLE_EQ(out, 5);
    // A mesh without extent or cells answers nothing.
    QemHMesh flat;
    MakePlane(flat, 1, 1, {3});
    flat.Rect.x1 = flat.Rect.x0;
    EXPECT_EQ(flat.GetHeightAt({1000, 2050}, out, 0), 0);
}

TEST(HMesh, ImageFormsRoundTrip)
{
    QemHMesh m;
    MakePlane(m, 3, 2, {-1, 0, 5, HeightNoData, HeightWater, -9998});
    m.KEI = 9;
    m.UtmZone = 54;
    m.JGD = 2;
    m.UPP = 100;
    m.Title = QStringLiteral("湾");
    auto image = m.ToImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBitCount(), 32);
    EXPECT_EQ(image->GetTitle(), u"湾");
    EXPECT_EQ(image->GetKeyPairDouble(QStringLiteral("UPP"), 0), 100);
    // Mesh row 0 is the image's bottom row, the first in the bits; -1 is kept apart.
    const uint8_t* bits = image->GetBits();
    EXPECT_EQ(bits[0] | bits[1] << 8 | bits[2] << 16 | uint32_t{bits[3]} << 24, 0xF000000Fu);
    QemHMesh back;
    ASSERT_EQ(back.FromImage(image.get()), 1);
    EXPECT_EQ(back.Heights, m.Heights);
    EXPECT_EQ(back.CoordType, 1);
    EXPECT_EQ(back.Rect.x1, m.Rect.x1);
    EXPECT_EQ(back.Rect.y0, m.Rect.y0);
    EXPECT_EQ(back.KEI, 9);
    EXPECT_EQ(back.JGD, 2);
    EXPECT_DOUBLE_EQ(back.UPP, 100);  // recomputed: 300 m over 3 cells
    // A pixel -1 of an image that did not come from a mesh is no data.
    QemImage plain;
    ASSERT_TRUE(plain.Create(1, 1, 32, 0, nullptr, 0));
    std::fill_n(plain.GetBits(), 4, 0xFF);
    ASSERT_EQ(back.FromImage(&plain), 1);
    EXPECT_EQ(back.Heights, std::vector<int32_t>{HeightNoData});
    QemImage rgb;
    ASSERT_TRUE(rgb.Create(4, 4, 24, 0, nullptr, 0));
    EXPECT_EQ(back.FromImage(&rgb), 0);
    EXPECT_EQ(back.FromImage(nullptr), 0);
}

TEST(HMesh, TileImageSizesMeansAndRoundTrip)
{
    const auto tile = [](int w, int h, auto sample) {
        auto image = std::make_unique<QemImage>();
        image->Create(w, h, 24, 0, nullptr, 0);
        for (int r = 0; r < h; ++r)  // r from the top
            for (int c = 0; c < w; ++c) {
                const uint32_t v = sample(c, r);
                uint8_t* p = image->GetBits() + (h - 1 - r) * image->GetRowBytes() + c * 3;
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
            }
        return image;
    };
    QemHMesh m;
    // 257 x 257: 2 x 2 means, skipping no-data samples, negatives sign-extended.
    auto odd = tile(257, 257, [](int c, int r) -> uint32_t {
        if (r == 0 && c == 1) return 0x800000;
        if (r == 1 && c == 0) return 0xFFFFFF;  // -1
        return static_cast<uint32_t>(c + r);
    });
    ASSERT_EQ(m.FromTileImage(odd.get(), 0.01, 0), 1);
    EXPECT_EQ(m.Width, 256);
    EXPECT_EQ(m.Height, 256);
    EXPECT_EQ(m.HeightFactor, 0.01);
    // Top-left output: samples 0, (no data), -1, 2 -> 1 / 3 truncated = 0;
    // it lies in the mesh's northern row.
    EXPECT_EQ(m.RawAt(0, 255), 0);
    EXPECT_EQ(m.RawAt(5, 255 - 3), (8 + 9 + 9 + 10) / 4);
    // 256 x 256: one to one; flag 0x10 takes 65536 off.
    auto even =
        tile(256, 256, [](int c, int r) -> uint32_t { return r == 2 && c == 3 ? 0x800000 : 70000 + c; });
    ASSERT_EQ(m.FromTileImage(even.get(), 1, 0x10), 1);
    EXPECT_EQ(m.RawAt(4, 255), 70004 - 65536);
    EXPECT_EQ(m.RawAt(3, 253), HeightNoData);
    // 260 x 250: 256 x 240, the extra pixels dropped.
    auto wide = tile(260, 250, [](int c, int) -> uint32_t { return static_cast<uint32_t>(c); });
    ASSERT_EQ(m.FromTileImage(wide.get(), 1, 0), 1);
    EXPECT_EQ(m.Width, 256);
    EXPECT_EQ(m.Height, 240);
    EXPECT_EQ(m.Max, 255);
    auto tiny = tile(15, 20, [](int, int) -> uint32_t { return 1; });
    EXPECT_EQ(m.FromTileImage(tiny.get(), 1, 0), 0);  // no whole 16-pixel block
    // ToTileImage writes height / unit; FromTileImage with factor = unit reads it back.
    QemHMesh src;
    std::vector<int32_t> raw(16 * 16, 12345);
    raw[0] = -2500;
    raw[1] = HeightWater;
    MakePlane(src, 16, 16, raw, 0.001);
    auto out = src.ToTileImage(0.01, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBitCount(), 24);
    QemHMesh back;
    ASSERT_EQ(back.FromTileImage(out.get(), 0.01, 0), 1);
    EXPECT_NEAR(back.RawAt(0, 0) * 0.01, -2.5, 1e-9);
    EXPECT_EQ(back.RawAt(1, 0), HeightNoData);
    EXPECT_NEAR(back.RawAt(5, 7) * 0.01, 12.35, 1e-9);
}

TEST(HMeshBinary, ReadsTheIndependentRecords)
{
    for (const char* name : {"hmesh_record_raw.bin", "hmesh_record_deflated.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = Fixture(name);
        ASSERT_FALSE(bytes.isEmpty());
        auto file = MemoryOf(bytes);
        QemHMesh m;
        ASSERT_EQ(m.ReadBinary(file.get(), 1), 1);
        EXPECT_EQ(m.Width, 3);
        EXPECT_EQ(m.Height, 2);
        EXPECT_EQ(m.CoordType, 1);
        EXPECT_EQ(m.Min, -12);
        EXPECT_EQ(m.Max, 30);
        EXPECT_EQ(m.Rect.x0, -500);
        EXPECT_EQ(m.Rect.y1, 1600);
        EXPECT_EQ(m.HeightFactor, 0.001);
        EXPECT_EQ(m.UPP, 300);
        EXPECT_EQ(m.KEI, 9);
        EXPECT_EQ(m.UtmZone, 54);
        EXPECT_EQ(m.JGD, 1);
        EXPECT_EQ(m.Title, u"Sea floor");
        EXPECT_EQ(m.Heights, (std::vector<int32_t>{-12, 0, 30, HeightNoData, HeightWater, -9998}));
        EXPECT_FALSE(m.CellDb);
    }
    // The header and title only.
    auto file = MemoryOf(Fixture("hmesh_record_raw.bin"));
    QemHMesh head;
    ASSERT_EQ(head.ReadBinary(file.get(), 0), 1);
    EXPECT_EQ(head.Title, u"Sea floor");
    EXPECT_FALSE(head.HasHeights());
}

TEST(HMeshBinary, WritesTheIndependentRecordByteForByte)
{
    QemHMesh m;
    MakePlane(m, 3, 2, {-12, 0, 30, HeightNoData, HeightWater, -9998}, 0.001);
    m.Rect = FRect(-500, 1000, 400, 1600);
    m.UPP = 300;
    m.KEI = 9;
    m.UtmZone = 54;
    m.JGD = 1;
    m.Title = QStringLiteral("Sea floor");
    m.Min = -12;  // as the fixture says; -9998 is an ordinary height here
    CMemFile raw(1024);
    ASSERT_EQ(m.WriteBinary(&raw, 1), 1);
    EXPECT_EQ(BytesOf(raw), Fixture("hmesh_record_raw.bin"));

    // Deflated: smaller for a large grid, and the same heights back.
    QemHMesh big;
    std::vector<int32_t> heights(200 * 150);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<int32_t>(i % 977) - 300;
    heights[17] = HeightWater;
    MakePlane(big, 200, 150, heights);
    CMemFile packed(1024);
    packed.Write("pre", 3);  // offsets count from the record, not the file
    ASSERT_EQ(big.WriteBinary(&packed, 0), 1);
    EXPECT_LT(packed.GetLength(), 200u * 150 * 4 / 2);
    packed.Seek(3, CFile::begin);
    QemHMesh back;
    ASSERT_EQ(back.ReadBinary(&packed, 1), 1);
    EXPECT_EQ(back.Heights, big.Heights);
    EXPECT_EQ(back.KEI, 9);  // KEI and UtmZone both 0 read as zone 9
    EXPECT_EQ(back.UtmZone, 0);

    QemHMesh empty;
    CMemFile none(1024);
    EXPECT_EQ(empty.WriteBinary(&none, 0), 0);
    EXPECT_EQ(none.GetLength(), 0u);
}

TEST(HMeshBinary, CellTableTravelsWithTheRecord)
{
    QemHMesh m;
    MakePlane(m, 2, 1, {4, 5});
    auto db = std::make_unique<QemDb>();
    ASSERT_GE(db->AddNamedField(kFieldInteger, QStringLiteral("Depth"), 0, 8), 0);
    db->SetRecordCount(2);
    db->SetValueInt(0, 2, 77);
    m.CellDb = std::move(db);
    CMemFile file(1024);
    ASSERT_EQ(m.WriteBinary(&file, 0), 1);
    file.SeekToBegin();
    QemHMesh back;
    ASSERT_EQ(back.ReadBinary(&file, 1), 1);
    ASSERT_TRUE(back.CellDb);
    EXPECT_EQ(back.CellDb->GetValueInt(0, 2), 77);
}

// Damaged records are refused before anything is allocated or read past.
TEST(HMeshBinary, RefusesDamagedRecords)
{
    const QByteArray raw = Fixture("hmesh_record_raw.bin");
    const QByteArray packed = Fixture("hmesh_record_deflated.bin");
    const auto put32 = [](QByteArray b, int at, int32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
        return b;
    };
    const auto put64 = [](QByteArray b, int at, int64_t v) {
        for (int k = 0; k < 8; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"short header", raw.left(211)},
        {"size field", put32(raw, 0, 213)},
        {"zero width", put32(raw, 4, 0)},
        {"negative height", put32(raw, 8, -2)},
        {"product wraps to the stored 6 cells in 32 bits", put32(put32(raw, 4, 83), 8, 51746594)},
        {"product beyond 63 bits in bytes", put32(put32(raw, 4, 0x7FFFFFFF), 8, 0x7FFFFFFF)},
        {"more cells than the cap", put32(put32(raw, 4, 0x4000), 8, 0x4001)},
        {"raw block cut short", raw.left(raw.size() - 1)},
        {"stream said longer than the file", put64(packed, 24, 1000)},
        {"stream inflates short", put32(packed, 8, 3)},
        {"stream inflates long", put32(packed, 8, 1)},
        {"stream cut short", packed.left(packed.size() - 4)},
        {"offset beyond the file", put64(raw, 156, 5000)},
        {"negative offset", put64(raw, 156, -8)},
    };
    for (const Case& c : cases) {
        auto file = MemoryOf(c.bytes);
        QemHMesh m;
        EXPECT_EQ(m.ReadBinary(file.get(), 1), 0) << c.what;
        EXPECT_FALSE(m.HasHeights()) << c.what;
    }
}

TEST(HMeshGrid, SetFromGridAndResampleWithTheCellTable)
{
    const double g[] = {kGridNoData, 1.25, kGridWater, -2.0004, 3, 4.5};
    QemHMesh m;
    auto db = std::make_unique<QemDb>();
    db->AddNamedField(kFieldInteger, QStringLiteral("id"), 0, 8);
    ASSERT_EQ(m.SetFromGrid(1, FRect(0, 0, 300, 200), 0.001, 100, g, 3, 2, std::move(db)), 1);
    EXPECT_EQ(m.Heights, (std::vector<int32_t>{HeightNoData, 1250, HeightWater, -2000, 3000, 4500}));
    EXPECT_EQ(m.Min, -2000);
    EXPECT_EQ(m.Max, 4500);
    ASSERT_TRUE(m.CellDb);
    for (int32_t r = 1; r <= 6; ++r) m.CellDb->SetValueInt(0, r, 100 + r);
    QemHMesh none;
    ASSERT_EQ(none.SetFromGrid(2, FRect(0, 0, 1, 1), 1, 1, nullptr, 2, 2, nullptr), 1);
    EXPECT_EQ(none.Heights, std::vector<int32_t>(4, HeightNoData));
    EXPECT_EQ(none.SetFromGrid(2, FRect(0, 0, 1, 1), 1, 1, nullptr, 0x10000, 0x10000, nullptr), 0);

    // Nearest cell onto a 3 x 2 target at the same size: the same values,
    // no-data cells left, water only over no-data, records mapped by name.
    std::vector<double> grid(6, kGridNoData);
    grid[2] = 7;  // water does not overwrite a height
    QemDb target;
    target.AddNamedField(kFieldString, QStringLiteral("note"), 0, 8);
    target.AddNamedField(kFieldInteger, QStringLiteral("ID"), 0, 8);
    target.SetRecordCount(6);
    ASSERT_EQ(m.ResampleInto(grid.data(), &target, 3, 2, FRect(0, 0, 3, 2), 1), 1);
    EXPECT_EQ(grid, (std::vector<double>{kGridNoData, 1.25, 7, -2.0, 3, 4.5}));
    EXPECT_EQ(target.GetValueInt(1, 2), 102);
    EXPECT_EQ(target.GetValueInt(1, 1), 0);  // a no-data cell copies nothing
    EXPECT_EQ(target.GetValueInt(1, 6), 106);
    // Bilinear onto a grid twice as fine: between cells 4 and 5 half way.
    std::vector<double> fine(24, kGridNoData);
    ASSERT_EQ(m.ResampleInto(fine.data(), nullptr, 6, 4, FRect(0, 0, 6, 4), 0), 1);
    EXPECT_NEAR(fine[2 * 6 + 1], (-2.0 + 3) / 2, 1e-12);
    // An empty target rectangle changes nothing.
    std::vector<double> same(6, kGridNoData);
    EXPECT_EQ(m.ResampleInto(same.data(), nullptr, 3, 2, FRect(1, 1, 1, 1), 0), 1);
    EXPECT_EQ(same, std::vector<double>(6, kGridNoData));
}

TEST(HMeshGrid, FieldMapByNameThenCaseThenType)
{
    QemDb mine, other;
    mine.AddNamedField(kFieldInteger, QStringLiteral("Depth"), 0, 8);
    mine.AddNamedField(kFieldString, QStringLiteral("name"), 0, 8);
    mine.AddNamedField(kFieldInteger, QStringLiteral("gone"), 0, 8);
    other.AddNamedField(kFieldString, QStringLiteral("NAME"), 0, 8);
    other.AddNamedField(kFieldString, QStringLiteral("depth"), 0, 8);
    other.AddNamedField(kFieldString, QStringLiteral("name"), 0, 8);
    std::vector<int32_t> map;
    EXPECT_TRUE(mine.MapFieldsFrom(&other, map));
    // Depth: case-insensitive, other type -> ~1; name: exact match 2 -> 3; gone: 0.
    EXPECT_EQ(map, (std::vector<int32_t>{~1, 3, 0}));
    QemDb empty;
    map.clear();
    EXPECT_FALSE(empty.MapFieldsFrom(&other, map));
}

}  // namespace
