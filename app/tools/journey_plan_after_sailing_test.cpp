// The journey's step for a sailor back at the chart table after a trip:
// the receiver gave fixes at sea, plan mode closed it, and the range rings
// (VRM/EBL) then start where the sailor clicks, not at the position the
// ship had when the receiver was closed.
#include "app/tools/qem_track_circle.h"
#include "app/tools/testing/journey.h"
#include "util/ui/zu_track.h"

using namespace journey;

TEST_F(JourneyTest, BackInPlanModeTheRangeRingsStartWhereClickedNotAtTheLastFix)
{
    CToolDialogBar1* gps = frame_->GetToolDialogBar1();
    ASSERT_NE(gps, nullptr);
    const double scale = Scale();
    // At sea: navigation mode, the receiver on (the GPS button, as a user
    // starts it) and giving fixes.
    if (app_->GetNaviMode() == 0) {
        ASSERT_TRUE(frame_->SendCommand(CKiv2App::kModeSwitch));
    }
    StartFeed(kUragaChannel, 5, 180);
    if (!gps->IsSourceOpen()) {
        sayYes_ = true;
        QTest::mouseClick(gps->Button(2308), Qt::LeftButton);
        sayYes_ = false;
    }
    _FPOINT ship;
    EXPECT_TRUE(SpinUntil([&] { return gps->GetShipFix(ship) != 0; }, 8000)) << "no fix at sea";
    StopFeed();

    // Home: plan mode closes the receiver.
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kModeSwitch));
    ASSERT_EQ(app_->GetNaviMode(), 0);
    EXPECT_FALSE(gps->IsSourceOpen());
    View().SetScale(200000, 0, 0);
    View().CenterOn(kKannonzaki, 0);
    WaitForPaint();

    ASSERT_TRUE(frame_->SendCommand(42447));  // VRM/EBL
    auto* rings = dynamic_cast<QemTrackCircle*>(ZuTrack::GetActive());
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(StatusPane(0).toStdString(), QemTrackCircle::kCentrePrompt.toStdString())
        << "the rings start at the ship's old position";
    // Each prompt is read whole in the status bar of a window this size.
    QemStatusBar* bar = frame_->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    for (const QString& prompt : {QemTrackCircle::kCentrePrompt, QemTrackCircle::kEdgePrompt})
        EXPECT_LE(QFontMetrics(bar->Pane(0)->font()).horizontalAdvance(prompt), bar->Pane(0)->width())
            << prompt.toStdString() << ": cut";
    const _FPOINT clicked(139.80, 35.20);  // 浦賀水道, east of the last fix
    QTest::mouseClick(&View(), Qt::LeftButton, {}, ToScreen(clicked));
    Run(100);
    if (ZuTrack::GetActive() == rings) {
        EXPECT_NEAR(rings->centre.x, clicked.x, 0.005);
        EXPECT_NEAR(rings->centre.y, clicked.y, 0.005);
        EXPECT_EQ(StatusPane(0).toStdString(), QemTrackCircle::kEdgePrompt.toStdString());
    } else {
        ADD_FAILURE() << "the first click ended the tool";
    }
    while (ZuTrack::GetActive()) ZuTrack::PopActive();
    Doc().OnClearMarks({});

    // The program as the next steps expect: the receiver not to be opened
    // again by the next visit to navigation mode, plan mode, the view back.
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kModeSwitch));
    gps->ClosePositionSource();
    ASSERT_TRUE(frame_->SendCommand(CKiv2App::kModeSwitch));
    EXPECT_EQ(app_->GetNaviMode(), 0);
    View().SetScale(scale, 0, 0);
    WaitForPaint();
}
