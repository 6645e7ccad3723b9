// The data service's form-protocol client against a scripted loopback
// service, and its enciphered copies read back by an independent reader
// (python3's struct and openssl's RC4).
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <map>

#include "engine/base/qem_bytes.h"
#include "engine/web/zu_http_reader.h"
#include "engine/web/testing/data_service.h"
#include "engine/web/zu_http_request.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"

using data_service_testing::Enciphered;
using data_service_testing::FileBytes;
using data_service_testing::FormService;
using data_service_testing::Utf16;
using http_testing::LoopbackHttpServer;

namespace {

// S("") is empty but not null, so Login takes it as a new value rather than as "keep the old one".
QString S(const char* text) { return QString::fromUtf8(text); }

// Gives each test its own settings file and cache folder in a temporary directory, plus a scripted
// service whose fields the test changes between requests. The cache object is static and outlives
// a test, hence the explicit reset.
class ZuHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.filePath(S("kiv2.ini")));
        // The loopback server speaks plain http, over which Login refuses by default.
        ZuProfile::WriteInt(S("ZuHttpRequest"), S("AllowPlainLogin"), 1);
        QDir().mkpath(dir_.filePath(S("cache")));
        ZuHttpRequest::Cache().Reset(dir_.filePath(S("cache")), 0x40000);
        // Mode 1 lets a young copy answer without asking the service. Tests that want the question
        // asked switch to mode 0.
        ZuHttpRequest::Cache().SetRule(S("ZuHttpRequest"), 1, 0, 7, false);
    }
    // Ends the use of the settings file before its directory is removed with the fixture.
    void TearDown() override { ZuProfile::SetFileName(); }

    LoopbackHttpServer Serve()
    {
        // The handler refers to the fixture's service, so changes to its fields show in the next
        // reply. The service outlives the server, which is local to the test body.
        return LoopbackHttpServer([this](const QByteArray& r) { return service.Answer(r); });
    }
    // A logged-in client of the server.
    std::unique_ptr<ZuHttpRequest> Client(LoopbackHttpServer& server)
    {
        auto client = std::make_unique<ZuHttpRequest>();
        // The session comes first because the login key is built from its id. EXPECT is used since
        // ASSERT can't return from a function that yields a value.
        EXPECT_TRUE(client->GetSession(server.url("/svc/command.ashx")));
        EXPECT_EQ(client->Login(server.url("/svc/command.ashx"), S("taro"), S("pw1")), 1);
        return client;
    }
    QString Folder() const { return dir_.filePath(S("cache")); }

    QTemporaryDir dir_;
    FormService service;
};

}  // namespace

TEST_F(ZuHttpRequestTest, SessionAndLoginSendTheFormsAndReadTheWords)
{
    LoopbackHttpServer server = Serve();
    ZuHttpRequest client;
    const QString url = server.url("/svc/command.ashx");
    ASSERT_TRUE(client.GetSession(url));
    EXPECT_EQ(client.sessionId, S("S-0042"));
    EXPECT_EQ(client.loginKey, S("S-0042") + S(data_service_testing::kLoginPiece));
    EXPECT_TRUE(server.LastRequest().contains("accept-charset: UTF-8"));
    EXPECT_TRUE(server.LastRequest().contains("User-Agent: QemZuHttpRequest.7"));

    // The user value is the RC4 of its UTF-16 bytes under the login key, in
    // Base64; an empty password sends an empty value.
    ASSERT_EQ(client.Login(url, S("taro"), S("")), 1);
    EXPECT_TRUE(client.IsLoggedIn());
    const std::map<QString, QString> form = data_service_testing::Form(server.LastRequest());
    EXPECT_EQ(form.at(S("sid")), S("S-0042"));
    // Checks the bytes on the wire and not just the server's consent: decoded from Base64, they
    // must equal the name enciphered separately under the same key.
    EXPECT_EQ(QByteArray::fromBase64(form.at(S("user")).toLatin1()),
              Enciphered(Utf16(S("taro")), client.loginKey, 1));
    EXPECT_TRUE(server.LastRequest().endsWith("&passwd="));

    // The words are matched whole and by case, so "ok" and "OK" with a line break are both unknown
    // answers, as is an empty one.
    const struct {
        const char* answer;
        int result;
    } kWords[] = {{"NG", -1},       {"UserNotFound", -1}, {"PasswordNG", -2}, {"ServiceInvalidity", -3},
                  {"OK\r\n", -999}, {"ok", -999},         {"", -999}};
    for (const auto& w : kWords) {
        SCOPED_TRACE(w.answer);
        service.loginAnswer = w.answer;
        EXPECT_EQ(client.Login(url, S("taro"), S("pw")), w.result);
    }
}

TEST_F(ZuHttpRequestTest, CredentialsGoOverHttpsOnlyUnlessTheOwnerAllowsPlainHttp)
{
    ZuProfile::WriteInt(S("ZuHttpRequest"), S("AllowPlainLogin"), 0);
    LoopbackHttpServer server = Serve();
    ZuHttpRequest client;
    ASSERT_TRUE(client.GetSession(server.url("/c")));
    // The session itself may still be opened over http. The count taken after it shows that the
    // refused login sent nothing, not even a request without credentials.
    const int before = server.requests;
    EXPECT_EQ(client.Login(server.url("/c"), S("taro"), S("pw")), 0);
    EXPECT_EQ(server.requests, before);
    EXPECT_TRUE(client.LastError().contains(S("https")));
    EXPECT_FALSE(client.IsLoggedIn());
}

TEST_F(ZuHttpRequestTest, FilesComeDecipheredAndInflatedAndAreCachedForTheSameUser)
{
    LoopbackHttpServer server = Serve();
    QByteArray data;
    // The low byte of i * 7 repeats every 256 bytes, and i >> 9 changes the pattern every 512. At
    // i = 0 the byte is 0; at i = 512 it is 0 ^ 1 = 1, so a lost, doubled or swapped block of that
    // size would show.
    for (int i = 0; i < 200000; ++i) data.append(static_cast<char>((i * 7) ^ (i >> 9)));
    // (A path whose escapes hold "%2" must reach the service as it is.)
    service.files[S("charts/01.kiv")] = data;
    const QString url = server.url("/svc/command.ashx");
    // crypt, compress, length announced
    const struct {
        int crypt, compress;
        bool noLength;
    } kCases[] = {{1, 1, false}, {1, 0, false}, {1, 0, true}, {2, 0, true},
                  {2, 1, true},  {0, 1, false}, {0, 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.crypt << c.compress << c.noLength);
        service.noLength = c.noLength;
        std::unique_ptr<ZuHttpRequest> client = Client(server);
        // Forces a download in each case although the case before left a copy. Writing is not
        // switched off, so a copy still exists after the loop.
        client->bypassCache = 1;
        int code = -1;
        std::unique_ptr<CFile> file =
            client->GetFile(url, S("charts/01.kiv"), S(""), c.crypt, c.compress, 0, nullptr, &code);
        ASSERT_TRUE(file) << code << " " << client->LastError().toStdString();
        // The file must be handed over at its start, even though storing the copy has just read it
        // to the end.
        EXPECT_EQ(file->GetPosition(), 0u);
        EXPECT_EQ(FileBytes(file.get()), data);
    }

    // A young copy answers without any request; another user's is refused,
    // as is the same user's after a password change.
    std::unique_ptr<ZuHttpRequest> client = Client(server);
    // The last case had crypt 0, so the copy is scrambled and the reads below use mode 0.
    ASSERT_TRUE(client->FindCacheFile(url, S("charts/01.kiv"), nullptr, nullptr));
    const int before = server.requests;
    std::unique_ptr<CFile> cached =
        client->GetFile(url, S("charts/01.kiv"), S(""), 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(FileBytes(cached.get()), data);
    EXPECT_EQ(server.requests, before);
    QString path;
    ASSERT_TRUE(client->FindCacheFile(url, S("charts/01.kiv"), &path, nullptr));
    EXPECT_TRUE(client->ReadCachedCopy(path, 0));
    // No session or login is needed here: reading a copy depends only on the name and password set
    // in the client.
    ZuHttpRequest other;
    other.userName = S("hanako");
    other.password = S("pw1");
    EXPECT_FALSE(other.ReadCachedCopy(path, 0));
    other.userName = S("taro");
    other.password = S("pw2");
    EXPECT_FALSE(other.ReadCachedCopy(path, 0));
}

TEST_F(ZuHttpRequestTest, TheServiceDecidesWhetherACopyIsCurrent)
{
    LoopbackHttpServer server = Serve();
    service.files[S("a.kiv")] = "first";
    const QString url = server.url("/c");
    std::unique_ptr<ZuHttpRequest> client = Client(server);
    // With mode 0 no copy counts as young, so each later GetFile has to send the file-information
    // request first.
    ZuHttpRequest::Cache().SetRule(S("ZuHttpRequest"), 0, 0, 7, false);  // always ask
    ASSERT_TRUE(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, nullptr));
    // The contents change but the service's file time does not, so the text that comes back tells
    // whether the copy or a download answered.
    service.files[S("a.kiv")] = "second";

    // Not later than the copy's time: the copy, without a download.
    EXPECT_EQ(FileBytes(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, nullptr).get()), "first");
    EXPECT_EQ(service.dataRequests, 1);
    // A reply without a File element counts as current too.
    service.infoBody = "<?xml version=\"1.0\"?><Other/>";
    // Without a File element the time stays 0, and 0 is never later than the copy's time.
    EXPECT_EQ(FileBytes(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, nullptr).get()), "first");
    // A later time: downloaded again, and the new copy keeps the new time.
    service.infoBody.clear();
    // 10,000,000,000 ticks are 1000 seconds. The first copy was stored with its time of writing,
    // so the service's time must lie clearly after that.
    service.fileTime = ZuFileTimeNow() + 10'000'000'000ull;
    EXPECT_EQ(FileBytes(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, nullptr).get()), "second");
    EXPECT_EQ(service.dataRequests, 2);
    QString path;
    ASSERT_TRUE(client->FindCacheFile(url, S("a.kiv"), &path, nullptr));
    // The stored time is the service's own and not the moment of writing; otherwise the next
    // comparison would work with the wrong value.
    EXPECT_EQ(ZuHttpRequest::CopyServiceTime(path), service.fileTime);
    // A reply that is no XML: the copy goes, the file is downloaded.
    service.infoBody = "garbage <";
    service.files[S("a.kiv")] = "third";
    EXPECT_EQ(FileBytes(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, nullptr).get()), "third");
    // 910: the service no longer provides the file; the copy is deleted.
    service.infoStatus = 910;
    int code = 0;
    EXPECT_FALSE(client->GetFile(url, S("a.kiv"), S(""), 1, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 910);
    // The refusal must also remove the copy, or an offline client would go on using a withdrawn
    // file.
    EXPECT_FALSE(client->FindCacheFile(url, S("a.kiv"), nullptr, nullptr));
}

TEST_F(ZuHttpRequestTest, FailuresGiveTheirCodesAndNothingHalfDone)
{
    LoopbackHttpServer server = Serve();
    const QString url = server.url("/c");
    std::unique_ptr<ZuHttpRequest> client = Client(server);
    // Shared by the steps below. Each failing download overwrites it, so it needs no reset between
    // them.
    int code = 0;
    // Not provided.
    EXPECT_FALSE(client->GetFile(url, S("none.kiv"), S(""), 1, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 910);
    // An empty body: status 200, none.
    service.files[S("empty.kiv")] = "";
    // Crypt and compress are 0, so an empty reply is just an empty body and no stage on the way
    // can turn it into a different error.
    EXPECT_FALSE(client->GetFile(url, S("empty.kiv"), S(""), 0, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 200);
    // Downloaded in the foreground, but the lock refused: 912, nothing cached.
    service.files[S("fg.kiv")] = "data";
    service.lockOk = false;
    // The 1 asks for foreground use, which makes GetFile take the lock once the data has arrived.
    EXPECT_FALSE(client->GetFile(url, S("fg.kiv"), S(""), 0, 0, 1, nullptr, &code));
    EXPECT_EQ(code, 912);
    EXPECT_FALSE(client->FindCacheFile(url, S("fg.kiv"), nullptr, nullptr));
    // Another status.
    service.dataStatus = 503;
    EXPECT_FALSE(client->GetFile(url, S("fg.kiv"), S(""), 0, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 503);
    // A body that stalls is cut: the internet layer's time-out.
    service.dataStatus = 200;
    service.stallMs = 4000;
    // One second against a stall of 4000 ms, so the time-out ends the transfer well before the
    // server goes on. The limits apply to each exchange, so a change between requests takes
    // effect.
    ZuProfile::WriteInt(S("ZuHttpRequest"), S("StallSeconds"), 1);
    EXPECT_FALSE(client->GetFile(url, S("fg.kiv"), S(""), 0, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 12002);
    // A reply above the cap is refused.
    service.stallMs = 0;
    // 3 << 20 is 3 MiB, well above the cap of 1 MB set below, so the exact rounding of the limit
    // doesn't matter.
    service.files[S("big.kiv")] = QByteArray(3 << 20, 'x');
    ZuProfile::WriteInt(S("ZuHttpRequest"), S("MaxReplyMB"), 1);
    EXPECT_FALSE(client->GetFile(url, S("big.kiv"), S(""), 0, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 12031);
    // No server at all.
    const QString gone = server.url("/c").replace(QString::number(server.port()), S("1"));
    EXPECT_FALSE(client->GetFile(gone, S("x.kiv"), S(""), 0, 0, 0, nullptr, &code));
    EXPECT_EQ(code, 12029);
}

TEST_F(ZuHttpRequestTest, OfflineAnswersFromCopiesOfAnyAgeWithoutContact)
{
    LoopbackHttpServer server = Serve();
    service.files[S("a.kiv")] = "copy";
    const QString url = server.url("/c");
    std::unique_ptr<ZuHttpRequest> client = Client(server);
    ASSERT_TRUE(client->GetFile(url, S("a.kiv"), S(""), 2, 0, 0, nullptr, nullptr));
    QString path;
    ASSERT_TRUE(client->FindCacheFile(url, S("a.kiv"), &path, nullptr));
    // Years old.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // GetFile measures a copy's age by its modification time, so setting that back three years
    // stands in for waiting. Online such a copy would no longer pass as young.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addYears(-3), QFileDevice::FileModificationTime));
    f.close();
    const int before = server.requests;
    client->SetOffline(1);
    // Offline, both calls report success at once, so that a caller can go through its usual steps
    // without a connection.
    EXPECT_TRUE(client->GetSession(url));
    EXPECT_EQ(client->Login(url, S("taro"), S("pw1")), 1);
    // The mode is 2 as in the download above; the copy was written under that cipher.
    EXPECT_EQ(FileBytes(client->GetFile(url, S("a.kiv"), S(""), 2, 0, 0, nullptr, nullptr).get()), "copy");
    // With no copy of this file there is nothing to fall back on, so the result is null.
    EXPECT_FALSE(client->GetFile(url, S("b.kiv"), S(""), 2, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(client->LockFile(url, S("a.kiv"), S("")));
    // One count over all the calls above shows that none of them reached the server.
    EXPECT_EQ(server.requests, before);
}

TEST_F(ZuHttpRequestTest, TheNamedProxyOfTheSettingsCarriesTheRequests)
{
    LoopbackHttpServer proxy = Serve();
    ZuProfile::WriteInt(S("InternetSession"), S("AccessType"), 3);
    ZuProfile::WriteString(S("InternetSession"), S("ProxyName"), proxy.url(""));
    ZuHttpRequest client;
    // Names under .invalid never resolve, so this succeeds only if the request goes to the proxy
    // and the client doesn't look up the host itself.
    ASSERT_TRUE(client.GetSession(S("http://data.example.invalid/svc/command.ashx")));
    // A proxy is sent the full address in the request line, where a direct request would carry
    // just the path.
    EXPECT_TRUE(proxy.LastRequest().startsWith("POST http://data.example.invalid/svc/command.ashx "));
    EXPECT_EQ(client.sessionId, S("S-0042"));
}

TEST_F(ZuHttpRequestTest, TheServersOwnUserAndPasswordGoOnlyWhenItAsks)
{
    // A challenge with a body of its own, then the answer enciphered.
    const QByteArray plain = "file bytes behind the server's own login";
    LoopbackHttpServer server([&](const QByteArray& r) -> http_testing::HttpReply {
        // The first request comes without the header and gets the challenge; the repeat carries
        // it. That is why two requests are expected below.
        if (!r.contains("Authorization: Basic " + QByteArray("web:secret").toBase64()))
            return http_testing::HttpResponse(401, "denied", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return http_testing::HttpResponse(200, Enciphered(plain, S("KEY"), 1));
    });
    HttpReader reader(S("agent"), S("web"), S("secret"));
    reader.url = server.url("/c");
    reader.body = S("getFileData=1");
    reader.key = S("KEY");
    reader.crypt = 1;
    ZuMemFile out(true);
    ASSERT_EQ(reader.Post(&out, nullptr), 1);
    // The body of the 401 reply must neither reach the output nor pass through the cipher. If
    // "denied" had been fed to RC4, the key stream would be out of step and the real bytes would
    // come out wrong.
    EXPECT_EQ(FileBytes(&out), plain);
    EXPECT_EQ(server.requests, 2);
    // Without them the challenge is the answer.
    HttpReader anonymous(S("agent"));
    anonymous.url = server.url("/c");
    anonymous.body = S("x=1");
    ZuMemFile none(true);
    EXPECT_EQ(anonymous.Post(&none, nullptr), 0);
    EXPECT_EQ(anonymous.status, 401);
    // An error page is not file data, so the output must stay empty when the exchange fails.
    EXPECT_EQ(none.GetLength(), 0u);
}

TEST(ZuFileInfoReply, ParsesTheFileElementAndToleratesItsAbsence)
{
    // The element's name is matched without regard to case, the last of several File elements
    // wins, and a missing attribute stays 0. XML that is cut off or empty counts as not parsed,
    // while a document without a File element does parse.
    const struct {
        const char* xml;
        int parsed;
        uint64_t time;
        int64_t size;
    } kCases[] = {
        {"<File FileTime=\"132000000000000000\" FileSize=\"12345\"/>", 1, 132000000000000000ull, 12345},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><file FileSize=\"7\"/>", 1, 0, 7},
        {"<File FileTime=\"1\"/><File FileTime=\"2\"/>", 1, 2, 0},
        {"<Other/>", 1, 0, 0},
        {"<File FileTime=\"1\"", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xml);
        ZuFileInfoReply reply;
        EXPECT_EQ(reply.Parse(c.xml, static_cast<int64_t>(strlen(c.xml))), c.parsed);
        EXPECT_EQ(reply.FileTime, c.time);
        EXPECT_EQ(reply.FileSize, c.size);
    }
}

TEST_F(ZuHttpRequestTest, CopiesReadBackWithPythonStructAndOpensslRc4)
{
    ZuHttpRequest client;
    client.userName = S("taro");
    client.password = S("pw1");
    ZuMemFile source(true);
    const QByteArray data = "chart bytes, enciphered under the user's key";
    source.Write(data.constData(), static_cast<unsigned>(data.size()));
    const uint64_t serviceTime = 133000000000000000ull;
    QString path;
    // Mode 1 is needed here because the judge below deciphers the body with RC4.
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/d/01.kiv"), &source, 0, 1, &serviceTime, &path), 1);
    EXPECT_TRUE(path.endsWith(S("/01-kiv1.qemcp7")));

    // The independent reader: header fields and texts by struct, the body
    // by openssl's RC4 under the first 16 bytes of SHA-1 of the key.
    const QString key = S("taro") + S("Kiv2.QemNetTemp.cache-key-001") + S("pw1");
    // 16 bytes become 32 hex digits, the form in which openssl's -K option takes a key.
    const QByteArray rc4 = QCryptographicHash::hash(Utf16(key), QCryptographicHash::Sha1).left(16).toHex();
    // Reads the header without the client's own code: four 32-bit fields from byte 0, then pairs
    // of length and offset from byte 16. Nine pairs run to 16 + 9 * 16 = 160, the end of the
    // header; just the first five are used as pairs, because the two time stamps start at 96. The
    // body is written to a second file for openssl.
    const QString script = S(R"(import struct,sys
b=open(sys.argv[1],'rb').read()
size,s1,s2,flags=struct.unpack_from('<iIIi',b,0)
e=[struct.unpack_from('<qq',b,16+16*i) for i in range(9)]
t=lambda i: b[e[i][1]:e[i][1]+e[i][0]].decode('utf-16-le').rstrip('\0')
st=struct.unpack_from('<Q',b,96)[0]
print(size,hex(s1),hex(s2),flags,e[0][0],e[0][1],t(1),t(2),t(3),e[4][0],st)
open(sys.argv[2],'wb').write(b[e[0][1]:e[0][1]+e[0][0]])
)");
    const QString body = dir_.filePath(S("body.bin"));
    QProcess python;
    ASSERT_TRUE(KivTesting::StartJudge(python, S("python3"), {S("-c"), script, path, body}));
    ASSERT_TRUE(python.waitForFinished(30000));
    // The second 160 is the body's offset, right after the header, and 48 is the length of the
    // stored password check. The flags are 0 because the copy was not made for foreground use.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              S("160 0x3b59cf7 0x9bab83 0 %1 160 https://x/c /d/01.kiv taro 48 133000000000000000")
                  .arg(data.size()));
    QProcess openssl;
    // OpenSSL 3 keeps RC4 in its legacy provider. Once a provider is named, the default one is no
    // longer loaded by itself, so both are given.
    ASSERT_TRUE(
        KivTesting::StartJudge(openssl, S("openssl"),
                               {S("enc"), S("-d"), S("-rc4"), S("-K"), QString::fromLatin1(rc4), S("-in"),
                                body, S("-provider"), S("legacy"), S("-provider"), S("default")}));
    ASSERT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.readAllStandardOutput(), data) << openssl.readAllStandardError().toStdString();
    // The password is nowhere in the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // The texts in a copy are UTF-16, so the password is searched for in that form.
    EXPECT_FALSE(all.contains(Utf16(S("pw1"))));

    // One bit off in the second signature: not a copy.
    QByteArray broken = all;
    // Byte 8 is the low byte of the second signature: 0x83 becomes 0x82. All else is intact, so
    // only the signature test can refuse the file.
    broken[8] = static_cast<char>(broken[8] ^ 1);
    ZuMemFile bad(true);
    bad.Write(broken.constData(), static_cast<unsigned>(broken.size()));
    ZuCacheHeaderInfo info;
    EXPECT_FALSE(ZuReadHttpCacheHeader(&bad, &info, true));
    // Mode 2 (the scrambler) reads back with mode 0; mode 1 needs mode 1.
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/d/02.kiv"), &source, 0, 2, nullptr, &path), 1);
    EXPECT_EQ(FileBytes(client.ReadCachedCopy(path, 0).get()), data);
}

TEST_F(ZuHttpRequestTest, NamesFollowTheCacheNameAndItsFolderWhenAsked)
{
    ZuHttpRequest client;
    ZuMemFile source(true);
    source.Write("x", 1);
    QString a, b;
    // Both cache names end in 01.kiv, so the folderless file names collide and the number before
    // the extension tells them apart: 1 for the first, 2 for the second.
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/data/chart/01.kiv"), &source, 0, 1, nullptr, &a), 1);
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/data/other/01.kiv"), &source, 0, 1, nullptr, &b), 1);
    EXPECT_TRUE(a.endsWith(S("/01-kiv1.qemcp7")));
    EXPECT_TRUE(b.endsWith(S("/01-kiv2.qemcp7")));
    // Both found again by their stored cache names.
    QString found;
    // The file name alone doesn't show which folder a copy came from; the full cache name stored
    // inside the copy does.
    ASSERT_TRUE(client.FindCacheFile(S("https://x/c"), S("/data/other/01.kiv"), &found, nullptr));
    EXPECT_EQ(found, b);
    ZuProfile::WriteInt(S("ZuHttpRequest"), S("CacheNameFolder"), 1);
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/data/chart/01.kiv"), &source, 0, 1, nullptr, &a), 1);
    // Each slash of "/data/chart/" becomes a Y, giving "YdataYchartY". The folder is now part of
    // the name, so the number starts at 1 again.
    EXPECT_TRUE(a.endsWith(S("/YdataYchartY-01-kiv1.qemcp7"))) << a.toStdString();
}

TEST_F(ZuHttpRequestTest, TrimmingDeletesOnlyOwnCopiesOldestStampFirst)
{
    const struct {
        int64_t bytes;
        int32_t kb;
    } kKb[] = {{1, 1}, {1024, 1}, {1025, 2}, {0, 0}};
    // Sizes round up to whole kilobytes: 1024 bytes are 1, 1025 are 2, and nothing is 0.
    for (const auto& c : kKb) EXPECT_EQ(ZuHttpCacheFolder::KbOf(c.bytes), c.kb) << c.bytes;

    // A user's file and another client's copy in the folder stay.
    QFile mine(Folder() + S("/notes-txt1.qemcp7"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write(QByteArray(8192, 'n'));
    mine.close();
    QFile plain(Folder() + S("/notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(QByteArray(8192, 'n'));
    plain.close();

    // Room for 6 KB: three copies of 2 KB fill it exactly, and a fourth would make 8, so one has
    // to go.
    ZuHttpRequest::Cache().Reset(Folder(), 6);
    ZuHttpRequest client;
    ZuMemFile source(true);
    source.Write(QByteArray(1500, 'a').constData(), 1500);  // 2 KB with its header and texts
    QString paths[4];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            client.AddCacheFile(S("https://x/c"), S("/f%1.kiv").arg(i), &source, 0, 1, nullptr, &paths[i]),
            1);
    // The first copy was used last: the second is the oldest now.
    ASSERT_TRUE(client.SetCacheAccessTime(S("https://x/c"), S("/f0.kiv"), ZuFileTimeNow()));
    ASSERT_EQ(client.AddCacheFile(S("https://x/c"), S("/f3.kiv"), &source, 0, 1, nullptr, &paths[3]), 1);
    EXPECT_TRUE(QFile::exists(paths[0]));
    EXPECT_FALSE(QFile::exists(paths[1]));
    EXPECT_TRUE(QFile::exists(paths[2]));
    EXPECT_TRUE(QFile::exists(paths[3]));
    EXPECT_TRUE(mine.exists());
    EXPECT_TRUE(plain.exists());
    int32_t total = 0, count = 0;
    ZuHttpRequest::MeasureCache(&total, &count);
    // Three copies remain. The 8 KB file with the copies' extension is neither counted nor added
    // to the total, which would otherwise exceed 6.
    EXPECT_EQ(count, 3);
    EXPECT_LE(total, 6);
}
