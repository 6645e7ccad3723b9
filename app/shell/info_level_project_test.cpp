#include "app/shell/info_level_project.h"

#include "app/shell/testing/view_fixture.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/style/qem_disp_mode.h"
#include "util/core/testing/own_profile.h"

namespace {

::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();

using InfoLevelTest = ViewTest;

TEST_F(InfoLevelTest, LevelsChangeTheChartProject)
{
    auto add = [&](const QString& title) {
        auto* layer = new QemLayer;
        layer->SetTitle(title);
        project_->AttachLayer(layer);
        return layer;
    };
    QemLayer* obstacles = add(QStringLiteral("障害物"));
    QemLayer* names = add(QStringLiteral("地名"));
    QemDb* db = names->GetElmDb(4);
    ASSERT_NE(db, nullptr);
    db->AddNamedField(kFieldString, QStringLiteral("日本語地名"), 0, 16);
    db->AddNamedField(kFieldString, QStringLiteral("英文字地名"), 0, 16);
    for (int item = 0; item < SystemEnvMgr::kSlotItems; ++item) SystemEnvMgr::SetSlot(1, item, 0);
    SystemEnvMgr::SetSlot(1, 7, 1);
    SystemEnvMgr::SetSlot(1, 12, 1);
    SystemEnvMgr::SetSlot(1, 13, 1);
    SystemEnvMgr::SetSlot(1, 14, 1);
    obstacles->SetVisible(1);

    QemInfoLevelProject project(project_.get());
    SystemEnvMgr::ApplySlot(project, 1);
    EXPECT_FALSE(obstacles->IsVisible());
    EXPECT_EQ(db->GetField(db->FindField(QStringLiteral("日本語地名")))->DispKeyB, 1);
    EXPECT_EQ(db->GetField(db->FindField(QStringLiteral("英文字地名")))->DispKeyB, 0);
    EXPECT_EQ(project_->GetDispMode()->GetParams()->Grid, 1);
    EXPECT_EQ(project_->GetDispMode()->GetParams()->GridType, 21);
    EXPECT_EQ(project_->GetKeyPairInt(QStringLiteral("灯台明弧"), -1), 1);
    // Missing layers and fields are skipped; no project changes nothing.
    QemInfoLevelProject none(nullptr);
    SystemEnvMgr::ApplySlot(none, 1);
    EXPECT_EQ(GetActiveQemMgr(), nullptr);
}

}  // namespace
