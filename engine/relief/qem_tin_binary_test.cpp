// The binary forms: our writer's bytes decoded by python's struct
// (testdata/tin_dump.py), files laid out from the offset tables
// (testing/tin_file_builder.h) for the readers, and damaged files.

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "engine/base/qem_file_header.h"
#include "engine/relief/qem_tin.h"
#include "engine/relief/testing/tin_file_builder.h"
#include "engine/relief/testing/tin_fixtures.h"
#include "engine/style/testing/python_dump.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

namespace {

// The code starts at -1, so the check for 0 also shows that the writer clears it.
std::vector<uint8_t> Written(QemTin& tin)
{
    ZuMemFile file;
    int code = -1;
    EXPECT_EQ(tin.WriteBinary(&file, &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Takes the bytes by value because the memory file wants a writable buffer. With currentOnly set,
// ReadBinary7 is called directly; ReadBinary would go on to the older reader, which could replace
// the code under test.
int ReadInto(QemTin& tin, std::vector<uint8_t> bytes, int* code, ZuProgress* progress = nullptr,
             bool currentOnly = false)
{
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    return currentOnly ? tin.ReadBinary7(&file, code, progress) : tin.ReadBinary(&file, code, progress);
}

// QByteArray copies the bytes here, so the result does not depend on the vector afterwards.
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A square over two triangles in zone IX, heights 1 to 4.
void MakeSquare(QemTin& tin)
{
    MakePlaneFrame(tin);
    FillPoints(tin, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}});
    // Both triangles contain points 1 and 3, so the diagonal 1-3 is the one edge with a neighbour
    // on each side.
    tin.AddTriangle(1, 2, 3, true);
    tin.AddTriangle(1, 3, 4, true);
    tin.RelinkNeighbours();
    // Neighbours are linked before the turn, so that the expected bytes show them moving together
    // with the corners.
    tin.OrientTriangles();
    tin.ReleaseArrays(4);
    tin.Disp = 3;
    tin.SetTitle(QStringLiteral("海図網"));
}

class Cancel : public ZuProgress {
public:
    // Cancels at the first position reported, which in both reader and writer comes after the
    // point section.
    int SetPos(int, int) override { return 1; }
};

// Checks the bytes with a decoder that shares no code with the writer, then reads them back. A
// mistake made alike in writer and reader would pass the second half but not the first.
TEST(TinBinaryTest, WrittenBytesDecodedByStructAndReadBack)
{
    QemTin tin;
    MakeSquare(tin);
    const std::vector<uint8_t> bytes = Written(tin);
    QString dump;
    ASSERT_NO_FATAL_FAILURE(DumpWithPython(KIV_TESTDATA "/tin_dump.py", Bytes(bytes), "square.ptn", &dump));
    const QStringList lines = dump.split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("header 96 8 0x700 32")));
    // The values are size, object id, Disp and triangle form. The id is taken from the network
    // because it is not a fixed number.
    EXPECT_TRUE(lines.contains(QStringLiteral("head 468 %1 3 0").arg(tin.GetId()))) << dump.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("title 海図網")));
    EXPECT_TRUE(lines.contains(QStringLiteral("block 1 2116 2116")));
    EXPECT_TRUE(lines.contains(QStringLiteral("frame_type 1 datum 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("points 5 120"))) << "element 0 is stored";
    EXPECT_TRUE(lines.contains(QStringLiteral("p 3 10 10 3")));
    // Two triangles and element 0 make three records of 128 bytes, 384 in all.
    EXPECT_TRUE(lines.contains(QStringLiteral("triangles 3 384")));
    EXPECT_FALSE(dump.contains(QStringLiteral("unexpected")));
    // Triangle 1: (1, 2, 3) turned clockwise to (1, 3, 2), its neighbour 2
    // across 1-3 now on side 0; centroid rounded in metres; box.
    EXPECT_TRUE(lines.contains(QStringLiteral("t 1 1 0 1 3 2 2 -1 -1 7 3 2 0.990148 0 0 10 10 1 3")))
        << dump.toStdString();

    QemTin back;
    int code = -1;
    ASSERT_EQ(ReadInto(back, bytes, &code), 1);
    EXPECT_EQ(back.PointCount, 4);
    EXPECT_EQ(back.TriangleCount, 2);
    EXPECT_EQ(back.Disp, 3);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("海図網"));
    EXPECT_EQ(back.Rec().RectKei, 9);
    EXPECT_EQ(back.ObjectVersion, 700);
    EXPECT_FALSE(back.IsModified());
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(back.Triangles[i].Id, tin.Triangles[i].Id);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(back.Triangles[i].V[k], tin.Triangles[i].V[k]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(back.Triangles[i].N[k], tin.Triangles[i].N[k]);
    }
    double h = 0;
    // The query lies exactly on point 3, so the height must be that point's 3 without a rounding
    // error.
    EXPECT_EQ(back.GetHeightAt({10, 10, 0}, h), 1);
    EXPECT_EQ(h, 3);
}

TEST(TinBinaryTest, EmptyNetworkWritesNoArrays)
{
    QemTin tin;
    tin.SetTitle(QString());
    const std::vector<uint8_t> bytes = Written(tin);
    QString dump;
    ASSERT_NO_FATAL_FAILURE(DumpWithPython(KIV_TESTDATA "/tin_dump.py", Bytes(bytes), "empty.ptn", &dump));
    // The line breaks on both sides make the whole line match, so a longer count that merely
    // starts with 0 would not pass.
    EXPECT_TRUE(dump.contains(QStringLiteral("\npoints 0 0\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\ntriangles 0 0\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\ntitle \n")));
    QemTin back;
    int code = -1;
    ASSERT_EQ(ReadInto(back, bytes, &code), 1);
    EXPECT_EQ(back.PointCount, 0);
    EXPECT_EQ(back.TriangleCount, 0);
    EXPECT_EQ(back.GetTitle(), QString());
}

// The square of MakeSquare as the file should hold it, already clockwise. Entry 0 of both lists is
// the unused element, so list indices equal point and triangle numbers.
TinFileSpec SquareSpec()
{
    TinFileSpec s;
    QemTin frame;
    MakePlaneFrame(frame);
    s.frame = frame.Rec();
    s.points = {{0, 0, 0}, {0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}};
    TinFileSpec::Triangle t1, t2;
    // Side 0 runs from corner 1 to corner 3, the shared diagonal, so the neighbour there is
    // triangle 2.
    t1.id = 1, t1.v[0] = 1, t1.v[1] = 3, t1.v[2] = 2, t1.n[0] = 2;
    t2.id = 2, t2.v[0] = 1, t2.v[1] = 4, t2.v[2] = 3;
    s.triangles = {TinFileSpec::Triangle{}, t1, t2};
    return s;
}

// The small records carry no box, centroid or normal, so the values checked here must come from
// the corners (0, 0, 1), (10, 10, 3) and (10, 0, 2). The centroid's x is 20 / 3, rounded to 7.
TEST(TinBinaryTest, OlderTriangleRecordsAreCompleted)
{
    TinFileSpec s = SquareSpec();
    s.triangleForm = 1;
    QemTin tin;
    int code = -1;
    ASSERT_EQ(ReadInto(tin, TinFileBuilder::Build(s, false), &code), 1) << code;
    ASSERT_EQ(tin.TriangleCount, 2);
    const TinTriangle& t = tin.Triangles[1];
    EXPECT_EQ(t.Id, 1);
    EXPECT_EQ(t.N[0], 2);
    EXPECT_EQ(t.MaxX, 10);
    EXPECT_EQ(t.MaxY, 10);
    EXPECT_EQ(t.MinZ, 1);
    EXPECT_EQ(t.MaxZ, 3);
    EXPECT_EQ(t.Centroid.x, 7);
    EXPECT_GT(t.Normal.z, 0.9);
    EXPECT_GE(tin.TriangleCapacity, 3) << "room for every record read";
}

TEST(TinBinaryTest, DegreeFramesRecomputeBoxesFromCorners)
{
    TinFileSpec s;
    QemTin frame;
    MakeDegreeFrame(frame);
    s.frame = frame.Rec();
    s.points = {{0, 0, 0}, {139.7, 35.6, 1}, {139.8, 35.6, 2}, {139.8, 35.7, 3}};
    TinFileSpec::Triangle t;
    t.id = 1, t.v[0] = 1, t.v[1] = 3, t.v[2] = 2;
    // Order: least x and y, greatest x and y, then least and greatest height. The plan values are
    // wider than the corners, so keeping them would show.
    const double stale[6] = {139, 35, 140, 36, -5, 50};
    std::copy(stale, stale + 6, t.box);
    s.triangles = {TinFileSpec::Triangle{}, t};
    QemTin tin;
    int code = -1;
    ASSERT_EQ(ReadInto(tin, TinFileBuilder::Build(s, false), &code), 1) << code;
    const TinTriangle& r = tin.Triangles[1];
    EXPECT_EQ(r.MinX, 139.7);
    EXPECT_EQ(r.MaxX, 139.8);
    EXPECT_EQ(r.MinY, 35.6);
    EXPECT_EQ(r.MaxY, 35.7);
    EXPECT_EQ(r.MinZ, -5) << "heights stay as read";
    EXPECT_EQ(r.MaxZ, 50);
}

// Each case spoils one property of a good file and goes to the current reader alone. A code of -1
// means that the reader failed without setting one.
TEST(TinBinaryTest, CurrentFormFailures)
{
    struct Case {
        const char* what;
        void (*change)(TinFileSpec&);
        int result;
        int code;
    };
    const Case cases[] = {
        {"another object", [](TinFileSpec& s) { s.headerType = 2; }, 0, kTinNotTin},
        {"too old", [](TinFileSpec& s) { s.headerVersion = 0x600; }, 0, kTinNotTin},
        {"head size", [](TinFileSpec& s) { s.headSize = 400; }, 0, kTinDamaged},
        {"block size", [](TinFileSpec& s) { s.blockSize = 2000; }, 0, kTinDamaged},
        {"unknown record form", [](TinFileSpec& s) { s.triangleForm = 2; }, 0, -1},
        // Counts that do not match their bytes, or claim more than a file holds.
        {"point count", [](TinFileSpec& s) { s.pointCountOverride = 6; }, 0, kTinDamaged},
        {"huge count",
         [](TinFileSpec& s) {
             // Count and byte length agree here, so only the cap and the file's length can refuse
             // the section.
             s.pointCountOverride = 0x7FFFFFFF;
             s.pointBytesOverride = int64_t{0x7FFFFFFF} * 24;
         },
         0, kTinDamaged},
        {"zero count", [](TinFileSpec& s) { s.pointCountOverride = 0; }, 0, kTinDamaged},
        // Corner numbers beyond the points, in live and empty slots.
        {"corner", [](TinFileSpec& s) { s.triangles[1].v[2] = 5; }, 0, kTinDamaged},
        {"negative corner", [](TinFileSpec& s) { s.triangles[2].v[0] = -3; }, 0, kTinDamaged},
        {"empty slot corner",
         [](TinFileSpec& s) {
             // An id of 0 marks the slot as empty, yet its corners are still checked: 99 is
             // refused.
             s.triangles[2].id = 0;
             s.triangles[2].v[1] = 99;
         },
         0, kTinDamaged},
        {"empty slot at 0", [](TinFileSpec& s) { s.triangles[2].id = -2; }, 1, 0},
        // Triangles without any point section: not even corner 0 exists.
        {"no points",
         [](TinFileSpec& s) {
             // The triangle records stay, with every corner 0. Without a point section there is no
             // element 0 for them to refer to.
             s.points.clear();
             for (auto& t : s.triangles) t = TinFileSpec::Triangle{};
         },
         0, kTinDamaged},
    };
    for (const Case& c : cases) {
        TinFileSpec s = SquareSpec();
        c.change(s);
        QemTin tin;
        int code = -1;
        EXPECT_EQ(ReadInto(tin, TinFileBuilder::Build(s, false), &code, nullptr, true), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(code, c.code) << c.what;
            // Even a failed read must leave a network whose corners can be used as indices.
            EXPECT_TRUE(tin.CornersValid()) << c.what;
        }
    }
    // A head cut short.
    std::vector<uint8_t> cut = TinFileBuilder::Build(SquareSpec(), false);
    // The header is complete, but only 300 of the head's 468 bytes follow.
    cut.resize(TinFileBuilder::Header(8, 0x700, false).size() + 300);
    QemTin tin;
    int code = -1;
    EXPECT_EQ(ReadInto(tin, cut, &code, nullptr, true), 0);
    EXPECT_EQ(code, kTinShortRead);
    Cancel cancel;
    // The file is good, so the cancel is the only reason left for a failure.
    EXPECT_EQ(ReadInto(tin, TinFileBuilder::Build(SquareSpec(), false), &code, &cancel, true), 0);
    EXPECT_EQ(code, kTinCancelled);
    QemTin square;
    MakeSquare(square);
    ZuMemFile out;
    EXPECT_EQ(square.WriteBinary(&out, &code, &cancel), 0);
    EXPECT_EQ(code, kTinCancelled);
}

// The older form keeps grid units: the frame turns them into data
// coordinates after half a unit is added and the sum rounded.
TinFileSpec OlderSpec(CoordInfo& frame)
{
    MakePlaneFrame(frame);
    CoordInfoRecord r = frame.Rec();
    // A factor other than 1 and an offset other than 0 make a height that was left unconverted, or
    // scaled twice, stand out.
    r.CoordZ.Factor = 0.5;
    r.CoordZ.Offset = 100;
    frame.SetRecord(r);
    TinFileSpec s;
    s.headerVersion = 0x602;
    s.headSize = 3092;
    s.blockSize = 1988;
    s.disp = 6;
    s.frame = frame.Rec();
    s.points = {{0, 0, 0}, {10, 20, 5}, {30, 20, 7}, {10, 40, 9}};
    TinFileSpec::Triangle t;
    // The neighbours 4 and 6 name no triangles of this file. They are only markers that show
    // whether the sides were swapped with the corners.
    t.id = 1, t.v[0] = 1, t.v[1] = 2, t.v[2] = 3, t.n[0] = 4, t.n[2] = 6;  // counter-clockwise
    // With half a unit added these become 16.9, 27.1 and 7.5, which round to 17, 27 and 8.
    t.centroid = {16.4, 26.6, 7};
    const double box[6] = {10, 20, 30, 40, 5, 9};
    std::copy(box, box + 6, t.box);
    s.triangles = {TinFileSpec::Triangle{}, t};
    s.path = QStringLiteral("C:\\data\\net.ptn");
    return s;
}

// Version 0x602 is below 0x700, so the current reader refuses the file and ReadBinary has to go
// back to the start before the older reader can succeed.
TEST(TinBinaryTest, OlderFormReadAfterTheCurrentReaderFails)
{
    CoordInfo frame;
    const TinFileSpec s = OlderSpec(frame);
    QemTin tin;
    int code = -1;
    ASSERT_EQ(ReadInto(tin, TinFileBuilder::Build(s, true), &code), 1) << code;
    EXPECT_EQ(tin.ObjectVersion, 600);
    EXPECT_EQ(tin.Disp, 6);
    EXPECT_EQ(tin.GetTitle(), QStringLiteral("network"));
    ASSERT_EQ(tin.PointCount, 3);
    _FPOINT expect;
    // The expected position comes from the frame itself, so the test fixes the shift and rounding
    // of the cell, not the frame's own formula.
    ASSERT_TRUE(frame.CellToData(_LPOINT(11, 21, 6), expect));
    EXPECT_EQ(tin.Points[1].x, expect.x) << "grid 10.0 is column 11";
    EXPECT_EQ(tin.Points[1].y, expect.y);
    EXPECT_EQ(tin.Points[1].z, 103);
    const TinTriangle& t = tin.Triangles[1];
    frame.CellToData(_LPOINT(17, 27, 8), expect);
    EXPECT_EQ(t.Centroid.x, expect.x);
    EXPECT_EQ(t.Centroid.z, 104);
    FRect box;
    // Uses the box corners unshifted: unlike points, they do not get the half unit.
    frame.ConvertRectCorners(10, 20, 30, 40, box);
    EXPECT_EQ(t.MinX, box.x0);
    EXPECT_EQ(t.MaxY, box.y1);
    EXPECT_EQ(t.MinZ, 102.5);
    EXPECT_EQ(t.MaxZ, 104.5);
    // Stored counter-clockwise: second and third corners swapped, and the
    // neighbours with them.
    EXPECT_EQ(t.V[1], 3);
    EXPECT_EQ(t.V[2], 2);
    EXPECT_EQ(t.N[0], 6);
    EXPECT_EQ(t.N[2], 4);

    // An older network without points or triangles reads as an empty one.
    TinFileSpec empty = OlderSpec(frame);
    // Without the two sections not even element 0 exists, and the conversion must cope with that.
    empty.points.clear();
    empty.triangles.clear();
    QemTin none;
    ASSERT_EQ(ReadInto(none, TinFileBuilder::Build(empty, true), &code), 1) << code;
    EXPECT_EQ(none.PointCount, 0);
    EXPECT_EQ(none.TriangleCount, 0);
}

// Runs through ReadBinary, so both readers see each file and the code checked is the one left by
// the older reader.
TEST(TinBinaryTest, OlderFormFailures)
{
    CoordInfo frame;
    struct Case {
        const char* what;
        void (*change)(TinFileSpec&);
        int code;
    };
    const Case cases[] = {
        {"another object", [](TinFileSpec& s) { s.headerType = 4; }, kTinNotTin},
        {"too old", [](TinFileSpec& s) { s.headerVersion = 0x500; }, kTinNotTin},
        {"head size", [](TinFileSpec& s) { s.headSize = 3000; }, kTinDamaged},
        {"block size", [](TinFileSpec& s) { s.blockSize = 2116; }, kTinDamaged},
        {"corner", [](TinFileSpec& s) { s.triangles[1].v[1] = 4; }, kTinDamaged},
        {"point bytes", [](TinFileSpec& s) { s.pointBytesOverride = 24; }, kTinDamaged},
    };
    for (const Case& c : cases) {
        TinFileSpec s = OlderSpec(frame);
        c.change(s);
        QemTin tin;
        tin.SetTitle(QStringLiteral("before"));
        int code = -1;
        EXPECT_EQ(ReadInto(tin, TinFileBuilder::Build(s, true), &code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        if (c.code == kTinNotTin) {
            // A header of the wrong kind or age must be refused before a member changes, so the
            // title set above has to survive both attempts.
            EXPECT_EQ(tin.GetTitle(), QStringLiteral("before")) << c.what;
        }
    }
    // A main block one byte short.
    std::vector<uint8_t> cut = TinFileBuilder::Build(OlderSpec(frame), true);
    // 3091 of the 3092 bytes remain after the header.
    cut.resize(TinFileBuilder::Header(8, 0x602, true).size() + 3091);
    QemTin tin;
    int code = -1;
    EXPECT_EQ(ReadInto(tin, cut, &code), 0);
    EXPECT_EQ(code, kTinShortRead);
}

}  // namespace
