/*
 * Runs two dialogs over GPS logs: one replays a log into the GPS monitor bar, the other asks how a
 * log should be imported. In the replay, OnStart opens the file and starts a timer, each tick of
 * OnTimer reads lines and posts them through Send, and Idle puts everything back at the end of the
 * file or on stop. The open state of the file decides whether a replay is under way, while the
 * paused flag only makes ticks do nothing. Feed brackets the replay with a begin and an end notice
 * to the bar. The import dialog loads its members from the settings, passes them to the controls
 * and back, and hands them to the caller on OK.
 */
#include "app/shell/gps_log_dlg.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/window_place.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_color_button.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_edits.h"
#include "util/ui/zu_window_pos.h"

namespace {

// Each name serves both as the window's placement section and as the home of the dialog's own
// settings, so changing it loses what users have stored.
const QString kPlaySection = QStringLiteral("GpsLogPlayDlg");
const QString kImportSection = QStringLiteral("GpsLog2VecDlg");

// Set in OnInitDialog and cleared in OnDestroy. Being a QPointer, it also falls to null by itself
// if the window is deleted.
QPointer<CGpsLogPlayDlg> g_replay;
std::function<QObject*()> g_testReceiver;

using ZuDialogForms::Tagged;

// Lays out the controls and tags them with the ids by which OnInitDialog finds them again. Each
// control must stay of the type cast to there, since the buttons, the file bar and the slider are
// used without a null check.
void BuildPlayForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("GPSログファイル")), 0, 0);
    auto* edit = Tagged(new QLineEdit, CGpsLogPlayDlg::kPathEdit);
    edit->setMinimumWidth(280);
    grid->addWidget(edit, 0, 1, 1, 3);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("スタート")), CGpsLogPlayDlg::kStart), 1, 1);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("停止")), CGpsLogPlayDlg::kStop), 1, 2);
    grid->addWidget(Tagged(new QPushButton(QStringLiteral("一時停止")), CGpsLogPlayDlg::kPause), 1, 3);
    grid->addWidget(Tagged(new QScrollBar(Qt::Horizontal), CGpsLogPlayDlg::kFileBar), 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("シミュレーション速度")), 3, 0);
    auto* speed = new QHBoxLayout;
    speed->addWidget(new QLabel(QStringLiteral("低")));
    speed->addWidget(Tagged(new QSlider(Qt::Horizontal), CGpsLogPlayDlg::kSpeed), 1);
    speed->addWidget(new QLabel(QStringLiteral("高")));
    grid->addLayout(speed, 3, 1, 1, 3);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("閉じる"), 1}}), 4, 0, 1, 4);
}

void BuildImportForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("GPSログファイル")), 0, 0);
    auto* edit = Tagged(new QLineEdit, CGpsLog2VecDlg::kPathEdit);
    edit->setMinimumWidth(280);
    grid->addWidget(edit, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("注釈")), 1, 0);
    grid->addWidget(Tagged(new QLineEdit, CGpsLog2VecDlg::kRemark), 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("線の色")), 2, 0);
    grid->addWidget(Tagged(new QPushButton, CGpsLog2VecDlg::kColour), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("線の幅")), 3, 0);
    auto* width = Tagged(new QComboBox, CGpsLog2VecDlg::kWidth);
    width->setEditable(true);
    grid->addWidget(width, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("透過率")), 4, 0);
    grid->addWidget(Tagged(new QComboBox, CGpsLog2VecDlg::kTransparency), 4, 1);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}}),
                    5, 0, 1, 4);
}

// Called in the constructor's initialiser list to give the base its argument, so it runs before
// any member of the dialog exists.
UINT PlayForm() { return ZuDialogForms::Ensure(CGpsLogPlayDlg::kTemplateId, BuildPlayForm); }
UINT ImportForm() { return ZuDialogForms::Ensure(CGpsLog2VecDlg::kTemplateId, BuildImportForm); }

// A test's receiver goes first, then the main frame's bar. The result is null when there is no
// main frame, and the callers have to allow for that.
QObject* Receiver()
{
    if (g_testReceiver) return g_testReceiver();
    CMainFrame* frame = ::GetMainFrame();
    return frame ? frame->GetToolDialogBar1() : nullptr;
}

}  // namespace

// ---- replay ----

CGpsLogPlayDlg::CGpsLogPlayDlg(QWidget* parent) : ZuDialogBase(PlayForm(), parent)
{
    setWindowTitle(QStringLiteral("GPSログからのプレイバック"));
    SetPlacementSection(kPlaySection, ZuPosArea::kVirtualScreen, true);
    // A stored speed outside the range is pulled back in. The limit of 29 keeps the period above
    // zero: 1500 - 50 * 29 is 50 ms, while 30 would give 0.
    speed_ = std::clamp(ZuProfile::GetInt(kPlaySection, QStringLiteral("FromLogSpeed"), 10), 0, 29);
    timer_.callOnTimeout(this, &CGpsLogPlayDlg::OnTimer);
}

CGpsLogPlayDlg::~CGpsLogPlayDlg()
{
    // Covers a window deleted without passing through done(), as when its parent deletes it. The
    // flag keeps the clean-up from running twice.
    if (!destroyed_) OnDestroy();
}

CGpsLogPlayDlg* CGpsLogPlayDlg::Current() { return g_replay.data(); }

// The new window becomes the current one in OnInitDialog, not here, so a second call finds it and
// closes it.
void CGpsLogPlayDlg::Toggle()
{
    if (CGpsLogPlayDlg* open = g_replay.data()) {
        open->OnClose();
        return;
    }
    auto* dlg = new CGpsLogPlayDlg(::GetMainFrame());
    dlg->Create(kTemplateId);
}

void CGpsLogPlayDlg::showEvent(QShowEvent* event)
{
    ZuDialogBase::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Those and later shows must not move a window the user has placed.
    if (event->spontaneous() || placed_) return;
    placed_ = true;
    // A place the user chose stays (the base has restored it); the first
    // opening stands off the chart's middle, where the ship is followed.
    if (ZuStoredPosFits(ZuProfile::GetInt(kPlaySection, QStringLiteral("XPos"), -1),
                        ZuProfile::GetInt(kPlaySection, QStringLiteral("YPos"), -1),
                        ZuPosAreaRect(ZuPosArea::kVirtualScreen)))
        return;
    const NavigationScene scene = CurrentNavigationScene();
    if (!scene.view.isEmpty()) move(PlaceNavigationWindow(scene, frameGeometry().size()));
}

bool CGpsLogPlayDlg::IsPlaying() { return g_replay && g_replay->playing_; }

void CGpsLogPlayDlg::SetReceiverForTests(std::function<QObject*()> receiver)
{
    g_testReceiver = std::move(receiver);
}

BOOL CGpsLogPlayDlg::OnInitDialog()
{
    g_replay = this;
    ZuDialogBase::OnInitDialog();
    edit_ = AddBrowseFileEdit(kPathEdit, QStringLiteral("GPSログファイル(*.log, *.txt)|*.log;*.txt||"),
                              QStringLiteral("GPSログファイル"), TRUE);
    if (edit_) edit_->setText(ZuProfile::GetString(kPlaySection, QStringLiteral("FromLogFile"), QString()));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    start_ = qobject_cast<QPushButton*>(GetDlgItem(this, kStart));
    stop_ = qobject_cast<QPushButton*>(GetDlgItem(this, kStop));
    pause_ = qobject_cast<QPushButton*>(GetDlgItem(this, kPause));
    fileBar_ = qobject_cast<QScrollBar*>(GetDlgItem(this, kFileBar));
    slider_ = qobject_cast<QSlider*>(GetDlgItem(this, kSpeed));
    connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(pause_, &QPushButton::clicked, this, [this] { OnPause(); });
    stop_->setEnabled(false);
    pause_->setEnabled(false);
    slider_->setRange(0, 29);
    slider_->setValue(speed_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { OnHScroll(slider_, value); });
    // With an empty range the bar cannot be moved until OnStart has a file to size it by.
    fileBar_->setRange(0, 0);
    // The user's moves only: the bar's own updates while playing are not
    // seeks.
    connect(fileBar_, &QScrollBar::actionTriggered, this,
            [this](int) { OnHScroll(fileBar_, fileBar_->sliderPosition()); });
    return TRUE;
}

// Does nothing while a file is open, so a paused replay goes on through OnPause and not from here.
// The controls change only after the file has opened, which leaves the dialog idle after a refused
// path.
void CGpsLogPlayDlg::OnStart()
{
    if (file_.isOpen()) return;
    const QString path = edit_ ? edit_->text() : QString();
    // No file named yet: the message of a file that cannot be opened would
    // name nothing.
    if (path.trimmed().isEmpty()) {
        KivMessageBox(kNoFileText, MB_OK | MB_ICONINFORMATION);
        return;
    }
    file_.setFileName(path);
    // Text as the bar reads it: line ends are taken off each line below.
    if (!file_.open(QIODevice::ReadOnly)) {
        KivMessageBox(path + QStringLiteral("を開くことができません"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Stored only after a successful open, so a mistyped path does not replace the last one that
    // worked.
    ZuProfile::WriteString(kPlaySection, QStringLiteral("FromLogFile"), path);
    // A file over 2 GiB is shown by kibibytes on the bar.
    fileBar_->setRange(0, int(std::min<qint64>(file_.size(), INT_MAX)));
    // A page is a tenth of the file and a step a hundredth: 5000 bytes give 500 and 50. The lower
    // bound of 1 keeps the bar movable for tiny files, where the division gives 0.
    fileBar_->setPageStep(std::max(1, fileBar_->maximum() / 10));
    fileBar_->setSingleStep(std::max(1, fileBar_->maximum() / 100));
    fileBar_->setValue(0);
    paused_ = false;
    pause_->setText(QStringLiteral("一時停止"));
    timer_.start(PeriodOf(speed_));
    Feed(true);
    start_->setEnabled(false);
    stop_->setEnabled(true);
    pause_->setEnabled(true);
}

// Returns the dialog to its state before Start, both from OnStop and from OnTimer at the end of
// the file. Closing the file drops the read position, so the next start begins at the top.
void CGpsLogPlayDlg::Idle()
{
    timer_.stop();
    if (file_.isOpen()) file_.close();
    fileBar_->setValue(0);
    start_->setEnabled(true);
    stop_->setEnabled(false);
    pause_->setEnabled(false);
    paused_ = false;
    pause_->setText(QStringLiteral("一時停止"));
    playing_ = false;
    Feed(false);
}

void CGpsLogPlayDlg::OnStop()
{
    if (file_.isOpen()) Idle();
}

// Only the flag and the caption change. The timer runs on with empty ticks, the file keeps its
// position, and the bar is not told, so it goes on treating the replay as its source.
void CGpsLogPlayDlg::OnPause()
{
    paused_ = !paused_;
    pause_->setText(paused_ ? QStringLiteral("再開") : QStringLiteral("一時停止"));
}

// Acts on a change only, so Idle followed by OnDestroy gives one end notice. The receiver is
// looked up at the start and remembered, so the end notice reaches the same bar. A receiver of
// another type, such as a test's, gets no notice.
void CGpsLogPlayDlg::Feed(bool feeding)
{
    if (feeding == feeding_) return;
    feeding_ = feeding;
    // The bar that took the replay is told when it ends, if it still exists.
    if (feeding) fed_ = qobject_cast<CToolDialogBar1*>(Receiver());
    auto* bar = qobject_cast<CToolDialogBar1*>(fed_.data());
    if (!feeding) fed_.clear();
    // Queued behind the lines already sent: the bar takes the replay as its
    // source before the first and gives it up after the last.
    if (bar)
        QMetaObject::invokeMethod(
            bar, [bar, feeding] { bar->OnReplayFeeding(feeding); }, Qt::QueuedConnection);
}

// Looks the receiver up anew for each line. With none, the line is dropped and the replay reads
// on.
void CGpsLogPlayDlg::Send(int kind, QByteArray line)
{
    if (QObject* bar = Receiver())
        PostMessageTo(bar, CToolDialogBar1::kWmGpsSentence, uintptr_t(kind), 0, line);
}

void CGpsLogPlayDlg::OnTimer()
{
    if (paused_ || !file_.isOpen()) return;
    char buffer[kLineBuffer];
    // Empty lines count towards the limit too. With 45 NMEA lines and then an "@" line, the ticks
    // send 20, 20 and 6 lines.
    for (int i = 0; i < kLinesPerTick; ++i) {
        // Reads at most one byte less than the buffer, leaving room for the terminator. The rest
        // of a longer line comes back as a line of its own and is sorted by its own first
        // character.
        const qint64 n = file_.readLine(buffer, sizeof buffer);
        // The end of the file and a read error both end the replay. Idle closes the file, so the
        // loop must not go on.
        if (n <= 0) {
            Idle();
            return;
        }
        QByteArray line(buffer, int(n));
        // Only the line end goes: a last line without one keeps all of
        // itself, and a CR before the LF goes too.
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // Set by the first line that is not empty, not by Start, so IsPlaying() stays false until
        // then.
        playing_ = true;
        if (line.startsWith('$')) {
            Send(CToolDialogBar1::kSentenceNmeaChecked, line);
            continue;
        }
        Send(line.startsWith('@') ? CToolDialogBar1::kSentenceLogLine : CToolDialogBar1::kSentenceGarminText,
             line);
        // A line that is not NMEA ends the tick, so at speed 10 such lines go out one a second.
        break;
    }
    if (file_.isOpen()) fileBar_->setValue(int(std::min<qint64>(file_.pos(), INT_MAX)));
}

// Serves both bars and tells them apart by pointer. A speed is kept even with no file open, but
// the timer is restarted only for an open one, as a tick without a file has nothing to do.
void CGpsLogPlayDlg::OnHScroll(QAbstractSlider* bar, int position)
{
    if (bar == slider_) {
        speed_ = std::clamp(position, 0, 29);
        ZuProfile::WriteInt(kPlaySection, QStringLiteral("FromLogSpeed"), speed_);
        if (file_.isOpen()) timer_.start(PeriodOf(speed_));
        return;
    }
    if (bar != fileBar_ || !file_.isOpen()) return;
    const int offset = std::clamp(position, 0, fileBar_->maximum());
    fileBar_->setValue(offset);
    // The first line read from there may be the end of a line: the bar
    // drops what it cannot parse.
    file_.seek(offset);
}

void CGpsLogPlayDlg::OnClose() { done(1); }

// OnDestroy goes first, so the placement is saved before the base closes the window. Deletion is
// deferred because the call can come from one of the window's own event handlers.
void CGpsLogPlayDlg::done(int result)
{
    if (!destroyed_) OnDestroy();
    ZuDialogBase::done(result);
    deleteLater();
}

// Unlike Idle, it leaves the buttons and bars alone, as the window is going away. The flag is set
// first so that done() and the destructor do not repeat it.
void CGpsLogPlayDlg::OnDestroy()
{
    destroyed_ = true;
    timer_.stop();
    if (file_.isOpen()) file_.close();
    playing_ = false;
    Feed(false);
    SavePlacement();
    if (g_replay == this) g_replay = nullptr;
    if (QWidget* main = ::GetMainFrame()) main->activateWindow();
}

// ---- import ----

CGpsLog2VecDlg::CGpsLog2VecDlg(QWidget* parent) : ZuDialogBase(ImportForm(), parent)
{
    setWindowTitle(QStringLiteral("GPSログデータの取り込み"));
    SetPlacementSection(1, kImportSection);
    path = ZuProfile::GetString(kImportSection, QStringLiteral("Path"), QString());
    remark = ZuProfile::GetString(kImportSection, QStringLiteral("RMK"), QString());
    colour = ZuProfile::GetColor(kImportSection, QStringLiteral("Col"), 0xFF0000);
    width = ZuProfile::GetDouble(kImportSection, QStringLiteral("W"), 1);
    // The transparency is a list index, not a percentage: 0 is none and 3 stands for 30%.
    transparency = std::clamp(ZuProfile::GetInt(kImportSection, QStringLiteral("A"), 0), 0, 9);
}

// Leaves the choice untouched unless the dialog ends with 1, so the caller's values survive a
// cancel.
int CGpsLog2VecDlg::Ask(GpsLogImportChoice& choice, QWidget* parent)
{
    CGpsLog2VecDlg dlg(parent ? parent : ::GetMainFrame());
    if (dlg.DoModal() != 1) return 2;
    choice.path = dlg.path;
    choice.remark = dlg.remark;
    choice.colour = dlg.colour;
    choice.width = dlg.width;
    choice.transparency = dlg.transparency;
    return 1;
}

BOOL CGpsLog2VecDlg::OnInitDialog()
{
    AddBrowseFileEdit(kPathEdit, QStringLiteral("GPSログファイル|*.txt;*.log||"),
                      QStringLiteral("GPSログファイル"), TRUE);
    colourButton_ = AddColorButton(kColour, TRUE, colour);
    widthCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kWidth));
    if (widthCombo_) {
        for (const char* w : {"0.25 mm", "0.5 mm", "0.75 mm", "1.0 mm", "1.5 mm", "2.0 mm", "2.5 mm",
                              "3.0 mm", "4.0 mm", "5.0 mm"})
            widthCombo_->addItem(QString::fromLatin1(w));
    }
    // The items must be in the list before DoDataExchange selects one by index, since an index
    // beyond the end of the list selects nothing.
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(this, kTransparency))) {
        list->addItem(QStringLiteral("なし"));
        for (int p = 10; p <= 90; p += 10) list->addItem(QStringLiteral("%1%").arg(p));
    }
    ZuDialogBase::OnInitDialog();
    if (colourButton_) colourButton_->SetColor(colour);
    // A width the list lacks is shown as typed: the edit text of the combo.
    if (widthCombo_) {
        const QString text = QString::asprintf("%.1f mm", width);
        const int at = widthCombo_->findText(text);
        if (at >= 0)
            widthCombo_->setCurrentIndex(at);
        else
            widthCombo_->setEditText(text);
    }
    return TRUE;
}

// Works in both directions. Loading sets the text fields and the transparency, while OnInitDialog
// shows the colour and the width. Saving reads all five values and then stores them.
void CGpsLog2VecDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, kPathEdit, path);
    DDX_Text(dx, kRemark, remark);
    auto* list = qobject_cast<QComboBox*>(GetDlgItem(this, kTransparency));
    if (!dx->m_bSaveAndValidate) {
        if (list) list->setCurrentIndex(transparency);
        return;
    }
    // A combo box with nothing selected reports -1, which is taken as no transparency.
    if (list) transparency = std::max(0, list->currentIndex());
    if (colourButton_) colour = colourButton_->GetColor();
    if (widthCombo_) {
        // The number the text begins with ("1.5 mm" gives 1.5).
        const QString text = widthCombo_->currentText().trimmed();
        qsizetype end = 0;
        while (end < text.size() && (text[end].isDigit() || text[end] == u'.')) ++end;
        bool ok = false;
        const double value = text.left(end).toDouble(&ok);
        // Text without a usable number, such as "abc", "0 mm" or "1.2.3", leaves the former width
        // in place.
        if (ok && value > 0) width = value;
    }
    // Reached only when saving, so loading the controls does not write to the settings.
    ZuProfile::WriteString(kImportSection, QStringLiteral("Path"), path);
    ZuProfile::WriteString(kImportSection, QStringLiteral("RMK"), remark);
    ZuProfile::WriteColor(kImportSection, QStringLiteral("Col"), colour);
    ZuProfile::WriteDouble(kImportSection, QStringLiteral("W"), width);
    ZuProfile::WriteInt(kImportSection, QStringLiteral("A"), transparency);
}
