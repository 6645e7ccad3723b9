#include "engine/project/engine_startup.h"

#include <gtest/gtest.h>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_file.h"

namespace {

int g_moreInstalls = 0;
int g_loads = 0;

class EngineStartup : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Back to what the other tests of this binary expect: nothing installed.
        InstallEngineStyleServices({});
        InstallEngineLayerServices({});
        InstallEngineDbServices({});
        InstallEngineBaseServices({});
    }
    static QemEngineStartup Startup()
    {
        QemEngineStartup startup;
        startup.resourceLoader = [](const QString&, const QString&) {
            ++g_loads;
            return std::unique_ptr<ZuMemFile>();
        };
        startup.imageMaker = [] { return std::unique_ptr<QemLayerImage>(); };
        startup.moreInstallers = {[] { ++g_moreInstalls; }, nullptr};
        return startup;
    }
};

}  // namespace

TEST_F(EngineStartup, InstallsEveryLibrarysServices)
{
    g_moreInstalls = 0;
    g_loads = 0;
    InstallEngineServices(Startup());

    for (const char* name : {"QemMgr", "QemLayer", "QemDb", "RenderParams", "QemDispMode"})
        EXPECT_TRUE(QemClassRegistry::IsRegistered(QString::fromLatin1(name))) << name;
    EXPECT_EQ(QemFileHeader::AppIdentifier(), QStringLiteral("KIV2"));
    EXPECT_EQ(g_moreInstalls, 1) << "later installers run once, a null one is skipped";

    // Objects find their project, databases are found by link name among
    // the projects, the layers record into their project's undo stack.
    QemMgr project(1);
    auto* layer = new QemLayer;
    layer->SetTitle(QStringLiteral("Coast"));
    project.AddLayer(layer);
    EXPECT_EQ(layer->GetProject(), &project);
    auto* db = new QemDb;
    db->SetTitle(QStringLiteral("Tide"));
    project.GetDbFolder()->Add(db);
    EXPECT_EQ(QemDb::FindByName(QStringLiteral("Tide"), 0, 0), db);
    const QemLayerServices& layers = GetLayerServices();
    ASSERT_NE(layers.undo, nullptr);
    EXPECT_NE(layers.imageMaker, nullptr);
    project.EnableUndo(1);
    EXPECT_TRUE(layers.undo->UndoNoteNodeAdded(&project, layer->GetId(), 1));

    // The drawing parameters reach the system project and the resources.
    ASSERT_NE(QemStyleHost(), nullptr);
    QemMgr::SetSystemProject(&project);
    EXPECT_EQ(QemStyleHost()->GetSystemProject(), &project);
    QemMgr::SetSystemProject(nullptr);
    QemLoadStyleResource(QStringLiteral("SystemPalette"), QStringLiteral("RenderParams-CPZ"));
    const int loads = g_loads;
    EXPECT_GT(loads, 0);

    // At exit what calls into the application goes; projects still alive
    // keep finding themselves and recording undo.
    RemoveEngineServices();
    QemLoadStyleResource(QStringLiteral("SystemPalette"), QStringLiteral("RenderParams-CPZ"));
    EXPECT_EQ(g_loads, loads);
    EXPECT_EQ(GetLayerServices().imageMaker, nullptr);
    EXPECT_EQ(g_moreInstalls, 1);
    EXPECT_EQ(layer->GetProject(), &project);
    EXPECT_EQ(QemDb::FindByName(QStringLiteral("Tide"), 0, 0), db);
    EXPECT_TRUE(GetLayerServices().undo->UndoNoteNodeAdded(&project, layer->GetId(), 1));
    EXPECT_EQ(QemFileHeader::AppIdentifier(), QStringLiteral("KIV2"));
}
