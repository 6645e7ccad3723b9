// The WMTS client's tiles: request URLs, the per-user cache folder, the
// memory list of decoded tiles and the downloads, single and batched.

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include "engine/raster/qem_image.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wmts_client.h"
#include "platform/core/http_download.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"
#include "util/gfx/zu_geom.h"

namespace {

// A value of a project file put into a query or a path: percent-encoded,
// so that an "&", "/" or "#" in it cannot change the request.
QString Enc(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }

// An empty host never matches, so with neither host set each service takes the ordinary key-value
// path of PrepareTile. The base has to carry the http form of the address, compared
// case-sensitively, with this folder right after the host.
bool StartsWithHost(const QString& base, const QString& host)
{
    return !host.isEmpty() &&
           base.startsWith(QStringLiteral("http://") + host + QStringLiteral("/images/wmts/"));
}

}  // namespace

// Read from the settings on each call, so a change takes effect with the next tile. Any value of
// `which` other than 0 means the second host.
QString QemWMTSclient::CommercialHost(int which)
{
    return ZuProfile::GetString(QStringLiteral("WMTS"),
                                which == 0 ? QStringLiteral("AerialHost1") : QStringLiteral("AerialHost2"),
                                QString());
}

// A second occurrence of the token stays in the text. The value may be longer or shorter than the
// token.
int QemWMTSclient::ReplaceFirstToken(QString& text, const QString& token, const QString& value)
{
    const qsizetype at = text.indexOf(token, 0, Qt::CaseSensitive);
    if (at < 0) return 0;
    text.replace(at, token.size(), value);
    return 1;
}

int QemWMTSclient::BuildTileUrl(const QString& templ, const QString& matrixId, const QString& rowText,
                                const QString& colText, QString& out)
{
    // The work is done on a copy, so a missing token leaves `out` alone; PrepareTile counts on
    // this to keep its key-value URL. "{TileMatrix}/{TileRow}/{TileCol}.png" with "5", "12" and
    // "28" gives "5/12/28.png". A brace in the matrix id is encoded as %7B, so the id cannot bring
    // in a token for the next steps to fill.
    QString s = templ;
    if (!ReplaceFirstToken(s, QStringLiteral("{TileMatrix}"), Enc(matrixId))) return 0;
    if (!ReplaceFirstToken(s, QStringLiteral("{TileRow}"), rowText)) return 0;
    if (!ReplaceFirstToken(s, QStringLiteral("{TileCol}"), colText)) return 0;
    out = s;
    return 1;
}

// The folder is created when absent and limited to its owner on each call. The trailing slash
// matters, as GetCachePath appends the file name directly.
QString QemWMTSclient::GetCacheFolder()
{
    const QString folder = CjbkCacheRoot() + QStringLiteral("QemWmts/");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// The name is the SHA-1 of the URL's UTF-16 units, two bytes each, as 40 hex digits. It therefore
// has a fixed length and no character a file system would refuse, and requests that differ in
// layer, style or tile get different files.
QString QemWMTSclient::GetCachePath(const QString& url, const QString& extension)
{
    const QByteArray units(reinterpret_cast<const char*>(url.utf16()), url.size() * 2);
    const QByteArray digest = QCryptographicHash::hash(units, QCryptographicHash::Sha1).toHex();
    return GetCacheFolder() + QString::fromLatin1(digest) + extension;
}

// ---- the tile list ----

QemImage* QemWMTSclient::FindCachedTile(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    const auto found = tileIndex_.find(path.toLower());
    if (found != tileIndex_.end()) {
        // splice moves the node without copying it, so the iterators in tileIndex_ and the image
        // pointers already handed out stay valid. The front of the list is thus the tile unused
        // for longest.
        tiles_.splice(tiles_.end(), tiles_, found.value());
        return tiles_.back().image.get();
    }
    // Trimming happens only on a miss, so the list may exceed the limit after an add until the
    // next miss. The cast comes before the multiplication because 2048 MB would already overflow
    // 32 bits; a negative CacheMB counts as 0 and empties the list.
    tileBytes_ = TrimTileCache(tileBytes_, uint64_t(CacheMB < 0 ? 0 : CacheMB) * 1024 * 1024);
    return nullptr;
}

void QemWMTSclient::AddCachedTile(std::unique_ptr<QemImage> image, const QString& path)
{
    if (!image) return;
    const QString key = path.toLower();
    // An entry with the same path is replaced and its image destroyed, so pointers to that image
    // end here. Its bytes come off the total first, and its index entry is overwritten below.
    if (const auto old = tileIndex_.find(key); old != tileIndex_.end()) {
        tileBytes_ -= uint64_t(old.value()->image->GetDibSize());
        tiles_.erase(old.value());
    }
    // The size is read before the move, which leaves `image` null.
    tileBytes_ += uint64_t(image->GetDibSize());
    tiles_.push_back({std::move(image), path});
    tileIndex_[key] = std::prev(tiles_.end());
}

// tileBytes_ is not touched here; the caller stores the result. With sizes 60, 50 and 30 from the
// front, a total of 140 and a limit of 100, the first goes, 80 remain and the loop stops.
uint64_t QemWMTSclient::TrimTileCache(uint64_t total, uint64_t limit)
{
    while (total > limit && !tiles_.empty()) {
        const uint64_t size = uint64_t(tiles_.front().image->GetDibSize());
        // The total is unsigned, so it stops at 0 instead of wrapping round to a huge value that
        // would empty the list.
        total = size > total ? 0 : total - size;
        // The index entry goes first: its key is read from the node that pop_front destroys.
        tileIndex_.remove(tiles_.front().path.toLower());
        tiles_.pop_front();
    }
    return total;
}

// Ownership is decided by looking for the pointer in the list: a listed image belongs to the list
// and stays, any other is deleted.
void QemWMTSclient::ReleaseTile(QemImage* image)
{
    if (!image) return;
    for (const WMTSCachedTile& t : tiles_)
        if (t.image.get() == image) return;
    delete image;
}

// ---- HTTP ----

int QemWMTSclient::HttpGet(const QString& url, CFile* file, QString& error, int /*flags*/,
                           const QString& user, const QString& password)
{
    if (!MayFetch(url, error)) return 0;
    return HttpFetch(url, file, error, user, password);
}

bool QemWMTSclient::MayFetch(const QString& url, QString& error)
{
    const QString scheme = UrlScheme(url);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // The address is checked for form before MayContact, so the user is not asked about one that
    // could not be fetched anyway.
    if (!QUrl(url).isValid() || QUrl(url).host().isEmpty()) return false;
    if (!ZuFile::MayContact(url)) {
        error = QStringLiteral("このサーバーへの接続は許可されていません: %1").arg(QUrl(url).host());
        return false;
    }
    return true;
}

int QemWMTSclient::HttpFetch(const QString& url, CFile* file, QString& error, const QString& user,
                             const QString& password)
{
    DownloadSettings s;
    s.proxyName = ProxyName();
    s.userAgent = "QEM-ATLAS";
    s.headers << "Cache-Control: no-cache";
    // Either half alone is enough to send the header. The pair is joined by a colon as UTF-8 and
    // then encoded: "user" and "pw" give "dXNlcjpwdw==".
    if (!user.isEmpty() || !password.isEmpty())
        s.headers << "Authorization: Basic " + (user + u':' + password).toUtf8().toBase64();
    QString failure;
    const int status = HttpDownloadToStream(url, file, nullptr, s, nullptr, &failure);
    if (status == 200) return 1;
    // An abort without a failure text is reported as a tile that could not be written. Another
    // positive status, such as 404, becomes "HTTP 404", and everything else passes on the
    // transfer's own text, cut to 4096 characters.
    if (status == kDownloadAborted && failure.isEmpty())
        error = QStringLiteral("タイルを書き込めません");
    else if (status > 0)
        error = QStringLiteral("HTTP %1").arg(status);  // the status tells why
    else
        error = failure.left(4096);
    return 0;
}

// ---- fetching ----

QString QemWMTSclient::ParseAuthorizeKey(const QByteArray& bytes)
{
    // From {"authorizeKey":"abc"} the scan starts at the word and collects two pieces,
    // authorizeKey and abc. Empty pieces between neighbouring delimiters are skipped and white
    // space is dropped. A piece counts only once a delimiter closes it, so a reply cut off inside
    // the key gives none.
    const qsizetype at = bytes.indexOf("authorizeKey");
    if (at < 0) return QString();
    // The word, then the key: pieces between quotes, colons and braces.
    QList<QByteArray> pieces;
    QByteArray cur;
    for (qsizetype i = at; i < bytes.size() && pieces.size() < 2; ++i) {
        const char c = bytes[i];
        if (c == '"' || c == ':' || c == '}') {
            if (!cur.isEmpty()) pieces << cur;
            cur.clear();
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            cur += c;
        }
    }
    if (pieces.size() < 2) return QString();
    QString key;
    ZuStr::AnsiToCStringN(pieces[1].constData(), int(pieces[1].size()), key);
    return key;
}

int QemWMTSclient::Validate(const QString& host)
{
    CMemFile body;
    QString error;
    // User name and password are parts of the path, each encoded on its own, so a slash in a
    // password does not start a new part.
    const QString url = QStringLiteral("https://") + host + QStringLiteral("/auth/Validate/") + Enc(User) +
                        u'/' + Enc(Pass) + u'/';
    if (!HttpGet(url, &body, error, 0, QString(), QString())) {
        lastError = error;
        return 0;
    }
    QByteArray bytes(static_cast<qsizetype>(body.GetLength()), '\0');
    // The download left the position at the end of the memory file; reading has to start from the
    // front.
    body.Seek(0, CFile::begin);
    if (!bytes.isEmpty()) body.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    authorizeKey = ParseAuthorizeKey(bytes);
    return authorizeKey.isEmpty() ? 0 : 1;
}

QemImage* QemWMTSclient::LoadTile(const QString& path, const FRect& rect)
{
    auto image = std::make_unique<QemImage>();
    int code = 0;
    if (!image->LoadFile(path, &code, 4, nullptr) || !image->GetDib()) return nullptr;
    image->SetCoordType(2);
    ZuRotRect rr;
    // The rectangle is given by centre and size: a tile from -180 to -90 and from 0 to 90 becomes
    // centre -135, 45 and 90 by 90.
    rr.Set((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, rect.x1 - rect.x0, rect.y1 - rect.y0);
    image->SetRotRect(rr);
    // The plain pointer is taken before the move. From then on the tile list owns the image, so
    // callers must not delete it.
    QemImage* raw = image.get();
    AddCachedTile(std::move(image), path);
    return raw;
}

int QemWMTSclient::PrepareTile(int32_t col, int32_t row, int32_t matrix, TileRequest& req, QemImage** hit,
                               std::unique_ptr<CFile>& file)
{
    *hit = nullptr;
    const WMTSLayer* layer = GetCurLayer();
    const WMTSTileSet* set = GetCurTileSet();
    // These checks come before anything is asked of the user or the network, so an impossible tile
    // costs neither. On return 2 the caller has an empty cache file to fill or remove.
    if (col < 0 || row < 0 || !layer || !set || layer->imageFormats.isEmpty()) return 0;
    if (matrix < 0 || matrix >= static_cast<int>(set->matrices.size())) return 0;
    // Flag 1 gives degrees in Mercator mode, the units the extent is kept in, so the two can be
    // compared in the next check.
    if (!TileToRect(col, row, matrix, req.rect, 1)) return 0;
    if (ZuGeom::RectOutside(req.rect, extent)) return 0;

    QString ext;
    if (CurImgType.contains(QLatin1String("png"))) ext = QStringLiteral(".png");
    if (CurImgType.contains(QLatin1String("jpeg")) || CurImgType.contains(QLatin1String("jpg")))
        ext = QStringLiteral(".jpg");
    // When the chosen type is neither PNG nor JPEG, the layer's first usable format is taken.
    // CurImgType changes with it, so the request's Format value, the file extension and later
    // tiles all agree.
    if (ext.isEmpty()) {
        for (const QString& f : layer->imageFormats) {
            if (f == QLatin1String("image/png"))
                ext = QStringLiteral(".png");
            else if (f == QLatin1String("image/jpeg"))
                ext = QStringLiteral(".jpg");
            else
                continue;
            CurImgType = f;
            break;
        }
        if (ext.isEmpty()) return 0;
    }
    req.jpeg = ext == QLatin1String(".jpg") ? 1 : 0;
    const QString base = !GetTileUrl.isEmpty() ? GetTileUrl : BaseUrl;
    const QString rowText = QString::number(row), colText = QString::number(col);
    const WMTSTileMatrix& m = set->matrices[size_t(matrix)];

    QString nameUrl;
    int host = -1;
    for (int h = 0; h < 2 && host < 0; ++h)
        if (StartsWithHost(base, CommercialHost(h))) host = h;
    if (host >= 0) {
        const QString name = CommercialHost(host);
        // The key is asked for only while none is held, so one validation serves the tiles that
        // follow.
        if (authorizeKey.isEmpty() && !Validate(name)) return 0;
        const QString type =
            CurImgType.contains(QLatin1String("jpeg")) ? QStringLiteral("jpg") : QStringLiteral("png");
        // The order is matrix, row, column, and the matrix is given by its index, not its sid:
        // index 5, row 12, column 28 as PNG give "/5/12/28.png".
        const QString tail = QStringLiteral("/%1/%2/%3.%4").arg(matrix).arg(row).arg(col).arg(type);
        const QString keyed = QStringLiteral("/images/wmts/1.0.0/") + Enc(layer->id) +
                              QStringLiteral("/default/") + Enc(authorizeKey) + QStringLiteral("/EPSG3857") +
                              tail;
        // Credentials and the key go over https only: no plain fallback.
        req.secureUrl = QStringLiteral("https://") + name + keyed;
        // Equal addresses tell the fetching methods that there is no second one to try.
        req.mainUrl = req.secureUrl;
        // This address only names the cache file and is not requested. It leaves the key out, so
        // cached tiles are still found after a new key is issued.
        nameUrl = QStringLiteral("http://") + name + QStringLiteral("/images/wmts/1.0.0/") + Enc(layer->id) +
                  QStringLiteral("/default/EPSG3857") + tail;
        if (host == 0) {
            req.user = User;
            req.pass = Pass;
        }
    } else {
        QString url = base;
        // A base without a query gets "?", one with parameters gets "&", and one already ending in
        // either gets nothing.
        if (!url.endsWith(u'?') && !url.endsWith(u'&')) {
            const qsizetype q = url.indexOf(u'?');
            url += (q <= 0) ? u'?' : u'&';
        }
        url += QStringLiteral("VERSION=") + Enc(Version) + QStringLiteral("&REQUEST=GetTile&SERVICE=WMTS") +
               QStringLiteral("&Layer=") + Enc(layer->id) + QStringLiteral("&Style=") + Enc(layer->style) +
               QStringLiteral("&Format=") + Enc(CurImgType) + QStringLiteral("&TileMatrixSet=") +
               Enc(set->sid) + QStringLiteral("&TileMatrix=") + Enc(m.sid) + QStringLiteral("&TileRow=") +
               rowText + QStringLiteral("&TileCol=") + colText;
        // A template lacking one of its three tokens leaves `url` as built above, so the key-value
        // request is sent instead.
        if (!layer->templ.isEmpty()) BuildTileUrl(layer->templ, m.sid, rowText, colText, url);
        req.mainUrl = url;
        req.user = User;
        req.pass = Pass;
    }
    req.cachePath = GetCachePath(nameUrl.isEmpty() ? req.mainUrl : nameUrl, ext);
    // The memory list is tried first, then the disk, then the network.
    if (QemImage* listed = FindCachedTile(req.cachePath)) {
        *hit = listed;
        return 1;
    }
    if (QFile::exists(req.cachePath)) {
        if (QemImage* image = LoadTile(req.cachePath, req.rect)) {
            *hit = image;
            return 1;
        }
    }
    // A file still here did not decode. It is removed so that the new download starts empty.
    QFile::remove(req.cachePath);
    file = ZuFile::CreateNewRetry(req.cachePath);
    return file ? 2 : 0;
}

QemImage* QemWMTSclient::FetchTile(int32_t col, int32_t row, int32_t matrix)
{
    TileRequest req;
    QemImage* hit = nullptr;
    std::unique_ptr<CFile> file;
    const int step = PrepareTile(col, row, matrix, req, &hit, file);
    // Covers both other outcomes: `hit` is the image for 1 and null for 0.
    if (step != 2) return hit;
    QString error;
    int ok = 0;
    if (!req.secureUrl.isEmpty()) ok = HttpGet(req.secureUrl, file.get(), error, 0, req.user, req.pass);
    if (!ok && req.mainUrl != req.secureUrl)
        ok = HttpGet(req.mainUrl, file.get(), error, 0, req.user, req.pass);
    // The file is closed before decoding so that all its bytes are on disk, and a failing close
    // counts as a failed download.
    if (!CloseFile(*file)) ok = 0;
    file.reset();
    if (!ok) {
        lastError = error;
        // A partial file must not stay, or the next call would find it under the tile's name and
        // try to decode it.
        QFile::remove(req.cachePath);
        return nullptr;
    }
    lastError.clear();
    QemImage* image = LoadTile(req.cachePath, req.rect);
    if (!image) QFile::remove(req.cachePath);
    return image;
}

QemImage* QemWMTSclient::FetchTileWithin(int32_t col, int32_t row, int32_t matrix, int waitMs,
                                         const std::function<void()>& pump, bool* pending)
{
    if (pending) *pending = false;
    TileRequest req;
    QemImage* hit = nullptr;
    std::unique_ptr<CFile> file;
    if (PrepareTile(col, row, matrix, req, &hit, file) != 2) return hit;
    // The fetch writes the cache file whole when the tile has come.
    file.reset();
    QFile::remove(req.cachePath);
    QStringList urls;
    if (!req.secureUrl.isEmpty()) urls << req.secureUrl;
    if (req.mainUrl != req.secureUrl) urls << req.mainUrl;
    QString error;
    // All addresses are cleared here, on the calling thread, because this step may ask the user
    // and the background fetch may not.
    for (const QString& url : urls)
        if (!MayFetch(url, error)) {
            lastError = error;
            return nullptr;
        }
    const auto state = BackgroundFetch::Fetch(req.cachePath, urls, req.user, req.pass, waitMs, pump, &error);
    if (state != BackgroundFetch::State::kArrived) {
        if (state == BackgroundFetch::State::kFailed) lastError = error;
        // Any state other than arrived or failed means the fetch is still running, so the caller
        // can ask for the tile again later.
        if (pending) *pending = state != BackgroundFetch::State::kFailed;
        return nullptr;
    }
    lastError.clear();
    QemImage* image = LoadTile(req.cachePath, req.rect);
    BackgroundFetch::Forget(req.cachePath, !image);
    if (!image) QFile::remove(req.cachePath);
    return image;
}

int QemWMTSclient::FetchTiles(int32_t col, int32_t row, int32_t matrix, QemImage** out)
{
    *out = nullptr;
    TileRequest req;
    std::unique_ptr<CFile> file;
    // `out` is passed on as the hit, so for step 1 the image is already in place.
    const int step = PrepareTile(col, row, matrix, req, out, file);
    if (step == 1) return kFetchImage;
    if (step != 2) return kFetchNone;
    // Permission is settled before queueing. On a refusal the file is closed and then deleted, so
    // no empty tile stays in the cache.
    if (!ZuFile::MayContact(req.mainUrl)) {
        file.reset();
        QFile::remove(req.cachePath);
        return kFetchNone;
    }
    QueueDownload(req.mainUrl, std::move(file), col, row, matrix, req.jpeg);
    return kFetchQueued;
}

void QemWMTSclient::QueueDownload(const QString& url, std::unique_ptr<CFile> file, int32_t col, int32_t row,
                                  int32_t matrix, int32_t jpeg)
{
    // These numbers travel with the job, and FinishDownload takes column, row and matrix back from
    // the first three in this order.
    const int32_t values[4] = {col, row, matrix, jpeg};
    DownloadSettings s;
    s.proxyName = ProxyName();
    queue_.Queue(url, std::move(file), values, s);
}

QemImage* QemWMTSclient::FinishDownload(DownloadJob& job)
{
    if (!job.stream) return nullptr;
    // The path is taken now because the stream is gone by the time the tile is decoded.
    const QString path = job.stream->GetFilePath();
    uint64_t length = 0;
    try {
        length = job.stream->GetLength();
        job.stream->Close();
    } catch (...) {
        // A file that cannot be measured or closed is treated as empty and so fails the check
        // below, whatever the status was.
        length = 0;
    }
    job.stream.reset();
    if (job.status != 200 || length == 0) {
        lastError = job.status > 0 ? QStringLiteral("HTTP %1").arg(job.status) : QString();
        return nullptr;
    }
    FRect rect;
    // The rectangle is worked out again from the tile set that is current now, so a matrix index
    // no longer valid gives null.
    if (!TileToRect(job.values[0], job.values[1], job.values[2], rect, 1)) return nullptr;
    QemImage* image = LoadTile(path, rect);
    if (!image) QFile::remove(path);
    return image;
}
