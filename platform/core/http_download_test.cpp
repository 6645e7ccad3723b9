#include "platform/core/http_download.h"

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

// A one-thread HTTP server on 127.0.0.1 that answers each request with
// what the handler returns (the raw response bytes).
class LoopbackServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    explicit LoopbackServer(Handler h) : handler_(std::move(h))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    int port() const { return port_; }
    std::atomic<int> requests{0};
    QByteArray lastRequest;

private:
    void run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            QByteArray req;
            char buf[4096];
            while (!req.contains("\r\n\r\n")) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, n);
            }
            qsizetype cl = req.toLower().indexOf("content-length:");
            if (cl >= 0) {
                int want = req.mid(cl + 15, req.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
                qsizetype have = req.size() - (req.indexOf("\r\n\r\n") + 4);
                while (have < want) {
                    ssize_t n = ::recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    req.append(buf, n);
                    have += n;
                }
            }
            ++requests;
            lastRequest = req;
            QByteArray resp = handler_(req);
            for (qsizetype done = 0; done < resp.size();) {
                ssize_t n =
                    ::send(c, resp.constData() + done, static_cast<size_t>(resp.size() - done), MSG_NOSIGNAL);
                if (n <= 0) break;
                done += n;
            }
            ::close(c);
        }
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

QByteArray response(int status, const QByteArray& body, const QByteArray& extra = QByteArray())
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
    }
};

TEST_F(HttpDownloadTest, StatusBodyAndRedirects)
{
    LoopbackServer s([](const QByteArray& req) {
        if (req.startsWith("GET /ok ")) return response(200, QByteArray("body\0bytes", 10));
        if (req.startsWith("GET /moved ")) return response(302, "", "Location: /ok\r\n");
        if (req.startsWith("POST /form ")) return response(200, req.mid(req.indexOf("\r\n\r\n") + 4));
        return response(404, "missing");
    });
    DownloadResult ok = Download(s.url("/ok"));
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("body\0bytes", 10));
    EXPECT_EQ(ok.contentType, QByteArray("text/plain"));

    DownloadResult missing = Download(s.url("/nothing"));
    EXPECT_TRUE(missing.transferred());
    EXPECT_FALSE(missing.succeeded());
    EXPECT_EQ(missing.status, 404);

    DownloadResult moved = Download(s.url("/moved"));
    EXPECT_TRUE(moved.succeeded());
    EXPECT_EQ(moved.effectiveUrl, s.url("/ok"));

    DownloadOptions post;
    post.postBody = "command=GetSession&id=1";
    DownloadResult form = Download(s.url("/form"), post);
    EXPECT_EQ(form.body, post.postBody);
    EXPECT_TRUE(s.lastRequest.contains("Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(HttpDownloadTest, LimitsAndCancellation)
{
    LoopbackServer s([](const QByteArray& req) {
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
    EXPECT_EQ(Download(s.url("/big"), small).outcome, DownloadResult::Outcome::TooLarge);
    EXPECT_EQ(Download(s.url("/chunked"), small).outcome, DownloadResult::Outcome::TooLarge);

    DownloadOptions quick;
    quick.totalTimeoutMs = 200;
    EXPECT_EQ(Download(s.url("/slow"), quick).outcome, DownloadResult::Outcome::Timeout);

    DownloadOptions cancel;
    int calls = 0;
    cancel.progress = [&](int64_t received, int64_t) { return ++calls < 2 && received < 1000; };
    DownloadResult c = Download(s.url("/big"), cancel);
    EXPECT_EQ(c.outcome, DownloadResult::Outcome::Cancelled);
    EXPECT_TRUE(c.body.isEmpty());
}

TEST_F(HttpDownloadTest, SchemesAreAllowListed)
{
    DownloadOptions httpsOnly;
    httpsOnly.allowedSchemes = {QStringLiteral("https")};
    EXPECT_EQ(Download(QStringLiteral("http://127.0.0.1:1/x"), httpsOnly).outcome,
              DownloadResult::Outcome::SchemeRefused);
    EXPECT_EQ(Download(QStringLiteral("file:///etc/passwd")).outcome, DownloadResult::Outcome::SchemeRefused);
    EXPECT_EQ(Download(QStringLiteral("no scheme")).outcome, DownloadResult::Outcome::BadUrl);
    EXPECT_EQ(Download(QStringLiteral("http:")).outcome, DownloadResult::Outcome::BadUrl);
    EXPECT_EQ(UrlScheme(QStringLiteral("HTTPS://x")), QStringLiteral("https"));
    EXPECT_EQ(UrlScheme(QStringLiteral("C:\\data\\x")), QStringLiteral("c"));  // callers tell drives apart

    // A redirect may not leave the allowed web schemes.
    LoopbackServer s([](const QByteArray&) { return response(302, "", "Location: file:///etc/passwd\r\n"); });
    DownloadResult r = Download(s.url("/x"));
    EXPECT_FALSE(r.succeeded());
    EXPECT_FALSE(r.body.contains("root:"));
}

// Certificate and host-name checks against openssl's own test server:
// a self-signed certificate is refused; trusted (as the CA) it is taken
// for the name it was made for and refused for another.
TEST_F(HttpDownloadTest, TlsVerificationStaysOn)
{
    QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl not installed";
    QTemporaryDir dir;
    QString key = dir.filePath(QStringLiteral("k.pem")), cert = dir.filePath(QStringLiteral("c.pem"));
    QProcess gen;
    gen.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                        QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=DNS:localhost")});
    ASSERT_TRUE(gen.waitForFinished(30000));
    ASSERT_EQ(gen.exitCode(), 0);
    // Find a free port, then let s_server take it.
    int port = 0;
    {
        LoopbackServer probe([](const QByteArray&) { return QByteArray(); });
        port = probe.port();
    }
    QProcess server;
    server.start(openssl, {QStringLiteral("s_server"), QStringLiteral("-accept"),
                           QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"), cert,
                           QStringLiteral("-key"), key, QStringLiteral("-www"), QStringLiteral("-quiet")});
    ASSERT_TRUE(server.waitForStarted());
    // Wait until it listens (a loaded machine may take seconds).
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        listening = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(c);
        if (!listening) QThread::msleep(50);
    }
    ASSERT_TRUE(listening);

    DownloadResult untrusted = Download(QStringLiteral("https://localhost:%1/").arg(port));
    EXPECT_EQ(untrusted.outcome, DownloadResult::Outcome::TlsFailure) << untrusted.error.toStdString();

    DownloadOptions trust;
    trust.caFile = cert;
    DownloadResult good = Download(QStringLiteral("https://localhost:%1/").arg(port), trust);
    EXPECT_TRUE(good.succeeded()) << good.error.toStdString();

    DownloadResult wrongName = Download(QStringLiteral("https://127.0.0.1:%1/").arg(port), trust);
    EXPECT_EQ(wrongName.outcome, DownloadResult::Outcome::TlsFailure) << wrongName.error.toStdString();

    server.kill();
    server.waitForFinished();
}

}  // namespace
