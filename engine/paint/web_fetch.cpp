// The painters' web fetch on the platform's download (libcurl): peer and
// host checks stay on, redirects are few and keep to http and https, and
// connect, stall and total time-outs bound the wait.

#include "engine/paint/web_fetch.h"

#include <algorithm>
#include <climits>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include "engine/paint/cj_tiles.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/http_download.h"
#include "util/core/zu_file_base.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kStallTimeoutMs = 5000;
constexpr int kTotalTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;
constexpr int64_t kMaxBodyBytes = int64_t(256) << 20;

}  // namespace

int HttpGetToFile(const QString& url, CFile* target, int32_t* bytes)
{
    if (bytes) *bytes = 0;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return 0;

    DownloadOptions o;
    o.allowedSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    o.connectTimeoutMs = kConnectTimeoutMs;
    o.stallTimeoutMs = std::min(kStallTimeoutMs, DefaultStallTimeoutMs());
    o.totalTimeoutMs = kTotalTimeoutMs;
    o.maxRedirects = kMaxRedirects;
    o.maxBytes = kMaxBodyBytes;
    const uint64_t start = target ? target->GetPosition() : 0;
    int64_t written = 0;
    bool writeFailed = false;
    o.sink = [&](long status, const char* data, size_t size) {
        // Only a 200 body is the caller's; error pages are read and dropped.
        if (status != 200 || !target) return true;
        try {
            target->Write(data, static_cast<unsigned>(size));
        } catch (...) {
            writeFailed = true;
            return false;
        }
        written += static_cast<int64_t>(size);
        return true;
    };
    const DownloadResult r = Download(url, o);
    // The address was checked above: a refusal now is a redirect elsewhere.
    // A failed transfer says why (refused, no route, time-out), as the
    // download workers' jobs do, so the sailor can be told.
    int status = r.transferred() && !writeFailed ? static_cast<int>(r.status) : -1;
    if (status == -1 && !writeFailed && InternetErrorCode(r) > 0) status = -InternetErrorCode(r);
    if (status != 200 && written > 0 && target) {
        // A cut transfer leaves the target as it was.
        try {
            target->SetLength(start);
            target->Seek(static_cast<int64_t>(start), CFile::begin);
        } catch (...) {
        }
        written = 0;
    }
    if (status == 200 && bytes) *bytes = static_cast<int32_t>(std::min<int64_t>(written, INT32_MAX));
    return status;
}

QByteArray DownloadedBytes(CFile* file)
{
    QByteArray out;
    if (!file) return out;
    try {
        const uint64_t n = file->GetLength();
        if (n == 0 || n > (uint64_t(256) << 20)) return out;
        out.resize(qsizetype(n));
        file->Seek(0, CFile::begin);
        if (file->Read(out.data(), unsigned(n)) != n) out.clear();
    } catch (...) {
        out.clear();
    }
    return out;
}

int HttpGetBytes(const QString& url, QByteArray& bytes, QString& error)
{
    CMemFile body(65536);
    const int status = HttpGetToFile(url, &body);
    if (status == 200) bytes = DownloadedBytes(&body);
    if (status != 200) error = QStringLiteral("HTTP %1").arg(status);
    return status == 200 && bytes.isEmpty() ? -1 : status;
}

int FetchForView(const QString& url, int waitMs, const std::function<void()>& pump, QByteArray& body,
                 int64_t maxBytes)
{
    using BackgroundFetch::State;
    body.clear();
    const QString folder = CjbkCacheFolder4() + QStringLiteral("fetch/");
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + TileCacheHash(url);
    int status = 0;
    State state = BackgroundFetch::Wait(file, 0, nullptr, nullptr, &status);
    if (state == State::kNone)
        state = BackgroundFetch::Request(file, {url}, QString(), QString(), &HttpGetBytes);
    if (state == State::kRunning) state = BackgroundFetch::Wait(file, waitMs, pump, nullptr, &status);
    if (state == State::kArrived || state == State::kFailed) BackgroundFetch::Forget(file, false);
    if (state == State::kFailed) return status;
    if (state != State::kArrived) return 0;
    QFile f(file);
    status = f.open(QIODevice::ReadOnly) && f.size() <= maxBytes ? 200 : -1;
    if (status == 200) body = f.readAll();
    f.close();
    QFile::remove(file);
    return body.isEmpty() ? -1 : status;
}
