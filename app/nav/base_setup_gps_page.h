#pragma once
// The GPS page of the basic settings sheet: the serial port and its line
// settings, the update interval and the other position sources, with a
// small terminal that shows what the chosen port receives and a search
// for the port and speed of an NMEA receiver. The ports are the machine's
// serial devices; the settings keep the choice as a port number whose
// SerialPort key names the device. The search is driven by a timer over
// the listed devices, a short wait per speed; a second click or Escape
// stops it. The position source keeps running while the sheet is open:
// the page borrows the port only while its terminal or search uses it.

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/nav/serial_port_entry.h"
#include "app/nav/base_setup_pages.h"
#include "app/shell/serial_line_buffer.h"

class QComboBox;
class QPlainTextEdit;
class ZuSerialPort;

class CBaseSetupPage3 : public BaseSetupPage {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1053;
    static constexpr int kIntervalCombo = 2201;
    static constexpr int kPortCombo = 2202;
    static constexpr int kBaudCombo = 2203;
    static constexpr int kParityCombo = 2204;
    static constexpr int kBitsCombo = 2205;
    static constexpr int kStopCombo = 2206;
    static constexpr int kGarminCheck = 2601;
    static constexpr int kLocationCheck = 2602;
    static constexpr int kApplyButton = 2301;
    static constexpr int kSearchButton = 2302;
    static constexpr int kLogEdit = 2101;
    static constexpr int kLogLimit = 0x7FFE0;
    static constexpr uint32_t kWmSerialData = 0x501;
    // How long a speed is listened to: a receiver sends its fix every second.
    static constexpr int kSearchWaitMs = 2500;
    static constexpr std::array<int, 8> kBaudRates = {4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400};

    using PortState = SerialPortState;

    explicit CBaseSetupPage3(QWidget* parent = nullptr);
    ~CBaseSetupPage3() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The machine's serial devices, and the stored port's device marked
    // when it is not there. Nothing is opened: opening raises the modem
    // lines and can reset a receiver.
    void FillPortList();
    // The devices listed, in list order.
    const QStringList& PortDevices() const { return devices_; }
    // "設定の適用": the page's keys written, the port opened as they say.
    void OnApplyPort();
    // "ポートサーチ": starts a search, or stops the running one.
    void OnPortSearch();
    bool IsSearching() const { return searching_ != 0; }
    void OnSerialData(uintptr_t mask, intptr_t error);
    void AppendLog(const QString& text);
    void ClosePort();
    // Whoever reads the GPS port is told before the terminal or search
    // opens a port (true) and once the page is done with ports (false).
    void SetPortLender(std::function<void(bool lent)> lender) { lender_ = std::move(lender); }
    // The terminal closed (or the search stopped) and the port given back.
    void ReleasePort();
    bool IsPortBorrowed() const { return borrowed_; }
    // A line that only a receiver sends: "$" and a two-letter talker with
    // GGA, RMC or GLL, or "$PTNL" (first field; no checksum test).
    static bool NmeaPortProbe(const QByteArray& line);

    // The Location option is offered only where a location source exists.
    void SetLocationOffered(bool offered) { locationOffered_ = offered; }
    void SetSearchWait(int ms) { searchWaitMs_ = ms; }
    // Where pages look for the machine's devices ("/dev"; tests give a
    // folder of their own, so that no other device on the machine is opened).
    static void SetDevFolder(const QString& folder) { DevFolder() = folder; }
    ZuSerialPort* TestPort() const { return testPort_.get(); }
    QString LogText() const;
    int GetPort() const { return port_; }
    int GetBaudRate() const { return baudRate_; }

private:
    class Relay;
    QComboBox* Combo(int id) const;
    void OnSourceClicked();
    void ShowSerialSettings();
    void SearchStep();
    void EndSearch(bool report);
    bool OpenTestPort(const QString& device);
    void DrainLines();
    void SetSearchButtonText(bool searching);
    // Selects the stored port's device, adding it (marked) when not listed.
    void SelectPort(int number);
    void SetPortState(int index, PortState state);

    int port_ = 1;
    int baudRate_ = 4800;
    int bits_ = 8;
    int parity_ = 0;
    int stop_ = 0;
    int interval_ = 2;
    int garmin_ = -1;
    int locationApi_ = 0;
    bool locationOffered_ = false;
    std::unique_ptr<ZuSerialPort> testPort_;
    std::function<void(bool)> lender_;
    bool borrowed_ = false;
    std::unique_ptr<Relay> relay_;
    SerialLineBuffer lineBuffer_;
    int searching_ = 0;
    int cancel_ = 0;
    int found_ = 0;
    QPlainTextEdit* log_ = nullptr;
    QStringList devices_;
    static QString& DevFolder() { return SerialDevFolder(); }

    // The search: the devices listed, the pass (0: 4800 on every port,
    // 1: the other speeds), the port and the speed being listened to.
    QStringList searchPorts_;
    int pass_ = 0;
    qsizetype portIndex_ = 0;
    int rateIndex_ = -1;
    int searchRate_ = 0;
    int searchWaitMs_ = kSearchWaitMs;
    QTimer waitTimer_;
};
