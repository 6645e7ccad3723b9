/*
 * Carries out TCP connects and whole-block transfers on non-blocking sockets, with WaitFor as the
 * one place where they wait for the socket. WriteAll and ReadAll try the transfer first and wait
 * only when it cannot go on. The deadline is a point in time, not a duration, so successive waits
 * share one budget. A stop request seen in WaitFor ends the operation that is waiting.
 */
#include "util/core/zu_socket.h"

#include <algorithm>
#include <cerrno>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include "platform/core/system_error.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_sys.h"

namespace ZuSocket {

namespace {

// How often a wait looks at the long-work service and the event queue.
constexpr int kSliceMs = 25;

}  // namespace

// Resetting fd makes a second call harmless, which matters because the destructor calls this too.
void Socket::Close()
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

WaitResult WaitFor(int fd, short events, Clock::time_point deadline, const ZuLongWork& work, bool pump)
{
    // Events may be handed over only on the application's own thread; elsewhere the request is
    // quietly dropped.
    pump = pump && QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Less than a whole millisecond left counts as timed out, and an expired deadline returns
        // without polling.
        if (left <= 0) return WaitResult::TimedOut;
        pollfd p{fd, events, 0};
        // With 60 ms left the polls last 25, 25 and 10 ms, so a stop is noticed within about one
        // slice.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
        // Ready also covers an error or hang-up on the socket; the caller's next call on it
        // reports which.
        if (r > 0) return (p.revents & POLLNVAL) ? WaitResult::Failed : WaitResult::Ready;
        if (r < 0 && errno != EINTR) return WaitResult::Failed;
        if (work.StopRequested()) return WaitResult::Cancelled;
        if (pump) ZuSys::PumpMessages();
    }
}

ConnectResult Connect(const QString& host, uint16_t port, Socket& sock, Clock::time_point deadline,
                      const ZuLongWork& work, bool pump)
{
    QByteArray name = ZuStr::WideToAnsi(host);
    name.truncate(1023);
    const QByteArray service = QByteArray::number(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    // A numeric address is used as it is; only a name is looked up.
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) != 0) {
        // The second attempt allows a look-up. An empty name is refused before it, because it
        // names no host.
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        if (name.isEmpty() || ::getaddrinfo(name.constData(), service.constData(), &hints, &list) != 0) {
            SystemError::SetLastError(kErrorInvalidArgument);
            return ConnectResult::UnknownHost;
        }
    }
    bool connected = false;
    for (addrinfo* a = list; a && !connected; a = a->ai_next) {
        // Releases the previous address's socket, or one the caller still held, before fd is
        // overwritten.
        sock.Close();
        sock.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (sock.fd < 0) continue;
        if (::connect(sock.fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
            break;
        }
        if (errno != EINPROGRESS) {
            SystemError::SetLastError(SystemError::FromErrno(errno));
            continue;
        }
        // A pending connect ends by becoming writable whether it succeeded or not, so SO_ERROR
        // decides below.
        const WaitResult w = WaitFor(sock.fd, POLLOUT, deadline, work, pump);
        // A stop gives up the remaining addresses too, while a time-out or refusal moves on to the
        // next.
        if (w == WaitResult::Cancelled) break;
        int error = 0;
        socklen_t len = sizeof error;
        if (w == WaitResult::Ready && ::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
            error == 0)
            connected = true;
        else
            SystemError::SetLastError(SystemError::FromErrno(error ? error : ETIMEDOUT));
    }
    ::freeaddrinfo(list);
    if (!connected) sock.Close();
    return connected ? ConnectResult::Connected : ConnectResult::Failed;
}

bool WriteAll(int fd, const uint8_t* data, size_t length, Clock::time_point deadline, const ZuLongWork& work,
              bool pump, size_t* done)
{
    size_t sent = 0;
    bool ok = true;
    while (sent < length) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // process.
        const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
            WaitFor(fd, POLLOUT, deadline, work, pump) != WaitResult::Ready) {
            ok = false;
            break;
        }
    }
    // Set on failure as well, so the caller can tell how much of the block went out.
    if (done) *done = sent;
    return ok;
}

bool ReadAll(int fd, uint8_t* data, size_t length, Clock::time_point deadline, const ZuLongWork& work,
             bool pump)
{
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::recv(fd, data + got, length - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        // Bytes already received stay in data, but their count is not reported.
        if (n == 0) return false;  // the peer closed the connection
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (WaitFor(fd, POLLIN, deadline, work, pump) != WaitResult::Ready) return false;
    }
    return true;
}

}  // namespace ZuSocket
