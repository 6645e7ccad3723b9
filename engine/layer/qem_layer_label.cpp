// Arc label points: the half-length point of an arc, the segment nearest a
// set label point, the direction at the label position (by the segment a
// label-segment parameter names, when one does), and re-placing a label
// point onto its arc after an edit. Lengths and directions use the
// frame's metres per unit in x and y, so degree frames measure alike in
// both directions.

#include <cmath>
#include <cstring>

#include "engine/layer/layer_label.h"
#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_geom.h"

int ProjectPointOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& box, _FPOINT& foot,
                          double& distance2)
{
    if (a.x == b.x && a.y == b.y) return 0;
    const double cx = (box.x0 + box.x1) / 2;
    const double cy = (box.y0 + box.y1) / 2;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double t = ((cx - a.x) * dx + (cy - a.y) * dy) / (dx * dx + dy * dy);
    if (!(t >= 0 && t <= 1)) return 0;
    foot.x = a.x + t * dx;
    foot.y = a.y + t * dy;
    distance2 = (foot.x - cx) * (foot.x - cx) + (foot.y - cy) * (foot.y - cy);
    return 1;
}

double LabelDirection(double dx, double dy, int kind)
{
    if (kind == 1) return ZuGeom::AnglePositive(dx, dy);
    if (kind == 2) return ZuGeom::LineAnglePi(dx, dy);
    return ZuGeom::LineAngleHalfPi(dx, dy);
}

double FoldLabelAngle(double angle, int kind)
{
    constexpr double kPi = 3.141592653589793;
    if (kind == 1) {
        if (angle >= 0 && angle < 2 * kPi) return angle;
        angle = std::fmod(angle, 2 * kPi);
        if (angle < 0) angle += 2 * kPi;
        // A tiny negative remainder rounds up to 2 pi itself.
        return angle < 2 * kPi ? angle : 0;
    }
    if (kind == 2) return angle >= -kPi && angle <= kPi ? angle : std::remainder(angle, 2 * kPi);
    return angle >= -kPi / 2 && angle <= kPi / 2 ? angle : std::remainder(angle, kPi);
}

// What the label-segment parameter says, read against the arc count now.
struct QemLayer::LabelSegmentView {
    enum Kind { kNone, kPerArc, kForAll, kFixedAngle } kind = kNone;
    double angle = 0;
};

QemLayer::LabelSegmentParam QemLayer::SetLabelSegmentParam(const int32_t* block, size_t words)
{
    const LabelSegmentParam previous = labelSegment_;
    labelSegment_.block = block;
    labelSegment_.words = block ? words : 0;
    return previous;
}

QemLayer::LabelSegmentView QemLayer::ReadLabelSegmentParam() const
{
    LabelSegmentView view;
    const int32_t* b = labelSegment_.block;
    const size_t words = labelSegment_.words;
    if (!b || words < 1) return view;
    // In 64 bits: a first word near the top of the range must not wrap.
    const int64_t first = b[0];
    const int64_t n = arcs_.used;
    if (first == n && words >= size_t(n) + 1) {
        view.kind = LabelSegmentView::kPerArc;
    } else if (first == n + kLabelSegmentForAll && words >= 2) {
        view.kind = LabelSegmentView::kForAll;
    } else if (first == n + kLabelSegmentFixedAngle && words >= 4) {
        view.kind = LabelSegmentView::kFixedAngle;
        std::memcpy(&view.angle, b + 2, sizeof(double));
    }
    return view;
}

void QemLayer::ScaleFactors(double& kx, double& ky) const
{
    kx = ky = 1;
    GetMetresPerUnit(kx, ky);
}

double QemLayer::SegmentDirection(const LayerArc& arc, int32_t s, int kind) const
{
    double kx, ky;
    ScaleFactors(kx, ky);
    const _FPOINT& a = arc.AP[s];
    const _FPOINT& b = arc.AP[s + 1];
    return LabelDirection((b.x - a.x) * kx, (b.y - a.y) * ky, kind);
}

int QemLayer::GetArcMidpoint(int32_t index, _FPOINT* point, int32_t* segment, double* direction, int kind)
{
    const LayerArc* arc = GetArc(index);
    if (!arc || !arc->AP || arc->Count <= 0) return 0;
    double kx, ky;
    ScaleFactors(kx, ky);
    auto length = [&](int32_t s) {
        const _FPOINT& a = arc->AP[s];
        const _FPOINT& b = arc->AP[s + 1];
        return std::hypot((b.x - a.x) * kx, (b.y - a.y) * ky);
    };
    double total = 0;
    for (int32_t s = 0; s + 1 < arc->Count; ++s) total += length(s);
    if (!(total > 0)) {
        if (point) *point = arc->AP[0];
        if (segment) *segment = 0;
        return 0;
    }
    const double half = total / 2;
    double sum = 0;
    for (int32_t s = 0; s + 1 < arc->Count; ++s) {
        const double a = length(s);
        sum += a;
        if (!(sum > half)) continue;
        const _FPOINT& p = arc->AP[s];
        const _FPOINT& q = arc->AP[s + 1];
        const double t = (half - (sum - a)) / a;
        if (point) *point = _FPOINT(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
        if (direction) *direction = SegmentDirection(*arc, s, kind);
        if (segment) *segment = s;
        return 1;
    }
    return 0;
}

int QemLayer::FindSegmentNear(const LayerArc& arc, double x, double y, _FPOINT* foot) const
{
    if (!arc.AP) return 0;
    const double r = std::hypot(arc.Extent.Width(), arc.Extent.Height());
    const FRect box(x - r, y - r, x + r, y + r);
    // The bound is a squared distance, like the values compared with it.
    double best = r * r;
    int found = 0;
    for (int32_t s = 0; s + 1 < arc.Count; ++s) {
        _FPOINT f;
        double d2 = 0;
        if (ProjectPointOnSegment(arc.AP[s], arc.AP[s + 1], box, f, d2) && d2 < best) {
            best = d2;
            found = s + 1;
            if (foot) *foot = f;
        }
    }
    return found;
}

int QemLayer::FindArcCPSegment(const LayerArc& arc) const
{
    return FindSegmentNear(arc, arc.CP.x, arc.CP.y, nullptr);
}

int QemLayer::GetArcCP(int32_t index, _FPOINT* point, int32_t* segment, double* direction, int kind)
{
    const LayerArc* arc = GetArc(index);
    if (!arc) return 0;
    if (!(arc->CP.z > 0)) return GetArcMidpoint(index, point, segment, direction, kind) ? 1 : 0;
    if (point) {
        point->x = arc->CP.x;
        point->y = arc->CP.y;
    }
    int b = -1;
    if (segment) {
        b = FindArcCPSegment(*arc);
        *segment = b - 1;
    }
    if (direction) {
        if (b < 0) b = FindArcCPSegment(*arc);
        if (b > 0) *direction = SegmentDirection(*arc, b - 1, kind);
    }
    return 1;
}

bool QemLayer::GetArcCPAngle(int32_t index, double* angle, int range)
{
    const LayerArc* arc = GetArc(index);
    if (!arc || !arc->AP || arc->Count < 1) return false;
    const LabelSegmentView view = ReadLabelSegmentParam();
    if (view.kind == LabelSegmentView::kFixedAngle) {
        if (!std::isfinite(view.angle)) return false;
        if (angle) *angle = FoldLabelAngle(view.angle, range);
        return true;
    }
    int32_t s = -1;
    if (view.kind == LabelSegmentView::kPerArc && index >= 1 && size_t(index) < labelSegment_.words)
        s = labelSegment_.block[index];
    else if (view.kind == LabelSegmentView::kForAll)
        s = labelSegment_.block[1];
    // -1 (no label placed) or a segment the arc does not have: as if the
    // parameter said nothing of this arc.
    if (s < 0 || s + 1 >= arc->Count) {
        if (!(arc->CP.z > 0)) return GetArcMidpoint(index, nullptr, nullptr, angle, range) != 0;
        s = FindArcCPSegment(*arc) - 1;
        // A stored label point off its arc names no segment: the
        // half-length point's then, rather than no direction at all.
        if (s < 0) return GetArcMidpoint(index, nullptr, nullptr, angle, range) != 0;
    }
    if (angle) *angle = SegmentDirection(*arc, s, range);
    return true;
}

int QemLayer::PlaceArcCP(int32_t index, const _FPOINT& point)
{
    LayerArc* arc = GetArc(index);
    if (!arc) return 0;
    _FPOINT foot;
    if (FindSegmentNear(*arc, point.x, point.y, &foot)) {
        arc->CP = _FPOINT(foot.x, foot.y, 1.0);
        return 1;
    }
    arc->CP.z = 0;
    return 0;
}

int QemLayer::RehomeArcCP(int32_t index)
{
    const LayerArc* arc = GetArc(index);
    if (!arc || !(arc->CP.z > 0)) return 0;
    const _FPOINT cp = arc->CP;
    return PlaceArcCP(index, cp);
}
