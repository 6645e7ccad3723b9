#pragma once
// The route drawing tool: draws a new route waypoint by waypoint (mode 0),
// extends a route from an end waypoint (1), moves a whole route (2),
// splits a route at an interior waypoint and moves the new end (3), joins
// a route onto the end of another (4), inserts a waypoint into a leg (10)
// and moves a waypoint (11). The mode is the tool parameter; the route,
// waypoint and point of the view's last right click say what it acts on.
// Every completed edit is one undo step of the document's route store;
// a new or extended route is shown in the route information dialog first,
// whose Cancel leaves the store as it was.

#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/nav/route_store.h"
#include "app/tools/qem_track.h"

class QPushButton;
class QemTrackDrawRoute;

// The small bar of "確定" (2301) and "キャンセル" (2302) at the top right
// of the main window while the tool runs.
class CTrackSupportDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kConfirm = 2301, kCancel = 2302;
    explicit CTrackSupportDlg(QWidget* parent);
    QemTrackDrawRoute* owner = nullptr;
    QPushButton* ConfirmButton() const { return confirm_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Right edge on the window's right edge, top 18 pixels below its top.
    void PlaceAt(QWidget* mainWindow);

private:
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class QemTrackDrawRoute : public QemTrack {
public:
    static constexpr int kLevel = 3;
    enum Mode {
        kNewRoute = 0,
        kExtend = 1,
        kMoveRoute = 2,
        kSplit = 3,
        kJoin = 4,
        kAddWayPoint = 10,
        kMoveWayPoint = 11,
    };
    static const QString kJoinError;

    QemTrackDrawRoute();
    ~QemTrackDrawRoute() override;

    void Start() override;
    void End() override;
    void Resume() override;
    void OnEscape() override;
    const QCursor* GetCursor() override;
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    // 0 outside the view's edge zones, else 1-9 (keypad order).
    int EdgeZoneAtCursor();
    void OnConfirm();
    void OnCancel();

    void CommitNewRoute();
    void CommitExtend();
    void CommitMoveRoute();
    void CommitSplitMove();
    void CommitJoin();
    void CommitAddWayPoint();
    void CommitMoveWayPoint();

    // The document's route store of the active document, or null.
    static RouteStore* DocumentRoutes(ViewDocument* doc);

    const std::vector<RouteWayPoint>& Points() const { return points_; }
    const std::vector<int32_t>& PointSources() const { return pointSources_; }
    CTrackSupportDlg* SupportBar() const { return supportBar_.get(); }
    // Shift held at the start (the key state; tests set it).
    static void SetShiftProbe(std::function<bool()> probe);

private:
    CKiv2View* View() const;
    int BeginUndo();
    void RefreshDocument();
    // The point placed by a click of modes 0 and 1.
    void AddPoint(const _FPOINT& click);
    // The prompt after a point was placed.
    void SetNextPrompt();
    // Ends modes 0 and 1 with their completion.
    void ConfirmDrawing();
    // Runs the route information dialog on a copy of route r: 1 OK with
    // the edited copy in `edited`, else cancelled (navRoute restored).
    int RunRouteInfo(int route, KivRoute& edited, std::unique_ptr<class CRoutePropDlg>& dialog);
    static bool ShiftHeld();

    RouteStore* store_ = nullptr;
    std::unique_ptr<CTrackSupportDlg> supportBar_;
    std::vector<RouteWayPoint> points_;
    std::vector<int32_t> pointSources_;
    _FPOINT referencePoint_;
    std::vector<_FPOINT> routeShape_;
    int32_t joinRoute_ = -1, joinPosition_ = -1, joinWayPoint_ = -1;
    // Mode 3: the click moves the split route's new last waypoint (Shift
    // at the start) instead of the new route's first one.
    int32_t splitMovesOldEnd_ = 0;
    _FPOINT previousPoint_, nextPoint_;
    // The view's hit at the start (route, position, waypoint).
    int32_t hitRoute_ = -1, hitPosition_ = -1, hitWayPoint_ = -1;
    std::unique_ptr<QCursor> zoneCursor_;
};
