// The GPS monitor bar's main road on the sample chart: NMEA written to a
// pseudo-terminal, read by the bar's serial port, parsed, accepted, the
// ship followed and the view repainted. Beside it, Qt Positioning's NMEA
// source reading the same pseudo-terminal through QSerialPort: what a Qt
// program would otherwise pick to get positions from a receiver.
//
//   GpsLatency/Bar        sentence written -> ship moved and the view painted
//   GpsLatency/QtNmea     sentence written -> positionUpdated
//   GpsTenHz/Bar          one second of 10 Hz RMC + GGA, GPS day log on:
//                         CPU of the process (reader thread included)
//   GpsTenHz/QtNmea       the same second through Qt's NMEA source

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QTemporaryDir>
#include <QtPositioning/QNmeaPositionInfoSource>
#include <QtSerialPort/QSerialPort>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>

#include "app/nav/nav_gps_sources.h"
#include "app/shell/shell_bars.h"
#include "bench/nmea_bench.h"
#include "bench/sample_chart_bench.h"
#include "platform/core/crt_format.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

namespace {

// RMC and GGA of a ship near the centre, second s, tenth t.
QByteArray Sentences(const _FPOINT& centre, int n)
{
    const double lon = centre.x + 0.0001 * n, lat = centre.y;
    const int s = n / 10;
    const QByteArray time =
        QByteArray::number(120000 + (s / 60) * 100 + s % 60) + '.' + QByteArray::number(n % 10);
    const QByteArray pos = DegMin(lat, 2) + ",N," + DegMin(lon, 3) + ",E";
    return WithChecksum("GPRMC," + time + ",A," + pos + ",012.0,090.0,181226,,") +
           WithChecksum("GPGGA," + time + "," + pos + ",1,08,0.9,10.0,M,35.0,M,,");
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct BarRig {
    sample_bench::Document& doc = sample_bench::SampleDocument("shell_gps_bench");
    std::unique_ptr<CKiv2View> view = sample_bench::MakeView(doc, 1280, 800);
    FakeSerialPort pty;
    QTemporaryDir logs;
    uint32_t tick = 100000;
    CToolDialogBar2 bar2;
    CToolDialogBar3 bar3;
    CToolDialogBar1 bar1;
    _FPOINT centre;
    BarRig()
    {
        ZuProfile::SetFileName(logs.path() + QStringLiteral("/bench.ini"));
        ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM7"), pty.path);
        ZuProfile::WriteInt(QStringLiteral("GpsMonitor"), QStringLiteral("Port"), 7);
        bar1.SetSources(std::make_unique<NavGpsSources>());
        bar1.SetTargets({view.get(), nullptr, &bar2, &bar3});
        bar1.SetTickSource([this] { return tick; });
        ViewPos pos;
        view->GetViewPos(pos);
        centre = _FPOINT(pos.cx, pos.cy);
        bar1.OpenGpsLog(logs.path());
        bar1.OpenPositionSource();
    }
};

void GpsLatencyBar(benchmark::State& state)
{
    BarRig rig;
    int n = 0;
    for (auto _ : state) {
        rig.tick += 3000;  // every fix passes the throttle: each one moves the ship
        const int before = rig.bar1.GetAcceptedCount();
        const int paints = rig.view->GetPaintCount();
        QElapsedTimer clock;
        clock.start();
        rig.pty.Write(Sentences(rig.centre, n++ * 50));
        while (rig.bar1.GetAcceptedCount() < before + 1 || rig.view->GetPaintCount() == paints) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 5000) {
                state.SkipWithError("no fix arrived");
                return;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

struct QtRig {
    sample_bench::Document& doc = sample_bench::SampleDocument("shell_gps_bench");
    FakeSerialPort pty;
    QSerialPort port;
    QNmeaPositionInfoSource source{QNmeaPositionInfoSource::RealTimeMode};
    int updates = 0;
    QtRig()
    {
        port.setPortName(pty.path);
        port.open(QIODevice::ReadOnly);
        source.setDevice(&port);
        QObject::connect(&source, &QNmeaPositionInfoSource::positionUpdated, [this] { ++updates; });
        source.startUpdates();
    }
};

void GpsLatencyQtNmea(benchmark::State& state)
{
    QtRig rig;
    int n = 0;
    for (auto _ : state) {
        const int before = rig.updates;
        QElapsedTimer clock;
        clock.start();
        rig.pty.Write(Sentences(_FPOINT(139.7, 35.3), n++ * 50));
        while (rig.updates == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 5000) {
                state.SkipWithError("no position arrived");
                return;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// One second of a 10 Hz receiver: the throttle lets one fix in three
// seconds move the ship, as it does at the default interval.
// The CPU seconds of one second of ten fixes at centre written to the
// port, counting on from fix n.
double TenFixSecond(FakeSerialPort& pty, const _FPOINT& centre, int& n)
{
    const double start = CpuSeconds();
    QByteArray second;
    for (int i = 0; i < 10; ++i) second += Sentences(centre, n++);
    pty.Write(second);
    // A second's lines are read and handled well within 200 ms; the loop
    // sleeps in between, so only the work is counted.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    return CpuSeconds() - start;
}

void GpsTenHzBar(benchmark::State& state)
{
    BarRig rig;
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        rig.tick += 1000;
        cpu += TenFixSecond(rig.pty, rig.centre, n);
    }
    state.counters["cpu_ms_per_s"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
}

void GpsTenHzQtNmea(benchmark::State& state)
{
    QtRig rig;
    int n = 0;
    double cpu = 0;
    for (auto _ : state) cpu += TenFixSecond(rig.pty, _FPOINT(139.7, 35.3), n);
    state.counters["cpu_ms_per_s"] = benchmark::Counter(cpu * 1000 / double(state.iterations()));
}

}  // namespace

BENCHMARK(GpsLatencyBar)
    ->Name("GpsLatency/Bar")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(GpsLatencyQtNmea)
    ->Name("GpsLatency/QtNmea")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(GpsTenHzBar)->Name("GpsTenHz/Bar")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(GpsTenHzQtNmea)->Name("GpsTenHz/QtNmea")->Unit(benchmark::kMillisecond)->Iterations(10);
