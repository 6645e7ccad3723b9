// The journey's steps for "what is this?": the inquiry started from the
// GPS bar, a click on 観音埼灯台 read in the attribute window and copied,
// the inquiry ended again from the menu; the data search finding 剱埼灯台
// and moving the chart to it.
#include <QtGui/QClipboard>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include "app/tools/attr_inq_dlg.h"
#include "app/tools/search_all_dlg.h"
#include "app/tools/testing/journey.h"
#include "platform/ui/dialog_item.h"
#include "util/ui/zu_track.h"

using namespace journey;

namespace {

const _FPOINT kTsurugizaki(139.67722, 35.14028);  // 剱埼灯台

QString Row(CAttrInqDlg& dialog, const QString& name)
{
    QTableWidget* list = dialog.List();
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == name) return list->item(r, 1)->text();
    return QString();
}

}  // namespace

TEST_F(JourneyTest, WhatIsThisLighthouse)
{
    ASSERT_TRUE(Doc().IsCommandBuilt(42441));
    View().CenterOn(kKannonzaki, 0);
    Doc().RefreshView(1);
    ASSERT_TRUE(WaitForPaint());
    const QImage before = Picture();
    // The GPS bar's inquiry button, as a sailor starts it.
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    ASSERT_NE(gps->Button(2307), nullptr);
    EXPECT_TRUE(gps->Button(2307)->isEnabled());
    QTest::mouseClick(gps->Button(2307), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return ZuTrack::GetActive() != nullptr; }));
    ASSERT_NE(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(StatusPane(0), QStringLiteral("地点照会中..."));
    std::vector<CAttrInqDlg*> windows = FindAttrInqDialogs();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());

    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(kKannonzaki));
    WaitUntil([] {
        const auto shown = FindAttrInqDialogs();
        return !shown.empty() && shown[0]->List()->rowCount() > 0;
    });
    CAttrInqDlg& dialog = *FindAttrInqDialogs().at(0);
    EXPECT_EQ(Row(dialog, QStringLiteral("名称")), QStringLiteral("観音埼灯台"));
    EXPECT_EQ(Row(dialog, QStringLiteral("灯質")), QStringLiteral("群閃白光 毎15秒に2閃光"));
    // The chart's label field is calculated from the name, characteristic
    // and range.
    EXPECT_EQ(Row(dialog, QStringLiteral("灯略記")),
              QStringLiteral("観音埼灯台\r\n群閃白光 毎15秒に2閃光 19M"));
    EXPECT_TRUE(dialog.List()->item(0, 0)->text().contains(QStringLiteral("灯台")))
        << dialog.List()->item(0, 0)->text().toStdString();
    // The flag mark stands on the light (the picked point, not the click).
    ASSERT_EQ(Doc().GetFlagMarks().size(), 1u);
    EXPECT_NEAR(Doc().GetFlagMarks()[0].point.x, 139.74528, 1e-4);
    EXPECT_NEAR(Doc().GetFlagMarks()[0].point.y, 35.25611, 1e-4);
    // The window stands beside the chart: the chart under it is unchanged
    // away from the light.
    EXPECT_EQ(ChangedAround(before, Picture(), QPoint(40, 40), 10), 0);
    // Ctrl+C in the list copies the element's rows.
    dialog.List()->setFocus();
    QTest::keyClick(dialog.List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(
        QGuiApplication::clipboard()->text().contains(QStringLiteral("灯質\t群閃白光 毎15秒に2閃光\r\n")));

    // The menu's command again ends the inquiry and closes its window.
    ASSERT_TRUE(frame_->SendCommand(42441));
    WaitUntil([] { return ZuTrack::GetActive() == nullptr; });
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_TRUE(FindAttrInqDialogs().empty());
    EXPECT_TRUE(Doc().GetFlagMarks().empty());
}

TEST_F(JourneyTest, DataSearchFindsALighthouse)
{
    ASSERT_TRUE(Doc().IsCommandBuilt(42446));
    ASSERT_TRUE(frame_->SendCommand(42446));
    Run(100);
    CSearchAllDlg* search = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CSearchAllDlg*>(widget); d && d->isVisible()) search = d;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), QStringLiteral("データ検索"));
    search->TextBox()->setEditText(QStringLiteral("剱埼"));
    QTest::mouseClick(dynamic_cast<QPushButton*>(GetDlgItem(search, CSearchAllDlg::kSearch)), Qt::LeftButton);
    for (int i = 0; i < 100 && search->IsSearching(); ++i) Run(20);
    ASSERT_GE(search->List()->rowCount(), 1);
    EXPECT_TRUE(search->List()->item(0, 0)->text().contains(QStringLiteral("剱埼")));
    // Show position moves the chart to the first hit.
    search->List()->selectRow(0);
    QTest::mouseClick(dynamic_cast<QPushButton*>(GetDlgItem(search, CSearchAllDlg::kShow)), Qt::LeftButton);
    Run(200);
    FRect shown;
    View().GetViewBounds(shown);
    EXPECT_TRUE(kTsurugizaki.x > shown.x0 && kTsurugizaki.x < shown.x1 && kTsurugizaki.y > shown.y0 &&
                kTsurugizaki.y < shown.y1);
    search->close();
    WaitForPaint();
}
