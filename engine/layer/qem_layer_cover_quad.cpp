#include "engine/layer/qem_layer_cover_quad.h"

#include <algorithm>
#include <cstring>

#include "engine/layer/qem_layer.h"

void QemLayerCoverQuad::Build(QemLayer* layer, int flaggedOnly)
{
    if (!layer) return;
    layer_ = layer;
    FRect extent;
    int32_t merged = 0;
    layer->GetExtent(kElmPol, flaggedOnly, merged, extent);
    const int32_t count = layer->GetUsedCount(kElmPol);
    const double m = layer->GetTolerance();
    // The root covers the widened extents too.
    extent.x0 -= m;
    extent.y0 -= m;
    extent.x1 += m;
    extent.y1 += m;
    ZuCoverQuad::Build(extent, count + 1);
    for (int32_t i = 1; i <= count; ++i) {
        const LayerPol* pol = layer->GetPol(i);
        if (!pol) continue;
        if (flaggedOnly) {
            const LayerPol* parent = pol->PAR > 0 ? layer->GetPol(pol->PAR, 1) : nullptr;
            if (!(pol->Flag & kElmSelected) && !(parent && (parent->Flag & kElmSelected))) continue;
        }
        FRect r = pol->Extent;
        if (r.x1 - r.x0 < m) {
            r.x0 -= m;
            r.x1 += m;
        }
        if (r.y1 - r.y0 < m) {
            r.y0 -= m;
            r.y1 += m;
        }
        Insert(i, r);
    }
    marks_.assign(static_cast<size_t>(count) + 255, 0);
    type_ = kElmPol;
    builtCount_ = count;
}

bool QemLayerCoverQuad::IsValidFor(int kind) const
{
    return layer_ && kind == type_ && layer_->GetUsedCount(kElmPol) == builtCount_;
}

int32_t QemLayerCoverQuad::FindPolAt(const _FPOINT& p, uint8_t* marks, int flags)
{
    if (!layer_ || !IsValidFor(kElmPol) || builtCount_ <= 0) return 0;
    uint8_t* m = marks ? marks : marks_.data();
    std::memset(m, 0, static_cast<size_t>(builtCount_) + 1);
    QueryPoint(p, m);
    const LayerPol* root = layer_->GetPol(0, 1);
    for (int32_t k = 0; root && root->PCH && k < root->ChildCount; ++k) {
        const int32_t top = root->PCH[k];
        if (top < 1 || top > builtCount_ || !m[top]) continue;
        const int32_t r = layer_->FindDeepestPolAtMasked(p, top, flags, m);
        if (r > 0) return r;
    }
    return 0;
}
