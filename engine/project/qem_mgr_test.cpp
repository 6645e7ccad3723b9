#include "engine/project/qem_mgr.h"

#include <gtest/gtest.h>

#include "engine/base/qem_class_registry.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_undo_stack.h"
#include "engine/project/testing/project_fixture.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"

using project_testing::NewLayer;

namespace {

using ProjectObject = ProjectTest;

TEST_F(ProjectObject, NewProjectTitleRegistryAndIds)
{
    auto p = std::make_unique<QemMgr>(0);
    const int32_t id = p->GetId();
    EXPECT_TRUE(p->GetTitle() == QStringLiteral("Project-%1").arg(id) ||
                p->GetTitle() == QStringLiteral("プロジェクト-%1").arg(id));
    EXPECT_EQ(p->GetLayerFolder()->GetTitle(), p->GetTitle());
    EXPECT_EQ(p->GetDbFolder()->GetTitle(), p->GetTitle());
    EXPECT_EQ(p->GetRenderParamsFolder()->GetTitle(), p->GetTitle());
    EXPECT_FALSE(p->IsModified());
    EXPECT_EQ(QemMgr::FromId(id), p.get());
    EXPECT_TRUE(QemMgr::IsAlive(p.get()));
    EXPECT_EQ(p->GetDbFolder()->GetOwnsItems(), 0);
    EXPECT_EQ(QemMgr(1).GetDbFolder()->GetOwnsItems(), 1);
    // A layer finds its project through the registry.
    QemLayer* layer = NewLayer(QStringLiteral("L"));
    p->AddLayer(layer);
    EXPECT_EQ(layer->GetProject(), p.get());

    const QemMgr* old = p.get();
    p.reset();
    EXPECT_FALSE(QemMgr::IsAlive(old));
    EXPECT_EQ(QemMgr::FromId(id), nullptr);
    QemMgr next(0);
    EXPECT_GT(next.GetId(), id);
    EXPECT_FALSE(QemMgr::IsAlive(nullptr));
    EXPECT_EQ(QemMgr::GetChangeSerial(nullptr), 0u);

    std::vector<QemMgr*> all;
    QemMgr another(0);
    QemMgr::GetAllProjects(all);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], &next);
    EXPECT_EQ(all.back(), &another);

    // Class creation by name.
    InstallEngineProjectServices();
    auto made = QemClassRegistry::Create(QStringLiteral("QemMgr"));
    ASSERT_NE(dynamic_cast<QemMgr*>(made.get()), nullptr);
}

TEST_F(ProjectObject, SetIdMovesTheEntryAndRefusesATakenId)
{
    QemMgr a(0), b(0);
    const int32_t free = b.GetId() + 1000;
    a.SetId(free);
    EXPECT_EQ(a.GetId(), free);
    EXPECT_EQ(QemMgr::FromId(free), &a);
    // Another live project's id stays its own.
    a.SetId(b.GetId());
    EXPECT_EQ(a.GetId(), free);
    EXPECT_EQ(QemMgr::FromId(b.GetId()), &b);
    // The counter continues above the id given.
    QemMgr c(0);
    EXPECT_GT(c.GetId(), free);
}

TEST_F(ProjectObject, SystemProject)
{
    QemMgr sys(0), other(0);
    EXPECT_FALSE(QemMgr::IsSystemProject(&sys));
    QemMgr::SetSystemProject(&sys);
    EXPECT_TRUE(QemMgr::IsSystemProject(&sys));
    EXPECT_FALSE(QemMgr::IsSystemProject(&other));
    EXPECT_FALSE(QemMgr::IsSystemProject(nullptr));
    EXPECT_EQ(QemMgr::GetSystemProject(), &sys);
}

TEST_F(ProjectObject, TitleKeepsFoldersUnmodified)
{
    QemMgr p(0);
    p.ClearModified();
    p.SetTitle(QStringLiteral("Chart"));
    EXPECT_TRUE(p.QemBase::IsModified());
    EXPECT_FALSE(p.GetLayerFolder()->IsModified(QemFolder<QemLayer>::kWholeTree));
    EXPECT_FALSE(p.GetDbFolder()->IsModified(QemFolder<QemDb>::kWholeTree));
    EXPECT_EQ(p.GetLayerFolder()->GetTitle(), QStringLiteral("Chart"));
    EXPECT_EQ(p.GetRenderParamsFolder()->GetTitle(), QStringLiteral("Chart"));
    // A folder that was modified stays so.
    p.GetDbFolder()->SetTitle(QStringLiteral("x"));
    p.SetTitle(QStringLiteral("Chart 2"));
    EXPECT_TRUE(p.GetDbFolder()->IsModified(-1));
    EXPECT_EQ(p.GetDbFolder()->GetTitle(), QStringLiteral("Chart 2"));
}

TEST_F(ProjectObject, ModifiedStateAggregates)
{
    QemMgr p(0);
    QemLayer* layer = NewLayer(QStringLiteral("L"));
    p.AddLayer(layer);
    auto bk = std::make_unique<QemMgr>(0);
    QemMgr* bkRaw = bk.get();
    ASSERT_EQ(p.AddBkProject(bk.release()), 1);
    p.ClearModified();
    EXPECT_FALSE(p.IsModified());
    EXPECT_FALSE(bkRaw->IsModified());

    layer->SetModified(true);
    EXPECT_TRUE(p.IsModified());
    p.ClearModified();
    EXPECT_FALSE(layer->IsModified());
    // A change inside a background project alone does not count.
    bkRaw->SetModified(true);
    EXPECT_FALSE(p.IsModified());
    // Suppressed tracking: never modified, and setting does nothing.
    p.SetSuppressModified(1);
    layer->SetModified(true);
    EXPECT_FALSE(p.IsModified());
    p.SetModified(true);
    p.SetSuppressModified(0);
    layer->ClearModified();
    EXPECT_FALSE(p.IsModified());
}

TEST_F(ProjectObject, ChangeSerialIsTheHighestOfTheContents)
{
    QemMgr p(1);
    QemLayer* layer = NewLayer(QStringLiteral("L"));
    p.AddLayer(layer);
    p.SetModified(true);
    const uint32_t own = p.QemBase::GetChangeSerial();
    EXPECT_EQ(p.GetChangeSerial(), own);
    layer->SetModified(true);
    EXPECT_EQ(p.GetChangeSerial(), layer->GetChangeSerial());
    EXPECT_GT(p.GetChangeSerial(), own);
    auto* db = new QemDb;
    p.GetDbFolder()->Add(db);
    db->SetModified(true);
    EXPECT_EQ(p.GetChangeSerial(), db->GetChangeSerial());
}

TEST_F(ProjectObject, AccessRightsReachLayersAndDatabases)
{
    QemMgr p(1);
    QemLayer* layer = NewLayer(QStringLiteral("L"));
    p.AddLayer(layer);
    auto* db = new QemDb;
    p.GetDbFolder()->Add(db);
    p.SetAccessLevels({0, 0, 0, 5});
    p.SetAccessFlags(4, 3);
    EXPECT_EQ(p.GetAccessFlags(), 0);
    EXPECT_EQ(layer->GetAccessFlags(), 0);
    p.SetAccessFlags(5, 3);
    EXPECT_EQ(p.GetAccessFlags(), 3);
    EXPECT_EQ(layer->GetAccessFlags() & 3, 3);
    EXPECT_EQ(db->GetAccessFlags() & 3, 3);
}

TEST_F(ProjectObject, MembersAndReplacements)
{
    QemMgr p(0);
    ASSERT_NE(p.GetSysEnv(), nullptr);
    ASSERT_NE(p.GetBookMarks(), nullptr);
    ASSERT_NE(p.GetUndoStack(0), nullptr);
    EXPECT_EQ(p.GetUndoStack(1)->GetRole(), 1);
    EXPECT_EQ(p.GetAreaMap(), nullptr);
    p.ClearModified();
    p.SetAreaMap(nullptr);
    EXPECT_FALSE(p.IsModified());
    auto* area = new QemMgr(0);
    p.SetAreaMap(area);
    EXPECT_TRUE(p.IsModified());
    p.ClearModified();
    p.SetAreaMap(area);
    EXPECT_FALSE(p.IsModified());
    p.SetAreaMap(nullptr);
    EXPECT_FALSE(QemMgr::IsAlive(area));

    p.GetWritePathAliases() << QStringLiteral("data\\a.nav") << QStringLiteral("/srv/charts/A.NAV")
                            << QStringLiteral("b") << QStringLiteral("/srv/charts/a.nav");
    EXPECT_EQ(p.MapWritePath(QStringLiteral("/srv/charts/a.nav")), QStringLiteral("data\\a.nav"));
    EXPECT_EQ(p.MapWritePath(QStringLiteral("/srv/other")), QStringLiteral("/srv/other"));
    EXPECT_EQ(p.MapWritePath(QString()), QString());
}

}  // namespace
