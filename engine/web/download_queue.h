#pragma once
// Background tile downloads: one process-wide pool of parked worker threads
// that run one job each at a time, the download job with its GET and
// retries, and the queue a tile source keeps (the tile base map, the WMTS
// client): queue a job, take finished jobs one by one, count what is
// pending, flush.
//
// Threads: the pool, the queue and the not-found set belong to the
// user-interface thread; a worker reads its job and writes only the job's
// stream, status and its own state word. State words are atomics written
// with release and read with acquire, so a finished job's bytes are
// visible to the thread that sees state 3. Each job carries its own copy of
// the connection settings.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

class CFile;

// ---- the worker pool ----

class WorkerThreadPool {
public:
    using Callback = int (*)(void* data);
    // A worker's handle: 1 and up; 0 is none.
    using Handle = int;
    enum State { kIdle = 0, kQueued = 1, kRunning = 2, kDone = 3 };

    // The pool (made on first use, never destroyed) with at least n
    // workers; workers are never removed.
    static WorkerThreadPool* Grow(int n);
    // The job goes to the first idle worker in handle order, which is woken;
    // its handle, or 0 when every worker is busy.
    Handle Dispatch(Callback callback, void* data);
    // -1 for an unknown handle; 0 queued or running; 1 finished (the worker
    // becomes idle) or idle.
    int Poll(Handle handle);
    // The worker's state, -1 for an unknown handle.
    int GetState(Handle handle) const;
    // Nobody will poll this worker's job: it becomes idle by itself when the
    // job ends (a flush that stopped waiting for it).
    void Release(Handle handle);
    int Size() const { return static_cast<int>(workers_.size()); }
    // Jobs ended since the pool was made; a waiter reads it before it
    // looks for finished jobs, then waits for it to change, at most `ms`
    // (true when it changed).
    uint64_t FinishedCount() const { return finished_.load(std::memory_order_acquire); }
    bool WaitForFinish(uint64_t seen, int ms);

private:
    struct Worker {
        std::atomic<Callback> callback{nullptr};
        std::atomic<void*> data{nullptr};
        std::atomic<int> state{kIdle};
        std::atomic<int> stop{0};
        std::atomic<bool> released{false};
        std::binary_semaphore wake{0};
        WorkerThreadPool* owner = nullptr;
        std::thread thread;
    };
    WorkerThreadPool() = default;
    static void WorkerProc(Worker* w);
    Worker* Find(Handle handle) const;

    std::map<Handle, std::unique_ptr<Worker>> workers_;
    std::atomic<uint64_t> finished_{0};
    std::mutex finishMutex_;
    std::condition_variable finishWake_;
};

// ---- one download ----

// What a download needs of the layer that queued it, copied into each job.
struct DownloadSettings {
    QString proxyName;  // empty: the environment's proxy settings
    QString proxyUser;  // sent to the named proxy only
    QString proxyPassword;
    QList<QByteArray> headers;  // sent with every request
    QByteArray userAgent = "kiv2";
};

// Negative codes of failures (the internet layer's numbers, negated; see
// InternetErrorCode).
enum DownloadError : int {
    kDownloadTimeout = -12002,
    kDownloadNameNotResolved = -12007,
    kDownloadCancelled = -12017,
    kDownloadCannotConnect = -12029,
    kDownloadAborted = -12030,
};

struct DownloadJob {
    DownloadJob() = default;

    QString url;
    // Receives the body of a complete 200 answer. The queue owns it until
    // the job is taken (then the taker does) or flushed.
    std::unique_ptr<CFile> stream;
    int32_t values[4] = {};  // the caller's, carried unchanged
    int32_t retries = 2;     // extra attempts after the first
    int32_t status = 0;      // of the last attempt
    DownloadSettings settings;

    // Between the queue and the worker.
    std::atomic<bool> cancel{false};
    std::atomic<int> phase{0};  // 0 running, 1 ended, 2 left to the worker
};

// Runs on a worker: the GET with retries. Stores and returns the final
// status. A job whose phase a flush set to 2 is freed here when it ends.
int DownloadJobProc(void* job);

// The GET of one URL into the stream: the response status (the body is
// written only for a complete 200; a failed or cut transfer leaves the
// stream as it was), 0 for an address that is not http or https, or a
// negative DownloadError. `bytes` (optional) gets the body's size, `error`
// (optional) the transfer's own text of a failure.
int HttpDownloadToStream(const QString& url, CFile* stream, int64_t* bytes = nullptr,
                         const DownloadSettings& settings = DownloadSettings(),
                         const std::atomic<bool>* cancel = nullptr, QString* error = nullptr);

// The wait before attempt `attempt` (1 up) after `status`, with r the low
// twelve bits of the millisecond clock.
int DownloadRetryWaitMs(int status, int attempt, int r);
// Tests replace the wait between attempts (null restores it); the wait
// returns false when the job was cancelled meanwhile.
using DownloadSleep = bool (*)(int ms, const std::atomic<bool>& cancel);
void SetDownloadSleepForTests(DownloadSleep sleep);

// ---- the queue of one tile source ----

class DownloadQueue {
public:
    static constexpr int kDefaultThreads = 16;
    // How long a flush waits for running jobs before leaving them to end
    // on their own.
    static constexpr int kFlushWaitMs = 3000;

    DownloadQueue() = default;
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // Grows the pool to n workers and empties the lists (a queue left
    // unflushed is flushed first).
    void Start(int threads);
    // Dispatches the job, or appends it to the waiting list when no worker
    // is idle. A queue not started yet starts with its thread count.
    void Queue(const QString& url, std::unique_ptr<CFile> stream, const int32_t values[4],
               const DownloadSettings& settings);
    // 1 and one finished job (moved out, with its stream), or 0; `count`
    // gets the number of active jobs seen.
    int TakeFinished(DownloadJob& out, int* count);
    int PendingCount() const;
    // Waits at most `ms` for one of the running jobs to end, without
    // polling: the pool wakes the waiter. False when none ended meanwhile.
    bool WaitForFinished(int ms);
    // Cancels the waiting jobs, tells running ones to stop, and waits for
    // them at most `waitMs`; jobs still running then free themselves.
    void Flush(int waitMs = kFlushWaitMs);
    bool IsNotFound(const QString& url) const { return notFound_.count(url) != 0; }
    void AddNotFound(const QString& url) { notFound_.insert(url); }
    const std::set<QString>& NotFound() const { return notFound_; }
    void ClearNotFound() { notFound_.clear(); }

    int GetThreadCount() const { return threads_; }
    int32_t GetRetries() const { return retries_; }
    void SetRetries(int32_t n) { retries_ = n; }

private:
    void Dispatch(std::unique_ptr<DownloadJob> job);

    WorkerThreadPool* pool_ = nullptr;
    int threads_ = kDefaultThreads;
    int32_t retries_ = 0;
    std::vector<WorkerThreadPool::Handle> running_;  // 0: a slot freed by a flush
    std::map<WorkerThreadPool::Handle, std::unique_ptr<DownloadJob>> jobs_;
    std::vector<std::unique_ptr<DownloadJob>> waiting_;
    std::set<QString> notFound_;
};
