#pragma once
// The route information dialog: one route as a table of its waypoints and
// legs with running totals, its name and line, its leg speeds, the
// designation for guidance, showing and hiding, fitting the map to it and
// the route check.
//
// The dialog edits copies: the route (`route`, read back by the caller
// after OK) and the waypoints edited in it, which reach the store only
// through CommitWayPointEdits, inside the caller's undo step, so that
// Cancel leaves them as they were and undo reaches them.

#include <QtCore/QStringList>
#include <array>
#include <map>
#include <vector>

#include "app/nav/route_store.h"
#include "util/ui/zu_dialog_base.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QTreeWidget;
class ZuColorButton;

// The seven texts of each row of the leg table.
using LegRowTexts = std::array<QString, 7>;
// The rows of a route's leg table; waypoints are read from `edited` first
// (1-based numbers), then from the store.
std::vector<LegRowTexts> RouteLegRows(const RouteStore& store, const KivRoute& route,
                                      const std::map<int32_t, RouteWayPoint>* edited = nullptr);
// The transparency list's index (0 none, 1-9 tens of per cent) of an alpha, and back.
int RouteAlphaToTransparency(int alpha);
int RouteTransparencyToAlpha(int index);

class CRoutePropDlg : public ZuDialogBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1057;
    static constexpr int kName = 2101, kWidth = 2201, kTransparency = 2202, kColour = 2301, kOptions = 2302,
                         kLegList = 2501;
    enum Option {
        kAdjustSpeeds = 30001,
        kDesignate = 30002,
        kRelease = 30003,
        kShow = 30004,
        kHide = 30005,
        kFitMap = 30006,
        kRouteCheck = 30009,
    };
    static const QStringList& WidthItems();

    explicit CRoutePropDlg(QWidget* parent = nullptr);
    ~CRoutePropDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The document's routes; not owned.
    RouteStore* store = nullptr;
    KivRoute route;
    int32_t routeIndex = -1;

    void FillLegList();
    // The options menu for the state of now (the caller owns it); the
    // actions carry their command ids as data.
    QMenu* BuildOptionsMenu(bool naviMode);
    void OnOptionCommand(int id);
    void OnLegSelected(int row);
    // Double clicks: column 4 edits the leg speed, the others the waypoint.
    void EditLegSpeed(int row);
    void EditWayPoint(int row);
    // The route check of the dialog's route in the active document.
    void RouteCourseCheck();
    // The waypoints edited in the dialog written into the store, each noted
    // in the store's open undo step; how many.
    int CommitWayPointEdits();
    const std::map<int32_t, RouteWayPoint>& EditedWayPoints() const { return editedWayPoints_; }

    QTreeWidget* LegList() const { return legList_; }
    int SelectedRow() const { return selectedRow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    // The waypoint numbers of the route's rows.
    const RouteWayPoint* RowWayPoint(int row) const;
    // The position column takes what the others leave, never less than
    // its widest text; the user's widths are kept for the next opening.
    void FitPositionColumn();
    void SaveColumnWidths() const;

    QTreeWidget* legList_ = nullptr;
    ZuColorButton* colorButton_ = nullptr;
    QComboBox* widthBox_ = nullptr;
    QComboBox* alphaBox_ = nullptr;
    int selectedRow_ = -1;
    int dpi_ = 96;
    std::map<int32_t, RouteWayPoint> editedWayPoints_;
};
