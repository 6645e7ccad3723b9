// The tile layer's KML links, drawn with the national tiles: image
// services answering a bounding-box query with ground overlays, and KML or
// KMZ documents with network links, vector features, ground overlays and
// screen overlays. Everything runs inside the paint pass, so every fetch is
// bounded (web_fetch.h), one failed fetch ends the fetching of this paint,
// and a link walk ends at a fixed depth with each address read once.

#include <algorithm>
#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include "engine/layer/qem_layer.h"
#include "engine/overlay/kml_reader.h"
#include "engine/overlay/qem_screen_overlay.h"
#include "engine/paint/cj_tiles.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/kml_link_paths.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/web_fetch.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/web/background_fetch.h"
#include "engine/web/qem_cjbk.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"

namespace {

// The largest document or image a link may bring.
constexpr int64_t kMaxLinkBytes = int64_t(32) << 20;

QemPaint::KmlLinkFetcher& LinkFetcher()
{
    static QemPaint::KmlLinkFetcher fetcher;
    return fetcher;
}

bool Outside(const FRect& r, const FRect& view)
{
    return r.x0 > view.x1 || r.x1 < view.x0 || r.y0 > view.y1 || r.y1 < view.y0;
}

bool NoRegion(const FRect& r) { return !(r.x1 - r.x0 > 0); }

QString UpToLastSlash(const QString& address)
{
    const int slash = int(address.lastIndexOf(u'/'));
    return slash < 0 ? QString() : address.left(slash + 1);
}

// This user's cache folder of one kind of link image (mode 0700).
QString LinkCacheFolder(const char* leaf)
{
    const QString folder = CjbkCacheFolder4() + QLatin1String(leaf) + u'/';
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

bool IsJpegAddress(const QString& href)
{
    return href.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive) > 0;
}

}  // namespace

QString UrlResolveDotDot(const QString& address) { return NormalizeDotDot(address); }

bool IsKmlLinkWebAddress(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString KmlBboxQueryUrl(const QString& address, const FRect& view)
{
    auto fixed = [](double v) { return QString::number(v, 'f', 9); };
    return address + (address.contains(u'?') ? u'&' : u'?') + QStringLiteral("BBOX=") + fixed(view.x0) +
           u',' + fixed(view.y0) + u',' + fixed(view.x1) + u',' + fixed(view.y1);
}

QString KmlLinkAbsoluteHref(const QString& documentAddress, const QString& href)
{
    if (IsKmlLinkWebAddress(href)) return href;
    const QString joined = UpToLastSlash(documentAddress) + href;
    if (!IsKmlLinkWebAddress(joined)) return UrlResolveDotDot(joined);
    // The steps apply to the path alone: climbing above the root stays at
    // the root, and never reaches into the host's name.
    const int pathAt = int(joined.indexOf(u'/', joined.indexOf(QLatin1String("://")) + 3));
    if (pathAt < 0) return joined;
    QString path = UrlResolveDotDot(joined.mid(pathAt));
    while (path.startsWith(QLatin1String("/../"))) path.remove(0, 3);
    if (path == QLatin1String("/..")) path = QStringLiteral("/");
    return joined.left(pathAt) + path;
}

void QemPaint::SetKmlLinkFetcher(KmlLinkFetcher fetcher) { LinkFetcher() = std::move(fetcher); }

int QemPaint::FetchKmlLinkBytes(const QString& url, QByteArray& body)
{
    body.clear();
    if (kmlFetchDown_ || !IsKmlLinkWebAddress(url) || !ZuFile::MayContact(url)) return 0;
    int status = 0;
    if (LinkFetcher()) {
        status = LinkFetcher()(url, body);
    } else if (printMode_ == 0) {
        // A view's paint waits its second at most: the rest comes in the
        // background, for the paint its arrival brings.
        QElapsedTimer waited;
        waited.start();
        status = FetchForView(
            url, NetworkWaitLeft(), [this] { PumpMessages(); }, body, kMaxLinkBytes);
        NoteNetworkWait(waited.elapsed());
    } else {
        CMemFile file(65536);
        status = HttpGetToFile(url, &file);
        if (status == 200) {
            const uint64_t n = file.GetLength();
            if (n > uint64_t(kMaxLinkBytes)) {
                status = -1;
            } else {
                body.resize(qsizetype(n));
                file.Seek(0, CFile::begin);
                if (n && file.Read(body.data(), unsigned(n)) != n) status = -1;
            }
        }
    }
    if (status != 200 || body.size() > kMaxLinkBytes) body.clear();
    // A server that does not answer costs this paint one wait, not one per
    // link and image.
    if (status < 0) kmlFetchDown_ = true;
    return body.isEmpty() ? (status == 200 ? -1 : status) : status;
}

const BITMAPINFOHEADER* QemPaint::LoadKmlLinkImage(QemCJBK& layer, KmlReader& reader, const QString& folder,
                                                   const QString& href, int32_t* transparency, ZuDibPtr& own)
{
    *transparency = 0;
    if (href.isEmpty()) return nullptr;
    if (!IsKmlLinkWebAddress(href)) {
        // A file of the document's own folder or archive: read as it is.
        int32_t key = 0;
        own = reader.LoadOverlayImage(href, key);
        if (own) *transparency = key;
        return own.get();
    }
    const QString cache = folder + TileCacheHash(href);
    const bool jpeg = IsJpegAddress(href);
    if (const BITMAPINFOHEADER* dib = layer.LoadCachedTile(cache, 0x21, jpeg ? 1 : 0, transparency))
        return dib;
    QByteArray bytes;
    const BITMAPINFOHEADER* dib = nullptr;
    if (FetchKmlLinkBytes(href, bytes) == 200)
        dib = KeepDownloadedTile(&layer, cache, bytes, jpeg, transparency);
    // An image that cannot be had leaves nothing in the cache.
    if (!dib) QFile::remove(cache);
    return dib;
}

void QemPaint::DrawKmlLinkImage(const BITMAPINFOHEADER* dib, const FRect& box, int32_t transparency,
                                int opacity)
{
    const _FPOINT corners[4] = {{box.x0, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}, {box.x1, box.y0}};
    const bool keyed = (transparency & kTileTransparent) != 0;
    const bool translucent = opacity >= 1 && opacity <= 254;
    uint32_t flags = 1 | ImageDrawFlags::DegreeRows;
    if (dib->biBitCount == 32) flags |= ImageDrawFlags::PerPixelAlpha;
    DrawDib(const_cast<BITMAPINFOHEADER*>(dib), corners, 0xFFFFFF, nullptr, keyed ? 1 : 0,
            COLORREF(uint32_t(transparency) & 0xFFFFFF), translucent ? 1 : 0,
            translucent ? uint32_t(opacity) : 0, flags);
}

int QemPaint::DrawKmlLinks(QemCJBK& layer, const FRect& view, int /*spare*/)
{
    QemLayer* const savedLayer = paintLayer_;
    QString title;
    int total = 0;
    // A copy: nothing drawn here may change the list under the walk.
    const std::vector<KmlLinkItem> links = layer.KmlLinks();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (IsCancelled()) break;
        const KmlLinkItem& link = *it;
        if (link.enabled <= 0) continue;
        // Each link names what it drew itself, never what an earlier one did.
        layer.SetLastKmlTitle(QString());
        int n = 0;
        if (link.kind != 2) {
            n = DrawBboxLink(layer, link.address, view, link.opacity);
        } else if (NoRegion(link.region) || !Outside(link.region, view)) {
            kmlWalk_ = KmlLinkWalk();
            n = DrawKmlNetworkLink(layer, link.address, view, link.opacity);
        }
        if (n <= 0) continue;
        total += n;
        for (const QByteArray& bytes : link.overlays) {
            auto overlay = std::make_unique<QemScreenOverlay>();
            QByteArray copy = bytes;
            ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
            if (overlay->ReadBlock(&file, copy.size()) != 1) continue;
            screenOverlays_.push_back(overlay.get());
            linkOverlays_.push_back(std::move(overlay));
        }
        if (!title.isEmpty()) title += QStringLiteral("  ");
        title += layer.GetLastKmlTitle().isEmpty() ? link.name : layer.GetLastKmlTitle();
    }
    if (!title.isEmpty()) layer.SetCurrentTitle(title);
    if (paintLayer_ != savedLayer && savedLayer) BindLayer(savedLayer);
    return total > 0 ? 1 : 0;
}

int QemPaint::DrawBboxLink(QemCJBK& layer, const QString& address, const FRect& view, int opacity)
{
    if (!IsKmlLinkWebAddress(address)) return 0;
    const QString url = KmlBboxQueryUrl(address, view);
    QByteArray body;
    if (FetchKmlLinkBytes(url, body) != 200) return 0;
    KmlReader reader;
    reader.SetFollowLinks(false);
    reader.SetBaseFolder(
        UpToLastSlash(QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString()));
    reader.SetFetcher([this](const QString& u, const QString&, const QString&, QByteArray& out) {
        return FetchKmlLinkBytes(u, out) == 200;
    });
    if (reader.OpenBytes(body, QStringLiteral("bbox.kml")) != 1) return 0;
    const QString folder = LinkCacheFolder("kml");
    int count = 0;
    for (int i = reader.GetGroundOverlayCount() - 1; i >= 0; --i) {
        if (IsCancelled()) break;
        FRect box;
        const QString href = reader.GetGroundOverlay(i, box);
        if (NoRegion(box) || !(box.y1 - box.y0 > 0)) continue;
        int32_t t = 0;
        ZuDibPtr own;
        const BITMAPINFOHEADER* dib = LoadKmlLinkImage(layer, reader, folder, href, &t, own);
        if (!dib) continue;
        DrawKmlLinkImage(dib, box, t, opacity);
        ++count;
    }
    return count;
}

int QemPaint::DrawKmlNetworkLink(QemCJBK& layer, const QString& address, const FRect& view, int opacity)
{
    if (IsCancelled() || address.isEmpty() || kmlWalk_.depth >= kKmlLinkDepth) return 0;
    // A document that links to itself, or back to its parent, is read once.
    if (!kmlWalk_.visited.insert(address).second) return 0;
    const bool web = IsKmlLinkWebAddress(address);
    KmlReader reader;
    reader.SetFollowLinks(false);
    reader.SetFetcher([this](const QString& u, const QString&, const QString&, QByteArray& out) {
        return FetchKmlLinkBytes(u, out) == 200;
    });
    const bool kmz = address.contains(QLatin1String(".kmz"), Qt::CaseInsensitive);
    int opened = 0;
    if (web) {
        QByteArray body;
        if (FetchKmlLinkBytes(address, body) != 200) return 0;
        if (IsCancelled()) return 0;
        reader.SetBaseFolder(
            UpToLastSlash(QUrl(address).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString()));
        // Read in memory: a KMZ's entries never land under their own names.
        opened = reader.OpenBytes(body, kmz ? QStringLiteral("link.kmz") : QStringLiteral("link.kml"));
    } else {
        opened = reader.Open(address);
    }
    if (opened != 1 || IsCancelled()) return 0;

    // Network links, in order: those that drew anything stand for the
    // whole document.
    std::vector<KmlNetworkLink> links;
    reader.GetNetworkLinks(links);
    int followed = 0;
    for (const KmlNetworkLink& link : links) {
        if (IsCancelled()) return 0;
        const QString href = KmlLinkAbsoluteHref(address, link.href);
        // What a web document names is on the web, never a file here.
        if (web && !IsKmlLinkWebAddress(href)) continue;
        if (!NoRegion(link.region)) {
            if (Outside(link.region, view)) continue;
            const double cy = (view.y0 + view.y1) / 2;
            _FPOINT a, b;
            if (!MapToDeviceF(_FPOINT(link.region.x0, cy), a) ||
                !MapToDeviceF(_FPOINT(link.region.x1, cy), b))
                continue;
            if (std::fabs(b.x - a.x) < link.minLodPixels + 1) break;
        }
        ++kmlWalk_.depth;
        followed += DrawKmlNetworkLink(layer, href, view, opacity);
        --kmlWalk_.depth;
    }
    if (followed > 0) return followed;
    if (IsCancelled()) return 0;

    // Vector content as a project of its own, drawn over the view with the
    // link's opacity; its pictures and screen overlays are left to the
    // overlay walk below and to the link's own list.
    {
        std::vector<KmlGroundOverlay> ground;
        std::vector<KmlScreenOverlay> screen;
        ground.swap(reader.groundOverlays);
        screen.swap(reader.screenOverlays);
        std::unique_ptr<QemMgr> project(reader.folders.empty() ? nullptr : reader.CreateLayers());
        ground.swap(reader.groundOverlays);
        screen.swap(reader.screenOverlays);
        if (project && project->GetCurLayer()) {
            if (opacity >= 1 && opacity <= 254) {
                for (int i = 0; i < project->GetRenderParamsCount(); ++i) {
                    RenderParams* params = project->GetRenderParamsAt(i);
                    if (!params) continue;
                    for (int k = 0; k < params->GetArcPenCount(); ++k)
                        if (ArcPen* p = params->GetArcPenAt(k)) p->Alpha = uint8_t(opacity);
                    for (int k = 0; k < params->GetPolBrushCount(); ++k)
                        if (PolBrush* p = params->GetPolBrushAt(k)) p->Alpha = uint8_t(opacity);
                    for (int k = 0; k < params->GetPntPatCount(); ++k)
                        if (PntPat* p = params->GetPntPatAt(k)) p->Alpha = uint8_t(opacity);
                }
            }
            if (QemDispMode* mode = project->GetDispMode()) {
                DispModeParams& p = *mode->GetParams();
                p.Grid = 0;
                p.Grid2.On = 0;
                p.BkPicture = 0;
                p.ScaleBar2 = 0;
                // Nor the project's own background maps, images or
                // background projects: the link draws only its features.
                p.Wai = 0;
                p.WaLine = 0;
                p.BackProject = 0;
                p.BkMapType = 0;
            }
            DrawProject(project.get());
            // The overlays go on bound to the painted project's current
            // layer, under the degree frame of the view box.
            QemLayer* current = project_ ? project_->GetCurLayer() : nullptr;
            FRect again;
            if (!current || !CjViewBox(current->Rec().JGD, again)) return 0;
        }
    }

    const QString folder = LinkCacheFolder("kml2");
    int count = 0;
    for (int i = int(reader.groundOverlays.size()) - 1; i >= 0; --i) {
        if (IsCancelled()) break;
        const KmlGroundOverlay& g = reader.groundOverlays[size_t(i)];
        if (NoRegion(g.region) || !(g.region.y1 - g.region.y0 > 0) || Outside(g.region, view)) continue;
        int32_t t = 0;
        ZuDibPtr own;
        const BITMAPINFOHEADER* dib = LoadKmlLinkImage(layer, reader, folder, g.href, &t, own);
        if (!dib) continue;
        ZuDibPtr part;
        if (g.iconX >= 0 && g.iconY >= 0 && g.iconW >= 1 && g.iconH >= 1) {
            // x from the image's left edge, y from its bottom edge, as the
            // DIB's rows run.
            part = ZuDib::ExtractScaled(g.iconW, g.iconH, g.iconX, g.iconY, g.iconW, g.iconH, dib);
            if (!part) continue;
            dib = part.get();
        }
        DrawKmlLinkImage(dib, g.region, t, opacity);
        layer.SetLastKmlTitle(g.name);
        ++count;
    }
    return count;
}

void QemPaint::DrawProject(QemMgr* project)
{
    if (!project) return;
    QemLayer* const savedLayer = paintLayer_;
    ViewTransform working, saved;
    working.CopyFrom(*transform_);
    saved.CopyFrom(*savedTransform_);
    const FRect savedClip = mapClip_, savedWide = mapClipWide_;
    DrawLinkedProject(project);
    if (savedLayer) BindLayer(savedLayer);
    transform_->CopyFrom(working);
    savedTransform_->CopyFrom(saved);
    mapClip_ = savedClip, mapClipWide_ = savedWide;
}
