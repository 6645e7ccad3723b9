// The journey's steps for the chart's context menu and the marina list:
// 地点照会 chosen from the view's menu starts the inquiry (and keeps it
// running), and the marina list reads a facilities slot the chart is given
// for the step, centring the chart on the facility chosen, and the
// inquiry finds that facility in the slot.
#include <QtWidgets/QTableWidget>

#include "app/tools/attr_inq_dlg.h"
#include "app/tools/database_list_dlg.h"
#include "app/tools/testing/journey.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/qem_waline.h"
#include "platform/ui/command_ui.h"
#include "util/ui/zu_popup_menu.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

ZuPopupMenu* OpenPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<ZuPopupMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

}  // namespace

TEST_F(JourneyTest, TheContextMenusInquiryStaysOnAndReadsTheLight)
{
    View().CenterOn(kKannonzaki, 0);
    Doc().RefreshView(1);
    Run(200);
    // A short right click on open water opens the chart's menu.
    const QPoint water = ToScreen(kKannonzaki) + QPoint(60, 60);
    QTest::mousePress(&View(), Qt::RightButton, {}, water);
    QTest::mouseRelease(&View(), Qt::RightButton, {}, water);
    Run(100);
    ZuPopupMenu* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    QAction* inquiry = nullptr;
    for (QAction* a : popup->actions())
        if (CommandIdOf(a) == 42441) inquiry = a;
    ASSERT_NE(inquiry, nullptr);
    EXPECT_EQ(inquiry->text(), QStringLiteral("地点照会"));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(inquiry).center());
    Run(200);
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(StatusPane(0), QStringLiteral("地点照会中..."));
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kKannonzaki));
    Run(300);
    std::vector<CAttrInqDlg*> windows = FindAttrInqDialogs();
    ASSERT_EQ(windows.size(), 1u);
    bool named = false;
    for (int r = 0; r < windows[0]->List()->rowCount(); ++r)
        named = named || windows[0]->List()->item(r, 1)->text() == QStringLiteral("観音埼灯台");
    EXPECT_TRUE(named);
    ASSERT_TRUE(frame_->SendCommand(42441));
    Run(100);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
}

TEST_F(JourneyTest, TheMarinaListCentresTheChartOnAFacility)
{
    // The sample chart has no facilities slot: the step gives it one.
    QemMgr* project = Doc().GetQemMgr();
    auto* line = dynamic_cast<QemWaLine*>(project->GetWaLine());
    ASSERT_NE(line, nullptr);
    QemWvecSlot* slot = line->GetSlot(line->AddSlot(QStringLiteral("施設・境界線等")) - 1);
    auto layer = std::make_shared<QemLayer>();
    layer->SetRecord(project->GetCurLayer()->Rec());
    layer->SetPathName(QStringLiteral("/journey/facilities.nav"));
    QemDb* db = layer->GetElmDb(4);
    db->AddNamedField(1, QStringLiteral("分類"), 0, 16);
    db->AddNamedField(0, QStringLiteral("名称"), 0, 64);
    const _FPOINT marina(139.4500, 35.0500), light = kKannonzaki;  // in open water
    const int32_t a = layer->AddPnt(1, &marina, 0);
    db->SetValueText(0, a, QStringLiteral("540"));
    db->SetValueText(1, a, QStringLiteral("試験マリーナ"));
    const int32_t b = layer->AddPnt(1, &light, 0);
    db->SetValueText(0, b, QStringLiteral("700"));  // not a marina
    db->SetValueText(1, b, QStringLiteral("灯台"));
    ASSERT_EQ(slot->AddLayer(layer, 1), 0);

    ASSERT_TRUE(Doc().IsCommandBuilt(42445));
    ASSERT_TRUE(frame_->SendCommand(42445));
    Run(200);
    CDatabaseListDlg* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CDatabaseListDlg*>(w); d && d->isVisible()) list = d;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("マリーナ、海の駅等"));
    ASSERT_EQ(list->List()->rowCount(), 1);
    EXPECT_EQ(list->List()->item(0, 1)->text(), QStringLiteral("試験マリーナ"));
    QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {},
                      list->List()->visualItemRect(list->List()->item(0, 1)).center());
    Run(300);
    FRect shown;
    View().GetViewBounds(shown);
    EXPECT_NEAR((shown.x0 + shown.x1) / 2, marina.x, (shown.x1 - shown.x0) / 20);
    EXPECT_NEAR((shown.y0 + shown.y1) / 2, marina.y, (shown.y1 - shown.y0) / 20);
    ASSERT_EQ(Doc().GetFlagMarks().size(), 1u);
    EXPECT_NEAR(Doc().GetFlagMarks()[0].point.x, marina.x, 1e-9);
    list->close();
    Run(100);
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
    // The inquiry finds the facility in the slot where the chart has nothing.
    ASSERT_TRUE(frame_->SendCommand(42441));
    Run(200);
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(marina));
    Run(300);
    std::vector<CAttrInqDlg*> windows = FindAttrInqDialogs();
    ASSERT_EQ(windows.size(), 1u);
    QStringList values;
    for (int r = 0; r < windows[0]->List()->rowCount(); ++r) values << windows[0]->List()->item(r, 1)->text();
    EXPECT_TRUE(values.contains(QStringLiteral("試験マリーナ"))) << values.join(u',').toStdString();
    ASSERT_TRUE(frame_->SendCommand(42441));
    Run(100);
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    // The chart goes on without the step's slot.
    slot->ClearLayerInfos();
    Doc().RefreshView(1);
    Run(100);
}
