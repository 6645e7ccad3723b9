#pragma once
// The main frame's docking bars: the GPS monitor bar, which owns the one
// position source and turns its input into fixes, a followed ship, hazard
// checks and route guidance; the position bar and the message bar, which
// show the fix, the guidance and the alarms; and the tool bar. The bars
// keep fixed object names, known to the layout files.

#include <QtCore/QBasicTimer>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/shell/alarm_service.h"
#include "app/shell/gauge_wnd.h"
#include "app/shell/gps_sources.h"
#include "app/shell/index_map.h"
#include "app/shell/serial_line_buffer.h"
#include "platform/core/posted_messages.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"
#include "platform/ui/button_st.h"
#include "util/ui/zu_bars.h"

class CKiv2Doc;
class CKiv2View;
class CToolDialogBar2;
class CToolDialogBar3;
class HazardSearch;
class QGroupBox;
class QemLayer;
class QemMgr;
class ZuDigitStatic;
class ZuSerialPort;

// Timers of a bar by the bar's own ids (SetTimer/KillTimer of a window).
class BarTimers {
public:
    explicit BarTimers(QObject* owner) : owner_(owner) {}
    void Set(int id, int periodMs);
    void Kill(int id);
    bool IsSet(int id) const { return timers_.count(id) != 0; }
    int Period(int id) const;
    // The bar's id of a Qt timer event, 0 when it is not one of these.
    int IdOf(int qtTimerId) const;

private:
    struct Entry {
        std::unique_ptr<QBasicTimer> timer;
        int period = 0;
    };
    QObject* owner_;
    std::map<int, Entry> timers_;
};

// The GPS monitor bar.
class CToolDialogBar1 : public ZuDockingBar {
    Q_OBJECT
public:
    // Messages the bar receives (posted; the numbers are the window
    // messages' own).
    static constexpr uint32_t kWmBarRefresh = 0x501;
    static constexpr uint32_t kWmGarminPacket = 0x503;
    static constexpr uint32_t kWmLocationReport = 0x504;
    static constexpr uint32_t kWmGpsSerialData = 0x551;
    static constexpr uint32_t kWmGpsSentence = 0x552;
    // Forms of a sentence message (wparam).
    static constexpr int kSentenceNmea = 0;
    static constexpr int kSentenceNmeaChecked = 1;
    static constexpr int kSentenceGarminText = 2;
    static constexpr int kSentenceLogLine = 3;
    // Timers.
    static constexpr int kTimerWatchdog = 1;
    static constexpr int kTimerDelayedStart = 3;
    // A position that waits for its cycle's speed and course is shown
    // without them when the receiver falls silent this long.
    static constexpr int kTimerFixCycle = 4;
    static constexpr int kFixCycleWaitMs = 1500;
    static constexpr int kTimerLocationPoll = 100;
    static constexpr int kTimerReserved = 101;
    // The man-overboard read-out's clock.
    static constexpr int kTimerMob = 102;
    // A source in use whose device went away is opened again this often
    // until it answers (the AIS receiver's period).
    static constexpr int kTimerReopen = 103;
    static constexpr int kReopenMs = 3000;
    static constexpr int kTrackReserve = 18000;
    // GetLastFix: a fix older than this is no longer the ship's.
    static constexpr uint32_t kFixFreshMs = 15001;
    static constexpr int kWatchdogLimit = 4;
    static constexpr int kGpsLogAttempts = 20;

    // A label of the position and message bars.
    class KivText : public QLabel {
    public:
        explicit KivText(QWidget* parent = nullptr);
        // Closes the gauge, remembered open for the next run.
        ~KivText() override;
        // The text; an open gauge shows it in the label's colour.
        void SetText(const QString& text);
        // The colour; an open gauge takes it as its day colour.
        void SetTextColor(COLORREF colour);
        void SetBkColor(COLORREF colour);
        COLORREF GetTextColor() const { return text_; }
        COLORREF GetBkColor() const { return back_; }
        // height as LOGFONT's (negative: character height) at 96 dpi.
        void SetFontSpec(int height, int weight);

        // ---- the gauge window ----
        // For a label with a gauge and none open: opens it when the flag is
        // 0 or its setting remembers it open, and remembers it open.
        void OpenGauge(int onlyIfRemembered);
        // Closes an open gauge and remembers the value.
        void CloseGauge(int remember);
        // Opens or closes the gauge to match its setting.
        void SyncGauge();
        void OnLButtonDblClk();
        void OnDestroy() { CloseGauge(1); }
        CGaugeWnd* Gauge() const { return gauge_.data(); }

    protected:
        void mouseDoubleClickEvent(QMouseEvent* event) override;

    private:
        void Apply();
        // Gone when the gauge closed itself.
        QPointer<CGaugeWnd> gauge_;
        COLORREF text_ = 0;
        COLORREF back_ = 0xFFFFFFFF;  // none: the bar's own
    };

    // A button of the bar: the kit's colour button, whose border shadow
    // and highlight darken at night.
    class CButtonSTKiv : public CButtonST {
    public:
        explicit CButtonSTKiv(QWidget* parent = nullptr) : CButtonST(parent) {}
        void SetNight(int night) { night_ = night; }
        int GetNight() const { return night_; }
        // The border's colours: the system's, or at night the shadow and
        // highlight with each byte divided by 3.
        BorderColours Colours() const;

    protected:
        void DrawButtonBorder(QPainter& painter, const QRect& rect) override;

    private:
        int night_ = 0;
    };

    // The views and bars the bar works on; by default those of the main
    // frame and its active document.
    struct Targets {
        CKiv2View* view = nullptr;
        CKiv2Doc* doc = nullptr;
        CToolDialogBar2* positionBar = nullptr;
        CToolDialogBar3* messageBar = nullptr;
    };

    using SourcesFactory = std::function<std::unique_ptr<GpsSources>()>;
    // The program's adapters of the position sources (installed at start-up).
    static void SetSourcesFactory(SourcesFactory factory);
    // The chart search of the aground and obstacle checks (the program's;
    // none: those checks find nothing).
    static void SetHazardSearch(HazardSearch* search);
    static HazardSearch* GetHazardSearch();

    explicit CToolDialogBar1(QWidget* parent = nullptr);
    ~CToolDialogBar1() override;

    // ---- wiring ----
    void SetTargets(const Targets& targets);
    void SetSources(std::unique_ptr<GpsSources> sources) { sources_ = std::move(sources); }
    GpsSources* GetSources() const { return sources_.get(); }
    // The clocks: the tick count, and the local time (file names, fix times).
    // Setting the tick source restarts the throttle from the new clock.
    void SetTickSource(std::function<uint32_t()> ticks);
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    // The program's message box (tests answer it themselves).
    void SetMessageBox(std::function<int(const QString&, unsigned)> box) { messageBox_ = std::move(box); }

    // ---- life cycle ----
    // Reads the settings, starts the delayed-start timer.
    void OnCreate();
    // Saves the GPS mode as Active, closes the source and the GPS log, and
    // stops the alarm beeper.
    void OnDestroy();

    // ---- position sources ----
    int OpenPositionSource();
    // keepSimulator: a running GPS simulator keeps running (the settings sheet).
    void ClosePositionSource(bool keepSimulator = false);
    bool IsGpsMode() const;
    // A receiver of the bar's own is open (the simulator and the log replay aside).
    bool IsSourceOpen() const { return sourceOpen_ || garminReceiver_ || location_; }
    void OnNaviModeChanged(int entering);
    int LastNaviMode() const { return lastMode_; }
    // The device of the source in use went away (unplugged, switched off,
    // the service gone): the source stays in use, the fix watchdog runs on
    // and the device is opened again every kReopenMs until it answers. The
    // message pane tells when it went and when it came back.
    void OnDeviceLost();
    bool IsDeviceLost() const { return deviceLost_; }
    // Opens the lost device again; true (and told) once it answers.
    bool ReopenDevice();
    // The settings sheet's GPS page takes the serial port for its terminal
    // or search (lent), or is done with it: while it is lent the serial
    // source stays in use without its port, the ship lost and the
    // fix-failure alarm standing; given back, the port opens at once (as
    // the settings then say). Other sources need no port and keep running.
    void LendPort(bool lent);
    bool IsPortLent() const { return portLent_; }

    // ---- fixes ----
    int GetShipFix(_FPOINT& out) const;
    bool GetTrack(std::vector<_FPOINT>& out) const;
    bool GetLastFix(_FPOINT& pos, double& speed, double& course) const;
    void RestartFixWatchdog();
    void ShowFix(const _FPOINT& pos, double speed, double course);
    void RaiseFixFailure();

    // ---- incoming messages ----
    // Handles one posted message; what the window procedure returned.
    intptr_t OnMessage(PostedMessage& message);
    void OnSerialData(uintptr_t mask, intptr_t error);
    int TakeSerialLine();
    void OnPositionSentence(int form, QByteArray text);
    void OnGarminPacket();
    void OnLocationReport(int kind);
    void OnTimer(int id);

    // ---- fix processing ----
    void ProcessNmea(const char* sentence, int verify);
    void ApplyGarminFix(const QByteArray& packet);
    // A GPS-log line ("@1,...") or, with a null line, the location poll.
    void ApplyLocationFix(const char* line);

    // ---- navigation step ----
    void OnShipMoved();
    void ShowSailedDistance();
    // The sense area of the ship (longitude, latitude), for a course and a
    // speed (km/h); false on a frame that cannot be converted.
    bool BuildSenseArea(const _FPOINT& ship, double speed, double course, std::vector<_FPOINT>& out) const;
    void CheckAground(const std::vector<_FPOINT>& area);
    void CheckObstacles(const std::vector<_FPOINT>& area);
    void CheckUserMarks(const std::vector<_FPOINT>& area);
    void UpdateRouteGuidance(const _FPOINT& ship);

    // ---- GPS day log ----
    void OpenGpsLog(const QString& folder);
    void CloseGpsLog();
    void WriteGpsLog(const QString& text);
    bool IsGpsLogOpen() const { return gpsLog_ != nullptr; }
    const QString& GetGpsLogPath() const { return gpsLogPath_; }
    // "%sgps%04d-%02d-%02d.log" of a folder (a separator added) and a date.
    static QString GpsLogName(const QString& folder, const QDate& date);

    // ---- buttons ----
    static constexpr int kButtonCount = 17;
    struct ButtonSpec {
        int id;
        const char16_t* caption;
    };
    // The buttons in creation order.
    static const ButtonSpec* ButtonTable();
    // Button i's place at d pixels per inch: three a row.
    static QRect ButtonRect(int index, int dpi);
    CButtonSTKiv* Button(int id) const;
    // The button's action (ids 2301-2317).
    void OnCommandButton(int id);
    // The buttons of one document command are disabled while its handler
    // is not built (CKiv2Doc::IsCommandBuilt).
    void UpdateButtonStates();
    // Where the buttons' commands go (default: posted to the main frame).
    void SetCommandSink(std::function<void(UINT)> sink) { commandSink_ = std::move(sink); }
    // The buttons' text colours for the time of day.
    void OnCtlColor();
    // The panel behind the buttons in the face or night colour.
    void OnEraseBkgnd();
    // The gauge windows of the position and message bars on or off.
    void SetInfoWindows(int on);
    int GetInfoWindows() const { return infoWindows_; }
    // After the settings sheet: the gauges as their settings say.
    void SyncInfoWindows();
    // The face colour by day, each byte divided by 5 at night.
    static COLORREF BarFaceColour(int night);

    // ---- bars ----
    // The frame's status texts, passed to the position and message bars.
    virtual void ShowStatusText(int pane, const QString& text, COLORREF colour, int flag);
    // Display settings changed: the three bars repaint in day or night colours.
    void OnBarRefresh();
    const QString& LastStatusText() const { return lastText_; }
    int LastStatusPane() const { return lastPane_; }

    // ---- state, for the document and the tests ----
    const GpsFixRecord& GetFixRecord() const { return fix_; }
    GpsFixRecord& FixRecord() { return fix_; }
    int GetAcceptedCount() const { return acceptedCount_; }
    // The time of day (hhmmss) of the last accepted fix.
    uint32_t GetLastFixTime() const { return lastTime_; }
    int GetWatchdogCount() const { return watchdogCount_; }
    bool IsFixShown() const { return fixShown_ != 0; }
    bool IsGarmin() const { return garmin_ != 0; }
    bool IsLocation() const { return location_ != 0; }
    double GetArrivalScale() const { return arrivalScale_; }
    const BarTimers& Timers() const { return timers_; }
    // The throttle interval of GpsMonitor/Interval, in milliseconds.
    static uint32_t ThrottleInterval(int interval);

    // ---- the GPS log replay, the one source while it feeds ----
    // The replay window began or stopped feeding lines (queued behind its
    // lines). While it feeds, the receiver's lines still go to the day log
    // but move nothing, a pause is no fix failure, the replay draws a track
    // of its own and adds nothing to the sailed distance; when it stops,
    // the receiver's track and last fix come back.
    void OnReplayFeeding(bool feeding);
    bool IsReplayFeeding() const { return replay_ != nullptr; }
    // The last position any fix put the ship at (false: none yet), drawn
    // in the lost look once the fix is lost.
    bool GetLastKnownPosition(_FPOINT& out) const;

    // ---- man overboard ----
    // Marks the ship's position as "MOB-n" (the MOB button and key).
    void MarkManOverboard();
    // The message bar's read-out of the last MOB mark: range and bearing
    // from the ship, the time since and the local time it was set.
    void UpdateMobReadout();
    // The read-out's text: the mark's name, the ship's last position
    // (null: none), the mark's position, when it was set and now.
    static QString MobReadoutText(const QString& name, const _FPOINT* ship, const _FPOINT& mark,
                                  const QDateTime& set, const QDateTime& now);

    // ---- GPS day log folder ----
    // Where the day log goes: the setting, or the data folder without one.
    static QString GpsLogFolder();

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    CKiv2View* View() const;
    CKiv2Doc* Doc() const;
    CToolDialogBar2* PositionBar() const;
    CToolDialogBar3* MessageBar() const;
    // The chart project of the view's document.
    QemMgr* ChartProject() const;
    uint32_t Ticks() const;
    QDateTime Now() const;
    bool ThrottleAccepts() const;
    // The common acceptance of a fix; fromDevice: a Garmin or Location fix
    // (it also fills the ship speed and course and the fix record).
    void Accept(const _FPOINT& pos, double speed, double course, uint32_t time, bool fromDevice,
                const QDate& date, int quality);
    // The fix cycle: the open cycle ends (its fix made if it is still
    // owed) and the next begins; the cycle's fix is shown and offered to
    // the throttle; a closed source leaves no cycle behind.
    void EndFixCycle();
    void CompleteFix();
    void ResetFixCycle();
    void SetPositionCaption(const QString& text);
    // The serial port of the settings opened and configured (no reader yet);
    // false with the system's error left.
    bool OpenSerialPort(const QString& device);
    // "\\.\COMn" of GpsMonitor/Port.
    static QString GpsPortName();
    // The device of the source in use, for the user.
    QString SourceDeviceText() const;
    // The device that OnDeviceLost and LendPort let go.
    void CloseDevice();
    // What fix is shown is no longer the ship's: the no-fix look and the
    // fix-failure alarm.
    void LoseFix();
    // A line in the message pane (and the application log).
    void TellMessage(const QString& text);
    void ShowNoFix();
    void RaiseAlarm(int kind, const QString& text);

    std::unique_ptr<GpsSources> sources_;
    Targets targets_;
    bool hasTargets_ = false;
    std::function<uint32_t()> ticks_;
    std::function<QDateTime()> now_;
    std::function<int(const QString&, unsigned)> messageBox_;
    std::function<void(UINT)> commandSink_;
    BarTimers timers_;
    QWidget* panel_ = nullptr;
    std::map<int, CButtonSTKiv*> buttons_;
    int infoWindows_ = 0;
    void CreateButtons();
    void PostCommand(UINT id);
    int Ask(const QString& text, unsigned type);

    int watchdogCount_ = 0;
    int garmin_ = 0;
    int location_ = 0;
    int fixShown_ = 0;
    int active_ = 0;
    int lastMode_ = -1;
    _FPOINT shipPos_;
    double shipSpeed_ = 0;
    double shipCourse_ = 0;
    std::vector<_FPOINT> track_;
    std::unique_ptr<GarminReceiver> garminReceiver_;
    GpsFixRecord fix_;
    // The receiver cycle being read: the kinds of its sentences, its time
    // stamp (from its first timed position), whether a speed and course
    // came and whether its fix was made.
    struct FixCycle {
        uint32_t kinds = 0;
        bool stamped = false;
        uint32_t time = 0;
        int32_t timeMs = -1;
        bool velocity = false;
        bool made = false;
    };
    FixCycle cycle_;
    // The receiver's last cycle carried a speed and course.
    bool receiverVelocity_ = false;
    _FPOINT lastShown_;
    // The position of the last fix shown, of any input: where the ship is
    // now, ahead of the throttled ship position by up to an interval.
    _FPOINT shownPos_;
    std::unique_ptr<ZuSerialPort> port_;
    // A source is open: the serial port object of the original stands for it.
    bool sourceOpen_ = false;
    bool deviceLost_ = false;
    bool portLent_ = false;
    SerialLineBuffer lineBuffer_;
    std::unique_ptr<LocationSource> locationSource_;
    LocationReport locationReport_;
    QString locationStatus_;
    int locationPollMs_ = 2000;
    int timedReports_ = 0;
    int shownReports_ = 0;
    QDateTime lastLocationTime_;
    uint32_t lastTick_ = 0;
    _FPOINT lastPos_;
    double lastSpeed_ = 0;
    double lastCourse_ = 0;
    uint32_t lastTime_ = 0;
    int acceptedCount_ = 0;
    std::vector<std::pair<int32_t, int32_t>> averagePoints_;
    double arrivalScale_ = 0;
    std::FILE* gpsLog_ = nullptr;
    QString gpsLogPath_;
    bool keepSimulator_ = false;
    bool inSentence_ = false;
    bool inSerial_ = false;
    QString lastText_;
    int lastPane_ = 0;
    // The receiver's fix and track, kept while a replay feeds.
    struct LiveState {
        std::vector<_FPOINT> track;
        _FPOINT shipPos, lastPos;
        double shipSpeed = 0, shipCourse = 0, lastSpeed = 0, lastCourse = 0;
        uint32_t lastTime = 0;
        int acceptedCount = 0;
        int fixShown = 0;
    };
    std::unique_ptr<LiveState> replay_;
    // A day log folder that could not be written, told once.
    QString gpsLogFailedFolder_;
};

// The position bar.
class CToolDialogBar2 : public ZuDialogBar {
    Q_OBJECT
public:
    static constexpr int kGpsGroup = 2755;
    static constexpr int kViewGroup = 2754;
    static constexpr int kLatitude = 2780;
    static constexpr int kLongitude = 2781;
    static constexpr int kSpeed = 2782;
    static constexpr int kCourse = 2783;
    static constexpr int kScale = 2105;
    static constexpr int kMouseX = 2106;
    static constexpr int kMouseY = 2107;
    static constexpr COLORREF kLabelColour = 0x5A00;

    explicit CToolDialogBar2(QWidget* parent = nullptr);
    ~CToolDialogBar2() override;
    // The bar's form (handed to CreateBar).
    QWidget* Form() const { return form_; }
    static CToolDialogBar2* Instance();

    void ShowPosition(const _FPOINT& pos, double speed, double course);
    // The fields read " ***********" and the no-fix icon shows.
    void ShowNoFix();
    void SetCaption(const QString& text);
    QString GetCaption() const;
    // True while the fix icon (not the no-fix icon) shows.
    bool IsFixIconShown() const { return fixIcon_; }
    void ShowStatusText(int pane, const QString& text, COLORREF colour);
    void OnBarRefresh(int night);
    CToolDialogBar1::KivText* Label(int id) const;
    // The labels' gauge windows: on, those remembered open; off, all closed
    // and remembered. Sync: as the settings say, while the bar is shown.
    void SetInfoWindows(int on);
    void SyncInfoWindows();
    // The dialog's start: the bar becomes the process-wide one and its
    // timer 3 runs once (1500 ms).
    void OnInitDialog();
    static constexpr int kTimerInit = 3;
    const BarTimers& Timers() const { return timers_; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    void SetFixIcon(bool fix);
    BarTimers timers_;
    QWidget* form_;
    QGroupBox* gpsGroup_ = nullptr;
    QLabel* icon_ = nullptr;
    std::map<int, CToolDialogBar1::KivText*> labels_;
    bool fixIcon_ = false;
    int night_ = 0;
};

// The message bar.
class CToolDialogBar3 : public ZuDialogBar {
    Q_OBJECT
public:
    static constexpr int kStatus1 = 2751;
    static constexpr int kStatus2 = 2752;
    static constexpr int kClock = 2759;
    static constexpr int kFirstAlarm = 2760;
    static constexpr int kNextWayPoint = 2770;
    static constexpr int kToNextWayPoint = 2771;
    static constexpr int kToDestination = 2772;
    static constexpr int kSailed = 2773;
    // The man-overboard read-out (the first spare guidance label).
    static constexpr int kMob = 2774;
    // An otherwise empty line under the guidance: why alarms are not spoken.
    static constexpr int kSpeechNotice = 2775;
    static constexpr int kTimerClock = 2;
    static constexpr int kFirstAlarmTimer = 10;
    static constexpr COLORREF kGrey = 0xC0C0C0;
    static constexpr COLORREF kGuidance = 0xC00000;
    static constexpr COLORREF kAlarmRed = 0x0000C0;
    static constexpr COLORREF kAlarmGreen = 0x00FF00;
    // By night the guidance labels' dim grey: an alarm that is not active
    // must not look red, or the active one no longer stands out.
    static constexpr COLORREF kGuidanceNight = 0x606A5F;
    static constexpr COLORREF kInactiveNight = kGuidanceNight;
    // The static texts' night colour (both bars' status mirrors).
    static constexpr COLORREF kStaticNight = 0x408080;

    explicit CToolDialogBar3(QWidget* parent = nullptr);
    ~CToolDialogBar3() override;
    QWidget* Form() const { return form_; }
    static CToolDialogBar3* Instance();

    // The alarm period for GpsMonitor/Interval (ms).
    static int AlarmPeriod(int interval);
    void RaiseAlarm(int kind, const QString& text = QString());
    void ClearAlarm(int kind);
    void SetAlarmState(int kind, int state, const QString& text = QString());
    int GetAlarmState(int kind) const;
    bool IsAnyAlarmActive() const { return anyActive_ != 0; }
    // A guidance label's text and colour.
    void SetGuidance(int id, const QString& text, COLORREF colour);
    void ShowStatusText(int pane, const QString& text, COLORREF colour);
    void OnBarRefresh(int night);
    void OnTimer(int id);
    CToolDialogBar1::KivText* Label(int id) const;
    void SetInfoWindows(int on);
    void SyncInfoWindows();
    // The dialog's start: the bar becomes the process-wide one and its
    // clock timer 2 runs.
    void OnInitDialog();
    ZuDigitStatic* Clock() const { return clock_; }
    AlarmService& Alarms() { return *alarms_; }
    // The alarm service's speaker: the text through the application's
    // voice; without a voice (or a Japanese one for Japanese texts) the
    // notice below instead.
    void SpeakAlarm(const QString& text);
    // Shows why alarms are not spoken, each reason once in the program's
    // run (the beep still sounds); empty why shows nothing.
    void NoteSpeechMissing(const QString& why);
    // Timer 20: a second's look at the voice after texts were handed to it,
    // until it has spoken them or why it did not is shown.
    static constexpr int kTimerSpeechCheck = 20;
    const BarTimers& Timers() const { return timers_; }
    // Whether the message bar shows in navigation mode (ToolWnd/ToolWnd3).
    static int GetMessageWindowSetting();
    static void SetMessageWindowSetting(int on);

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    void UpdateClock();
    void CheckSpeech();
    QWidget* form_;
    std::map<int, CToolDialogBar1::KivText*> labels_;
    ZuDigitStatic* clock_ = nullptr;
    int states_[AlarmTextSlots::kKinds] = {};
    int anyActive_ = 0;
    int night_ = 0;
    // The colours the guidance lines and status mirrors were given, shown
    // by day; by night they show in the night's colours.
    std::map<int, COLORREF> dayColours_;
    QElapsedTimer lastSpoken_;  // since the last text handed to the voice
    BarTimers timers_;
    std::unique_ptr<AlarmService> alarms_;
};

// LOGPIXELSX of the screen.
int GetScreenDpiX();
// The titled layer of the project: 0 none, 1 shown, 2 hidden.
int TideLayerState(QemMgr* project, const QString& title);

// The frame's tool bar: constructed with the frame, docked only when it
// has been created (the program never creates it).
class KivToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit KivToolBar(QWidget* parent = nullptr) : QToolBar(parent)
    {
        setObjectName(QStringLiteral("toolBar"));
    }
    bool IsCreated() const { return created_; }

private:
    bool created_ = false;
};

// The search of one chart layer's elements lying in or crossing a sense
// area (longitude and latitude vertices).
class HazardSearch {
public:
    virtual ~HazardSearch() = default;
    // The distinct "分類" codes of the polygons found.
    virtual void PolygonCodes(QemLayer& layer, const std::vector<_FPOINT>& area, std::vector<int>& codes) = 0;
    // The points found (their positions) and the arcs found (their
    // vertices, one line each), appended; how many of both.
    virtual int Obstacles(QemLayer& layer, const std::vector<_FPOINT>& area,
                          std::vector<std::vector<_FPOINT>>& lines, std::vector<_FPOINT>& points) = 0;
};

// The hazards of the layer titled title: mode 1 the depth class of its
// polygons (0 none), mode 2 the number of points and arcs (appended to the
// lists). A missing layer finds nothing.
int FindHazardsInArea(QemMgr& project, const QString& title, int mode, const std::vector<_FPOINT>& area,
                      std::vector<std::vector<_FPOINT>>* lines, std::vector<_FPOINT>* points,
                      HazardSearch& search);

// Hazard searches of the sense area. The depth class of the codes found in
// "分類" (0 none, 1-5), given the safe-depth setting.
int AgroundClassOfCodes(const std::vector<int>& codes, int safeDepthCode);
// "%2d:%02d" of a time in seconds.
QString FormatHoursMinutes(int seconds);
