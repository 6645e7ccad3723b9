/*
 * Reads the georeferencing tags of a GeoTIFF into a record and derives a coordinate frame from it.
 * FromTags resets the record and fills it; ToCoordInfo then works out the extent, the datum, the
 * zone and the scale, in that order, and writes them into the frame. It gets the zone from
 * ApplyCsCode, which turns to FindPlaneZone for the user-defined code. ToCoordInfo also changes
 * the record itself: it stores a guessed model type and takes the projection mark out of the page
 * citation.
 */
#include "engine/base/zu_geotiff.h"

#include <cmath>
#include <cstdlib>

#include "engine/geo/plane_rect.h"
#include "util/core/zu_str_codepage.h"
#include "util/gfx/zu_geom.h"

namespace {

const QString kPseudoMercatorMark = QStringLiteral("@Pseudo-Mercator");

// UTM families whose EPSG code ends in the northern zone number: ETRS89,
// NAD27, NAD83, WGS 72, WGS 72BE.
bool IsOtherUtmNorth(int c)
{
    // Each range stops where the last two digits cease to be a northern zone, so ApplyCsCode can
    // take c % 100: 25832 gives 32, 26710 gives 10.
    return (c >= 25828 && c <= 25838) || (c >= 26701 && c <= 26722) || (c >= 26901 && c <= 26923) ||
           (c >= 32201 && c <= 32260) || (c >= 32401 && c <= 32460);
}

// The raster's place in model coordinates: (x0, y0) is the lower left corner, sx and sy are the
// side lengths. The quad is filled only when `rotated` is set, in the order lower left, upper
// left, upper right, lower right of the raster.
struct Extent {
    double x0 = 0, y0 = 0, sx = 0, sy = 0;
    bool rotated = false;
    _FPOINT quad[4];
};

}  // namespace

void ZuGeoTiffKeys::Reset() { *this = ZuGeoTiffKeys(); }

void ZuGeoTiffKeys::SetCitation(const char* text)
{
    if (text) keyCitation = ZuStr::AnsiToCString(text);
}

void ZuGeoTiffKeys::FromTags(const ZuGeoTiffTags& tags)
{
    using namespace ZuGeoTiff;
    Reset();
    // A tie point is six numbers, I, J, K, X, Y, Z. Only the first one in the tag is used, and its
    // K and Z are dropped.
    if (tags.tiePoints.size() >= 6) {
        hasTiePoint = 1;
        tieRaster = _FPOINT(tags.tiePoints[0], tags.tiePoints[1]);
        tieModel = _FPOINT(tags.tiePoints[3], tags.tiePoints[4]);
    }
    if (tags.pixelScale.size() >= 3) {
        hasPixelScale = 1;
        pixelScale = _FPOINT(tags.pixelScale[0], tags.pixelScale[1], tags.pixelScale[2]);
    }
    if (tags.transformation.size() >= 16) {
        hasTransformation = 1;
        for (int i = 0; i < 16; ++i) transformation[i] = tags.transformation[i];
    }
    // "QEM(2500)" gives 2500. Text without a number after the bracket gives 0, which ToCoordInfo
    // takes as no scale.
    const int at = tags.software.indexOf('(');
    if (at >= 0) scaleDenominator = std::atoi(tags.software.constData() + at + 1);
    if (!tags.pageName.isEmpty()) pageCitation = ZuStr::AnsiToCString(tags.pageName.constData());
    // All the text values together become the citation, whichever key owns them; ToCoordInfo only
    // searches it for names.
    if (!tags.asciiParams.isEmpty()) SetCitation(tags.asciiParams.constData());

    // Without the origin keys the first two double parameters stand for
    // longitude and latitude, as some writers leave them.
    const auto& dp = tags.doubleParams;
    // Set before the directory is walked, so that real origin keys override these two.
    if (!dp.empty()) natOriginLong = dp[0];
    if (dp.size() > 1) natOriginLat = dp[1];

    // Entries as far as the tag holds them, whatever the header's count says.
    const auto& kd = tags.keyDirectory;
    // Without a full header there are no keys, but the tie point, scale and transformation taken
    // above still stand, and ToCoordInfo can place the raster from them.
    if (kd.size() < 4) return;
    // Only complete entries are read: 12 shorts hold the header and two entries, and the third
    // would need index 15.
    for (size_t k = 0; 4 + 4 * k + 3 < kd.size(); ++k) {
        const uint16_t key = kd[4 + 4 * k];
        const uint16_t location = kd[4 + 4 * k + 1];
        const uint16_t index = kd[4 + 4 * k + 3];
        const int32_t shortValue = location == 0 ? index : 0;
        // An index past the end of the list is ignored, and the field keeps the value it had.
        const bool inDoubles = location == kTagDoubleParams && index < dp.size();
        const double d = inDoubles ? dp[index] : 0;
        // A key counts only in the storage its type calls for; a model type that points into the
        // doubles, for instance, is skipped. Text keys fall to the default, as their values were
        // taken above.
        switch (key) {
            case kGTModelType:
                if (location == 0) modelType = shortValue;
                break;
            case kGTRasterType:
                if (location == 0) rasterType = shortValue;
                break;
            case kGeographicType:
                if (location == 0) geographicType = shortValue;
                break;
            case kGeogGeodeticDatum:
                if (location == 0) geodeticDatum = shortValue;
                break;
            case kGeogEllipsoid:
                if (location == 0) ellipsoid = shortValue;
                break;
            case kProjectedCSType:
                if (location == 0) projectedCsType = shortValue;
                break;
            case kProjection:
                if (location == 0) projection = shortValue;
                break;
            case kProjCoordTrans:
                if (location == 0) coordTransformation = shortValue;
                break;
            case kProjLinearUnits:
                if (location == 0) linearUnits = shortValue;
                break;
            case kGeogLinearUnits:
                if (location == 0) geogLinearUnits = shortValue;
                break;
            case kGeogAngularUnits:
                if (location == 0) geogAngularUnits = shortValue;
                break;
            case kProjNatOriginLong:
                if (inDoubles) natOriginLong = d;
                break;
            case kProjNatOriginLat:
                if (inDoubles) natOriginLat = d;
                break;
            case kProjFalseEasting:
                if (inDoubles) falseEasting = d;
                break;
            case kProjFalseNorthing:
                if (inDoubles) falseNorthing = d;
                break;
            case kProjScaleAtNatOrigin:
                if (inDoubles) scaleAtNatOrigin = d;
                break;
            case kGeogLinearUnitSize:
                if (inDoubles) geogLinearUnitSize = d;
                break;
            case kGeogAngularUnitSize:
                if (inDoubles) geogAngularUnitSize = d;
                break;
            case kGeogSemiMajorAxis:
                if (inDoubles) semiMajorAxis = d;
                break;
            case kGeogSemiMinorAxis:
                if (inDoubles) semiMinorAxis = d;
                break;
            default:
                break;
        }
    }
}

double ZuGeoTiffKeys::GetRotation() const
{
    // A zero vector has no direction, so the angle is not asked for.
    if (transformation[0] == 0 && transformation[1] == 0) return 0;
    return ZuGeom::AnglePositive(transformation[0], transformation[1]);
}

int ZuGeoTiffKeys::FindPlaneZone(double lon, double lat)
{
    // The origins come in radians and are compared in degrees. For 139.8, 36.05 the origin of zone
    // 9 (139.8333, 36) differs by 0.033 and 0.05, so the answer is 9.
    for (int z = 1; z <= 19; ++z) {
        _FPOINT o;
        if (!PlaneRectZoneOrigin(z, &o)) continue;
        const double olon = o.x * 180 / M_PI, olat = o.y * 180 / M_PI;
        if (std::fabs(olon - lon) < 0.1 && std::fabs(olat - lat) < 0.1) return z;
    }
    return 0;
}

int ZuGeoTiffKeys::ApplyCsCode(CoordInfo& frame, int c, double lon, double lat, int d)
{
    CoordInfoRecord& r = frame.Rec();
    // Writes both zone fields each time, so a zone of the other kind left in the frame cannot
    // survive beside the new one.
    auto set = [&](int kei, int utm, int datum) {
        r.Type = CoordInfo::kPlane;
        r.RectKei = kei;
        r.UtmZone = utm;
        r.JGD = static_cast<uint8_t>(datum);
    };
    // For codes that imply a JGD datum without settling which: a datum found elsewhere is kept,
    // otherwise 1. Code 2451 gives zone 9 with datum 1, or with datum 2 when the citation named
    // 2011.
    const int jgd = d > 0 ? d : 1;
    // The offsets mirror those in ZuGeoTiffInfo::MakeTags: 30169, 2451 and 6677 all give plane
    // zone 9, and 3095, 3100 and 6691 all give UTM 54. The 6669 and 6688 families fix the datum at
    // 2, whatever `d` says.
    if (c >= 30161 && c <= 30179) {
        set(c - 30160, 0, d);
    } else if (c >= 2443 && c <= 2461) {
        set(c - 2442, 0, jgd);
    } else if (c >= 6669 && c <= 6687) {
        set(c - 6668, 0, 2);
    } else if (c >= 32601 && c <= 32660) {
        set(0, c - 32600, jgd);
    } else if (c == 32767) {
        set(FindPlaneZone(lon, lat), 0, d);
        // A separate answer lets ToCoordInfo record in zoneFromOrigin that the zone was not named
        // by a code.
        return 2;
    } else if (IsOtherUtmNorth(c)) {
        set(0, c % 100, d);
    } else if (c >= 3092 && c <= 3096) {
        set(0, c - 3041, 0);
    } else if (c >= 3097 && c <= 3101) {
        set(0, c - 3046, jgd);
    } else if (c >= 6688 && c <= 6692) {
        set(0, c - 6637, 2);
    } else {
        // Southern UTM zones among them: the frame has no hemisphere, so
        // they would land 10,000 km off.
        return 0;
    }
    return 1;
}

int ZuGeoTiffKeys::ToCoordInfo(CoordInfo& f, int w, int h)
{
    // When a file has both, tie point and scale are used and the transformation is ignored.
    const bool tieAndScale = hasTiePoint && hasPixelScale;
    // A half-pixel shift for PixelIsPoint: the tie point names a pixel's
    // centre, the raster still spans w x h pixels.
    auto fromTie = [&](Extent& e) {
        e.sx = w * pixelScale.x;
        e.sy = h * pixelScale.y;
        // Raster rows count down from the top, so the lower edge lies h - J rows below the tie
        // point. With h = 200, J = 0, scale 0.5 and Y = 100, y0 is 0.
        e.x0 = tieModel.x - tieRaster.x * pixelScale.x;
        e.y0 = tieModel.y - (h - tieRaster.y) * pixelScale.y;
        // The upper left corner lies half a pixel left of and above the centre of its pixel: at
        // scale 0.5, x0 falls by 0.25 and y0 rises by 0.25.
        if (rasterType == 2) {
            e.x0 -= pixelScale.x / 2;
            e.y0 += pixelScale.y / 2;
        }
    };
    auto fromTransformation = [&](Extent& e) {
        const double* m = transformation;
        double m3 = m[3], m7 = m[7];
        if (rasterType == 2) {
            // Steps back half a pixel along both raster axes, so that the offsets name the corner
            // of pixel (0, 0) and not its centre. Local copies keep the record's matrix as read.
            m3 -= (m[0] + m[1]) / 2;
            m7 -= (m[4] + m[5]) / 2;
        }
        const _FPOINT origin(m3, m7);
        const _FPOINT right(w * m[0] + m3, w * m[4] + m7);
        const _FPOINT down(h * m[1] + m3, h * m[5] + m7);
        // The sides are measured along the raster's own axes, which also makes sy positive
        // although m[5] is negative in a north-up raster.
        e.sx = std::hypot(right.x - origin.x, right.y - origin.y);
        e.sy = std::hypot(down.x - origin.x, down.y - origin.y);
        // The box is laid around the raster's centre. With m0 = 0.5, m5 = -0.5, m7 = 100 and 400 x
        // 200 pixels, the centre is (100, 50), the sides 200 and 100, and the lower left (0, 0).
        const double cx = w * m[0] / 2 + h * m[1] / 2 + m3;
        const double cy = w * m[4] / 2 + h * m[5] / 2 + m7;
        e.x0 = cx - e.sx / 2;
        e.y0 = cy - e.sy / 2;
        if (m[1] != 0 || m[4] != 0) {
            e.rotated = true;
            e.quad[0] = down;
            e.quad[1] = origin;
            e.quad[2] = right;
            e.quad[3] = _FPOINT(w * m[0] + h * m[1] + m3, w * m[4] + h * m[5] + m7);
        }
    };

    // Without a model type the extent decides: one that fits into longitudes and latitudes is
    // geographic, anything else projected. A raster over 139..140 and 35..36 becomes type 2. The
    // transformation alone is not enough for this guess.
    if (modelType <= 0) {
        if (!tieAndScale) return 0;
        modelType = 1;
        Extent e;
        fromTie(e);
        if (e.x0 >= -180.1 && e.x0 + e.sx <= 180.1 && e.y0 > -90 && e.y0 + e.sy < 90) modelType = 2;
    }
    if (modelType != 1 && modelType != 2) return 0;
    Extent e;
    if (tieAndScale)
        fromTie(e);
    else if (hasTransformation)
        fromTransformation(e);
    else
        return 0;  // a model type alone places nothing

    int flags = kExtentSet;
    // The datum as the frame stores it: 2 for JGD2011, 1 for JGD2000, 0 when neither is found. The
    // tests below run in order and a later one may replace an earlier answer, so their sequence
    // matters.
    int d = 0;
    // 7019 is what the writer stores with datum 6612; its other code, 7004, falls to the default
    // and leaves the datum at 0.
    switch (ellipsoid) {
        case 7019:
        case 7025:
        case 7030:
        case 7031:
        case 7032:
        case 7033:
        case 7041:
        case 7043:
        case 7049:
            d = 1;
            flags |= kDatumFound;
            break;
        default:
            break;
    }
    if (geographicType == 4019 || geographicType == 4326) {
        d = 1;
        flags |= kDatumFound;
    } else if (geographicType == 6668) {
        d = 2;
        flags |= kDatumFound;
    }
    // A real code carries its own datum, which ApplyCsCode settles later; the user-defined 32767
    // says nothing about it.
    if (projectedCsType != 0 && projectedCsType != 32767) flags |= kDatumFound;
    // Within a millimetre. An absent key leaves the axis at 0, which does not match.
    if (std::fabs(semiMajorAxis - 6378137) <= 0.001) {
        d = 1;
        flags |= kDatumFound;
    }
    if (geodeticDatum == 6612)
        d = 1;
    else if (geodeticDatum == 6668)
        d = 2;

    // The frame is changed only from here on; every return of 0 lies above, which keeps the
    // promise that it is then untouched.
    CoordInfoRecord& r = f.Rec();
    int pseudoMercator = 0;
    // The text comes after the codes because the writer stores 6612 for both JGD datums, and only
    // the citation raises that to 2011. The 2011 names are tested first, so they win in a text
    // holding both years.
    if (!keyCitation.isEmpty()) {
        const QString& t = keyCitation;
        if ((t.contains(u"2011") && t.contains(u"Japan")) || t.contains(u"JGD_2011") ||
            t.contains(u"JGD2011"))
            d = 2;
        else if (t.contains(u"JGD_2000") || t.contains(u"JGD2000"))
            d = 1;
        if (t.contains(u"Pseudo-Mercator")) pseudoMercator = 1;
    }
    if (!pageCitation.isEmpty()) {
        // The mark is cut out so that the citation holds the page text alone: "Map
        // 5@Pseudo-Mercator" becomes "Map 5".
        const qsizetype at = pageCitation.indexOf(kPseudoMercatorMark);
        if (at >= 0) {
            pseudoMercator = 1;
            pageCitation.remove(at, kPseudoMercatorMark.size());
        }
    }

    // Each model type keeps its scale in a field of its own; both branches below set this pointer
    // before it is used.
    double* scaleTarget = nullptr;
    if (modelType == 1) {
        f.SetCoordType(CoordInfo::kPlane);
        if (e.rotated) {
            for (int i = 0; i < 4; ++i) r.RectQP[i] = e.quad[i];
            // A rotated raster needs all four corners held as given; an upright one sets only
            // corners 0 and 2 and leaves the corners unfixed.
            r.RectCornerMode = 1;
            r.CornersFixed = 1;
        } else {
            r.RectCornerMode = 0;
            r.CornersFixed = 0;
            r.RectQP[0] = _FPOINT(e.x0, e.y0);
            r.RectQP[2] = _FPOINT(e.x0 + e.sx, e.y0 + e.sy);
        }
        int applied = ApplyCsCode(f, projectedCsType, natOriginLong, natOriginLat, d);
        // The second try is harmless to the first: an answer of 0 means that the frame was not
        // touched. It catches files that carry the projected code in the geographic key.
        if (applied == 0) applied = ApplyCsCode(f, geographicType, natOriginLong, natOriginLat, d);
        zoneFromOrigin = applied == 2 ? 1 : 0;
        if (applied != 0) flags |= kZoneFound;
        // A UTM projection key has the last word on the zone and clears any plane zone: 16054
        // gives UTM 54.
        if (projection >= 16001 && projection <= 16060) {  // UTM north; south has no frame
            r.RectKei = 0;
            r.UtmZone = projection % 100;
            flags |= kZoneFound;
        }
        scaleTarget = &r.RectScaleDenomi;
    } else {
        f.SetCoordType(CoordInfo::kDegree);
        if (e.rotated) {
            for (int i = 0; i < 4; ++i) r.DegQP[i] = e.quad[i];
            r.DegCornerMode = 1;
            r.CornersFixed = 1;
        } else {
            r.DegCornerMode = 0;
            r.CornersFixed = 0;
            r.DegQP[0] = _FPOINT(e.x0, e.y0);
            r.DegQP[2] = _FPOINT(e.x0 + e.sx, e.y0 + e.sy);
        }
        // Older files carry the geographic code in ProjectedCSTypeGeoKey,
        // conforming ones in GeographicTypeGeoKey.
        if (geodeticDatum == 6612 && d < 1) d = 1;
        // Needed again because the axis test above may have lowered the datum: code 6668 first
        // gives 2, an axis of 6378137 turns it into 1, and this line restores 2.
        if ((projectedCsType == 6668 || geographicType == 6668) && d <= 1) d = 2;
        // 4612 counts only when nothing else named a datum; a code such as 4301 leaves it at 0.
        if (d == 0) d = (projectedCsType == 4612 || geographicType == 4612) ? 1 : 0;
        r.JGD = static_cast<uint8_t>(d);
        scaleTarget = &r.DegScaleDenomi;
    }
    if (pseudoMercator) r.ProjectionFlag = 1;
    // Without a scale in the Software tag the frame keeps the one it came with.
    if (scaleDenominator > 0) {
        *scaleTarget = scaleDenominator;
        flags |= kScaleSet;
    }
    // The corners, zone and scale were written straight into the frame's record, so this must come
    // after all of them.
    f.Recalc();
    return flags;
}
