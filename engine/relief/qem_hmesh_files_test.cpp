// Elevation-model files in and out: each reader on a small file whose cells
// are known by hand (CSV, ASCII grid, .hgt, .hgf, .dem with .HDR, the binary
// record by any other extension), the CSV and sheet writers byte for byte,
// the angle text, and the GeoTIFF export read back by GDAL.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "engine/relief/qem_hmesh.h"
#include "platform/core/testing/judges.h"
#include "util/core/zu_file.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

// Runs QemHMesh against real files in a temporary folder. Reader tests put bytes there with Write,
// or have GDAL make a raster, then import the file and compare raw cells through Row, where mesh
// row 0 is the southern one although the files start in the north. Writer tests fill a mesh by
// hand, export it, and judge the result by its bytes through Read, by GDAL's command-line tools,
// or by importing it again. Return codes are asserted before cells are compared, since a failed
// import leaves nothing worth indexing.
class HMeshFilesTest : public ::testing::Test {
protected:
    // Returns the full path so that the call can stand inside Import. The QFile closes as it
    // leaves scope, so the bytes are on disk before a reader opens them. Writing the same name
    // again replaces the old content.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives an empty array, so a missing export shows up as a failed
    // comparison.
    QByteArray Read(const QString& name)
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The test framework builds a new fixture for each test, so each has its own folder, removed
    // with its files at the end. Two tests may therefore use the same file name.
    QTemporaryDir dir_;
};

// Raw heights of a row, west to east.
std::vector<int32_t> Row(const QemHMesh& m, int32_t r)
{
    std::vector<int32_t> out;
    for (int32_t c = 0; c < m.Width; ++c) out.push_back(m.RawAt(c, r));
    return out;
}

// Short names for the two reserved raw codes, so that expected rows can be laid out like the
// files. They are raw cell values, not metres, and no height factor applies to them.
constexpr int32_t N = HeightNoData, W = HeightWater;

// Fields become thousandths, rounded: 12.3456 gives 12346. A field is a code only when its value
// matches exactly, so -1111 and -9998 mean no data and -9999.0 means water, while -1111.5 becomes
// the height -1111500. Lines shorter than the widest are filled with raw 0, a real height, not
// with the no-data code.
TEST_F(HMeshFilesTest, CsvTakesTheWidestLineAndCodesByExactValues)
{
    // 5, 7, 6 and 4 fields; the first line is the northern row.
    const QString path = Write(QStringLiteral("dem.csv"),
                               "1,2,3,4,5\n"
                               "-1111,-9998,-9999,12.3456,\"7\",0.5,-2\n"
                               "-1111.5,-9998.7,-9999.25,-9999.0,1,1\n"
                               "9,9,9,9\n");
    QemHMesh m;
    ASSERT_EQ(m.Import(path), 1);
    EXPECT_EQ(m.Width, 7);
    EXPECT_EQ(m.Height, 4);
    EXPECT_EQ(m.HeightFactor, 0.001);
    EXPECT_EQ(m.Title, QStringLiteral("dem"));
    EXPECT_EQ(Row(m, 3), (std::vector<int32_t>{1000, 2000, 3000, 4000, 5000, 0, 0}));
    EXPECT_EQ(Row(m, 2), (std::vector<int32_t>{N, N, W, 12346, 7000, 500, -2000}));
    EXPECT_EQ(Row(m, 1), (std::vector<int32_t>{-1111500, -9998700, -9999250, W, 1000, 1000, 0}))
        << "real depths near the reserved values stay heights";
    EXPECT_EQ(Row(m, 0), (std::vector<int32_t>{9000, 9000, 9000, 9000, 0, 0, 0}));
    // The lowest ordinary height is -9999.25 m from the third line; the cells holding codes do not
    // count.
    EXPECT_EQ(m.Min, -9999250);
    EXPECT_EQ(m.Max, 12346);

    // Four rows but only three columns, so the width alone makes the import fail.
    QemHMesh small;
    EXPECT_EQ(small.Import(Write(QStringLiteral("small.csv"), "1,2,3\n1,2,3\n1,2,3\n1,2,3\n")), 0);
}

// Both ways out of the header are covered. The first file has no no-data line, so "1 2 3 4" must
// end the header and still be read as the northern row. Keys match in either letter case.
TEST_F(HMeshFilesTest, AsciiGridHeaderEndsAtNoDataOrAtAnUnknownKey)
{
    const QString path = Write(QStringLiteral("g.asc"),
                               "ncols 4\nNROWS 4\nxllcorner 100\nyllcorner 200\n"
                               "cellsize 10\n"
                               "1 2 3 4\n5 6 7 8\n-9999.9 1.5 2 3\n0 0 0 0.001\n");
    QemHMesh m;
    ASSERT_EQ(m.Import(path), 1);
    EXPECT_EQ(m.CoordType, 1);
    EXPECT_EQ(m.JGD, 1);
    EXPECT_EQ(m.Rect.x0, 100);
    // The top edge follows from the corner and the cell size: 200 + 4 rows * 10 = 240.
    EXPECT_EQ(m.Rect.y1, 240);
    EXPECT_EQ(Row(m, 3), (std::vector<int32_t>{1000, 2000, 3000, 4000}));
    // With no value declared in the header, -9999.9 counts as no data by default.
    EXPECT_EQ(Row(m, 1), (std::vector<int32_t>{N, 1500, 2000, 3000}));
    EXPECT_EQ(Row(m, 0), (std::vector<int32_t>{0, 0, 0, 1}));

    // An explicit no-data value, and a comma between key and value.
    const QString coded = Write(QStringLiteral("h.asc"),
                                "ncols,4\nnrows 4\ncellsize 1\nNODATA_value -1\n"
                                "-1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 -9999.9\n");
    QemHMesh k;
    ASSERT_EQ(k.Import(coded), 1);
    // A declared no-data value replaces the default: -1 is now the code, and -9999.9 in the
    // south-east corner is the plain height -9999900.
    EXPECT_EQ(k.RawAt(0, 3), N);
    EXPECT_EQ(k.RawAt(3, 0), -9999900);
}

TEST_F(HMeshFilesTest, HgtTileByItsSizeAndName)
{
    // 1201 x 1201 big-endian samples, northern row first.
    QByteArray bytes(2884802, '\0');
    // Stores one sample high byte first, at row * 1201 + col samples from the start. The last one,
    // (1200, 1200), lands at byte 2884800, the final two of 2884802. Going through uint16_t keeps
    // the shift free of sign bits: -5 is FF FB.
    const auto put = [&](int row, int col, int16_t v) {
        const size_t at = (size_t(row) * 1201 + size_t(col)) * 2;
        bytes[at] = char(uint16_t(v) >> 8);
        bytes[at + 1] = char(v & 0xFF);
    };
    put(0, 0, 1234);
    put(0, 1, -32768);
    put(1200, 1200, -5);
    QemHMesh m;
    ASSERT_EQ(m.Import(Write(QStringLiteral("N35E139.hgt"), bytes)), 1);
    EXPECT_EQ(m.Width, 1201);
    EXPECT_EQ(m.Height, 1201);
    EXPECT_EQ(m.Rect.x0, 139);
    EXPECT_EQ(m.Rect.y0, 35);
    // 1201 samples at a spacing of 1/1200 degree give 1201 cells, so the tile reaches one cell
    // past the next whole degree: 139 + 1201/1200.
    EXPECT_DOUBLE_EQ(m.Rect.x1, 140 + 1.0 / 1200);
    EXPECT_DOUBLE_EQ(m.Rect.y1, 36 + 1.0 / 1200);
    // File row 0 becomes mesh row 1200, and the file's last row becomes mesh row 0. Samples are
    // kept as they are, with -32768 turned into the no-data code.
    EXPECT_EQ(m.RawAt(0, 1200), 1234);
    EXPECT_EQ(m.RawAt(1, 1200), N);
    EXPECT_EQ(m.RawAt(2, 1200), W);  // 0 is the sea
    EXPECT_EQ(m.RawAt(1200, 0), -5);
    EXPECT_EQ(m.Title, QStringLiteral("N35E139"));

    // The name parser is called directly, without a file. S and W turn the numbers negative, and
    // the rectangle starts at the south-west corner the name gives.
    QemHMesh south;
    FRect r;
    ASSERT_EQ(south.ParseHgtName(QStringLiteral("S08W079"), r), 1);
    EXPECT_EQ(r.x0, -79);
    EXPECT_EQ(r.y0, -8);
    QemHMesh bad;
    // These bytes have the right size, so it is the name without its hemisphere letters that fails
    // the import.
    EXPECT_EQ(bad.Import(Write(QStringLiteral("35139.hgt"), bytes)), 0);
    EXPECT_EQ(bad.Import(Write(QStringLiteral("N35E139x.hgt"), bytes.left(1000))), 0);
}

// The text holds 18 values for a 4 x 4 grid. They are dealt out by count, so line ends mean
// nothing, and the last two, 17 and 18, are dropped.
TEST_F(HMeshFilesTest, HgfPlacesValuesByCountAndTakesTheSquareOfItsName)
{
    const QByteArray text = "%ROWS 4\n%cols 4\nx\n1 2 3 4 5\n6 -9998 -9999 9\n10 11 12 13 14 15 16 17 18\n";
    // Four digits give a square of 1 degree by 40 minutes: 53 / 1.5 = 35.333 north and 39 + 100 =
    // 139 east. Two more digits pick one of 8 x 8 parts: 4 steps of 1/12 degree north and 5 steps
    // of 1/8 degree east, hence 139.625.
    for (const auto& [name, x0, y0, x1, y1] :
         {std::tuple{"5339.hgf", 139.0, 35 + 1 / 3.0, 140.0, 36.0},
          std::tuple{"533945.hgf", 139.625, 35 + 1 / 3.0 + 4 / 12.0, 139.75, 35 + 1 / 3.0 + 5 / 12.0}}) {
        QemHMesh m;
        ASSERT_EQ(m.Import(Write(QString::fromLatin1(name), text)), 1) << name;
        EXPECT_EQ(m.CoordType, 2);
        EXPECT_NEAR(m.Rect.x0, x0, 1e-9) << name;
        EXPECT_NEAR(m.Rect.y0, y0, 1e-9) << name;
        EXPECT_NEAR(m.Rect.x1, x1, 1e-9) << name;
        EXPECT_NEAR(m.Rect.y1, y1, 1e-9) << name;
        // Values run on over line breaks: row 3 (north) is 1 2 3 4.
        EXPECT_EQ(Row(m, 3), (std::vector<int32_t>{1000, 2000, 3000, 4000}));
        EXPECT_EQ(Row(m, 2), (std::vector<int32_t>{5000, 6000, N, W}));
        EXPECT_EQ(Row(m, 0), (std::vector<int32_t>{13000, 14000, 15000, 16000}));
        // A maximum of 16 also shows that the surplus 17 and 18 did not reach the mesh.
        EXPECT_DOUBLE_EQ(m.GetMaxHeight(), 16);  // whole metres
    }
}

TEST_F(HMeshFilesTest, DemNeedsItsWholeHeader)
{
    QByteArray grid;
    // The samples are written high byte first, and the header below names no byte order, so this
    // also fixes big-endian as the default.
    for (int16_t v : {10, 0, -3, 4, 1, 2, 3, 4, 5, 6, 7, 8}) {  // 3 rows of 4
        grid += char(uint16_t(v) >> 8);
        grid += char(v & 0xFF);
    }
    const QByteArray header =
        "NROWS 3\r\nNCOLS 4\r\nNBANDS 1\r\nNBITS 16\r\nULXMAP 139.05\r\n"
        "ULYMAP 35.95\r\nXDIM 0.1\r\nYDIM 0.1\r\n";
    // The header has to lie beside the grid under the same base name before Import is called on
    // the .dem file.
    Write(QStringLiteral("t.HDR"), header);
    QemHMesh m;
    ASSERT_EQ(m.Import(Write(QStringLiteral("t.dem"), grid)), 1);
    EXPECT_EQ(m.Width, 4);
    EXPECT_EQ(m.Height, 3);
    // ULXMAP and ULYMAP give the centre of the north-west cell, so the edges lie half a cell
    // further out: 139.05 - 0.05 = 139 and 35.95 + 0.05 = 36. Three rows of 0.1 below that give
    // 35.7.
    EXPECT_NEAR(m.Rect.x0, 139, 1e-12);
    EXPECT_NEAR(m.Rect.x1, 139.4, 1e-12);
    EXPECT_NEAR(m.Rect.y1, 36, 1e-12);
    EXPECT_NEAR(m.Rect.y0, 35.7, 1e-12);
    // Samples go in as raw values without the factor of 1000 that the text readers apply, and a
    // sample of 0 is taken as water.
    EXPECT_EQ(Row(m, 2), (std::vector<int32_t>{10, W, -3, 4}));
    EXPECT_EQ(Row(m, 0), (std::vector<int32_t>{5, 6, 7, 8}));

    // Each header is a fresh copy with one defect, a missing YDIM or 8-bit samples. The grid is
    // the one that was just accepted, so only the header can cause the refusal.
    for (const QByteArray& bad : {QByteArray(header).replace("YDIM 0.1\r\n", ""),
                                  QByteArray(header).replace("NBITS 16", "NBITS 8")}) {
        Write(QStringLiteral("u.HDR"), bad);
        QemHMesh u;
        EXPECT_EQ(u.Import(Write(QStringLiteral("u.dem"), grid)), 0);
    }
}

TEST_F(HMeshFilesTest, AnyOtherExtensionIsTheBinaryRecordWithItsOwnTitle)
{
    QemHMesh m;
    m.Width = 2;
    m.Height = 2;
    m.Heights = {1, 2, N, 4};
    m.Title = QStringLiteral("港の海底");
    m.Rect = FRect(139, 35, 139.1, 35.1);
    m.CalcMinMax();
    // The binary branch of Export leaves Title alone, unlike the text and sheet branches, which
    // replace it with the file name. The title read back must therefore be the one set above, not
    // "x".
    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("x.mesh"))), 1);
    QemHMesh back;
    ASSERT_EQ(back.Import(dir_.filePath(QStringLiteral("x.mesh"))), 1);
    EXPECT_EQ(back.Heights, m.Heights);
    EXPECT_EQ(back.Title, m.Title);
    QemHMesh missing;
    EXPECT_EQ(missing.Import(dir_.filePath(QStringLiteral("none.csv"))), 0);
}

// A 3 x 2 plane mesh at factor 0.001: south row (0.25, no data, 1), north (water, -2, 1.5).
void SmallMesh(QemHMesh& m)
{
    m.Width = 3;
    m.Height = 2;
    // Index 0 is the south-west cell and index 3 starts the northern row, so the writers have to
    // turn the rows round.
    m.Heights = {250, N, 1000, W, -2000, 1500};
    m.HeightFactor = 0.001;
    m.CoordType = 1;
    m.Rect = FRect(-100, 200, 200, 400);
    m.CalcMinMax();
}

// Mode 0 writes raw integers and mode 1 metres. The decimals come from the factor: log10(1 /
// 0.001) = 3, so 250 becomes 0.250. The codes are written as bare -9998 and -9999 in both modes,
// which the reader recognises by value.
TEST_F(HMeshFilesTest, CsvWriterRawOrMetresNorthFirst)
{
    QemHMesh m;
    SmallMesh(m);
    for (const auto& [mode, expected] : {std::pair{0, "-9999,-2000,1500\r\n250,-9998,1000\r\n"},
                                         {1, "-9999,-2.000,1.500\r\n0.250,-9998,1.000\r\n"}}) {
        auto file = ZuFile::CreateDefault(dir_.filePath(QStringLiteral("o.csv")));
        ASSERT_TRUE(file);
        ASSERT_EQ(m.WriteCsv(file.get(), mode), 1);
        // The file must be closed before Read opens it by name, so that the comparison sees the
        // complete content.
        file->Close();
        EXPECT_EQ(Read(QStringLiteral("o.csv")), QByteArray(expected)) << mode;
    }
    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("renamed.txt"))), 1);
    EXPECT_EQ(m.Title, QStringLiteral("renamed"));
    // Read back: the same cells (the CSV reader needs 4 x 4).
    QemHMesh empty;
    // Export has already created the file when WriteCsv finds the mesh empty, so the result is 0
    // although opening succeeded.
    EXPECT_EQ(empty.Export(dir_.filePath(QStringLiteral("e.csv"))), 0);
}

// For 35.9999999 the minutes come to 59 and the seconds to 59.9996. From 59.9 on, the seconds
// become 0 and the minutes 60, while the degrees stay at 35, giving "0356000". A negative angle is
// one character longer, as the sign comes in front of the three degree digits.
TEST(HMeshSheetTest, AngleTextCarriesSecondsIntoMinutesOnly)
{
    QByteArray t;
    for (const auto& [angle, tenths, expected] : {std::tuple{35.9999999, 0, "0356000"},
                                                  {139.5, 0, "1393000"},
                                                  {-35.25, 0, "-0351500"},
                                                  {35.123456, 1, "0350724.4"},
                                                  {139.0, 1, "1390000.0"}}) {
        FormatDms(angle, t, tenths);
        EXPECT_EQ(t, QByteArray(expected)) << angle;
    }
    // CopyFieldText neither pads nor terminates: the second, shorter text leaves "cd" from the
    // first. The buffer has no closing zero, so the comparison passes its length.
    char field[6] = {'.', '.', '.', '.', '.', '.'};
    CopyFieldText(field, "abcdefgh", 4);
    EXPECT_EQ(QByteArray(field, 6), QByteArray("abcd.."));
    CopyFieldText(field, "xy", 4);
    EXPECT_EQ(QByteArray(field, 6), QByteArray("xycd.."));
}

TEST_F(HMeshFilesTest, SheetHeaderRowFlagsAndNumberedRecords)
{
    // 3 rows of 2 in degrees at 139.25E 35.5N; the middle row has no data.
    QemHMesh m;
    m.Width = 2;
    m.Height = 3;
    m.Heights = {100, 2345, N, W, -50, 7};  // south row first
    m.HeightFactor = 0.1;
    m.CoordType = 2;
    m.JGD = 1;
    m.Rect = FRect(139.25, 35.5, 139.375, 35.5 + 1 / 12.0);
    m.Title = QStringLiteral("横須賀沖の海底地形図です");  // 24 bytes in CP932
    // "dem" has no leading digits, so the code from the name is 0. That is below 300000, and
    // WriteSheet works the code out from the south-west corner.
    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("dem.mem"))), 1);
    const QByteArray bytes = Read(QStringLiteral("dem.mem"));
    // One header of 1011 bytes and two records of 9 + 2 * 5 + 2 = 21 bytes; the empty row adds
    // nothing.
    ASSERT_EQ(bytes.size(), 1011 + 2 * (2 * 5 + 11));
    // The same small nudge as in WriteSheet keeps a corner lying exactly on a square's edge from
    // falling into the neighbouring square.
    const int code = MeshCode::FromLonLat2(139.25 + 1e-9, 35.5 + 1e-9);
    EXPECT_EQ(bytes.mid(0, 11), QByteArray::number(code) + "25000");
    EXPECT_EQ(bytes.mid(23, 6), "000200");  // the size field, cut by the south edge
    EXPECT_EQ(bytes.mid(29, 7), "0353000");
    EXPECT_EQ(bytes.mid(36, 7), "1391500");
    EXPECT_EQ(bytes.mid(142, 3), "003");
    EXPECT_EQ(bytes.mid(225, 3), "101");
    EXPECT_EQ(bytes.mid(744, 1), "1");
    EXPECT_EQ(bytes.mid(765, 8), "0353000.");  // cut at the field's 8 bytes
    EXPECT_EQ(bytes.mid(1009, 2), "\r\n");
    EXPECT_EQ(bytes.mid(58, 20).size(), 20);
    // The title was cut at a whole character: 10 double-byte characters.
    EXPECT_EQ(bytes.mid(58, 20), QByteArray::fromHex("89a1907b89ea89ab82cc8a4392ea926e8c60907d"));
    // Records: north row = 1, the empty row 2 left out.
    const QByteArray r1 = bytes.mid(1011, 21), r3 = bytes.mid(1032, 21);
    // Fields hold tenths of a metre: raw -50 * 0.1 * 10 = -50, and the sign takes one of the five
    // places, giving "-0050". The second record still says 003, so a reader can tell which row was
    // left out.
    EXPECT_EQ(r1, QByteArray::number(code) + "001" + "-0050" + "00007" + "\r\n");
    EXPECT_EQ(r3, QByteArray::number(code) + "003" + "00100" + "02345" + "\r\n");
    // The name replaces the title only after the sheet is written, which is why the header above
    // still carries the long one.
    EXPECT_EQ(m.Title, QStringLiteral("dem"));

    // A 6-digit name is the code.
    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("523971.sem"))), 1);
    EXPECT_EQ(Read(QStringLiteral("523971.sem")).left(11), "52397125000");
}

TEST_F(HMeshFilesTest, GeoTiffExportIsReadByGdalAndReadBack)
{
    QemHMesh m;
    SmallMesh(m);
    const QString path = dir_.filePath(QStringLiteral("m.tif"));
    // Mode 3 multiplies metres by 100: raw 250 is 0.25 m and becomes sample 25. The codes are
    // written unscaled as -9998 and -9999.
    ASSERT_EQ(m.WriteTiff(path, 3, 0), 1);  // centimetres
    // Flag 2 asks for floating-point samples, which WriteTiff refuses before it creates a file.
    EXPECT_EQ(m.WriteTiff(dir_.filePath(QStringLiteral("f.tif")), 0, 2), 0);
    QProcess info;
    ASSERT_TRUE(KivTesting::StartJudge(info, QStringLiteral("gdalinfo"), {QStringLiteral("-json"), path}));
    ASSERT_TRUE(info.waitForFinished(60000));
    const QJsonObject json = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
    EXPECT_EQ(json[u"size"].toArray(), (QJsonArray{3, 2}));
    const QJsonArray corner = json[u"cornerCoordinates"].toObject()[u"lowerLeft"].toArray();
    ASSERT_EQ(corner.size(), 2);
    // The corner GDAL reports is the outer edge of the south-west cell, equal to the mesh
    // rectangle's x0 and y0, not the cell's centre.
    EXPECT_NEAR(corner[0].toDouble(), -100, 1e-6);
    EXPECT_NEAR(corner[1].toDouble(), 200, 1e-6);
    QemHMesh back;
    ASSERT_EQ(back.ReadTiff(path, 1), 1);
    // Centimetre samples read as metres x 1000 of the sample.
    EXPECT_EQ(Row(back, 0), (std::vector<int32_t>{25000, N, 100000}));
    EXPECT_EQ(Row(back, 1), (std::vector<int32_t>{W, -200000, 150000}));
}

}  // namespace

namespace {

// GDAL writes the rasters: 32-bit floats tiled, 16-bit integers in strips,
// and an RGB image, which is no height raster.
TEST_F(HMeshFilesTest, GeoTiffHeightsOfGdalsRasters)
{
    const QString asc = Write(QStringLiteral("src.asc"),
                              "ncols 4\nnrows 4\nxllcorner 139\nyllcorner 35\n"
                              "cellsize 0.25\nNODATA_value -1\n"
                              "12.3456 -9999 -9998 1\n2 3 4 5\n6 7 8 9\n-1 -2.5 0 1000\n");
    // Runs gdal_translate on the ASCII grid and returns the new file's path. The reference system
    // is assigned here because the grid text carries none. EXPECT is needed because ASSERT cannot
    // be used in a function that returns a value.
    const auto translate = [&](const QStringList& args, const QString& out) {
        EXPECT_EQ(KivTesting::ExecuteJudge(QStringLiteral("gdal_translate"),
                                           QStringList{QStringLiteral("-q"), QStringLiteral("-a_srs"),
                                                       QStringLiteral("EPSG:6668")} +
                                               args + QStringList{asc, dir_.filePath(out)}),
                  0);
        return dir_.filePath(out);
    };
    // The 4 x 4 raster fills only a corner of its single 16 x 16 tile, so the reader has to leave
    // out the tile's padding.
    const QString floats =
        translate({QStringLiteral("-ot"), QStringLiteral("Float32"), QStringLiteral("-co"),
                   QStringLiteral("TILED=YES"), QStringLiteral("-co"), QStringLiteral("BLOCKXSIZE=16"),
                   QStringLiteral("-co"), QStringLiteral("BLOCKYSIZE=16")},
                  QStringLiteral("f.tif"));
    QemHMesh f;
    ASSERT_EQ(f.Import(floats), 1);
    EXPECT_EQ(f.Title, QStringLiteral("f"));
    EXPECT_EQ(f.CoordType, 2);
    EXPECT_NEAR(f.Rect.x0, 139, 1e-9);
    EXPECT_NEAR(f.Rect.y1, 36, 1e-9);
    // 12.3456 m in single precision times 1000, truncated; the ASCII grid's
    // no-data (-1) is GDAL's, an ordinary -1 m here.
    EXPECT_EQ(Row(f, 3), (std::vector<int32_t>{12345, W, N, 1000}));
    // A 0 stays an ordinary height here, whereas the .hgt and .dem readers take it as water.
    EXPECT_EQ(Row(f, 0), (std::vector<int32_t>{-1000, -2500, 0, 1000000}));

    const QString shorts =
        translate({QStringLiteral("-ot"), QStringLiteral("Int16")}, QStringLiteral("s.tif"));
    QemHMesh s;
    ASSERT_EQ(s.Import(shorts), 1);
    // GDAL has already reduced 12.3456 to the integer 12, which comes back as 12000.
    EXPECT_EQ(Row(s, 3), (std::vector<int32_t>{12000, W, N, 1000}));
    EXPECT_EQ(Row(s, 1), (std::vector<int32_t>{6000, 7000, 8000, 9000}));

    // Band 1 is taken three times, giving three 8-bit samples per pixel, and Import must return 0
    // for it.
    const QString rgb =
        translate({QStringLiteral("-ot"), QStringLiteral("Byte"), QStringLiteral("-b"), QStringLiteral("1"),
                   QStringLiteral("-b"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("1")},
                  QStringLiteral("rgb.tif"));
    QemHMesh c;
    EXPECT_EQ(c.Import(rgb), 0);
}

}  // namespace

namespace {

TEST_F(HMeshFilesTest, AsciiGridByItsLowerLeftCentre)
{
    const QString path = Write(QStringLiteral("c.asc"),
                               "ncols 4\nnrows 4\nxllcenter 105\nyllcenter 205\ncellsize 10\n"
                               "1 2 3 4\n5 6 7 8\n1 1 1 1\n0 0 0 9\n");
    QemHMesh m;
    ASSERT_EQ(m.Import(path), 1);
    // The header gives the centre of the south-west cell, so half a cell is taken off: 105 - 5 =
    // 100 and 205 - 5 = 200. The east edge is then 100 + 4 * 10 = 140.
    EXPECT_EQ(m.Rect.x0, 100);
    EXPECT_EQ(m.Rect.y0, 200);
    EXPECT_EQ(m.Rect.x1, 140);
    EXPECT_EQ(Row(m, 3), (std::vector<int32_t>{1000, 2000, 3000, 4000})) << "no header line read as data";
    EXPECT_EQ(Row(m, 0), (std::vector<int32_t>{0, 0, 0, 9000}));
}

TEST_F(HMeshFilesTest, DemHonoursNoDataByteOrderAndRowPadding)
{
    // GDAL's EHdr (little-endian, NODATA -9999) renamed to .dem and .HDR.
    const QString asc = Write(QStringLiteral("e.asc"),
                              "ncols 4\nnrows 4\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n"
                              "NODATA_value -9999\n"
                              "-9999 1 2 3\n4 0 6 7\n8 9 -9999 11\n300 -12 13 14\n");
    ASSERT_EQ(KivTesting::ExecuteJudge(
                  QStringLiteral("gdal_translate"),
                  {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("EHdr"), QStringLiteral("-ot"),
                   QStringLiteral("Int16"), asc, dir_.filePath(QStringLiteral("e.bil"))}),
              0);
    // Both files are renamed to the same base, since the reader finds the header by the grid's
    // name with .HDR.
    ASSERT_TRUE(
        QFile::rename(dir_.filePath(QStringLiteral("e.bil")), dir_.filePath(QStringLiteral("g.dem"))));
    ASSERT_TRUE(
        QFile::rename(dir_.filePath(QStringLiteral("e.hdr")), dir_.filePath(QStringLiteral("g.HDR"))));
    QemHMesh g;
    ASSERT_EQ(g.Import(dir_.filePath(QStringLiteral("g.dem"))), 1);
    EXPECT_EQ(Row(g, 3), (std::vector<int32_t>{N, 1, 2, 3}));
    EXPECT_EQ(Row(g, 2), (std::vector<int32_t>{4, W, 6, 7}));
    // 300 proves the byte order: its bytes are 2C 01 in the file and would read as 11265 the other
    // way round.
    EXPECT_EQ(Row(g, 0), (std::vector<int32_t>{300, -12, 13, 14}));
    EXPECT_NEAR(g.Rect.x0, 139, 1e-9);
    EXPECT_NEAR(g.Rect.y1, 36, 1e-9);

    // Big-endian by hand: two bytes skipped, rows padded to 10 bytes.
    QByteArray grid("\xAB\xCD", 2);
    // Each row is 4 samples of 2 bytes plus 2 bytes of padding, matching BANDROWBYTES 10. 258 is
    // 01 02, which swapped would be 513, and padding taken for a sample would show as 32639.
    for (int r = 0; r < 2; ++r) {
        for (int16_t v : {int16_t(-9999), int16_t(258), int16_t(-2), int16_t(7)}) {
            grid += char(uint16_t(v) >> 8);
            grid += char(v & 0xFF);
        }
        grid += QByteArray("\x7F\x7F", 2);
    }
    Write(QStringLiteral("b.HDR"),
          "BYTEORDER M\r\nNROWS 2\r\nNCOLS 4\r\nNBANDS 1\r\nNBITS 16\r\nSKIPBYTES 2\r\nBANDROWBYTES 10\r\n"
          "NODATA -9999\r\nULXMAP 139.05\r\nULYMAP 35.95\r\nXDIM 0.1\r\nYDIM 0.1\r\n");
    QemHMesh b;
    ASSERT_EQ(b.Import(Write(QStringLiteral("b.dem"), grid)), 1);
    // Mesh row 0 is the second row in the file, so it comes out right only if both the skipped
    // bytes and the row padding are stepped over.
    EXPECT_EQ(Row(b, 0), (std::vector<int32_t>{N, 258, -2, 7}));
    EXPECT_EQ(Row(b, 1), (std::vector<int32_t>{N, 258, -2, 7}));
}

// A chart's sea floor: heights below zero go out as signed samples, so that
// GDAL reads every cell as it went (its statistics, one cell, all cells),
// and so does our own reader.
TEST_F(HMeshFilesTest, GeoTiffHeightsBelowTheSeaReadByGdalAsTheyWent)
{
    QemHMesh m;
    m.Width = 4;
    m.Height = 3;
    m.HeightFactor = 0.001;
    m.CoordType = 2;
    m.Rect = FRect(139.5, 35.0, 139.9, 35.3);
    // The southern row first, as the mesh keeps them.
    m.Heights = {-1450000, -830000, -32000, 0, -120000, -9000, 2000, W, -10920000, -1000, 776000, 32767000};
    m.CalcMinMax();
    const QString path = dir_.filePath(QStringLiteral("sea.tif"));
    // 32767000 is 32767 m, the highest value FitsTiffMetres lets through. Without the signed mark,
    // -10920 would read as 65536 - 10920 = 54616.
    ASSERT_EQ(m.Export(path), 1);
    // GDAL's order: the northern row first; the water code as written.
    const std::vector<double> metres = {-10920, -1, 776, 32767, -120, -9, 2, -9999, -1450, -830, -32, 0};
    // The expected statistics count the water code -9999 as a plain sample, and the deviation
    // divides by all 12 cells, not 11.
    double sum = 0, squares = 0;
    for (double v : metres) sum += v;
    const double mean = sum / double(metres.size());
    for (double v : metres) squares += (v - mean) * (v - mean);

    QProcess info;
    ASSERT_TRUE(KivTesting::StartJudge(info, QStringLiteral("gdalinfo"),
                                       {QStringLiteral("-json"), QStringLiteral("-stats"), path}));
    ASSERT_TRUE(info.waitForFinished(60000));
    const QJsonObject band =
        QJsonDocument::fromJson(info.readAllStandardOutput()).object()[u"bands"].toArray()[0].toObject();
    EXPECT_EQ(band[u"type"].toString(), QStringLiteral("Int16"));
    EXPECT_EQ(band[u"minimum"].toDouble(), -10920);
    EXPECT_EQ(band[u"maximum"].toDouble(), 32767);
    EXPECT_NEAR(band[u"mean"].toDouble(), mean, 1e-3);
    EXPECT_NEAR(band[u"stdDev"].toDouble(), std::sqrt(squares / double(metres.size())), 1e-3);

    // One cell: the deepest of the southern row.
    QProcess cell;
    ASSERT_TRUE(
        KivTesting::StartJudge(cell, QStringLiteral("gdallocationinfo"),
                               {QStringLiteral("-valonly"), path, QStringLiteral("0"), QStringLiteral("2")}));
    ASSERT_TRUE(cell.waitForFinished(60000));
    EXPECT_EQ(cell.readAllStandardOutput().trimmed(), QByteArray("-1450"));

    // Every cell, as GDAL lists them.
    const QString xyz = dir_.filePath(QStringLiteral("sea.xyz"));
    ASSERT_EQ(KivTesting::ExecuteJudge(
                  QStringLiteral("gdal_translate"),
                  {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("XYZ"), path, xyz}),
              0);
    std::vector<double> listed;
    for (const QByteArray& line : Read(QStringLiteral("sea.xyz")).split('\n')) {
        // Each cell is listed as x, y and value; the empty piece after the last line break has
        // fewer words and is skipped.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3) listed.push_back(words[2].toDouble());
    }
    EXPECT_EQ(listed, metres);

    QemHMesh back;
    ASSERT_EQ(back.Import(path), 1);
    // Every height here is a whole number of metres, so nothing is lost to rounding and the raw
    // values must match exactly.
    EXPECT_EQ(back.Heights, m.Heights);
}

TEST_F(HMeshFilesTest, ExportsInMetresComeBackAsTheyWent)
{
    // 4 x 4 at factor 0.001 with heights beyond 32.767 m.
    QemHMesh m;
    m.Width = m.Height = 4;
    m.HeightFactor = 0.001;
    m.CoordType = 1;
    m.Rect = FRect(0, 0, 40, 40);
    m.Heights = {40000, 1250, N, W, -45000, 0, 7000, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 123456};
    m.CalcMinMax();
    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("r.csv"))), 1);
    QemHMesh csv;
    ASSERT_EQ(csv.Import(dir_.filePath(QStringLiteral("r.csv"))), 1);
    // Three decimals carry the whole precision of factor 0.001, so the text form returns each cell
    // unchanged, including 123.456.
    EXPECT_EQ(csv.Heights, m.Heights);

    ASSERT_EQ(m.Export(dir_.filePath(QStringLiteral("r.tif"))), 1);
    // GDAL at the south-west (40 m) and north-east (123.456 m) cells.
    for (const auto& [column, row, expected] : {std::tuple{0, 3, "40"}, {3, 0, "123"}}) {
        QProcess info;
        ASSERT_TRUE(
            KivTesting::StartJudge(info, QStringLiteral("gdallocationinfo"),
                                   {QStringLiteral("-valonly"), dir_.filePath(QStringLiteral("r.tif")),
                                    QString::number(column), QString::number(row)}));
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_EQ(info.readAllStandardOutput().trimmed(), QByteArray(expected)) << "whole metres, not raw";
    }
    QemHMesh tif;
    ASSERT_EQ(tif.Import(dir_.filePath(QStringLiteral("r.tif"))), 1);
    // 1250 is 1.25 m, rounds to the sample 1 and comes back as 1000. The TIFF form keeps only
    // whole metres, unlike the text above.
    EXPECT_EQ(Row(tif, 0), (std::vector<int32_t>{40000, 1000, N, W})) << "whole metres";
    EXPECT_EQ(Row(tif, 1), (std::vector<int32_t>{-45000, 0, 7000, 1000}));

    // 40000 m exceeds 32767, and Export returns 0 before WriteTiff is called, so no file is
    // started.
    m.Heights[0] = 40000000;  // 40 km: no 16-bit sample holds it
    EXPECT_EQ(m.Export(dir_.filePath(QStringLiteral("big.tif"))), 0);
}

}  // namespace
