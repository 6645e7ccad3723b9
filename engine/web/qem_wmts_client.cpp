#include "engine/web/qem_wmts_client.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QMutex>

#include "engine/base/epsg_code.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_geom.h"

namespace {

// Metres of a degree on the sphere of the WMTS scale sets (OGC 07-057r7).
constexpr double kMetresPerDegree = 2 * M_PI * 6378137.0 / 360.0;
// The standard rendering pixel of WMTS: 0.28 mm.
constexpr double kPixelMetres = 0.28e-3;

struct Proxy {
    QMutex mutex;
    QString name;
};

Proxy& ProcessProxy()
{
    static Proxy proxy;
    return proxy;
}

bool HasArea(const FRect& r) { return r.Width() > 0 && r.Height() > 0; }

// Web Mercator metres to degrees. The projection wraps longitudes into
// (-180, 180], which turns the square's west edge into its east edge; on
// the sphere x is linear in longitude, so it is converted without a wrap.
_FPOINT MetresToDegrees(const MercatorProjection& projection, const _FPOINT& xy)
{
    _FPOINT out;
    projection.Inverse(xy, out);
    out.x = projection.centralMeridian * 180 / M_PI + xy.x / projection.a * 180 / M_PI;
    return out;
}

}  // namespace

QemWMTSclient::QemWMTSclient()
{
    projection.SetParameters(6378137.0, 6378137.0, 0, 0, 0, 0);
    CacheMB = ZuProfile::GetInt(QStringLiteral("WMTS"), QStringLiteral("CacheMB"), 256);
    const QString proxy = ZuProfile::GetString(QStringLiteral("Proxy"), QStringLiteral("Name"), QString());
    QMutexLocker lock(&ProcessProxy().mutex);
    ProcessProxy().name = proxy.left(255);
}

QemWMTSclient::~QemWMTSclient() = default;

QString QemWMTSclient::ProxyName()
{
    QMutexLocker lock(&ProcessProxy().mutex);
    return ProcessProxy().name;
}

const WMTSLayer* QemWMTSclient::GetCurLayer() const
{
    if (layers.empty()) return nullptr;
    return &layers[size_t(std::clamp<int64_t>(CurLayer, 0, int64_t(layers.size()) - 1))];
}

const WMTSTileSet* QemWMTSclient::GetCurTileSet() const
{
    if (tileSets.empty()) return nullptr;
    return &tileSets[size_t(std::clamp<int64_t>(CurTileSet, 0, int64_t(tileSets.size()) - 1))];
}

int QemWMTSclient::SetupFrame()
{
    const double g = kHalfWorld;
    if (layers.empty() || tileSets.empty()) return 0;
    WMTSLayer& layer = layers[size_t(std::clamp<int64_t>(CurLayer, 0, int64_t(layers.size()) - 1))];
    WMTSTileSet& set = tileSets[size_t(std::clamp<int64_t>(CurTileSet, 0, int64_t(tileSets.size()) - 1))];

    frame.SetCoordType(CoordInfo::kDegree);
    const EpsgCode code(set.crs);
    if (code.IsValid()) code.ApplyTo(frame.Rec());
    extent = layer.Rect;
    bool found = false;
    mercator = frame.GetProjectionFlag() == 1 ? 1 : 0;
    if (frame.IsDegree() && HasArea(layer.RectWgs84)) {
        frame.SetRotRect(ZuRotRect::FromFRect(layer.RectWgs84));
        found = true;
    } else if (HasArea(layer.Rect)) {
        frame.SetRotRect(ZuRotRect::FromFRect(layer.Rect));
        found = true;
    } else if (HasArea(set.Rect)) {
        frame.SetRotRect(ZuRotRect::FromFRect(set.Rect));
        extent = set.Rect;
        found = true;
    }
    if ((!found || extent.Width() <= 0) && frame.GetProjectionFlag() == 1) {
        extent = FRect(-g, -g, g, g);
        layer.Rect = extent;
        set.Rect = extent;
        mercator = 1;
        found = true;
    }
    if ((!found || extent.Width() <= 0) && HasArea(layer.RectWgs84)) {
        _FPOINT a, b;
        frame.DegToData(_FPOINT(layer.RectWgs84.x0, layer.RectWgs84.y0, 0), a);
        frame.DegToData(_FPOINT(layer.RectWgs84.x1, layer.RectWgs84.y1, 0), b);
        FRect r;
        r.Set(a, b);
        frame.SetRotRect(ZuRotRect::FromFRect(r));
        found = true;
    }
    if (!found) return 0;
    if (code.IsWebMercator()) {
        if (extent.x0 <= 1 - g && extent.y0 <= 1 - g && extent.x1 >= g - 1 && extent.y1 >= g - 1) {
            extent = FRect(-180, -kMaxLatitude, 180, kMaxLatitude);
        } else {
            const _FPOINT a = MetresToDegrees(projection, _FPOINT(extent.x0, extent.y0, 0));
            const _FPOINT b = MetresToDegrees(projection, _FPOINT(extent.x1, extent.y1, 0));
            extent = FRect(a.x, a.y, b.x, b.y);
        }
        frame.SetRotRect(ZuRotRect::FromFRect(extent));
    }
    frame.Recalc();
    if (extent.Width() <= 0) frame.GetExtent(extent);
    return 1;
}

int QemWMTSclient::IsOutside(const FRect& rect) const
{
    if (layers.empty()) return -1;
    return ZuGeom::RectOutside(rect, extent) ? 1 : 0;
}

bool QemWMTSclient::TileSpan(int matrix, double& tw, double& th, _FPOINT& origin) const
{
    const WMTSTileSet* set = GetCurTileSet();
    if (!set || matrix < 0 || size_t(matrix) >= set->matrices.size()) return false;
    const WMTSTileMatrix& m = set->matrices[size_t(matrix)];
    const double nx = std::max(1, m.nx), ny = std::max(1, m.ny);
    // A matrix that gives its scale spans wx x scale x 0.28 mm per tile
    // from its top-left corner (OGC 07-057r7), whether or not it covers
    // the layer's extent exactly; the fallbacks below serve definitions
    // that leave the scale at 1.
    if (m.ScaleDenominator > 1) {
        const double metresPerUnit = mercator || !frame.IsDegree() ? 1.0 : kMetresPerDegree;
        tw = m.wx * m.ScaleDenominator * kPixelMetres / metresPerUnit;
        th = m.wy * m.ScaleDenominator * kPixelMetres / metresPerUnit;
        origin = m.topLeftCorner;
        return true;
    }
    if (frame.IsPlaneRect()) {
        tw = extent.Width() / nx;
        th = extent.Height() / ny;
        origin = _FPOINT(extent.x0, extent.y1, 0);
        return true;
    }
    origin = m.topLeftCorner;
    if (mercator) {
        tw = 2 * kHalfWorld / nx;
        th = 2 * kHalfWorld / ny;
    } else if (m.topLeftCorner.x <= -180) {
        tw = 360 / nx;
        th = 180 / ny;
    } else {
        tw = extent.Width() / nx;
        th = extent.Height() / ny;
    }
    return true;
}

int QemWMTSclient::SelectTileMatrix(double viewWidth, int32_t pixelWidth) const
{
    const WMTSTileSet* set = GetCurTileSet();
    if (!set || set->matrices.empty() || pixelWidth <= 0) return -1;
    const double target = viewWidth / pixelWidth;
    double best = 1e10;
    int result = 0;
    for (size_t i = 0; i < set->matrices.size(); ++i) {
        double tw = 0, th = 0;
        _FPOINT origin;
        if (!TileSpan(int(i), tw, th, origin)) continue;
        // Frame units per tile pixel (Mercator metres as degrees of longitude).
        double res = tw / std::max(1, set->matrices[i].wx);
        if (mercator) res *= 360 / (2 * kHalfWorld);
        const double d = std::fabs(1 - res / target);
        if (d < best) {
            best = d;
            result = int(i);
        }
    }
    return result;
}

int QemWMTSclient::TileToRect(double col, double row, int matrix, FRect& out, int flags) const
{
    double tw = 0, th = 0;
    _FPOINT origin;
    if (!TileSpan(matrix, tw, th, origin)) return 0;
    out =
        FRect(origin.x + col * tw, origin.y - (row + 1) * th, origin.x + (col + 1) * tw, origin.y - row * th);
    if (!frame.IsPlaneRect() && (flags & 1) && mercator) {
        const _FPOINT a = MetresToDegrees(projection, _FPOINT(out.x0, out.y0, 0));
        const _FPOINT b = MetresToDegrees(projection, _FPOINT(out.x1, out.y1, 0));
        out = FRect(a.x, a.y, b.x, b.y);
    }
    return 1;
}

int QemWMTSclient::PointToTile(double x, double y, int matrix, double& col, double& row) const
{
    double tw = 0, th = 0;
    _FPOINT origin;
    if (!TileSpan(matrix, tw, th, origin)) return 0;
    if (!frame.IsPlaneRect()) {
        x = std::clamp(x, -180.0, 180.0);
        y = std::clamp(y, -kMaxLatitude, kMaxLatitude);
        _FPOINT metres;
        if (mercator && projection.Forward(_FPOINT(x, y, 0), metres) == 0) x = metres.x, y = metres.y;
    }
    col = (x - origin.x) / tw;
    row = (origin.y - y) / th;
    return 1;
}
