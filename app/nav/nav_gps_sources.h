#pragma once
// The navigation library's side of the GPS monitor bar: NMEA through the
// navigation fix record's parser, and the GPS simulator's window.

#include "app/nav/gps_nmea.h"
#include "app/shell/gps_sources.h"

class NavGpsSources : public GpsSources {
public:
    void SetReceiver(QObject* bar) override;
    int ParseNmea(const char* sentence, int verify, GpsFixRecord& record) override;
    bool SimulatorOpen() override;
    void CloseSimulator() override;

private:
    // Keeps what only the parser needs between sentences (the GSV group).
    GpsNMEA nmea_;
};
