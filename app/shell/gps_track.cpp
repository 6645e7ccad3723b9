#include "app/shell/gps_track.h"

#include <QtCore/QList>
#include <memory>

#include "app/shell/gps_sources.h"
#include "engine/geo/geodesic_inverse.h"
#include "util/core/zu_file.h"

namespace {

// fgets with a 4000-byte buffer: longer lines arrive in pieces.
constexpr qsizetype kLineLimit = 3999;

QDateTime FixTime(int year, int month, int day, uint32_t hhmmss)
{
    return QDateTime(QDate(year, month, day),
                     QTime(int(hhmmss / 10000), int(hhmmss / 100 % 100), int(hhmmss % 100)));
}

}  // namespace

int ReadGpsLogBytes(const QByteArray& bytes, std::vector<_FPOINT>& points, QDateTime* firstTime,
                    bool garminPvt, GpsSources* parser)
{
    points.clear();
    bool first = true;
    _FPOINT last;
    GpsFixRecord current;
    GpsFixRecord previous;
    auto take = [&](const _FPOINT& p, const QDateTime& time) {
        points.push_back(p);
        if (first && firstTime) *firstTime = time;
        first = false;
    };
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) end = bytes.size();
        const qsizetype length = std::min(end - at, kLineLimit);
        QByteArray line = bytes.mid(at, length);
        at += length;
        if (at == end) ++at;  // the newline
        while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
        if (line.isEmpty()) continue;

        if (garminPvt) {
            QByteArray packet;
            GarminFix fix;
            if (parser && parser->GarminPvtParse(line, packet) && parser->GarminPvtFix(packet, fix))
                take(fix.pos, FixTime(fix.year, fix.month, fix.day, fix.time));
            continue;
        }
        if (line.startsWith('@')) {
            const QList<QByteArray> fields = line.split(',').mid(0, 10);
            if (fields.size() < 8) continue;
            _FPOINT p(fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble());
            const long long time = fields[6].toLongLong();
            const long long date = fields[7].toLongLong();
            // The last accepted point starts at zero, as the fix record does.
            if (p.x == last.x && p.y == last.y) continue;
            take(p, QDateTime(QDate(int(date / 10000), int(date / 100 % 100), int(date % 100)),
                              QTime(int(time / 10000), int(time / 100 % 100), int(time % 100))));
            last = p;
            continue;
        }
        if (!parser) continue;
        parser->ParseNmea(line.constData(), 1, current);
        if (current.HasFix() && (current.pos.x != previous.pos.x || current.pos.y != previous.pos.y)) {
            take(current.pos, FixTime(current.year, current.month, current.day, current.time));
            previous = current;
            current = GpsFixRecord();
        } else {
            previous = current;
        }
    }
    return int(points.size());
}

int ReadGpsLog(const QString& path, std::vector<_FPOINT>& points, QDateTime* firstTime, bool garminPvt,
               GpsSources* parser)
{
    points.clear();
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    if (!file) return 0;
    QByteArray bytes;
    try {
        const uint64_t length = file->GetLength();
        if (length > uint64_t(1) << 30) return 0;
        bytes.resize(qsizetype(length));
        file->SeekToBegin();
        if (file->Read(bytes.data(), unsigned(length)) != length) return 0;
    } catch (...) {
        return 0;
    }
    return ReadGpsLogBytes(bytes, points, firstTime, garminPvt, parser);
}

double TrackLengthMetres(const std::vector<_FPOINT>& points)
{
    static const GeodesicInverse grs80(6378137.0, 1 / 298.257222101);
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double d = grs80.Solve(points[i - 1].y, points[i - 1].x, points[i].y, points[i].x).distance;
        if (d == d) total += d;
    }
    return total;
}
