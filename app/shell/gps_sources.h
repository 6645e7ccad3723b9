#pragma once
// What the GPS monitor bar needs of the position sources. The NMEA parser,
// the GPS simulator, the GPS log replay and the Garmin and Location
// receivers belong to the navigation library, which sits above the shell;
// the program hands their adapters in (CToolDialogBar1::SetSourcesFactory)
// and the bar reaches them only through these interfaces. Without them the
// bar parses nothing and the Garmin and Location sources fail to open.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <cstdint>
#include <memory>

#include "util/core/zu_types.h"

class QObject;

// The bar's fix record: the fields of navigation's NMEA fix record that
// fix processing reads and writes (its flags use the parser's values).
struct GpsFixRecord {
    static constexpr uint32_t kGga = 1;
    static constexpr uint32_t kGll = 2;
    static constexpr uint32_t kRmc = 4;
    static constexpr uint32_t kVtg = 8;
    static constexpr uint32_t kZda = 16;
    static constexpr uint32_t kGgk = 32;

    uint32_t flags = 0;
    _FPOINT pos;          // x longitude, y latitude (degrees), z altitude (m)
    uint32_t time = 0;    // hhmmss (UTC)
    int32_t timeMs = -1;  // the time's fraction of a second (ms), -1 without a time field
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    double speed = 0;   // km/h
    double course = 0;  // degrees
    int32_t quality = 0;

    bool HasFix() const { return (flags & (kGga | kGll | kRmc | kGgk)) != 0; }
    bool HasVelocity() const { return (flags & (kRmc | kVtg)) != 0; }
    // A new fix cycle: flags and time 0 (the date is kept).
    void BeginFix()
    {
        flags = 0;
        time = 0;
        timeMs = -1;
    }
};

// One fix of a Garmin PVT record, in the bar's units.
struct GarminFix {
    _FPOINT pos;        // x longitude, y latitude (degrees), z altitude (m)
    uint32_t time = 0;  // hhmmss (UTC)
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    double speed = 0;   // km/h
    double course = 0;  // degrees 0..360
    int32_t fixKind = 0;
};

// The location service's last report.
struct LocationReport {
    static constexpr uint32_t kHasLatitude = 0x1;
    static constexpr uint32_t kHasLongitude = 0x2;
    static constexpr uint32_t kHasAltitude = 0x4;
    static constexpr uint32_t kHasTime = 0x10;
    static constexpr uint32_t kHasErrorRadius = 0x20;
    static constexpr uint32_t kHasAltitudeError = 0x40;
    uint32_t flags = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;       // 0 without kHasAltitude
    double errorRadius = 0;    // m
    double altitudeError = 0;  // m
    QDateTime time;            // UTC, with kHasTime
};

// The Garmin USB receiver: a reader that queues packets and posts the
// owner's message when one arrives.
class GarminReceiver {
public:
    virtual ~GarminReceiver() = default;
    // Finds and opens the device; false when there is none.
    virtual bool Open() = 0;
    // The receiver's product description (for the application log).
    virtual QString ProductText() const = 0;
    virtual void SetOwner(QObject* owner, uint32_t message) = 0;
    virtual bool Start() = 0;
    virtual void Close() = 0;
    // The receiver went away (its reads fail): it reads no more, and a new
    // receiver must be opened once it is back. The owner's message is
    // posted when it happens.
    virtual bool IsLost() const { return false; }
    virtual int QueueCount() = 0;
    // The oldest queued packet (its bytes as the receiver sent them).
    virtual QByteArray PopPacket() = 0;
};

// The location service: posts the owner's message (wparam 1 a position
// report) when a report arrives; the bar copies it. wparam kServiceLost:
// the service went away (its source closed); Start registers afresh.
class LocationSource {
public:
    static constexpr int kServiceLost = 2;
    virtual ~LocationSource() = default;
    virtual bool Start(QObject* owner, uint32_t message) = 0;
    virtual LocationReport Report() = 0;
    // The sink's status text, emptied by the call.
    virtual QString TakeStatusText() = 0;
};

class GpsSources {
public:
    virtual ~GpsSources() = default;
    // The bar that takes the simulator's and the replay's sentences.
    virtual void SetReceiver(QObject* /*bar*/) {}
    // One NMEA sentence into the record: the parser's result (the sentence
    // kind's flag, 256 a completed GSV group, 0 or less nothing taken).
    virtual int ParseNmea(const char* sentence, int verify, GpsFixRecord& record) = 0;
    // The GPS simulator's window is open; closing it.
    virtual bool SimulatorOpen() { return false; }
    virtual void CloseSimulator() {}
    // The Garmin receiver, or null where there is none on this system.
    virtual std::unique_ptr<GarminReceiver> MakeGarminReceiver() { return nullptr; }
    // A Garmin packet's PVT fix: false for any packet that is not one.
    virtual bool GarminPvtFix(const QByteArray& /*packet*/, GarminFix& /*out*/) { return false; }
    // A PVT packet as a GPS-log line, and such a line back as a packet.
    virtual QByteArray GarminPvtText(const QByteArray& /*packet*/) { return {}; }
    virtual bool GarminPvtParse(const QByteArray& /*text*/, QByteArray& /*packet*/) { return false; }
    // The location service, or null where there is none.
    virtual std::unique_ptr<LocationSource> MakeLocationSource() { return nullptr; }
};
