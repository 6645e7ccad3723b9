/*
 * Runs Download() against servers on the loopback interface and checks the outcome, status, body
 * and error text it reports. The plain HTTP cases use an in-process server whose lambda picks a
 * canned reply from the first bytes of the request, so each test holds both sides of the exchange.
 * The TLS cases start openssl's s_server as a child process with a certificate made on the spot,
 * whose file then serves as the CA bundle the client trusts. Every test goes through a fixture
 * that keeps proxy settings in the environment away from loopback addresses.
 */
#include "platform/core/http_download.h"

#include "platform/core/testing/loopback_http_server.h"
#include "platform/core/testing/judges.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using http_testing::HttpReply;
using LoopbackServer = http_testing::LoopbackHttpServer;

QByteArray response(int status, const QByteArray& body, const QByteArray& extra = QByteArray())
{
    return http_testing::HttpResponse(status, body, extra);
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, an http_proxy set on the machine would receive the requests meant for the
        // loopback servers. Both spellings are set so that neither can carry a different list.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
    }
};

TEST_F(HttpDownloadTest, StatusBodyAndRedirects)
{
    LoopbackServer s([](const QByteArray& req) {
        // The length is given because the body holds a null byte: 4 + 1 + 5 = 10. Built from the
        // bare literal it would end after "body", and the test could not tell whether Download
        // keeps binary data whole.
        if (req.startsWith("GET /ok ")) return response(200, QByteArray("body\0bytes", 10));
        if (req.startsWith("GET /moved ")) return response(302, "", "Location: /ok\r\n");
        // Echoes the request's body: the blank line that ends the headers is four bytes long, so
        // the body starts 4 past its index.
        if (req.startsWith("POST /form ")) return response(200, req.mid(req.indexOf("\r\n\r\n") + 4));
        return response(404, "missing");
    });
    DownloadResult ok = Download(s.url("/ok"));
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("body\0bytes", 10));
    EXPECT_EQ(ok.contentType, QByteArray("text/plain"));

    // A 404 is still a transfer that ended, so transferred() holds while succeeded() does not.
    DownloadResult missing = Download(s.url("/nothing"));
    EXPECT_TRUE(missing.transferred());
    EXPECT_FALSE(missing.succeeded());
    EXPECT_EQ(missing.status, 404);

    // The Location is relative ("/ok"), so effectiveUrl must come back as the full address,
    // resolved against the server that sent it.
    DownloadResult moved = Download(s.url("/moved"));
    EXPECT_TRUE(moved.succeeded());
    EXPECT_EQ(moved.effectiveUrl, s.url("/ok"));

    DownloadOptions post;
    // A non-empty postBody is what turns the request into a POST. The '&' and '=' must arrive as
    // they are, which the echoed body shows.
    post.postBody = "command=GetSession&id=1";
    DownloadResult form = Download(s.url("/form"), post);
    EXPECT_EQ(form.body, post.postBody);
    EXPECT_TRUE(s.LastRequest().contains("Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(HttpDownloadTest, LimitsAndCancellation)
{
    LoopbackServer s([](const QByteArray& req) -> HttpReply {
        if (req.startsWith("GET /slow ")) {
            QThread::msleep(1500);
            return response(200, "late");
        }
        if (req.startsWith("GET /chunked ")) {
            // No length announced: the cap must stop it while it arrives.
            return QByteArray("HTTP/1.1 200 X\r\nConnection: close\r\n\r\n") + QByteArray(300000, 'c');
        }
        return response(200, QByteArray(200000, 'b'));
    });
    DownloadOptions small;
    small.maxBytes = 100000;
    // Both bodies pass the cap of 100000 bytes: /big has 200000 and /chunked 300000.
    EXPECT_EQ(Download(s.url("/big"), small).outcome, DownloadResult::Outcome::TooLarge);
    EXPECT_EQ(Download(s.url("/chunked"), small).outcome, DownloadResult::Outcome::TooLarge);

    DownloadOptions quick;
    // The server sleeps 1500 ms before it answers, well past the 200 ms allowed in total, while
    // the connection itself is made at once.
    quick.totalTimeoutMs = 200;
    EXPECT_EQ(Download(s.url("/slow"), quick).outcome, DownloadResult::Outcome::Timeout);

    DownloadOptions cancel;
    int calls = 0;
    // Cancels on the second call at the latest, or on the first if 1000 bytes or more are already
    // in. The test therefore doesn't depend on how the 200000 bytes are split on arrival.
    cancel.progress = [&](int64_t received, int64_t) { return ++calls < 2 && received < 1000; };
    DownloadResult c = Download(s.url("/big"), cancel);
    EXPECT_EQ(c.outcome, DownloadResult::Outcome::Cancelled);
    // What arrived before the cancellation isn't handed out as if it were a body.
    EXPECT_TRUE(c.body.isEmpty());
}

TEST_F(HttpDownloadTest, SchemesAreAllowListed)
{
    DownloadOptions httpsOnly;
    httpsOnly.allowedSchemes = {QStringLiteral("https")};
    // SchemeRefused rather than Network shows that the scheme settled the result, not a failed
    // connection to port 1.
    EXPECT_EQ(Download(QStringLiteral("http://127.0.0.1:1/x"), httpsOnly).outcome,
              DownloadResult::Outcome::SchemeRefused);
    EXPECT_EQ(Download(QStringLiteral("file:///etc/passwd")).outcome, DownloadResult::Outcome::SchemeRefused);
    EXPECT_EQ(Download(QStringLiteral("no scheme")).outcome, DownloadResult::Outcome::BadUrl);
    // Here the scheme is present and allowed but no host follows, so the address is bad rather
    // than refused.
    EXPECT_EQ(Download(QStringLiteral("http:")).outcome, DownloadResult::Outcome::BadUrl);
    EXPECT_EQ(UrlScheme(QStringLiteral("HTTPS://x")), QStringLiteral("https"));
    EXPECT_EQ(UrlScheme(QStringLiteral("C:\\data\\x")), QStringLiteral("c"));  // callers tell drives apart

    // A redirect may not leave the allowed web schemes.
    LoopbackServer s([](const QByteArray&) { return response(302, "", "Location: file:///etc/passwd\r\n"); });
    // The exact outcome is left open. What counts is that the redirect isn't a success and that no
    // line of the password file ("root:") turns up in the body.
    DownloadResult r = Download(s.url("/x"));
    EXPECT_FALSE(r.succeeded());
    EXPECT_FALSE(r.body.contains("root:"));
}

// The body handed over as it arrives, with its status; a false answer
// cancels. A stalled body is cut by the stall limit, not the total time.
TEST_F(HttpDownloadTest, StreamingSinkAndStall)
{
    // The return type is spelled out because the branches return different types, HttpReply and
    // QByteArray, which a lambda can't deduce.
    LoopbackServer s([](const QByteArray& req) -> HttpReply {
        if (req.startsWith("GET /stall ")) {
            HttpReply r(response(200, QByteArray(1000, 's')));
            // The cut falls 500 bytes before the end, so inside the 1000-byte body. The 5000 ms
            // stall outlasts the 1000 ms limit set below but stays far under the default total of
            // 300000 ms, so the Timeout comes from the stall check.
            r.cutAfter = r.bytes.size() - 500;
            r.stallMs = 5000;
            return r;
        }
        if (req.startsWith("GET /gone ")) return response(404, "nope");
        return response(200, QByteArray(300000, 'k'));
    });
    DownloadOptions o;
    QByteArray got;
    long seen = 0;
    o.sink = [&](long status, const char* data, size_t size) {
        seen = status;
        // The data comes with a size and no promised terminator, so it is appended by length. The
        // pieces must add up to the whole body in order.
        got.append(data, qsizetype(size));
        return true;
    };
    DownloadResult r = Download(s.url("/big"), o);
    EXPECT_TRUE(r.succeeded());
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(got, QByteArray(300000, 'k'));
    EXPECT_EQ(seen, 200);

    // The sink appends, so the earlier 300000 bytes must go first. `seen` still holds 200 here,
    // which makes the 404 below proof that the sink was called with the new status.
    got.clear();
    r = Download(s.url("/gone"), o);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(seen, 404);
    EXPECT_EQ(got, QByteArray("nope"));

    int pieces = 0;
    // Takes the first piece and refuses the second, so the body has to be large enough to arrive
    // in at least two.
    o.sink = [&](long, const char*, size_t) { return ++pieces < 2; };
    EXPECT_EQ(Download(s.url("/big"), o).outcome, DownloadResult::Outcome::Cancelled);

    DownloadOptions stall;
    stall.stallTimeoutMs = 1000;
    DownloadResult st = Download(s.url("/stall"), stall);
    EXPECT_EQ(st.outcome, DownloadResult::Outcome::Timeout);
    EXPECT_NE(st.curlCode, 0);
}

// A named proxy's user and password go to the proxy, never as the
// server's credentials.
TEST_F(HttpDownloadTest, ProxyCredentialsGoToTheProxyOnly)
{
    LoopbackServer proxy([](const QByteArray&) { return response(200, "via proxy"); });
    DownloadOptions o;
    o.proxy = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    // The colon belongs to the user name. Passed as one "user:password" string, it would be split
    // at the first colon into "sailor" and "1:pw".
    o.proxyUser = QStringLiteral("sailor:1");
    o.proxyPassword = QStringLiteral("pw");
    // Names under .invalid never resolve, so success means the proxy was handed the name. A
    // request to a proxy carries the full address in its first line, as checked below.
    DownloadResult r = Download(QStringLiteral("http://tiles.invalid/std/1/0/0.png"), o);
    EXPECT_TRUE(r.succeeded()) << r.error.toStdString();
    const QByteArray req = proxy.LastRequest();
    EXPECT_TRUE(req.startsWith("GET http://tiles.invalid/std/1/0/0.png ")) << req.constData();
    EXPECT_TRUE(req.contains("Proxy-Authorization: Basic " + QByteArray("sailor:1:pw").toBase64()))
        << req.constData();
    // The line break in front ties the match to the start of a header line; without it
    // "Proxy-Authorization:" would match too.
    EXPECT_FALSE(req.contains("\r\nAuthorization:")) << req.constData();
}

// openssl's own test server on a free loopback port, with a certificate
// made for "localhost" at test time; `mode` is "-www" (its status page) or
// "-HTTP" (the files of `folder`, each a whole response).
class TlsServer {
public:
    // Returns true once the server accepts connections, and false if openssl is missing, the
    // certificate can't be made or the port doesn't open in time. `cert` and `port` are meant to
    // be read after a true result.
    bool Start(const QString& mode, const QString& folder = QString())
    {
        openssl_ = KivTesting::FindJudge(QStringLiteral("openssl"));
        if (openssl_.isEmpty()) return false;
        key_ = dir_.filePath(QStringLiteral("k.pem")), cert = dir_.filePath(QStringLiteral("c.pem"));
        QProcess gen;
        KivTesting::StartJudge(
            gen, openssl_,
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key_,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost")});
        if (!gen.waitForFinished(30000) || gen.exitCode() != 0) return false;
        // Find a free port, then let s_server take it.
        {
            // The probe lives only in this block, so it has let go of the port before s_server
            // asks for it.
            LoopbackServer probe([](const QByteArray&) { return HttpReply(); });
            port = probe.port();
        }
        // In -HTTP mode s_server looks files up relative to its working directory.
        if (!folder.isEmpty()) server_.setWorkingDirectory(folder);
        KivTesting::StartJudge(
            server_, openssl_,
            {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(port),
             QStringLiteral("-cert"), cert, QStringLiteral("-key"), key_, mode, QStringLiteral("-quiet")});
        if (!server_.waitForStarted()) return false;
        // Wait until it listens (a loaded machine may take seconds).
        for (int i = 0; i < 200; ++i) {
            // Each try gets a new socket, since one whose connect failed can't be relied on for
            // another. 200 tries with 50 ms between them wait about 10 s.
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            const bool listening = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(c);
            if (listening) return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~TlsServer()
    {
        server_.kill();
        // Waits for the process to end before the members go, among them the folder holding its
        // key and certificate.
        server_.waitForFinished();
    }

    QString cert;
    int port = 0;

private:
    QTemporaryDir dir_;
    QString openssl_, key_;
    QProcess server_;
};

// Certificate and host-name checks against openssl's own test server:
// a self-signed certificate is refused; trusted (as the CA) it is taken
// for the name it was made for and refused for another.
TEST_F(HttpDownloadTest, TlsVerificationStaysOn)
{
    TlsServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("-www")));
    const int port = server.port;

    DownloadResult untrusted = Download(QStringLiteral("https://localhost:%1/").arg(port));
    EXPECT_EQ(untrusted.outcome, DownloadResult::Outcome::TlsFailure) << untrusted.error.toStdString();

    DownloadOptions trust;
    trust.caFile = server.cert;
    DownloadResult good = Download(QStringLiteral("https://localhost:%1/").arg(port), trust);
    EXPECT_TRUE(good.succeeded()) << good.error.toStdString();

    // The same server and the same trusted certificate, so only the name differs: the certificate
    // lists "localhost", not 127.0.0.1.
    DownloadResult wrongName = Download(QStringLiteral("https://127.0.0.1:%1/").arg(port), trust);
    EXPECT_EQ(wrongName.outcome, DownloadResult::Outcome::TlsFailure) << wrongName.error.toStdString();
}

// An https address that answers with a redirect to a plain http one is
// not followed: what was asked for over TLS would go on in the clear. A
// redirect that stays on https is followed.
TEST_F(HttpDownloadTest, AnHttpsAddressIsNeverFollowedToHttp)
{
    LoopbackServer plain([](const QByteArray&) { return response(200, "in the clear"); });
    QTemporaryDir pages;
    // The file is closed when the lambda returns, so its bytes are on disk before the server is
    // asked for it.
    auto page = [&](const char* name, const QByteArray& bytes) {
        QFile f(pages.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    page("down", "HTTP/1.0 302 Found\r\nLocation: " + plain.url("/secret?key=1").toLatin1() +
                     "\r\nContent-Length: 0\r\n\r\n");
    page("ok", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\nsecured");
    TlsServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("-HTTP"), pages.path()));
    // Written after the start because it needs the port; s_server opens the file when it is
    // requested.
    page("same", "HTTP/1.0 302 Found\r\nLocation: https://localhost:" + QByteArray::number(server.port) +
                     "/ok\r\nContent-Length: 0\r\n\r\n");
    DownloadOptions trust;
    trust.caFile = server.cert;

    const DownloadResult down = Download(QStringLiteral("https://localhost:%1/down").arg(server.port), trust);
    EXPECT_FALSE(down.succeeded());
    EXPECT_EQ(down.outcome, DownloadResult::Outcome::SchemeRefused) << down.error.toStdString();
    // The message must name the scheme that was turned down, so rewording it in Download means
    // changing this line as well.
    EXPECT_TRUE(down.error.contains(QStringLiteral("http への転送を断りました"))) << down.error.toStdString();
    EXPECT_TRUE(down.body.isEmpty());
    // Proves that no request, and so no "key=1", reached the plain server. It has to stand before
    // the /across case, which does reach it.
    EXPECT_EQ(plain.requests.load(), 0);

    const DownloadResult same = Download(QStringLiteral("https://localhost:%1/same").arg(server.port), trust);
    EXPECT_TRUE(same.succeeded()) << same.error.toStdString();
    EXPECT_EQ(same.body, QByteArray("secured"));

    // A plain address may still be sent on to https, and http to http.
    LoopbackServer hop([&](const QByteArray& req) -> HttpReply {
        if (req.startsWith("GET /up "))
            return response(302, "",
                            "Location: https://localhost:" + QByteArray::number(server.port) + "/ok\r\n");
        return response(302, "", "Location: " + plain.url("/x").toLatin1() + "\r\n");
    });
    // The trusted CA is needed here too, because the second hop ends at the TLS server.
    const DownloadResult up = Download(hop.url("/up"), trust);
    EXPECT_TRUE(up.succeeded()) << up.error.toStdString();
    EXPECT_EQ(up.body, QByteArray("secured"));
    const DownloadResult across = Download(hop.url("/across"), trust);
    EXPECT_TRUE(across.succeeded()) << across.error.toStdString();
    EXPECT_EQ(across.body, QByteArray("in the clear"));
}

}  // namespace
