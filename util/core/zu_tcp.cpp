/*
 * Carries out one request to the layer-data server from connecting to the finished data. Exchange
 * drives it: it builds both messages, passes them through Send, takes the reply description and
 * the chunks through Receive, and inflates the result if needed. Send and Receive each pair a
 * block with its acknowledgement, so both sides stay in step and the order of calls is fixed by
 * the protocol. The message builders and the parser touch no socket, which lets them be tested
 * alone.
 */
#include "util/core/zu_tcp.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <zlib.h>

#include "util/core/zu_long_work.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_socket.h"

namespace {

using ZuSocket::DeadlineAfter;
using ZuSocket::ReadAll;
using ZuSocket::Socket;
using ZuSocket::WriteAll;

// Writes the lowest byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
// The caller guarantees four bytes at offset.
void PutU32(QByteArray& b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promoted to int would shift into the sign
    // bit when p[3] is 0x80 or more.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

const uint8_t kAck[3] = {'O', 'K', 0};

bool Connect(const QString& host, uint16_t port, Socket& sock, const ZuLongWork& work)
{
    static_assert(ZuTcp::kErrorInvalidArgument == ZuSocket::kErrorInvalidArgument);
    // Folds the results other than Connected into false. Whether the user stopped the attempt is
    // found out afterwards from the progress object.
    return ZuSocket::Connect(host, port, sock, DeadlineAfter(ZuTcp::kConnectTimeoutMs), work) ==
           ZuSocket::ConnectResult::Connected;
}

}  // namespace

int64_t ZuTcp::ChunkTimeoutMs(uint32_t dataSize)
{
    // One second per full KiB plus one: 5000 bytes give 4 * 1000 + 1000 = 5000 ms. The result is
    // 64-bit because the largest 32-bit size gives more than an int holds.
    return static_cast<int64_t>(dataSize / 1024) * 1000 + 1000;
}

QByteArray ZuTcp::FirstMessage(const QString& name, int32_t value, uint32_t identifier)
{
    // Starts as zeros, so header bytes 12 to 15 and 20 to 31 are sent as 0 without being written
    // here.
    QByteArray m(kFirstMessageSize, '\0');
    PutU32(m, 0, identifier);
    PutU32(m, 4, kRequestBlockSize);
    PutU32(m, 8, 0);
    PutU32(m, 16, kReceiveBufferSize / 2);
    char* block = m.data() + kHeaderSize;
    QByteArray tail(kRequestBlockSize, '\0');
    PutU32(tail, 0, kRequestBlockSize);
    PutU32(tail, 8, static_cast<uint32_t>(value));
    // 191 units of two bytes from offset 16 end at 398, so the last two bytes of the 400-byte
    // block stay 0 and end the text. A longer name would write past the block.
    const QString cut = name.left(kNameCapacity);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const char16_t c = cut.at(i).unicode();
        tail[16 + 2 * i] = static_cast<char>(c & 0xFF);
        tail[16 + 2 * i + 1] = static_cast<char>(c >> 8);
    }
    std::memcpy(block, tail.constData(), kRequestBlockSize);
    return m;
}

// Builds header and body for a known request type. *message is assigned on success only, so a
// refused request leaves it as it was.
bool ZuTcp::SecondMessage(int requestType, const QByteArray& requestData, uint32_t identifier,
                          QByteArray* message)
{
    int body;
    switch (requestType) {
        case kRequestTypeHeaderOnly:
            body = 0;
            break;
        case kRequestType1548:
            body = 1548;
            break;
        case kRequestTypeLayer:
            body = 1792;
            break;
        default:
            return false;
    }
    // The copy below takes exactly body bytes, so shorter data would be read past its end.
    if (requestData.size() < body) return false;
    QByteArray m(kHeaderSize + body, '\0');
    PutU32(m, 0, identifier);
    PutU32(m, 4, static_cast<uint32_t>(body));
    PutU32(m, 8, static_cast<uint32_t>(requestType));
    PutU32(m, 16, kReceiveBufferSize / 2);
    if (body > 0) std::memcpy(m.data() + kHeaderSize, requestData.constData(), static_cast<size_t>(body));
    *message = m;
    return true;
}

bool ZuTcp::ParseReplyDescription(const uint8_t* bytes, ZuTcpReply* reply)
{
    // Offset 4 is the length given in the header, offset 32 the length the block gives for itself.
    // Both must be 536, which is the 568-byte description less the 32-byte header.
    if (GetU32(bytes + 4) != kReplyBlockLength || GetU32(bytes + 32) != kReplyBlockLength) return false;
    // Filled locally first, so that *reply changes only when the whole description is accepted.
    ZuTcpReply r;
    r.chunkSize = GetU32(bytes + 16);
    r.dataSize = GetU32(bytes + 40);
    r.chunkCount = GetU32(bytes + 44);
    r.uncompressedSize = GetU32(bytes + 48);
    if (r.dataSize > kMaxDataBytes || r.uncompressedSize > kMaxUncompressedBytes) return false;
    // A chunk size of 0 would never finish the data.
    if (r.dataSize > 0 && r.chunkSize == 0) return false;
    *reply = r;
    return true;
}

bool ZuTcp::InflateReply(const QByteArray& compressed, uint32_t expected, QByteArray* out)
{
    // The spare 4096 bytes let a slightly longer stream reach its end. For 6000 announced bytes
    // the buffer holds 10096, so a stream of 10000 passes and is cut to 6000.
    const uint64_t capacity = static_cast<uint64_t>(expected) + 4096;
    QByteArray buffer;
    buffer.resize(static_cast<qsizetype>(capacity));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    // inflate only reads its input; the cast is there because next_in may be declared without
    // const.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
    zs.avail_out = static_cast<uInt>(capacity);
    // All input and the full output space are given at once, so a single call must reach the end
    // of the stream. Truncated input or too much output gives another code than Z_STREAM_END.
    const int rc = inflate(&zs, Z_FINISH);
    const uint64_t produced = zs.total_out;
    inflateEnd(&zs);
    // The stream must end within the buffer, and hold what was announced:
    // a shorter result would hand out bytes nobody wrote.
    if (rc != Z_STREAM_END || produced < expected) return false;
    buffer.truncate(static_cast<qsizetype>(expected));
    *out = buffer;
    return true;
}

int ZuTcp::Send(int socket, const void* data, int length, ZuProgress* progress, int timeoutMs)
{
    // A length of 0 is accepted here; then nothing is written and only the acknowledgement is
    // awaited.
    if (socket < 0 || length < 0 || (length > 0 && !data)) return 0;
    const ZuLongWork work(progress, ZuLongWork::kStopKey);
    // The write and the acknowledgement below each get a fresh deadline, so a call can last about
    // twice timeoutMs.
    if (!WriteAll(socket, static_cast<const uint8_t*>(data), static_cast<size_t>(length),
                  DeadlineAfter(timeoutMs), work))
        return 0;
    uint8_t ack[3];
    if (!ReadAll(socket, ack, 3, DeadlineAfter(timeoutMs), work)) return 0;
    // "OK" as text, without regard to case.
    return (ack[0] == 'O' || ack[0] == 'o') && (ack[1] == 'K' || ack[1] == 'k') && ack[2] == 0 ? 1 : 0;
}

int ZuTcp::Receive(int socket, void* buffer, int length, ZuProgress* progress, int timeoutMs)
{
    // Length 0 is refused, unlike in Send, since the return value 0 already means failure.
    if (socket < 0 || length <= 0 || !buffer) return 0;
    // The two bounds meet at 1000 bytes, 1000 * 15 = 15000; shorter blocks get the full 15
    // seconds.
    if (timeoutMs == 0) timeoutMs = static_cast<int>(std::max<int64_t>(int64_t(length) * 15, 15000));
    const ZuLongWork work(progress, ZuLongWork::kStopKey);
    if (!ReadAll(socket, static_cast<uint8_t*>(buffer), static_cast<size_t>(length), DeadlineAfter(timeoutMs),
                 work))
        return 0;
    // Acknowledges only after the whole block is in. If this write fails the result is 0, although
    // the buffer is already filled.
    if (!WriteAll(socket, kAck, 3, DeadlineAfter(timeoutMs), work)) return 0;
    return length;
}

int ZuTcp::Request(const QString& host, uint16_t port, QByteArray* data, const QString& name, int requestType,
                   const QByteArray& requestData, int* cancelled, ZuProgress* progress, int32_t value,
                   uint32_t identifier)
{
    // The exchange used to run at a lowered thread priority; on Linux a
    // thread cannot raise its priority back without privileges, so the
    // interface thread keeps its own (the exchange sleeps in poll anyway).
    return Exchange(host, port, data, name, requestType, requestData, cancelled, progress, value, identifier);
}

int ZuTcp::Exchange(const QString& host, uint16_t port, QByteArray* data, const QString& name,
                    int requestType, const QByteArray& requestData, int* cancelled, ZuProgress* progress,
                    int32_t value, uint32_t identifier)
{
    // Both outputs are reset before the first possible return, so a failure never shows values
    // from an earlier call.
    if (data) data->clear();
    if (cancelled) *cancelled = 0;
    if (!data) return 0;
    const ZuLongWork work(progress);
    Socket sock;
    // Only the progress object's stop sets the flag: a stop-key press
    // fails the exchange like any other broken wait.
    const auto stopped = [&] {
        if (progress && progress->IsCancelled()) {
            if (cancelled) *cancelled = -1;
            return true;
        }
        return false;
    };
    const auto message = [&](const char* text) {
        if (progress) progress->SetMessage(QString::fromUtf8(text));
    };

    // Refused before anything is sent.
    QByteArray second;
    if (!SecondMessage(requestType, requestData, identifier, &second)) return 0;

    message("接続中です");
    if (!Connect(host, port, sock, work)) {
        // Called for its effect on *cancelled; the exchange fails either way.
        stopped();
        return 0;
    }
    if (stopped()) return 0;
    const int rcvbuf = kReceiveBufferSize;
    ::setsockopt(sock.fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    message("セッション開始");
    const QByteArray first = FirstMessage(name, value, identifier);
    if (!Send(sock.fd, first.constData(), static_cast<int>(first.size()), progress, kRequestTimeoutMs)) {
        stopped();
        return 0;
    }
    message("データを要求中");
    if (stopped()) return 0;
    if (!Send(sock.fd, second.constData(), static_cast<int>(second.size()), progress, kRequestTimeoutMs)) {
        stopped();
        return 0;
    }
    uint8_t description[kReplyDescriptionSize];
    ZuTcpReply reply;
    if (!Receive(sock.fd, description, kReplyDescriptionSize, progress, kReplyTimeoutMs)) {
        stopped();
        return 0;
    }
    if (!ParseReplyDescription(description, &reply)) return 0;
    message("データを受信中");
    if (stopped()) return 0;

    QByteArray received;
    // The size has passed the limit in ParseReplyDescription, so it is at most 512 MiB, and the
    // int casts below hold.
    received.resize(static_cast<qsizetype>(reply.dataSize));
    const int64_t chunkTimeout = ChunkTimeoutMs(reply.dataSize);
    uint32_t have = 0;
    while (have < reply.dataSize) {
        // The last chunk is what remains: 5000 bytes in chunks of 1024 are four full ones and one
        // of 904. The minimum also keeps a huge announced chunk size from running past the buffer.
        const uint32_t n = std::min(reply.chunkSize, reply.dataSize - have);
        if (!Receive(sock.fd, received.data() + have, static_cast<int>(n), progress,
                     static_cast<int>(std::min<int64_t>(chunkTimeout, INT32_MAX)))) {
            stopped();
            return 0;
        }
        have += n;
        if (progress) progress->SetPos(static_cast<int>(have), static_cast<int>(reply.dataSize));
        // Also checked after the last chunk, so a stop at that point still discards the data.
        if (stopped()) return 0;
    }
    sock.Close();

    // Size 0 marks data sent as it is. An empty reply of that kind is handed out as an empty but
    // non-null array.
    if (reply.uncompressedSize > 0) {
        QByteArray inflated;
        if (!InflateReply(received, reply.uncompressedSize, &inflated)) return 0;
        *data = inflated;
    } else {
        *data = received.isNull() ? QByteArray("") : received;
    }
    return 1;
}
