#include "engine/overlay/cj_shape.h"

#include <algorithm>

#include "engine/base/qem_id_registry.h"
#include "engine/layer/layer_file_records.h"
#include "engine/overlay/drawing_elements.h"
#include "engine/overlay/circle_ring.h"
#include "engine/overlay/elm_bytes.h"
#include "engine/project/qem_mgr.h"

using CJElm = CJShape::CJElm;

namespace {

QemIdRegistry<CJShape>& Registry()
{
    static QemIdRegistry<CJShape> registry;
    return registry;
}

constexpr QemField kBaseFields[] = {
    QemF<&CJElm::kind>("kind", 0),
    QemF<&CJElm::valid>("valid", 4),
    QemF<&CJElm::cflag>("cflag", 8),
    QemF<&CJElm::cflag2>("cflag2", 12),
};
constexpr QemLayout<CJElm> kBase{"CJElm", 16, kBaseFields};

// The fixed runs of each kind; the texts and point lists around them are
// written by ElmBytes.
constexpr QemField kPointFields[] = {
    QemF<&CJShape::CJPoint::scale>("scale", 0),
    QemF<&CJShape::CJPoint::position>("position", 8, LayerFile::kPoint),
};
constexpr QemLayout<CJShape::CJPoint> kPointRun{"CJPoint", 32, kPointFields};

constexpr QemField kTextFields[] = {
    QemF<&CJShape::CJText::colour>("colour", 0),
    QemF<&CJShape::CJText::bkColour>("bkcolour", 4),
    QemF<&CJShape::CJText::scale>("scale", 8),
    QemF<&CJShape::CJText::tflag>("tflag", 16),
    QemF<&CJShape::CJText::position>("position", 20, LayerFile::kPoint),
};
constexpr QemLayout<CJShape::CJText> kTextRun{"CJText", 44, kTextFields};

constexpr QemField kLineFields[] = {
    QemF<&CJShape::CJLine::lineStyle>("linestyle", 0),
    QemF<&CJShape::CJLine::width>("width", 4),
    QemF<&CJShape::CJLine::colour>("colour", 12),
};
constexpr QemLayout<CJShape::CJLine> kLineRun{"CJLine", 16, kLineFields};

constexpr QemField kPolygonFields[] = {
    QemF<&CJShape::CJPolygon::lineStyle>("linestyle", 0),
    QemF<&CJShape::CJPolygon::width>("width", 4),
    QemF<&CJShape::CJPolygon::lineColour>("linecolour", 12),
    QemF<&CJShape::CJPolygon::fillColour>("fillcolour", 16),
};
constexpr QemLayout<CJShape::CJPolygon> kPolygonRun{"CJPolygon", 20, kPolygonFields};

constexpr QemField kCircleFields[] = {
    QemF<&CJShape::CJCircle::centre>("centre", 0, LayerFile::kPoint),
    QemF<&CJShape::CJCircle::radius>("radius", 24),
};
constexpr QemLayout<CJShape::CJCircle> kCircleRun{"CJCircle", 32, kCircleFields};

}  // namespace

// ---- Elements ----

void CJElm::AppendBase(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kBase, *this);
    ElmBytes::AppendString(bytes, name);
    ElmBytes::AppendString(bytes, description);
    ElmBytes::AppendString(bytes, attrs);
}

int CJElm::ToBytes(QByteArray& bytes) const
{
    bytes.clear();
    AppendBase(bytes);
    AppendKind(bytes);
    return static_cast<int>(bytes.size());
}

bool CJElm::ReadBase(const QByteArray& bytes, qsizetype& pos)
{
    CJElm read(kind);
    qsizetype at = pos;
    if (!ElmBytes::ReadRecord(bytes, at, kBase, read) || !ElmBytes::ReadString(bytes, at, read.name) ||
        !ElmBytes::ReadString(bytes, at, read.description) || !ElmBytes::ReadString(bytes, at, read.attrs))
        return false;
    valid = read.valid;
    cflag = read.cflag;
    cflag2 = read.cflag2;
    name = read.name;
    description = read.description;
    attrs = read.attrs;
    // The stored kind is checked by FromBytes; the element keeps its own.
    pos = at;
    return true;
}

int CJElm::FromBytes(const QByteArray& bytes)
{
    if (kind == 0 || bytes.size() < 4) return 0;
    qsizetype pos = 0;
    int32_t stored = 0;
    ElmBytes::ReadInt(bytes, pos, stored);
    if (stored != kind) return 0;
    // Read into a copy so that a form cut short changes nothing.
    const QString keepName = name, keepDescription = description, keepAttrs = attrs;
    const int32_t keep[3] = {valid, cflag, cflag2};
    pos = 0;
    if (ReadBase(bytes, pos) && ReadKind(bytes, pos)) return static_cast<int>(bytes.size());
    valid = keep[0];
    cflag = keep[1];
    cflag2 = keep[2];
    name = keepName;
    description = keepDescription;
    attrs = keepAttrs;
    return 0;
}

int CJElm::GetBounds(FRect&) const { return 0; }
void CJElm::Offset(double, double) {}

bool CJShape::CJPoint::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    CJPoint read;
    if (!ElmBytes::ReadString(bytes, pos, read.href) || !ElmBytes::ReadRecord(bytes, pos, kPointRun, read))
        return false;
    href = read.href;
    scale = read.scale;
    position = read.position;
    return true;
}

void CJShape::CJPoint::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendString(bytes, href);
    ElmBytes::AppendRecord(bytes, kPointRun, *this);
}

int CJShape::CJPoint::GetBounds(FRect& rect) const { return PointBounds(position, rect); }

void CJShape::CJPoint::Offset(double dx, double dy) { OffsetPoint(position, dx, dy); }

bool CJShape::CJText::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    return ElmBytes::ReadRecord(bytes, pos, kTextRun, *this);
}

void CJShape::CJText::AppendKind(QByteArray& bytes) const { ElmBytes::AppendRecord(bytes, kTextRun, *this); }

int CJShape::CJText::GetBounds(FRect& rect) const { return PointBounds(position, rect); }

void CJShape::CJText::Offset(double dx, double dy) { OffsetPoint(position, dx, dy); }

bool CJShape::CJLine::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    CJLine read;
    if (!ElmBytes::ReadRecord(bytes, pos, kLineRun, read) || !ElmBytes::ReadPoints(bytes, pos, read.points))
        return false;
    lineStyle = read.lineStyle;
    width = read.width;
    colour = read.colour;
    points = std::move(read.points);
    return true;
}

void CJShape::CJLine::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kLineRun, *this);
    ElmBytes::AppendPoints(bytes, points);
}

int CJShape::CJLine::GetBounds(FRect& rect) const { return PointListBounds(points, rect); }
void CJShape::CJLine::Offset(double dx, double dy) { OffsetPoints(points, dx, dy); }

bool CJShape::CJPolygon::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    CJPolygon read;
    if (!ElmBytes::ReadRecord(bytes, pos, kPolygonRun, read) || !ElmBytes::ReadPoints(bytes, pos, read.ring))
        return false;
    lineStyle = read.lineStyle;
    width = read.width;
    lineColour = read.lineColour;
    fillColour = read.fillColour;
    ring = std::move(read.ring);
    return true;
}

void CJShape::CJPolygon::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kPolygonRun, *this);
    ElmBytes::AppendPoints(bytes, ring);
}

int CJShape::CJPolygon::GetBounds(FRect& rect) const { return PointListBounds(ring, rect); }
void CJShape::CJPolygon::Offset(double dx, double dy) { OffsetPoints(ring, dx, dy); }

bool CJShape::CJCircle::ReadKind(const QByteArray& bytes, qsizetype& pos)
{
    CJCircle read;
    if (!ElmBytes::ReadRecord(bytes, pos, kPolygonRun, static_cast<CJPolygon&>(read)) ||
        !ElmBytes::ReadRecord(bytes, pos, kCircleRun, read) || !ElmBytes::ReadPoints(bytes, pos, read.ring))
        return false;
    lineStyle = read.lineStyle;
    width = read.width;
    lineColour = read.lineColour;
    fillColour = read.fillColour;
    centre = read.centre;
    radius = read.radius;
    ring = std::move(read.ring);
    return true;
}

void CJShape::CJCircle::AppendKind(QByteArray& bytes) const
{
    ElmBytes::AppendRecord(bytes, kPolygonRun, static_cast<const CJPolygon&>(*this));
    ElmBytes::AppendRecord(bytes, kCircleRun, *this);
    ElmBytes::AppendPoints(bytes, ring);
}

void CJShape::CJCircle::Offset(double dx, double dy)
{
    const _FPOINT moved(centre.x + dx, centre.y + dy, 0);
    SetCircle(moved, radius);
}

int CJShape::CJCircle::SetCircle(const _FPOINT& c, double r)
{
    centre = c;
    radius = r;
    MakeCircleRing(centre, radius, ring, 180, 0);
    return ring.GetSize();
}

// ---- Layer ----

CJShape::CJShape()
{
    SetId(Registry().Add(this));
    icons_.SetLoader(&CJShape::LoadIconImage);
    const QString title = QStringLiteral("CJShape-%1").arg(GetId());
    SetTitle(&title);
}

CJShape::~CJShape() { Registry().RemoveObject(GetId(), this); }

CJShape* CJShape::Find(int32_t id) { return Registry().Find(id); }

int CJShape::AddElm(std::unique_ptr<CJElm> element)
{
    if (!element) return GetElmCount();
    if (auto* polygon = dynamic_cast<CJPolygon*>(element.get())) {
        CloseRing(polygon->ring);
    }
    const int count = elements_.Append(std::move(element));
    SetModified(true);
    return count;
}

CJShape* GetProjectCJShape(const QemMgr* project, int32_t key, int byIndex)
{
    return project ? dynamic_cast<CJShape*>(project->GetCJShape(key, byIndex)) : nullptr;
}
