#include "app/nav/nav_gps_sources.h"

#include "app/nav/gps_simulator_dlg.h"
#include "app/nav/nav_host.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

static_assert(GpsFixRecord::kGga == GpsNMEA::kGga && GpsFixRecord::kGll == GpsNMEA::kGll &&
              GpsFixRecord::kRmc == GpsNMEA::kRmc && GpsFixRecord::kVtg == GpsNMEA::kVtg &&
              GpsFixRecord::kZda == GpsNMEA::kZda && GpsFixRecord::kGgk == GpsNMEA::kGgk);

namespace {

// The fix fields the parser and the bar's record share.
template <typename From, typename To>
void CopyFix(const From& from, To& to)
{
    to.flags = from.flags;
    to.pos = from.pos;
    to.time = from.time;
    to.timeMs = from.timeMs;
    to.year = from.year;
    to.month = from.month;
    to.day = from.day;
    to.speed = from.speed;
    to.course = from.course;
    to.quality = from.quality;
}

}  // namespace

void NavGpsSources::SetReceiver(QObject* bar) { SetGpsSentenceReceiver(bar); }

int NavGpsSources::ParseNmea(const char* sentence, int verify, GpsFixRecord& record)
{
    // The bar owns the record (it also fills it from other sources): the
    // parser works on it and hands it back.
    CopyFix(record, nmea_);
    const int result = nmea_.Parse(sentence, verify);
    CopyFix(nmea_, record);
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

std::unique_ptr<GarminReceiver> NavGpsSources::MakeGarminReceiver()
{
    return std::make_unique<GarminGPS>(transportMaker_ ? transportMaker_() : MakeUsbGarminTransport());
}

bool NavGpsSources::GarminPvtFix(const QByteArray& packet, GarminFix& out)
{
    return GarminPvt::ToFix(packet, out);
}

QByteArray NavGpsSources::GarminPvtText(const QByteArray& packet) { return GarminPvt::FormatText(packet); }

bool NavGpsSources::GarminPvtParse(const QByteArray& text, QByteArray& packet)
{
    packet = GarminPvt::ParseText(text);
    return !packet.isEmpty();
}

std::unique_ptr<LocationSource> NavGpsSources::MakeLocationSource()
{
    if (locationMaker_) return std::make_unique<ZuLocation::CLocationManager>(locationMaker_);
    // Without a positioning plugin there is nothing to offer.
    if (!ZuLocation::SourceAvailable()) return nullptr;
    return std::make_unique<ZuLocation::CLocationManager>();
}
