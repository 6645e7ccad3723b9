/*
 * Checks the geometry of CoordInfo: setting and reading corners, converting between plane, degree
 * and paper frames, merging, turning, cropping, and building a frame from a grid code. Frames come
 * from Plane or Degree, which fill two opposite corners of a copied record and hand it to
 * SetRecord, or from a default CoordInfo, which is a paper sheet. Each test then calls one
 * operation and reads the outcome back through Rec, GetExtent or a quad. Expected figures are
 * either traceable by hand or taken from cs2cs.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"

namespace {

// In a plane frame x runs east and y runs north, both in metres from the origin of system kei.
// Passing kei 0 leaves the frame without a plane rectangular system, which some tests rely on.
CoordInfo Plane(double x0, double y0, double x1, double y1, int kei = 9, double scale = 2500)
{
    CoordInfo f;
    // Starting from a copy of the default record keeps sensible values in the fields not set here.
    // SetRecord then derives corners 1 and 3 from corners 0 and 2.
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.JGD = 1;
    r.RectKei = kei;
    r.RectScaleDenomi = scale;
    r.RectQP[0] = {x0, y0};
    r.RectQP[2] = {x1, y1};
    f.SetRecord(r);
    return f;
}

// The units are set to the full width and height, so pixelsX and pixelsY count pixels across the
// whole frame rather than per degree.
CoordInfo Degree(double x0, double y0, double x1, double y1, double pixelsX = 1000, double pixelsY = 1000)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 2;
    r.JGD = 1;
    r.DegQP[0] = {x0, y0};
    r.DegQP[2] = {x1, y1};
    r.HorizontalUnit = x1 - x0;
    r.VerticalUnit = y1 - y0;
    r.HorizontalPixel = pixelsX;
    r.VerticalPixel = pixelsY;
    f.SetRecord(r);
    return f;
}

// A tolerance of 0 demands exact equality, used where values must be carried over and not
// recomputed. The z value is not compared.
void ExpectCorner(const _FPOINT& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

}  // namespace

TEST(CoordInfoGeometry, QuadAndRotatedRectangle)
{
    CoordInfo f = Plane(0, 0, 100, 50);
    // Corner order used throughout: 0 is low x and low y, 1 is low x and high y, 2 is opposite to
    // 0, and 3 is high x and low y. An axis-parallel quad in this order needs no fixed corners.
    const _FPOINT square[4] = {{0, 0}, {0, 50}, {100, 50}, {100, 0}};
    ASSERT_EQ(f.SetQuad(square), 1);
    EXPECT_EQ(f.Rec().CornersFixed, 0);

    // Centre, width, height, then the angle in radians.
    ZuRotRect turned{50, 25, 100, 50, 30 * M_PI / 180};
    _FPOINT q[4];
    turned.GetCorners(q);
    ASSERT_EQ(f.SetQuad(q), 1);
    EXPECT_EQ(f.Rec().CornersFixed, 1);
    // With CornersFixed set, Recalc must leave corners 1 and 3 alone. Deriving them from 0 and 2
    // would turn the rectangle back into an axis-parallel one.
    f.Recalc();
    for (int i = 0; i < 4; ++i) ExpectCorner(f.Rec().RectQP[i], q[i].x, q[i].y, 0);
    ZuRotRect back;
    ASSERT_EQ(f.GetRotRect(back), 1);
    EXPECT_NEAR(back.width, 100, 1e-9);
    EXPECT_NEAR(back.height, 50, 1e-9);
    EXPECT_NEAR(back.cx, 50, 1e-9);

    CoordInfo g = Plane(0, 0, 1, 1);
    // Centre 500, 300 with half sizes 100 and 50 gives x from 400 to 600 and y from 250 to 350.
    ASSERT_EQ(g.SetRotRect({500, 300, 200, 100, 0}), 1);
    ExpectCorner(g.Rec().RectQP[0], 400, 250);
    ExpectCorner(g.Rec().RectQP[1], 400, 350);
    ExpectCorner(g.Rec().RectQP[3], 600, 250);
    FRect extent;
    ASSERT_EQ(g.GetExtent(extent), 1);
    EXPECT_EQ(extent, FRect(400, 250, 600, 350));
    ASSERT_EQ(g.SetRotRect({500, 300, 200, 100, 0.5}), 1);
    EXPECT_EQ(g.Rec().CornersFixed, 1);
    ASSERT_EQ(g.GetRotRect(back), 1);
    EXPECT_NEAR(back.width, 200, 1e-9);
    // The size of the angle is checked, not its sign.
    EXPECT_NEAR(std::fabs(back.angle), 0.5, 1e-9);

    CoordInfo paper;  // 800 x 600 mm at 1:2500
    ASSERT_EQ(paper.GetQuad(q), 1);
    // Paper corners are ground metres: 800 mm times 2500 is 2000 m, and 600 mm gives 1500 m.
    ExpectCorner(q[2], 2000, 1500);
    ASSERT_EQ(paper.GetRotRect(back), 1);
    EXPECT_EQ(back.cx, 1000);
    EXPECT_EQ(back.width, 2000);

    CoordInfo local;
    local.SetCoordType(4);
    // A type 4 frame has no quad to read and accepts no rotated rectangle.
    EXPECT_EQ(local.GetQuad(q), 0);
    EXPECT_EQ(local.SetRotRect(back), 0);
}

TEST(CoordInfoGeometry, PixelSizes)
{
    CoordInfo f = Plane(0, 0, 2000, 1500);  // 1000 cells per metre
    RECT rc;
    FRect size;
    ASSERT_EQ(f.GetPixelSize(size), 1);
    EXPECT_EQ(size, FRect(0, 0, 2000000, 1500000));
    EXPECT_EQ(f.GetPixelRect(&rc), 1);
    EXPECT_EQ(rc.right, 2000000);

    CoordInfo empty = Plane(0, 0, 0, 0);
    // A frame without area is refused rather than reported as an empty rectangle.
    EXPECT_EQ(empty.GetPixelRect(&rc), 0);
    CoordInfo huge = Plane(0, 0, 1e7, 1e7);  // 1e10 cells: beyond 32 bits
    EXPECT_EQ(huge.GetPixelRect(), 0);

    CoordInfo paper;
    ASSERT_EQ(paper.GetPixelSize(size), 1);
    // 200000 cells over 800 mm is 250 cells per millimetre of sheet.
    EXPECT_EQ(size, FRect(0, 0, 200000, 150000));
}

TEST(CoordInfoGeometry, ConvertToRectRoundsResolutionToPowerOfTen)
{
    // 0.1 degree of longitude near 35 N is about 9.1 km.
    struct Case {
        // Rounding goes by the logarithm: 37 has log 1.57, which rounds to 2 and gives 100, though
        // 10 is nearer by plain difference. 3 has log 0.48 and gives 1. 0.2 would give 0.1, but
        // the result does not drop below 1.
        double pixelsPerMetre;
        double resolution;
    } cases[] = {{37, 100}, {3, 1}, {0.2, 1}};
    for (const Case& c : cases) {
        // The frame is about 9100 m wide, so this pixel count yields the wanted number of pixels
        // per metre.
        CoordInfo f = Degree(139, 35, 139.1, 35.1, c.pixelsPerMetre * 9100, 1);
        ASSERT_EQ(f.ConvertToRect(0), 1);
        EXPECT_TRUE(f.IsPlaneRect(true));
        // The frame's middle at 139.05 E is 0.55 degree from the meridian of system VIII (138.5 E)
        // and about 0.78 from that of IX.
        EXPECT_EQ(f.Rec().RectKei, 8);  // nearest origin: no zone areas installed
        EXPECT_EQ(f.Rec().RectResolution[0], c.resolution) << c.pixelsPerMetre;
        EXPECT_EQ(f.Rec().RectResolution[1], c.resolution);
        // A rectangle in degrees is slightly turned and bent in the plane, so its four converted
        // corners have to be kept as they are.
        EXPECT_EQ(f.Rec().CornersFixed, 1);
    }
}

TEST(CoordInfoGeometry, ConvertBetweenKinds)
{
    // Plane -> degrees: corners by the plane system (cs2cs, JGD2000 system IX).
    CoordInfo f = Plane(-6000, -38000, -5000, -37000);
    ASSERT_EQ(f.ConvertToDegree(), 1);
    EXPECT_TRUE(f.IsDegree());
    ExpectCorner(f.Rec().DegQP[0], 139.7670664229, 35.6574688937);
    // 1000 m at 1000 cells per metre gives a million cells across, so the conversion keeps the
    // level of detail.
    EXPECT_EQ(f.Rec().HorizontalPixel, 1000000);
    EXPECT_EQ(f.Rec().DegScaleDenomi, 2500);
    // A frame already in degrees is not converted again, and the result says so with 0.
    EXPECT_EQ(f.ConvertToDegree(), 0);

    CoordInfo narrow = Plane(0, 0, 40, 40);  // about 0.00044 degree wide
    ASSERT_EQ(narrow.ConvertToDegree(), 1);
    // The unit stays at 0.001 degree although the frame itself is narrower.
    EXPECT_EQ(narrow.Rec().HorizontalUnit, 0.001);

    // A UTM zone beyond 60 gives no corners rather than wrong ones.
    CoordInfo badUtm = Plane(385000, 3950000, 386000, 3951000, 0);
    // With RectKei 0 the frame takes its system from UtmZone.
    CoordInfoRecord r = badUtm.Rec();
    r.UtmZone = 61;
    badUtm.SetRecord(r);
    // The conversion still returns 1, so zero corners are what reveals the unusable zone.
    ASSERT_EQ(badUtm.ConvertToDegree(), 1);
    ExpectCorner(badUtm.Rec().DegQP[0], 0, 0);

    CoordInfo p = Plane(100, 200, 2100, 1700);
    ASSERT_EQ(p.ConvertToPaper(), 1);
    EXPECT_TRUE(p.IsPaper());
    // 2000 m divided by 2500 is 0.8 m, or 800 mm. One millimetre covers 2.5 m, hence 1000 cells
    // per metre become 2500 per millimetre below.
    EXPECT_DOUBLE_EQ(p.Rec().PaperSize.width, 800);
    EXPECT_DOUBLE_EQ(p.Rec().PaperSize.height, 600);
    ExpectCorner(p.Rec().PaperOrigin, 100, 200);
    EXPECT_DOUBLE_EQ(p.Rec().PaperResolution[0], 2500);
    EXPECT_EQ(p.ConvertToPaper(), 0);

    // Going back with system 0 keeps system 9, and 2500 cells per millimetre over 2.5 m return to
    // 1000 per metre.
    ASSERT_EQ(p.ConvertToRect(0), 1);
    ExpectCorner(p.Rec().RectQP[2], 2100, 1700);
    EXPECT_DOUBLE_EQ(p.Rec().RectResolution[0], 1000);
    EXPECT_EQ(p.Rec().RectKei, 9);

    // Plane system IX to VIII through degrees (cs2cs: -6000,-38000 in IX is
    // 114726.916422,-37262.458143 in VIII).
    CoordInfo z = Plane(-6000, -38000, -5000, -37000);
    ASSERT_EQ(z.ConvertToRect(8), 1);
    EXPECT_EQ(z.Rec().RectKei, 8);
    ExpectCorner(z.Rec().RectQP[0], 114726.916422, -37262.458143, 1e-3);

    CoordInfo paper;
    ASSERT_EQ(paper.ConvertToDegree(), 1);
    EXPECT_TRUE(paper.IsDegree());
}

TEST(CoordInfoGeometry, ConvertToFrameTakesTheTargetsKind)
{
    // Figures from cs2cs (JGD2000 plane systems IX and VIII, degrees).
    const CoordInfoRecord toEight = Plane(0, 0, 1, 1, 8).Rec();
    const CoordInfoRecord toDegree = Degree(139, 35, 140, 36).Rec();
    const CoordInfoRecord toPaper = CoordInfo().Rec();
    CoordInfoRecord toLocal = toPaper;
    toLocal.Type = 4;

    CoordInfo z = Plane(-6000, -38000, -5000, -37000);
    ASSERT_EQ(z.ConvertToFrame(toEight), 1);
    EXPECT_EQ(z.Rec().RectKei, 8);
    ExpectCorner(z.Rec().RectQP[0], 114726.916422, -37262.458143, 1e-3);

    CoordInfo d = Plane(-6000, -38000, -5000, -37000);
    ASSERT_EQ(d.ConvertToFrame(toDegree), 1);
    EXPECT_TRUE(d.IsDegree());
    ExpectCorner(d.Rec().DegQP[0], 139.7670664229, 35.6574688937);
    // Already of the kind: nothing to do, still a match.
    EXPECT_EQ(d.ConvertToFrame(toDegree), 1);

    CoordInfo p = Plane(100, 200, 2100, 1700);
    ASSERT_EQ(p.ConvertToFrame(toPaper), 1);
    EXPECT_TRUE(p.IsPaper());
    EXPECT_DOUBLE_EQ(p.Rec().PaperSize.width, 800);

    // No way into a local frame or a plane frame without a system, nor to
    // paper without a scale.
    CoordInfo keep = Degree(139, 35, 140, 36);
    EXPECT_EQ(keep.ConvertToFrame(toLocal), 0);
    EXPECT_EQ(keep.ConvertToFrame(Plane(0, 0, 1, 1, 0).Rec()), 0);
    EXPECT_TRUE(keep.IsDegree());
    // Paper size is ground length divided by the scale, so a scale of 0 leaves no size to compute.
    CoordInfo noScale = Plane(0, 0, 10, 10, 9, 0);
    EXPECT_EQ(noScale.ConvertToFrame(toPaper), 0);
}

TEST(CoordInfoGeometry, CornersInOtherSystems)
{
    CoordInfo f = Plane(-6000, -38000, -5000, -37000);
    _FPOINT q[4];
    ASSERT_EQ(f.GetDegQuad(q), 1);
    ExpectCorner(q[0], 139.7670664229, 35.6574688937);
    ASSERT_EQ(f.GetZoneQuad(9, q), 1);
    // Asking for the frame's own system must return the corners untouched, without a trip through
    // degrees and its rounding.
    ExpectCorner(q[0], -6000, -38000, 0);
    ASSERT_EQ(f.GetZoneQuad(8, q), 1);
    ExpectCorner(q[0], 114726.916422, -37262.458143, 1e-3);

    // UTM zone 54 of 139 E 35 N (cs2cs).
    CoordInfo d = Degree(139, 35, 139.5, 35.5);
    ASSERT_EQ(d.GetUtmQuad(54, q), 1);
    // Zone 54 has its meridian at 141 E with an easting of 500000 there, so a point two degrees to
    // the west falls below that.
    ExpectCorner(q[0], 317483.906384, 3874870.634625, 1e-3);
    CoordInfo paper;
    EXPECT_EQ(paper.GetUtmQuad(54, q), 0);
    ASSERT_EQ(paper.GetDegQuad(q), 1);
    ASSERT_EQ(d.GetZoneQuad(0, q), 1);
}

TEST(CoordInfoGeometry, UnionRotateCrop)
{
    CoordInfo a = Plane(0, 0, 10, 10);
    CoordInfo b = Plane(5, -5, 20, 8);
    ASSERT_EQ(a.UnionFrame(b.Rec()), 1);
    FRect e;
    a.GetExtent(e);
    // x spans 0 to 20 and y spans -5 to 10, the outer limits of both frames.
    EXPECT_EQ(e, FRect(0, -5, 20, 10));
    CoordInfo d = Degree(139, 35, 140, 36);
    EXPECT_EQ(a.UnionFrame(d.Rec()), 0);
    EXPECT_EQ(d.UnionFrame(a.Rec()), 0);
    ASSERT_EQ(d.UnionFrame(Degree(138, 35.5, 139.5, 37).Rec()), 1);
    d.GetExtent(e);
    EXPECT_EQ(e, FRect(138, 35, 140, 37));

    CoordInfo paper;
    // A paper frame accepts a plane one, since both are in ground metres. The sheet covers x from
    // 0 to 2000, so the union is 3000 m wide, or 1200 mm at 1:2500.
    ASSERT_EQ(paper.UnionFrame(Plane(-1000, 0, 100, 100).Rec()), 1);
    EXPECT_TRUE(paper.IsPaper());
    ExpectCorner(paper.Rec().PaperOrigin, -1000, 0);
    EXPECT_DOUBLE_EQ(paper.Rec().PaperSize.width, 1200);

    CoordInfo r = Plane(0, 0, 30, 10);
    ASSERT_EQ(r.Rotate90(true), 1);
    // Without fixed corners the turn swaps the sides, 30 by 10 becoming 10 by 30.
    ExpectCorner(r.Rec().RectQP[2], 10, 30);
    CoordInfo p;
    ASSERT_EQ(p.Rotate90(false), 1);
    EXPECT_EQ(p.Rec().PaperSize.width, 600);
    EXPECT_EQ(p.Rec().PaperSize.height, 800);
    CoordInfo fixed = Plane(0, 0, 4, 2);
    CoordInfoRecord rec = fixed.Rec();
    // Set by hand to select the path that turns the corners themselves and keeps their numbering.
    rec.CornersFixed = 1;
    fixed.SetRecord(rec);
    ASSERT_EQ(fixed.Rotate90(true), 1);  // a quarter turn about (2, 1)
    // Corner 0 lies (-2, -1) from the centre; a counterclockwise quarter turn makes that (1, -2),
    // hence (3, -1).
    ExpectCorner(fixed.Rec().RectQP[0], 3, -1);
    ExpectCorner(fixed.Rec().RectQP[2], 1, 3);

    CoordInfo c = Plane(0, 0, 100, 60);
    // The arguments are fractions of the frame in the order x0, y0, x1, y1.
    ASSERT_EQ(c.Crop(0, 0, 0.5, 0.5), 1);
    c.GetExtent(e);
    EXPECT_EQ(e, FRect(0, 0, 50, 30));
    CoordInfo pc;
    ASSERT_EQ(pc.Crop(0.5, 0, 1, 0.5), 1);
    // Half of 2000 m moves the origin by 1000 m, while the sheet size halves in millimetres.
    ExpectCorner(pc.Rec().PaperOrigin, 1000, 0);
    EXPECT_EQ(pc.Rec().PaperSize.width, 400);
    EXPECT_EQ(pc.Rec().PaperSize.height, 300);
}

TEST(CoordInfoGeometry, QuadHelpers)
{
    const _FPOINT q[4] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
    _FPOINT p;
    // The first fraction runs from corner 0 towards 3, the second from 0 towards 1: 0.25 of 20 and
    // 0.5 of 10 both give 5.
    QuadBilinear(q, 0.25, 0.5, p);
    ExpectCorner(p, 5, 5, 0);
    _FPOINT b[4] = {{3, 1}, {-2, 7}, {5, 4}, {1, -6}};
    // The corners are replaced in place by their bounding box, in the usual corner order.
    QuadToBounds(b);
    ExpectCorner(b[0], -2, -6, 0);
    ExpectCorner(b[1], -2, 7, 0);
    ExpectCorner(b[2], 5, 7, 0);
    ExpectCorner(b[3], 5, -6, 0);
}

// Grid squares by the JIS X 0410 arithmetic: 5339 is 35 20' - 36 N,
// 139 - 140 E; each level divides by 8, 10 and 2.
TEST(CoordInfoGeometry, FrameFromGridCode)
{
    // Worked case 53394547: 53 / 1.5 is 35 20' and 39 + 100 is 139. Digits 4 and 5 add 4 x 5' and
    // 5 x 7.5', then 4 and 7 add 4 x 30" and 7 x 45", giving 35.7 N, 139.7125 E. A ninth digit of
    // 1 picks the south-west quarter.
    struct Case {
        const char* text;
        double x0, y0, x1, y1;
        double scale;
    } cases[] = {
        {"5339", 139, 35 + 1.0 / 3, 140, 36, 200000},
        {"JIS5339", 139, 35 + 1.0 / 3, 140, 36, 200000},
        {"533945", 139.625, 35 + 2.0 / 3, 139.75, 35.75, 25000},
        {"53394547", 139.7125, 35.7, 139.725, 35.7 + 30.0 / 3600, 2500},
        {"533945471", 139.7125, 35.7, 139.7125 + 22.5 / 3600, 35.7 + 15.0 / 3600, 500},
    };
    for (const Case& c : cases) {
        CoordInfo f = Plane(0, 0, 1, 1);
        CoordInfoRecord r = f.Rec();
        // Starting with fixed corners shows that the grid code clears the old state; otherwise
        // corner 1 would keep its plane-frame value.
        r.CornersFixed = 1;
        f.SetRecord(r);
        ASSERT_EQ(f.SetFromGridCode(QString::fromLatin1(c.text)), 1) << c.text;
        EXPECT_TRUE(f.IsDegree());
        FRect e;
        f.GetExtent(e);
        EXPECT_NEAR(e.x0, c.x0, 1e-12) << c.text;
        EXPECT_NEAR(e.y0, c.y0, 1e-12) << c.text;
        EXPECT_NEAR(e.x1, c.x1, 1e-12) << c.text;
        EXPECT_NEAR(e.y1, c.y1, 1e-12) << c.text;
        EXPECT_EQ(f.GetScaleDenomi(), c.scale) << c.text;
        EXPECT_EQ(f.Rec().DegQP[1].y, f.Rec().DegQP[2].y) << c.text;
    }

    CoordInfo f;
    // One frame serves all refused codes, so the paper check afterwards also shows that a refusal
    // changes nothing.
    for (const char* bad : {"", "53", "5339452", "2339", "7339", "abc"})
        EXPECT_EQ(f.SetFromGridCode(QString::fromLatin1(bad)), 0) << bad;
    EXPECT_TRUE(f.IsPaper());

    // Sheet codes of the plane rectangular zones.
    ASSERT_EQ(f.SetFromGridCode(QStringLiteral("09LD35")), 1);
    EXPECT_TRUE(f.IsPlaneRect(true));
    EXPECT_EQ(f.Rec().RectKei, 9);
    EXPECT_EQ(f.GetScaleDenomi(), 5000);
    FRect e;
    f.GetExtent(e);
    // Row L is the twelfth 30 km band down from 300 km north, so its top is at -30000, and column
    // D starts at -40000. Within it, row 3 of 3 km and column 5 of 4 km give a top of -39000 and a
    // left edge of -20000.
    EXPECT_EQ(e, FRect(-20000, -42000, -16000, -39000));
    ASSERT_EQ(f.SetFromGridCode(QStringLiteral("map 09ld353")), 1);
    f.GetExtent(e);
    // Quarter 3 is the lower left one here. The code is also found after other text and in lower
    // case.
    EXPECT_EQ(e, FRect(-20000, -42000, -18000, -40500));
    EXPECT_EQ(f.GetScaleDenomi(), 2500);
}
