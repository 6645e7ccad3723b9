// Pass 41's national tiles: the dispatch by the display mode's tile kind,
// the mesh tiles (memory cache, then the cache folder or the local tile
// tree, then a download), the tile caption, the tile layer's own data sets
// and XYZ tile sources, and the mesh-tile data set on disk.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include "engine/base/coord_info.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/cj_tiles.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/pool_drain.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/web_fetch.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/win_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_log.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"

namespace {

QString WithSlash(QString s)
{
    if (!s.isEmpty() && !s.endsWith(u'/')) s += u'/';
    return s;
}

constexpr int kPoolDrainMs = 8000;

// One fetch's outcome for the tile layer's trouble state: a tile ends
// it; a failure (other than a missing tile) starts or lengthens the
// back-off, and this paint fetches nothing more.
void NoteFetch(QemCJBK& cj, int status, bool& serverDown)
{
    if (status == 200) {
        cj.NoteFetchSuccess();
    } else if (status != 404 && status != 0) {
        cj.NoteFetchFailure(status);
        serverDown = true;
    }
}

int EnvInt(const char* key, int def)
{
    return ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QLatin1String(key), def);
}

// Takes the pool's finished downloads as they come, each with its body
// (empty unless the server answered 200), until none is pending, `stop`
// says so or `take` answers false; a drain that runs out of time counts as
// a time-out of the server. `pump` lets the events through meanwhile.
template <class Stop, class Take>
void DrainDownloads(QemCJBK& cj, bool& serverDown, const std::function<void()>& pump, Stop&& stop,
                    Take&& take)
{
    const auto pumpThenStop = [&] {
        if (pump) pump();
        return stop();
    };
    const bool inTime = DrainPool(cj, kPoolDrainMs, pumpThenStop, [&](DownloadJob& job) {
        const QByteArray body = job.status == 200 ? DownloadedBytes(job.stream.get()) : QByteArray();
        job.stream.reset();
        return take(job, body);
    });
    if (!inTime) NoteFetch(cj, kDownloadTimeout, serverDown);
}

// The downloads of one walk over a map's tiles. A view's paint never
// waits on a tile server past its network wait: the tiles it lacks are
// asked for in the background straight into their cache files, those that
// come within the wait are drawn now and the rest by the paint their
// arrival brings; a wait that runs out is no trouble of the server. A
// printed page, drawn once, takes them through the pool (or one by one) and
// waits for them.
class TileFetches {
public:
    TileFetches(QemCJBK& cj, QemPaint& paint, bool pool, bool background)
        : cj_(cj), paint_(paint), pool_(pool && !background), background_(background)
    {
    }
    // Whether a missing tile is queued (else fetched at once, blocking).
    bool Queues() const { return pool_ || background_; }
    // Whether a tile of the walk was still on its way when the wait ended.
    bool Left() const { return left_; }

    void Queue(const QString& url, const QString& file, const int32_t values[4])
    {
        if (!background_) {
            cj_.QueueDownload(url, std::make_unique<CMemFile>(65536), values);
            return;
        }
        Pending p;
        p.url = url, p.file = file;
        std::copy(values, values + 4, p.values);
        // A fetch that failed after an earlier paint had stopped waiting is
        // this walk's to tell (the layer's back-off follows from it); the
        // cache missed the file of one that came, so it is asked anew.
        int status = 0;
        const auto ended = BackgroundFetch::Wait(file, 0, nullptr, nullptr, &status);
        if (ended == BackgroundFetch::State::kFailed) {
            BackgroundFetch::Forget(file, false);
            p.state = ended, p.status = status;
            pending_.push_back(std::move(p));
            return;
        }
        if (ended == BackgroundFetch::State::kArrived) BackgroundFetch::Forget(file, false);
        p.state = BackgroundFetch::Request(file, {url}, QString(), QString(), &HttpGetBytes);
        pending_.push_back(std::move(p));
    }

    // The queued tiles as they come, handed to `take` with their status and
    // body, until none is left, the wait is spent, `stop` says so or `take`
    // answers false.
    template <class Stop, class Take>
    void Drain(bool& serverDown, const std::function<void()>& pump, Stop&& stop, Take&& take)
    {
        if (!background_) {
            if (pool_) DrainDownloads(cj_, serverDown, pump, stop, take);
            return;
        }
        using BackgroundFetch::State;
        QElapsedTimer waited;
        waited.start();
        bool go = true;
        while (go && !pending_.empty()) {
            for (auto it = pending_.begin(); go && it != pending_.end();) {
                Pending& p = *it;
                // One that found every fetch slot taken asks again, unless
                // the server has failed meanwhile.
                if (p.state == State::kNone && serverDown) {
                    it = pending_.erase(it);
                    continue;
                }
                if (p.state == State::kNone) {
                    p.state = BackgroundFetch::Request(p.file, {p.url}, QString(), QString(), &HttpGetBytes);
                }
                int status = p.status;
                State state = p.state;
                if (state == State::kRunning || state == State::kArrived)
                    state = BackgroundFetch::Wait(p.file, 0, nullptr, nullptr, &status);
                if (state == State::kNone || state == State::kRunning) {
                    ++it;
                    continue;
                }
                DownloadJob job;
                job.url = p.url;
                std::copy(p.values, p.values + 4, job.values);
                job.status = state == State::kArrived ? 200 : status;
                QByteArray body;
                if (state == State::kArrived) {
                    QFile f(p.file);
                    if (f.open(QIODevice::ReadOnly)) body = f.readAll();
                    BackgroundFetch::Forget(p.file, false);
                }
                // The layer's back-off, not the fetch's rest, holds off a
                // server that failed.
                if (state == State::kFailed) BackgroundFetch::Forget(p.file, false);
                go = take(job, body);
                it = pending_.erase(it);
            }
            if (!go || pending_.empty() || stop()) break;
            const int left = paint_.NetworkWaitLeft() - int(waited.elapsed());
            if (left <= 0) break;
            // A slice of the wait on the first fetch still running, the
            // events handled meanwhile; none runs when every fetch is held
            // by earlier paints' (a stalled server's): no wait for those.
            QString running;
            for (const Pending& p : pending_)
                if (p.state != State::kNone) {
                    running = p.file;
                    break;
                }
            if (running.isEmpty()) break;
            BackgroundFetch::Wait(running, std::min(left, 20), nullptr);
            if (pump) pump();
        }
        paint_.NoteNetworkWait(waited.elapsed());
        // The failures of a server already in trouble are told no more:
        // its back-off holds it off.
        if (serverDown)
            for (const Pending& p : pending_) BackgroundFetch::Abandon(p.file);
        left_ = !pending_.empty() && !serverDown;
        pending_.clear();
    }

private:
    struct Pending {
        QString url, file;
        int32_t values[4] = {};
        BackgroundFetch::State state = BackgroundFetch::State::kNone;
        int status = 0;  // of a failure found at queueing
    };
    QemCJBK& cj_;
    QemPaint& paint_;
    const bool pool_, background_;
    bool left_ = false;
    std::vector<Pending> pending_;
};

}  // namespace

const BITMAPINFOHEADER* KeepDownloadedTile(QemCJBK* cj, const QString& cacheName, const QByteArray& bytes,
                                           bool jpeg, int32_t* transparency)
{
    *transparency = 0;
    if (bytes.isEmpty()) return nullptr;
    ZuDibPtr dib;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    int status;
    int32_t t = 0;
    if (jpeg) {
        status = ImageKit::DecodeJpeg(data, size_t(bytes.size()), dib);
    } else {
        ImageKit::PngExtras extras;
        status = ImageKit::DecodePngEx(data, size_t(bytes.size()), dib, &extras);
        t = extras.transparent;
    }
    if (status != ImageKit::kOk || !dib) return nullptr;
    StoreTileFile(cacheName, bytes);
    dib = SaveTileDib(std::move(dib), QString(), jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"), t);
    if (!dib) return nullptr;
    const BITMAPINFOHEADER* kept = dib.get();
    cj->StoreMemCache(cacheName, std::move(dib), t);
    *transparency = t;
    return kept;
}

namespace {

// The corners of tile (x, y) at zoom z, in degrees: lower left, upper left,
// upper right, lower right.
void XyzTileCorners(int x, int y, int z, _FPOINT out[4])
{
    FRect r;
    TileXYToLonLatRect(x, y, z, &r);
    out[0] = _FPOINT(r.x0, r.y0), out[1] = _FPOINT(r.x0, r.y1), out[2] = _FPOINT(r.x1, r.y1),
    out[3] = _FPOINT(r.x1, r.y0);
}

// The corners of tiles x0..x1-1, y0..y1-1 taken together.
void XyzRangeCorners(int x0, int y0, int x1, int y1, int z, _FPOINT out[4])
{
    _FPOINT a[4], b[4];
    XyzTileCorners(x0, y0, z, a);
    XyzTileCorners(x1, y1, z, b);
    out[0] = _FPOINT(a[0].x, b[1].y), out[1] = a[1], out[2] = _FPOINT(b[0].x, a[1].y),
    out[3] = _FPOINT(b[0].x, b[1].y);
}

}  // namespace

// The tiles at a zoom that cover a box of longitude and latitude: the span
// xa..xb, yb..ya in tile units (rows grow southwards) and the whole tiles
// x0..x1-1, y0..y1-1.
struct XyzTileSpan {
    double xa = 0, ya = 0, xb = 0, yb = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // A range no screen needs is refused rather than fetched.
    bool Reasonable() const { return x1 - x0 >= 0 && x1 - x0 <= 1000 && y1 - y0 >= 0 && y1 - y0 <= 1000; }
    // The bytes of a 24-bit image of the span's 256-pixel tiles.
    int64_t CompositeBytes() const { return int64_t(x1 - x0) * 256 * int64_t(y1 - y0) * 256 * 3; }
};

static XyzTileSpan XyzSpanOf(const FRect& box, int z)
{
    XyzTileSpan s;
    LonLatToTileXY(box.x0, box.y0, z, &s.xa, &s.ya);
    LonLatToTileXY(box.x1, box.y1, z, &s.xb, &s.yb);
    if (s.xa > s.xb) std::swap(s.xa, s.xb), s.xb = std::trunc(s.xb);
    if (s.yb > s.ya) std::swap(s.ya, s.yb), s.ya = std::trunc(s.ya);
    s.x0 = int(std::floor(s.xa)), s.x1 = int(std::floor(s.xb)) + 1;
    s.y0 = int(std::floor(s.yb)), s.y1 = int(std::floor(s.ya)) + 1;
    return s;
}

// The tile as the layer's colour filter leaves it (a blank one is never
// filtered); `copy` holds a filtered copy.
static const BITMAPINFOHEADER* FilteredTile(const QemCJBK& cj, const BITMAPINFOHEADER* tile, bool isBlank,
                                            ZuDibPtr& copy)
{
    if (isBlank) return tile;
    int f = 0;
    copy = cj.FilterTileDib(tile, &f);
    return copy ? copy.get() : tile;
}

// Whether the span's tiles of level z come through the download pool, which
// is started then: several threads, a server, and no wrap across the 180th
// meridian (wrapped columns are fetched one by one).
// No pool for a view's paint: it fetches in the background.
static bool StartTilePool(QemCJBK& cj, const XyzTileSpan& span, int z, int threads, bool local,
                          bool background)
{
    const bool pool =
        threads > 1 && !local && !background && span.x0 >= 0 && int64_t(span.x1) < (int64_t(1) << z);
    if (pool) cj.StartDownloads(threads);
    return pool;
}

// A 24-bit image of the span's tiles; null when none can be made.
static std::unique_ptr<QemImage> MakeTileComposite(const XyzTileSpan& span)
{
    auto composite = std::make_unique<QemImage>();
    if (!composite->CreateDib((span.x1 - span.x0) * 256, (span.y1 - span.y0) * 256, 24, 0, nullptr, 1, -1))
        composite.reset();
    return composite;
}

bool QemPaint::BeginXyzLevel(QemCJBK& cj, const FRect& box, int z, int threads, bool local, XyzTileSpan& span,
                             bool& pool)
{
    span = XyzSpanOf(box, z);
    if (!span.Reasonable()) {
        RestoreTransform();
        return false;
    }
    pool = StartTilePool(cj, span, z, threads, local, printMode_ == 0);
    return true;
}

void QemPaint::StrokeXyzTileOutlines(const XyzTileSpan& span, int z)
{
    if (!dc_) return;
    HGDIOBJ old = dc_->SelectObject(GetStockObject(BLACK_PEN));
    ClearPath();
    for (int y = int(std::floor(span.yb)); y <= int(std::floor(span.ya)); ++y)
        for (int x = int(std::floor(span.xa)); x <= int(std::floor(span.xb)); ++x) {
            _FPOINT c[4];
            XyzTileCorners(x, y, z, c);
            PathMoveTo(c[0]);
            PathLineToStep(c[1]);
            PathLineToStep(c[2]);
            PathLineToStep(c[3]);
            PathLineTo(c[0]);
            StrokePath();
        }
    dc_->SelectObject(old);
}

bool QemPaint::PlaceXyzTile(QemImage* composite, const BITMAPINFOHEADER* dib, int x, int y, int x0, int y0,
                            int z, bool withGdiPlus, int transparent, int blend, uint32_t alpha)
{
    if (composite && composite->CopyBlock((x - x0) * 256, (y - y0) * 256, dib->biWidth,
                                          std::abs(dib->biHeight), dib, nullptr, 0, 0, 0, 0))
        return true;
    _FPOINT corners[4];
    XyzTileCorners(x, y, z, corners);
    ZuGdi* const savedGdi = gdi_;
    if (!withGdiPlus) gdi_ = nullptr;
    DrawDib(const_cast<BITMAPINFOHEADER*>(dib), corners, 0xFFFFFF, nullptr, transparent, 0xFFFFFF, blend,
            alpha, 1);
    gdi_ = savedGdi;
    cjTilesDrawn_ = 1;
    return false;
}

bool QemPaint::CjViewBox(int datum, FRect& box)
{
    CoordInfo degrees;
    degrees.SetCoordType(2);
    degrees.SetJgd(datum);
    if (ConvertViewCorners(&degrees, 1, nullptr) < 0) return false;
    const _FPOINT d[4] = {{device_.x0, device_.y1},
                          {device_.x0, device_.y0},
                          {device_.x1, device_.y0},
                          {device_.x1, device_.y1}};
    _FPOINT m[4];
    for (int i = 0; i < 4; ++i) DeviceToMap(d[i], m[i]);
    box = FRect(std::min({m[0].x, m[1].x, m[2].x, m[3].x}), std::min({m[0].y, m[1].y, m[2].y, m[3].y}),
                std::max({m[0].x, m[1].x, m[2].x, m[3].x}), std::max({m[0].y, m[1].y, m[2].y, m[3].y}));
    // Beyond the Web Mercator latitudes no tile scheme has tiles.
    if (box.x0 >= -180 && box.x1 <= 180 && box.y0 >= -85.06 && box.y1 <= 85.06 && box.x0 < box.x1 &&
        box.y0 < box.y1)
        return true;
    RestoreTransform();
    return false;
}

void QemPaint::DrawCjTiles()
{
    if (IsCancelled()) return;
    const int kind = dispMode_ ? dispMode_->GetParams()->BkMapType : 0;
    if (kind == 0 || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    if (!current || !current->IsJgd()) return;
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!cj) return;
    const int savedSwitch = scaleControlOn_;
    scaleControlOn_ = 1;
    const int visible = IsStyleScaleVisible(cj->GetScaleCtrl());
    scaleControlOn_ = savedSwitch;
    if (!visible) return;
    if (kind >= 20 && kind <= 29) {
        DrawCjXyzTiles();
        return;
    }
    if (kind >= 10 && kind <= 19) {
        DrawCjLatestTiles();
        return;
    }
    if (kind >= 30) {
        DrawCjMapSets();
        return;
    }

    const int grid = ZuProfile::GetInt(QStringLiteral("CJTILE"), QStringLiteral("GRID"), 0);
    const bool local = cj->GetLocalMode() != 0;
    QString base;
    if (local) {
        base = WithSlash(cj->LocalFolderPath());
        if (base.isEmpty()) return;
        if (!(cj->GetLocalMode() & 0x10)) base += QStringLiteral("CJ3/");
    } else {
        base = WithSlash(CjbkCacheFolder3());
        QDir().mkpath(base);
    }
    const int gp = settings_.CJBKGP;
    const int64_t maxDib = int64_t(std::max(0, EnvInt("CJMaxDib", 64))) << 20;
    // Composed tiles stay inside the budget even when composing is forced.
    const int64_t limit = gp != 0 ? maxDib : scale_ > 100000 ? 0 : maxDib;

    FRect box;
    if (!CjViewBox(current->Rec().JGD, box)) return;
    double px = device_.x1 - device_.x0;
    if (logPixels_ > settings_.CJBKDPI && logPixels_ > 0) px = px * settings_.CJBKDPI / logPixels_;
    int level = cj->MeshTileLevel(int(px), box.x1 - box.x0);
    if (level < 0) {
        RestoreTransform();
        return;
    }
    if (EnvInt("CjBkFixLevel", 0) > 0) level = cj->ClampMeshSize(level);
    const int threads = CjbkDownloadThreads();
    const bool background = printMode_ == 0 && !local;
    const bool pool = threads > 1 && !local && !background;
    if (pool) cj->StartDownloads(threads);
    TileFetches fetches(*cj, *this, pool, background);
    const QString urlBase = MeshDataBaseUrl();

    // While a failed fetch backs off only the caches are read.
    bool serverDown = cj->IsBackingOff();
    std::unique_ptr<QemImage> composite;
    bool composedAny = false;
    int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0, height = 0;
    double side = 0;
    auto cellCorners = [](double w, double s, double e, double n, _FPOINT out[4]) {
        out[0] = _FPOINT(w, s), out[1] = _FPOINT(w, n), out[2] = _FPOINT(e, n), out[3] = _FPOINT(e, s);
    };
    const uint32_t drawFlags = 1 | ImageDrawFlags::DegreeRows;
    // A tile at hand goes into the composite, or alone to the device
    // through plain GDI.
    auto place = [&](const BITMAPINFOHEADER* tile, int64_t c, int64_t r, int64_t accumulated) {
        int filtered = 0;
        ZuDibPtr copy = cj->FilterTileDib(tile, &filtered);
        BITMAPINFOHEADER* dib = copy ? copy.get() : const_cast<BITMAPINFOHEADER*>(tile);
        if (composite && composite->CopyBlock(int((c - c0) * 300), int(height - accumulated), dib->biWidth,
                                              std::abs(dib->biHeight), dib, nullptr, 0, 0, 0, 0)) {
            composedAny = true;
            return;
        }
        _FPOINT corners[4];
        cellCorners(c * side / 3600, r * side / 3600, (c + 1) * side / 3600, (r + 1) * side / 3600, corners);
        ZuGdi* const savedGdi = gdi_;
        gdi_ = nullptr;
        DrawDib(dib, corners, 0xFFFFFF, nullptr, 0, 0, 0, 0, drawFlags);
        gdi_ = savedGdi;
        cjTilesDrawn_ = 1;
    };

    for (;;) {
        bool drawnAny = false;
        QString folder, sub, name, ext;
        // A selection with no map at this level names no folder either.
        if (!cj->MeshTileParams(level, folder, sub, name, ext) || folder.isEmpty()) {
            if (pool) cj->FlushDownloads();
            RestoreTransform();
            return;
        }
        side = MeshTileSide(level);
        c0 = int64_t(std::floor(box.x0 * 3600 / side)), c1 = int64_t(std::ceil(box.x1 * 3600 / side));
        r0 = int64_t(std::floor(box.y0 * 3600 / side)), r1 = int64_t(std::ceil(box.y1 * 3600 / side));
        height = 0;
        for (int64_t r = r0; r < r1; ++r) height += MeshRowHeight(r, side);
        const int64_t width = (c1 - c0) * 300;
        const int64_t bytes = width * height * 3;
        composite.reset();
        composedAny = false;
        if (bytes > 0 && bytes < limit && width <= INT32_MAX && height <= INT32_MAX) {
            composite = std::make_unique<QemImage>();
            if (!composite->CreateDib(int(width), int(height), 24, 0, nullptr, 1, -1)) composite.reset();
        }
        const bool jpeg = ext.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0;
        bool restart = false;
        int64_t accumulated = 0;
        for (int64_t r = r0; r < r1 && !restart; ++r) {
            if (IsCancelled()) break;
            accumulated += MeshRowHeight(r, side);
            for (int64_t c = c0; c < c1; ++c) {
                if (IsCancelled()) break;
                const MeshTileFiles f = MakeMeshTileFiles(base, urlBase, level, c, r, folder, sub, name, ext);
                QString file = f.path;
                if (!local) {
                    QDir().mkpath(f.cacheFolder);
                    file = f.cacheName;
                }
                int32_t t = 0;
                const BITMAPINFOHEADER* tile = cj->LoadCachedTile(file, 1, jpeg ? 1 : 0, &t);
                if (!tile && !local && !serverDown) {
                    if (fetches.Queues()) {
                        const int32_t values[4] = {int32_t(c - c0), int32_t(r - r0), int32_t(accumulated),
                                                   jpeg ? 1 : 0};
                        fetches.Queue(f.url, file, values);
                        continue;
                    }
                    CMemFile body(65536);
                    const int status = HttpGetToFile(f.url, &body);
                    // A server that does not answer costs this paint one
                    // time-out, not one per tile.
                    NoteFetch(*cj, status, serverDown);
                    if (status != 200) {
                        if (level <= 1) {
                            ++level;
                            restart = true;
                            break;
                        }
                        ZuLog::Print("_HttpRead [%s] failed.", f.url);
                        continue;
                    }
                    tile = KeepDownloadedTile(cj, file, DownloadedBytes(&body), jpeg, &t);
                }
                if (tile) {
                    place(tile, c, r, accumulated);
                    drawnAny = true;
                }
            }
        }
        if (restart) continue;
        if (fetches.Queues()) {
            // Downloads finish on the pool's workers or in the background;
            // each is decoded, cached and placed here as it comes in.
            fetches.Drain(
                serverDown, [this] { PumpMessages(); }, [] { return false; },
                [&](const DownloadJob& job, const QByteArray& bytes) {
                    NoteFetch(*cj, job.status, serverDown);
                    const int64_t c = c0 + job.values[0], r = r0 + job.values[1];
                    const MeshTileFiles f =
                        MakeMeshTileFiles(base, urlBase, level, c, r, folder, sub, name, ext);
                    int32_t t = 0;
                    const BITMAPINFOHEADER* tile =
                        KeepDownloadedTile(cj, f.cacheName, bytes, job.values[3] != 0, &t);
                    if (!tile) {
                        ZuLog::Print("_HttpRead [%s] failed.", job.url);
                        return true;
                    }
                    place(tile, c, r, job.values[2]);
                    drawnAny = true;
                    return true;
                });
        }
        // Tiles still on their way are drawn by a later paint, at this level.
        if (!drawnAny && level <= 1 && !fetches.Left()) {
            ++level;
            if (pool) cj->StartDownloads(threads);
            continue;
        }
        break;
    }
    if (composite && composedAny) {
        _FPOINT corners[4];
        cellCorners(c0 * side / 3600, r0 * side / 3600, c1 * side / 3600, r1 * side / 3600, corners);
        DrawDib(composite->GetDib(), corners, 0xFFFFFF, nullptr, 0, 0, 0, 0, drawFlags);
        cjTilesDrawn_ = 1;
    }
    composite.reset();
    if (gp == 0 && grid != 0 && dc_) {
        HGDIOBJ old = dc_->SelectObject(GetStockObject(BLACK_PEN));
        ClearPath();
        for (int64_t r = r0; r < r1; ++r)
            for (int64_t c = c0; c < c1; ++c) {
                const double w = c * side / 3600, e = (c + 1) * side / 3600;
                const double s = r * side / 3600, n = (r + 1) * side / 3600;
                PathMoveTo(_FPOINT(w, s));
                PathLineToStep(_FPOINT(w, n));
                PathLineToStep(_FPOINT(e, n));
                PathLineToStep(_FPOINT(e, s));
                PathLineTo(_FPOINT(w, s));
                StrokePath();
            }
        dc_->SelectObject(old);
    }
    RestoreTransform();
    DrawCjTileTitle();
}

// The tile layer's KML links go with its tiles: drawn when a tile kind is
// chosen, so that none (なし) takes them away too.
static bool KmlLinksWanted(const PaintSettings& settings, QemDispMode* mode, QemMgr* project)
{
    if (settings.CJBKGP != 0 || !mode || mode->GetParams()->BkMapType == 0 || !project) return false;
    QemLayer* current = project->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project->GetCjbk());
    return current && current->IsJgd() && cj && cj->HasDataSets();
}

void QemPaint::DrawCjTileTitle()
{
    if (settings_.CJBKGP == 2 || !cjTilesDrawn_ || printMode_ || inBackgroundProject_ || !dc_ || !project_)
        return;
    if (!kmlCaption_ && KmlLinksWanted(settings_, dispMode_, project_)) return;
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!cj || cj->GetCurrentTitle().isEmpty()) return;
    const int kind = dispMode_ ? dispMode_->GetParams()->BkMapType : 0;
    const QString caption =
        CjTileCaption(cj->GetCurrentTitle(), cj->GetCurrentLevel(), cj->IsMeshKind(), kind);
    if (caption.isEmpty()) return;
    const int dpi = logPixels_ > 0 ? logPixels_ : 96;
    const double s = dpi > 150 ? dpi / 96.0 : 1.0;
    const int k = int(std::round(dpi / 96.0));
    int x = int(4 * s + device_.x0) + 4;
    int y = int(device_.y1 - 6 * s);

    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirectW(lf);
    HFONT oldFont = dc_->SelectObject(font);
    const UINT oldAlign = dc_->SetTextAlign(TA_BOTTOM | TA_LEFT);
    const int oldBk = dc_->SetBkMode(TRANSPARENT);
    if (settings_.ScaleBarMode == 2) {
        SIZE size{};
        dc_->GetTextExtentPoint32(caption, &size);
        x = int(device_.x1 - size.cx - 20);
        y -= size.cy / 4;
        if (gdi_) {
            Gdiplus::Brush* brush = gdi_->CreateSolidBrush(0x80FFFFFF);
            gdi_->FillRectangleWith(brush, Gdiplus::Rect{x - 3, y - size.cy - 3, size.cx + 6, size.cy + 6});
            delete brush;
        }
    }
    const COLORREF oldColour = dc_->SetTextColor(RGB(255, 255, 255));
    if (k > 0) {
        dc_->TextOut(x - k, y - k, caption);
        dc_->TextOut(x - k, y + k, caption);
        dc_->TextOut(x + k, y - k, caption);
        dc_->TextOut(x + k, y + k, caption);
    }
    dc_->SetTextColor(settings_.CJBKGP == 2 ? RGB(0, 0, 0) : RGB(0, 0, 128));
    dc_->TextOut(x, y, caption);
    dc_->SetTextColor(oldColour);
    dc_->SetBkMode(oldBk);
    dc_->SetTextAlign(oldAlign);
    dc_->SelectObject(oldFont);
    DeleteObject(font);
}

void QemPaint::DrawCjbk()
{
    if (IsCancelled() || !KmlLinksWanted(settings_, dispMode_, project_)) return;
    QemLayer* current = project_->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    // The tile painters left their caption to this one.
    auto caption = [this] {
        kmlCaption_ = true;
        DrawCjTileTitle();
        kmlCaption_ = false;
    };
    const int savedSwitch = scaleControlOn_;
    scaleControlOn_ = 1;
    const int visible = IsStyleScaleVisible(cj->GetScaleCtrl());
    scaleControlOn_ = savedSwitch;
    FRect view;
    if (!visible || !CjViewBox(current->Rec().JGD, view)) {
        caption();
        return;
    }
    const QString tilesTitle = cj->GetCurrentTitle();
    const int tilesDrawn = cjTilesDrawn_;
    const int drawn = DrawKmlLinks(*cj, view, 0);
    RestoreTransform();
    // One caption names the tiles and the links together.
    cjTilesDrawn_ = drawn || tilesDrawn ? 1 : 0;
    const QString linksTitle = cj->GetCurrentTitle();
    if (drawn && tilesDrawn && !tilesTitle.isEmpty())
        cj->SetCurrentTitle(tilesTitle + QStringLiteral("  ") + linksTitle);
    if (!drawn) cj->SetCurrentTitle(tilesTitle);
    caption();
    if (drawn) cj->SetCurrentTitle(linksTitle);
}

void QemPaint::DrawCjbkDataSets()
{
    if (IsCancelled() || !project_) return;
    auto* layer = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!layer) return;
    const int code = project_->GetKeyPairInt(QStringLiteral("CJBK"), 0);
    QString root = project_->GetKeyPair(QStringLiteral("CJBKRoot"));
    if (code < 1 || root.isEmpty()) return;
    std::unique_ptr<QemCJBK> cj = layer->Clone();
    if (!cj) return;
    cj->SetMapKind(uint8_t(std::clamp(code, 0, 255)), 0, 0, 0);
    // A project written on Windows names the folder its own way.
    if (root.contains(u'\\') || (root.size() >= 2 && root.at(1) == u':')) root = NativePath::Resolve(root);
    root = WithSlash(root);
    if (root.isEmpty()) return;
    const int64_t maxDib = int64_t(std::max(0, EnvInt("CJMaxDib", 16))) << 20;

    QemLayer* current = project_->GetCurLayer();
    FRect v;
    if (!CjViewBox(current ? current->Rec().JGD : 1, v)) return;
    double px = device_.x1 - device_.x0;
    if (logPixels_ > 150) px = px * 150 / logPixels_;
    const int level = cj->MeshTileLevel(int(px), v.x1 - v.x0);
    if (level < 1) {
        RestoreTransform();
        return;
    }
    QString folder, name, sub, ext;
    bool rounded = false;
    int m = 0;
    for (const int tryM : {level, level >= 2 ? level / 2 : 0, 2 * level, 4 * level}) {
        if (tryM < 1) continue;
        if (MeshDataSetTexts(code, tryM, folder, name, sub, ext, &rounded)) {
            m = tryM;
            break;
        }
        if (code < 1 || code > 4) break;
    }
    if (m < 1) {
        RestoreTransform();
        return;
    }
    const double side = 7.5 * m;
    const int64_t i0 = int64_t(std::floor(v.x0 * 3600 / side)), i1 = int64_t(std::ceil(v.x1 * 3600 / side));
    const int64_t j0 = int64_t(std::floor(v.y0 * 3600 / side)), j1 = int64_t(std::ceil(v.y1 * 3600 / side));
    const int64_t width = (i1 - i0) * 300;
    int64_t height = 0;
    for (int64_t j = j0; j < j1; ++j) height += MeshRowHeight(j, side, rounded);
    std::unique_ptr<QemImage> composite;
    if (width > 0 && height > 0 && width * height * 3 < maxDib && width <= INT32_MAX && height <= INT32_MAX) {
        composite = std::make_unique<QemImage>();
        if (!composite->CreateDib(int(width), int(height), 24, 0, nullptr, 1, -1)) composite.reset();
    }
    const bool jpeg = ext.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0;
    auto corners = [](double w, double s, double e, double n, _FPOINT out[4]) {
        out[0] = _FPOINT(w, s), out[1] = _FPOINT(w, n), out[2] = _FPOINT(e, n), out[3] = _FPOINT(e, s);
    };
    const uint32_t flags = 1 | ImageDrawFlags::DegreeRows;
    int64_t g = 0;
    for (int64_t j = j0; j < j1; ++j) {
        g += MeshRowHeight(j, side, rounded);
        const QString lat = QString::number(MeshTileCode(j, side));
        for (int64_t i = i0; i < i1; ++i) {
            const QString lon = QString::number(MeshTileCode(i, side));
            QString dir = root + folder + u'/';
            if (!sub.isEmpty()) dir += sub + u'/';
            const QString file = dir + lon + u'/' + lon + u'-' + lat + u'-' + name + ext;
            int32_t t = 0;
            // Read as they are and drawn opaque: the set's own white shows
            // wherever a file is missing.
            const BITMAPINFOHEADER* tile = cj->LoadCachedTile(file, 0x10, jpeg ? 1 : 0, &t);
            if (!tile) continue;
            if (composite) {
                composite->CopyBlock(int((i - i0) * 300), int(height - g), tile->biWidth,
                                     std::abs(tile->biHeight), tile, nullptr, 0, 0, 0, 0);
            } else {
                _FPOINT c[4];
                corners(i * side / 3600, j * side / 3600, (i + 1) * side / 3600, (j + 1) * side / 3600, c);
                ZuGdi* const savedGdi = gdi_;
                gdi_ = nullptr;
                DrawDib(const_cast<BITMAPINFOHEADER*>(tile), c, 0xFFFFFF, nullptr, 0, 0, 0, 0, flags);
                gdi_ = savedGdi;
            }
        }
    }
    if (composite) {
        _FPOINT c[4];
        corners(i0 * side / 3600, j0 * side / 3600, i1 * side / 3600, j1 * side / 3600, c);
        DrawDib(composite->GetDib(), c, 0xFFFFFF, nullptr, 0, 0, 0, 0, flags);
    }
    RestoreTransform();
}

// What the XYZ and the map-set painters both start from: the layer's
// switches, where tiles come from, the budget and the view's zoom.
struct XyzTileSetup {
    int grid = 0, oneZoom = 0, gp = 0, z = 0, threads = 0;
    QString base;
    FRect box;  // the view in longitude and latitude
    bool local = false, mercatorView = false;
    int64_t limit = 0;
    ZuDibPtr blank;
};

namespace {

// Where one XYZ tile lives: its address, its file in the cache folder or
// the local tree (and that file's folder) and whether it is a JPEG.
struct XyzTileAddress {
    QString url, file, folder;
    bool jpeg = false;
};

// One map's tiles of a view, as the XYZ and the map-set painters walk
// them: the tile range, where they come from, what a tile the server lacks
// gives, and what the walk found.
struct XyzTileLoop {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool pool = false, local = false;
    const BITMAPINFOHEADER* blank = nullptr;
    // A 404 gives the blank tile (else the tile is left to what lies below).
    bool blankOn404 = true;
    // Addresses the pool found missing are not asked for again.
    bool knownMissing = false;
    // A cancel also ends the wait for the pool.
    bool cancellable = false;
    // The server is another than the tile layer's own: its failures stop
    // this walk's downloads but start no back-off of the layer.
    bool otherServer = false;
    bool drawn = false, filled = false, realFromPool = false, blankFromPool = false, cancelled = false;
    // Lets the events through while the pool is waited for.
    std::function<void()> pump;
    // A view's paint: what is missing is fetched in the background and
    // waited for no longer than `paint` may wait.
    QemPaint* paint = nullptr;
    bool background = false;
    bool left = false;  // tiles were still on their way when the wait ended
};

}  // namespace

bool QemPaint::PrepareXyzTiles(QemCJBK& cj, QemLayer& current, XyzTileSetup& out, int zoomFlags,
                               bool layerScale)
{
    if (layerScale) {
        const int savedSwitch = scaleControlOn_;
        scaleControlOn_ = 1;
        const int visible = IsStyleScaleVisible(cj.GetScaleCtrl());
        scaleControlOn_ = savedSwitch;
        if (!visible) return false;
    }
    out.grid = ZuProfile::GetInt(QStringLiteral("CJTILE"), QStringLiteral("GRID"), 0);
    out.oneZoom = current.IsDegree()
                      ? 0
                      : ZuProfile::GetInt(QStringLiteral("CJTILE"), QStringLiteral("CJBKOneZOOM"), 18);

    // The local tree is used only while its folder is there; otherwise the
    // cache, for this paint only (the layer's setting stays as it is).
    const QString localFolder = cj.GetLocalFolder().isEmpty() ? QString() : WithSlash(cj.LocalFolderPath());
    if (!localFolder.isEmpty() && QDir(localFolder).exists()) {
        out.base = localFolder + QStringLiteral("CJ4/");
        out.local = cj.GetLocalMode() != 0;
    } else {
        out.base = WithSlash(CjbkCacheFolder4());
    }
    if (!out.local) QDir().mkpath(out.base);
    out.gp = settings_.CJBKGP;
    out.limit = int64_t(std::max(0, EnvInt("CJMaxDib", 128))) << 20;

    FRect& box = out.box;
    if (!CjViewBox(current.Rec().JGD, box)) return false;
    double px = device_.x1 - device_.x0;
    if (logPixels_ > settings_.CJBKDPI && logPixels_ > 0) px = px * settings_.CJBKDPI / logPixels_;
    int zflags = 1 | zoomFlags;
    if (ViewTransform::IsWebMercatorLayer(&current)) zflags |= 2;
    out.z = ScaleToTileZoom(box.x1 - box.x0, px, zflags);
    if (out.z < 0) {
        RestoreTransform();
        return false;
    }
    if (const int fix = EnvInt("CjBkFixLevel", 0); fix > 0) out.z = cj.ClampZoom(out.z, fix);
    out.threads = CjbkDownloadThreads();
    out.mercatorView = transform_ && transform_->GetUseWebMercator() != 0;

    // The blank tile, decoded once for this paint; drawn as it is.
    out.blank = std::move(ResourcePng(QStringLiteral("BLANKTILE")).dib);
    return true;
}

namespace {

// The walk of the XYZ and map-set painters over one map's tiles: each from
// the caches, the server or the pool, handed to `place` (true: copied into
// the composite).
void RunXyzTileLoop(QemCJBK& cj, XyzTileLoop& loop, bool& serverDown, const std::function<bool()>& cancelled,
                    const std::function<bool(int, int, XyzTileAddress&)>& address,
                    const std::function<bool(const BITMAPINFOHEADER*, bool, int, int)>& place)
{
    const bool local = loop.local;
    TileFetches fetches(cj, *loop.paint, loop.pool, loop.background && !local);
    for (int y = loop.y0; y < loop.y1; ++y) {
        if (cancelled()) break;
        for (int x = loop.x0; x < loop.x1; ++x) {
            if (cancelled()) break;
            XyzTileAddress at;
            if (!address(x, y, at)) continue;
            const BITMAPINFOHEADER* tile = nullptr;
            bool isBlank = false;
            if (loop.knownMissing && !local && cj.IsNotFound(at.url)) {
                if (!loop.blank || !loop.blankOn404) continue;
                tile = loop.blank, isBlank = true;
            } else {
                if (!local) QDir().mkpath(at.folder);
                int32_t t = 0;
                tile = cj.LoadCachedTile(at.file, local ? 0 : 1, at.jpeg ? 1 : 0, &t);
                if (!tile && !local && !serverDown) {
                    if (fetches.Queues()) {
                        const int32_t values[4] = {x, y, 0, at.jpeg ? 1 : 0};
                        fetches.Queue(at.url, at.file, values);
                        continue;
                    }
                    CMemFile body(65536);
                    const int status = HttpGetToFile(at.url, &body);
                    if (!loop.otherServer)
                        NoteFetch(cj, status, serverDown);
                    else if (status != 200 && status != 404 && status != 0)
                        serverDown = true;
                    if (status == 200) {
                        tile = KeepDownloadedTile(&cj, at.file, DownloadedBytes(&body), at.jpeg, &t);
                    } else if (status == 404) {
                        if (!loop.blankOn404) continue;
                        tile = loop.blank, isBlank = true;
                    } else {
                        ZuLog::Print("_HttpRead [%s][%d] failed.", at.url, status);
                    }
                }
            }
            if (!tile) continue;
            if (place(tile, isBlank, x, y)) loop.filled = true;
            loop.drawn = true;
        }
    }
    if (!fetches.Queues()) return;
    if (loop.cancellable && cancelled()) {
        loop.cancelled = true;
        return;
    }
    fetches.Drain(
        serverDown, loop.pump, [&] { return loop.cancellable && cancelled(); },
        [&](const DownloadJob& job, const QByteArray& body) {
            const int x = job.values[0], y = job.values[1];
            if (!loop.otherServer)
                NoteFetch(cj, job.status, serverDown);
            else if (job.status != 200 && job.status != 404 && job.status != 0)
                serverDown = true;
            const BITMAPINFOHEADER* tile = nullptr;
            bool isBlank = false;
            if (job.status == 404) {
                if (!loop.blank || !loop.blankOn404) return true;
                tile = loop.blank, isBlank = true;
            } else if (!body.isEmpty()) {
                XyzTileAddress at;
                int32_t t = 0;
                if (address(x, y, at)) tile = KeepDownloadedTile(&cj, at.file, body, job.values[3] != 0, &t);
            }
            if (!tile) {
                ZuLog::Print("_HttpRead [%s][%d] %d bytes failed.", job.url, job.status, body.size());
                return true;
            }
            if (place(tile, isBlank, x, y)) {
                if (isBlank)
                    loop.blankFromPool = true;
                else
                    loop.realFromPool = true;
            } else if (!isBlank) {
                loop.drawn = true;
            }
            return true;
        });
    loop.left = fetches.Left();
}

}  // namespace

void QemPaint::DrawCjXyzTiles()
{
    if (IsCancelled() || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!current || !current->IsJgd() || !cj) return;
    // A layer faded all the way shows nothing.
    if (cj->GetOption(4) >= 100) return;
    XyzTileSetup setup;
    if (!PrepareXyzTiles(*cj, *current, setup)) return;
    int z = setup.z;
    const int grid = setup.grid, oneZoom = setup.oneZoom, gp = setup.gp, threads = setup.threads;
    const FRect& box = setup.box;
    const QString& base = setup.base;
    const bool local = setup.local, mercatorView = setup.mercatorView;
    const int64_t limit = setup.limit;
    const ZuDibPtr& blank = setup.blank;
    // While a failed fetch backs off only the caches are read.
    bool serverDown = cj->IsBackingOff();
    const int32_t kindWord = cj->GetXyzSelector();
    int32_t subMaps = cj->GetXyzBand();

    XyzTileSpan span;
    for (;;) {
        bool pool = false;
        if (!BeginXyzLevel(*cj, box, z, threads, local, span, pool)) return;
        const int x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
        const int64_t bytes = span.CompositeBytes();
        const bool wantComposite = bytes > 0 && bytes < limit && !printMode_ &&
                                   (gp != 0 || (oneZoom > 0 && z >= oneZoom) || mercatorView);
        bool drawn = false, left = false;
        for (int pass = 0; pass < 2 && !IsCancelled(); ++pass) {
            int32_t k = kindWord;
            if (pass == 1) {
                const int low = kindWord & 0xFF;
                if (!(kindWord & 0x10000000) || low < 2 || low > 4) break;
                k = (kindWord & ~0xFF) | 1;
            }
            std::unique_ptr<QemImage> composite;
            if (wantComposite && pass == 0) composite = MakeTileComposite(span);
            bool filled = false, realFromPool = false, blankFromPool = false;
            auto place = [&](const BITMAPINFOHEADER* tile, bool isBlank, int x, int y) {
                ZuDibPtr copy;
                const BITMAPINFOHEADER* dib = FilteredTile(*cj, tile, isBlank, copy);
                return PlaceXyzTile(composite.get(), dib, x, y, x0, y0, z, gp != 0, pass == 1 ? 1 : 0);
            };
            auto address = [&](int x, int y, XyzTileAddress& out) {
                QString rel, id, ext;
                const int type = cj->XyzTileUrl(x, y, z, rel, id, ext, k, subMaps);
                if (type < 1) return false;
                id = SafePathElement(id);
                ext = SafeTileExtension(ext);
                if (id.isEmpty() || ext.isEmpty()) return false;
                out.folder = base + id + u'/' + QString::number(z) + u'/' + QString::number(x);
                out.file = out.folder + u'/' + QString::number(y) + ext;
                out.jpeg = ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
                out.url = CjbkBaseUrl(type) + rel;
                return true;
            };
            XyzTileLoop loop;
            loop.x0 = x0, loop.x1 = x1, loop.y0 = y0, loop.y1 = y1;
            loop.pool = pool, loop.local = local;
            loop.blank = blank.get();
            loop.pump = [this] { PumpMessages(); };
            loop.paint = this, loop.background = printMode_ == 0;
            RunXyzTileLoop(
                *cj, loop, serverDown, [this] { return IsCancelled(); }, address, place);
            filled = loop.filled, realFromPool = loop.realFromPool, blankFromPool = loop.blankFromPool;
            if (loop.drawn) drawn = true;
            if (loop.left) left = true;
            if (composite && (filled || realFromPool || blankFromPool)) {
                _FPOINT corners[4];
                XyzRangeCorners(x0, y0, x1, y1, z, corners);
                ZuGdi* const savedGdi = gdi_;
                if (gp == 0) gdi_ = nullptr;
                DrawDib(composite->GetDib(), corners, 0xFFFFFF, nullptr, 0, 0xFFFFFF, 0, 0,
                        1 | ImageDrawFlags::MercatorRows);
                gdi_ = savedGdi;
                cjTilesDrawn_ = 1;
                drawn = (filled || realFromPool) && !blankFromPool;
            }
        }
        // Tiles still on their way are drawn by a later paint, at this zoom.
        if (drawn || left || z != 18) break;
        z = 17;
        if ((subMaps & 0xF) == 8) subMaps = (subMaps & ~0xF0) | ((subMaps & 0xF) << 4);
    }
    if (gp == 0 && grid != 0) StrokeXyzTileOutlines(span, z);
    RestoreTransform();
    DrawCjTileTitle();
}

void QemPaint::DrawCjLatestTiles()
{
    if (IsCancelled() || !project_) return;
    QemLayer* current = project_->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!current || !current->IsJgd() || !cj) return;
    const int grid = ZuProfile::GetInt(QStringLiteral("CJTILE"), QStringLiteral("GRID"), 0);
    const int mode = cj->GetLocalMode();
    const bool local = mode != 0;
    QString base;
    if (local) {
        base = WithSlash(cj->LocalFolderPath());
        if (base.isEmpty()) return;
        if (!(mode & 0x10)) base += QStringLiteral("CJ4/");
    } else {
        base = WithSlash(CjbkCacheFolder4());
        QDir().mkpath(base);
    }
    const int gp = settings_.CJBKGP;
    // Composing is asked for by "CJBKGP" alone; the budget still holds.
    const int64_t limit = int64_t(std::max(0, EnvInt("CJMaxDib", 128))) << 20;

    FRect box;
    if (!CjViewBox(current->Rec().JGD, box)) return;
    double px = device_.x1 - device_.x0;
    if (logPixels_ > settings_.CJBKDPI && logPixels_ > 0) px = px * settings_.CJBKDPI / logPixels_;
    int zflags = 1;
    if (ViewTransform::IsWebMercatorLayer(current)) zflags |= 2;
    int z = ScaleToTileZoom(box.x1 - box.x0, px, zflags);
    if (z < 0) {
        RestoreTransform();
        return;
    }
    if (const int fix = EnvInt("CjBkFixLevel", 0); fix > 0) z = cj->ClampZoom(z, fix);
    const int threads = CjbkDownloadThreads();
    int32_t subMaps = cj->GetXyzSelection()[0];
    int32_t overlay = cj->GetXyzSelection()[1];
    // While a failed fetch backs off only the caches are read.
    bool serverDown = cj->IsBackingOff();

    // The file of a tile: in the cache, the level folder and the hash of
    // its data set and name; in the local tree, the service's own layout.
    auto tileFile = [&](const QString& levelFolder, const QString& dataSet, const QString& fileName) {
        const QString set = SafePathElement(dataSet), name = SafePathElement(fileName);
        if (set.isEmpty() || name.isEmpty()) return QString();
        if (!local) return levelFolder + TileCacheHash(levelFolder + set + u'/' + name);
        QString folder = (mode & 0x10) ? base : base + set + u'/';
        folder += QStringLiteral("latest/") + QString::number(z);
        for (int i = 0; i < 6; ++i) folder += u'/' + QString(name.at(i)) + name.at(7 + i);
        return folder + u'/' + name;
    };
    XyzTileSpan span;
    QString title;
    for (;;) {
        bool pool = false;
        if (!BeginXyzLevel(*cj, box, z, threads, local, span, pool)) return;
        const int x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
        const QString levelFolder = base + QString::number(z) + u'/';
        if (!local) QDir().mkpath(levelFolder);
        const int64_t bytes = span.CompositeBytes();
        std::unique_ptr<QemImage> composite;
        if (gp != 0 && bytes > 0 && bytes < limit) composite = MakeTileComposite(span);
        if (composite) overlay = 0;
        bool drawn = false, filled = false;
        TileFetches fetches(*cj, *this, pool, printMode_ == 0 && !local);
        for (int pass = 0; pass < 2 && !IsCancelled(); ++pass) {
            if (pass == 1) {
                if (overlay <= 3) break;
                overlay = z >= 9 && z <= 14 ? 2 : 0;
            }
            auto place = [&](const BITMAPINFOHEADER* tile, int x, int y) {
                ZuDibPtr copy;
                const BITMAPINFOHEADER* dib = FilteredTile(*cj, tile, false, copy);
                if (PlaceXyzTile(composite.get(), dib, x, y, x0, y0, z, false, pass == 1 ? 1 : 0))
                    filled = true;
            };
            for (int y = y0; y < y1; ++y) {
                if (IsCancelled()) break;
                for (int x = x0; x < x1; ++x) {
                    if (IsCancelled()) break;
                    QString rel, fileName, dataSet;
                    const int type = cj->LatestTileUrl(x, y, z, subMaps, overlay, rel, fileName, dataSet);
                    if (pass == 0) title = cj->GetCurrentTitle();
                    const QString file = tileFile(levelFolder, dataSet, fileName);
                    if (file.isEmpty()) continue;
                    const bool jpeg = fileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
                    const QString url = CjbkBaseUrl(type) + rel;
                    int32_t t = 0;
                    const BITMAPINFOHEADER* tile = cj->LoadCachedTile(file, 1, jpeg ? 1 : 0, &t);
                    if (!tile && !local && !serverDown) {
                        if (fetches.Queues()) {
                            const int32_t values[4] = {x, y, 0, jpeg ? 1 : 0};
                            fetches.Queue(url, file, values);
                            continue;
                        }
                        CMemFile body(65536);
                        const int status = HttpGetToFile(url, &body);
                        NoteFetch(*cj, status, serverDown);
                        if (status == 200)
                            tile = KeepDownloadedTile(cj, file, DownloadedBytes(&body), jpeg, &t);
                        else
                            ZuLog::Print("_HttpRead [%s] failed.", url);
                    }
                    if (!tile) continue;
                    place(tile, x, y);
                    drawn = true;
                }
            }
            if (fetches.Queues()) {
                fetches.Drain(
                    serverDown, [this] { PumpMessages(); }, [] { return false; },
                    [&](const DownloadJob& job, const QByteArray& body) {
                        NoteFetch(*cj, job.status, serverDown);
                        const int x = job.values[0], y = job.values[1];
                        QString rel, fileName, dataSet;
                        cj->LatestTileUrl(x, y, z, subMaps, overlay, rel, fileName, dataSet);
                        int32_t t = 0;
                        const BITMAPINFOHEADER* tile = KeepDownloadedTile(
                            cj, tileFile(levelFolder, dataSet, fileName), body, job.values[3] != 0, &t);
                        if (!tile) {
                            ZuLog::Print("_HttpRead [%s] failed.", job.url);
                            return true;
                        }
                        place(tile, x, y);
                        drawn = true;
                        return true;
                    });
            }
            if (composite && filled) {
                _FPOINT corners[4];
                XyzRangeCorners(x0, y0, x1, y1, z, corners);
                DrawDib(composite->GetDib(), corners, 0xFFFFFF, nullptr, 0, 0xFFFFFF, 0, 0, 1);
                cjTilesDrawn_ = 1;
                composite.reset();
            }
        }
        // Tiles still on their way are drawn by a later paint, at this zoom.
        if (drawn || fetches.Left()) break;
        if (z == 18) {
            z = 17;
            if ((subMaps & 0xF) == 8) {
                subMaps = (subMaps & ~0xF0) | ((subMaps & 0xF) << 4);
                overlay = 0;
            }
            continue;
        }
        if (z >= 15 && z <= 17 && (overlay == 2 || overlay == 3)) {
            overlay = 0;
            continue;
        }
        break;
    }
    if (!title.isEmpty()) cj->SetCurrentTitle(title);
    if (gp == 0 && grid != 0) StrokeXyzTileOutlines(span, z);
    RestoreTransform();
    DrawCjTileTitle();
}

void QemPaint::DrawCjMapSets()
{
    if (IsCancelled() || !project_) return;
    const int kind = dispMode_ ? dispMode_->GetParams()->BkMapType : 0;
    QemLayer* current = project_->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (kind == 0 || !current || !current->IsJgd() || !cj || cj->GetOption(4) >= 100) return;
    const std::vector<CjbkLayerSet>& sets = cj->LayerSets();
    if (sets.empty()) return;
    // The set chosen by the map kind is drawn as the active one; the
    // layer's own entry 0 stays as the user left it.
    const int b = int(cj->GetMapKind()) - 30;
    const CjbkLayerSet active = b >= 1 && size_t(b) < sets.size() ? sets[size_t(b)] : sets[0];
    bool based = false;
    for (size_t i = 1; i < sets.size(); ++i)
        if (sets[i].name == QLatin1String("@base")) {
            const CjbkLayerSet base = sets[i];
            DrawCjMapSet(base, false);
            based = true;
            break;
        }
    if (!IsCancelled()) DrawCjMapSet(active, based);
}

void QemPaint::DrawCjMapSet(const CjbkLayerSet& set, bool overBase)
{
    if (!project_) return;
    QemLayer* current = project_->GetCurLayer();
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!current || !cj) return;
    XyzTileSetup setup;
    if (!PrepareXyzTiles(*cj, *current, setup)) return;
    int z = std::clamp(setup.z, 0, CjbkLayerSet::kLevels - 1);
    // While a failed fetch backs off only the caches are read.
    bool serverDown = cj->IsBackingOff();
    bool ranged = false;
    XyzTileSpan span;
    for (int l = 0; l < set.levels[size_t(z)].size(); ++l) {
        if (IsCancelled()) break;
        const bool overlay = overBase || l >= 1;
        QString m = set.levels[size_t(z)].at(l);
        bool lost = false;
        for (int i = 0; i < 20; ++i) {
            if (m == QLatin1String("@up")) {
                if (z < 18) ++z;
            } else if (m == QLatin1String("@low")) {
                if (z > 3) --z;
            } else {
                break;
            }
            // A zoom with an empty list ends the redirects: the position
            // is skipped.
            if (set.levels[size_t(z)].isEmpty()) {
                lost = true;
                break;
            }
            m = set.levels[size_t(z)].at(0);
        }
        if (lost) continue;
        span = XyzSpanOf(setup.box, z);
        const int x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
        if (!span.Reasonable()) continue;
        ranged = true;
        std::vector<const XyzMapEntry*> offered;
        XyzCatalogue::Get().ListByZoom(z, offered);
        const XyzMapEntry* record = nullptr;
        for (const XyzMapEntry* e : offered)
            if (e->id == m) record = e;
        if (!record) continue;
        const QString folder = SafePathElement(XyzMapFolder(record->id));
        QString ext = record->extension.startsWith(u'.') ? record->extension : u'.' + record->extension;
        ext = SafeTileExtension(ext);
        if (folder.isEmpty() || ext.isEmpty()) continue;
        const bool jpeg = ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
        const int blend = record->value1, alpha = record->value2;
        const bool pool = StartTilePool(*cj, span, z, setup.threads, setup.local, printMode_ == 0);
        const int64_t bytes = span.CompositeBytes();
        const bool askComposite =
            setup.gp > 0 ||
            (setup.gp == 0 && ((setup.oneZoom > 0 && z >= setup.oneZoom) || setup.mercatorView));
        std::unique_ptr<QemImage> composite;
        if (askComposite && bytes > 0 && bytes < setup.limit && !printMode_)
            composite = MakeTileComposite(span);
        bool drawnMap = false, filled = false, realFromPool = false, blankFromPool = false;
        auto place = [&](const BITMAPINFOHEADER* tile, bool isBlank, int x, int y) {
            ZuDibPtr copy;
            const BITMAPINFOHEADER* dib = FilteredTile(*cj, tile, isBlank, copy);
            return PlaceXyzTile(composite.get(), dib, x, y, x0, y0, z, askComposite, overlay ? 1 : 0, blend,
                                uint32_t(alpha));
        };
        auto address = [&](int x, int y, XyzTileAddress& out) {
            out.folder = setup.base + folder + u'/' + QString::number(z) + u'/' + QString::number(x);
            out.file = out.folder + u'/' + QString::number(y) + ext;
            out.jpeg = jpeg;
            out.url = QStringLiteral("%1%2/%3/%4%5").arg(record->urlBase).arg(z).arg(x).arg(y).arg(ext);
            return true;
        };
        XyzTileLoop loop;
        loop.x0 = x0, loop.x1 = x1, loop.y0 = y0, loop.y1 = y1;
        loop.pool = pool, loop.local = setup.local;
        loop.blank = setup.blank.get();
        // An overlay leaves the tiles the server lacks to what lies below.
        loop.blankOn404 = !overlay;
        loop.knownMissing = true;
        loop.cancellable = true;
        loop.pump = [this] { PumpMessages(); };
        loop.paint = this, loop.background = printMode_ == 0;
        RunXyzTileLoop(
            *cj, loop, serverDown, [this] { return IsCancelled(); }, address, place);
        if (loop.cancelled) break;
        filled = loop.filled, realFromPool = loop.realFromPool, blankFromPool = loop.blankFromPool;
        drawnMap = loop.drawn;
        if (composite && (filled || realFromPool || blankFromPool)) {
            _FPOINT corners[4];
            XyzRangeCorners(x0, y0, x1, y1, z, corners);
            DrawDib(composite->GetDib(), corners, 0xFFFFFF, nullptr, overlay ? 1 : 0, 0xFFFFFF, blend,
                    uint32_t(alpha), 1 | ImageDrawFlags::MercatorRows);
            cjTilesDrawn_ = 1;
            if ((filled || realFromPool) && !blankFromPool) drawnMap = true;
        }
        if (drawnMap) cj->SetCurrentTitle(QStringLiteral("%1 (Zoomレベル %2）").arg(record->title).arg(z));
    }
    cj->FlushDownloads();
    if (setup.gp == 0 && setup.grid != 0 && ranged) StrokeXyzTileOutlines(span, z);
    RestoreTransform();
    DrawCjTileTitle();
}

void QemPaint::DrawXyzTileSource(const CjbkWebSource* entry)
{
    if (IsCancelled() || !entry || !project_) return;
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    QemLayer* current = project_->GetCurLayer();
    if (!cj || !current || entry->key.isEmpty() || entry->parameter.isEmpty()) return;
    const int alpha = entry->option, alphaLevel = entry->opacity & 0xFF;
    if (alpha != 0 && entry->opacity == 0) return;
    // The cache path is made of the source's name and extension: neither
    // may lead out of the cache root, nor write a file of another kind.
    const QString ext = SafeTileExtension(entry->parameter);
    if (ext.isEmpty()) return;
    QString source = entry->key;
    const bool web = source.startsWith(QLatin1String("http"));
    QString name;
    if (web) {
        if (source.endsWith(u'/')) source.chop(1);
        name = SafePathElement(source.mid(source.lastIndexOf(u'/') + 1));
        if (name.isEmpty()) return;
        source += u'/';
    } else {
        if (source.endsWith(u'/') || source.endsWith(u'\\')) source.chop(1);
        // A project written on Windows names the folder its own way.
        if (source.contains(u'\\') || (source.size() >= 2 && source.at(1) == u':'))
            source = NativePath::Resolve(source);
        if (source.isEmpty()) return;
        source += u'/';
    }

    const int minZoom = entry->pair1[0], maxZoom = entry->pair1[1];
    const int showMin = entry->pair2[0], showMax = entry->pair2[1];
    int zoomFlags = 0;
    if (maxZoom > minZoom)
        zoomFlags = 0x10000 | (maxZoom << 8);
    else if (entry->key.contains(QLatin1String("aac-")))
        zoomFlags = 0x10000 | (20 << 8);
    XyzTileSetup setup;
    if (!PrepareXyzTiles(*cj, *current, setup, zoomFlags, false)) return;
    int z = setup.z;
    if (showMin < showMax) {
        if (z < showMin || z > showMax) {
            RestoreTransform();
            return;
        }
        z = std::min(std::max(z, minZoom), maxZoom);
    } else if (minZoom > 0 && z < minZoom) {
        if (z < minZoom - 2) {
            RestoreTransform();
            return;
        }
        z = minZoom;
    }
    if (setup.threads > 1) cj->StartDownloads(setup.threads);
    const XyzTileSpan span = XyzSpanOf(setup.box, z);
    if (!span.Reasonable()) {
        RestoreTransform();
        return;
    }
    const int x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
    const int64_t bytes = span.CompositeBytes();
    const bool compose = bytes < setup.limit &&
                         (setup.gp != 0 || (setup.oneZoom > 0 && z >= setup.oneZoom) || setup.mercatorView);
    std::unique_ptr<QemImage> composite;
    if (compose && bytes > 0) composite = MakeTileComposite(span);
    const QString root = setup.base + QStringLiteral("CJ4Y/");
    if (web) QDir().mkpath(root);
    const bool jpeg = ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
    const int64_t side = int64_t(1) << std::clamp(z, 0, 30);

    auto address = [&](int x, int y, XyzTileAddress& out) {
        if (x < 0 || y < 0 || x >= side || y >= side) return false;
        const QString zxy = QString::number(z) + u'/' + QString::number(x);
        out.jpeg = jpeg;
        if (!web) {
            out.file = source + zxy + u'/' + QString::number(y) + ext;
            return true;
        }
        out.url = source + zxy + u'/' + QString::number(y) + ext;
        out.folder = root + name + u'/' + zxy;
        out.file = out.folder + u'/' + QString::number(y) + ext;
        return true;
    };
    auto place = [&](const BITMAPINFOHEADER* tile, bool, int x, int y) {
        if (composite && composite->CopyBlock((x - x0) * 256, (y - y0) * 256, tile->biWidth,
                                              std::abs(tile->biHeight), tile, nullptr, 0, 0, 0, 0))
            return true;
        // A tile with a transparent colour of its own arrives with it
        // cleared (32 bits); the others may take the source's colour.
        int tp = 0;
        COLORREF key = 0xFFFFFF;
        if (tile->biBitCount != 32 && (uint32_t(entry->last) & 0x80000000u))
            tp = 1, key = entry->last & 0xFFFFFF;
        _FPOINT corners[4];
        XyzTileCorners(x, y, z, corners);
        ZuGdi* const savedGdi = gdi_;
        if (!compose) gdi_ = nullptr;
        DrawDib(const_cast<BITMAPINFOHEADER*>(tile), corners, 0xFFFFFF, nullptr, tp, key, alpha, alphaLevel,
                1);
        gdi_ = savedGdi;
        return false;
    };
    XyzTileLoop loop;
    loop.x0 = x0, loop.x1 = x1, loop.y0 = y0, loop.y1 = y1;
    loop.local = !web;
    loop.blankOn404 = false;
    loop.otherServer = true;
    // Only the caches are read for a server the user has not allowed.
    bool serverDown = web && !ZuFile::MayContact(source);
    loop.pump = [this] { PumpMessages(); };
    loop.paint = this, loop.background = printMode_ == 0;
    RunXyzTileLoop(
        *cj, loop, serverDown, [this] { return IsCancelled(); }, address, place);
    if (composite && loop.filled) {
        _FPOINT corners[4];
        XyzRangeCorners(x0, y0, x1, y1, z, corners);
        DrawDib(composite->GetDib(), corners, 0xFFFFFF, nullptr, 1, 0xFFFFFF, alpha, alphaLevel,
                1 | ImageDrawFlags::MercatorRows);
    }
    composite.reset();
    RestoreTransform();
}
