// Arc label points: the half-length point of an arc, the segment nearest a
// set label point, the direction there, and re-placing a label point onto
// its arc after an edit. Lengths and directions use the frame's metres per
// unit in x and y, so degree frames measure alike in both directions.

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

// The field calculator's hint: its first int against the arc used count N
// says what it holds.
struct QemLayer::HintView {
    enum Kind { kNone, kPerArc, kOneSegment, kDirection } kind = kNone;
    const int32_t* ints = nullptr;
    size_t intCount = 0;
    double direction = 0;
};

QemLayer::HintView QemLayer::ReadHint() const
{
    HintView view;
    if (!hint_ || hintBytes_ < sizeof(int32_t)) return view;
    view.ints = static_cast<const int32_t*>(hint_);
    view.intCount = hintBytes_ / sizeof(int32_t);
    const int64_t first = view.ints[0];
    const int64_t n = arcs_.used;
    if (first == n)
        view.kind = HintView::kPerArc;
    else if (first == n + 999 && view.intCount >= 2)
        view.kind = HintView::kOneSegment;
    else if (first == n + 1999 && hintBytes_ >= 16) {
        view.kind = HintView::kDirection;
        std::memcpy(&view.direction, static_cast<const uint8_t*>(hint_) + 8, sizeof(double));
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

int QemLayer::GetArcCPDirection(int32_t index, double* direction, int kind)
{
    const LayerArc* arc = GetArc(index);
    if (!arc) return 0;
    const HintView hint = ReadHint();
    if (hint.kind == HintView::kDirection) {
        if (direction) *direction = hint.direction;
        return 1;
    }
    int32_t s = -1;
    bool fromHint = false;
    if (hint.kind == HintView::kPerArc && static_cast<size_t>(index) < hint.intCount) {
        s = hint.ints[index];
        fromHint = true;
    } else if (hint.kind == HintView::kOneSegment) {
        s = hint.ints[1];
        fromHint = true;
    }
    // A hinted segment the arc does not have names no direction.
    if (fromHint && (s < 0 || s + 1 >= arc->Count)) return 1;
    if (!fromHint) {
        if (!(arc->CP.z > 0)) return GetArcMidpoint(index, nullptr, nullptr, direction, kind);
        s = FindArcCPSegment(*arc) - 1;
    }
    if (direction && s >= 0) *direction = SegmentDirection(*arc, s, kind);
    return 1;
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
