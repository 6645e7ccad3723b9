#pragma once
// The AIS monitor: a small modeless window that reads AIS sentences from
// its own serial port into its own target table, optionally logs every
// line received, and redraws the map at a chosen interval so that the
// painter shows the targets. It exists at most once; the command restores
// an open one. The window deletes itself once closed.
//
// A receiver that goes away (unplugged, switched off) stops the port's
// reader with an error: the port is closed, the idle icon shown, and the
// same port is tried again every few seconds until it answers.
//
// The main window's function keys keep working while the monitor has the
// focus: they are shortcuts of this window that post the main frame's
// commands. No key is taken from other programs.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <functional>
#include <memory>

#include "app/nav/serial_port_entry.h"
#include "app/nav/ais_target_table.h"
#include "app/nav/nav_host.h"
#include "app/shell/serial_line_buffer.h"
#include "util/core/zu_serial_port.h"
#include "util/ui/zu_dialog_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class AisMonitorDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1042;
    static constexpr int kIntervalCombo = 2201;
    static constexpr int kPortCombo = 2202;
    static constexpr int kAgeCombo = 2203;
    static constexpr int kLogCheck = 2602;
    static constexpr int kLogPath = 2103;
    static constexpr uint32_t kWmAisSerialData = 0x501;
    static constexpr int kIdleIcon = 9403;
    static constexpr int kReceivingIcon = 9404;
    static constexpr int kPorts = 99;
    // How often a port that failed is tried again.
    static constexpr int kReopenMs = 3000;

    explicit AisMonitorDlg(QWidget* parent = nullptr);
    ~AisMonitorDlg() override;

    // The application command: restores the open monitor, else makes one.
    static AisMonitorDlg* Open();
    // The open monitor, or null.
    static AisMonitorDlg* Current();

    BOOL OnInitDialog() override;

    // The redraw interval in ms for an index of its list, and the age limit
    // in seconds for an index of its list.
    static int IntervalMs(int index);
    static int AgeSeconds(int index);
    // "COMn" with its mark for a device state.
    using PortState = SerialPortState;
    static QString PortEntry(int number, PortState state, bool japanese)
    {
        return SerialPortEntry(number, state, japanese);
    }
    // Fills the port list from the devices that exist (nothing is opened).
    void FillPortList();

    void OnIntervalChanged(int index);
    void OnPortChanged(int index);
    void OnAgeChanged(int index);
    void OnLogClicked();
    void OpenLog();
    // The reader's notification (wparam: event mask, or -1 with the error in lparam).
    void OnSerialData(intptr_t wparam, intptr_t lparam);
    void OnRedrawTimer();
    void OnIdleTimer();
    void OnReopenTimer();
    // One function key as the main frame's command (0 for none).
    static UINT HotKeyCommand(int key);

    AisTargetTable& Table() { return table_; }
    ZuSerialPort& Port() { return port_; }
    int DecodedCount() const { return decoded_; }
    bool IsReceiving() const { return receiving_; }
    QTimer& RedrawTimer() { return redrawTimer_; }
    QTimer& IdleTimer() { return idleTimer_; }
    QTimer& ReopenTimer() { return reopenTimer_; }
    QComboBox* PortCombo() const { return portCombo_; }
    QComboBox* IntervalCombo() const { return intervalCombo_; }
    QComboBox* AgeCombo() const { return ageCombo_; }
    QCheckBox* LogCheck() const { return logCheck_; }
    // The file dialog of the log check box; tests answer it.
    using FileAsker = std::function<QString(const QString& start)>;
    void SetFileAsker(FileAsker asker) { askFile_ = std::move(asker); }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Relay;
    bool OpenPort(bool report);
    void HandleLine(const QByteArray& line);
    void ShowReceiving(bool on);
    void OnDestroy();

    ZuSerialPort port_;
    AisTargetTable table_;
    QFile log_;
    SerialLineBuffer buffer_;
    int decoded_ = 0;
    bool receiving_ = false;
    int portNumber_ = 2;
    QString logFile_;
    int logOn_ = 0;
    int interval_ = 4;
    int ageIndex_ = 1;
    QTimer redrawTimer_;  // timer 10
    QTimer idleTimer_;    // timer 1
    QTimer reopenTimer_;
    std::unique_ptr<Relay> relay_;
    FileAsker askFile_;
    QComboBox* portCombo_ = nullptr;
    QComboBox* intervalCombo_ = nullptr;
    QComboBox* ageCombo_ = nullptr;
    QCheckBox* logCheck_ = nullptr;
    QLineEdit* logPath_ = nullptr;
    bool destroyed_ = false;
    bool closing_ = false;
};

// Hides the chart project's layer titled "AIS" once an AIS window is gone.
void HideAisLayer();
// Shows it again when an AIS window opens: the targets are drawn on it.
void ShowAisLayer();

// The command of an AIS window kept in `current` while it exists: lends
// its table to the painter as `source`, restores the open window from the
// minimised state, else makes one over the main window and shows it.
template <typename Dlg>
Dlg* OpenAisWindow(QPointer<Dlg>& current, AisSource source)
{
    SetAisTargetSource(source, [&current] { return current ? &current->Table() : nullptr; });
    if (current) {
        if (current->isMinimized()) current->showNormal();
        return current;
    }
    auto* dlg = new Dlg(GetNavHost().MainWindow());
    dlg->Create(Dlg::kTemplateId);
    ShowAisLayer();
    return dlg;
}
