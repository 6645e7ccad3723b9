// The GPS log reader of the track commands over a whole day's log: 24 hours
// of a 10 Hz receiver (RMC and GGA every tenth of a second, 1.73 million
// sentences, about 130 MB), read into the track's points. Beside it,
// gpsbabel reading the same file into its own track (unicsv to /dev/null),
// timed as a process in the same run: what a user would otherwise run to
// turn a log into a track.
//
//   GpsLog/ReadGpsLog     the file -> the track's points
//   GpsLog/gpsbabel       gpsbabel -t -i nmea -f log -o unicsv -F /dev/null

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <cmath>

#include "app/nav/nav_gps_sources.h"
#include "app/shell/gps_track.h"
#include "bench/nmea_bench.h"

namespace {

constexpr int kFixes = 24 * 3600 * 10;

// The day's log, written once for the run: a ship going round Tokyo Bay.
const QString& DayLog()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("day.log"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        QByteArray chunk;
        for (int n = 0; n < kFixes; ++n) {
            const double a = n * 2 * M_PI / kFixes;
            const double lat = 35.45 + 0.15 * std::sin(a), lon = 139.85 + 0.12 * std::cos(a);
            const int s = n / 10;
            const QByteArray time = QByteArray::number(s / 3600).rightJustified(2, '0') +
                                    QByteArray::number(s / 60 % 60).rightJustified(2, '0') +
                                    QByteArray::number(s % 60).rightJustified(2, '0') + '.' +
                                    QByteArray::number(n % 10) + '0';
            const QByteArray pos = DegMin(lat, 2) + ",N," + DegMin(lon, 3) + ",E";
            chunk += WithChecksum("GPRMC," + time + ",A," + pos + ",006.0,090.0,140726,,");
            chunk += WithChecksum("GPGGA," + time + "," + pos + ",1,08,0.9,10.0,M,35.0,M,,");
            if (chunk.size() > (1 << 20)) f.write(std::exchange(chunk, {}));
        }
        f.write(chunk);
        return p;
    }();
    return path;
}

void ReadGpsLogDay(benchmark::State& state)
{
    const QString& log = DayLog();
    NavGpsSources parser;
    std::vector<_FPOINT> points;
    for (auto _ : state) {
        if (ReadGpsLog(log, points, nullptr, false, &parser) < kFixes / 2)
            state.SkipWithError("too few points");
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * kFixes * 2);
    state.counters["points"] = double(points.size());
}

void GpsbabelDay(benchmark::State& state)
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) {
        state.SkipWithError("gpsbabel is not installed");
        return;
    }
    const QString& log = DayLog();
    for (auto _ : state) {
        QProcess p;
        p.start(gpsbabel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("nmea"),
                           QStringLiteral("-f"), log, QStringLiteral("-o"), QStringLiteral("unicsv"),
                           QStringLiteral("-F"), QStringLiteral("/dev/null")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("gpsbabel failed");
    }
    state.SetItemsProcessed(state.iterations() * kFixes * 2);
}

}  // namespace

BENCHMARK(ReadGpsLogDay)->Name("GpsLog/ReadGpsLog")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GpsbabelDay)->Name("GpsLog/gpsbabel")->Unit(benchmark::kMillisecond)->UseRealTime();
