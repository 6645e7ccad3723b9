#pragma once
// The AIS monitor: a small modeless window over the program's AIS receiver
// (ais_receiver.h): it chooses the port, the redraw interval and the age
// limit, turns reception on and off, can log the received lines, and
// lists the targets heard with their range and bearing from the ship.
// Reception goes on after the window is closed; it exists at most once,
// and the command restores an open one. The window deletes itself once
// closed. Opened for the first time, it stands beside the main window, or
// else where it hides the least of the map view and the tool buttons.
//
// The main window's function keys keep working while the monitor has the
// focus: they are shortcuts of this window that post the main frame's
// commands. No key is taken from other programs.

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/nav/ais_receiver.h"
#include "app/nav/ais_target_table.h"
#include "app/nav/nav_host.h"
#include "app/nav/serial_port_entry.h"
#include "util/ui/zu_dialog_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

class AisMonitorDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1042;
    static constexpr int kIntervalCombo = 2201;
    static constexpr int kPortCombo = 2202;
    static constexpr int kAgeCombo = 2203;
    static constexpr int kLogCheck = 2602;
    static constexpr int kLogPath = 2103;
    static constexpr int kReceiveCheck = 2603;
    static constexpr int kTargetList = 2501;
    static constexpr uint32_t kWmAisSerialData = 0x501;
    static constexpr int kIdleIcon = 9403;
    static constexpr int kReceivingIcon = 9404;
    static constexpr int kReopenMs = AisReceiver::kReopenMs;
    // The target list's columns.
    enum Column { kName, kMmsi, kRange, kBearing, kSpeed, kCourse, kStatus, kColumns };

    explicit AisMonitorDlg(QWidget* parent = nullptr);
    ~AisMonitorDlg() override;

    // The application command: restores the open monitor, else makes one.
    static AisMonitorDlg* Open();
    // The open monitor, or null.
    static AisMonitorDlg* Current();

    BOOL OnInitDialog() override;

    // The redraw interval in ms for an index of its list, and the age limit
    // in seconds for an index of its list.
    static int IntervalMs(int index) { return AisReceiver::IntervalMs(index); }
    static int AgeSeconds(int index) { return AisReceiver::AgeSeconds(index); }
    using PortState = SerialPortState;
    // Fills the port list with the machine's serial devices, and the
    // receiver's own device, marked, when it is away (nothing is opened).
    void FillPortList();
    // The devices of the port list, in its order.
    const QStringList& PortDevices() const { return devices_; }

    void OnIntervalChanged(int index);
    void OnPortChanged(int index);
    void OnAgeChanged(int index);
    void OnLogClicked();
    void OnReceiveClicked();
    // The reader's notification (wparam: event mask, or -1 with the error in lparam).
    void OnSerialData(intptr_t wparam, intptr_t lparam) { receiver_->OnSerialData(wparam, lparam); }
    void OnRedrawTimer() { receiver_->OnRedrawTimer(); }
    void OnIdleTimer() { receiver_->OnIdleTimer(); }
    void OnReopenTimer() { receiver_->OnReopenTimer(); }
    // The targets heard, nearest the ship first (MMSI order without a fix).
    void FillTargetList();
    // One function key as the main frame's command (0 for none).
    static UINT HotKeyCommand(int key);

    AisReceiver& Receiver() { return *receiver_; }
    AisTargetTable& Table() { return receiver_->Table(); }
    ZuSerialPort& Port() { return receiver_->Port(); }
    int DecodedCount() const { return receiver_->DecodedCount(); }
    bool IsReceiving() const { return receiver_->IsReceiving(); }
    QTimer& RedrawTimer() { return receiver_->RedrawTimer(); }
    QTimer& IdleTimer() { return receiver_->IdleTimer(); }
    QTimer& ReopenTimer() { return receiver_->ReopenTimer(); }
    QComboBox* PortCombo() const { return portCombo_; }
    QCheckBox* ReceiveCheck() const { return receiveCheck_; }
    QTableWidget* TargetList() const { return targetList_; }
    QComboBox* IntervalCombo() const { return intervalCombo_; }
    QComboBox* AgeCombo() const { return ageCombo_; }
    QCheckBox* LogCheck() const { return logCheck_; }
    // The file dialog of the log check box; tests answer it.
    using FileAsker = std::function<QString(const QString& start)>;
    void SetFileAsker(FileAsker asker) { askFile_ = std::move(asker); }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowReceiving(bool on);
    // Shows what an open of the port found out in its list entry.
    void MarkPortEntry();
    void OnDestroy();

    // The program's receiver; a window opened without one (alone in a
    // test) makes its own, which goes with the window.
    std::unique_ptr<AisReceiver> ownReceiver_;
    // Null once the receiver went (the program ends).
    QPointer<AisReceiver> receiver_;
    QTimer listTimer_;
    FileAsker askFile_;
    QComboBox* portCombo_ = nullptr;
    QStringList devices_;
    QComboBox* intervalCombo_ = nullptr;
    QComboBox* ageCombo_ = nullptr;
    QCheckBox* logCheck_ = nullptr;
    QCheckBox* receiveCheck_ = nullptr;
    QLineEdit* logPath_ = nullptr;
    QTableWidget* targetList_ = nullptr;
    bool placed_ = false;
    bool destroyed_ = false;
};

// Hides the chart project's layer titled "AIS" once no AIS source is left
// (no window lends its table, reception is off).
void HideAisLayer();
// Shows it again when an AIS window opens: the targets are drawn on it.
void ShowAisLayer();

// The command of an AIS window kept in `current` while it exists: lends
// its table to the painter as `source` (none: the window lends none),
// restores the open window from the minimised state, else makes one over
// the main window and shows it.
template <typename Dlg>
Dlg* OpenAisWindow(QPointer<Dlg>& current, std::optional<AisSource> source)
{
    if (source) SetAisTargetSource(*source, [&current] { return current ? &current->Table() : nullptr; });
    if (current) {
        if (current->isMinimized()) current->showNormal();
        return current;
    }
    auto* dlg = new Dlg(GetNavHost().MainWindow());
    dlg->Create(Dlg::kTemplateId);
    ShowAisLayer();
    return dlg;
}
