// The WMS client's map images: the request, the cache file of this client
// and the download.

#include <algorithm>

#include <QtCore/QFile>

#include "engine/base/epsg_code.h"
#include "engine/raster/qem_image.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"

namespace {

// Matches by substring on the upper-cased format, so "image/jpeg" and "jpg" both give ".jpg",
// while an empty or unmatched format ends as ".png". The result becomes part of the cache path, so
// both request methods must derive it alike to find the same file.
QString ExtensionOf(const QString& format)
{
    const QString f = format.toUpper();
    if (f.contains(QLatin1String("JPEG")) || f.contains(QLatin1String("JPG"))) return QStringLiteral(".jpg");
    if (f.contains(QLatin1String("GIF"))) return QStringLiteral(".gif");
    if (f.contains(QLatin1String("TIF"))) return QStringLiteral(".tif");
    return QStringLiteral(".png");
}

}  // namespace

std::unique_ptr<QemImage> QemWMSclient::GetMap(const FRect& rect, int32_t width, int32_t height)
{
    return GetMapImage(BaseUrl, Version, SRS, rect, width, height, LayerNames, QString(), Format);
}

// Serves both as the cache lookup and as the check of a fresh download: a missing file, a failed
// load and an image without a bitmap all give null, and the caller decides what that means.
std::unique_ptr<QemImage> QemWMSclient::LoadMapImage(const QString& path, const FRect& rect,
                                                     const QString& crs)
{
    auto image = std::make_unique<QemImage>();
    int code = 0;
    if (!QFile::exists(path) || !image->Load(path, &code, nullptr) || !image->GetDib()) return nullptr;
    CoordInfoRecord& r = image->Rec();
    // The request's box in the image's own frame (degrees for Web Mercator).
    const FRect box = FrameBox(crs, rect);
    r.RectQP[0] = _FPOINT(box.x0, box.y0, 0);
    r.RectQP[2] = _FPOINT(box.x1, box.y1, 0);
    r.DegQP[0] = _FPOINT(box.x0, box.y0, 0);
    r.DegQP[2] = _FPOINT(box.x1, box.y1, 0);
    EpsgCode(crs).ApplyTo(r);
    image->Recalc();
    // Clears the cache path, so the returned image is not tied by name to a file that may be
    // deleted later.
    image->SetPathName(QString());
    return image;
}

QString QemWMSclient::ServiceExceptionText(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    CMemFile source(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()));
    CFile* wide = ZuFile::ConvertToWide(&source);
    if (!wide) return QString();
    // ConvertToWide may hand back the source itself, which lives on the stack; only a separate
    // object may be owned and deleted here.
    std::unique_ptr<CFile> owned(wide == &source ? nullptr : wide);
    QString text;
    try {
        const uint64_t at = wide->GetPosition();
        const uint64_t length = wide->GetLength();
        // Caps the text at 4095 UTF-16 units, 8190 bytes. The length test keeps the unsigned
        // subtraction from wrapping when the position is at or past the end; n is then 0 and the
        // text empty.
        const uint64_t n = std::min<uint64_t>(length > at ? length - at : 0, 4095 * 2);
        QByteArray units(static_cast<qsizetype>(n), '\0');
        if (n) units.resize(wide->Read(units.data(), static_cast<unsigned>(n)));
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
    } catch (...) {
        return QString();
    }
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    return text;
}

int QemWMSclient::HttpGet(const QString& url, CFile* file, QString& error, int flags)
{
    // One GET for both clients; the proxy is the same setting.
    return QemWMTSclient::HttpGet(url, file, error, flags, User, Pass);
}

std::unique_ptr<QemImage> QemWMSclient::GetMapImage(const QString& base, const QString& version,
                                                    const QString& crs, const FRect& rect, int32_t width,
                                                    int32_t height, const QStringList& layers,
                                                    const QString& styles, const QString& format)
{
    if (base.isEmpty()) return nullptr;
    const QString url = GetMapUrl(base, version, crs, rect, width, height, layers, styles, format);
    if (url.isEmpty()) return nullptr;
    const QString path = GetCachePath(url, ExtensionOf(format));
    // A cache hit returns at once and leaves lastError and cacheFiles as they were.
    if (auto cached = LoadMapImage(path, rect, crs)) return cached;
    QFile::remove(path);
    std::unique_ptr<ZuFile> file = ZuFile::CreateNewRetry(path);
    if (!file) return nullptr;
    QString error;
    int ok = HttpGet(url, file.get(), error, 0);
    // A failed close counts as a failed download, since the last bytes may not have reached the
    // disk.
    if (!CloseFile(*file)) ok = 0;
    // The file object must be gone before the path is removed or loaded again; Windows can refuse
    // both while a handle is open.
    file.reset();
    if (!ok) {
        QFile::remove(path);
        lastError = error;
        return nullptr;
    }
    // A successful transfer does not prove that a map came back, so the file has to load as an
    // image before it is recorded in cacheFiles.
    auto image = LoadMapImage(path, rect, crs);
    if (!image) {
        DropUnusableAnswer(path);
        return nullptr;
    }
    lastError.clear();
    cacheFiles << path;
    return image;
}

void QemWMSclient::DropUnusableAnswer(const QString& path)
{
    // A service exception or another document in place of the map.
    QFile f(path);
    // Reads at most 64 KiB of the answer for the message; if the file cannot be opened, lastError
    // becomes empty.
    lastError = f.open(QIODevice::ReadOnly) ? ServiceExceptionText(f.read(int64_t(64) << 10)) : QString();
    f.close();
    QFile::remove(path);
}

std::unique_ptr<QemImage> QemWMSclient::GetMapWithin(const FRect& rect, int32_t width, int32_t height,
                                                     int waitMs, const std::function<void()>& pump,
                                                     bool* pending)
{
    if (pending) *pending = false;
    if (BaseUrl.isEmpty()) return nullptr;
    const QString url = GetMapUrl(BaseUrl, Version, SRS, rect, width, height, LayerNames, QString(), Format);
    if (url.isEmpty()) return nullptr;
    const QString path = GetCachePath(url, ExtensionOf(Format));
    if (auto cached = LoadMapImage(path, rect, SRS)) return cached;
    QString error;
    // Asked after the cache lookup, so a map already on disk is still returned when fetching is
    // refused.
    if (!QemWMTSclient::MayFetch(url, error)) {
        lastError = error;
        return nullptr;
    }
    const auto state = BackgroundFetch::Fetch(path, {url}, User, Pass, waitMs, pump, &error);
    if (state != BackgroundFetch::State::kArrived) {
        if (state == BackgroundFetch::State::kFailed) lastError = error;
        // A state that is neither arrived nor failed means the download is still open: null with
        // pending set tells the caller to ask again, null without it that there is nothing to wait
        // for.
        if (pending) *pending = state != BackgroundFetch::State::kFailed;
        return nullptr;
    }
    auto image = LoadMapImage(path, rect, SRS);
    BackgroundFetch::Forget(path, !image);
    if (!image) {
        DropUnusableAnswer(path);
        return nullptr;
    }
    lastError.clear();
    // The same path can arrive again in a later call, so it is listed once.
    if (!cacheFiles.contains(path)) cacheFiles << path;
    return image;
}
