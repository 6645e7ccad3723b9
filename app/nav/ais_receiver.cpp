/*
 * Runs AIS reception independently of the monitor window, from serial port to chart. The port's
 * notifications arrive through a relay object; received bytes are gathered into lines, which are
 * logged, decoded into the target table and counted, and the redraw timer turns that count into a
 * chart update. Three timers drive the rest: redraw, idle detection and retrying a lost port.
 * Choices are written to the profile as they are made, so the next run takes them up. Whether
 * reception is on is kept apart from whether the port is open, since a missing device leaves
 * reception on and waiting.
 */
#include "app/nav/ais_receiver.h"

#include <QtCore/QPointer>
#include <algorithm>

#include "app/nav/ais_decoder.h"
#include "app/nav/ais_monitor_dlg.h"
#include "app/nav/nav_host.h"
#include "app/nav/serial_port_entry.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/posted_messages.h"
#include "platform/core/system_error.h"
#include "util/core/zu_profile.h"

namespace {
// The receiver built last; the painter's callback reads it at each call, so it must be null once
// that object is gone.
AisReceiver* g_receiver = nullptr;
}

// Takes the port's posted notifications on the receiver's thread.
class AisReceiver::Relay : public MessageReceiver {
public:
    explicit Relay(AisReceiver* owner) : owner_(owner) {}

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        if (m.id == kWmAisSerialData) owner_->OnSerialData(static_cast<intptr_t>(m.wparam), m.lparam);
        return 0;
    }

private:
    AisReceiver* owner_;
};

// Restores the settings and wires the timers but opens nothing; reception begins with Start or
// StartFromSettings.
AisReceiver::AisReceiver()
{
    portNumber_ = ZuProfile::GetInt(kSection, QStringLiteral("Port"), 2);
    interval_ = ZuProfile::GetInt(kSection, QStringLiteral("Interval"), 4);
    ageIndex_ = ZuProfile::GetInt(kSection, QStringLiteral("DelInterval"), 1);
    logOn_ = ZuProfile::GetInt(kSection, QStringLiteral("Log"), 0);
    logFile_ = ZuProfile::GetString(kSection, QStringLiteral("LogFile"), QString());
    table_.SetMaxAge(AgeSeconds(ageIndex_));
    relay_ = std::make_unique<Relay>(this);
    redrawTimer_.callOnTimeout(this, &AisReceiver::OnRedrawTimer);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(1000);
    idleTimer_.callOnTimeout(this, &AisReceiver::OnIdleTimer);
    reopenTimer_.setInterval(kReopenMs);
    reopenTimer_.callOnTimeout(this, &AisReceiver::OnReopenTimer);
    g_receiver = this;
    // The painter lists this table's targets while reception is on.
    SetAisTargetSource(AisSource::kMonitor,
                       [] { return g_receiver && g_receiver->IsOn() ? &g_receiver->Table() : nullptr; });
}

AisReceiver::~AisReceiver()
{
    // The monitor shows this receiver: it goes first.
    AisMonitorDlg* monitor = AisMonitorDlg::Current();
    // A monitor may own a different receiver, so it is closed only if it shows this one.
    if (monitor && monitor->isVisible() && &monitor->Receiver() == this) monitor->close();
    // A receiver built later has taken over the pointer and the painter's source; then both are
    // left alone.
    if (g_receiver == this) {
        g_receiver = nullptr;
        SetAisTargetSource(AisSource::kMonitor, nullptr);
    }
    port_.Close();
    log_.close();
}

AisReceiver* AisReceiver::Current() { return g_receiver; }

// Index 0 gives 1000 ms and 4 gives 5000; anything else, negative values included, gives 10000, so
// a bad stored index still yields a usable interval.
int AisReceiver::IntervalMs(int index) { return index >= 0 && index <= 4 ? (index + 1) * 1000 : 10000; }

// Index 1 gives 2 * 5 * 60 = 600 seconds; an index outside 0 to 3 gives 1800.
int AisReceiver::AgeSeconds(int index) { return index >= 0 && index <= 3 ? (index + 1) * 5 * 60 : 30 * 60; }

void AisReceiver::StartFromSettings()
{
    // Without a report, a device missing at startup raises no message box.
    if (ZuProfile::GetInt(kSection, QStringLiteral("Receive"), 0) == 1) Start(false);
}

// May be called again while on: the settings and log are then left as they are, and only a closed
// port is tried. False means the port did not open, yet reception stays on.
bool AisReceiver::Start(bool report)
{
    if (!on_) {
        on_ = true;
        ZuProfile::WriteInt(kSection, QStringLiteral("Receive"), 1);
        redrawTimer_.start(IntervalMs(interval_));
        OpenLog();
    }
    if (port_.IsOpen()) return true;
    reopenTimer_.stop();
    if (OpenPort(report)) return true;
    RetryLater();
    return false;
}

void AisReceiver::RetryLater()
{
    // A port nobody chose has nothing to wait for.
    if (on_ && lastError_ != SystemError::kInvalidName) reopenTimer_.start();
}

void AisReceiver::Stop()
{
    if (on_) ZuProfile::WriteInt(kSection, QStringLiteral("Receive"), 0);
    // Cleared before the layer is hidden, because the painter's source yields this table for as
    // long as reception is on.
    on_ = false;
    redrawTimer_.stop();
    reopenTimer_.stop();
    idleTimer_.stop();
    port_.Close();
    log_.close();
    ShowReceiving(false);
    // The targets leave the chart with reception.
    HideAisLayer();
    GetNavHost().RedrawView(0);
}

// The number is raised to at least 1 and stored even while reception is off; false then just means
// that nothing was opened.
bool AisReceiver::SetPort(int number, bool report)
{
    portNumber_ = std::max(number, 1);
    ZuProfile::WriteInt(kSection, QStringLiteral("Port"), portNumber_);
    if (!on_) return false;
    reopenTimer_.stop();
    if (OpenPort(report)) return true;
    RetryLater();
    return false;
}

void AisReceiver::SetIntervalIndex(int index)
{
    interval_ = index;
    ZuProfile::WriteInt(kSection, QStringLiteral("Interval"), interval_);
    if (on_) redrawTimer_.start(IntervalMs(index));
}

void AisReceiver::SetAgeIndex(int index)
{
    ageIndex_ = index;
    ZuProfile::WriteInt(kSection, QStringLiteral("DelInterval"), ageIndex_);
    table_.SetMaxAge(AgeSeconds(index));
}

void AisReceiver::SetLog(bool on, const QString& file)
{
    logOn_ = on ? 1 : 0;
    logFile_ = file;
    ZuProfile::WriteInt(kSection, QStringLiteral("Log"), logOn_);
    ZuProfile::WriteString(kSection, QStringLiteral("LogFile"), logFile_);
    OpenLog();
}

void AisReceiver::OpenLog()
{
    // Closing first lets a changed file name or a switched-off log take effect at once.
    log_.close();
    if (!on_ || logOn_ != 1 || logFile_.isEmpty()) return;
    log_.setFileName(logFile_);
    // A log that cannot be opened leaves logging off.
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) log_.close();
}

bool AisReceiver::OpenPort(bool report)
{
    port_.Close();
    const QString name = SerialPortName(portNumber_);
    if (!port_.Open(name, relay_.get(), kWmAisSerialData, 0)) {
        // Read straight after the failed open, before another call can replace it; the retry logic
        // later uses the stored copy.
        const int error = SystemError::LastError();
        lastError_ = error;
        if (report && error == SystemError::kInvalidName)
            GetNavHost().MessageBox(
                QStringLiteral("AIS受信機のポートが選ばれていません。AISモニターのポートの一覧から"
                               "受信機のデバイスを選んでください"),
                0x40);
        else if (report)
            GetNavHost().MessageBox(QStringLiteral("%1 port open error: %2")
                                        .arg(ZuSerialPort::DevicePath(name), SerialOpenErrorText(error)),
                                    0x40);
        return false;
    }
    port_.Configure(ZuProfile::GetInt(kSection, QStringLiteral("BaudRate"), 38400),
                    ZuProfile::GetInt(kSection, QStringLiteral("Bits"), 8),
                    ZuProfile::GetInt(kSection, QStringLiteral("Parity"), 0),
                    ZuProfile::GetInt(kSection, QStringLiteral("Stop"), 0));
    // Drops an unfinished line from the previous connection, which would otherwise be joined to
    // the first new bytes; done before the reader starts.
    buffer_.Clear();
    return port_.StartReader();
}

void AisReceiver::OnReopenTimer()
{
    // The timer repeats, so a device that is still missing is tried again at the next tick,
    // without messages.
    if (!on_ || OpenPort(false) || lastError_ == SystemError::kInvalidName) reopenTimer_.stop();
}

void AisReceiver::OnSerialData(intptr_t wparam, intptr_t /*lparam*/)
{
    // Must come before the mask test: -1 has all bits set and would pass as received data.
    if (wparam == -1) {
        // The receiver went away: wait for it to come back.
        port_.Close();
        idleTimer_.stop();
        ShowReceiving(false);
        if (on_) reopenTimer_.start();
        return;
    }
    if (!(wparam & static_cast<intptr_t>(ZuSerialPort::kEvRxChar))) return;
    for (;;) {
        const int n = port_.ReadReceived(buffer_.FreeSpace(), buffer_.FreeCount());
        if (n <= 0 && buffer_.FreeCount() > 0) break;
        buffer_.Commit(n);
        QByteArray line;
        // One read can hold several lines or part of one; an unfinished piece stays buffered until
        // its end arrives.
        while (buffer_.TakeLine(line))
            if (!line.isEmpty()) HandleLine(line);
        if (n <= 0) break;
    }
}

void AisReceiver::FilterToChart()
{
    if (filtered_) return;
    QemMgr* project = GetNavHost().ChartProject();
    if (!project) return;
    // Set before the extent is known, so a project without one is not asked again for every line.
    filtered_ = true;
    double extent[5] = {};
    if (!QemMgr::GetFullExtent(project, extent)) return;
    ZuRotRect r;
    r.Set(extent[0], extent[1], extent[2], extent[3]);
    FRect bounds;
    r.GetBounds(bounds);
    table_.SetFilterRect(&bounds);
}

void AisReceiver::HandleLine(const QByteArray& line)
{
    // Logged before decoding, so lines the decoder rejects are kept too.
    if (log_.isOpen()) {
        log_.write(line);
        log_.write("\n");
        log_.flush();
    }
    // Restarts the one-second single shot, which therefore fires only after a second without
    // lines.
    idleTimer_.start();
    ShowReceiving(true);
    FilterToChart();
    if (AisMessageDecoder::Decode(table_, line.constData()) > 0) ++decoded_;
}

void AisReceiver::ShowReceiving(bool on)
{
    // The callback runs on changes alone, not for every line.
    if (receiving_ == on) return;
    receiving_ = on;
    if (onReceiving) onReceiving(on);
}

void AisReceiver::OnRedrawTimer()
{
    // With nothing decoded since the last tick, the chart is not redrawn.
    if (decoded_ == 0) return;
    decoded_ = 0;
    // The targets are drawn on the chart's "AIS" layer.
    ShowAisLayer();
    GetNavHost().RedrawMovingTargets();
    if (onRedraw) onRedraw();
}
