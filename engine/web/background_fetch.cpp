#include "engine/web/background_fetch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include "engine/web/qem_wmts_client.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_file_base.h"

namespace BackgroundFetch {

namespace {

struct Entry {
    State state = State::kRunning;
    QString error;
    QElapsedTimer since;  // of the failure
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

void Run(QString path, QStringList urls, QString user, QString password)
{
    CMemFile body;
    QString error;
    int ok = 0;
    for (const QString& url : urls) {
        body.SetLength(0);
        body.SeekToBegin();
        if ((ok = QemWMTSclient::HttpFetch(url, &body, error, user, password)) != 0) break;
    }
    QByteArray bytes;
    if (ok) {
        bytes.resize(static_cast<qsizetype>(body.GetLength()));
        body.SeekToBegin();
        if (!bytes.isEmpty()) body.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
        if (bytes.isEmpty() || !FileSystem::SaveBytes(path, bytes, 0600)) {
            ok = 0;
            error = QStringLiteral("地図を書き込めません");
        }
    }
    Fetches& f = All();
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(f.mutex);
        Entry& e = f.entries[path];
        e.state = ok ? State::kArrived : State::kFailed;
        e.error = error;
        e.since.start();
        if (ok) hook = f.arrived;
    }
    f.ended.notify_all();
    if (hook) hook();
}

}  // namespace

State Request(const QString& path, const QStringList& urls, const QString& user, const QString& password)
{
    Fetches& f = All();
    {
        const std::lock_guard<std::mutex> lock(f.mutex);
        auto it = f.entries.find(path);
        if (it != f.entries.end()) {
            Entry& e = it->second;
            // An arrived file that has gone since (its client deleted it) is fetched anew.
            const bool gone = e.state == State::kArrived && !QFile::exists(path);
            const bool rested = e.state == State::kFailed && e.since.hasExpired(kRetryAfterMs);
            if (!gone && !rested) return e.state;
        }
        int running = 0;
        for (const auto& [name, entry] : f.entries) running += entry.state == State::kRunning ? 1 : 0;
        // A view of many tiles from a dead server must not start a thread
        // each: the rest are asked by the paint an arrival brings.
        if (running >= kMaxRunning) return State::kNone;
        f.entries[path] = Entry();
    }
    std::thread(Run, path, urls, user, password).detach();
    return State::kRunning;
}

State Wait(const QString& path, int ms, const std::function<void()>& pump, QString* error)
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
            f.ended.wait_for(lock, std::chrono::milliseconds(std::clamp(left, 0, 20)), ended);
            const auto it = f.entries.find(path);
            if (it == f.entries.end()) return State::kNone;
            if (it->second.state != State::kRunning || timer.elapsed() >= ms) {
                if (error) *error = it->second.error;
                return it->second.state;
            }
        }
        if (pump) pump();
    }
}

State Fetch(const QString& path, const QStringList& urls, const QString& user, const QString& password,
            int ms, const std::function<void()>& pump, QString* error)
{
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
        if (it->second.state == State::kArrived) f.entries.erase(it);
        return;
    }
    it->second.state = State::kFailed;
    it->second.since.start();
}

void SetArrivalHook(std::function<void()> hook)
{
    Fetches& f = All();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.arrived = std::move(hook);
}

}  // namespace BackgroundFetch
