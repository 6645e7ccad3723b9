#pragma once
// Garmin receivers on USB: Garmin's published packet protocol (session
// start, product data, PVT output) over a
// transport that moves the bytes, the reader thread that queues what the
// receiver sends, and the D800 PVT record with its text form of the day
// GPS log.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "app/shell/gps_sources.h"
#include "engine/base/qem_record.h"

// The packet header: type (0 USB protocol layer, 20 application layer),
// three reserved bytes, the 16-bit id, two reserved bytes, the 32-bit data
// size; the data follows.
namespace GarminPacket {

constexpr int kHeaderSize = 12;
constexpr uint8_t kProtocolLayer = 0;
constexpr uint8_t kApplicationLayer = 20;
constexpr uint16_t kDataAvailable = 2;
constexpr uint16_t kStartSession = 5;
constexpr uint16_t kSessionStarted = 6;
constexpr uint16_t kCommand = 10;
constexpr uint16_t kPvtData = 51;
constexpr uint16_t kProductRequest = 254;
constexpr uint16_t kProductData = 255;
constexpr uint16_t kStartPvt = 49;
constexpr uint16_t kSecondPvtCommand = 110;

QByteArray Make(uint8_t type, uint16_t id, const QByteArray& data = QByteArray());
uint8_t Type(const QByteArray& packet);
uint16_t Id(const QByteArray& packet);
// The size the header announces (0 for fewer than 12 bytes).
uint32_t DataSize(const QByteArray& packet);
bool Is(const QByteArray& packet, uint8_t type, uint16_t id);
// The packet cut to its header and announced data, or empty when fewer
// bytes arrived than the header announces.
QByteArray Checked(const QByteArray& bytes);
// The description of a product-data packet: the data from its fifth byte
// up to a NUL, or to the packet's end when the NUL is missing.
QString ProductText(const QByteArray& packet);

}  // namespace GarminPacket

// What moves the bytes to and from the receiver (libusb on this system; a
// replay in the tests). Reads wait at most timeoutMs and give the byte
// count, 0 when nothing came in time, -1 on an error or after Cancel.
class GarminTransport {
public:
    virtual ~GarminTransport() = default;
    // Finds the first receiver and opens it; false when there is none.
    virtual bool Open() = 0;
    // The bulk OUT endpoint's packet size.
    virtual int PacketSize() const = 0;
    // One bulk OUT write; an empty one is a zero-length packet.
    virtual bool Write(const QByteArray& bytes) = 0;
    virtual int ReadInterrupt(uint8_t* buffer, int size, int timeoutMs) = 0;
    virtual int ReadBulk(uint8_t* buffer, int size, int timeoutMs) = 0;
    // Ends the read that waits in another thread and refuses later ones.
    virtual void Cancel() = 0;
    virtual void Close() = 0;
};

// The libusb transport of the first receiver of vendor 0x091E.
std::unique_ptr<GarminTransport> MakeUsbGarminTransport();

class GarminGPS : public GarminReceiver {
public:
    explicit GarminGPS(std::unique_ptr<GarminTransport> transport);
    ~GarminGPS() override;
    GarminGPS(const GarminGPS&) = delete;
    GarminGPS& operator=(const GarminGPS&) = delete;

    // Connects on a probe thread and waits for it at most probeMs (the
    // handshake itself has no time limit); false when no receiver answered.
    bool Open() override;
    void SetProbeLimit(int ms) { probeMs_ = ms; }
    QString ProductText() const override { return product_; }
    void SetNotify(QObject* window, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
    // Starts the PVT output and the reader thread.
    bool StartPvt();
    void Stop();
    int GetQueueCount();
    // The oldest queued packet, empty when there is none.
    QByteArray PopPacket() override;

    bool SendPacket(const QByteArray& packet);
    // One packet of the interrupt pipe (a data-available signal is
    // followed by the bulk packet it announces); empty on a failure.
    QByteArray ReadAsyncPacket();
    // One packet of the bulk pipe; empty on a failure or nothing read.
    QByteArray ReadBulkPacket();

    // The receiver interface of the GPS monitor bar.
    void SetOwner(QObject* owner, uint32_t message) override { SetNotify(owner, message); }
    bool Start() override { return StartPvt(); }
    void Close() override { Stop(); }
    int QueueCount() override { return GetQueueCount(); }
    bool IsLost() const override { return lost_; }
    // Reads that fail in a row (100 ms apart) before the receiver counts as gone.
    static constexpr int kLostAfterFailures = 20;

private:
    bool Connect();
    void ReadLoop();
    // The busy flag, taken atomically: false when another transfer holds it.
    bool TakeBusy();

    std::unique_ptr<GarminTransport> transport_;
    bool open_ = false;
    int packetSize_ = 64;
    QString product_;
    int probeMs_ = 2000;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable probeDone_;
    std::deque<QByteArray> queue_;
    QObject* window_ = nullptr;
    uint32_t message_ = 0;
    uintptr_t wparam_ = 0;
    intptr_t lparam_ = 0;
    std::atomic<bool> run_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
    bool lastReadFailed_ = false;  // the reader thread's own
    std::atomic<bool> lost_{false};
};

// Garmin's D800 PVT record: 64 bytes, packed, little-endian.
struct GarminPvt {
    float alt = 0;  // above the WGS 84 ellipsoid, m
    float epe = 0;  // estimated position error (2 sigma), m
    float eph = 0;
    float epv = 0;
    int16_t fix = 0;  // 0 unusable, 1 invalid, 2 2-D, 3 3-D, 4/5 differential
    double tow = 0;   // time of week, s
    double lat = 0;   // radians
    double lon = 0;   // radians
    float east = 0;   // m/s
    float north = 0;
    float up = 0;
    float msl_hght = 0;  // ellipsoid above mean sea level, m
    int16_t leap_scnds = 0;
    int32_t wn_days = 0;  // days from the Garmin epoch to the week's start

    static constexpr int kSize = 64;
    // The Garmin epoch 1989-12-31 00:00:00 UTC in seconds since 1970.
    static constexpr int64_t kEpoch = 631065600;

    // The record of a PVT packet (type 20, id 51 with 64 bytes of data).
    static bool FromPacket(const QByteArray& packet, GarminPvt& pvt);
    QByteArray ToPacket() const;

    // The fix in the bar's units; false for any packet that is not a PVT.
    static bool ToFix(const QByteArray& packet, GarminFix& fix);
    // The 14 comma-separated fields of the day GPS log; empty for a packet
    // that is not a PVT.
    static QByteArray FormatText(const QByteArray& packet);
    // A log line back into a PVT packet; empty for a line that is not one.
    static QByteArray ParseText(const QByteArray& text);
};

extern const QemLayout<GarminPvt> kGarminPvt;

// The PVT's instant in seconds since 1970 (UTC).
int64_t GarminTimeToCTime(const GarminPvt& pvt);
