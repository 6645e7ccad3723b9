#pragma once
// A document's navigation stores in memory, recording what the document
// asked of them.

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <vector>

#include "app/shell/doc_navigation.h"
#include "app/shell/kiv2_view.h"

class FakeNavigation : public DocNavigation {
public:
    // ---- what the test sets ----
    QStringList loadMessages;
    bool marksModified = false;
    bool routesModified = false;
    int saveMarksResult = 1;
    int saveRoutesResult = 1;
    int foundMark = -1;
    int undoResult = 0;
    ViewPos undoView;
    OverlayRoutes routes;
    std::vector<OverlayUserMark> marks;
    std::vector<OverlayAisTarget> ais;

    // ---- what the document did ----
    QStringList calls;
    QString loadedRoutePath;
    QString savedRoutePath;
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
        route = 2, position = 1, wayPoint = -1;
        return 2;
    }
    bool CanUndoRoute() const override { return undoResult != 0; }
    bool CanRedoRoute() const override { return false; }
    int UndoRoute(ViewPos& view) override
    {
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
        for (size_t i = 0; i < marks.size() && i < hits.size(); ++i) marks[i].alarmHit = hits[i];
    }
    int CollectAisTargets(const FRect& bounds, std::vector<OverlayAisTarget>& out) override
    {
        lastRect = bounds;
        out = ais;
        return static_cast<int>(out.size());
    }
};
