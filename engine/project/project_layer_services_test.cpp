// What a layer reads of its project once the engine is started: the value
// texts in the project's units, the layer tree, and what picking reads
// (aperture, current layer, display mode switches, drawing parameters by
// title and their scale ranges).

#include <gtest/gtest.h>

#include "engine/base/qem_engine_startup.h"
#include "engine/db/qem_db.h"
#include "engine/layer/elm_hit_list.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/engine_startup.h"
#include "engine/project/project_services.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"

namespace {

// Shared set-up for the tests: a project manager with one layer titled "Coast". gtest builds a new
// fixture for each test, so units, display mode and current layer changed in one test do not reach
// the next. The installed services and the system project are process-wide and have to be put back
// by hand in TearDown.
class LayerServicesOfProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The member project is constructed before this runs, so the manager itself exists before
        // any service is installed. Formatting and picking in the tests go through these services,
        // so they must be in place before a test body starts.
        InstallEngineServices(QemEngineStartup());
        QemMgr::SetSystemProject(nullptr);
        layer = new QemLayer;
        layer->SetTitle(QStringLiteral("Coast"));
        project.AddLayer(layer);
    }
    void TearDown() override
    {
        // The last test points this at a manager local to its body; clearing it keeps that setting
        // from reaching the next test.
        QemMgr::SetSystemProject(nullptr);
        InstallEngineStyleServices({});
        InstallEngineLayerServices({});
        InstallEngineDbServices({});
        InstallEngineBaseServices({});
    }
    // A live node at (x, y).
    static int32_t AddNode(QemLayer& target, double x, double y)
    {
        // Node numbers start at 1, so the next free one is the used count plus one: with no nodes
        // yet the first call returns 1.
        const int32_t i = target.GetUsedCount(kElmNode) + 1;
        EXPECT_TRUE(target.ReserveNodes(1));
        EXPECT_TRUE(target.SetUsedCount(kElmNode, i));
        LayerNode* node = target.GetNode(i, 1);
        node->Status = 1;
        node->P = _FPOINT(x, y);
        return i;
    }
    // The number of node hits around (x, y). Each call starts with a new list, so hits do not add
    // up between calls. The null last argument leaves the display mode to the project.
    int Picks(double x, double y, double tolerance)
    {
        ElmHitList list;
        list.SetTolerance(tolerance, tolerance);
        return layer->HitTest(_FPOINT(x, y, 0), kElmNode, &list, 0, 0, nullptr);
    }

    QemMgr project{1};
    QemLayer* layer = nullptr;
};

}  // namespace

TEST_F(LayerServicesOfProject, ValueTextsInTheProjectsUnits)
{
    QString text;
    // Plane rectangular pairs read northing first, in the length format.
    layer->FormatPoint(text, _FPOINT(100.0, 200.0, 0), 1, 2, 1, 0);
    EXPECT_EQ(text, QStringLiteral("200.00(m) 100.00(m)"));
    layer->FormatHeight(text, 12.34567, 1, 0);
    EXPECT_EQ(text, QStringLiteral("12.346(m)"));

    QemSysEnv& env = *project.GetSysEnv();
    // The pair below still asks for 2 digits but comes out with 1: the project's LengthDecimal
    // takes precedence over the argument.
    env.LengthDecimal = 1;
    env.LengthUnitText = QStringLiteral("[m]");
    env.ZDecimal = 1;
    env.StatusBar1_Decimal = 0;
    layer->FormatPoint(text, _FPOINT(100.0, 200.0, 0), 1, 2, 1, 1);
    EXPECT_EQ(text, QStringLiteral("200.0[m] 100.0[m]"));
    // One decimal comes from ZDecimal. The unit stays (m) although LengthUnitText is now [m], so
    // heights do not take their unit from it.
    layer->FormatHeight(text, 1234.56, 1, 1);
    EXPECT_EQ(text, QStringLiteral("1,234.6(m)"));

    const QemLayerProject* tree = GetLayerServices().projects;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->FormatLength(&project, 1234.5678, 3), QStringLiteral("1,234.6[m]"));
    EXPECT_EQ(tree->FormatArea(&project, 1234.5678, 3), QStringLiteral("1,234.57(m2)"));
    // The value is StatusBar1_Decimal, set to 0 above, and not LengthDecimal, which is 1.
    EXPECT_EQ(tree->GetCoordDecimals(&project), 0);
    // The attribute text shows the area and length in the project's form.
    QString html;
    const double area = 2.5, length = 3.26;
    layer->BuildAttrHtml(0, _FPOINT(0, 0, 0), 0, 0, 0, &area, &length, nullptr, nullptr, nullptr, nullptr, 0,
                         html);
    // 3.26 is rounded to 3.3 by LengthDecimal, while the area keeps two decimals. The null
    // arguments add no lines.
    EXPECT_EQ(html, QStringLiteral("2.50(m2)\n3.3[m]"));

    // Paper pairs need no project; a layer outside any gets the defaults.
    QemLayer loose;
    loose.FormatPoint(text, _FPOINT(12.5, 3.2, 0), 3, 2, 0, 0);
    EXPECT_EQ(text, QStringLiteral("12.50 3.20"));
    // The fallback is a separate set of units: it still gives two decimals and (m) after this
    // project was changed to one decimal and [m].
    EXPECT_EQ(tree->FormatLength(nullptr, 1.5, 1), QStringLiteral("1.50(m)"));
    EXPECT_EQ(tree->GetCoordDecimals(nullptr), 2);
}

TEST_F(LayerServicesOfProject, LayerTree)
{
    const QemLayerProject* tree = GetLayerServices().projects;
    ASSERT_NE(tree, nullptr);
    auto* second = new QemLayer;
    project.AddLayer(second);
    // Positions count from 0 in the order of adding, so with two layers position 2 is one past the
    // end and gives null.
    EXPECT_EQ(tree->GetLayerCount(&project), 2);
    EXPECT_EQ(tree->GetLayerAt(&project, 0), layer);
    EXPECT_EQ(tree->GetLayerAt(&project, 1), second);
    EXPECT_EQ(tree->GetLayerAt(&project, 2), nullptr);
    EXPECT_EQ(tree->GetLayerCount(nullptr), 0);
    EXPECT_EQ(tree->GetLayerAt(nullptr, 0), nullptr);
}

TEST_F(LayerServicesOfProject, PickingReadsApertureCurrentLayerAndDisplayMode)
{
    AddNode(*layer, 1, 1);
    // Nodes are on in the foreground and off in the background, so the hit count tells which half
    // was read.
    DispModeParams& params = *project.GetDispMode()->GetParams();
    params.Foreground.TNode = 1;
    params.Background.TNode = 0;
    LayerDisp* disp = layer->GetLayerDisp(kElmNode, 0);
    ASSERT_NE(disp, nullptr);
    // Both entries get the same value, so the counts below turn on the TNode switches and not on a
    // difference between these two.
    disp->LDShape[0] = 1;
    disp = layer->GetLayerDisp(kElmNode, 1);
    ASSERT_NE(disp, nullptr);
    disp->LDShape[0] = 1;

    // Not the current layer: the background half, which hides nodes.
    auto* other = new QemLayer;
    project.AddLayer(other);
    ASSERT_EQ(project.SetCurLayer(other->GetId(), 0), 1);
    EXPECT_FALSE(project.IsCurLayer(layer->GetId(), 0));
    EXPECT_EQ(Picks(0, 0, 1), 0);
    project.SetCurLayer(layer->GetId(), 0);
    ASSERT_TRUE(project.IsCurLayer(layer->GetId(), 0));
    EXPECT_EQ(Picks(0, 0, 1), 1) << "the corner of the rectangle is in it";
    // An elliptic aperture leaves the corner out.
    project.GetSysEnv()->ApertureMode = 1;
    // The node at (1, 1) is about 1.41 from (0, 0), outside a radius of 1. From (0.5, 0.5) it is
    // about 0.71 away, so the next pick finds it.
    EXPECT_EQ(Picks(0, 0, 1), 0);
    EXPECT_EQ(Picks(0.5, 0.5, 1), 1);

    // A display mode handed in holds over the project's.
    QemDispMode silent;
    // Every switch that concerns nodes is turned off. The same pick under the project's own mode
    // has just found the node, so a count of 0 can only come from the mode handed in.
    silent.GetParams()->Foreground.TNode = 0;
    silent.GetParams()->Foreground.JNode = 0;
    silent.GetParams()->Foreground.NodeAttrib = 0;
    ElmHitList list;
    list.SetTolerance(1, 1);
    EXPECT_EQ(layer->HitTest(_FPOINT(0.5, 0.5, 0), kElmNode, &list, 0, 0, &silent), 0);

    LayerPickSwitches sw;
    const QemLayerPickHost* host = GetLayerServices().pick;
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->GetPickSwitches(nullptr, nullptr, false, sw)) << "no project, no mode";
    EXPECT_TRUE(host->GetPickSwitches(&project, nullptr, false, sw));
    EXPECT_TRUE(sw.tNode);
    EXPECT_TRUE(host->GetPickSwitches(&project, nullptr, true, sw));
    EXPECT_FALSE(sw.tNode);
}

TEST_F(LayerServicesOfProject, DrawingParametersByTitleAndTheirScaleRanges)
{
    const QemLayerPickHost* host = GetLayerServices().pick;
    ASSERT_NE(host, nullptr);
    auto* own = new RenderParams;
    own->SetTitle(QStringLiteral("Marks"));
    ASSERT_EQ(project.AddRenderParams(own), 1);
    QemMgr system(1);
    auto* shared = new RenderParams;
    shared->SetTitle(QStringLiteral("Lights"));
    ASSERT_EQ(system.AddRenderParams(shared), 1);

    EXPECT_EQ(host->FindRenderParams(&project, QStringLiteral("Marks")), own);
    // "Lights" belongs to the other manager, which is not the system project yet, so the search
    // ends in this project.
    EXPECT_EQ(host->FindRenderParams(&project, QStringLiteral("Lights")), nullptr);
    QemMgr::SetSystemProject(&system);
    EXPECT_EQ(host->FindRenderParams(&project, QStringLiteral("Lights")), shared);
    EXPECT_EQ(host->FindRenderParams(nullptr, QStringLiteral("Lights")), shared);
    EXPECT_EQ(host->FindRenderParams(&project, QStringLiteral("None")), nullptr);

    // Key 5: one pattern shown to 1:50,000 and one from 1:200,000; key 7:
    // only the first. Pens of key 5 are hidden beyond 1:10,000.
    PntPat near, far;
    // Range0 and Range1 are the first and last key covered, both included: near serves keys 5 to
    // 7, far only key 5.
    near.Range0 = 5;
    near.Range1 = 7;
    // The second value is the largest scale number at which the style shows and the third the
    // smallest; 0 leaves that end open.
    near.ScaleDispControl = {1, 50000.0f, 0.0f};
    far.Range0 = 5;
    far.Range1 = 5;
    far.ScaleDispControl = {1, 0.0f, 200000.0f};
    // The array holds copies, so near and far must be complete before this line.
    const PntPat patterns[] = {near, far};
    own->AddPntPats(patterns, 2, true);
    ArcPen pen;
    pen.Range0 = 5;
    pen.Range1 = 5;
    pen.ScaleDispControl = {1, 10000.0f, 0.0f};
    own->AddArcPens(&pen, 1, true);

    // At 1:100,000 key 5 falls between the two patterns and is hidden, while key 9 has no pattern
    // and is shown. Limits are inclusive: the pen shows at 10,000 and not at 10,001. Nodes are
    // looked up among the point patterns.
    struct Case {
        int kind;
        int32_t key;
        double scale;
        bool shown;
    } cases[] = {
        {kElmPnt, 5, 25000, true},   {kElmPnt, 5, 100000, false}, {kElmPnt, 5, 300000, true},
        {kElmPnt, 7, 100000, false}, {kElmPnt, 9, 100000, true},  {kElmNode, 7, 50000, true},
        {kElmArc, 5, 10000, true},   {kElmArc, 5, 10001, false},  {kElmArc, 7, 10001, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->IsStyleShownAt(own, c.kind, c.key, c.scale), c.shown)
            << "kind " << c.kind << " key " << c.key << " at 1:" << c.scale;
    EXPECT_TRUE(host->IsStyleShownAt(nullptr, kElmArc, 5, 1e6));
}
