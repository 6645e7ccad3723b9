// An elevation project that the chart project carries: with the position
// pane set to heights (StatusBar2 7) the status bar reads the mesh's height
// under the pointer, and stars off the mesh. No command adds elevation
// data: the data set's project brings it, read through the class the
// program registers.

#include <memory>

#include <QtTest/QTest>

#include "app/tools/testing/journey.h"
#include "engine/base/qem_class_registry.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/relief/qem_hmesh_mgr.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

// Over the open water of the Uraga channel, 4 x 4 cells of a sounding of
// -12.50 m (raw -1250 at centimetres).
const FRect kMeshArea(139.78, 35.13, 139.82, 35.17);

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

TEST_F(JourneyTest, TheChartsElevationMeshReadsHeightsUnderThePointer)
{
    QemMgr* project = Doc().GetQemMgr();
    ASSERT_NE(project, nullptr);
    const bool wasModified = project->IsModified();
    QemLayer* layer = project->GetCurLayer();
    ASSERT_NE(layer, nullptr);
    std::unique_ptr<QemBase> carried = CarriedElevation(layer->Rec());
    ASSERT_NE(carried, nullptr) << "the program does not register the elevation project's class";
    project->SetHMeshMgr(std::move(carried));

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
    View().CenterOn(_FPOINT(139.80, 35.15), 0);
    View().SetScale(50000, 0, 0);
    Doc().RefreshView(1);
    Run(200);

    QTest::mouseMove(&View(), ToScreen(_FPOINT(139.795, 35.155)));
    Run(100);
    EXPECT_EQ(heightPane(), QStringLiteral("H: -12.50 (m)"));
    QTest::mouseMove(&View(), ToScreen(_FPOINT(139.775, 35.15)));  // just west of the mesh
    Run(100);
    EXPECT_EQ(heightPane(), QStringLiteral(" ***** ")) << "a height beyond the mesh";

    project->SetHMeshMgr(nullptr);
    env->StatusBar2 = oldReadout;
    env->StatusBar2_Decimal = oldDecimals;
    if (!wasModified) project->ClearModified();
    View().SetScale(oldScale, 0, 0);
    View().CenterOn(oldCentre, 0);
    Doc().RefreshView(1);
    Run(100);
}
