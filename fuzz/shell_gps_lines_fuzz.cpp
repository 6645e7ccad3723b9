// The GPS monitor bar's readers of outside lines, and the GPS log reader
// of the track commands, never crash and never stall: every line of the input goes in as a replayed GPS-log
// line ("@1" fields: numbers of any size, missing or malformed) and as an NMEA sentence, and the same bytes
// through the serial line buffer must still let a good line after them through.

#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/shell/gps_track.h"
#include "app/shell/serial_line_buffer.h"
#include "app/shell/shell_bars.h"
#include "fuzz/fuzz_support.h"

namespace {

// Counts the sentences that reach the parser.
class CountingSources : public GpsSources {
public:
    int ParseNmea(const char* sentence, int, GpsFixRecord&) override
    {
        last = QByteArray(sentence);
        ++count;
        return 0;
    }
    QByteArray last;
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGui<QApplication>();
    static CToolDialogBar2* positionBar = new CToolDialogBar2;
    static CToolDialogBar3* messageBar = new CToolDialogBar3;
    static CToolDialogBar1* bar = [] {
        auto* b = new CToolDialogBar1;
        b->SetTargets({nullptr, nullptr, positionBar, messageBar});
        b->SetSources(std::make_unique<CountingSources>());
        return b;
    }();
    auto* sources = static_cast<CountingSources*>(bar->GetSources());
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (const QByteArray& line : bytes.split('\n')) {
        bar->OnPositionSentence(CToolDialogBar1::kSentenceLogLine, line);
        bar->OnPositionSentence(CToolDialogBar1::kSentenceNmea, line);
    }

    // The GPS log reader of the track commands, in both of its modes.
    std::vector<_FPOINT> points;
    QDateTime first;
    ReadGpsLogBytes(bytes, points, &first, false, sources);
    ReadGpsLogBytes(bytes, points, &first, true, sources);

    SerialLineBuffer buffer;
    const QByteArray stream = bytes + "\r\nSENTINEL\r\n";
    QByteArray line, lastLine;
    for (qsizetype at = 0; at < stream.size();) {
        const int n =
            std::min<int>({buffer.FreeCount(), static_cast<int>(stream.size() - at), 1 + int(at % 61)});
        std::memcpy(buffer.FreeSpace(), stream.constData() + at, static_cast<size_t>(n));
        buffer.Commit(n);
        at += n;
        while (buffer.TakeLine(line))
            if (!line.isEmpty()) lastLine = line;
    }
    if (lastLine != "SENTINEL") std::abort();
    (void)sources;
    return 0;
}
