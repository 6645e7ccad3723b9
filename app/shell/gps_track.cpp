/*
 * Turns the lines of a GPS log into track points, measures a track, and stores tracks among a
 * project's quick shapes. The two log readers differ just in where the bytes come from: both cut
 * them into pieces of at most 3,999 bytes and pass these in order to one GpsLogLines, which keeps
 * the state between lines and appends to the caller's vector. Tracks reach the project through a
 * single shared adapter, which must be pointed at a project by ProjectTrackShapes before use and
 * looks up the project's container at each call.
 */
#include "app/shell/gps_track.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <cmath>
#include <memory>

#include "app/shell/gps_sources.h"
#include "engine/geo/geodesic_inverse.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"

namespace {

// fgets with a 4000-byte buffer: longer lines arrive in pieces.
constexpr qsizetype kLineLimit = 3999;

QDateTime FixTime(int year, int month, int day, uint32_t hhmmss)
{
    return QDateTime(QDate(year, month, day),
                     QTime(int(hhmmss / 10000), int(hhmmss / 100 % 100), int(hhmmss % 100)));
}

}  // namespace

namespace {

// The log reader's state across lines.
class GpsLogLines {
public:
    GpsLogLines(std::vector<_FPOINT>& points, QDateTime* firstTime, bool garminPvt, GpsSources* parser)
        : points_(points), firstTime_(firstTime), garminPvt_(garminPvt), parser_(parser)
    {
        points_.clear();
    }
    // One line of at most 3,999 bytes, its line end still on.
    void Take(QByteArray line);

private:
    void Append(const _FPOINT& p, const QDateTime& time)
    {
        points_.push_back(p);
        if (first_ && firstTime_) *firstTime_ = time;
        first_ = false;
    }

    std::vector<_FPOINT>& points_;
    QDateTime* firstTime_;
    bool garminPvt_;
    GpsSources* parser_;
    bool first_ = true;
    _FPOINT last_;
    GpsFixRecord current_;
    GpsFixRecord previous_;
};

void GpsLogLines::Take(QByteArray line)
{
    while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
    if (line.isEmpty()) return;
    // In this mode each line goes to the Garmin parser, even one starting with "@", and there is
    // no test for movement: two fixes at one position give two points.
    if (garminPvt_) {
        QByteArray packet;
        GarminFix fix;
        if (parser_ && parser_->GarminPvtParse(line, packet) && parser_->GarminPvtFix(packet, fix))
            Append(fix.pos, FixTime(fix.year, fix.month, fix.day, fix.time));
        return;
    }
    if (line.startsWith('@')) {
        const QList<QByteArray> fields = line.split(',').mid(0, 10);
        // The date is field 7, so eight fields are needed: "@1,139.9,35.3,0,0,0,120003" has seven
        // and is dropped.
        if (fields.size() < 8) return;
        _FPOINT p(fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble());
        // A damaged line puts the point off the earth: it is no point.
        if (!(std::fabs(p.x) <= 180 && std::fabs(p.y) <= 90)) return;
        const long long time = fields[6].toLongLong();
        const long long date = fields[7].toLongLong();
        // The last accepted point starts at zero, as the fix record does.
        if (p.x == last_.x && p.y == last_.y) return;
        Append(p, QDateTime(QDate(int(date / 10000), int(date / 100 % 100), int(date % 100)),
                            QTime(int(time / 10000), int(time / 100 % 100), int(time % 100))));
        last_ = p;
        return;
    }
    if (!parser_) return;
    parser_->ParseNmea(line.constData(), 1, current_);
    if (current_.HasFix() && (current_.pos.x != previous_.pos.x || current_.pos.y != previous_.pos.y)) {
        Append(current_.pos, FixTime(current_.year, current_.month, current_.day, current_.time));
        previous_ = current_;
        current_ = GpsFixRecord();
    } else {
        previous_ = current_;
    }
}

}  // namespace

int ReadGpsLogBytes(const QByteArray& bytes, std::vector<_FPOINT>& points, QDateTime* firstTime,
                    bool garminPvt, GpsSources* parser)
{
    GpsLogLines lines(points, firstTime, garminPvt, parser);
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) end = bytes.size();
        // A line of 8,000 bytes is taken as 3,999, 3,999 and 2. This matches what readLine gives
        // the file reader, so both readers cut long lines at the same places.
        const qsizetype length = std::min(end - at, kLineLimit);
        lines.Take(bytes.mid(at, length));
        at += length;
        // After a cut piece, at lies before end and the rest of the line follows. At the end of a
        // line the step over the newline also moves past an empty line, without which the loop
        // would not advance.
        if (at == end) ++at;  // the newline
    }
    return int(points.size());
}

int ReadGpsLog(const QString& path, std::vector<_FPOINT>& points, QDateTime* firstTime, bool garminPvt,
               GpsSources* parser)
{
    points.clear();
    // A log is a file of this machine: a typed address never fetches
    // anything from the network.
    QFile file(path);
    if (path.isEmpty() || path.contains(QStringLiteral("://")) || !file.open(QIODevice::ReadOnly)) return 0;
    GpsLogLines lines(points, firstTime, garminPvt, parser);
    char buffer[kLineLimit + 1];
    for (;;) {
        // readLine keeps one byte of the buffer for the closing zero. It gives 0 or less at the
        // end and on a read error alike, so an error midway keeps the points read so far.
        const qint64 n = file.readLine(buffer, sizeof buffer);
        if (n <= 0) break;
        lines.Take(QByteArray(buffer, qsizetype(n)));
    }
    return int(points.size());
}

double TrackLengthMetres(const std::vector<_FPOINT>& points)
{
    static const GeodesicInverse grs80(6378137.0, 1 / 298.257222101);
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double d = grs80.Solve(points[i - 1].y, points[i - 1].x, points[i].y, points[i].x).distance;
        // NaN is unequal to itself: a leg without a usable distance adds nothing instead of
        // spoiling the total.
        if (d == d) total += d;
    }
    return total;
}

namespace {

// The track as quick shapes: each track a polyline of the container, the
// container's own file the track file.
class QuickShapeTrack : public TrackShapes {
public:
    QemMgr* project = nullptr;
    // Asked anew each time, because Load swaps the container and a stored pointer would miss the
    // new one.
    QemQShape* Shapes() const { return project ? project->GetQShape() : nullptr; }

    int Count() const override { return Shapes() ? Shapes()->GetCount() : 0; }
    void RemoveTracks(const QString& onlyText) override
    {
        QemQShape* shapes = Shapes();
        if (!shapes) return;
        // Shapes are numbered from 1. Going down, a removal doesn't shift the numbers still to be
        // visited.
        for (int n = shapes->GetCount(); n >= 1; --n) {
            const auto* line = dynamic_cast<const QShapeV*>(shapes->GetShape(n));
            if (line && IsTrackText(line->MemoText) && (onlyText.isEmpty() || line->MemoText == onlyText))
                shapes->RemoveShape(n, 1);
        }
    }
    void Add(const TrackShape& track) override
    {
        QemQShape* shapes = Shapes();
        if (!shapes) return;
        auto line = std::make_unique<QShapeV>();
        line->Type = track.type;
        line->Points.SetSize(static_cast<int>(track.points.size()));
        for (size_t i = 0; i < track.points.size(); ++i) line->Points[static_cast<int>(i)] = track.points[i];
        line->Color = static_cast<int32_t>(track.colour);
        line->Width = static_cast<float>(track.width);
        line->Alpha = static_cast<float>(track.alpha);
        line->Fix = static_cast<uint8_t>(track.fixed);
        line->MemoText = track.text;
        shapes->AddShape(std::move(line));
    }
    FRect Extent(int index) const override
    {
        FRect rect;
        if (QemQShape* shapes = Shapes()) shapes->GetShapeExtent(index + 1, &rect);
        return rect;
    }
    bool Load(const QString& path) override
    {
        if (!project || !QFileInfo(path).isFile()) return false;
        // Read into a container of its own, so a failed read leaves the project's shapes as they
        // were.
        auto shapes = std::make_unique<QemQShape>();
        int code = 0;
        if (!shapes->Load(path, &code, nullptr)) return false;
        // The chart's container names the marks' symbol table; a track file
        // written before the chart had such a title (or by another chart)
        // carries a title that names nothing here.
        if (const QemQShape* chart = Shapes()) shapes->SetTitle(chart->GetTitle());
        shapes->SetModified(false);
        // Reading the track is no change of the chart.
        const bool modified = project->IsModified();
        project->SetQShape(shapes.release());
        // A flag that was already set stays, since it stands for changes made before this load.
        if (!modified) project->ClearModified();
        return true;
    }
    bool SaveAs(const QString& path) override
    {
        QemQShape* shapes = Shapes();
        int code = 0;
        return shapes && shapes->SaveAs(path, &code, nullptr) != 0;
    }
    QString GetTitle() const override { return Shapes() ? Shapes()->GetTitle() : QString(); }
};

}  // namespace

TrackShapes* ProjectTrackShapes(QemMgr& project)
{
    static QuickShapeTrack track;
    // The one adapter is retargeted here, so a pointer from an earlier call now works on this
    // project too.
    track.project = &project;
    return track.Shapes() ? &track : nullptr;
}
