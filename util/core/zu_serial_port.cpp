/*
 * Receives bytes from a serial device on Linux and tells an owner object about them by posted
 * messages. Open claims the device, Configure sets speed and framing, and StartReader starts a
 * thread that waits in poll for data or for a wake-up from Close. The reader appends to received_
 * under lock_ and queues a notice through a relay object living in the thread that called Open,
 * which therefore needs a running event loop. The owner then fetches the bytes with ReadReceived.
 * A reader that fails posts one last message carrying -1 and the error code.
 */
#include "util/core/zu_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include "platform/core/posted_messages.h"
#include "platform/core/system_error.h"
#include "util/core/zu_profile.h"

namespace {

struct BaudEntry {
    int rate;
    speed_t speed;
};

// termios takes speeds as B constants, not as plain numbers, so only the rates listed here can be
// set.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

// Looks for an exact match without rounding: 9600 gives B9600, 14400 gives false and leaves *speed
// unset.
bool SpeedFor(int rate, speed_t* speed)
{
    for (const BaudEntry& e : kBaudRates)
        if (e.rate == rate) {
            *speed = e.speed;
            return true;
        }
    return false;
}

// Leaves -1 behind, the mark of a closed descriptor that the other methods test for, so a second
// call does nothing.
void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Number at the end of a device name, for ordering ttyS2 before ttyS10.
int TrailingNumber(const QString& name)
{
    // Walks back over the digits: for "ttyS10" i stops at 4 and the rest reads 10. A name without
    // digits at its end gives -1.
    int i = static_cast<int>(name.size());
    while (i > 0 && name.at(i - 1).isDigit()) --i;
    return i < name.size() ? name.mid(i).toInt() : -1;
}

}  // namespace

ZuSerialPort::ZuSerialPort() = default;

// The owner is cleared first, so nothing more is posted to it. Notices still queued on relay_ are
// dropped when the relay is destroyed with this object.
ZuSerialPort::~ZuSerialPort()
{
    owner_ = nullptr;
    Close();
}

QStringList ZuSerialPort::SerialDevices(const QString& devFolder)
{
    QStringList result;
    const QDir dir(devFolder);
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        // Device nodes are not regular files and are listed only with QDir::System.
        QStringList names = dir.entryList({QLatin1String(prefix) + u'*'}, QDir::System | QDir::Files);
        // Keeps names that are exactly the prefix and a plain number. "ttyS0" stays: one character
        // follows the prefix and "0" has one. "ttySAC0" goes, with three characters against one,
        // and so does "ttyS01", with two against one.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const QString& n) {
                                       return n.size() == qsizetype(std::strlen(prefix)) ||
                                              TrailingNumber(n) < 0 ||
                                              n.size() - qsizetype(std::strlen(prefix)) !=
                                                  QString::number(TrailingNumber(n)).size();
                                   }),
                    names.end());
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return TrailingNumber(a) < TrailingNumber(b); });
        for (const QString& n : names) result.push_back(dir.filePath(n));
    }
    return result;
}

// Turns a Windows port name into a Linux path through the settings: "COM3", "com3" and "\\.\COM3"
// all read the entry COM3 of SerialPort. Other names, such as /dev/ttyUSB0, pass through
// unchanged. A COM name without an entry gives an empty text, which Open reports as kInvalidName.
QString ZuSerialPort::DevicePath(const QString& name)
{
    static const QRegularExpression comName(QStringLiteral(R"(^(?:\\\\\.\\)?COM(\d+)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(name);
    if (!m.hasMatch()) return name;
    const int number = m.captured(1).toInt();
    const QString configured =
        ZuProfile::GetString(QStringLiteral("SerialPort"), QStringLiteral("COM%1").arg(number), QString());
    // A number nobody chose names no device: the n-th device of the machine
    // changes whenever an adapter comes or goes, and would be another
    // receiver's (or another program's) device.
    return configured;
}

// Meant for the code Open leaves as the last error. Codes without a text of their own get the
// system's message, or the bare number when that is empty too.
QString ZuSerialPort::OpenErrorText(int code)
{
    switch (code) {
        case SystemError::kFileNotFound:
        case SystemError::kPathNotFound:
            return QStringLiteral("デバイスがありません");
        case SystemError::kAccessDenied:
            return QStringLiteral("使う権限がありません（dialout グループに入れてください）");
        case SystemError::kBusy:
        case SystemError::kSharingViolation:
            return QStringLiteral("ほかのプログラムが使用中です");
        case SystemError::kInvalidHandle:
            return QStringLiteral("シリアルポートではありません");
        case SystemError::kInvalidName:
            return QStringLiteral("ポートが選ばれていません（一覧から受信機のポートを選んでください）");
        default: {
            const QString text = SystemError::Message(code).trimmed();
            return text.isEmpty() ? QStringLiteral("開けません（エラー %1）").arg(code) : text;
        }
    }
}

// Ends an earlier session first, so a failed Open leaves the port closed. The fields are set only
// once both descriptors exist; each failure before that closes what it opened and sets the last
// error. O_NONBLOCK keeps open from waiting for a carrier signal.
bool ZuSerialPort::Open(const QString& path, QObject* owner, uint32_t message, intptr_t userValue)
{
    Close();
    const QByteArray device = DevicePath(path).toLocal8Bit();
    if (device.isEmpty()) {
        SystemError::SetLastError(SystemError::kInvalidName);
        return false;
    }
    // Read and write as the receivers expect (the modem lines are set);
    // not our controlling terminal; exclusive like an unshared handle.
    int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SystemError::SetLastError(SystemError::FromErrno(errno));
        return false;
    }
    // A regular file opens just as well but has no line settings, so it is turned away here.
    if (!::isatty(fd)) {
        ::close(fd);
        SystemError::SetLastError(SystemError::kInvalidHandle);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    // The reader waits in poll without a time limit and would not notice a changed run_ by itself;
    // Close writes to this descriptor to wake it.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        SystemError::SetLastError(SystemError::FromErrno(errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    wakeFd_ = wake;
    owner_ = owner;
    message_ = message;
    userValue_ = userValue;
    // Belongs to the calling thread, so the notices run there. Replacing the previous relay also
    // discards notices still queued from an earlier session.
    relay_ = std::make_unique<QObject>();
    lineErrors_ = 0;
    dropped_ = 0;
    return true;
}

// Edits tio without touching a device, and leaves it unchanged when a value is out of range.
// Parity is 0 none, 1 odd, 2 even, 3 mark, 4 space. Only a stopBits of 2 selects two stop bits;
// any other value means one.
bool ZuSerialPort::MakeTermios(termios& tio, int baudRate, int dataBits, int parity, int stopBits)
{
    speed_t speed;
    if (!SpeedFor(baudRate, &speed) || dataBits < 5 || dataBits > 8 || parity < 0 || parity > 4) return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // CSIZE covers several bits, so the old size has to be cleared before the new one is set.
    // Seven data bits pick kSizes[2], which is CS7.
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[dataBits - 5];
    // cfmakeraw does not reset all of these, so a second stop bit or hardware flow control left by
    // an earlier user of the device would stay on.
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    // With software flow control on, the bytes 0x11 and 0x13 would be taken as XON and XOFF
    // instead of reaching the reader as data.
    tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    switch (parity) {
        case 1:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            tio.c_cflag |= PARENB;
            break;
        case 3:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (parity != 0) tio.c_iflag |= INPCK;
    if (stopBits == 2) tio.c_cflag |= CSTOPB;
    // With both at 0 a read returns at once with what is there; the waiting is left to poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return true;
}

// Starts from the device's present settings and reads them back after the change, because a driver
// may take the speed but not the framing. The final tcflush throws away unread input, so bytes
// received under the old settings are not handed on.
bool ZuSerialPort::Configure(int baudRate, int dataBits, int parity, int stopBits)
{
    if (fd_ < 0) return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    if (!MakeTermios(tio, baudRate, dataBits, parity, stopBits)) {
        SystemError::SetLastError(SystemError::kInvalidParameter);
        return false;
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        SystemError::SetLastError(SystemError::FromErrno(errno));
        return false;
    }
    // tcsetattr succeeds when any part took: check what the device holds.
    termios now{};
    if (::tcgetattr(fd_, &now) != 0 || ::cfgetispeed(&now) != ::cfgetispeed(&tio) ||
        (now.c_cflag & CSIZE) != (tio.c_cflag & CSIZE) ||
        (now.c_cflag & (PARENB | PARODD | CSTOPB)) != (tio.c_cflag & (PARENB | PARODD | CSTOPB))) {
        SystemError::SetLastError(SystemError::kInvalidParameter);
        return false;
    }
    // RTS and DTR on: some receivers take their power or their go from them.
    // Pseudo-terminals and some adapters have no modem lines.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIS, &lines);
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

// Needs an open port, normally one already configured. When no thread can be created the port is
// closed as well, and the caller has to start again with Open.
bool ZuSerialPort::StartReader()
{
    if (fd_ < 0) return false;
    if (thread_.joinable()) return true;  // already reading
    // Set before the thread exists, so that a Close racing its start is seen.
    run_ = true;
    try {
        thread_ = std::thread([this] {
            int error = 0;
            // A reader stopped by Close returns 0 and posts nothing; only a failure is announced,
            // with the error code in place of the user value.
            if (ReadLoop(&error) < 0) Post(static_cast<uintptr_t>(-1), error);
        });
    } catch (const std::system_error&) {
        run_ = false;
        CloseFd(fd_);
        CloseFd(wakeFd_);
        return false;
    }
    return true;
}

// The driver's counters keep running from before this session, so only the difference between two
// calls means anything. Each is widened before adding, which keeps the sum from overflowing an
// int.
uint64_t ZuSerialPort::DriverErrorCount() const
{
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return 0;  // the driver keeps no counters (pseudo-terminals, some adapters)
    return static_cast<uint64_t>(counts.frame) + static_cast<uint64_t>(counts.overrun) +
           static_cast<uint64_t>(counts.parity) + static_cast<uint64_t>(counts.buf_overrun);
}

int ZuSerialPort::ReadLoop(int* errorCode)
{
    // Taken before the first read, so errors from before the reader started are not counted.
    uint64_t lastErrors = DriverErrorCount();
    uint8_t chunk[kReadChunk];
    while (run_.load()) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            *errorCode = SystemError::FromErrno(errno);
            return -1;
        }
        // The wake-up is checked before the data, so stopping wins and bytes still waiting in the
        // device are not read.
        if (!run_.load() || fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        // Also reached when poll reports only a hang-up; bytes still buffered are then delivered
        // first, and a later pass finds the end.
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            uint32_t mask = kEvRxChar;
            const uint64_t errors = DriverErrorCount();
            if (errors != lastErrors) {
                // With 5 errors seen so far and 8 now, 3 are added and the notice for this chunk
                // carries kEvErr.
                lineErrors_ += errors - lastErrors;
                lastErrors = errors;
                mask |= kEvErr;
            }
            OnData(chunk, static_cast<size_t>(n), mask);
            continue;
        }
        // A wake-up without data is harmless and is waited out again. With a hang-up or error flag
        // set, poll would return at once each time, so retrying would spin.
        if (n < 0 && (errno == EAGAIN || errno == EINTR) &&
            !(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
            continue;
        // The device went away (adapter unplugged, the other end of a
        // pseudo-terminal closed) or failed.
        *errorCode = n < 0 && errno != EAGAIN ? SystemError::FromErrno(errno) : SystemError::kBrokenPipe;
        return -1;
    }
    return 0;
}

// Keeps the newest bytes when the buffer is over its limit: with a limit of 10, 8 bytes held and 5
// arriving, the 3 oldest are dropped, counted in dropped_ and flagged with kEvErr. The lock is
// released before the notice is queued.
void ZuSerialPort::OnData(const uint8_t* bytes, size_t count, uint32_t mask)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        received_.insert(received_.end(), bytes, bytes + count);
        if (received_.size() > limit_) {
            const size_t excess = received_.size() - limit_;
            received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(excess));
            dropped_ += excess;
            mask |= kEvErr;
        }
    }
    Post(mask, userValue_);
}

void ZuSerialPort::Post(uintptr_t wparam, intptr_t lparam)
{
    // Runs on the reader: hand over to the owner's thread, where the owner
    // can be checked for being alive. The relay outlives the reader.
    QObject* relay = relay_.get();
    if (!relay) return;
    QMetaObject::invokeMethod(
        relay,
        [this, wparam, lparam] {
            // Checked at delivery, not when queued, since the owner may be destroyed in between.
            // Close keeps the relay, so a notice queued earlier can still arrive after it.
            if (QObject* owner = owner_.data()) PostMessageTo(owner, message_, wparam, lparam);
        },
        Qt::QueuedConnection);
}

// Hands out the oldest bytes first and removes them. With 12 waiting and room for 8, calls give 8,
// then 4, then 0. One call can take the bytes of several chunks, so a later notice may find
// nothing left.
int ZuSerialPort::ReadReceived(void* destination, int maxLength)
{
    if (!destination || maxLength <= 0) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    const size_t count = std::min(static_cast<size_t>(maxLength), received_.size());
    if (count == 0) return 0;
    std::memcpy(destination, received_.data(), count);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(count);
}

// Takes effect when the next data arrives; bytes already held are not trimmed here. A limit of 0
// becomes 1.
void ZuSerialPort::SetReceiveLimit(size_t bytes)
{
    std::lock_guard<std::mutex> hold(lock_);
    limit_ = std::max<size_t>(bytes, 1);
}

// The reader has to be joined before the descriptors are closed, or it could poll a number the
// system has already given to another file. The join is also needed after a reader that ended by
// its own error. Bytes in received_ stay readable, and a second call does nothing.
void ZuSerialPort::Close()
{
    if (thread_.joinable()) {
        run_ = false;
        // An eventfd accepts only writes of a full 8-byte integer.
        const uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) {
            // A full counter still wakes the reader; nothing else can fail here.
        }
        thread_.join();
    }
    run_ = false;
    CloseFd(fd_);
    CloseFd(wakeFd_);
}
