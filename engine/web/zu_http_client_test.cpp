// The older query-string client against a scripted loopback server, its
// copies read back by python3's struct, and the network sources of projects
// reaching both HTTP services.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <map>
#include <mutex>

#include "engine/base/net_connect_params.h"
#include "engine/base/qem_bytes.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/testing/data_service.h"
#include "engine/web/web_services.h"
#include "engine/web/zu_http_client.h"
#include "engine/web/zu_http_request.h"
#include "platform/core/testing/judges.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_scrambler.h"

using data_service_testing::FileBytes;
using http_testing::HttpReply;
using http_testing::HttpResponse;
using http_testing::LoopbackHttpServer;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

std::map<QByteArray, QByteArray> Query(const QByteArray& request)
{
    std::map<QByteArray, QByteArray> items;
    for (const QByteArray& item : request.mid(request.indexOf("\r\n\r\n") + 4).split('&')) {
        const qsizetype eq = item.indexOf('=');
        items[item.left(eq)] = QByteArray::fromPercentEncoding(item.mid(eq + 1));
    }
    return items;
}

// The older server: default file, file information, lock and data.
struct OldServer {
    std::map<QByteArray, QByteArray> files;
    int32_t infoKind = 84;
    uint64_t fileTime = 1000;
    int dataRequests = 0;

    HttpReply Answer(const QByteArray& request)
    {
        std::map<QByteArray, QByteArray> q = Query(request);
        if (q.count("QueryDefaultFile")) return HttpResponse(200, QByteArray("charts/default.kiv\0junk", 23));
        if (q.count("QueryFileInfo")) {
            QByteArray info(infoKind == 4096 ? 4096 : 84, '\0');
            QemBytes::PutI32(reinterpret_cast<uint8_t*>(info.data()), infoKind);
            QemBytes::PutU64(reinterpret_cast<uint8_t*>(info.data()) + 4, fileTime);
            return HttpResponse(200, info);
        }
        if (q.count("LockFile")) return HttpResponse(200, "");
        ++dataRequests;
        const QByteArray path = q.count("FilePath") ? q["FilePath"] : q["FilePathFG"];
        const auto it = files.find(path);
        if (it == files.end()) return HttpResponse(404, "");
        return HttpResponse(200, q["Compress"] == "1" ? qCompress(it->second).mid(4) : it->second);
    }
};

class ZuHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.filePath(S("kiv2.ini")));
        ZuProfile::WriteInt(S("ZuHttpClient"), S("AllowPlainLogin"), 1);
        ZuProfile::WriteInt(S("ZuHttpRequest"), S("AllowPlainLogin"), 1);
        QDir().mkpath(Folder());
        ZuHttpRequest::Cache().Reset(Folder(), 0x40000);
        client().Init();
        client().Cache().Reset(Folder(), 0x80000);
        client().SetCacheRule(1, 0, 7);
    }
    void TearDown() override
    {
        ZuFile::SetAddressConsent(nullptr);
        ZuProfile::SetFileName();
    }
    static ZuHttpClient& client() { return ZuHttpClient::Instance(); }
    QString Folder() const { return dir_.filePath(S("cache")); }
    LoopbackHttpServer Serve()
    {
        return LoopbackHttpServer([this](const QByteArray& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            return server.Answer(r);
        });
    }

    QTemporaryDir dir_;
    std::mutex mutex_;
    OldServer server;
};

}  // namespace

TEST_F(ZuHttpClientTest, QueriesHoldTheirItemsInOrder)
{
    QByteArray user;
    ZuScrambleField(user, "taro", 0x0357, 0x0A1C, 0x0005);
    const QString q = client().BuildQuery({}, S("taro"), {}, S("charts/01 ~.kiv"), {}, {}, 0x3);
    const QStringList items = q.split(u'&');
    ASSERT_EQ(items.size(), 4) << q.toStdString();
    EXPECT_EQ(items[0], S("User=") + QString::fromLatin1(user));
    EXPECT_EQ(items[1], S("FilePath=charts%2F01%20%7E.kiv"));
    EXPECT_EQ(items[2], S("Compress=1"));
    EXPECT_TRUE(items[3].startsWith(S("TT=")));
    EXPECT_EQ(client().BuildQuery({}, {}, {}, {}, {}, {}, 0x21), S("Compress=17"));
    EXPECT_EQ(client().BuildQuery({}, {}, {}, {}, {}, {}, 0x20), S("Compress=16"));
    EXPECT_EQ(
        client().BuildQuery({}, {}, {}, S("a"), S("b"), S("c"), 0x10000 | 0x20000 | 0x1000 | 0x40 | 0x200),
        S("FilePathFG=a&RefPath=b&Comment=c&CryptEx=1&QueryFileInfo=1&QEMTYPE=QEM&ForeGround=1&LockFile=1"));
    // A credential too long for its scrambled form is left out.
    EXPECT_EQ(client().BuildQuery({}, QString(2730, u'x'), {}, {}, {}, {}, 0), QString());
}

TEST_F(ZuHttpClientTest, CopiesScrambleTheirFirstBlockOnly)
{
    for (const int size : {4096, 4097, 10}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31);
        ZuMemFile source(true);
        source.Write(data.constData(), static_cast<unsigned>(size));
        QString path;
        ASSERT_EQ(client().AddCacheFile(S("https://x/q"), S("/d/%1.kiv").arg(size), &source, nullptr,
                                        S("taro"), S("pw"), &path),
                  1);
        const QString script = S(R"(import struct,sys
b=open(sys.argv[1],'rb').read()
size=struct.unpack_from('<i',b,0)[0]
e=[struct.unpack_from('<ii',b,16+8*i) for i in range(5)]
t=lambda i: b[e[i][1]:e[i][1]+e[i][0]].decode('utf-16-le').rstrip('\0')
print(size,e[0][0],e[0][1],t(1),t(2),t(3),e[4][0],b[656:656+e[0][0]].hex())
)");
        QProcess python;
        ASSERT_TRUE(KivTesting::StartJudge(python, S("python3"), {S("-c"), script, path}));
        ASSERT_TRUE(python.waitForFinished(30000));
        const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u' ');
        ASSERT_EQ(out.size(), 8);
        EXPECT_EQ(out.mid(0, 7).join(u' '), S("656 %1 656 https://x/q /d/%1.kiv taro 48").arg(size));
        QByteArray body = QByteArray::fromHex(out[7].toLatin1());
        ASSERT_EQ(body.size(), size);
        const int block = std::min(size, 4096);
        EXPECT_NE(body.left(block), data.left(block));
        EXPECT_EQ(body.mid(block), data.mid(block));
        ZuScrambleDecode(body.data(), block, "Kiv2QemCopy701", 14);
        EXPECT_EQ(body, data);
        EXPECT_EQ(FileBytes(client().ReadCachedCopy(path, S("taro"), S("pw")).get()), data);
        EXPECT_FALSE(client().ReadCachedCopy(path, S("hanako"), S("pw")));
        EXPECT_FALSE(client().ReadCachedCopy(path, S("taro"), S("other")));
    }
}

TEST_F(ZuHttpClientTest, FilesComeInflatedAndCopiesAnswerWhileCurrent)
{
    LoopbackHttpServer http = Serve();
    server.files["charts/default.kiv"] = QByteArray(100000, 'd');
    server.files["charts/01.kiv"] = "chart one";
    const QString url = http.url("/q");
    int code = -1;
    QString outPath;
    // No path: the server names its default file.
    std::unique_ptr<CFile> file =
        client().GetFile(url, S("taro"), S("pw"), 0x1, {}, {}, {}, nullptr, &outPath, &code);
    ASSERT_TRUE(file) << code;
    EXPECT_EQ(outPath, S("charts/default.kiv"));
    EXPECT_EQ(FileBytes(file.get()), server.files["charts/default.kiv"]);
    EXPECT_EQ(code, 200);

    ASSERT_TRUE(client().GetFile(url, S("taro"), S("pw"), 0x1, S("charts/01.kiv"), {}, {}, nullptr));
    EXPECT_EQ(server.dataRequests, 2);
    // Young: from the copy, without asking.
    EXPECT_EQ(
        FileBytes(client().GetFile(url, S("taro"), S("pw"), 0x1, S("charts/01.kiv"), {}, {}, nullptr).get()),
        "chart one");
    EXPECT_EQ(server.dataRequests, 2);
    // With the age rule off the server is asked: an older time keeps the copy.
    client().SetCacheRule(0, 0, 7);
    server.files["charts/01.kiv"] = "chart two";
    EXPECT_EQ(
        FileBytes(client().GetFile(url, S("taro"), S("pw"), 0x1, S("charts/01.kiv"), {}, {}, nullptr).get()),
        "chart one");
    EXPECT_EQ(server.dataRequests, 2);
    // A reply of another kind deletes the copy and downloads.
    server.infoKind = 12;
    EXPECT_EQ(
        FileBytes(client().GetFile(url, S("taro"), S("pw"), 0x1, S("charts/01.kiv"), {}, {}, nullptr).get()),
        "chart two");
    EXPECT_EQ(server.dataRequests, 3);
    // The 4096-byte form, with a later time: downloaded again.
    server.infoKind = 4096;
    server.fileTime = ZuFileTimeNow() + 10'000'000'000ull;
    server.files["charts/01.kiv"] = "chart three";
    EXPECT_EQ(
        FileBytes(client().GetFile(url, S("taro"), S("pw"), 0x1, S("charts/01.kiv"), {}, {}, nullptr).get()),
        "chart three");
    EXPECT_EQ(server.dataRequests, 4);
    // CacheTime 0: the rule is off even with flag 0x8 (no copy is young).
    client().SetCacheRule(1, 0, 0);
    EXPECT_EQ(ZuProfile::GetInt(S("ZuHttpClient"), S("CacheMode"), 1), 1);
    EXPECT_EQ(client().Cache().Mode(), 0);
    // Not provided: the status with the failure bit.
    EXPECT_FALSE(
        client().GetFile(url, S("taro"), S("pw"), 0x6, S("none.kiv"), {}, {}, nullptr, nullptr, &code));
    EXPECT_EQ(code, 404 | ZuHttpClient::kCodeNoData);
}

TEST_F(ZuHttpClientTest, CredentialsAreNotSentOverPlainHttp)
{
    ZuProfile::WriteInt(S("ZuHttpClient"), S("AllowPlainLogin"), 0);
    LoopbackHttpServer http = Serve();
    server.files["a.kiv"] = "a";
    int code = 0;
    EXPECT_FALSE(
        client().GetFile(http.url("/q"), S("taro"), S("pw"), 0, S("a.kiv"), {}, {}, nullptr, nullptr, &code));
    EXPECT_EQ(http.requests, 0);
    EXPECT_TRUE(client().LastError().contains(S("https")));
    // Without credentials plain http is fine.
    EXPECT_TRUE(client().GetFile(http.url("/q"), {}, {}, 0, S("a.kiv"), {}, {}, nullptr));
}

TEST_F(ZuHttpClientTest, TheTwoClientsShareAFolderWithoutDeletingEachOthersCopies)
{
    ZuMemFile source(true);
    source.Write(QByteArray(3000, 'z').constData(), 3000);
    ZuHttpRequest request;
    QString theirs;
    ASSERT_EQ(request.AddCacheFile(S("https://x/c"), S("/a.kiv"), &source, 0, 1, nullptr, &theirs), 1);
    client().Cache().Reset(Folder(), 4);
    QString mine[2];
    ASSERT_EQ(client().AddCacheFile(S("https://x/q"), S("/b.kiv"), &source, nullptr, {}, {}, &mine[0]), 1);
    ASSERT_EQ(client().AddCacheFile(S("https://x/q"), S("/c.kiv"), &source, nullptr, {}, {}, &mine[1]), 1);
    EXPECT_TRUE(QFile::exists(theirs));
    EXPECT_FALSE(QFile::exists(mine[0]));
    EXPECT_TRUE(QFile::exists(mine[1]));
    int32_t total = 0, count = 0;
    client().MeasureCache(&total, &count);
    EXPECT_EQ(count, 1);
    ZuHttpRequest::MeasureCache(&total, &count);
    EXPECT_EQ(count, 1);
}

// ---- the network sources of projects ----

namespace {

// The source project's bytes: a title and one layer.
QByteArray SourceProject(const QString& title)
{
    QemMgr source(1);
    source.SetTitle(&title);
    auto* layer = new QemLayer;
    layer->SetTitle(S("Coast"));
    source.AddLayer(layer);
    ZuMemFile f;
    EXPECT_EQ(source._Write(&f, nullptr, nullptr, 0xFFFFFFFF), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

QByteArray LinkedProject(const QString& address, int32_t mode, int32_t flags)
{
    QemMgr linked(1);
    NetConnectParams* p = linked.GetNetConnectParams(1);
    p->serviceAddress = address;
    p->referencePath = S("charts/01.kiv");
    p->requestMode = mode;
    p->flags = flags;
    p->user = S("taro");
    p->password = S("pw");
    ZuMemFile f;
    EXPECT_EQ(linked._WriteNetLinked(&f, nullptr, nullptr, 0), 1);
    return QByteArray(reinterpret_cast<const char*>(f.GetBuffer()), static_cast<qsizetype>(f.GetLength()));
}

int Read(QemMgr& q, const QByteArray& bytes, int* code)
{
    ZuMemFile f;
    f.Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    f.SeekToBegin();
    return q.ReadBinary(&f, code, nullptr);
}

}  // namespace

TEST_F(ZuHttpClientTest, LinkedProjectsOpenThroughBothHttpServicesAfterTheQuestion)
{
    // What the program installs at start-up (another test may have
    // installed stand-ins since).
    InstallEngineWebServices();
    const QByteArray source = SourceProject(S("Served chart"));
    data_service_testing::FormService service;
    service.sid = "SID7";
    service.files[S("charts/01.kiv")] = source;
    LoopbackHttpServer form([&](const QByteArray& r) { return service.Answer(r); });
    LoopbackHttpServer old = Serve();
    server.files["charts/01.kiv"] = source;

    std::vector<QString> asked;
    bool allow = true;
    ZuFile::SetAddressConsent([&](const QString& address) {
        asked.push_back(address);
        return allow;
    });
    const struct {
        const char* name;
        QString address;
        int32_t mode;
        int32_t flags;
        std::function<int()> requests;
    } kKinds[] = {
        {"form", form.url("/svc/data/"), 2, 0, [&] { return int(form.requests); }},
        {"older", old.url("/q"), 0, NetConnectParams::kServerComplete, [&] { return int(old.requests); }},
    };
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        asked.clear();
        allow = true;
        QemMgr q(1);
        int code = 0;
        ASSERT_EQ(Read(q, LinkedProject(kind.address, kind.mode, kind.flags), &code), 1) << code;
        EXPECT_EQ(q.GetTitle(), S("Served chart"));
        EXPECT_EQ(q.GetLayerCount(), 1);
        EXPECT_EQ(asked, std::vector<QString>{kind.address});
        EXPECT_GT(kind.requests(), 0);

        // Refused: nothing reaches the server, no login.
        const int before = kind.requests();
        allow = false;
        QemMgr refused(1);
        EXPECT_EQ(Read(refused, LinkedProject(kind.address + S("x/"), kind.mode, kind.flags), &code), 0);
        EXPECT_EQ(kind.requests(), before);
    }
}
