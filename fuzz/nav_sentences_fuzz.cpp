// NMEA and AIS lines from receivers and logs never crash their readers:
// the bytes go through the serial line buffer as a port hands them over,
// and every line (and the whole input as one line) through the NMEA
// parser, with and without the checksum test, and the AIS decoder. A
// rejected NMEA sentence leaves the fix record as it was; an accepted one
// leaves only values in range (a position on the globe, a time of day, a
// speed of 0 or more, a course under 360, a calendar date after a date
// sentence, no satellite without a PRN). The AIS assembly's payload never
// outgrows its 254 characters. The receiver search's probe takes only
// lines that begin with a dollar sign.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QtCore/QByteArray>
#include <QtCore/QDate>

#include "app/nav/ais_decoder.h"
#include "app/nav/base_setup_gps_page.h"
#include "app/nav/gps_nmea.h"
#include "app/shell/serial_line_buffer.h"

namespace {

void InRange(const GpsNMEA& fix, int result)
{
    if (result == GpsNMEA::kGsvComplete) {
        for (const GpsNMEA::Satellite& s : fix.satellites)
            if (s.prn <= 0) std::abort();
        return;
    }
    if (!(std::fabs(fix.pos.y) <= 90) || !(std::fabs(fix.pos.x) <= 180) || !std::isfinite(fix.pos.z))
        std::abort();
    if (fix.time / 10000 > 23 || fix.time / 100 % 100 > 59 || fix.time % 100 > 60) std::abort();
    if (!(fix.speed >= 0) || !std::isfinite(fix.speed) || !(fix.course >= 0 && fix.course < 360))
        std::abort();
    if ((result == int(GpsNMEA::kZda) || result == int(GpsNMEA::kRmc)) &&
        !QDate::isValid(fix.year, fix.month, fix.day))
        std::abort();
}

void Line(const QByteArray& line, GpsNMEA& fix, AisTargetTable& table)
{
    for (int verify = 0; verify < 2; ++verify) {
        const GpsNMEA before = fix;
        const int result = fix.Parse(line.constData(), verify);
        if (result < 0 &&
            (fix.flags != before.flags || fix.time != before.time || fix.year != before.year ||
             !fix.pos.FPointEqual(before.pos) || fix.satellites.size() != before.satellites.size()))
            std::abort();
        if (fix.satellites.size() > static_cast<size_t>(GpsNMEA::kMaxSatellites)) std::abort();
        if (result > 0) InRange(fix, result);
    }
    if (CBaseSetupPage3::NmeaPortProbe(line) && !line.trimmed().startsWith('$') &&
        !line.trimmed().startsWith("\"$"))
        std::abort();
    AisMessageDecoder::Decode(table, line.constData());
    if (std::strlen(table.Assembler().payload) > static_cast<size_t>(AisSentenceAssembler::kMaxPayload))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GpsNMEA fix;
    AisTargetTable table;
    table.SetClock([] { return int64_t{1'780'000'000}; });

    SerialLineBuffer buffer;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Reads of varying size, as a port delivers them.
        const int n = std::min<int>(
            {buffer.FreeCount(), static_cast<int>(bytes.size() - at), 1 + static_cast<int>(at % 97)});
        std::memcpy(buffer.FreeSpace(), bytes.constData() + at, static_cast<size_t>(n));
        buffer.Commit(n);
        at += n;
        QByteArray line;
        while (buffer.TakeLine(line)) {
            if (line.size() > SerialLineBuffer::kMaxLine) std::abort();
            Line(line, fix, table);
        }
    }
    // The whole input as one line (the log replay reads lines of up to 3,999 bytes).
    Line(bytes.left(3999), fix, table);
    return 0;
}
