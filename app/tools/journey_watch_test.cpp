// The journey's steps of a watch kept through the main window: the alarms
// by night, a desktop without a voice, the message pane at a laptop's
// window size, the index pane at whole extent and the scale dialog's keys.

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include "app/shell/index_map.h"
#include "app/shell/main_frame.h"
#include "app/shell/system_env_mgr.h"
#include "app/tools/route_file_dlgs.h"
#include "app/tools/testing/journey.h"
#include "engine/project/qem_mgr.h"
#include "platform/ui/dialog_item.h"

namespace {

using namespace journey;

// Red must lead both green and blue by more than 0x30 (48), so white, grey and yellow fail however
// bright they are. (200, 150, 150) passes because 200 > 198; (200, 152, 150) fails because 200 is
// not above 200.
bool Reddish(COLORREF c)
{
    return int(GetRValue(c)) > int(GetGValue(c)) + 0x30 && int(GetRValue(c)) > int(GetBValue(c)) + 0x30;
}

// Looks the label up afresh through the main frame at each call, and gives null while there is no
// frame or no message pane.
CToolDialogBar1::KivText* MessageLabel(int id)
{
    CMainFrame* frame = GetMainFrame();
    CToolDialogBar3* bar = frame ? frame->GetToolDialogBar3() : nullptr;
    return bar ? bar->Label(id) : nullptr;
}

}  // namespace

TEST_F(JourneyTest, ByNightOnlyTheActiveAlarmIsRed)
{
    CToolDialogBar1* gps = NavigateWithReceiverOpen();
    ASSERT_NE(gps, nullptr);
    SystemEnvMgr::SetSenseWarnObject(1, 1);
    SystemEnvMgr::SetSenseWarnObject(6, 1);
    // This command toggles: the same number sent near the end brings the day back, so the two
    // sends have to stay paired.
    ASSERT_TRUE(frame_->SendCommand(42415));  // night
    StartFeed(kUragaChannel, 6, 0);
    // The ship has to be seen before the feed stops, so that the alarm awaited next stands for a
    // fix that was lost and not for one that never came.
    ASSERT_TRUE(SpinUntil([] { return ShipDrawnNear(Picture(), ship_); }, 5000));
    StopFeed();
    ASSERT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 7000)) << "no alarm";
    EXPECT_TRUE(Reddish(MessageLabel(CToolDialogBar3::kFirstAlarm + kAlarmFixFailure)->GetTextColor()));
    // The aground alarm is watched for, not raised: it must not look raised.
    CToolDialogBar1::KivText* aground = MessageLabel(CToolDialogBar3::kFirstAlarm + kAlarmAground);
    // An empty label would pass the colour check below without showing anything.
    EXPECT_FALSE(aground->text().isEmpty());
    EXPECT_FALSE(Reddish(aground->GetTextColor()));
    ASSERT_TRUE(frame_->SendCommand(42415));  // day again
    StartFeed(ship_, 6, 0);
    EXPECT_TRUE(SpinUntil([] { return !AlarmRaised(kAlarmFixFailure); }, 5000));
    StopFeed();
}

TEST_F(JourneyTest, WithoutAVoiceTheMessagePaneSaysSoOnceAndTheAlarmStillSounds)
{
    CToolDialogBar3* bar = frame_->GetToolDialogBar3();
    ASSERT_NE(bar, nullptr);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 2);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 1);
    // With no voice object, the text passed beside it gives the reason there is none.
    app_->SetSpeechVoice(nullptr, QStringLiteral("音声合成サービスに接続できません"));
    StartFeed(kUragaChannel, 6, 0);
    Run(2500);
    StopFeed();
    ASSERT_TRUE(SpinUntil([] { return AlarmRaised(kAlarmFixFailure); }, 7000)) << "no alarm";
    EXPECT_TRUE(SpinUntil(
        [] {
            return MessageLabel(CToolDialogBar3::kSpeechNotice)
                ->text()
                .contains(QStringLiteral("読み上げなし"));
        },
        4000))
        << "the pane does not say why the alarm is silent";
    // Read while the alarm is still raised; the feed restarted below clears it.
    EXPECT_NE(AlarmTextSlots::BeepType(), 0) << "the beep stops with the voice";
    // The voice back, as the journey goes on.
    app_->SetSpeechVoice(std::make_unique<FakeSpeechVoice>(speech_));
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 0);
    StartFeed(ship_, 6, 0);
    EXPECT_TRUE(SpinUntil([] { return !AlarmRaised(kAlarmFixFailure); }, 5000));
    StopFeed();
}

TEST_F(JourneyTest, AtALaptopsWindowTheMessagePaneShowsItsLastLineWhole)
{
    // 40108 switches between plan and navigation mode, so the mode is checked first: sent in
    // navigation mode it would leave it.
    if (app_->GetNaviMode() == 0) {
        ASSERT_TRUE(frame_->SendCommand(40108));
    }
    frame_->resize(1200, 750);
    Run(500);
    CToolDialogBar3* bar = frame_->GetToolDialogBar3();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    CToolDialogBar1::KivText* sailed = MessageLabel(CToolDialogBar3::kSailed);
    ASSERT_NE(sailed, nullptr);
    // The line's whole height lies inside the pane's visible part.
    const QRect line(sailed->mapTo(bar, QPoint(0, 0)), sailed->size());
    const QRect shown = bar->rect();
    EXPECT_TRUE(sailed->isVisible());
    // A label squeezed by the layout could end inside the pane and still cut its text, so its
    // height is held against the font's as well.
    EXPECT_GE(line.height(), sailed->fontMetrics().height());
    EXPECT_LE(line.bottom(), shown.bottom())
        << "cut at " << shown.bottom() << ", the line ends at " << line.bottom();
    frame_->resize(kWidth, kHeight);
    WaitForPaint();
}

TEST_F(JourneyTest, AtWholeExtentTheIndexPaneShowsTheChartAcrossItsWidth)
{
    // The same toggle the other way round: this step judges the index pane in plan mode.
    if (app_->GetNaviMode() != 0) {
        ASSERT_TRUE(frame_->SendCommand(40108));
    }
    IndexMapBar* bar = frame_->GetIndexMapBar();
    ASSERT_NE(bar, nullptr);
    if (!bar->isVisible()) GTEST_SKIP() << "the index pane is hidden in this layout";
    IndexWnd* wnd = bar->GetIndexWnd();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(frame_->SendCommand(42101));  // the whole chart
    ASSERT_TRUE(WaitForPaint());
    IndexOverview ov;
    ASSERT_TRUE(IndexWnd::ComputeOverview(View(), FRect(0, 0, wnd->width() - 1, wnd->height() - 1),
                                          IndexMapBar::GetFactorSetting(), ov));
    double extent[5] = {};
    ASSERT_TRUE(QemMgr::GetFullExtent(Doc().GetQemMgr(), extent));
    // The chart's share of the overview's width, in pane pixels, capped at the whole pane. With a
    // pane 200 wide, a share of 0.95 gives 190 and passes the limit of 180; 0.5 gives 100 and
    // fails.
    const double across = std::min(extent[2] / ov.pos.width, 1.0) * wnd->width();
    EXPECT_GE(across, wnd->width() * 0.9) << "the chart is a thumbnail of " << across << " pixels";
}

TEST_F(JourneyTest, EnterInTheScaleDialogSetsTheScale)
{
    bool menuOpened = false;
    bool typed = false;
    answer_ = [&](QDialog* dialog) {
        if (!qobject_cast<CZoomScaleDlg*>(dialog)) return false;
        // The dialog may be offered again while it is still open; it is claimed each time, but the
        // keys go out once.
        if (typed) return true;
        typed = true;
        auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(dialog, CZoomScaleDlg::kScale));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("50000"));
        // Shown where it is now, not placed by a click afterwards.
        if (auto* later = qobject_cast<QCheckBox*>(GetDlgItem(dialog, CZoomScaleDlg::kPlaceLater)))
            later->setChecked(false);
        // A menu that opened would be closed at once, and be seen.
        QTimer::singleShot(300, [&] {
            // Scheduled before Enter is sent: a menu running its own event loop would hold up
            // keyClick, and a timer can still fire inside that loop to close it.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuOpened = true;
                menu->close();
            }
        });
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
    ASSERT_TRUE(frame_->SendCommand(42106));
    WaitUntil([&] { return typed && QApplication::activeModalWidget() == nullptr; });
    // The handler holds references to this step's locals, so it must be gone before they are.
    answer_ = nullptr;
    EXPECT_TRUE(typed) << "no scale dialog";
    EXPECT_FALSE(menuOpened) << "Enter opened the preset list";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // One percent either way: 49500 to 50500 passes.
    EXPECT_NEAR(Scale(), 50000, 500);
}
