/*
 * Checks the stored block, the command page address, the choice of source and the three ways of
 * fetching, with fakes in place of the network. FakeSession plays the request service, a lambda
 * the plain HTTP client and FakeTcp the data server; each records or echoes what it was given. The
 * installed services, Session() and LastTcp() are process-wide, so the NetSource fixture installs
 * fresh fakes before each of its tests and empties the services afterwards. Tests that need the
 * data server install FakeTcp themselves.
 */
#include "engine/base/net_connect_params.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/base/qem_bytes.h"
#include "util/core/zu_file.h"

namespace {

// Copies the whole buffer whatever the file position is, so the result does not depend on the file
// afterwards.
QByteArray Bytes(ZuMemFile& file)
{
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}

// The bytes come in the machine's own order, so comparing them with MakeTcpRequest's
// low-byte-first output assumes a little-endian machine.
QByteArray Utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Reads from the current position into a zero-filled buffer sized for the whole file. A file that
// was not rewound would leave zeros in the result and fail the comparison, so this also checks the
// position.
QByteArray ReadAll(CFile& file)
{
    QByteArray out(static_cast<qsizetype>(file.GetLength()), '\0');
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return out;
}

// A request service that answers from a script and records what it was asked.
struct FakeSession : NetHttpSession {
    // What GetSession answers; false ends _Login before Login is called.
    bool session = true;
    int loginAnswer = 1;
    bool loggedIn = false;
    QByteArray content = "project bytes";
    int logins = 0;
    QString commandUrl, path, referencePath;
    bool encrypted = false, compressed = false;

    bool HasLogin() const override { return loggedIn; }
    bool GetSession(const QString&) override { return session; }
    int Login(const QString& url, const QString&, const QString&) override
    {
        ++logins;
        commandUrl = url;
        // Only answer 1 counts as logged in. HasLogin then makes _Login return early, which is why
        // logins stays at 1 over several fetches.
        loggedIn = loginAnswer == 1;
        return loginAnswer;
    }
    std::unique_ptr<CFile> GetFile(const QString& url, const QString& p, const QString& reference, bool enc,
                                   bool comp, ZuProgress*) override
    {
        // Login sets this as well, so after a fetch it holds the address given to GetFile.
        commandUrl = url;
        path = p;
        referencePath = reference;
        encrypted = enc;
        compressed = comp;
        auto file = std::make_unique<ZuMemFile>(true);
        file->Write(content.constData(), static_cast<unsigned>(content.size()));
        return file;  // left at its end: the caller rewinds
    }
};

// makeSession is a plain function pointer, so its lambda cannot capture the fake and reaches it
// through this holder. The test inspects the same object that the parameters are using.
std::shared_ptr<FakeSession>& Session()
{
    static std::shared_ptr<FakeSession> session;
    return session;
}

// Installs both HTTP fakes and leaves tcpRequest null, so a data server source fetches nothing
// until a test installs FakeTcp.
class NetSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        Session() = std::make_shared<FakeSession>();
        NetSourceServices services;
        services.makeSession = [] { return std::shared_ptr<NetHttpSession>(Session()); };
        services.readFile = [](const NetConnectParams& p, const QString& path, int flags,
                               ZuProgress*) -> std::unique_ptr<CFile> {
            auto file = std::make_unique<ZuMemFile>(true);
            // The arguments become the content of the file, so a test checks everything that was
            // passed with one comparison, such as "captain|coast.qel|01.kiv|extra|5".
            const QByteArray text = QStringLiteral("%1|%2|%3|%4|%5")
                                        .arg(p.user, path, p.referencePath, p.extraText)
                                        .arg(flags)
                                        .toUtf8();
            file->Write(text.constData(), static_cast<unsigned>(text.size()));
            return file;
        };
        SetNetSourceServices(services);
    }
    void TearDown() override
    {
        // The services outlive the fixture; left in place, the fakes would answer in tests that
        // expect none.
        SetNetSourceServices({});
        Session().reset();
    }
};

}  // namespace

// Only the part after the last slash is replaced. The last three cases have no slash at index 1 or
// later and come back unchanged.
TEST(NetConnectParams, CommandPageAddress)
{
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"https://maps.example.jp/svc/login.aspx", "https://maps.example.jp/svc/command.ashx"},
        {"https://maps.example.jp/svc/", "https://maps.example.jp/svc/command.ashx"},
        {"service", "service"},
        {"/page", "/page"},  // a slash only at the first character
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetConnectParams::MakeCommandUrl(QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.expected))
            << c.address;
}

TEST(NetConnectParams, KindsOfSource)
{
    // The rows separate the two rules for a complete source: the request service needs a mode
    // above 1 and ignores the 0x10000 flag, while the plain client at mode 0 needs that flag. An
    // empty address disables both kinds whatever the mode, and the TCP kind needs a host as well
    // as a port.
    const struct {
        const char* address;
        int32_t mode, flags, port;
        const char* host;
        bool request, client, tcp, complete;
    } cases[] = {
        {"http://a/", 0, 0x10000, 0, "", false, true, false, true},
        {"http://a/", 0, 0, 0, "", false, true, false, false},
        {"http://a/", 1, 0x10000, 0, "", true, false, false, false},
        {"http://a/", 2, 0, 0, "", true, false, false, true},
        {"", 2, 0x10000, 0, "", false, false, false, false},
        {"", 0, 0, 7000, "server", false, false, true, false},
        {"", 0, 0, 7000, "", false, false, false, false},
        {"", 0, 0, 0, "server", false, false, false, false},
    };
    for (const auto& c : cases) {
        NetConnectParams p;
        p.serviceAddress = QString::fromUtf8(c.address);
        p.requestMode = c.mode;
        p.flags = c.flags;
        p.serverPort = c.port;
        p.serverHost = QString::fromUtf8(c.host);
        SCOPED_TRACE(testing::Message() << c.address << " mode " << c.mode << " port " << c.port);
        EXPECT_EQ(p.IsHttpRequest(), c.request);
        EXPECT_EQ(p.IsHttpClient(), c.client);
        EXPECT_EQ(p.IsTcpSource(), c.tcp);
        EXPECT_EQ(p.HasSource(), c.request || c.client || c.tcp);
        EXPECT_EQ(p.IsServerComplete(), c.complete);
    }
}

TEST(NetConnectParams, BlockKeepsTextsScrambled)
{
    NetConnectParams p;
    p.referencePath = QStringLiteral("\\charts\\01.kiv");
    p.serverHost = QStringLiteral("data.example.jp");
    p.serverKey = QStringLiteral("海図");
    p.serverPort = 7010;
    p.serviceAddress = QStringLiteral("https://maps.example.jp/svc/");
    p.user = QStringLiteral("captain");
    p.password = QStringLiteral("secret-word");
    p.flags = 0x10000;
    p.requestMode = 3;

    ZuMemFile file;
    // With the block at position 3, the first descriptor must still hold 304 and not 307: offsets
    // count from the start of the block.
    file.Write("xyz", 3);  // the block starts anywhere in its file
    ASSERT_EQ(p.WriteBlock(&file), 1);
    const QByteArray bytes = Bytes(file);
    // Stops the test here if the head is incomplete, since the checks below read it through a raw
    // pointer.
    ASSERT_GT(bytes.size(), 3 + NetConnectParams::kBlockSize);
    const auto* head = reinterpret_cast<const uint8_t*>(bytes.constData()) + 3;
    EXPECT_EQ(QemBytes::GetI32(head), 304);
    EXPECT_EQ(QemBytes::GetI32(head + 16), 7010);
    EXPECT_EQ(QemBytes::GetI32(head + 20), 0x10000);
    EXPECT_EQ(QemBytes::GetI32(head + 24), 3);
    // The four-byte fields before the descriptors that WriteBlock does not set; they must keep the
    // zeros of the initial head.
    for (int at : {4, 8, 12, 28, 32, 36, 40, 44}) EXPECT_EQ(QemBytes::GetI32(head + at), 0) << at;
    // Descriptors 7 to 15 stay empty; the first points past the head.
    for (int d = 7; d < 16; ++d) EXPECT_EQ(QemBytes::GetI64(head + 48 + 16 * d + 8), 0) << d;
    EXPECT_EQ(QemBytes::GetI64(head + 48 + 8), 304);
    // Searches for the texts as plain UTF-16, the form they would have if they were stored
    // unscrambled.
    for (const QString& text : {p.password, p.user, p.serviceAddress})
        EXPECT_FALSE(bytes.contains(Utf16(text))) << text.toStdString();

    // ReadBlock starts at the current position, so the three leading bytes have to be skipped
    // first.
    file.Seek(3, CFile::begin);
    NetConnectParams back;
    back.extraText = QStringLiteral("old");
    ASSERT_EQ(back.ReadBlock(&file, bytes.size() - 3), 1);
    EXPECT_EQ(back.referencePath, p.referencePath);
    EXPECT_EQ(back.serverHost, p.serverHost);
    EXPECT_EQ(back.serverKey, p.serverKey);
    EXPECT_EQ(back.serviceAddress, p.serviceAddress);
    EXPECT_EQ(back.user, p.user);
    EXPECT_EQ(back.password, p.password);
    EXPECT_TRUE(back.extraText.isEmpty()) << "an absent text reads as empty";
    EXPECT_EQ(back.serverPort, 7010);
    EXPECT_EQ(back.flags, 0x10000);
    EXPECT_EQ(back.requestMode, 3);

    // A wrong size field or a short block reads nothing.
    QByteArray damaged = bytes.mid(3);
    // The size 304 is 0x130, stored low byte first; changing 0x30 to 0x31 makes it 305, and
    // ReadBlock refuses it.
    damaged[0] = 0x31;
    ZuMemFile bad(reinterpret_cast<uint8_t*>(damaged.data()), static_cast<uint64_t>(damaged.size()), 0,
                  false);
    NetConnectParams untouched;
    EXPECT_EQ(untouched.ReadBlock(&bad, damaged.size()), 0);
    EXPECT_EQ(untouched.serverPort, 0);
    // Four bytes short of a head. Its size field still says 304, so it is the short read that
    // rejects it.
    QByteArray shortBlock = bytes.mid(3, 300);
    ZuMemFile cut(reinterpret_cast<uint8_t*>(shortBlock.data()), static_cast<uint64_t>(shortBlock.size()), 0,
                  false);
    EXPECT_EQ(untouched.ReadBlock(&cut, shortBlock.size()), 0);
}

TEST(NetConnectParams, TcpRequestBlockAndRefusals)
{
    const QByteArray block = NetConnectParams::MakeTcpRequest(QStringLiteral("a/海"));
    ASSERT_EQ(block.size(), 1792);
    const QByteArray path = Utf16(QStringLiteral("a/海"));
    EXPECT_EQ(block.left(path.size()), path);
    EXPECT_EQ(block.mid(768, path.size()), path);
    // The path has three UTF-16 units, 6 bytes, so bytes 6 to 767 must be zero, and after the
    // second copy so must everything from 774 to 1791.
    EXPECT_EQ(block.mid(path.size(), 768 - path.size()), QByteArray(768 - path.size(), '\0'));
    EXPECT_EQ(block.mid(768 + path.size()), QByteArray(1024 - path.size(), '\0'));
    const QByteArray longBlock = NetConnectParams::MakeTcpRequest(QString(400, QLatin1Char('x')));
    // The path is cut from 400 to 384 characters. Each x gives one byte of that value and one
    // zero, and the path is stored twice, hence 768. The copies end at 1536 and leave 256 zero
    // bytes.
    EXPECT_EQ(longBlock.count('x'), 2 * 384);
    EXPECT_EQ(longBlock.mid(2 * 768), QByteArray(256, '\0'));

    NetConnectParams p;
    p.serverHost = QStringLiteral("127.0.0.1");
    p.serverPort = 1;
    const QString dollar = QStringLiteral("admin$\\01.kiv");
    EXPECT_EQ(p.OpenFile(&dollar, 0, nullptr), nullptr);
    const QString empty;
    EXPECT_EQ(p.ReadByTcp(empty, 0, nullptr), nullptr);
    p.serverPort = -5;  // a port from a damaged file is never dialled
    // IsTcpSource is true for any port but 0, so ReadByTcp does get called and its range check is
    // what refuses -5.
    EXPECT_FALSE(p.IsTcpSource() && p.ReadByTcp(QStringLiteral("x"), 0, nullptr));
    NetConnectParams none;
    EXPECT_EQ(none.OpenFile(nullptr, 0, nullptr), nullptr);
}

struct TcpCall {
    QString host, name;
    uint16_t port = 0;
    int kind = 0;
    QByteArray block;
    // Starts at -1 because ReadByTcp passes only 0 or 1 here, so a value that was never set stands
    // out.
    int32_t value = -1;
    int calls = 0;
};

// FakeTcp is installed as a plain function pointer and has no object of its own, so its record
// lives here and must be cleared by each test that counts calls.
TcpCall& LastTcp()
{
    static TcpCall call;
    return call;
}

int FakeTcp(const QString& host, uint16_t port, QByteArray* data, const QString& name, int kind,
            const QByteArray& block, int*, ZuProgress*, int32_t value, uint32_t)
{
    TcpCall& c = LastTcp();
    // The new record, including the old count plus one, is built before it is assigned, so the
    // count survives while everything else is replaced.
    c = {host, name, port, kind, block, value, c.calls + 1};
    *data = host == QStringLiteral("down") ? QByteArray() : QByteArray("layer bytes");
    // The host "down" stands for a failed exchange: no data and a result of 0, which ReadByTcp
    // turns into null.
    return data->isEmpty() ? 0 : 1;
}

TEST_F(NetSource, DataServerFetchesThroughTheInstalledClient)
{
    NetConnectParams p;
    p.serverHost = QStringLiteral("data.example.jp");
    p.serverPort = 7010;
    p.serverKey = QStringLiteral("chart");
    p.referencePath = QStringLiteral("01.kiv");
    EXPECT_EQ(p.OpenFile(nullptr, 0, nullptr), nullptr) << "no client installed: no connection";

    // Starts from an empty set, so this also removes the two HTTP fakes; only the data server can
    // answer from here on.
    NetSourceServices services;
    services.tcpRequest = &FakeTcp;
    SetNetSourceServices(services);
    LastTcp() = {};
    // Bit zero of the flags travels to the client as its value argument, which is checked as 1
    // below.
    std::unique_ptr<CFile> file = p.OpenFile(nullptr, 1, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPosition(), 0u);
    EXPECT_EQ(ReadAll(*file), QByteArray("layer bytes"));
    const TcpCall& c = LastTcp();
    EXPECT_EQ(c.host, p.serverHost);
    EXPECT_EQ(c.port, 7010);
    EXPECT_EQ(c.name, p.serverKey);
    EXPECT_EQ(c.kind, 259);
    EXPECT_EQ(c.value, 1);
    EXPECT_EQ(c.block, NetConnectParams::MakeTcpRequest(p.referencePath));

    const QString dollar = QStringLiteral("admin$\\01.kiv");
    EXPECT_EQ(p.OpenFile(&dollar, 0, nullptr), nullptr);
    // Still the one call from the first fetch: ReadByTcp turns the path away before it reaches the
    // client.
    EXPECT_EQ(LastTcp().calls, 1) << "a path with $ is never asked for";
    p.serverHost = QStringLiteral("down");
    EXPECT_EQ(p.OpenFile(nullptr, 0, nullptr), nullptr);
}

TEST_F(NetSource, RequestServiceLogsInOnceAndFetches)
{
    NetConnectParams p;
    p.serviceAddress = QStringLiteral("https://maps.example.jp/svc/index.html");
    p.requestMode = 1;
    p.referencePath = QStringLiteral("\\charts\\01.kiv");
    // A null path fetches the reference path, so the fake must see the same text as both path and
    // reference path. Flags of 0 ask for encryption and compression.
    std::unique_ptr<CFile> file = p.OpenFile(nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPosition(), 0u);
    EXPECT_EQ(ReadAll(*file), QByteArray("project bytes"));
    FakeSession& s = *Session();
    EXPECT_EQ(s.commandUrl, QStringLiteral("https://maps.example.jp/svc/command.ashx"));
    EXPECT_EQ(s.path, p.referencePath);
    EXPECT_EQ(s.referencePath, p.referencePath);
    EXPECT_TRUE(s.encrypted);
    EXPECT_TRUE(s.compressed);
    EXPECT_EQ(p.GetLastError(), 0);

    // A copy shares the client and its login.
    std::unique_ptr<NetConnectParams> copy = p.Clone();
    EXPECT_EQ(copy->GetHttp(), p.GetHttp());
    const QString other = QStringLiteral("layers\\coast.qel");
    // 0x30 sets both 0x20 and 0x10, which turns encryption and compression off.
    ASSERT_NE(copy->OpenFile(&other, 0x30, nullptr), nullptr);
    EXPECT_EQ(s.logins, 1);
    EXPECT_EQ(s.path, other);
    EXPECT_FALSE(s.encrypted);
    EXPECT_FALSE(s.compressed);
    copy.reset();
    // Parameters and copy hold the client by shared pointer, so destroying the copy leaves it in
    // place for p.
    EXPECT_NE(p.OpenFile(&other, 0, nullptr), nullptr) << "the client outlives the copy";

    // The service still returns a file, but an empty one; Rewound discards it and the fetch ends
    // with kErrorNoFile.
    s.content.clear();
    EXPECT_EQ(p.OpenFile(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(p.GetLastError(), NetConnectParams::kErrorNoFile);
}

TEST_F(NetSource, LoginFailuresSetTheLastError)
{
    // In the first row the login answer is 1 but never asked for, because opening the session
    // fails first. Answer 0 has no case of its own and falls to kErrorLoginOther.
    const struct {
        bool session;
        int answer;
        int32_t error;
    } cases[] = {
        {false, 1, 4096}, {true, -1, 4097},  {true, -2, 4113},
        {true, -3, 4114}, {true, 999, 4115}, {true, 0, 4116},
    };
    for (const auto& c : cases) {
        // Each row needs a new fake and new parameters, because a client is kept once it has been
        // made.
        Session() = std::make_shared<FakeSession>();
        Session()->session = c.session;
        Session()->loginAnswer = c.answer;
        NetConnectParams p;
        p.serviceAddress = QStringLiteral("https://maps.example.jp/svc/");
        p.requestMode = 2;
        p.referencePath = QStringLiteral("01.kiv");
        EXPECT_EQ(p.OpenFile(nullptr, 0, nullptr), nullptr) << c.answer;
        EXPECT_EQ(p.GetLastError(), c.error) << c.answer;
    }
    // Without a client the service cannot be asked.
    SetNetSourceServices({});
    NetConnectParams p;
    p.serviceAddress = QStringLiteral("https://maps.example.jp/svc/");
    p.requestMode = 1;
    p.referencePath = QStringLiteral("01.kiv");
    EXPECT_EQ(p.OpenFile(nullptr, 0, nullptr), nullptr);
    // OpenFile could not make a client, so _Login has none to ask and returns 0 without trying.
    EXPECT_EQ(p._Login(), 0);
}

TEST_F(NetSource, PlainHttpClientGetsFlagBitZero)
{
    NetConnectParams p;
    p.serviceAddress = QStringLiteral("https://maps.example.jp/data/");
    p.user = QStringLiteral("captain");
    p.referencePath = QStringLiteral("01.kiv");
    p.extraText = QStringLiteral("extra");
    const QString path = QStringLiteral("coast.qel");
    // OpenFile sets bit zero for this client, so flags of 4 arrive as 5, the last field of the
    // expected text.
    std::unique_ptr<CFile> file = p.OpenFile(&path, 4, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), QByteArray("captain|coast.qel|01.kiv|extra|5"));
    SetNetSourceServices({});
    EXPECT_EQ(p.OpenFile(&path, 0, nullptr), nullptr);
}

TEST_F(NetSource, AServerTheUserRefusedIsNeverContacted)
{
    NetSourceServices services;
    services.tcpRequest = &FakeTcp;
    services.makeSession = [] { return std::shared_ptr<NetHttpSession>(Session()); };
    SetNetSourceServices(services);
    QStringList asked;
    bool allow = false;
    // Records each address and answers with the current value of allow. Both are locals captured
    // by reference, so the callback has to be removed before the test returns.
    ZuFile::SetAddressConsent([&](const QString& address) {
        asked << address;
        return allow;
    });

    NetConnectParams tcp;
    tcp.serverHost = QStringLiteral("data.example.jp");
    tcp.serverPort = 7010;
    tcp.referencePath = QStringLiteral("01.kiv");
    LastTcp() = {};
    EXPECT_EQ(tcp.OpenFile(nullptr, 0, nullptr), nullptr);
    // The refusal must come before the transport: neither the data server client nor, further
    // down, the login is reached.
    EXPECT_EQ(LastTcp().calls, 0);

    NetConnectParams http;
    http.serviceAddress = QStringLiteral("https://maps.example.jp/svc/index.html");
    http.requestMode = 1;
    http.referencePath = QStringLiteral("01.kiv");
    EXPECT_EQ(http.OpenFile(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(Session()->logins, 0);
    // One question for each fetch, in order. The HTTP source is asked about by its service address
    // as given, not by the command page derived from it.
    EXPECT_EQ(asked, QStringList({QStringLiteral("tcp://data.example.jp:7010"), http.serviceAddress}));

    // The same parameters succeed once consent is given, so the earlier refusal left nothing
    // behind that blocks them.
    allow = true;
    EXPECT_NE(tcp.OpenFile(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(LastTcp().calls, 1);
    ZuFile::SetAddressConsent(nullptr);
}
