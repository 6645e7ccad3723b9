// NMEA and AIS lines from receivers and logs never crash their readers:
// the bytes go through the serial line buffer as a port hands them over,
// and every line (and the whole input as one line) through the NMEA
// parser, with and without the checksum test, and the AIS decoder. A
// rejected NMEA sentence leaves the fix record as it was; the AIS
// assembler's payload never outgrows its 254 characters.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QtCore/QByteArray>

#include "app/nav/ais_decoder.h"
#include "app/nav/gps_nmea.h"
#include "app/shell/serial_line_buffer.h"

namespace {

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
    }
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
