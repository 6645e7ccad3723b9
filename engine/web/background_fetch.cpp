/*
 * Downloads files on detached threads and tracks them in one process-wide table keyed by the
 * target path. Request adds a running entry and starts Run, which tries the addresses in turn,
 * writes the file and then marks the entry arrived or failed. Wait sleeps on the condition
 * variable until that mark appears, while Forget and Abandon decide how long an outcome is
 * remembered. One mutex guards the table and the arrival hook; it is not held during the transfer,
 * the writing of the file, the pump or the hook.
 */
#include "engine/web/background_fetch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engine/web/qem_wmts_client.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file_base.h"

namespace BackgroundFetch {

namespace {

struct Entry {
    // Starting as running lets Request assign a fresh Entry and so drop the error, status and
    // abandoned mark of an earlier try.
    State state = State::kRunning;
    QString error;
    int status = 0;          // of the last answer
    bool abandoned = false;  // a failure is forgotten when it ends
    QElapsedTimer since;     // of the failure
};

// Never destroyed: a fetch may still run when the program ends.
struct Fetches {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<QString, Entry> entries;
    std::function<void()> arrived;
};

Fetches& All()
{
    static auto* fetches = new Fetches;
    return *fetches;
}

// The web layers' GET, with the server's user and password.
int WebLayerGet(const QString& url, QByteArray& bytes, QString& error, const QString& user,
                const QString& password)
{
    CMemFile body;
    if (!QemWMTSclient::HttpFetch(url, &body, error, user, password)) return -1;
    bytes.resize(static_cast<qsizetype>(body.GetLength()));
    body.SeekToBegin();
    // An empty body still returns 200 here; Run then turns it into a failure.
    if (!bytes.isEmpty()) body.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    return 200;
}

// Takes its arguments by value, because the detached thread may outlive the caller's strings. An
// empty address list leaves the status at 0 and ends as failed.
void Run(QString path, QStringList urls, QString user, QString password, Transfer transfer)
{
    QString error;
    QByteArray bytes;
    int status = 0;
    for (const QString& url : urls) {
        bytes.clear();
        status = transfer ? transfer(url, bytes, error) : WebLayerGet(url, bytes, error, user, password);
        if (status == 200) break;
    }
    int ok = status == 200 ? 1 : 0;
    if (ok) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (bytes.isEmpty() || !FileSystem::SaveBytes(path, bytes, 0600)) {
            ok = 0;
            status = -1;
            error = QStringLiteral("地図を書き込めません");
        }
    }
    Fetches& f = All();
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(f.mutex);
        // The entry Request made is still here: Request, Forget and Abandon all leave a running
        // one in the table.
        Entry& e = f.entries[path];
        if (!ok && e.abandoned) {
            f.entries.erase(path);
            // A waiter must be woken for an erased entry too; Wait then returns kNone.
            f.ended.notify_all();
            return;
        }
        e.state = ok ? State::kArrived : State::kFailed;
        e.error = error;
        e.status = status;
        e.since.start();
        // Copied under the lock but called after it is released, so the hook may call Request
        // without deadlocking on the mutex.
        if (ok) hook = f.arrived;
    }
    f.ended.notify_all();
    if (hook) hook();
}

}  // namespace

State Request(const QString& path, const QStringList& urls, const QString& user, const QString& password,
              const Transfer& transfer)
{
    Fetches& f = All();
    {
        const std::lock_guard<std::mutex> lock(f.mutex);
        auto it = f.entries.find(path);
        if (it != f.entries.end()) {
            Entry& e = it->second;
            // An arrived file that has gone since (its client deleted it) is fetched anew.
            const bool gone = e.state == State::kArrived && !QFile::exists(path);
            // With 60000 ms of rest, a failure 59 s old is returned as kFailed and one 61 s old is
            // fetched again.
            const bool rested = e.state == State::kFailed && e.since.hasExpired(kRetryAfterMs);
            if (!gone && !rested) return e.state;
        }
        int running = 0;
        for (const auto& [name, entry] : f.entries) running += entry.state == State::kRunning ? 1 : 0;
        // A view of many tiles from a dead server must not start a thread
        // each: the rest are asked by the paint an arrival brings.
        if (running >= kMaxRunning) return State::kNone;
        // Entered before the lock is released, so a second Request for this path finds it running
        // and starts no other thread.
        f.entries[path] = Entry();
    }
    std::thread(Run, path, urls, user, password, transfer).detach();
    return State::kRunning;
}

State Wait(const QString& path, int ms, const std::function<void()>& pump, QString* error, int* status)
{
    Fetches& f = All();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(f.mutex);
            const auto ended = [&] {
                const auto it = f.entries.find(path);
                return it == f.entries.end() || it->second.state != State::kRunning;
            };
            const int left = ms - int(timer.elapsed());
            // Sleeps in slices of at most 20 ms: 50 ms makes about 20, 20 and 10, with the pump
            // called between them. A time already used up clamps to 0.
            f.ended.wait_for(lock, std::chrono::milliseconds(std::clamp(left, 0, 20)), ended);
            const auto it = f.entries.find(path);
            if (it == f.entries.end()) return State::kNone;
            if (it->second.state != State::kRunning || timer.elapsed() >= ms) {
                if (error) *error = it->second.error;
                if (status) *status = it->second.status;
                return it->second.state;
            }
        }
        // Runs unlocked, since handled events may call back into this namespace; the entry is
        // looked up afresh afterwards.
        if (pump) pump();
    }
}

State Fetch(const QString& path, const QStringList& urls, const QString& user, const QString& password,
            int ms, const std::function<void()>& pump, QString* error)
{
    // kNone means that all the places are taken, which the caller sees as still running. A resting
    // failure passes on to Wait, which returns it at once with its stored error.
    if (Request(path, urls, user, password) == State::kNone) return State::kRunning;
    return Wait(path, ms, pump, error);
}

void Forget(const QString& path, bool unusable)
{
    Fetches& f = All();
    const std::lock_guard<std::mutex> lock(f.mutex);
    const auto it = f.entries.find(path);
    if (it == f.entries.end() || it->second.state == State::kRunning) return;
    if (!unusable) {
        f.entries.erase(it);
        return;
    }
    // The restarted clock makes Request hold the path back for the full kRetryAfterMs from now,
    // not from the download.
    it->second.state = State::kFailed;
    it->second.since.start();
}

void Abandon(const QString& path)
{
    Fetches& f = All();
    const std::lock_guard<std::mutex> lock(f.mutex);
    const auto it = f.entries.find(path);
    if (it == f.entries.end()) return;
    if (it->second.state == State::kRunning)
        it->second.abandoned = true;
    else if (it->second.state == State::kFailed)
        f.entries.erase(it);
}

void SetArrivalHook(std::function<void()> hook)
{
    Fetches& f = All();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.arrived = std::move(hook);
}

}  // namespace BackgroundFetch
