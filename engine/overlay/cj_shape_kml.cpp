// The KML dialect of the KML drawing layer: the writer, with the styles it
// derives from the elements and their JSON descriptions, and the reader,
// which keys each placemark on the kind of the style it names.

#include <cmath>
#include <cstring>

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include "engine/overlay/cj_shape.h"
#include "engine/overlay/drawing_layer_text.h"
#include "engine/overlay/kml_pull.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_file.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_writer.h"

using CJElm = CJShape::CJElm;

namespace {

QString D2(double v) { return ZuStr::FormatDouble(v, 2); }
QString D1(double v) { return ZuStr::FormatDouble(v, 1); }
QString Hex(int32_t colour) { return QString::asprintf("%08x", static_cast<uint32_t>(colour)); }
QString Rgb(int32_t colour)
{
    const auto c = static_cast<uint32_t>(colour);
    return QString::asprintf("%u,%u,%u", c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}
QString XY(const _FPOINT& p) { return QString::asprintf("%.10f,%.10f", p.x, p.y); }

QString Coordinates(const ZuArray<_FPOINT>& points)
{
    QString text;
    for (int i = 0; i < points.GetSize(); ++i) text += XY(points[i]) + u' ';
    text.chop(1);
    return text;
}

// The size mode of the descriptions: nothing in a layer switches it.
const QString kMode = QStringLiteral("static");

// One style the writer derived; which fields count depends on the kind.
struct Style {
    QString id;
    double size = 0;  // scale or width
    QString href;
    int32_t colour = 0;  // colour or line colour
    int32_t fillColour = 0;
    int32_t fillStyle = 0;
};

enum StyleKind { kIcon, kLabel, kLine, kPoly };

StyleKind KindOfStyle(const CJElm& e)
{
    switch (e.kind) {
        case CJShape::kPoint:
            return kIcon;
        case CJShape::kText:
            return kLabel;
        case CJShape::kLine:
            return kLine;
        default:
            return kPoly;
    }
}

Style StyleOf(const CJElm& e)
{
    Style s;
    if (const auto* p = dynamic_cast<const CJShape::CJPoint*>(&e)) {
        s.size = p->scale;
        s.href = p->href;
    } else if (const auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
        s.size = t->scale;
        s.colour = t->colour;
    } else if (const auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
        s.size = l->width;
        s.colour = l->colour;
    } else if (const auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
        s.size = g->width;
        s.colour = g->lineColour;
        s.fillColour = g->fillColour;
        s.fillStyle = g->fillStyle;
    }
    return s;
}

bool SameStyle(StyleKind kind, const Style& a, const Style& b)
{
    if (a.size != b.size) return false;
    switch (kind) {
        case kIcon:
            return a.href == b.href;
        case kPoly:
            return a.colour == b.colour && a.fillColour == b.fillColour && a.fillStyle == b.fillStyle;
        default:
            return a.colour == b.colour;
    }
}

QString Json(const char* name) { return QString::fromUtf8(name); }

QString Description(StyleKind kind, const Style& s)
{
    auto T = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const QString common =
        T("\"display\":\"ON\",\"displaylevel\":\"all\",\"selection\":\"ON\",\"transparent\":");
    switch (kind) {
        case kIcon:
            return T("{\"name\":\"symbolStyle\",\"type\":\"SYMBOL\",\"symbol\":{\"size\":\"") +
                   D1(s.size * 20) + u',' + kMode + T("\",\"uri\":\"") + JsonEscape(s.href) + T("\"},") +
                   common + T("\"OFF\"}");
        case kLabel: {
            const long pixels = std::lround(std::fabs(s.size * 6 * 96 / 25.4));
            return T("{\"name\":\"textStyle\",\"type\":\"TEXT\",") + common + T("\"OFF\",\"rgb\":\"") +
                   Rgb(s.colour) +
                   T("\",\"paint\":\"ON\",\"mode\":\"LT\",\"font\":{\"name\":\"ＭＳ "
                     "ゴシック\",\"style\":\"標準\", "
                     "\"size\":\"") +
                   QString::number(pixels) + u',' + kMode + T("\" } }");
        }
        case kLine:
            return T("{\"name\":\"lineStringStyle\",\"type\":\"STRING\",\"width\":\"") + D2(s.size) + u',' +
                   kMode + T("\",\"style\":{\"value\":\"solid\",\"kind\":\"SYSTEM\"},\"rgb\":\"") +
                   Rgb(s.colour) + T("\",") + common + T("\"ON\"}");
        case kPoly:
            return T("{\"name\":\"polygonStyle\",\"type\":\"POLYGON\",") + common +
                   T("\"ON\",\"width\":\"0.0,static\",\"brgb\":\"255,255,255\",\"brush\":\"SOLID\",\"rgb\":"
                     "\"") +
                   Rgb(s.fillColour) + T("\",\"hrgb\":\"") + Rgb(s.fillColour) +
                   T("\",\"style\":{\"value\":\"SOLID\",\"kind\":\"SYSTEM\"},\"paint\":\"ON\"}");
    }
    return QString();
}

void WriteStyle(ZuXmlWriter& w, StyleKind kind, const Style& s)
{
    w.StartElement(QStringLiteral("Style"));
    w.SetAttribute(QStringLiteral("id"), u"%s", s.id);
    switch (kind) {
        case kIcon:
            w.StartElement(QStringLiteral("IconStyle"));
            w.WriteElement(QStringLiteral("scale"), u"%s", D2(s.size));
            w.WriteElement(QStringLiteral("heading"), u"0.0");
            w.StartElement(QStringLiteral("Icon"));
            w.WriteElement(QStringLiteral("href"), u"%s", s.href);
            w.WriteElement(QStringLiteral("refreshInterval"), u"0.0");
            w.WriteElement(QStringLiteral("viewRefreshTime"), u"0.0");
            w.WriteElement(QStringLiteral("viewBoundScale"), u"0.0");
            w.EndElement();
            w.EndElement();
            break;
        case kLabel:
            w.StartElement(QStringLiteral("LabelStyle"));
            w.WriteElement(QStringLiteral("color"), u"%s", Hex(s.colour));
            w.WriteElement(QStringLiteral("scale"), u"%s", D2(s.size));
            w.EndElement();
            break;
        case kLine:
        case kPoly:
            w.StartElement(QStringLiteral("LineStyle"));
            w.WriteElement(QStringLiteral("color"), u"%s", Hex(s.colour));
            w.WriteElement(QStringLiteral("width"), u"%s", D2(s.size));
            w.EndElement();
            if (kind == kPoly) {
                w.StartElement(QStringLiteral("PolyStyle"));
                w.WriteElement(QStringLiteral("color"), u"%s", Hex(s.fillColour));
                w.WriteElement(QStringLiteral("fill"), u"%d", s.fillStyle);
                w.EndElement();
            }
            break;
    }
    w.EndElement();
}

void WriteData(ZuXmlWriter& w, const char* name, const QString& value)
{
    w.StartElement(QStringLiteral("Data"));
    w.SetAttribute(QStringLiteral("name"), u"%s", Json(name));
    w.WriteElement(QStringLiteral("value"), u"%s", value);
    w.EndElement();
}

void WriteGeometry(ZuXmlWriter& w, const CJElm& e)
{
    if (const auto* p = dynamic_cast<const CJShape::CJPoint*>(&e)) {
        w.StartElement(QStringLiteral("Point"));
        const QString xyz = p->position.z != 0 ? XY(p->position) + QString::asprintf(",%.1f", p->position.z)
                                               : XY(p->position);
        w.WriteElement(QStringLiteral("coordinates"), u"%s", xyz);
        w.EndElement();
    } else if (const auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
        w.StartElement(QStringLiteral("Point"));
        w.WriteElement(QStringLiteral("coordinates"), u"%s", XY(t->position));
        w.EndElement();
    } else if (const auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
        w.StartElement(QStringLiteral("LineString"));
        w.WriteElement(QStringLiteral("coordinates"), u"%s", Coordinates(l->points));
        w.EndElement();
    } else if (const auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
        w.StartElement(QStringLiteral("Polygon"));
        w.StartElement(QStringLiteral("outerBoundaryIs"));
        w.StartElement(QStringLiteral("LinearRing"));
        w.WriteElement(QStringLiteral("coordinates"), u"%s", Coordinates(g->ring));
        w.EndElement();
        w.EndElement();
        w.EndElement();
    }
}

void WritePlacemark(ZuXmlWriter& w, const CJElm& e, const QString& styleId)
{
    w.StartElement(QStringLiteral("Placemark"));
    w.WriteElement(QStringLiteral("name"), u"%s", e.name);
    w.WriteElement(QStringLiteral("visibility"), e.valid == 1 ? u"1" : u"0");
    w.WriteElement(QStringLiteral("description"), u"%s", e.description);
    w.WriteElement(QStringLiteral("styleUrl"), u"#%s", styleId);
    w.StartElement(QStringLiteral("ExtendedData"));
    WriteData(w, "type", QString::number(e.kind));
    WriteData(w, "valid", QString::number(e.valid));
    WriteData(w, "cflag", QString::number(e.cflag));
    WriteData(w, "cflag2", QString::number(e.cflag2));
    if (const auto* t = dynamic_cast<const CJShape::CJText*>(&e)) {
        WriteData(w, "bkcolor", Hex(t->bkColour));
        WriteData(w, "tflag", QString::number(t->tflag));
    } else if (const auto* l = dynamic_cast<const CJShape::CJLine*>(&e)) {
        WriteData(w, "linestyle", QString::number(l->lineStyle));
    } else if (const auto* g = dynamic_cast<const CJShape::CJPolygon*>(&e)) {
        WriteData(w, "linestyle", QString::number(g->lineStyle));
        WriteData(w, "fillstyle", QString::number(g->fillStyle));
        if (const auto* c = dynamic_cast<const CJShape::CJCircle*>(&e)) {
            WriteData(w, "radius", D2(c->radius));
            WriteData(w, "center", XY(c->centre));
        }
    }
    WriteData(w, "attrs", e.attrs);
    w.EndElement();
    WriteGeometry(w, e);
    w.EndElement();
}

constexpr const char* kPrefix[] = {"ICON", "LABEL", "LINE", "POLY"};

}  // namespace

QByteArray CJShape::ToKml()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ZuXmlWriter w;
    w.SetFile(&buffer);
    w.SetEncoding(ZuXmlWriter::kUtf8);
    w.WriteLine(0, u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    w.WriteLine(
        0,
        u"<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
        u"xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        u"xmlns:xal=\"urn:oasis:names:tc:ciq:xsdschema:xAL:2.0\">");
    w.WriteLine(0, u"<Document>");

    std::vector<Style> styles[4];
    std::vector<QString> styleOf;
    for (const auto& e : elements_.Items()) {
        const StyleKind kind = KindOfStyle(*e);
        const Style s = StyleOf(*e);
        std::vector<Style>& list = styles[kind];
        auto found =
            std::find_if(list.rbegin(), list.rend(), [&](const Style& o) { return SameStyle(kind, o, s); });
        if (found == list.rend()) {
            Style made = s;
            made.id = QString::asprintf("%s%d_%llu", kPrefix[kind], static_cast<int>(list.size()) + 1,
                                        static_cast<unsigned long long>(ZuSys::MakeUniqueId()));
            list.push_back(made);
            styleOf.push_back(made.id);
        } else {
            styleOf.push_back(found->id);
        }
    }
    for (int kind = kIcon; kind <= kPoly; ++kind)
        for (const Style& s : styles[kind]) WriteStyle(w, StyleKind(kind), s);
    w.StartElement(QStringLiteral("ExtendedData"));
    for (int kind = kIcon; kind <= kPoly; ++kind) {
        for (const Style& s : styles[kind]) {
            w.StartElement(QStringLiteral("Data"));
            w.SetAttribute(QStringLiteral("name"), u"%s", s.id);
            w.WriteElement(QStringLiteral("value"), u"%s", Description(StyleKind(kind), s));
            w.EndElement();
        }
    }
    w.EndElement();

    w.WriteLine(0, u"<Folder>");
    w.WriteElement(QStringLiteral("name"), u"%s", GetTitle());
    w.WriteElement(QStringLiteral("visibility"), u"%d", IsVisible() ? 1 : 0);
    w.WriteElement(QStringLiteral("description"), u"%s", GetMemo());
    for (size_t i = 0; i < elements_.Items().size(); ++i)
        WritePlacemark(w, *elements_.Items()[i], styleOf[i]);
    w.WriteLine(0, u"</Folder>");
    w.WriteLine(0, u"</Document>");
    w.WriteLine(0, u"</kml>");
    w.Flush();
    return buffer.data();
}

int CJShape::WriteKml(CFile* file)
{
    if (!file) return 0;
    const QByteArray kml = ToKml();
    try {
        file->Write(kml.constData(), static_cast<unsigned>(kml.size()));
    } catch (...) {
        return 0;
    }
    return 1;
}

int CJShape::WriteBinary(CFile* file, int*, ZuProgress*) { return WriteKml(file); }

// ---- Reading ----

void CJLabelStyle::Read(KmlPull& r)
{
    r.Children("LabelStyle", [&] {
        QString text;
        if (r.NameIs("color") && r.ReadText(text))
            colour = ZuStr::ParseHex(text);
        else if (r.NameIs("scale"))
            r.ReadDouble(scale);
    });
}

void CJIconStyle::Read(KmlPull& r)
{
    r.Children("IconStyle", [&] {
        if (r.NameIs("href"))
            r.ReadText(href);
        else if (r.NameIs("scale"))
            r.ReadDouble(scale);
    });
}

void CJLineStyle::Read(KmlPull& r)
{
    r.Children("LineStyle", [&] {
        QString text;
        if (r.NameIs("color") && r.ReadText(text))
            colour = ZuStr::ParseHex(text);
        else if (r.NameIs("width"))
            r.ReadDouble(width);
    });
}

void CJPolyStyle::Read(KmlPull& r)
{
    r.Children("PolyStyle", [&] {
        QString text;
        if (r.NameIs("color") && r.ReadText(text))
            colour = ZuStr::ParseHex(text);
        else if (r.NameIs("fill"))
            r.ReadInt(fill);
    });
}

void CJShape::ReadTopElement(KmlPull& r)
{
    if (r.NameIs("Style"))
        ReadStyle(r);
    else if (r.NameIs("Folder"))
        ReadFolder(r);
}

void CJShape::ReadStyle(KmlPull& r)
{
    QString id;
    r.Attribute("id", id);
    r.Children("Style", [&] {
        if (r.NameIs("LabelStyle")) {
            CJLabelStyle s;
            s.Read(r);
            labelStyles_.emplace(id, s);
        } else if (r.NameIs("IconStyle")) {
            CJIconStyle s;
            s.Read(r);
            iconStyles_.emplace(id, s);
        } else if (r.NameIs("LineStyle")) {
            CJLineStyle s;
            s.Read(r);
            lineStyles_.emplace(id, s);
        } else if (r.NameIs("PolyStyle")) {
            CJPolyStyle s;
            s.Read(r);
            polyStyles_.emplace(id, s);
        }
    });
}

void CJShape::ReadFolder(KmlPull& r)
{
    r.Children("Folder", [&] {
        QString text;
        if (r.NameIs("name")) {
            r.ReadText(text);
            SetTitle(&text);
        } else if (r.NameIs("visibility")) {
            int v = 0;
            r.ReadInt(v);
            SetVisible(v);
        } else if (r.NameIs("description")) {
            QString memo = GetMemo();
            if (!memo.isEmpty()) memo += QLatin1String("\r\n");
            r.ReadText(text);
            SetMemo(memo + text);
        } else if (r.NameIs("Placemark")) {
            ReadPlacemark(r);
        }
    });
}

namespace {

using ExtData = std::map<QString, QString>;

}  // namespace

void CJShape::ReadExtendedData(KmlPull& r, std::map<QString, QString>& map)
{
    QString current;
    r.Children("ExtendedData", [&] {
        if (r.NameIs("Data")) {
            r.Attribute("name", current);
        } else if (r.NameIs("value")) {
            QString text;
            if (r.ReadText(text)) map.emplace(current, text);
        }
    });
}

namespace {

void ExtDataGetInt(const ExtData& map, const char* name, int32_t& out)
{
    if (auto it = map.find(QString::fromLatin1(name)); it != map.end()) out = CrtParse::ToInt(it->second);
}

void ExtDataGetHex(const ExtData& map, const char* name, int32_t& out)
{
    if (auto it = map.find(QString::fromLatin1(name)); it != map.end()) out = ZuStr::ParseHex(it->second);
}

void ExtDataGetDouble(const ExtData& map, const char* name, double& out)
{
    if (auto it = map.find(QString::fromLatin1(name)); it != map.end()) out = CrtParse::ToDouble(it->second);
}

void ExtDataGetString(const ExtData& map, const char* name, QString& out)
{
    if (auto it = map.find(QString::fromLatin1(name)); it != map.end()) out = it->second;
}

void ExtDataGetXY(const ExtData& map, const char* name, _FPOINT& out)
{
    auto it = map.find(QString::fromLatin1(name));
    if (it == map.end()) return;
    const qsizetype comma = it->second.indexOf(u',');
    if (comma < 0) return;
    out.x = CrtParse::ToDouble(QStringView(it->second).left(comma));
    out.y = CrtParse::ToDouble(QStringView(it->second).mid(comma + 1));
}

}  // namespace

void CJShape::ReadPlacemark(KmlPull& r)
{
    CJElm scratch;
    QString styleRef;
    ExtData map;
    r.Children("Placemark", [&] {
        if (r.NameIs("name")) {
            r.ReadText(scratch.name);
        } else if (r.NameIs("description")) {
            r.ReadText(scratch.description);
        } else if (r.NameIs("visibility")) {
            int v = 0;
            if (r.ReadInt(v)) scratch.valid = v;
        } else if (r.NameIs("styleUrl")) {
            r.ReadText(styleRef);
        } else if (r.NameIs("ExtendedData")) {
            ReadExtendedData(r, map);
        } else if (r.NameIs("coordinates")) {
            QString text;
            ZuArray<_FPOINT> points;
            if (!r.ReadText(text) || ParseKmlCoordinates(text, points) < 1) return;
            // A local reference loses its "#"; any other text is the id
            // itself.
            const QString id = styleRef.startsWith(u'#') ? styleRef.mid(1) : styleRef;
            if (id.isEmpty()) return;
            ExtDataGetInt(map, "valid", scratch.valid);
            ExtDataGetInt(map, "cflag", scratch.cflag);
            ExtDataGetInt(map, "cflag2", scratch.cflag2);
            ExtDataGetString(map, "attrs", scratch.attrs);
            std::unique_ptr<CJElm> made;
            if (auto icon = iconStyles_.find(id); icon != iconStyles_.end()) {
                auto p = std::make_unique<CJPoint>();
                p->href = icon->second.href;
                p->scale = icon->second.scale;
                p->position = points[0];
                made = std::move(p);
            } else if (auto label = labelStyles_.find(id); label != labelStyles_.end()) {
                auto t = std::make_unique<CJText>();
                t->colour = label->second.colour;
                t->scale = label->second.scale;
                t->position = points[0];
                ExtDataGetHex(map, "bkcolor", t->bkColour);
                ExtDataGetInt(map, "tflag", t->tflag);
                made = std::move(t);
            } else if (auto poly = polyStyles_.find(id); poly != polyStyles_.end()) {
                std::unique_ptr<CJPolygon> g;
                if (map.count(QStringLiteral("radius"))) {
                    auto c = std::make_unique<CJCircle>();
                    ExtDataGetDouble(map, "radius", c->radius);
                    ExtDataGetXY(map, "center", c->centre);
                    g = std::move(c);
                } else {
                    g = std::make_unique<CJPolygon>();
                }
                g->fillColour = poly->second.colour;
                ExtDataGetInt(map, "fillstyle", g->fillStyle);
                if (auto line = lineStyles_.find(id); line != lineStyles_.end()) {
                    g->width = line->second.width;
                    g->lineColour = line->second.colour;
                    ExtDataGetInt(map, "linestyle", g->lineStyle);
                }
                g->ring = points;
                made = std::move(g);
            } else if (auto line = lineStyles_.find(id); line != lineStyles_.end()) {
                auto l = std::make_unique<CJLine>();
                l->width = line->second.width;
                l->colour = line->second.colour;
                l->points = points;
                ExtDataGetInt(map, "linestyle", l->lineStyle);
                made = std::move(l);
            }
            if (!made) return;
            made->name = scratch.name;
            made->valid = scratch.valid;
            made->cflag = scratch.cflag;
            made->cflag2 = scratch.cflag2;
            made->description = scratch.description;
            made->attrs = scratch.attrs;
            AddElm(std::move(made));
        }
    });
}

int CJShape::ReadKml(const QByteArray& kml)
{
    labelStyles_.clear();
    iconStyles_.clear();
    lineStyles_.clear();
    polyStyles_.clear();
    KmlPull r(kml);
    int step;
    while ((step = r.Next()) >= 0)
        if (step == 1) ReadTopElement(r);
    labelStyles_.clear();
    iconStyles_.clear();
    lineStyles_.clear();
    polyStyles_.clear();
    SetModified(false);
    // A document that broke off would be saved cut short next time.
    return r.Failed() ? 0 : 1;
}

int CJShape::Load(const QString& path, int*, ZuProgress*)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return ReadKml(file.readAll());
}

int CJShape::ReadFromStream(CFile* file, int64_t size)
{
    if (!file || size < 0 || size > INT32_MAX) return 0;
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    try {
        const unsigned got = file->Read(bytes.data(), static_cast<unsigned>(size));
        if (got != static_cast<unsigned>(size)) return 0;
    } catch (...) {
        return 0;
    }
    return ReadKml(bytes);
}
