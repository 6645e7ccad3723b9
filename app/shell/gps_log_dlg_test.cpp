/*
 * Drives both GPS log dialogs through their real controls and checks what they send, show and
 * store. For the replay, a fixture puts a sink in place of the GPS monitor bar, writes small logs
 * to a temporary folder and calls the tick handler directly, so line counts do not depend on the
 * clock. Modal boxes and the import dialog block their caller, so timers set up beforehand answer
 * them from inside the nested event loop. Closed replay windows are deleted later, which is why
 * the tests flush deferred deletes before looking at what is left.
 */
#include "app/shell/gps_log_dlg.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include "app/shell/kiv2_doc.h"
#include "app/shell/shell_bars.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_color_button.h"
#include "util/ui/zu_edits.h"

namespace {

// Stands for the GPS monitor bar: keeps what the replay posts.
class SentenceSink : public MessageReceiver {
public:
    // One posted line as it arrived: the sentence kind from the message's first parameter and the
    // bytes of its payload.
    struct Line {
        int kind;
        QByteArray text;
    };
    std::vector<Line> lines;

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        if (m.id == CToolDialogBar1::kWmGpsSentence) lines.push_back({int(m.wparam), m.payload});
        return 0;
    }
};

class GpsLogPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is created, so no line can go to a main frame's bar. The sink is
        // not a CToolDialogBar1, so the begin and end notices of Feed are not sent to it.
        CGpsLogPlayDlg::SetReceiverForTests([this] { return &sink_; });
        dlg_ = new CGpsLogPlayDlg;
        dlg_->Create(CGpsLogPlayDlg::kTemplateId);
    }
    void TearDown() override
    {
        // The pointer is null when a test has already closed the window and its deletion has run.
        if (dlg_) dlg_->done(1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The receiver captures this fixture and is held in a global, so it must be gone before
        // the fixture is destroyed.
        CGpsLogPlayDlg::SetReceiverForTests(nullptr);
    }
    // Each call overwrites the same file. The local QFile closes on return, so the bytes are on
    // disk before the dialog opens the path.
    QString Log(const QByteArray& bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("day.log"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Goes through the edit and the button, so a disabled button or a lost connection would show
    // up as a replay that does not start.
    void Start(const QString& path)
    {
        dlg_->PathEdit()->setText(path);
        QTest::mouseClick(dlg_->StartButton(), Qt::LeftButton);
    }
    // One timer tick, and the posted lines delivered.
    std::vector<SentenceSink::Line> Tick()
    {
        // Cleared first, so the result holds this tick's lines only. The posted events are then
        // delivered to the sink alone, without running the event loop.
        sink_.lines.clear();
        dlg_->OnTimer();
        QApplication::sendPostedEvents(&sink_);
        return sink_.lines;
    }

    ShellSandbox sandbox_;
    QTemporaryDir dir_;
    SentenceSink sink_;
    QPointer<CGpsLogPlayDlg> dlg_;
};

// Builds lines whose seconds run from 10 to 59 and then start over, so the first is
// "$GPRMC,010010,A". They carry no checksum, as the sink does not parse them.
QByteArray Nmea(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) out += "$GPRMC,0100" + QByteArray::number(10 + i % 50) + ",A\r\n";
    return out;
}

TEST_F(GpsLogPlayTest, TheSpeedGivesOnePeriodBeforeAndAfterTheSliderMoves)
{
    EXPECT_EQ(CGpsLogPlayDlg::PeriodOf(0), 1500);
    EXPECT_EQ(CGpsLogPlayDlg::PeriodOf(10), 1000);
    EXPECT_EQ(CGpsLogPlayDlg::PeriodOf(29), 50);
    EXPECT_EQ(dlg_->GetSpeed(), 10);
    Start(Log(Nmea(5)));
    ASSERT_TRUE(dlg_->IsOpen());
    EXPECT_EQ(dlg_->Timer().interval(), 1000);
    // Setting the value emits the slider's signal, so this also tests the connection to OnHScroll
    // and the restart of the running timer.
    dlg_->SpeedSlider()->setValue(29);
    EXPECT_EQ(dlg_->Timer().interval(), 50);
    dlg_->SpeedSlider()->setValue(10);
    EXPECT_EQ(dlg_->Timer().interval(), 1000);
    // The first move stored 29, so finding 10 here shows that each move is written, not just the
    // first.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("GpsLogPlayDlg"), QStringLiteral("FromLogSpeed"), -1), 10);
}

TEST_F(GpsLogPlayTest, NmeaGoesTwentyLinesATickAndOtherLinesOneATick)
{
    // 45 NMEA lines fill two ticks of 20 and leave 5 for the third, which the first "@" line
    // closes as its sixth. The second "@" line needs a tick of its own.
    Start(Log(Nmea(45) + "@1,139.8,35.3,0,5,90,120000,20261218\n@1,139.9,35.3,0,5,90,120001,20261218\n"));
    EXPECT_FALSE(dlg_->StartButton()->isEnabled());
    EXPECT_TRUE(dlg_->StopButton()->isEnabled());
    auto lines = Tick();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0].kind, CToolDialogBar1::kSentenceNmeaChecked);
    EXPECT_EQ(lines[0].text, "$GPRMC,010010,A") << "the CR and LF are taken off, nothing else";
    EXPECT_TRUE(CGpsLogPlayDlg::IsPlaying());
    EXPECT_EQ(Tick().size(), 20u);
    // Five NMEA lines, then the first "@" line ends the tick.
    lines = Tick();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].kind, CToolDialogBar1::kSentenceLogLine);
    lines = Tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "@1,139.9,35.3,0,5,90,120001,20261218");
    // The end of the file: idle again.
    EXPECT_TRUE(Tick().empty());
    EXPECT_FALSE(dlg_->IsOpen());
    EXPECT_FALSE(CGpsLogPlayDlg::IsPlaying());
    EXPECT_TRUE(dlg_->StartButton()->isEnabled());
    EXPECT_FALSE(dlg_->PauseButton()->isEnabled());
    EXPECT_EQ(dlg_->FileBar()->value(), 0);
}

TEST_F(GpsLogPlayTest, ALastLineWithoutLineEndKeepsItsLastCharacter)
{
    // The first line ends in CR and LF and the last in neither, so one log covers both ways of
    // trimming.
    Start(Log("GARMIN,1,2\r\n@1,139.8,35.3,0,5,90,120000,20261218"));
    auto lines = Tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, CToolDialogBar1::kSentenceGarminText);
    EXPECT_EQ(lines[0].text, "GARMIN,1,2");
    lines = Tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "@1,139.8,35.3,0,5,90,120000,20261218");
}

TEST_F(GpsLogPlayTest, PauseHoldsTheLinesAndTheBarSeeksIntoTheFile)
{
    // Every line is 39 bytes long, as the number has three digits throughout, so the log has 3900
    // bytes. Half of that, 1950, is exactly 50 lines in.
    QByteArray log;
    for (int i = 0; i < 100; ++i)
        log += "@1,139." + QByteArray::number(100 + i) + ",35.3,0,5,90,120000,20261218\n";
    Start(Log(log));
    QTest::mouseClick(dlg_->PauseButton(), Qt::LeftButton);
    EXPECT_EQ(dlg_->PauseButton()->text(), QStringLiteral("再開"));
    // The tick is called by hand while paused, so it is the flag and not a stopped timer that
    // holds the lines back.
    EXPECT_TRUE(Tick().empty());
    QTest::mouseClick(dlg_->PauseButton(), Qt::LeftButton);
    EXPECT_EQ(dlg_->PauseButton()->text(), QStringLiteral("一時停止"));
    ASSERT_EQ(Tick().size(), 1u);
    // Halfway: the first line read there may be a line's end; the next is
    // a whole line of the second half.
    dlg_->OnHScroll(dlg_->FileBar(), dlg_->FileBar()->maximum() / 2);
    EXPECT_EQ(dlg_->FileOffset(), log.size() / 2);
    Tick();
    const auto lines = Tick();
    ASSERT_EQ(lines.size(), 1u);
    // The number follows the seven characters of "@1,139.".
    const int number = lines[0].text.mid(7, 3).toInt();
    EXPECT_GE(number, 150);
    EXPECT_LE(number, 152);
    QTest::mouseClick(dlg_->StopButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg_->IsOpen());
    EXPECT_FALSE(CGpsLogPlayDlg::IsPlaying());
}

TEST_F(GpsLogPlayTest, AFileThatCannotBeOpenedSaysSoAndLeavesTheReplayIdle)
{
    QString shown;
    QTimer closer;
    // Start() does not return while a message box is open, so this timer closes it from the box's
    // own event loop. It repeats because each case brings up a box, and it does nothing when none
    // is shown.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
        }
    });
    closer.start(20);
    const QString path = dir_.filePath(QStringLiteral("missing.log"));
    // No file named at all is told as such, not as a nameless file.
    const std::pair<QString, QString> cases[] = {
        {path, path + QStringLiteral("を開くことができません")},
        {QString(), CGpsLogPlayDlg::kNoFileText},
        {QStringLiteral("  "), CGpsLogPlayDlg::kNoFileText},
    };
    for (const auto& [typed, told] : cases) {
        // Emptied for each case, so a box that fails to appear cannot pass on the text of the one
        // before.
        shown.clear();
        Start(typed);
        EXPECT_EQ(shown, told) << typed.toStdString();
        EXPECT_FALSE(dlg_->IsOpen());
        EXPECT_TRUE(dlg_->StartButton()->isEnabled());
    }
}

TEST_F(GpsLogPlayTest, OneWindowAtMostAndToggleClosesIt)
{
    EXPECT_EQ(CGpsLogPlayDlg::Current(), dlg_.data());
    CGpsLogPlayDlg::Toggle();
    // Closing only schedules the deletion. Without this flush the guarded pointer below would not
    // be null yet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CGpsLogPlayDlg::Current(), nullptr);
    EXPECT_TRUE(dlg_.isNull());
    CGpsLogPlayDlg::Toggle();
    // Handing the new window to the fixture lets TearDown close it.
    dlg_ = CGpsLogPlayDlg::Current();
    ASSERT_NE(dlg_, nullptr);
    EXPECT_TRUE(dlg_->isVisible());
}

// Opened from the main window, the replay window is the active one and
// Escape closes it. (The offscreen platform activates every window it
// shows; where no window manager does, the window asks for it itself.)
TEST(GpsLogPlayDlg, OpensWithTheKeysAndEscapeClosesIt)
{
    ShellSandbox sandbox;
    QWidget main;
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    CGpsLogPlayDlg::Toggle();
    QPointer<CGpsLogPlayDlg> dlg = CGpsLogPlayDlg::Current();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.data(), 2000));
    // Keys go to the widget with the focus, as they would from a keyboard, or to the active window
    // when nothing has it.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome counts as closed: the window is already deleted, or it is only hidden.
    EXPECT_TRUE(dlg.isNull() || !dlg->isVisible());
    if (dlg) dlg->done(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GpsLog2VecDlg, TheChoiceIsReadFromTheControlsAndKeptInTheSettings)
{
    ShellSandbox sandbox;
    const QString section = QStringLiteral("GpsLog2VecDlg");
    // Written before Ask(), because the dialog reads its settings in its constructor. A width the
    // list lacks forces the path that shows it as edit text.
    ZuProfile::WriteDouble(section, QStringLiteral("W"), 1.2);  // not in the list
    ZuProfile::WriteInt(section, QStringLiteral("A"), 3);
    GpsLogImportChoice choice;
    // Queued now but run inside Ask(), once the modal dialog's event loop is turning. By then the
    // dialog is the active modal widget and its controls are filled.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CGpsLog2VecDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* width = qobject_cast<QComboBox*>(GetDlgItem(dlg, CGpsLog2VecDlg::kWidth));
        auto* transparency = qobject_cast<QComboBox*>(GetDlgItem(dlg, CGpsLog2VecDlg::kTransparency));
        ASSERT_NE(width, nullptr);
        EXPECT_EQ(width->currentText(), QStringLiteral("1.2 mm"));
        EXPECT_EQ(transparency->currentIndex(), 3);
        EXPECT_EQ(transparency->itemText(0), QStringLiteral("なし"));
        qobject_cast<QLineEdit*>(GetDlgItem(dlg, CGpsLog2VecDlg::kPathEdit))
            ->setText(QStringLiteral("/logs/a.log"));
        qobject_cast<QLineEdit*>(GetDlgItem(dlg, CGpsLog2VecDlg::kRemark))
            ->setText(QStringLiteral("朝の航海"));
        width->setCurrentIndex(width->findText(QStringLiteral("2.5 mm")));
        transparency->setCurrentIndex(5);
        dynamic_cast<ZuColorButton*>(GetDlgItem(dlg, CGpsLog2VecDlg::kColour))->SetColor(0x00FF00);
        dlg->accept();
    });
    ASSERT_EQ(CGpsLog2VecDlg::Ask(choice), 1);
    EXPECT_EQ(choice.path, QStringLiteral("/logs/a.log"));
    EXPECT_EQ(choice.remark, QStringLiteral("朝の航海"));
    EXPECT_DOUBLE_EQ(choice.width, 2.5);
    EXPECT_EQ(choice.transparency, 5);
    EXPECT_EQ(choice.colour, COLORREF(0x00FF00));
    // The next opening starts from this choice.
    EXPECT_EQ(ZuProfile::GetString(section, QStringLiteral("Path"), {}), QStringLiteral("/logs/a.log"));
    EXPECT_DOUBLE_EQ(ZuProfile::GetDouble(section, QStringLiteral("W"), 0), 2.5);
    EXPECT_EQ(ZuProfile::GetInt(section, QStringLiteral("A"), 0), 5);
    EXPECT_EQ(ZuProfile::GetColor(section, QStringLiteral("Col"), 0), COLORREF(0x00FF00));

    // Closing the window without OK must not count as a choice, so the result has to differ from
    // 1.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_NE(CGpsLog2VecDlg::Ask(choice), 1);
}

}  // namespace
