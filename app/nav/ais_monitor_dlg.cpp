/*
 * Shows the AIS targets in a window and lets the user set up their reception, and also shows or
 * hides the chart's AIS layer. The window works on the application's current receiver, or on one
 * of its own when there is none, and writes each choice to it at once. Targets flow from the
 * receiver's table into the list whenever the receiver asks for a redraw, a timer fires or the
 * deletion age changes. The receiver can outlive the window, so closing must unhook the callbacks
 * that opening installed. Teardown runs once, from done() or else from the destructor.
 */
#include "app/nav/ais_monitor_dlg.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShowEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include "app/nav/ais_target_text.h"
#include "app/nav/nav_host.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/window_place.h"
#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/system_error.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_res_modules.h"

namespace {

// Placement is saved under this section, and showEvent() reads XPos and YPos from it, so both must
// keep using the same name.
const QString kSection = QStringLiteral("AisMonitorDlg");
constexpr int kHelpId = 57670;
// Set in OnInitDialog() and cleared in OnDestroy(), so Current() gives null as soon as the window
// closes, although the object lives on until deleteLater() takes effect.
QPointer<AisMonitorDlg> g_monitor;

using ZuDialogForms::Tagged;

// The constructor finds these widgets again by their tags and casts them to their types. A control
// that changes its tag or class here must change there too, or its member becomes null.
void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(Tagged(new QCheckBox(QStringLiteral("AISを受信する")), AisMonitorDlg::kReceiveCheck), 0,
                    0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("シリアルポート")), 1, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kPortCombo), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("更新間隔")), 2, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kIntervalCombo), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("自動削除")), 3, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kAgeCombo), 3, 1);
    grid->addWidget(Tagged(new QCheckBox(QStringLiteral("ファイルに記録")), AisMonitorDlg::kLogCheck), 4, 0,
                    1, 2);
    auto* path = Tagged(new QLineEdit, AisMonitorDlg::kLogPath);
    path->setReadOnly(true);
    path->setMinimumWidth(220);
    grid->addWidget(path, 5, 0, 1, 2);
    auto* list = Tagged(new QTableWidget(0, AisMonitorDlg::kColumns), AisMonitorDlg::kTargetList);
    list->setHorizontalHeaderLabels({QStringLiteral("船名"), QStringLiteral("MMSI"), QStringLiteral("距離"),
                                     QStringLiteral("方位"), QStringLiteral("速力"), QStringLiteral("針路"),
                                     QStringLiteral("状態")});
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setMinimumSize(320, 150);
    grid->addWidget(list, 6, 0, 1, 2);
    grid->setRowStretch(6, 1);
    // Ids 1, 2 and kHelpId come back in OnInitDialog(), where AddShadeButton() is called with the
    // same numbers.
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1},
                                              {QStringLiteral("キャンセル"), 2},
                                              {QStringLiteral("ヘルプ"), kHelpId}}),
                    7, 0, 1, 2);
}

// Called in the base class initializer, before any member of the dialog exists, so the form may
// depend on static constants only.
UINT MonitorForm() { return ZuDialogForms::Ensure(AisMonitorDlg::kTemplateId, BuildForm); }

}  // namespace

void HideAisLayer()
{
    // Another source still shows targets on it.
    if (AnyAisTargetSource()) return;
    if (QemMgr* project = GetNavHost().ChartProject()) {
        if (QemLayer* layer = project->FindLayerByTitle(QStringLiteral("AIS"))) layer->SetVisible(0);
    }
}

void ShowAisLayer()
{
    QemMgr* project = GetNavHost().ChartProject();
    QemLayer* layer = project ? project->FindLayerByTitle(QStringLiteral("AIS")) : nullptr;
    // A layer already visible returns here, which spares the full redraw below.
    if (!layer || layer->IsVisible()) return;
    layer->SetVisible(1);
    // The kept chart was drawn without the layer: target updates only
    // redraw what moves over it.
    GetNavHost().RedrawView(0);
}

// Chooses the receiver and finds the controls; filling them and starting reception wait for
// OnInitDialog().
AisMonitorDlg::AisMonitorDlg(QWidget* parent) : ZuDialogBase(MonitorForm(), parent)
{
    setWindowTitle(QStringLiteral("AISモニター"));
    SetPlacementSection(kSection, ZuPosArea::kPrimaryScreen, true);
    // receiver_ is the pointer used everywhere. ownReceiver_ is set only when no current receiver
    // exists, and so also tells OnDestroy() whether to stop reception.
    receiver_ = AisReceiver::Current();
    if (!receiver_) {
        ownReceiver_ = std::make_unique<AisReceiver>();
        receiver_ = ownReceiver_.get();
    }
    // The frequent repaints show no wait cursor.
    SystemEnvMgr::SetWaitCursorOnPaint(0);
    // OnLogClicked() calls this through the member and takes an empty string as "cancelled", so a
    // replacement must keep that meaning.
    askFile_ = [this](const QString& start) {
        QFileDialog dialog(this, QString(), start, QStringLiteral("ログファイル(*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // Every two seconds the list is filled even without a redraw request, as the ranges in it also
    // depend on the own ship's position, which is read afresh each time.
    listTimer_.setInterval(2000);
    listTimer_.callOnTimeout(this, &AisMonitorDlg::FillTargetList);

    portCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kPortCombo));
    intervalCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kIntervalCombo));
    ageCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kAgeCombo));
    logCheck_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kLogCheck));
    receiveCheck_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kReceiveCheck));
    logPath_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kLogPath));
    targetList_ = qobject_cast<QTableWidget*>(GetDlgItem(this, kTargetList));
}

AisMonitorDlg::~AisMonitorDlg()
{
    // After done() the flag is already set and teardown is not repeated; a window deleted without
    // done() is torn down here.
    if (!destroyed_) OnDestroy();
    SystemEnvMgr::SetWaitCursorOnPaint(1);
}

AisMonitorDlg* AisMonitorDlg::Open() { return OpenAisWindow(g_monitor, std::nullopt); }

AisMonitorDlg* AisMonitorDlg::Current() { return g_monitor.data(); }

BOOL AisMonitorDlg::OnInitDialog()
{
    g_monitor = this;
    ZuDialogBase::OnInitDialog();
    AddShadeButton(1, 3003);
    AddShadeButton(2, 3004);
    if (QAbstractButton* help = AddShadeButton(kHelpId, 3005))
        connect(help, &QAbstractButton::clicked, this, [] { GetNavHost().ShowDialogHelp(kTemplateId); });
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    logPath_->setText(receiver_->LogFile());
    logCheck_->setChecked(receiver_->IsLogOn());
    // The port list must be filled before reception starts below, since a failed start marks the
    // selected entry.
    FillPortList();
    SetDialogIcon(receiver_->IsReceiving() ? kReceivingIcon : kIdleIcon);

    // F2-F12 of the main window, while this window has the focus.
    for (int key = Qt::Key_F2; key <= Qt::Key_F12; ++key) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // The loop also covers keys without a command: F5 to F8 give 0 from HotKeyCommand() and
        // post nothing.
        connect(shortcut, &QShortcut::activated, this, [key] {
            if (const UINT id = HotKeyCommand(key)) GetNavHost().PostFrameCommand(id);
        });
    }

    // The receiver stores the position in these lists, not the time itself, so reordering or
    // inserting entries changes what a stored index means.
    for (const char* t : {"1秒", "2秒", "3秒", "4秒", "5秒", "10秒"})
        intervalCombo_->addItem(QString::fromUtf8(t));
    for (const char* t : {"5分", "10分", "15分", "20分", "30分"}) ageCombo_->addItem(QString::fromUtf8(t));
    // A stored index outside the list is pulled to its nearest end: with six intervals, 9 becomes
    // 5 and -1 becomes 0.
    intervalCombo_->setCurrentIndex(std::clamp(receiver_->IntervalIndex(), 0, intervalCombo_->count() - 1));
    ageCombo_->setCurrentIndex(std::clamp(receiver_->AgeIndex(), 0, ageCombo_->count() - 1));
    // activated fires only on a choice by the user, so setting an index from code, as above and in
    // FillPortList(), does not call these handlers.
    connect(intervalCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnIntervalChanged);
    connect(portCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnPortChanged);
    connect(ageCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnAgeChanged);
    connect(logCheck_, &QCheckBox::clicked, this, [this] { OnLogClicked(); });
    connect(receiveCheck_, &QCheckBox::clicked, this, [this] { OnReceiveClicked(); });

    // Both callbacks capture this window, so OnDestroy() must clear them before it goes.
    receiver_->onReceiving = [this](bool on) { ShowReceiving(on); };
    receiver_->onRedraw = [this] { FillTargetList(); };
    // Hands the clamped indexes back to the receiver, so that it works with what the boxes show.
    OnIntervalChanged(intervalCombo_->currentIndex());
    OnAgeChanged(ageCombo_->currentIndex());
    // Opening the monitor asks for AIS: reception starts when it was off
    // and stays on after the window closes.
    if (!receiver_->IsOn()) {
        if (!receiver_->Start(true)) MarkPortEntry();
    }
    receiveCheck_->setChecked(receiver_->IsOn());
    FillTargetList();
    listTimer_.start();
    return TRUE;
}

void AisMonitorDlg::FillPortList()
{
    // Clearing and refilling moves the current index; the blocker keeps the box from signalling
    // those passing states.
    QSignalBlocker block(portCombo_);
    portCombo_->clear();
    // Opening a port raises its control lines and can reset a device: the
    // list only asks which devices exist.
    devices_ = SerialPortDevices();
    for (const QString& device : devices_)
        portCombo_->addItem(SerialDeviceEntry(device, PortState::kPresent));
    const QString own = ZuSerialPort::DevicePath(SerialPortName(receiver_->PortNumber()));
    // The exact path is tried first. Only if that fails does the loop look for an entry that
    // SameSerialDevice() takes for the same device, and it ends at the first hit.
    qsizetype at = devices_.indexOf(own);
    for (qsizetype i = 0; at < 0 && !own.isEmpty() && i < devices_.size(); ++i)
        if (SameSerialDevice(devices_[i], own)) at = i;
    if (at < 0) {
        // The receiver's port stays choosable, marked, while its device is
        // away; a port never chosen says so rather than showing another's.
        devices_ << own;
        portCombo_->addItem(own.isEmpty() ? SerialUnchosenEntry()
                                          : SerialDeviceEntry(own, PortState::kMissing));
        at = devices_.size() - 1;
    }
    portCombo_->setCurrentIndex(int(at));
}

void AisMonitorDlg::OnIntervalChanged(int index) { receiver_->SetIntervalIndex(index); }

void AisMonitorDlg::OnAgeChanged(int index)
{
    receiver_->SetAgeIndex(index);
    FillTargetList();
}

void AisMonitorDlg::OnPortChanged(int index)
{
    // The empty path belongs to the "unchosen" entry, which names no device to switch to.
    if (index < 0 || index >= devices_.size() || devices_[index].isEmpty()) return;
    // The choice is kept as a port number whose setting names the device.
    const int number = SerialPortNumberFor(devices_[index], receiver_->PortNumber());
    // A failed change is marked only while reception is on; while it is off, a false result leaves
    // the entry as it is.
    if (!receiver_->SetPort(number, true) && receiver_->IsOn()) MarkPortEntry();
}

void AisMonitorDlg::MarkPortEntry()
{
    // The list learns what the open found out.
    const int error = receiver_->LastOpenError();
    const int at = portCombo_->currentIndex();
    if (at < 0 || at >= devices_.size() || at >= portCombo_->count() || devices_[at].isEmpty()) return;
    // Not found means the device is missing, and denied, busy or shared means it is in use. Any
    // other error shows the port as unusable.
    const PortState state = error == SystemError::kFileNotFound || error == SystemError::kPathNotFound
                                ? PortState::kMissing
                            : error == SystemError::kAccessDenied || error == SystemError::kBusy ||
                                    error == SystemError::kSharingViolation
                                ? PortState::kInUse
                                : PortState::kUnusable;
    portCombo_->setItemText(at, SerialDeviceEntry(devices_[at], state));
}

void AisMonitorDlg::OnReceiveClicked()
{
    if (receiveCheck_->isChecked()) {
        if (!receiver_->Start(true)) MarkPortEntry();
    } else {
        receiver_->Stop();
    }
    // The click has already toggled the box, so it is set again from the receiver's real state:
    // after a failed start the tick disappears.
    receiveCheck_->setChecked(receiver_->IsOn());
}

void AisMonitorDlg::OnLogClicked()
{
    QString file = receiver_->LogFile();
    if (logCheck_->isChecked()) {
        const QString path = askFile_ ? askFile_(file) : QString();
        // Cancelling takes the tick back, and SetLog() below then gets "off" with the previous
        // file name. setChecked() does not emit clicked, so this handler is not entered again.
        if (path.isEmpty()) {
            logCheck_->setChecked(false);
        } else {
            file = path;
            logPath_->setText(path);
        }
    }
    receiver_->SetLog(logCheck_->isChecked(), file);
}

void AisMonitorDlg::ShowReceiving(bool on) { SetDialogIcon(on ? kReceivingIcon : kIdleIcon); }

// Rebuilds all rows from the receiver's table. The target pointers are used within this call only
// and are not kept between fills.
void AisMonitorDlg::FillTargetList()
{
    if (!receiver_) return;
    std::vector<const AisTarget*> targets;
    receiver_->Table().CollectTargets(targets, nullptr);
    _FPOINT own;
    const bool fix = GetNavHost().OwnShip(own);
    struct Row {
        const AisTarget* t;
        // A negative nm means no range is known: such rows sort last and show "--" for range and
        // bearing.
        double nm = -1, bearing = 0;
    };
    std::vector<Row> rows;
    for (const AisTarget* t : targets) {
        Row row{t};
        // A target known by name alone has latitude and longitude 0, so 0/0 counts as a position
        // only if motion was heard. Such a target is listed without range if it has a name.
        if (!t->HasPosition() || (t->lat == 0 && t->lon == 0 && !t->motionHeard)) {
            // Static data alone: no position to list it by.
            if (t->name.isEmpty()) continue;
        } else if (fix) {
            AisText::RangeBearing(*t, own, row.nm, row.bearing);
        }
        rows.push_back(row);
    }
    // Nearest first, rows without a range at the end: -1, 3.2, 0.5 becomes 0.5, 3.2, -1. The
    // stable sort keeps the table's order among equals, so rows without a range do not swap
    // places.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if ((a.nm < 0) != (b.nm < 0)) return b.nm < 0;
        return a.nm < b.nm;
    });
    targetList_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[size_t(i)];
        const QString cells[kColumns] = {
            r.t->name,
            QString::number(r.t->mmsi),
            r.nm >= 0 ? QStringLiteral("%1 nm").arg(r.nm, 0, 'f', 2) : QStringLiteral("--"),
            r.nm >= 0 ? AisText::BearingText(r.bearing) : QStringLiteral("--"),
            AisText::Speed(*r.t),
            AisText::Course(*r.t),
            AisText::Status(*r.t),
        };
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = targetList_->item(i, c);
            // Cells are created once and then reused with new text; the table widget owns them and
            // deletes them when the row count shrinks.
            if (!item) targetList_->setItem(i, c, item = new QTableWidgetItem);
            item->setText(cells[c]);
        }
    }
    // Range and bearing in sight without scrolling.
    targetList_->resizeColumnsToContents();
}

void AisMonitorDlg::showEvent(QShowEvent* event)
{
    ZuDialogBase::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimizing. Only the
    // first show by the program may place the window, so later ones do not move it.
    if (event->spontaneous() || placed_) return;
    placed_ = true;
    // A place the user chose stays.
    if (ZuProfile::GetInt(kSection, QStringLiteral("XPos"), -1) >= 0 &&
        ZuProfile::GetInt(kSection, QStringLiteral("YPos"), -1) >= 0)
        return;
    const NavigationScene scene = CurrentNavigationScene();
    // Without a chart view there is nothing to place the window against, so it stays where it is.
    if (scene.view.isEmpty()) return;
    // move() places the frame's corner.
    move(PlaceNavigationWindow(scene, frameGeometry().size()));
}

UINT AisMonitorDlg::HotKeyCommand(int key)
{
    switch (key) {
        case Qt::Key_F2:
            return 42401;  // zoom in
        case Qt::Key_F3:
            return 42402;  // zoom out
        case Qt::Key_F4:
            return 42414;  // seabed display
        case Qt::Key_F9:
            return 42442;  // distance measuring
        case Qt::Key_F10:
            return 42410;  // display level
        case Qt::Key_F11:
            return 42415;  // night mode
        case Qt::Key_F12:
            return 42111;  // redraw
        default:
            return 0;
    }
}

void AisMonitorDlg::done(int result)
{
    // The close box, OK and キャンセル close the monitor alike: every choice
    // is in the settings already.
    if (!destroyed_) OnDestroy();
    ZuDialogBase::done(result);
    // Deletion waits for the event loop, because the signal handler that led here may still be
    // running on this object.
    deleteLater();
}

void AisMonitorDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the monitor, which a stray key would otherwise
    // take off the screen under way.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    ZuDialogBase::keyPressEvent(event);
}

void AisMonitorDlg::OnDestroy()
{
    // Set first, so that neither done() nor the destructor starts the teardown a second time.
    destroyed_ = true;
    listTimer_.stop();
    if (receiver_) {
        // Cleared before Stop() below, so that stopping cannot call back into a window that is
        // closing.
        receiver_->onReceiving = nullptr;
        receiver_->onRedraw = nullptr;
    }
    GetNavHost().ActivateMainFrame();
    SavePlacement();
    if (g_monitor == this) g_monitor = nullptr;
    // Reception goes on without the window; a receiver of the window's
    // own goes with it.
    if (ownReceiver_) {
        ownReceiver_->Stop();
        ownReceiver_.reset();
        // receiver_ pointed at the object just deleted; null makes FillTargetList() return early.
        receiver_ = nullptr;
    }
}
