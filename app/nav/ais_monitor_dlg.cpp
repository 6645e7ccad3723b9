#include "app/nav/ais_monitor_dlg.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "app/nav/ais_decoder.h"
#include "app/nav/nav_host.h"
#include "app/shell/system_env_mgr.h"
#include "engine/base/qem_base.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/posted_messages.h"
#include "platform/core/system_error.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_res_modules.h"

namespace {

const QString kSection = QStringLiteral("AisMonitorDlg");
constexpr int kHelpId = 57670;
QPointer<AisMonitorDlg> g_monitor;

using ZuDialogForms::Tagged;

void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("シリアルポート(&P)")), 0, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kPortCombo), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("更新間隔")), 1, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kIntervalCombo), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("自動削除")), 2, 0);
    grid->addWidget(Tagged(new QComboBox, AisMonitorDlg::kAgeCombo), 2, 1);
    grid->addWidget(Tagged(new QCheckBox(QStringLiteral("ファイルに記録")), AisMonitorDlg::kLogCheck), 3, 0,
                    1, 2);
    auto* path = Tagged(new QLineEdit, AisMonitorDlg::kLogPath);
    path->setReadOnly(true);
    path->setMinimumWidth(220);
    grid->addWidget(path, 4, 0, 1, 2);
    grid->addLayout(ZuDialogForms::ButtonRow({{QStringLiteral("OK"), 1},
                                              {QStringLiteral("キャンセル"), 2},
                                              {QStringLiteral("ヘルプ"), kHelpId}}),
                    5, 0, 1, 2);
}

UINT MonitorForm() { return ZuDialogForms::Ensure(AisMonitorDlg::kTemplateId, BuildForm); }

}  // namespace

// Takes the port's posted notifications on the window's thread.
class AisMonitorDlg::Relay : public MessageReceiver {
public:
    explicit Relay(AisMonitorDlg* owner) : owner_(owner) {}

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        if (m.id == kWmAisSerialData) owner_->OnSerialData(static_cast<intptr_t>(m.wparam), m.lparam);
        return 0;
    }

private:
    AisMonitorDlg* owner_;
};

void HideAisLayer()
{
    if (QemMgr* project = GetNavHost().ChartProject()) {
        if (QemLayer* layer = project->FindLayerByTitle(QStringLiteral("AIS"))) layer->SetVisible(0);
    }
}

void ShowAisLayer()
{
    QemMgr* project = GetNavHost().ChartProject();
    QemLayer* layer = project ? project->FindLayerByTitle(QStringLiteral("AIS")) : nullptr;
    if (!layer || layer->IsVisible()) return;
    layer->SetVisible(1);
    // The kept chart was drawn without the layer: target updates only
    // redraw what moves over it.
    GetNavHost().RedrawView(0);
}

AisMonitorDlg::AisMonitorDlg(QWidget* parent) : ZuDialogBase(MonitorForm(), parent)
{
    setWindowTitle(QStringLiteral("AISモニター"));
    SetPlacementSection(kSection, ZuPosArea::kPrimaryScreen, true);
    portNumber_ = ZuProfile::GetInt(kSection, QStringLiteral("Port"), 2);
    interval_ = ZuProfile::GetInt(kSection, QStringLiteral("Interval"), 4);
    ageIndex_ = ZuProfile::GetInt(kSection, QStringLiteral("DelInterval"), 1);
    logOn_ = ZuProfile::GetInt(kSection, QStringLiteral("Log"), 0);
    logFile_ = ZuProfile::GetString(kSection, QStringLiteral("LogFile"), QString());
    // The frequent repaints show no wait cursor.
    SystemEnvMgr::SetWaitCursorOnPaint(0);
    relay_ = std::make_unique<Relay>(this);
    redrawTimer_.callOnTimeout(this, &AisMonitorDlg::OnRedrawTimer);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(1000);
    idleTimer_.callOnTimeout(this, &AisMonitorDlg::OnIdleTimer);
    reopenTimer_.setInterval(kReopenMs);
    reopenTimer_.callOnTimeout(this, &AisMonitorDlg::OnReopenTimer);
    askFile_ = [this](const QString& start) {
        QFileDialog dialog(this, QString(), start, QStringLiteral("ログファイル(*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };

    portCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kPortCombo));
    intervalCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kIntervalCombo));
    ageCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kAgeCombo));
    logCheck_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kLogCheck));
    logPath_ = qobject_cast<QLineEdit*>(GetDlgItem(this, kLogPath));
}

AisMonitorDlg::~AisMonitorDlg()
{
    if (!destroyed_) OnDestroy();
    port_.Close();
    log_.close();
    SystemEnvMgr::SetWaitCursorOnPaint(1);
}

AisMonitorDlg* AisMonitorDlg::Open() { return OpenAisWindow(g_monitor, AisSource::kMonitor); }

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

    logPath_->setText(logFile_);
    logCheck_->setChecked(logOn_ == 1);
    FillPortList();
    portCombo_->setCurrentIndex(std::clamp(portNumber_ - 1, 0, portCombo_->count() - 1));
    SetDialogIcon(kIdleIcon);

    if (QemMgr* project = GetNavHost().ChartProject()) {
        double extent[5] = {};
        if (QemMgr::GetFullExtent(project, extent)) {
            ZuRotRect r;
            r.Set(extent[0], extent[1], extent[2], extent[3]);
            FRect bounds;
            r.GetBounds(bounds);
            table_.SetFilterRect(&bounds);
        }
    }

    // F2-F12 of the main window, while this window has the focus.
    for (int key = Qt::Key_F2; key <= Qt::Key_F12; ++key) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [key] {
            if (const UINT id = HotKeyCommand(key)) GetNavHost().PostFrameCommand(id);
        });
    }

    for (const char* t : {"1秒", "2秒", "3秒", "4秒", "5秒", "10秒"})
        intervalCombo_->addItem(QString::fromUtf8(t));
    for (const char* t : {"5分", "10分", "15分", "20分", "30分"}) ageCombo_->addItem(QString::fromUtf8(t));
    intervalCombo_->setCurrentIndex(std::clamp(interval_, 0, intervalCombo_->count() - 1));
    ageCombo_->setCurrentIndex(std::clamp(ageIndex_, 0, ageCombo_->count() - 1));
    connect(intervalCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnIntervalChanged);
    connect(portCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnPortChanged);
    connect(ageCombo_, &QComboBox::activated, this, &AisMonitorDlg::OnAgeChanged);
    connect(logCheck_, &QCheckBox::clicked, this, [this] { OnLogClicked(); });

    OnIntervalChanged(intervalCombo_->currentIndex());
    OnPortChanged(portCombo_->currentIndex());
    OnAgeChanged(ageCombo_->currentIndex());
    OpenLog();
    return TRUE;
}

int AisMonitorDlg::IntervalMs(int index) { return index >= 0 && index <= 4 ? (index + 1) * 1000 : 10000; }

int AisMonitorDlg::AgeSeconds(int index) { return index >= 0 && index <= 3 ? (index + 1) * 5 * 60 : 30 * 60; }

void AisMonitorDlg::FillPortList()
{
    const int selected = portCombo_->currentIndex();
    const bool japanese = ZuSys::IsJapaneseUI();
    QSignalBlocker block(portCombo_);
    portCombo_->clear();
    const int last = std::max(kPorts, selected + 1);
    for (int n = 1; n <= last; ++n) {
        // Opening a port raises its control lines and can reset a device:
        // the list only asks whether the device exists.
        const QString device = ZuSerialPort::DevicePath(SerialPortName(n));
        const bool exists = !device.isEmpty() && QFileInfo::exists(device);
        portCombo_->addItem(PortEntry(n, exists ? PortState::kPresent : PortState::kMissing, japanese));
    }
    portCombo_->setCurrentIndex(std::clamp(selected, 0, portCombo_->count() - 1));
}

void AisMonitorDlg::OnIntervalChanged(int index)
{
    interval_ = index;
    redrawTimer_.start(IntervalMs(index));
}

void AisMonitorDlg::OnAgeChanged(int index)
{
    ageIndex_ = index;
    table_.SetMaxAge(AgeSeconds(index));
}

void AisMonitorDlg::OnPortChanged(int index)
{
    portNumber_ = index + 1;
    reopenTimer_.stop();
    OpenPort(true);
}

bool AisMonitorDlg::OpenPort(bool report)
{
    port_.Close();
    const QString name = SerialPortName(portNumber_);
    const QString device = ZuSerialPort::DevicePath(name);
    if (!port_.Open(name, relay_.get(), kWmAisSerialData, 0)) {
        const int error = SystemError::LastError();
        if (report) {
            // The list learns what the open found out.
            const bool japanese = ZuSys::IsJapaneseUI();
            const int at = portNumber_ - 1;
            if (at >= 0 && at < portCombo_->count()) {
                const PortState state =
                    error == SystemError::kFileNotFound || error == SystemError::kPathNotFound
                        ? PortState::kMissing
                    : error == SystemError::kAccessDenied || error == SystemError::kBusy ||
                            error == SystemError::kSharingViolation
                        ? PortState::kInUse
                        : PortState::kUnusable;
                portCombo_->setItemText(at, PortEntry(portNumber_, state, japanese));
            }
            GetNavHost().MessageBox(
                QStringLiteral("%1 port open error: %2")
                    .arg(device.isEmpty() ? name : device, SystemError::Message(error).trimmed()),
                0x40);
        }
        return false;
    }
    port_.Configure(ZuProfile::GetInt(kSection, QStringLiteral("BaudRate"), 38400),
                    ZuProfile::GetInt(kSection, QStringLiteral("Bits"), 8),
                    ZuProfile::GetInt(kSection, QStringLiteral("Parity"), 0),
                    ZuProfile::GetInt(kSection, QStringLiteral("Stop"), 0));
    buffer_.Clear();
    if (!port_.StartReader()) return false;
    return true;
}

void AisMonitorDlg::OnReopenTimer()
{
    if (OpenPort(false)) reopenTimer_.stop();
}

void AisMonitorDlg::OnLogClicked()
{
    if (logCheck_->isChecked()) {
        const QString path = askFile_ ? askFile_(logFile_) : QString();
        if (path.isEmpty()) {
            logCheck_->setChecked(false);
        } else {
            logFile_ = path;
            logPath_->setText(path);
        }
    }
    logOn_ = logCheck_->isChecked() ? 1 : 0;
    ZuProfile::WriteInt(kSection, QStringLiteral("Log"), logOn_);
    ZuProfile::WriteString(kSection, QStringLiteral("LogFile"), logFile_);
    OpenLog();
}

void AisMonitorDlg::OpenLog()
{
    log_.close();
    if (logOn_ != 1 || logFile_.isEmpty()) return;
    log_.setFileName(logFile_);
    // A log that cannot be opened leaves logging off.
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) log_.close();
}

void AisMonitorDlg::OnSerialData(intptr_t wparam, intptr_t /*lparam*/)
{
    if (wparam == -1) {
        // The receiver went away: wait for it to come back.
        port_.Close();
        idleTimer_.stop();
        ShowReceiving(false);
        reopenTimer_.start();
        return;
    }
    if (!(wparam & static_cast<intptr_t>(ZuSerialPort::kEvRxChar))) return;
    for (;;) {
        const int n = port_.ReadReceived(buffer_.FreeSpace(), buffer_.FreeCount());
        if (n <= 0 && buffer_.FreeCount() > 0) break;
        buffer_.Commit(n);
        QByteArray line;
        while (buffer_.TakeLine(line))
            if (!line.isEmpty()) HandleLine(line);
        if (n <= 0) break;
    }
}

void AisMonitorDlg::HandleLine(const QByteArray& line)
{
    if (log_.isOpen()) {
        log_.write(line);
        log_.write("\n");
        log_.flush();
    }
    idleTimer_.start();
    ShowReceiving(true);
    if (AisMessageDecoder::Decode(table_, line.constData()) > 0) ++decoded_;
}

void AisMonitorDlg::ShowReceiving(bool on)
{
    receiving_ = on;
    SetDialogIcon(on ? kReceivingIcon : kIdleIcon);
}

void AisMonitorDlg::OnIdleTimer() { ShowReceiving(false); }

void AisMonitorDlg::OnRedrawTimer()
{
    if (decoded_ == 0) return;
    decoded_ = 0;
    GetNavHost().RedrawMovingTargets();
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
    // Escape does not close the monitor; the close box and OK do.
    if (result == QDialog::Rejected && !closing_) return;
    if (!destroyed_) {
        ZuProfile::WriteInt(kSection, QStringLiteral("Port"), portNumber_);
        ZuProfile::WriteInt(kSection, QStringLiteral("Log"), logOn_);
        ZuProfile::WriteString(kSection, QStringLiteral("LogFile"), logFile_);
        ZuProfile::WriteInt(kSection, QStringLiteral("Interval"), interval_);
        ZuProfile::WriteInt(kSection, QStringLiteral("DelInterval"), ageIndex_);
        OnDestroy();
    }
    ZuDialogBase::done(result);
    deleteLater();
}

void AisMonitorDlg::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    ZuDialogBase::closeEvent(event);
    closing_ = false;
}

void AisMonitorDlg::OnDestroy()
{
    destroyed_ = true;
    redrawTimer_.stop();
    idleTimer_.stop();
    reopenTimer_.stop();
    GetNavHost().ActivateMainFrame();
    port_.Close();
    SavePlacement();
    GetNavHost().RedrawView(0);
    if (g_monitor == this) g_monitor = nullptr;
    HideAisLayer();
}
