/*
 * Turns a coordinate frame into the tag values that a GeoTIFF writer stores. FromCoordInfo comes
 * first: it resets the record, copies the frame, fits a transformation when the corners are fixed
 * and picks a citation. MakeCitation may follow to add user-defined projection keys for a plane
 * zone; called earlier, its result would be wiped by that reset. MakeTags only reads the record
 * and builds the tags, with KeyWriter collecting the GeoKeys and their double and text values.
 */
#include "engine/base/zu_geotiff.h"

#include <cmath>
#include <cstring>

#include "engine/geo/plane_rect.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_codepage.h"
#include "util/gfx/zu_fit.h"

namespace {

const QString kPseudoMercatorMark = QStringLiteral("@Pseudo-Mercator");
// The plane and degree texts end in '|' already, so KeyWriter::Ascii adds no further one.
// ZuGeoTiffKeys::ToCoordInfo recognises the 2011 text by "Japan" together with "2011".
constexpr char kPlane2011[] = "Transverse Mercator; Japan Geodetic Datum 2011; GRS80|";
constexpr char kPlane2000[] = "Transverse Mercator; Japan Geodetic Datum 2000; GRS80|";
constexpr char kDegree2011[] =
    "GCS Name = GCS_JGD_2011|Datum = JGD_2011|Ellipsoid = GRS_1980|Primem = Greenwich||";
constexpr char kDegree2000[] =
    "GCS Name = GCS_JGD_2000|Datum = JGD_2000|Ellipsoid = GRS_1980|Primem = Greenwich||";
// The zone is filled in with two digits: 54 gives "JGD_2011_UTM_Zone_54N".
constexpr char kUtm2011[] =
    "PCS Name = JGD_2011_UTM_Zone_%02dN|GCS Name = GCS_JGD_2011|"
    "Datum = JGD_2011| Ellipsoid = GRS_1980|Primem = Greenwich||";
constexpr char kUtm2000[] =
    "PCS Name = JGD_2000_UTM_Zone_%02dN|GCS Name = GCS_JGD_2000|"
    "Datum = JGD_2000| Ellipsoid = GRS_1980|Primem = Greenwich||";

// A user's choice: JGD2000 data labelled as JGD2011 in the citations.
bool LabelJgd2000As2011()
{
    // Only the citation text follows this setting; the EPSG codes in MakeTags are still chosen by
    // the frame's own datum.
    return ZuProfile::GetInt(QStringLiteral("GeoTiff"), QStringLiteral("JGD2011"), 0) > 0;
}

void SetCitation(char (&out)[256], const char* text) { std::snprintf(out, sizeof out, "%s", text); }

// Gathers key entries of four shorts each (key, location, count, value or index). Double and text
// values go straight into `tags`, but the directory itself is written only by Finish, which must
// therefore be the last call.
struct KeyWriter {
    ZuGeoTiffTags& tags;
    std::vector<uint16_t> entries;

    void Short(uint16_t key, int value)
    {
        // Location 0 means that the fourth short is the value itself.
        entries.insert(entries.end(), {key, 0, 1, static_cast<uint16_t>(value)});
    }
    void Double(uint16_t key, double value)
    {
        // The index is the list's size before the push, so it points at the value about to be
        // added: 0 for the first double, 1 for the second.
        entries.insert(entries.end(), {key, ZuGeoTiff::kTagDoubleParams, 1,
                                       static_cast<uint16_t>(tags.doubleParams.size())});
        tags.doubleParams.push_back(value);
    }
    // GeoTIFF ends every ASCII value with '|'.
    void Ascii(uint16_t key, const QByteArray& text)
    {
        QByteArray t = text;
        if (!t.endsWith('|')) t += '|';
        // The count includes the closing '|', and the offset is taken before appending: "AB" is
        // stored as "AB|" with count 3, and the next text starts 3 further on.
        entries.insert(entries.end(), {key, ZuGeoTiff::kTagAsciiParams, static_cast<uint16_t>(t.size()),
                                       static_cast<uint16_t>(tags.asciiParams.size())});
        tags.asciiParams += t;
    }
    // Entries sorted by key, as the format requires.
    void Finish()
    {
        std::vector<std::array<uint16_t, 4>> rows;
        for (size_t i = 0; i + 3 < entries.size(); i += 4)
            rows.push_back({entries[i], entries[i + 1], entries[i + 2], entries[i + 3]});
        // Rows compare by their first element, the key. The sort is needed because MakeTags adds
        // the citation key 3073 after keys up to 3092.
        std::sort(rows.begin(), rows.end());
        tags.keyDirectory = {1, 1, 0, static_cast<uint16_t>(rows.size())};
        for (const auto& row : rows)
            tags.keyDirectory.insert(tags.keyDirectory.end(), row.begin(), row.end());
    }
};

}  // namespace

void ZuGeoTiffInfo::Reset()
{
    frame.reset();
    hasProjectionKeys = 0;
    geodeticDatum = 6612;
    projection = 0;
    coordTransformation = 0;
    linearUnits = 0;
    natOriginLong = 0;
    natOriginLat = 0;
    falseEasting = 0;
    falseNorthing = 0;
    scaleAtNatOrigin = 0;
    std::memset(citation, 0, sizeof citation);
    hasTransformation = 0;
    std::fill(std::begin(transformation), std::end(transformation), 0.0);
}

void ZuGeoTiffInfo::FromCoordInfo(const CoordInfo* c, int w, int h)
{
    // Resetting before the test leaves no frame behind for a null or paper source, so MakeTags
    // then answers 0.
    Reset();
    if (!c || c->IsPaper()) return;
    CoordInfoRecord rec;
    c->GetRecord(rec);
    frame = std::make_unique<CoordInfo>();
    frame->SetRecord(rec);
    hasProjectionKeys = 0;

    if (rec.CornersFixed) {
        // The four corners of the active frame kind.
        const _FPOINT* quad = c->IsDegree() ? rec.DegQP : rec.RectQP;
        FPointArray src, dst;
        // Pixel rows count downwards, so the order is lower left, upper left, upper right, lower
        // right, matching the frame's corners and the quad that ToCoordInfo builds.
        const _FPOINT pixels[4] = {{0.0, double(h)}, {0, 0}, {double(w), 0}, {double(w), double(h)}};
        for (int i = 0; i < 4; ++i) {
            src.Add(pixels[i]);
            dst.Add(quad[i]);
        }
        ZuFitResult fit;
        // When the fit fails, hasTransformation stays 0 and MakeTags falls back to a tie point and
        // pixel scale from corners 0 and 2.
        if (ZuGeom::FitAffine(src, dst, fit, nullptr, 0)) {
            hasTransformation = 1;
            // X = a*column + b*row + c, and likewise Y with d, e, f. The offsets go to elements 3
            // and 7 because 2 and 6 belong to the height column.
            transformation[0] = fit.a;
            transformation[1] = fit.b;
            transformation[3] = fit.c;
            transformation[4] = fit.d;
            transformation[5] = fit.e;
            transformation[7] = fit.f;
            transformation[15] = 1;
        }
    }

    geodeticDatum = c->IsJgd() ? 6612 : 6301;
    const bool is2011 = frame->IsJgd2011() || (frame->IsJgd() && LabelJgd2000As2011());
    if (frame->IsLocal()) {
        // Only a UTM frame has a zone to name; other local frames get none.
        if (frame->IsJgd() && rec.UtmZone >= 1 && rec.UtmZone <= 60)
            std::snprintf(citation, sizeof citation, is2011 ? kUtm2011 : kUtm2000,
                          static_cast<int>(rec.UtmZone));
    } else if (frame->IsPlaneRect(false)) {
        if (frame->IsJgd()) SetCitation(citation, is2011 ? kPlane2011 : kPlane2000);
    } else if (frame->IsDegree()) {
        if (frame->IsJgd()) SetCitation(citation, is2011 ? kDegree2011 : kDegree2000);
    }
    // The page text survives Reset, so without the test a second call would append the mark again.
    if (rec.ProjectionFlag == 1 && !pageText.contains(kPseudoMercatorMark)) pageText += kPseudoMercatorMark;
}

void ZuGeoTiffInfo::MakeCitation(int wantKeys)
{
    hasProjectionKeys = 0;
    if (!wantKeys || !frame || frame->IsLocal() || !frame->IsPlaneRect(false)) return;
    // These three have no effect on the tags until hasProjectionKeys is set at the end; an
    // unusable zone returns before that, and MakeTags then looks for an EPSG code instead.
    projection = 32767;
    coordTransformation = 1;
    linearUnits = 9001;
    const int z = frame->Rec().RectKei;
    _FPOINT origin;
    if (z <= 0 || z >= 20 || !PlaneRectZoneOrigin(z, &origin)) return;
    // The zone origin comes in radians, while the keys hold degrees.
    natOriginLong = origin.x * 180 / M_PI;
    natOriginLat = origin.y * 180 / M_PI;
    falseEasting = 0;
    falseNorthing = 0;
    scaleAtNatOrigin = 0.9999;
    // A citation already chosen by FromCoordInfo is kept. Both JGD datums share 6612 here, so the
    // citation is what tells 2011 from 2000 when the file is read back.
    if (frame->IsJgd2011()) {
        if (!citation[0]) SetCitation(citation, kPlane2011);
        geodeticDatum = 6612;
    } else if (frame->IsJgd()) {
        if (!citation[0]) SetCitation(citation, LabelJgd2000As2011() ? kPlane2011 : kPlane2000);
        geodeticDatum = 6612;
    } else {
        geodeticDatum = 6301;
    }
    hasProjectionKeys = 1;
}

int ZuGeoTiffInfo::MakeTags(int w, int h, ZuGeoTiffTags& out) const
{
    using namespace ZuGeoTiff;
    out = ZuGeoTiffTags();
    if (!IsGeoreferenced() || w <= 0 || h <= 0) return 0;
    const CoordInfoRecord& r = frame->Rec();
    const bool degree = frame->IsDegree();

    // The scale loses its fraction: 2500.7 is stored as "QEM(2500)".
    out.software = QByteArray("QEM(") + QByteArray::number(static_cast<int>(frame->GetScaleDenomi())) + ')';
    out.pageName = ZuStr::WideToAnsi(pageText);
    if (hasTransformation) {
        out.transformation.assign(transformation, transformation + 16);
    } else {
        const _FPOINT* q = degree ? r.DegQP : r.RectQP;
        const double x0 = q[0].x, y0 = q[0].y, x1 = q[2].x, y1 = q[2].y;
        // Corner 0 is the lower left and corner 2 the upper right, while raster point (0, 0) is
        // the upper left, hence y1 in the tie point. For 400 x 200 pixels over (0, 0)-(200, 100)
        // the scale is 0.5 and (0, 0) ties to (0, 100).
        out.pixelScale = {(x1 - x0) / w, (y1 - y0) / h, 0};
        out.tiePoints = {0, 0, 0, x0, y1, 0};
    }

    KeyWriter keys{out, {}};
    keys.Short(kGTModelType, degree ? 2 : 1);
    // PixelIsArea, since the tie point and the fit both refer to pixel corners, not centres.
    keys.Short(kGTRasterType, 1);
    if (hasProjectionKeys) {
        keys.Short(kGeogGeodeticDatum, geodeticDatum);
        keys.Short(kGeogEllipsoid, geodeticDatum == 6612 ? 7019 : 7004);
        keys.Short(kProjectedCSType, 32767);
        keys.Short(kProjection, projection);
        keys.Short(kProjCoordTrans, coordTransformation);
        keys.Short(kProjLinearUnits, linearUnits);
        // Longitude and latitude go in first, as doubles 0 and 1, where FromTags also looks when
        // the origin keys are absent.
        keys.Double(kProjNatOriginLong, natOriginLong);
        keys.Double(kProjNatOriginLat, natOriginLat);
        keys.Double(kProjFalseEasting, falseEasting);
        keys.Double(kProjFalseNorthing, falseNorthing);
        keys.Double(kProjScaleAtNatOrigin, scaleAtNatOrigin);
    } else if (degree) {
        // A geographic code belongs in GeographicTypeGeoKey; readers look
        // for the datum nowhere else.
        keys.Short(kGeographicType, r.JGD == 2 ? 6668 : r.JGD == 1 ? 4612 : 4301);
    } else {
        const int z = r.RectKei, u = r.UtmZone;
        // A plane zone goes before a UTM zone: zone 9 gives 6677, 2451 or 30169 by datum, and UTM
        // 54 gives 6691, 3100 or 3095. UTM zones outside 51..55 get 32600 + zone whatever the
        // datum. Without a zone the code stays 0 and no key is written.
        int code = 0;
        if (z >= 1 && z <= 19)
            code = r.JGD == 2 ? 6668 + z : r.JGD == 1 ? 2442 + z : 30160 + z;
        else if (u >= 51 && u <= 55)
            code = r.JGD == 2 ? 6637 + u : r.JGD == 1 ? 3046 + u : 3041 + u;
        else if (u >= 1 && u <= 60)
            code = 32600 + u;
        if (code) keys.Short(kProjectedCSType, code);
    }
    if (citation[0]) keys.Ascii(degree ? kGeogCitation : kPCSCitation, QByteArray(citation));
    keys.Finish();
    return 1;
}
