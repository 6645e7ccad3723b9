// Layers kept by a layer server, against a loopback server: the read from
// a reference file, the allowed-server rule, replies that lie, the save of
// a reference and the release when the layer goes.

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/qem_file_header.h"
#include "engine/geo/layer_server_client.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/testing/loopback_server.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/testing/own_profile.h"

using namespace layer_testing;
using namespace loopback_testing;
namespace lsc = LayerServerClient;

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

// Rewinds first, because a file just written stands at its end and a read from there would return
// nothing of what was stored.
QByteArray Bytes(ZuMemFile& file)
{
    QByteArray bytes(static_cast<qsizetype>(file.GetLength()), 0);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return bytes;
}

// Uses EXPECT, so a wrong result from the write marks the test as failed but still returns the
// bytes that did get written.
QByteArray Written(QemLayer& layer, int expected = 1)
{
    ZuMemFile file;
    EXPECT_EQ(layer.WriteBinary(&file, nullptr, nullptr, -1), expected);
    return Bytes(file);
}

// The reference file of a server layer.
QByteArray Reference(const QString& host, int32_t port, const QString& name)
{
    QemLayer layer;
    layer.ServerHost = host;
    layer.ServerLayer = name;
    layer.ServerPort = port;
    // An unmodified server layer is written as its reference alone; a modified one would send a
    // commit to the host while being saved, and that would use up one of the fake server's
    // replies.
    layer.ClearModified();
    const QByteArray file = Written(layer);
    layer.ServerHost.clear();  // no release: this layer was never read from the server
    return file;
}

// With no server host set, the layer is written in full, so these bytes can serve as the body of a
// reply. Reading them back gives two live polygons.
QByteArray TwoSquares()
{
    QemLayer layer;
    BuildTwoSquares(layer);
    return Written(layer);
}

// A reply carrying `body` as entry 0 and `kept` in entry 1's length word.
QByteArray ReadReply(const QByteArray& body, int32_t kept = 0)
{
    QByteArray r(lsc::kHeaderSize, '\0');
    // Word 0 gets the header size, word 4 the size of the whole reply, and words 16 and 20 the
    // offset and length of entry 0, which here starts right behind the header. A body of 100 bytes
    // thus puts 100 at 20 and the header size plus 100 at 4.
    lsc::SetWord(r, 0, lsc::kHeaderSize);
    lsc::SetWord(r, 4, lsc::kHeaderSize + static_cast<int32_t>(body.size()));
    lsc::SetWord(r, 16, lsc::kHeaderSize);
    lsc::SetWord(r, 20, static_cast<int32_t>(body.size()));
    // After a successful read this value turns up in the layer's ServerState[0].
    lsc::SetWord(r, lsc::kReplyValueAt, kept);
    return r + body;
}

// A reply without entries: the total size equals the header size, so nothing follows the header.
// The answer word is what CommitToServer and ReleaseOnServer return.
QByteArray AnswerReply(int32_t answer)
{
    QByteArray r(lsc::kHeaderSize, '\0');
    lsc::SetWord(r, 0, lsc::kHeaderSize);
    lsc::SetWord(r, 4, lsc::kHeaderSize);
    lsc::SetWord(r, lsc::kAnswerAt, answer);
    return r;
}

// What the server saw of one request.
struct Seen {
    int32_t command = 0;
    int32_t parameter = 0;
    QString name;
};

// A layer server that answers each request with the next reply in line
// and records what it was asked.
class FakeServer {
public:
    // The number of replies is also the number of connections the server waits for, so a test must
    // list one for each request it expects, including the release a linked layer sends when it is
    // destroyed.
    explicit FakeServer(std::vector<QByteArray> replies)
        : replies_(std::move(replies)),
          server_(
              AF_INET, [this](Peer& p) { Serve(p); }, static_cast<int>(replies_.size()))
    {
    }
    uint16_t port() const { return server_.port(); }
    // Ends the server: connections still awaited are knocked away.
    std::vector<Seen> Finish()
    {
        // Makes up the connections that never came, since Join waits for the full number. With one
        // reply and no request, one knock is sent; Serve gets no whole header from it and returns
        // before recording anything, so the result stays empty.
        for (size_t i = served_; i < replies_.size(); ++i) KnockOn(server_.port());
        // seen_ has no lock of its own, so it is read only once the serving has ended.
        server_.Join();
        return seen_;
    }

private:
    void Serve(Peer& p)
    {
        // The reply is taken before the request is read, so a connection that breaks off early
        // uses one up as well. The index stays in range because the server takes no more
        // connections than there are replies.
        const QByteArray& reply = replies_[served_++];
        QByteArray head, rest;
        if (!p.ReadExact(head, lsc::kHeaderSize)) return;
        // The total in word 4 counts the header too, so only the remainder is still to be read.
        const int32_t total = lsc::GetWord(head, 4);
        if (total > lsc::kHeaderSize && !p.ReadExact(rest, total - lsc::kHeaderSize)) return;
        const QByteArray request = head + rest;
        Seen s;
        s.command = lsc::GetWord(request, 8);
        s.parameter = lsc::GetWord(request, lsc::kParameterAt);
        const int32_t at = lsc::GetWord(request, 16);
        const int32_t length = lsc::GetWord(request, 20);
        // The length is in bytes and includes the closing null: a name of two UTF-16 units takes 6
        // bytes, and 6 / 2 - 1 gives 2.
        s.name =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(request.constData() + at), length / 2 - 1);
        seen_.push_back(s);
        p.Write(reply);
    }

    std::vector<QByteArray> replies_;
    std::atomic<size_t> served_{0};
    std::vector<Seen> seen_;
    // Declared last, so it is built after the members that Serve uses and destroyed before them.
    LoopbackServer server_;
};

const QString kLoopback = QStringLiteral("127.0.0.1");

// The allowed list and the installed services outlive a single test, so the fixture empties the
// one and puts back the other afterwards. A test that leaves either changed cannot affect the
// next.
class ServerLayer : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetLayerServices(); }
    void TearDown() override
    {
        Allow(QString());
        InstallEngineLayerServices(saved_);
    }
    static void Allow(const QString& list)
    {
        ZuProfile::WriteString(QStringLiteral("SystemEnvMgr"), QStringLiteral("LayerServers"), list);
    }
    static int Read(QemLayer& layer, const QByteArray& file, int* code)
    {
        // The memory file takes a pointer to writable bytes, so the constant input is copied. The
        // copy must live until ReadBinary returns.
        std::vector<uint8_t> bytes(file.begin(), file.end());
        ZuMemFile in(bytes.data(), bytes.size(), 0, false);
        return layer.ReadBinary(&in, code, nullptr);
    }

    QemLayerServices saved_;
};

// Stands in for the user's decision. It is consulted only when no entry of the list matches, and
// it refuses unless a test sets the answer.
struct Confirm : QemLayerServer {
    bool answer = false;
    int asked = 0;
    QString host, name;
    int32_t port = 0;
    bool ConfirmServer(const QString& h, int32_t p, const QString& n) override
    {
        ++asked;
        host = h;
        port = p;
        name = n;
        return answer;
    }
};

}  // namespace

TEST_F(ServerLayer, ReadFromAnAllowedServerKeepsTheLinkAndReleasesOnDestruction)
{
    // The first reply serves the read, the second the release sent from the destructor.
    FakeServer server({ReadReply(TwoSquares(), 42), AnswerReply(1)});
    // The blank after the semicolon matters to the test: entries are trimmed before they are
    // compared, so the second one still matches.
    Allow(QStringLiteral("other.example; 127.0.0.1:%1").arg(server.port()));
    {
        QemLayer layer;
        // Gives the layer a path beforehand, so that the empty path checked below must come from
        // the read.
        layer.SetPathName(QStringLiteral("/charts/roads.nav"));
        int code = -1;
        ASSERT_EQ(Read(layer, Reference(kLoopback, server.port(), QStringLiteral("道路")), &code), 1) << code;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(layer.CountLivePols(), 2);
        EXPECT_TRUE(layer.IsServerLayer());
        EXPECT_EQ(layer.ServerHost, kLoopback);
        EXPECT_EQ(layer.ServerLayer, QStringLiteral("道路"));
        EXPECT_EQ(layer.ServerPort, server.port());
        EXPECT_EQ(layer.ServerState[0], 42);
        EXPECT_EQ(layer.GetPathName(), QString());
        EXPECT_EQ(layer.GetUndoSwitch(), 0);
        EXPECT_FALSE(layer.IsEditable(0)) << "edits could never reach the server";
    }
    // Called after the layer's block has closed; any earlier, the awaited release would be
    // replaced by a knock and missing from the record.
    const std::vector<Seen> seen = server.Finish();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 3);
    EXPECT_EQ(seen[0].name, QStringLiteral("道路"));
    EXPECT_EQ(seen[0].parameter, 0);
    EXPECT_EQ(seen[1].command, 11);
    EXPECT_EQ(seen[1].name, QStringLiteral("道路"));
}

TEST_F(ServerLayer, OnlyAllowedOrConfirmedServersAreContacted)
{
    struct Case {
        const char* what;
        QString list;  // the setting; %1 is the server's port
        int hook;      // -1 none, else the confirmation's answer
        bool contacted;
    };
    const Case cases[] = {
        {"nothing allowed", QString(), -1, false},
        {"another host", QStringLiteral("10.0.0.1"), -1, false},
        {"another port", QStringLiteral("127.0.0.1:1"), -1, false},
        {"host with any port", QStringLiteral("127.0.0.1"), -1, true},
        {"host and port, comma list", QStringLiteral("x.example,127.0.0.1:%1"), -1, true},
        {"user refuses", QString(), 0, false},
        {"user confirms", QString(), 1, true},
    };
    for (const Case& c : cases) {
        FakeServer server({ReadReply(TwoSquares())});
        // The port is filled in only where the text has a place for it, as QString::arg warns when
        // there is no marker to replace.
        Allow(c.list.contains(QStringLiteral("%1")) ? c.list.arg(server.port()) : c.list);
        Confirm confirm;
        confirm.answer = c.hook == 1;
        QemLayerServices services = saved_;
        // With no hook installed, a server missing from the list is refused outright.
        services.server = c.hook >= 0 ? &confirm : nullptr;
        InstallEngineLayerServices(services);

        QemLayer layer;
        int code = -1;
        EXPECT_EQ(Read(layer, Reference(kLoopback, server.port(), QStringLiteral("L")), &code),
                  c.contacted ? 1 : 0)
            << c.what;
        EXPECT_EQ(code, c.contacted ? 0 : kQemIoCannotRead) << c.what;
        if (c.hook >= 0) {
            EXPECT_EQ(confirm.asked, 1) << c.what;
            EXPECT_EQ(confirm.host, kLoopback);
            EXPECT_EQ(confirm.port, server.port());
            EXPECT_EQ(confirm.name, QStringLiteral("L"));
        }
        EXPECT_FALSE(!c.contacted && layer.IsServerLayer()) << c.what;
        // Served before the layer goes: its release would count as well.
        const size_t requests = server.Finish().size();
        EXPECT_EQ(requests, c.contacted ? 1u : 0u) << c.what;
        // The server has ended by now, so the link is cut to keep the destructor from sending a
        // release to it.
        layer.ServerHost.clear();
    }
}

TEST_F(ServerLayer, RepliesThatCannotBeReadLeaveNoLink)
{
    Allow(kLoopback);
    QByteArray lying = ReadReply(TwoSquares());
    // Entry 0 starts behind the header but now claims the length of the whole reply, so it ends
    // one header size too far.
    lsc::SetWord(lying, 20, static_cast<int32_t>(lying.size()));  // entry 0 runs past the end
    QByteArray inHeader = ReadReply(TwoSquares());
    lsc::SetWord(inHeader, 16, 8);  // entry 0 inside the header
    // The body is itself a reference file. Reading it leads back into ReadFromServer while
    // readingServerReply_ is set, which reports damage before the allowed list or the network is
    // touched.
    const QByteArray onward = ReadReply(Reference(QStringLiteral("10.9.9.9"), 1020, QStringLiteral("x")));
    struct Case {
        const char* what;
        QByteArray reply;
        int code;
    };
    // A code of -1 means that only the failure is checked, not which code comes with it.
    const Case cases[] = {
        {"entry past the end", lying, kQemIoDamaged},
        {"entry inside the header", inHeader, kQemIoDamaged},
        {"a reference to another server", onward, kQemIoDamaged},
        {"empty entry", ReadReply(QByteArray()), -1},
    };
    for (const Case& c : cases) {
        FakeServer server({c.reply});
        QemLayer layer;
        int code = 0;
        EXPECT_EQ(Read(layer, Reference(kLoopback, server.port(), QStringLiteral("L")), &code), 0) << c.what;
        if (c.code >= 0) {
            EXPECT_EQ(code, c.code) << c.what;
        }
        EXPECT_FALSE(layer.IsServerLayer()) << c.what;
        EXPECT_EQ(server.Finish().size(), 1u) << c.what << ": no second server was contacted";
    }
    // A server that does not answer at all: the read fails without a code.
    QemLayer layer;
    // Starts at a value the read would not leave, so the 0 expected below shows that the code was
    // reset.
    int code = -1;
    EXPECT_EQ(Read(layer, Reference(kLoopback, UnusedLoopbackPort(), QStringLiteral("L")), &code), 0);
    EXPECT_EQ(code, 0);
}

TEST_F(ServerLayer, SavingWritesTheReferenceAndNeverClaimsEditsStored)
{
    // Replies in the order they are used: the read, the commit sent by the failing save, the
    // direct commit and the release on destruction.
    FakeServer server({ReadReply(TwoSquares()), AnswerReply(1), AnswerReply(7), AnswerReply(1)});
    Allow(kLoopback);
    {
        QemLayer layer;
        ASSERT_EQ(Read(layer, Reference(kLoopback, server.port(), QStringLiteral("L")), nullptr), 1);
        // Unchanged: the reference alone is written, the server not asked.
        layer.ClearModified();
        const QByteArray file = Written(layer);
        Allow(QString());
        // The refused read sets no link, so this layer sends no release when it goes and the order
        // of the replies holds.
        QemLayer reference;
        int code = 0;
        EXPECT_EQ(Read(reference, file, &code), 0);
        EXPECT_EQ(code, kQemIoCannotRead) << "a reference to a server no longer allowed";
        Allow(kLoopback);

        // Changed: the server hears of the save, but its commit takes no
        // data, so the save fails and the changes stay marked.
        layer.SetModified(true);
        ZuMemFile out;
        EXPECT_EQ(layer.WriteBinary(&out, &code, nullptr, -1), 0);
        EXPECT_EQ(code, kQemIoWriteError);
        EXPECT_TRUE(layer.IsModified());
        // The 7 differs from the other answers, which shows that the server's word is passed on as
        // it came. Even a commit that is answered leaves the modified mark alone.
        EXPECT_EQ(layer.CommitToServer(5), 7);
        EXPECT_TRUE(layer.IsModified());
    }
    const std::vector<Seen> seen = server.Finish();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].command, 3);
    EXPECT_EQ(seen[1].command, 10);
    EXPECT_EQ(seen[1].parameter, 0);
    EXPECT_EQ(seen[2].command, 10);
    EXPECT_EQ(seen[2].parameter, 5);
    EXPECT_EQ(seen[3].command, 11);
}

// A host alone does not make a server layer: the name is needed too, and without it commit and
// release return 0 before any exchange.
TEST_F(ServerLayer, WithoutALayerNameNothingIsSent)
{
    QemLayer layer;
    layer.ServerHost = kLoopback;
    layer.ServerPort = UnusedLoopbackPort();
    EXPECT_FALSE(layer.IsServerLayer());
    EXPECT_EQ(layer.CommitToServer(0), 0);
    EXPECT_EQ(layer.ReleaseOnServer(), 0);
    EXPECT_TRUE(layer.IsEditable(0));
    // Its file is written in full.
    BuildTwoSquares(layer);
    // This test allows no server, so a bare reference would be refused here; the successful read
    // shows that the polygons themselves were in the file.
    QemLayer back;
    ASSERT_EQ(Read(back, Written(layer), nullptr), 1);
    EXPECT_EQ(back.CountLivePols(), 2);
}
