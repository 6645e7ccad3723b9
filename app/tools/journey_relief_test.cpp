// An elevation project that the chart project carries: its relief is
// painted under the chart where its frame puts it (and nowhere else), the
// display mode's mesh labels mark its cells, and with the position pane set
// to heights (StatusBar2 7) the status bar reads the mesh's height under
// the pointer, and stars off the mesh. No command adds elevation data: the
// data set's project brings it, read through the class the program
// registers.

#include <memory>

#include <QtTest/QTest>

#include "app/tools/sample_chart/sample_chart.h"
#include "app/tools/testing/journey.h"
#include "engine/base/qem_class_registry.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Over the open water of Sagami Bay, where background images show, 4 x 4
// cells of a sounding of -12.50 m (raw -1250 at centimetres).
const FRect kMeshArea(139.36, 35.07, 139.40, 35.11);
constexpr QRgb kLabelPurple = qRgb(128, 0, 128);

// A purple label square within a pixel or two of the point.
bool PurpleNear(const QImage& picture, const QPoint& c)
{
    for (int y = c.y() - 2; y <= c.y() + 2; ++y)
        for (int x = c.x() - 2; x <= c.x() + 2; ++x)
            if (picture.valid(x, y) && picture.pixel(x, y) == kLabelPurple) return true;
    return false;
}

// The elevation project as the project's section holds it: written in its
// binary form and made again by class name, as the project reader makes it.
std::unique_ptr<QemBase> CarriedElevation(const CoordInfoRecord& frame)
{
    QemHMeshMgr project;
    auto mesh = std::make_unique<QemHMesh>();
    mesh->Width = mesh->Height = 4;
    mesh->CoordType = 2;
    mesh->JGD = frame.JGD;
    mesh->HeightFactor = 0.01;
    mesh->Rect = kMeshArea;
    mesh->Heights.assign(16, -1250);
    mesh->CalcMinMax();
    mesh->UPP = mesh->CalcUPP();
    project.AddMesh(mesh);
    project.UpdateFrame();
    ZuMemFile bytes;
    int code = 0;
    if (!project.WriteBinary(&bytes, &code, nullptr)) return nullptr;
    bytes.Seek(0, CFile::begin);
    std::unique_ptr<QemBase> carried = QemClassRegistry::Create(QStringLiteral("QemHMeshMgr"));
    if (!carried || !carried->ReadBinary(&bytes, &code, nullptr)) return nullptr;
    return carried;
}

}  // namespace

TEST_F(JourneyTest, TheChartsElevationMeshIsPaintedAndReadsHeightsUnderThePointer)
{
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    const bool wasModified = project->IsModified();
    QemLayer* layer = project->GetCurLayer();
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<QemBase> carried = CarriedElevation(layer->Rec());
    ASSERT_NE(carried, nullptr) << "the program does not register the elevation project's class";

    QemSysEnv* env = project->GetSysEnv();
    ASSERT_NE(env, nullptr);
    const int32_t oldReadout = env->StatusBar2, oldDecimals = env->StatusBar2_Decimal;
    env->StatusBar2 = 7;
    env->StatusBar2_Decimal = 2;

    const auto heightPane = [this] {
        for (int i = 0; i < 8; ++i)
            if (StatusPane(i).startsWith(QStringLiteral("H: ")) || StatusPane(i) == QStringLiteral(" ***** "))
                return StatusPane(i);
        return QString();
    };
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    ZuTrack::FlushDeleted();
    const double oldScale = Scale();
    _FPOINT oldCentre;
    ASSERT_TRUE(View().DeviceToWorld(_FPOINT(View().width() / 2.0, View().height() / 2.0), oldCentre));
    View().CenterOn(_FPOINT(139.38, 35.09), 0);
    View().SetScale(50000, 0, 0);
    // The sample chart's sea is an opaque fill over everything under the
    // chart: hidden, as a user hides a layer, while the relief is looked at.
    QemLayer* sea = project->FindLayerByTitle(SampleChartNames::kSea);
    ASSERT_NE(sea, nullptr);
    const bool seaShown = sea->IsVisible();
    sea->SetVisible(0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    project->SetHMeshMgr(std::move(carried));
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage relief = Picture();
    const QPoint inside = ToScreen(_FPOINT(139.375, 35.095)), west = ToScreen(_FPOINT(139.35, 35.09));
    const QPoint north = ToScreen(_FPOINT(139.38, 35.12));
    EXPECT_GT(ChangedAround(before, relief, inside, 4), 40) << "the relief is not painted";
    EXPECT_EQ(ChangedAround(before, relief, west, 4), 0) << "painted beyond its west edge";
    EXPECT_EQ(ChangedAround(before, relief, north, 4), 0) << "painted beyond its north edge";

    // Mesh labels: a purple square at every cell centre of the mesh.
    DispModeParams& params = *project->GetDispMode()->GetParams();
    const uint8_t oldLabels = params.MeshLabel;
    params.MeshLabel = 1;
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage labelled = Picture();
    for (const _FPOINT& centre :
         {_FPOINT(139.365, 35.075), _FPOINT(139.395, 35.105), _FPOINT(139.375, 35.095)})
        EXPECT_TRUE(PurpleNear(labelled, ToScreen(centre))) << centre.x << ' ' << centre.y;
    EXPECT_FALSE(PurpleNear(labelled, west)) << "a label beyond the mesh";
    params.MeshLabel = oldLabels;
    sea->SetVisible(seaShown ? 1 : 0);

    QTest::mouseMove(&View(), ToScreen(_FPOINT(139.375, 35.095)));
    Run(100);
    EXPECT_EQ(heightPane(), QStringLiteral("H: -12.50 (m)"));
    QTest::mouseMove(&View(), ToScreen(_FPOINT(139.355, 35.09)));  // just west of the mesh
    Run(100);
    EXPECT_EQ(heightPane(), QStringLiteral(" ***** ")) << "a height beyond the mesh";

    project->SetHMeshMgr(nullptr);
    env->StatusBar2 = oldReadout;
    env->StatusBar2_Decimal = oldDecimals;
    if (!wasModified) project->ClearModified();
    View().SetScale(oldScale, 0, 0);
    View().CenterOn(oldCentre, 0);
    Doc().RefreshView(1);
    WaitForPaint();
}
