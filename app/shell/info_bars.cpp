// The position bar and the message bar: their labels, the mirrored status
// panes, the clock and the alarms.

#include <QtCore/QTime>
#include <QtCore/QTimerEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/shell/kiv2_app.h"
#include "app/shell/kiv_message_box.h"
#include "app/shell/position_text.h"
#include "app/shell/shell_bars.h"
#include "app/shell/speech.h"
#include "app/shell/system_env_mgr.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/gdi_color.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_digit_static.h"
#include "util/ui/zu_res_modules.h"

namespace {

using KivText = CToolDialogBar1::KivText;

// These pointers turn null by themselves when the bar they refer to is destroyed, so Instance()
// then returns null rather than a stale address. Each bar enters itself in OnInitDialog, and a bar
// built later replaces the earlier one.
QPointer<CToolDialogBar2> g_positionBar;
QPointer<CToolDialogBar3> g_messageBar;

int ScreenDpi()
{
    // A session without a primary screen counts as 96 dpi, at which SetFontSpec leaves heights
    // unscaled.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(screen->logicalDotsPerInch()) : 96;
}

// COLOR_BTNFACE by day; at night each byte divided by 5.
COLORREF FaceColour(int night)
{
    const COLORREF face = QColorToColorRef(QApplication::palette().color(QPalette::Button));
    if (!night) return face;
    // Integer division drops the fraction: a face of 240, 240, 240 becomes 48, 48, 48.
    return RGB(GetRValue(face) / 5, GetGValue(face) / 5, GetBValue(face) / 5);
}

// The bar's own pictures of icons 9404 and 9403 when the resources lack them.
QPixmap FixIcon(bool fix)
{
    const QIcon icon = ZuResModules::Instance().LoadIcon(fix ? 9404 : 9403);
    if (!icon.isNull()) return icon.pixmap(16, 16);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fix ? QColor(0, 192, 0) : QColor(128, 128, 128));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 12, 12);
    return pixmap;
}

// Makes a label, gives it its control id and enters it in the bar's map, where the bar finds it
// again by id. The parent widget owns the label; the map only points to it, so an entry must not
// be deleted through the map. Each id may be used once per bar, as a second label would take over
// the entry of the first.
CToolDialogBar1::KivText* AddLabel(QWidget* parent, int id, std::map<int, CToolDialogBar1::KivText*>& labels,
                                   const QString& text = QString())
{
    auto* label = new CToolDialogBar1::KivText(parent);
    SetDlgCtrlID(label, id);
    label->setText(text);
    labels[id] = label;
    return label;
}

const QString kToolWnd = QStringLiteral("ToolWnd");

}  // namespace

// ---- labels and timers ----

CToolDialogBar1::KivText::KivText(QWidget* parent) : QLabel(parent) {}

CToolDialogBar1::KivText::~KivText() { OnDestroy(); }

// Text meant for an open gauge as well must come through here: the base class's setText changes
// the label alone. The gauge gets the current text colour along with the text.
void CToolDialogBar1::KivText::SetText(const QString& text)
{
    setText(text);
    if (gauge_) gauge_->SetText(text, text_);
}

// The colour is stored because Apply builds the palette from it and later SetText and OpenGauge
// calls hand it on to the gauge.
void CToolDialogBar1::KivText::SetTextColor(COLORREF colour)
{
    text_ = colour;
    Apply();
    if (gauge_) gauge_->SetTextColor(colour);
}

// With onlyIfRemembered set, the gauge opens only if its stored setting says it was open; with 0,
// as on a double click, it opens regardless. A gauge already open, or an id that has none, makes
// the call do nothing, so callers may loop over mixed labels.
void CToolDialogBar1::KivText::OpenGauge(int onlyIfRemembered)
{
    const int id = GetDlgCtrlID(this);
    if (gauge_ || !CGaugeWnd::IsGaugeId(id)) return;
    if (onlyIfRemembered && !CGaugeWnd::GetOpenSetting(id)) return;
    gauge_ = CGaugeWnd::OpenGaugeWindow(id, window());
    // A new gauge knows nothing of the label yet, so it gets the present text and colour now
    // instead of waiting for the next SetText.
    gauge_->SetText(text(), text_);
    CGaugeWnd::SetOpenSetting(id, 1);
}

// The value of remember becomes the stored open setting. SetInfoWindows passes 1, so the gauges it
// closes come back with OpenGauge(1); a double click passes 0, so the gauge stays closed until
// asked for again. Without an open gauge the setting is left untouched.
void CToolDialogBar1::KivText::CloseGauge(int remember)
{
    if (!gauge_) return;
    // The gauge saves its placement as it goes.
    delete gauge_.data();
    gauge_ = nullptr;
    // Written after the gauge is gone, so that remember has the last word on the setting.
    CGaugeWnd::SetOpenSetting(GetDlgCtrlID(this), remember);
}

// Brings the window into line with a stored setting that may have been changed elsewhere: it opens
// a gauge marked open and deletes one marked closed. In the second case the setting is already
// off, so there is nothing to write back.
void CToolDialogBar1::KivText::SyncGauge()
{
    const int id = GetDlgCtrlID(this);
    if (!gauge_) {
        if (CGaugeWnd::IsGaugeId(id) && CGaugeWnd::GetOpenSetting(id)) OpenGauge(1);
    } else if (!CGaugeWnd::GetOpenSetting(id)) {
        delete gauge_.data();
        gauge_ = nullptr;
    }
}

void CToolDialogBar1::KivText::OnLButtonDblClk()
{
    if (gauge_)
        CloseGauge(0);
    else
        OpenGauge(0);
}

void CToolDialogBar1::KivText::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk();
    else
        QLabel::mouseDoubleClickEvent(event);
}

void CToolDialogBar1::KivText::SetBkColor(COLORREF colour)
{
    back_ = colour;
    Apply();
}

// The height is in pixels at 96 dpi and its sign is ignored. It is scaled to the screen and
// rounded: -22 at 120 dpi gives 27.5, hence 28 pixels. The lower limit of 1 is needed because Qt
// accepts only positive pixel sizes.
void CToolDialogBar1::KivText::SetFontSpec(int height, int weight)
{
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(std::abs(height) * ScreenDpi() / 96.0))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    setFont(f);
}

void CToolDialogBar1::KivText::Apply()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorRefToQColor(text_));
    // The value 0xFFFFFFFF means that no background was set, and the parent shows through. With a
    // colour set, the label must fill itself, since a plain label does not paint its Window
    // colour.
    if (back_ != 0xFFFFFFFF) {
        p.setColor(QPalette::Window, ColorRefToQColor(back_));
        setAutoFillBackground(true);
    }
    setPalette(p);
}

// Starting a running QBasicTimer stops it and begins a full new period. Calling this again with
// the same id therefore postpones the timeout, which RaiseAlarm relies on. Qt's own timer id can
// change with each start, so events are matched through IdOf.
void BarTimers::Set(int id, int periodMs)
{
    Entry& e = timers_[id];
    if (!e.timer) e.timer = std::make_unique<QBasicTimer>();
    e.period = periodMs;
    e.timer->start(periodMs, owner_);
}

void BarTimers::Kill(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.timer->stop();
    // Erasing the entry makes Period return 0 for this id, which SpeakAlarm takes as "not
    // running".
    timers_.erase(it);
}

int BarTimers::Period(int id) const
{
    auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.period;
}

// Translates the id in a Qt timer event into the bar's own. The result 0 means the timer is not
// one of these, and the bars then pass the event to their base class; 0 can therefore not serve as
// a timer id.
int BarTimers::IdOf(int qtTimerId) const
{
    for (const auto& [id, e] : timers_)
        if (e.timer->timerId() == qtTimerId) return id;
    return 0;
}

// ---- position bar ----

CToolDialogBar2::CToolDialogBar2(QWidget* parent) : ZuDialogBar(parent), timers_(this), form_(new QWidget)
{
    setObjectName(QStringLiteral("positionBar"));
    auto* layout = new QVBoxLayout(form_);
    gpsGroup_ = new QGroupBox(QStringLiteral("GPS 未使用"), form_);
    SetDlgCtrlID(gpsGroup_, kGpsGroup);
    auto* grid = new QGridLayout(gpsGroup_);
    icon_ = new QLabel(gpsGroup_);
    grid->addWidget(icon_, 0, 0, 2, 1);
    grid->addWidget(AddLabel(gpsGroup_, kLatitude, labels_), 0, 1);
    grid->addWidget(AddLabel(gpsGroup_, kLongitude, labels_), 1, 1);
    grid->addWidget(AddLabel(gpsGroup_, kSpeed, labels_), 2, 1);
    grid->addWidget(AddLabel(gpsGroup_, kCourse, labels_), 3, 1);
    layout->addWidget(gpsGroup_);
    auto* viewGroup = new QGroupBox(QStringLiteral("現在表示"), form_);
    SetDlgCtrlID(viewGroup, kViewGroup);
    auto* viewGrid = new QGridLayout(viewGroup);
    viewGrid->addWidget(AddLabel(viewGroup, kScale, labels_), 0, 0, 1, 2);
    viewGrid->addWidget(AddLabel(viewGroup, kMouseX, labels_), 1, 0);
    viewGrid->addWidget(AddLabel(viewGroup, kMouseY, labels_), 1, 1);
    layout->addWidget(viewGroup);
    // The stretch takes the spare height, so both groups stay together at the top of a tall bar.
    layout->addStretch(1);

    labels_[kLatitude]->SetFontSpec(16, 500);
    labels_[kLongitude]->SetFontSpec(16, 500);
    labels_[kSpeed]->SetFontSpec(-22, 800);
    labels_[kCourse]->SetFontSpec(-22, 800);
    for (int id : {kLatitude, kLongitude, kSpeed, kCourse}) labels_[id]->SetTextColor(kLabelColour);
    SetFixIcon(false);
    // Comes last, because from here on Instance() hands out this bar and its labels and icon must
    // exist.
    OnInitDialog();
}

void CToolDialogBar2::OnInitDialog()
{
    g_positionBar = this;
    timers_.Set(kTimerInit, 1500);
}

void CToolDialogBar2::timerEvent(QTimerEvent* e)
{
    // Timer 3 only marks the end of the bar's start; it stops at once.
    if (const int id = timers_.IdOf(e->timerId()))
        timers_.Kill(id);
    else
        ZuDialogBar::timerEvent(e);
}

void CToolDialogBar2::SetInfoWindows(int on)
{
    for (int id : {kLatitude, kLongitude, kSpeed, kCourse}) {
        if (on)
            labels_[id]->OpenGauge(1);
        else
            labels_[id]->CloseGauge(1);
    }
}

void CToolDialogBar2::SyncInfoWindows()
{
    // A hidden bar leaves its gauges as they are; otherwise a stored setting could open a window
    // for a bar that is not shown.
    if (!isVisible()) return;
    for (int id : {kLatitude, kLongitude, kSpeed, kCourse}) labels_[id]->SyncGauge();
}

// The form belongs to the bar once it is docked; a bar never docked keeps it.
CToolDialogBar2::~CToolDialogBar2()
{
    if (Content() != form_) delete form_;
}

CToolDialogBar2* CToolDialogBar2::Instance() { return g_positionBar.data(); }

// Returns null for an id that has no label on this bar, so the result must be checked.
CToolDialogBar1::KivText* CToolDialogBar2::Label(int id) const
{
    auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

void CToolDialogBar2::SetFixIcon(bool fix)
{
    fixIcon_ = fix;
    icon_->setPixmap(FixIcon(fix));
}

// Expects degrees, with the longitude in x and the latitude in y. The sign only selects the
// letter: a latitude of -33.5 is formatted as 33.5 after " S", and zero counts as north or east.
void CToolDialogBar2::ShowPosition(const _FPOINT& pos, double speed, double course)
{
    QString lat, lon;
    // Southern and western positions get their own letters rather than a
    // minus sign after "N" or "E".
    FormatDegMinString(lat, std::fabs(pos.y), 4);
    FormatDegMinString(lon, std::fabs(pos.x), 4);
    labels_[kLatitude]->SetText((pos.y < 0 ? QStringLiteral(" S") : QStringLiteral(" N")) + lat);
    labels_[kLongitude]->SetText((pos.x < 0 ? QStringLiteral("W") : QStringLiteral("E")) + lon);
    // Converts km/h to knots, a nautical mile being 1852 m: 18.52 km/h is shown as 10.0 kt.
    labels_[kSpeed]->SetText(TextFormat(u"%6.1f kt", speed * 1000 / 1852));
    labels_[kCourse]->SetText(TextFormat(u"%6.1f deg", course));
    SetFixIcon(true);
}

void CToolDialogBar2::ShowNoFix()
{
    SetFixIcon(false);
    // Uses SetText, so that open gauges lose the old position too and do not go on showing it as
    // current.
    for (int id : {kLatitude, kLongitude, kSpeed, kCourse})
        labels_[id]->SetText(QStringLiteral(" ***********"));
}

void CToolDialogBar2::SetCaption(const QString& text) { gpsGroup_->setTitle(text); }

QString CToolDialogBar2::GetCaption() const { return gpsGroup_->title(); }

void CToolDialogBar2::ShowStatusText(int pane, const QString& text, COLORREF /*colour*/)
{
    if (pane == 3) {
        // Pane 3 carries both coordinates in one text, separated by spaces. The first word goes to
        // the left field and the second to the right; value() yields an empty string for a missing
        // word, so a short or empty text clears the fields.
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        labels_[kMouseX]->setText(QStringLiteral(" ") + words.value(0));
        labels_[kMouseY]->setText(words.value(1));
    } else if (pane == 4) {
        labels_[kScale]->setText(text);
    }
}

void CToolDialogBar2::OnBarRefresh(int night)
{
    night_ = night;
    const COLORREF face = FaceColour(night);
    QPalette p = form_->palette();
    p.setColor(QPalette::Window, ColorRefToQColor(face));
    p.setColor(QPalette::WindowText,
               night ? ColorRefToQColor(0x808080) : QApplication::palette().color(QPalette::ButtonText));
    // Without automatic filling, the form would not paint the Window colour set in its palette.
    form_->setAutoFillBackground(true);
    form_->setPalette(p);
    // By night the mirrored panes take the statics' colour and the four
    // fields, given no night colour, the night look's text: the day's dark
    // green is lost on the night's face.
    for (auto& [id, label] : labels_) {
        // The labels fill their own background once they have a colour, so each must get the new
        // face or it would stand out as a patch of the old one.
        label->SetBkColor(face);
        if (id == kScale || id == kMouseX || id == kMouseY)
            label->SetTextColor(night ? CToolDialogBar3::kStaticNight : 0);
        else
            label->SetTextColor(night ? kNightPaletteText : kLabelColour);
    }
    form_->update();
}

// ---- message bar ----

CToolDialogBar3::CToolDialogBar3(QWidget* parent)
    : ZuDialogBar(parent),
      form_(new QWidget),
      timers_(this),
      alarms_(std::make_unique<AlarmService>(MakeDesktopBeeper(),
                                             [this](const QString& text) { SpeakAlarm(text); }))
{
    setObjectName(QStringLiteral("messageBar"));
    auto* layout = new QVBoxLayout(form_);
    // Lines close together, as the bar's dialog has them: with the style's
    // spacing the trip counter, the last line, is cut at a window 750 high.
    layout->setSpacing(1);
    layout->setContentsMargins(6, 2, 6, 2);
    // The mirrors and the alarm lines, like the spare guidance lines below,
    // take room only with a text: with the man-overboard read-out and the
    // speech notice shown, the pane's last line would be cut otherwise.
    for (int id : {kStatus1, kStatus2}) {
        layout->addWidget(AddLabel(form_, id, labels_));
        labels_[id]->setVisible(false);
    }
    const int dpi = ScreenDpi();
    for (int k = 0; k < AlarmTextSlots::kKinds; ++k) {
        // The alarm kind is the common index: it is added to kFirstAlarm for the label and to
        // kFirstAlarmTimer for the timer, and it selects the entry in states_. The ids in each
        // range must stay consecutive.
        KivText* label = AddLabel(form_, kFirstAlarm + k, labels_);
        label->SetFontSpec(16, 800);
        label->SetTextColor(0x5A00);
        label->setVisible(false);
        layout->addWidget(label);
    }
    const QString guidance[] = {QStringLiteral("次のWP"), QStringLiteral("次のWPまで"),
                                QStringLiteral("最終目的地まで"), QStringLiteral("GPS航行積算")};
    for (int i = 0; i < 7; ++i) {
        // Seven consecutive ids from kNextWayPoint on; only the first four have a caption to start
        // with.
        KivText* label = AddLabel(form_, kNextWayPoint + i, labels_, i < 4 ? guidance[i] : QString());
        label->SetFontSpec(-13, 800);
        label->SetTextColor(kGrey);
        // The man-overboard read-out heads the pane, seen before all else,
        // and only while a mark is set. The lines below the trip counter
        // take room only with a text: at a laptop's window height the
        // counter would be cut otherwise.
        if (i >= 4) label->setVisible(false);
        // The speech notice is a sentence: it wraps at the pane's width.
        if (kNextWayPoint + i == kSpeechNotice) label->setWordWrap(true);
        if (kNextWayPoint + i == kMob)
            layout->insertWidget(0, label);
        else
            layout->addWidget(label);
    }
    clock_ = new ZuDigitStatic(form_);
    SetDlgCtrlID(clock_, kClock);
    // Multiplying before dividing keeps the fraction that integer division would lose: at 120 dpi
    // this gives 30, whereas 120 / 96 alone would be 1.
    clock_->setMinimumHeight(int(24 * dpi / 96));
    clock_->setVisible(false);
    layout->addWidget(clock_);
    layout->addStretch(1);
    // Needs the clock and all labels built. Besides the day colours, this gives each alarm line
    // its first state, shown inactive or hidden according to the settings.
    OnBarRefresh(0);
    OnInitDialog();
}

void CToolDialogBar3::OnInitDialog()
{
    timers_.Set(kTimerClock, 1000);
    // Fills the clock at once; the timer would first do so a second later.
    UpdateClock();
    g_messageBar = this;
    // The service calls back into SpeakAlarm, which may write to a label, so it starts only after
    // the bar is complete.
    alarms_->Start();
}

void CToolDialogBar3::SetInfoWindows(int on)
{
    // The alarm, guidance and status labels; the ones without a gauge
    // ignore it.
    for (auto& [id, label] : labels_) {
        if (on)
            label->OpenGauge(1);
        else
            label->CloseGauge(1);
    }
}

void CToolDialogBar3::SyncInfoWindows()
{
    if (!isVisible()) return;
    for (auto& [id, label] : labels_) label->SyncGauge();
}

CToolDialogBar3::~CToolDialogBar3()
{
    // The same ownership rule as in the position bar: only a form that was never docked is deleted
    // here.
    if (Content() != form_) delete form_;
}

CToolDialogBar3* CToolDialogBar3::Instance() { return g_messageBar.data(); }

CToolDialogBar1::KivText* CToolDialogBar3::Label(int id) const
{
    auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

// Takes seconds and returns milliseconds: one interval plus 1.5 s of slack, but at least 3 s. An
// interval of 2 gives 3500; 1 would give 2500 and is raised to 3000, as are zero and negative
// values.
int CToolDialogBar3::AlarmPeriod(int interval) { return std::max(3000, interval * 1000 + 1500); }

void CToolDialogBar3::RaiseAlarm(int kind, const QString& text)
{
    if (kind < 0 || kind >= AlarmTextSlots::kKinds) return;
    const int interval = ZuProfile::GetInt(QStringLiteral("GpsMonitor"), QStringLiteral("Interval"), 2);
    // Each raise restarts the period, so an alarm raised again in time stays on. A kind that
    // OnTimer handles is cleared once no raise has come for that long, without the sender having
    // to end it.
    timers_.Set(kFirstAlarmTimer + kind, AlarmPeriod(interval));
    SetAlarmState(kind, 1, text);
    anyActive_ = 1;
    // The setting is read at each raise, so a changed beep takes effect with the next one.
    AlarmTextSlots::SetBeepType(SystemEnvMgr::GetSenseWarnBeep());
}

void CToolDialogBar3::ClearAlarm(int kind)
{
    if (kind < 0 || kind >= AlarmTextSlots::kKinds) return;
    timers_.Kill(kFirstAlarmTimer + kind);
    SetAlarmState(kind, 2);
    // The beep is shared by all kinds. With two alarms active, clearing the first returns here and
    // leaves the beep on; clearing the second finds no state 1 and resets it.
    for (int state : states_)
        if (state == 1) return;
    AlarmTextSlots::SetBeepType(0);
    anyActive_ = 0;
}

int CToolDialogBar3::GetAlarmState(int kind) const
{
    return kind >= 0 && kind < AlarmTextSlots::kKinds ? states_[kind] : 0;
}

// State 0 hides the line, 1 shows it as an active alarm, and 2 shows it inactive in a muted
// colour. Only state 1 can put a text to be spoken into the kind's slot; the other two empty it.
// The beep and the timers are left to RaiseAlarm and ClearAlarm.
void CToolDialogBar3::SetAlarmState(int kind, int state, const QString& text)
{
    if (kind < 0 || kind >= AlarmTextSlots::kKinds) return;
    states_[kind] = state;
    KivText* label = labels_[kFirstAlarm + kind];
    if (state == 0) {
        label->SetText(QString());
        label->setVisible(false);
        AlarmTextSlots::SetText(kind, QString());
        return;
    }
    const AlarmTexts& texts = AlarmTextsOf(kind);
    // Kind 0 may name its hazard; the others always show their own text.
    const QString shown = kind == kAlarmAground && !text.isEmpty() ? text : QString::fromUtf16(texts.label);
    label->SetText(shown);
    label->setVisible(!shown.isEmpty());
    if (state == 1) {
        // A setting of 0 puts no text in the slot, 1 takes the English text and any other value
        // the Japanese one. SpeakAlarm and CheckSpeech make the same distinction when they ask
        // whether a voice is missing.
        const int speak = SystemEnvMgr::GetSenseWarnSpeak();
        if (speak != 0)
            AlarmTextSlots::SetText(kind, QString::fromUtf16(speak == 1 ? texts.english : texts.japanese));
        label->SetTextColor(kind == kAlarmWayPoint ? kAlarmGreen : kAlarmRed);
        // A repeated raise of an active alarm passes here too and is logged again.
        if (!shown.isEmpty())
            if (CKiv2App* app = GetKiv2App()) app->WriteLogText(shown);
    } else {
        AlarmTextSlots::SetText(kind, QString());
        label->SetTextColor(night_ ? kInactiveNight : kGrey);
    }
}

void CToolDialogBar3::SetGuidance(int id, const QString& text, COLORREF colour)
{
    // An id without a label is ignored.
    if (KivText* label = Label(id)) {
        label->SetText(text);
        // Filled by night, a line takes the night's colour as a line
        // recoloured by the night does.
        dayColours_[id] = colour;
        label->SetTextColor(night_ ? kGuidanceNight : colour);
        // Lines after kSailed take up room only while they have a text, so an empty text removes
        // them; the lines up to kSailed stay visible even when empty.
        if (id > kSailed) label->setVisible(!text.isEmpty());
    }
}

void CToolDialogBar3::SpeakAlarm(const QString& text)
{
    CKiv2App* app = GetKiv2App();
    if (!app) return;
    const QString missing = app->SpeechMissing(SystemEnvMgr::GetSenseWarnSpeak() != 1);
    // A non-empty answer is the reason why speech cannot work. The notice is then shown in place
    // of the spoken text, and no check is started.
    if (!missing.isEmpty()) return NoteSpeechMissing(missing);
    // Never waits: the cycle runs on the interface thread.
    app->Speak(text, CKiv2App::kSpeakAsync);
    // A voice may take the text and never be heard: looked at until it has
    // had the time to speak it.
    lastSpoken_.start();
    // A check already running is not restarted, since texts coming less than a second apart would
    // keep pushing it back. The restarted lastSpoken_ is enough to prolong the checking.
    if (!timers_.Period(kTimerSpeechCheck)) timers_.Set(kTimerSpeechCheck, 1000);
}

void CToolDialogBar3::CheckSpeech()
{
    CKiv2App* app = GetKiv2App();
    const QString missing = app ? app->SpeechMissing(SystemEnvMgr::GetSenseWarnSpeak() != 1) : QString();
    if (!missing.isEmpty()) NoteSpeechMissing(missing);
    // The checks end once a problem has been reported, the application is gone, or the last text
    // is older than the speaking time plus 2 s. As they run a second apart, this slack leaves room
    // for a check after the voice should have been heard.
    if (!missing.isEmpty() || !app || !lastSpoken_.isValid() ||
        lastSpoken_.elapsed() > SpeechProgress::kSpeakingMs + 2000)
        timers_.Kill(kTimerSpeechCheck);
}

void CToolDialogBar3::NoteSpeechMissing(const QString& why)
{
    CKiv2App* app = GetKiv2App();
    // The application decides through FirstSpeechNotice whether this reason is to be shown;
    // without an application the notice is shown each time.
    if (why.isEmpty() || (app && !app->FirstSpeechNotice(why))) return;
    SetGuidance(kSpeechNotice, SpeechMissingText(why), kGuidance);
}

void CToolDialogBar3::ShowStatusText(int pane, const QString& text, COLORREF colour)
{
    // This bar mirrors only panes 1 and 2; the position bar takes 3 and 4.
    if (pane != 1 && pane != 2) return;
    const int id = pane == 1 ? kStatus1 : kStatus2;
    KivText* label = labels_[id];
    label->SetText(text);
    label->setVisible(!text.isEmpty());
    // The caller's colour is kept even by night, so that OnBarRefresh can restore it by day.
    dayColours_[id] = colour;
    label->SetTextColor(night_ ? kStaticNight : colour);
    label->SetBkColor(FaceColour(night_));
}

void CToolDialogBar3::OnBarRefresh(int night)
{
    night_ = night;
    const COLORREF face = FaceColour(night);
    QPalette p = form_->palette();
    p.setColor(QPalette::Window, ColorRefToQColor(face));
    form_->setAutoFillBackground(true);
    form_->setPalette(p);
    if (night)
        clock_->SetColor(0x3C5F7A, 0x406480);
    else
        clock_->SetColor(0x78BEF5, 0x80C8FF);
    clock_->SetBkColor(face);
    for (auto& [id, label] : labels_) label->SetBkColor(face);
    for (int id = kNextWayPoint; id <= kSailed; ++id)
        labels_[id]->SetTextColor(night ? kGuidanceNight : kGrey);
    // The notice and the mirrors keep their own colours by day.
    for (int id : {kSpeechNotice, kStatus1, kStatus2}) {
        // A line that has had no text yet has no stored colour and is left alone; it gets its
        // colour together with its first text.
        const auto day = dayColours_.find(id);
        if (night)
            labels_[id]->SetTextColor(id == kSpeechNotice ? kGuidanceNight : kStaticNight);
        else if (day != dayColours_.end())
            labels_[id]->SetTextColor(day->second);
    }
    // Only the colours follow the time of day: an alarm that is active stays
    // active (its label, its speech and its timer are left as they are).
    for (int k = 0; k < AlarmTextSlots::kKinds; ++k)
        if (states_[k] != 1) SetAlarmState(k, SystemEnvMgr::GetSenseWarnObject(k + 1) ? 2 : 0);
    form_->update();
}

void CToolDialogBar3::OnTimer(int id)
{
    if (id == kTimerClock) {
        UpdateClock();
    } else if (id == kTimerSpeechCheck) {
        CheckSpeech();
    } else if (id >= kFirstAlarmTimer && id < kFirstAlarmTimer + AlarmTextSlots::kKinds - 1) {
        // ClearAlarm also stops the timer, so it fires once per period and not again until the
        // next raise.
        ClearAlarm(id - kFirstAlarmTimer);
    }
}

void CToolDialogBar3::UpdateClock()
{
    const QTime now = QTime::currentTime();
    // Two digits each with leading zeros, as in 07:05:09, so the display keeps its width.
    clock_->SetText(TextFormat(u"%02d:%02d:%02d", now.hour(), now.minute(), now.second()));
}

void CToolDialogBar3::timerEvent(QTimerEvent* e)
{
    if (const int id = timers_.IdOf(e->timerId()))
        OnTimer(id);
    else
        ZuDialogBar::timerEvent(e);
}

int CToolDialogBar3::GetMessageWindowSetting()
{
    // With nothing stored, the setting counts as on.
    return ZuProfile::GetInt(kToolWnd, QStringLiteral("ToolWnd3"), 1);
}

void CToolDialogBar3::SetMessageWindowSetting(int on)
{
    ZuProfile::WriteInt(kToolWnd, QStringLiteral("ToolWnd3"), on);
}
