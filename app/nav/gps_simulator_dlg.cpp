/*
 * Runs a simulated vessel that feeds GPS sentences to the rest of the program. The form is built
 * in code, the constructor picks up its controls and the stored settings, and OnInitDialog gives
 * them ranges and starts the timer. Each tick turns the lever positions into speed and course,
 * moves the position by dead reckoning or along the navigation route, refreshes the displays and
 * posts a sentence to the receiver if there is one. The position is held as longitude in x and
 * latitude in y, and UTM metres are used for the movement itself. Closing goes through OnDestroy
 * once, whichever way the dialog ends.
 */
#include "app/nav/gps_simulator_dlg.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "app/nav/nav_host.h"
#include "app/nav/route_store.h"
#include "platform/core/posted_messages.h"
#include "platform/ui/dialog_item.h"
#include "util/core/zu_profile.h"
#include "util/ui/zu_dialog_forms.h"
#include "util/ui/zu_digit_static.h"

namespace {

const QString kSection = QStringLiteral("GpsSimulatorDlg");
constexpr int kHelpId = 57670;
constexpr double kPi = 3.14159265358979323846;

// Set at the end of OnInitDialog and cleared in OnDestroy. As a QPointer it also turns null if the
// dialog is deleted.
QPointer<CGpsSimulatorDlg> g_current;

using ZuDialogForms::Tagged;

// The box is returned without a parent; the grid layout that the caller adds it to gives it one,
// and content becomes a child of the box.
QGroupBox* Group(const QString& title, QWidget* content)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

// The ids given here are the ones the constructor looks up, and the widget types must match its
// casts: a slider replaced by another type would leave a null pointer that OnInitDialog then uses.
void BuildForm(QWidget* body)
{
    auto* grid = new QGridLayout(body);
    auto* courseDisplay = Tagged(new ZuDigitStatic, CGpsSimulatorDlg::kCourseDisplay);
    auto* speedDisplay = Tagged(new ZuDigitStatic, CGpsSimulatorDlg::kSpeedDisplay);
    courseDisplay->setMinimumSize(120, 40);
    speedDisplay->setMinimumSize(120, 40);
    grid->addWidget(Group(QStringLiteral("Course"), courseDisplay), 0, 0);
    grid->addWidget(Group(QStringLiteral("Speed (Knots)"), speedDisplay), 0, 1);

    auto* throttleBox = new QGroupBox(QStringLiteral("THROTTLE"));
    auto* throttleLayout = new QVBoxLayout(throttleBox);
    throttleLayout->addWidget(new QLabel(QStringLiteral("AHEAD")));
    auto* throttle = Tagged(new QSlider(Qt::Vertical), CGpsSimulatorDlg::kThrottle);
    throttle->setMinimumHeight(140);
    throttleLayout->addWidget(throttle, 1, Qt::AlignHCenter);
    throttleLayout->addWidget(new QLabel(QStringLiteral("ASTERN")));
    throttleLayout->addWidget(Tagged(new QPushButton(QStringLiteral("&STOP")), CGpsSimulatorDlg::kStop));
    // The throttle spans rows 1 and 2 of the left column, so the rate box and the limits can stack
    // beside it on the right.
    grid->addWidget(throttleBox, 1, 0, 2, 1);

    auto* rateBox = new QGroupBox(QStringLiteral("RATE OF TURN"));
    auto* rateLayout = new QGridLayout(rateBox);
    rateLayout->addWidget(Tagged(new QLabel(QStringLiteral("PORT")), 2760), 0, 0);
    rateLayout->addWidget(Tagged(new QLabel(QStringLiteral("STARBOARD")), 2761), 0, 2, Qt::AlignRight);
    rateLayout->addWidget(Tagged(new QSlider(Qt::Horizontal), CGpsSimulatorDlg::kRate), 1, 0, 1, 3);
    rateLayout->addWidget(Tagged(new QPushButton(QStringLiteral("&0")), CGpsSimulatorDlg::kRateZero), 2, 1);
    grid->addWidget(rateBox, 1, 1);

    auto* limits = new QGridLayout;
    limits->addWidget(new QLabel(QStringLiteral("MaxSpeed\n (Knots)")), 0, 0);
    limits->addWidget(new QLabel(QStringLiteral("Max Rate\n (degree/min)")), 0, 1);
    limits->addWidget(Tagged(new QComboBox, CGpsSimulatorDlg::kMaxSpeedCombo), 1, 0);
    limits->addWidget(Tagged(new QComboBox, CGpsSimulatorDlg::kMaxRateCombo), 1, 1);
    grid->addLayout(limits, 2, 1);

    auto* positionDisplay = Tagged(new ZuDigitStatic, CGpsSimulatorDlg::kPositionDisplay);
    positionDisplay->setMinimumSize(280, 36);
    grid->addWidget(Group(QStringLiteral("Position"), positionDisplay), 3, 0, 1, 2);
    auto* route = new QHBoxLayout;
    route->addWidget(Tagged(new QCheckBox(QStringLiteral("AutoPilot")), CGpsSimulatorDlg::kAutoPilot));
    route->addWidget(Tagged(new QSlider(Qt::Horizontal), CGpsSimulatorDlg::kProgress), 1);
    grid->addLayout(route, 4, 0, 1, 2);

    // OnInitDialog finds these buttons again by the same ids: 1, 2 and kHelpId.
    QHBoxLayout* buttons = ZuDialogForms::ButtonRow(
        {{QStringLiteral("OK"), 1}, {QStringLiteral("キャンセル"), 2}, {QStringLiteral("ヘルプ"), kHelpId}});
    grid->addLayout(buttons, 5, 0, 1, 2);
}

// Called in the constructor's initializer list, so the form is in place before the base class is
// built with its id.
UINT SimulatorForm() { return ZuDialogForms::Ensure(CGpsSimulatorDlg::kTemplateId, BuildForm); }

}  // namespace

CGpsSimulatorDlg::CGpsSimulatorDlg(QWidget* parent) : ZuDialogBase(SimulatorForm(), parent)
{
    setWindowTitle(QStringLiteral("GPS Simulator"));
    SetPlacementSection(kSection, ZuPosArea::kVirtualScreen, true);
    // Settings come from the profile, with the last argument as the default. The check on maxSpeed
    // below is written as a negation so that a NaN is replaced too, not just zero and negative
    // values.
    acc = ZuProfile::GetDouble(kSection, QStringLiteral("Acc"), 2);
    maxSpeed = ZuProfile::GetDouble(kSection, QStringLiteral("MaxSpeed"), 50);
    maxCourse = ZuProfile::GetDouble(kSection, QStringLiteral("MaxCourse"), 360);
    speed = ZuProfile::GetDouble(kSection, QStringLiteral("Speed"), 0);
    course = ZuProfile::GetDouble(kSection, QStringLiteral("Course"), 0);
    // A zero limit would divide the throttle's rule by zero.
    if (!(maxSpeed > 0)) maxSpeed = 50;
    // OnTimer takes the sentence's time from this function, so replacing it changes the time
    // stamps without touching the movement.
    clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, &CGpsSimulatorDlg::OnTimer);

    throttle_ = qobject_cast<QSlider*>(GetDlgItem(this, kThrottle));
    rate_ = qobject_cast<QSlider*>(GetDlgItem(this, kRate));
    progress_ = qobject_cast<QSlider*>(GetDlgItem(this, kProgress));
    autoPilotBox_ = qobject_cast<QCheckBox*>(GetDlgItem(this, kAutoPilot));
    maxSpeedCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kMaxSpeedCombo));
    maxRateCombo_ = qobject_cast<QComboBox*>(GetDlgItem(this, kMaxRateCombo));
    courseDisplay_ = dynamic_cast<ZuDigitStatic*>(GetDlgItem(this, kCourseDisplay));
    speedDisplay_ = dynamic_cast<ZuDigitStatic*>(GetDlgItem(this, kSpeedDisplay));
    positionDisplay_ = dynamic_cast<ZuDigitStatic*>(GetDlgItem(this, kPositionDisplay));
}

// Covers deletion without done(), for example by the parent window. After done() the flag is
// already set, and the profile is not written a second time.
CGpsSimulatorDlg::~CGpsSimulatorDlg()
{
    if (!destroyed_) OnDestroy();
}

// The dialog deletes itself after done(), so the caller must not delete it or keep the raw pointer
// past closing; Current() is the way to reach it later. The start position is set before Create so
// that the first display and the first tick work from it.
CGpsSimulatorDlg* CGpsSimulatorDlg::Open()
{
    NavHost& host = GetNavHost();
    auto* dlg = new CGpsSimulatorDlg(host.MainWindow());
    host.ViewCentre(dlg->pos);
    dlg->Create(kTemplateId);
    return dlg;
}

CGpsSimulatorDlg* CGpsSimulatorDlg::Current() { return g_current.data(); }

BOOL CGpsSimulatorDlg::OnInitDialog()
{
    ZuDialogBase::OnInitDialog();
    for (const auto& [id, image] : {std::pair{1, 3003u}, {2, 3004u}, {kHelpId, 3005u}, {kStop, 0u}}) {
        if (QAbstractButton* b = AddShadeButton(id, image)) {
            // Stop moves only the lever. The speed then falls tick by tick in OnTimer: with a
            // limit of 50 and acc 2, 10 knots becomes 9.62 after the first tick.
            if (id == kStop) connect(b, &QAbstractButton::clicked, this, [this] { throttle_->setValue(0); });
            if (id == kHelpId)
                connect(b, &QAbstractButton::clicked, this, [] { GetNavHost().ShowDialogHelp(kTemplateId); });
        }
    }
    if (auto* zero = qobject_cast<QAbstractButton*>(GetDlgItem(this, kRateZero)))
        connect(zero, &QAbstractButton::clicked, this, [this] { rate_->setValue(0); });

    ShowCourse();
    ShowSpeed();
    ShowPosition();
    // The lever's top is its minimum: full ahead is -100, as the sentence's
    // rule reads it.
    throttle_->setRange(-100, 100);
    throttle_->setInvertedAppearance(true);
    throttle_->setTickInterval(20);
    throttle_->setTickPosition(QSlider::TicksBothSides);
    throttle_->setValue(0);
    rate_->setRange(-30, 30);
    rate_->setTickInterval(10);
    rate_->setTickPosition(QSlider::TicksBelow);
    rate_->setValue(0);
    // The slider counts thousandths of the route length, a scale that OnProgressMoved and OnTimer
    // both rely on.
    progress_->setRange(0, 1000);
    connect(progress_, &QSlider::sliderMoved, this, &CGpsSimulatorDlg::OnProgressMoved);
    connect(autoPilotBox_, &QCheckBox::clicked, this, [this] { OnAutoPilotClicked(); });

    for (int v = 10; v <= 90; v += 10) maxSpeedCombo_->addItem(QString::number(v));
    for (int v : {30, 60, 90, 120, 150, 180}) maxRateCombo_->addItem(QString::number(v));
    // A limit that no item shows (the default 360) stays in force.
    const int speedIndex = maxSpeedCombo_->findText(QString::asprintf("%.0f", maxSpeed));
    const int rateIndex = maxRateCombo_->findText(QString::asprintf("%.0f", maxCourse));
    maxSpeedCombo_->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
    maxRateCombo_->setCurrentIndex(rateIndex < 0 ? 0 : rateIndex);
    // activated reports only choices made by the user, so setting the index above does not
    // overwrite the stored limits with what the boxes happen to show.
    connect(maxSpeedCombo_, &QComboBox::activated, this, &CGpsSimulatorDlg::OnMaxSpeedChanged);
    connect(maxRateCombo_, &QComboBox::activated, this, &CGpsSimulatorDlg::OnMaxRateChanged);

    // The levers' keys reach the dialog whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // Started last, because OnTimer reads the levers and writes the displays without checking
    // them.
    timer_.start();
    g_current = this;
    return TRUE;
}

// Text that is no number gives 0 and is ignored, which keeps maxSpeed positive for the division in
// OnTimer. A lower limit bites at the next tick: at 50 knots, choosing 10 cuts the speed to 10 in
// one step.
void CGpsSimulatorDlg::OnMaxSpeedChanged(int index)
{
    const int value = maxSpeedCombo_->itemText(index).toInt();
    if (value <= 0) return;
    maxSpeed = value;
    ZuProfile::WriteDouble(kSection, QStringLiteral("MaxSpeed"), maxSpeed);
}

// The value is in degrees per minute at full lever, and OnTimer scales it down to one tick.
void CGpsSimulatorDlg::OnMaxRateChanged(int index)
{
    const int value = maxRateCombo_->itemText(index).toInt();
    if (value <= 0) return;
    maxCourse = value;
    ZuProfile::WriteDouble(kSection, QStringLiteral("MaxCourse"), maxCourse);
}

// Ticking the box with a usable route loads the track, measures it and puts the vessel at its
// start. In the other cases the box ends up unticked and the rate lever works again. setChecked
// does not emit clicked, so the corrections here do not call the handler again.
void CGpsSimulatorDlg::OnAutoPilotClicked()
{
    RouteStore* store = GetNavHost().Routes();
    // The index is checked before the route is read, and the route must have a waypoint because
    // the first one is taken below.
    const bool routeOk = store && store->navRoute >= 0 && store->navRoute < store->GetRouteCount() &&
                         !store->routes[store->navRoute].wayPoints.empty();
    if (autoPilotBox_->isChecked() && routeOk) {
        if (store->navTrack.empty()) store->ProjectRouteToUtm(store->navRoute, store->navTrack);
        if (store->navTrack.size() < 2) {
            // Nothing to follow: the box says so.
            autoPilotBox_->setChecked(false);
            return;
        }
        routePoints = store->navTrack;
        const RouteWayPoint* first = store->GetWayPoint(store->routes[store->navRoute].wayPoints[0]);
        const _FPOINT start = first ? first->pos : _FPOINT();
        // The zone follows the first waypoint's longitude and must be set before
        // MoveToRouteDistance turns track points back into longitude and latitude.
        tm_.SetZoneFromLon(start.x);
        // routeDist[i] is the distance along the track from its start to point i. Points (0,0),
        // (3,4) and (3,10) give 0, 5 and 11, and the last entry is the route length.
        routeDist.assign(1, 0.0);
        for (size_t i = 1; i < routePoints.size(); ++i)
            routeDist.push_back(routeDist.back() + std::hypot(routePoints[i].x - routePoints[i - 1].x,
                                                              routePoints[i].y - routePoints[i - 1].y));
        routeLength = routeDist.back();
        travelled = 0;
        autoPilot = 1;
        rate_->setEnabled(false);
        pos = _FPOINT(start.x, start.y);
        ShowPosition();
        return;
    }
    if (autoPilotBox_->isChecked()) autoPilotBox_->setChecked(false);
    autoPilot = 0;
    rate_->setEnabled(true);
}

// Dragging to 250 on a 5000 m route sets travelled to 1250 m, and the next tick continues from
// there. sliderMoved belongs to dragging, so the timer's own setValue does not come back here
// while the thumb is not held.
void CGpsSimulatorDlg::OnProgressMoved(int position)
{
    if (routePoints.size() < 2) return;
    travelled = position * routeLength / 1000;
    MoveToRouteDistance(travelled);
    ShowPosition();
}

// Finds the leg that holds distance x and interpolates along it. With distances 0, 5 and 11, x = 8
// picks the second leg, 3 m into its 6, so the point lies halfway. At exactly 5 the second leg is
// taken, at its start.
void CGpsSimulatorDlg::MoveToRouteDistance(double x)
{
    // A two-waypoint route is a route too: one leg to run.
    if (!autoPilotBox_->isChecked() || routeDist.size() < 2 || routePoints.size() < routeDist.size()) return;
    const size_t last = routeDist.size() - 1;
    size_t i = 1;
    while (i < last && !(x < routeDist[i])) ++i;
    const size_t a = i - 1;
    const double dx = routePoints[i].x - routePoints[a].x;
    const double dy = routePoints[i].y - routePoints[a].y;
    const double length = std::hypot(dx, dy);
    const double along = x - routeDist[a];
    double e = routePoints[a].x, n = routePoints[a].y;
    // Two equal points give a leg of no length; the point itself is then used and the division
    // skipped.
    if (length > 0) {
        // Beyond the end it goes on along the last leg.
        e += along * dx / length;
        n += along * dy / length;
    }
    double lon = 0, lat = 0;
    // If the conversion fails, the old position stays.
    if (tm_.UtmToLonLat(e, n, lon, lat, true)) pos = _FPOINT(lon, lat);
}

void CGpsSimulatorDlg::OnTimer()
{
    // The values from before the tick are kept so that the distance uses the mean speed and the
    // heading halfway through the turn.
    double speed0 = speed;
    double courseAvg = course;

    int p = -throttle_->value();
    // Full ahead, -100 on the slider, becomes 99, so the speed settles towards 99% of the limit. A
    // centred lever gives 1 rather than 0; from rest that adds 0.02 knots at acc 2, which the
    // cut-off below 1 knot turns back into 0.
    p = p > 0 ? p - 1 : p + 1;
    const double d = p - speed / maxSpeed * 100;
    if (d != 0) {
        speed += acc * d / 100;
        if (speed > maxSpeed)
            speed = maxSpeed;
        else if (speed < -maxSpeed)
            speed = -maxSpeed;
        else if (std::fabs(speed) < 1)
            speed = 0;
    }
    ShowSpeed();

    if (!autoPilot) {
        const int r = rate_->value();
        if (r != 0) {
            // Full lever is 30, and one tick counts as one second: r = 30 with a limit of 360
            // degrees per minute turns 6 degrees.
            const double delta = r / 60.0 * maxCourse / 30;
            course += delta;
            if (course < 0)
                course += 360;
            else if (course > 360)
                course -= 360;
            ShowCourse();
            courseAvg += delta / 2;
        }
    } else {
        // Looks for the first track point still ahead of the travelled distance; its leg gives the
        // heading.
        size_t i = 1;
        while (i < routeDist.size() && !(routeDist[i] > travelled)) ++i;
        if (i >= routeDist.size()) {
            // The route is run.
            autoPilot = 0;
            // speed0 is cleared as well, because control now falls into the dead reckoning below,
            // where the mean of both must be 0 for the vessel to stay put.
            speed = speed0 = 0;
            throttle_->setValue(0);
            autoPilotBox_->setChecked(false);
            rate_->setEnabled(true);
            ShowSpeed();
        } else {
            const double dx = routePoints[i].x - routePoints[i - 1].x;
            const double dy = routePoints[i].y - routePoints[i - 1].y;
            // atan2 counts anticlockwise from east, a course clockwise from north. A leg due west
            // gives 90 - 180 = -90, which the next line brings to 270.
            courseAvg = 90 - std::atan2(dy, dx) * 180 / kPi;
            courseAvg = std::fmod(courseAvg + 360, 360);
            course = courseAvg;
            ShowCourse();
            // Knots times 1852 / 3600 is metres per second, so 10 knots adds about 5.14 m per
            // tick.
            travelled += (speed0 + speed) / 2 * 1852 / 3600;
            if (routeLength > 0) progress_->setValue(static_cast<int>(travelled / routeLength * 1000 + 0.5));
        }
    }

    if (autoPilot) {
        MoveToRouteDistance(travelled);
    } else {
        const double s = (speed0 + speed) / 2 * 1852 / 3600;
        // The same conversion the other way: course 90 gives angle 0, and the whole step goes into
        // the easting.
        const double theta = (90 - courseAvg) * kPi / 180;
        double e = 0, n = 0;
        if (tm_.LonLatToUtm(pos.x, pos.y, e, n, true, true)) {
            double lon = 0, lat = 0;
            if (tm_.UtmToLonLat(e + std::cos(theta) * s, n + std::sin(theta) * s, lon, lat, true))
                pos = _FPOINT(lon, lat);
        }
    }
    ShowPosition();

    if (QObject* receiver = GetNavHost().GpsReceiver())
        PostMessageTo(receiver, kWmGpsSentence, 0, 0, MakeSentence(clock_()));
}

namespace {

// Whole degrees and minutes of an absolute angle, the minutes as the
// sentence rounds them (never "60.000000").
void DegreesMinutes(double value, int& degrees, double& minutes)
{
    const double a = std::fabs(value);
    degrees = static_cast<int>(std::floor(a));
    minutes = (a - degrees) * 60;
    // 35.999999999 degrees leaves 59.99999994 minutes, which would print as 60; the carry makes it
    // 36 degrees and 0 minutes.
    if (std::round(minutes * 1e6) >= 60e6) {
        ++degrees;
        minutes = 0;
    }
}

}  // namespace

// Depends only on the given time and the current position, speed and course. Degrees and minutes
// are run together: latitude 35.5 becomes 3530.000000,N and longitude -139.75 becomes
// 13945.000000,W. The date is day, month and two-digit year.
QByteArray CGpsSimulatorDlg::MakeSentence(const QDateTime& utcTime) const
{
    const QDateTime utc = utcTime.toUTC();
    int latDeg = 0, lonDeg = 0;
    double latMin = 0, lonMin = 0;
    DegreesMinutes(pos.y, latDeg, latMin);
    DegreesMinutes(pos.x, lonDeg, lonMin);
    // South and west carry their letters, the values stay absolute.
    const QString text = QString::asprintf(
        "$GPRMC,%02d%02d%02d.00,A,%02d%09.6f,%c,%03d%09.6f,%c,%05.1f,%05.1f,%02d%02d%02d,00.0,W,A",
        utc.time().hour(), utc.time().minute(), utc.time().second(), latDeg, latMin, pos.y < 0 ? 'S' : 'N',
        lonDeg, lonMin, pos.x < 0 ? 'W' : 'E', speed, course, utc.date().day(), utc.date().month(),
        utc.date().year() % 100);
    return text.toLatin1();
}

// Formats degrees and minutes for the display, so 12.5 gives 12:30.0000. The sign is printed apart
// from the number, since -0.25 has 0 whole degrees and would otherwise lose it.
QString CGpsSimulatorDlg::AngleText(double degrees)
{
    int d = 0;
    double m = 0;
    const double a = std::fabs(degrees);
    d = static_cast<int>(std::floor(a));
    m = (a - d) * 60;
    // The factor 1e4 matches the four decimals printed below; the two must change together.
    if (std::round(m * 1e4) >= 60e4) {
        ++d;
        m = 0;
    }
    return QString::asprintf("%s%d:%07.4f", degrees < 0 ? "-" : "", d, m);
}

void CGpsSimulatorDlg::ShowCourse() { courseDisplay_->SetText(QString::asprintf("%.1f", course)); }

void CGpsSimulatorDlg::ShowSpeed() { speedDisplay_->SetText(QString::asprintf("%.1f", speed)); }

void CGpsSimulatorDlg::ShowPosition()
{
    positionDisplay_->SetText(AngleText(pos.x) + QLatin1Char(' ') + AngleText(pos.y));
}

// Returning true keeps the key from the focused control, so Up moves the throttle and does not
// also change a combo box or another slider.
bool CGpsSimulatorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)->key())) return true;
    return ZuDialogBase::eventFilter(watched, event);
}

// Handles keys that reach the dialog itself, which the filter on its children does not see.
void CGpsSimulatorDlg::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event->key())) return;
    ZuDialogBase::keyPressEvent(event);
}

// Returns true when the key is used up. Modifiers are not looked at, so Shift+Left acts like Left.
bool CGpsSimulatorDlg::HandleKey(int key)
{
    switch (key) {
        case Qt::Key_Up:
            // Ahead is the negative side, so Up subtracts: from 0 to -5, and no further than -100.
            throttle_->setValue(std::max(throttle_->minimum(), throttle_->value() - 5));
            return true;
        case Qt::Key_Down:
            throttle_->setValue(std::min(throttle_->maximum(), throttle_->value() + 5));
            return true;
        case Qt::Key_Left:
            rate_->setValue(std::max(rate_->minimum(), rate_->value() - 5));
            return true;
        case Qt::Key_Right:
            rate_->setValue(std::min(rate_->maximum(), rate_->value() + 5));
            return true;
        case Qt::Key_S:
            throttle_->setValue(0);
            return true;
        case Qt::Key_0:
            rate_->setValue(0);
            return true;
        case Qt::Key_Escape:
            // The simulator is not closed by Escape.
            return true;
        default:
            return false;
    }
}

// Deletion is deferred to the event loop because done() may be running inside a signal from one of
// the dialog's own buttons.
void CGpsSimulatorDlg::done(int result)
{
    if (!destroyed_) OnDestroy();
    ZuDialogBase::done(result);
    deleteLater();
}

// The flag is set first, so a later call from done() or the destructor is skipped. The saved
// course is the one the constructor reads for the next dialog.
void CGpsSimulatorDlg::OnDestroy()
{
    destroyed_ = true;
    timer_.stop();
    GetNavHost().ActivateMainFrame();
    SavePlacement();
    ZuProfile::WriteDouble(kSection, QStringLiteral("Course"), course);
    // A newer dialog may have taken the pointer over, and closing an older one must not clear it.
    if (g_current == this) g_current = nullptr;
}
