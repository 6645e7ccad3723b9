#include "app/nav/nav_gps_sources.h"

#include "app/nav/gps_simulator_dlg.h"
#include "app/nav/nav_host.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

static_assert(GpsFixRecord::kGga == GpsNMEA::kGga && GpsFixRecord::kGll == GpsNMEA::kGll &&
              GpsFixRecord::kRmc == GpsNMEA::kRmc && GpsFixRecord::kVtg == GpsNMEA::kVtg &&
              GpsFixRecord::kZda == GpsNMEA::kZda && GpsFixRecord::kGgk == GpsNMEA::kGgk);

void NavGpsSources::SetReceiver(QObject* bar) { SetGpsSentenceReceiver(bar); }

int NavGpsSources::ParseNmea(const char* sentence, int verify, GpsFixRecord& record)
{
    // The bar owns the record (it also fills it from other sources): the
    // parser works on it and hands it back.
    nmea_.flags = record.flags;
    nmea_.pos = record.pos;
    nmea_.time = record.time;
    nmea_.year = record.year;
    nmea_.month = record.month;
    nmea_.day = record.day;
    nmea_.speed = record.speed;
    nmea_.course = record.course;
    nmea_.quality = record.quality;
    const int result = nmea_.Parse(sentence, verify);
    record.flags = nmea_.flags;
    record.pos = nmea_.pos;
    record.time = nmea_.time;
    record.year = nmea_.year;
    record.month = nmea_.month;
    record.day = nmea_.day;
    record.speed = nmea_.speed;
    record.course = nmea_.course;
    record.quality = nmea_.quality;
    return result;
}

bool NavGpsSources::SimulatorOpen() { return CGpsSimulatorDlg::Current() != nullptr; }

void NavGpsSources::CloseSimulator()
{
    // Posted, as the window's close message was: the caller may be in the
    // middle of the simulator's own sentence.
    if (CGpsSimulatorDlg* dialog = CGpsSimulatorDlg::Current()) {
        QPointer<CGpsSimulatorDlg> guard(dialog);
        QMetaObject::invokeMethod(
            dialog,
            [guard] {
                if (guard) guard->close();
            },
            Qt::QueuedConnection);
    }
}
