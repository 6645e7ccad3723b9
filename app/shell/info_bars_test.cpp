// The position and message bars: the fix and status texts, the alarms with
// their periods, colours and log lines, the day and night refresh, and the
// beep-and-speech cycle (with a fake beeper and speaker).

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include "app/shell/alarm_service.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/fake_speech_voice.h"
#include "app/shell/testing/shell_sandbox.h"
#include "app/shell/testing/text_contrast.h"
#include "platform/core/code_page.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_digit_static.h"

namespace {

// Drives the two bars directly, without a message loop or real timers, and checks label texts,
// colours, timer periods and alarm states after each call. Alarms link the parts: RaiseAlarm on
// the message bar fills the static AlarmTextSlots, and AlarmService::Cycle reads them to beep
// through AlarmBeeper and to hand one text to a speech callback. Neither side holds the other, so
// the slots are the shared state. Language and beep kind come from ZuProfile and are written
// before the raise that is to use them.
class RecordingBeeper : public AlarmBeeper {
public:
    // The vector is borrowed and must outlive the service that owns this beeper, so tests declare
    // it ahead of the service.
    explicit RecordingBeeper(std::vector<int>* beeps) : beeps_(beeps) {}
    void Beep(int kind) override { beeps_->push_back(kind); }

private:
    std::vector<int>* beeps_;
};

class InfoBarsTest : public ::testing::Test {
protected:
    // The slots are static and would carry an alarm from one test into the next, so they are
    // emptied on both sides of each test.
    void SetUp() override { AlarmTextSlots::Reset(); }
    void TearDown() override { AlarmTextSlots::Reset(); }
    // The alarm cycle speaking through the message bar, Japanese texts,
    // beep kind 4.
    std::unique_ptr<AlarmService> SpeakingInJapanese(std::vector<int>* beeps)
    {
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 2);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 4);
        // The lambda keeps the fixture's this pointer, so the service must not outlive bar3_.
        // Callers hold it in a local of the test body, which is gone before the fixture is
        // destroyed.
        return std::make_unique<AlarmService>(std::make_unique<RecordingBeeper>(beeps),
                                              [this](const QString& text) { bar3_.SpeakAlarm(text); });
    }
    // Members are built in this order and destroyed in reverse, so the sandbox is in place for the
    // whole life of both bars.
    ShellSandbox sandbox_;
    CToolDialogBar2 bar2_;
    CToolDialogBar3 bar3_;
};

TEST_F(InfoBarsTest, ThePositionBarShowsTheFixWithHemisphereLettersInKnotsAndDegrees)
{
    // The point is longitude first, then latitude, in decimal degrees: 35.25 becomes 35 degrees
    // and 0.25 * 60 = 15 minutes. Speed goes in as km/h and is shown in knots, 18.52 / 1.852 =
    // 10.0.
    bar2_.ShowPosition(_FPOINT(139.5, 35.25), 18.52, 7.25);
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kLatitude)->text(), QStringLiteral(" N35:15.0000"));
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kLongitude)->text(), QStringLiteral("E139:30.0000"));
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kSpeed)->text(), QStringLiteral("  10.0 kt"));
    // 7.25 is exact in binary, so one decimal is a true tie, and the expected text takes the even
    // digit, 7.2 and not 7.3.
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kCourse)->text(), QStringLiteral("   7.2 deg"));
    EXPECT_TRUE(bar2_.IsFixIconShown());
    // South and west get their own letters.
    bar2_.ShowPosition(_FPOINT(-70.5, -33.5), 0, 0);
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kLatitude)->text(), QStringLiteral(" S33:30.0000"));
    // The sign moves into the letter and the degrees are not padded to three digits, so 70 stays
    // two digits wide.
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kLongitude)->text(), QStringLiteral("W70:30.0000"));
    bar2_.ShowNoFix();
    EXPECT_FALSE(bar2_.IsFixIconShown());
    // Losing the fix must overwrite the position set just before; a stale one would look current.
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kLatitude)->text(), QStringLiteral(" ***********"));
}

TEST_F(InfoBarsTest, StatusPanesAreMirroredByPaneAndOthersIgnored)
{
    CToolDialogBar1 bar1;
    // The first two places may be null; a status text still reaches the two bars that are given.
    bar1.SetTargets({nullptr, nullptr, &bar2_, &bar3_});
    // One pane text feeds two labels: it is split at the blank, and the latitude half gets a
    // leading blank.
    bar1.ShowStatusText(3, QStringLiteral("N35:15.00 E139:30.00"), 0, 0);
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kMouseX)->text(), QStringLiteral(" N35:15.00"));
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kMouseY)->text(), QStringLiteral("E139:30.00"));
    bar1.ShowStatusText(4, QStringLiteral("1/25000"), 0, 0);
    EXPECT_EQ(bar2_.Label(CToolDialogBar2::kScale)->text(), QStringLiteral("1/25000"));
    // Colours are COLORREF values with red in the low byte, so 0x0000FF is red.
    bar1.ShowStatusText(1, QStringLiteral("one"), 0x0000FF, 0);
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kStatus1)->text(), QStringLiteral("one"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kStatus1)->GetTextColor(), 0x0000FFu);
    // Pane 5 has only to be harmless: the text for pane 2 right after it must still reach its
    // label.
    bar1.ShowStatusText(5, QStringLiteral("five"), 0, 0);
    bar1.ShowStatusText(2, QStringLiteral("two"), 0, 0);
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kStatus2)->text(), QStringLiteral("two"));
    EXPECT_EQ(bar1.LastStatusText(), QStringLiteral("two"));
}

TEST_F(InfoBarsTest, AnAlarmLastsOnePeriodAfterItsLastRaise)
{
    struct Case {
        int interval;
        int period;
    };
    // The three pairs fit interval * 1000 + 1500 with a floor of 3000: 2 gives 3500 and 5 gives
    // 6500, while 1 would give 2500 and is lifted to 3000.
    for (const Case c : {Case{1, 3000}, Case{2, 3500}, Case{5, 6500}}) {
        ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Interval"), c.interval);
        EXPECT_EQ(CToolDialogBar3::AlarmPeriod(c.interval), c.period);
        // From the second pass on the alarm is already active. Raising it again must read the
        // interval afresh and replace the running period, not keep the old one.
        bar3_.RaiseAlarm(kAlarmDeviation);
        // Timer and label numbers are both a base plus the alarm kind, so one kind finds its own
        // timer and its own label.
        EXPECT_EQ(bar3_.Timers().Period(CToolDialogBar3::kFirstAlarmTimer + kAlarmDeviation), c.period);
    }
    CToolDialogBar1::KivText* label = bar3_.Label(CToolDialogBar3::kFirstAlarm + kAlarmDeviation);
    EXPECT_EQ(label->text(), QStringLiteral("航路逸脱！"));
    EXPECT_EQ(label->GetTextColor(), CToolDialogBar3::kAlarmRed);
    EXPECT_TRUE(bar3_.IsAnyAlarmActive());
    // Calling the handler by hand stands for the period running out, so the test need not wait.
    bar3_.OnTimer(CToolDialogBar3::kFirstAlarmTimer + kAlarmDeviation);
    // State 1 is an active alarm, 2 one that is not active.
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmDeviation), 2);
    EXPECT_EQ(label->GetTextColor(), CToolDialogBar3::kGrey);
    EXPECT_FALSE(bar3_.IsAnyAlarmActive());
    EXPECT_FALSE(bar3_.Timers().IsSet(CToolDialogBar3::kFirstAlarmTimer + kAlarmDeviation));

    // Kind 0 names its hazard, the others their own text; the approach is green.
    bar3_.RaiseAlarm(kAlarmAground, QStringLiteral("座礁注意"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kFirstAlarm)->text(), QStringLiteral("座礁注意"));
    bar3_.RaiseAlarm(kAlarmWayPoint, QStringLiteral("anything"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kFirstAlarm + kAlarmWayPoint)->text(), QStringLiteral("WP接近"));
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kFirstAlarm + kAlarmWayPoint)->GetTextColor(),
              CToolDialogBar3::kAlarmGreen);
    bar3_.ClearAlarm(kAlarmAground);
    // The approach alarm is still active, so ending one kind must not report all as ended.
    EXPECT_TRUE(bar3_.IsAnyAlarmActive());
}

TEST_F(InfoBarsTest, EveryRaiseWritesTheAlarmToTheDayLog)
{
    CKiv2App app;
    QTemporaryDir logs;
    // QTemporaryDir::path() has no slash at its end, so one is added. The bar is never handed the
    // app, so the folder has to be set before the first raise.
    app.SetLogFolder(logs.path() + u'/');
    bar3_.RaiseAlarm(kAlarmObstacle);
    // This alarm is already active, yet the raise must be logged again: two raises, two lines in
    // the one file.
    bar3_.RaiseAlarm(kAlarmObstacle);
    const QStringList files = QDir(logs.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(logs.path() + u'/' + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The day log is in the system's code page.
    const QString text = CodePage::FromSystem(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("衝突注意")), 2) << text.toStdString();
}

TEST_F(InfoBarsTest, ANightChangeRecoloursButKeepsAnActiveAlarmActive)
{
    // Object 1 switched on gives the grey text of kAlarmAground below; object 2 switched off
    // leaves the kAlarmObstacle label empty.
    SystemEnvMgr::SetSenseWarnObject(1, 1);
    SystemEnvMgr::SetSenseWarnObject(2, 0);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 1);
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 4);
    bar3_.RaiseAlarm(kAlarmFixFailure);
    ASSERT_EQ(AlarmTextSlots::Text(kAlarmFixFailure), QStringLiteral("GPS failure!"));
    bar3_.OnBarRefresh(1);
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmFixFailure), 1);
    // The refresh repaints the labels but must leave the slots alone, since the cycle takes its
    // text and beep kind from them.
    EXPECT_EQ(AlarmTextSlots::Text(kAlarmFixFailure), QStringLiteral("GPS failure!"));
    EXPECT_EQ(AlarmTextSlots::BeepType(), 4);
    // An enabled alarm that is not active shows its text in the night grey.
    EXPECT_EQ(bar3_.GetAlarmState(kAlarmAground), 2);
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kFirstAlarm)->GetTextColor(), CToolDialogBar3::kInactiveNight);
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kFirstAlarm + kAlarmObstacle)->text(), QString());
    // In COLORREF order this is red 0x80, green 0x64, blue 0x40.
    EXPECT_EQ(bar3_.Clock()->GetOnColor(), 0x406480u);
    // By night as by day only the active alarm is red: a red inactive label
    // would hide which one is sounding.
    const auto reddish = [](COLORREF c) {
        return int(GetRValue(c)) > int(GetGValue(c)) + 0x30 && int(GetRValue(c)) > int(GetBValue(c)) + 0x30;
    };
    // Night comes first, so the second pass also covers the way back to day.
    for (int night : {1, 0}) {
        bar3_.OnBarRefresh(night);
        bar3_.RaiseAlarm(kAlarmFixFailure);
        EXPECT_TRUE(reddish(bar3_.Label(CToolDialogBar3::kFirstAlarm + kAlarmFixFailure)->GetTextColor()));
        EXPECT_FALSE(reddish(bar3_.Label(CToolDialogBar3::kFirstAlarm)->GetTextColor())) << night;
    }
}

// By night every text of both bars stands out from its ground by at least
// 3:1, measured on what the bars draw: lines filled by day and then
// recoloured by the night, lines filled by night, the status mirrors in the
// frame's black, the fields, an alarm raised and one watched for.
TEST_F(InfoBarsTest, ByNightEveryTextStandsOutFromItsGround)
{
    SystemEnvMgr::SetSenseWarnObject(1, 1);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The layout makes host the parent of both forms, so one walk over host finds the texts of
    // both bars.
    column->addWidget(bar2_.Form());
    column->addWidget(bar3_.Form());
    host.resize(280, 720);
    host.show();
    bar3_.SetGuidance(CToolDialogBar3::kNextWayPoint, QStringLiteral("次のWP: 観音崎沖"),
                      CToolDialogBar3::kGuidance);
    // Colour 0 is black, readable by day only, so the night refresh has to replace it on a line
    // already filled.
    bar3_.ShowStatusText(1, QStringLiteral("準備完了"), 0);
    SetVisualManagerForNight(1);
    bar2_.OnBarRefresh(1);
    bar3_.OnBarRefresh(1);
    bar2_.ShowPosition(_FPOINT(139.8, 35.15), 11.1, 45);
    bar2_.ShowStatusText(3, QStringLiteral("N35:09.00 E139:48.00"), 0);
    bar2_.ShowStatusText(4, QStringLiteral("1/25000"), 0);
    bar3_.ShowStatusText(2, QStringLiteral("航海中"), 0);
    bar3_.SetGuidance(CToolDialogBar3::kToNextWayPoint, QStringLiteral("次のWPまで   1.2 nm  0:06"),
                      CToolDialogBar3::kGuidance);
    bar3_.SetGuidance(CToolDialogBar3::kSailed, QStringLiteral("GPS航行積算  3.40 nm  "),
                      CToolDialogBar3::kGuidance);
    bar3_.NoteSpeechMissing(QStringLiteral("音声合成サービスが応答しません"));
    bar3_.RaiseAlarm(kAlarmFixFailure);
    // Pending layout and paint events are handled first, so that the measurement sees the final
    // state.
    QApplication::processEvents();
    // The loop would also pass on an empty list; finding the notice proves that texts were really
    // collected.
    bool notice = false;
    for (const text_contrast::Text& t : text_contrast::TextsOf(&host)) {
        notice |= t.what.startsWith(QStringLiteral("警報の読み上げなし"));
        EXPECT_GE(t.measure.ratio, 3.0)
            << t.what.toStdString() << std::hex << " ink " << t.measure.ink << " on " << t.measure.ground;
    }
    EXPECT_TRUE(notice) << "the notice was measured";
    // By day the filled lines and the mirrors have their own colours again.
    SetVisualManagerForNight(0);
    bar3_.OnBarRefresh(0);
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kSpeechNotice)->GetTextColor(), CToolDialogBar3::kGuidance);
    // This line was filled by night with colour 0, so the bar has to remember the colour asked for
    // apart from the one it paints by night.
    EXPECT_EQ(bar3_.Label(CToolDialogBar3::kStatus2)->GetTextColor(), 0u);
    host.hide();
    column->removeWidget(bar2_.Form());
    column->removeWidget(bar3_.Form());
    // Taking a widget out of a layout leaves its parent as it is. Without this, host would delete
    // the forms at the end of the test while the bars still refer to them.
    bar2_.Form()->setParent(nullptr);
    bar3_.Form()->setParent(nullptr);
}

TEST_F(InfoBarsTest, TheCycleBeepsAndSpeaksTheActiveKindsInTurn)
{
    std::vector<int> beeps;
    QStringList spoken;
    AlarmService service(std::make_unique<RecordingBeeper>(&beeps),
                         [&spoken](const QString& text) { spoken << text; });
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 1);
    // Without a beep kind nothing sounds, speech included.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 0);
    bar3_.RaiseAlarm(kAlarmAground);
    bar3_.RaiseAlarm(kAlarmDeviation);
    // A silent cycle still returns true: beep kind 0 mutes the service but does not end it.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(service.Cycle());
    EXPECT_TRUE(beeps.empty());
    EXPECT_TRUE(spoken.isEmpty());

    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnBeep"), 4);
    // One raise after the new setting is enough. The deviation alarm is still active from before,
    // so two kinds take turns.
    bar3_.RaiseAlarm(kAlarmAground);
    for (int i = 0; i < 4; ++i) service.Cycle();
    // Each cycle beeps once and speaks one kind, so four cycles give four beeps and go round the
    // two kinds twice.
    EXPECT_EQ(beeps, (std::vector<int>{4, 4, 4, 4}));
    EXPECT_EQ(spoken, (QStringList{QStringLiteral("aground!"), QStringLiteral("deviating!"),
                                   QStringLiteral("aground!"), QStringLiteral("deviating!")}));

    // Japanese texts with any other speech setting.
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 2);
    bar3_.ClearAlarm(kAlarmDeviation);
    // The alarm is raised again after the language setting changes, so that its slot gets the
    // Japanese text.
    bar3_.RaiseAlarm(kAlarmAground);
    spoken.clear();
    service.Cycle();
    EXPECT_EQ(spoken, QStringList{QStringLiteral("ざしょうきけん")});

    // All ended: quiet; -1 stops the service.
    bar3_.ClearAlarm(kAlarmAground);
    // Ending the last active alarm also sets the beep kind back to 0.
    EXPECT_EQ(AlarmTextSlots::BeepType(), 0);
    AlarmTextSlots::SetBeepType(-1);
    service.Start();
    // Unlike 0, which kept returning true above, -1 makes the cycle return false.
    EXPECT_FALSE(service.Cycle());
    EXPECT_FALSE(service.IsRunning());
}

TEST_F(InfoBarsTest, WithoutAVoiceTheBarSaysSoOnceAndStillBeeps)
{
    std::vector<int> beeps;
    const std::unique_ptr<AlarmService> cycle = SpeakingInJapanese(&beeps);
    AlarmService& service = *cycle;
    CKiv2App app;
    app.SetSpeechVoice(nullptr, QStringLiteral("音声合成サービスに接続できません"));
    CToolDialogBar1::KivText* notice = bar3_.Label(CToolDialogBar3::kSpeechNotice);
    ASSERT_NE(notice, nullptr);
    bar3_.RaiseAlarm(kAlarmAground);
    service.Cycle();
    EXPECT_EQ(beeps, std::vector<int>{4});
    EXPECT_EQ(notice->text(), QStringLiteral("警報の読み上げなし：音声合成サービスに接続できません"));
    // Once: a later alarm beeps but does not say it again.
    notice->SetText(QString());
    service.Cycle();
    EXPECT_EQ(beeps, (std::vector<int>{4, 4}));
    EXPECT_EQ(notice->text(), QString());

    // A voice without Japanese: English texts are spoken, Japanese ones noted.
    auto log = std::make_shared<FakeSpeechLog>();
    log->japanese = false;
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
    // A different voice is now installed, and a new bar can still give a notice with its own
    // reason although bar3_ has already given one.
    CToolDialogBar3 fresh;
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 1);
    fresh.SpeakAlarm(QStringLiteral("aground!"));
    EXPECT_EQ(log->texts, QStringList{QStringLiteral("aground!")});
    EXPECT_EQ(fresh.Label(CToolDialogBar3::kSpeechNotice)->text(), QString());
    ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("SenseWarnSpeak"), 2);
    fresh.SpeakAlarm(QStringLiteral("ざしょうきけん"));
    // The count stays at 1: the Japanese text was not handed to a voice that cannot speak it.
    EXPECT_EQ(log->texts.size(), 1);
    EXPECT_EQ(fresh.Label(CToolDialogBar3::kSpeechNotice)->text(),
              QStringLiteral("警報の読み上げなし：日本語の音声がありません"));
}

// A voice that takes the alarm and is never heard (a speech service without
// a sound device): the bar looks again after handing it over and says why,
// once in the run, not again for a bar made later.
TEST_F(InfoBarsTest, AVoiceThatTakesTheAlarmButIsNotHeardIsToldOnce)
{
    std::vector<int> beeps;
    const std::unique_ptr<AlarmService> cycle = SpeakingInJapanese(&beeps);
    AlarmService& service = *cycle;
    CKiv2App app;
    // The log is shared with the fake voice, so the test can read it and change its trouble after
    // the app has taken the voice.
    auto log = std::make_shared<FakeSpeechLog>();
    app.SetSpeechVoice(std::make_unique<FakeSpeechVoice>(log));
    CToolDialogBar1::KivText* notice = bar3_.Label(CToolDialogBar3::kSpeechNotice);
    bar3_.RaiseAlarm(kAlarmAground);
    service.Cycle();
    EXPECT_EQ(log->texts, QStringList{QStringLiteral("ざしょうきけん")});
    EXPECT_GT(bar3_.Timers().Period(CToolDialogBar3::kTimerSpeechCheck), 0) << "the voice is looked at";
    bar3_.OnTimer(CToolDialogBar3::kTimerSpeechCheck);
    EXPECT_EQ(notice->text(), QString()) << "nothing wrong yet";

    const QString why = QStringLiteral("音声合成サービスが音声を出せません");
    log->trouble = why;
    bar3_.OnTimer(CToolDialogBar3::kTimerSpeechCheck);
    EXPECT_EQ(notice->text(), SpeechMissingText(why));
    // The form is never shown here, so isVisible() would be false; isVisibleTo asks whether the
    // label would appear along with its form.
    EXPECT_TRUE(notice->isVisibleTo(bar3_.Form()));
    // A period of 0 means that the timer is not set.
    EXPECT_EQ(bar3_.Timers().Period(CToolDialogBar3::kTimerSpeechCheck), 0) << "told: no more looks";
    // The next cycles beep and are not spoken into the void.
    service.Cycle();
    EXPECT_EQ(log->texts.size(), 1);
    EXPECT_EQ(beeps, (std::vector<int>{4, 4}));

    CToolDialogBar3 later;
    // The trouble still exists, so the empty label shows that the notice is remembered outside the
    // single bar.
    later.SpeakAlarm(QStringLiteral("ざしょうきけん"));
    EXPECT_EQ(later.Label(CToolDialogBar3::kSpeechNotice)->text(), QString()) << "once in the run";
}

TEST_F(InfoBarsTest, SlotsKeepAtMostSixtyCharacters)
{
    // 100 characters go in and only the first kCopyChars are kept; longer texts are cut, not
    // refused.
    AlarmTextSlots::SetText(kAlarmOther, QString(100, u'x'));
    EXPECT_EQ(AlarmTextSlots::Text(kAlarmOther).size(), AlarmTextSlots::kCopyChars);
    // There is no slot for kind 9: the write is dropped and the read gives an empty string, so a
    // bad kind does no harm.
    AlarmTextSlots::SetText(9, QStringLiteral("none"));
    EXPECT_EQ(AlarmTextSlots::Text(9), QString());
}

}  // namespace
