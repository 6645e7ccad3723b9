// The national mapping service's centre-line vector tiles at zoom 16:
// the tiles that cover the view are fetched (or read from the tile
// layer's local folder) and kept as layers in three wide-area slots of the
// project, which the slot painter then draws in the same pass.

#include <algorithm>
#include <cmath>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/view_transform.h"
#include "engine/paint/web_fetch.h"
#include "engine/project/qem_mgr.h"
#include "engine/web/background_fetch.h"
#include "engine/web/cjvec_layer.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_waline.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_log.h"
#include "util/core/zu_path.h"

namespace {

struct VectorKind {
    int bit;
    const char* urlFolder;
    const char* fileName;
    const char16_t* slotTitle;
};
const VectorKind kKinds[] = {
    {0, "experimental_rdcl/", "rdcl.geojson", u"道路中心線"},
    {1, "experimental_railcl/", "railcl.geojson", u"鉄道中心線"},
    {2, "experimental_rvrcl/", "rvrcl.geojson", u"河川中心線"},
};
constexpr int kTileZoom = 16;
constexpr int kMaxTileSpan = 1000;
// What one paint may spend on fetching (one by one) and on waiting for the
// pool's downloads it queued: a tile that has not come by then is taken,
// and drawn, at a later paint.
constexpr int kFetchBudgetMs = 1500;
constexpr int kDrainBudgetMs = 1000;

QString TileKey(const VectorKind& k, int x, int y)
{
    return QStringLiteral("%1_%2_%3_%4").arg(QLatin1String(k.fileName)).arg(kTileZoom).arg(x).arg(y);
}

QString TileFolder(const QString& root, const VectorKind& k, int x)
{
    return QStringLiteral("%1%2/%3/%4").arg(root, QLatin1String(k.fileName)).arg(kTileZoom).arg(x);
}

QString TileFile(const QString& folder, const VectorKind& k, int x, int y)
{
    return QStringLiteral("%1/%2_%3_%4_%5.geojson")
        .arg(folder, QLatin1String(k.fileName))
        .arg(kTileZoom, 2, 10, QLatin1Char('0'))
        .arg(x)
        .arg(y);
}

// A failure other than a missing tile backs the tile layer off, so later
// paints draw what they have without asking again.
void NoteStatus(QemCJBK& cj, int status)
{
    if (status == 200)
        cj.NoteFetchSuccess();
    else if (status != 404 && status != 0)
        cj.NoteFetchFailure(status);
}

}  // namespace

std::unique_ptr<QemLayer> QemPaint::ReadVectorTile(const QString& path, int)
{
    return CjvecLoadLayer(path, nullptr, 0, nullptr, nullptr);
}

void QemPaint::DrawGeoJsonTiles(int code, bool)
{
    if (code < 801 || code > 899 || redrawMode_ != 0 || IsCancelled() || !project_) return;
    // Once per project and paint: later wide-area codes find the slots set.
    if (geoJsonTilesFor_ == project_) return;
    geoJsonTilesFor_ = project_;
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    auto* line = dynamic_cast<QemWaLine*>(project_->GetWaLine());
    if (!cj || !line || (cj->GetVectorBits() & 7) == 0) return;

    // 1. The tile layer's scale control, read with the controls on.
    const int savedSwitch = scaleControlOn_;
    scaleControlOn_ = 1;
    const int visible = IsStyleScaleVisible(cj->GetScaleCtrl());
    scaleControlOn_ = savedSwitch;
    if (!visible) return;

    // 2. The tile root: the cache beside the raster tiles, or the local
    // folder (with "CJ4/" unless the mode says the tiles lie in it).
    const bool local = cj->GetLocalMode() != 0;
    QString root;
    if (local) {
        root = cj->LocalFolderPath();
        if (root.isEmpty()) return;
        if (!root.endsWith(u'/')) root += u'/';
        if (!(cj->GetLocalMode() & 0x10)) root += QStringLiteral("CJ4/");
    } else {
        root = CjbkCacheFolder4();
        QDir().mkpath(root);
    }

    // 3-4. The view in degrees and its zoom; tiles only at 16 and closer,
    // always those of level 16.
    QemLayer* current = project_->GetCurLayer();
    FRect v;
    if (!CjViewBox(current ? current->Rec().JGD : 1, v)) return;
    int flags = 1;
    if (current && ViewTransform::IsWebMercatorLayer(current)) flags |= 2;
    const int z = ScaleToTileZoom(v.x1 - v.x0, double(int(device_.x1 - device_.x0)), flags);
    if (z < kTileZoom) {
        RestoreTransform();
        return;
    }

    // 6. The tile range (exclusive ends).
    double xa = 0, ya = 0, xb = 0, yb = 0;
    LonLatToTileXY(v.x0, v.y0, kTileZoom, &xa, &ya);
    LonLatToTileXY(v.x1, v.y1, kTileZoom, &xb, &yb);
    if (xa > xb) std::swap(xa, xb);
    if (ya > yb) std::swap(ya, yb);
    const double fx0 = std::floor(xa), fx1 = std::floor(xb) + 1, fy0 = std::floor(ya),
                 fy1 = std::floor(yb) + 1;
    if (!(fx1 - fx0 <= kMaxTileSpan) || !(fy1 - fy0 <= kMaxTileSpan) || fx1 < fx0 || fy1 < fy0) {
        RestoreTransform();
        return;
    }
    const int x0 = int(fx0), x1 = int(fx1), y0 = int(fy0), y1 = int(fy1);
    if (!local) QDir().mkpath(QStringLiteral("%1%2/").arg(root).arg(kTileZoom));

    // 5. Downloads: through the pool unless the range leaves the grid.
    int threads = CjbkDownloadThreads();
    if (x0 < 0 || x1 >= 65536) threads = 1;
    const bool pool = threads > 1;
    DownloadQueue& queue = cj->VectorQueue();
    if (pool && queue.PendingCount() == 0) queue.Start(threads);

    // 7. The slot cache holds the tiles of a view.
    if (line->GetCacheCapacity() < 256) line->SetCacheCapacity(256);

    const QString urlBase = CjbkBaseUrl(3);
    const QString projectPath = project_->GetPathName();
    QElapsedTimer clock;
    clock.start();
    // Fetching stops for this paint at the first failure and while the
    // tile layer backs off after earlier ones.
    bool fetch = !cj->IsBackingOff();
    int queuedNow = 0;
    // A view's paint never waits on the server past its network wait: the
    // tiles it lacks are fetched in the background into their files, which
    // a later paint (the one an arrival brings) reads. A printed page takes
    // them one by one or through the pool.
    const bool background = printMode_ == 0;
    struct Waiting {
        QString url, file, key;
        int kind = 0;
        BackgroundFetch::State state = BackgroundFetch::State::kNone;
    };
    std::vector<Waiting> waiting;

    auto slotOf = [&](const VectorKind& k) -> QemWvecSlot* {
        const QString title = QString::fromUtf16(k.slotTitle);
        int index = line->FindSlot(title);
        if (index < 0) {
            // An empty slot of another kind (its tiles not come yet) keeps
            // its title.
            auto isKindSlot = [](const QString& t) {
                for (const VectorKind& other : kKinds)
                    if (t == QString::fromUtf16(other.slotTitle)) return true;
                return false;
            };
            for (int i = 0; i < line->GetSlotCount() && index < 0; ++i)
                if (line->GetSlot(i)->GetLayerCount() < 1 && !isKindSlot(line->GetSlot(i)->GetTitle())) {
                    line->GetSlot(i)->SetTitle(&title);
                    index = i;
                }
            if (index < 0) index = line->AddSlot(title) - 1;
        }
        QemWvecSlot* slot = line->GetSlot(index);
        if (slot) slot->SetLayerSlave(1);
        return slot;
    };
    auto add = [&](QemWvecSlot* slot, const QString& file, const QString& key) {
        std::unique_ptr<QemLayer> layer = ReadVectorTile(file, 0);
        if (!layer) return false;
        layer->SetTitle(&key);
        slot->AddLayer(std::shared_ptr<QemLayer>(std::move(layer)), 1);
        return true;
    };
    // A finished download: a whole 200 body is stored (written beside its
    // name and renamed) and read; a 404 is remembered; others are dropped.
    auto take = [&](DownloadJob& job) {
        const auto it = cj->VectorPending().find(job.url);
        const QString key = it != cj->VectorPending().end() ? it->second : QString();
        if (it != cj->VectorPending().end()) cj->VectorPending().erase(it);
        const int kind = job.values[2];
        if (key.isEmpty() || kind < 0 || kind > 2) return;
        const VectorKind& k = kKinds[kind];
        const QString file = TileFile(TileFolder(root, k, job.values[0]), k, job.values[0], job.values[1]);
        NoteStatus(*cj, job.status);
        const QByteArray body = job.status == 200 ? DownloadedBytes(job.stream.get()) : QByteArray();
        job.stream.reset();
        if (job.status == 404) {
            cj->AddVectorTileNotFound(job.url);
            return;
        }
        if (body.isEmpty() || !StoreTileFile(file, body)) {
            ZuLog::Print("_HttpRead [%s][%d] %d bytes failed.", job.url, job.status, body.size());
            return;
        }
        if (QemWvecSlot* slot = slotOf(k)) add(slot, file, key);
    };
    auto takeFinished = [&] {
        int n = 0;
        for (;;) {
            DownloadJob job;
            int running = 0;
            if (!queue.TakeFinished(job, &running)) return n;
            take(job);
            ++n;
        }
    };
    // Downloads queued by earlier paints that have come meanwhile.
    takeFinished();

    // 8. Each kind the tile layer shows.
    for (int kind = 0; kind < 3; ++kind) {
        const VectorKind& k = kKinds[kind];
        if (!(cj->GetVectorBits() & (1 << k.bit))) continue;
        QemWvecSlot* slot = slotOf(k);
        if (!slot) continue;
        for (int y = y0; y < y1 && !IsCancelled(); ++y) {
            for (int x = x0; x < x1 && !IsCancelled(); ++x) {
                const QString key = TileKey(k, x, y);
                const int entry = slot->FindLayerInfoByTitle(key, nullptr);
                if (entry >= 0) {
                    const QString stored = slot->GetEntryPath(entry);
                    if (QFileInfo::exists(stored) || !ZuPath::LocateFile(stored, projectPath).isEmpty())
                        continue;
                }
                const QString url = QStringLiteral("%1%2%3/%4/%5.geojson")
                                        .arg(urlBase, QLatin1String(k.urlFolder))
                                        .arg(kTileZoom)
                                        .arg(x)
                                        .arg(y);
                if (cj->IsVectorTileNotFound(url) || cj->VectorPending().count(url)) continue;
                const QString folder = TileFolder(root, k, x);
                const QString file = TileFile(folder, k, x, y);
                if (QFileInfo::exists(file)) {
                    if (add(slot, file, key)) continue;
                    // A tile that does not read is fetched again.
                    QFile::remove(file);
                }
                if (local || !fetch) continue;
                if (background) {
                    // What an earlier paint stopped waiting for and has
                    // failed since is told now.
                    int status = 0;
                    const auto ended = BackgroundFetch::Wait(file, 0, nullptr, nullptr, &status);
                    if (ended != BackgroundFetch::State::kNone && ended != BackgroundFetch::State::kRunning)
                        BackgroundFetch::Forget(file, false);
                    if (ended == BackgroundFetch::State::kFailed) {
                        NoteStatus(*cj, status);
                        if (status == 404)
                            cj->AddVectorTileNotFound(url);
                        else
                            fetch = false;
                        continue;
                    }
                    // One asked for by an earlier paint is read when it has
                    // come; this paint does not wait for it again.
                    if (ended == BackgroundFetch::State::kRunning) continue;
                    waiting.push_back(
                        {url, file, key, kind,
                         BackgroundFetch::Request(file, {url}, QString(), QString(), &HttpGetBytes)});
                    continue;
                }
                if (!pool) {
                    if (clock.hasExpired(kFetchBudgetMs)) {
                        fetch = false;
                        continue;
                    }
                    CMemFile body(65536);
                    const int status = HttpGetToFile(url, &body);
                    NoteStatus(*cj, status);
                    if (status == 404) {
                        cj->AddVectorTileNotFound(url);
                    } else if (status == 200 && StoreTileFile(file, DownloadedBytes(&body))) {
                        add(slot, file, key);
                    } else {
                        ZuLog::Print("_HttpRead [%s][%d] failed.", url, status);
                        if (status != 200) fetch = false;
                    }
                    continue;
                }
                const int32_t values[4] = {x, y, kind, 2};
                cj->QueueVectorTile(url, key, std::make_unique<CMemFile>(65536), values);
                ++queuedNow;
            }
        }
    }

    // 8.2. The background fetches of this paint, for the paint's wait at
    // most, events handled meanwhile.
    if (!waiting.empty()) {
        using BackgroundFetch::State;
        QElapsedTimer waited;
        waited.start();
        while (!waiting.empty() && !IsCancelled()) {
            for (auto it = waiting.begin(); it != waiting.end();) {
                int status = 0;
                // One that found every fetch slot taken asks again.
                if (it->state == State::kNone)
                    it->state =
                        BackgroundFetch::Request(it->file, {it->url}, QString(), QString(), &HttpGetBytes);
                const State state = it->state == State::kNone
                                        ? State::kNone
                                        : BackgroundFetch::Wait(it->file, 0, nullptr, nullptr, &status);
                if (state == State::kNone || state == State::kRunning) {
                    ++it;
                    continue;
                }
                BackgroundFetch::Forget(it->file, false);
                NoteStatus(*cj, state == State::kArrived ? 200 : status);
                if (state == State::kArrived) {
                    const VectorKind& k = kKinds[it->kind];
                    QemWvecSlot* slot = slotOf(k);
                    if (!slot || !add(slot, it->file, it->key)) QFile::remove(it->file);
                } else if (status == 404) {
                    cj->AddVectorTileNotFound(it->url);
                }
                it = waiting.erase(it);
            }
            const int left = NetworkWaitLeft() - int(waited.elapsed());
            // Only for fetches of this paint: slots held by an earlier
            // paint's (a stalled server's) are not waited for.
            const auto own = std::find_if(waiting.begin(), waiting.end(),
                                          [](const Waiting& w) { return w.state == State::kRunning; });
            if (own == waiting.end() || left <= 0) break;
            BackgroundFetch::Wait(own->file, std::min(left, 20), nullptr);
            PumpMessages();
        }
        NoteNetworkWait(waited.elapsed());
    }

    // 8.3. The downloads of this paint, woken as each ends, for a short
    // while; what is still running is taken by a later paint.
    if (queuedNow > 0) {
        QElapsedTimer drain;
        drain.start();
        while (!cj->VectorPending().empty() && !IsCancelled() && !drain.hasExpired(kDrainBudgetMs)) {
            if (takeFinished() > 0) continue;
            if (queue.PendingCount() == 0) break;
            queue.WaitForFinished(int(std::max<qint64>(1, kDrainBudgetMs - drain.elapsed())));
        }
    }
    // Addresses whose jobs a flush elsewhere dropped are asked again.
    if (queue.PendingCount() == 0) cj->VectorPending().clear();

    // 9.
    RestoreTransform();
}
