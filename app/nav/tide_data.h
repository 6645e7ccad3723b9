#pragma once
// The document's service for the tide tables: fills the two station layers
// of the chart project and writes the tidal stream of an hour into the
// attributes of the stream layer, from which the chart draws the arrows.
//
// Stream tables are kept per station and year once read: a view that
// follows the clock applies a new time at every refresh, and reading every
// station's table each time would make each redraw wait on the disk.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <map>
#include <utility>
#include <vector>

#include "app/nav/tide_tables.h"

class QemLayer;

class TideData {
public:
    // Titles of the station layers; the stream layer also goes by "潮流".
    static QString StreamLayerTitle() { return QStringLiteral("noAm"); }
    static QString StreamLayerAltTitle() { return QStringLiteral("潮流"); }
    static QString TideLayerTitle() { return QStringLiteral("潮位・月出没・日出没"); }

    // The data folder (ending in a separator); empty: the installation's.
    explicit TideData(QString dataFolder = QString());

    const QString& DataFolder() const { return dataFolder_; }
    // The year the station lists are read for; 0: the current local year.
    void SetStationYear(int year) { stationYear_ = year; }

    // Fill the layer from the year's list, keeping stations inside the area
    // (edges included); the layer's live points afterwards, 0 when the list
    // cannot be read.
    int LoadStreamStations(QemLayer* layer, const FRect& area);
    int LoadTideStations(QemLayer* layer, const FRect& area);
    // Applies the time unless the layer shows it already (within half a
    // second); 1 when applied.
    int UpdateStreamLayer(QemLayer* layer, const QDateTime& time);
    // The stream of the time's hour into every station; 1 (0 without a
    // point table).
    int ApplyStreamTime(QemLayer* layer, const QDateTime& time);

    // The stream table of a station, read once per station and year.
    const std::vector<StreamDayRecord>& StreamTable(const QString& station, int year);
    // Forgets the kept tables (a new data set).
    void ClearCache() { streamCache_.clear(); }
    // Stream tables read from disk so far.
    int GetStreamReadCount() const { return streamReads_; }

private:
    int LoadStations(QemLayer* layer, const FRect& area, bool streamList);
    int StationYear() const;

    QString dataFolder_;
    int stationYear_ = 0;
    std::map<std::pair<QString, int>, std::vector<StreamDayRecord>> streamCache_;
    int streamReads_ = 0;
};

// The years with data around the current local year, of the installation's data folder.
int ListTideYears(std::vector<int>& years);
