#pragma once
// AIS reception: the program's one AIS receiver port read into a target
// table, with the log of received lines and the redraws that show the
// targets. It runs from the settings (section AisMonitorDlg, "Receive" 1),
// whether or not the AIS monitor window is open; the window only shows and
// changes what it does. Every change is written to the settings at once.
//
// A receiver that goes away (unplugged, switched off) stops the port's
// reader with an error: the port is closed and the same port is tried
// again every few seconds until it answers. A port that cannot be opened
// at start-up is tried the same way, silently. A port number the settings
// name no device for is never opened: the user has not chosen one.

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <functional>
#include <memory>

#include "app/nav/ais_target_table.h"
#include "app/shell/serial_line_buffer.h"
#include "util/core/zu_serial_port.h"

class AisReceiver : public QObject {
public:
    static constexpr uint32_t kWmAisSerialData = 0x501;
    // How often a port that failed is tried again.
    static constexpr int kReopenMs = 3000;
    static inline const QString kSection = QStringLiteral("AisMonitorDlg");

    // Reads the settings; receives nothing until Start or StartFromSettings.
    AisReceiver();
    ~AisReceiver() override;
    AisReceiver(const AisReceiver&) = delete;
    AisReceiver& operator=(const AisReceiver&) = delete;

    // The program's receiver (the one made last and not yet gone), or null.
    static AisReceiver* Current();

    // Starts when the settings say so ("Receive" 1), reporting nothing.
    void StartFromSettings();
    // Reception on ("Receive" 1): opens the port and runs the redraws. With
    // report, a port that cannot be opened is told in a message box; it is
    // tried again every few seconds either way. False when the port did
    // not open now.
    bool Start(bool report);
    // Reception off ("Receive" 0): the port is closed, the targets stay.
    void Stop();
    bool IsOn() const { return on_; }
    bool IsPortOpen() const { return port_.IsOpen(); }
    // The system's error of the last open that failed (SystemError codes).
    int LastOpenError() const { return lastError_; }

    int PortNumber() const { return portNumber_; }
    // Another port ("Port" = number); opened at once while reception is on.
    bool SetPort(int number, bool report);
    int IntervalIndex() const { return interval_; }
    void SetIntervalIndex(int index);
    int AgeIndex() const { return ageIndex_; }
    void SetAgeIndex(int index);
    bool IsLogOn() const { return logOn_ == 1; }
    QString LogFile() const { return logFile_; }
    // "Log" and "LogFile"; the log is reopened.
    void SetLog(bool on, const QString& file);

    // The redraw interval in ms for an index of its list, and the age limit
    // in seconds for an index of its list.
    static int IntervalMs(int index);
    static int AgeSeconds(int index);

    // The reader's notification (wparam: event mask, or -1 with the error in lparam).
    void OnSerialData(intptr_t wparam, intptr_t lparam);
    // One received line (printable characters, no line end).
    void HandleLine(const QByteArray& line);
    void OnRedrawTimer();
    void OnReopenTimer();
    // A second without a line: not receiving.
    void OnIdleTimer() { ShowReceiving(false); }

    AisTargetTable& Table() { return table_; }
    ZuSerialPort& Port() { return port_; }
    int DecodedCount() const { return decoded_; }
    // A line came in the last second.
    bool IsReceiving() const { return receiving_; }
    QTimer& RedrawTimer() { return redrawTimer_; }
    QTimer& IdleTimer() { return idleTimer_; }
    QTimer& ReopenTimer() { return reopenTimer_; }

    // Told when lines start or stop coming, and after each redraw with new
    // messages (the monitor window's icon and list).
    std::function<void(bool receiving)> onReceiving;
    std::function<void()> onRedraw;

private:
    class Relay;
    bool OpenPort(bool report);
    // The reopen timer after a failed open, unless no port is chosen.
    void RetryLater();
    void ShowReceiving(bool on);
    void OpenLog();
    // The area filter: the chart's whole extent, once a chart is open.
    void FilterToChart();

    ZuSerialPort port_;
    AisTargetTable table_;
    QFile log_;
    SerialLineBuffer buffer_;
    int decoded_ = 0;
    int lastError_ = 0;
    bool receiving_ = false;
    bool on_ = false;
    bool filtered_ = false;
    int portNumber_ = 2;
    QString logFile_;
    int logOn_ = 0;
    int interval_ = 4;
    int ageIndex_ = 1;
    QTimer redrawTimer_;
    QTimer idleTimer_;
    QTimer reopenTimer_;
    std::unique_ptr<Relay> relay_;
};
