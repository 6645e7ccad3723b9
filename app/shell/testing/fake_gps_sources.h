#pragma once
// Position sources for the GPS monitor bar's tests. The "parser" reads a
// test shorthand instead of NMEA, so a test states a fix exactly:
//   "FIX <kind> <lon> <lat> <hhmmss[.sss]> [<speed km/h> <course>]"
// kind is a sentence flag (1 GGA, 2 GLL, 4 RMC, 8 VTG, 16 ZDA); speed and
// course are taken for RMC and VTG. A time of "-" is an empty time field. Every other line is recorded and
// answers 0. Garmin packets are "PVT <lon> <lat> <hhmmss> <speed> <course>
// <fix kind>"; the location service hands out the report a test sets.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <cmath>
#include <deque>
#include <memory>

#include "app/shell/gps_sources.h"

struct FakeGpsLog {
    QList<QByteArray> lines;
    bool simulatorOpen = false;
    int simulatorCloses = 0;
    bool garminPresent = false;
    std::deque<QByteArray> garminQueue;
    bool locationPresent = false;
    LocationReport report;
};

class FakeGarmin : public GarminReceiver {
public:
    explicit FakeGarmin(std::shared_ptr<FakeGpsLog> log) : log_(std::move(log)) {}
    bool Open() override { return log_->garminPresent; }
    QString ProductText() const override { return QStringLiteral("fake receiver"); }
    void SetOwner(QObject*, uint32_t) override {}
    bool Start() override { return true; }
    void Close() override {}
    int QueueCount() override { return int(log_->garminQueue.size()); }
    QByteArray PopPacket() override
    {
        QByteArray p = log_->garminQueue.front();
        log_->garminQueue.pop_front();
        return p;
    }

private:
    std::shared_ptr<FakeGpsLog> log_;
};

class FakeLocation : public LocationSource {
public:
    explicit FakeLocation(std::shared_ptr<FakeGpsLog> log) : log_(std::move(log)) {}
    bool Start(QObject*, uint32_t) override { return log_->locationPresent; }
    LocationReport Report() override { return log_->report; }
    QString TakeStatusText() override { return {}; }

private:
    std::shared_ptr<FakeGpsLog> log_;
};

class FakeGpsSources : public GpsSources {
public:
    explicit FakeGpsSources(std::shared_ptr<FakeGpsLog> log) : log_(std::move(log)) {}

    int ParseNmea(const char* sentence, int /*verify*/, GpsFixRecord& record) override
    {
        const QByteArray line(sentence);
        log_->lines.append(line);
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5 || f[0] != "FIX") return 0;
        const uint32_t kind = f[1].toUInt();
        record.flags |= kind;
        if (kind != GpsFixRecord::kVtg) {
            record.pos = _FPOINT(f[2].toDouble(), f[3].toDouble());
            const double t = f[4] == "-" ? 0 : f[4].toDouble();
            record.time = uint32_t(t);
            record.timeMs = f[4] == "-" ? -1 : int32_t(std::lround((t - record.time) * 1000));
        }
        if ((kind == GpsFixRecord::kRmc || kind == GpsFixRecord::kVtg) && f.size() >= 7) {
            record.speed = f[5].toDouble();
            record.course = f[6].toDouble();
        }
        return int(kind);
    }
    bool SimulatorOpen() override { return log_->simulatorOpen; }
    void CloseSimulator() override
    {
        ++log_->simulatorCloses;
        log_->simulatorOpen = false;
    }
    std::unique_ptr<GarminReceiver> MakeGarminReceiver() override
    {
        return std::make_unique<FakeGarmin>(log_);
    }
    bool GarminPvtFix(const QByteArray& packet, GarminFix& out) override
    {
        const QList<QByteArray> f = packet.split(' ');
        if (f.size() < 7 || f[0] != "PVT") return false;
        out.pos = _FPOINT(f[1].toDouble(), f[2].toDouble());
        out.time = f[3].toUInt();
        out.year = 2026;
        out.month = 12;
        out.day = 18;
        out.speed = f[4].toDouble();
        out.course = f[5].toDouble();
        out.fixKind = f[6].toInt();
        return true;
    }
    QByteArray GarminPvtText(const QByteArray& packet) override { return "TEXT " + packet; }
    bool GarminPvtParse(const QByteArray& text, QByteArray& packet) override
    {
        if (!text.startsWith("PVT ")) return false;
        packet = text;
        return true;
    }
    std::unique_ptr<LocationSource> MakeLocationSource() override
    {
        return std::make_unique<FakeLocation>(log_);
    }

private:
    std::shared_ptr<FakeGpsLog> log_;
};
