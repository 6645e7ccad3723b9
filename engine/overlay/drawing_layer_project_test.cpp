// Drawing layers of both dialects through the project file.

#include <gtest/gtest.h>

#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/project_services.h"
#include "util/core/zu_file.h"

namespace {

std::unique_ptr<CJShape> KmlLayer()
{
    auto layer = std::make_unique<CJShape>();
    auto line = std::make_unique<CJShape::CJLine>();
    line->name = QStringLiteral("航路");
    line->points.Add(_FPOINT(139.7, 35.6));
    line->points.Add(_FPOINT(139.8, 35.5));
    layer->AddElm(std::move(line));
    return layer;
}

std::unique_ptr<DKShape> GeoJsonLayer()
{
    auto layer = std::make_unique<DKShape>();
    auto c = std::make_unique<DKShape::DKCircle>();
    c->name = QStringLiteral("錨地");
    c->center = _FPOINT(139.75, 35.55);
    c->radius = 300;
    layer->AddElm(std::move(c));
    return layer;
}

// Returns 0 when the write fails, otherwise the result of the read. The file is rewound in
// between, as writing leaves it at its end.
int WriteAndRead(QemMgr& from, QemMgr& to)
{
    ZuMemFile f;
    if (from._Write(&f, nullptr, nullptr, 0xFFFFFFFF) != 1) return 0;
    f.SeekToBegin();
    int code = 0;
    return to.ReadBinary(&f, &code, nullptr);
}

}  // namespace

TEST(DrawingLayerProject, BothListsTravelInTheProjectFile)
{
    InstallEngineOverlayServices();
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    paint_testing::AddLayer(p, QStringLiteral("A"), true);
    ASSERT_TRUE(p.AddCJShape(KmlLayer()));
    ASSERT_TRUE(p.AddCJShape(KmlLayer()));
    ASSERT_TRUE(p.AddDKShape(GeoJsonLayer()));
    QemMgr q(1);
    ASSERT_EQ(WriteAndRead(p, q), 1);
    ASSERT_EQ(q.GetCJShapeCount(), 2);
    ASSERT_EQ(q.GetDKShapeCount(), 1);
    // With the layer operations installed, sections 45 and 47 are turned into layers, so neither
    // may remain among the raw sections as well.
    EXPECT_FALSE(q.GetRawSections().count(45));
    EXPECT_FALSE(q.GetRawSections().count(47));
    CJShape* cj = GetProjectCJShape(&q, 1, 1);
    ASSERT_TRUE(cj);
    // Filling a layer from the project file must not mark it as changed.
    EXPECT_FALSE(cj->IsModified());
    ASSERT_EQ(cj->GetElmCount(), 1);
    EXPECT_EQ(cj->GetElm(1)->name, u"航路");
    // The last argument chooses the lookup: 1 takes a position counted from 0, 0 takes the layer's
    // id. With two layers, position 1 is the second and position 2 gives null.
    EXPECT_EQ(GetProjectCJShape(&q, cj->GetId(), 0), cj);
    EXPECT_EQ(GetProjectCJShape(&q, 2, 1), nullptr);
    DKShape* dk = GetProjectDKShape(&q, 0, 1);
    ASSERT_TRUE(dk);
    ASSERT_EQ(dk->GetElmCount(), 1);
    EXPECT_EQ(dk->GetElm(1)->name, u"錨地");
    EXPECT_EQ(dynamic_cast<DKShape::DKCircle*>(dk->GetElm(1))->radius, 300);
    // Saved again, both lists are kept.
    QemMgr r(1);
    ASSERT_EQ(WriteAndRead(q, r), 1);
    EXPECT_EQ(r.GetCJShapeCount(), 2);
    EXPECT_EQ(r.GetDKShapeCount(), 1);
    // The lookup is shared by the whole process, so it is taken back for the tests that follow.
    QemBase::SetProjectLookup(nullptr);
}

// An entry that does not read as a layer (a damaged file) is written back
// as it was, not dropped at the next save.
TEST(DrawingLayerProject, AnEntryThatDoesNotReadIsKeptAsItWas)
{
    InstallEngineOverlayServices();
    QemBase::SetProjectLookup(&QemMgrProjectLookup);
    QemMgr p(1);
    paint_testing::AddLayer(p, QStringLiteral("A"), true);
    ASSERT_TRUE(p.AddCJShape(KmlLayer()));
    // The second entry: a layer cut short.
    QemRawSection::Item cut;
    cut.Count = 1;
    // Cutting the text at 200 bytes leaves KML that ends before its closing tags.
    cut.Data = KmlLayer()->ToKml().left(200);
    ZuMemFile f;
    ASSERT_EQ(p._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    // Read without the layers' class, the section is carried as bytes: the
    // damaged entry goes in beside the good one.
    QemMgr::SetDrawingLayerOps(nullptr, nullptr);
    QemMgr carried(1);
    f.SeekToBegin();
    int code = 0;
    ASSERT_EQ(carried.ReadBinary(&f, &code, nullptr), 1);
    ASSERT_TRUE(carried.GetRawSections().count(45));
    carried.GetRawSections()[45].Items.push_back(cut);
    // The section's Count is raised by hand to match its two Items.
    carried.GetRawSections()[45].Count = 2;
    ZuMemFile h;
    ASSERT_EQ(carried._Write(&h, nullptr, nullptr, 0xFFFFFFFF), 1);
    InstallEngineOverlayServices();
    h.SeekToBegin();
    QemMgr damaged(1);
    ASSERT_EQ(damaged.ReadBinary(&h, &code, nullptr), 1);
    // Only the good entry becomes a layer; the cut one has to be kept aside for the next save.
    EXPECT_EQ(damaged.GetCJShapeCount(), 1);
    QemMgr again(1);
    // A second pass of reading and writing shows that the damaged entry outlives more than one
    // save.
    ASSERT_EQ(WriteAndRead(damaged, again), 1);
    EXPECT_EQ(again.GetCJShapeCount(), 1);
    ZuMemFile k;
    ASSERT_EQ(again._Write(&k, nullptr, nullptr, 0xFFFFFFFF), 1);
    // With the operations removed again, the section is read as raw bytes, the only way here to
    // see the damaged entry itself.
    QemMgr::SetDrawingLayerOps(nullptr, nullptr);
    k.SeekToBegin();
    QemMgr raw(1);
    ASSERT_EQ(raw.ReadBinary(&k, &code, nullptr), 1);
    // The operations are put back before the checks below, so that a failed check does not leave
    // later tests without them.
    InstallEngineOverlayServices();
    ASSERT_TRUE(raw.GetRawSections().count(45));
    ASSERT_EQ(raw.GetRawSections()[45].Items.size(), 2u);
    // The damaged entry keeps its place after the good one and matches byte for byte.
    EXPECT_EQ(raw.GetRawSections()[45].Items[1].Data, cut.Data);
    QemBase::SetProjectLookup(nullptr);
}
