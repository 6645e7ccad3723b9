#pragma once
// The layer server's TCP client: one request record out over a fresh
// connection, one reply record back, the connection closed. Both records
// share one form (32-bit little-endian integers, UTF-16LE texts):
//
//   0   header size, 656
//   4   total size: the header and every entry's data
//   8   command: 3 fetch a layer, 10 commit it, 11 release it
//   12  0
//   16  16 entries {offset from the record's start, byte length}; an entry
//       may instead carry a plain number in its offset word
//   144 computer name, 128 UTF-16 units, zero-filled
//   400 user name, 128 UTF-16 units, zero-filled
//   656 entry data, in the order the entries were added
//
// The peer is an unauthenticated plain-TCP server: nothing here encrypts
// or proves who either side is. Every wait has a deadline, and a reply's
// sizes are checked before anything is allocated or read from them.

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace LayerServerClient {

constexpr int32_t kHeaderSize = 656;
constexpr int kEntryCount = 16;
constexpr int kEntryTableAt = 16;
constexpr int kComputerNameAt = 144;
constexpr int kUserNameAt = 400;
constexpr int kNameUnits = 128;

constexpr int32_t kCommandRead = 3;
constexpr int32_t kCommandCommit = 10;
constexpr int32_t kCommandRelease = 11;
constexpr int32_t kDefaultPort = 1020;

// Where a request carries its parameter (entry 1's offset word), a commit
// or release reply its answer (entry 0's offset word) and a read reply the
// value the layer keeps with its server link (entry 1's length word).
constexpr int kParameterAt = 24;
constexpr int kAnswerAt = 16;
constexpr int kReplyValueAt = 28;

// Results of Exchange.
constexpr int kOk = 0;
constexpr int kFailed = -1;        // unknown host, send error, reply not received or not acceptable
constexpr int kNoConnection = -2;  // no connection made (refused, timed out, port outside 1..65535)
constexpr int kShortSend = -3;     // the request went out in part, or is not a whole record

// The largest reply accepted. A layer beyond this is far above what the
// program can draw; a bigger total is a damaged or hostile reply.
constexpr int64_t kMaxReplyBytes = int64_t{512} << 20;

struct Options {
    int connectMs = 30000;
    int sendMs = 60000;
    // Time allowed without any bytes arriving.
    int receiveIdleMs = 180000;
    // Wait cursor, stop key and the interface's events while waiting; off
    // for the best-effort calls of a destructor.
    bool interactive = true;
};

// Options for a call that must not hold the program up (a release while a
// layer is destroyed).
Options BriefOptions();

// A record with `text` appended as `entry` (with its terminating zero; the
// entry gets {old total, 2 x characters + 2}). An empty record stands for
// a new one: the zeroed 656-byte header with both sizes 656. A null text,
// an entry outside 0..15, a record whose sizes do not match its bytes or a
// total beyond 2 GiB gives the record unchanged.
QByteArray BuildRequest(const QByteArray& record, const QString* text, int entry);
// The command at offset 8 and this computer's and user's names (cut to
// 127 units, zero-terminated) at 144 and 400. Nothing for a record shorter
// than the header.
void StampRequest(QByteArray& record, int32_t command);

// The int32 at `offset`; 0 when the record is shorter.
int32_t GetWord(const QByteArray& record, int offset);
void SetWord(QByteArray& record, int offset, int32_t value);

// A reply header is acceptable when its header size is at least 656 and
// at most its total size, and the total is at most kMaxReplyBytes. The
// total to *total.
bool CheckReplyHeader(const uint8_t* header, int64_t* total);
// Entry `entry` of a reply whose total matches its bytes, when its data
// lies behind the header and inside the reply; false otherwise.
bool ReplyEntry(const QByteArray& reply, int entry, int32_t* offset, int32_t* length);

// One exchange with host (a dotted IPv4 address or an IPv6 address, used
// as it is, else a name for the resolver) and port. kOk with the whole
// reply in *reply; otherwise one of the codes above and *reply empty.
int Exchange(const QString& host, int32_t port, const QByteArray& request, QByteArray* reply,
             const Options& options = {});

}  // namespace LayerServerClient
