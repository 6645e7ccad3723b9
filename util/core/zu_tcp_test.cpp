/*
 * Tests the client in two layers: the message builders and parsers on plain byte arrays, then
 * whole exchanges against a scripted server on the loopback address. A script runs as the server's
 * side of one connection and records what the client sent, while the test thread makes the
 * blocking call. Recorded data is therefore compared after the server has been joined or the call
 * has returned. The byte helpers here are separate from those in the client, so a wrong offset or
 * byte order there is not mirrored in the expectations.
 */
#include "util/core/zu_tcp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include "platform/core/system_error.h"
#include "util/core/testing/loopback_server.h"
#include "util/core/testing/recording_wait_ui.h"
#include "util/core/zu_progress.h"

using namespace loopback_testing;

namespace {

uint32_t U32(const QByteArray& b, int offset)
{
    uint32_t v = 0;
    // Goes from the highest byte down. The cast to uint8_t keeps bytes of 0x80 and above from
    // being sign-extended into the result.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[offset + i]);
    return v;
}

void Put(QByteArray& b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<char>(v >> (8 * i));
}

// Builds a 568-byte reply description with the fields the client reads; the rest is 0. The two
// lengths default to the accepted 536, so a case can spoil either one alone.
QByteArray Description(uint32_t chunkSize, uint32_t dataSize, uint32_t chunkCount, uint32_t uncompressed,
                       uint32_t length1 = 536, uint32_t length2 = 536)
{
    QByteArray d(568, '\0');
    Put(d, 4, length1);
    Put(d, 16, chunkSize);
    Put(d, 32, length2);
    Put(d, 40, dataSize);
    Put(d, 44, chunkCount);
    Put(d, 48, uncompressed);
    return d;
}

QByteArray Deflated(const QByteArray& plain)
{
    // compressBound gives the worst-case size. compress then stores the real size in the same
    // variable, and the array is cut to it.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
             static_cast<uLong>(plain.size()));
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    // i * 7 alone repeats every 256 bytes, so chunks of 1024 would all look the same. The i / 251
    // part shifts them: byte 0 is 0 but byte 1024 is 4, and a lost or swapped chunk shows.
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// The length 3 takes in the terminating 0 of the literal, which belongs to the acknowledgement.
bool Ack(Peer& p) { return p.Write(QByteArray("OK", 3)); }
bool ExpectAck(Peer& p)
{
    QByteArray a;
    return p.ReadExact(a, 3) && a == QByteArray("OK", 3);
}

// What a layer-data server does, recording the requests it saw.
struct LayerSession {
    // Filled while the connection is served. Tests pass the session with std::ref, because a copy
    // inside the server would keep these recordings from them.
    QByteArray first, second;
    QByteArray description;
    std::vector<QByteArray> chunks;
    bool stopAfterDescription = false;

    void operator()(Peer& p)
    {
        // The order mirrors the client's: a block is read, then acknowledged, and a broken step
        // ends the script.
        if (!p.ReadExact(first, 432) || !Ack(p)) return;
        QByteArray header, body;
        if (!p.ReadExact(header, 32)) return;
        // The body length comes from offset 4 of the header just read; a header-only request has 0
        // there and no body follows.
        if (U32(header, 4) > 0 && !p.ReadExact(body, int(U32(header, 4)))) return;
        second = header + body;
        if (!Ack(p) || !p.Write(description) || !ExpectAck(p) || stopAfterDescription) return;
        for (const QByteArray& c : chunks)
            if (!p.Write(c) || !ExpectAck(p)) return;
    }
};

std::vector<QByteArray> Chunks(const QByteArray& data, int size)
{
    std::vector<QByteArray> out;
    // mid stops at the end of the data, so the last piece may be shorter: 5000 bytes by 1024 end
    // with one of 904.
    for (qsizetype i = 0; i < data.size(); i += size) out.push_back(data.mid(i, size));
    return out;
}

// Stands in for a user who stops the exchange at the second progress report. Starting positions
// far below zero turns it into a plain recorder.
class CancelAtPos : public ZuProgress {
public:
    int positions = 0;
    QStringList messages;
    int SetPos(int, int) override
    {
        if (++positions == 2) SetCancelled(1);
        return 0;
    }
    void SetMessage(const QString& text) override { messages.push_back(text); }
};

TEST(ZuTcpProtocol, FirstMessageLayout)
{
    // 306 characters, well over the 191 that fit, with non-ASCII ones in front to show the byte
    // order.
    const QString name = QStringLiteral("海図レイヤー") + QString(300, u'x');
    const QByteArray m = ZuTcp::FirstMessage(name, 1, 0xA1B2C3D4u);
    ASSERT_EQ(m.size(), 432);
    EXPECT_EQ(U32(m, 0), 0xA1B2C3D4u);
    EXPECT_EQ(U32(m, 4), 400u);
    EXPECT_EQ(U32(m, 8), 0u);
    EXPECT_EQ(U32(m, 12), 0u);
    EXPECT_EQ(U32(m, 16), 32768u);
    EXPECT_EQ(m.mid(20, 12), QByteArray(12, '\0'));
    EXPECT_EQ(U32(m, 32), 400u);
    EXPECT_EQ(U32(m, 36), 0u);
    EXPECT_EQ(U32(m, 40), 1u);
    EXPECT_EQ(U32(m, 44), 0u);
    // UTF-16 LE, cut to 191 characters and a terminating 0.
    const QByteArray text = m.mid(48, 384);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0x77);  // 海 U+6D77
    EXPECT_EQ(static_cast<uint8_t>(text[1]), 0x6D);
    // Reads the bytes back as char16_t in the machine's own order, which matches the wire form on
    // a little-endian machine.
    const QString back = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), 191);
    EXPECT_EQ(back, name.left(191));
    // 191 characters of two bytes end at 382, where the terminating 0 has to be.
    EXPECT_EQ(text.mid(382, 2), QByteArray(2, '\0'));
    EXPECT_EQ(ZuTcp::FirstMessage(QString(), 0, 0).mid(48), QByteArray(384, '\0'));
}

TEST(ZuTcpProtocol, SecondMessageByType)
{
    // Longer than either body, so the accepted cases also show that surplus data is cut. The sizes
    // are 32 + 1548 = 1580 and 32 + 1792 = 1824; 1791 bytes is one too few.
    const QByteArray body = Pattern(2000);
    struct Case {
        int type;
        QByteArray data;
        bool ok;
        int size;
    };
    const Case cases[] = {
        {257, {}, true, 32},     {258, body, true, 1580},
        {259, body, true, 1824}, {259, body.left(1791), false, 0},
        {256, body, false, 0},   {0, body, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QByteArray m;
        ASSERT_EQ(ZuTcp::SecondMessage(c.type, c.data, 7, &m), c.ok);
        // A refused request has no message to look at.
        if (!c.ok) continue;
        ASSERT_EQ(m.size(), c.size);
        EXPECT_EQ(U32(m, 0), 7u);
        EXPECT_EQ(U32(m, 4), uint32_t(c.size - 32));
        EXPECT_EQ(U32(m, 8), uint32_t(c.type));
        EXPECT_EQ(U32(m, 16), 32768u);
        EXPECT_EQ(m.mid(32), body.left(c.size - 32));
    }
}

TEST(ZuTcpProtocol, ReplyDescriptionChecks)
{
    struct Case {
        QByteArray d;
        bool ok;
    };
    const Case cases[] = {
        {Description(1024, 5000, 5, 0), true},
        {Description(0, 0, 0, 0), true},                        // no data at all
        {Description(1024, 5000, 5, 0, 535, 536), false},       // length field
        {Description(1024, 5000, 5, 0, 536, 535), false},       // the block's own length
        {Description(0, 5000, 0, 0), false},                    // chunks that never end
        {Description(1024, 0xFFFFFFFFu, 4, 0), false},          // data beyond the limit
        {Description(65536, 100, 65536, 0xFFFFFFF0u), false},   // inflation beyond the limit
        {Description(0xFFFFFFFFu, 100, 0xFFFFFFFFu, 0), true},  // only data size is allocated
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ZuTcpReply r;
        EXPECT_EQ(ZuTcp::ParseReplyDescription(reinterpret_cast<const uint8_t*>(cases[i].d.constData()), &r),
                  cases[i].ok);
    }
    // The fields get four different values, so that two swapped offsets would be noticed.
    ZuTcpReply r;
    ASSERT_TRUE(ZuTcp::ParseReplyDescription(
        reinterpret_cast<const uint8_t*>(Description(1024, 5000, 5, 9000).constData()), &r));
    EXPECT_EQ(r.chunkSize, 1024u);
    EXPECT_EQ(r.dataSize, 5000u);
    EXPECT_EQ(r.chunkCount, 5u);
    EXPECT_EQ(r.uncompressedSize, 9000u);

    // Only full KiB count: 2048 bytes give 2 + 1 seconds, 1023 give just the one.
    EXPECT_EQ(ZuTcp::ChunkTimeoutMs(2048), 3000);
    EXPECT_EQ(ZuTcp::ChunkTimeoutMs(1023), 1000);
    EXPECT_EQ(ZuTcp::ChunkTimeoutMs(0), 1000);
    // The largest size gives more milliseconds than a 32-bit int holds, which checks the 64-bit
    // arithmetic.
    EXPECT_EQ(ZuTcp::ChunkTimeoutMs(0xFFFFFFFFu), int64_t(4194303) * 1000 + 1000);
}

TEST(ZuTcpProtocol, InflateReplyIsBounded)
{
    const QByteArray plain = Pattern(10000);
    const QByteArray z = Deflated(plain);
    QByteArray out;
    // The announced size matches exactly, so nothing is cut.
    ASSERT_TRUE(ZuTcp::InflateReply(z, 10000, &out));
    EXPECT_EQ(out, plain);
    // Up to 4096 bytes more than announced are tolerated and cut.
    ASSERT_TRUE(ZuTcp::InflateReply(z, 6000, &out));
    EXPECT_EQ(out, plain.left(6000));
    // The buffer would be 5000 + 4096 = 9096 bytes, too small for the 10000 in the stream, whereas
    // 6000 above left room for 10096.
    EXPECT_FALSE(ZuTcp::InflateReply(z, 5000, &out));   // a bomb past the buffer
    EXPECT_FALSE(ZuTcp::InflateReply(z, 10001, &out));  // less than announced
    // Half a stream never reaches its end mark, so it is refused however much was inflated.
    EXPECT_FALSE(ZuTcp::InflateReply(z.left(z.size() / 2), 10000, &out));
    EXPECT_FALSE(ZuTcp::InflateReply(QByteArray("not a zlib stream"), 10, &out));
}

class ZuTcpExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The waits pump events, which needs an application object. Qt allows one at a time, so an
        // existing one is kept.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // QCoreApplication keeps referring to argc and argv, so they must outlive it. Members are
    // destroyed in reverse order, which is why app is declared last.
    int argc = 1;
    char name[16] = "tcp_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

TEST_F(ZuTcpExchange, ChunkedReplyOverIPv4)
{
    const QByteArray payload = Pattern(5000);
    LayerSession session;
    session.description = Description(1024, 5000, 5, 0);
    session.chunks = Chunks(payload, 1024);
    LoopbackServer server(AF_INET, std::ref(session));
    ASSERT_TRUE(server.ok());
    const QByteArray request = Pattern(1792);
    CancelAtPos progress;
    progress.positions = -100;  // never cancels
    QByteArray data;
    // Starts at a value the client does not set, so the 0 expected below proves that the flag was
    // reset.
    int cancelled = 5;
    ASSERT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), server.port(), &data, QStringLiteral("KIV2"), 259,
                             request, &cancelled, &progress, 1, 0x12345678u),
              1);
    // Waits for the server before its recordings are read; reading them earlier would race with
    // the script.
    server.Join();
    EXPECT_EQ(data, payload);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(session.first, ZuTcp::FirstMessage(QStringLiteral("KIV2"), 1, 0x12345678u));
    ASSERT_EQ(session.second.size(), 1824);
    EXPECT_EQ(U32(session.second, 8), 259u);
    EXPECT_EQ(session.second.mid(32), request);
    // Five chunks make five reports, from -100 to -95.
    EXPECT_EQ(progress.positions, -95);
    EXPECT_EQ(progress.messages,
              QStringList({"接続中です", "セッション開始", "データを要求中", "データを受信中"}));
}

TEST_F(ZuTcpExchange, CompressedReplyOverIPv6)
{
    const QByteArray plain = Pattern(70000);
    const QByteArray z = Deflated(plain);
    LayerSession session;
    // The chunk count is rounded up, so a partial last chunk is counted too.
    session.description = Description(4096, uint32_t(z.size()), uint32_t((z.size() + 4095) / 4096), 70000);
    session.chunks = Chunks(z, 4096);
    LoopbackServer server(AF_INET6, std::ref(session));
    if (!server.ok()) GTEST_SKIP() << "this machine has no IPv6 loopback: ::1 cannot be bound";
    // The address itself, which needs no name service.
    QByteArray data;
    // Passes no cancel flag and no progress object; both are optional.
    ASSERT_EQ(ZuTcp::Request(QStringLiteral("::1"), server.port(), &data, QStringLiteral("x"), 257, {},
                             nullptr, nullptr, 0, 1),
              1);
    EXPECT_EQ(data, plain);
    EXPECT_EQ(session.second.size(), 32);
}

// Whether this machine's resolver gives "localhost" an IPv4 loopback
// address (a minimal install without /etc/hosts gives it none).
bool LocalhostResolves()
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // On failure no list was allocated, so there is nothing to free.
    if (::getaddrinfo("localhost", nullptr, &hints, &list) != 0) return false;
    bool loopback = false;
    for (addrinfo* a = list; a; a = a->ai_next)
        loopback |= (ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr) >> 24) == 127;
    ::freeaddrinfo(list);
    return loopback;
}

TEST_F(ZuTcpExchange, HostNameIsLookedUp)
{
    if (!LocalhostResolves())
        GTEST_SKIP() << "this machine resolves no name to its loopback (no \"localhost\" in /etc/hosts), "
                        "so a name cannot be looked up without the network";
    LayerSession named;
    // The chunk size of 100 exceeds the 10 bytes of data, so the client must ask for just 10.
    named.description = Description(100, 10, 1, 0);
    named.chunks = {QByteArray("0123456789")};
    LoopbackServer server4(AF_INET, std::ref(named));
    ASSERT_TRUE(server4.ok());
    QByteArray data;
    ASSERT_EQ(ZuTcp::Request(QStringLiteral("localhost"), server4.port(), &data, QString(), 257, {}, nullptr,
                             nullptr, 0, 1),
              1);
    EXPECT_EQ(data, QByteArray("0123456789"));
}

TEST_F(ZuTcpExchange, EmptyReplyIsAnEmptyBlock)
{
    LayerSession session;
    session.description = Description(0, 0, 0, 0);
    LoopbackServer server(AF_INET, std::ref(session));
    // Old content must be gone even though the reply brings no bytes to replace it.
    QByteArray data = "stale";
    ASSERT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), server.port(), &data, QString(), 257, {}, nullptr,
                             nullptr, 0, 0),
              1);
    EXPECT_TRUE(data.isEmpty());
    // Non-null is how the client marks an empty reply that succeeded.
    EXPECT_FALSE(data.isNull());
}

TEST_F(ZuTcpExchange, RefusedReplies)
{
    // The first two cases fail on the description itself, the others after data was transferred:
    // the bytes are no zlib stream, they inflate to 1000 where 1001 were announced, or 10 of 30
    // bytes arrive.
    struct Case {
        const char* what;
        QByteArray description;
        std::vector<QByteArray> chunks;
    };
    const QByteArray z = Deflated(Pattern(1000));
    const Case cases[] = {
        {"length 535", Description(1024, 10, 1, 0, 535), {}},
        {"oversize data", Description(1 << 20, 0x7FFFFFFF, 1, 0), {}},
        {"not zlib", Description(100, 10, 1, 50), {QByteArray("0123456789")}},
        {"inflates short", Description(4096, uint32_t(z.size()), 1, 1001), {z}},
        {"server closes mid-data", Description(10, 30, 3, 0), {QByteArray("0123456789")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerSession session;
        session.description = c.description;
        session.chunks = c.chunks;
        LoopbackServer server(AF_INET, std::ref(session));
        QByteArray data = "stale";
        EXPECT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), server.port(), &data, QString(), 257, {},
                                 nullptr, nullptr, 0, 0),
                  0);
        // Neither the old content nor a partly received reply may be left behind.
        EXPECT_TRUE(data.isEmpty());
        server.Join();
        // The whole description was taken before the reply was judged.
        EXPECT_EQ(session.second.size(), 32);
    }
}

TEST_F(ZuTcpExchange, FailuresBeforeTheReply)
{
    QByteArray data;
    // No such host.
    SystemError::SetLastError(0);
    // The last error was set to 0 first, so the code checked next must come from this call with
    // its empty host name.
    EXPECT_EQ(ZuTcp::Request(QString(), 1, &data, QString(), 257, {}, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(SystemError::LastError(), ZuTcp::kErrorInvalidArgument);
    // Nobody listening.
    const uint16_t freePort = UnusedLoopbackPort();
    EXPECT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), freePort, &data, QString(), 257, {}, nullptr,
                             nullptr, 0, 0),
              0);
    // An unknown request type is refused before connecting.
    std::atomic<bool> requestSeen{false};
    {
        LoopbackServer server(AF_INET, [&](Peer& p) {
            QByteArray b;
            requestSeen = p.ReadExact(b, 1);
        });
        // The 2000 bytes would be enough for either known body, so it is the type 260 that gets
        // refused.
        EXPECT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), server.port(), &data, QString(), 260,
                                 Pattern(2000), nullptr, nullptr, 0, 0),
                  0);
        // Only the test's own connection, which sends nothing, reaches it.
        KnockOn(server.port());
    }
    EXPECT_FALSE(requestSeen);
    // A server that does not acknowledge the request.
    LoopbackServer nack(AF_INET, [](Peer& p) {
        // The answer has the right length, three bytes with a final 0, so the client has to judge
        // its content.
        QByteArray b;
        p.ReadExact(b, 432);
        p.Write(QByteArray("NO", 3));
    });
    EXPECT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), nack.port(), &data, QString(), 257, {}, nullptr,
                             nullptr, 0, 0),
              0);
}

TEST_F(ZuTcpExchange, CancelInTheChunkLoop)
{
    const QByteArray payload = Pattern(5000);
    // Lives across both passes of the loop, so it counts two cursors in the end, one per exchange.
    RecordingWaitUi ui;
    // The second pass gives no flag: the stop must work the same without a place to report it.
    for (bool withFlag : {true, false}) {
        LayerSession session;
        session.description = Description(1000, 5000, 5, 0);
        session.chunks = Chunks(payload, 1000);
        LoopbackServer server(AF_INET, std::ref(session));
        CancelAtPos progress;
        QByteArray data;
        int cancelled = 0;
        EXPECT_EQ(ZuTcp::Request(QStringLiteral("127.0.0.1"), server.port(), &data, QString(), 257, {},
                                 withFlag ? &cancelled : nullptr, &progress, 0, 0),
                  0);
        // The stop comes with the second of five chunks, so no third one is asked for.
        EXPECT_EQ(progress.positions, 2);
        EXPECT_EQ(cancelled, withFlag ? -1 : 0);
        EXPECT_TRUE(data.isEmpty());
    }
    // The exchange shows the wait cursor; the progress object, not the
    // stop key, ends it.
    EXPECT_EQ(ui.cursorShown, 2);
    EXPECT_FALSE(ui.cursor);
    // With a progress object present the stop key is not watched at all.
    EXPECT_EQ(ui.watchStarted, 0);
}

TEST_F(ZuTcpExchange, WaitsEndAtTheDeadlineOrOnTheStopKey)
{
    std::atomic<bool> done{false};
    LoopbackServer silent(AF_INET, [&](Peer& p) {
        // Sends nothing and takes nothing, so the client can only run into its deadline. The short
        // poll lets the script notice done, and peeking detects a closed connection without
        // consuming bytes.
        while (!done) {
            pollfd f{p.fd, POLLIN, 0};
            ::poll(&f, 1, 20);
            char c;
            if (f.revents && ::recv(p.fd, &c, 1, MSG_PEEK) == 0) break;
        }
    });
    // Send and Receive expect a non-blocking socket. connect then returns before the connection
    // stands, and the poll for POLLOUT waits until it is writable.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(silent.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd w{fd, POLLOUT, 0};
    ASSERT_EQ(::poll(&w, 1, 5000), 1);

    char buf[16];
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ZuTcp::Receive(fd, buf, 16, nullptr, 200), 0);
    // Slightly under the 200 ms asked for, which leaves room for rounding in the timers.
    EXPECT_GE(t.elapsed(), 190);
    // The block goes out, but no acknowledgement comes.
    t.restart();
    // The write succeeds at once, so the time measured is spent waiting for the acknowledgement.
    EXPECT_EQ(ZuTcp::Send(fd, "abc", 3, nullptr, 200), 0);
    EXPECT_GE(t.elapsed(), 190);

    // The stop key pressed while waiting stops a long wait; the wait pumps
    // events, so the press arrives meanwhile.
    RecordingWaitUi ui;
    QObject target;
    // The timer runs on this thread, so it can fire only if Receive handles events while it waits.
    QTimer::singleShot(50, &target, [&] { ui.PressStopKey(); });
    t.restart();
    EXPECT_EQ(ZuTcp::Receive(fd, buf, 16, nullptr, 20000), 0);
    // Far below the 20 seconds allowed, so the wait was ended by the key and not by its deadline.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(ui.watchStarted, 1);
    EXPECT_FALSE(ui.watching);
    EXPECT_EQ(ui.cursorShown, 0);  // a single block shows no cursor

    // A progress object that says stop does the same.
    ZuProgress stop;
    // Set before the call, so Receive meets the stop as soon as it looks.
    stop.SetCancelled(1);
    t.restart();
    EXPECT_EQ(ZuTcp::Receive(fd, buf, 16, &stop, 20000), 0);
    EXPECT_LT(t.elapsed(), 10000);
    // Ends the polling loop of the script.
    done = true;
    ::close(fd);
}

TEST_F(ZuTcpExchange, AcknowledgementsBothWays)
{
    LoopbackServer server(AF_INET, [](Peer& p) {
        QByteArray b;
        p.ReadExact(b, 4);
        p.Write(QByteArray("ok", 3));  // any case
        // Follows the acknowledgement directly, so both may arrive together. Send must read
        // exactly three bytes, or it would swallow the start of the block that Receive takes next.
        p.Write("wxyz");
        QByteArray ack;
        p.ReadExact(ack, 3);
        p.Write(ack);  // echo back for the test to see
    });
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd w{fd, POLLOUT, 0};
    ASSERT_EQ(::poll(&w, 1, 5000), 1);
    EXPECT_EQ(ZuTcp::Send(fd, "abcd", 4, nullptr, 5000), 1);
    char buf[4];
    // Time-out 0 picks the default: 4 * 15 = 60 ms is under the floor, so 15 seconds apply.
    EXPECT_EQ(ZuTcp::Receive(fd, buf, 4, nullptr, 0), 4);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("wxyz"));
    char echo[3] = {};
    // The socket is non-blocking, so the test waits for the echo before reading it; recv would
    // otherwise return at once with nothing.
    pollfd r{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&r, 1, 5000), 1);
    EXPECT_EQ(::recv(fd, echo, 3, MSG_WAITALL), 3);
    EXPECT_EQ(QByteArray(echo, 3), QByteArray("OK", 3));
    ::close(fd);
}

}  // namespace
