/*
 * Keeps a WMS layer definition as XML and builds the GetMap URL that asks a server for one map
 * rectangle. WriteXml and ReadXml are counterparts; ReadXml hands the accepted root to
 * ReadElement, which recurses and fills the fields by element name. For a request, RequestBox
 * turns a Web Mercator frame from degrees into metres, GetMapUrl formats the box in the axis order
 * that version and CRS call for, and GetCachePath derives a file name from the finished URL. The
 * process shares one proxy setting, reread by each constructor. Files listed in cacheFiles are
 * deleted with their client.
 */
#include "engine/web/qem_wms_client.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QRegularExpression>

#include "engine/base/epsg_code.h"
#include "engine/web/layer_definition.h"
#include "engine/web/proxy_setting.h"
#include "engine/web/qem_cjbk.h"
#include "platform/core/code_page.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

ProxySetting& ProcessProxy()
{
    static ProxySetting proxy;
    return proxy;
}

bool Is(const ZuXmlElement* e, const char16_t* name)
{
    return e->GetNameView().compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

const ZuXmlAttribute* Attr(const ZuXmlElement* e, const char16_t* name)
{
    return e->FindAttribute(QStringView(name), Qt::CaseInsensitive);
}

int AttrInt(const ZuXmlAttribute* a) { return a ? a->GetStringValue().trimmed().toInt() : 0; }

// North first, as the EPSG register orders the axes (WMS 1.3.0 orders a
// box by its CRS's axes): its geographic systems (latitude, longitude) and
// the Japanese plane rectangular systems (X northing, Y easting). UTM, Web
// Mercator and "CRS:84" are east first.
bool NorthFirst(const QString& crs)
{
    // CRS:84 is longitude first although it is in degrees like EPSG:4326, so this prefix is
    // settled before the code is parsed.
    if (crs.startsWith(QStringLiteral("CRS:"), Qt::CaseInsensitive)) return false;
    const EpsgCode code(crs);
    if (!code.IsValid()) return false;
    if (code.PlaneZone > 0) return true;
    // A valid code that is neither UTM nor Web Mercator counts as geographic here, so EPSG:6668
    // gives true.
    return code.UtmZone == 0 && !code.IsWebMercator() && code.OtherUtm == 0;
}

// Web Mercator on its sphere (EPSG 3857): metres of longitude and latitude
// in degrees, and back.
constexpr double kSphere = 6378137.0;
// At this latitude the projected y equals half the equator's length, about 20037508.34 m, which
// makes the world map a square.
constexpr double kMaxLatitude = 85.05112877980659;

_FPOINT DegreesToMercator(double lon, double lat)
{
    // Without the clamp the south pole would take the logarithm of 0 and give minus infinity.
    // Longitude is linear: 139.5 degrees become about 15529068.97 m.
    const double phi = std::clamp(lat, -kMaxLatitude, kMaxLatitude) * M_PI / 180;
    return _FPOINT(kSphere * lon * M_PI / 180, kSphere * std::log(std::tan(M_PI / 4 + phi / 2)));
}

_FPOINT MercatorToDegrees(double x, double y)
{
    return _FPOINT(x / kSphere * 180 / M_PI, (2 * std::atan(std::exp(y / kSphere)) - M_PI / 2) * 180 / M_PI);
}

}  // namespace

QemWMSclient::QemWMSclient() { ProcessProxy().Read(); }

QemWMSclient::~QemWMSclient()
{
    // Each listed path is removed, so only files that may go with this client belong in
    // cacheFiles.
    for (const QString& file : cacheFiles) QFile::remove(file);
}

QString QemWMSclient::ProxyName() { return ProcessProxy().Name(); }

QString QemWMSclient::PasswordKey()
{
    // Read afresh on each call: WriteXml and ReadElement have to see the same setting, or a stored
    // password does not decode to what was saved.
    return ZuProfile::GetString(QStringLiteral("WMS"), QStringLiteral("PassKey"),
                                QStringLiteral("RtnXQPdomain"));
}

QByteArray QemWMSclient::UrlEncodeBytes(const QByteArray& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    auto escape = [&](uint8_t b) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        // The second byte is escaped whatever it is, because it can look like plain ASCII: the
        // bytes 8A 43 give %8A%43, not %8AC. A lead byte at the very end has no partner and takes
        // the single-byte path.
        if (CodePage::IsSystemLeadByte(b) && i + 1 < text.size()) {
            escape(b);
            escape(uint8_t(text[++i]));
        } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' ||
                   b == '-' || b == '.' || b == '_') {
            out += char(b);
        } else {
            escape(b);
        }
    }
    return out;
}

QString QemWMSclient::UrlEncode(const QString& text)
{
    if (text.isEmpty()) return QString();
    return QString::fromLatin1(UrlEncodeBytes(ZuStr::WideToAnsi(text)));
}

QString QemWMSclient::GetMapUrl(const QString& base, const QString& version, const QString& crs,
                                const FRect& rect, int32_t width, int32_t height, const QStringList& layers,
                                const QString& styles, const QString& format)
{
    if (base.isEmpty()) return QString();
    QString url = base;
    // A base that has a query already goes on with "&": a second "?" would
    // make the request part of that query's last value.
    if (!url.endsWith(u'?') && !url.endsWith(u'&')) url += url.contains(u'?') ? u'&' : u'?';
    // The version as a number, as atof reads it: "1.3.0" is 1.3.
    static const QRegularExpression leading(QStringLiteral("^\\s*[0-9]*(\\.[0-9]*)?"));
    // "1.1.1" becomes 1.1 and an empty or non-numeric version 0, so both take the SRS branch with
    // x before y.
    const double v = leading.match(version).captured(0).trimmed().toDouble();
    auto n = [](double x) { return ZuStr::FormatDouble(x, 8); };
    url += QStringLiteral("VERSION=") + UrlEncode(version) + QStringLiteral("&REQUEST=GetMap");
    if (v >= 1.3) {
        // An empty CRS keeps the latitude-first box it always had.
        const bool yFirst = crs.isEmpty() || NorthFirst(crs);
        url += QStringLiteral("&CRS=") + UrlEncode(crs) + QStringLiteral("&BBOX=");
        url += yFirst ? QStringList{n(rect.y0), n(rect.x0), n(rect.y1), n(rect.x1)}.join(u',')
                      : QStringList{n(rect.x0), n(rect.y0), n(rect.x1), n(rect.y1)}.join(u',');
    } else {
        url += QStringLiteral("&SRS=") + UrlEncode(crs) + QStringLiteral("&BBOX=") +
               QStringList{n(rect.x0), n(rect.y0), n(rect.x1), n(rect.y1)}.join(u',');
    }
    url += QStringLiteral("&WIDTH=") + ZuStr::FormatDouble(width, 0) + QStringLiteral("&HEIGHT=") +
           ZuStr::FormatDouble(height, 0);
    QStringList names;
    // Names are escaped before the join, so a comma inside one becomes %2C and does not split it
    // into two layers.
    for (const QString& layer : layers) names << UrlEncode(layer);
    url += QStringLiteral("&LAYERS=") + names.join(u',');
    url += QStringLiteral("&STYLES=") + UrlEncode(styles) + QStringLiteral("&FORMAT=") + UrlEncode(format);
    return url;
}

FRect QemWMSclient::RequestBox(const QString& crs, const FRect& frame)
{
    if (!EpsgCode(crs).IsWebMercator()) return frame;
    // Two corners are enough: x depends on longitude alone and y on latitude alone, both rising,
    // so the converted box keeps its order.
    const _FPOINT a = DegreesToMercator(frame.x0, frame.y0), b = DegreesToMercator(frame.x1, frame.y1);
    return FRect(a.x, a.y, b.x, b.y);
}

FRect QemWMSclient::FrameBox(const QString& crs, const FRect& request)
{
    if (!EpsgCode(crs).IsWebMercator()) return request;
    // Inverts RequestBox except beyond the clamp: a frame reaching 90 degrees north comes back at
    // about 85.05.
    const _FPOINT a = MercatorToDegrees(request.x0, request.y0),
                  b = MercatorToDegrees(request.x1, request.y1);
    return FRect(a.x, a.y, b.x, b.y);
}

QString QemWMSclient::GetCacheFolder()
{
    const QString folder = CjbkCacheRoot() + QStringLiteral("QemWms/");
    QDir().mkpath(folder);
    return folder;
}

QString QemWMSclient::GetCachePath(const QString& url, const QString& extension)
{
    // The hash covers the raw UTF-16 units, two bytes each, so a change in box, size or layers
    // gives another 40-digit name, and the same URL finds its earlier file.
    const QByteArray units(reinterpret_cast<const char*>(url.utf16()), url.size() * 2);
    const QByteArray digest = QCryptographicHash::hash(units, QCryptographicHash::Sha1).toHex();
    return GetCacheFolder() + QString::fromLatin1(digest) + extension;
}

int QemWMSclient::WriteXml(QIODevice* file) const
{
    ZuXmlWriter w;
    w.SetFile(file);
    w.SetEncoding(ZuXmlWriter::kUtf8);
    w.SetIndentChar(u'\t');
    auto esc = [](const QString& t) { return ZuXml::Escape(t, true); };
    w.WriteDeclaration();
    w.Printf(0, u"<QemWMSclient>");
    w.Printf(1, u"<Title>%s</Title>", esc(Title));
    w.Printf(1, u"<BaseUrl>%s</BaseUrl>", esc(BaseUrl));
    w.Printf(1, u"<Version>%s</Version>", esc(Version));
    w.Printf(1, u"<SRS>%s</SRS>", esc(SRS));
    w.Printf(1, u"<Format>%s</Format>", esc(Format));
    w.Printf(1,
             u"<Options display=\"%d\" alpha=\"%d\" alphalevel=\"%d\" Tp=\"%d\" TpCol=\"%s\" Aspect=\"%d\"/>",
             display, alpha, int(alphalevel), Tp, ZuXml::FormatColor(TpCol), Aspect);
    w.Printf(1, u"<ScaleDispControl Ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\"/>", Ctrl,
             ZuXml::FormatDouble(MinDenomi), ZuXml::FormatDouble(MaxDenomi));
    for (const QString& name : LayerNames) w.Printf(1, u"<LayerName>%s</LayerName>", esc(name));
    // Empty User, Pass and Proxy are left out, and ReadXml then keeps whatever the object held.
    if (!User.isEmpty()) w.Printf(1, u"<User>%s</User>", esc(User));
    if (!Pass.isEmpty()) {
        w.Printf(1, u"<Pass>");
        // The password goes out as its UTF-16 bytes without a terminator, so the size is twice the
        // length; the reader halves it again.
        w.WriteBinary(Pass.utf16(), int(Pass.size() * 2), 0, PasswordKey(), 60);
        w.Printf(1, u"</Pass>");
    }
    if (!Proxy.isEmpty()) w.Printf(1, u"<Proxy>%s</Proxy>", esc(Proxy));
    w.Printf(0, u"</QemWMSclient>");
    w.Flush();
    return 1;
}

int QemWMSclient::ReadXml(QIODevice* file, int64_t length)
{
    // These three are reset before a single check, so they change even when 0 is returned.
    // LayerNames must be emptied because ReadElement appends; other fields keep their values
    // unless an element sets them.
    Version = QStringLiteral("1.1.1");
    Format = QStringLiteral("image/png");
    LayerNames.clear();
    ZuXmlParser parser;
    if (!file || length <= 0 || !parser.ParseFile(file, length)) return 0;
    const ZuXmlElement* definition =
        DefinitionElement(parser.GetRoot(), u"QemWMSclient", QStringLiteral("WMS"), lastError);
    if (!definition) return 0;
    ReadElement(definition);
    return 1;
}

void QemWMSclient::ReadElement(const ZuXmlElement* e)
{
    const QString text = ZuXml::ElementText(e);
    // Only these two wrappers are descended into, so a LayerName below an unknown element is
    // ignored.
    if (Is(e, u"[Root]") || Is(e, u"QemWMSclient")) {
        for (int i = 0; i < e->GetChildCount(); ++i) {
            ZuXmlNode* node = e->GetChild(i);
            if (node && node->GetObjectType() == ZUXML_ELEMENT)
                ReadElement(static_cast<const ZuXmlElement*>(node));
        }
    } else if (Is(e, u"Title")) {
        Title = text;
    } else if (Is(e, u"BaseUrl")) {
        BaseUrl = text;
    } else if (Is(e, u"Version")) {
        Version = text;
    } else if (Is(e, u"SRS")) {
        SRS = text;
    } else if (Is(e, u"Format")) {
        Format = text;
    } else if (Is(e, u"User")) {
        User = text;
    } else if (Is(e, u"Proxy")) {
        Proxy = text;
    } else if (Is(e, u"Pass")) {
        if (!text.isEmpty()) {
            ZuBinaryCodec codec;
            codec.SetKey(PasswordKey());
            const QByteArray bytes = codec.Decode(text);
            Pass = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
    } else if (Is(e, u"Options")) {
        // The element's text is the fallback for display: with neither text nor attribute it
        // becomes 0, not the default 1.
        display = text.trimmed().toInt();
        // Attributes the element carries override; missing ones leave the value.
        if (const auto* a = Attr(e, u"display")) display = AttrInt(a);
        if (const auto* a = Attr(e, u"Aspect")) Aspect = AttrInt(a);
        if (const auto* a = Attr(e, u"alpha")) alpha = AttrInt(a);
        if (const auto* a = Attr(e, u"alphalevel")) alphalevel = uint8_t(AttrInt(a) & 0xFF);
        if (const auto* a = Attr(e, u"Tp")) Tp = AttrInt(a);
        if (const auto* a = Attr(e, u"TpCol")) TpCol = ZuXml::ParseColorRGBA(a->GetStringValue());
    } else if (Is(e, u"ScaleDispControl")) {
        // Unlike in Options, a missing attribute here resets its field to 0.
        Ctrl = AttrInt(Attr(e, u"Ctrl"));
        MinDenomi = float(Attr(e, u"MinDenomi") ? Attr(e, u"MinDenomi")->GetStringValue().toDouble() : 0);
        MaxDenomi = float(Attr(e, u"MaxDenomi") ? Attr(e, u"MaxDenomi")->GetStringValue().toDouble() : 0);
    } else if (Is(e, u"LayerName")) {
        LayerNames << text;
    }
}
