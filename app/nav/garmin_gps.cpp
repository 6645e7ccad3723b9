#include "app/nav/garmin_gps.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"
#include "platform/core/posted_messages.h"

namespace {

constexpr int kBulkBuffer = 4096;
constexpr int kInterruptChunk = 64;
// Reads wait this long, so that a cleared run flag or a passed deadline is
// seen even when the receiver stays silent.
constexpr int kReadTimeoutMs = 250;
constexpr int kWriteTimeoutMs = 1000;
constexpr double kDegrees = 180.0 / M_PI;

uint32_t Le32(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// A device value that would overflow the conversion to whole seconds.
double Finite(double value) { return std::isfinite(value) && std::fabs(value) < 1e15 ? value : 0; }

// A parsed number outside a float's range saturates (the cast would be
// undefined).
float ToFloat(double value)
{
    if (value > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return float(value);
}

}  // namespace

// ---- packets ----

namespace GarminPacket {

QByteArray Make(uint8_t type, uint16_t id, const QByteArray& data)
{
    QByteArray packet(kHeaderSize, '\0');
    packet[0] = char(type);
    packet[4] = char(id & 0xFF);
    packet[5] = char(id >> 8);
    const auto size = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) packet[8 + i] = char(size >> (8 * i) & 0xFF);
    return packet + data;
}

uint8_t Type(const QByteArray& packet) { return packet.isEmpty() ? 0xFF : uint8_t(packet[0]); }

uint16_t Id(const QByteArray& packet)
{
    return packet.size() < 6 ? 0 : uint16_t(uint8_t(packet[4]) | uint8_t(packet[5]) << 8);
}

uint32_t DataSize(const QByteArray& packet)
{
    return packet.size() < kHeaderSize ? 0 : Le32(packet.constData() + 8);
}

bool Is(const QByteArray& packet, uint8_t type, uint16_t id)
{
    return packet.size() >= kHeaderSize && Type(packet) == type && Id(packet) == id;
}

QByteArray Checked(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderSize) return {};
    // The size comes from the device: believed only as far as bytes arrived.
    const uint32_t size = DataSize(bytes);
    if (size > uint32_t(bytes.size() - kHeaderSize)) return {};
    return bytes.left(kHeaderSize + qsizetype(size));
}

QString ProductText(const QByteArray& packet)
{
    const QByteArray data = Checked(packet).mid(kHeaderSize + 4);
    return QString::fromLatin1(data.constData(), qsizetype(qstrnlen(data.constData(), size_t(data.size()))));
}

}  // namespace GarminPacket

// ---- the receiver ----

GarminGPS::GarminGPS(std::unique_ptr<GarminTransport> transport) : transport_(std::move(transport)) {}

GarminGPS::~GarminGPS()
{
    // The owner stops the reader first; a forgotten Stop must still not
    // leave a thread running on a deleted object.
    Stop();
    if (thread_.joinable()) {
        cancel_ = true;
        if (transport_) transport_->Cancel();
        thread_.join();
    }
    if (transport_) transport_->Close();
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
}

bool GarminGPS::Open()
{
    if (!transport_ || thread_.joinable()) return false;
    bool done = false;
    bool connected = false;
    thread_ = std::thread([this, &done, &connected] {
        const bool result = Connect();
        std::lock_guard<std::mutex> guard(lock_);
        connected = result;
        done = true;
        probeDone_.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> guard(lock_);
        inTime = probeDone_.wait_for(guard, std::chrono::milliseconds(probeMs_), [&] { return done; });
    }
    if (!inTime) {
        // A receiver that never answers: its pending read is cancelled, and
        // the handshake sees the cancel at its next step.
        cancel_ = true;
        transport_->Cancel();
    }
    thread_.join();
    // A handshake that ended after the deadline counts as none: its
    // transport is cancelled already.
    open_ = inTime && connected;
    if (!open_) transport_->Close();
    return open_;
}

bool GarminGPS::Connect()
{
    if (!transport_->Open()) return false;
    packetSize_ = transport_->PacketSize();
    if (packetSize_ <= 0) packetSize_ = kInterruptChunk;

    using namespace GarminPacket;
    if (!SendPacket(Make(kProtocolLayer, kStartSession))) return false;
    for (;;) {
        if (cancel_) return false;
        if (Is(ReadAsyncPacket(), kProtocolLayer, kSessionStarted)) break;
    }
    if (!SendPacket(Make(kApplicationLayer, kProductRequest))) return false;
    for (;;) {
        if (cancel_) return false;
        const QByteArray packet = ReadAsyncPacket();
        if (!Is(packet, kApplicationLayer, kProductData)) continue;
        product_ = GarminPacket::ProductText(packet);
        return true;
    }
}

void GarminGPS::SetNotify(QObject* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    std::lock_guard<std::mutex> guard(lock_);
    window_ = window;
    message_ = message;
    wparam_ = wparam;
    lparam_ = lparam;
}

bool GarminGPS::StartPvt()
{
    if (!open_ || thread_.joinable()) return false;
    using namespace GarminPacket;
    for (const uint16_t command : {kStartPvt, kSecondPvtCommand}) {
        const char data[2] = {char(command & 0xFF), char(command >> 8)};
        SendPacket(Make(kApplicationLayer, kCommand, QByteArray(data, 2)));
    }
    run_ = true;
    thread_ = std::thread([this] { ReadLoop(); });
    return true;
}

void GarminGPS::Stop()
{
    if (!thread_.joinable()) return;
    run_ = false;
    // The bulk read waits in the transport: cancelling it lets the thread
    // see the cleared flag at once rather than at the read's time-out.
    cancel_ = true;
    if (transport_) transport_->Cancel();
    thread_.join();
}

int GarminGPS::GetQueueCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return int(queue_.size());
}

QByteArray GarminGPS::PopPacket()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) return {};
    QByteArray packet = std::move(queue_.front());
    queue_.pop_front();
    return packet;
}

bool GarminGPS::TakeBusy()
{
    bool expected = false;
    return busy_.compare_exchange_strong(expected, true);
}

bool GarminGPS::SendPacket(const QByteArray& packet)
{
    if (!transport_ || !TakeBusy()) return false;
    bool ok = transport_->Write(packet);
    // A write that fills whole USB packets would leave the receiver waiting
    // for more: a zero-length packet ends the transfer.
    if (ok && packetSize_ > 0 && packet.size() % packetSize_ == 0) ok = transport_->Write(QByteArray());
    busy_ = false;
    return ok;
}

QByteArray GarminGPS::ReadAsyncPacket()
{
    if (!transport_ || !TakeBusy()) return {};
    QByteArray bytes;
    uint8_t chunk[kInterruptChunk];
    bool failed = false;
    for (;;) {
        const int n = transport_->ReadInterrupt(chunk, kInterruptChunk, kReadTimeoutMs);
        if (n < 0 || (n == 0 && bytes.isEmpty())) {
            failed = true;
            break;
        }
        bytes.append(reinterpret_cast<const char*>(chunk), n);
        // A full chunk means more of the packet follows; a short or empty
        // one ends it. A packet can't be longer than the bulk buffer.
        if (n != kInterruptChunk || bytes.size() >= kBulkBuffer) break;
        if (cancel_) {
            failed = true;
            break;
        }
    }
    busy_ = false;
    if (failed) return {};
    QByteArray packet = GarminPacket::Checked(bytes);
    if (GarminPacket::Is(packet, GarminPacket::kProtocolLayer, GarminPacket::kDataAvailable))
        return ReadBulkPacket();
    return packet;
}

QByteArray GarminGPS::ReadBulkPacket()
{
    if (!transport_ || !TakeBusy()) return {};
    QByteArray buffer(kBulkBuffer, '\0');
    auto* data = reinterpret_cast<uint8_t*>(buffer.data());
    int got = transport_->ReadBulk(data, kBulkBuffer, kReadTimeoutMs);
    lastReadFailed_ = got < 0;
    if (got > 0) {
        for (;;) {
            const uint32_t want = got >= GarminPacket::kHeaderSize ? Le32(buffer.constData() + 8) : 0;
            if (got >= GarminPacket::kHeaderSize &&
                uint64_t(got) >= GarminPacket::kHeaderSize + uint64_t(want))
                break;
            if (got >= kBulkBuffer || cancel_) break;
            const int n = transport_->ReadBulk(data + got, kBulkBuffer - got, kReadTimeoutMs);
            if (n <= 0) break;
            got += n;
        }
    }
    busy_ = false;
    if (got <= 0) return {};
    buffer.truncate(got);
    return GarminPacket::Checked(buffer);
}

void GarminGPS::ReadLoop()
{
    int failures = 0;
    while (run_) {
        if (busy_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        QByteArray packet = ReadBulkPacket();
        if (!run_) return;
        // A read that failed (rather than timed out) fails again at once
        // while the receiver is gone: paced, so the loop does not spin.
        failures = lastReadFailed_ ? failures + 1 : 0;
        // Unplugged: this handle never reads again; the owner opens the
        // receiver afresh once it is back.
        const bool lost = failures >= kLostAfterFailures;
        if (lost) lost_ = true;
        if (!packet.isEmpty() || lost) {
            QObject* window = nullptr;
            uint32_t message = 0;
            uintptr_t wparam = 0;
            intptr_t lparam = 0;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (!packet.isEmpty()) queue_.push_back(std::move(packet));
                window = window_;
                message = message_;
                wparam = wparam_;
                lparam = lparam_;
            }
            // Posted, never sent: the reader never waits for the interface.
            if (window) PostMessageTo(window, message, wparam, lparam);
        }
        if (lost) return;
        if (lastReadFailed_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// ---- the PVT record ----

namespace {

constexpr QemField kGarminPvtFields[] = {
    QemF<&GarminPvt::alt>("alt", 0),
    QemF<&GarminPvt::epe>("epe", 4),
    QemF<&GarminPvt::eph>("eph", 8),
    QemF<&GarminPvt::epv>("epv", 12),
    QemF<&GarminPvt::fix>("fix", 16),
    QemF<&GarminPvt::tow>("tow", 18),
    QemF<&GarminPvt::lat>("lat", 26),
    QemF<&GarminPvt::lon>("lon", 34),
    QemF<&GarminPvt::east>("east", 42),
    QemF<&GarminPvt::north>("north", 46),
    QemF<&GarminPvt::up>("up", 50),
    QemF<&GarminPvt::msl_hght>("msl_hght", 54),
    QemF<&GarminPvt::leap_scnds>("leap_scnds", 58),
    QemF<&GarminPvt::wn_days>("wn_days", 60),
};

}  // namespace

const QemLayout<GarminPvt> kGarminPvt{"GarminPvt", GarminPvt::kSize, kGarminPvtFields};

bool GarminPvt::FromPacket(const QByteArray& packet, GarminPvt& pvt)
{
    using namespace GarminPacket;
    if (!Is(packet, kApplicationLayer, kPvtData) || packet.size() < kHeaderSize + kSize ||
        DataSize(packet) < uint32_t(kSize))
        return false;
    pvt = GarminPvt();
    QemRead(kGarminPvt, reinterpret_cast<const uint8_t*>(packet.constData()) + kHeaderSize, pvt);
    return true;
}

QByteArray GarminPvt::ToPacket() const
{
    QByteArray data(kSize, '\0');
    QemWrite(kGarminPvt, *this, reinterpret_cast<uint8_t*>(data.data()));
    return GarminPacket::Make(GarminPacket::kApplicationLayer, GarminPacket::kPvtData, data);
}

int64_t GarminTimeToCTime(const GarminPvt& pvt)
{
    // Counted in UTC from the epoch: no local calendar, so no time zone or
    // daylight saving can shift it.
    const auto seconds = int64_t(std::trunc(Finite(pvt.tow - double(pvt.leap_scnds))));
    return GarminPvt::kEpoch + int64_t(pvt.wn_days) * 86400 + seconds;
}

bool GarminPvt::ToFix(const QByteArray& packet, GarminFix& fix)
{
    GarminPvt pvt;
    if (!FromPacket(packet, pvt)) return false;
    // A damaged packet or log line puts the fix off the earth: no fix.
    const double lat = pvt.lat * kDegrees, lon = pvt.lon * kDegrees;
    if (!(std::fabs(lat) <= 90 && std::fabs(lon) <= 180)) return false;
    fix.pos = _FPOINT(lon, lat, double(pvt.alt));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(GarminTimeToCTime(pvt), Qt::UTC);
    const QTime t = when.time();
    fix.time = uint32_t(t.hour() * 10000 + t.minute() * 100 + t.second());
    fix.year = when.date().year();
    fix.month = when.date().month();
    fix.day = when.date().day();
    const double east = pvt.east, north = pvt.north;
    fix.speed = std::sqrt(east * east + north * north) * 3600 / 1000;
    // Degrees clockwise from north, from the vector's angle counter-clockwise from east.
    double course = 90 - std::atan2(north, east) * kDegrees;
    if (course < 0) course += 360;
    // A course just below 0 rounds to 360 when 360 is added: that is north.
    if (course >= 360) course -= 360;
    fix.course = course;
    fix.fixKind = pvt.fix;
    return true;
}

QByteArray GarminPvt::FormatText(const QByteArray& packet)
{
    GarminPvt p;
    if (!FromPacket(packet, p)) return {};
    // Errors of 1000 m or more are written as one unmistakable value.
    const auto error = [](float e) { return e < 1000 ? double(e) : 9999.0; };
    return TextFormat8("%.1f,%.1f,%.1f,%.1f,%d,%.1f,%.9f,%.9f,%.1f,%.1f,%.1f,%.1f,%d,%d", double(p.alt),
                       error(p.epe), error(p.eph), error(p.epv), int(p.fix), p.tow, p.lat * kDegrees,
                       p.lon * kDegrees, double(p.east), double(p.north), double(p.up), double(p.msl_hght),
                       int(p.leap_scnds), int(p.wn_days));
}

QByteArray GarminPvt::ParseText(const QByteArray& text)
{
    if (text.isEmpty() || text.size() >= 256) return {};
    // Split as strtok does: runs of commas are one separator, so an empty
    // field moves the later ones up.
    QList<QByteArray> fields;
    for (const QByteArray& f : text.left(qstrnlen(text.constData(), size_t(text.size()))).split(','))
        if (!f.isEmpty()) fields.append(f);
    if (fields.size() < 14) return {};
    const auto real = [&](int i) { return CrtParse::ToDouble(fields[i]); };
    const auto whole = [&](int i) { return CrtParse::ToLong(fields[i]); };
    GarminPvt p;
    p.alt = ToFloat(real(0));
    p.epe = ToFloat(real(1));
    p.eph = ToFloat(real(2));
    p.epv = ToFloat(real(3));
    p.fix = int16_t(whole(4));
    p.tow = real(5);
    p.lat = real(6) / kDegrees;
    p.lon = real(7) / kDegrees;
    p.east = ToFloat(real(8));
    p.north = ToFloat(real(9));
    p.up = ToFloat(real(10));
    p.msl_hght = ToFloat(real(11));
    p.leap_scnds = int16_t(whole(12));
    p.wn_days = whole(13);
    return p.ToPacket();
}
