/*
 * Holds one coordinate frame and keeps the values derived from its record in step with it. The
 * constructors, assignment, SetRecord, SetCoordType and SetScaleDenomi end in Recalc, which
 * branches on the frame type to complete corners, tolerance and resolution and to fill the cache;
 * degree frames also go through a projection. SetJgd and ReadBinary change the record alone, so
 * derived values are current again only after a Recalc. IsSameFrame compares records field by
 * field, and the binary methods move the record behind a fixed head.
 */
#include "engine/base/coord_info.h"

#include <cmath>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/geo/transverse_mercator.h"
#include "util/core/zu_file_base.h"

CoordInfo::CoordInfo()
{
    CoordInfoRecord& r = rec_;
    r.Type = kPaper;
    r.JGD = 0;
    // Paper and plane defaults cover the same ground: 800 mm at 1:2500 is 800 * 2500 / 1000 = 2000
    // m, and 600 mm is 1500 m. Plane and degree fields are filled as well, so SetCoordType can
    // switch a new frame to either.
    r.PaperSize = {800, 600};
    r.PaperResolution[0] = r.PaperResolution[1] = 250;
    r.PaperScaleDenomi = 2500;
    r.RectQP[0] = {0, 0};
    r.RectQP[1] = {0, 1500};
    r.RectQP[2] = {2000, 1500};
    r.RectQP[3] = {2000, 0};
    r.RectResolution[0] = r.RectResolution[1] = 1000;
    r.RectKei = 9;
    r.RectScaleDenomi = 2500;
    // One 7.5' x 5' sheet.
    r.DegQP[0] = {139, 35 + 1.0 / 3};
    r.DegQP[1] = {139, 35 + 5.0 / 12};
    r.DegQP[2] = {139.125, 35 + 5.0 / 12};
    r.DegQP[3] = {139.125, 35 + 1.0 / 3};
    r.DegCentre = {139.0625, 35.375};
    r.HorizontalUnit = 0.125;
    r.VerticalUnit = 1.0 / 12;
    r.HorizontalPixel = r.VerticalPixel = 10000;
    r.DegPixelsPerDegree = {80000, 120000};
    r.DegScaleDenomi = 25000;
    r.CoordZ = {0, 0.001};
    // Recalc replaces this because ToleranceFixed is 0: the default paper's longer side of 2000 m
    // gives 2000 * 1e-10 = 2e-7.
    r.Tolerance = 1e-10;
    Recalc();
}

void CoordInfo::GetDefaultRecord(CoordInfoRecord& out)
{
    static const CoordInfoRecord kDefault = CoordInfo().Rec();
    out = kDefault;
}

CoordInfo::CoordInfo(const CoordInfo& other) : rec_(other.rec_) { Recalc(); }

CoordInfo& CoordInfo::operator=(const CoordInfo& other)
{
    if (this != &other) SetRecord(other.rec_);
    return *this;
}

CoordInfo::~CoordInfo() = default;

CoordInfoRecord& CoordInfo::GetRecord(CoordInfoRecord& out) const
{
    out = rec_;
    return out;
}

void CoordInfo::CopyRecordTo(CoordInfoRecord& out) const { out = rec_; }

void CoordInfo::SetRecord(const CoordInfoRecord& in)
{
    rec_ = in;
    Recalc();
}

void CoordInfo::SetCoordType(int type)
{
    rec_.Type = static_cast<uint8_t>(type);
    Recalc();
}

// The datum picks the ellipsoid for a degree frame's UTM origin and metres per degree; both keep
// their old values until Recalc.
void CoordInfo::SetJgd(int datum) { rec_.JGD = static_cast<uint8_t>(datum); }

bool CoordInfo::IsPlaneRect(bool needZone) const
{
    return rec_.Type == kPlane && (!needZone || rec_.RectKei != 0);
}

bool CoordInfo::IsLocal() const { return rec_.Type == kLocal || (rec_.Type == kPlane && rec_.RectKei == 0); }

int CoordInfo::GetFrameKind() const
{
    switch (rec_.Type) {
        case kPlane:
            // The plane rectangular system wins when both zones are set; UTM counts only when
            // RectKei is 0.
            if (rec_.RectKei != 0) return 1;
            return rec_.UtmZone != 0 ? 4 : 0;
        case kDegree:
            return 2;
        case kPaper:
            return 3;
        default:
            return 0;
    }
}

double CoordInfo::GetScaleDenomi() const
{
    switch (rec_.Type) {
        case kPlane:
            return rec_.RectScaleDenomi;
        case kPaper:
            return rec_.PaperScaleDenomi;
        case kDegree:
            return rec_.DegScaleDenomi;
        default:
            return 1.0;
    }
}

void CoordInfo::SetScaleDenomi(double denominator)
{
    switch (rec_.Type) {
        case kPlane:
            rec_.RectScaleDenomi = denominator;
            break;
        case kPaper:
            rec_.PaperScaleDenomi = denominator;
            break;
        case kDegree:
            rec_.DegScaleDenomi = denominator;
            break;
        default:
            break;
    }
    // A paper frame's extent in metres, and with it the tolerance, follows the scale.
    Recalc();
}

int CoordInfo::GetMetresPerUnit(double& x, double& y) const
{
    x = metresPerUnit_[0];
    y = metresPerUnit_[1];
    return valid_;
}

TransverseMercator* CoordInfo::GetProjection()
{
    if (!projection_) projection_ = std::make_unique<TransverseMercator>();
    return projection_.get();
}

bool CoordInfo::IsSamePoint(const _FPOINT& a, const _FPOINT& b) const
{
    return PointsNear(a, b, rec_.Tolerance);
}

bool CoordInfo::IsSamePoint3D(const _FPOINT& a, const _FPOINT& b) const
{
    return PointsNear3D(a, b, rec_.Tolerance);
}

namespace {

bool SameCorners(const _FPOINT* a, const _FPOINT* b, bool allFour)
{
    for (int i = 0; i < 4; ++i) {
        // Corners 1 and 3 of an axis-parallel frame are derived from 0 and 2, so comparing them
        // would add nothing.
        if (!allFour && (i == 1 || i == 3)) continue;
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

}  // namespace

int CoordInfo::IsSameFrame(const CoordInfoRecord& o, unsigned flags) const
{
    const CoordInfoRecord& r = rec_;
    if (r.Type != o.Type) return 0;
    if ((flags & kSameDatum) && r.JGD != o.JGD) return 0;
    if ((flags & kSameCoordZ) && (r.CoordZ.Factor != o.CoordZ.Factor || r.CoordZ.Offset != o.CoordZ.Offset))
        return 0;
    if (r.CornersFixed != o.CornersFixed || r.ToleranceFixed != o.ToleranceFixed ||
        r.Tolerance != o.Tolerance)
        return 0;
    switch (r.Type) {
        case kPlane:
            if (r.RectKei != o.RectKei || r.UtmZone != o.UtmZone || r.RectCornerMode != o.RectCornerMode ||
                r.RectScaleDenomi != o.RectScaleDenomi)
                return 0;
            return SameCorners(r.RectQP, o.RectQP, o.RectCornerMode != 0 || o.CornersFixed != 0) ? 1 : 0;
        case kDegree:
            if (r.ProjectionFlag != o.ProjectionFlag || r.DegCornerMode != o.DegCornerMode ||
                r.DegScaleDenomi != o.DegScaleDenomi)
                return 0;
            return SameCorners(r.DegQP, o.DegQP, o.DegCornerMode != 0 || o.CornersFixed != 0) ? 1 : 0;
        case kPaper:
            if (r.PaperSize.width != o.PaperSize.width || r.PaperSize.height != o.PaperSize.height ||
                r.PaperScaleDenomi != o.PaperScaleDenomi)
                return 0;
            // The paper origin may differ within the tolerance, which is already known to be equal
            // in both records; the size and scale must match exactly.
            return PointsNear(r.PaperOrigin, o.PaperOrigin, o.Tolerance) ? 1 : 0;
        default:
            return 1;
    }
}

void CoordInfo::RecalcCorners(_FPOINT quad[4], int32_t cornerMode)
{
    if (rec_.CornersFixed == 1) return;
    if (cornerMode == 0) {
        // Corners 0 and 2 carry an axis-parallel frame: (0, 0) and (2000, 1500) give (0, 1500) for
        // corner 1 and (2000, 0) for corner 3.
        quad[1].x = quad[0].x;
        quad[1].y = quad[2].y;
        quad[3].x = quad[2].x;
        quad[3].y = quad[0].y;
    } else if (cornerMode == 1) {
        // The bottom edge, from corner 0 to corner 3, gives the rotation: an edge of (3, 4) yields
        // cosine 0.6 and sine 0.8.
        const double a = std::atan2(quad[3].y - quad[0].y, quad[3].x - quad[0].x);
        rotCos_ = std::cos(a);
        rotSin_ = std::sin(a);
    }
}

void CoordInfo::Recalc()
{
    CoordInfoRecord& r = rec_;
    valid_ = 0;
    switch (r.Type) {
        case kPlane:
            r.RectResolution[1] = r.RectResolution[0];
            resolution_[0] = r.RectResolution[0];
            resolution_[1] = r.RectResolution[1];
            origin_ = r.RectQP[0];
            cornerMode_ = r.RectCornerMode;
            // Corners come before the tolerance, which is measured over all four of them.
            RecalcCorners(r.RectQP, r.RectCornerMode);
            metresPerUnit_[0] = metresPerUnit_[1] = 1.0;
            if (!r.ToleranceFixed) r.Tolerance = ExtentTolerance(r.RectQP, 4);
            if (r.UtmZone != 0) {
                GetProjection();
                r.DegCentre.x = UtmCentralMeridian(r.UtmZone);
                // The shared projection is not part of this frame, so recalculating a UTM frame
                // also changes the zone that its other users find.
                GetSharedProjection()->SetZoneFromLon(r.DegCentre.x);
            }
            r.ProjectionFlag = 0;
            break;
        case kPaper: {
            r.PaperResolution[1] = r.PaperResolution[0];
            resolution_[0] = r.PaperResolution[0];
            resolution_[1] = r.PaperResolution[1];
            origin_ = {0, 0, 0};
            cornerMode_ = 0;
            metresPerUnit_[0] = metresPerUnit_[1] = 1.0;
            if (!r.ToleranceFixed) {
                // Millimetres times the scale over 1000 are metres on the ground; two opposite
                // corners are enough to give the extent.
                const _FPOINT ends[2] = {
                    r.PaperOrigin,
                    {r.PaperOrigin.x + r.PaperSize.width * r.PaperScaleDenomi / 1000,
                     r.PaperOrigin.y + r.PaperSize.height * r.PaperScaleDenomi / 1000, 0}};
                r.Tolerance = ExtentTolerance(ends, 2);
            }
            r.ProjectionFlag = 0;
            break;
        }
        case kDegree:
            RecalcDegree();
            break;
        default:
            break;
    }
    // A factor of zero would turn each height into the bare offset.
    if (r.CoordZ.Factor == 0) r.CoordZ.Factor = 1.0;
    // The negated test catches NaN along with zero and negative values. A frame whose corners all
    // coincide has extent 0 and gets this minimum.
    if (!(r.Tolerance > 0)) r.Tolerance = 1e-15;
    valid_ = 1;
}

void CoordInfo::RecalcDegree()
{
    CoordInfoRecord& r = rec_;
    const bool jgd = IsJgd();
    // A zero unit would make the resolution infinite; 0 marks it unusable.
    r.DegPixelsPerDegree.x = r.HorizontalUnit != 0 ? r.HorizontalPixel / r.HorizontalUnit : 0;
    r.DegPixelsPerDegree.y = r.VerticalUnit != 0 ? r.VerticalPixel / r.VerticalUnit : 0;
    resolution_[0] = r.DegPixelsPerDegree.x;
    resolution_[1] = r.DegPixelsPerDegree.y;
    origin_ = r.DegQP[0];
    cornerMode_ = r.DegCornerMode;
    RecalcCorners(r.DegQP, r.DegCornerMode);
    r.DegCentre.x = (r.DegQP[0].x + r.DegQP[2].x) / 2;
    r.DegCentre.y = (r.DegQP[0].y + r.DegQP[2].y) / 2;

    TransverseMercator* tm = GetProjection();
    tm->SetZoneFromLon(r.DegCentre.x);
    double e = 0, n = 0;
    tm->LonLatToUtm(r.DegQP[0].x, r.DegQP[0].y, e, n, false, jgd);
    r.DegOriginUtm.x = e;
    r.DegOriginUtm.y = n;

    double dx = 0, dy = 0;
    // Measures a step of one arc second at the centre and scales it back up by 3600. Frames
    // spanning 30 degrees or more keep this local value.
    tm->DegreeStepToMetres(r.DegCentre.x, r.DegCentre.y, 1.0 / 3600, &dx, &dy, &r.DegCentre.x);
    r.MetresPerDegree = {dx * 3600, dy * 3600};

    const double spanX = r.DegQP[2].x - r.DegQP[0].x;
    const double spanY = r.DegQP[2].y - r.DegQP[0].y;
    // A frame of zero width or height keeps the step measure (the refined
    // one would divide by zero).
    if (std::fabs(spanX) < 30 && std::fabs(spanY) < 30 && spanX != 0 && spanY != 0) {
        // The corners are projected in the one zone of the centre, since eastings of different
        // zones cannot be subtracted to give lengths.
        tm->SetZoneFromLon(r.DegCentre.x);
        _FPOINT p[4];
        for (int i = 0; i < 4; ++i) {
            tm->LonLatToUtm(r.DegQP[i].x, r.DegQP[i].y, p[i].x, p[i].y, false, jgd);
        }
        const double ddx = p[0].x - p[3].x, ddy = p[0].y - p[3].y;
        // Corner 0 minus corner 3 points left, but in the ratio the signs cancel: -1 / -100 gives
        // the same small angle as 1 / 100, where atan2 would give nearly half a turn. A level edge
        // is handled apart, which also avoids 0 / 0.
        const double angle = ddy == 0 ? 0 : std::atan(ddy / ddx);
        const double c = std::cos(-angle), s = std::sin(-angle);
        for (int i = 1; i < 4; ++i) {
            // Both offsets are taken before p[i] is overwritten, as each result needs both. Corner
            // 0 is the pivot and stays put.
            const double x = p[i].x - p[0].x, y = p[i].y - p[0].y;
            p[i].x = p[0].x + x * c - y * s;
            p[i].y = p[0].y + x * s + y * c;
        }
        // Meridians converge, so the top and bottom edges differ in length; the side midpoints
        // give a mean width. A mean of 11000 m over 0.125 degrees, for example, makes 88000 m per
        // degree.
        const double left = (p[0].x + p[1].x) / 2, right = (p[2].x + p[3].x) / 2;
        const double bottom = (p[0].y + p[3].y) / 2, top = (p[1].y + p[2].y) / 2;
        r.MetresPerDegree = {std::fabs((right - left) / spanX), std::fabs((top - bottom) / spanY)};
    }

    double mx = 0, my = 0;
    DataLengthToMetres(1.0, &mx, &my, nullptr);
    metresPerUnit_[0] = mx;
    metresPerUnit_[1] = my;

    if (!r.ToleranceFixed) {
        const double t = ExtentTolerance(r.DegQP, 4);
        // A sheet 0.125 degrees wide gives 1.25e-11 and keeps it; a frame of 20 degrees would give
        // 2e-9 and is held at 1e-9.
        r.Tolerance = t > 1e-9 ? 1e-9 : t;
    }
}

int CoordInfo::ReadBinary(CFile* file)
{
    if (!file) return 0;
    uint8_t block[kBlockSize];
    try {
        if (file->Read(block, kBlockHeadSize) != kBlockHeadSize) return 0;
        // Both sizes in the head must match before the record is read. A refusal leaves the frame
        // as it was, but the file position has already moved on.
        if (QemBytes::GetI32(block) != kBlockHeadSize ||
            QemBytes::GetI32(block + 16) != CoordInfoRecord::kSize)
            return 0;
        if (file->Read(block + kBlockHeadSize, CoordInfoRecord::kSize) !=
            static_cast<unsigned>(CoordInfoRecord::kSize))
            return 0;
    } catch (const CFileException&) {
        return 0;
    }
    rec_.Load(block + kBlockHeadSize);
    return 1;
}

int CoordInfo::WriteBinary(CFile* file)
{
    if (!file) return 0;
    // Zeroing the block makes the head bytes outside the two size fields come out as 0 instead of
    // stray stack contents.
    uint8_t block[kBlockSize] = {};
    QemBytes::PutI32(block, kBlockHeadSize);
    QemBytes::PutI32(block + 16, CoordInfoRecord::kSize);
    rec_.Store(block + kBlockHeadSize);
    // Nothing is caught here, unlike in ReadBinary, so an exception thrown by Write reaches the
    // caller.
    file->Write(block, kBlockSize);
    return 1;
}
