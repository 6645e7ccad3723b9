#pragma once
// The GPS simulator: a modeless window that steers a simulated ship with a
// throttle and a rate-of-turn lever, or runs it along the designated route
// ("AutoPilot"), and once a second posts an RMC sentence for its position
// to the GPS monitor bar, as a receiver would send it. The ship moves in
// the UTM plane (GRS80) of the zone it is in.
//
// Each opening makes a new window; the last one opened is published. The
// window deletes itself once closed.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <functional>
#include <vector>

#include "engine/geo/transverse_mercator.h"
#include "util/core/zu_types.h"
#include "util/ui/zu_dialog_base.h"

class QCheckBox;
class QComboBox;
class QSlider;
class ZuDigitStatic;

class CGpsSimulatorDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1045;
    static constexpr int kCourseDisplay = 2751;
    static constexpr int kSpeedDisplay = 2752;
    static constexpr int kPositionDisplay = 2753;
    static constexpr int kThrottle = 2719;
    static constexpr int kRate = 2720;
    static constexpr int kProgress = 2721;
    static constexpr int kStop = 2301;
    static constexpr int kRateZero = 2302;
    static constexpr int kMaxSpeedCombo = 2201;
    static constexpr int kMaxRateCombo = 2202;
    static constexpr int kAutoPilot = 2601;
    static constexpr int kTimerMs = 1000;

    explicit CGpsSimulatorDlg(QWidget* parent = nullptr);
    ~CGpsSimulatorDlg() override;

    // The application command: a new simulator at the map view's centre,
    // shown and published.
    static CGpsSimulatorDlg* Open();
    // The last one opened while it exists, else null.
    static CGpsSimulatorDlg* Current();

    BOOL OnInitDialog() override;

    // One tick of the one-second timer (speed, course, move, sentence).
    void OnTimer();
    void OnMaxSpeedChanged(int index);
    void OnMaxRateChanged(int index);
    void OnAutoPilotClicked();
    void OnProgressMoved(int position);

    // The RMC sentence for the current state at a UTC time (no checksum).
    QByteArray MakeSentence(const QDateTime& utc) const;
    // "ddd:mm.mmmm" with "-" for a negative angle.
    static QString AngleText(double degrees);
    // The route point at x metres along the route into pos.
    void MoveToRouteDistance(double x);

    // The clock of the sentences (UTC); tests set their own.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    double acc = 2;
    double maxSpeed = 50;
    double maxCourse = 360;
    double speed = 0;
    double course = 0;
    _FPOINT pos;
    std::vector<_FPOINT> routePoints;
    std::vector<double> routeDist;
    int32_t autoPilot = 0;
    double travelled = 0;
    double routeLength = 0;

    QSlider* Throttle() const { return throttle_; }
    QSlider* Rate() const { return rate_; }
    QSlider* Progress() const { return progress_; }
    QCheckBox* AutoPilotBox() const { return autoPilotBox_; }
    QComboBox* MaxSpeedCombo() const { return maxSpeedCombo_; }
    QComboBox* MaxRateCombo() const { return maxRateCombo_; }
    ZuDigitStatic* CourseDisplay() const { return courseDisplay_; }
    ZuDigitStatic* SpeedDisplay() const { return speedDisplay_; }
    ZuDigitStatic* PositionDisplay() const { return positionDisplay_; }
    QTimer& Timer() { return timer_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The levers' keys; true when taken.
    bool HandleKey(int key);
    void ShowCourse();
    void ShowSpeed();
    void ShowPosition();
    void OnDestroy();

    TransverseMercator tm_;
    QTimer timer_;
    std::function<QDateTime()> clock_;
    QSlider* throttle_ = nullptr;
    QSlider* rate_ = nullptr;
    QSlider* progress_ = nullptr;
    QCheckBox* autoPilotBox_ = nullptr;
    QComboBox* maxSpeedCombo_ = nullptr;
    QComboBox* maxRateCombo_ = nullptr;
    ZuDigitStatic* courseDisplay_ = nullptr;
    ZuDigitStatic* speedDisplay_ = nullptr;
    ZuDigitStatic* positionDisplay_ = nullptr;
    bool destroyed_ = false;
};
