// The GeoJSON dialect of the GeoJSON drawing layer: the writer, byte for
// byte, and the reader of this dialect and of plain GeoJSON.
//
// What the dialect's own properties cannot carry exactly (opacities to two
// decimals, whole weights, sizes in twentieths, the hidden switch, an HTML
// marker's label and icon) is written into further "_" properties, only
// when it differs from what the dialect's texts read back as: other
// readers skip them, and a layer saved and read again is the same layer.

#include <cmath>
#include <map>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include "engine/overlay/dk_shape.h"
#include "engine/overlay/drawing_layer_text.h"
#include "engine/overlay/topo_arcs.h"
#include "platform/core/crt_parse.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_number.h"

using DKElm = DKShape::DKElm;

// What the properties of one feature say, sorted by ParseStyle before the geometry type decides
// which element is made. One style may serve many elements, as for a MultiPoint.
struct DKStyle {
    QString name;
    QString description;
    std::vector<std::pair<QString, QString>> attributes;
    std::map<QString, QString> keys;  // the style keys present

    // Null means the key is absent, which lets the caller keep an element's default; a key with an
    // empty text is still found.
    const QString* Find(const char* key) const
    {
        auto it = keys.find(QLatin1String(key));
        return it == keys.end() ? nullptr : &it->second;
    }
};

namespace {

// Keys the reader takes as style. ParseStyle puts them into keys and not into attributes, so
// BaseItems does not write them back. A further style key added to the writer has to be listed
// here too, or it would return as an attribute and be written twice at the next save.
constexpr const char* kStyleKeys[] = {
    "_markerType", "_iconUrl", "_iconSize", "_iconAnchor", "_radius", "_color", "_opacity", "_weight",
    "_fillColor", "_fillOpacity", "_stroke", "_dashArray", "_lineCap", "_lineJoin", "_html", "_textColor",
    "_textFactor",
    // Written beside them where those lose a value.
    "_colorAlpha", "_fillAlpha", "_textAlpha", "_iconOpacity", "_hidden", "_reserved", "_weightValue",
    "_iconScale", "_textFactorValue", "_radiusValue"};

long Round(double v) { return std::lround(v); }  // half away from zero

// The leading decimal number of a text, 0 when there is none.
double Number(const QString* text) { return text ? CrtParse::ToDouble(*text) : 0; }

QString Position(const _FPOINT& p) { return QString::asprintf("[%.10f, %.10f]", p.x, p.y); }

QString Positions(const ZuArray<_FPOINT>& points)
{
    QStringList parts;
    for (int i = 0; i < points.GetSize(); ++i) parts << Position(points[i]);
    return parts.join(QLatin1String(", "));
}

QString Item(const char* key, const QString& text)
{
    return u'"' + QLatin1String(key) + QLatin1String("\": \"") + JsonEscape(text) + u'"';
}

// 127 / 255 = 0.498 becomes 0.50, and OpacityRead cuts 0.50 * 255 = 127.5 back to 127. For 128 the
// text is again 0.50 and 127 comes back, so ExactItems adds the exact byte.
QString Opacity(uint32_t colour) { return QString::asprintf("%.2f", (colour >> 24) / 255.0); }

// The opacity byte a "%.2f" opacity text reads back as.
uint32_t OpacityRead(const QString& text)
{
    return static_cast<uint32_t>(CrtParse::ToDouble(text) * 255) & 0xff;
}

void ColourItems(QStringList& items, uint32_t colour, double weight)
{
    items << QStringLiteral("\"_color\": \"%1\"").arg(DKColorText(colour));
    const QString opacity = Opacity(colour);
    items << QStringLiteral("\"_opacity\": ") + opacity;
    items << QString::asprintf("\"_weight\": %ld", Round(weight));
}

void FillItems(QStringList& items, uint32_t fill)
{
    items << QStringLiteral("\"_fillColor\": \"%1\"").arg(DKColorText(fill));
    items << QStringLiteral("\"_fillOpacity\": ") + Opacity(fill);
}

// The exact values the items above round.
void ExactItems(QStringList& items, uint32_t colour, const uint32_t* fill, double weight)
{
    if (OpacityRead(Opacity(colour)) != colour >> 24)
        items << QString::asprintf("\"_colorAlpha\": %u", colour >> 24);
    if (fill && OpacityRead(Opacity(*fill)) != *fill >> 24)
        items << QString::asprintf("\"_fillAlpha\": %u", *fill >> 24);
    // A weight of 2.5 is written as 3 in _weight, so _weightValue carries it; 17 significant
    // digits bring a double back exactly.
    if (double(Round(weight)) != weight) items << QString::asprintf("\"_weightValue\": %.17g", weight);
}

void BaseItems(QStringList& items, const DKElm& e)
{
    if (!e.name.isEmpty()) items << Item("name", e.name);
    if (!e.description.isEmpty()) items << Item("description", e.description);
    // A pair with an empty key is left out, as ParseStyle would skip it on reading. Values are
    // held as text and written in quotes, so a number from plain GeoJSON goes back as a string.
    for (const auto& [key, value] : e.attributes)
        if (!key.isEmpty())
            items << u'"' + JsonEscape(key) + QLatin1String("\": \"") + JsonEscape(value) + u'"';
}

void StateItems(QStringList& items, const DKElm& e)
{
    if (e.hidden != 0) items << QString::asprintf("\"_hidden\": %d", e.hidden);
    if (e.reserved != 0) items << QString::asprintf("\"_reserved\": %d", e.reserved);
}

void PointItems(QStringList& items, const DKShape::DKPoint& p)
{
    // The html decides the form: with it the point is a DivIcon, without it an Icon. The DivIcon
    // branch writes neither size nor text factor, so those fall to the exact items below.
    const bool div = !p.html.isEmpty();
    const bool sized = p.iconScale > 0, factored = p.textFactor >= 0;
    if (div) {
        items << QStringLiteral("\"_markerType\": \"DivIcon\"");
        items << Item("_html", p.html);
    } else {
        items << QStringLiteral("\"_markerType\": \"Icon\"");
        if (!p.iconUrl.isEmpty()) items << Item("_iconUrl", p.iconUrl);
        if (sized) {
            // A scale of 1 stands for 20 units with the anchor at half of that: a scale of 1.5
            // gives size 30 and anchor 15.
            const long s = Round(20 * p.iconScale), a = Round(10 * p.iconScale);
            items << QString::asprintf("\"_iconSize\": [ %ld, %ld ]", s, s);
            items << QString::asprintf("\"_iconAnchor\": [ %ld, %ld ]", a, a);
        }
        if (factored) items << QString::asprintf("\"_textFactor\": %ld ", Round(20 * p.textFactor));
        items << QStringLiteral("\"_textColor\": \"%1\"").arg(DKColorText(p.textColor));
    }
    // What the marker's form leaves out or rounds.
    const DKShape::DKPoint defaults;
    if (div && !p.iconUrl.isEmpty()) items << Item("_iconUrl", p.iconUrl);
    // The scale counts as kept when the whole number divides back to it: 1.5 gives 30 / 20 = 1.5,
    // but 1.23 gives 25 / 20 = 1.25 and needs _iconScale. A scale that is not kept still needs no
    // item when it equals the default, because the reader starts from that.
    const bool scaleKept = !div && sized && Round(20 * p.iconScale) / 20.0 == p.iconScale;
    if (!scaleKept && p.iconScale != defaults.iconScale)
        items << QString::asprintf("\"_iconScale\": %.17g", p.iconScale);
    // The same test for the label: 0.33 gives 7 / 20 = 0.35, so the exact factor is written. A
    // negative factor has no _textFactor at all and is carried by the exact item alone.
    const bool factorKept = !div && factored && Round(20 * p.textFactor) / 20.0 == p.textFactor;
    if (!factorKept && p.textFactor != defaults.textFactor)
        items << QString::asprintf("\"_textFactorValue\": %.17g", p.textFactor);
    if (div && (p.textColor & 0xffffff) != (defaults.textColor & 0xffffff))
        items << QStringLiteral("\"_textColor\": \"%1\"").arg(DKColorText(p.textColor));
    if (p.textColor >> 24 != 255) items << QString::asprintf("\"_textAlpha\": %u", p.textColor >> 24);
    if (p.iconOpacity != 255) items << QString::asprintf("\"_iconOpacity\": %d", p.iconOpacity);
}

void WriteFeature(QByteArray& out, const DKElm& e)
{
    QStringList items;
    BaseItems(items, e);
    QString geometry;
    if (const auto* p = dynamic_cast<const DKShape::DKPoint*>(&e)) {
        PointItems(items, *p);
        geometry = QStringLiteral(" \"geometry\": { \"type\": \"Point\", \"coordinates\": %1 } }\r\n")
                       .arg(Position(p->position));
    } else if (const auto* l = dynamic_cast<const DKShape::DKLine*>(&e)) {
        ColourItems(items, l->color, l->weight);
        ExactItems(items, l->color, nullptr, l->weight);
        geometry =
            QStringLiteral(" \"geometry\": { \"type\": \"LineString\", \"coordinates\": [ %1 ] } }\r\n")
                .arg(Positions(l->points));
    } else if (const auto* g = dynamic_cast<const DKShape::DKPolygon*>(&e)) {
        ColourItems(items, g->color, g->weight);
        FillItems(items, g->fillColor);
        ExactItems(items, g->color, &g->fillColor, g->weight);
        geometry =
            QStringLiteral(" \"geometry\": { \"type\": \"Polygon\", \"coordinates\": [ [ %1 ] ] } }\r\n")
                .arg(Positions(g->ring));
    } else if (const auto* c = dynamic_cast<const DKShape::DKCircle*>(&e)) {
        // A circle marker is a DKCircle too and lands in this branch, so kind tells them apart.
        // GeoJSON has no circle: both are written as a Point, and _markerType makes AddPointElm
        // build circles from them again.
        const bool marker = c->kind == DKShape::kCircleMarker;
        items << (marker ? QStringLiteral("\"_markerType\": \"CircleMarker\"")
                         : QStringLiteral("\"_markerType\": \"Circle\""));
        ColourItems(items, c->color, c->weight);
        FillItems(items, c->fillColor);
        const QString radius = QString::asprintf(marker ? "%.0f" : "%.1f", c->radius);
        items << QStringLiteral("\"_radius\": ") + radius;
        ExactItems(items, c->color, &c->fillColor, c->weight);
        // The text is parsed again to see whether it lost anything: a circle of radius 1234.56 is
        // written as 1234.6 and gets _radiusValue as well.
        if (CrtParse::ToDouble(radius) != c->radius)
            items << QString::asprintf("\"_radiusValue\": %.17g", c->radius);
        geometry = QStringLiteral(" \"geometry\": { \"type\": \"Point\", \"coordinates\": %1 } }\r\n")
                       .arg(Position(c->center));
    }
    StateItems(items, e);
    out += "{ \"type\": \"Feature\", ";
    out += (QStringLiteral("\"properties\": {") + items.join(u',') + QStringLiteral(" },")).toUtf8();
    out += geometry.toUtf8();
}

// ---- Reading ----

std::vector<std::vector<_FPOINT>> ReadRings(const OrderedJson& v)
{
    std::vector<std::vector<_FPOINT>> out;
    if (!v.is_array()) return out;
    for (const OrderedJson& item : v) {
        std::vector<_FPOINT> ring = ReadJsonPositions(item);
        // An item without readable positions is dropped, so each ring returned holds at least one
        // point.
        if (!ring.empty()) out.push_back(std::move(ring));
    }
    return out;
}

ZuArray<_FPOINT> ToArray(const std::vector<_FPOINT>& points)
{
    ZuArray<_FPOINT> out;
    out.SetSize(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) out[static_cast<int>(i)] = points[i];
    return out;
}

// A colour from its texts; what a feature leaves out keeps the element's
// default (plain GeoJSON has no style keys and would otherwise be drawn
// invisible). An exact opacity byte, when written, wins.
uint32_t StyleColour(const DKStyle& s, const char* colourKey, const char* opacityKey, const char* alphaKey,
                     uint32_t fallback)
{
    const QString* colour = s.Find(colourKey);
    const QString* opacity = s.Find(opacityKey);
    // Colour and opacity fall back separately: a line with only _color #00ff00 keeps the default
    // opacity 0x7F and becomes 0x7F00FF00.
    uint32_t rgb = colour ? ParseColorOpacity(*colour, nullptr) & 0xffffff : fallback & 0xffffff;
    uint32_t alpha = opacity ? OpacityRead(*opacity) : fallback >> 24;
    if (const QString* exact = s.Find(alphaKey)) alpha = static_cast<uint32_t>(Number(exact)) & 0xff;
    return rgb | alpha << 24;
}

double StyleNumber(const DKStyle& s, const char* key, const char* exactKey, double fallback)
{
    if (const QString* exact = s.Find(exactKey)) return Number(exact);
    if (const QString* text = s.Find(key)) return Number(text);
    return fallback;
}

}  // namespace

QString DKColorText(uint32_t colour)
{
    // A COLORREF keeps red in the low byte and the text wants it in front, so red and blue trade
    // places: 0x7F0000FF gives #ff0000. The opacity byte is dropped and needs an item of its own.
    const uint32_t rgb = (colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
    return QString::asprintf("#%06x", rgb);
}

uint32_t ParseColorOpacity(const QString& colour, const QString* opacity)
{
    const uint32_t rgb = colour.isEmpty() ? 0 : ZuStr::ParseColor(colour) & 0xffffff;
    const uint32_t alpha = opacity ? OpacityRead(*opacity) : 255;
    return rgb | alpha << 24;
}

bool ParseIconSize(const QString& text, int& w, int& h)
{
    const QStringList parts =
        text.left(255).split(QRegularExpression(QStringLiteral("[ ,\t\r\n]+")), Qt::SkipEmptyParts);
    if (parts.size() < 2) return false;
    const int a = CrtParse::ToInt(parts[0]), b = CrtParse::ToInt(parts[1]);
    if (a <= 0 || b <= 0) return false;
    w = a;
    h = b;
    return true;
}

QByteArray DKShape::ToGeoJson() const
{
    QByteArray out = "{ \"type\": \"FeatureCollection\", \"features\": [ ";
    bool first = true;
    for (const auto& e : elements_.Items()) {
        // Elements whose valid is not 1 are passed over, so the comma hangs on first and not on an
        // index; an invalid element at the front then leaves no stray comma.
        if (e->valid != 1) continue;
        if (!first) out += ",\r\n";
        first = false;
        WriteFeature(out, *e);
    }
    out += "]\r\n}\r\n";
    return out;
}

int DKShape::WriteGeoJson(CFile* file)
{
    if (!file) return 0;
    const QByteArray text = ToGeoJson();
    try {
        file->Write(text.constData(), static_cast<unsigned>(text.size()));
    } catch (...) {
        return 0;
    }
    return 1;
}

int DKShape::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    try {
        // The mark goes out here and not in WriteGeoJson, which starts at the file's present
        // position and adds none. If the text then fails, the result is 0 with the mark already
        // written.
        file->Write("\xEF\xBB\xBF", 3);
    } catch (...) {
        return 0;
    }
    return WriteGeoJson(file);
}

void DKShape::ParseStyle(const std::vector<JsonProperty>& list, DKStyle& style)
{
    for (const JsonProperty& p : list) {
        if (p.name.isEmpty()) continue;
        if (p.name == u"name") {
            style.name = p.text;
        } else if (p.name == u"description") {
            style.description = p.text;
        } else if (std::any_of(std::begin(kStyleKeys), std::end(kStyleKeys),
                               [&](const char* k) { return p.name == QLatin1String(k); })) {
            // A repeated style key keeps its last text, which matters because the geometry's own
            // properties follow the feature's in the list.
            style.keys[p.name] = p.text;
        } else {
            // Names that are no style key are kept in their order, repeated ones too, so the
            // properties of other programs outlast a save.
            style.attributes.emplace_back(p.name, p.text);
        }
    }
}

void DKShape::Adopt(std::unique_ptr<DKElm> e, const DKStyle& s)
{
    e->name = s.name;
    e->description = s.description;
    // Copied, not moved: the Multi types use the same style for each of their parts.
    e->attributes = s.attributes;
    if (const QString* hidden = s.Find("_hidden")) e->hidden = static_cast<int32_t>(Number(hidden));
    if (const QString* reserved = s.Find("_reserved")) e->reserved = static_cast<int32_t>(Number(reserved));
    // Goes last, since ownership passes to the layer. valid stays at its initial 1, in step with
    // the writer, which puts out valid elements only.
    AddElm(std::move(e));
}

void DKShape::AddPointElm(const _FPOINT& position, const DKStyle& s)
{
    const QString* type = s.Find("_markerType");
    // Just these two texts make circles. DivIcon is not tested for: a point becomes one through
    // its _html, and an unknown type gives an ordinary marker.
    if (type && (*type == u"CircleMarker" || *type == u"Circle")) {
        std::unique_ptr<DKCircle> c =
            *type == u"Circle" ? std::make_unique<DKCircle>() : std::make_unique<DKCircleMarker>();
        c->center = position;
        // The constructor has already set the radius of its kind, 1000 for a circle and 100 for a
        // circle marker, and that value serves as the fallback.
        c->radius = StyleNumber(s, "_radius", "_radiusValue", c->radius);
        c->weight = StyleNumber(s, "_weight", "_weightValue", c->weight);
        c->color = StyleColour(s, "_color", "_opacity", "_colorAlpha", c->color);
        c->fillColor = StyleColour(s, "_fillColor", "_fillOpacity", "_fillAlpha", c->fillColor);
        Adopt(std::move(c), s);
        return;
    }
    auto p = std::make_unique<DKPoint>();
    p->position = position;
    if (const QString* url = s.Find("_iconUrl"); url && !url->isEmpty()) p->iconUrl = *url;
    int w = 0, h = 0;
    if (const QString* size = s.Find("_iconSize"); size && ParseIconSize(*size, w, h))
        p->iconScale = w / 20.0;
    // Comes after _iconSize, so that the exact scale replaces the one worked out from the rounded
    // width, such as 25 / 20 = 1.25.
    if (const QString* exact = s.Find("_iconScale")) p->iconScale = Number(exact);
    if (const QString* colour = s.Find("_textColor"); colour && !colour->isEmpty())
        p->textColor = ParseColorOpacity(*colour, nullptr);
    // Reading _textColor sets the opacity byte to 255, so _textAlpha has to be applied after it;
    // 221 puts 0xDD on top.
    if (const QString* alpha = s.Find("_textAlpha"))
        p->textColor = (p->textColor & 0xffffff) | (static_cast<uint32_t>(Number(alpha)) & 0xff) << 24;
    // Stored in twentieths: 16 gives 0.8. An empty text is passed over, so the default of 1.0
    // stays.
    if (const QString* factor = s.Find("_textFactor"); factor && !factor->isEmpty())
        p->textFactor = Number(factor) / 20;
    if (const QString* exact = s.Find("_textFactorValue")) p->textFactor = Number(exact);
    if (const QString* opacity = s.Find("_iconOpacity"))
        p->iconOpacity = static_cast<int32_t>(Number(opacity));
    if (const QString* html = s.Find("_html")) p->html = *html;
    Adopt(std::move(p), s);
}

void DKShape::AddMultiPointElms(const std::vector<_FPOINT>& positions, const DKStyle& s)
{
    // Each point becomes an element of its own, so a MultiPoint is saved as separate Point
    // features, and a circle style gives a circle at each position.
    for (const _FPOINT& p : positions) AddPointElm(p, s);
}

void DKShape::AddLineElm(const std::vector<_FPOINT>& positions, const DKStyle& s)
{
    auto l = std::make_unique<DKLine>();
    l->points = ToArray(positions);
    l->weight = StyleNumber(s, "_weight", "_weightValue", l->weight);
    l->color = StyleColour(s, "_color", "_opacity", "_colorAlpha", l->color);
    Adopt(std::move(l), s);
}

void DKShape::AddMultiLineElms(const std::vector<std::vector<_FPOINT>>& lines, const DKStyle& s)
{
    for (const auto& line : lines) AddLineElm(line, s);
}

void DKShape::AddPolygonElm(const std::vector<_FPOINT>& ring, const DKStyle& s)
{
    auto g = std::make_unique<DKPolygon>();
    g->ring = ToArray(ring);
    g->weight = StyleNumber(s, "_weight", "_weightValue", g->weight);
    g->color = StyleColour(s, "_color", "_opacity", "_colorAlpha", g->color);
    g->fillColor = StyleColour(s, "_fillColor", "_fillOpacity", "_fillAlpha", g->fillColor);
    Adopt(std::move(g), s);
}

void DKShape::AddMultiPolygonElms(const std::vector<std::vector<_FPOINT>>& firstRings, const DKStyle& s)
{
    for (const auto& ring : firstRings) AddPolygonElm(ring, s);
}

void DKShape::ReadGeometry(const OrderedJson& g, std::vector<JsonProperty> list)
{
    if (!g.is_object()) return;
    auto type = g.find("type");
    if (type == g.end() || !type->is_string()) return;
    // The geometry's own id and properties are added behind the feature's. ParseStyle lets the
    // later text win, so a name inside the geometry replaces the feature's name.
    if (auto id = g.find("id"); id != g.end()) {
        JsonProperty p;
        if (MakeJsonProperty(QStringLiteral("id"), *id, false, p)) list.push_back(std::move(p));
    }
    if (auto props = g.find("properties"); props != g.end()) AppendJsonProperties(*props, false, list);
    auto coords = g.find("coordinates");
    // A GeometryCollection has no coordinates member and so adds nothing.
    if (coords == g.end() || !coords->is_array()) return;
    DKStyle style;
    ParseStyle(list, style);
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "Point") {
        _FPOINT p;
        if (ReadJsonPosition(*coords, p)) AddPointElm(p, style);
    } else if (t == "MultiPoint") {
        const auto points = ReadJsonPositions(*coords);
        if (!points.empty()) AddMultiPointElms(points, style);
    } else if (t == "LineString") {
        const auto points = ReadJsonPositions(*coords);
        if (!points.empty()) AddLineElm(points, style);
    } else if (t == "MultiLineString") {
        const auto lines = ReadRings(*coords);
        if (!lines.empty()) AddMultiLineElms(lines, style);
    } else if (t == "Polygon") {
        const auto rings = ReadRings(*coords);
        // DKPolygon holds a single ring, so the first one is taken and holes are not carried over.
        if (!rings.empty()) AddPolygonElm(rings.front(), style);
    } else if (t == "MultiPolygon") {
        std::vector<std::vector<_FPOINT>> firsts;
        for (const OrderedJson& polygon : *coords) {
            auto rings = ReadRings(polygon);
            // A polygon without a readable ring is skipped, and the others are still added.
            if (!rings.empty()) firsts.push_back(std::move(rings.front()));
        }
        if (!firsts.empty()) AddMultiPolygonElms(firsts, style);
    }
}

int DKShape::ReadGeoJson(const QByteArray& text, ZuProgress* progress)
{
    OrderedJson root;
    if (!ParseJson(text, root, nullptr)) return 0;
    // Valid JSON such as [] counts as read, with no element.
    if (!root.is_object()) return 1;
    for (auto member = root.begin(); member != root.end(); ++member) {
        // No other member is followed, so a text that is a single Feature or a bare geometry
        // returns 1 and adds nothing.
        if (member.key() != "features") continue;
        ForEachJsonFeature(member.value(), progress, [&](const OrderedJson& f) {
            std::vector<JsonProperty> list;
            if (auto props = f.find("properties"); props != f.end())
                AppendJsonProperties(*props, false, list);
            if (auto g = f.find("geometry"); g != f.end()) ReadGeometry(*g, std::move(list));
        });
        // Elements added before a cancel stay in the layer, and the result is still 1.
        if (progress && progress->GetCancelled()) break;
    }
    return 1;
}

int DKShape::ReadGeoJson(CFile* file, int64_t size, int*, ZuProgress* progress)
{
    if (!file || size < 0 || size > INT32_MAX) return 0;
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    try {
        const unsigned got = file->Read(bytes.data(), static_cast<unsigned>(size));
        // A stream shorter than asked gives what it has.
        bytes.truncate(got);
    } catch (...) {
        return 0;
    }
    return ReadGeoJson(bytes, progress);
}

int DKShape::Load(const QString& path, int*, ZuProgress* progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // A file that opens but holds no JSON also gives 0, so the result does not tell the two
    // failures apart.
    return ReadGeoJson(file.readAll(), progress);
}

int DKShape::ReadFromStream(CFile* file, int64_t size, int* error, ZuProgress* progress)
{
    return ReadGeoJson(file, size, error, progress);
}
