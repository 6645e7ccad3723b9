#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "util/core/zu_file.h"

namespace {

// Answers one HTTP request on the loopback with a fixed reply.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            QByteArray request;
            char buf[1024];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, n);
            }
            requestLine = request.left(request.indexOf("\r\n"));
            ::write(c, reply_.constData(), static_cast<size_t>(reply_.size()));
            ::close(c);
        });
    }
    ~OneShotServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }

    QByteArray requestLine;

private:
    QByteArray reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

QByteArray Reply(const char* status, const QByteArray& body)
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TEST(ZuFileDownload, OpenReadOfAnAddressGivesATemporaryCopyOfTheBody)
{
    OneShotServer ok(Reply("200 OK", "chart body"));
    std::unique_ptr<CFile> f = ZuFile::OpenRead(ok.Url("/tile/1.png"));
    ASSERT_TRUE(f);
    EXPECT_EQ(ok.requestLine, "GET /tile/1.png HTTP/1.1");
    auto* temp = dynamic_cast<ZuFile*>(f.get());
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->TempName().isEmpty());  // nameless: nothing left in the temporary folder
    char buf[32] = {};
    EXPECT_EQ(f->Read(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "chart body");
}

TEST(ZuFileDownload, OnlyStatus200Counts)
{
    OneShotServer missing(Reply("404 Not Found", "no"));
    EXPECT_EQ(ZuFile::OpenRead(missing.Url("/x")), nullptr);
    EXPECT_EQ(ZuFile::DownloadUrl(u"http:"_qs), nullptr);
    EXPECT_EQ(ZuFile::DownloadUrl(u"ftp://127.0.0.1/x"_qs), nullptr);
    EXPECT_EQ(ZuFile::DownloadFtp(u"http://127.0.0.1/x"_qs), nullptr);
    EXPECT_EQ(ZuFile::LoadToMemory(u""_qs), nullptr);

    OneShotServer ok(Reply("200 OK", "xml"));
    std::unique_ptr<CFile> mem = ZuFile::LoadToMemory(ok.Url("/a.xml"));
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->GetLength(), 3u);
    EXPECT_EQ(mem->GetPosition(), 0u);
}

TEST(ZuFileDownload, NoAddressIsContactedThatTheConsentRefuses)
{
    QStringList asked;
    bool allow = false;
    ZuFile::SetAddressConsent([&](const QString& address) {
        asked << address;
        return allow;
    });
    {
        OneShotServer server(Reply("200 OK", "picture"));
        EXPECT_EQ(ZuFile::DownloadUrl(server.Url("/p.png")), nullptr);
        EXPECT_EQ(ZuFile::LoadToMemory(server.Url("/p.png")), nullptr);
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0], server.Url("/p.png"));
        EXPECT_TRUE(server.requestLine.isEmpty());
    }
    allow = true;
    OneShotServer server(Reply("200 OK", "picture"));
    EXPECT_NE(ZuFile::DownloadUrl(server.Url("/p.png")), nullptr);
    EXPECT_EQ(server.requestLine, "GET /p.png HTTP/1.1");
    ZuFile::SetAddressConsent(nullptr);
}
