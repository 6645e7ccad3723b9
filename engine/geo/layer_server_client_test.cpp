// The layer server's records against a fixture from an independent writer
// (testdata/make_layer_server_fixture.py), and exchanges with a loopback
// server that serves whole, short, oversized, lying and silent replies.

#include "engine/geo/layer_server_client.h"

#include <atomic>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include "platform/core/host_facts.h"
#include "util/core/testing/loopback_server.h"

using namespace loopback_testing;
namespace lsc = LayerServerClient;

namespace {

QByteArray Fixture(const char* name)
{
    // A file that cannot be opened is reported here and yields an empty array, so the caller's
    // size assertion then stops the test.
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QString Utf16At(const QByteArray& b, int at, int units)
{
    QString s;
    for (int i = 0; i < units; ++i) {
        // Going through uint8_t matters where char is signed: a low byte of 0x80 or more would
        // otherwise sign-extend and spoil the high byte.
        const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(b[at + 2 * i]) |
                                                 (static_cast<uint8_t>(b[at + 2 * i + 1]) << 8));
        if (!c) break;
        s.append(QChar(c));
    }
    return s;
}

// A reply record: header and total sizes as given, entry 0 = (offset,
// length), `body` behind the header.
QByteArray Reply(int32_t header, int32_t total, int32_t offset, int32_t length, const QByteArray& body = {})
{
    // Nothing ties the sizes to the body, so a test can announce totals, offsets and lengths that
    // the bytes do not bear out.
    QByteArray r(lsc::kHeaderSize, '\0');
    lsc::SetWord(r, 0, header);
    lsc::SetWord(r, 4, total);
    lsc::SetWord(r, 16, offset);
    lsc::SetWord(r, 20, length);
    return r + body;
}

// Reads one request record as the server does: the header, then the rest.
bool ReadRequest(Peer& p, QByteArray& request)
{
    QByteArray head, rest;
    if (!p.ReadExact(head, lsc::kHeaderSize)) return false;
    const int32_t total = lsc::GetWord(head, 4);
    // A bare header has nothing behind it, and a total below 656 must not become a negative read
    // length.
    if (total > lsc::kHeaderSize && !p.ReadExact(rest, total - lsc::kHeaderSize)) return false;
    // Set only after both reads succeed, so a request that arrives in part leaves the caller's
    // array as it was.
    request = head + rest;
    return true;
}

}  // namespace

TEST(LayerServerRecord, BuildRequestCases)
{
    // An empty record with a null text is the way to get a bare header: the header is created
    // first, then the missing text ends the call.
    const QByteArray bare = lsc::BuildRequest({}, nullptr, 0);
    ASSERT_EQ(bare.size(), 656);
    EXPECT_EQ(lsc::GetWord(bare, 0), 656);
    EXPECT_EQ(lsc::GetWord(bare, 4), 656);
    EXPECT_EQ(bare.mid(8), QByteArray(648, '\0'));

    const QString ab = QStringLiteral("AB");
    // One text of two units adds 2 * (2 + 1) = 6 bytes: it starts at 656, where the old record
    // ended, and the total becomes 662.
    const QByteArray one = lsc::BuildRequest({}, &ab, 0);
    EXPECT_EQ(one.size(), 662);
    EXPECT_EQ(lsc::GetWord(one, 4), 662);
    EXPECT_EQ(lsc::GetWord(one, 16), 656);
    EXPECT_EQ(lsc::GetWord(one, 20), 6);
    // The explicit length is needed because the text holds zero bytes; without it the array would
    // stop after the "A".
    EXPECT_EQ(one.mid(656), QByteArray("A\0B\0\0\0", 6));

    // A second text goes behind the first, in its own entry.
    const QString sea = QStringLiteral("海");
    // The single unit 0x6D77 is stored low byte first and takes 4 bytes with its zero, so 662
    // grows to 666. Entry 3 has its offset word at 16 + 8 * 3 = 40 and its length word at 44.
    const QByteArray two = lsc::BuildRequest(one, &sea, 3);
    EXPECT_EQ(lsc::GetWord(two, 4), 666);
    EXPECT_EQ(lsc::GetWord(two, 16 + 24), 662);
    EXPECT_EQ(lsc::GetWord(two, 16 + 28), 4);
    EXPECT_EQ(two.mid(662), QByteArray("\x77\x6D\0\0", 4));

    // Refusals give the record back unchanged.
    EXPECT_EQ(lsc::BuildRequest(one, nullptr, 1), one);
    EXPECT_EQ(lsc::BuildRequest(one, &ab, 16), one);
    EXPECT_EQ(lsc::BuildRequest(one, &ab, -1), one);
    QByteArray lying = one;
    // The total now says 900 while the record has 662 bytes, so appending at its end would build
    // on sizes that disagree.
    lsc::SetWord(lying, 4, 900);
    EXPECT_EQ(lsc::BuildRequest(lying, &ab, 1), lying);
    const QByteArray shortRecord(100, '\0');
    EXPECT_EQ(lsc::BuildRequest(shortRecord, &ab, 1), shortRecord);
}

TEST(LayerServerRecord, StampedReadRequestMatchesTheFixture)
{
    const QByteArray fixture = Fixture("layer_server_abc.bin");
    // 656 bytes of header plus 2 * (3 + 1) for "ABC" and its zero.
    ASSERT_EQ(fixture.size(), 664);
    const QString abc = QStringLiteral("ABC");
    QByteArray request = lsc::BuildRequest({}, &abc, 0);
    lsc::StampRequest(request, lsc::kCommandRead);
    // This is entry 1's offset word, used as a plain number. Stamping writes only the command and
    // the two name fields, so the order of these two calls does not matter.
    lsc::SetWord(request, lsc::kParameterAt, 7);
    ASSERT_EQ(request.size(), 664);
    // Bytes 144 to 655 hold the names of the machine running the test and cannot match a stored
    // file; they are compared with HostFacts instead.
    EXPECT_EQ(request.left(144), fixture.left(144));
    EXPECT_EQ(request.mid(656), fixture.mid(656));
    EXPECT_EQ(Utf16At(request, 144, 128), HostFacts::ComputerName().left(127));
    EXPECT_EQ(Utf16At(request, 400, 128), HostFacts::UserName().left(127));
    // Byte 654 is 400 + 2 * 127, the last unit of the user name field, which stays zero even for a
    // name cut to 127 units.
    EXPECT_EQ(request.mid(654, 2), QByteArray(2, '\0')) << "the user name keeps its terminating zero";

    // Stamping again overwrites the command only; a short record is left.
    lsc::StampRequest(request, lsc::kCommandRelease);
    EXPECT_EQ(lsc::GetWord(request, 8), 11);
    // Twenty bytes would have room for the command at offset 8, yet nothing is written: stamping
    // is all or nothing.
    QByteArray shortRecord(20, '\0');
    lsc::StampRequest(shortRecord, lsc::kCommandRead);
    EXPECT_EQ(shortRecord, QByteArray(20, '\0'));
}

TEST(LayerServerRecord, ReplyChecks)
{
    struct Case {
        const char* what;
        QByteArray reply;
        bool header;  // CheckReplyHeader
        bool entry;   // ReplyEntry 0
    };
    // 512 MiB is 536870912, so one more still fits the signed 32-bit size word and tests the cap
    // itself, not a negative number.
    const int64_t cap = lsc::kMaxReplyBytes;
    // The two flags differ where the header is acceptable but the entry or the byte count is not.
    // A header of 658 moves the lowest allowed offset to 658. An entry at 656 with 5 bytes ends at
    // 661, past 660. In the wrap row the two words would add up to -32 in 32 bits and seem to fit;
    // in 64 bits they do not.
    const Case cases[] = {
        {"bare header", Reply(656, 656, 656, 0), true, true},
        {"data behind the header", Reply(656, 660, 656, 4, "abcd"), true, true},
        {"entry ends at the total", Reply(656, 660, 658, 2, "abcd"), true, true},
        {"larger header", Reply(658, 660, 658, 2, "abcd"), true, true},
        {"header size below 656", Reply(600, 660, 656, 4, "abcd"), false, false},
        {"total below 656", Reply(656, 100, 656, 0), false, false},
        {"header beyond the total", Reply(700, 660, 656, 4, "abcd"), false, false},
        {"total above the cap", Reply(656, static_cast<int32_t>(cap + 1), 656, 0), false, false},
        {"negative total", Reply(656, -1, 656, 0), false, false},
        {"entry inside the header", Reply(656, 660, 100, 4, "abcd"), true, false},
        {"entry past the end", Reply(656, 660, 656, 5, "abcd"), true, false},
        {"entry offset and length wrap", Reply(656, 660, 0x7FFFFFF0, 0x7FFFFFF0, "abcd"), true, false},
        {"negative length", Reply(656, 660, 656, -4, "abcd"), true, false},
        {"total is not the bytes", Reply(656, 664, 656, 4, "abcd"), true, false},
    };
    for (const Case& c : cases) {
        int64_t total = 0;
        EXPECT_EQ(lsc::CheckReplyHeader(reinterpret_cast<const uint8_t*>(c.reply.constData()), &total),
                  c.header)
            << c.what;
        int32_t offset = -1, length = -1;
        EXPECT_EQ(lsc::ReplyEntry(c.reply, 0, &offset, &length), c.entry) << c.what;
        if (c.entry) {
            // Widened before adding, so the check cannot itself wrap.
            EXPECT_LE(int64_t{offset} + length, c.reply.size()) << c.what;
        }
    }
    // Ten bytes contain both size words but not a whole header, so the reply is refused before
    // they are read. The null pointers show that a caller need not ask for the offset or length.
    EXPECT_FALSE(lsc::ReplyEntry(QByteArray(10, '\0'), 0, nullptr, nullptr));
    EXPECT_FALSE(lsc::ReplyEntry(Reply(656, 656, 656, 0), 16, nullptr, nullptr));
    // Three bytes are too few for a word; the result is 0, not a value made of the bytes present.
    EXPECT_EQ(lsc::GetWord(QByteArray(3, '\1'), 0), 0);
}

TEST(LayerServerExchange, RequestGoesOutAndTheReplyComesBack)
{
    // Behind the header this arrives as three pieces of 65536 bytes and a last one of 3392, so the
    // receive loop runs with both full and short pieces.
    const QByteArray body(200000, 'x');  // several pieces
    QByteArray seen;
    LoopbackServer server(AF_INET, [&](Peer& p) {
        if (ReadRequest(p, seen))
            p.Write(Reply(656, 656 + int32_t(body.size()), 656, int32_t(body.size()), body));
    });
    const QString abc = QStringLiteral("ABC");
    QByteArray request = lsc::BuildRequest({}, &abc, 0);
    lsc::StampRequest(request, lsc::kCommandRead);
    lsc::SetWord(request, lsc::kParameterAt, 7);
    QByteArray reply("stale");
    ASSERT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), server.port(), request, &reply), lsc::kOk);
    // The handler fills seen while the exchange runs, so it has to finish before seen is compared.
    server.Join();
    EXPECT_EQ(seen, request);
    ASSERT_EQ(reply.size(), 656 + body.size());
    EXPECT_EQ(reply.mid(656), body);
    int32_t offset, length;
    EXPECT_TRUE(lsc::ReplyEntry(reply, 0, &offset, &length));
}

TEST(LayerServerExchange, IPv6AndAReplyOfJustTheHeader)
{
    // A reply of exactly the header is complete; IPv6 works the same way
    // (by address, which needs no name service).
    QByteArray seen;
    LoopbackServer v6(AF_INET6, [&](Peer& p) {
        // Entry 0's offset word holds the plain answer 1 here. ReplyEntry would refuse it as an
        // offset inside the header, which is why the test reads it with GetWord.
        if (ReadRequest(p, seen)) p.Write(Reply(656, 656, 1, 0));
    });
    if (!v6.ok()) GTEST_SKIP() << "this machine has no IPv6 loopback: ::1 cannot be bound";
    QByteArray request = lsc::BuildRequest({}, nullptr, 0);
    lsc::StampRequest(request, lsc::kCommandRead);
    QByteArray reply("stale");
    ASSERT_EQ(lsc::Exchange(QStringLiteral("::1"), v6.port(), request, &reply), lsc::kOk);
    v6.Join();
    EXPECT_EQ(seen, request);
    EXPECT_EQ(reply.size(), 656);
    EXPECT_EQ(lsc::GetWord(reply, lsc::kAnswerAt), 1);
}

TEST(LayerServerExchange, BadRepliesFailWithoutAReply)
{
    const QByteArray request = lsc::BuildRequest({}, nullptr, 0);
    struct Case {
        const char* what;
        QByteArray sent;  // what the server writes before closing
    };
    // The first two cases fail while the header is being read, the next two in CheckReplyHeader.
    // The last has an acceptable header, but 99344 bytes should follow and 4 do, so it fails
    // inside the piece loop.
    const Case cases[] = {
        {"part of the header", Reply(656, 656, 656, 0).left(300)},
        {"nothing", {}},
        {"total below the header", Reply(656, 600, 656, 0)},
        {"oversized total", Reply(656, static_cast<int32_t>(lsc::kMaxReplyBytes + 1), 656, 0)},
        {"total beyond what is sent", Reply(656, 100000, 656, 4, "abcd")},
    };
    for (const Case& c : cases) {
        LoopbackServer server(AF_INET, [&](Peer& p) {
            QByteArray r;
            if (ReadRequest(p, r)) p.Write(c.sent);
        });
        // Starts non-empty so that the check below proves a failed exchange clears what the caller
        // had.
        QByteArray reply("stale");
        EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), server.port(), request, &reply), lsc::kFailed)
            << c.what;
        EXPECT_TRUE(reply.isEmpty()) << c.what;
    }
}

TEST(LayerServerExchange, FailuresBeforeAndWhileConnecting)
{
    const QByteArray request = lsc::BuildRequest({}, nullptr, 0);
    QByteArray reply;
    // No host: nothing to resolve (a look-up of a real name would need the network).
    EXPECT_EQ(lsc::Exchange(QString(), 1020, request, &reply), lsc::kFailed);
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), UnusedLoopbackPort(), request, &reply),
              lsc::kNoConnection);
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), 0, request, &reply), lsc::kNoConnection);
    // The range is tested before the port is narrowed to 16 bits; otherwise 70000 would turn into
    // port 4464.
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), 70000, request, &reply), lsc::kNoConnection);
    // A request that is not a whole record is not sent.
    QByteArray broken = request;
    lsc::SetWord(broken, 4, 1000);
    // The record is judged before a connection is tried, so these two results do not depend on
    // whether something listens on the port.
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), 1020, broken, &reply), lsc::kShortSend);
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), 1020, QByteArray(), &reply), lsc::kShortSend);
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), 1020, request, nullptr), lsc::kFailed);
}

TEST(LayerServerExchange, ASilentServerTimesOut)
{
    // Keeps the handler waiting with the connection open, so the client meets silence and not a
    // closed connection, which would fail at once. It is atomic because the handler polls it while
    // the test sets it.
    std::atomic<bool> done{false};
    LoopbackServer silent(AF_INET, [&](Peer& p) {
        QByteArray r;
        ReadRequest(p, r);
        while (!done) ::usleep(10000);
    });
    lsc::Options options = lsc::BriefOptions();
    options.receiveIdleMs = 300;
    QElapsedTimer t;
    t.start();
    QByteArray reply;
    EXPECT_EQ(lsc::Exchange(QStringLiteral("127.0.0.1"), silent.port(), lsc::BuildRequest({}, nullptr, 0),
                            &reply, options),
              lsc::kFailed);
    // The lower bound shows that the idle wait really ran. The upper one lies above the 2000 +
    // 2000 + 300 ms that the three limits allow together.
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_LT(t.elapsed(), 5000);
    // Without this the handler's loop would never end.
    done = true;
}
