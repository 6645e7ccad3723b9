#pragma once
// Blocking request/response client of the layer-data server's binary
// protocol over one TCP connection (IPv4 or IPv6).
//
// Wire form: 32-bit little-endian integers; every block one side sends is
// acknowledged by the other with "OK" and a 0 byte. The client sends a
// 32-byte header with a 400-byte request block, then the typed request,
// receives a 568-byte reply description and then the data in chunks, and
// inflates the data when the server sent it as a zlib stream.
//
// The exchange runs on the caller's thread and keeps the interface alive:
// while it waits it hands over pending events (the bounded pump that drops
// input which would start new work) and stops when the progress object
// says so, or, without one, when the stop key was pressed (the long-work
// service of zu_long_work.h, which also shows the wait cursor). Every wait has a
// deadline, and every size the server sends is checked against the limits
// below before anything is allocated from it.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class ZuProgress;

struct ZuTcpReply {
    uint32_t chunkSize = 0;
    uint32_t dataSize = 0;
    uint32_t chunkCount = 0;
    uint32_t uncompressedSize = 0;  // 0: the data is sent as is
};

class ZuTcp {
public:
    static constexpr int kHeaderSize = 32;
    static constexpr int kRequestBlockSize = 400;
    static constexpr int kFirstMessageSize = kHeaderSize + kRequestBlockSize;  // 432
    static constexpr int kReplyDescriptionSize = 568;
    static constexpr uint32_t kReplyBlockLength = 536;
    static constexpr int kReceiveBufferSize = 65536;
    static constexpr int kNameCapacity = 191;  // characters before the terminating 0

    static constexpr int kRequestTypeHeaderOnly = 257;
    static constexpr int kRequestType1548 = 258;
    static constexpr int kRequestTypeLayer = 259;

    static constexpr int kRequestTimeoutMs = 60000;
    static constexpr int kReplyTimeoutMs = 180000;
    // Connecting has no bound of its own in the protocol; this is ours.
    static constexpr int kConnectTimeoutMs = 30000;

    // What the server may announce. The largest layer the service holds is
    // far below these; anything above is a damaged or hostile reply.
    static constexpr uint64_t kMaxDataBytes = 512ull << 20;
    static constexpr uint64_t kMaxUncompressedBytes = 1ull << 30;

    // The socket error of an unknown host (WSAEINVAL), left in
    // SystemError::LastError.
    static constexpr int kErrorInvalidArgument = 10022;

    // One whole exchange. host: a name or a numeric IPv4/IPv6 address
    // (used without a lookup). name: the caller's name for the first
    // request block (cut to 191 characters). requestData: the body of the
    // second message (1548 bytes for type 258, 1792 for 259; more is cut,
    // less is refused). value goes to offset 8 of the request block,
    // identifier to offset 0 of both headers. On success *data holds the
    // (inflated) reply and 1 is returned; else 0 and *data is empty.
    // *cancelled (when given) is -1 when the user stopped the exchange.
    static int Request(const QString& host, uint16_t port, QByteArray* data, const QString& name,
                       int requestType, const QByteArray& requestData, int* cancelled, ZuProgress* progress,
                       int32_t value, uint32_t identifier);
    // The same (Request once lowered the thread's priority around it).
    static int Exchange(const QString& host, uint16_t port, QByteArray* data, const QString& name,
                        int requestType, const QByteArray& requestData, int* cancelled, ZuProgress* progress,
                        int32_t value, uint32_t identifier);

    // Sends one block on a connected non-blocking socket and waits for its
    // acknowledgement; 1 when both went through within the time-out (ms,
    // each), else 0.
    static int Send(int socket, const void* data, int length, ZuProgress* progress, int timeoutMs);
    // Receives exactly length bytes and acknowledges them; returns length,
    // else 0. A time-out of 0 is the larger of 15 ms per byte and 15 s.
    static int Receive(int socket, void* buffer, int length, ZuProgress* progress, int timeoutMs);

    // --- the protocol's pieces, exposed for their tests ---
    // Header and first request block, 432 bytes.
    static QByteArray FirstMessage(const QString& name, int32_t value, uint32_t identifier);
    // The second message of a request type; false for an unknown type or
    // too short a body.
    static bool SecondMessage(int requestType, const QByteArray& requestData, uint32_t identifier,
                              QByteArray* message);
    // Checks the reply description's length fields and the sizes against
    // the limits; false when the reply cannot be accepted.
    static bool ParseReplyDescription(const uint8_t* bytes, ZuTcpReply* reply);
    // Time-out of every chunk of a reply of this size.
    static int64_t ChunkTimeoutMs(uint32_t dataSize);
    // Inflates a zlib reply that announced `expected` bytes (at most 4096
    // more are tolerated and cut); false when it does not inflate to at
    // least `expected` bytes.
    static bool InflateReply(const QByteArray& compressed, uint32_t expected, QByteArray* out);
};
