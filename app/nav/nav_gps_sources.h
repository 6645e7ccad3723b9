#pragma once
// The navigation library's side of the GPS monitor bar: NMEA through the
// navigation fix record's parser, the GPS simulator's window, the Garmin
// USB receiver with its PVT records, and the desktop's location service.

#include <functional>

#include "app/nav/garmin_gps.h"
#include "app/nav/gps_nmea.h"
#include "app/nav/zu_location.h"
#include "app/shell/gps_sources.h"

class NavGpsSources : public GpsSources {
public:
    void SetReceiver(QObject* bar) override;
    int ParseNmea(const char* sentence, int verify, GpsFixRecord& record) override;
    bool SimulatorOpen() override;
    void CloseSimulator() override;

    std::unique_ptr<GarminReceiver> MakeGarminReceiver() override;
    bool GarminPvtFix(const QByteArray& packet, GarminFix& out) override;
    QByteArray GarminPvtText(const QByteArray& packet) override;
    bool GarminPvtParse(const QByteArray& text, QByteArray& packet) override;
    std::unique_ptr<LocationSource> MakeLocationSource() override;

    // What the receivers are made over: USB and the desktop's service
    // unless set (a replay or a log file).
    using TransportMaker = std::function<std::unique_ptr<GarminTransport>()>;
    void SetGarminTransportMaker(TransportMaker maker) { transportMaker_ = std::move(maker); }
    void SetLocationSourceMaker(ZuLocation::SourceMaker maker) { locationMaker_ = std::move(maker); }

private:
    TransportMaker transportMaker_;
    ZuLocation::SourceMaker locationMaker_;
    // Keeps what only the parser needs between sentences (the GSV group).
    GpsNMEA nmea_;
};
