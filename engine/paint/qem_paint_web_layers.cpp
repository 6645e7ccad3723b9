// Pass 41's web layers of the project: every WMS layer (one GetMap per
// view, or a grid of pieces when the view is larger than one image may be)
// and every WMTS layer (its tiles one by one or through its download pool),
// each moved by the offset of the "@WMSOFFSET" layer; and the tile layer's
// own tile sources, which name a WMTS layer or an XYZ tile source.

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QtCore/QElapsedTimer>

#include "engine/base/epsg_code.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/image_placement.h"
#include "engine/paint/pool_drain.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/web_layers.h"
#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/web/qem_cjbk.h"
#include "engine/web/qem_wms_client.h"
#include "engine/web/qem_wmts_client.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

// What the download pool has not delivered by then is drawn by a later
// paint.
constexpr int kPoolDrainMs = 8000;
// Ceiling on columns times rows for one WMTS view: 256 by 256 tiles still pass, anything above
// draws no tiles at all.
constexpr double kMaxTiles = 65536;
constexpr int kViewNetworkWaitMs = 1000;
constexpr int kPrintNetworkWaitMs = 30000;
// Atomic because the setter and a running paint may be on different threads. Printing does not
// read it.
std::atomic<int> g_viewNetworkWaitMs{kViewNetworkWaitMs};

}  // namespace

// All requests of a paint share one budget: with 1000 ms allowed and 700 already noted, the next
// request may wait 300. Once it is spent the answer stays 0 and never turns negative.
int QemPaint::NetworkWaitLeft() const
{
    const int64_t budget = printMode_ != 0 ? kPrintNetworkWaitMs : g_viewNetworkWaitMs.load();
    return int(std::max<int64_t>(0, budget - networkWaitMs_));
}

// Zero or a negative value brings back the default of 1000 ms.
void QemPaint::SetViewNetworkWaitMs(int ms) { g_viewNetworkWaitMs = ms > 0 ? ms : kViewNetworkWaitMs; }

// Grows the box on both sides whatever the offset's sign, so it covers the area before and after
// the shift: 0 to 100 with an offset of -10 becomes -10 to 110.
void InflateRectByOffset(FRect& rect, const _FPOINT& offset)
{
    const double dx = std::fabs(offset.x), dy = std::fabs(offset.y);
    rect.x0 -= dx, rect.y0 -= dy;
    rect.x1 += dx, rect.y1 += dy;
}

// The corners may come in any order or be turned; the box then encloses them and is larger than
// the view itself.
FRect BoxOfCorners(const _FPOINT c[4])
{
    return FRect(std::min({c[0].x, c[1].x, c[2].x, c[3].x}), std::min({c[0].y, c[1].y, c[2].y, c[3].y}),
                 std::max({c[0].x, c[1].x, c[2].x, c[3].x}), std::max({c[0].y, c[1].y, c[2].y, c[3].y}));
}

// The result only says whether the offset layer exists, so it can be 1 with a zero offset. The
// offset is the first usable arc's last point minus its first: (10, 10) to (15, 8) gives (5, -2).
int WebLayerOffset(QemMgr& project, _FPOINT& out)
{
    out = _FPOINT(0, 0);
    QemLayer* layer = project.FindLayer(QStringLiteral("@WMSOFFSET"));
    if (!layer) return 0;
    const int32_t n = layer->GetArcCountEx();
    for (int32_t i = 1; i <= n; ++i) {
        const LayerArc* arc = layer->GetArc(i, 1);
        // Arcs are numbered from 1. A one-point arc passes this test, gives a zero offset and
        // still ends the search.
        if (!arc || arc->Status != 1 || !(arc->Flag & 1) || arc->Count < 1 || !arc->AP) continue;
        out = _FPOINT(arc->AP[arc->Count - 1].x - arc->AP[0].x, arc->AP[arc->Count - 1].y - arc->AP[0].y);
        break;
    }
    return 1;
}

// A code that cannot be applied leaves the default frame; the caller gets no separate sign of
// failure.
CoordInfo WmsLayerFrame(const QString& srs)
{
    CoordInfo frame;
    CoordInfoRecord r = frame.Rec();
    if (EpsgCode(srs).ApplyTo(r) > 0) {
        frame.SetRecord(r);
        frame.Recalc();
    }
    return frame;
}

// Returns true only if all the points were converted. False covers both frames that need no
// conversion and a failed one; either way the points are unchanged and the caller goes on with the
// view's own box.
bool ConvertToLayerFrame(CoordInfo& current, CoordInfo& layer, _FPOINT* points, int count)
{
    enum Step {
        kNone,
        kDegToData,
        kProjToDeg,
        kProjToDegToProj,
        kProjToDegToPlane,
        kRectToDegToProj,
        kZone,
        kRectToDeg
    };
    // Pairs of frames not named below stay at kNone and are not converted. Two local frames differ
    // only by UtmZone: zones 53 and 54 go through degrees, equal zones need nothing.
    Step step = kNone;
    const bool planeZone = current.IsPlaneRect(true), layerPlaneZone = layer.IsPlaneRect(true);
    if (current.IsDegree()) {
        step = layer.IsDegree() ? kNone : kDegToData;
    } else if (current.IsLocal()) {
        if (layer.IsLocal())
            step = layer.Rec().UtmZone == current.Rec().UtmZone ? kNone : kProjToDegToProj;
        else if (layer.IsDegree())
            step = kProjToDeg;
        else if (layerPlaneZone)
            step = kProjToDegToPlane;
    } else if (planeZone) {
        if (layer.IsLocal())
            step = kRectToDegToProj;
        else if (layerPlaneZone)
            step = layer.Rec().RectKei == current.Rec().RectKei ? kNone : kZone;
        else if (layer.IsDegree())
            step = kRectToDeg;
    }
    if (step == kNone) return false;
    // Results gather in a copy, so a failure at the third corner cannot leave two corners in one
    // frame and two in the other.
    std::vector<_FPOINT> out(points, points + count);
    for (int i = 0; i < count; ++i) {
        _FPOINT deg;
        bool ok = false;
        switch (step) {
            case kDegToData:
                ok = layer.DegToData(points[i], out[i]) != 0;
                break;
            case kProjToDeg:
                ok = current.ProjectedToDeg(points[i], out[i]) != 0;
                break;
            case kProjToDegToProj:
                ok = current.ProjectedToDeg(points[i], deg) && layer.DegToProjected(deg, out[i]);
                break;
            case kProjToDegToPlane:
                ok = current.ProjectedToDeg(points[i], deg) && layer.DegToData(deg, out[i]);
                break;
            case kRectToDegToProj:
                ok = current.RectToDegEx(points[i], deg) && layer.DegToProjected(deg, out[i]);
                break;
            case kZone:
                ok = current.ConvertZone(points[i], layer.Rec().RectKei, out[i]) != 0;
                break;
            case kRectToDeg:
                ok = current.RectToDegEx(points[i], out[i]) != 0;
                break;
            case kNone:
                break;
        }
        // A corner the frames cannot carry leaves the view as it was.
        if (!ok) return false;
    }
    std::copy(out.begin(), out.end(), points);
    return true;
}

// width and height are both input and output. One side is kept and the other recomputed from the
// box's proportions, so it may grow as well as shrink: a box of 200 by 100 at 800 by 800 pixels
// becomes 800 by 400.
void WmsRequestSize(const FRect& rect, int aspect, int& width, int& height)
{
    const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (aspect != 1 || w <= 0 || h <= 0) return;
    const double a = h / w;
    if (a >= 1)
        width = int(height / a + 0.5);
    else
        height = int(width * a + 0.5);
}

std::vector<WmsPiece> WmsRequestPieces(const FRect& r, int w, int h, int maxPixels)
{
    std::vector<WmsPiece> out;
    if (w < 1 || h < 1) return out;
    // A limit below 1 means no limit, and the request stays in one piece.
    if (maxPixels < 1 || (w <= maxPixels && h <= maxPixels)) {
        out.push_back({r, w, h});
        return out;
    }
    // Rounds the count up: 2500 pixels with a limit of 1000 make 3 columns of 833, 833 and 834,
    // the last one taking the remainder.
    const int nx = (w - 1) / maxPixels + 1, ny = (h - 1) / maxPixels + 1;
    const int pw = w / nx, ph = h / ny;
    double y0 = r.y0;
    for (int j = 0; j < ny; ++j) {
        const int rowHeight = j == ny - 1 ? h - ph * (ny - 1) : ph;
        // Map edges follow the pixel counts, so all pieces keep the same scale. The last edge is
        // r.y1 itself and each row starts where the one before ended, which leaves no gap from
        // rounding.
        const double y1 = j == ny - 1 ? r.y1 : r.y0 + (r.y1 - r.y0) * (ph * j + rowHeight) / h;
        double x0 = r.x0;
        for (int i = 0; i < nx; ++i) {
            const int columnWidth = i == nx - 1 ? w - pw * (nx - 1) : pw;
            const double x1 = i == nx - 1 ? r.x1 : r.x0 + (r.x1 - r.x0) * (pw * i + columnWidth) / w;
            out.push_back({FRect(x0, y0, x1, y1), columnWidth, rowHeight});
            x0 = x1;
        }
        y0 = y1;
    }
    return out;
}

// Reads leading digits and stops at the first other character: "12a" gives 12, while an empty text
// or "-3" gives 0. The size test stops before the multiplication could overflow an int; the
// largest possible result is 1,000,000,009.
int WmtsSourceIndex(const QString& text)
{
    int value = 0;
    for (const QChar c : text.trimmed()) {
        if (c < u'0' || c > u'9' || value > 100000000) break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Fills c with the view's corners in order around the device rectangle and returns their box. The
// conversion uses the transform in force, so one changed by drawing pictures must be restored
// before this is called.
FRect QemPaint::ViewCornersInFrame(_FPOINT c[4]) const
{
    const _FPOINT d[4] = {{device_.x0, device_.y1},
                          {device_.x0, device_.y0},
                          {device_.x1, device_.y0},
                          {device_.x1, device_.y1}};
    for (int i = 0; i < 4; ++i) DeviceToMap(d[i], c[i]);
    return BoxOfCorners(c);
}

// Chooses the matrix whose resolution suits the view, finds the tiles under the box r and draws
// each moved by o. Nothing is drawn if no matrix fits or the box gives no usable tile range.
void QemPaint::DrawWmtsTiles(QemWMTSclient& layer, const FRect& r, const _FPOINT& o, int threads)
{
    double p = device_.x1 - device_.x0;
    // Printers choose the matrix as a 300 dpi device would.
    if (logPixels_ > 300) p = p * 300 / logPixels_;
    const int m = layer.SelectTileMatrix(r.x1 - r.x0, int(p));
    if (m < 0) return;
    double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!layer.PointToTile(r.x0, r.y0, m, c0, r0) || !layer.PointToTile(r.x1, r.y1, m, c1, r1)) return;
    // An infinite or undefined coordinate spoils the sum, so one test covers all four before they
    // are cast to int.
    if (!std::isfinite(c0 + c1 + r0 + r1) || std::fabs(c1 - c0) * std::fabs(r0 - r1) > kMaxTiles) return;
    // A corner far outside the matrix names no tile either.
    if (std::fabs(c0) > 1e9 || std::fabs(c1) > 1e9 || std::fabs(r0) > 1e9 || std::fabs(r1) > 1e9) return;

    // All the early returns lie above this line, and the loops below leave by break, so gdi_ is
    // always put back at the end.
    ZuGdi* const savedGdi = gdi_;
    if (settings_.WMTSGdiP == 0 && layer.useGdiP == 0) gdi_ = nullptr;
    // Takes over the tile and releases it whether or not it was drawn, so the callers must not
    // touch it afterwards.
    auto draw = [&](QemImage* tile) {
        if (ConvertViewCorners(tile, 1, nullptr) >= 0 && tile->GetDib()) {
            _FPOINT q[4];
            tile->GetQuad(q);
            for (_FPOINT& c : q) c.x += o.x, c.y += o.y;
            int tp = layer.transparent;
            COLORREF colour = layer.tpcolor;
            // The layer's own transparency setting wins; the tile's transparent colour is used
            // only when the layer has none.
            if (tp == 0 && tile->GetTransparent()) tp = 1, colour = tile->GetTransparentColor();
            DrawDib(tile->GetDib(), q, 0xFFFFFF, nullptr, tp, colour, layer.alpha, layer.alphalevel & 0xFF,
                    1);
        }
        layer.ReleaseTile(tile);
    };
    // Tile rows count downwards, so the box's upper edge, r1, gives the first row and its lower
    // edge, r0, the last.
    const int rowFirst = int(std::floor(r1)), rowLast = int(std::floor(r0));
    const int colFirst = int(std::floor(c0)), colLast = int(std::floor(c1));
    // A view's paint fetches in the background and waits a second at most;
    // only a printed page waits for the pool.
    const bool pooled = threads >= 2 && printMode_ != 0;
    if (pooled) layer.StartDownloads(threads);
    for (int row = rowFirst; row <= rowLast; ++row) {
        if (row < 0) continue;
        if (IsCancelled()) break;
        for (int col = colFirst; col <= colLast; ++col) {
            if (col < 0) continue;
            if (IsCancelled()) break;
            if (pooled) {
                QemImage* tile = nullptr;
                // A tile at hand is drawn at once; the others are drawn when the pool is drained
                // after the loops.
                if (layer.FetchTiles(col, row, m, &tile) == QemWMTSclient::kFetchImage && tile) draw(tile);
                continue;
            }
            QElapsedTimer waited;
            waited.start();
            bool pending = false;
            // The wait left is asked again for each tile and the time used is noted right after,
            // so a slow server uses up the budget once and later tiles get no wait. Handling
            // messages meanwhile lets a cancel reach the loop tests.
            QemImage* tile = layer.FetchTileWithin(
                col, row, m, NetworkWaitLeft(), [this] { PumpMessages(); }, &pending);
            NoteNetworkWait(waited.elapsed());
            if (tile) draw(tile);
        }
    }
    // The pool's tiles are waited for as they come (the pool gives up on
    // what has not come when it is flushed); events are handled meanwhile.
    if (pooled)
        DrainPool(
            layer, kPoolDrainMs,
            [this] {
                PumpMessages();
                return false;
            },
            [&](DownloadJob& job) {
                // A job that yields no image is passed over.
                if (QemImage* tile = layer.FinishDownload(job)) draw(tile);
                return true;
            });
    gdi_ = savedGdi;
}

// Draws the WMS layers and then the WMTS layers over them. Both lists are walked from the back, so
// the first entry is drawn last and lies on top. After a cancel the method still runs to its end,
// because the transform, the window origin and the scale switch are put back there.
void QemPaint::DrawWmsLayers()
{
    if (IsCancelled() || !project_) return;
    // The layers' scale ranges apply here; later passes see the switch
    // as the view set it.
    const int savedSwitch = scaleControlOn_;
    scaleControlOn_ = 1;
    const POINT savedOrigin = dc_ ? dc_->GetWindowOrg() : POINT{0, 0};

    _FPOINT c[4], s[4];
    const FRect b = ViewCornersInFrame(c);
    _FPOINT d;
    const bool offsetLayer = WebLayerOffset(*project_, d) != 0;
    // s is the view moved back by the offset. Both corner sets go through the same conversion, so
    // their difference later gives the shift in the layer's own units.
    for (int i = 0; i < 4; ++i) s[i] = _FPOINT(c[i].x - d.x, c[i].y - d.y);
    const FRect bs = BoxOfCorners(s);
    QemLayer* current = project_->GetCurLayer();
    const int width = int(device_.x1 - device_.x0), height = int(device_.y1 - device_.y0);

    bool cancelled = false;
    const std::vector<QemWMSclient*> wms = project_->GetWMSclients();
    for (auto it = wms.rbegin(); it != wms.rend() && !cancelled; ++it) {
        QemWMSclient& layer = **it;
        if (layer.display == 0 || !IsScaleVisible(ScaleControl{layer.Ctrl, layer.MaxDenomi, layer.MinDenomi}))
            continue;
        FRect r = b, rs = bs;
        QString srs;
        layer.GetSrs(srs);
        if (current) {
            CoordInfo w = WmsLayerFrame(srs);
            _FPOINT cc[4], sc[4];
            std::copy(c, c + 4, cc);
            std::copy(s, s + 4, sc);
            // Both sets must convert, or neither is used; mixing them would make the shift a
            // difference between two frames.
            if (ConvertToLayerFrame(*current, w, cc, 4) && ConvertToLayerFrame(*current, w, sc, 4))
                r = BoxOfCorners(cc), rs = BoxOfCorners(sc);
        }
        // Without a conversion this is the offset negated: an arc of (5, -2) gives (-5, 2). It
        // must be taken before r is inflated, which moves r's lower corner.
        const _FPOINT o(rs.x0 - r.x0, rs.y0 - r.y0);
        InflateRectByOffset(r, o);
        // The frame's box in the units the server takes (Web Mercator's
        // frame is in degrees, its requests in metres).
        const FRect request = QemWMSclient::RequestBox(srs, r);
        // Copies for this layer, since WmsRequestSize overwrites them and the next layer starts
        // from the device size again.
        int w = width, h = height;
        WmsRequestSize(request, layer.Aspect, w, h);
        const std::vector<WmsPiece> pieces = WmsRequestPieces(request, w, h, settings_.MaxWMSpx);
        ZuGdi* const savedGdi = gdi_;
        // Several pieces are drawn with gdi_ empty. It is put back after each layer, also when a
        // cancel breaks the loop.
        if (pieces.size() > 1) gdi_ = nullptr;
        for (const WmsPiece& piece : pieces) {
            // Every piece is asked for; what has not come when this paint's
            // wait is spent comes in the background.
            QElapsedTimer waited;
            waited.start();
            bool pending = false;
            std::unique_ptr<QemImage> image = layer.GetMapWithin(
                piece.rect, piece.width, piece.height, NetworkWaitLeft(), [this] { PumpMessages(); },
                &pending);
            NoteNetworkWait(waited.elapsed());
            // No image within the wait, no bitmap, or a view that cannot be converted to the
            // picture's frame leaves only this piece undrawn.
            if (image && image->GetDib() && ConvertViewCorners(image.get(), 1, nullptr) >= 0) {
                _FPOINT q[4];
                image->GetQuad(q);
                for (_FPOINT& p : q) p.x += o.x, p.y += o.y;
                // A Web Mercator picture's rows are even in its metres.
                const uint32_t rows =
                    image->GetProjectionFlag() == 1 ? uint32_t(ImageDrawFlags::MercatorRows) : 0u;
                DrawDib(image->GetDib(), q, 0xFFFFFF, nullptr, layer.Tp, layer.TpCol, layer.alpha,
                        layer.alphalevel & 0xFF, 1 | rows);
            }
            image.reset();
            if (IsCancelled()) {
                // The break leaves only the loop over the pieces; the flag ends the loop over the
                // layers.
                cancelled = true;
                break;
            }
        }
        gdi_ = savedGdi;
    }
    // Converting the view for each picture changed the transform, and this puts it back before the
    // tile layers.
    RestoreTransform();

    const std::vector<QemWMTSclient*> wmts = project_->GetWMTSclients();
    for (auto it = wmts.rbegin(); it != wmts.rend(); ++it) {
        QemWMTSclient& layer = **it;
        if (IsCancelled()) break;
        if (layer.display == 0 || !IsScaleVisible(ScaleControl{layer.ctrl, layer.MaxDenomi, layer.MinDenomi}))
            continue;
        FRect r = b, rs = bs;
        // If the current layer is already in degrees, its corners are longitude and latitude as
        // they stand and need no conversion.
        if (current && layer.GetCoordInfo().GetCoordType() != current->GetCoordType() &&
            !current->IsDegree()) {
            // The client's tile lookup takes longitude and latitude then.
            _FPOINT cc[4], sc[4];
            bool ok = true;
            for (int i = 0; i < 4 && ok; ++i)
                ok = current->DataToDeg(c[i], cc[i]) != 0 && current->DataToDeg(s[i], sc[i]) != 0;
            // As with the WMS layers, both boxes change together or not at all.
            if (ok) r = BoxOfCorners(cc), rs = BoxOfCorners(sc);
        }
        const _FPOINT o(rs.x0 - r.x0, rs.y0 - r.y0);
        InflateRectByOffset(r, o);
        if (layer.IsOutside(r) != 0) continue;
        // The thread count comes from the user's profile. The default of 1 fetches tile by tile;
        // the pool needs at least 2 and a printed page.
        DrawWmtsTiles(layer, r, o,
                      ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("WMTSMulti"), 1));
    }

    // Banded printing and previews keep their own origin for the rest of
    // the page.
    if (offsetLayer && dc_) dc_->SetWindowOrg(savedOrigin.x, savedOrigin.y);
    RestoreTransform();
    scaleControlOn_ = savedSwitch;
}

// Draws the tile layer's own list of sources, last entry first. An entry keyed "@WMTS" borrows one
// of the project's WMTS clients; any other key is drawn as an XYZ source. The client's display
// flag, its scale range and the "@WMSOFFSET" shift are not applied here.
void QemPaint::DrawWmtsLayers()
{
    if (IsCancelled() || !project_) return;
    auto* cj = dynamic_cast<QemCJBK*>(project_->GetCjbk());
    if (!cj) return;
    // A copy: drawing a source never changes the list, but a project may.
    const std::vector<CjbkWebSource> sources = cj->WebSources();
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        if (IsCancelled()) break;
        const CjbkWebSource& entry = *it;
        if (entry.visible < 1) continue;
        if (entry.key != QLatin1String("@WMTS")) {
            DrawXyzTileSource(&entry);
            continue;
        }
        const std::vector<QemWMTSclient*> wmts = project_->GetWMTSclients();
        // The parameter is a position counted from 0 in the project's WMTS list, so a text without
        // digits picks the first client. A position past the end is skipped.
        const int index = WmtsSourceIndex(entry.parameter);
        if (index < 0 || index >= int(wmts.size())) continue;
        QemWMTSclient& layer = *wmts[size_t(index)];
        // The low byte is the opacity handed to DrawDib, so at 0 the tiles would be fetched for
        // nothing.
        if ((layer.alphalevel & 0xFF) == 0) continue;
        _FPOINT c[4];
        const FRect b = ViewCornersInFrame(c);
        if (layer.IsOutside(b) != 0) continue;
        // With one thread the pool is never used, not even for a printed page.
        DrawWmtsTiles(layer, b, _FPOINT(0, 0), 1);
        // The tiles changed the transform; the next source computes its corners from it, so it has
        // to be back before the loop goes on.
        RestoreTransform();
    }
}
