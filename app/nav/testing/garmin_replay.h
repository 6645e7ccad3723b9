#pragma once
// A Garmin receiver replayed for the tests, as Garmin's published protocol
// has one behave: it answers the session start and the
// product request on the interrupt pipe, 64 bytes a read (a zero-length
// read after a packet that fills whole reads), and sends what the test
// queues on the bulk pipe.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <QtCore/QByteArray>

#include "app/nav/garmin_gps.h"

namespace garmin_replay {

using namespace GarminPacket;

struct Device {
    std::mutex lock;
    std::condition_variable changed;
    bool present = true;
    bool answers = true;
    bool cancelled = false;  // a transport over it was cancelled
    // When set, a read waits this long for data instead of the reader's own
    // time-out: a reader that is not woken then shows by its wait.
    int readWaitMs = 0;
    int reads = 0;  // reads started
    int packetSize = 64;
    QByteArray product = QByteArray("\x87\x01\xC8\x00", 4) + "eTrex Legend HCx Software Version 2.80" + '\0';
    std::deque<QByteArray> interrupt;
    std::deque<QByteArray> bulk;
    std::vector<QByteArray> writes;

    void QueueInterrupt(const QByteArray& packet)
    {
        for (qsizetype at = 0; at < packet.size(); at += 64) interrupt.push_back(packet.mid(at, 64));
        if (packet.size() % 64 == 0) interrupt.push_back(QByteArray());
    }
    // Unplugged (false) or plugged in again.
    void SetPresent(bool on)
    {
        std::lock_guard<std::mutex> guard(lock);
        present = on;
        changed.notify_all();
    }
    void PushBulk(const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        bulk.push_back(bytes);
        changed.notify_all();
    }
};

class ReplayTransport : public GarminTransport {
public:
    explicit ReplayTransport(std::shared_ptr<Device> device) : d_(std::move(device)) {}
    bool Open() override { return d_->present; }
    int PacketSize() const override { return d_->packetSize; }
    bool Write(const QByteArray& bytes) override
    {
        std::lock_guard<std::mutex> guard(d_->lock);
        d_->writes.push_back(bytes);
        if (!d_->answers) return true;
        if (Is(bytes, kProtocolLayer, kStartSession))
            d_->QueueInterrupt(Make(kProtocolLayer, kSessionStarted, QByteArray("\x01\x02\x03\x04", 4)));
        if (Is(bytes, kApplicationLayer, kProductRequest))
            d_->QueueInterrupt(Make(kApplicationLayer, kProductData, d_->product));
        d_->changed.notify_all();
        return true;
    }
    int ReadInterrupt(uint8_t* buffer, int size, int timeoutMs) override
    {
        return Read(d_->interrupt, buffer, size, timeoutMs);
    }
    int ReadBulk(uint8_t* buffer, int size, int timeoutMs) override
    {
        return Read(d_->bulk, buffer, size, timeoutMs);
    }
    void Cancel() override
    {
        std::lock_guard<std::mutex> guard(d_->lock);
        cancelled_ = true;
        d_->cancelled = true;
        d_->changed.notify_all();
    }
    void Close() override {}

private:
    int Read(std::deque<QByteArray>& pipe, uint8_t* buffer, int size, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(d_->lock);
        ++d_->reads;
        d_->changed.wait_for(guard, std::chrono::milliseconds(d_->readWaitMs ? d_->readWaitMs : timeoutMs),
                             [&] { return cancelled_ || !d_->present || !pipe.empty(); });
        // An unplugged receiver fails every read, as libusb's do.
        if (cancelled_ || !d_->present) return -1;
        if (pipe.empty()) return 0;
        const QByteArray chunk = pipe.front();
        pipe.pop_front();
        const int n = std::min(size, int(chunk.size()));
        std::memcpy(buffer, chunk.constData(), size_t(n));
        return n;
    }
    std::shared_ptr<Device> d_;
    // This transport's own, as libusb's handles are: a receiver opened
    // again reads on.
    bool cancelled_ = false;  // guarded by the device's lock
};

// Little-endian bytes written at their offsets, independently of the
// record description.
template <class T>
inline void Put(QByteArray& bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A PVT packet written field by field at the D800 offsets.
inline QByteArray PvtPacket(double latDeg, double lonDeg, float east, float north, int16_t fix = 3,
                            float epe = 1200, double tow = 3600.7, int16_t leap = 18, int32_t days = 10000)
{
    QByteArray data(64, '\0');
    Put<float>(data, 0, 12.5f);
    Put<float>(data, 4, epe);
    Put<float>(data, 8, 3.5f);
    Put<float>(data, 12, 1000.0f);
    Put<int16_t>(data, 16, fix);
    Put<double>(data, 18, tow);
    Put<double>(data, 26, latDeg * M_PI / 180);
    Put<double>(data, 34, lonDeg * M_PI / 180);
    Put<float>(data, 42, east);
    Put<float>(data, 46, north);
    Put<float>(data, 50, 0.5f);
    Put<float>(data, 54, 36.5f);
    Put<int16_t>(data, 58, leap);
    Put<int32_t>(data, 60, days);
    return Make(kApplicationLayer, kPvtData, data);
}

}  // namespace garmin_replay
