/*
 * Stores a WMTS definition as XML, reads it back, and converts between map coordinates and tile
 * columns and rows. ReadXml fills the layers, tile sets and current indexes through ReadElement,
 * then SetupFrame derives frame, extent and the mercator flag from the current choice. TileSpan
 * turns those three and a tile matrix into a tile size and origin, on which SelectTileMatrix,
 * TileToRect and PointToTile all rest. SetupFrame therefore has to run again after CurLayer,
 * CurTileSet or their rectangles change. For Web Mercator the extent is kept in degrees while tile
 * sizes stay in metres, so the conversions switch units between the two.
 */
#include "engine/web/qem_wmts_client.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <QtCore/QIODevice>

#include "engine/base/epsg_code.h"
#include "engine/raster/qem_image.h"
#include "engine/web/layer_definition.h"
#include "engine/web/proxy_setting.h"
#include "util/core/zu_file_base.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"
#include "util/gfx/zu_geom.h"

namespace {

// Metres of a degree on the sphere of the WMTS scale sets (OGC 07-057r7).
constexpr double kMetresPerDegree = 2 * M_PI * 6378137.0 / 360.0;
// The standard rendering pixel of WMTS: 0.28 mm.
constexpr double kPixelMetres = 0.28e-3;

// One setting for the whole process, created on first use. Constructing a client calls Read on it
// again, so what that reads applies to the existing clients too.
ProxySetting& ProcessProxy()
{
    static ProxySetting proxy;
    return proxy;
}

// A rectangle that is empty or inverted in either direction counts as not given, which is what
// drives the fallbacks in SetupFrame.
bool HasArea(const FRect& r) { return r.Width() > 0 && r.Height() > 0; }

// Web Mercator metres to degrees. The projection wraps longitudes into
// (-180, 180], which turns the square's west edge into its east edge; on
// the sphere x is linear in longitude, so it is converted without a wrap.
_FPOINT MetresToDegrees(const MercatorProjection& projection, const _FPOINT& xy)
{
    _FPOINT out;
    projection.Inverse(xy, out);
    // Replaces the longitude from Inverse and keeps its latitude. With a central meridian of 0 and
    // x = pi * a, about 20037508.34 m, this gives 180, and the negative x gives -180 instead of
    // wrapping to 180.
    out.x = projection.centralMeridian * 180 / M_PI + xy.x / projection.a * 180 / M_PI;
    return out;
}

QString Esc(const QString& text) { return ZuXml::Escape(text, true); }

QString Num(double v) { return TextFormat(u"%.13f", v); }

void WriteRect(ZuXmlWriter& w, int depth, const char16_t* name, const FRect& r)
{
    // A rectangle without width is left out, so on reading the field keeps its default instead of
    // receiving a stored empty box.
    if (r.Width() > 0)
        w.Printf(depth, u"<%s x0=\"%s\" y0=\"%s\" x1=\"%s\" y1=\"%s\"/>", QString::fromUtf16(name), Num(r.x0),
                 Num(r.y0), Num(r.x1), Num(r.y1));
}

bool Is(const ZuXmlElement* e, const char16_t* name)
{
    return e->GetNameView().compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

QString Attr(const ZuXmlElement* e, const char16_t* name)
{
    const ZuXmlAttribute* a = e->FindAttribute(QStringView(name), Qt::CaseInsensitive);
    return a ? a->GetStringValue() : QString();
}

// A missing attribute gives an empty string and so 0, the same as text that is not a number;
// callers that must tell these apart test FindAttribute first.
double AttrDouble(const ZuXmlElement* e, const char16_t* name) { return Attr(e, name).trimmed().toDouble(); }

int AttrInt(const ZuXmlElement* e, const char16_t* name) { return Attr(e, name).trimmed().toInt(); }

void ReadRect(const ZuXmlElement* e, FRect& r)
{
    r = FRect(AttrDouble(e, u"x0"), AttrDouble(e, u"y0"), AttrDouble(e, u"x1"), AttrDouble(e, u"y1"));
}

template <typename F>
void ForChildren(const ZuXmlElement* e, F&& f)
{
    for (int i = 0; i < e->GetChildCount(); ++i) {
        ZuXmlNode* node = e->GetChild(i);
        // Text and other non-element nodes between the tags are skipped, so indentation in the XML
        // does not reach the callback.
        if (node && node->GetObjectType() == ZUXML_ELEMENT) f(static_cast<const ZuXmlElement*>(node));
    }
}

// Writing and reading both take their codec from here, because a password can be restored only
// with the key that scrambled it. Changing the PassKey profile entry makes passwords in existing
// definitions unreadable.
ZuBinaryCodec PasswordCodec()
{
    ZuBinaryCodec codec;
    codec.SetKey(QemWMTSclient::PasswordKey());
    return codec;
}

}  // namespace

QString QemWMTSclient::PasswordKey()
{
    return ZuProfile::GetString(QStringLiteral("WMTS"), QStringLiteral("PassKey"),
                                QStringLiteral("VodLKYbastion"));
}

int QemWMTSclient::WriteXml(QIODevice* file) const
{
    ZuXmlWriter w;
    w.SetFile(file);
    w.SetEncoding(ZuXmlWriter::kUtf8);
    w.SetIndentChar(u' ');
    w.WriteDeclaration();
    w.Printf(0, u"<QemWMTSclient>");
    w.Printf(1, u"<Title>%s</Title>", Esc(Title));
    w.Printf(1, u"<BaseUrl>%s</BaseUrl>", Esc(BaseUrl));
    w.Printf(1, u"<GetTileUrl>%s</GetTileUrl>", Esc(GetTileUrl));
    w.Printf(1, u"<Version>%s</Version>", Esc(Version));
    w.Printf(1,
             u"<Options display=\"%d\" alpha=\"%d\" alphalevel=\"%d\" transparent=\"%d\" tpcolor=\"%s\" "
             u"useGdiP=\"%d\"/>",
             display, alpha, int(alphalevel), transparent, ZuXml::FormatColor(tpcolor), useGdiP);
    w.Printf(1, u"<ScaleDispControl ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\"/>", ctrl,
             ZuXml::FormatDouble(MinDenomi), ZuXml::FormatDouble(MaxDenomi));
    for (const WMTSLayer& l : layers) {
        w.Printf(1, u"<Layer>");
        w.Printf(2, u"<Title>%s</Title>", Esc(l.title));
        w.Printf(2, u"<id>%s</id>", Esc(l.id));
        w.Printf(2, u"<style>%s</style>", Esc(l.style));
        for (const QString& format : l.imageFormats) w.Printf(2, u"<Image>%s</Image>", Esc(format));
        WriteRect(w, 2, u"Rect", l.Rect);
        WriteRect(w, 2, u"RectWgs84", l.RectWgs84);
        for (const QString& sid : l.tileSetIds) w.Printf(2, u"<sid>%s</sid>", Esc(sid));
        w.Printf(2, u"<template>%s</template>", Esc(l.templ));
        w.Printf(1, u"</Layer>");
    }
    w.Printf(1, u"<User>%s</User>", Esc(User));
    QString scrambled;
    if (!Pass.isEmpty()) {
        // Encodes the raw UTF-16 units, two bytes per character: a password of 8 units goes in as
        // 16 bytes. ReadElement halves the decoded size to get back to 8.
        scrambled = PasswordCodec().EncodeWide(Pass.utf16(), int(Pass.size() * 2), 0);
        // Line breaks in the encoded text are taken out so that the element stays on one line.
        scrambled.remove(u'\r').remove(u'\n');
    }
    w.Printf(1, u"<Pass>%s</Pass>", scrambled);
    for (const WMTSTileSet& t : tileSets) {
        w.Printf(1, u"<TileSet>");
        // The element names here are the ones ReadElement compares against. A renamed or new
        // element needs the matching branch there, or its value is silently lost on reading.
        w.Printf(2, u"<sid>%s</sid>", Esc(t.sid));
        for (const WMTSTileMatrix& m : t.matrices) {
            w.Printf(2, u"<Tile>");
            w.Printf(3, u"<sid>%s</sid>", Esc(m.sid));
            w.Printf(3, u"<wx>%d</wx>", m.wx);
            w.Printf(3, u"<wy>%d</wy>", m.wy);
            w.Printf(3, u"<nx>%d</nx>", m.nx);
            w.Printf(3, u"<ny>%d</ny>", m.ny);
            w.Printf(3, u"<topLeftCorner.x>%s</topLeftCorner.x>", Num(m.topLeftCorner.x));
            w.Printf(3, u"<topLeftCorner.y>%s</topLeftCorner.y>", Num(m.topLeftCorner.y));
            w.Printf(3, u"<ScaleDenominator>%s</ScaleDenominator>", Num(m.ScaleDenominator));
            w.Printf(2, u"</Tile>");
        }
        w.Printf(2, u"<crs>%s</crs>", Esc(t.crs));
        w.Printf(2, u"<scaleSet>%s</scaleSet>", Esc(t.scaleSet));
        WriteRect(w, 2, u"Rect", t.Rect);
        w.Printf(1, u"</TileSet>");
    }
    w.Printf(1, u"<CurLayer>%d</CurLayer>", CurLayer);
    w.Printf(1, u"<CurTileSet>%d</CurTileSet>", CurTileSet);
    w.Printf(1, u"<CurImgType>%s</CurImgType>", Esc(CurImgType));
    w.Printf(0, u"</QemWMTSclient>");
    w.Flush();
    return 1;
}

int QemWMTSclient::ReadXml(QIODevice* file, int64_t length)
{
    Version = QStringLiteral("1.0.0");
    // ReadElement appends to both lists, so they are emptied first. This happens before parsing:
    // after a failed read the client has no layers or tile sets, while its other fields keep their
    // values.
    layers.clear();
    tileSets.clear();
    ZuXmlParser parser;
    if (!file || length <= 0 || !parser.ParseFile(file, length)) return 0;
    const ZuXmlElement* definition =
        DefinitionElement(parser.GetRoot(), u"QemWMTSclient", QStringLiteral("WMTS"), lastError);
    if (!definition) return 0;
    ReadElement(definition);
    if (!layers.empty()) {
        // Provisional value from the first layer. SetupFrame replaces it with the rectangle of the
        // current layer, but returns early when there are no tile sets, and then this one remains.
        extent = layers.front().Rect;
        SetupFrame();
    }
    return 1;
}

// Dispatches on the element name without regard to case. Unknown elements are ignored and absent
// ones leave their field unchanged, so the order of elements does not matter except among layers
// and tile sets, which the current indexes count in document order.
void QemWMTSclient::ReadElement(const ZuXmlElement* e)
{
    auto text = [](const ZuXmlElement* x) { return ZuXml::ElementText(x); };
    auto integer = [&](const ZuXmlElement* x) { return text(x).trimmed().toInt(); };
    auto number = [&](const ZuXmlElement* x) { return text(x).trimmed().toDouble(); };
    // The wrapper elements hold no value of their own; their children come back through this same
    // method.
    if (Is(e, u"[Root]") || Is(e, u"QemWMTSclient")) {
        ForChildren(e, [this](const ZuXmlElement* c) { ReadElement(c); });
    } else if (Is(e, u"Title")) {
        Title = text(e);
    } else if (Is(e, u"BaseUrl")) {
        BaseUrl = text(e);
    } else if (Is(e, u"GetTileUrl")) {
        GetTileUrl = text(e);
    } else if (Is(e, u"Version")) {
        Version = text(e);
    } else if (Is(e, u"User")) {
        User = text(e);
    } else if (Is(e, u"CurImgType")) {
        CurImgType = text(e);
    } else if (Is(e, u"Pass")) {
        const QString letters = text(e);
        // An empty element leaves Pass as it was; it does not clear it.
        if (!letters.isEmpty()) {
            const QByteArray bytes = PasswordCodec().Decode(letters);
            Pass = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
    } else if (Is(e, u"CurLayer")) {
        CurLayer = integer(e);
    } else if (Is(e, u"CurTileSet")) {
        CurTileSet = integer(e);
    } else if (Is(e, u"Options")) {
        // The element's text is taken as the display flag first, and a display attribute then
        // replaces it. Without text or attribute, display becomes 0.
        display = integer(e);
        // Attributes the element carries override; missing ones leave the value.
        auto take = [e](const char16_t* name, auto& field) {
            // The field's type is deduced as a reference, so decay_t strips that to cast the
            // integer to the plain value type.
            if (e->FindAttribute(QStringView(name), Qt::CaseInsensitive))
                field = static_cast<std::decay_t<decltype(field)>>(AttrInt(e, name));
        };
        take(u"display", display);
        take(u"alpha", alpha);
        // Keeps the low byte only: 255 stays 255, while 300 becomes 44.
        if (e->FindAttribute(u"alphalevel", Qt::CaseInsensitive))
            alphalevel = uint8_t(AttrInt(e, u"alphalevel") & 0xFF);
        take(u"transparent", transparent);
        take(u"useGdiP", useGdiP);
        if (e->FindAttribute(u"tpcolor", Qt::CaseInsensitive))
            tpcolor = ZuXml::ParseColorRGBA(Attr(e, u"tpcolor"));
    } else if (Is(e, u"ScaleDispControl")) {
        // Unlike the Options attributes, a missing attribute here sets its field to 0.
        ctrl = AttrInt(e, u"ctrl");
        MinDenomi = float(AttrDouble(e, u"MinDenomi"));
        MaxDenomi = float(AttrDouble(e, u"MaxDenomi"));
    } else if (Is(e, u"Layer")) {
        WMTSLayer layer;
        ForChildren(e, [&](const ZuXmlElement* c) {
            if (Is(c, u"Title"))
                layer.title = text(c);
            else if (Is(c, u"id"))
                layer.id = text(c);
            else if (Is(c, u"style"))
                layer.style = text(c);
            else if (Is(c, u"template"))
                layer.templ = text(c);
            else if (Is(c, u"Image"))
                layer.imageFormats << text(c);
            else if (Is(c, u"sid"))
                layer.tileSetIds << text(c);
            else if (Is(c, u"Rect"))
                ReadRect(c, layer.Rect);
            else if (Is(c, u"RectWgs84"))
                ReadRect(c, layer.RectWgs84);
        });
        layers.push_back(std::move(layer));
    } else if (Is(e, u"TileSet")) {
        WMTSTileSet set;
        ForChildren(e, [&](const ZuXmlElement* c) {
            if (Is(c, u"sid")) {
                set.sid = text(c);
            } else if (Is(c, u"crs")) {
                set.crs = text(c);
            } else if (Is(c, u"scaleSet")) {
                set.scaleSet = text(c);
            } else if (Is(c, u"Rect")) {
                ReadRect(c, set.Rect);
            } else if (Is(c, u"Tile")) {
                WMTSTileMatrix m;
                ForChildren(c, [&](const ZuXmlElement* t) {
                    if (Is(t, u"sid"))
                        m.sid = text(t);
                    else if (Is(t, u"wx"))
                        m.wx = integer(t);
                    else if (Is(t, u"wy"))
                        m.wy = integer(t);
                    else if (Is(t, u"nx"))
                        m.nx = integer(t);
                    else if (Is(t, u"ny"))
                        m.ny = integer(t);
                    else if (Is(t, u"topLeftCorner.x"))
                        m.topLeftCorner.x = number(t);
                    else if (Is(t, u"topLeftCorner.y"))
                        m.topLeftCorner.y = number(t);
                    else if (Is(t, u"ScaleDenominator"))
                        m.ScaleDenominator = number(t);
                });
                set.matrices.push_back(std::move(m));
            }
        });
        tileSets.push_back(std::move(set));
    }
}

QemWMTSclient::QemWMTSclient()
{
    // Equal half axes make this a sphere, which the linear longitude formula in MetresToDegrees
    // relies on.
    projection.SetParameters(6378137.0, 6378137.0, 0, 0, 0, 0);
    CacheMB = ZuProfile::GetInt(QStringLiteral("WMTS"), QStringLiteral("CacheMB"), 256);
    ProcessProxy().Read();
}

QemWMTSclient::~QemWMTSclient() = default;

QString QemWMTSclient::ProxyName() { return ProcessProxy().Name(); }

// Clamps a stale or out-of-range index instead of failing: with 3 layers, CurLayer 7 gives the
// last and -1 the first. The pointer leads into the vector and is valid only until layers is
// changed.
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

// Derives frame, extent and mercator from the current layer and tile set, trying the sources of a
// rectangle from the most specific to the most general. Returns 0 when there is no layer, no tile
// set or no usable rectangle.
int QemWMTSclient::SetupFrame()
{
    const double g = kHalfWorld;
    if (layers.empty() || tileSets.empty()) return 0;
    WMTSLayer& layer = layers[size_t(std::clamp<int64_t>(CurLayer, 0, int64_t(layers.size()) - 1))];
    WMTSTileSet& set = tileSets[size_t(std::clamp<int64_t>(CurTileSet, 0, int64_t(tileSets.size()) - 1))];

    // Starts from degrees so that nothing of the previous tile set's system remains; a crs that is
    // not recognised leaves the frame in degrees.
    frame.SetCoordType(CoordInfo::kDegree);
    const EpsgCode code(set.crs);
    if (code.IsValid()) code.ApplyTo(frame.Rec());
    extent = layer.Rect;
    bool found = false;
    mercator = frame.GetProjectionFlag() == 1 ? 1 : 0;
    // In a degree frame the WGS 84 rectangle wins for the frame, while extent still holds
    // layer.Rect. If that one is empty, extent is filled from the frame at the end.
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
    // With no rectangle in a frame of projection flag 1, the full square is assumed. It is written
    // back to the layer and the tile set, so later calls find it there.
    if ((!found || extent.Width() <= 0) && frame.GetProjectionFlag() == 1) {
        extent = FRect(-g, -g, g, g);
        layer.Rect = extent;
        set.Rect = extent;
        mercator = 1;
        found = true;
    }
    // Last source: the two WGS 84 corners are projected into the frame's own units, and their
    // bounding rectangle is used.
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
    // From here on extent and frame are in degrees for Web Mercator, but the mercator flag stays
    // set because tile corners and sizes are still in metres.
    if (code.IsWebMercator()) {
        // An extent that reaches the full square to within one metre, or goes beyond it, is set to
        // the exact world limits, so rounding in the definition leaves no gap at the edges.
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

// The rectangle must be in the units of extent, so in degrees for Web Mercator. Returns -1 without
// layers, which a caller must not take for a plain yes.
int QemWMTSclient::IsOutside(const FRect& rect) const
{
    if (layers.empty()) return -1;
    return ZuGeom::RectOutside(rect, extent) ? 1 : 0;
}

// Gives the width and height of one tile and the top-left corner of the matrix, in metres when
// mercator is set. Returns false without a tile set or for an index out of range, and then leaves
// the outputs untouched.
bool QemWMTSclient::TileSpan(int matrix, double& tw, double& th, _FPOINT& origin) const
{
    const WMTSTileSet* set = GetCurTileSet();
    if (!set || matrix < 0 || size_t(matrix) >= set->matrices.size()) return false;
    const WMTSTileMatrix& m = set->matrices[size_t(matrix)];
    // A count that is missing or 0 is treated as 1, so the divisions below stay finite.
    const double nx = std::max(1, m.nx), ny = std::max(1, m.ny);
    // A matrix that gives its scale spans wx x scale x 0.28 mm per tile
    // from its top-left corner (OGC 07-057r7), whether or not it covers
    // the layer's extent exactly; the fallbacks below serve definitions
    // that leave the scale at 1.
    if (m.ScaleDenominator > 1) {
        // The formula yields metres, so degree frames divide by the metres of a degree. Example:
        // 256 pixels at scale 559082264.03 span 40075016.69 m, the whole Mercator square; half
        // that scale in a degree frame spans 180 degrees.
        const double metresPerUnit = mercator || !frame.IsDegree() ? 1.0 : kMetresPerDegree;
        tw = m.wx * m.ScaleDenominator * kPixelMetres / metresPerUnit;
        th = m.wy * m.ScaleDenominator * kPixelMetres / metresPerUnit;
        origin = m.topLeftCorner;
        return true;
    }
    if (frame.IsPlaneRect()) {
        tw = extent.Width() / nx;
        th = extent.Height() / ny;
        // The origin is the upper left corner, hence x0 with y1: rows count downwards while y
        // grows upwards.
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

// Picks the matrix whose pixel size is closest to that of the view. viewWidth is in frame units,
// degrees of longitude for Mercator. Returns -1 without matrices or with a pixel width that is not
// positive.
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
        // Brings metres to the unit of the target: a 256-pixel tile over the whole square has
        // 156543.03 m per pixel, which becomes 1.40625 degrees.
        if (mercator) res *= 360 / (2 * kHalfWorld);
        // Relative difference, which leans towards finer tiles: twice the target's pixel size
        // scores 1, half of it 0.5. On a tie the earlier matrix stays, and with a view width of 0
        // nothing scores, so index 0 is returned.
        const double d = std::fabs(1 - res / target);
        if (d < best) {
            best = d;
            result = int(i);
        }
    }
    return result;
}

// Row 0 is the top row, so y is counted down from the origin: with origin.y 90 and a height of 45,
// row 1 covers 0 to 45. Bit 0 of flags asks for degrees instead of metres in a Mercator set.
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

// Inverse of TileToRect, except that a Mercator set takes its point in degrees. The results keep
// their fraction and are not limited to nx and ny, so the caller has to round and check the range.
int QemWMTSclient::PointToTile(double x, double y, int matrix, double& col, double& row) const
{
    double tw = 0, th = 0;
    _FPOINT origin;
    if (!TileSpan(matrix, tw, th, origin)) return 0;
    if (!frame.IsPlaneRect()) {
        x = std::clamp(x, -180.0, 180.0);
        // Mercator y grows without bound towards the poles, so the latitude is limited before
        // projecting.
        y = std::clamp(y, -kMaxLatitude, kMaxLatitude);
        _FPOINT metres;
        // Forward reports success with 0; x and y are replaced by metres to match the origin and
        // tile size from TileSpan.
        if (mercator && projection.Forward(_FPOINT(x, y, 0), metres) == 0) x = metres.x, y = metres.y;
    }
    // Example: origin.x -180, tile width 45 and x 10 give 190 / 45 = 4.22, a point about a fifth
    // of the way into column 4.
    col = (x - origin.x) / tw;
    row = (origin.y - y) / th;
    return 1;
}
