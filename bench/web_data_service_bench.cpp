// The online data service's client, one run each, beside curl:
// - uncached: a 50 MB layer file fetched from a loopback form-protocol
//   service, deciphered (RC4 under the login key) as it arrives and stored
//   as an enciphered copy in the cache folder;
// - cached: the same file answered from its copy (the cache-hit latency);
// - curl: `curl -s --data getFileData=... -o file` fetching the same bytes
//   (plain, nothing deciphered or stored).
// Counters: MB/s of the file.

#include <benchmark/benchmark.h>

#include <chrono>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "engine/web/zu_http_request.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace {

// Shifted left by 20 this is 52,428,800 bytes, so the "MB/s" counters count units of 1,048,576
// bytes.
constexpr int kMegabytes = 50;
// Appended to the session id to form the cipher key in Service's constructor.
const QString kLoginPiece = QStringLiteral("Kiv2.QemZuHttpRequest/login-key-piece.2026.0001");

QByteArray LayerBytes()
{
    QByteArray b(kMegabytes << 20, '\0');
    // A fixed pattern that needs no random generator: bits 13 to 20 of the product become the
    // byte, so bytes 0, 1 and 2 are 0, 187 and 119. The product is computed in 64 bits and does
    // not overflow at this size.
    for (qsizetype i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 2654435761u) >> 13);
    return b;
}

// The server's handler reads `plain` and `enciphered` through `this`. Members are destroyed in
// reverse order, so both buffers outlive the server and must stay declared before it.
struct Service {
    QByteArray plain = LayerBytes();
    QByteArray enciphered;
    http_testing::LoopbackHttpServer server{[this](const QByteArray& r) {
        // The form fields follow the blank line that ends the request's header; the 4 skips that
        // line's own characters.
        const QByteArray body = r.mid(r.indexOf("\r\n\r\n") + 4);
        if (body.startsWith("GetSession=1")) return http_testing::HttpResponse(200, "SID1");
        if (body.startsWith("login=1")) return http_testing::HttpResponse(200, "OK");
        // Any other request gets the file, whatever name it asks for. A body with "crypt=1" gets
        // the enciphered bytes; curl sends "crypt=0" and gets the plain ones.
        return http_testing::HttpResponse(200, body.contains("crypt=1") ? enciphered : plain);
    }};
    QTemporaryDir dir;

    Service()
    {
        // The key starts with the same session id that the handler answers to GetSession, so the
        // two must change together.
        const QString key = QStringLiteral("SID1") + kLoginPiece;
        ZuCryptEx cipher;
        // The key length is in bytes, two for each UTF-16 unit: "SID1" alone makes 8.
        cipher.Init(key.utf16(), static_cast<int>(key.size() * 2));
        enciphered.resize(plain.size());
        cipher.Encrypt(reinterpret_cast<const uint8_t*>(plain.constData()), plain.size(),
                       reinterpret_cast<uint8_t*>(enciphered.data()), enciphered.size());
        qputenv("no_proxy", "127.0.0.1,localhost");
        // The settings file is named before the flag is written, so the flag goes into the
        // temporary folder.
        ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
        ZuProfile::WriteInt(QStringLiteral("ZuHttpRequest"), QStringLiteral("AllowPlainLogin"), 1);
        ZuHttpRequest::Cache().Reset(dir.path(), 1 << 20);
    }
    // This body runs before the members are destroyed, so the settings name is reset while the
    // temporary folder still exists.
    ~Service() { ZuProfile::SetFileName(); }
    QString Url() const { return server.url("/svc/command.ashx"); }
};

Service& Shared()
{
    // Built on the first call and kept until the program ends, so the file is made and enciphered
    // once for all three benches.
    static Service service;
    return service;
}

std::unique_ptr<ZuHttpRequest> Client()
{
    auto client = std::make_unique<ZuHttpRequest>();
    // The session comes before the login. Every client is given the id SID1, which is why one
    // enciphered copy serves them all.
    client->GetSession(Shared().Url());
    client->Login(Shared().Url(), QStringLiteral("taro"), QStringLiteral("pw"));
    return client;
}

void Fetch(benchmark::State& state, bool cached)
{
    Service& s = Shared();
    std::unique_ptr<ZuHttpRequest> client = Client();
    // This first download leaves the copy that the timed call is to find, so the cached bench does
    // not depend on the uncached one having run before it.
    if (cached &&
        !client->GetFile(s.Url(), QStringLiteral("layers/big.kiv"), QString(), 1, 0, 0, nullptr, nullptr))
        state.SkipWithError("no first download");
    for (auto _ : state) {
        // The copy is deleted before the clock starts, so the deletion is not part of the time.
        if (!cached) client->DeleteCacheFile(s.Url(), QStringLiteral("layers/big.kiv"));
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<CFile> file =
            client->GetFile(s.Url(), QStringLiteral("layers/big.kiv"), QString(), 1, 0, 0, nullptr, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!file || file->GetLength() != uint64_t(s.plain.size())) state.SkipWithError("fetch failed");
    }
    // The rate is this value divided by the total time, not multiplied by the iterations, so it
    // holds for one fetch per run: 50 in 0.25 s gives 200.
    state.counters["MB/s"] = benchmark::Counter(double(kMegabytes), benchmark::Counter::kIsRate);
}

void DataService_Uncached(benchmark::State& state) { Fetch(state, false); }
void DataService_Cached(benchmark::State& state) { Fetch(state, true); }

void DataService_Curl(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl not installed");
        return;
    }
    Service& s = Shared();
    const QString out = s.dir.filePath(QStringLiteral("curl.out"));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The time includes starting the curl process as well as the transfer.
        QProcess p;
        p.start(curl, {QStringLiteral("-s"), QStringLiteral("--data"),
                       QStringLiteral("getFileData=1&sid=SID1&file=layers%2Fbig.kiv&ref=&crypt=0&compress=0"),
                       QStringLiteral("-o"), out, s.Url()});
        p.waitForFinished(600000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (p.exitCode() != 0 || QFileInfo(out).size() != s.plain.size()) state.SkipWithError("curl failed");
    }
    state.counters["MB/s"] = benchmark::Counter(double(kMegabytes), benchmark::Counter::kIsRate);
}

// UseManualTime makes the library use the wall time passed to SetIterationTime; the work of the
// server thread or the curl process would not show in this thread's CPU time.
BENCHMARK(DataService_Uncached)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(DataService_Cached)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(DataService_Curl)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
