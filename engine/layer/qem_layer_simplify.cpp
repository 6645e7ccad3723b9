// Arc simplification: each arc optionally smoothed, then thinned by one of
// six methods; the result replaces the arc's points.

#include <cmath>
#include <vector>

#include "engine/geo/line_generalise.h"
#include "engine/geo/spline_smooth.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

constexpr int kSplineSteps = 20;

// Planar distance in the layer's own units, even for a frame in degrees, so the tolerance of
// methods 3 and 5 is compared in those units as well.
double Plain(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

using Generaliser = int32_t (*)(const _FPOINT*, int32_t, double, _FPOINT*);

// One generalisation in place; false when it leaves no line (fewer than
// two points, or two that are the same point).
bool Generalise(Generaliser step, std::vector<_FPOINT>& w, double tolerance, const CoordInfo& frame)
{
    if (w.size() < 2) return false;
    // The step is not told the buffer's size, so the buffer gets room for as many points as go in.
    std::vector<_FPOINT> out(w.size());
    const int32_t n = step(w.data(), static_cast<int32_t>(w.size()), tolerance, out.data());
    // A closed line thinned to its two equal ends is caught here. On failure w keeps its points,
    // as the swap comes last.
    if (n < 2 || (n == 2 && frame.IsSamePoint(out[0], out[1]))) return false;
    out.resize(static_cast<size_t>(n));
    w.swap(out);
    return true;
}

// Short segments out, last first, unless the corner there is sharper than
// `angle`; method 3 stops at two points, method 5 goes down to one.
void RemoveShortSegments(std::vector<_FPOINT>& w, double t, double angle, bool toOnePoint, bool degrees)
{
    // A limit of pi or more counts as no limit, the same as 0.
    if (angle >= M_PI) angle = 0;
    bool removed = true;
    while (removed && (w.size() > 2 || toOnePoint)) {
        removed = false;
        // The index is signed because a single remaining point makes it start at -1, which ends
        // the pass with nothing removed.
        for (int64_t s = static_cast<int64_t>(w.size()) - 2; s >= 0; --s) {
            if (s + 1 >= static_cast<int64_t>(w.size())) continue;
            if (!toOnePoint && w.size() <= 2) break;
            // Only segments strictly shorter than t go; one of exactly t stays.
            if (!(Plain(w[static_cast<size_t>(s)], w[static_cast<size_t>(s + 1)]) < t)) continue;
            if (angle > 0 && w.size() >= 3) {
                // The corner is measured at the vertex that would be erased: the segment's first
                // point, or point 1 for the first segment.
                const size_t v = s == 0 ? 1 : static_cast<size_t>(s);
                const double corner = AngleAtVertex(w[v - 1], w[v], w[v + 1], degrees ? 1 : 0);
                if (corner < angle) continue;
            }
            // Neither end is erased while inner points remain. Four points at x 10, 10.3, 10.6 and
            // 10.9 with t = 5 lose 10.6, then 10.3, and method 3 stops with 10 and 10.9; method 5
            // goes on to drop 10.9.
            w.erase(w.begin() + (s == 0 ? 1 : s));
            removed = true;
        }
    }
}

// What simplifying one arc would make of it, without touching it.
struct SimplifyPlan {
    // Only kReplace and kCollapse lead to a change; the other two leave the arc as it is.
    enum Outcome { kRefused, kUnchanged, kReplace, kCollapse } outcome = kRefused;
    std::vector<_FPOINT> former, points;
    bool keepFormer = false;
};

SimplifyPlan PlanSimplify(const LayerArc& arc, const CoordInfo& frame, int method, double t, double g,
                          int smoothing)
{
    SimplifyPlan plan;
    // Written as a negation so that a NaN tolerance is refused along with zero and negative ones.
    if (method < 0 || method > 5 || !(t > 0) || !arc.AP) return plan;
    if (arc.Count < (method == 5 ? 2 : 3)) return plan;
    plan.former.assign(arc.AP, arc.AP + arc.Count);
    const std::vector<_FPOINT>& o = plan.former;

    std::vector<_FPOINT> w = o;
    // Holds the smoothing that really took place: it falls back to 0 for arcs of three points or
    // fewer and when a smoother yields no usable line. The checks further down depend on it.
    int s = smoothing;
    if (s == 0 || o.size() <= 3) {
        s = 0;
    } else if (s == 2) {
        std::vector<_FPOINT> spline;
        if (BezierSmooth(o, kSplineSteps, spline) > 0 && spline.size() >= 2)
            w.swap(spline);
        else
            s = 0;
    } else {
        ZuArray<_FPOINT> in, out;
        in.SetSize(static_cast<int>(o.size()));
        for (size_t i = 0; i < o.size(); ++i) in[static_cast<int>(i)] = o[i];
        if (SmoothLineArray(in, out, t / 2, kSplineSteps) > 0 && out.GetSize() >= 2)
            w.assign(out.GetData(), out.GetData() + out.GetSize());
        else
            s = 0;
    }

    // Method 2 runs both steps, the strip first at 0.6 of the tolerance and then the sector on its
    // result: with t = 10, at 6 and then 10. If either leaves no line, the plan stays refused.
    if ((method == 1 || method == 2) && !Generalise(GeneraliseByStrip, w, 0.6 * t, frame)) return plan;
    if ((method == 0 || method == 2) && !Generalise(SimplifyBySector, w, t, frame)) return plan;
    if (method == 3 || method == 5) {
        RemoveShortSegments(w, t, g, method == 5, frame.IsDegree());
        if (w.size() <= 1) {
            if (method == 5) plan.outcome = SimplifyPlan::kCollapse;
            return plan;
        }
    }
    if (method == 4 && !Generalise(DouglasPeucker, w, t, frame)) return plan;

    // Without smoothing, a line with no fewer points has not been thinned. A smoothed line may
    // well have more points than before and still replaces the arc.
    if (w.size() >= o.size() && s == 0) {
        plan.outcome = SimplifyPlan::kUnchanged;
        return plan;
    }
    // The exact former ends are put back so that the arc still meets its nodes.
    if (method == 1 || method == 2) {
        w.front() = o.front();
        w.back() = o.back();
    }
    plan.points.swap(w);
    plan.keepFormer = s == 1;
    plan.outcome = SimplifyPlan::kReplace;
    return plan;
}

// Applies a plan made from the arc as it stands.
bool ApplySimplifyPlan(QemLayer& layer, int32_t a, SimplifyPlan& plan)
{
    LayerArc* arc = layer.GetArc(a);
    if (!arc) return false;
    if (plan.outcome == SimplifyPlan::kCollapse) {
        // The node numbers are copied first, because the arc must not be read once it is deleted.
        // The nodes are then looked up again, and a closed arc, with one node at both ends, has
        // nothing to merge.
        const int32_t n1 = arc->N1, n2 = arc->N2;
        layer.DeleteArc(a);
        if (n1 != n2 && layer.GetNode(n1) && layer.GetNode(n2)) layer.MergeNodes(n1, n2, 0, 0);
        layer.SetModified(true);
        return true;
    }
    if (plan.outcome != SimplifyPlan::kReplace) return false;
    // The undo copy has to be taken while the arc still has its old points. The arc is then
    // fetched again, so nothing relies on the pointer surviving that call.
    layer.UndoSaveArc(a);
    arc = layer.GetArc(a);
    if (!layer.SetArcPoints(*arc, plan.points.data(), static_cast<int32_t>(plan.points.size()))) return false;
    layer.OnArcGeometryChanged(a, true);
    QemLayer::SetElmTime(*layer.GetArc(a), 0);
    // The former points come from the plan, as the arc already holds the new ones. They are stored
    // with the arc's TM as it stands after SetElmTime, so this must follow that call.
    if (plan.keepFormer) {
        ZuArray<_FPOINT> former;
        former.SetSize(static_cast<int>(plan.former.size()));
        for (size_t i = 0; i < plan.former.size(); ++i) former[static_cast<int>(i)] = plan.former[i];
        layer.GetArcExts().Set(a, former, 1, layer.GetArc(a)->TM);
    }
    layer.SetModified(true);
    return true;
}

}  // namespace

bool QemLayer::SimplifyArc(int32_t a, int method, double tolerance, double angle, int smoothing)
{
    const LayerArc* arc = GetArc(a);
    if (!arc) return false;
    SimplifyPlan plan = PlanSimplify(*arc, *this, method, tolerance, angle, smoothing);
    return ApplySimplifyPlan(*this, a, plan);
}

bool QemLayer::SimplifyArcs(int method, double tolerance, double angle, int smoothing, int flags,
                            ZuProgress* progress)
{
    const int32_t count = arcs_.used;
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(count, 0))) : 0;
    // Bit 0 of flags limits the run to arcs whose own Flag has bit 0 set; otherwise each live arc
    // is taken.
    auto chosen = [&](int32_t j) {
        return arcs_.IsLive(j) && (!(flags & 1) || (arcs_.rec[static_cast<size_t>(j)].Flag & 1));
    };
    // Every arc is planned before any changes, so a cancel leaves the layer
    // as it was.
    std::vector<std::pair<int32_t, SimplifyPlan>> plans;
    for (int32_t j = 1; j <= count; ++j) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(j), mask) && progress->SetPos(j, count))
            return false;
        if (!chosen(j)) continue;
        SimplifyPlan plan =
            PlanSimplify(arcs_.rec[static_cast<size_t>(j)], *this, method, tolerance, angle, smoothing);
        if (plan.outcome == SimplifyPlan::kReplace || plan.outcome == SimplifyPlan::kCollapse)
            plans.emplace_back(j, std::move(plan));
    }
    bool changed = false;
    // The plans made above serve only to tell whether there is anything to do. Arcs are tested
    // with chosen again on their turn, and the call stands left of the || so that an earlier
    // success does not skip it.
    if (method == 5) {
        // Merged nodes move the ends of later arcs: each is planned afresh,
        // in order, as it comes.
        if (plans.empty()) return false;
        for (int32_t j = 1; j <= count; ++j)
            changed = (chosen(j) && SimplifyArc(j, method, tolerance, angle, smoothing)) || changed;
        return changed;
    }
    // Here too the call comes before changed; the other way round, the first success would stop
    // the remaining plans from being applied.
    for (auto& [j, plan] : plans) changed = ApplySimplifyPlan(*this, j, plan) || changed;
    return changed;
}
