#pragma once
// Receiving side of one serial port (GPS and AIS receivers). A reader
// thread waits on the device, appends what arrives to a receive buffer
// under the port's lock and posts a notification to the owner; the owner
// drains the buffer on its own thread with ReadReceived. The port is never
// written to.
//
// Port names: a Windows-style "\\.\COMn" (or "COMn") is looked up in the
// settings, section "SerialPort", key "COMn" (a device path); without a
// setting COMn names no device (the user has not chosen one), and Open
// fails with kInvalidName. Any other name is taken as a device path.
//
// Notifications (posted, never sent): wparam the event mask, lparam the
// owner's value, when bytes were appended; wparam -1 and lparam the system
// error code when the reader stopped on an error. Bit 0 (kEvRxChar) is
// always set in a data notification; kEvErr is added when the driver
// counted line errors (framing, overrun, parity) since the previous read,
// or when the receive buffer was full and its oldest bytes were dropped.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct termios;

class ZuSerialPort {
public:
    static constexpr uint32_t kEvRxChar = 0x0001;  // EV_RXCHAR
    static constexpr uint32_t kEvErr = 0x0080;     // EV_ERR
    static constexpr int kReadChunk = 1024;
    // The receive buffer never holds more than this; when the owner stalls
    // the oldest bytes go first (a position source wants the newest).
    static constexpr size_t kDefaultReceiveLimit = 1 << 20;

    ZuSerialPort();
    // Stops a running reader (owners that skip Close are safe).
    ~ZuSerialPort();
    ZuSerialPort(const ZuSerialPort&) = delete;
    ZuSerialPort& operator=(const ZuSerialPort&) = delete;

    // Opens the device for reading (see the port names above). The owner
    // lives on the calling thread, which must run an event loop; it may be
    // null. On failure the system error is left in SystemError::LastError.
    bool Open(const QString& path, QObject* owner, uint32_t message, intptr_t userValue);
    // parity: 0 none, 1 odd, 2 even, 3 mark, 4 space; stopBits 2 gives two
    // stop bits, anything else one. False when no port is open or the
    // device refuses the settings (the port then stays open).
    bool Configure(int baudRate, int dataBits, int parity, int stopBits);
    // False when no port is open or no thread can be made (the port is then
    // closed).
    bool StartReader();
    // Copies at most maxLength received bytes, oldest first, and returns
    // their count; the rest stays for the next call.
    int ReadReceived(void* destination, int maxLength);
    // Stops and joins the reader, then closes the device. The receive
    // buffer, owner, message and user value are kept.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsReading() const { return thread_.joinable(); }
    int Descriptor() const { return fd_; }
    // Line errors the driver reported, and bytes dropped from a full
    // receive buffer, since Open.
    uint64_t LineErrors() const { return lineErrors_.load(); }
    uint64_t DroppedBytes() const { return dropped_.load(); }
    void SetReceiveLimit(size_t bytes);

    // The terminal settings Configure asks the device for, on top of what
    // it reported; false for a rate, size or parity it cannot express.
    static bool MakeTermios(termios& tio, int baudRate, int dataBits, int parity, int stopBits);

    // The device path for a port name (see above); empty for a COMn that
    // the settings do not name.
    static QString DevicePath(const QString& name);
    // The serial devices found under a /dev folder: USB adapters
    // (/dev/ttyUSB*, /dev/ttyACM*) before the built-in ports (/dev/ttyS*),
    // each by number.
    static QStringList SerialDevices(const QString& devFolder = QStringLiteral("/dev"));
    // Why Open failed (its last error), in the user's words.
    static QString OpenErrorText(int code);

private:
    int ReadLoop(int* errorCode);
    void OnData(const uint8_t* bytes, size_t count, uint32_t mask);
    void Post(uintptr_t wparam, intptr_t lparam);
    uint64_t DriverErrorCount() const;

    // Owner side.
    QPointer<QObject> owner_;
    uint32_t message_ = 0;
    intptr_t userValue_ = 0;
    std::unique_ptr<QObject> relay_;  // lives on the owner's thread; posts from there

    // Shared with the reader.
    std::mutex lock_;  // guards the receive buffer only
    std::vector<uint8_t> received_;
    size_t limit_ = kDefaultReceiveLimit;
    std::atomic<uint64_t> lineErrors_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> run_{false};

    std::thread thread_;
    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd that tells the reader to stop
};
