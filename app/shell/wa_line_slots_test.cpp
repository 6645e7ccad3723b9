/*
 * Checks how the layers held in a project's line slots are found, searched, handed to a painter
 * and cached. The fixture builds a project whose slot holds two one-degree charts, L0 at 139 east
 * and L1 at 150 east, beside an empty project layer that bears the slot's title. The tests reach
 * those layers through the free functions, or through a slot source that is asked for its draw
 * order, then a slot, then a layer. Clearing the line's cache between such steps shows what keeps
 * a layer or its prepared runs alive.
 */
#include "app/shell/wa_line_slots.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "app/shell/shell_bars.h"
#include "engine/base/qem_class_registry.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/prepared_arcs.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_waline.h"
#include "engine/web/web_services.h"

namespace {

// Counts the layers it is asked to search and the titles it saw.
class CountingSearch : public HazardSearch {
public:
    // Both overrides append here in call order, so a layer searched twice would be listed twice.
    std::vector<QString> titles;
    void PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>&, std::vector<int>&) override
    {
        titles.push_back(layer.GetTitle());
    }
    int Obstacles(QemLayer& layer, const std::vector<_FPOINT>&, std::vector<std::vector<_FPOINT>>&,
                  std::vector<_FPOINT>&) override
    {
        titles.push_back(layer.GetTitle());
        // One obstacle per searched layer, so the result of a search can be compared with the
        // number of titles.
        return 1;
    }
};

class WaLineSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry outlasts a single test while SetUp runs before each one, so the services
        // are installed only when the class is not there yet.
        if (!QemClassRegistry::IsRegistered(QStringLiteral("QemWaLine"))) InstallEngineWebServices();
        project_ = std::make_unique<QemMgr>(1);
        line_ = dynamic_cast<QemWaLine*>(project_->GetWaLine());
        // A failed ASSERT in SetUp keeps gtest from running the test body, so the tests use line_
        // and slot_ without checking them again.
        ASSERT_NE(line_, nullptr);
        // AddSlot's result is one above the index that GetSlot takes.
        slot_ = line_->GetSlot(line_->AddSlot(QStringLiteral("障害物")) - 1);
        // Two degree layers registered at run time, one far from the area.
        for (int i = 0; i < 2; ++i) {
            auto layer = std::make_shared<QemLayer>();
            layer->SetTitle(QStringLiteral("L%1").arg(i));
            layer->SetPathName(QStringLiteral("/charts/l%1.nav").arg(i));
            CoordInfoRecord& r = layer->Rec();
            r.Type = CoordInfo::kDegree;
            // L0 spans 139 to 140 and L1 150 to 151, so no area used below can meet both.
            const double x = i == 0 ? 139.0 : 150.0;
            r.DegQP[0] = {x, 35.0};
            r.DegQP[1] = {x, 36.0};
            r.DegQP[2] = {x + 1, 36.0};
            r.DegQP[3] = {x + 1, 35.0};
            ASSERT_EQ(slot_->AddLayer(layer, 1), i);
        }
        // Has the slot's title but no elements: a search by this name has to go on to the slot's
        // layers.
        auto* empty = new QemLayer;
        empty->SetTitle(QStringLiteral("障害物"));
        ASSERT_NE(project_->AddLayer(empty), 0);
    }

    std::unique_ptr<QemMgr> project_;
    // Both pointers are got through project_ and are not deleted here.
    QemWaLine* line_ = nullptr;
    QemWvecSlot* slot_ = nullptr;
};

}  // namespace

TEST_F(WaLineSlots, HazardSearchOfAnEmptyLayerSearchesTheSlotLayersTheAreaMeets)
{
    CountingSearch search;
    // A closed ring, its last point repeating the first, wholly inside L0.
    const std::vector<_FPOINT> area = {{139.2, 35.2}, {139.4, 35.2}, {139.4, 35.4}, {139.2, 35.2}};
    EXPECT_EQ(FindHazardsInArea(*project_, QStringLiteral("障害物"), 2, area, nullptr, nullptr, search), 1);
    // The single title shows that L1 was left out and that L0 was searched by one of the two
    // overrides, once.
    EXPECT_EQ(search.titles, std::vector<QString>{QStringLiteral("L0")});
    // Lies inside L1 (150 to 151) and far from L0, the reverse of the area above.
    FRect far{150.2, 35.2, 150.4, 35.4};
    std::vector<QString> seen;
    EXPECT_EQ(VisitWaLineSlotLayers(*project_, QStringLiteral("障害物"), far,
                                    [&](QemLayer& l) { seen.push_back(l.GetTitle()); }),
              1);
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("L1")});
    // Without an area nothing is filtered, so both layers come back.
    EXPECT_EQ(WaLineSlotLayers(*project_, QStringLiteral("障害物")).size(), 2u);
    EXPECT_TRUE(WaLineSlotLayers(*project_, QStringLiteral("none")).empty());
}

TEST_F(WaLineSlots, PainterSourcePinsTheLayersOfAWalkPastTheirEviction)
{
    std::shared_ptr<WvecSlotSource> source = MakeWaLineSlots(project_.get());
    ASSERT_TRUE(source);
    std::vector<int> order;
    source->GetDrawOrder(order, 1);
    // The draw order yields the number that GetSlot takes below.
    ASSERT_EQ(order, std::vector<int>{32});
    WvecSlotView* view = source->GetSlot(32);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTitle(), QStringLiteral("障害物"));
    ASSERT_EQ(view->GetLayerCount(), 2);
    EXPECT_EQ(view->GetLayerInfo(0)->frame.Type, CoordInfo::kDegree);
    QemLayer* first = view->GetLayer(0, FRect{});
    ASSERT_NE(first, nullptr);
    // The cache drops everything; the walk still holds what it was given.
    line_->ClearCache();
    EXPECT_EQ(first->GetTitle(), QStringLiteral("L0"));
    // The pin count belongs to the concrete source and not to its interface, hence the cast.
    EXPECT_EQ(static_cast<WaLineSlotSource&>(*source).GetPinnedCount(), 1);
    // Asking for the draw order begins a new walk and drops the pins of the last one, so first
    // must not be used from here on.
    source->GetDrawOrder(order, 1);
    EXPECT_EQ(static_cast<WaLineSlotSource&>(*source).GetPinnedCount(), 0);
    slot_->SetVisible(0);
    EXPECT_EQ(source->GetDrawOrder(order, 1), 0);
    // A project to which the test adds no slot still gets a source; a null project gets none.
    QemMgr bare(1);
    EXPECT_TRUE(MakeWaLineSlots(&bare));
    EXPECT_FALSE(MakeWaLineSlots(nullptr));
}

TEST_F(WaLineSlots, KeptRunsOutliveTheSourceOnlyWhileTheirLayerIsCached)
{
    // Plays one paint: the source is local and dies on return, so whatever the returned runs live
    // on must be held outside it.
    auto walk = [&](QemLayer*& layer) {
        std::shared_ptr<WvecSlotSource> source = MakeWaLineSlots(project_.get());
        std::vector<int> order;
        source->GetDrawOrder(order, 1);
        WvecSlotView* view = source->GetSlot(32);
        layer = view->GetLayer(0, FRect{});
        PreparedArcRuns* runs = source->GetPreparedArcRuns(layer);
        // Only what this walk handed out has runs.
        EXPECT_EQ(source->GetPreparedArcRuns(nullptr), nullptr);
        QemLayer stranger;
        EXPECT_EQ(source->GetPreparedArcRuns(&stranger), nullptr);
        return runs;
    };
    QemLayer* layer = nullptr;
    PreparedArcRuns* runs = walk(layer);
    ASSERT_NE(runs, nullptr);
    runs->Begin(1);
    const POINT pts[] = {{1, 1}, {4, 2}};
    runs->AddRun(pts, 2);
    // The next paint's source finds them again.
    QemLayer* again = nullptr;
    // The same address and a surviving Has(1) show that the second walk reused the runs and did
    // not build or empty them anew.
    EXPECT_EQ(walk(again), runs);
    EXPECT_EQ(again, layer);
    EXPECT_TRUE(runs->Has(1));
    // A cleared cache takes them with it.
    line_->ClearCache();
    // From here runs and layer are stale pointers, so the test looks at the store alone.
    EXPECT_EQ(line_->PaintStore(), nullptr);
}

TEST_F(WaLineSlots, SourceChartScaleIsThePolygonsScaleLevelOfTheIndexSlot)
{
    QemWvecSlot& index = *line_->GetSlot(line_->AddSlot(QStringLiteral("索引")) - 1);
    // Two index layers over one point; the first entry wins.
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<QemLayer>();
        layer->SetPathName(QStringLiteral("/charts/index%1.nav").arg(i));
        auto* db = new QemDb;
        db->AddField(kFieldReal, 0, 0);
        db->GetField(0)->SetName(QStringLiteral("縮尺レベル"));
        layer->SetElmDb(kElmPol, db, 1);
        const _FPOINT pts[] = {{139, 35}, {139, 36}, {140, 36}, {140, 35}, {139, 35}};
        const int32_t arc = layer->AddArc(pts, 5, -999);
        // The polygon number that AddPol returns serves as the record number for its scale in
        // field 0.
        const int32_t pol = layer->AddPol(&arc, 1, -999, 0);
        db->SetValueDouble(0, pol, i == 0 ? 25000 : 50000);
        ASSERT_EQ(index.AddLayer(layer, 1), i);
    }
    // Both polygons cover 139 to 140 by 35 to 36, so 25000 can come only from the first entry.
    EXPECT_EQ(WaLineSourceChartScale(*project_, _FPOINT(139.5, 35.5)), 25000);
    // 141 is east of both polygons, and no hit is reported as 0.
    EXPECT_EQ(WaLineSourceChartScale(*project_, _FPOINT(141, 35.5)), 0);
}
