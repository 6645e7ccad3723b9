#include "app/tools/sample_chart/sample_source.h"

#include <cmath>

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace {

bool Fail(QString* error, const QString& path, int line, const QString& what)
{
    if (error) *error = QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(what);
    return false;
}

// The file's lines as UTF-8 text; false when it cannot be read.
bool ReadLines(const QString& path, QStringList& lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Fail(error, path, 0, QStringLiteral("cannot be read"));
    lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return true;
}

bool ToDouble(const QString& text, double& out)
{
    bool ok = false;
    // QString::toDouble ignores the process locale: a comma never reads.
    out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
}

bool IsComment(const QString& line) { return line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')); }

// The rows of a tab-separated table of `columns` columns (blank lines and
// comments passed over), each made into an entry by `row` with its line
// number; false at the first row that is refused. `out` is left as it was
// when the file cannot be read.
template <typename T, typename Row>
bool ReadRows(const QString& path, std::vector<T>& out, int columns, const QString& columnsExpected,
              QString* error, Row row)
{
    QStringList lines;
    if (!ReadLines(path, lines, error)) return false;
    out.clear();
    for (int i = 0; i < lines.size(); ++i) {
        if (IsComment(lines[i])) continue;
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        if (f.size() != columns) return Fail(error, path, i + 1, columnsExpected);
        T entry;
        if (!row(f, i + 1, entry)) return false;
        out.push_back(entry);
    }
    return true;
}

// A segment runs along the edge when both ends lie on the same side.
bool AlongEdge(const _FPOINT& p, const _FPOINT& q, const SampleArea& a)
{
    return (p.x == a.west && q.x == a.west) || (p.x == a.east && q.x == a.east) ||
           (p.y == a.south && q.y == a.south) || (p.y == a.north && q.y == a.north);
}

}  // namespace

bool ParseDms(const QString& text, double& degrees)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3) return false;
    double d = 0, m = 0, s = 0;
    if (!ToDouble(parts[0], d) || !ToDouble(parts[1], m) || !ToDouble(parts[2], s)) return false;
    if (d < 0 || m < 0 || m >= 60 || s < 0 || s >= 60) return false;
    degrees = d + m / 60.0 + s / 3600.0;
    return true;
}

bool ReadSampleLand(const QString& path, std::vector<SampleLand>& out, QString* error)
{
    QStringList lines;
    if (!ReadLines(path, lines, error)) return false;
    out.clear();
    std::vector<_FPOINT>* ring = nullptr;
    int lastVertex = 0;  // the line a damaged ring is reported at
    auto closeRing = [&](int line) {
        if (!ring) return true;
        if (ring->size() < 4) return Fail(error, path, line, QStringLiteral("a ring needs four points"));
        if (ring->front().x != ring->back().x || ring->front().y != ring->back().y)
            return Fail(error, path, line, QStringLiteral("a ring is not closed"));
        return true;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (IsComment(line)) continue;
        if (line.startsWith(QLatin1Char('>'))) {
            if (!closeRing(lastVertex)) return false;
            const QStringList head = line.mid(1).simplified().split(QLatin1Char(' '));
            if (head.size() != 2) return Fail(error, path, i + 1, QStringLiteral("bad ring head"));
            if (head[0] == QLatin1String("P")) {
                out.emplace_back();
            } else if (head[0] != QLatin1String("H") || out.empty()) {
                return Fail(error, path, i + 1, QStringLiteral("a hole without its polygon"));
            }
            out.back().rings.emplace_back();
            ring = &out.back().rings.back();
            continue;
        }
        const QStringList xy = line.simplified().split(QLatin1Char(' '));
        _FPOINT p;
        if (!ring || xy.size() != 2 || !ToDouble(xy[0], p.x) || !ToDouble(xy[1], p.y))
            return Fail(error, path, i + 1, QStringLiteral("bad vertex"));
        ring->push_back(p);
        lastVertex = i + 1;
    }
    if (!closeRing(lastVertex)) return false;
    if (out.empty()) return Fail(error, path, lastVertex, QStringLiteral("no land polygon"));
    return true;
}

bool ReadSampleLights(const QString& path, std::vector<SampleLight>& out, QString* error)
{
    return ReadRows(path, out, 8, QStringLiteral("eight columns expected"), error,
                    [&](const QStringList& f, int line, SampleLight& light) {
                        bool ok = false;
                        light.number = f[0].toInt(&ok);
                        if (!ok) return Fail(error, path, line, QStringLiteral("bad light number"));
                        light.name = f[1].trimmed();
                        if (!ParseDms(f[2], light.lat) || !ParseDms(f[3], light.lon))
                            return Fail(error, path, line, QStringLiteral("bad position"));
                        light.characteristic = f[4].trimmed();
                        if (!ToDouble(f[5], light.range) || light.range <= 0)
                            return Fail(error, path, line, QStringLiteral("bad range"));
                        if (f[6].trimmed() != QLatin1String("-")) {
                            const QStringList arc = f[6].split(QLatin1Char('-'));
                            if (arc.size() != 2 || !ToDouble(arc[0], light.sectorFrom) ||
                                !ToDouble(arc[1], light.sectorTo) || light.sectorFrom < 0 ||
                                light.sectorFrom >= 360 || light.sectorTo < 0 || light.sectorTo >= 360)
                                return Fail(error, path, line, QStringLiteral("bad sector"));
                            light.hasSector = true;
                        }
                        if (f[7].trimmed() != QLatin1String("-")) light.note = f[7].trimmed();
                        if (light.name.isEmpty() || light.characteristic.isEmpty())
                            return Fail(error, path, line,
                                        QStringLiteral("a light needs a name and a characteristic"));
                        return true;
                    });
}

bool ReadSamplePlaces(const QString& path, std::vector<SamplePlace>& out, QString* error)
{
    return ReadRows(path, out, 4, QStringLiteral("four columns expected"), error,
                    [&](const QStringList& f, int line, SamplePlace& place) {
                        bool ok = false;
                        place.name = f[0].trimmed();
                        place.kind = f[1].toInt(&ok);
                        if (!ok || place.kind < 1 || place.kind > 4 || place.name.isEmpty())
                            return Fail(error, path, line, QStringLiteral("bad name or kind"));
                        if (!ToDouble(f[2], place.lon) || !ToDouble(f[3], place.lat))
                            return Fail(error, path, line, QStringLiteral("bad position"));
                        return true;
                    });
}

std::vector<std::vector<_FPOINT>> ShorelineRuns(const std::vector<_FPOINT>& ring, const SampleArea& area)
{
    std::vector<std::vector<_FPOINT>> runs;
    const size_t n = ring.size();
    if (n < 2) return runs;
    // Start the walk at the end of an edge segment, so that no run is cut
    // in two where the ring happens to begin.
    size_t start = n;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (AlongEdge(ring[i], ring[i + 1], area)) {
            start = i + 1;
            break;
        }
    }
    if (start == n) {
        runs.push_back(ring);
        return runs;
    }
    const size_t segments = n - 1;  // the ring is closed
    std::vector<_FPOINT> run;
    for (size_t k = 0; k < segments; ++k) {
        const _FPOINT& p = ring[(start + k) % segments];
        const _FPOINT& q = ring[(start + k + 1) % segments];
        if (AlongEdge(p, q, area)) {
            if (run.size() >= 2) runs.push_back(run);
            run.clear();
            continue;
        }
        if (run.empty()) run.push_back(p);
        run.push_back(q);
    }
    if (run.size() >= 2) runs.push_back(run);
    return runs;
}

double RingArea2(const std::vector<_FPOINT>& ring)
{
    double sum = 0.0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return sum;
}
