/*
 * Turns the drawing layer's elements into bytes and back, gives their bounds, moves them, and
 * keeps each layer findable by id. A byte form is the base part followed by the kind's own part:
 * ToBytes calls AppendBase and then the AppendKind override, while FromBytes checks the stored
 * kind and then runs ReadBase and the ReadKind override over one shared position. Writing and
 * reading must therefore keep the same field order. A layer registers in its constructor, leaves
 * the registry in its destructor, and takes ownership of elements through AddElm.
 */
#include "engine/overlay/dk_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/base/qem_id_registry.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/layer_file_records.h"
#include "engine/overlay/drawing_elements.h"
#include "engine/overlay/elm_bytes.h"
#include "engine/project/qem_mgr.h"

using DKElm = DKShape::DKElm;

namespace {

QemIdRegistry<DKShape>& Registry()
{
    // Built on first use, inside the first layer's constructor, so it is ready even for a layer of
    // static storage and is destroyed after it.
    static QemIdRegistry<DKShape> registry;
    return registry;
}

// The offsets are places in the stored record, not in the class. kind comes first because
// FromBytes reads it as a plain integer before anything else.
constexpr QemField kBaseFields[] = {
    QemF<&DKElm::kind>("kind", 0),
    QemF<&DKElm::valid>("valid", 4),
    QemF<&DKElm::hidden>("hidden", 8),
    QemF<&DKElm::reserved>("reserved", 12),
};
constexpr QemLayout<DKElm> kBase{"DKElm", 16, kBaseFields};

// Packed without padding: textFactor is a double that starts at 12, right after the four bytes of
// iconOpacity, and position fills 24 to 48. A plain copy of the C++ members would not give these
// places.
constexpr QemField kPointFields[] = {
    QemF<&DKShape::DKPoint::iconScale>("iconScale", 0),
    QemF<&DKShape::DKPoint::iconOpacity>("iconOpacity", 8),
    QemF<&DKShape::DKPoint::textFactor>("textFactor", 12),
    QemF<&DKShape::DKPoint::textColor>("textColor", 20),
    QemF<&DKShape::DKPoint::position>("position", 24, LayerFile::kPoint),
};
constexpr QemLayout<DKShape::DKPoint> kPointRun{"DKPoint", 48, kPointFields};

constexpr QemField kLineFields[] = {
    QemF<&DKShape::DKLine::weight>("weight", 0),
    QemF<&DKShape::DKLine::color>("color", 8),
};
constexpr QemLayout<DKShape::DKLine> kLineRun{"DKLine", 12, kLineFields};

constexpr QemField kPolygonFields[] = {
    QemF<&DKShape::DKPolygon::weight>("weight", 0),
    QemF<&DKShape::DKPolygon::color>("color", 8),
    QemF<&DKShape::DKPolygon::fillColor>("fillColor", 12),
};
constexpr QemLayout<DKShape::DKPolygon> kPolygonRun{"DKPolygon", 16, kPolygonFields};

// The record serves DKCircleMarker too, which inherits ReadKind and AppendKind; the stored kind
// tells the two apart.
constexpr QemField kCircleFields[] = {
    QemF<&DKShape::DKCircle::center>("center", 0, LayerFile::kPoint),
    QemF<&DKShape::DKCircle::radius>("radius", 24),
    QemF<&DKShape::DKCircle::weight>("weight", 32),
    QemF<&DKShape::DKCircle::color>("color", 40),
    QemF<&DKShape::DKCircle::fillColor>("fillColor", 44),
};
constexpr QemLayout<DKShape::DKCircle> kCircleRun{"DKCircle", 48, kCircleFields};

}  // namespace

void DKElm::AppendBase(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kBase, *this);
    ElmBytes::AppendString(bytes, name);
    ElmBytes::AppendString(bytes, description);
    ElmBytes::AppendInt(bytes, static_cast<int32_t>(attributes.size()));
    for (const auto& [key, value] : attributes) {
        ElmBytes::AppendString(bytes, key);
        ElmBytes::AppendString(bytes, value);
    }
}

int DKElm::ToBytes(QByteArray& bytes) const
{
    bytes.clear();
    AppendBase(bytes);
    AppendKind(bytes);
    return static_cast<int>(bytes.size());
}

bool DKElm::ReadBase(const QByteArray& bytes, qsizetype& pos)
{
    DKElm read(kind);
    qsizetype at = pos;
    int32_t pairs = 0;
    // A pair is two strings and is taken to need at least 8 bytes, so the count is checked against
    // the bytes left before the loop: 20 bytes left allow 20 / 8 = 2 pairs, and a count of 3 is
    // refused. Dividing avoids the overflow that pairs * 8 could have.
    if (!ElmBytes::ReadRecord(bytes, at, kBase, read) || !ElmBytes::ReadString(bytes, at, read.name) ||
        !ElmBytes::ReadString(bytes, at, read.description) || !ElmBytes::ReadInt(bytes, at, pairs) ||
        pairs < 0 || (bytes.size() - at) / 8 < pairs)
        return false;
    for (int32_t i = 0; i < pairs; ++i) {
        std::pair<QString, QString> pair;
        if (!ElmBytes::ReadString(bytes, at, pair.first) || !ElmBytes::ReadString(bytes, at, pair.second))
            return false;
        read.attributes.push_back(std::move(pair));
    }
    valid = read.valid;
    hidden = read.hidden;
    reserved = read.reserved;
    name = read.name;
    description = read.description;
    attributes.insert(attributes.end(), read.attributes.begin(), read.attributes.end());
    pos = at;
    return true;
}

int DKElm::FromBytes(const QByteArray& bytes)
{
    qsizetype pos = 0;
    int32_t stored = 0;
    // The kind is compared before any member changes, so the bytes of a line given to a polygon
    // return 0 at once.
    if (kind == 0 || !ElmBytes::ReadInt(bytes, pos, stored) || stored != kind) return 0;
    // The kind's fields are checked on a copy first, so that a form cut
    // short leaves the element as it was.
    const DKElm keep = *this;
    pos = 0;
    if (ReadBase(bytes, pos) && ReadKind(bytes, pos)) return static_cast<int>(bytes.size());
    // Just the base part is put back here, since keep holds no more than that. A ReadKind override
    // has to leave its own members alone when it returns false.
    valid = keep.valid;
    hidden = keep.hidden;
    reserved = keep.reserved;
    name = keep.name;
    description = keep.description;
    attributes = keep.attributes;
    return 0;
}

int DKElm::GetBounds(FRect&) const { return 0; }
void DKElm::Offset(double, double) {}

bool DKShape::DKPoint::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    DKPoint read;
    if (!ElmBytes::ReadString(bytes, pos, read.iconUrl) || !ElmBytes::ReadString(bytes, pos, read.html) ||
        !ElmBytes::ReadRecord(bytes, pos, kPointRun, read))
        return false;
    iconUrl = read.iconUrl;
    html = read.html;
    iconScale = read.iconScale;
    iconOpacity = read.iconOpacity;
    textFactor = read.textFactor;
    textColor = read.textColor;
    position = read.position;
    return true;
}

void DKShape::DKPoint::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendString(bytes, iconUrl);
    ElmBytes::AppendString(bytes, html);
    ElmBytes::AppendRecord(bytes, kPointRun, *this);
}

int DKShape::DKPoint::GetBounds(FRect& rect) const { return PointBounds(position, rect); }

void DKShape::DKPoint::Offset(double dx, double dy) { OffsetPoint(position, dx, dy); }

bool DKShape::DKLine::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    DKLine read;
    if (!ElmBytes::ReadRecord(bytes, pos, kLineRun, read) || !ElmBytes::ReadPoints(bytes, pos, read.points))
        return false;
    weight = read.weight;
    color = read.color;
    points = std::move(read.points);
    return true;
}

void DKShape::DKLine::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kLineRun, *this);
    ElmBytes::AppendPoints(bytes, points);
}

int DKShape::DKLine::GetBounds(FRect& rect) const { return PointListBounds(points, rect); }
void DKShape::DKLine::Offset(double dx, double dy) { OffsetPoints(points, dx, dy); }

bool DKShape::DKPolygon::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    DKPolygon read;
    if (!ElmBytes::ReadRecord(bytes, pos, kPolygonRun, read) || !ElmBytes::ReadPoints(bytes, pos, read.ring))
        return false;
    weight = read.weight;
    color = read.color;
    fillColor = read.fillColor;
    ring = std::move(read.ring);
    return true;
}

void DKShape::DKPolygon::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kPolygonRun, *this);
    ElmBytes::AppendPoints(bytes, ring);
}

int DKShape::DKPolygon::GetBounds(FRect& rect) const { return PointListBounds(ring, rect); }
void DKShape::DKPolygon::Offset(double dx, double dy) { OffsetPoints(ring, dx, dy); }

bool DKShape::DKCircle::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    return ElmBytes::ReadRecord(bytes, pos, kCircleRun, *this);
}

void DKShape::DKCircle::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kCircleRun, *this);
}

int DKShape::DKCircle::GetBounds(FRect& rect) const
{
    TransverseMercator tm;
    // lon and lat start at the centre, so a centre that cannot be projected gives a rectangle of
    // no size there, still with the result 1.
    double e = 0, n = 0, lon = center.x, lat = center.y;
    if (tm.LonLatToUtm(center.x, center.y, e, n, true, true))
        tm.UtmToLonLat(e - radius, n - radius, lon, lat, true);
    // The corner one radius west and south was projected back; its distance from the centre is
    // mirrored to the other side. A radius of 1000 at the equator gives about 0.009 degrees each
    // way.
    const double dx = std::fabs(lon - center.x), dy = std::fabs(lat - center.y);
    rect = FRect(center.x - dx, center.y - dy, center.x + dx, center.y + dy);
    return 1;
}

void DKShape::DKCircle::Offset(double dx, double dy)
{
    center.x += dx;
    center.y += dy;
}

// The radius is a screen size with no fixed extent on the ground, so the centre alone counts.
int DKShape::DKCircleMarker::GetBounds(FRect& rect) const { return PointBounds(center, rect); }

// ---- Layer ----

DKShape::DKShape()
{
    // The id has to come first, as the title is made from it: id 7 gives DKShape-7.
    SetId(Registry().Add(this));
    const QString title = QStringLiteral("DKShape-%1").arg(GetId());
    SetTitle(&title);
}

DKShape::~DKShape() { Registry().RemoveObject(GetId(), this); }

DKShape* DKShape::Find(int32_t id) { return Registry().Find(id); }

int DKShape::AddElm(std::unique_ptr<DKElm> element)
{
    if (!element) return GetElmCount();
    // The GeoJSON reader adds its elements through this method too, so its polygons get the same
    // CloseRing step as those added directly.
    if (auto* polygon = dynamic_cast<DKPolygon*>(element.get())) {
        CloseRing(polygon->ring);
    }
    const int count = elements_.Append(std::move(element));
    SetModified(true);
    return count;
}

DKShape* GetProjectDKShape(const QemMgr* project, int32_t key, int byIndex)
{
    // A null project and a layer of another class both give null.
    return project ? dynamic_cast<DKShape*>(project->GetDKShape(key, byIndex)) : nullptr;
}
