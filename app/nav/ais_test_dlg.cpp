/*
 * Replays a log file into the dialog's own target table, driven by two timers. The play timer
 * reads and decodes lines and counts the messages in decoded_; the frame timer turns a nonzero
 * count into a redraw and a numbered image, then sets it back to 0. SetState keeps the buttons in
 * line with the state, while the callers handle the file and the play timer. Teardown runs once,
 * from done() or else from the destructor, guarded by destroyed_.
 */
#include "app/nav/ais_test_dlg.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "app/nav/ais_decoder.h"
#include "app/nav/ais_monitor_dlg.h"
#include "app/nav/nav_host.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/win_path.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_edits.h"

namespace {

const QString kSection = QStringLiteral("AisTestDlg");
// A QPointer turns null by itself when the dialog is deleted, so Current() can't return a dangling
// pointer.
QPointer<CAisTestDlg> g_replay;

using ZuDialogForms::Tagged;

// The ids attached by Tagged are what OnInitDialog later looks the controls up by.
void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("AISログファイル")), 0, 0);
    auto* edit = Tagged(new QLineEdit, CAisTestDlg::kPathEdit);
    edit->setMinimumWidth(260);
    grid->addWidget(edit, 0, 1, 1, 3);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("Start")), CAisTestDlg::kStart), 1, 1);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("Pause")), CAisTestDlg::kPause), 1, 2);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("Stop")), CAisTestDlg::kStop), 1, 3);
    grid->addWidget(Tagged(new QProgressBar, CAisTestDlg::kProgress), 2, 0, 1, 4);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("閉じる"), 2}}), 3, 0, 1, 4);
}

UINT ReplayForm() { return ZuDialogForms::Ensure(CAisTestDlg::kTemplateId, BuildForm); }

}  // namespace

CAisTestDlg::CAisTestDlg(QWidget* parent) : ZuDialogBase(ReplayForm(), parent)
{
    setWindowTitle(QStringLiteral("AISテスト"));
    SetPlacementSection(kSection, ZuPosArea::kPrimaryScreen, false);
    path_ = ZuProfile::GetString(kSection, QStringLiteral("FromLogFile"), QString());
    prefix_ = ZuProfile::GetString(kSection, QStringLiteral("PNGDIR"), QString());
    table_.SetMaxAge(kMaxAge);
    // Switched back to 1 in the destructor, so the setting lasts as long as the object.
    SystemEnvMgr::SetWaitCursorOnPaint(0);
    // The timers are only set up here: OnInitDialog starts the frame timer and OnStart the play
    // timer.
    playTimer_.setInterval(100);
    playTimer_.callOnTimeout(this, &CAisTestDlg::OnPlayTimer);
    frameTimer_.setInterval(1000);
    frameTimer_.callOnTimeout(this, &CAisTestDlg::OnFrameTimer);
}

CAisTestDlg::~CAisTestDlg()
{
    // Covers a dialog deleted without done(), which would otherwise skip the teardown.
    if (!destroyed_) OnDestroy();
    CloseFile();
    SystemEnvMgr::SetWaitCursorOnPaint(1);
}

CAisTestDlg* CAisTestDlg::Open()
{
    // The painter lists the monitor's targets first, the replay's otherwise.
    return OpenAisWindow(g_replay, AisSource::kReplay);
}

CAisTestDlg* CAisTestDlg::Current() { return g_replay.data(); }

BOOL CAisTestDlg::OnInitDialog()
{
    g_replay = this;
    ZuDialogBase::OnInitDialog();
    edit_ = AddBrowseFileEdit(kPathEdit, QStringLiteral("AISログファイル(*.log;*.txt)|*.log;*.txt"),
                              QStringLiteral("AISログファイル"), TRUE);
    if (edit_) {
        // The text is set before the signal is connected: OnPathChanged ends in SetState, which
        // uses buttons that are still null at this point.
        edit_->setText(path_);
        connect(edit_, &QLineEdit::textChanged, this, &CAisTestDlg::OnPathChanged);
    }
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    start_ = qobject_cast<QPushButton*>(GetDlgItem(this, kStart));
    pause_ = qobject_cast<QPushButton*>(GetDlgItem(this, kPause));
    stop_ = qobject_cast<QPushButton*>(GetDlgItem(this, kStop));
    progress_ = qobject_cast<QProgressBar*>(GetDlgItem(this, kProgress));
    connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(pause_, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
    progress_->setRange(0, 100);
    SetState(kStopped);
    frameTimer_.start();
    return TRUE;
}

// Needs the buttons and the progress bar that OnInitDialog looks up. Start serves both a new play
// and a resume, and it also needs a path.
void CAisTestDlg::SetState(int state)
{
    state_ = state;
    start_->setEnabled((state == kStopped || state == kPaused) && !path_.isEmpty());
    pause_->setEnabled(state == kPlaying);
    stop_->setEnabled(state > kStopped);
    if (state == kStopped) progress_->setValue(0);
}

void CAisTestDlg::OnPathChanged(const QString& path)
{
    path_ = path;
    // Setting the same state again refreshes the Start button for the new path. A file already
    // open plays on; the new path counts from the next start.
    SetState(state_);
}

void CAisTestDlg::OnStart()
{
    // While paused, the file stays open and the play timer keeps running, so changing the state is
    // enough to go on at the same line.
    if (state_ == kPaused) {
        SetState(kPlaying);
        return;
    }
    if (state_ != kStopped) return;
    // The path is stored before the open, so it is remembered even when the file can't be opened.
    ZuProfile::WriteString(kSection, QStringLiteral("FromLogFile"), path_);
    CloseFile();
    file_.setFileName(path_);
    if (path_.isEmpty() || !file_.open(QIODevice::ReadOnly | QIODevice::Text)) {
        GetNavHost().MessageBox(QStringLiteral("%1 を開くことができませんでした").arg(path_), 0x40);
        return;
    }
    size_ = file_.size();
    SetState(kPlaying);
    playTimer_.start();
}

void CAisTestDlg::OnPause()
{
    if (state_ == kPlaying) SetState(kPaused);
}

// Ends the play from any state. The table is not cleared, so the targets already decoded stay in
// it.
void CAisTestDlg::OnStop()
{
    CloseFile();
    playTimer_.stop();
    SetState(kStopped);
}

void CAisTestDlg::CloseFile()
{
    if (file_.isOpen()) file_.close();
}

void CAisTestDlg::OnPlayTimer()
{
    // Ticks during a pause end here without reading, which is what holds the place in the file.
    if (state_ != kPlaying || !file_.isOpen()) return;
    char line[kLineBuffer];
    int successes = 0;
    for (int i = 0; i < kLinesPerTick; ++i) {
        // fgets: at most 3,999 characters, a longer line goes on in the next read.
        const qint64 n = file_.readLine(line, sizeof line);
        // The end of the file and a read error both end the replay.
        if (n <= 0) {
            CloseFile();
            playTimer_.stop();
            SetState(kStopped);
            return;
        }
        if (AisMessageDecoder::Decode(table_, line) > 0) {
            ++decoded_;
            // Lines that decode to nothing don't count towards the six, but they do use up the 20
            // lines, so a stretch of noise can't hold up a tick for long.
            if (++successes >= kMessagesPerTick) break;
        }
    }
    // The product is computed in 64 bits before the division, so large logs don't overflow. An
    // empty file is kept out by size_ > 0.
    if (file_.isOpen() && size_ > 0) progress_->setValue(static_cast<int>(file_.pos() * 100 / size_));
}

void CAisTestDlg::OnFrameTimer()
{
    if (decoded_ > 0 && GetNavHost().HasChart()) {
        GetNavHost().RedrawView(1);
        // Counted up before the save, so the first file is 00001, and counted even without a
        // prefix. A restart in the same dialog carries the numbering on.
        ++frame_;
        SaveFrame();
    }
    // Reset even without a chart, so messages decoded meanwhile don't cause a frame later.
    decoded_ = 0;
}

QString CAisTestDlg::FramePath(int number) const
{
    // A prefix written the Windows way ("D:\frames\") is mapped like any stored path.
    const QString prefix = prefix_.contains(QLatin1Char('\\')) ? NativePath::ToNative(prefix_) : prefix_;
    // The number is appended directly: a folder needs its trailing separator in the prefix, while
    // "/tmp/f-" gives "/tmp/f-00007.png".
    return prefix.isEmpty() ? QString() : prefix + QString::asprintf("%05d.png", number);
}

void CAisTestDlg::SaveFrame()
{
    if (prefix_.isEmpty()) return;
    const QString path = FramePath(frame_);
    const QImage view = GetNavHost().GrabView();
    // A failed frame save is not reported: the replay goes on.
    if (!path.isEmpty() && !view.isNull()) view.save(path, "PNG");
}

void CAisTestDlg::done(int result)
{
    if (!destroyed_) {
        CloseFile();
        ZuProfile::WriteString(kSection, QStringLiteral("FromLogFile"), path_);
        // Runs before the base class closes the dialog and sets destroyed_, so the destructor
        // doesn't repeat it.
        OnDestroy();
    }
    ZuDialogBase::done(result);
    // Deletion waits for the event loop, so code still running in this object can finish.
    deleteLater();
}

void CAisTestDlg::OnDestroy()
{
    destroyed_ = true;
    CloseFile();
    playTimer_.stop();
    frameTimer_.stop();
    GetNavHost().ActivateMainFrame();
    SavePlacement();
    GetNavHost().RedrawView(0);
    // Another instance may hold the slot, so it is cleared only if it is this one.
    if (g_replay == this) g_replay = nullptr;
    HideAisLayer();
}
