// Bytes from a Garmin receiver and lines of a day GPS log never crash
// their readers. The input is a run of reads (a length byte, then that many
// bytes) replayed on the interrupt and bulk pipes: every packet assembled
// from them holds no more data than its header announces, and a PVT among
// them converts to a fix, to its log text and back. The whole input is
// also read as a log line.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <deque>

#include <QtCore/QByteArray>

#include "app/nav/garmin_gps.h"

namespace {

class Replay : public GarminTransport {
public:
    Replay(const uint8_t* data, size_t size)
    {
        size_t at = 0;
        while (at < size) {
            const size_t n = std::min<size_t>(data[at], size - at - 1);
            reads_.emplace_back(reinterpret_cast<const char*>(data + at + 1), qsizetype(n));
            at += n + 1;
        }
    }
    bool Open() override { return true; }
    int PacketSize() const override { return 64; }
    bool Write(const QByteArray&) override { return true; }
    int ReadInterrupt(uint8_t* buffer, int size, int) override { return Read(buffer, size); }
    int ReadBulk(uint8_t* buffer, int size, int) override { return Read(buffer, size); }
    void Cancel() override {}
    void Close() override {}
    bool Done() const { return reads_.empty(); }

private:
    int Read(uint8_t* buffer, int size)
    {
        if (reads_.empty()) return -1;
        const QByteArray chunk = reads_.front();
        reads_.pop_front();
        const int n = std::min(size, int(chunk.size()));
        std::memcpy(buffer, chunk.constData(), size_t(n));
        return n;
    }
    std::deque<QByteArray> reads_;
};

void CheckPacket(const QByteArray& packet)
{
    if (packet.isEmpty()) return;
    if (packet.size() < GarminPacket::kHeaderSize ||
        GarminPacket::DataSize(packet) != uint32_t(packet.size() - GarminPacket::kHeaderSize))
        std::abort();
    (void)GarminPacket::ProductText(packet);
    GarminFix fix;
    if (!GarminPvt::ToFix(packet, fix)) return;
    if (!(fix.course >= 0 && fix.course < 360) && !std::isnan(fix.course)) std::abort();
    const QByteArray text = GarminPvt::FormatText(packet);
    // A log line the reader takes back (texts of 256 characters or more
    // are refused by design).
    if (text.size() < 256 &&
        GarminPvt::ParseText(text).size() != GarminPacket::kHeaderSize + GarminPvt::kSize)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    auto replay = std::make_unique<Replay>(data + 1, size - 1);
    Replay* reads = replay.get();
    GarminGPS gps(std::move(replay));
    const bool bulk = data[0] & 1;
    for (int i = 0; i < 64 && !reads->Done(); ++i)
        CheckPacket(bulk ? gps.ReadBulkPacket() : gps.ReadAsyncPacket());

    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray packet = GarminPvt::ParseText(line);
    if (!packet.isEmpty() && packet.size() != GarminPacket::kHeaderSize + GarminPvt::kSize) std::abort();
    CheckPacket(packet);
    return 0;
}
