/*
 * Stores a CoordInfoRecord as packed bytes and loads it again, and derives a tolerance from the
 * spread of a set of points. The small Put and Get helpers each handle one value and move the
 * caller's cursor past it. The layout carries no tags or lengths, so Store and Load must name the
 * same fields in the same order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/coord_info.h"
#include "engine/base/qem_bytes.h"

using namespace QemBytes;

namespace {

// The cursor is a reference, so the call moves it for the caller. Copying the raw bits keeps every
// value exact, including negative zero. No helper checks for room; the buffer must hold the whole
// record.
void PutDouble(uint8_t*& p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(p, bits);
    p += 8;
}

double GetDouble(const uint8_t*& p)
{
    const uint64_t bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    p += 8;
    return v;
}

void PutInt(uint8_t*& p, int32_t v)
{
    PutI32(p, v);
    p += 4;
}

int32_t GetInt(const uint8_t*& p)
{
    const int32_t v = GetI32(p);
    p += 4;
    return v;
}

void PutPoint(uint8_t*& p, const _FPOINT& v)
{
    PutDouble(p, v.x);
    PutDouble(p, v.y);
    PutDouble(p, v.z);
}

_FPOINT GetPoint(const uint8_t*& p)
{
    _FPOINT v;
    v.x = GetDouble(p);
    v.y = GetDouble(p);
    v.z = GetDouble(p);
    return v;
}

}  // namespace

// Fields are packed without gaps: the degree corners start at offset 140, which is not a multiple
// of 8, so copying the struct as a whole would not give this layout.
void CoordInfoRecord::Store(uint8_t* out) const
{
    uint8_t* p = out;
    p[0] = Type;
    p[1] = JGD;
    // Two filler bytes are written as zero to bring the next field to offset 4; Load skips them.
    p[2] = 0;
    p[3] = 0;
    p += 4;
    PutInt(p, RectCornerMode);
    for (const _FPOINT& q : RectQP) PutPoint(p, q);
    PutDouble(p, RectResolution[0]);
    PutDouble(p, RectResolution[1]);
    PutInt(p, RectKei);
    PutInt(p, UtmZone);
    PutDouble(p, RectScaleDenomi);
    PutInt(p, DegCornerMode);
    for (const _FPOINT& q : DegQP) PutPoint(p, q);
    PutDouble(p, DegPixelsPerDegree.x);
    PutDouble(p, DegPixelsPerDegree.y);
    PutDouble(p, HorizontalUnit);
    PutDouble(p, VerticalUnit);
    PutDouble(p, HorizontalPixel);
    PutDouble(p, VerticalPixel);
    PutDouble(p, DegScaleDenomi);
    PutPoint(p, DegCentre);
    PutPoint(p, DegOriginUtm);
    PutDouble(p, MetresPerDegree.x);
    PutDouble(p, MetresPerDegree.y);
    PutDouble(p, PaperSize.width);
    PutDouble(p, PaperSize.height);
    PutDouble(p, PaperResolution[0]);
    PutDouble(p, PaperResolution[1]);
    PutDouble(p, PaperScaleDenomi);
    PutPoint(p, PaperOrigin);
    PutDouble(p, CoordZ.Offset);
    PutDouble(p, CoordZ.Factor);
    PutDouble(p, Tolerance);
    PutInt(p, ToleranceFixed);
    PutInt(p, CornersFixed);
    PutInt(p, ProjectionFlag);
    // Reserved bytes pass through unchanged, so a loaded record can be written back without losing
    // them.
    std::memcpy(p, Reserved.data(), Reserved.size());
}

// The values are taken as stored: nothing is range checked or recomputed here. The input must be
// as long as what Store writes.
void CoordInfoRecord::Load(const uint8_t* in)
{
    const uint8_t* p = in;
    Type = p[0];
    JGD = p[1];
    p += 4;
    RectCornerMode = GetInt(p);
    for (_FPOINT& q : RectQP) q = GetPoint(p);
    RectResolution[0] = GetDouble(p);
    RectResolution[1] = GetDouble(p);
    RectKei = GetInt(p);
    UtmZone = GetInt(p);
    RectScaleDenomi = GetDouble(p);
    DegCornerMode = GetInt(p);
    for (_FPOINT& q : DegQP) q = GetPoint(p);
    DegPixelsPerDegree.x = GetDouble(p);
    DegPixelsPerDegree.y = GetDouble(p);
    HorizontalUnit = GetDouble(p);
    VerticalUnit = GetDouble(p);
    HorizontalPixel = GetDouble(p);
    VerticalPixel = GetDouble(p);
    DegScaleDenomi = GetDouble(p);
    DegCentre = GetPoint(p);
    DegOriginUtm = GetPoint(p);
    MetresPerDegree.x = GetDouble(p);
    MetresPerDegree.y = GetDouble(p);
    PaperSize.width = GetDouble(p);
    PaperSize.height = GetDouble(p);
    PaperResolution[0] = GetDouble(p);
    PaperResolution[1] = GetDouble(p);
    PaperScaleDenomi = GetDouble(p);
    PaperOrigin = GetPoint(p);
    CoordZ.Offset = GetDouble(p);
    CoordZ.Factor = GetDouble(p);
    Tolerance = GetDouble(p);
    ToleranceFixed = GetInt(p);
    CornersFixed = GetInt(p);
    ProjectionFlag = GetInt(p);
    std::memcpy(Reserved.data(), p, Reserved.size());
}

// The longer side of the bounding box times 1e-10, at most 1e-6. A box of 2000 by 1500 gives 2e-7;
// a side of 100000 would give 1e-5 and is cut to 1e-6. A single point gives 0, as does a null or
// empty list.
double ExtentTolerance(const _FPOINT* points, int count)
{
    if (!points || count <= 0) return 0;
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    return std::min(std::max(x1 - x0, y1 - y0) * 1e-10, 1e-6);
}
