#pragma once
// Map images and tiles a paint asked for but could not wait for. Each is
// fetched on a thread of its own into its cache file, which a later paint
// finds there; the arrival hook (installed by the application: it repaints
// the view) is told when one has come. A request that failed is not sent
// again for a while, so a broken server costs no request per paint.
//
// Threads: Request, Wait and Forget belong to the interface thread; the
// fetching threads touch only their own entry (under the lock) and the
// file they write, which appears whole (written aside, then renamed).

#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace BackgroundFetch {

enum class State { kNone, kRunning, kArrived, kFailed };

// One GET of `url` into `body`: the HTTP status (200: `body` is the
// answer), else 0 or below when no answer came, with `error` telling why.
// It runs on the fetching thread. Without one, the web layers' own GET.
using Transfer = std::function<int(const QString& url, QByteArray& body, QString& error)>;

// How long a failed request rests before it is sent again.
constexpr int kRetryAfterMs = 60000;
// Fetches running at once at most; Request starts none beyond (kNone).
constexpr int kMaxRunning = 8;

// The GET of the addresses in turn (the next one when one fails) into the
// file `path`, with the server's user and password, unless one for `path`
// runs already or failed less than kRetryAfterMs ago (nor when kMaxRunning
// run). Check first that the
// user lets the program contact the address (that may ask): the fetch
// does not ask again. The state of the fetch.
State Request(const QString& path, const QStringList& urls, const QString& user, const QString& password,
              const Transfer& transfer = {});
// Waits at most `ms` for the fetch of `path` to end, calling `pump` about
// every 20 ms so that events are handled meanwhile; its state then, the
// failure's text in `error` and the last answer's status in `status`.
State Wait(const QString& path, int ms, const std::function<void()>& pump, QString* error = nullptr,
           int* status = nullptr);
// Request, then Wait: kRunning as well while no fetch could start yet.
State Fetch(const QString& path, const QStringList& urls, const QString& user, const QString& password,
            int ms, const std::function<void()>& pump, QString* error = nullptr);
// An ended fetch is done with: forgotten (a failed one too: its caller
// keeps its own back-off), or when its file turned out unusable (a service
// exception in place of the image), held as failed.
void Forget(const QString& path, bool unusable);
// Its caller has given up on the fetch of `path` (it already knows the
// server to be in trouble): a failure is forgotten, now or when it ends,
// while a file that comes is kept.
void Abandon(const QString& path);
// Called on the fetching thread when a file has come (null: none).
void SetArrivalHook(std::function<void()> hook);

}  // namespace BackgroundFetch
