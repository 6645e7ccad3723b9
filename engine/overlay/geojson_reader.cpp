#include "engine/overlay/geojson_reader.h"

#include <algorithm>

#include <QtCore/QFileInfo>

#include "engine/base/epsg_code.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_progress.h"

namespace {

constexpr int kArc = 1, kPolygon = 3, kPoint = 4;
constexpr uint32_t kHoleFlag = 8;

// The members of an object by the byte order of their names.
std::vector<std::string> SortedKeys(const OrderedJson& object)
{
    std::vector<std::string> keys;
    if (!object.is_object()) return keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

void AppendId(const OrderedJson& object, std::vector<JsonProperty>& list)
{
    auto id = object.find("id");
    if (id == object.end() || id->is_null()) return;
    JsonProperty p;
    if (MakeJsonProperty(QStringLiteral("id"), *id, true, p)) list.push_back(std::move(p));
}

void AppendProperties(const OrderedJson& object, std::vector<JsonProperty>& list)
{
    if (auto props = object.find("properties"); props != object.end())
        AppendJsonProperties(*props, true, list);
}

// Every name whose value is a real somewhere: in "properties" objects and
// as an "id".
void CollectRealNames(const OrderedJson& v, std::set<QString>& out)
{
    if (v.is_array()) {
        for (const OrderedJson& item : v)
            if (item.is_structured()) CollectRealNames(item, out);
        return;
    }
    if (!v.is_object()) return;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "properties" && it->is_object()) {
            for (auto p = it->begin(); p != it->end(); ++p)
                if (p->is_number_float()) out.insert(QString::fromStdString(p.key()).toLower());
        } else if (it.key() == "id" && it->is_number_float()) {
            out.insert(QStringLiteral("id"));
        }
        // Coordinates and arcs hold no properties.
        if (it.key() != "coordinates" && it.key() != "arcs" && it->is_structured())
            CollectRealNames(*it, out);
    }
}

std::vector<int> ArcIndexes(const OrderedJson& v)
{
    std::vector<int> out;
    if (!v.is_array()) return out;
    for (const OrderedJson& item : v)
        if (item.is_number_integer()) out.push_back(item.get<int>());
    return out;
}

// The name of an object's "crs", empty without one.
QString CrsName(const OrderedJson& object)
{
    auto crs = object.find("crs");
    if (crs == object.end() || !crs->is_object()) return QString();
    auto props = crs->find("properties");
    if (props == crs->end() || !props->is_object()) return QString();
    auto name = props->find("name");
    return name != props->end() && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                     : QString();
}

}  // namespace

GeoJsonReader::GeoJsonReader() = default;
GeoJsonReader::~GeoJsonReader() = default;

QemLayer* GeoJsonReader::DetachLayer() { return layer_.release(); }

int GeoJsonReader::ReadFile(const QString& path, ZuProgress* progress)
{
    // Addresses other than http and https (ftp among them) are refused:
    // they carry the request in the clear.
    if (path.startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive)) return 0;
    QByteArray bytes;
    try {
        std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
        if (!file) return 0;
        const uint64_t length = file->GetLength();
        if (length > uint64_t(INT32_MAX)) return 0;
        bytes.resize(static_cast<qsizetype>(length));
        file->SeekToBegin();
        bytes.truncate(file->Read(bytes.data(), static_cast<unsigned>(length)));
    } catch (...) {
        return 0;
    }
    return ReadStream(bytes, path, progress);
}

int GeoJsonReader::ReadStream(const QByteArray& text, const QString& fileName, ZuProgress* progress)
{
    OrderedJson root;
    if (!ParseJson(text, root, &error_)) return 0;
    layer_ = std::make_unique<QemLayer>();
    layer_->SetCoordType(CoordInfo::kDegree);
    layer_->SetJgd(1);
    const QString title = QFileInfo(fileName).completeBaseName();
    layer_->SetTitle(&title);
    layer_->SetKeyPair(QStringLiteral("@GEOJSON"), fileName);
    CollectRealNames(root, realNames_);

    if (root.is_object()) {
        if (auto type = root.find("type");
            type != root.end() && type->is_string() &&
            QString::fromStdString(type->get<std::string>())
                    .compare(QLatin1String("Topology"), Qt::CaseInsensitive) == 0)
            topology_ = 1;
        transform_ = TopoTransform::FromRoot(root);
        crsName_ = CrsName(root);
        if (!ReadArcs(root)) {
            layer_.reset();
            return 0;
        }
        for (const std::string& key : SortedKeys(root)) {
            if (key == "objects") {
                ReadTopoObject(root[key]);
            } else if (key == "features") {
                ReadFeatures(root[key], progress);
                if (progress && progress->GetCancelled()) break;
            }
        }
    }
    if (topology_) BuildTopology();

    FRect extent;
    if (layer_->GetExtent(kElmAll, 0, 0, extent) < 1) {
        layer_.reset();
        return 0;
    }
    if (!crsName_.isEmpty()) {
        const EpsgCode code(crsName_);
        if (code.IsValid()) {
            CoordInfoRecord record;
            layer_->CopyRecordTo(record);
            code.ApplyTo(record);
            layer_->SetRecord(record);
        }
    }
    const double m = layer_->IsDegree() ? 1.0 / 3600 : 10;
    if (extent.x1 - extent.x0 < m) {
        extent.x0 -= m / 2;
        extent.x1 += m / 2;
    }
    if (extent.y1 - extent.y0 < m) {
        extent.y0 -= m / 2;
        extent.y1 += m / 2;
    }
    layer_->SetRotRect(ZuRotRect::FromFRect(extent));
    return 1;
}

bool GeoJsonReader::Position(const OrderedJson& v, _FPOINT& out) const
{
    return ReadJsonPosition(v, out, topology_ ? &transform_ : nullptr);
}

std::vector<_FPOINT> GeoJsonReader::Positions(const OrderedJson& v) const
{
    return ReadJsonPositions(v, topology_ ? &transform_ : nullptr);
}

bool GeoJsonReader::ReadArcs(const OrderedJson& root)
{
    auto arcs = root.find("arcs");
    if (arcs == root.end() || !arcs->is_array()) return true;
    return DecodeTopoArcs(*arcs, transform_, arcs_);
}

void GeoJsonReader::ReadFeatures(const OrderedJson& features, ZuProgress* progress)
{
    ForEachJsonFeature(features, progress, [&](const OrderedJson& f) {
        std::vector<JsonProperty> list;
        AppendId(f, list);
        AppendProperties(f, list);
        if (auto g = f.find("geometry"); g != f.end() && g->is_object()) ReadGeometry(*g, std::move(list));
    });
}

int32_t GeoJsonReader::AddPolygonRings(const std::vector<std::vector<_FPOINT>>& rings,
                                       const std::vector<JsonProperty>& list)
{
    int32_t outer = 0;
    for (size_t r = 0; r < rings.size(); ++r) {
        const int32_t arc = layer_->AddArc(rings[r].data(), static_cast<int32_t>(rings[r].size()), 0);
        if (arc < 1) continue;
        const int32_t pol = layer_->AddPol(&arc, 1, 0, outer > 0 ? outer : -1);
        if (pol < 1) continue;
        if (outer == 0 && r == 0) {
            outer = pol;
        } else if (LayerPol* hole = layer_->GetPol(pol)) {
            hole->Flag |= kHoleFlag;
        }
    }
    if (outer > 0) SetElmAttributes(kPolygon, outer, list);
    return outer;
}

void GeoJsonReader::ReadGeometry(const OrderedJson& g, std::vector<JsonProperty> list)
{
    if (g.is_array()) {
        for (const OrderedJson& item : g) ReadGeometry(item, list);
        return;
    }
    if (!g.is_object()) return;
    auto typeIt = g.find("type");
    if (typeIt == g.end() || !typeIt->is_string()) return;
    const std::string type = typeIt->get<std::string>();
    AppendId(g, list);
    AppendProperties(g, list);

    if (auto coords = g.find("coordinates"); coords != g.end() && coords->is_array()) {
        if (type == "Point") {
            _FPOINT p;
            if (Position(*coords, p)) {
                if (const int32_t k = layer_->AddPnt(1, &p, 0)) SetElmAttributes(kPoint, k, list);
            }
        } else if (type == "MultiPoint") {
            std::vector<int32_t> made;
            for (const _FPOINT& p : Positions(*coords)) {
                if (const int32_t k = layer_->AddPnt(1, &p, 0)) {
                    SetElmAttributes(kPoint, k, list);
                    made.push_back(k);
                }
            }
            if (!made.empty()) layer_->AddUnionFromList(kPoint, made);
        } else if (type == "LineString") {
            const std::vector<_FPOINT> points = Positions(*coords);
            if (!points.empty()) {
                if (const int32_t k = layer_->AddArc(points.data(), static_cast<int32_t>(points.size()), 0))
                    SetElmAttributes(kArc, k, list);
            }
        } else if (type == "MultiLineString" || type == "Polygon") {
            std::vector<std::vector<_FPOINT>> parts;
            for (const OrderedJson& item : *coords) {
                std::vector<_FPOINT> points = Positions(item);
                if (!points.empty()) parts.push_back(std::move(points));
            }
            if (type == "Polygon") {
                if (!parts.empty()) AddPolygonRings(parts, list);
            } else {
                std::vector<int32_t> made;
                for (const auto& points : parts) {
                    if (const int32_t k =
                            layer_->AddArc(points.data(), static_cast<int32_t>(points.size()), 0)) {
                        SetElmAttributes(kArc, k, list);
                        made.push_back(k);
                    }
                }
                if (!made.empty()) layer_->AddUnionFromList(kArc, made);
            }
        } else if (type == "MultiPolygon") {
            std::vector<int32_t> made;
            for (const OrderedJson& polygon : *coords) {
                std::vector<std::vector<_FPOINT>> rings;
                if (polygon.is_array())
                    for (const OrderedJson& ring : polygon) {
                        std::vector<_FPOINT> points = Positions(ring);
                        if (!points.empty()) rings.push_back(std::move(points));
                    }
                if (rings.empty()) continue;
                if (const int32_t outer = AddPolygonRings(rings, list)) made.push_back(outer);
            }
            if (!made.empty()) layer_->AddUnionFromList(kPolygon, made);
        }
    }
    if (topology_) {
        if (auto arcs = g.find("arcs"); arcs != g.end() && arcs->is_array()) QueueTopoArcs(type, *arcs, list);
    }
}

void GeoJsonReader::QueueTopoArcs(const std::string& type, const OrderedJson& arcs,
                                  const std::vector<JsonProperty>& list)
{
    if (type == "LineString") {
        lines_.push_back({0, list, ArcIndexes(arcs)});
    } else if (type == "MultiLineString") {
        std::vector<std::vector<int>> parts;
        for (const OrderedJson& item : arcs) {
            std::vector<int> part = ArcIndexes(item);
            if (!part.empty()) parts.push_back(std::move(part));
        }
        const int group = parts.size() >= 2 ? ++lineGroups_ : 0;
        for (auto& part : parts) lines_.push_back({group, list, std::move(part)});
    } else if (type == "Polygon") {
        TopoPolygon p{0, list, {}};
        for (const OrderedJson& ring : arcs) p.rings.push_back(ArcIndexes(ring));
        polygons_.push_back(std::move(p));
    } else if (type == "MultiPolygon") {
        std::vector<TopoPolygon> parts;
        for (const OrderedJson& polygon : arcs) {
            TopoPolygon p{0, list, {}};
            if (polygon.is_array())
                for (const OrderedJson& ring : polygon) p.rings.push_back(ArcIndexes(ring));
            parts.push_back(std::move(p));
        }
        const int group = parts.size() >= 2 ? ++polygonGroups_ : 0;
        for (auto& p : parts) {
            p.group = group;
            polygons_.push_back(std::move(p));
        }
    }
}

void GeoJsonReader::ReadTopoObject(const OrderedJson& v)
{
    if (!v.is_object()) return;
    const std::vector<std::string> keys = SortedKeys(v);
    if (!v.contains("type")) {
        // A dictionary of objects.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) ReadTopoObject(v[*it]);
        return;
    }
    std::vector<JsonProperty> list;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const OrderedJson& m = v[*it];
        if (*it == "type" || !(m.is_boolean() || m.is_string() || m.is_number())) continue;
        JsonProperty p;
        if (MakeJsonProperty(QString::fromStdString(*it), m, true, p)) list.push_back(std::move(p));
    }
    if (const QString name = CrsName(v); !name.isEmpty()) crsName_ = name;
    if (auto geometries = v.find("geometries"); geometries != v.end()) {
        ReadGeometry(*geometries, list);
    } else {
        // An object that is itself a geometry: its properties, arcs and
        // (for points) coordinates as any geometry's.
        ReadGeometry(v, list);
    }
}

bool GeoJsonReader::RingEncloses(const std::vector<int>& ring) const
{
    // Three positions apart: anything less bounds no area.
    std::vector<_FPOINT> seen;
    for (int k : ring) {
        auto it = arcs_.find(k < 0 ? -k - 1 : k);
        if (it == arcs_.end()) continue;
        for (const _FPOINT& p : it->second) {
            const bool known = std::any_of(seen.begin(), seen.end(),
                                           [&](const _FPOINT& q) { return q.x == p.x && q.y == p.y; });
            if (known) continue;
            seen.push_back(p);
            if (seen.size() == 3) return true;
        }
    }
    return false;
}

void GeoJsonReader::BuildTopology()
{
    std::map<int, int32_t> arcIds;
    for (const auto& [index, points] : arcs_)
        if (const int32_t id = layer_->AddArc(points.data(), static_cast<int32_t>(points.size()), 0))
            arcIds[index] = id;
    auto arcOf = [&](int k, int32_t& id) {
        const int index = k < 0 ? -k - 1 : k;
        auto it = arcIds.find(index);
        if (it == arcIds.end()) return false;
        id = k < 0 ? -it->second : it->second;
        return true;
    };

    std::vector<int32_t> collected;
    int previous = 0;
    auto closeGroup = [&](int kind) {
        if (collected.size() >= 2) layer_->AddUnionFromList(kind, collected);
        collected.clear();
    };
    for (const TopoLine& line : lines_) {
        if (line.group != previous) closeGroup(kArc);
        previous = line.group;
        for (int k : line.arcs) {
            int32_t id = 0;
            if (!arcOf(k, id)) continue;
            const int32_t arc = id < 0 ? -id : id;
            SetElmAttributes(kArc, arc, line.properties);
            if (line.group > 0) collected.push_back(arc);
        }
    }
    closeGroup(kArc);

    previous = 0;
    for (const TopoPolygon& polygon : polygons_) {
        if (polygon.group != previous) closeGroup(kPolygon);
        previous = polygon.group;
        int32_t first = 0;
        for (size_t r = 0; r < polygon.rings.size(); ++r) {
            // A ring that quantising drew together into a point or a line is
            // empty; without its outer ring the polygon is empty too.
            if (!RingEncloses(polygon.rings[r])) {
                if (r == 0) break;
                continue;
            }
            std::vector<int32_t> boundary;
            for (int k : polygon.rings[r]) {
                int32_t id = 0;
                if (arcOf(k, id)) boundary.push_back(id);
            }
            if (boundary.empty()) continue;
            const int32_t parent = r == 0 ? -1 : (first > 0 ? first : -1);
            const int32_t pol =
                layer_->AddPol(boundary.data(), static_cast<int32_t>(boundary.size()), 0, parent);
            if (pol < 1) continue;
            if (r == 0) {
                first = pol;
            } else if (LayerPol* hole = layer_->GetPol(pol)) {
                hole->Flag |= kHoleFlag;
            }
            SetElmAttributes(kPolygon, pol, polygon.properties);
            if (polygon.group > 0) collected.push_back(pol);
        }
    }
    closeGroup(kPolygon);

    // Arc ends closer than twice the quantum are one node; positions that
    // were not quantised meet exactly.
    const double t = transform_.quantised ? std::max(transform_.scale.x, transform_.scale.y) : 0;
    CoordInfoRecord& rec = layer_->Rec();
    rec.Tolerance = 2 * t;
    rec.ToleranceFixed = 1;
    layer_->RebuildNodeLinks(0, nullptr);
    layer_->UpdateAllExtents();
    layer_->RebuildArcPolLinks(false);
    rec.Tolerance = t;
}

int GeoJsonReader::FieldFor(int kind, const JsonProperty& p)
{
    QemDb* db = layer_->GetElmDb(kind);
    if (!db) return -1;
    int32_t f = db->FindField(p.name);
    if (f >= 0) return f;
    int32_t type = kFieldString;
    switch (p.kind) {
        case JsonProperty::kInteger:
            type = realNames_.count(p.name.toLower()) ? kFieldReal : kFieldInteger;
            break;
        case JsonProperty::kUnsigned:  // above the signed range of an Integer field
        case JsonProperty::kReal:
            type = kFieldReal;
            break;
        case JsonProperty::kBool:
            type = kFieldBool;
            break;
        default:
            break;
    }
    db->AddField(type, 0, 1);
    f = db->GetFieldCount() - 1;
    db->SetFieldName(f, &p.name);
    if (QemDbField* field = db->GetField(f)) {
        const QString lower = p.name.toLower();
        if ((lower.contains(u"url") || lower.contains(u"uri")) && !lower.contains(u"iconurl"))
            field->flags |= QemDbField::kRelation;
        if ((!p.name.startsWith(u'_') && !p.name.startsWith(u'@')) || p.name == u"_html") field->Qdisp = 1;
    }
    return f;
}

void GeoJsonReader::SetElmAttributes(int kind, int32_t record, const std::vector<JsonProperty>& list)
{
    QemDb* db = layer_->GetElmDb(kind);
    if (!db) return;
    for (const JsonProperty& p : list) {
        if (p.name.isEmpty() || p.kind == JsonProperty::kNull) continue;
        const int f = FieldFor(kind, p);
        if (f < 0) continue;
        switch (p.kind) {
            case JsonProperty::kReal:
            case JsonProperty::kUnsigned:
                db->SetValueDouble(f, record, p.real);
                break;
            case JsonProperty::kText:
                db->SetValueText(f, record, p.text, 0);
                break;
            default:
                db->SetValueInt(f, record, p.integer);
                break;
        }
    }
}
