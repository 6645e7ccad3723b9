#pragma once
// What the document keeps of navigation between start-up and close: the
// route store, the user marks and the tide service, with the start-up load
// and the close-time save the shell calls. A file that exists but cannot
// be read is reported (the returned texts) and never replaced unseen.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "app/nav/route_store.h"
#include "app/nav/tide_data.h"
#include "app/nav/user_marks.h"
#include "app/shell/system_data.h"

class QemLayer;
class QemMgr;

class NavDocData {
public:
    // The user-mark file of the data folder (the user's folder for the
    // installed sample, which cannot be written).
    static QString UserMarkPath(const QString& dataFolder)
    {
        return UserFilesFolderFor(dataFolder) + QStringLiteral("usermarks.uxml");
    }

    explicit NavDocData(const QString& dataFolder);

    RouteStore& Routes() { return *routes_; }
    // The store as a whole is replaced by the route-file command and the route list dialog.
    void ReplaceRoutes(std::unique_ptr<RouteStore> store);
    CUserMarks& UserMarks() { return userMarks_; }
    TideData& Tides() { return tides_; }

    // The user marks and the routes of the route path into fresh lists; the
    // messages for files that exist but could not be read (empty: nothing
    // to tell).
    QStringList LoadAtStartup(const QString& routePath);
    // On close: the marks when modified, then compaction and the routes
    // when modified. 0 when a file that had to be written was not.
    int SaveOnClose(const QString& routePath);

    // The stream layer of a project by either of its titles, or null.
    static QemLayer* FindStreamLayer(QemMgr& project);
    // Fills the two station layers of the project with the stations inside
    // the area and shows the stream of the time; the stream stations' count.
    int LoadTideStations(QemMgr& project, const FRect& area, const QDateTime& time);
    // The view refresh: the stream layer shows the time (1 when it changed).
    int RefreshStreams(QemMgr& project, const QDateTime& time);

private:
    QString dataFolder_;
    std::unique_ptr<RouteStore> routes_;
    CUserMarks userMarks_;
    TideData tides_;
};

// The message for a route or user-mark file that could not be read, or
// empty when there is nothing to tell (read, or no file yet).
QString NavFileLoadMessage(const QString& path, NavFileStatus status);
