/*
 * Derives the geometry of the shape kinds from their defining points and stores and loads them in
 * binary and XML. The common class drives it: Recompute calls a kind's Compute and sets the valid
 * mark, GetBounds calls Recompute when the mark is clear, and Read and Write go through
 * DefiningPoints, PointList and the extra-data hooks. Compute fills the rectangle and, for
 * circles, arcs and fans, centre and radius, which hit tests then rely on. Outline gives the point
 * list that picking follows.
 */
#include "engine/overlay/eshape_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/geo/arc_points.h"
#include "engine/geo/spline_smooth.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

bool Is(QStringView a, QStringView b) { return EShapeIs(a, b); }

// An empty list fails and leaves out untouched; z plays no part.
bool BoxOf(const _FPOINT* points, int count, FRect& out)
{
    if (count <= 0) return false;
    out = FRect(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        out.x0 = std::min(out.x0, points[i].x);
        out.y0 = std::min(out.y0, points[i].y);
        out.x1 = std::max(out.x1, points[i].x);
        out.y1 = std::max(out.y1, points[i].y);
    }
    return true;
}

bool BoxOf(const ZuArray<_FPOINT>& points, FRect& out)
{
    return BoxOf(points.GetData(), points.GetSize(), out);
}

FRect Square(const _FPOINT& c, double r) { return FRect(c.x - r, c.y - r, c.x + r, c.y + r); }

// Drops the direction that ArcThrough3Points reports; callers here need only the samples, which
// replace whatever out held.
bool ArcOf(const _FPOINT* p, int steps, ZuArray<_FPOINT>& out)
{
    out.RemoveAll();
    int32_t direction = 0;
    return ArcThrough3Points(p[0], p[1], p[2], steps, out, direction) > 0;
}

}  // namespace

// ---- shared ----

QemEShapeShape::QemEShapeShape(int32_t type, bool forReading, bool validAtStart)
    : QemEShapeElm(type, forReading), state(validAtStart ? 1 : 0)
{
}

// Answers 0 or 2. Kinds with a point list need two points, checked even when the mark is set,
// because new polylines and polygons start out marked valid.
int QemEShapeShape::GetBounds(FRect* out)
{
    if (Type == kEShapeNone) return 0;
    int n = 0;
    DefiningPoints(&n);
    if (HasPointList() && n < 2) return 0;
    // Asked without a rectangle, kinds with a fixed point count answer 2 unchecked, so the same
    // shape may answer 0 once a rectangle is wanted and Compute fails.
    if (!out && BoundsWithoutCompute()) return 2;
    if (!IsValid() && !Recompute()) return 0;
    if (out) *out = bounds;
    return 2;
}

// Clears the mark first, so a failed Compute leaves the shape invalid even if it was valid before.
// Editing the defining points does not clear the mark; calling this after an edit brings the
// rectangle up to date.
bool QemEShapeShape::Recompute()
{
    state &= ~1;
    if (Type == kEShapeNone || !Compute()) return false;
    state |= 1;
    return true;
}

bool QemEShapeShape::Outline(ZuArray<_FPOINT>& out)
{
    int n = 0;
    const _FPOINT* p = DefiningPoints(&n);
    out.RemoveAll();
    for (int i = 0; i < n; ++i) out.Add(p[i]);
    return n > 1;
}

// The order is the format and must match Read: base, line pack, fill pack for kinds with an
// inside, extra data, then the points. Only kinds with a point list store a count; the others'
// count is fixed by their type.
bool QemEShapeShape::Write(CFile* file) const
{
    EShapeOut out;
    WriteBase(out);
    out.Record(kLinePackLayout, linepack);
    if (HasFill()) out.Record(kFillPackLayout, fillpack);
    WriteExtraBinary(out);
    int n = 0;
    const _FPOINT* p = DefiningPoints(&n);
    if (HasPointList()) out.I32(n);
    for (int i = 0; i < n; ++i) out.Point(p[i]);
    return out.Flush(file);
}

bool QemEShapeShape::Read(CFile* file)
{
    EShapeIn in(file);
    if (!ReadBase(in) || !in.Record(kLinePackLayout, linepack)) return false;
    if (HasFill() && !in.Record(kFillPackLayout, fillpack)) return false;
    ReadExtraBinary(in);
    if (ZuArray<_FPOINT>* list = PointList()) {
        if (!in.Points(*list)) return false;
    } else {
        // DefiningPoints gives the shape's own storage, so this fills it in place. Point and
        // ReadExtraBinary return no status; the ok() check below catches their failures.
        int n = 0;
        _FPOINT* p = DefiningPoints(&n);
        for (int i = 0; i < n; ++i) p[i] = in.Point();
    }
    if (!in.ok()) return false;
    // The outcome of Recompute is ignored on purpose of loading: a shape without valid geometry,
    // such as a circle whose three points give none, is still read and stays unmarked.
    state = 0;
    Recompute();
    return true;
}

bool QemEShapeShape::WriteXml(ZuXmlWriter& w, int indent) const
{
    const QString tag = XmlTag();
    WriteXmlHead(w, indent, tag);
    linepack.WriteXml(w, indent + 1);
    if (HasFill()) fillpack.WriteXml(w, indent + 1);
    int n = 0;
    const _FPOINT* p = DefiningPoints(&n);
    EShapeWritePoints(w, indent + 1, p, n);
    WriteExtraXml(w, indent + 1);
    w.Printf(indent, u"</%s>", tag);
    return true;
}

bool QemEShapeShape::ReadXml(const ZuXmlElement* element)
{
    ZuArray<_FPOINT> list;
    ReadXmlCommon(element, &linepack, HasFill() ? &fillpack : nullptr, &list);
    ReadExtraXml(element);
    // TakePoints indexes the list unchecked, so this test must come first. Surplus points are
    // dropped for fixed kinds: a circle by centre and point given three keeps the first two. On
    // refusal the packs may already have changed.
    if (list.GetSize() < MinPoints()) return false;
    if (ZuArray<_FPOINT>* own = PointList())
        own->Copy(list);
    else
        TakePoints(list);
    return true;
}

// ---- polylines and polygons ----

QemEShapeElmLine::QemEShapeElmLine(bool arrows, bool forReading)
    : EShapeKind(arrows ? kEShapeArrowLine : kEShapePolyline, forReading, true)
{
}

_FPOINT* QemEShapeElmLine::DefiningPoints(int* count)
{
    *count = points.GetSize();
    return points.GetData();
}

bool QemEShapeElmLine::Compute() { return points.GetSize() >= 2 && BoxOf(points, bounds); }

QemEShapeElmArea::QemEShapeElmArea(bool forReading) : EShapeKind(kEShapePolygon, forReading, true) {}

_FPOINT* QemEShapeElmArea::DefiningPoints(int* count)
{
    *count = points.GetSize();
    return points.GetData();
}

bool QemEShapeElmArea::Compute() { return points.GetSize() >= 2 && BoxOf(points, bounds); }

// ---- splines ----

QemEShapeSpline::QemEShapeSpline(bool forReading) : EShapeKind(kEShapeSpline, forReading, false) {}

_FPOINT* QemEShapeSpline::DefiningPoints(int* count)
{
    *count = points.GetSize();
    return points.GetData();
}

// The step is 0.5 up to 65 points, then shrinks: 129 points give 32 / 128 = 0.25. The test on n
// avoids dividing by zero.
double QemEShapeSpline::BSplineStep(int n) { return n > 1 ? std::min(0.5, 32.0 / (n - 1)) : 0.5; }

bool QemEShapeSpline::BuildCurve(ZuArray<_FPOINT>& out) const
{
    out.RemoveAll();
    const int n = points.GetSize();
    // Matches MinPoints; with fewer points Compute fails too, so such a spline has no bounds and
    // cannot be hit.
    if (n < 4) return false;
    if (options == 1)
        BSplineResample(points, out, BSplineStep(n));
    else
        InterpolatingSpline(points, out, 0, 32, 0);
    return out.GetSize() >= 2;
}

// Boxes the sampled curve, not the control points, which the curve need not pass through.
bool QemEShapeSpline::Compute()
{
    ZuArray<_FPOINT> curve;
    return BuildCurve(curve) && BoxOf(curve, bounds);
}

void QemEShapeSpline::WriteExtraXml(ZuXmlWriter& w, int indent) const
{
    // Options 0x8001 are written as sptype 1 and close 1. Bits other than the low four and the
    // closed bit are not kept in XML, while the binary form stores the whole number.
    w.Printf(indent, u"<options sptype=\"%d\" close=\"%d\"/>", options & 15, IsClosed() ? 1 : 0);
}

void QemEShapeSpline::ReadExtraXml(const ZuXmlElement* element)
{
    // Starting from 0 makes a spline without an options element type 0 and open; the values are
    // then combined by OR, so attribute order does not matter.
    options = 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* n = element->GetChild(i);
        if (!n || n->GetObjectType() != ZUXML_ELEMENT || !Is(n->GetNameView(), u"options")) continue;
        const auto* e = static_cast<const ZuXmlElement*>(n);
        for (int k = 0; k < e->GetAttributeCount(); ++k) {
            const ZuXmlAttribute* a = e->GetAttribute(k);
            if (Is(a->GetNameView(), u"sptype"))
                options |= ZuXml::AttrInt(a);
            else if (Is(a->GetNameView(), u"close") && ZuXml::AttrInt(a) > 0)
                options |= kClosed;
        }
    }
}

// ---- circles, arcs and fans ----

bool QemEShapeCirCR::Compute()
{
    // Centre (10, 10) and rim point (13, 14) give radius 5 and a rectangle from 5 to 15 both ways.
    // Coinciding points give radius 0, which is still accepted.
    radius = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
    bounds = Square(p[0], radius);
    return true;
}

bool QemEShapeCirP3::Compute()
{
    if (!CircleFrom3Points(p[0], p[1], p[2], centre, radius)) return false;
    bounds = Square(centre, radius);
    return true;
}

// The rectangle comes from the sampled arc, not from the whole circle, so picks near the missing
// part are ruled out early.
bool QemEShapeArcP3::Compute()
{
    ZuArray<_FPOINT> arc;
    return CircleFrom3Points(p[0], p[1], p[2], centre, radius) && ArcOf(p.data(), kBoundSteps, arc) &&
           BoxOf(arc, bounds);
}

bool QemEShapeArcP3::Outline(ZuArray<_FPOINT>& out)
{
    return ArcOf(p.data(), kHitSteps, out) && out.GetSize() > 1;
}

bool QemEShapeFan::Compute()
{
    ZuArray<_FPOINT> arc;
    if (!CircleFrom3Points(p[0], p[1], p[2], centre, radius) ||
        !ArcOf(p.data(), QemEShapeArcP3::kBoundSteps, arc))
        return false;
    // The fan's straight sides meet at the centre, which can lie outside the arc's own box.
    arc.Add(centre);
    return BoxOf(arc, bounds);
}

bool QemEShapeFan::Outline(ZuArray<_FPOINT>& out)
{
    ZuArray<_FPOINT> arc;
    // The centre is a derived value, so the ring is built only while the mark is set.
    if (!IsValid() || !ArcOf(p.data(), QemEShapeArcP3::kHitSteps, arc)) return false;
    out.RemoveAll();
    out.Add(centre);
    out.Append(arc);
    out.Add(centre);
    return true;
}

// ---- ellipses ----

void QemEShapeEllipse::ComputeCorners()
{
    // The exact box: the extent of a rotated ellipse along x is
    // sqrt(a^2 cos^2 t + b^2 sin^2 t), along y sqrt(a^2 sin^2 t + b^2 cos^2 t).
    const _FPOINT& c = p[0];
    // Half axis lengths from the centre p[0]; only the length of the second is used, its direction
    // being taken as square to the first.
    const double a = std::hypot(p[1].x - c.x, p[1].y - c.y);
    const double b = std::hypot(p[2].x - c.x, p[2].y - c.y);
    double hx, hy;
    // With p[1] at (6, 8) from the centre and b 5, cs is 0.6 and sn 0.8, so hx = sqrt(36 + 16),
    // about 7.2, and hy = sqrt(64 + 9), about 8.5. The test on a also keeps the division from a
    // zero length.
    if (a > 0) {
        const double cs = (p[1].x - c.x) / a, sn = (p[1].y - c.y) / a;
        hx = std::sqrt(a * a * cs * cs + b * b * sn * sn);
        hy = std::sqrt(a * a * sn * sn + b * b * cs * cs);
    } else {
        // No first axis, so no direction: a box that holds every one.
        hx = hy = b;
    }
    corners = {_FPOINT(c.x + hx, c.y + hy, c.z), _FPOINT(c.x - hx, c.y + hy, c.z),
               _FPOINT(c.x - hx, c.y - hy, c.z), _FPOINT(c.x + hx, c.y - hy, c.z)};
}

bool QemEShapeEllipse::Compute()
{
    ComputeCorners();
    return BoxOf(corners.data(), 4, bounds);
}

bool QemEShapeEllipse::Outline(ZuArray<_FPOINT>& out)
{
    out.RemoveAll();
    return EllipsePoints(p[0], p[1], p[2], p[3], false, 64, out) > 1;
}

// Unlike the full ellipse there is no closed formula here: the box is that of the same samples the
// hit test follows, so an arc that yields none has no bounds.
bool QemEShapeEllipseArc::Compute()
{
    ZuArray<_FPOINT> arc;
    return Outline(arc) && BoxOf(arc, bounds);
}

bool QemEShapeEllipseArc::Outline(ZuArray<_FPOINT>& out)
{
    out.RemoveAll();
    int32_t direction = 0;
    return EllipseArcThrough3Points(p[0], p[1], p[2], p[3], p[4], p[5], 64, out, direction) > 0 &&
           out.GetSize() > 0;
}
