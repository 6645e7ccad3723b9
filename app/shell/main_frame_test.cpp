#include "app/shell/main_frame.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>

#include <functional>
#include <map>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_progress.h"
#include "app/shell/qem_status_bar.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/shell_sandbox.h"
#include "platform/core/testing/interrupted_save.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/command_ui.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_reg_key.h"
#include "util/core/testing/own_profile.h"
#include "platform/core/testing/judges.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// Answers the next message box with the button, once it shows.
void AnswerBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    QTimer::singleShot(0, [button, text] {
        QWidget* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000);
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        if (text) *text = box->text();
        if (QAbstractButton* b = box->button(button)) b->click();
    });
}

class CommandCatcher : public QObject {
public:
    std::vector<PostedMessage> got;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != PostedMessageEvent::eventType()) return QObject::event(e);
        got.push_back(static_cast<PostedMessageEvent*>(e)->message);
        return true;
    }
};

class FrameTest : public ::testing::Test {
protected:
    // A frame as the program makes it, shown.
    std::unique_ptr<CMainFrame> MakeFrame()
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->PreCreateWindow();
        EXPECT_TRUE(frame->LoadFrame());
        frame->ShowFrame();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
    void TearDown() override { SetProgressClock(nullptr); }

    ShellSandbox sandbox_;
};

}  // namespace

TEST(QemStatusBarTest, WaitStripsFollowTheBellAndTheRainbow)
{
    // The bell of a 6-pixel period: centre 3, spread 1, defaults otherwise.
    const QImage bell = QemStatusBar::MakeWaitStrip(0, 6, 3, 50, 150, 0.5);
    ASSERT_EQ(bell.size(), QSize(12, 1));
    const int reds[] = {51, 70, 140, 200, 140, 70};
    for (int i = 0; i < 12; ++i) {
        const QRgb p = bell.pixel(i, 0);
        EXPECT_EQ(qRed(p), reds[i % 6]) << i;
        EXPECT_EQ(qGreen(p), 255);
        EXPECT_EQ(qBlue(p), 255);
    }
    // The default 128-pixel period peaks at pixel 64 with red 200.
    const QImage wide = QemStatusBar::MakeWaitStrip(0, 128, 3, 50, 150, 0.5);
    EXPECT_EQ(qRed(wide.pixel(64, 0)), 200);
    EXPECT_EQ(qRed(wide.pixel(0, 0)), 51);
    // Rainbow: python colorsys.hsv_to_rgb(i / 8, 0.7, 1.0), each channel * 255 truncated.
    const int rainbow[8][3] = {{255, 76, 76},  {255, 210, 76}, {165, 255, 76}, {76, 255, 121},
                               {76, 255, 255}, {76, 121, 255}, {165, 76, 255}, {255, 76, 210}};
    const QImage colours = QemStatusBar::MakeWaitStrip(1, 8, 3, 50, 150, 0.5);
    for (int i = 0; i < 8; ++i) {
        const QRgb p = colours.pixel(i + 8, 0);
        EXPECT_EQ(qRed(p), rainbow[i][0]) << i;
        EXPECT_EQ(qGreen(p), rainbow[i][1]) << i;
        EXPECT_EQ(qBlue(p), rainbow[i][2]) << i;
    }
    // The strip scrolls: phase p shows columns w - p - 1 onwards.
    EXPECT_EQ(QemStatusBar::WaitStripFirstColumn(128, 25), 102);
    EXPECT_EQ(QemStatusBar::WaitStripFirstColumn(128, 128 + 25), 102);
    EXPECT_EQ(QemStatusBar::WaitStripFirstColumn(128, 0), 127);
}

TEST_F(FrameTest, PictureProgressShowsTheRightmostColumnsStretched)
{
    // A 200-pixel picture whose column c has red c.
    QImage picture(200, 4, QImage::Format_RGB32);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 4; ++y) picture.setPixel(x, y, qRgb(x, 0, 0));
    ASSERT_TRUE(picture.save(sandbox_.Root() + QStringLiteral("bar.png")));
    ZuProfile::WriteString(QStringLiteral("QemStatusBar"), QStringLiteral("ImageFn"),
                           sandbox_.Root() + QStringLiteral("bar.png"));
    QemStatusBar bar;
    bar.LoadSettings();
    ASSERT_FALSE(bar.GetProgressImage().isNull());

    QImage target(100, 4, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    ASSERT_TRUE(bar.DrawImageProgress(painter, target.rect(), 100, 30, COLORREF(-1), FALSE));
    painter.end();
    // 30 pixels show columns 140..199 (two source columns a pixel).
    for (int x : {0, 10, 29}) EXPECT_NEAR(qRed(target.pixel(x, 1)), 140 + 2 * x, 2) << x;
    EXPECT_EQ(target.pixel(30, 1), qRgb(255, 255, 255));  // the empty part
    QPainter again(&target);
    EXPECT_TRUE(
        bar.DrawImageProgress(again, target.rect(), 0, 0, COLORREF(-1), FALSE));  // nothing at total 0

    QemStatusBar plain;
    ZuProfile::WriteString(QStringLiteral("QemStatusBar"), QStringLiteral("ImageFn"),
                           QStringLiteral("missing.png"));
    plain.LoadSettings();
    EXPECT_FALSE(plain.DrawImageProgress(again, target.rect(), 100, 30, COLORREF(-1), FALSE));
    // Without a picture the pane holds a plain bar, gone when switched off.
    plain.EnablePaneProgressBar(1, 100);
    ASSERT_NE(plain.GetProgressControl(1), nullptr);
    plain.SetPaneProgress(1, 40);
    EXPECT_EQ(plain.GetProgressControl(1)->value(), 40);
    plain.EnablePaneProgressBar(1, -1);
    EXPECT_EQ(plain.GetProgressControl(1), nullptr);
}

TEST_F(FrameTest, PanesRepaintEachNewTextAndSendRightClicksToTheFrame)
{
    auto frame = MakeFrame();
    QemStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetCount(), 4);
    QemStatusPane* pane = bar->Pane(2);
    const int before = pane->PaintCount();
    bar->SetPaneText(2, QStringLiteral("same"));
    EXPECT_EQ(pane->PaintCount(), before + 1) << "a new text is painted at once";
    // The same text again paints nothing (a paint at once paints every
    // waiting change of the window with it).
    bar->SetPaneText(2, QStringLiteral("same"));
    EXPECT_EQ(pane->PaintCount(), before + 1);
    bar->SetPaneText(2, QStringLiteral("other"));
    EXPECT_EQ(pane->PaintCount(), before + 2);
    EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("other"));

    CommandCatcher catcher;
    bar->SetOwner(&catcher);
    QTest::mouseClick(pane, Qt::RightButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(catcher.got.size(), 1u);
    EXPECT_EQ(catcher.got[0].id, 0x111u);
    EXPECT_EQ(catcher.got[0].wparam, 33302u);

    EXPECT_TRUE(QemRegistry::IsKeyboardPath(u"Workspace\\KEYBOARD.xml"));
    EXPECT_FALSE(QemRegistry::IsKeyboardPath(u"Workspace\\Keyboard-0"));
    QemRegistry registry;
    EXPECT_TRUE(registry.CreateKey(u"BCGWorkspace\\kiv2\\Keyboard"));
    EXPECT_FALSE(registry.CreateKey(u"BCGWorkspace\\kiv2\\ToolBars"));
    EXPECT_FALSE(registry.Open(u"BCGWorkspace\\kiv2\\ToolBars"));
    EXPECT_TRUE(registry.Open(u"BCGWorkspace\\kiv2\\keyboard"));
}

TEST(MainProgressTest, UpdateMaskAndTimeTexts)
{
    CMainProgress progress;
    const struct {
        unsigned count, mask;
    } masks[] = {{0, 15}, {7664, 15}, {8128, 15}, {16000, 31}, {127000, 255}, {600000, 2047}};
    for (const auto& m : masks) EXPECT_EQ(progress.GetUpdateMask(m.count), m.mask) << m.count;
    EXPECT_EQ(FormatProgressTimes(QStringLiteral("読込 "), 20000, 40000, true),
              QStringLiteral("読込 経過  0:00:20   推定所要  0:00:40"));
    // Days count as hours.
    EXPECT_EQ(FormatProgressTimes(QString(), 90061000, 180122000, false),
              QStringLiteral("Elapsed 25:01:01  Total Estimated 50:02:02"));
}

TEST_F(FrameTest, ProgressShowsTimesAndRestoresThePanes)
{
    auto frame = MakeFrame();
    int64_t now = 0;
    SetProgressClock([&] { return now; }, 1000);
    frame->SetStatusText(1, QStringLiteral("地図"));
    frame->SetStatusText(2, QStringLiteral("縮尺"));
    QemStatusBar* bar = frame->GetStatusBar();
    {
        CMainProgress progress;
        ASSERT_EQ(progress.Begin(PaneProgressState::kBarWithTimes, 1, -1, -1, -1), 1);
        // A second progress on the same pane waits until the first ends.
        CMainProgress other;
        EXPECT_EQ(other.Begin(1, 1, -1, -1, -1), 0);
        now = 20000;
        EXPECT_EQ(progress.SetPos(50, 100), 0);
        EXPECT_EQ(bar->GetPaneProgress(1), 50);
        EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("地図 Elapsed  0:00:20  Total Estimated  0:00:40"));
        progress.End();
    }
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("地図"));
    EXPECT_EQ(bar->GetPaneText(1), QStringLiteral("縮尺"));
    EXPECT_FALSE(bar->HasPaneProgress(1));
    {
        // A text given to the pane while its progress runs is the one left.
        CMainProgress progress;
        ASSERT_EQ(progress.Begin(PaneProgressState::kBusyStrip, 1, -1, -1, -1), 1);
        frame->SetStatusText(2, QStringLiteral("1 / 100,000"));
        progress.End();
    }
    EXPECT_EQ(bar->GetPaneText(1), QStringLiteral("1 / 100,000"));

    // A progress in pane 0 starts and ends but shows no positions.
    CMainProgress zero;
    zero.SetPane(0);
    ASSERT_EQ(zero.Begin(1, 1, -1, -1, -1), 1);
    EXPECT_EQ(zero.SetPos(10, 20), 0);
    EXPECT_EQ(bar->GetPaneProgress(0), 0);
    zero.End();
    EXPECT_FALSE(CMainFrame::PaneState(0).active);

    // Without a main frame nothing starts.
    frame.reset();
    CMainProgress alone;
    EXPECT_EQ(alone.Begin(1, 1, -1, -1, -1), 0);
    EXPECT_EQ(alone.SetPos(1, 2), 0);
}

TEST_F(FrameTest, EscapeStopsOnlyWhenTheUserConfirms)
{
    auto frame = MakeFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CMainProgress progress;
    ASSERT_EQ(progress.Begin(1 | 16, 1, -1, -1, -1), 1);  // confirm a stop
    EXPECT_EQ(progress.SetPos(1, 10), 0);
    QString asked;
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    AnswerBox(QMessageBox::No, &asked);
    EXPECT_EQ(progress.SetPos(2, 10), 0);  // No: the work goes on
    EXPECT_EQ(asked, QStringLiteral("処理を中止しますか？"));
    EXPECT_EQ(progress.IsCancelled(), 0);
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    AnswerBox(QMessageBox::Yes);
    EXPECT_EQ(progress.SetPos(3, 10), 1);  // the next Escape asks again
    EXPECT_EQ(progress.IsCancelled(), 1);
    progress.End();

    // An Escape typed before the work began is forgotten.
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    CMainProgress next;
    ASSERT_EQ(next.Begin(1, 1, -1, -1, -1), 1);
    EXPECT_EQ(next.SetPos(1, 10), 0);
    next.End();
}

TEST_F(FrameTest, BusyStripMovesAndEndsWithItsScope)
{
    auto frame = MakeFrame();
    frame->SetStatusText(2, QStringLiteral("before"));
    {
        CWaitProgress wait(1, QStringLiteral("待機中"));
        ASSERT_TRUE(wait.Progress()->IsAnimating());
        EXPECT_EQ(CMainFrame::PaneState(1).style, PaneProgressState::kBusyStrip);
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), QStringLiteral("待機中"));
        const int phase = wait.Progress()->AnimationPhase();
        EXPECT_TRUE(QTest::qWaitFor([&] { return wait.Progress()->AnimationPhase() >= phase + 8; }, 3000));
        // Reports move the strip too.
        EXPECT_EQ(wait.Progress()->SetPos(1, 0), 0);
    }
    EXPECT_FALSE(CMainFrame::PaneState(1).active);
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(1), QStringLiteral("before"));
}

TEST(MainFrameTest, StoredPlacementMustLieOnTheDesktop)
{
    const QRect desktop(0, 0, 1920, 1080);
    const struct {
        int x, y, w, h;
        bool fits;
    } cases[] = {
        {100, 100, 800, 600, true},   {-1, 100, 800, 600, false}, {100, 100, 0, 600, false},
        {1887, 100, 50, 50, true},    {1888, 100, 50, 50, false}, {100, 100, 1852, 600, true},
        {100, 100, 1853, 600, false}, {100, 1047, 100, 50, true}, {100, 1048, 100, 50, false},
        {-1, -1, -1, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::PlacementFits(desktop, c.x, c.y, c.w, c.h), c.fits)
            << c.x << "," << c.y << " " << c.w;
    // A desktop left of the primary monitor.
    EXPECT_TRUE(CMainFrame::PlacementFits(QRect(-1280, 0, 3200, 1080), -1000, 10, 900, 700));
}

TEST_F(FrameTest, ClosingAsksStoresPlacementAndWritesTheLayout)
{
    {
        // The first start, with no placement stored: three quarters of the
        // screen, not the bars' least size.
        auto first = MakeFrame();
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        EXPECT_EQ(first->size(), screen * 3 / 4);
    }
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("XPos"), 40);
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("YPos"), 30);
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("XSize"), 500);
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("YSize"), 400);
    auto frame = MakeFrame();
    EXPECT_EQ(frame->size(), QSize(500, 400));
    EXPECT_EQ(frame->GetShowCommand(), 1);
    frame->resize(520, 410);

    QString asked;
    AnswerBox(QMessageBox::No, &asked);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(asked, frame->windowTitle() + QStringLiteral(" を終了します\r\n　よろしいですか？"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(CMainFrame::IsClosing());
    // The placement is stored even when the user stays.
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("XSize"), 0),
              frame->frameGeometry().width());
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("Zoom"), -1), 0);

    AnswerBox(QMessageBox::Yes);
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(CMainFrame::IsClosing());
    const QString wks = CMainFrame::LayoutReadPath(QStringLiteral(".wks"));
    ASSERT_FALSE(wks.isEmpty());
    ZuRegKey tree;
    ASSERT_EQ(tree.LoadFile(wks), 1);
    EXPECT_EQ(tree.GetName(), CMainFrame::LayoutRootName());
    QByteArray state;
    int count = 0;
    EXPECT_EQ(tree.ReadBinary(u"MainFrame\\DockState", state, &count), 1);

    // A maximised window stores only Zoom and starts maximised.
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("Zoom"), 1);
    auto zoomed = MakeFrame();
    EXPECT_EQ(zoomed->GetShowCommand(), CMainFrame::kShowMaximized);
    const int xsize = ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("XSize"), 0);
    AnswerBox(QMessageBox::Yes);
    EXPECT_TRUE(zoomed->close());
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("Zoom"), 0), 1);
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("XSize"), 0), xsize);
}

TEST_F(FrameTest, BarsFollowTheModeAndResetShowsAllOnce)
{
    ZuProfile::WriteInt(QStringLiteral("IndexMap"), QStringLiteral("Show"), 0);
    {
        auto frame = MakeFrame();
        ASSERT_NE(frame->GetToolDialogBar1(), nullptr);
        EXPECT_EQ(frame->GetToolDialogBar1()->windowTitle(), QStringLiteral("new kiv2ツール"));
        EXPECT_FALSE(frame->GetToolDialogBar1()->isVisible());  // plan mode
        EXPECT_FALSE(frame->GetIndexMapBar()->isVisible());
        EXPECT_TRUE(frame->menuBar()->isVisible());
        EXPECT_EQ(frame->dockWidgetArea(frame->GetIndexMapBar()), Qt::LeftDockWidgetArea);
        EXPECT_EQ(frame->dockWidgetArea(frame->GetToolDialogBar2()), Qt::RightDockWidgetArea);
    }
    ZuProfile::WriteInt(QStringLiteral("MainFrame"), QStringLiteral("ResetWks"), 1);
    auto reset = MakeFrame();
    for (QDockWidget* bar : {static_cast<QDockWidget*>(reset->GetToolDialogBar1()),
                             static_cast<QDockWidget*>(reset->GetToolDialogBar2()),
                             static_cast<QDockWidget*>(reset->GetToolDialogBar3()),
                             static_cast<QDockWidget*>(reset->GetIndexMapBar())})
        EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
    EXPECT_EQ(ZuProfile::GetInt(QStringLiteral("MainFrame"), QStringLiteral("ResetWks"), -1), 0);
}

// The built-in layouts: each a layout tree whose bar states the frame
// restores, the bars where the frame docks them, the mode layouts with the
// bars of their mode; the first start writes them beside the program.
TEST_F(FrameTest, BuiltInLayoutsRestoreTheBarsOfTheirMode)
{
    // A write that fails at any file call leaves no layout cut off (it would
    // be read at every later start) and no temporary.
    QStringList paths;
    for (const char* extension : {".wks", ".wks0", ".wks1"})
        paths << CMainFrame::LayoutWritePath(QString::fromLatin1(extension));
    const int failed = KivTesting::FailAtEveryStep(
        [] { return CKiv2App::WriteDefaultLayouts(); },
        [&](int k, int count) {
            int whole = 0;
            for (const QString& path : paths) {
                if (!QFile::exists(path)) continue;
                ZuRegKey tree;
                EXPECT_EQ(tree.LoadFile(path), 1) << k << " " << path.toStdString();
                ++whole;
                EXPECT_EQ(KivTesting::Temporaries(QFileInfo(path).path()), QStringList()) << k;
                QFile::remove(path);
            }
            EXPECT_EQ(whole, count) << k;
        });
    EXPECT_GE(failed, 3 * 4);  // create, write, sync and rename of each
    EXPECT_EQ(CKiv2App::WriteDefaultLayouts(), 3);
    EXPECT_EQ(CKiv2App::WriteDefaultLayouts(), 0);  // never over a user's files
    auto frame = MakeFrame();
    QDockWidget* gps = frame->GetToolDialogBar1();
    QDockWidget* position = frame->GetToolDialogBar2();
    QDockWidget* messages = frame->GetToolDialogBar3();
    QDockWidget* index = frame->GetIndexMapBar();
    const struct {
        const char* extension;
        bool shipBars;
    } cases[] = {{".wks", true}, {".wks0", false}, {".wks1", true}};
    for (const auto& c : cases) {
        const QString path = CMainFrame::LayoutReadPath(QString::fromLatin1(c.extension));
        ASSERT_FALSE(path.isEmpty()) << c.extension;
        ZuRegKey tree;
        ASSERT_EQ(tree.LoadFile(path), 1) << c.extension;
        EXPECT_EQ(tree.GetName(), CMainFrame::LayoutRootName());
        // Hide them all first, so that the layout alone shows them again.
        for (QDockWidget* bar : {gps, position, messages, index}) bar->hide();
        ASSERT_EQ(frame->LoadLayout(path), 1) << c.extension;
        EXPECT_EQ(gps->isVisible(), c.shipBars) << c.extension;
        EXPECT_EQ(position->isVisible(), c.shipBars) << c.extension;
        EXPECT_EQ(messages->isVisible(), c.shipBars) << c.extension;
        EXPECT_TRUE(index->isVisible()) << c.extension;
        for (QDockWidget* bar : {gps, position, messages})
            EXPECT_EQ(frame->dockWidgetArea(bar), Qt::RightDockWidgetArea) << c.extension;
        EXPECT_EQ(frame->dockWidgetArea(index), Qt::LeftDockWidgetArea) << c.extension;
        for (QDockWidget* bar : {gps, position, messages, index}) EXPECT_FALSE(bar->isFloating());
    }
}

TEST_F(FrameTest, PositionAndScaleFitTheirPanes)
{
    // Digits are wider than the font's average character: a pane sized by
    // character counts alone let the position run into the scale.
    auto frame = MakeFrame();
    QemStatusBar* bar = frame->GetStatusBar();
    const QFontMetrics metrics(bar->Pane(2)->font());
    EXPECT_GE(bar->Pane(2)->width(), metrics.horizontalAdvance(QStringLiteral("N35:17.7475 E139:23.3101")));
    EXPECT_GE(bar->Pane(3)->width(), metrics.horizontalAdvance(QStringLiteral("1 / 10,000,000")));
}

TEST_F(FrameTest, StatusTextsAndBlinkingAlerts)
{
    auto frame = MakeFrame();
    QemStatusBar* bar = frame->GetStatusBar();
    EXPECT_EQ(frame->SetStatusText(5, QStringLiteral("x")), 0);
    // A bad pane is ignored but still reaches the GPS monitor bar.
    EXPECT_EQ(frame->GetToolDialogBar1()->LastStatusText(), QStringLiteral("x"));
    EXPECT_EQ(frame->SetStatusText(3, QString()), 1);
    EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("  "));

    frame->SetAlertText(1, QString());
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("  "));
    // A tool's prompt in the pane of an empty alert stays while the other blinks.
    frame->SetStatusText(1, QStringLiteral("始点をクリックしてください"));
    frame->SetAlertText(2, QStringLiteral("浅瀬"));
    EXPECT_EQ(bar->Pane(1)->GetTextColor(), CMainFrame::kAlertRed);
    std::vector<COLORREF> colours;
    for (int i = 0; i < 6; ++i) {
        frame->OnBlinkTimer();
        colours.push_back(bar->Pane(1)->GetTextColor());
        EXPECT_EQ(bar->Pane(0)->GetTextColor(), 0u);  // an empty alert never blinks
    }
    const COLORREF r = CMainFrame::kAlertRed, g = CMainFrame::kAlertGray;
    EXPECT_EQ(colours, (std::vector<COLORREF>{r, r, g, r, r, g}));
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("始点をクリックしてください"));
    frame->SetAlertText(2, QString());
    frame->OnBlinkTimer();
    EXPECT_EQ(bar->GetPaneText(1), QStringLiteral("  "));
}

TEST_F(FrameTest, ScreenshotsGetTimeNamesAndNeverOverwrite)
{
    auto frame = MakeFrame();
    EXPECT_EQ(frame->SaveScreenshot(Qt::NoModifier), 0);  // no folder set
    SystemEnvMgr::SetScreenShotFolder(sandbox_.Root() + QStringLiteral("shots"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm"));
    ASSERT_EQ(frame->SaveScreenshot(Qt::NoModifier), 1);
    const QString first = frame->LastScreenshotPath();
    ASSERT_EQ(frame->SaveScreenshot(Qt::NoModifier), 1);
    const QString second = frame->LastScreenshotPath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(stamp)) << first.toStdString();
    EXPECT_TRUE(QFile::exists(first));
    const QImage shot(second);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), frame->grab().size());
    EXPECT_EQ(shot.dotsPerMeterX(), 3780);  // 96 pixels per inch
    const QString pngcheck = KivTesting::FindJudge(QStringLiteral("pngcheck"));
    if (!pngcheck.isEmpty()) {
        QProcess check;
        KivTesting::StartJudge(check, pngcheck, {QStringLiteral("-v"), first});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
    frame->hide();
    EXPECT_EQ(frame->SaveScreenshot(Qt::NoModifier), 0);  // nothing visible
}

TEST_F(FrameTest, CommandsArriveFromMenusKeysAndPostedMessages)
{
    auto frame = MakeFrame();
    std::vector<UINT> ran;
    CommandMap app;
    app.On(40100, 40499, [&](UINT id) { ran.push_back(id); });
    app.On(57600, [&](UINT id) { ran.push_back(id); });
    frame->Route().AddTarget(&app);
    PostMessageTo(frame.get(), 0x111, 40108);
    QCoreApplication::processEvents();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);  // accelerator table
    EXPECT_EQ(ran, (std::vector<UINT>{40108, 57600}));
    // The frame's own status-pane commands come before the application's.
    int content = -1;
    frame->SetStatusPaneContentHandler([&](int value) { content = value; });
    EXPECT_TRUE(frame->SendCommand(30002));
    EXPECT_EQ(content, 1);
    EXPECT_FALSE(frame->SendCommand(42999));  // nobody maps it yet
}

namespace {

// Every command item of a menu and its submenus.
void CollectItems(QMenu* menu, std::map<UINT, QAction*>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) CollectItems(a->menu(), out);
        if (const UINT id = CommandIdOf(a)) out[id] = a;
    }
}

}  // namespace

TEST_F(FrameTest, Menu128CarriesTheCommandTableGroupedWithTextsAndKeys)
{
    auto frame = MakeFrame();
    QStringList titles;
    std::map<UINT, QAction*> items;
    for (QAction* top : frame->menuBar()->actions()) {
        titles << top->text();
        if (top->menu()) CollectItems(top->menu(), items);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("表示(&V)"),
                                   QStringLiteral("ルート(&R)"), QStringLiteral("ユーザーマーク(&U)"),
                                   QStringLiteral("潮汐・潮流(&S)"), QStringLiteral("ツール(&T)"),
                                   QStringLiteral("ヘルプ(&H)")}));
    // The document's command table, the application's commands and exit.
    std::vector<UINT> table = {42101, 42102, 42103, 42104, 42105, 42106, 42111, 42134, 42401, 42402, 42406,
                               42407, 42410, 42411, 42412, 42413, 42414, 42415, 42425, 42426, 42429, 42430,
                               42441, 42442, 42443, 42444, 42445, 42446, 42447, 42448, 42461, 42462, 42463,
                               42464, 42465, 42482, 42483, 42491, 42492, 42493, 42494, 42501, 42502, 42503,
                               42504, 42505, 42506, 42507, 42509, 42510, 42511, 42512, 42513, 42514, 42517,
                               42518, 42519, 57607, 40108, 57664, 57665};
    for (UINT id = 42121; id <= 42129; ++id) table.push_back(id);
    for (const UINT id : table) EXPECT_TRUE(items.count(id)) << id << " is missing from menu 128";
    EXPECT_EQ(CMainFrame::Menu128Commands().size(), qsizetype(items.size()));
    // The texts are the system's, the keys those of the accelerator table.
    const struct {
        UINT id;
        const char16_t* text;
    } texts[] = {
        {42101, u"全体表示\tCtrl+Shift+F"},     {42442, u"距離計測\tF9"},
        {42406, u"基本設定(&S)\tCtrl+Shift+W"}, {42514, u"新規ルート（テキスト入力）"},
        {42463, u"ユーザーマーク追加(&A)"},     {57607, u"印刷(&P)...\tCtrl+P"},
        {42444, u"潮汐カーブ表示(&T)"},
    };
    for (const auto& t : texts) EXPECT_EQ(items[t.id]->text(), QString::fromUtf16(t.text)) << t.id;
    for (const Accelerator& key : CMainFrame::AcceleratorTable()) {
        if (!items.count(key.id)) continue;
        const QString shown = items[key.id]->text().section(u'\t', 1);
        EXPECT_FALSE(shown.isEmpty()) << key.id << " shows no key";
    }
}

// Alt and a letter reach one item of a menu, and one thing has one name in every menu.
TEST_F(FrameTest, MenusGiveEachAccessKeyOnceAndEachThingOneName)
{
    auto frame = MakeFrame();
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        std::map<QChar, QString> keys;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            const QString text = a->text().section(u'\t', 0, 0);
            EXPECT_FALSE(text.contains(QStringLiteral("ユーザ－")) ||
                         text.contains(QStringLiteral("ユーザーポイント")) ||
                         text.contains(QStringLiteral("ルート新規作成")))
                << text.toStdString();
            const qsizetype amp = text.indexOf(u'&');
            if (amp >= 0 && amp + 1 < text.size()) {
                const QChar key = text.at(amp + 1).toUpper();
                EXPECT_FALSE(keys.count(key))
                    << menu->title().toStdString() << ": " << keys[key].toStdString() << " and "
                    << text.toStdString() << " share &" << QString(key).toStdString();
                keys[key] = text;
            }
            if (a->menu()) check(a->menu());
        }
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu()) check(top->menu());
}
