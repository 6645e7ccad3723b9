#pragma once
// The map-to-device mapping of one paint (`ViewTransform`): an affine part
// (a rotated world rectangle onto the device rectangle) and a Web Mercator
// part that projects longitude and latitude first, so that degree layers
// flagged for Web Mercator line up with web-map tiles. A flag picks the
// part that Forward and Inverse use. The same Mercator formulas resample
// bitmap rows between latitude and Mercator spacing.

#include <cstdint>
#include <memory>

#include "platform/core/value_types.h"
#include "util/gfx/zu_dib.h"
#include "util/gfx/zu_matrix.h"
#include "util/core/zu_types.h"

class CoordInfo;
class QemLayer;

// Web Mercator's latitude limit, atan(sinh(pi)) in degrees.
constexpr double kWebMercatorMaxLatitude = 85.05112877980658;

double ClampWebMercatorLatitude(double latitude);
// ln(tan(pi/4 + latitude/2)) of the clamped latitude (degrees in, unitless
// out; about pi at the limit).
double MercatorY(double latitude);
// The latitude (degrees) whose MercatorY is t, by Newton's method; matches
// the closed form atan(sinh t) within 1e-12 inside the clamp.
double InverseMercatorY(double t);

class WebMercatorTransform {
public:
    double sy = 1;  // projected y of the latitude limit
    double sx = 1;  // projected x of longitude 180
    FRect projectedBounds;
    FRect deviceRect;
    double kx = 1;  // device units per projected unit; ky < 0 when flipped
    double ky = 1;
    double tx = 0;
    double ty = 0;
    double angle = 0;  // radians
    ZuMatrix forward;
    ZuMatrix inverse;

    WebMercatorTransform() { SetScale(1, 1); }

    void SetScale(double a, double b);
    // The projection step alone.
    _FPOINT Forward(const _FPOINT& lonLat) const;
    _FPOINT Inverse(const _FPOINT& projected) const;
    FRect ProjectRect(const FRect& degrees) const;
    // Fits the view's bounding box (degrees) onto the device rectangle and
    // turns it about the device centre; false when the matrix is singular
    // (the matrices computed are kept).
    bool Setup(const ZuRotRect& view, const FRect& device, double angle, int flip);
    void ToDevice(const _FPOINT& lonLat, _FPOINT& out) const;
    void ToWorld(const _FPOINT& device, _FPOINT& out) const;

    // Packed DIBs whose rows are spaced evenly in latitude from a to b
    // (bottom row at a) resampled to rows spaced evenly in Mercator y, and
    // back. Rows that receive no source repeat the nearest filled row of a
    // lower index. Null for a header that is not valid or when memory
    // runs out.
    ZuDibPtr RowsToMercator(const BITMAPINFOHEADER* dib, double latitudeA, double latitudeB) const;
    ZuDibPtr RowsFromMercator(const BITMAPINFOHEADER* dib, double latitudeA, double latitudeB) const;

private:
    ZuDibPtr ResampleRows(const BITMAPINFOHEADER* dib, double a, double b, bool toMercator) const;
};

class ViewTransform {
public:
    ViewTransform();
    ~ViewTransform();
    ViewTransform(const ViewTransform&) = delete;
    ViewTransform& operator=(const ViewTransform&) = delete;

    // Both parts' state; the flag and the angle stay.
    void CopyFrom(const ViewTransform& other);
    void SetupAffine(const ZuRotRect& view, const FRect& device, double angle, int flip);
    // For a frame in longitude/latitude, whose views have their centre in
    // degrees and their size in metres: the affine part (without a frame, or
    // when the size cannot be converted, the view is taken in map units),
    // the Web Mercator part, and (bit 0 of projectionFlag) the choice of
    // part.
    void Setup(const ZuRotRect& view, const FRect& device, double angle, int flip, CoordInfo* frame,
               int projectionFlag);
    void Forward(const _FPOINT& map, _FPOINT& out) const;
    void Inverse(const _FPOINT& device, _FPOINT& out) const;

    // 0 without a layer or for a frame not in degrees, else its flag.
    static int ProjectionFlagOf(const QemLayer* layer);
    static bool IsWebMercatorLayer(const QemLayer* layer);
    // `WebMercator`/`UseWebMercator` (default 1), read at every call.
    static int UseWebMercator();

    ZuViewTransform* Affine() { return affine_.get(); }
    const ZuViewTransform* Affine() const { return affine_.get(); }
    WebMercatorTransform* Mercator() { return mercator_.get(); }
    const WebMercatorTransform* Mercator() const { return mercator_.get(); }
    int GetUseWebMercator() const { return useWebMercator_; }
    void SetUseWebMercator(int flag) { useWebMercator_ = flag; }
    double GetAngle() const { return angle_; }

private:
    std::unique_ptr<ZuViewTransform> affine_;
    std::unique_ptr<WebMercatorTransform> mercator_;
    int useWebMercator_ = 0;
    double angle_ = 0;
};
