// What the field calculator reads of a layer's elements through
// QemDbOwnerLayer: live records only.

#include "engine/layer/qem_layer.h"
#include "engine/layer/spline_fit.h"

// The view borrows the arc's point array and does not copy it, so it holds just until the arc is
// next changed. A null out turns the call into a test for a live arc.
bool QemLayer::GetArcOf(int32_t index, QemDbArcView* out) const
{
    const LayerArc* arc = GetArc(index);
    if (!arc) return false;
    // Without an array the count is given as 0, so a reader that loops up to the count never
    // touches a null pointer.
    if (out) *out = {arc->N1, arc->N2, arc->RA, arc->LA, arc->TM, arc->AP ? arc->Count : 0, arc->AP};
    return true;
}

bool QemLayer::GetNodeOf(int32_t index, QemDbNodeView* out) const
{
    const LayerNode* node = const_cast<QemLayer*>(this)->GetNode(index);
    if (!node) return false;
    // Position and arc list are pointers into the node record, and the view goes stale when the
    // node moves or its list changes.
    if (out) *out = {&node->P, node->A ? node->Count : 0, node->A};
    return true;
}

bool QemLayer::GetPolOf(int32_t index, QemDbPolView* out) const
{
    const LayerPol* pol = GetPol(index);
    if (!pol) return false;
    if (out) *out = {pol->PAR, pol->ChildCount, pol->PBA ? pol->BoundaryCount : 0, pol->PBA, &pol->CP};
    return true;
}

bool QemLayer::GetPntOf(int32_t index, _FPOINT* position) const
{
    const LayerPnt* pnt = const_cast<QemLayer*>(this)->GetPnt(index);
    if (!pnt) return false;
    if (position) *position = pnt->P;
    return true;
}

bool QemLayer::GetArcCPOf(int32_t arc, _FPOINT* point)
{
    return GetArcCP(arc, point, nullptr, nullptr, 0) != 0;
}

bool QemLayer::GetArcAngleOf(int32_t index, int32_t segment, int range, double* radians)
{
    // A negative segment leaves the choice to the label-segment parameter that the layer already
    // has.
    if (segment < 0) return GetArcCPAngle(index, radians, range);
    const LayerArc* arc = GetArc(index);
    // A segment the arc does not have answers nothing.
    if (!arc || !arc->AP || segment > arc->Count - 2) return false;
    // An arc of 4 points has segments 0 to 2, so 3 was refused above. The block is declared before
    // the scope that uses it and therefore outlives it; when the scope ends, the layer's earlier
    // parameter is back.
    const int32_t block[2] = {GetUsedCount(kElmArc) + kLabelSegmentForAll, segment};
    LabelSegmentScope scope(this, block, 2);
    return GetArcCPAngle(index, radians, range);
}

bool QemLayer::GetArcLengthOf(int32_t arc, double* length)
{
    // The result is taken in a local first, so a failure leaves the caller's variable untouched.
    // The perimeter and area calls below do the same.
    double l = 0;
    if (!GetArc(arc) || !GetArcLength(arc, l, nullptr)) return false;
    if (length) *length = l;
    return true;
}

bool QemLayer::GetPolPerimeterOf(int32_t pol, double* length)
{
    double l = 0;
    if (!GetPol(pol) || !GetPolPerimeter(pol, l)) return false;
    if (length) *length = l;
    return true;
}

bool QemLayer::GetPolAreaOf(int32_t pol, double* area)
{
    double a = 0;
    if (!GetPol(pol) || !GetPolArea(pol, a, 1, 0)) return false;
    if (area) *area = a;
    return true;
}

bool QemLayer::GetArcSplineOf(int32_t arc, uint32_t* type, int32_t* time)
{
    // An arc without a spline record answers false, and neither output is written.
    const SplineFit* fit = GetArcExt(arc, 1);
    if (!fit) return false;
    if (type) *type = static_cast<uint32_t>(fit->Type);
    if (time) *time = fit->Time;
    return true;
}

QString QemLayer::GetRenderTitleOf(int32_t kind) const
{
    const QString* title = GetRenderTitle(kind);
    return title ? *title : QString();
}
