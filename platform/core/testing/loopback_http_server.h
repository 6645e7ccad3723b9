#pragma once
// An HTTP server on 127.0.0.1 for the tests of every web client. Each
// connection is served on a thread of its own (so parallel downloads run in
// parallel) and gets what the test's handler answers for its request: the
// raw response bytes, optionally cut after a number of bytes (a connection
// lost mid-body) or held open for a while after them (a stalled server).
// Every wait is bounded or ends with the server, so a broken client fails
// its test instead of hanging it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "platform/core/testing/loopback_listen.h"

namespace http_testing {

struct HttpReply {
    HttpReply() = default;
    // The whole response as bytes.
    HttpReply(QByteArray b) : bytes(std::move(b)) {}  // NOLINT: lets handlers return bytes

    QByteArray bytes;
    // Only this many bytes are sent before the connection is closed (-1: all).
    qsizetype cutAfter = -1;
    // After the bytes, the connection stays open (silent) this long, or
    // until the server ends.
    int stallMs = 0;
};

// A response with its length announced.
inline QByteArray HttpResponse(int status, const QByteArray& body, const QByteArray& extra = QByteArray())
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A 200 whose end is the end of the connection (no Content-Length).
inline QByteArray HttpResponseNoLength(const QByteArray& body)
{
    return "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + body;
}

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const QByteArray& request)>;

    explicit LoopbackHttpServer(Handler h) : handler_(std::move(h))
    {
        fd_ = ListenOnLoopback(128, port_);
        thread_ = std::thread([this] { Accept(); });
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer()
    {
        stop_ = true;
        thread_.join();
        for (std::thread& t : connections_) t.join();
        ::close(fd_);
    }

    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    int port() const { return port_; }
    QByteArray LastRequest() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastRequest_;
    }
    // Requests whose first line starts with this text ("GET /a ").
    int CountOf(const QByteArray& start) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const QByteArray& r : all_) n += r.startsWith(start) ? 1 : 0;
        return n;
    }
    std::atomic<int> requests{0};

private:
    void Accept()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            connections_.emplace_back([this, c] { Serve(c); });
        }
    }

    void Serve(int c)
    {
        timeval tv{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray req;
        char buf[4096];
        while (!req.contains("\r\n\r\n")) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, n);
        }
        qsizetype cl = req.toLower().indexOf("content-length:");
        if (cl >= 0) {
            int want = req.mid(cl + 15, req.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
            qsizetype have = req.size() - (req.indexOf("\r\n\r\n") + 4);
            while (have < want) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, n);
                have += n;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastRequest_ = req;
            all_.push_back(req);
        }
        ++requests;
        const HttpReply reply = handler_(req);
        const qsizetype end =
            reply.cutAfter >= 0 ? std::min(reply.cutAfter, reply.bytes.size()) : reply.bytes.size();
        for (qsizetype done = 0; done < end;) {
            ssize_t n =
                ::send(c, reply.bytes.constData() + done, static_cast<size_t>(end - done), MSG_NOSIGNAL);
            if (n <= 0) break;
            done += n;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.stallMs);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(c);
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::list<std::thread> connections_;  // touched by the accepting thread and the destructor
    mutable std::mutex mutex_;
    QByteArray lastRequest_;
    std::list<QByteArray> all_;
};

}  // namespace http_testing
