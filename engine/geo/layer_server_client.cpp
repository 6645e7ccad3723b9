/*
 * Turns a command and optional texts into one binary record, swaps it with the server over a new
 * connection and checks what returns. A request starts in BuildRequest, which must come first
 * because StampRequest ignores anything shorter than a header; SetWord can then place a plain
 * number in an entry. Exchange refuses a request whose two size words are wrong, reads the reply's
 * header, and lets CheckReplyHeader judge it before taking the rest. ReplyEntry later repeats that
 * check on the finished reply before giving out an offset. No state is kept between calls.
 */
#include "engine/geo/layer_server_client.h"

#include <algorithm>
#include <cstring>

#include "platform/core/host_facts.h"
#include "util/core/zu_long_work.h"
#include "util/core/zu_socket.h"

namespace LayerServerClient {

namespace {

// The reply is received in pieces no larger than this, each with a fresh
// idle deadline, into a buffer that grows with what arrived: an announced
// total reserves nothing until its bytes come.
constexpr int64_t kPieceBytes = 64 * 1024;

// Widening to unsigned before shifting keeps a top byte of 0x80 or more from overflowing a signed
// int. Bytes 90 02 00 00 give 0x290 = 656 on a host of either byte order.
int32_t LoadI32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void PutName(QByteArray& record, int at, const QString& name)
{
    // The whole 256-byte field is cleared first, so a shorter name leaves no tail of a longer one
    // and ends in a zero. The record must reach at + 256; StampRequest's size check ensures that.
    std::memset(record.data() + at, 0, 2 * kNameUnits);
    const QString cut = name.left(kNameUnits - 1);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const char16_t c = cut.at(i).unicode();
        record[at + 2 * i] = static_cast<char>(c & 0xFF);
        record[at + 2 * i + 1] = static_cast<char>(c >> 8);
    }
}

// The sizes of a record built here: both at least the header, the total
// equal to its bytes.
bool IsWholeRecord(const QByteArray& record)
{
    // Stricter than the test for replies: a request's header must be exactly 656 bytes, while a
    // reply may announce a larger one.
    return record.size() >= kHeaderSize && GetWord(record, 0) == kHeaderSize &&
           GetWord(record, 4) == record.size();
}

}  // namespace

Options BriefOptions()
{
    Options o;
    o.connectMs = 2000;
    o.sendMs = 2000;
    // Applies afresh to the header and to each later piece, so a slow but steady server can hold
    // the call longer than the 7 seconds the three limits add up to.
    o.receiveIdleMs = 3000;
    o.interactive = false;
    return o;
}

int32_t GetWord(const QByteArray& record, int offset)
{
    if (offset < 0 || record.size() < offset + 4) return 0;
    return LoadI32(reinterpret_cast<const uint8_t*>(record.constData()) + offset);
}

void SetWord(QByteArray& record, int offset, int32_t value)
{
    if (offset < 0 || record.size() < offset + 4) return;
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

QByteArray BuildRequest(const QByteArray& record, const QString* text, int entry)
{
    QByteArray out = record;
    if (out.isEmpty()) {
        out = QByteArray(kHeaderSize, '\0');
        SetWord(out, 0, kHeaderSize);
        SetWord(out, 4, kHeaderSize);
    }
    if (!text || entry < 0 || entry >= kEntryCount || !IsWholeRecord(out)) return out;
    // Counted in 64 bits so that doubling a long text cannot wrap before the INT32_MAX test below.
    // "AB" takes 2 * (2 + 1) = 6 bytes.
    const int64_t length = 2 * (static_cast<int64_t>(text->size()) + 1);
    const int64_t total = out.size() + length;
    if (total > INT32_MAX) return out;
    const auto at = static_cast<int32_t>(out.size());
    out.resize(static_cast<qsizetype>(total));
    for (qsizetype i = 0; i < text->size(); ++i) {
        const char16_t c = text->at(i).unicode();
        out[at + 2 * i] = static_cast<char>(c & 0xFF);
        out[at + 2 * i + 1] = static_cast<char>(c >> 8);
    }
    // The bytes gained by resize are uninitialised, so the terminator has to be written out.
    out[static_cast<qsizetype>(total - 2)] = 0;
    out[static_cast<qsizetype>(total - 1)] = 0;
    SetWord(out, kEntryTableAt + 8 * entry, at);
    SetWord(out, kEntryTableAt + 8 * entry + 4, static_cast<int32_t>(length));
    // Bringing the total up to date makes the record whole again, which the next BuildRequest on
    // it and Exchange both require.
    SetWord(out, 4, static_cast<int32_t>(total));
    return out;
}

void StampRequest(QByteArray& record, int32_t command)
{
    if (record.size() < kHeaderSize) return;
    SetWord(record, 8, command);
    PutName(record, kComputerNameAt, HostFacts::ComputerName());
    PutName(record, kUserNameAt, HostFacts::UserName());
}

bool CheckReplyHeader(const uint8_t* header, int64_t* total)
{
    // Reads eight bytes without knowing how many there are; the caller must have them. With the
    // header size at least 656, the second comparison also turns away a negative total.
    const int64_t headerSize = LoadI32(header);
    const int64_t size = LoadI32(header + 4);
    if (headerSize < kHeaderSize || size < headerSize || size > kMaxReplyBytes) return false;
    if (total) *total = size;
    return true;
}

bool ReplyEntry(const QByteArray& reply, int entry, int32_t* offset, int32_t* length)
{
    if (entry < 0 || entry >= kEntryCount || reply.size() < kHeaderSize) return false;
    int64_t total = 0;
    if (!CheckReplyHeader(reinterpret_cast<const uint8_t*>(reply.constData()), &total) ||
        total != reply.size())
        return false;
    const int64_t at = GetWord(reply, kEntryTableAt + 8 * entry);
    const int64_t bytes = GetWord(reply, kEntryTableAt + 8 * entry + 4);
    // The sum is 64-bit, so two large words cannot wrap to a small end. Data must start behind the
    // header size the reply itself states, which may exceed 656; an empty entry may sit right at
    // the end.
    if (at < GetWord(reply, 0) || bytes < 0 || at + bytes > total) return false;
    if (offset) *offset = static_cast<int32_t>(at);
    if (length) *length = static_cast<int32_t>(bytes);
    return true;
}

int Exchange(const QString& host, int32_t port, const QByteArray& request, QByteArray* reply,
             const Options& options)
{
    using namespace ZuSocket;
    if (reply) reply->clear();
    if (!reply) return kFailed;
    // Tested before the port and before connecting, so a malformed request costs no network
    // traffic.
    if (!IsWholeRecord(request)) return kShortSend;
    if (port < 1 || port > 65535) return kNoConnection;
    const ZuLongWork work(nullptr, options.interactive ? ZuLongWork::kCursor | ZuLongWork::kStopKey : 0);
    const bool pump = options.interactive;

    Socket sock;
    switch (ZuSocket::Connect(host, static_cast<uint16_t>(port), sock, DeadlineAfter(options.connectMs), work,
                              pump)) {
        case ConnectResult::Connected:
            break;
        case ConnectResult::UnknownHost:
            return kFailed;
        case ConnectResult::Failed:
            return kNoConnection;
    }

    size_t sent = 0;
    if (!WriteAll(sock.fd, reinterpret_cast<const uint8_t*>(request.constData()),
                  static_cast<size_t>(request.size()), DeadlineAfter(options.sendMs), work, pump, &sent))
        return sent > 0 ? kShortSend : kFailed;

    QByteArray received(kHeaderSize, '\0');
    // Valid only until received is resized; the loop below therefore asks for data() again on
    // every round.
    auto* bytes = reinterpret_cast<uint8_t*>(received.data());
    if (!ReadAll(sock.fd, bytes, kHeaderSize, DeadlineAfter(options.receiveIdleMs), work, pump))
        return kFailed;
    int64_t total = 0;
    if (!CheckReplyHeader(bytes, &total)) return kFailed;
    int64_t have = kHeaderSize;
    while (have < total) {
        const int64_t piece = std::min(kPieceBytes, total - have);
        // Room grows to about double what has arrived, capped at the total. For a total of 200656
        // it asks for 66192, then 132384, then 200656 bytes, which limits copying without trusting
        // the announced size up front.
        if (received.capacity() < have + piece)
            received.reserve(static_cast<qsizetype>(std::min(total, std::max(have + piece, 2 * have))));
        received.resize(static_cast<qsizetype>(have + piece));
        if (!ReadAll(sock.fd, reinterpret_cast<uint8_t*>(received.data()) + have, static_cast<size_t>(piece),
                     DeadlineAfter(options.receiveIdleMs), work, pump))
            return kFailed;
        have += piece;
    }
    sock.Close();
    *reply = received;
    return kOk;
}

}  // namespace LayerServerClient
