// Point, length and cell conversions of a frame, and conversions between
// frames. The projections are engine/geo's; the datum byte only picks the
// ellipsoid.

#include <algorithm>
#include <cmath>

#include "engine/base/coord_info.h"
#include "engine/base/geodesic.h"
#include "engine/geo/plane_rect.h"
#include "engine/geo/tm_zone_converter.h"
#include "engine/geo/transverse_mercator.h"

namespace {

// Converts points, lengths and distances between degrees, plane rectangular zones, UTM, paper
// millimetres and raster cells. Degrees are the hub: going from one projected system to another
// means unprojecting to degrees and projecting again. The methods of a frame branch on its type
// and mostly return 1 with the result written, or 0 with the output left alone. The projection
// objects remember the last zone they were given, so a zone is set before each run of conversions.
// TransformPoints puts the single steps together for a pair of frames and adds the datum shift if
// one is installed.
int g_distanceEllipsoid = 0;

bool ValidUtmZone(int32_t zone) { return zone >= 1 && zone <= 60; }

_FPOINT Mid02(const _FPOINT* quad) { return {(quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2, 0}; }

double Planar(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The ends of a segment of the given length centred on c, along x or y:
// lengths are converted by mapping such a segment.
void AxisSegment(const _FPOINT& c, double length, bool xAxis, _FPOINT& a, _FPOINT& b)
{
    const double h = length / 2;
    a = xAxis ? _FPOINT(c.x - h, c.y) : _FPOINT(c.x, c.y - h);
    b = xAxis ? _FPOINT(c.x + h, c.y) : _FPOINT(c.x, c.y + h);
}

// Forward UTM through a projection whose zone is already fixed; the
// projection's output stands even when it flags a range warning.
void UtmForward(TransverseMercator* tm, const _FPOINT& deg, _FPOINT& out, bool jgd)
{
    double e = 0, n = 0;
    tm->LonLatToUtm(deg.x, deg.y, e, n, false, jgd);
    out = {e, n, deg.z};
}

}  // namespace

// Built on the first call and shared by every caller, who must not delete it. Its zone is whatever
// the last user set, so DegToProjected and ProjectedToDeg set it again on each call.
TransverseMercator* GetSharedProjection()
{
    static TransverseMercator shared;
    return &shared;
}

// Applies to degree frames: with 0, polylines and MetresToDataLength measure in the UTM plane. A
// positive value makes MetresToDataLength measure on the frame's own ellipsoid, while
// PolylineLengthEx takes the value itself as its selector.
void SetDistanceEllipsoid(int value) { g_distanceEllipsoid = value; }
int GetDistanceEllipsoid() { return g_distanceEllipsoid; }

// The result goes through a local, so out keeps its old value on failure and may be the same
// variable as point.
int RectToDeg(int32_t zone, const _FPOINT& point, _FPOINT& out, bool jgd, double* convergence)
{
    _FPOINT geo;
    if (!PlaneRectSystemTable::ToLonLat(zone, jgd ? 1 : 0, point, geo, convergence)) return 0;
    out = geo;
    return 1;
}

// zone is read and written: a value outside 1 to 19 is replaced by the zone chosen for the point.
// Passing 0 for a point at 139.767, 35.681 comes back as 9. A caller that reuses the variable for
// a second point therefore keeps both in one zone.
int DegToRect(const _FPOINT& point, int32_t& zone, _FPOINT& out, bool jgd)
{
    if (zone < 1 || zone > 19) zone = PlaneRectZoneForPoint(point, nullptr, 0);
    _FPOINT plane;
    if (!PlaneRectSystemTable::FromLonLat(zone, jgd ? 1 : 0, point, plane)) return 0;
    out = plane;
    return 1;
}

// Ignores z and gives 0 for fewer than two points. (0,0), (3,4), (3,10) add up to 5 + 6 = 11.
double PlanarPolylineLength(const ZuArray<_FPOINT>& points)
{
    double total = 0;
    for (int i = 1; i < points.GetSize(); ++i) total += Planar(points[i - 1], points[i]);
    return total;
}

// ---- Points ----------------------------------------------------------------

int CoordInfo::DataToDeg(const _FPOINT& p, _FPOINT& out)
{
    if (IsDegree()) {
        out = p;
        return 1;
    }
    // This test has to come before the kPlane one below, because a UTM frame has that type too and
    // differs only in having no plane system.
    if (IsPlaneRect(true) || IsPaper()) {
        if (rec_.RectKei == 0) return 0;
        return RectToDeg(rec_.RectKei, p, out, IsJgd());
    }
    if (rec_.Type == kPlane) {  // UTM
        if (!ValidUtmZone(rec_.UtmZone)) return 0;
        TransverseMercator* tm = GetProjection();
        tm->SetZoneFromLon(UtmCentralMeridian(rec_.UtmZone));
        double lon = 0, lat = 0;
        tm->UtmToLonLat(p.x, p.y, lon, lat, IsJgd());
        // A zone at the date line can yield longitudes past 180: zone 60 is centred on 177, so a
        // point 4 degrees east of that comes out as 181 and is stored as -179.
        if (lon > 180)
            lon -= 360;
        else if (lon < -180)
            lon += 360;
        out = {lon, lat, p.z};
        return 1;
    }
    return 0;
}

// zone matters only for plane and paper frames. There 0 asks for the frame's own system, and if
// that is 0 as well, DegToRect picks one from the point; the zone used is handed back.
int CoordInfo::DegToData(const _FPOINT& p, _FPOINT& out, int32_t& zone)
{
    if (IsDegree()) {
        out = p;
        return 1;
    }
    if (IsPlaneRect(true) || IsPaper()) {
        // Paper data are ground metres in RectKei as well.
        if (zone == 0) zone = rec_.RectKei;
        return DegToRect(p, zone, out, IsJgd());
    }
    if (IsLocal()) {  // UTM, also type 4
        if (!ValidUtmZone(rec_.UtmZone)) return 0;
        TransverseMercator* tm = GetProjection();
        tm->SetZoneFromLon(UtmCentralMeridian(rec_.UtmZone));
        UtmForward(tm, p, out, IsJgd());
        return 1;
    }
    return 0;
}

// For callers that do not need to know the zone: a plane frame uses its own system, and the zone
// found is dropped.
int CoordInfo::DegToData(const _FPOINT& p, _FPOINT& out)
{
    int32_t zone = 0;
    return DegToData(p, out, zone);
}

// c is the central meridian to project with, and -1 leaves the choice open. A degree frame then
// uses the band of its centre for all its points, so their UTM coordinates can be compared. A
// plane or paper frame lets each point choose its own band, so points on two sides of a band edge
// do not share a grid.
int CoordInfo::DataToUtm(const _FPOINT& p, _FPOINT& out, double c)
{
    if (IsLocal()) {
        out = p;
        return 1;
    }
    const bool jgd = IsJgd();
    double e = 0, n = 0;
    if (IsDegree()) {
        // A centre at 139.75 gives the meridian 141, that of zone 54.
        if (c == -1) c = UtmBandCentre360(rec_.DegCentre.x);
        TransverseMercator* tm = GetProjection();
        tm->SetZoneFromLon(c);
        // Zero means the projection does not vouch for its result; the other converter then
        // overwrites e and n, using the same meridian.
        if (!tm->LonLatToUtm(p.x, p.y, e, n, false, jgd)) {
            TmZoneConverter conv;
            conv.SetCentralMeridian(c);
            conv.Forward({p.x, p.y, &e, &n, 0, jgd ? 1 : 0, nullptr});
        }
    } else {
        _FPOINT deg(0, 0, 0);
        DataToDeg(p, deg);
        TransverseMercator* tm = GetProjection();
        if (c != -1) tm->SetZoneFromLon(c);
        if (!tm->LonLatToUtm(deg.x, deg.y, e, n, c == -1, jgd)) {
            TmZoneConverter conv;
            conv.SetCentralMeridian(c == -1 ? deg.x : c);
            conv.Forward({deg.x, deg.y, &e, &n, c == -1 ? 1 : 0, jgd ? 1 : 0, nullptr});
        }
    }
    out = {e, n, p.z};
    return 1;
}

// With zone -1 a degree frame takes the zone of its centre, and a plane or paper frame that of its
// first corner. Other values must lie in 1 to 60 and are checked before the projection's zone is
// touched.
int CoordInfo::UtmToData(const _FPOINT& p, _FPOINT& out, int zone)
{
    if (IsLocal()) {
        out = p;
        return 1;
    }
    if (zone != -1 && !ValidUtmZone(zone)) return 0;
    const bool jgd = IsJgd();
    TransverseMercator* tm = GetProjection();
    if (IsDegree()) {
        tm->SetZoneFromLon(zone == -1 ? rec_.DegCentre.x : UtmCentralMeridian(zone));
        double lon = 0, lat = 0;
        tm->UtmToLonLat(p.x, p.y, lon, lat, jgd);
        out = {lon, lat, p.z};
        return 1;
    }
    if (rec_.Type == kPlane || IsPaper()) {
        double zoneLon = 0;
        if (zone == -1) {
            // Plane coordinates carry no longitude, so the corner is unprojected first just to
            // learn which UTM zone the sheet lies in.
            _FPOINT corner;
            if (!RectToDeg(rec_.RectKei, rec_.RectQP[0], corner, jgd)) return 0;
            zoneLon = corner.x;
        } else {
            zoneLon = UtmCentralMeridian(zone);
        }
        tm->SetZoneFromLon(zoneLon);
        _FPOINT deg(0, 0, p.z);
        tm->UtmToLonLat(p.x, p.y, deg.x, deg.y, jgd);
        // DegToRect may replace the zone it is given, so it gets a copy and the frame's record
        // stays as it is.
        int32_t kei = rec_.RectKei;
        _FPOINT plane;
        if (!DegToRect(deg, kei, plane, jgd)) return 0;
        out = {plane.x, plane.y, p.z};
        return 1;
    }
    return 0;
}

// Plane and paper coordinates stand for themselves near a point.
int CoordInfo::PlaneAsUtm(const _FPOINT& p, _FPOINT& out) const
{
    if (rec_.Type != kPlane && !IsPaper()) return 0;
    out = p;
    return 1;
}

// nearPoint fixes the band for degree frames: a point at 139.5 selects the meridian 141. Null
// falls back to DataToUtm's own choice. Other frames ignore it.
int CoordInfo::DataToUtmNear(const _FPOINT& p, _FPOINT& out, const _FPOINT* nearPoint)
{
    if (IsDegree()) return DataToUtm(p, out, nearPoint ? UtmBandCentre360(nearPoint->x) : -1);
    return PlaneAsUtm(p, out);
}

// Takes a zone number where DataToUtmNear takes a meridian, but both come from nearPoint's
// longitude. Give both calls the same nearPoint, or a round trip may pass through two different
// zones.
int CoordInfo::UtmToDataNear(const _FPOINT& p, _FPOINT& out, const _FPOINT* nearPoint)
{
    if (IsDegree()) return UtmToData(p, out, nearPoint ? UtmZoneFromLon(nearPoint->x) : -1);
    return PlaneAsUtm(p, out);
}

int CoordInfo::ZoneRectToData(const _FPOINT& p, _FPOINT& out, int32_t zone)
{
    if (IsDegree()) {
        // A plane coordinate does not tell its zone, so 0 is resolved from the middle of the
        // sheet, not from p.
        if (zone == 0) zone = PlaneRectZoneForPoint(Mid02(rec_.DegQP), nullptr, 0);
        return RectToDeg(zone, p, out, IsJgd());
    }
    if (rec_.Type == kPlane || IsPaper()) {
        out = p;
        return 1;
    }
    return 0;
}

// In a plane or paper frame a positive zone other than the frame's own converts through degrees.
// Otherwise the point is copied and zone reports the frame's system.
int CoordInfo::DataToZoneRect(const _FPOINT& p, _FPOINT& out, int32_t& zone)
{
    if (IsDegree()) return DegToRect(p, zone, out, IsJgd());
    if (rec_.Type == kPlane || IsPaper()) {
        if (zone > 0 && zone != rec_.RectKei) return ConvertZone(p, zone, out);
        zone = rec_.RectKei;
        out = p;
        return 1;
    }
    return 0;
}

// Each call chooses the zone from its own point, so two points of a degree frame near a zone
// border may come back in different systems.
int CoordInfo::DataToAutoZoneRect(const _FPOINT& p, _FPOINT& out)
{
    if (IsDegree()) {
        int32_t zone = 0;
        return DegToRect(p, zone, out, IsJgd());
    }
    if (rec_.Type == kPlane || IsPaper()) {
        out = p;
        return 1;
    }
    return 0;
}

// A frame that is not kPlane, or whose RectKei is 0, has the zone chosen from the point.
int CoordInfo::DegToFrameZone(const _FPOINT& p, _FPOINT& out)
{
    int32_t zone = rec_.Type == kPlane ? rec_.RectKei : 0;
    return DegToRect(p, zone, out, IsJgd());
}

int CoordInfo::ConvertZone(const _FPOINT& p, int32_t zone, _FPOINT& out)
{
    // Through degrees; a UTM frame goes there through its own zone.
    _FPOINT deg;
    if (!RectToDegEx(p, deg)) return 0;
    return DegToRect(deg, zone, out, IsJgd());
}

int CoordInfo::RectToDegEx(const _FPOINT& p, _FPOINT& out, double* convergence)
{
    if (IsPlaneRect(true) || IsPaper()) return RectToDeg(rec_.RectKei, p, out, IsJgd(), convergence);
    if (rec_.Type == kPlane) {  // UTM
        _FPOINT deg;
        if (!DataToDeg(p, deg)) return 0;
        // The inverse projection gives no convergence, so the degrees are sent forward once more
        // for that value alone; e and n are thrown away.
        if (convergence) {
            TmZoneConverter conv;
            conv.SetCentralMeridian(UtmCentralMeridian(rec_.UtmZone));
            double e = 0, n = 0;
            conv.Forward({deg.x, deg.y, &e, &n, 0, IsJgd() ? 1 : 0, convergence});
        }
        out = deg;
        return 1;
    }
    return 0;
}

// 0 stands for three cases: a frame that is not kPlane, a failed conversion, and a point on the
// central meridian. Callers cannot tell them apart.
double CoordInfo::GetRectAuxAt(const _FPOINT& p)
{
    if (rec_.Type != kPlane) return 0;
    double convergence = 0;
    _FPOINT deg;
    if (!RectToDegEx(p, deg, &convergence)) return 0;
    return convergence;
}

// The zone comes from the frame's centre longitude and not from UtmZone, so DegCentre must lie
// inside that zone for the result to agree with DegToData.
int CoordInfo::DegToProjected(const _FPOINT& p, _FPOINT& out, double* convergence)
{
    const double c = rec_.DegCentre.x;
    const bool jgd = IsJgd();
    TransverseMercator* tm = GetSharedProjection();
    tm->SetZoneFromLon(c);
    double e = 0, n = 0;
    const int ok = tm->LonLatToUtm(p.x, p.y, e, n, false, jgd);
    // The second converter runs for either of two reasons. Its coordinates go to e2 and n2 so that
    // a call made just for the convergence does not change a good result of the first.
    if (!ok || convergence) {
        TmZoneConverter conv;
        conv.SetCentralMeridian(c);
        double e2 = 0, n2 = 0;
        conv.Forward({p.x, p.y, &e2, &n2, 0, jgd ? 1 : 0, convergence});
        if (!ok) {
            e = e2;
            n = n2;
        }
    }
    out = {e, n, p.z};
    return 1;
}

// Undoes DegToProjected, with the zone again taken from the frame's centre. Unlike DataToDeg it
// does not bring the longitude back into -180 to 180.
int CoordInfo::ProjectedToDeg(const _FPOINT& p, _FPOINT& out)
{
    const double c = rec_.DegCentre.x;
    const bool jgd = IsJgd();
    TransverseMercator* tm = GetSharedProjection();
    tm->SetZoneFromLon(c);
    double lon = 0, lat = 0;
    if (!tm->UtmToLonLat(p.x, p.y, lon, lat, jgd)) {
        TmZoneConverter conv;
        conv.SetCentralMeridian(c);
        conv.Inverse(p.x, p.y, lon, lat, jgd);
    }
    out = {lon, lat, p.z};
    return 1;
}

// ---- Paper millimetres --------------------------------------------------------

int CoordInfo::DataToPaper(const _FPOINT& p, _FPOINT& out) const
{
    const CoordInfoRecord& r = rec_;
    double x = 0, y = 0;
    if (IsDegree()) {
        if (r.DegScaleDenomi == 0) return 0;
        // One fixed metres-per-degree figure serves the whole sheet, which keeps paper positions
        // linear in degrees. At 91000 m per degree and 1:25000, 0.01 degree is 910 m of ground and
        // 36.4 mm of paper.
        x = (p.x - r.DegQP[0].x) * r.MetresPerDegree.x / r.DegScaleDenomi * 1000;
        y = (p.y - r.DegQP[0].y) * r.MetresPerDegree.y / r.DegScaleDenomi * 1000;
    } else if (r.Type == kPlane) {
        if (r.RectScaleDenomi == 0) return 0;
        // Ground metres over the scale give metres of paper, and 1000 turns them into millimetres:
        // 25 m at 1:2500 is 10 mm.
        x = (p.x - r.RectQP[0].x) / r.RectScaleDenomi * 1000;
        y = (p.y - r.RectQP[0].y) / r.RectScaleDenomi * 1000;
    } else if (IsPaper()) {
        if (r.PaperScaleDenomi == 0) return 0;
        x = (p.x - r.PaperOrigin.x) / r.PaperScaleDenomi * 1000;
        y = (p.y - r.PaperOrigin.y) / r.PaperScaleDenomi * 1000;
    } else {
        return 0;
    }
    out = {x, y, p.z};
    return 1;
}

int CoordInfo::PaperToData(const _FPOINT& p, _FPOINT& out) const
{
    const CoordInfoRecord& r = rec_;
    double x = 0, y = 0;
    if (IsDegree()) {
        // The degree branch divides by these figures, so a frame that has not had them filled in
        // is refused.
        if (r.MetresPerDegree.x == 0 || r.MetresPerDegree.y == 0) return 0;
        x = p.x * r.DegScaleDenomi / 1000 / r.MetresPerDegree.x + r.DegQP[0].x;
        y = p.y * r.DegScaleDenomi / 1000 / r.MetresPerDegree.y + r.DegQP[0].y;
    } else if (r.Type == kPlane) {
        x = p.x * r.RectScaleDenomi / 1000 + r.RectQP[0].x;
        y = p.y * r.RectScaleDenomi / 1000 + r.RectQP[0].y;
    } else if (IsPaper()) {
        x = p.x * r.PaperScaleDenomi / 1000 + r.PaperOrigin.x;
        y = p.y * r.PaperScaleDenomi / 1000 + r.PaperOrigin.y;
    } else {
        return 0;
    }
    out = {x, y, p.z};
    return 1;
}

// Converts the two corners without sorting them, so a rectangle given upside down stays upside
// down.
int CoordInfo::DataRectToPaper(const FRect& in, FRect& out) const
{
    _FPOINT a, b;
    if (!DataToPaper({in.x0, in.y0, 0}, a) || !DataToPaper({in.x1, in.y1, 0}, b)) return 0;
    out = FRect(a.x, a.y, b.x, b.y);
    return 1;
}

// ---- Lengths ------------------------------------------------------------------

int CoordInfo::DataLengthToMetres(double d, double* x, double* y, const _FPOINT* at)
{
    // Besides being a shortcut, the test for zero keeps d / s below from becoming 0 / 0.
    if (d == 0 || !IsDegree()) {
        if (x) *x = d;
        if (y) *y = d;
        return 1;
    }
    _FPOINT ref = at ? *at : Mid02(rec_.DegQP);
    // Parallels shrink to nothing towards the poles, so a reference latitude from the caller is
    // held within 80 degrees: 85 gives the same length as 80.
    if (at) ref.y = std::clamp(ref.y, -80.0, 80.0);
    // At most 90 degrees are measured and the rest is scaled up, since the shortest path over a
    // wider span would stop following the length. For -100, s is 90 and scale is -100/90; for -5,
    // s is -5 and scale is -1, so the sign survives the unsigned distance.
    const double s = std::fabs(d) > 90 ? 90 : d;
    const double scale = std::fabs(d / s) * (d < 0 ? -1 : 1);
    if (x) {
        const double m = DataDistance({ref.x - s / 2, ref.y, 0}, {ref.x + s / 2, ref.y, 0});
        *x = scale * m;
    }
    if (y) {
        const double m = DataDistance({ref.x, ref.y - s / 2, 0}, {ref.x, ref.y + s / 2, 0});
        *y = scale * m;
    }
    return 1;
}

// Inverts a length measurement by iteration: guess a degree span at the reference point, measure
// it, and rescale it by wanted over measured metres. Each axis is solved on its own, and a null
// pointer skips it.
int CoordInfo::MetresToDataLength(double m, double* x, double* y, const _FPOINT* at)
{
    if (!IsDegree()) {
        if (x) *x = m;
        if (y) *y = m;
        return 1;
    }
    const _FPOINT ref = at ? *at : Mid02(rec_.DegQP);
    const bool jgd = IsJgd();
    TransverseMercator* tm = GetProjection();
    tm->SetZoneFromLon(ref.x);
    double ex = 0, ey = 0;
    // Measures one second of arc on each axis; times 3600 this gives the metres per degree for the
    // first guess.
    tm->DegreeStepToMetres(ref.x, ref.y, 1.0 / 3600, &ex, &ey, &ref.x);

    const auto solve = [&](double stepMetres, bool alongX) {
        const double am = std::fabs(m);
        if (am < 1e-30) return 0.0;
        // No usable step (at a pole): nothing to scale from.
        if (!(stepMetres > 0) || !std::isfinite(stepMetres)) return 0.0;
        // With 25 m per second of arc, 1000 m starts at 1000 / 90000 = 0.01111 degree. If that
        // span then measures 990 m, the next guess is larger by 1000 / 990.
        double s = am / (stepMetres * 3600);
        for (int i = 0; i < 5; ++i) {
            const _FPOINT a = alongX ? _FPOINT(ref.x - s / 2, ref.y) : _FPOINT(ref.x, ref.y - s / 2);
            const _FPOINT b = alongX ? _FPOINT(ref.x + s / 2, ref.y) : _FPOINT(ref.x, ref.y + s / 2);
            double length = 0;
            // Relies on the zone set before the lambda was defined; nothing in the loop may change
            // it, or the two ends would fall in different grids.
            if (g_distanceEllipsoid <= 0) {
                _FPOINT pa, pb;
                UtmForward(tm, a, pa, jgd);
                UtmForward(tm, b, pb, jgd);
                length = Planar(pa, pb);
            } else {
                length = EllipsoidDistance(a.y, a.x, b.y, b.x,
                                           jgd ? GeodesicSelector::kGrs80 : GeodesicSelector::kBessel);
            }
            // Written this way round so that NaN also ends the loop, keeping the last usable span.
            if (!(length > 0)) break;
            const double next = am / length * s;
            // Tested before s is overwritten, because it compares the new span with the old; the
            // better value is kept either way.
            const bool done = std::fabs(1 - next / s) < 1e-12;
            s = next;
            if (done) break;
        }
        return m > 0 ? s : -s;
    };
    if (x) *x = solve(ex, true);
    if (y) *y = solve(ey, false);
    return 1;
}

int CoordInfo::DataLengthToPaper(double length, double* x, double* y, const _FPOINT* at)
{
    const CoordInfoRecord& r = rec_;
    if (IsDegree()) {
        if (r.DegScaleDenomi == 0) return 0;
        const _FPOINT c = at ? *at : Mid02(r.DegQP);
        // A negative length swaps the two ends but their distance stays positive, so the sign is
        // put back by hand. Zero gives 0.
        const double sign = length < 0 ? -1 : (length > 0 ? 1 : 0);
        const double h = length / 2;
        // Measures the ground at the given point instead of using the sheet's fixed metres per
        // degree as DataToPaper does: 0.01 degree measuring 908.7 m at 1:25000 is 36.35 mm.
        if (x) *x = sign * DataDistance({c.x - h, c.y, 0}, {c.x + h, c.y, 0}) / r.DegScaleDenomi * 1000;
        if (y) *y = sign * DataDistance({c.x, c.y - h, 0}, {c.x, c.y + h, 0}) / r.DegScaleDenomi * 1000;
        return 1;
    }
    double scale = 0;
    if (r.Type == kPlane)
        scale = r.RectScaleDenomi;
    else if (IsPaper())
        scale = r.PaperScaleDenomi;
    else
        return 0;
    if (scale == 0) return 0;
    if (x) *x = length / scale * 1000;
    if (y) *y = length / scale * 1000;
    return 1;
}

// The null pointer spares the distance calculation for the axis not asked for.
int CoordInfo::DataLengthToPaperAxis(double length, double& out, bool xAxis)
{
    double v = 0;
    const int ok = xAxis ? DataLengthToPaper(length, &v, nullptr) : DataLengthToPaper(length, nullptr, &v);
    if (ok) out = v;
    return ok;
}

// Uses the sheet's fixed metres per degree, so it matches PaperToData: 10 mm at 1:25000 is 250 m,
// or 250 / 91000 degree. PaperLengthToDataExact solves for the length at a given point instead.
int CoordInfo::PaperLengthToData(double mm, double& out, bool xAxis) const
{
    const CoordInfoRecord& r = rec_;
    if (IsDegree()) {
        const double perDegree = xAxis ? r.MetresPerDegree.x : r.MetresPerDegree.y;
        if (perDegree == 0) return 0;
        out = mm * r.DegScaleDenomi / 1000 / perDegree;
        return 1;
    }
    if (r.Type == kPlane) {
        out = mm * r.RectScaleDenomi / 1000;
        return 1;
    }
    if (IsPaper()) {
        out = mm * r.PaperScaleDenomi / 1000;
        return 1;
    }
    return 0;
}

int CoordInfo::PaperLengthToDataExact(double mm, double* x, double* y, const _FPOINT* at)
{
    const double scale = IsDegree()            ? rec_.DegScaleDenomi
                         : rec_.Type == kPlane ? rec_.RectScaleDenomi
                                               : rec_.PaperScaleDenomi;
    return MetresToDataLength(mm * scale / 1000, x, y, at);
}

int CoordInfo::DegLengthToMeters(double degrees, double& out, bool xAxis)
{
    if (!IsDegree()) {
        out = degrees;
        return 1;
    }
    _FPOINT a, b;
    // Scale changes over the sheet, so its middle stands for the whole. The result is a distance
    // and thus never negative, even for negative degrees.
    AxisSegment(Mid02(rec_.DegQP), degrees, xAxis, a, b);
    TransverseMercator* tm = GetProjection();
    tm->SetZoneFromLon(rec_.DegCentre.x);
    _FPOINT pa, pb;
    UtmForward(tm, a, pa, IsJgd());
    UtmForward(tm, b, pb, IsJgd());
    out = Planar(pa, pb);
    return 1;
}

int CoordInfo::UtmLengthToDeg(double metres, double& out, bool xAxis)
{
    if (!IsDegree()) {
        if (rec_.Type < kPlane || rec_.Type > kLocal) return 0;
        out = metres;
        return 1;
    }
    const bool jgd = IsJgd();
    TransverseMercator* tm = GetProjection();
    tm->SetZoneFromLon(rec_.DegCentre.x);
    _FPOINT c;
    // The centre has to be in UTM metres before the segment is laid out, as the length is in
    // metres. The answer is the straight distance in degrees between the ends, with any slight
    // turn of the grid included.
    UtmForward(tm, Mid02(rec_.DegQP), c, jgd);
    _FPOINT a, b;
    AxisSegment(c, metres, xAxis, a, b);
    _FPOINT da, db;
    tm->UtmToLonLat(a.x, a.y, da.x, da.y, jgd);
    tm->UtmToLonLat(b.x, b.y, db.x, db.y, jgd);
    out = Planar(da, db);
    return 1;
}

int CoordInfo::PlaneLengthToDeg(double metres, double& out, bool xAxis)
{
    if (IsDegree()) {
        out = metres;
        return 1;
    }
    if (rec_.Type != kPlane && !IsPaper()) return 0;
    const _FPOINT c = Mid02(rec_.RectQP);
    _FPOINT a, b;
    AxisSegment(c, metres, xAxis, a, b);
    _FPOINT da, db;
    // Both ends use the frame's stored system, so the segment cannot be split between zones.
    if (rec_.RectKei != 0) {
        if (!RectToDeg(rec_.RectKei, a, da, IsJgd()) || !RectToDeg(rec_.RectKei, b, db, IsJgd())) return 0;
    } else {
        if (!IsPlaneRect() || !DataToDeg(a, da) || !DataToDeg(b, db)) return 0;
    }
    out = Planar(da, db);
    return 1;
}

int CoordInfo::DegLengthToPlane(double degrees, double& out, bool xAxis)
{
    if (!IsDegree()) {
        out = degrees;
        return 1;
    }
    _FPOINT a, b;
    AxisSegment(Mid02(rec_.DegQP), degrees, xAxis, a, b);
    // The first call fills in the zone chosen for a, and the second reuses it for b. With a fresh
    // 0 for each, a segment across a zone border would be measured between two unrelated origins.
    int32_t zone = 0;
    _FPOINT pa, pb;
    if (!DegToRect(a, zone, pa, IsJgd()) || !DegToRect(b, zone, pb, IsJgd())) return 0;
    out = Planar(pa, pb);
    return 1;
}

// ---- Distances ------------------------------------------------------------------

double CoordInfo::DataDistanceEx(const _FPOINT& a, const _FPOINT& b, double* out, int selector) const
{
    // The ellipsoid function takes latitude before longitude, hence y before x. Heights play no
    // part in either case.
    const double d = IsDegree() ? EllipsoidDistance(a.y, a.x, b.y, b.x, selector) : Planar(a, b);
    if (out) *out = d;
    return d;
}

double CoordInfo::DataDistance(const _FPOINT& a, const _FPOINT& b, double* out) const
{
    return DataDistanceEx(a, b, out, 0);
}

int CoordInfo::PolylineLengthEx(const _FPOINT* points, int count, double& out, ZuArray<double>* segments,
                                int selector)
{
    // Cleared first, so a null list or fewer than two points returns 0 with a length of 0;
    // segments is then left as it was.
    out = 0;
    if (!points || count < 2) return 0;
    if (segments) segments->SetSize(count - 1);
    double total = 0;
    // A selector from the caller wins over the global setting. If both are 0, a degree frame is
    // measured in the UTM plane; other frames are planar whatever the selector.
    const int sel = IsDegree() ? (selector != 0 ? selector : g_distanceEllipsoid) : 0;
    _FPOINT prev;
    // Carrying prev along projects each point once, though inner points belong to two segments.
    // DataToUtm keeps a degree frame's points in one band, so neighbours can be subtracted.
    if (IsDegree() && sel == 0) DataToUtm(points[0], prev);
    for (int i = 1; i < count; ++i) {
        double d = 0;
        if (!IsDegree()) {
            d = Planar(points[i - 1], points[i]);
        } else if (sel != 0) {
            d = EllipsoidDistance(points[i - 1].y, points[i - 1].x, points[i].y, points[i].x, sel);
        } else {
            _FPOINT cur;
            DataToUtm(points[i], cur);
            d = Planar(prev, cur);
            prev = cur;
        }
        if (segments) (*segments)[i - 1] = d;
        total += d;
    }
    out = total;
    return 1;
}

int CoordInfo::PolylineLength(const ZuArray<_FPOINT>& points, double& out, ZuArray<double>* segments,
                              int selector)
{
    return PolylineLengthEx(points.GetData(), points.GetSize(), out, segments, selector);
}

// ---- Cells --------------------------------------------------------------------------

int CoordInfo::CellToDataD(const _FPOINT& cell, _FPOINT& out) const
{
    if (resolution_[0] == 0 || resolution_[1] == 0) return 0;
    // Resolution is cells per unit: cell 10 at 2 cells per metre from origin 1000 lies at 1005.
    double x = cell.x / resolution_[0] + origin_.x;
    double y = cell.y / resolution_[1] + origin_.y;
    const double z = cell.z * rec_.CoordZ.Factor + rec_.CoordZ.Offset;
    if (IsPaper()) {
        // For paper frames the step above yields millimetres, which still need the scale: cell
        // 2500 at 250 per mm is 10 mm, or 25 m at 1:2500.
        x = x * rec_.PaperScaleDenomi / 1000 + rec_.PaperOrigin.x;
        y = y * rec_.PaperScaleDenomi / 1000 + rec_.PaperOrigin.y;
    }
    out = {x, y, z};
    return 1;
}

int CoordInfo::CellToData(const _LPOINT& cell, _FPOINT& out) const
{
    return CellToDataD(
        {static_cast<double>(cell.x), static_cast<double>(cell.y), static_cast<double>(cell.z)}, out);
}

int CoordInfo::DataToCell(const _FPOINT& p, _FPOINT& out) const
{
    double x = p.x, y = p.y;
    if (IsPaper()) {
        if (rec_.PaperScaleDenomi == 0) return 0;
        x = (x - rec_.PaperOrigin.x) / rec_.PaperScaleDenomi * 1000;
        y = (y - rec_.PaperOrigin.y) / rec_.PaperScaleDenomi * 1000;
    }
    // Cells come back as fractions, and rounding is up to the caller. 1005 from origin 1000 at 2
    // per metre is 10; a height of 10.005 with offset 10 and factor 0.001 is about 5.
    out = {(x - origin_.x) * resolution_[0], (y - origin_.y) * resolution_[1],
           (p.z - rec_.CoordZ.Offset) / rec_.CoordZ.Factor};
    return 1;
}

int CoordInfo::ConvertRectCorners(int32_t left, int32_t top, int32_t right, int32_t bottom, FRect& out) const
{
    _FPOINT a, b;
    if (!CellToData(_LPOINT(left, top, 0), a) || !CellToData(_LPOINT(right, bottom, 0), b)) return 0;
    out.Set(a, b);
    return 1;
}

// ---- Between frames -------------------------------------------------------------

namespace {

enum class Kind { Degree, Utm, Plane, Other };

// Frames that fit none of the three tests, paper among them, become Other, which TransformPoints
// refuses.
Kind KindOf(const CoordInfo& f)
{
    if (f.IsDegree()) return Kind::Degree;
    if (f.IsPlaneRect(true)) return Kind::Plane;
    if (f.IsLocal()) return Kind::Utm;
    return Kind::Other;
}

// Null means that no datum shift is applied.
DatumShifter g_datumShifter = nullptr;

void ToDegrees(CoordInfo& f, Kind k, const _FPOINT& p, _FPOINT& deg)
{
    if (k == Kind::Degree)
        deg = p;
    else if (k == Kind::Utm)
        f.ProjectedToDeg(p, deg);
    else
        f.RectToDegEx(p, deg);
}

void FromDegrees(CoordInfo& f, Kind k, const _FPOINT& deg, _FPOINT& out)
{
    if (k == Kind::Degree)
        out = deg;
    else if (k == Kind::Utm)
        f.DegToProjected(deg, out);
    else
        f.DegToFrameZone(deg, out);
}

// Through degrees with the datum shift between them.
void TransformShifted(CoordInfo& src, Kind s, const _FPOINT* in, CoordInfo& dst, Kind t, _FPOINT* out,
                      int count)
{
    // The source alone decides the direction, because this is reached only when the two datums
    // differ.
    const bool tokyoToJgd = !src.IsJgd();
    for (int i = 0; i < count; ++i) {
        _FPOINT deg = in[i], shifted;
        ToDegrees(src, s, in[i], deg);
        // The shift sits between unprojecting on the source ellipsoid and projecting on the
        // target's. Only x and y are taken from it, the height stays, and a point the shifter
        // declines goes on unshifted.
        if (g_datumShifter(deg, shifted, tokyoToJgd)) deg = {shifted.x, shifted.y, deg.z};
        _FPOINT r = deg;
        FromDegrees(dst, t, deg, r);
        out[i] = r;
    }
}

}  // namespace

void SetDatumShifter(DatumShifter shifter) { g_datumShifter = shifter; }

// Only JGD or not counts, so frames with datum bytes 1 and 2 are the same here and get no shift.
bool FramesDifferInDatum(const CoordInfo& a, const CoordInfo& b) { return a.IsJgd() != b.IsJgd(); }

// Kinds are checked before anything is written, so a refused pair leaves out untouched. A null
// array or a count of 0 or less is a success with nothing to do. in and out may be the same array,
// since each point is copied before its slot is overwritten.
int TransformPoints(CoordInfo& src, const _FPOINT* in, CoordInfo& dst, _FPOINT* out, int count)
{
    const Kind s = KindOf(src), t = KindOf(dst);
    if (s == Kind::Other || t == Kind::Other) return 0;
    if (!in || !out || count <= 0) return 1;
    // Without a shifter, frames on different datums are still accepted and their points are just
    // projected again.
    if (g_datumShifter && FramesDifferInDatum(src, dst)) {
        TransformShifted(src, s, in, dst, t, out, count);
        return 1;
    }
    const CoordInfoRecord& sr = src.Rec();
    const CoordInfoRecord& tr = dst.Rec();
    for (int i = 0; i < count; ++i) {
        const _FPOINT p = in[i];
        // r starts as the input, which is already the answer when both frames use the same system;
        // those cases just break.
        _FPOINT deg = p, r = p;
        switch (s) {
            case Kind::Degree:
                if (t == Kind::Utm) {
                    dst.DegToProjected(p, r);
                } else if (t == Kind::Plane) {
                    int32_t zone = tr.RectKei;
                    DegToRect(p, zone, r, src.IsJgd());
                }
                break;
            case Kind::Utm:
                // The same zone needs no trip through degrees, which would only add rounding.
                if (t == Kind::Utm && sr.UtmZone == tr.UtmZone) break;
                src.ProjectedToDeg(p, deg);
                if (t == Kind::Utm)
                    dst.DegToProjected(deg, r);
                else if (t == Kind::Degree)
                    r = deg;
                else
                    dst.DegToFrameZone(deg, r);
                break;
            case Kind::Plane:
                if (t == Kind::Plane) {
                    if (sr.RectKei != tr.RectKei) src.ConvertZone(p, tr.RectKei, r);
                    break;
                }
                src.RectToDegEx(p, deg);
                if (t == Kind::Utm)
                    dst.DegToProjected(deg, r);
                else
                    r = deg;
                break;
            case Kind::Other:
                break;
        }
        out[i] = r;
    }
    return 1;
}

// Maps the four corners and returns the upright box around them. Projected edges can curve, so
// points in the middle of an edge may fall slightly outside it. corners, if given, receives them
// in the order of c, starting at x0, y0 and going next to x0, y1.
int TransformRect(CoordInfo& src, const FRect& in, CoordInfo& dst, FRect& out, _FPOINT* corners)
{
    const _FPOINT c[4] = {{in.x0, in.y0, 0}, {in.x0, in.y1, 0}, {in.x1, in.y1, 0}, {in.x1, in.y0, 0}};
    _FPOINT r[4];
    if (!TransformPoints(src, c, dst, r, 4)) return 0;
    double x0 = r[0].x, x1 = r[0].x, y0 = r[0].y, y1 = r[0].y;
    for (const _FPOINT& p : r) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    out = FRect(x0, y0, x1, y1);
    if (corners)
        for (int i = 0; i < 4; ++i) corners[i] = r[i];
    return 1;
}

int CoordInfo::TransformRect(const FRect& in, CoordInfo& target, FRect& out, _FPOINT* corners)
{
    // The leading :: is needed: inside the class the plain name finds this member and hides the
    // free function.
    return ::TransformRect(*this, in, target, out, corners);
}
