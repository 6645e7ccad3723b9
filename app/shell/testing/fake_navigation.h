/*
 * Stands in for a document's navigation stores: a test fills the public fields, lets the document
 * act, then reads back what arrived. Most overrides append a short name to `calls`, copy their
 * arguments into the recording fields and return a preset or fixed answer, so `calls` also gives
 * the order of the recorded requests. Several recording fields are shared between overrides and
 * hold just the latest value, so read them before the next request. The installer hands ownership
 * to the document and gives the test a plain pointer for setting and checking.
 */
#pragma once
// A document's navigation stores in memory, recording what the document
// asked of them.

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/doc_navigation.h"
#include "app/shell/kiv2_view.h"

class FakeNavigation : public DocNavigation {
public:
    // ---- what the test sets ----
    QStringList loadMessages;
    // Raised by AddUserMark and by a mark manager dialog that answers 1; a save with a nonzero
    // result clears it. `routesModified` is raised by the test alone.
    bool marksModified = false;
    bool routesModified = false;
    int saveMarksResult = 1;
    int saveRoutesResult = 1;
    int foundMark = -1;
    // Also decides CanUndoRoute: any nonzero value offers undo, 0 withholds it.
    int undoResult = 0;
    // Whether the dialogs and edits below are offered (Offers).
    bool offersAll = true;
    ViewPos undoView;
    OverlayRoutes routes;
    std::vector<OverlayUserMark> marks;
    std::vector<OverlayAisTarget> ais;

    // ---- what the document did ----
    QStringList calls;
    QString loadedRoutePath;
    QString savedRoutePath;
    // Shared by the mark search, the route hit test, the tide load and the AIS query; the last one
    // called wins.
    FRect lastRect;
    QDateTime streamTime;
    _FPOINT addedAt;
    QString addedName;

    QStringList LoadUserData(const QString& routePath) override
    {
        calls << QStringLiteral("load");
        loadedRoutePath = routePath;
        return loadMessages;
    }
    bool UserMarksModified() const override { return marksModified; }
    bool RoutesModified() const override { return routesModified; }
    int SaveUserMarks() override
    {
        calls << QStringLiteral("saveMarks");
        // A result of 0 plays a failed save: the call is still logged, but the marks stay
        // modified.
        if (saveMarksResult) marksModified = false;
        return saveMarksResult;
    }
    void CompactRoutes() override { calls << QStringLiteral("compact"); }
    int SaveRoutes(const QString& routePath) override
    {
        calls << QStringLiteral("saveRoutes");
        savedRoutePath = routePath;
        if (saveRoutesResult) routesModified = false;
        return saveRoutesResult;
    }
    // Leaves no entry in `calls` and does not fill the UserMark, even when `foundMark` names a
    // hit.
    int FindUserMark(const FRect& rect, UserMark*) override
    {
        lastRect = rect;
        return foundMark;
    }
    void AddUserMark(const _FPOINT& at, const QString& name, const QString&, const QString&) override
    {
        addedAt = at;
        addedName = name;
        marksModified = true;
    }
    int HitRoute(const FRect& pick, int& route, int& position, int& wayPoint) override
    {
        lastRect = pick;
        // The same hit for every rectangle: route 2, position 1, no way point.
        route = 2, position = 1, wayPoint = -1;
        return 2;
    }
    bool CanUndoRoute() const override { return undoResult != 0; }
    bool CanRedoRoute() const override { return false; }
    int UndoRoute(ViewPos& view) override
    {
        // The view is overwritten even when `undoResult` is 0.
        view = undoView;
        return undoResult;
    }
    int RedoRoute(ViewPos&) override { return 0; }
    TideData* GetTidalStreams() override { return nullptr; }
    int LoadTideStations(QemMgr&, const FRect& area, const QDateTime& time) override
    {
        calls << QStringLiteral("tides");
        lastRect = area;
        streamTime = time;
        return 0;
    }
    int RefreshStreams(QemMgr&, const QDateTime& time) override
    {
        calls << QStringLiteral("streams");
        streamTime = time;
        return 1;
    }
    void CopyRoutes(OverlayRoutes& out) const override { out = routes; }
    void CopyUserMarks(std::vector<OverlayUserMark>& out) const override { out = marks; }
    void SetUserMarkHits(const std::vector<int32_t>& hits) override
    {
        // Stops at the shorter list: with three marks and two hits, the third mark keeps its
        // `alarmHit`.
        for (size_t i = 0; i < marks.size() && i < hits.size(); ++i) marks[i].alarmHit = hits[i];
    }
    // ---- commands: each dialog answers what the test set ----
    int dialogResult = 1;
    std::vector<RouteTextPoint> typedPoints;
    int tideMode = 0;
    QDateTime tideTime;
    // What the tide dialog tried on the chart before it was closed.
    std::function<void(CKiv2Doc&)> tideTrial;
    int switchResult = 1;
    RouteEdit lastEdit = kDeleteRoute;
    // Holds a route index or a way point index, depending on whether EditRoutes, RouteInfoDialog
    // or WayPointInfoDialog ran last.
    int lastIndex = -1;
    ViewPos lastView;
    double typedSpeed = 0;

    int EditRoutes(RouteEdit edit, int index, const ViewPos& view) override
    {
        calls << QStringLiteral("edit");
        lastEdit = edit, lastIndex = index, lastView = view;
        return 1;
    }
    bool Offers(Offer) const override { return offersAll; }
    int RouteListDialog(bool) override { return Dialog(QStringLiteral("routeList")); }
    int RouteInfoDialog(int route) override
    {
        lastIndex = route;
        return Dialog(QStringLiteral("routeInfo"));
    }
    int WayPointInfoDialog(int wayPoint) override
    {
        lastIndex = wayPoint;
        return Dialog(QStringLiteral("wayPointInfo"));
    }
    // Answers 1 whatever `dialogResult` says.
    int TypedRouteDialog(std::vector<RouteTextPoint>& points, QString& name) override
    {
        calls << QStringLiteral("typed");
        points = typedPoints;
        name = QStringLiteral("route9");
        return 1;
    }
    int AppendTypedRoute(const QString&, const std::vector<RouteTextPoint>&, double speed) override
    {
        calls << QStringLiteral("append");
        typedSpeed = speed;
        return 4;
    }
    void KeepTypedRoute(int route, int count, const ViewPos& view) override
    {
        // The numbers become part of the entry, so route 4 with count 2 is logged as "keep 4 2".
        calls << QStringLiteral("keep %1 %2").arg(route).arg(count);
        lastView = view;
    }
    void DropTypedRoute(int route, int count) override
    {
        calls << QStringLiteral("drop %1 %2").arg(route).arg(count);
    }
    int SwitchRouteFile(const QString& oldPath, const QString& newPath) override
    {
        calls << QStringLiteral("switch");
        // Uses the same fields as SaveRoutes and LoadUserData, but logs one "switch" entry and
        // leaves `routesModified` alone.
        savedRoutePath = oldPath;
        loadedRoutePath = newPath;
        return switchResult;
    }
    int UserMarkManagerDialog(CKiv2Doc&) override
    {
        const int result = Dialog(QStringLiteral("marks"));
        if (result == 1) marksModified = true;
        return result;
    }
    int SettingsSheet(CKiv2Doc&) override { return Dialog(QStringLiteral("settings")); }
    int TideTimeDialog(CKiv2Doc& doc, int& mode, QDateTime& time) override
    {
        // Logs the incoming mode before it is replaced below. The trial runs before `mode` and
        // `time` are written, and both are written even if `dialogResult` is 0.
        calls << QStringLiteral("tide %1").arg(mode);
        if (tideTrial) tideTrial(doc);
        mode = tideMode;
        time = tideTime;
        return dialogResult;
    }
    int Dialog(const QString& name)
    {
        calls << name;
        return dialogResult;
    }

    int CollectAisTargets(const FRect& bounds, std::vector<OverlayAisTarget>& out) override
    {
        lastRect = bounds;
        // Copies all preset targets; `bounds` is recorded but filters nothing.
        out = ais;
        return static_cast<int>(out.size());
    }
};

// A new fake for the document's stores, which the document owns.
template <typename Doc>
FakeNavigation* InstallFakeNavigation(Doc& doc)
{
    auto nav = std::make_unique<FakeNavigation>();
    // Taken before the move, which leaves `nav` empty. The pointer is valid only while the
    // document keeps this store.
    FakeNavigation* raw = nav.get();
    doc.SetNavigation(std::move(nav));
    return raw;
}
