// The elevation project: its meshes' order and height lookup, the colour
// scale slots and their presets, and the frame it derives (the local metres
// of a degree project against PROJ, testdata/hmesh_upp_proj.txt).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/relief/qem_hmesh_mgr.h"

namespace {

// All four cells hold one value, so a height that is looked up tells which mesh answered.
std::unique_ptr<QemHMesh> Mesh(double upp, FRect rect, int32_t value, int32_t type = 1)
{
    auto m = std::make_unique<QemHMesh>();
    m->Width = m->Height = 2;
    m->Heights.assign(4, value);
    m->UPP = upp;
    m->Rect = rect;
    m->CoordType = type;
    m->KEI = 9;
    m->JGD = 2;
    m->CalcMinMax();
    return m;
}

TEST(HMeshMgr, NewProjectHasItsSlotsAndANumberedTitle)
{
    QemHMeshMgr p;
    EXPECT_GT(p.GetId(), 0);
    // The title ends with the project's id, so the expectation is built from GetId and does not
    // depend on how many projects were made before.
    EXPECT_TRUE(p.GetTitle().endsWith(QStringLiteral("-%1").arg(p.GetId())));
    EXPECT_FALSE(p.HasMeshes());
    EXPECT_EQ(p.GetMesh(0), nullptr);
    EXPECT_NE(p.GetViewParams(0), nullptr);
    EXPECT_EQ(p.GetViewParams(1), nullptr);
    FRect e;
    EXPECT_EQ(p.GetExtent(e), 0);
    // Sorting an empty project answers 0, which callers use as the sign that there is no mesh to
    // take.
    EXPECT_EQ(p.SortMeshes(nullptr), 0);
    EXPECT_EQ(p.GetMaxCellSize(), 0);
    EXPECT_EQ(p.Display, 1);
    EXPECT_EQ(p.Compression, 1);
    EXPECT_EQ(p.TransparentColor, 0xFFFFFFu);
}

TEST(HMeshMgr, CoarseFirstAndFinestAnswersFirst)
{
    QemHMeshMgr p;
    auto a = Mesh(50, FRect(0, 0, 1000, 1000), 1);
    auto b = Mesh(10, FRect(0, 0, 1000, 1000), 2);
    auto c = Mesh(50, FRect(0, 0, 1000, 1000), 3);
    // AddMesh takes the mesh out of its unique_ptr when it succeeds, so the plain pointers are
    // fetched beforehand to recognise the meshes later.
    QemHMesh *ma = a.get(), *mb = b.get(), *mc = c.get();
    ASSERT_EQ(p.AddMesh(a), 1);
    ASSERT_EQ(p.AddMesh(b), 1);
    ASSERT_EQ(p.AddMesh(c), 1);
    EXPECT_EQ(ma->Owner, &p);
    EXPECT_TRUE(p.IsModified());
    ASSERT_EQ(p.SortMeshes(nullptr), 1);
    EXPECT_EQ(p.GetMesh(0), ma);  // the two 50 m meshes keep their order
    EXPECT_EQ(p.GetMesh(1), mc);
    EXPECT_EQ(p.GetMesh(2), mb);  // the finest last
    double h = 0;
    // All three meshes cover the point. The answer is 2, the height of the 10 m mesh, although
    // that mesh is last in the list.
    const HMeshHit hit = p.GetHeightAt(_FPOINT(500, 500), h, 1);
    EXPECT_EQ(hit.mesh, mb);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(p.GetHeightAt(_FPOINT(5000, 500), h, 1));
    EXPECT_EQ(p.GetMaxCellSize(), 50);

    // A degree mesh does not join a plane project.
    auto d = Mesh(10, FRect(139, 35, 140, 36), 4, 2);
    // A refused mesh stays with the caller: the pointer is still set and the count is unchanged.
    EXPECT_EQ(p.AddMesh(d), 0);
    EXPECT_TRUE(d);  // handed back
    EXPECT_EQ(p.GetMeshCount(), 3);
}

TEST(HMeshMgr, ViewKeysAndTheSouthernMeshFirst)
{
    QemHMeshMgr p;
    // The northern mesh is added first, so finding the southern one in front shows that sorting
    // moved it and that the order of adding did not decide.
    auto north = Mesh(20, FRect(0, 100, 10, 110), 5);
    auto south = Mesh(20, FRect(0, 50, 10, 60), 5);
    QemHMesh* s = south.get();
    p.AddMesh(north);
    p.AddMesh(south);
    p.UpdateFrame();
    // A view looking straight down from the south gives both the same depth.
    BvView view;
    // The angle of pi / 2 makes both sort keys equal to within 1e-9, and that leaves the choice to
    // the rule for ties.
    view.SetView(0, M_PI / 2, 0, _FPOINT(0, 0), 0.1, 0.1, 2, 1);
    ASSERT_EQ(p.SortMeshes(&view), 1);
    EXPECT_NEAR(p.GetMesh(0)->SortKey, p.GetMesh(1)->SortKey, 1e-9);
    EXPECT_EQ(p.GetMesh(0), s);
}

TEST(HMeshMgr, MergedMeshAnswersFirst)
{
    QemHMeshMgr p;
    auto a = Mesh(10, FRect(0, 0, 100, 100), 7);
    p.AddMesh(a);
    // With one mesh and no merged one, the single mesh is that mesh itself.
    EXPECT_EQ(p.GetSingleMesh(), p.GetMesh(0));
    p.SetMergedMesh(Mesh(10, FRect(0, 0, 100, 100), 9));
    double h = 0;
    // Both meshes cover the point, so the 9 can only come from the merged one and the 7 of the
    // plain mesh is passed over.
    EXPECT_EQ(p.GetHeightAt(_FPOINT(50, 50), h, 0).mesh, p.GetMergedMesh());
    EXPECT_EQ(h, 9);
    // With true the merged mesh is handed back to the caller, so the same object can be set again
    // below.
    auto kept = p.DropMergedMesh(true);
    EXPECT_TRUE(kept);
    EXPECT_EQ(p.GetMergedMesh(), nullptr);
    // Adding a mesh drops a merged one.
    p.SetMergedMesh(std::move(kept));
    auto b = Mesh(5, FRect(0, 0, 100, 100), 1);
    p.AddMesh(b);
    EXPECT_EQ(p.GetMergedMesh(), nullptr);
    // Two meshes without a merged one have no single mesh to stand for them.
    EXPECT_EQ(p.GetSingleMesh(), nullptr);
}

TEST(HMeshMgr, ColourScaleSlotsAndPresets)
{
    QemHMeshMgr p;
    HMeshColorScale* zero = p.GetColorScale(0);
    ASSERT_NE(zero, nullptr);
    // A number outside the slots falls back to slot 0, both above the range and below it.
    EXPECT_EQ(p.GetColorScale(300), zero);
    EXPECT_EQ(p.GetColorScale(-1), zero);
    // Slot 3 gets its preset when it is first asked for: two stops, the second at 45.
    HMeshColorScale* three = p.GetColorScale(3);
    ASSERT_EQ(three->GetStopCount(), 2);
    EXPECT_EQ(three->GetStop(1)->Value, 45);
    EXPECT_EQ(three->GetStop(0)->Color, 0x00FF00u);
    EXPECT_EQ(p.GetColorScale(7)->GetStopCount(), zero->GetStopCount());  // a copy of slot 0
    HMeshColorScale* four = p.GetColorScale(4);
    ASSERT_EQ(four->GetStopCount(), 11);
    EXPECT_EQ(four->GetStop(5)->Value, 40);
    // A two-stop scale set into slot 4 gets the presets on the next call; a
    // longer one is left.
    p.SetColorScale(4, std::make_unique<HMeshColorScale>());
    EXPECT_EQ(p.GetColorScale(4)->GetStopCount(), 11);
    // With eleven stops the scale is no longer taken for an unset one, so a change made to it is
    // still there on the next call.
    p.GetColorScale(4)->ScaleMode = 2;
    EXPECT_EQ(p.GetColorScale(4)->ScaleMode, 2);
    // 256 is one past the last slot, so the scale is not stored anywhere.
    p.SetColorScale(256, std::make_unique<HMeshColorScale>());  // ignored
    p.SetViewParams(5, std::make_unique<H3DParams>());
    EXPECT_NE(p.GetViewParams(5), nullptr);
}

TEST(HMeshMgr, PlaneFrameAndExtent)
{
    QemHMeshMgr p;
    auto a = Mesh(10, FRect(100, 200, 300, 400), 1);
    // Reaches further west and north than the first mesh but not as far east or south, so each
    // side of the extent below comes from a known mesh: -50 and 500 from this one, 300 and 200
    // from the other.
    auto b = Mesh(10, FRect(-50, 250, 150, 500), 1);
    p.AddMesh(a);
    p.AddMesh(b);
    p.UpdateFrame();
    EXPECT_TRUE(p.IsCoordType(CoordInfo::kPlane));
    EXPECT_EQ(p.Rec().RectKei, 9);
    EXPECT_EQ(p.Rec().JGD, 2);
    FRect e, l;
    ASSERT_EQ(p.GetExtent(e), 1);
    EXPECT_EQ(e.x0, -50);
    EXPECT_EQ(e.y0, 200);
    EXPECT_EQ(e.x1, 300);
    EXPECT_EQ(e.y1, 500);
    ASSERT_EQ(p.GetLocalExtent(l), 1);
    EXPECT_EQ(l.x0, -50);  // plane frames are metres already
}

TEST(HMeshMgr, DegreeFrameLocalMetresFromProj)
{
    std::ifstream in(KIV_TESTDATA "/hmesh_upp_proj.txt");
    // The first line of the file is a comment and must be skipped before the number is read.
    std::string comment;
    std::getline(in, comment);
    double step = 0;
    in >> step;
    QemHMeshMgr p;
    // The centre decides the zone: (139.5 + 180) / 6 = 53.25 lies in zone 54, whose central
    // meridian is 54 * 6 - 183 = 141.
    auto m = Mesh(30, FRect(139.0, 35.0, 140.0, 36.0), 1, 2);  // centre 139.5E 35.5N
    p.AddMesh(m);
    p.UpdateFrame();
    EXPECT_TRUE(p.IsDegree());
    EXPECT_EQ(p.UtmZoneOfCentre, 54);
    EXPECT_EQ(p.UtmBandCentre, 141);
    // The number in the file is a thousandth of LocalSx, and the two must agree to within 0.001.
    EXPECT_NEAR(p.LocalSx, step * 1000, 1e-3);
    _FPOINT out;
    // The south-west corner of the mesh is the origin of the local metres, so it maps to 0, 0,
    // while the height passes through unchanged.
    p.ToLocalMetres(_FPOINT(139.0, 35.0, 7), out);
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_EQ(out.z, 7);
}

}  // namespace
