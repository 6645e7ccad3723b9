#pragma once
// The georeferencing of a GeoTIFF file, between the tags and GeoKeys of the
// file (GeoTIFF 1.0) and the engine's coordinate frame. ZuGeoTiffKeys is what
// a reader found; ZuGeoTiffInfo is what a writer is to store for a frame.
// The TIFF file itself is read and written by the raster layer; the records
// only deal in tag values (ZuGeoTiffTags).

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "util/core/zu_types.h"

// Raw values of the georeferencing tags of one TIFF directory.
struct ZuGeoTiffTags {
    std::vector<double> pixelScale;      // ModelPixelScaleTag 33550
    std::vector<double> tiePoints;       // ModelTiepointTag 33922
    std::vector<double> transformation;  // ModelTransformationTag 34264
    std::vector<uint16_t> keyDirectory;  // GeoKeyDirectoryTag 34735
    std::vector<double> doubleParams;    // GeoDoubleParamsTag 34736
    QByteArray asciiParams;              // GeoAsciiParamsTag 34737
    QByteArray software;                 // Software 305
    QByteArray pageName;                 // PageName 285, code page 932
};

// Tag and GeoKey numbers used here.
namespace ZuGeoTiff {
enum : uint16_t {
    kTagPageName = 285,
    kTagSoftware = 305,
    kTagPixelScale = 33550,
    kTagTiepoint = 33922,
    kTagTransformation = 34264,
    kTagKeyDirectory = 34735,
    kTagDoubleParams = 34736,
    kTagAsciiParams = 34737,

    kGTModelType = 1024,
    kGTRasterType = 1025,
    kGTCitation = 1026,
    kGeographicType = 2048,
    kGeogCitation = 2049,
    kGeogGeodeticDatum = 2050,
    kGeogLinearUnits = 2052,
    kGeogLinearUnitSize = 2053,
    kGeogAngularUnits = 2054,
    kGeogAngularUnitSize = 2055,
    kGeogEllipsoid = 2056,
    kGeogSemiMajorAxis = 2057,
    kGeogSemiMinorAxis = 2058,
    kProjectedCSType = 3072,
    kPCSCitation = 3073,
    kProjection = 3074,
    kProjCoordTrans = 3075,
    kProjLinearUnits = 3076,
    kProjNatOriginLong = 3080,
    kProjNatOriginLat = 3081,
    kProjFalseEasting = 3082,
    kProjFalseNorthing = 3083,
    kProjScaleAtNatOrigin = 3092,
};
}  // namespace ZuGeoTiff

class ZuGeoTiffKeys {
public:
    // Bits of ToCoordInfo's answer.
    enum : int { kExtentSet = 1, kDatumFound = 2, kZoneFound = 4, kScaleSet = 8 };

    ZuGeoTiffKeys() = default;

    void Reset();
    void CopyFrom(const ZuGeoTiffKeys& other) { *this = other; }
    // The GeoKey citation from 8-bit text (code page 932); null is ignored.
    void SetCitation(const char* text);
    // Fills the record from the tag values of a file (Reset first).
    void FromTags(const ZuGeoTiffTags& tags);

    // Direction of (m0, m1) in [0, 2 pi); 0 without a transformation.
    double GetRotation() const;
    // Derives a frame for a raster of w x h pixels; 0 (frame untouched) when
    // nothing places the raster, else kExtentSet and the other bits found.
    int ToCoordInfo(CoordInfo& frame, int width, int height);

    // First zone 1..19 whose origin lies within 0.1 degree of the point in
    // both longitude and latitude; 0 when none.
    static int FindPlaneZone(double lon, double lat);
    // Sets the frame's zone and datum from an EPSG code: 1 for a known code,
    // 2 for the user-defined code 32767 (zone found from the origin, maybe
    // 0), 0 for a code the frame cannot hold (frame untouched).
    static int ApplyCsCode(CoordInfo& frame, int code, double originLon, double originLat, int datum);

    _FPOINT tieRaster;  // I, J
    _FPOINT tieModel;   // X, Y
    _FPOINT pixelScale{1, 1, 0};
    int32_t modelType = 0;   // 1 projected, 2 geographic
    int32_t rasterType = 1;  // 1 PixelIsArea, 2 PixelIsPoint
    int32_t geographicType = 0;
    int32_t geodeticDatum = 0;
    int32_t ellipsoid = 0;
    int32_t projectedCsType = 0;
    int32_t projection = 0;
    int32_t coordTransformation = 0;
    int32_t linearUnits = 0;
    double natOriginLong = 0;
    double natOriginLat = 0;
    double falseEasting = 0;
    double falseNorthing = 0;
    double scaleAtNatOrigin = 0;
    int32_t geogLinearUnits = 0;
    double geogLinearUnitSize = 0;
    int32_t geogAngularUnits = 0;
    double geogAngularUnitSize = 0;
    double semiMajorAxis = 0;
    double semiMinorAxis = 0;
    int32_t hasTiePoint = 0;
    int32_t hasPixelScale = 0;
    int32_t hasTransformation = 0;
    double transformation[20] = {};  // m0..m15 row by row
    int32_t scaleDenominator = 0;    // from the Software tag "QEM(n)"
    QString pageCitation;
    QString keyCitation;
    int32_t zoneFromOrigin = 0;
};

class ZuGeoTiffInfo {
public:
    ZuGeoTiffInfo() = default;
    ZuGeoTiffInfo(const ZuGeoTiffInfo&) = delete;
    ZuGeoTiffInfo& operator=(const ZuGeoTiffInfo&) = delete;

    // Back to the defaults; the page text is kept, the frame copy released.
    void Reset();
    bool IsGeoreferenced() const { return frame && !frame->IsPaper(); }
    // Takes a copy of the frame (none for null or paper frames), fits the
    // transformation of a rotated frame and chooses the citation.
    void FromCoordInfo(const CoordInfo* source, int width, int height);
    // With wantKeys, fills the user-defined Transverse Mercator keys of a
    // plane rectangular zone 1..19 and sets hasProjectionKeys.
    void MakeCitation(int wantKeys);
    // The tag values a writer stores for a raster of w x h pixels; 0 (tags
    // cleared) when the record is not georeferenced.
    int MakeTags(int width, int height, ZuGeoTiffTags& out) const;

    std::unique_ptr<CoordInfo> frame;
    QString pageText;
    int32_t hasProjectionKeys = 0;
    int32_t geodeticDatum = 6612;
    int32_t projection = 0;
    int32_t coordTransformation = 0;
    int32_t linearUnits = 0;
    double natOriginLong = 0;
    double natOriginLat = 0;
    double falseEasting = 0;
    double falseNorthing = 0;
    double scaleAtNatOrigin = 0;
    char citation[256] = {};
    int32_t hasTransformation = 0;
    double transformation[20] = {};
};
