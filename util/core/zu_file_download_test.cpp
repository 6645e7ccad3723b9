/*
 * Runs the address loaders of ZuFile against servers on the loopback, each on a thread of its own.
 * One kind answers a single connection with fixed bytes and keeps the request line for checking;
 * the other takes the request and stalls. Together the tests cover the body handed back, the
 * statuses and schemes refused, the consent callback, and event handling on the calling thread
 * during a transfer. The consent and the default stall time outlive a test, so the tests that
 * change them set them again at their end.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <gtest/gtest.h>

#include "platform/core/http_download.h"
#include "platform/core/testing/loopback_http_server.h"
#include "util/core/testing/recording_wait_ui.h"
#include "util/core/zu_file.h"

namespace {

// Answers one HTTP request on the loopback with a fixed reply.
class OneShotServer {
public:
    // The socket is listening before the constructor returns, so a client may connect at once,
    // even if the thread has not reached accept yet.
    explicit OneShotServer(QByteArray reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The address was bound with port 0, so the system chose a free port; getsockname reads it
        // back for Url().
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            // accept fails when the destructor shuts the socket down before a client came;
            // requestLine then stays empty.
            if (c < 0) return;
            QByteArray request;
            char buf[1024];
            // A request may arrive in several pieces, so reading goes on to the blank line that
            // ends the headers.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, n);
            }
            // Stored before the reply goes out, so that a finished download finds it filled.
            requestLine = request.left(request.indexOf("\r\n"));
            ::write(c, reply_.constData(), static_cast<size_t>(reply_.size()));
            ::close(c);
        });
    }
    // The shutdown wakes an accept that still waits; without it the join would hang in tests where
    // no client connects.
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
    // Of the 32 bytes asked for only the 10 of the body come; the zeroed rest of the buffer ends
    // the string compared next.
    EXPECT_EQ(f->Read(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "chart body");
}

TEST(ZuFileDownload, OnlyStatus200Counts)
{
    OneShotServer missing(Reply("404 Not Found", "no"));
    EXPECT_EQ(ZuFile::OpenRead(missing.Url("/x")), nullptr);
    // A bare scheme has nothing after its prefix and is refused before any connection, as is an
    // address whose scheme belongs to the other loader.
    EXPECT_EQ(ZuFile::DownloadUrl(u"http:"_qs), nullptr);
    EXPECT_EQ(ZuFile::DownloadUrl(u"ftp://127.0.0.1/x"_qs), nullptr);
    EXPECT_EQ(ZuFile::DownloadFtp(u"http://127.0.0.1/x"_qs), nullptr);
    EXPECT_EQ(ZuFile::LoadToMemory(u""_qs), nullptr);

    OneShotServer ok(Reply("200 OK", "xml"));
    std::unique_ptr<CFile> mem = ZuFile::LoadToMemory(ok.Url("/a.xml"));
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->GetLength(), 3u);
    // Fetch rewinds after writing the body; otherwise the position would be 3 and a reader would
    // get nothing.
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
        // One question for each call: LoadToMemory passes through DownloadUrl, yet the consent is
        // asked only in Fetch.
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0], server.Url("/p.png"));
        EXPECT_TRUE(server.requestLine.isEmpty());
    }
    allow = true;
    OneShotServer server(Reply("200 OK", "picture"));
    EXPECT_NE(ZuFile::DownloadUrl(server.Url("/p.png")), nullptr);
    EXPECT_EQ(server.requestLine, "GET /p.png HTTP/1.1");
    // The callback refers to locals of this test, so it must be gone before they are.
    ZuFile::SetAddressConsent(nullptr);
}

// A server that takes the request and never answers: the stall cut ends
// the download, and all the while the interface thread handles its events
// (one posted once the request is in is answered before the download
// returns); Escape ends it as well.
TEST(ZuFileDownload, ASilentServerNeitherHoldsTheInterfaceNorOutlastsTheStallCut)
{
    RecordingWaitUi ui;
    // Keeps a proxy set in the environment from taking the loopback requests.
    qputenv("no_proxy", "127.0.0.1,localhost");
    http_testing::LoopbackHttpServer silent([](const QByteArray&) {
        http_testing::HttpReply r;
        r.stallMs = 120000;
        return r;
    });
    QObject receiver;
    // Shared by the interface thread and the asking thread, hence atomic; `returned` tells the
    // asker to stop waiting.
    struct Probe {
        std::atomic<bool> returned{false}, answered{false};
        std::atomic<int64_t> answerMs{-1};
    };
    // Posts an event once the request is in and polls for its answer; then
    // does `then` on the interface thread.
    auto ask = [&](Probe& p, std::function<void()> then) {
        return std::thread([&p, &receiver, &silent, then] {
            while (silent.requests.load() == 0 && !p.returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(
                &receiver,
                [&p, t, then] {
                    p.answerMs = t.elapsed();
                    p.answered = true;
                    if (then) then();
                },
                Qt::QueuedConnection);
            while (!p.answered && !p.returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    };

    SetDefaultStallTimeoutMs(1500);
    Probe first;
    std::thread asker = ask(first, nullptr);
    EXPECT_EQ(ZuFile::DownloadUrl(silent.url("/chart.kml")), nullptr);
    // Sampled before anything else can run events, so only an answer given inside DownloadUrl
    // counts.
    const bool answeredWhileWaiting = first.answered.load();
    // Frees the asker if its event was never handled; the join would hang otherwise.
    first.returned = true;
    asker.join();
    EXPECT_EQ(silent.requests.load(), 1);
    EXPECT_TRUE(answeredWhileWaiting) << "no event was handled while the download waited";
    RecordProperty("event_answer_ms", std::to_string(first.answerMs.load()));
    EXPECT_TRUE(ui.cursorShown > 0 && !ui.cursor);

    // No stall cut in sight: the stop key ends the wait.
    SetDefaultStallTimeoutMs(600000);
    Probe second;
    // The key is pressed from an event that the download's own pump handles; the next
    // StopRequested sees it and the progress callback then ends the transfer.
    asker = ask(second, [&ui] { ui.PressStopKey(); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(ZuFile::LoadToMemory(silent.url("/second.kml")), nullptr);
    second.returned = true;
    asker.join();
    EXPECT_TRUE(second.answered.load());
    // Well under the server's 120 s stall and the 600 s cut, so neither of them can have ended the
    // wait.
    EXPECT_LT(waited.elapsed(), 60000);
    SetDefaultStallTimeoutMs(0);
}
