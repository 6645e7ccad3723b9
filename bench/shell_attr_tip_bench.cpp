// The attribute tip over a dense chart: the map view's hover search (every
// kind the tip switches name, over the current layer and the background
// layer of 10,000 depth areas, the table built and the tip window laid out
// and shown) beside the bare pick it rests on: the layer's hit test of the
// polygons and the attribute table of the nearest one.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "app/shell/kiv2_view_attr_tip.h"
#include "bench/gui_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/ui/zu_tool_tip.h"

namespace {

constexpr int kSide = 100;  // 100 x 100 squares of 100 m
constexpr double kCell = 100;
// The element kind given to GetElmDb and HitTest for polygons.
constexpr int kPol = 3;

// The least a view needs of a document: the project, and neutral answers for the rest. It is ready
// once the project is set, which Scene does before handing it to the view.
class TipDocument : public ViewDocument {
public:
    std::unique_ptr<QemMgr> project;
    QemMgr* GetQemMgr() override { return project.get(); }
    bool IsReady() override { return project != nullptr; }
    void SetupPainter(Kiv2QemPaint&) override {}
    void DrawFlagMarks(Kiv2QemPaint&) override {}
    double GetMagneticDeclination(const _FPOINT&) override { return 0; }
    double GetSourceChartScale(const _FPOINT&) override { return 0; }
};

// Starts from the layer's own record and changes only the fields set here. The rectangle is 100 x
// 100 m = 10,000 m on a side, just the extent of the squares. Scene calls it twice, so both layers
// share one coordinate system.
QemLayer* PlaneLayer(QemMgr& project)
{
    auto* layer = new QemLayer;
    CoordInfoRecord r = layer->Rec();
    r.Type = CoordInfo::kPlane;
    r.JGD = 1;
    r.RectKei = 9;
    r.RectScaleDenomi = 25000;
    r.RectQP[0] = {0, 0};
    r.RectQP[1] = {0, kSide * kCell};
    r.RectQP[2] = {kSide * kCell, kSide * kCell};
    r.RectQP[3] = {kSide * kCell, 0};
    layer->SetRecord(r);
    project.AttachLayer(layer);
    return layer;
}

struct Scene {
    TipDocument doc;
    QemLayer* areas = nullptr;
    std::unique_ptr<CKiv2View> view;
    std::vector<QPoint> points;  // client points over the areas' insides

    // The order matters: the application must exist before the widget, and the layers, their data
    // and the tip source are in place before the view is shown.
    Scene()
    {
        StartGuiBench("kiv_bench");
        QemBase::SetProjectLookup(&QemMgrProjectLookup);
        doc.project = std::make_unique<QemMgr>(901);
        QemMgr& project = *doc.project;
        QemLayer* current = PlaneLayer(project);
        areas = PlaneLayer(project);
        // The current layer stays empty, so the areas are found only through the background layer.
        project.SetCurLayer(current->GetId(), 0);
        QemDb* db = areas->GetElmDb(kPol);
        // The order of the two fields fixes their numbers: 0 for the name, 1 for the depth. The
        // value setters below and the field list of the bare pick rely on it.
        db->AddNamedField(kFieldString, QStringLiteral("名称"), 0, 64);
        db->AddNamedField(kFieldReal, QStringLiteral("水深"), 0, 16);
        db->SetKeyPairInt(QStringLiteral("AttrTipEx"), 1);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const double x = i * kCell, y = j * kCell;
                // Five points, the first repeated to close the square. Each square gets an arc of
                // its own, even where it touches a neighbour.
                const _FPOINT ring[] = {
                    {x, y}, {x + kCell, y}, {x + kCell, y + kCell}, {x, y + kCell}, {x, y}};
                const int32_t arc = areas->AddArc(ring, 5, 0);
                const int32_t pol = areas->AddPol(&arc, 1, 0, 0);
                db->SetValueText(0, pol, QStringLiteral("区画 %1-%2").arg(i).arg(j));
                // Depths run from 5 to 34: i = 20, j = 15 gives 5 + 35 % 30 = 10.
                db->SetValueDouble(1, pol, 5 + (i + j) % 30);
            }
        QemSysEnv& env = *project.GetSysEnv();
        env.AttrTip = 1;
        env.AttrTipBk = 1;
        InstallAttrTipSource();
        view = std::make_unique<CKiv2View>();
        view->resize(800, 600);
        view->SetDocument(&doc);
        view->SetClientRect(FRect(0, 0, 799, 599), 0, 0);
        ViewPos pos;
        // Centred on the 10 km square and well inside it, so that the hover points fall on areas
        // and not beyond the edge.
        pos.Set(5000, 5000, 4000, 3000);
        view->SetViewPos(pos, 0);
        view->show();
        // Scatters 64 different points over x 37 to 756 and y 29 to 568, clear of the borders of
        // the 800 x 600 view. For k = 8 the point is (93, 517).
        for (int k = 0; k < 64; ++k) points.emplace_back(37 + (k * 97) % 720, 29 + (k * 61) % 540);
        // The view goes first, while the tip source is still installed.
        AtBenchExit([this] {
            view.reset();
            RemoveAttrTipSource();
        });
    }
};

Scene& TheScene()
{
    // Built on the first call and shared by both benchmarks. It is never deleted, so the pointer
    // held by the exit handler stays valid.
    static Scene* scene = new Scene;
    return *scene;
}

void BM_AttrTip_ViewHoverToShownTip(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t k = 0, shown = 0;
    for (auto _ : state) {
        // Hiding first makes the next call start with no tip up; its cost is part of the time.
        s.view->HideAttrTip(1);
        shown += s.view->ShowAttrTipAt(0, s.points[k++ % s.points.size()]) ? 1 : 0;
    }
    s.view->HideAttrTip(1);
    // A hover that finds nothing would be quick and flatter the result, so a single miss fails the
    // run.
    if (shown != size_t(state.iterations())) state.SkipWithError("a hover over an area showed no tip");
}
BENCHMARK(BM_AttrTip_ViewHoverToShownTip)->Unit(benchmark::kMillisecond);

void BM_AttrTip_BareHitTestAndTable(benchmark::State& state)
{
    Scene& s = TheScene();
    _FPOINT reach;
    // The pick reaches 1.5 mm on the screen, about 5.7 pixels at 96 dpi, turned into world units.
    // The view doesn't move, so once before the loop is enough.
    s.view->PixelSizeInWorld(s.view->logicalDpiX() * 1.5 / 25.4, reach);
    double scale = 0;
    s.view->QueryScale(scale);
    // Name and depth; the list is passed without a length and ends with -1.
    const int32_t fields[] = {0, 1, -1};
    const QString table = QStringLiteral("@HtmlTable0");
    size_t k = 0, built = 0;
    for (auto _ : state) {
        const QPoint at = s.points[k++ % s.points.size()];
        _FPOINT world;
        s.view->ClientToWorld(POINT{at.x(), at.y()}, world);
        // A new list for each pick, so hits don't pile up from one point to the next.
        ElmHitList hits;
        hits.SetTolerance(reach.x, reach.y);
        s.areas->HitTest(world, kPol, &hits, 18, scale, nullptr);
        // Near an edge the reach can take in neighbouring squares as well; sorting puts the
        // nearest at the front, which is the one used below.
        hits.SortByDistance();
        QString text;
        int flags = 0;
        // front() must not be called on an empty list. A miss leaves built one short, which the
        // check after the loop reports.
        if (hits.GetCount() > 0) {
            const ElmHitRecord& hit = hits.Hits().front();
            built += s.areas->BuildAttrHtml(hit.element, hit.point, 0, 0, 0, nullptr, nullptr,
                                            s.areas->GetElmDb(kPol), fields, &flags, &table, 0, text);
        }
        benchmark::DoNotOptimize(text);
    }
    if (built != size_t(state.iterations())) state.SkipWithError("a pick over an area found none");
}
BENCHMARK(BM_AttrTip_BareHitTestAndTable)->Unit(benchmark::kMillisecond);

}  // namespace
