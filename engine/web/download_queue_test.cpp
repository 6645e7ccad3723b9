#include "engine/web/download_queue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/testing/loopback_http_server.h"
#include "util/core/zu_file.h"

namespace {

using http_testing::HttpReply;
using http_testing::HttpResponse;
using http_testing::HttpResponseNoLength;
using http_testing::LoopbackHttpServer;

// The waits between attempts, recorded instead of slept.
std::mutex g_waitsMutex;
std::vector<int> g_waits;
bool RecordWait(int ms, const std::atomic<bool>& cancel)
{
    std::lock_guard<std::mutex> lock(g_waitsMutex);
    g_waits.push_back(ms);
    return !cancel.load();
}

class DownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        SetDownloadSleepForTests(&RecordWait);
        std::lock_guard<std::mutex> lock(g_waitsMutex);
        g_waits.clear();
    }
    void TearDown() override { SetDownloadSleepForTests(nullptr); }

    static QByteArray Bytes(CFile* f)
    {
        QByteArray b(static_cast<qsizetype>(f->GetLength()), 0);
        f->SeekToBegin();
        f->Read(b.data(), static_cast<unsigned>(b.size()));
        return b;
    }
    // Takes every job of the queue (bounded), by URL path.
    static std::map<QString, std::pair<int, QByteArray>> TakeAll(DownloadQueue& q, int expected)
    {
        std::map<QString, std::pair<int, QByteArray>> out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (int(out.size()) < expected && std::chrono::steady_clock::now() < until) {
            DownloadJob job;
            int count = 0;
            if (!q.TakeFinished(job, &count)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const QString path = job.url.mid(job.url.indexOf(u'/', 8));
            out[path] = {job.status, job.stream ? Bytes(job.stream.get()) : QByteArray()};
        }
        return out;
    }
};

// The server's answers as a table: each URL's final status and the bytes
// its stream holds, with how many requests it took.
TEST_F(DownloadQueueTest, AnswersOfTheServer)
{
    std::atomic<int> busy{0};
    const QByteArray tile(5000, 't');
    LoopbackHttpServer s([&](const QByteArray& req) -> HttpReply {
        if (req.startsWith("GET /ok ")) return HttpResponse(200, tile);
        if (req.startsWith("GET /missing ")) return HttpResponse(404, "no tile");
        if (req.startsWith("GET /busy "))
            return ++busy == 1 ? HttpResponse(503, "later") : HttpResponse(200, tile);
        if (req.startsWith("GET /nolength ")) return HttpResponseNoLength(tile);
        if (req.startsWith("GET /cut ")) {
            HttpReply r(HttpResponse(200, tile));
            r.cutAfter = r.bytes.size() - 1000;
            return r;
        }
        return HttpResponse(500, "?");
    });
    DownloadQueue q;
    q.Start(4);
    q.SetRetries(2);
    const char* const paths[] = {"/ok", "/missing", "/busy", "/nolength", "/cut"};
    for (const char* p : paths) q.Queue(s.url(p), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    auto got = TakeAll(q, 5);
    ASSERT_EQ(got.size(), 5u);

    struct Row {
        const char* path;
        int status;
        QByteArray body;
        int requests;
    } rows[] = {
        {"/ok", 200, tile, 1},
        {"/missing", 404, {}, 1},  // no retry after a 404
        {"/busy", 200, tile, 2},
        {"/nolength", 200, tile, 1},
        // A connection lost mid-body leaves nothing and is tried again.
        {"/cut", -12030, {}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(got[QLatin1String(r.path)].first, r.status);
        EXPECT_EQ(got[QLatin1String(r.path)].second, r.body);
        EXPECT_EQ(s.CountOf("GET " + QByteArray(r.path) + " "), r.requests);
    }
    EXPECT_TRUE(q.IsNotFound(s.url("/missing")));
    EXPECT_FALSE(q.IsNotFound(s.url("/ok")));
    // One wait after the 503 (at least 3.1 s), two after the cuts.
    std::lock_guard<std::mutex> lock(g_waitsMutex);
    ASSERT_EQ(g_waits.size(), 3u);
    EXPECT_GE(*std::max_element(g_waits.begin(), g_waits.end()), 3100);
}

TEST_F(DownloadQueueTest, RetryWaits)
{
    struct {
        int status, attempt, r, ms;
    } rows[] = {
        {503, 1, 0, 3100}, {503, 2, 4095, 3000 + 4095 + 4095 + 200}, {-12030, 1, 7, 107}, {0, 2, 0, 200}};
    for (const auto& row : rows) EXPECT_EQ(DownloadRetryWaitMs(row.status, row.attempt, row.r), row.ms);
}

TEST_F(DownloadQueueTest, RetryCountsAndDataStopRetries)
{
    LoopbackHttpServer s([](const QByteArray& req) -> HttpReply {
        if (req.startsWith("GET /fail")) return HttpResponse(500, "err");
        return HttpResponse(200, "x");
    });
    for (int retries : {0, 2}) {
        DownloadQueue q;
        q.Start(2);
        q.SetRetries(retries);
        const QByteArray path = "/fail" + QByteArray::number(retries);
        q.Queue(s.url(path.constData()), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
        auto got = TakeAll(q, 1);
        EXPECT_EQ(got.begin()->second.first, 500);
        EXPECT_EQ(s.CountOf("GET " + path + " "), retries + 1);
    }
    // A stream that already holds data ends the job after its first try.
    DownloadJob job;
    job.url = s.url("/fail-again");
    job.stream = std::make_unique<ZuMemFile>();
    job.stream->Write("old", 3);
    job.retries = 2;
    DownloadJob* raw = &job;
    EXPECT_EQ(DownloadJobProc(raw), 500);
    EXPECT_EQ(s.CountOf("GET /fail-again "), 1);
    EXPECT_EQ(Bytes(job.stream.get()), QByteArray("old"));
}

TEST_F(DownloadQueueTest, AddressesThatAreNotHttp)
{
    ZuMemFile f;
    EXPECT_EQ(HttpDownloadToStream(QStringLiteral("ftp://127.0.0.1/x"), &f), 0);
    EXPECT_EQ(HttpDownloadToStream(QStringLiteral("C:\\tiles\\x.png"), &f), 0);
    EXPECT_EQ(HttpDownloadToStream(QStringLiteral("no address"), &f), 0);
    // Nothing listens on port 1.
    EXPECT_EQ(HttpDownloadToStream(QStringLiteral("http://127.0.0.1:1/x"), &f), kDownloadCannotConnect);
    EXPECT_EQ(f.GetLength(), 0u);
}

// A job given to a busy pool waits; taking a finished job dispatches it.
TEST_F(DownloadQueueTest, PoolStatesAndTheWaitingList)
{
    WorkerThreadPool* pool = WorkerThreadPool::Grow(50);
    WorkerThreadPool::Grow(16);
    EXPECT_GE(pool->Size(), 50);
    EXPECT_EQ(pool->Poll(0), -1);
    EXPECT_EQ(pool->Poll(pool->Size() + 1), -1);
    EXPECT_EQ(pool->GetState(pool->Size() + 1), -1);

    static std::mutex m;
    static std::condition_variable cv;
    static bool open = false;
    open = false;
    auto blocker = [](void*) -> int {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [] { return open; });
        return 0;
    };
    std::vector<WorkerThreadPool::Handle> held;
    for (WorkerThreadPool::Handle h; (h = pool->Dispatch(blocker, nullptr)) != 0;) held.push_back(h);
    ASSERT_FALSE(held.empty());
    EXPECT_LE(int(held.size()), pool->Size());
    EXPECT_EQ(pool->Poll(held.front()), 0);  // given a job, not finished

    // Every worker is busy: the queue keeps its job waiting.
    LoopbackHttpServer s([](const QByteArray&) { return HttpResponse(200, "tile"); });
    DownloadQueue q;
    q.Start(1);
    q.Queue(s.url("/a"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    EXPECT_EQ(q.PendingCount(), 1);
    DownloadJob job;
    EXPECT_EQ(q.TakeFinished(job, nullptr), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
    }
    cv.notify_all();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (WorkerThreadPool::Handle h : held)
        while (pool->Poll(h) != 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool->GetState(held.front()), WorkerThreadPool::kIdle);
    // Nothing was running for this queue, so it dispatches on its next job.
    q.Queue(s.url("/b"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    auto got = TakeAll(q, 2);
    EXPECT_EQ(got[QStringLiteral("/a")].second, QByteArray("tile"));
    EXPECT_EQ(got[QStringLiteral("/b")].second, QByteArray("tile"));
    EXPECT_EQ(q.PendingCount(), 0);
}

// A flush cancels what waits, stops what runs and returns within its
// bound even when the server never finishes a body.
TEST_F(DownloadQueueTest, FlushIsBoundedOnAStalledServer)
{
    LoopbackHttpServer s([](const QByteArray&) -> HttpReply {
        HttpReply r(HttpResponse(200, QByteArray(4000, 'z')));
        r.cutAfter = 200;
        r.stallMs = 20000;
        return r;
    });
    DownloadQueue q;
    q.Start(3);
    for (int i = 0; i < 6; ++i)
        q.Queue(s.url("/stall"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    while (s.requests.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto t0 = std::chrono::steady_clock::now();
    q.Flush(2000);
    const auto took = std::chrono::steady_clock::now() - t0;
    // Given up after its wait, well before the stalled replies' 20 s.
    EXPECT_LT(took, std::chrono::milliseconds(15000));
    EXPECT_EQ(q.PendingCount(), 0);
    DownloadJob job;
    EXPECT_EQ(q.TakeFinished(job, nullptr), 0);

    DownloadQueue idle;
    const auto t1 = std::chrono::steady_clock::now();
    idle.Flush();
    // At once: with nothing to stop there is nothing to wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(DownloadQueue::kFlushWaitMs));
}

// A job that does not stop when told (here: a wait that ignores the
// cancel, until the test lets it go) is left to its worker, which frees it
// and becomes idle at its end.
std::atomic<bool> deafWaiting{false};
std::atomic<bool> deafReleased{false};
bool DeafWait(int, const std::atomic<bool>&)
{
    deafWaiting = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!deafReleased && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    deafWaiting = false;
    return true;
}

TEST_F(DownloadQueueTest, FlushLeavesADeafJobToItsWorker)
{
    SetDownloadSleepForTests(&DeafWait);
    LoopbackHttpServer s([](const QByteArray&) { return HttpResponse(500, "err"); });
    DownloadQueue q;
    q.Start(1);
    q.SetRetries(1);
    q.Queue(s.url("/deaf"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    deafReleased = false;
    const auto into = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!deafWaiting && std::chrono::steady_clock::now() < into)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(deafWaiting.load()) << "the job never reached its wait";
    q.Flush(100);
    // Flush came back while the job still waits: it did not wait for it.
    EXPECT_TRUE(deafWaiting.load());
    EXPECT_EQ(q.PendingCount(), 0);
    deafReleased = true;
    // Every worker is idle again once the job has run out.
    WorkerThreadPool* pool = WorkerThreadPool::Grow(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool idle = false;
    while (!idle && std::chrono::steady_clock::now() < until) {
        idle = true;
        for (int h = 1; h <= pool->Size(); ++h) idle = idle && pool->GetState(h) == WorkerThreadPool::kIdle;
        if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(idle);
    EXPECT_EQ(s.CountOf("GET /deaf "), 1);  // a cancelled job asks nothing more
}

// Many jobs on many workers: every body arrives whole and the caller's
// values come back with their job.
TEST_F(DownloadQueueTest, ManyParallelJobs)
{
    LoopbackHttpServer s([](const QByteArray& req) {
        const QByteArray path = req.mid(4, req.indexOf(' ', 4) - 4);
        return HttpResponse(200, path.repeated(200));
    });
    DownloadQueue q;
    q.Start(20);
    constexpr int kJobs = 120;
    for (int i = 0; i < kJobs; ++i) {
        const int32_t values[4] = {i, -i, 7, i % 2};
        const QByteArray path = "/t" + QByteArray::number(i);
        q.Queue(s.url(path.constData()), std::make_unique<ZuMemFile>(), values, DownloadSettings());
    }
    int taken = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken < kJobs && std::chrono::steady_clock::now() < until) {
        DownloadJob job;
        if (!q.TakeFinished(job, nullptr)) continue;
        ++taken;
        const int i = job.values[0];
        EXPECT_EQ(job.values[1], -i);
        EXPECT_EQ(job.values[2], 7);
        EXPECT_EQ(job.values[3], i % 2);
        EXPECT_EQ(Bytes(job.stream.get()), ("/t" + QByteArray::number(i)).repeated(200));
    }
    EXPECT_EQ(taken, kJobs);
    EXPECT_EQ(q.PendingCount(), 0);
}

}  // namespace

// A wait for a finished download is woken by the job's end, and bounded
// when none ends.
TEST_F(DownloadQueueTest, WaitForFinishedWakesAtAJobsEndAndIsBounded)
{
    std::atomic<int> stall{0};
    LoopbackHttpServer s([&](const QByteArray&) -> HttpReply {
        if (stall.load()) {
            HttpReply r(HttpResponse(200, QByteArray(4000, 'z')));
            r.cutAfter = 100;
            r.stallMs = 20000;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return HttpResponse(200, "tile");
    });
    DownloadQueue q;
    q.Start(2);
    q.Queue(s.url("/slow"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(q.WaitForFinished(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(8000));
    DownloadJob job;
    ASSERT_EQ(q.TakeFinished(job, nullptr), 1);
    EXPECT_EQ(job.status, 200);

    stall = 1;
    q.Queue(s.url("/stalled"), std::make_unique<ZuMemFile>(), nullptr, DownloadSettings());
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_FALSE(q.WaitForFinished(300));
    const auto took = std::chrono::steady_clock::now() - t1;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    // Bounded by its own wait, not the stalled reply's 20 s.
    EXPECT_LT(took, std::chrono::milliseconds(15000));
    q.Flush(500);
    EXPECT_EQ(q.PendingCount(), 0);
}
