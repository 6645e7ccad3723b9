// A hostile or broken layer server on loopback TCP: the input is what the
// server sends back, then it closes. Byte 0 picks the client: even, the
// layer server's client (one reply record); odd, the layer-data client's
// exchange (acknowledgements, the reply description, the chunks, a zlib
// body). Neither waits past the end of the connection, and what either
// hands out is exactly what its checks accepted: the reply record's first
// "total" bytes; the data after the two acknowledgements and the
// description, or its inflated form of the announced size. An accepted
// layer record is then read as a layer reply.
// Seeds: fuzz/seeds/layer_server_exchange (whole exchanges of both kinds).
// Run with -max_len=65536 -malloc_limit_mb=2048.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/geo/layer_server_client.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_tcp.h"

namespace {

uint32_t U32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One listening socket for the whole run; its port.
int Listener(uint16_t* port)
{
    static int fd = -1;
    static uint16_t bound = 0;
    if (fd < 0) {
        ::signal(SIGPIPE, SIG_IGN);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            std::abort();
        bound = ntohs(a.sin_port);
    }
    *port = bound;
    return fd;
}

// Accepts one client, sends it `stream`, stops sending and reads what the
// client sends until it closes (or a second passes without a byte).
void Serve(int listener, QByteArray stream)
{
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    for (qsizetype done = 0; done < stream.size();) {
        const ssize_t w = ::send(c, stream.constData() + done, size_t(stream.size() - done), MSG_NOSIGNAL);
        if (w <= 0) break;
        done += w;
    }
    ::shutdown(c, SHUT_WR);
    char sink[4096];
    for (;;) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0 || ::recv(c, sink, sizeof sink, 0) <= 0) break;
    }
    ::close(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool layerData = data[0] & 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    uint16_t port = 0;
    const int listener = Listener(&port);
    std::thread server(Serve, listener, stream);

    if (!layerData) {
        QByteArray request = LayerServerClient::BuildRequest({}, nullptr, 0);
        LayerServerClient::StampRequest(request, LayerServerClient::kCommandRead);
        LayerServerClient::Options options;
        options.connectMs = options.sendMs = options.receiveIdleMs = 5000;
        options.interactive = false;
        QByteArray reply;
        const int result =
            LayerServerClient::Exchange(QStringLiteral("127.0.0.1"), port, request, &reply, options);
        server.join();
        if (result != LayerServerClient::kOk) {
            if (!reply.isEmpty()) std::abort();
            return 0;
        }
        int64_t total = 0;
        if (stream.size() < LayerServerClient::kHeaderSize ||
            !LayerServerClient::CheckReplyHeader(reinterpret_cast<const uint8_t*>(stream.constData()),
                                                 &total) ||
            reply != stream.left(qsizetype(total)))
            std::abort();
        QemLayer layer;
        layer.SetCompactOnLoad(0);
        int code = 0;
        if (layer.ReadServerReply(reply, &code) && layer.IsServerLayer()) std::abort();
        return 0;
    }

    QByteArray out;
    int cancelled = 0;
    const int result =
        ZuTcp::Exchange(QStringLiteral("127.0.0.1"), port, &out, QStringLiteral("fuzz"),
                        ZuTcp::kRequestTypeLayer, QByteArray(1792, '\0'), &cancelled, nullptr, 0, 7);
    server.join();
    if (result != 1) {
        if (!out.isEmpty() || cancelled != 0) std::abort();
        return 0;
    }
    // Two acknowledgements of three bytes, then the description.
    constexpr qsizetype kDescription = 6;
    const uint32_t dataSize = U32(stream, kDescription + 40);
    const uint32_t uncompressed = U32(stream, kDescription + 48);
    if (uncompressed == 0) {
        if (out != stream.mid(kDescription + ZuTcp::kReplyDescriptionSize, dataSize)) std::abort();
    } else if (out.size() != qsizetype(uncompressed)) {
        std::abort();
    }
    return 0;
}
