#pragma once
// The tide dialogs: CTDSetupDlg chooses how the tidal-stream layer shows
// (hidden, at the current time, at a chosen date and hour) and previews
// the chosen hour on the chart while it is open; CTideTableDlg shows one
// tide station's day (hourly heights, high and low waters, sun and moon
// times, moon age, tide name) with the day's tide curve, on which the
// user moves a time marker with the mouse.

#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtWidgets/QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "app/nav/tide_tables.h"
#include "util/ui/zu_dialog_base.h"

class CKiv2Doc;
class QComboBox;
class QDateEdit;
class QRadioButton;

// The value at x of the polynomial through the points (x, y) (Lagrange's
// form); at a point's own x (within 1e-12) that point's y.
double LagrangeResample(const double* xs, const double* ys, int count, double x);
// The day's curve from the 29 hourly heights (1/100 cm, hours -2 to 26):
// 240 points from 00:00 to 23:54 every 6 minutes, x in tenths of an hour,
// y in cm; each hour through the polynomial of degree 5 of the hours
// h - 2 to h + 3.
std::vector<QPointF> ComputeTideCurve(const std::array<int32_t, 29>& hourly);
// The hour and minute of a click at x on a curve `width` pixels wide;
// beyond the right edge 23:59, before the left one 00:00.
void TideCurveTimeAt(int x, int width, int& hour, int& minute);

class CTDSetupDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1030;
    enum Control {
        kHide = 2401,
        kNow = 2402,
        kFixed = 2403,
        kHourList = 2201,
        kDate = 5001,
        kEarlier = 2301,
        kLater = 2302,
    };
    static inline const QString kSection = QStringLiteral("TDSetupDlg");

    // doc: where the chosen hour is previewed (may be null).
    explicit CTDSetupDlg(CKiv2Doc* doc, QWidget* parent = nullptr);

    // 0 no tidal streams, 1 at the current time, 2 at the chosen time.
    int mode = 1;
    QDateTime chosenTime;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Controls to members (and to the settings).
    void SaveData();
    void UpdateEnables();
    // The picker and the hour list show the chosen time, and the chart
    // previews it.
    void ShowChosen();
    void StepHours(int hours);

private:
    CKiv2Doc* doc_;
    QRadioButton* radios_[3] = {};
    QComboBox* hours_ = nullptr;
    QDateEdit* date_ = nullptr;
    bool filling_ = false;
};

class CTideTableDlg;

// The tide curve of the tide table dialog with its time marker.
class GraphCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kCurveColour = 0xFF0000;   // 0x00BBGGRR
    static constexpr uint32_t kMarkerColour = 0x40C040;  // 0x00BBGGRR
    static constexpr uint32_t kGridColour = 0x404040;    // 0x00BBGGRR

    explicit GraphCtrl(CTideTableDlg* dialog, QWidget* parent = nullptr);

    int32_t dragging = 0;
    int32_t dayKey = 0;
    std::array<int32_t, 29> hourly{};

    // The curve's picture at a size (what paintEvent shows).
    QImage Render(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PickTime(int x);
    CTideTableDlg* dialog_;
};

class CTideTableDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1039;
    enum Control {
        kFirstHour = 2101,  // 2101-2125: 00時 .. 24時
        kSunrise = 2131,
        kSunset = 2132,
        kMoonrise = 2133,
        kMoonset = 2134,
        kMoonAge = 2135,
        kTideName = 2136,
        kMarkerHeight = 2137,
        kFirstEvent = 2140,  // time 2140 + 2k, height 2141 + 2k
        kHourList = 2201,
        kMinuteList = 2202,
        kEarlier = 2301,
        kLater = 2302,
        kGraph = 2751,
        kDate = 5001,
    };
    static inline const QString kSection = QStringLiteral("TideTableDlg");

    // dataFolder: where the year folders of the tables lie (empty: the
    // installation's).
    explicit CTideTableDlg(const QString& dataFolder, QWidget* parent = nullptr);

    QDateTime date;
    QString stationName;
    int hour = 0;
    int minute = 0;
    int32_t ready = 0;

    BOOL OnInitDialog() override;
    void SaveData();
    void Fill();
    void StepDays(int days);
    // The marker moved on the curve: the lists follow without a new fill.
    void SetMarkerTime(int h, int m);
    QString FieldText(int id) const;
    void SetFieldText(int id, const QString& text);
    GraphCtrl* Graph() const { return graph_; }
    // How many times the tables were read (a fill reads them once).
    int GetFillCount() const { return fills_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString dataFolder_;
    GraphCtrl* graph_ = nullptr;
    QComboBox* hours_ = nullptr;
    QComboBox* minutes_ = nullptr;
    QDateEdit* date_ = nullptr;
    int fills_ = 0;
};
