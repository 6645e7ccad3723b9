/*
 * Runs tile downloads on parked threads and hands the results back to the thread that queued them.
 * A worker goes from kIdle to kQueued in Dispatch, to kRunning and kDone in its own loop, and back
 * to kIdle when its job is polled or released. The queue keeps each dispatched job under its
 * worker's handle, and jobs that found no idle worker wait in a list that moves on as TakeFinished
 * is called. Who frees a job is settled by one exchange on its phase, made by the worker at the
 * job's end and by Flush when it gives up waiting.
 */
#include "engine/web/download_queue.h"

#include <algorithm>
#include <chrono>

#include "platform/core/http_download.h"
#include "platform/core/posted_messages.h"
#include "util/core/zu_file.h"

// ---- the worker pool ----

WorkerThreadPool* WorkerThreadPool::Grow(int n)
{
    // Never destroyed: its threads park until the process ends.
    static WorkerThreadPool* pool = new WorkerThreadPool;
    // Handles are the size plus one, so the first worker gets 1 and 0 stays free to mean none.
    // Asking for fewer workers than exist adds nothing. The thread keeps a raw pointer, which
    // stays good because moving the unique_ptr into the map doesn't move the Worker.
    while (pool->Size() < n) {
        auto w = std::make_unique<Worker>();
        Worker* raw = w.get();
        w->owner = pool;
        w->thread = std::thread([raw] { WorkerProc(raw); });
        w->thread.detach();
        const Handle h = pool->Size() + 1;
        pool->workers_.emplace(h, std::move(w));
    }
    return pool;
}

void WorkerThreadPool::WorkerProc(Worker* w)
{
    while (!w->stop.load(std::memory_order_acquire)) {
        int queued = kQueued;
        Callback cb = w->callback.load(std::memory_order_acquire);
        // The state decides whether there is work, not the callback, which keeps its old value
        // after a job. The exchange lets a queued job be started once only.
        if (cb && w->state.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel)) {
            cb(w->data.load(std::memory_order_acquire));
            w->state.store(kDone, std::memory_order_release);
            if (w->released.load(std::memory_order_acquire)) {
                int done = kDone;
                w->state.compare_exchange_strong(done, kIdle, std::memory_order_acq_rel);
            }
            WorkerThreadPool* pool = w->owner;
            {
                // The count changes under the waiter's mutex. Otherwise a waiter could test the
                // old count, miss the notification just before it sleeps, and sit out its whole
                // timeout.
                std::lock_guard<std::mutex> lock(pool->finishMutex_);
                pool->finished_.fetch_add(1, std::memory_order_acq_rel);
            }
            pool->finishWake_.notify_all();
        }
        // A wake given while the job ran is kept by the semaphore, so the
        // next job is found at once.
        w->wake.acquire();
    }
}

bool WorkerThreadPool::WaitForFinish(uint64_t seen, int ms)
{
    // The predicate compares with the caller's earlier count, so a job that ended before this call
    // returns true at once. A negative time is taken as 0.
    std::unique_lock<std::mutex> lock(finishMutex_);
    return finishWake_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                [&] { return finished_.load(std::memory_order_acquire) != seen; });
}

WorkerThreadPool::Worker* WorkerThreadPool::Find(Handle handle) const
{
    const auto it = workers_.find(handle);
    return it == workers_.end() ? nullptr : it->second.get();
}

WorkerThreadPool::Handle WorkerThreadPool::Dispatch(Callback callback, void* data)
{
    for (auto& [handle, w] : workers_) {
        if (w->state.load(std::memory_order_acquire) != kIdle) continue;
        w->callback.store(callback, std::memory_order_relaxed);
        w->data.store(data, std::memory_order_relaxed);
        w->released.store(false, std::memory_order_relaxed);
        w->stop.store(0, std::memory_order_relaxed);
        // Stored last and with release, so a worker whose exchange sees kQueued also sees the data
        // pointer written before it.
        w->state.store(kQueued, std::memory_order_release);
        w->wake.release();
        return handle;
    }
    return 0;
}

int WorkerThreadPool::Poll(Handle handle)
{
    Worker* w = Find(handle);
    if (!w) return -1;
    int done = kDone;
    // A failed exchange writes the actual state into done, so the next line can tell an idle
    // worker (1) from a queued or running one (0). A success also frees the worker for the next
    // Dispatch, so take what you need from the handle's job on the same thread before dispatching
    // again.
    if (w->state.compare_exchange_strong(done, kIdle, std::memory_order_acq_rel)) return 1;
    return done == kIdle ? 1 : 0;
}

int WorkerThreadPool::GetState(Handle handle) const
{
    Worker* w = Find(handle);
    return w ? w->state.load(std::memory_order_acquire) : -1;
}

void WorkerThreadPool::Release(Handle handle)
{
    Worker* w = Find(handle);
    if (!w) return;
    // The flag is set before the exchange: a job that is already done is made idle here, and one
    // that still runs is made idle by the worker when it sees the flag.
    w->released.store(true, std::memory_order_release);
    int done = kDone;
    w->state.compare_exchange_strong(done, kIdle, std::memory_order_acq_rel);
}

// ---- one download ----

namespace {

bool RealSleep(int ms, const std::atomic<bool>& cancel)
{
    // Sleeps in slices of 10 ms so that a cancel is noticed soon, not after a wait of several
    // seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (cancel.load(std::memory_order_acquire)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !cancel.load(std::memory_order_acquire);
}

std::atomic<DownloadSleep> g_sleep{&RealSleep};

}  // namespace

void SetDownloadSleepForTests(DownloadSleep sleep) { g_sleep.store(sleep ? sleep : &RealSleep); }

int DownloadRetryWaitMs(int status, int attempt, int r)
{
    // After a 503, r counts twice: attempt 1 with r = 500 waits 3000 + 500 + 500 + 100 = 4100 ms.
    // After another status, attempt 2 with the same r waits 500 + 200 = 700 ms.
    return (status == 503 ? 3000 + r : 0) + r + attempt * 100;
}

int HttpDownloadToStream(const QString& url, CFile* stream, int64_t* bytes, const DownloadSettings& settings,
                         const std::atomic<bool>* cancel, QString* error)
{
    if (bytes) *bytes = 0;
    const QString scheme = UrlScheme(url);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return 0;
    if (cancel && cancel->load(std::memory_order_acquire)) return kDownloadCancelled;

    DownloadOptions o;
    o.allowedSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    // A tile is small: a stalled or endless server must not hold a worker
    // (and through it the end of a paint pass) for long.
    o.connectTimeoutMs = 10000;
    o.totalTimeoutMs = 60000;
    o.maxBytes = int64_t(64) << 20;
    o.proxy = settings.proxyName;
    if (!settings.proxyName.isEmpty()) {
        o.proxyUser = settings.proxyUser;
        o.proxyPassword = settings.proxyPassword;
    }
    o.userAgent = settings.userAgent;
    o.headers = settings.headers;
    // The stream may already hold data, so the place where this body starts is kept for undoing a
    // partial write.
    const uint64_t start = stream ? stream->GetPosition() : 0;
    int64_t written = 0;
    bool writeFailed = false;
    // Bodies of other statuses are read and dropped, which lets the transfer end normally and
    // report its status. A throwing Write is turned into a flag and a false return, so no
    // exception passes through the download code.
    o.sink = [&](long status, const char* data, size_t size) {
        if (status != 200 || !stream) return true;  // only a 200 body is kept
        try {
            stream->Write(data, static_cast<unsigned>(size));
        } catch (...) {
            writeFailed = true;
            return false;
        }
        written += static_cast<int64_t>(size);
        return true;
    };
    if (cancel) o.progress = [cancel](int64_t, int64_t) { return !cancel->load(std::memory_order_acquire); };
    const DownloadResult r = Download(url, o);
    int status = r.transferred() ? static_cast<int>(r.status) : -InternetErrorCode(r);
    // The sink stopped this transfer itself, so whatever code the transfer reports is replaced.
    if (writeFailed) status = kDownloadAborted;
    if (error && !r.transferred()) *error = r.error;
    if (status != 200 && written > 0 && stream) {
        // A cut or failed body leaves nothing behind: never half a tile.
        try {
            stream->SetLength(start);
            // The position goes back along with the length, because a retry writes to the same
            // stream.
            stream->Seek(static_cast<int64_t>(start), CFile::begin);
        } catch (...) {
        }
        written = 0;
    }
    if (bytes) *bytes = written;
    return status;
}

int DownloadJobProc(void* data)
{
    auto* job = static_cast<DownloadJob*>(data);
    CFile* stream = job->stream.get();
    // Success is judged by the stream's length, not by the status, so a 200 with an empty body is
    // tried again. A stream that throws counts as empty.
    auto holdsData = [&] {
        try {
            return stream && stream->GetLength() != 0;
        } catch (...) {
            return false;
        }
    };
    int status = HttpDownloadToStream(job->url, stream, nullptr, job->settings, &job->cancel);
    // The first GET is already done, so retries = 2 means at most three requests. A 404 is final
    // and isn't repeated.
    for (int i = 1; i <= job->retries; ++i) {
        if (holdsData() || status == 404 || job->cancel.load(std::memory_order_acquire)) break;
        const int r = static_cast<int>(TickCount() & 0xFFF);
        if (!g_sleep.load()(DownloadRetryWaitMs(status, i, r), job->cancel)) break;
        status = HttpDownloadToStream(job->url, stream, nullptr, job->settings, &job->cancel);
    }
    job->status = status;
    int running = 0;
    // The status is stored before this exchange, which ends the worker's claim on the job. If
    // Flush has already set the phase to 2, nobody else holds the job and it is deleted here; the
    // return value is a local for that reason.
    if (!job->phase.compare_exchange_strong(running, 1, std::memory_order_acq_rel)) {
        delete job;  // its queue stopped waiting for it
    }
    return status;
}

// ---- the queue ----

DownloadQueue::~DownloadQueue() { Flush(); }

void DownloadQueue::Start(int threads)
{
    // Clearing the lists below would free jobs that workers are still using, so they are flushed
    // first; this can block for up to kFlushWaitMs.
    if (!running_.empty() || !waiting_.empty()) Flush();
    pool_ = WorkerThreadPool::Grow(threads);
    threads_ = threads;
    jobs_.clear();
    running_.clear();
    waiting_.clear();
}

void DownloadQueue::Dispatch(std::unique_ptr<DownloadJob> job)
{
    // The worker gets a bare pointer while the queue keeps ownership. With handle 0 no worker has
    // seen the job, so it can wait. The pool is shared, so other queues may be what keeps it busy.
    const WorkerThreadPool::Handle h = pool_->Dispatch(&DownloadJobProc, job.get());
    if (!h) {
        waiting_.push_back(std::move(job));
        return;
    }
    running_.push_back(h);
    jobs_[h] = std::move(job);
}

void DownloadQueue::Queue(const QString& url, std::unique_ptr<CFile> stream, const int32_t values[4],
                          const DownloadSettings& settings)
{
    if (!pool_) Start(threads_);
    auto job = std::make_unique<DownloadJob>();
    job->url = url;
    job->stream = std::move(stream);
    if (values)
        for (int i = 0; i < 4; ++i) job->values[i] = values[i];
    job->retries = retries_;
    job->status = 0;
    job->settings = settings;
    Dispatch(std::move(job));
}

int DownloadQueue::TakeFinished(DownloadJob& out, int* count)
{
    if (count) *count = 0;
    if (!pool_) return 0;
    size_t slot = running_.size();
    std::unique_ptr<DownloadJob> taken;
    for (size_t i = 0; i < running_.size(); ++i) {
        const WorkerThreadPool::Handle h = running_[i];
        if (!h) continue;
        const int state = pool_->GetState(h);
        // The loop stops at the first finished job, so count covers the slots up to that one:
        // states 2, 3, 2 give a count of 2.
        if (state > 0 && count) ++*count;
        if (state != WorkerThreadPool::kDone) continue;
        pool_->Poll(h);
        const auto it = jobs_.find(h);
        if (it == jobs_.end()) continue;
        taken = std::move(it->second);
        jobs_.erase(it);
        slot = i;
        break;
    }
    if (!taken) return 0;
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(slot));
    // Copied member by member because the atomics in DownloadJob rule out moving the whole object.
    out.url = taken->url;
    out.stream = std::move(taken->stream);
    for (int i = 0; i < 4; ++i) out.values[i] = taken->values[i];
    out.retries = taken->retries;
    out.status = taken->status;
    out.settings = taken->settings;
    // The worker polled above is idle now, so the oldest waiting job can start. Waiting jobs move
    // on only through this step.
    if (!waiting_.empty()) {
        std::unique_ptr<DownloadJob> next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        Dispatch(std::move(next));
    }
    if (out.status == 404) notFound_.insert(out.url);
    return 1;
}

bool DownloadQueue::WaitForFinished(int ms)
{
    if (!pool_) return false;
    // Read before the scan, so a job that ends between the scan and the wait changes the count and
    // isn't missed. The count is the whole pool's: a true result can come from another queue's
    // job, so the caller still has to ask TakeFinished.
    const uint64_t seen = pool_->FinishedCount();
    for (WorkerThreadPool::Handle h : running_)
        if (h && pool_->GetState(h) == WorkerThreadPool::kDone) return true;
    return pool_->WaitForFinish(seen, ms);
}

int DownloadQueue::PendingCount() const
{
    int n = static_cast<int>(waiting_.size());
    // Finished jobs that nobody has taken yet are counted as well.
    for (WorkerThreadPool::Handle h : running_) n += h ? 1 : 0;
    return n;
}

void DownloadQueue::Flush(int waitMs)
{
    waiting_.clear();
    if (!pool_) {
        running_.clear();
        jobs_.clear();
        return;
    }
    // All jobs are told to stop before any is waited for, so they wind down side by side within
    // one deadline.
    for (auto& [h, job] : jobs_) job->cancel.store(true, std::memory_order_release);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    for (;;) {
        bool busy = false;
        for (WorkerThreadPool::Handle& h : running_) {
            if (!h) continue;
            // Any answer but 0 means the worker is through with the job, so it can be freed. The
            // slot becomes 0 instead of being erased, which keeps the loop over running_ valid.
            if (pool_->Poll(h) != 0) {
                jobs_.erase(h);
                h = 0;
            } else {
                busy = true;
            }
        }
        if (!busy || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever still runs is left to its worker, which frees it at its end.
    for (WorkerThreadPool::Handle h : running_) {
        if (!h) continue;
        const auto it = jobs_.find(h);
        if (it == jobs_.end()) continue;
        int running = 0;
        // Winning this exchange hands the job to the worker, which may delete it at once;
        // release() only drops the pointer and doesn't touch the job. Without it, jobs_.clear()
        // would free the job a second time.
        if (it->second->phase.compare_exchange_strong(running, 2, std::memory_order_acq_rel)) {
            it->second.release();
            pool_->Release(h);
        } else {
            // It ended meanwhile: the worker no longer touches it.
            while (pool_->Poll(h) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    running_.clear();
    jobs_.clear();
}
