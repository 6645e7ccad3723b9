/*
 * Loads and saves the user marks and the routes around a session and passes tide requests on to
 * the tide service. Loading turns each file's status into a message for the user, and saving
 * writes only what is flagged as modified. Tide calls look up their layers by title in the project
 * given, so no layer pointer is kept between calls.
 */
#include "app/nav/nav_document.h"

#include "app/nav/nav_file.h"
#include "engine/project/qem_mgr.h"

NavDocData::NavDocData(const QString& dataFolder)
    : dataFolder_(dataFolder), routes_(std::make_unique<RouteStore>()), tides_(dataFolder)
{
}

void NavDocData::ReplaceRoutes(std::unique_ptr<RouteStore> store)
{
    // A null store becomes an empty one, so Routes() can dereference without a check. References
    // taken from Routes() before this call are dead afterwards.
    routes_ = store ? std::move(store) : std::make_unique<RouteStore>();
}

QString NavFileLoadMessage(const QString& path, NavFileStatus status)
{
    switch (status) {
        case NavFileStatus::kLoaded:
        case NavFileStatus::kMissing:
            return {};
        case NavFileStatus::kRefused:
            return QStringLiteral("%1 はローカルのファイルではないため読み込みませんでした").arg(path);
        case NavFileStatus::kUnreadable:
            return QStringLiteral("%1 を読み込むことができませんでした").arg(path);
        case NavFileStatus::kDamaged:
            return QStringLiteral(
                       "%1 は壊れているため読み込めませんでした。\r\n次に保存するとき元のファイルは %2 "
                       "として残します")
                .arg(path, NavFile::DamagedCopyPath(path));
    }
    return {};
}

QStringList NavDocData::LoadAtStartup(const QString& routePath)
{
    QStringList messages;
    NavFileStatus status;
    userMarks_.Clear();
    userMarks_.LoadFile(UserMarkPath(dataFolder_), &status);
    const QString marks = NavFileLoadMessage(UserMarkPath(dataFolder_), status);
    if (!marks.isEmpty()) messages << marks;

    routes_ = std::make_unique<RouteStore>();
    routes_->LoadFile(routePath, &status);
    const QString routes = NavFileLoadMessage(routePath, status);
    if (!routes.isEmpty()) messages << routes;
    return messages;
}

int NavDocData::SaveOnClose(const QString& routePath)
{
    // A failed marks file does not stop the routes from being saved; the failure only shows in the
    // result.
    int ok = 1;
    if (userMarks_.modified && !userMarks_.SaveFile(UserMarkPath(dataFolder_))) ok = 0;
    // Compacts before modified is read, so a change flagged by the compaction is still saved.
    routes_->Compact();
    if (routes_->modified && !routes_->SaveFile(routePath)) ok = 0;
    return ok;
}

QemLayer* NavDocData::FindStreamLayer(QemMgr& project)
{
    QemLayer* layer = project.FindLayerByTitle(TideData::StreamLayerTitle());
    return layer ? layer : project.FindLayerByTitle(TideData::StreamLayerAltTitle());
}

int NavDocData::LoadTideStations(QemMgr& project, const FRect& area, const QDateTime& time)
{
    if (QemLayer* tide = project.FindLayerByTitle(TideData::TideLayerTitle()))
        tides_.LoadTideStations(tide, area);
    QemLayer* stream = FindStreamLayer(project);
    // The tide stations are already loaded at this point; 0 speaks only of the stream stations.
    if (!stream) return 0;
    const int count = tides_.LoadStreamStations(stream, area);
    tides_.ApplyStreamTime(stream, time);
    return count;
}

int NavDocData::RefreshStreams(QemMgr& project, const QDateTime& time)
{
    QemLayer* stream = FindStreamLayer(project);
    return stream ? tides_.UpdateStreamLayer(stream, time) : 0;
}
