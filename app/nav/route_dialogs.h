#pragma once
// The small dialogs of route editing: a new route typed in as waypoint
// names and positions, one leg speed, a speed applied to every leg, and
// one waypoint's name and position. Each runs modally on values its caller
// hands in and reads back after OK.

#include <functional>
#include <vector>

#include "app/nav/route_store.h"
#include "util/ui/zu_dialog_base.h"

class QLineEdit;
class QTreeWidget;

// The name proposed after a waypoint was entered: the text before the
// name's first digit (or "WP") and the number read from there plus one;
// without a number (or with 0) the count of entered points plus one.
QString NextWayPointName(const QString& name, int enteredCount);
// The other field of the speed pair: knots to km/h and back, at most three
// decimals (the number at the start of the text; empty stays empty).
QString KnotsTextToKmh(const QString& knots);
QString KmhTextToKnots(const QString& kmh);
// A leg speed after the adjustment of mode 0 set, 1 add, 2 at most the
// value, 3 at least the value.
double AdjustLegSpeed(double speed, int mode, double value);
// A waypoint position typed as "N12:34.5678 E123:45.6789" (or bare
// latitude and longitude): false for a text that is not two such values,
// which the lenient reader would take as some place near 0.
bool ReadPositionText(const QString& text, _FPOINT& point);
// The number at the start of a text ("1.5 mm" -> 1.5), 0 without one.
double LeadingNumber(const QString& text);

class CRouteNew2Dlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1063;
    static constexpr int kWayPointName = 2101, kPosition = 2102, kRouteName = 2103, kAdd = 2301,
                         kPointList = 2501;

    explicit CRouteNew2Dlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The "追加" button: false (a beep) when the position does not read.
    bool AddTypedPoint();

    // The document's routes, for the proposed name; not owned.
    RouteStore* store = nullptr;
    std::vector<RouteWayPoint> typedPoints;
    QString routeName;

    QTreeWidget* PointList() const { return pointList_; }

private:
    QTreeWidget* pointList_ = nullptr;
};

// Knots and km/h edits that follow each other.
class SpeedPairDialog : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr int kKnots = 2101, kKmh = 2102;
    SpeedPairDialog(UINT templateId, QWidget* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    double speed = 0;  // knots
    QLineEdit* KnotsEdit() const { return knots_; }
    QLineEdit* KmhEdit() const { return kmh_; }

protected:
    // False when the knots text is not a number (the dialog stays).
    bool SaveSpeed();

private:
    QLineEdit* knots_ = nullptr;
    QLineEdit* kmh_ = nullptr;
    int updating_ = 0;
};

class CSpeedPropDlg : public SpeedPairDialog {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1059;
    explicit CSpeedPropDlg(QWidget* parent = nullptr);
};

class CSpeedProp2Dlg : public SpeedPairDialog {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1060;
    static constexpr int kFirstMode = 2401;
    explicit CSpeedProp2Dlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // 0 set, 1 add, 2 maximum, 3 minimum.
    int mode = 0;
};

class CWPPropDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1058;
    static constexpr int kName = 2101, kPosition = 2102;

    explicit CWPPropDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    RouteWayPoint wayPoint;

    // True when a position text was given that does not read: OK then
    // says so and the dialog stays.
    bool PositionRejected() const { return rejected_; }

private:
    bool rejected_ = false;
};

// Whether the dialog's waypoint differs from the stored one in name or
// position (x and y): only then is it written back.
bool WayPointEdited(const RouteWayPoint& edited, const RouteWayPoint& stored);

// Runs a route dialog modally: 1 OK, else cancelled. Tests install a
// runner that answers the dialog instead (null restores DoModal).
int RunRouteDialog(ZuDialogBase& dialog);
void SetRouteDialogRunner(std::function<int(ZuDialogBase&)> runner);
