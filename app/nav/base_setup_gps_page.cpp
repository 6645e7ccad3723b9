/*
 * Builds the GPS page's form, moves its settings between the profile and the controls, and drives
 * one test port that serves both the terminal and the receiver search. Received bytes are
 * announced by posted messages that go through Relay to OnSerialData and DrainLines, which logs
 * the lines and sets found_ when one looks like a receiver's. SearchStep is a state machine
 * advanced by waitTimer_, or early by DrainLines; its position lives in pass_, portIndex_ and
 * rateIndex_. OpenTestPort takes the GPS port on loan and ReleasePort gives it back, so a path
 * that tried to open a port has to end in ReleasePort.
 */
#include "app/nav/base_setup_gps_page.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>

#include "app/nav/base_setup_forms.h"
#include "app/nav/nav_host.h"
#include "app/shell/kiv_message_box.h"
#include "platform/core/crt_format.h"
#include "platform/core/posted_messages.h"
#include "platform/core/system_error.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_serial_port.h"
#include "util/core/zu_sys.h"

using namespace setup_forms;

namespace {

const QString kGpsMonitor = QStringLiteral("GpsMonitor");
const QString kGps = QStringLiteral("GPS");

// The order of the combo items is part of the stored format. Parity, stop bits and interval are
// saved as the row index itself, and the speed row indexes kBaudRates, so moving or inserting an
// item changes what stored settings mean: parity row 2, "偶数", is saved as 2.
void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    auto* serial = new QGridLayout;
    // Each label leads to its box: its "(&P)" is then an access key, not text.
    auto row = [&](int at, const char* text, QWidget* box) {
        QLabel* label = Label(text);
        label->setBuddy(box);
        serial->addWidget(label, at, 0);
        serial->addWidget(box, at, 1);
    };
    auto* ports = Tagged(new QComboBox, CBaseSetupPage3::kPortCombo);
    // Device names are long (by-id names): the box takes what it needs.
    ports->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row(0, "シリアルポート(&P)", ports);
    row(1, "通信速度(&S)",
        Combo(CBaseSetupPage3::kBaudCombo, {" 4800 bps", " 9600 bps", "14400 bps", "19200 bps", "38400 bps",
                                            "57600 bps", "115200 bps", "230400 bps"}));
    row(2, "パリティ(&P)",
        Combo(CBaseSetupPage3::kParityCombo, {"なし", "奇数", "偶数", "マーク", "スペース"}));
    row(3, "ビット長(&B)", Combo(CBaseSetupPage3::kBitsCombo, {"8 ビット", "7 ビット"}));
    row(4, "ストップビット(&M)", Combo(CBaseSetupPage3::kStopCombo, {"1 ビット", "1.5 ビット", "2 ビット"}));
    serial->addWidget(Button(CBaseSetupPage3::kApplyButton, "設定の適用"), 5, 0);
    serial->addWidget(Button(CBaseSetupPage3::kSearchButton, "ポートサーチ　開始"), 5, 1);
    auto* group = new QGroupBox(U("シリアル通信"));
    group->setLayout(serial);
    grid->addWidget(group, 0, 0);

    auto* right = new QVBoxLayout;
    right->addLayout(Row({Label("更新間隔"), Combo(CBaseSetupPage3::kIntervalCombo,
                                                   {"1秒", "2秒", "3秒", "4秒", "5秒", "10秒"})}));
    right->addWidget(Check(CBaseSetupPage3::kGarminCheck, "Garmin USB接続"));
    // The desktop's location service stands where the Windows one was.
    right->addWidget(Check(CBaseSetupPage3::kLocationCheck, "位置情報サービス接続(GeoClue)"));
    right->addStretch(1);
    grid->addLayout(right, 0, 1);

    auto* log = Tagged(new QPlainTextEdit, CBaseSetupPage3::kLogEdit);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setMinimumHeight(140);
    // The log spans both columns, and its row takes all spare height, so the terminal grows with
    // the page while the controls above keep their size.
    grid->addWidget(log, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
}

// Runs in the constructor's initializer list, so the builder is handed over before the base class
// is constructed with the returned id.
UINT PageForm() { return ZuDialogForms::Ensure(CBaseSetupPage3::kTemplateId, BuildForm); }

// Row of a speed in kBaudRates, which the combo mirrors: 38400 gives 4. A stored rate outside the
// table gives row 1, and the next save then replaces it with 9600.
int IndexOfRate(int rate)
{
    const auto& rates = CBaseSetupPage3::kBaudRates;
    const auto at = std::find(rates.begin(), rates.end(), rate);
    return at == rates.end() ? 1 : int(at - rates.begin());  // an unknown rate shows as 9600
}

}  // namespace

// Takes the test port's posted notifications on the page's thread.
class CBaseSetupPage3::Relay : public MessageReceiver {
public:
    // The page owns the relay through relay_, so the back pointer is plain and needs no check.
    explicit Relay(CBaseSetupPage3* page) : page_(page) {}

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        if (m.id == kWmSerialData) page_->OnSerialData(m.wparam, m.lparam);
        return 0;
    }

private:
    CBaseSetupPage3* page_;
};

CBaseSetupPage3::CBaseSetupPage3(QWidget* parent)
    : BaseSetupPage(PageForm(), QStringLiteral("GPS"), parent), relay_(std::make_unique<Relay>(this))
{
    // The monitor bar's own defaults, so that the page shows the port and
    // interval in use and OK changes nothing unasked.
    port_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Port"), 1);
    baudRate_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("BaudRate"), 4800);
    bits_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Bits"), 8);
    parity_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Parity"), 0);
    stop_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Stop"), 0);
    interval_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Interval"), 2);
    // A negative value means the option does not exist here: OnInitDialog hides the box and
    // DoDataExchange writes the value back untouched.
    garmin_ = ZuProfile::GetInt(kGps, QStringLiteral("Garmin"), -1);
    locationApi_ = ZuProfile::GetInt(kGps, QStringLiteral("LocationAPI"), 0);
    // Single shot, because SearchStep starts the timer anew for each speed it listens to.
    waitTimer_.setSingleShot(true);
    waitTimer_.callOnTimeout(this, [this] { SearchStep(); });
}

CBaseSetupPage3::~CBaseSetupPage3()
{
    // The port is closed here rather than by member destruction: relay_ is declared after
    // testPort_ and would be destroyed first, leaving an open port without its receiver.
    // ReleasePort also tells the lender that the loan is over.
    waitTimer_.stop();
    ReleasePort();
}

QComboBox* CBaseSetupPage3::Combo(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(this, id)); }

QString CBaseSetupPage3::LogText() const { return log_ ? log_->toPlainText() : QString(); }

BOOL CBaseSetupPage3::OnInitDialog()
{
    log_ = qobject_cast<QPlainTextEdit*>(GetDlgItem(this, kLogEdit));
    // The list has to be filled before any settings are shown. Against an empty devices_,
    // SelectPort would add the stored port as missing even when its device is present.
    FillPortList();
    BaseSetupPage::OnInitDialog();
    // Without the option the box is hidden and the stored value kept.
    const bool garmin = garmin_ >= 0;
    // SetLocationOffered has to be called before this point, since the box's visibility is decided
    // here.
    const bool location = locationOffered_ && locationApi_ >= 0;
    SetChecked(kGarminCheck, garmin && garmin_ > 0);
    SetChecked(kLocationCheck, location && locationApi_ > 0);
    Enable(kGarminCheck, garmin);
    Enable(kLocationCheck, location);
    if (QWidget* w = GetDlgItem(this, kGarminCheck)) w->setVisible(garmin);
    if (QWidget* w = GetDlgItem(this, kLocationCheck)) w->setVisible(location);
    OnClicked({kGarminCheck, kLocationCheck}, [this] { OnSourceClicked(); });
    OnClicked({kApplyButton}, [this] { OnApplyPort(); });
    OnClicked({kSearchButton}, [this] { OnPortSearch(); });
    ShowSerialSettings();
    return TRUE;
}

void CBaseSetupPage3::OnSourceClicked()
{
    // The serial controls matter only while neither other source is ticked, so they are enabled or
    // disabled together.
    const bool serial = !IsChecked(kGarminCheck) && !IsChecked(kLocationCheck);
    for (int id : {kPortCombo, kBaudCombo, kParityCombo, kBitsCombo, kStopCombo, kApplyButton, kSearchButton})
        Enable(id, serial);
    if (IsChecked(kGarminCheck))
        SetChecked(kLocationCheck, false);
    else if (IsChecked(kLocationCheck))
        SetChecked(kGarminCheck, false);
}

// Copies the members to the controls, replacing any choice not yet saved. Values out of range fall
// back to the first row, except the speed, which falls back as IndexOfRate says.
void CBaseSetupPage3::ShowSerialSettings()
{
    SelectPort(port_);
    if (QComboBox* c = Combo(kBaudCombo)) c->setCurrentIndex(IndexOfRate(baudRate_));
    if (QComboBox* c = Combo(kParityCombo)) c->setCurrentIndex(parity_ >= 1 && parity_ <= 4 ? parity_ : 0);
    if (QComboBox* c = Combo(kBitsCombo)) c->setCurrentIndex(bits_ == 7 ? 1 : 0);
    if (QComboBox* c = Combo(kStopCombo)) c->setCurrentIndex(stop_ >= 0 && stop_ <= 2 ? stop_ : 0);
    // The monitor takes any other interval as its shortest period, "1秒".
    if (QComboBox* c = Combo(kIntervalCombo))
        c->setCurrentIndex(interval_ >= 0 && interval_ < c->count() ? interval_ : 0);
}

// Loading just shows the members; saving reads the controls into the members and then writes every
// key. OnApplyPort depends on that write, because it takes the port and line settings from the
// profile.
void CBaseSetupPage3::DoDataExchange(CDataExchange* dx)
{
    if (!dx->m_bSaveAndValidate) {
        ShowSerialSettings();
        return;
    }
    // The row for a port never chosen has an empty device; leaving it selected keeps port_ as it
    // was instead of assigning a number to nothing.
    if (QComboBox* c = Combo(kPortCombo); c && c->currentIndex() >= 0 &&
                                          c->currentIndex() < devices_.size() &&
                                          !devices_[c->currentIndex()].isEmpty())
        port_ = SerialPortNumberFor(devices_[c->currentIndex()], port_);
    if (QComboBox* c = Combo(kBaudCombo); c && c->currentIndex() >= 0)
        baudRate_ = kBaudRates[size_t(c->currentIndex())];
    if (QComboBox* c = Combo(kParityCombo); c && c->currentIndex() >= 0) parity_ = c->currentIndex();
    if (QComboBox* c = Combo(kBitsCombo); c && c->currentIndex() >= 0) bits_ = c->currentIndex() == 1 ? 7 : 8;
    if (QComboBox* c = Combo(kStopCombo); c && c->currentIndex() >= 0) stop_ = c->currentIndex();
    if (QComboBox* c = Combo(kIntervalCombo); c && c->currentIndex() >= 0) interval_ = c->currentIndex();
    if (garmin_ >= 0) garmin_ = IsChecked(kGarminCheck) ? 1 : 0;
    if (locationOffered_ && locationApi_ >= 0) locationApi_ = IsChecked(kLocationCheck) ? 1 : 0;
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"), port_);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("BaudRate"), baudRate_);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Bits"), bits_);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Parity"), parity_);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Stop"), stop_);
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Interval"), interval_);
    ZuProfile::WriteInt(kGps, QStringLiteral("Garmin"), garmin_);
    ZuProfile::WriteInt(kGps, QStringLiteral("LocationAPI"), locationApi_);
}

// ---- ports ----

void CBaseSetupPage3::FillPortList()
{
    QComboBox* combo = Combo(kPortCombo);
    if (!combo) return;
    // The selection is remembered by device path, not by row, since a device plugged in or removed
    // can shift the rows.
    const QString selected = combo->currentIndex() >= 0 && combo->currentIndex() < devices_.size()
                                 ? devices_[combo->currentIndex()]
                                 : QString();
    QSignalBlocker block(combo);
    combo->clear();
    // devices_ and the combo rows run in parallel: row i always shows devices_[i]. Code that adds,
    // removes or reorders one has to do the same to the other.
    devices_ = SerialPortDevices(DevFolder());
    for (const QString& device : devices_) combo->addItem(SerialDeviceEntry(device, PortState::kPresent));
    if (!selected.isEmpty()) {
        const qsizetype at = devices_.indexOf(selected);
        if (at >= 0) combo->setCurrentIndex(int(at));
    }
}

void CBaseSetupPage3::SelectPort(int number)
{
    QComboBox* combo = Combo(kPortCombo);
    if (!combo) return;
    const QString device = ZuSerialPort::DevicePath(SerialPortName(number));
    // An exact path match is tried first, then any listed path that SameSerialDevice accepts as
    // the same device. An empty path skips the second step but still matches an unchosen row added
    // earlier, so repeated calls do not pile up such rows.
    qsizetype at = devices_.indexOf(device);
    for (qsizetype i = 0; at < 0 && !device.isEmpty() && i < devices_.size(); ++i)
        if (SameSerialDevice(devices_[i], device)) at = i;
    if (at < 0) {
        // The stored port stays choosable, marked, when its device is away;
        // a port never chosen says so rather than showing the first device.
        devices_ << device;
        combo->addItem(device.isEmpty() ? SerialUnchosenEntry()
                                        : SerialDeviceEntry(device, PortState::kMissing));
        at = devices_.size() - 1;
    }
    QSignalBlocker block(combo);
    combo->setCurrentIndex(int(at));
}

void CBaseSetupPage3::SetPortState(int index, PortState state)
{
    if (QComboBox* combo = Combo(kPortCombo); combo && index >= 0 && index < devices_.size())
        combo->setItemText(index, SerialDeviceEntry(devices_[index], state));
}

void CBaseSetupPage3::AppendLog(const QString& text)
{
    if (!log_) return;
    log_->appendPlainText(text);
    // A terminal left running drops its oldest lines, not the newest.
    QTextDocument* doc = log_->document();
    // With kLogLimit at 524256, a document of 524300 characters is 44 over. The cut starts at
    // position 300 and is extended to the end of that line and its break, so whole lines go. The
    // extra 256 spare the next few lines a cut of their own, and the min keeps the position inside
    // the document.
    const int over = doc->characterCount() - kLogLimit;
    if (over > 0) {
        QTextCursor cursor(doc);
        cursor.setPosition(std::min(over + 256, doc->characterCount() - 1), QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    log_->moveCursor(QTextCursor::End);
}

// Closes the port but keeps the loan, so the search can go from port to port without the GPS
// source reopening in between.
void CBaseSetupPage3::ClosePort()
{
    if (!testPort_) return;
    testPort_->Close();
    testPort_.reset();
}

void CBaseSetupPage3::ReleasePort()
{
    ClosePort();
    if (!borrowed_) return;
    // Cleared before the callback, so a nested call from the lender finds nothing left to return.
    borrowed_ = false;
    if (lender_) lender_(false);
}

// On failure the loan stays taken: OnApplyPort then returns it, while SearchStep keeps it and
// tries the next port. The lender is called once per loan, however many ports are opened.
bool CBaseSetupPage3::OpenTestPort(const QString& device)
{
    ClosePort();
    // The GPS source lets its port go first: it is opened exclusively.
    if (!borrowed_) {
        borrowed_ = true;
        if (lender_) lender_(true);
    }
    testPort_ = std::make_unique<ZuSerialPort>();
    if (testPort_->Open(device, relay_.get(), kWmSerialData, 0)) return true;
    testPort_.reset();
    return false;
}

void CBaseSetupPage3::OnApplyPort()
{
    // The search and the terminal share testPort_, so applying is ignored while a search runs.
    if (searching_) return;
    if (!UpdateData(TRUE)) return;
    const int number = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Port"), 1);
    const QString device = ZuSerialPort::DevicePath(SerialPortName(number));
    if (device.isEmpty()) {
        AppendLog(SerialOpenErrorText(SystemError::kInvalidName));
        return;
    }
    if (!OpenTestPort(device)) {
        // Read first, before logging or other calls can change the last error.
        const int error = SystemError::LastError();
        AppendLog(TextFormat(u"%s を開けません: %s", device, SerialOpenErrorText(error)));
        // The list learns what the open found out.
        const PortState state =
            error == SystemError::kFileNotFound || error == SystemError::kPathNotFound ? PortState::kMissing
            : error == SystemError::kBusy || error == SystemError::kSharingViolation   ? PortState::kInUse
                                                                                       : PortState::kUnusable;
        if (QComboBox* combo = Combo(kPortCombo)) SetPortState(combo->currentIndex(), state);
        ReleasePort();
        return;
    }
    testPort_->Configure(ZuProfile::GetInt(kGpsMonitor, QStringLiteral("BaudRate"), 4800),
                         ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Bits"), 8),
                         ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Parity"), 0),
                         ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Stop"), 0));
    lineBuffer_.Clear();
    AppendLog(TextFormat(u"%s を %d bps で開きました。受信した文をここに表示します", device,
                         ZuProfile::GetInt(kGpsMonitor, QStringLiteral("BaudRate"), 4800)));
    // On success the port stays open and borrowed as the terminal, until ReleasePort, a new apply
    // or a search takes over.
    if (!testPort_->StartReader()) ReleasePort();
}

// ---- received data ----

bool CBaseSetupPage3::NmeaPortProbe(const QByteArray& line)
{
    // The first field: leading blanks skipped, quotes taken off ("" is one).
    const QByteArray text = line.left(4086);
    // Inside quotes a doubled quote stands for one, a comma is ordinary text, and a missing
    // closing quote lets the field run to the end. Unquoted, the field ends at the first comma, or
    // at the end of the line if there is none.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    QByteArray field;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size(); ++i) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                break;
            }
            field += text[i];
        }
    } else {
        const qsizetype comma = text.indexOf(',', i);
        field = text.mid(i, comma < 0 ? -1 : comma - i);
    }
    // Tested before the length check, which its five characters would fail.
    if (field == "$PTNL") return true;
    // Any talker: multi-system receivers send GN, GLONASS GL, Galileo GA.
    if (field.size() != 6 || field[0] != '$') return false;
    // "$GPGGA,..." passes: six characters, talker "GP", kind "GGA". "$GPGSV" fails on the kind and
    // "$gpgga" on the lower-case talker.
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!upper(field[1]) || !upper(field[2])) return false;
    const QByteArray kind = field.mid(3);
    return kind == "GGA" || kind == "RMC" || kind == "GLL";
}

void CBaseSetupPage3::OnSerialData(uintptr_t mask, intptr_t error)
{
    // Notifications are posted, so one may arrive after its port was closed.
    if (!testPort_) return;
    // A mask of all ones marks a failure, with the error code in the second argument; otherwise
    // the mask holds event bits.
    if (mask == uintptr_t(-1)) {
        if (error != SystemError::kInvalidParameter) AppendLog(SystemError::Message(int(error)).trimmed());
        return;
    }
    if (mask & ZuSerialPort::kEvRxChar) DrainLines();
}

void CBaseSetupPage3::DrainLines()
{
    // Reads until the port has nothing more, since one notification may stand for several chunks.
    while (testPort_) {
        const int n = testPort_->ReadReceived(lineBuffer_.FreeSpace(), lineBuffer_.FreeCount());
        if (n <= 0) break;
        lineBuffer_.Commit(n);
        QByteArray line;
        // A line of nothing printable is skipped; the lines behind it count.
        while (lineBuffer_.TakeLine(line)) {
            if (line.isEmpty()) continue;
            AppendLog(QString::fromLatin1(line));
            if (NmeaPortProbe(line)) found_ = 1;
        }
        // An active timer means that the search is waiting on this very port and speed. It is
        // stopped first so that its timeout cannot advance the search a second time, and the loop
        // is left at once because SearchStep has by then released the port.
        if (found_ && searching_ && waitTimer_.isActive()) {
            waitTimer_.stop();
            SearchStep();
            return;
        }
    }
}

// ---- the search ----

void CBaseSetupPage3::SetSearchButtonText(bool searching)
{
    SetText(kSearchButton,
            searching ? QStringLiteral("ポートサーチ　中断") : QStringLiteral("ポートサーチ　開始"));
}

void CBaseSetupPage3::OnPortSearch()
{
    // The button toggles: a click during a search stops it without a result message.
    if (searching_) {
        cancel_ = 1;
        searching_ = 0;
        SetSearchButtonText(false);
        waitTimer_.stop();
        EndSearch(false);
        return;
    }
    SetSearchButtonText(true);
    searching_ = 1;
    cancel_ = 0;
    found_ = 0;
    // Only the devices the machine has: a search over all 99 numbers would
    // take minutes and open nodes that lead nowhere.
    searchPorts_ = SerialPortDevices(DevFolder());
    if (searchPorts_.isEmpty()) {
        EndSearch(false);
        AppendLog(QStringLiteral("シリアルポートが見つかりません"));
        GetNavHost().MessageBox(QStringLiteral("シリアルポートが見つかりません。受信機をつないでください"),
                                MB_ICONINFORMATION);
        return;
    }
    pass_ = 0;
    portIndex_ = 0;
    // -1 means that no port is open yet and SearchStep has to open searchPorts_[portIndex_] first.
    rateIndex_ = -1;
    ClosePort();
    SearchStep();
}

// Each call judges the wait just ended, then loops until it has either started listening at the
// next speed or ended the search. With two ports A and B, the order is A and B at 4800, then A at
// the seven other speeds, then B: 16 waits, 40 seconds at the default 2500 ms.
void CBaseSetupPage3::SearchStep()
{
    for (;;) {
        if (!searching_ || cancel_) return EndSearch(false);
        // portIndex_ and searchRate_ still describe the port and speed just heard, so they are
        // stored before anything advances.
        if (found_ && testPort_) {
            // What was heard at this speed came from a receiver.
            ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Port"),
                                SerialPortNumberFor(searchPorts_[portIndex_], port_));
            ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("BaudRate"), searchRate_);
            return EndSearch(true);
        }
        const std::vector<int> rates =
            pass_ == 0 ? std::vector<int>{4800} : std::vector<int>(kBaudRates.begin() + 1, kBaudRates.end());
        if (rateIndex_ < 0) {
            if (portIndex_ >= searchPorts_.size()) {
                // Running out of ports ends the pass; after the second pass the search reports
                // that nothing was found.
                if (++pass_ > 1) return EndSearch(true);
                portIndex_ = 0;
                continue;
            }
            const QString& device = searchPorts_[portIndex_];
            if (!OpenTestPort(device)) {
                AppendLog(TextFormat(u"%s ポートを開けません", device));
                ++portIndex_;
                continue;
            }
            rateIndex_ = 0;
        } else if (++rateIndex_ >= int(rates.size())) {
            ClosePort();
            rateIndex_ = -1;
            ++portIndex_;
            continue;
        }
        searchRate_ = rates[size_t(rateIndex_)];
        // The search varies only the speed; bits, parity and stop bits come from the stored keys.
        testPort_->Configure(searchRate_, ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Bits"), 8),
                             ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Parity"), 0),
                             ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Stop"), 0));
        // What arrived at the previous speed is noise at this one.
        char scrap[ZuSerialPort::kReadChunk];
        while (testPort_->ReadReceived(scrap, int(sizeof scrap)) > 0) {
        }
        lineBuffer_.Clear();
        if (!testPort_->StartReader()) {
            ReleasePort();
            searching_ = 0;
            SetSearchButtonText(false);
            return;
        }
        AppendLog(TextFormat(u"%s baud:%d サーチ中...", searchPorts_[portIndex_], searchRate_));
        // Clearing this after StartReader loses nothing: data is announced by posted messages,
        // which are handled once this function has returned.
        found_ = 0;
        waitTimer_.start(searchWaitMs_);
        return;
    }
}

// Common end of the search. With report false it only cleans up; with true it also shows the
// outcome.
void CBaseSetupPage3::EndSearch(bool report)
{
    waitTimer_.stop();
    // Taken before ReleasePort, which destroys testPort_.
    const bool found = found_ && testPort_;
    ReleasePort();
    SetSearchButtonText(false);
    searching_ = 0;
    if (!report) return;
    if (!found) {
        const QString text = TextFormat(u"GPS受信機は見つかりませんでした（%d ポートを全速度で試しました）",
                                        int(searchPorts_.size()));
        AppendLog(text);
        GetNavHost().MessageBox(text, MB_ICONINFORMATION);
        return;
    }
    // Valid only after the found check: when nothing was found, portIndex_ has run past the last
    // port.
    const QString device = searchPorts_[portIndex_];
    // SearchStep wrote the result to the profile, not to the members. Without this reload the page
    // would show the old port and speed, and the next save would overwrite the ones found.
    port_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Port"), 1);
    baudRate_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("BaudRate"), 4800);
    ShowSerialSettings();
    GetNavHost().MessageBox(TextFormat(u"%s Baud:%d を検出しました", device, baudRate_), MB_ICONINFORMATION);
}
