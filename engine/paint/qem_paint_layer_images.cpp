// A vector layer's background image (passes 511 and 512), the town-map
// image of the commercial service that a layer with its access keys shows
// instead, and the painter's list of loose images (end of pass 41).
#include <algorithm>
#include <cmath>

#include <QtCore/QElapsedTimer>

#include "engine/layer/qem_layer.h"
#include "engine/paint/dib_crop_enlarge.h"
#include "engine/paint/image_paint_support.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/web_fetch.h"
#include "engine/paint/web_map_request.h"
#include "engine/raster/image_kit.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_file_base.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// What the layer image record keeps in its further fields: the colour
// tolerance of the see-through colour, the pixel-block switch and the
// switch that draws the image without the anti-aliased surface.
int ColourTolerance(const LayerBkImage& s) { return s.Value & 0x3F; }
int PixelBlockSwitch(const LayerBkImage& s) { return s.Switch1; }
int NoGdiplusSwitch(const LayerBkImage& s) { return s.Switch2; }

int TransparencyArgument(const LayerBkImage& s)
{
    if (!s.UseColorTP) return 0;
    return ColourTolerance(s) > 0 ? ColourTolerance(s) | 0xC0 : s.UseColorTP;
}

QString LayerKey(const QemLayer* layer, const char* key)
{
    return layer->GetKeyPair(QString::fromLatin1(key)).trimmed();
}

QByteArray BodyOf(CFile& file)
{
    QByteArray out;
    try {
        const uint64_t n = file.GetLength();
        if (n == 0 || n > (uint64_t(64) << 20)) return out;
        out.resize(qsizetype(n));
        file.Seek(0, CFile::begin);
        if (file.Read(out.data(), unsigned(n)) != n) out.clear();
    } catch (...) {
        out.clear();
    }
    return out;
}

}  // namespace

void QemPaint::DrawImageLayer(const uint8_t* group, int, int code)
{
    if (IsCancelled() || !group || !group[1]) return;
    QemLayer* layer = paintLayer_;
    if (!layer) return;
    int on = 0, level = 0;
    GetImageDispFlags(layer, on, level);
    if (!on) return;
    if ((level == 0 && code == 512) || (level != 0 && code == 511)) return;
    if (!LayerKey(layer, "@MappleK1").isEmpty() && !LayerKey(layer, "@MappleK2").isEmpty()) {
        DrawWebMapImage();
        return;
    }
    QemLayerImage* image = layer->GetBkImage(0);
    auto* raster = image ? dynamic_cast<QemImage*>(image->GetImageBase()) : nullptr;
    BITMAPINFOHEADER* dib = raster ? raster->GetDib() : nullptr;
    if (!dib) return;
    const LayerBkImage& settings = layer->GetLayerImage();
    const bool suspend = NoGdiplusSwitch(settings) != 0;
    if (suspend) SuspendGdiPlus();
    DrawLayerBkImage(layer, dib, settings);
    if (suspend) ResumeGdiPlus();
}

void QemPaint::DrawLayerBkImage(QemLayer* layer, BITMAPINFOHEADER* dib, const LayerBkImage& settings)
{
    if (!layer || !dib) return;
    ZuRotRect rect;
    if (!layer->GetRotRect(rect) || !(rect.width > 0) || !(rect.height > 0)) return;
    _FPOINT Q[4];
    layer->GetQuad(Q);
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0 && transform_->Mercator();
    const int projection = layer->GetProjectionFlag();
    const FRect source(0, 0, W, H);
    FRect win;
    double z = 1.0;
    if (!CalcQuadPlacement(Q, &source, &win, &z, projection == 0 && mercatorView ? 1 : 0)) return;
    int32_t planes[9];
    DibColourArgs colours;
    colours.color = settings.Color;
    colours.bitPlanes = BitPlanesOf(settings.BitMask, planes);
    colours.transparent = TransparencyArgument(settings);
    colours.tpColor = settings.ColorTP;
    colours.blend = settings.UseAlpha;
    colours.alpha = uint32_t(settings.Alpha);
    colours.flags = (dib->biBitCount == 32 ? 0x200u : 0u) | (projection == 1 ? 0x400u : 0x100u);
    if ((PixelBlockSwitch(settings) || settings_.ImageUltraFine) && z > 2 &&
        DrawPixelBlocks(dib, Q, win, FlooredBlockFactor(z), mercatorView && projection == 1 ? layer : nullptr,
                        colours))
        return;
    DrawDib(dib, Q, colours.color, colours.bitPlanes, colours.transparent, colours.tpColor, colours.blend,
            colours.alpha, colours.flags);
}

void QemPaint::DrawWebMapImage()
{
    QemLayer* layer = paintLayer_;
    if (!layer) return;
    const QString endpoint = WebMapImageEndpoint();
    if (endpoint.isEmpty()) return;
    WebMapRequest request;
    request.key1 = LayerKey(layer, "@MappleK1");
    request.key2 = LayerKey(layer, "@MappleK2");
    request.tab = LayerKey(layer, "@MappleTAB");
    request.cmp = LayerKey(layer, "@MappleCMP");
    const int maxSize = layer->GetKeyPairInt(QStringLiteral("@MappleMAXSIZE"), 1024);

    CoordInfo degrees;
    degrees.SetCoordType(2);
    degrees.SetJgd(layer->IsJgd() ? 1 : 0);
    TransformRestorer restorer(*this);
    if (restorer.Convert(&degrees, 1, nullptr) < 0) return;
    const _FPOINT d[4] = {
        {clip_.x0, clip_.y1}, {clip_.x0, clip_.y0}, {clip_.x1, clip_.y0}, {clip_.x1, clip_.y1}};
    _FPOINT corners[4];
    for (int i = 0; i < 4; ++i)
        if (!DeviceToMap(d[i], corners[i])) return;
    ZuRotRect view;
    ZuRotRect::FromCorners(corners, view);
    if (!(view.width > 0) || !(view.height > 0)) return;
    request.x = view.cx * 3600;
    request.y = view.cy * 3600;
    FitWebMapSize(clip_.Width(), clip_.Height(), maxSize, request.width, request.height);
    if (request.width <= 0 || request.height <= 0) return;
    double metres = view.width;
    if (layer->IsDegree() && !layer->DegLengthToMeters(view.width, metres, true)) return;
    request.groundWidth = metres;
    request.jgd = layer->IsJgd() ? 1 : 0;
    const double turn = view_.angle + angle_;
    request.rotation = std::fabs(turn) <= 1e-4 ? 0.0 : -turn * 180 / kPi;

    // The address carries the access keys: it is never written to a log.
    // A view's paint waits its second at most; the image that comes later
    // is drawn by the paint its arrival brings. A printed page waits.
    QByteArray png;
    if (printMode_ == 0) {
        QElapsedTimer waited;
        waited.start();
        const int status = FetchForView(
            endpoint + WebMapRequestPath(request), NetworkWaitLeft(), [this] { PumpMessages(); }, png,
            int64_t(64) << 20);
        NoteNetworkWait(waited.elapsed());
        if (status != 200) return;
    } else {
        CMemFile body(65536);
        if (HttpGetToFile(endpoint + WebMapRequestPath(request), &body) != 200) return;
        png = BodyOf(body);
    }
    ZuDibPtr dib;
    if (png.isEmpty() ||
        ImageKit::DecodePng(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size()), dib) !=
            ImageKit::kOk ||
        !dib)
        return;
    const LayerBkImage& s = layer->GetLayerImage();
    int32_t planes[9];
    DrawDib(dib.get(), corners, s.Color, BitPlanesOf(s.BitMask, planes), s.UseColorTP, s.ColorTP, s.UseAlpha,
            uint32_t(s.Alpha), 0x100);
}

int QemPaint::DrawImageList()
{
    if (IsCancelled()) return 1;
    const bool mercatorView = transform_ && transform_->GetUseWebMercator() != 0;
    for (auto it = imageList_.rbegin(); it != imageList_.rend(); ++it) {
        QemImage* image = *it;
        BITMAPINFOHEADER* dib = image ? image->GetDib() : nullptr;
        if (!dib) continue;
        ZuRotRect rect;
        if (!image->GetRotRect(rect) || !(rect.width > 0) || !(rect.height > 0)) continue;
        const int projection = image->GetProjectionFlag();
        const FRect source(0, 0, dib->biWidth, std::abs(dib->biHeight));
        FRect win;
        double z = 0;
        if (!CalcRectPlacement(&rect, 0, rect.angle, &source, &win, &z,
                               projection == 0 && mercatorView ? 1 : 0))
            continue;
        _FPOINT corners[4];
        image->GetQuad(corners);
        const uint32_t flags = (projection == 1 ? 0x400u : 0x100u) | (image->HasAlpha() ? 0x200u : 0u);
        DrawDib(dib, corners, 0xFFFFFF, nullptr, image->GetTransparent(), image->GetTransparentColor(), 0,
                255, flags);
        if (IsCancelled()) return 1;
    }
    return 0;
}
