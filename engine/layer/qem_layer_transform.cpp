// Control-point transformation of a layer: a similarity, affine or bilinear
// transform fitted to point pairs moves every coordinate, and the layer
// takes the target frame.

#include <functional>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_fit.h"

namespace {

// Fits a transform to control-point pairs and rewrites the layer in place in the target frame.
// Each operation checks the pair count, splits the pairs into source and destination vectors and
// fits them; only a successful fit hands a point-mapping lambda to the shared mover. A return of 0
// therefore leaves coordinates and frame as they were. The mover shifts the coordinates first,
// then sets the record, extents, times and modified state that go with them.
enum : int { kNoPaperConversion = 0x1000 };

// The pairs as fit input: source points with the weight as z, and the
// destinations, converted from paper millimetres when asked.
bool SplitPairs(const std::vector<_BPOS>& pairs, const CoordInfo& frame, bool paperToData, FPointVector& src,
                FPointVector& dst)
{
    src.clear();
    dst.clear();
    for (const _BPOS& pair : pairs) {
        src.emplace_back(pair.P.x, pair.P.y, pair.W);
        _FPOINT to = pair.R;
        if (paperToData) {
            _FPOINT data;
            // A failure here leaves src one entry longer than dst, so callers must not fit after a
            // false return.
            if (!frame.PaperToData(pair.R, data)) return false;
            to = _FPOINT(data.x, data.y, pair.R.z);
        }
        dst.push_back(to);
    }
    return true;
}

// With c = {0, 1, 0, 100, 0, 0, 1, 200} the point (30, 70) goes to (130, 270); nonzero c[0] or
// c[4] add the x*y term.
_FPOINT ApplyBilinear(const double c[8], const _FPOINT& p)
{
    return _FPOINT(c[0] * p.x * p.y + c[1] * p.x + c[2] * p.y + c[3],
                   c[4] * p.x * p.y + c[5] * p.x + c[6] * p.y + c[7], p.z);
}

// Moves every coordinate through `map` (x and y; z kept), then takes the
// frame and stamps the layer.
void MoveLayerCoordinates(QemLayer& layer, const std::function<_FPOINT(const _FPOINT&)>& map,
                          const CoordInfo& frame, ZuProgress* progress)
{
    auto move = [&](_FPOINT& p) {
        // The mapped point is complete before p is written, since map reads p by reference and the
        // new y may depend on the old x.
        const _FPOINT q = map(p);
        p.x = q.x;
        p.y = q.y;
    };
    const int32_t pnts = layer.GetUsedCount(kElmPnt), nodes = layer.GetUsedCount(kElmNode),
                  arcs = layer.GetUsedCount(kElmArc), pols = layer.GetUsedCount(kElmPol);
    // Polygon labels and spline points are not counted, so progress reaches the total before they
    // move.
    const int total = pnts + nodes + arcs;
    const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(total)) : 0;
    int done = 0;
    // The answer cannot stop the move: half a layer in each frame is worse.
    auto step = [&] {
        ++done;
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(done), mask))
            progress->SetPos(done, total);
    };
    for (int32_t i = 1; i <= pnts; ++i, step())
        if (LayerPnt* p = layer.GetPnt(i)) move(p->P);
    for (int32_t i = 1; i <= nodes; ++i, step())
        if (LayerNode* n = layer.GetNode(i)) move(n->P);
    // The step sits in the loop header, so the continue for a missing arc still counts it.
    for (int32_t i = 1; i <= arcs; ++i, step()) {
        LayerArc* a = layer.GetArc(i);
        if (!a) continue;
        for (int32_t k = 0; a->AP && k < a->Count; ++k) move(a->AP[k]);
        // A z above 0 marks a label point as set; move leaves z alone, so the mark survives.
        if (a->CP.z > 0) move(a->CP);
    }
    for (int32_t i = 1; i <= pols; ++i) {
        LayerPol* p = layer.GetPol(i);
        if (p && p->CP.z > 0) move(p->CP);
    }
    SplineFitMap& exts = layer.GetArcExts();
    // Purging before the walk means only the records it keeps are moved.
    exts.Purge();
    for (auto pos = exts.GetStartPosition(); pos;) {
        int32_t arc = 0;
        SplineFit* fit = nullptr;
        exts.GetNextAssoc(pos, arc, fit);
        for (int k = 0; fit && k < fit->Points.GetSize(); ++k) move(fit->Points[k]);
    }
    CoordInfoRecord record;
    frame.GetRecord(record);
    layer.SetRecord(record);
    // Extents depend on the moved coordinates, so this must follow the loops above.
    layer.UpdateAllExtents();
    // Passing 0 stamps the elements with the current time.
    layer.SetElmTimeAllKinds(0);
    layer.SetModified(true);
}

}  // namespace

int QemLayer::TransformHelmert(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target, int flags,
                               ZuFitResult* fit, ZuProgress* progress)
{
    // A similarity has four unknowns and each pair gives two equations.
    if (pairs.size() < 2) return 0;
    CoordInfo frame;
    frame.SetRecord(target);
    FPointVector src, dst;
    if (!SplitPairs(pairs, frame, frame.IsPaper() && !(flags & kNoPaperConversion), src, dst)) return 0;
    ZuFitResult local;
    ZuFitResult& result = fit ? *fit : local;
    if (!ZuGeom::FitHelmert(src, dst, result, nullptr, flags)) return 0;
    // The pairs (0, 0) to (100, 200) and (10, 0) to (110, 200) give a = 1, b = 0, x0 = 100, y0 =
    // 200.
    const double a = result.a, b = result.b, x0 = result.c, y0 = result.f;
    MoveLayerCoordinates(
        *this,
        [&](const _FPOINT& p) { return _FPOINT(a * p.x + b * p.y + x0, -b * p.x + a * p.y + y0, p.z); },
        frame, progress);
    return 1;
}

int QemLayer::TransformAffine(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target, int flags,
                              ZuFitResult* fit, ZuProgress* progress)
{
    if (pairs.size() <= 2) return TransformHelmert(pairs, target, flags, fit, progress);
    CoordInfo frame;
    frame.SetRecord(target);
    FPointVector src, dst;
    ZuFitResult local;
    ZuFitResult& result = fit ? *fit : local;
    // The fallback splits the pairs again, so a failed paper conversion still ends in 0, while a
    // failed affine fit can end in a similarity and return 1.
    if (!SplitPairs(pairs, frame, frame.IsPaper() && !(flags & kNoPaperConversion), src, dst) ||
        !ZuGeom::FitAffine(src, dst, result, nullptr, flags))
        return TransformHelmert(pairs, target, flags, fit, progress);
    ZuAffine affine;
    affine.FromFit(result);
    MoveLayerCoordinates(
        *this,
        [&](const _FPOINT& p) {
            _FPOINT out;
            affine.Apply(p, out);
            return out;
        },
        frame, progress);
    return 1;
}

int QemLayer::TransformBilinear(const std::vector<_BPOS>& pairs, const CoordInfoRecord& target,
                                ZuProgress* progress)
{
    if (pairs.size() < 4) return 0;
    CoordInfo frame;
    frame.SetRecord(target);
    // Eight coefficients take exactly four pairs; later ones are ignored, so the order of the
    // pairs matters.
    const std::vector<_BPOS> first(pairs.begin(), pairs.begin() + 4);
    FPointVector src, dst;
    if (!SplitPairs(first, frame, frame.IsPaper(), src, dst)) return 0;
    double c[8] = {};
    if (!ZuGeom::FitBilinear(src.data(), dst.data(), c)) return 0;
    MoveLayerCoordinates(
        *this, [&](const _FPOINT& p) { return ApplyBilinear(c, p); }, frame, progress);
    return 1;
}
