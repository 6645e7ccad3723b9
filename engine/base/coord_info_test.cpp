/*
 * Checks the CoordInfo record itself: defaults, the binary block, the values derived from it, the
 * type tests and the comparison of frames. PlaneFrame and DegreeFrame edit the record in place and
 * call Recalc, while other tests pass a changed copy to SetRecord, so both ways of updating a
 * frame are covered. The block tests read a fixture file through CMemFile and compare the result
 * with the bytes it came from.
 */
#include "engine/base/coord_info.h"

#include <cstring>

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include "util/core/zu_file_base.h"

namespace {

// A file that cannot be opened gives an empty array, so callers assert the size before using the
// bytes.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

CoordInfo PlaneFrame(double x0, double y0, double x1, double y1)
{
    CoordInfo f;
    // This is a reference into the frame, so the edits bypass SetRecord. Recalc has to follow, or
    // corners 1 and 3 and the tolerance would still belong to the default frame.
    CoordInfoRecord& r = f.Rec();
    r.Type = 1;
    r.RectQP[0] = {x0, y0};
    r.RectQP[2] = {x1, y1};
    f.Recalc();
    return f;
}

// Same steps as PlaneFrame, with the datum chosen by the caller because metres and projection
// depend on it.
CoordInfo DegreeFrame(double x0, double y0, double x1, double y1, int jgd = 1)
{
    CoordInfo f;
    CoordInfoRecord& r = f.Rec();
    r.Type = 2;
    r.JGD = static_cast<uint8_t>(jgd);
    r.DegQP[0] = {x0, y0};
    r.DegQP[2] = {x1, y1};
    f.Recalc();
    return f;
}

}  // namespace

TEST(CoordInfoRecord, DefaultFrameIsPaperSheet)
{
    CoordInfo f;
    const CoordInfoRecord& r = f.Rec();
    EXPECT_TRUE(f.IsPaper());
    EXPECT_EQ(r.PaperSize.width, 800);
    EXPECT_EQ(r.PaperSize.height, 600);
    EXPECT_EQ(f.GetScaleDenomi(), 2500);
    // The sheet covers 2000 m of ground at 1:2500, and 2000 times 1e-10 is 2e-7.
    EXPECT_DOUBLE_EQ(f.GetTolerance(), 2e-7);
    EXPECT_EQ(r.CoordZ.Factor, 0.001);
    EXPECT_EQ(r.RectKei, 9);
    EXPECT_EQ(r.DegCentre.x, 139.0625);
    EXPECT_EQ(r.DegCentre.y, 35.375);
    EXPECT_EQ(r.RectResolution[1], 1000);
    double mx = 0, my = 0;
    EXPECT_EQ(f.GetMetresPerUnit(mx, my), 1);
    EXPECT_EQ(mx, 1.0);
}

// The block written by an independent writer: every field from its offset,
// and written back byte for byte (reserved bytes included).
TEST(CoordInfoRecord, FrameBlockMatchesIndependentLayout)
{
    const QByteArray bytes = Fixture("coord_frame_block.bin");
    ASSERT_EQ(bytes.size(), CoordInfo::kBlockSize);
    ASSERT_EQ(CoordInfo::kBlockSize, 788);

    // The stream reads straight from the array's buffer, so bytes must outlive it. The cast is
    // there because CMemFile takes a writable pointer.
    CMemFile in(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                static_cast<uint64_t>(bytes.size()));
    CoordInfo f;
    ASSERT_EQ(f.ReadBinary(&in), 1);
    const CoordInfoRecord& r = f.Rec();
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(r.JGD, 2);
    EXPECT_EQ(r.RectCornerMode, 1);
    EXPECT_EQ(r.RectQP[0].x, 10);
    EXPECT_EQ(r.RectQP[3].z, 13.5);
    // From here most fixture values name their own byte offset in the record, often plus a half:
    // 104.5 sits at offset 104 and 236.5 at 236. A wrong value therefore shows which offset was
    // read instead.
    EXPECT_EQ(r.RectResolution[0], 104.5);
    EXPECT_EQ(r.RectResolution[1], 112.5);
    EXPECT_EQ(r.RectKei, 9);
    EXPECT_EQ(r.UtmZone, 54);
    EXPECT_EQ(r.RectScaleDenomi, 128.5);
    EXPECT_EQ(r.DegCornerMode, 1);
    EXPECT_EQ(r.DegQP[0].x, 140);
    EXPECT_EQ(r.DegQP[3].y, 143.25);
    EXPECT_EQ(r.DegPixelsPerDegree.x, 236.5);
    EXPECT_EQ(r.DegPixelsPerDegree.y, 244.5);
    EXPECT_EQ(r.HorizontalUnit, 252.5);
    EXPECT_EQ(r.VerticalUnit, 260.5);
    EXPECT_EQ(r.HorizontalPixel, 268.5);
    EXPECT_EQ(r.VerticalPixel, 276.5);
    EXPECT_EQ(r.DegScaleDenomi, 284.5);
    EXPECT_EQ(r.DegCentre.x, 292);
    EXPECT_EQ(r.DegOriginUtm.z, 316.5);
    EXPECT_EQ(r.MetresPerDegree.x, 340.5);
    EXPECT_EQ(r.MetresPerDegree.y, 348.5);
    EXPECT_EQ(r.PaperSize.width, 356.5);
    EXPECT_EQ(r.PaperSize.height, 364.5);
    EXPECT_EQ(r.PaperResolution[0], 372.5);
    EXPECT_EQ(r.PaperResolution[1], 380.5);
    EXPECT_EQ(r.PaperScaleDenomi, 388.5);
    EXPECT_EQ(r.PaperOrigin.y, 396.25);
    EXPECT_EQ(r.CoordZ.Offset, 420.5);
    EXPECT_EQ(r.CoordZ.Factor, 428.5);
    // The fixture sets both ToleranceFixed and CornersFixed, so the stored tolerance and corners
    // are expected back as they are and not derived anew.
    EXPECT_EQ(r.Tolerance, 436.5);
    EXPECT_EQ(r.ToleranceFixed, 444);
    EXPECT_EQ(r.CornersFixed, 1);
    EXPECT_EQ(r.ProjectionFlag, 452);
    EXPECT_EQ(r.Reserved[1], 10);

    CMemFile out;
    ASSERT_EQ(f.WriteBinary(&out), 1);
    ASSERT_EQ(out.GetLength(), 788u);
    // Detach hands the buffer over to the test, which releases it with free.
    uint8_t* written = out.Detach();
    EXPECT_EQ(std::memcmp(written, bytes.data(), 788), 0);
    free(written);
}

// A refused or short block leaves the frame as it was.
TEST(CoordInfoRecord, DamagedBlockIsRefusedAndChangesNothing)
{
    const QByteArray good = Fixture("coord_frame_block.bin");
    ASSERT_EQ(good.size(), 788);
    struct Case {
        const char* what;
        // Each case cuts the block to length and then overwrites four bytes at offset with value.
        // The two short cases write the valid head size of 96, so their length is the sole defect.
        int offset;
        int32_t value;
        int length;
    } cases[] = {
        {"head size 95", 0, 95, 788},
        {"record size 420", 16, 420, 788},
        {"short record", 0, 96, 700},
        {"short head", 0, 96, 50},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good.left(c.length);
        // The patch is skipped where it would reach past the shortened copy. Calling data()
        // detaches the copy, so the good block stays intact for the next case.
        if (c.offset + 4 <= bytes.size()) std::memcpy(bytes.data() + c.offset, &c.value, 4);
        CMemFile in(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()));
        CoordInfo f;
        CoordInfoRecord before;
        f.GetRecord(before);
        EXPECT_EQ(f.ReadBinary(&in), 0) << c.what;
        EXPECT_TRUE(f.IsPaper()) << c.what;
        EXPECT_EQ(f.Rec().PaperOrigin.x, before.PaperOrigin.x) << c.what;
        EXPECT_EQ(f.Rec().Type, before.Type) << c.what;
    }
}

TEST(CoordInfoRecord, RecalcDerivesAxisParallelCorners)
{
    CoordInfo f = PlaneFrame(10, 20, 30, 50);
    // Corner 1 takes x from corner 0 and y from corner 2; corner 3 takes them the other way round.
    EXPECT_EQ(f.Rec().RectQP[1].x, 10);
    EXPECT_EQ(f.Rec().RectQP[1].y, 50);
    EXPECT_EQ(f.Rec().RectQP[3].x, 30);
    EXPECT_EQ(f.Rec().RectQP[3].y, 20);

    CoordInfoRecord r = f.Rec();
    // Now all four corners count as given, and SetRecord must not replace 1 and 3.
    r.CornersFixed = 1;
    r.RectQP[1] = {5, 45};
    r.RectQP[3] = {33, 17};
    f.SetRecord(r);
    EXPECT_EQ(f.Rec().RectQP[1].x, 5);
    EXPECT_EQ(f.Rec().RectQP[3].y, 17);
}

TEST(CoordInfoRecord, ToleranceFollowsExtent)
{
    EXPECT_DOUBLE_EQ(DegreeFrame(139, 35, 140, 36).GetTolerance(), 1e-10);
    // 20 degrees times 1e-10 would be 2e-9, but degree frames stop at 1e-9, a tighter limit than
    // the 1e-6 of plane frames.
    EXPECT_DOUBLE_EQ(DegreeFrame(120, 20, 140, 40).GetTolerance(), 1e-9);
    EXPECT_DOUBLE_EQ(PlaneFrame(0, 0, 2000, 1500).GetTolerance(), 2e-7);
    // The longer side alone counts: 100000 m would give 1e-5, which is cut to 1e-6.
    EXPECT_DOUBLE_EQ(PlaneFrame(0, 0, 100000, 1000).GetTolerance(), 1e-6);

    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.CoordZ.Factor = 0;
    r.Tolerance = 0;
    // A fixed tolerance is not derived from the extent, but zero is raised to 1e-15. A zero height
    // factor becomes 1, as it would flatten every height.
    r.ToleranceFixed = 1;
    f.SetRecord(r);
    EXPECT_EQ(f.Rec().CoordZ.Factor, 1.0);
    EXPECT_EQ(f.GetTolerance(), 1e-15);
}

TEST(CoordInfoRecord, TypeTests)
{
    struct Case {
        int type;
        int kei;
        int utm;
        // Local here means having no plane rectangular system: a UTM frame counts as local too,
        // yet its kind is 4. A paper frame is neither local nor plane, even with RectKei 9.
        bool local;
        bool plane;
        bool planeWithZone;
        int kind;
    } cases[] = {
        {4, 0, 0, true, false, false, 0},   // local
        {1, 0, 0, true, true, false, 0},    // plane without zones
        {1, 0, 54, true, true, false, 4},   // UTM
        {1, 9, 0, false, true, true, 1},    // plane rectangular
        {2, 0, 0, false, false, false, 2},  // degrees
        {3, 9, 0, false, false, false, 3},  // paper
        {7, 0, 0, false, false, false, 0},  // unset
    };
    for (const Case& c : cases) {
        CoordInfo f;
        CoordInfoRecord r = f.Rec();
        r.Type = static_cast<uint8_t>(c.type);
        r.RectKei = c.kei;
        r.UtmZone = c.utm;
        f.SetRecord(r);
        EXPECT_EQ(f.IsLocal(), c.local) << c.type << "/" << c.kei << "/" << c.utm;
        EXPECT_EQ(f.IsPlaneRect(), c.plane) << c.type;
        EXPECT_EQ(f.IsPlaneRect(true), c.planeWithZone) << c.type;
        EXPECT_EQ(f.GetFrameKind(), c.kind) << c.type << "/" << c.utm;
    }
    CoordInfo f;
    f.SetJgd(2);
    EXPECT_TRUE(f.IsJgd());
    EXPECT_TRUE(f.IsJgd2011());
    f.SetJgd(0);
    EXPECT_FALSE(f.IsJgd());
}

TEST(CoordInfoRecord, ProjectionFlagKeptOnlyByDegreeFrames)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.ProjectionFlag = 1;
    f.SetRecord(r);
    // The flag is dropped from the frame's own record. The copy r still holds 1, so changing its
    // type is enough for the second half.
    EXPECT_EQ(f.GetProjectionFlag(), 0);
    r.Type = 2;
    f.SetRecord(r);
    EXPECT_EQ(f.GetProjectionFlag(), 1);
}

TEST(CoordInfoRecord, UtmFrameTakesItsCentralMeridian)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.RectKei = 0;
    r.UtmZone = 54;
    f.SetRecord(r);
    // The meridian of a zone is 6 times its number minus 183, so zone 54 gives 141. It replaces
    // the default centre of 139.0625.
    EXPECT_EQ(f.Rec().DegCentre.x, 141);
}

TEST(CoordInfoRecord, IsSameFrame)
{
    CoordInfo a = PlaneFrame(0, 0, 100, 50);
    CoordInfoRecord o = a.Rec();
    EXPECT_EQ(a.IsSameFrame(o, 3), 1);
    o.RectQP[1] = {1, 1};  // derived corners of an axis-parallel frame are not compared
    EXPECT_EQ(a.IsSameFrame(o, 0), 1);
    o.RectQP[2].x = 101;
    // Corner 2 is given rather than derived, so a difference of 1 m there counts.
    EXPECT_EQ(a.IsSameFrame(o, 0), 0);

    o = a.Rec();
    o.JGD = 1;
    // The datum is compared when kSameDatum asks for it, and the height settings below in the same
    // way with kSameCoordZ.
    EXPECT_EQ(a.IsSameFrame(o, 0), 1);
    EXPECT_EQ(a.IsSameFrame(o, CoordInfo::kSameDatum), 0);
    o = a.Rec();
    o.CoordZ.Offset = 5;
    EXPECT_EQ(a.IsSameFrame(o, CoordInfo::kSameDatum), 1);
    EXPECT_EQ(a.IsSameFrame(o, CoordInfo::kSameCoordZ), 0);

    CoordInfo p;
    o = p.Rec();
    o.PaperOrigin.x += 1e-7;  // within the tolerance of 2e-7
    EXPECT_EQ(p.IsSameFrame(o, 0), 1);
    // The shift adds to the earlier one: 1.1e-6 in total, beyond 2e-7.
    o.PaperOrigin.x += 1e-6;
    EXPECT_EQ(p.IsSameFrame(o, 0), 0);
}

// Metres per degree of a degree frame: the UTM measure over the frame, and
// metres per data unit by ellipsoidal distance. GeodSolve (GRS80) gives
// 90869.350280 m along the parallel and 110947.467213 m along the meridian
// for one degree centred on the default sheet.
TEST(CoordInfoRecord, DegreeFrameMetresPerDegree)
{
    CoordInfo f;
    f.SetJgd(1);
    // The frame now measures in degrees, with the default sheet's centre as the place of
    // measurement.
    f.SetCoordType(2);
    double mx = 0, my = 0;
    EXPECT_EQ(f.GetMetresPerUnit(mx, my), 1);
    EXPECT_NEAR(mx, 90869.350280, 1e-4);
    EXPECT_NEAR(my, 110947.467213, 1e-4);
    // The UTM measure carries the zone's scale (0.9996 at the meridian and
    // more away from it) and stays within 0.1 % of the ground.
    EXPECT_NEAR(f.Rec().MetresPerDegree.x / 90869.35, 1.0, 1e-3);
    EXPECT_NEAR(f.Rec().MetresPerDegree.y / 110947.47, 1.0, 1e-3);
    // A zero easting would mean that the projected origin was never filled in.
    EXPECT_NE(f.Rec().DegOriginUtm.x, 0);
}

TEST(CoordInfoRecord, CopyKeepsRecordNotProjection)
{
    CoordInfo a = DegreeFrame(139, 35, 140, 36);
    CoordInfo b(a);
    // Each frame has a projection object of its own, so changing or destroying one copy cannot
    // disturb the other.
    EXPECT_NE(a.GetProjection(), b.GetProjection());
    EXPECT_EQ(b.IsSameFrame(a.Rec(), 3), 1);
}
