#pragma once
// The document's navigation stores as the shell reaches them: the routes,
// the user marks and the tide service of the navigation library, the AIS
// targets of its open sources, and the saved window state of a project.
// The program hands these to the shell at start-up.

#include <memory>
#include <vector>

#include "app/nav/nav_document.h"
#include "app/shell/doc_navigation.h"

struct AisTarget;
class AisReceiver;

class NavDocParts : public DocNavigation {
public:
    explicit NavDocParts(const QString& dataFolder);
    ~NavDocParts() override;

    NavDocData& Data() { return data_; }

    QStringList LoadUserData(const QString& routePath) override;
    bool UserMarksModified() const override;
    bool RoutesModified() const override;
    int SaveUserMarks() override;
    void CompactRoutes() override;
    int SaveRoutes(const QString& routePath) override;

    int FindUserMark(const FRect& rect, UserMark* out) override;
    void AddUserMark(const _FPOINT& at, const QString& name, const QString& tel,
                     const QString& memo) override;

    int HitRoute(const FRect& pick, int& route, int& position, int& wayPoint) override;
    bool CanUndoRoute() const override;
    bool CanRedoRoute() const override;
    int UndoRoute(ViewPos& view) override;
    int RedoRoute(ViewPos& view) override;

    int EditRoutes(RouteEdit edit, int index, const ViewPos& view) override;
    int AppendTypedRoute(const QString& name, const std::vector<RouteTextPoint>& points,
                         double speed) override;
    void KeepTypedRoute(int route, int wayPointCount, const ViewPos& view) override;
    void DropTypedRoute(int route, int wayPointCount) override;
    int SwitchRouteFile(const QString& oldPath, const QString& newPath) override;
    int SettingsSheet(CKiv2Doc& doc) override;
    int UserMarkManagerDialog(CKiv2Doc& doc) override;
    int TideTimeDialog(CKiv2Doc& doc, int& mode, QDateTime& time) override;
    int RouteListDialog(bool naviMode) override;
    int RouteInfoDialog(int route) override;
    int WayPointInfoDialog(int wayPoint) override;
    int TypedRouteDialog(std::vector<RouteTextPoint>& points, QString& name) override;
    bool Offers(Offer offer) const override;

    TideData* GetTidalStreams() override { return &data_.Tides(); }
    int LoadTideStations(QemMgr& project, const FRect& area, const QDateTime& time) override;
    int RefreshStreams(QemMgr& project, const QDateTime& time) override;

    void CopyRoutes(OverlayRoutes& out) const override;
    void CopyUserMarks(std::vector<OverlayUserMark>& out) const override;
    void SetUserMarkHits(const std::vector<int32_t>& hits) override;
    int CollectAisTargets(const FRect& bounds, std::vector<OverlayAisTarget>& out) override;

    // The symbol of the marks AddUserMark appends (the man-overboard mark).
    static constexpr int32_t kAddedMarkSymbol = 24;

private:
    QString dataFolder_;
    // The navigation stores offer no const access; reading them changes nothing.
    mutable NavDocData data_;
    // The AIS reception of the run, on from the settings.
    std::unique_ptr<AisReceiver> ais_;
    // Kept between paints so a listing allocates only when the sea gets busier.
    std::vector<const AisTarget*> aisList_;
    // The typed route between AppendTypedRoute and its keeping or dropping:
    // its waypoints are new, so edits in its dialog need no undo record of
    // their own (the step that keeps the route notes them as added).
    int pendingTypedRoute_ = -1;
};

// The map position of the project's saved window state (its first pane).
bool ReadSavedView(const QemBase& project, SavedViewPane& pane);
