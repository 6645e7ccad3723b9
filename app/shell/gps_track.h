#pragma once
// A GPS log as a track line: the reader of the log forms the GPS monitor
// writes (NMEA sentences, "@" lines of the location source, Garmin PVT text
// lines), and the quick shapes of the chart project that hold the track.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>
#include <vector>

#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class GpsSources;
class QemMgr;

// The points of a GPS log's bytes: x longitude, y latitude, z altitude.
// NMEA and Garmin lines need the parser of the position sources (null: such
// lines give nothing); a point is kept only when it moved from the last one
// ("@" and NMEA lines). firstTime, when given, gets the first point's time.
int ReadGpsLogBytes(const QByteArray& bytes, std::vector<_FPOINT>& points, QDateTime* firstTime,
                    bool garminPvt, GpsSources* parser);
// The same of a local file, read line by line; 0 when it cannot be read
// (an address such as "http://..." is never fetched).
int ReadGpsLog(const QString& path, std::vector<_FPOINT>& points, QDateTime* firstTime, bool garminPvt,
               GpsSources* parser);
// Metres along the GRS80 ellipsoid through the points.
double TrackLengthMetres(const std::vector<_FPOINT>& points);

// The first line of a track's text, which marks the shapes the track
// commands made: the monitor's day log and an imported log.
inline const QString kTrackTextGps = QStringLiteral("GPS\r\n");
inline const QString kTrackTextLog = QStringLiteral("航跡(GPS)ログ\r\n");
inline bool IsTrackText(const QString& text)
{
    return text.startsWith(kTrackTextGps) || text.startsWith(kTrackTextLog);
}

// One quick shape of the track kind: a polyline.
struct TrackShape {
    int type = 1;
    std::vector<_FPOINT> points;
    COLORREF colour = 0xFF0000;
    double width = 1;  // mm
    double alpha = 0.5;
    int fixed = 1;
    QString text;
};

// The chart project's quick shapes, kept by the project manager and offered
// to the document at start-up (CKiv2Doc::SetTrackShapes).
class TrackShapes {
public:
    virtual ~TrackShapes() = default;
    virtual int Count() const = 0;
    // Removes the shapes the track commands made, the last first (with a
    // text, only the tracks of that text); the project's other quick shapes
    // (a template's, the user's) stay.
    virtual void RemoveTracks(const QString& onlyText = QString()) = 0;
    virtual void Add(const TrackShape& shape) = 0;
    // Bounds of shape i.
    virtual FRect Extent(int index) const = 0;
    // The file of the shapes: read (a missing file leaves them), written.
    virtual bool Load(const QString& path) = 0;
    virtual bool SaveAs(const QString& path) = 0;
    // The container's title, which also names the drawing parameters
    // whose point patterns are the user marks' symbols.
    virtual QString GetTitle() const = 0;
};

// The track shapes of a project: its quick-shape container (null when the
// project holds none). The object answered is the caller's until the next
// call; user-interface thread only.
TrackShapes* ProjectTrackShapes(QemMgr& project);
