// The GPS monitor bar: the one position source, its incoming messages, the
// bar's timers and the GPS day log.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>
#include <cerrno>

#include "app/shell/gps_log_dlg.h"
#include "app/shell/kiv2_app.h"
#include "app/shell/kiv2_doc.h"
#include "app/shell/kiv2_view.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_bars.h"
#include "app/shell/system_data.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/core/system_error.h"
#include "platform/core/win_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_serial_port.h"

namespace {

const QString kGpsMonitor = QStringLiteral("GpsMonitor");
const QString kGps = QStringLiteral("GPS");
const QString kInUse = QStringLiteral("GPS 使用中");
const QString kUnavailable = QStringLiteral("GPS 使用できません");
const QString kNotInUse = QStringLiteral("GPS 未使用");

CToolDialogBar1::SourcesFactory& Factory()
{
    static CToolDialogBar1::SourcesFactory factory;
    return factory;
}

void WriteAppLog(const QString& text)
{
    if (CKiv2App* app = GetKiv2App()) app->WriteLogText(text);
}

// Why a log file could not be opened, in the program's language.
QString GpsLogErrorText(int error)
{
    switch (error) {
        case EACCES:
        case EPERM:
            return QStringLiteral("書き込みの権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOSPC:
            return QStringLiteral("空き容量がありません");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("フォルダーを作れません");
        default:
            return QStringLiteral("ファイルを開けません");
    }
}

}  // namespace

void CToolDialogBar1::SetSourcesFactory(SourcesFactory factory) { Factory() = std::move(factory); }

CToolDialogBar1::CToolDialogBar1(QWidget* parent) : ZuDockingBar(parent), timers_(this)
{
    setObjectName(QStringLiteral("gpsMonitorBar"));
    if (Factory()) sources_ = Factory()();
    if (sources_) sources_->SetReceiver(this);
    active_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Active"), 0);
    locationPollMs_ = ZuProfile::GetInt(kGpsMonitor, QStringLiteral("LocationTimer"), 2000);
    lastTick_ = Ticks() - 100;
    const QDate today = QDate::currentDate();
    fix_.year = today.year();
    fix_.month = today.month();
    fix_.day = today.day();
}

CToolDialogBar1::~CToolDialogBar1()
{
    if (garminReceiver_) garminReceiver_->Close();
    if (port_) port_->Close();
    CloseGpsLog();
}

// ---- wiring ----

void CToolDialogBar1::SetTargets(const Targets& targets)
{
    targets_ = targets;
    hasTargets_ = true;
}

CKiv2View* CToolDialogBar1::View() const { return hasTargets_ ? targets_.view : GetActiveView(); }

CKiv2Doc* CToolDialogBar1::Doc() const { return hasTargets_ ? targets_.doc : GetActiveDoc(); }

CToolDialogBar2* CToolDialogBar1::PositionBar() const
{
    return hasTargets_ ? targets_.positionBar : CToolDialogBar2::Instance();
}

CToolDialogBar3* CToolDialogBar1::MessageBar() const
{
    return hasTargets_ ? targets_.messageBar : CToolDialogBar3::Instance();
}

void CToolDialogBar1::SetTickSource(std::function<uint32_t()> ticks)
{
    ticks_ = std::move(ticks);
    lastTick_ = Ticks() - 100;
}

uint32_t CToolDialogBar1::Ticks() const { return ticks_ ? ticks_() : TickCount(); }

QDateTime CToolDialogBar1::Now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

// ---- life cycle ----

void CToolDialogBar1::OnCreate()
{
    CreateButtons();
    timers_.Set(kTimerDelayedStart, 1500);
}

void CToolDialogBar1::OnDestroy()
{
    AlarmTextSlots::SetBeepType(-1);
    // Outside navigation mode no source is open; the choice kept from it is
    // what the next run starts with.
    if (IsGpsMode() || lastMode_ == 1) active_ = IsGpsMode() ? 1 : 0;
    ZuProfile::WriteInt(kGpsMonitor, QStringLiteral("Active"), active_);
    ClosePositionSource();
    CloseGpsLog();
}

// ---- position sources ----

int CToolDialogBar1::OpenPositionSource()
{
    // The simulator feeds whatever source is open: replacing the source
    // leaves it running.
    keepSimulator_ = true;
    ClosePositionSource();
    keepSimulator_ = false;

    sourceOpen_ = true;
    track_.reserve(kTrackReserve);
    garmin_ = ZuProfile::GetInt(kGps, QStringLiteral("Garmin"), 0) > 0 ? 1 : 0;
    location_ = ZuProfile::GetInt(kGps, QStringLiteral("LocationAPI"), 0) > 0 ? 1 : 0;

    if (location_) {
        if (!locationSource_ && sources_) locationSource_ = sources_->MakeLocationSource();
        if (locationSource_ && locationSource_->Start(this, kWmLocationReport)) {
            timers_.Set(kTimerLocationPoll, locationPollMs_);
            ApplyLocationFix(nullptr);
        } else {
            const QString text = QStringLiteral("ロケーションデバイス（GPS)を検知できませんでした");
            if (messageBox_)
                messageBox_(text, MB_ICONINFORMATION);
            else
                KivMessageBox(text, MB_ICONINFORMATION);
            // Without a device nothing is in use: say so, as the other sources do.
            sourceOpen_ = false;
            location_ = 0;
            garmin_ = 0;
            SetPositionCaption(kUnavailable);
            return 0;
        }
    } else if (garmin_) {
        garminReceiver_ = sources_ ? sources_->MakeGarminReceiver() : nullptr;
        if (!garminReceiver_ || !garminReceiver_->Open()) {
            WriteAppLog(QStringLiteral("Garmin GPSを検知できませんでした"));
            garminReceiver_.reset();
            sourceOpen_ = false;
            SetPositionCaption(kUnavailable);
            return 0;
        }
        WriteAppLog(garminReceiver_->ProductText());
        garminReceiver_->SetOwner(this, kWmGarminPacket);
        garminReceiver_->Start();
    } else {
        const QString device = GpsPortName();
        if (!OpenSerialPort(device)) {
            const int error = SystemError::LastError();
            // The device Linux opened and why it would not, in the user's words.
            const QString path = ZuSerialPort::DevicePath(device);
            WriteAppLog(TextFormat(u"%s port open error: %s", path.isEmpty() ? device : path,
                                   ZuSerialPort::OpenErrorText(error)));
            sourceOpen_ = false;
            RestartFixWatchdog();
            SetPositionCaption(kUnavailable);
            return 0;
        }
        WriteAppLog(TextFormat(u"%s port set & ready", device));
        if (!port_->StartReader()) {
            ClosePositionSource();
            RestartFixWatchdog();
            return 0;
        }
    }

    SetPositionCaption(kInUse);
    if (CKiv2View* view = View()) {
        view->SetCompassMagnetic(false);
        view->ShowCompass(1);
    }
    const QString folder = GpsLogFolder();
    if (!folder.isEmpty() && Doc()) {
        // The day's log is chosen afresh, so a source opened after midnight
        // writes the new day's file.
        const bool wasOpen = IsGpsLogOpen();
        CloseGpsLog();
        // What the day's log holds so far becomes the track.
        CKiv2Doc* doc = Doc();
        if (doc->LoadGpsTrack(GpsLogName(folder, Now().date()), garmin_ ? 0x102 : 0x2) > 0)
            doc->RefreshView(0);
        if (wasOpen && SystemEnvMgr::GetGpsLog()) OpenGpsLog(folder);
    }
    RestartFixWatchdog();
    return 1;
}

QString CToolDialogBar1::GpsPortName()
{
    return TextFormat(u"\\\\.\\COM%d", ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Port"), 1));
}

bool CToolDialogBar1::OpenSerialPort(const QString& device)
{
    auto port = std::make_unique<ZuSerialPort>();
    if (!port->Open(device, this, kWmGpsSerialData, 0)) return false;
    port->Configure(ZuProfile::GetInt(kGpsMonitor, QStringLiteral("BaudRate"), 4800),
                    ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Bits"), 8),
                    ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Parity"), 0),
                    ZuProfile::GetInt(kGpsMonitor, QStringLiteral("Stop"), 0));
    port_ = std::move(port);
    lineBuffer_.Clear();
    return true;
}

void CToolDialogBar1::CloseDevice()
{
    if (port_) {
        port_->Close();
        port_.reset();
    }
    lineBuffer_.Clear();
    if (garminReceiver_) {
        garminReceiver_->Close();
        garminReceiver_.reset();
    }
    // The location service's sink stays: reopening registers it afresh.
    timers_.Kill(kTimerLocationPoll);
    // Half a cycle of the device that went is no fix.
    ResetFixCycle();
}

QString CToolDialogBar1::SourceDeviceText() const
{
    if (location_) return QStringLiteral("位置情報サービス");
    if (garmin_) return QStringLiteral("Garmin USB");
    const QString name = GpsPortName();
    const QString path = ZuSerialPort::DevicePath(name);
    return path.isEmpty() ? name : path;
}

void CToolDialogBar1::OnDeviceLost()
{
    if (!sourceOpen_ || deviceLost_ || portLent_) return;
    deviceLost_ = true;
    CloseDevice();
    TellMessage(
        TextFormat(u"GPS受信機が外れました（%s）。つながれば自動で受信を再開します", SourceDeviceText()));
    // The watchdog runs on: the fix-failure alarm lights as for any silence.
    timers_.Set(kTimerReopen, kReopenMs);
}

bool CToolDialogBar1::ReopenDevice()
{
    if (!sourceOpen_ || portLent_) return false;
    bool open = false;
    if (location_) {
        open = locationSource_ && locationSource_->Start(this, kWmLocationReport);
        if (open) timers_.Set(kTimerLocationPoll, locationPollMs_);
    } else if (garmin_) {
        std::unique_ptr<GarminReceiver> receiver = sources_ ? sources_->MakeGarminReceiver() : nullptr;
        if (receiver && receiver->Open()) {
            WriteAppLog(receiver->ProductText());
            receiver->SetOwner(this, kWmGarminPacket);
            receiver->Start();
            garminReceiver_ = std::move(receiver);
            open = true;
        }
    } else if (OpenSerialPort(GpsPortName())) {
        open = port_->StartReader();
        if (!open) port_.reset();
    }
    if (!open) return false;
    timers_.Kill(kTimerReopen);
    if (deviceLost_)
        TellMessage(TextFormat(u"GPS受信機がつながりました（%s）。受信を再開します", SourceDeviceText()));
    deviceLost_ = false;
    return true;
}

void CToolDialogBar1::LendPort(bool lent)
{
    if (lent == portLent_) return;
    // Only the serial source holds a port the page could want.
    if (lent && (!sourceOpen_ || garmin_ || location_)) return;
    if (lent) {
        portLent_ = true;
        timers_.Kill(kTimerReopen);
        CloseDevice();
        LoseFix();
        TellMessage(QStringLiteral("基本設定のGPSページがポートを使っている間、GPSの受信を止めています"));
        return;
    }
    portLent_ = false;
    if (!sourceOpen_) return;
    const bool wasLost = deviceLost_;
    if (ReopenDevice()) {
        if (!wasLost) TellMessage(QStringLiteral("GPSの受信を再開しました"));
        return;
    }
    // The device is away (it went meanwhile, or the page chose one that is
    // not there): waited for as any lost device, told once.
    if (wasLost)
        timers_.Set(kTimerReopen, kReopenMs);
    else
        OnDeviceLost();
}

void CToolDialogBar1::TellMessage(const QString& text)
{
    WriteAppLog(text);
    if (CMainFrame* frame = hasTargets_ ? nullptr : GetMainFrame())
        frame->SetStatusText(1, text);
    else
        ShowStatusText(1, text, 0, 0);
}

void CToolDialogBar1::ClosePositionSource(bool keepSimulator)
{
    if (garminReceiver_) {
        garminReceiver_->Close();
        garminReceiver_.reset();
    }
    garmin_ = 0;
    location_ = 0;
    timers_.Kill(kTimerLocationPoll);
    if (sourceOpen_) {
        timers_.Kill(kTimerWatchdog);
        timers_.Kill(kTimerReserved);
        timers_.Kill(kTimerReopen);
        deviceLost_ = false;
        portLent_ = false;
        if (CToolDialogBar3* bar = MessageBar()) bar->ClearAlarm(kAlarmFixFailure);
        if (CToolDialogBar2* bar = PositionBar()) bar->ShowNoFix();
        // With the watchdog stopped nothing would ever clear the last fix:
        // once no source gives fixes, that fix is no longer where the ship
        // is (the rings and the man-overboard mark would start there). It
        // stays only as the last known position.
        fixShown_ = 0;
        if (port_) {
            port_->Close();
            port_.reset();
        }
        sourceOpen_ = false;
        if (!keepSimulator_ && !keepSimulator && sources_ && sources_->SimulatorOpen())
            sources_->CloseSimulator();
        if (CKiv2View* view = View()) {
            view->ShowCompass(0);
            view->SetCompassMagnetic(false);
            view->SetRotation(0);
        }
    }
    // The track is the trip's: plan mode and a source closed and opened
    // again keep it.
    ResetFixCycle();
    SetPositionCaption(kNotInUse);
}

bool CToolDialogBar1::IsGpsMode() const
{
    if (sourceOpen_ || garminReceiver_ || location_) return true;
    return CGpsLogPlayDlg::IsPlaying() || (sources_ && sources_->SimulatorOpen());
}

void CToolDialogBar1::OnNaviModeChanged(int entering)
{
    // Plan mode reads no position, so leaving navigation mode closes the
    // source; whether one was in use is kept, and coming back opens it again.
    // A replay alone is not a receiver to open again.
    if (!entering && lastMode_ == 1) active_ = IsGpsMode() && (IsSourceOpen() || !replay_) ? 1 : 0;
    lastMode_ = entering;
    // Nor does it replay one.
    if (!entering)
        if (CGpsLogPlayDlg* replay = CGpsLogPlayDlg::Current()) replay->OnClose();
    UpdateButtonStates();
    if (entering && active_) {
        OpenPositionSource();
        return;
    }
    ClosePositionSource();
    if (!entering) {
        if (CKiv2View* view = View()) {
            if (view->GetRotation() != 0) {
                view->SetRotation(0);
                view->Redraw(0);
            }
        }
    }
}

void CToolDialogBar1::SetPositionCaption(const QString& text)
{
    if (CToolDialogBar2* bar = PositionBar()) bar->SetCaption(text);
}

// ---- fixes shown ----

int CToolDialogBar1::GetShipFix(_FPOINT& out) const
{
    out = shipPos_;
    return fixShown_;
}

bool CToolDialogBar1::GetTrack(std::vector<_FPOINT>& out) const
{
    out = track_;
    return !out.empty();
}

bool CToolDialogBar1::GetLastFix(_FPOINT& pos, double& speed, double& course) const
{
    // A paused replay holds its fix.
    if (acceptedCount_ <= 0 || (!replay_ && uint32_t(Ticks() - lastTick_) >= kFixFreshMs)) return false;
    if (lastPos_.x == 0 && lastPos_.y == 0) return false;
    pos = lastPos_;
    speed = lastSpeed_;
    course = lastCourse_;
    return true;
}

void CToolDialogBar1::RestartFixWatchdog()
{
    timers_.Kill(kTimerWatchdog);
    timers_.Set(kTimerWatchdog, 1000);
    watchdogCount_ = 0;
}

void CToolDialogBar1::ShowFix(const _FPOINT& pos, double speed, double course)
{
    if (CToolDialogBar2* bar = PositionBar()) bar->ShowPosition(pos, speed, course);
    RestartFixWatchdog();
    fixShown_ = 1;
    shownPos_ = pos;
    if (CToolDialogBar3* bar = MessageBar()) bar->ClearAlarm(kAlarmFixFailure);
}

void CToolDialogBar1::ShowNoFix()
{
    if (CToolDialogBar2* bar = PositionBar()) bar->ShowNoFix();
}

void CToolDialogBar1::RaiseAlarm(int kind, const QString& text)
{
    if (CToolDialogBar3* bar = MessageBar()) bar->RaiseAlarm(kind, text);
}

void CToolDialogBar1::RaiseFixFailure()
{
    if (SystemEnvMgr::GetSenseWarnObject(6))
        RaiseAlarm(kAlarmFixFailure, QStringLiteral("GPS受信・測位不良！"));
}

// ---- incoming messages ----

bool CToolDialogBar1::event(QEvent* e)
{
    if (e->type() == PostedMessageEvent::eventType()) {
        OnMessage(static_cast<PostedMessageEvent*>(e)->message);
        return true;
    }
    return ZuDockingBar::event(e);
}

intptr_t CToolDialogBar1::OnMessage(PostedMessage& message)
{
    switch (message.id) {
        case kWmGpsSerialData:
            OnSerialData(message.wparam, message.lparam);
            return 0;
        case kWmGpsSentence:
            OnPositionSentence(int(message.wparam), std::move(message.payload));
            return 0;
        case kWmGarminPacket:
            OnGarminPacket();
            return 0;
        case kWmLocationReport:
            OnLocationReport(int(message.wparam));
            return 0;
        case kWmBarRefresh:
            OnBarRefresh();
            return 0;
        default:
            return 0;
    }
}

void CToolDialogBar1::OnSerialData(uintptr_t mask, intptr_t /*error*/)
{
    // The reader stops on an error: the device went (or failed). A stale
    // notice of a port already closed is no news.
    if (mask == uintptr_t(-1)) {
        if (port_) OnDeviceLost();
        return;
    }
    if (!(mask & ZuSerialPort::kEvRxChar) || !port_) return;
    ReentryGuard guard(inSerial_);
    if (!guard.entered()) return;
    for (;;) {
        const int n = port_->ReadReceived(lineBuffer_.FreeSpace(), lineBuffer_.FreeCount());
        if (n <= 0) break;
        lineBuffer_.Commit(n);
        while (TakeSerialLine()) {
            // The source may close while a line is handled.
            if (!port_) return;
        }
    }
}

int CToolDialogBar1::TakeSerialLine()
{
    QByteArray line;
    // A line of nothing printable is skipped, not taken as the end of the
    // data: the complete lines behind it are handled now.
    while (lineBuffer_.TakeLine(line)) {
        if (line.isEmpty()) continue;
        WriteGpsLog(QString::fromLatin1(line));
        // A replay that feeds the bar is its one position source.
        if (!replay_) ProcessNmea(line.constData(), 1);
        return 1;
    }
    return 0;
}

void CToolDialogBar1::OnPositionSentence(int form, QByteArray text)
{
    ReentryGuard guard(inSentence_);
    if (!guard.entered()) return;
    // The payload may lack its terminator; it is used as text.
    const QByteArray line(text.constData(), qstrnlen(text.constData(), size_t(text.size())));
    switch (form) {
        case kSentenceNmea:
        case kSentenceNmeaChecked:
            ProcessNmea(line.constData(), form);
            break;
        case kSentenceGarminText: {
            QByteArray packet;
            if (sources_ && sources_->GarminPvtParse(line, packet)) ApplyGarminFix(packet);
            break;
        }
        case kSentenceLogLine:
            ApplyLocationFix(line.constData());
            break;
        default:
            break;
    }
}

void CToolDialogBar1::OnGarminPacket()
{
    if (!garmin_ || !garminReceiver_) return;
    while (garminReceiver_ && garminReceiver_->QueueCount() > 0) {
        const QByteArray packet = garminReceiver_->PopPacket();
        if (!replay_) ApplyGarminFix(packet);
    }
    if (garminReceiver_ && garminReceiver_->IsLost()) OnDeviceLost();
}

void CToolDialogBar1::OnLocationReport(int kind)
{
    if (!locationSource_) return;
    if (kind == LocationSource::kServiceLost) {
        if (location_) OnDeviceLost();
        return;
    }
    locationReport_ = locationSource_->Report();
    locationStatus_ = locationSource_->TakeStatusText();
    if (location_) RestartFixWatchdog();
}

void CToolDialogBar1::OnTimer(int id)
{
    switch (id) {
        case kTimerWatchdog:
            // A replay's pause is no fix failure.
            if (replay_) {
                watchdogCount_ = 0;
                break;
            }
            if (++watchdogCount_ > kWatchdogLimit) LoseFix();
            break;
        case kTimerReopen:
            ReopenDevice();
            break;
        case kTimerDelayedStart: {
            timers_.Kill(kTimerDelayedStart);
            if (SystemEnvMgr::GetGpsLog()) OpenGpsLog(GpsLogFolder());
            CKiv2App* app = GetKiv2App();
            if (active_ && app && app->GetNaviMode() && !sourceOpen_) OpenPositionSource();
            ShowSailedDistance();
            // A mark set in an earlier run still leads back.
            UpdateMobReadout();
            break;
        }
        case kTimerLocationPoll:
            if (!replay_) ApplyLocationFix(nullptr);
            break;
        case kTimerMob:
            UpdateMobReadout();
            break;
        case kTimerFixCycle:
            // The rest of the cycle never came: the position as it is.
            timers_.Kill(kTimerFixCycle);
            if (!cycle_.made && fix_.HasFix()) CompleteFix();
            break;
        default:
            break;
    }
}

void CToolDialogBar1::LoseFix()
{
    const bool wasShown = fixShown_ != 0;
    ShowNoFix();
    fixShown_ = 0;
    RaiseFixFailure();
    watchdogCount_ = 0;
    // The ship takes the lost look where it was last known.
    if (CKiv2View* view = wasShown ? View() : nullptr) {
        view->Redraw(0);
        // The index map draws the ship as well.
        CMainFrame* frame = hasTargets_ ? nullptr : GetMainFrame();
        if (IndexMapBar* bar = frame ? frame->GetIndexMapBar() : nullptr) bar->OnViewChanged(view);
    }
}

void CToolDialogBar1::timerEvent(QTimerEvent* e)
{
    if (const int id = timers_.IdOf(e->timerId()))
        OnTimer(id);
    else
        ZuDockingBar::timerEvent(e);
}

// ---- bars ----

void CToolDialogBar1::ShowStatusText(int pane, const QString& text, COLORREF colour, int /*flag*/)
{
    lastPane_ = pane;
    lastText_ = text;
    if (pane < 1 || pane > 4) return;
    if (CToolDialogBar2* bar = PositionBar()) bar->ShowStatusText(pane, text, colour);
    if (CToolDialogBar3* bar = MessageBar()) bar->ShowStatusText(pane, text, colour);
}

void CToolDialogBar1::OnBarRefresh()
{
    CKiv2Doc* doc = Doc();
    const int night = doc ? doc->GetNightMode() : 0;
    if (doc) {
        OnEraseBkgnd();
        const COLORREF face = BarFaceColour(night);
        for (auto& [id, button] : buttons_) {
            button->SetNight(night);
            button->SetColor(CButtonST::kBkIn, face, false);
            button->SetColor(CButtonST::kBkOut, face, false);
            button->SetColor(CButtonST::kBkFocus, face, false);
            button->update();
        }
        OnCtlColor();
    }
    if (CToolDialogBar2* bar = PositionBar()) bar->OnBarRefresh(night);
    if (CToolDialogBar3* bar = MessageBar()) bar->OnBarRefresh(night);
    UpdateButtonStates();
    update();
}

// ---- GPS day log ----

QString CToolDialogBar1::GpsLogName(const QString& folder, const QDate& date)
{
    QString base = folder;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\')) base += u'/';
    return TextFormat(u"%sgps%04d-%02d-%02d.log", base, date.year(), date.month(), date.day());
}

void CToolDialogBar1::OpenGpsLog(const QString& folder)
{
    CloseGpsLog();
    // Without a folder of its own the log goes to the data folder: a ticked
    // log that writes nowhere would be a record nobody has.
    const QString chosen = folder.trimmed().isEmpty() ? GetUserFilesFolder() : folder;
    if (chosen.isEmpty()) return;
    // A folder written on Windows goes through the drive mapping.
    QString native = NativePath::Resolve(chosen);
    if (native.isEmpty()) return;
    QDir().mkpath(native);
    gpsLogPath_ = GpsLogName(native, Now().date());
    const QByteArray path = QFile::encodeName(gpsLogPath_);
    int error = 0;
    for (int attempt = 0; attempt < kGpsLogAttempts; ++attempt) {
        gpsLog_ = std::fopen(path.constData(), "ab");
        if (gpsLog_) {
            if (gpsLogFailedFolder_ == native) gpsLogFailedFolder_.clear();
            return;
        }
        error = errno;
        // Only a file another writer holds for a moment is worth waiting for.
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR ||
            error == ENOSPC || error == EISDIR)
            break;
        QThread::msleep((TickCount() & 0x3F) + 1);
    }
    WriteAppLog(TextFormat(u"GPS log open error: %s", gpsLogPath_));
    // Told once for a folder, not at every source opened.
    if (gpsLogFailedFolder_ == native) return;
    gpsLogFailedFolder_ = native;
    Ask(TextFormat(u"GPS受信ログを書き込めません（%s）。\n%"
                   u"s\n基本設定の「診断ログ」で書き込めるフォルダーを指定してください。",
                   GpsLogErrorText(error), QDir::toNativeSeparators(native)),
        MB_OK | MB_ICONEXCLAMATION);
}

void CToolDialogBar1::CloseGpsLog()
{
    if (gpsLog_) std::fclose(gpsLog_);
    gpsLog_ = nullptr;
}

void CToolDialogBar1::WriteGpsLog(const QString& text)
{
    if (!gpsLog_ || text.isEmpty()) return;
    // Every line is ASCII: printable receiver bytes, numbers and letters.
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), gpsLog_);
    std::fputc('\n', gpsLog_);
    std::fflush(gpsLog_);
}
