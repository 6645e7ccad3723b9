// A frame as a quadrilateral on the ground: its corners, rotated rectangle,
// extent and pixel size, its corners in other systems, and re-framing that
// keeps the covered area (plane <-> degree <-> paper, union, turn, crop).

#include <algorithm>
#include <cmath>

#include "engine/base/coord_info.h"
#include "engine/geo/transverse_mercator.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

double Side(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Width and height are stored in paper units and scaled up to the ground: a width of 400 at a
// denominator of 2500 gives 400 * 2500 / 1000 = 1000. Corners run 0 low-low, 1 low x and high y, 2
// high-high, 3 high x and low y, the order the rest of the code relies on.
void PaperCorners(const CoordInfoRecord& r, _FPOINT out[4])
{
    const double ox = r.PaperOrigin.x, oy = r.PaperOrigin.y;
    const double w = r.PaperSize.width * r.PaperScaleDenomi / 1000;
    const double h = r.PaperSize.height * r.PaperScaleDenomi / 1000;
    out[0] = {ox, oy, 0};
    out[1] = {ox, oy + h, 0};
    out[2] = {ox + w, oy + h, 0};
    out[3] = {ox + w, oy, 0};
}

// Inverse UTM of the frame's own zone (UTM and local frames).
int UtmCornerToDeg(CoordInfo& f, const _FPOINT& p, _FPOINT& out)
{
    const int32_t zone = f.Rec().UtmZone;
    // A zone outside 1 to 60 returns 0 and leaves the output untouched, so callers have to test
    // the result before using the point.
    if (zone < 1 || zone > 60) return 0;
    TransverseMercator* tm = f.GetProjection();
    tm->SetZoneFromLon(UtmCentralMeridian(zone));
    double lon = 0, lat = 0;
    tm->UtmToLonLat(p.x, p.y, lon, lat, f.IsJgd());
    out = {lon, lat, p.z};
    return 1;
}

// Degrees to UTM of a given zone through the shared projection.
int DegToUtmShared(const _FPOINT& deg, int32_t zone, bool jgd, _FPOINT& out)
{
    if (zone < 1 || zone > 60) return 0;
    TransverseMercator* tm = GetSharedProjection();
    // The projection is shared and remembers its zone, so the zone is set on each call instead of
    // relying on what an earlier user left there.
    tm->SetZoneFromLon(UtmCentralMeridian(zone));
    double e = 0, n = 0;
    tm->LonLatToUtm(deg.x, deg.y, e, n, false, jgd);
    out = {e, n, deg.z};
    return 1;
}

bool IsUtmFrame(const CoordInfo& f) { return f.IsLocal(); }

// Corner by corner: each corner of a takes the extreme of its role with the
// same corner of b.
void JoinQuads(_FPOINT a[4], const _FPOINT b[4])
{
    a[0] = {std::min(a[0].x, b[0].x), std::min(a[0].y, b[0].y), a[0].z};
    a[1] = {std::min(a[1].x, b[1].x), std::max(a[1].y, b[1].y), a[1].z};
    a[2] = {std::max(a[2].x, b[2].x), std::max(a[2].y, b[2].y), a[2].z};
    a[3] = {std::max(a[3].x, b[3].x), std::min(a[3].y, b[3].y), a[3].z};
    // The role-wise extremes of turned quads need not form a rectangle, so the result is squared
    // up to its bounds. The z values of a are kept throughout.
    QuadToBounds(a);
}

}  // namespace

// Here u runs from corner 0 to corner 3 and v from corner 0 to corner 1. Both formulas give the
// corners the same weights, only grouped differently: u = v = 0.5 yields the mean of the four
// corners. Fractions outside 0 to 1 extrapolate, and z is dropped to 0.
void QuadBilinear(const _FPOINT c[4], double u, double v, _FPOINT& out)
{
    out.x = (1 - v) * ((1 - u) * c[0].x + u * c[3].x) + v * ((1 - u) * c[1].x + u * c[2].x);
    out.y = (1 - u) * ((1 - v) * c[0].y + v * c[1].y) + u * ((1 - v) * c[3].y + v * c[2].y);
    out.z = 0;
}

// All extremes are gathered before the first write, since the array is both input and output. The
// corners come back in the standard order whatever order they had, and z is not touched.
void QuadToBounds(_FPOINT c[4])
{
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    c[0].x = x0, c[0].y = y0;
    c[1].x = x0, c[1].y = y1;
    c[2].x = x1, c[2].y = y1;
    c[3].x = x1, c[3].y = y0;
}

int CoordInfo::GetQuad(_FPOINT out[4]) const
{
    switch (rec_.Type) {
        case kPlane:
            std::copy(rec_.RectQP, rec_.RectQP + 4, out);
            return 1;
        case kDegree:
            std::copy(rec_.DegQP, rec_.DegQP + 4, out);
            return 1;
        case kPaper:
            PaperCorners(rec_, out);
            return 1;
        default:
            return 0;
    }
}

// Replaces the corners in the frame's current system without changing its type. Unlike SetRotRect
// it does not run Recalc.
int CoordInfo::SetQuad(const _FPOINT in[4])
{
    if (rec_.Type != kPlane && rec_.Type != kDegree && rec_.Type != kPaper) return 0;
    ZuRotRect rr;
    ZuRotRect::FromCorners(in, rr);
    // An angle just below a full turn is as good as zero, so both ends of the range count as
    // axis-parallel. CornersFixed then tells whether all four corners stand as given or corners 1
    // and 3 may be derived from 0 and 2.
    const bool square = std::fabs(rr.angle) <= 1e-10 || std::fabs(rr.angle - 2 * M_PI) <= 1e-10;
    rec_.CornersFixed = square ? 0 : 1;
    if (rec_.Type == kPlane) {
        std::copy(in, in + 4, rec_.RectQP);
    } else if (rec_.Type == kDegree) {
        std::copy(in, in + 4, rec_.DegQP);
    } else {
        // Paper keeps just an origin and a size, so only corners 0 and 2 are read. This reverses
        // PaperCorners: a ground width of 1000 at a denominator of 2500 is stored as 400.
        rec_.PaperOrigin.x = in[0].x;
        rec_.PaperOrigin.y = in[0].y;
        rec_.PaperSize.width = (in[2].x - in[0].x) / rec_.PaperScaleDenomi * 1000;
        rec_.PaperSize.height = (in[2].y - in[0].y) / rec_.PaperScaleDenomi * 1000;
    }
    return 1;
}

int CoordInfo::GetRotRect(ZuRotRect& out) const
{
    const _FPOINT* q = nullptr;
    int32_t mode = 0;
    if (rec_.Type == kPlane) {
        q = rec_.RectQP;
        mode = rec_.RectCornerMode;
    } else if (rec_.Type == kDegree) {
        q = rec_.DegQP;
        mode = rec_.DegCornerMode;
    } else if (rec_.Type == kPaper) {
        _FPOINT c[4];
        PaperCorners(rec_, c);
        out = {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, c[2].x - c[0].x, c[2].y - c[0].y, 0};
        return 1;
    } else {
        return 0;
    }
    // With fixed corners or a nonzero corner mode the rectangle is fitted to all four corners.
    // Otherwise the diagonal from corner 0 to corner 2 is enough and the angle is 0.
    if (rec_.CornersFixed || mode) {
        ZuRotRect::FromCorners(q, out);
    } else {
        out = {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2, q[2].x - q[0].x, q[2].y - q[0].y, 0};
    }
    return 1;
}

int CoordInfo::SetRotRect(const ZuRotRect& r)
{
    const auto setQuad = [&](_FPOINT q[4], int32_t& mode) {
        // The unturned case writes only corners 0 and 2 and clears CornersFixed, leaving corners 1
        // and 3 to the Recalc at the end. The comparison is exact, so even a tiny angle takes the
        // other branch and fixes all four corners.
        if (r.angle == 0) {
            q[0].x = r.cx - r.width / 2;
            q[0].y = r.cy - r.height / 2;
            q[2].x = q[0].x + r.width;
            q[2].y = q[0].y + r.height;
            mode = 0;
            rec_.CornersFixed = 0;
        } else {
            rec_.CornersFixed = 1;
            // The angle changes sign before GetCorners lays out the corners. A copy is needed
            // because the caller's rectangle is const.
            ZuRotRect turned = r;
            turned.angle = -r.angle;
            turned.GetCorners(q);
        }
    };
    switch (rec_.Type) {
        case kPlane:
            setQuad(rec_.RectQP, rec_.RectCornerMode);
            break;
        case kDegree:
            setQuad(rec_.DegQP, rec_.DegCornerMode);
            break;
        case kPaper:
            // A paper frame has no place for a turn, so the angle is dropped and the centre, width
            // and height are kept.
            rec_.PaperOrigin.x = r.cx - r.width / 2;
            rec_.PaperOrigin.y = r.cy - r.height / 2;
            rec_.PaperSize.width = r.width / rec_.PaperScaleDenomi * 1000;
            rec_.PaperSize.height = r.height / rec_.PaperScaleDenomi * 1000;
            rec_.CornersFixed = 0;
            break;
        default:
            return 0;
    }
    Recalc();
    return 1;
}

int CoordInfo::GetExtent(FRect& out) const
{
    _FPOINT q[4];
    if (!GetQuad(q)) return 0;
    // The bounds are taken on a local copy, so a turned frame keeps its own corners and the caller
    // receives the box around them.
    QuadToBounds(q);
    out = FRect(q[0].x, q[0].y, q[2].x, q[2].y);
    return 1;
}

// Plane and degree frames are measured along their sides, so a turned frame yields its own pixel
// size and not that of its extent. Paper needs no scale because size and resolution both refer to
// the sheet: 400 at a resolution of 10 is 4000 pixels. The same frame on the plane is 1000 at a
// resolution of 4, again 4000.
int CoordInfo::GetPixelSize(FRect& out) const
{
    double w = 0, h = 0;
    switch (rec_.Type) {
        case kPlane:
            w = Side(rec_.RectQP[0], rec_.RectQP[3]) * rec_.RectResolution[0];
            h = Side(rec_.RectQP[0], rec_.RectQP[1]) * rec_.RectResolution[1];
            break;
        case kDegree:
            w = Side(rec_.DegQP[0], rec_.DegQP[3]) * rec_.DegPixelsPerDegree.x;
            h = Side(rec_.DegQP[0], rec_.DegQP[1]) * rec_.DegPixelsPerDegree.y;
            break;
        case kPaper:
            w = rec_.PaperSize.width * rec_.PaperResolution[0];
            h = rec_.PaperSize.height * rec_.PaperResolution[1];
            break;
        default:
            return 0;
    }
    out = FRect(0, 0, w, h);
    return 1;
}

int CoordInfo::GetPixelRect(RECT* out) const
{
    FRect size;
    if (!GetPixelSize(size)) return 0;
    RECT rc;
    FRectToRect(size, rc);
    // The rectangle is handed out before the range test, so a caller may receive it together with
    // a return of 0. Passing null asks only whether the size is usable, and a side that rounds to
    // zero fails too.
    if (out) *out = rc;
    // Out-of-range sizes round to INT32_MIN, so a positive value is in range.
    return rc.right > 0 && rc.bottom > 0 ? 1 : 0;
}

// Corners are built in a local array and copied at the end, so a corner that fails to convert
// leaves the caller's array as it was.
int CoordInfo::GetDegQuad(_FPOINT out[4])
{
    _FPOINT q[4];
    if (IsDegree()) {
        std::copy(rec_.DegQP, rec_.DegQP + 4, out);
        return 1;
    }
    if (IsUtmFrame(*this)) {
        for (int i = 0; i < 4; ++i)
            if (!UtmCornerToDeg(*this, rec_.RectQP[i], q[i])) return 0;
    } else if (IsPaper()) {
        // The conversion runs on a copy so that asking for degrees does not turn this frame into a
        // plane one. The copy is of plane type afterwards, which ends the recursion.
        CoordInfo plane(*this);
        plane.ConvertToRect(0);
        return plane.GetDegQuad(out);
    } else if (IsPlaneRect(true)) {
        for (int i = 0; i < 4; ++i)
            if (!RectToDeg(rec_.RectKei, rec_.RectQP[i], q[i], IsJgd())) return 0;
    } else {
        return 0;
    }
    std::copy(q, q + 4, out);
    return 1;
}

int CoordInfo::GetZoneQuad(int32_t zone, _FPOINT out[4])
{
    const bool jgd = IsJgd();
    _FPOINT deg[4], q[4];
    if (IsPlaneRect(true)) {
        // The frame's own zone is answered from the stored corners, which avoids the rounding of a
        // trip through degrees and back.
        if (zone == rec_.RectKei) {
            std::copy(rec_.RectQP, rec_.RectQP + 4, out);
            return 1;
        }
        for (int i = 0; i < 4; ++i)
            if (!RectToDegEx(rec_.RectQP[i], deg[i])) return 0;
    } else if (IsPaper()) {
        CoordInfo plane(*this);
        plane.ConvertToRect(0);
        return plane.GetZoneQuad(zone, out);
    } else if (rec_.Type == kPlane) {  // UTM
        for (int i = 0; i < 4; ++i)
            if (!UtmCornerToDeg(*this, rec_.RectQP[i], deg[i])) return 0;
        if (zone < 1) {
            // With no zone requested, the middle of the frame decides. DegToRect gets zone 0 and
            // hands back the one it picked, while the converted point is thrown away. All four
            // corners then share that zone; choosing per corner could split a frame lying across a
            // zone border.
            const _FPOINT mid((deg[0].x + deg[2].x) / 2, (deg[0].y + deg[2].y) / 2);
            _FPOINT ignored;
            zone = 0;
            DegToRect(mid, zone, ignored, jgd);
        }
    } else if (IsDegree()) {
        std::copy(rec_.DegQP, rec_.DegQP + 4, deg);
        if (zone < 1) {
            const _FPOINT mid((deg[0].x + deg[2].x) / 2, (deg[0].y + deg[2].y) / 2);
            _FPOINT ignored;
            zone = 0;
            DegToRect(mid, zone, ignored, jgd);
        }
    } else {
        return 0;
    }
    for (int i = 0; i < 4; ++i)
        if (!DegToRect(deg[i], zone, q[i], jgd)) return 0;
    std::copy(q, q + 4, out);
    return 1;
}

int CoordInfo::GetUtmQuad(int32_t zone, _FPOINT out[4])
{
    const bool jgd = IsJgd();
    _FPOINT deg[4], q[4];
    // A frame already in the requested UTM zone returns its corners unchanged. Everything else
    // goes through degrees, and DegToUtmShared refuses a target zone outside 1 to 60.
    if (IsUtmFrame(*this) && rec_.Type == kPlane) {
        if (zone == rec_.UtmZone) {
            std::copy(rec_.RectQP, rec_.RectQP + 4, out);
            return 1;
        }
        for (int i = 0; i < 4; ++i)
            if (!UtmCornerToDeg(*this, rec_.RectQP[i], deg[i])) return 0;
    } else if (IsPlaneRect(true)) {
        for (int i = 0; i < 4; ++i)
            if (!RectToDegEx(rec_.RectQP[i], deg[i])) return 0;
    } else if (IsDegree()) {
        std::copy(rec_.DegQP, rec_.DegQP + 4, deg);
    } else {
        return 0;
    }
    for (int i = 0; i < 4; ++i)
        if (!DegToUtmShared(deg[i], zone, jgd, q[i])) return 0;
    std::copy(q, q + 4, out);
    return 1;
}

int CoordInfo::ConvertToRect(int32_t zone)
{
    CoordInfoRecord& r = rec_;
    if (r.Type == kPlane) {
        // Zone 0 means "any zone will do", so a plane frame stays as it is. A different zone is
        // reached through degrees on a temporary frame, whose record then replaces this one.
        if (zone > 0 && zone != r.RectKei) {
            CoordInfo temp(*this);
            temp.ConvertToDegree();
            temp.ConvertToRect(zone);
            SetRecord(temp.rec_);
        }
        return 1;
    }
    if (r.Type == kDegree) {
        const bool jgd = IsJgd();
        if (zone < 1) {
            const _FPOINT mid((r.DegQP[0].x + r.DegQP[2].x) / 2, (r.DegQP[0].y + r.DegQP[2].y) / 2);
            _FPOINT ignored;
            zone = 0;
            DegToRect(mid, zone, ignored, jgd);
        }
        for (int i = 0; i < 4; ++i) DegToRect(r.DegQP[i], zone, r.RectQP[i], jgd);
        // A rectangle in degrees is generally no axis-parallel rectangle on the plane, so the four
        // converted corners must stand. Deriving 1 and 3 from 0 and 2 would change the covered
        // area.
        r.CornersFixed = 1;
        r.RectCornerMode = 0;
        r.RectScaleDenomi = r.DegScaleDenomi;
        // Resolution: the frame's pixels per metre rounded to a power of ten.
        const double px = std::fabs((r.DegQP[2].x - r.DegQP[0].x) * r.DegPixelsPerDegree.x /
                                    (r.RectQP[2].x - r.RectQP[0].x));
        const double py = std::fabs((r.DegQP[2].y - r.DegQP[0].y) * r.DegPixelsPerDegree.y /
                                    (r.RectQP[2].y - r.RectQP[0].y));
        // A frame without width or height divides by zero above; such an axis counts as 0 and the
        // other one decides.
        const double d = std::max(std::isfinite(px) ? px : 0, std::isfinite(py) ? py : 0);
        // Adding 0.5 before truncating rounds the exponent. For d = 4 it is 0.60 + 0.5 = 1.10, so
        // the resolution becomes 10; for d = 3 it is 0.98, so it becomes 1. Smaller or unusable
        // densities also end at 1, the lowest value.
        const double l = d > 0 ? std::log10(d) + 0.5 : -1;
        const int n = l < 0 ? 0 : static_cast<int>(std::min(l, 300.0));
        r.RectResolution[0] = r.RectResolution[1] = std::pow(10.0, n);
        r.RectKei = zone;
        r.Type = kPlane;
        Recalc();
        return 1;
    }
    r.CornersFixed = 0;
    r.RectCornerMode = 0;
    r.RectScaleDenomi = r.PaperScaleDenomi;
    // Corners 0 and 2 are enough here: CornersFixed is clear, so Recalc supplies the other two.
    r.RectQP[0] = r.PaperOrigin;
    r.RectQP[2] = {r.PaperOrigin.x + r.PaperSize.width * r.PaperScaleDenomi / 1000,
                   r.PaperOrigin.y + r.PaperSize.height * r.PaperScaleDenomi / 1000, r.PaperOrigin.z};
    // Resolution is converted from paper to ground so the pixel count stays the same: 10 at a
    // denominator of 2500 becomes 4.
    r.RectResolution[0] = r.PaperResolution[0] / r.PaperScaleDenomi * 1000;
    r.RectResolution[1] = r.PaperResolution[1] / r.PaperScaleDenomi * 1000;
    if (zone > 0) r.RectKei = zone;
    r.Type = kPlane;
    Recalc();
    return 1;
}

// A return of 0 means the frame was in degrees already and nothing changed. Paper frames take the
// step over the plane first.
int CoordInfo::ConvertToDegree()
{
    CoordInfoRecord& r = rec_;
    if (r.Type == kDegree) return 0;
    if (r.Type == kPaper) {
        ConvertToRect(0);
        return ConvertToDegree();
    }
    _FPOINT q[4];
    const bool jgd = IsJgd();
    for (int i = 0; i < 4; ++i) {
        // A zone outside the tables gives no corners rather than garbage.
        if (r.RectKei >= 1 && r.RectKei <= 19) {
            if (!RectToDeg(r.RectKei, r.RectQP[i], q[i], jgd)) q[i] = {0, 0, 0};
        } else if (r.UtmZone >= 1 && r.UtmZone <= 60) {
            // The UTM zone is consulted only when RectKei is outside 1 to 19, so a frame carrying
            // both is read by its RectKei.
            UtmCornerToDeg(*this, r.RectQP[i], q[i]);
        } else {
            q[i] = {0, 0, 0};
        }
    }
    RECT pixels;
    double w = 0, h = 0;
    // The pixel size has to be read while the type is still plane, because GetPixelSize picks its
    // fields by type. If the rounded rectangle is unusable, the unrounded size is used instead.
    if (GetPixelRect(&pixels)) {
        w = pixels.right - pixels.left;
        h = pixels.bottom - pixels.top;
    } else {
        FRect size;
        if (GetPixelSize(size)) {
            w = size.Width();
            h = size.Height();
        }
    }
    std::copy(q, q + 4, r.DegQP);
    r.CornersFixed = 1;
    r.DegCornerMode = 0;
    r.HorizontalPixel = w;
    r.VerticalPixel = h;
    // The lower limit keeps the unit positive when the corners coincide, as they do when all of
    // them were set to zero above.
    r.HorizontalUnit = std::max(r.DegQP[2].x - r.DegQP[0].x, 0.001);
    r.VerticalUnit = std::max(r.DegQP[2].y - r.DegQP[0].y, 0.001);
    r.DegScaleDenomi = std::max(r.RectScaleDenomi, 1.0);
    r.Type = kDegree;
    Recalc();
    return 1;
}

// Returns 0 both for a frame that is paper already and for one without a scale. Degree frames go
// over the plane and bring their scale denominator along.
int CoordInfo::ConvertToPaper()
{
    CoordInfoRecord& r = rec_;
    if (r.Type == kPaper) return 0;
    if (r.Type == kDegree) {
        ConvertToRect(0);
        return ConvertToPaper();
    }
    const double s = r.RectScaleDenomi;
    // A plane frame without a scale has no paper size.
    if (s == 0) return 0;
    // Side lengths are used instead of coordinate differences, so a turned frame keeps its true
    // size on paper while the turn itself is lost. A side of 1000 at a denominator of 2500 becomes
    // 400, and a resolution of 4 becomes 10.
    const double w = Side(r.RectQP[0], r.RectQP[3]);
    const double h = Side(r.RectQP[0], r.RectQP[1]);
    r.Type = kPaper;
    r.CornersFixed = 0;
    r.PaperScaleDenomi = s;
    r.PaperSize = {w / s * 1000, h / s * 1000};
    r.PaperOrigin = r.RectQP[0];
    r.PaperResolution[0] = r.RectResolution[0] * s / 1000;
    r.PaperResolution[1] = r.RectResolution[1] * s / 1000;
    Recalc();
    return 1;
}

// Success is judged by the type and zone reached, not by what the conversions return, since they
// give 0 when the frame was there already. Only the system is taken from the target, not its
// scale, resolution or corners.
int CoordInfo::ConvertToFrame(const CoordInfoRecord& target)
{
    switch (target.Type) {
        case kPlane:
            // RectKei 0 names no zone to convert to, so only a plane frame that also has 0
            // matches.
            if (target.RectKei == 0) return rec_.Type == kPlane && rec_.RectKei == 0 ? 1 : 0;
            ConvertToRect(target.RectKei);
            return rec_.Type == kPlane && rec_.RectKei == target.RectKei ? 1 : 0;
        case kDegree:
            ConvertToDegree();
            return rec_.Type == kDegree ? 1 : 0;
        case kPaper:
            ConvertToPaper();
            return rec_.Type == kPaper ? 1 : 0;
        default:
            return rec_.Type == target.Type ? 1 : 0;
    }
}

// Plane and paper frames can be joined with each other, degree frames only with degree frames.
// Zones are not compared and the corners are joined as numbers, so the caller must bring both
// frames to the same zone first, for which ConvertToFrame can be used.
int CoordInfo::UnionFrame(const CoordInfoRecord& o)
{
    CoordInfoRecord& r = rec_;
    if (r.Type == kPlane) {
        if (o.Type == kDegree) return 0;
        CoordInfo other;
        other.SetRecord(o);
        if (o.Type != kPlane) other.ConvertToRect(0);
        JoinQuads(r.RectQP, other.rec_.RectQP);
        r.CornersFixed = 0;
        r.RectCornerMode = 0;
        Recalc();
        return 1;
    }
    if (r.Type == kDegree) {
        if (o.Type != kDegree) return 0;
        JoinQuads(r.DegQP, o.DegQP);
        r.CornersFixed = 0;
        r.DegCornerMode = 0;
        Recalc();
        return 1;
    }
    if (r.Type == kPaper) {
        if (o.Type == kDegree) return 0;
        CoordInfo other;
        other.SetRecord(o);
        if (o.Type == kPaper) other.ConvertToRect(0);
        // The joining is done on a plane copy that carries this frame's own scale, so the result
        // returns to paper at that scale. This frame is replaced only once the union has
        // succeeded.
        CoordInfo temp(*this);
        temp.ConvertToRect(0);
        if (!temp.UnionFrame(other.rec_)) return 0;
        temp.ConvertToPaper();
        SetRecord(temp.rec_);
        return 1;
    }
    return 0;
}

int CoordInfo::Rotate90(bool counterClockwise)
{
    CoordInfoRecord& r = rec_;
    if (r.Type == kPaper) {
        // Paper keeps its origin and swaps its sides, so the direction makes no difference.
        std::swap(r.PaperSize.width, r.PaperSize.height);
    } else if (r.CornersFixed) {
        _FPOINT q[4];
        if (GetQuad(q)) {
            const double cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4;
            const double cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
            const double s = counterClockwise ? 1 : -1;
            for (_FPOINT& p : q) {
                // Both old coordinates are saved because p.x is overwritten before p.y is
                // computed. Counter-clockwise, the point (cx + 1, cy) moves to (cx, cy + 1).
                // Corners keep their index, so the side from 0 to 3 still measures the frame's
                // width.
                const double x = p.x, y = p.y;
                p.x = cx - s * (y - cy);
                p.y = cy + s * (x - cx);
            }
            std::copy(q, q + 4, r.Type == kDegree ? r.DegQP : r.RectQP);
        }
    } else {
        _FPOINT* q = nullptr;
        if (r.Type == kPlane && r.RectCornerMode == 0) q = r.RectQP;
        if (r.Type == kDegree && r.DegCornerMode == 0) q = r.DegQP;
        if (q) {
            // An axis-parallel frame turns by swapping its sides with corner 0 held in place:
            // corners (0, 0) and (300, 200) become (0, 0) and (200, 300). Recalc then brings
            // corners 1 and 3 into line. A frame with a nonzero corner mode keeps its corners
            // here.
            const double w = q[2].x - q[0].x, h = q[2].y - q[0].y;
            q[2].x = q[0].x + h;
            q[2].y = q[0].y + w;
        }
    }
    Recalc();
    return 1;
}

// The arguments are fractions of the frame: a to c across and b to d along the other side, so 0,
// 0, 1, 1 keeps the whole area. They are not checked for range or order.
int CoordInfo::Crop(double a, double b, double c, double d)
{
    // The interpolation reads all four corners, so corners 1 and 3 must be up to date before the
    // cut.
    Recalc();
    CoordInfoRecord& r = rec_;
    // Plane, degree and paper values are all cut, whatever the type, so they keep describing the
    // same part of the frame.
    for (_FPOINT* q : {r.RectQP, r.DegQP}) {
        _FPOINT old[4];
        // Each new corner is interpolated from the uncut quad; reading from q would mix in corners
        // already replaced.
        std::copy(q, q + 4, old);
        QuadBilinear(old, a, b, q[0]);
        QuadBilinear(old, a, d, q[1]);
        QuadBilinear(old, c, d, q[2]);
        QuadBilinear(old, c, b, q[3]);
    }
    // The origin must move before the size shrinks, as the shift is a share of the old size. With
    // a = 0.25 and c = 0.75, a width of 400 at a denominator of 2500 moves the origin by 250 and
    // leaves a width of 200.
    r.PaperOrigin.x += r.PaperSize.width * a * r.PaperScaleDenomi / 1000;
    r.PaperOrigin.y += r.PaperSize.height * b * r.PaperScaleDenomi / 1000;
    r.PaperSize.width *= c - a;
    r.PaperSize.height *= d - b;
    Recalc();
    return 1;
}

// Reads the first run of digits, ignoring what stands before and after it, and returns the level
// from 1 to 4, or 0 if the text is no such code. The output is written only on success.
int ParseMeshCode(const QString& text, FRect& out)
{
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit()) ++i;
    qsizetype j = i;
    while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') ++j;
    const QStringView digits = QStringView(text).mid(i, j - i);
    // 4, 6, 8 and 9 digits are the first, second and third levels and the
    // half square: the lengths the grid-square codes have.
    int level = 0;
    switch (digits.size()) {
        case 4:
            level = 1;
            break;
        case 6:
            level = 2;
            break;
        case 8:
            level = 3;
            break;
        case 9:
            level = 4;
            break;
        default:
            return 0;
    }
    // The length check above has ruled out an empty run, so the first digit exists. At most nine
    // digits starting with 3 to 6 also fit in an int.
    if (digits[0] < u'3' || digits[0] > u'6') return 0;
    FRect bounds;
    if (!MeshCode::GetBounds(digits.toInt(), &bounds)) return 0;
    out = bounds;
    return level;
}

int ParseSheetCode(const QString& text, FRect& out, int32_t& zone, int32_t& scale)
{
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit()) ++i;
    // Unlike the mesh reader, everything from the first digit onward is kept, letters included,
    // and at least six characters are required.
    const QString rest = text.mid(i);
    if (rest.size() <= 5) return 0;
    FRect rect;
    int z = 0, s = 0;
    if (!SheetCode::Parse(rest, &rect, &z, &s)) return 0;
    // Results go through locals so that the caller's rectangle, zone and scale stay as they were
    // when parsing fails.
    out = rect;
    zone = z;
    scale = s;
    return 1;
}

int CoordInfo::SetFromGridCode(const QString& text)
{
    if (text.isEmpty()) return 0;
    CoordInfoRecord& r = rec_;
    FRect bounds;
    // Indexed by the level ParseMeshCode returns: a six-digit code is level 2 and gets 25000. Slot
    // 0 is a filler, since level 0 means no match.
    static const double kMeshScales[5] = {0, 200000, 25000, 2500, 500};
    // The mesh reading is tried first, so a text that would suit both is taken as a mesh code. If
    // neither reading fits, the frame is left unchanged.
    if (const int level = ParseMeshCode(text, bounds)) {
        r.Type = kDegree;
        r.DegCornerMode = 0;
        // A grid square is axis-parallel: corners 1 and 3 follow from 0 and 2.
        r.CornersFixed = 0;
        r.DegQP[0] = {bounds.x0, bounds.y0, 0};
        r.DegQP[2] = {bounds.x1, bounds.y1, 0};
        r.DegScaleDenomi = kMeshScales[level];
        Recalc();
        return 1;
    }
    int32_t zone = 0, scale = 0;
    if (ParseSheetCode(text, bounds, zone, scale)) {
        r.Type = kPlane;
        r.RectCornerMode = 0;
        r.CornersFixed = 0;
        r.RectQP[0] = {bounds.x0, bounds.y0, 0};
        r.RectQP[2] = {bounds.x1, bounds.y1, 0};
        // A sheet code brings its own zone and scale, which replace those of the frame; the
        // resolution is not set here.
        r.RectKei = zone;
        r.RectScaleDenomi = scale;
        Recalc();
        return 1;
    }
    return 0;
}
