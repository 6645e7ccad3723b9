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

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace BackgroundFetch {

enum class State { kNone, kRunning, kArrived, kFailed };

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
State Request(const QString& path, const QStringList& urls, const QString& user, const QString& password);
// Waits at most `ms` for the fetch of `path` to end, calling `pump` about
// every 20 ms so that events are handled meanwhile; its state then, and
// the failure's text in `error`.
State Wait(const QString& path, int ms, const std::function<void()>& pump, QString* error = nullptr);
// Request, then Wait: kRunning as well while no fetch could start yet.
State Fetch(const QString& path, const QStringList& urls, const QString& user, const QString& password,
            int ms, const std::function<void()>& pump, QString* error = nullptr);
// An arrived fetch is done with: forgotten, or when its file turned out
// unusable (a service exception in place of the image), held as failed.
void Forget(const QString& path, bool unusable);
// Called on the fetching thread when a file has come (null: none).
void SetArrivalHook(std::function<void()> hook);

}  // namespace BackgroundFetch
