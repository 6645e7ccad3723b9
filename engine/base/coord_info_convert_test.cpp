#include <cmath>

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/base/geodesic.h"

namespace {

CoordInfo Plane(int kei, int jgd, double x0 = -10000, double y0 = -40000, double x1 = -5000,
                double y1 = -35000)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.JGD = static_cast<uint8_t>(jgd);
    r.RectKei = kei;
    r.RectQP[0] = {x0, y0};
    r.RectQP[2] = {x1, y1};
    f.SetRecord(r);
    return f;
}

CoordInfo Utm(int zone, int jgd = 1)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 1;
    r.JGD = static_cast<uint8_t>(jgd);
    r.RectKei = 0;
    r.UtmZone = zone;
    r.RectQP[0] = {380000, 3940000};
    r.RectQP[2] = {390000, 3960000};
    f.SetRecord(r);
    return f;
}

CoordInfo Degree(int jgd = 1)
{
    CoordInfo f;
    CoordInfoRecord r = f.Rec();
    r.Type = 2;
    r.JGD = static_cast<uint8_t>(jgd);
    f.SetRecord(r);
    return f;
}

// Reference figures from cs2cs (PROJ): +proj=longlat to the plane
// rectangular system IX (+proj=tmerc +lat_0=36 +lon_0=139.8333333333333
// +k=0.9999), system VIII (+lat_0=36 +lon_0=138.5) and UTM zone 54, on
// GRS80 or Bessel.
const _FPOINT kTokyoStation(139.767125, 35.681236);

}  // namespace

TEST(CoordInfoConvert, PlaneRectangularAgainstCs2cs)
{
    struct Case {
        int jgd;
        int zone;
        double x, y;
    } cases[] = {
        {2, 9, -5992.919570, -35363.237745},
        {0, 9, -5992.203969, -35359.483299},
        {1, 8, 114698.209377, -34625.416322},
    };
    for (const Case& c : cases) {
        CoordInfo f = Plane(9, c.jgd);
        int32_t zone = c.zone == 9 ? 0 : c.zone;
        _FPOINT out;
        ASSERT_EQ(f.DegToData(kTokyoStation, out, zone), 1);
        EXPECT_EQ(zone, c.zone);
        EXPECT_NEAR(out.x, c.x, 1e-3) << c.jgd << "/" << c.zone;
        EXPECT_NEAR(out.y, c.y, 1e-3) << c.jgd << "/" << c.zone;
    }

    CoordInfo f = Plane(9, 1);
    _FPOINT deg;
    ASSERT_EQ(f.DataToDeg({-6000, -38000, 7}, deg), 1);
    EXPECT_NEAR(deg.x, 139.7670664229, 1e-9);
    EXPECT_NEAR(deg.y, 35.6574688937, 1e-9);
    EXPECT_EQ(deg.z, 7);

    // System IX to VIII through degrees.
    CoordInfo target = Plane(8, 1);
    const _FPOINT in[1] = {{-6000, -38000, 0}};
    _FPOINT out[1];
    ASSERT_EQ(TransformPoints(f, in, target, out, 1), 1);
    EXPECT_NEAR(out[0].x, 114726.916422, 1e-3);
    EXPECT_NEAR(out[0].y, -37262.458143, 1e-3);
}

TEST(CoordInfoConvert, UtmAgainstCs2cs)
{
    CoordInfo u = Utm(54);
    _FPOINT p;
    ASSERT_EQ(u.DegToData(kTokyoStation, p), 1);
    EXPECT_NEAR(p.x, 388435.687137, 1e-3);
    EXPECT_NEAR(p.y, 3949293.978042, 1e-3);
    _FPOINT deg;
    ASSERT_EQ(u.DataToDeg({385000, 3950000, 0}, deg), 1);
    EXPECT_NEAR(deg.x, 139.7290651975, 1e-9);
    EXPECT_NEAR(deg.y, 35.6872054748, 1e-9);

    // A degree frame near 139 E uses the band centred on 141 E (zone 54).
    CoordInfo d = Degree();
    ASSERT_EQ(d.DataToUtm(kTokyoStation, p), 1);
    EXPECT_NEAR(p.x, 388435.687137, 1e-3);
    const _FPOINT nearPoint(139.5, 35);
    ASSERT_EQ(d.DataToUtmNear(kTokyoStation, p, &nearPoint), 1);
    EXPECT_NEAR(p.y, 3949293.978042, 1e-3);
    ASSERT_EQ(d.UtmToDataNear({388435.687137, 3949293.978042, 0}, deg, &nearPoint), 1);
    EXPECT_NEAR(deg.x, kTokyoStation.x, 1e-9);
    EXPECT_NEAR(deg.y, kTokyoStation.y, 1e-9);

    // A plane frame goes to UTM through degrees, in the point's own zone.
    CoordInfo f = Plane(9, 1);
    ASSERT_EQ(f.DataToUtm({-5992.919570, -35363.237745, 0}, p), 1);
    EXPECT_NEAR(p.x, 388435.687137, 2e-3);
    EXPECT_NEAR(p.y, 3949293.978042, 2e-3);
    // ... and back.
    _FPOINT plane;
    ASSERT_EQ(f.UtmToData({388435.687137, 3949293.978042, 0}, plane, 54), 1);
    EXPECT_NEAR(plane.x, -5992.919570, 2e-3);
    EXPECT_NEAR(plane.y, -35363.237745, 2e-3);

    // Between frames: UTM to degrees and to the plane system.
    const _FPOINT in[1] = {{385000, 3950000, 3}};
    _FPOINT out[1];
    ASSERT_EQ(TransformPoints(u, in, d, out, 1), 1);
    EXPECT_NEAR(out[0].x, 139.7290651975, 1e-9);
    EXPECT_EQ(out[0].z, 3);
    ASSERT_EQ(TransformPoints(d, out, u, out, 1), 1);
    EXPECT_NEAR(out[0].x, 385000, 1e-4);
    EXPECT_NEAR(out[0].y, 3950000, 1e-4);
}

TEST(CoordInfoConvert, UnsupportedFramesFailWithoutWriting)
{
    CoordInfo paper;  // default: paper frame with RectKei 9
    CoordInfo d = Degree();
    const _FPOINT in[2] = {{139, 35, 0}, {139.1, 35.1, 0}};
    _FPOINT out[2] = {{-1, -1, -1}, {-1, -1, -1}};
    EXPECT_EQ(TransformPoints(d, in, paper, out, 2), 0);
    EXPECT_EQ(out[0].x, -1);
    FRect box(1, 2, 3, 4), result(9, 9, 9, 9);
    EXPECT_EQ(TransformRect(d, box, paper, result), 0);
    EXPECT_EQ(result.x0, 9);

    _FPOINT p(5, 5, 5);
    CoordInfo local;
    local.SetCoordType(4);
    EXPECT_EQ(local.DataToDeg({1, 2, 0}, p), 0);
    EXPECT_EQ(p.x, 5);
    // UTM zones exist only from 1 to 60.
    CoordInfo badZone = Utm(61);
    EXPECT_EQ(badZone.DataToDeg({385000, 3950000, 0}, p), 0);
    EXPECT_EQ(p.x, 5);
    // A paper frame without a plane system has no degrees.
    CoordInfoRecord r = paper.Rec();
    r.RectKei = 0;
    paper.SetRecord(r);
    EXPECT_EQ(paper.DataToDeg({0, 0, 0}, p), 0);
}

TEST(CoordInfoConvert, PaperAndCells)
{
    CoordInfo f = Plane(9, 1, 0, 0, 2000, 1500);
    CoordInfoRecord r = f.Rec();
    r.RectScaleDenomi = 2500;
    f.SetRecord(r);
    _FPOINT mm;
    ASSERT_EQ(f.DataToPaper({25, 0, 1}, mm), 1);
    EXPECT_DOUBLE_EQ(mm.x, 10);
    EXPECT_EQ(mm.z, 1);
    _FPOINT back;
    ASSERT_EQ(f.PaperToData(mm, back), 1);
    EXPECT_DOUBLE_EQ(back.x, 25);

    CoordInfo d = Degree();
    r = d.Rec();
    r.DegScaleDenomi = 25000;
    r.MetresPerDegree.x = 91000;
    d.Rec() = r;  // no Recalc: keep the test's metres per degree
    double len = 0;
    ASSERT_EQ(d.PaperLengthToData(10, len, true), 1);
    EXPECT_DOUBLE_EQ(len, 250.0 / 91000);

    CoordInfo c = Plane(9, 1, 1000, 2000, 3000, 4000);
    r = c.Rec();
    r.RectResolution[0] = 2;
    r.CoordZ = {10, 0.001};
    c.SetRecord(r);
    _FPOINT cell;
    ASSERT_EQ(c.CellToData(_LPOINT(10, 4, 5), cell), 1);
    EXPECT_DOUBLE_EQ(cell.x, 1005);
    EXPECT_DOUBLE_EQ(cell.y, 2002);
    EXPECT_DOUBLE_EQ(cell.z, 10.005);
    _FPOINT colRow;
    ASSERT_EQ(c.DataToCell(cell, colRow), 1);
    EXPECT_DOUBLE_EQ(colRow.x, 10);
    EXPECT_DOUBLE_EQ(colRow.y, 4);
    EXPECT_NEAR(colRow.z, 5, 1e-9);

    // Paper cells are millimetres of paper at 250 per mm.
    CoordInfo paper;
    ASSERT_EQ(paper.CellToData(_LPOINT(2500, 0, 0), cell), 1);
    EXPECT_DOUBLE_EQ(cell.x, 25);  // 10 mm at 1:2500

    // A frame with no resolution has no cells.
    r = c.Rec();
    r.RectResolution[0] = 0;
    c.SetRecord(r);
    cell = {7, 7, 7};
    EXPECT_EQ(c.CellToData(_LPOINT(1, 1, 1), cell), 0);
    EXPECT_EQ(cell.x, 7);
}

TEST(CoordInfoConvert, LengthsOfDegreeFrames)
{
    CoordInfo d = Degree();
    double x = 0, y = 0;
    // 0.01 degree along the parallel through the sheet centre (GeodSolve:
    // 908.697368 m).
    ASSERT_EQ(d.DataLengthToMetres(0.01, &x, &y), 1);
    EXPECT_NEAR(x, 908.697368, 1e-4);

    double x90 = 0, x100 = 0;
    d.DataLengthToMetres(90, &x90, nullptr);
    d.DataLengthToMetres(100, &x100, nullptr);
    EXPECT_NEAR(x100, x90 * 100 / 90, 1e-6);
    d.DataLengthToMetres(-100, &x, nullptr);
    EXPECT_NEAR(x, -x100, 1e-6);
    const _FPOINT at85(139, 85), at80(139, 80);
    double a = 0, b = 0;
    d.DataLengthToMetres(1, &a, nullptr, &at85);
    d.DataLengthToMetres(1, &b, nullptr, &at80);
    EXPECT_EQ(a, b);

    x = y = 5;
    d.MetresToDataLength(0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    CoordInfo plane = Plane(9, 1);
    plane.MetresToDataLength(123.5, &x, &y);
    EXPECT_EQ(x, 123.5);

    // With ellipsoidal distances the two directions are inverse.
    SetDistanceEllipsoid(1);
    ASSERT_EQ(d.MetresToDataLength(1000, &x, &y), 1);
    double mx = 0, my = 0;
    d.DataLengthToMetres(x, &mx, nullptr);
    d.DataLengthToMetres(y, nullptr, &my);
    EXPECT_NEAR(mx, 1000, 1e-6);
    EXPECT_NEAR(my, 1000, 1e-6);
    d.MetresToDataLength(-1000, &x, nullptr);
    EXPECT_LT(x, 0);
    // In the UTM projection they differ by the zone's scale (within 0.1 %).
    SetDistanceEllipsoid(0);
    d.MetresToDataLength(1000, &x, nullptr);
    d.DataLengthToMetres(x, &mx, nullptr);
    EXPECT_NEAR(mx / 1000, 1, 1e-3);

    // Paper lengths of a degree frame measure the ground (GeodSolve).
    CoordInfoRecord r = d.Rec();
    r.DegScaleDenomi = 25000;
    d.SetRecord(r);
    ASSERT_EQ(d.DataLengthToPaperAxis(0.01, x, true), 1);
    EXPECT_NEAR(x, 908.697368 / 25, 1e-6);

    // Lengths between degrees and the projected systems stay close to the
    // ground measure of 0.01 degree.
    double m = 0;
    ASSERT_EQ(d.DegLengthToMeters(0.01, m, true), 1);
    EXPECT_NEAR(m / 908.697, 1, 1e-3);
    ASSERT_EQ(d.DegLengthToPlane(0.01, m, true), 1);
    EXPECT_NEAR(m / 908.697, 1, 1e-3);
    ASSERT_EQ(d.UtmLengthToDeg(908.697, m, true), 1);
    EXPECT_NEAR(m / 0.01, 1, 1e-3);
    ASSERT_EQ(plane.PlaneLengthToDeg(908.697, m, true), 1);
    EXPECT_NEAR(m * 90869 / 908.697, 1, 2e-2);  // 1 km is about 0.011 degree there
}

TEST(CoordInfoConvert, DistancesAndPolylines)
{
    CoordInfo d = Degree();
    const _FPOINT pts[3] = {{139.767125, 35.681236}, {135.495951, 34.702485}, {135.495951, 34.702485}};
    double total = -1;
    ZuArray<double> segments;
    ASSERT_EQ(d.PolylineLengthEx(pts, 3, total, &segments, 1), 1);
    EXPECT_NEAR(total, 403826.686059, 1e-4);  // GeodSolve, GRS80
    ASSERT_EQ(segments.GetSize(), 2);
    EXPECT_EQ(segments[1], 0);
    EXPECT_NEAR(d.DataDistanceEx(pts[0], pts[1], nullptr, 3), 403778.892376, 1e-4);  // Bessel

    EXPECT_EQ(d.PolylineLengthEx(pts, 1, total), 0);
    EXPECT_EQ(total, 0);

    CoordInfo plane = Plane(9, 1);
    ZuArray<_FPOINT> line;
    line.Add(_FPOINT(0, 0));
    line.Add(_FPOINT(3, 4));
    line.Add(_FPOINT(3, 10));
    ASSERT_EQ(plane.PolylineLength(line, total), 1);
    EXPECT_EQ(total, 11);
    EXPECT_EQ(PlanarPolylineLength(line), 11);
}

TEST(CoordInfoConvert, ZoneOperations)
{
    CoordInfo f = Plane(9, 1);
    int32_t zone = 0;
    _FPOINT out;
    ASSERT_EQ(f.DataToZoneRect({-6000, -38000, 0}, out, zone), 1);
    EXPECT_EQ(zone, 9);
    EXPECT_EQ(out.x, -6000);

    // Paper and plane frames take near points as they are.
    const _FPOINT nearPoint(139.5, 35);
    ASSERT_EQ(f.DataToUtmNear({1, 2, 3}, out, &nearPoint), 1);
    EXPECT_EQ(out.x, 1);

    double convergence = 0;
    ASSERT_EQ(f.RectToDegEx({-6000, -38000, 0}, out, &convergence), 1);
    EXPECT_NE(convergence, 0);
    EXPECT_EQ(f.GetRectAuxAt({-6000, -38000, 0}), convergence);
    // On the zone's central meridian the convergence is zero.
    EXPECT_NEAR(f.GetRectAuxAt({0, -38000, 0}), 0, 1e-12);
}

namespace {

// A stand-in for the datum grid: Tokyo to JGD moves 12" north and 12" west.
int FakeShift(const _FPOINT& in, _FPOINT& out, bool tokyoToJgd)
{
    const double s = (tokyoToJgd ? 1 : -1) * 12.0 / 3600;
    out = {in.x - s, in.y + s, in.z};
    return 1;
}

}  // namespace

TEST(CoordInfoConvert, DatumShiftBetweenTokyoAndJgdFrames)
{
    CoordInfo tokyo = Degree(0);
    CoordInfo jgd = Degree(1);
    CoordInfo jgd2011 = Degree(2);
    EXPECT_TRUE(FramesDifferInDatum(tokyo, jgd));
    EXPECT_FALSE(FramesDifferInDatum(jgd, jgd2011));

    const _FPOINT in[1] = {{139.5, 35.5, 4}};
    _FPOINT out[1];
    // Without a shifter the points are only re-projected.
    ASSERT_EQ(TransformPoints(tokyo, in, jgd, out, 1), 1);
    EXPECT_EQ(out[0].x, 139.5);

    SetDatumShifter(FakeShift);
    ASSERT_EQ(TransformPoints(tokyo, in, jgd, out, 1), 1);
    EXPECT_NEAR(out[0].x, 139.5 - 12.0 / 3600, 1e-12);
    EXPECT_NEAR(out[0].y, 35.5 + 12.0 / 3600, 1e-12);
    EXPECT_EQ(out[0].z, 4);
    ASSERT_EQ(TransformPoints(jgd, out, tokyo, out, 1), 1);
    EXPECT_NEAR(out[0].x, 139.5, 1e-12);
    ASSERT_EQ(TransformPoints(jgd, in, jgd2011, out, 1), 1);
    EXPECT_EQ(out[0].x, 139.5);

    // Plane frame on the Tokyo datum to a JGD degree frame: the plane system
    // of the source, then the shift.
    CoordInfo tokyoPlane;
    CoordInfoRecord r = tokyoPlane.Rec();
    r.Type = 1;
    r.JGD = 0;
    r.RectKei = 9;
    tokyoPlane.SetRecord(r);
    const _FPOINT p[1] = {{-5992.203969, -35359.483299, 0}};  // cs2cs, Bessel
    ASSERT_EQ(TransformPoints(tokyoPlane, p, jgd, out, 1), 1);
    EXPECT_NEAR(out[0].x, kTokyoStation.x - 12.0 / 3600, 1e-8);
    EXPECT_NEAR(out[0].y, kTokyoStation.y + 12.0 / 3600, 1e-8);
    SetDatumShifter(nullptr);
}

// The per-axis lengths the grid painters choose their intervals from, on a
// degree frame around (139.75, 35.75) and a plane frame of system IX around
// (-7500, -37500). References: both ends of each length through cs2cs
// (+proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999), then their
// planar distance.
TEST(CoordInfoConvert, GridLengthsAgainstCs2cs)
{
    struct Case {
        int jgd;
        double planeX, planeY;  // 0.01 degree along x and y, in metres
        double degX, degY;      // 1000 m along x and y, in degrees
        _FPOINT zonePoint;      // (139.75, 35.75) in system IX
    };
    const Case cases[] = {
        {1, 904.384213, 1109.433553, 0.011045096072, 0.009013742554, {-7536.530681, -27733.195406}},
        {0, 904.276212, 1109.315816, 0.011046410118, 0.009014698883, {-7535.630674, -27730.250572}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jgd);
        CoordInfo d = Degree(c.jgd);
        CoordInfoRecord r = d.Rec();
        r.DegQP[0] = {139.5, 35.5};
        r.DegQP[1] = {139.5, 36.0};
        r.DegQP[2] = {140.0, 36.0};
        r.DegQP[3] = {140.0, 35.5};
        d.SetRecord(r);
        double m = 0;
        ASSERT_EQ(d.DegLengthToPlane(0.01, m, true), 1);
        EXPECT_NEAR(m, c.planeX, 1e-5);
        ASSERT_EQ(d.DegLengthToPlane(0.01, m, false), 1);
        EXPECT_NEAR(m, c.planeY, 1e-5);
        // The zone is the one chosen for the point.
        _FPOINT p;
        ASSERT_EQ(d.DataToAutoZoneRect({139.75, 35.75, 7}, p), 1);
        EXPECT_NEAR(p.x, c.zonePoint.x, 1e-5);
        EXPECT_NEAR(p.y, c.zonePoint.y, 1e-5);
        // Degree lengths stay degrees.
        ASSERT_EQ(d.PlaneLengthToDeg(0.25, m, true), 1);
        EXPECT_EQ(m, 0.25);

        CoordInfo plane = Plane(9, c.jgd, -10000, -40000, -5000, -35000);
        ASSERT_EQ(plane.PlaneLengthToDeg(1000, m, true), 1);
        EXPECT_NEAR(m, c.degX, 1e-11);
        ASSERT_EQ(plane.PlaneLengthToDeg(1000, m, false), 1);
        EXPECT_NEAR(m, c.degY, 1e-11);
        ASSERT_EQ(plane.DegLengthToPlane(123, m, true), 1);
        EXPECT_EQ(m, 123);
        ASSERT_EQ(plane.DataToAutoZoneRect({-7000, -37000, 1}, p), 1);
        EXPECT_EQ(p.x, -7000);
        EXPECT_EQ(p.z, 1);
    }

    // Paper millimetres of a plane frame at 1:2500: 25 m make 10 mm.
    CoordInfo plane = Plane(9, 1);
    CoordInfoRecord r = plane.Rec();
    r.RectScaleDenomi = 2500;
    plane.SetRecord(r);
    double mm = 0;
    ASSERT_EQ(plane.DataLengthToPaperAxis(25, mm, true), 1);
    EXPECT_NEAR(mm, 10, 1e-12);
    // A local frame knows no degrees.
    CoordInfo local;
    r = local.Rec();
    r.Type = 4;
    local.SetRecord(r);
    EXPECT_EQ(local.PlaneLengthToDeg(1000, mm, true), 0);
    EXPECT_EQ(local.DataToAutoZoneRect({1, 2, 3}, r.RectQP[0]), 0);
}
