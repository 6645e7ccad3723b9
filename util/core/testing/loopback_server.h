#pragma once
// A TCP server on the loopback interface for the network clients' tests:
// it serves one or more connections, one after another, each with the
// test's session on a thread of its own. Every wait is bounded, so a broken
// client fails its test instead of hanging it.

#include <cstdint>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>

namespace loopback_testing {

// The server's side of one connection, in blocking calls bounded by a
// receive time-out.
struct Peer {
    int fd;
    bool ReadExact(QByteArray& out, int n)
    {
        out.resize(n);
        int done = 0;
        while (done < n) {
            const ssize_t r = ::recv(fd, out.data() + done, size_t(n - done), 0);
            if (r <= 0) return false;
            done += int(r);
        }
        return true;
    }
    bool Write(const QByteArray& b)
    {
        return ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL) == b.size();
    }
};

class LoopbackServer {
public:
    LoopbackServer(int family, std::function<void(Peer&)> session, int connections = 1)
        : session_(std::move(session))
    {
        listen_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
            ::listen(listen_, connections) != 0)
            return;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&ss), &len);
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                pollfd p{listen_, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0) return;
                Peer peer{::accept(listen_, nullptr, nullptr)};
                if (peer.fd < 0) return;
                timeval tv{10, 0};
                ::setsockopt(peer.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                session_(peer);
                ::close(peer.fd);
                ++served_;
            }
        });
    }
    ~LoopbackServer()
    {
        Join();
        if (listen_ >= 0) ::close(listen_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    uint16_t port() const { return port_; }
    bool ok() const { return port_ != 0; }
    // Waits until the sessions are over (or the server gave up waiting for
    // a connection); the number of connections served.
    int Join()
    {
        if (thread_.joinable()) thread_.join();
        return served_;
    }

private:
    std::function<void(Peer&)> session_;
    int listen_ = -1;
    uint16_t port_ = 0;
    int served_ = 0;
    std::thread thread_;
};

// Connects to a loopback port and closes again at once (waking a server
// that waits for a connection that will not come).
inline void KnockOn(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

// A loopback port that nobody listens on (as far as a test can know).
inline uint16_t UnusedLoopbackPort()
{
    LoopbackServer probe(AF_INET, [](Peer&) {});
    const uint16_t port = probe.port();
    KnockOn(port);
    return port;
}

}  // namespace loopback_testing
