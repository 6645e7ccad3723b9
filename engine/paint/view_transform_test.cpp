/*
 * Checks the Mercator formulas against outside figures and the closed form, then the projection
 * with its matrix, the row resampling, and the choice between the affine and the Mercator mapping.
 * RowDib builds bitmaps whose rows can be told apart, and RowValues reads a result back as one
 * number per row. Tests that depend on the UseWebMercator setting run on the ViewTransformTest
 * fixture and expect the entry to be absent at their start, so the default 1 holds until they
 * write 0.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/base/coord_info.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/view_transform.h"
#include "util/core/testing/own_profile.h"
#include "util/core/zu_profile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Figures from PROJ: echo "0 LAT" | cs2cs -f %.15f +proj=longlat +R=1 +to +proj=merc +R=1
TEST(MercatorTest, MatchesProjSphericalMercator)
{
    // The figures are for a sphere of radius 1, so their y compares with MercatorY without a
    // scale; each row is used in both directions.
    const struct {
        double latitude, y;
    } cases[] = {
        {-85.05112877980658, -3.141592653589789},
        {-60, -1.316957896924816},
        {-1, -0.017454178683585},
        {0.5, 0.008726757024100},
        {35, 0.652836579719798},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MercatorY(c.latitude), c.y, 1e-12) << c.latitude;
        EXPECT_NEAR(InverseMercatorY(c.y), c.latitude, 1e-9) << c.y;
    }
    // Inverse figures: cs2cs -I of y 0.3, -2 and 3.
    EXPECT_NEAR(InverseMercatorY(0.3), 16.936556563572939, 1e-12);
    EXPECT_NEAR(InverseMercatorY(-2), -74.585373192968433, 1e-12);
    EXPECT_NEAR(InverseMercatorY(3), 84.299529125291528, 1e-12);
}

TEST(MercatorTest, ClampAndClosedForm)
{
    // Beyond the limit the latitude is clamped (PROJ gives 4.74 for 89).
    EXPECT_EQ(MercatorY(90), MercatorY(kWebMercatorMaxLatitude));
    EXPECT_EQ(MercatorY(89), MercatorY(90));
    EXPECT_NEAR(MercatorY(90), kPi, 1e-12);
    EXPECT_EQ(ClampWebMercatorLatitude(-91), -kWebMercatorMaxLatitude);
    EXPECT_NEAR(InverseMercatorY(MercatorY(35)), 35, 1e-12);
    // The range stays inside plus and minus pi, beyond which the result would stop at the latitude
    // limit and leave the closed form.
    for (double t = -3.1; t <= 3.1; t += 0.1)
        EXPECT_NEAR(InverseMercatorY(t), std::atan(std::sinh(t)) * 180 / kPi, 1e-12) << t;
}

TEST(WebMercatorTransformTest, ScaleAndProjection)
{
    WebMercatorTransform w;
    w.SetScale(20037508.342789244, 20037508.342789244);
    // Latitude 90 is clamped to the limit, so the point lands on the full scale in both axes while
    // z passes through.
    const _FPOINT p = w.Forward(_FPOINT(180, 90, 7));
    EXPECT_DOUBLE_EQ(p.x, 20037508.342789244);
    EXPECT_NEAR(p.y, 20037508.342789244, 1e-6);
    EXPECT_EQ(p.z, 7);
    const _FPOINT back = w.Inverse(w.Forward(_FPOINT(139.5, 35.25)));
    EXPECT_NEAR(back.x, 139.5, 1e-12);
    EXPECT_NEAR(back.y, 35.25, 1e-9);
}

TEST(WebMercatorTransformTest, SetupFitsBoundsOntoDevice)
{
    WebMercatorTransform w;
    ZuRotRect view;
    // The bounds are 139 to 140 and 34.5 to 35.5 degrees, whose corners are mapped below.
    view.Set(139.5, 35, 1, 1);
    const FRect device(0, 0, 800, 600);
    ASSERT_TRUE(w.Setup(view, device, 0, 1));
    EXPECT_LT(w.ky, 0);
    // Exact zeros are expected, since Setup clears cross terms below 1e-15 on an unturned view.
    EXPECT_EQ(w.forward.m[0][1], 0);
    EXPECT_EQ(w.forward.m[1][0], 0);
    _FPOINT d;
    w.ToDevice(_FPOINT(139, 34.5), d);  // south-west corner -> bottom-left
    EXPECT_NEAR(d.x, 0, 1e-9);
    EXPECT_NEAR(d.y, 600, 1e-9);
    w.ToDevice(_FPOINT(140, 35.5), d);
    EXPECT_NEAR(d.x, 800, 1e-9);
    EXPECT_NEAR(d.y, 0, 1e-9);
    // The centre latitude lies below the device centre: Mercator stretches north.
    w.ToDevice(_FPOINT(139.5, 35), d);
    // The southern half degree takes slightly less than half the projected height, which puts the
    // centre at about y = 300.9.
    EXPECT_GT(d.y, 300);

    ASSERT_TRUE(w.Setup(view, device, 0, 0));
    w.ToDevice(_FPOINT(139, 34.5), d);
    EXPECT_NEAR(d.y, 0, 1e-9);

    // A view turned by 90 degrees maps back within 1e-9.
    ASSERT_TRUE(w.Setup(view, device, kPi / 2, 1));
    for (const _FPOINT& p : {_FPOINT(139.2, 34.8, 3), _FPOINT(139.9, 35.4)}) {
        _FPOINT back;
        w.ToDevice(p, d);
        w.ToWorld(d, back);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
        EXPECT_EQ(back.z, p.z);
    }
    // An empty view cannot be inverted.
    ZuRotRect flat;
    // A width of 0 makes kx 800 / 0, so the matrix has no usable inverse.
    flat.Set(139.5, 35, 0, 1);
    EXPECT_FALSE(w.Setup(flat, device, 0, 1));
}

// An 8-bit DIB whose row r holds the value r + 1 in every pixel.
std::vector<uint8_t> RowDib(int width, int height)
{
    // Rows are padded to whole 4-byte units: 5 pixels give (40 + 31) / 32 * 4 = 8 bytes, 3 pixels
    // give 4.
    const int stride = (8 * width + 31) / 32 * 4;
    std::vector<uint8_t> bytes(40 + 4 * 256 + size_t(stride * height));
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 8;
    h.biClrUsed = 256;
    std::memcpy(bytes.data(), &h, 40);
    // The first byte of each palette entry gets its index, so a copy that loses the palette shows
    // up when the whole block is compared.
    for (int c = 0; c < 256; ++c) bytes[40 + size_t(4 * c)] = uint8_t(c);
    for (int r = 0; r < height; ++r)
        std::memset(bytes.data() + 40 + 1024 + size_t(stride * r), r + 1, size_t(stride));
    return bytes;
}

// Reads the first pixel of each row, which is enough as RowDib fills a row with one value; index 0
// is the first row in memory.
std::vector<int> RowValues(const BITMAPINFOHEADER* dib)
{
    std::vector<int> out;
    const uint8_t* bits = ZuDib::Bits(dib);
    for (int r = 0; r < dib->biHeight; ++r) out.push_back(bits[r * ZuDib::RowBytes(dib)]);
    return out;
}

TEST(WebMercatorTransformTest, RowResampling)
{
    WebMercatorTransform w;
    // With a single row the target is row 0 as well, so the result must match byte for byte: 40 +
    // 1024 + 8 = 1072 bytes, padding included.
    const auto one = RowDib(5, 1);
    const auto* h1 = reinterpret_cast<const BITMAPINFOHEADER*>(one.data());
    ZuDibPtr copy = w.RowsToMercator(h1, 30, 40);
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(copy.get(), one.data(), one.size()), 0);

    // Rows evenly spaced in latitude 0..80: in Mercator spacing the southern
    // rows bunch up (several sources land on one row, the last wins) and the
    // northern rows spread out (gaps repeat the row below).
    const auto dib = RowDib(3, 8);
    const auto* h8 = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    ZuDibPtr to = w.RowsToMercator(h8, 0, 80);
    ASSERT_TRUE(to);
    std::vector<int> expected(8, -1);
    const double ya = MercatorY(0), yb = MercatorY(80);
    for (int j = 0; j < 8; ++j) {
        // Sources 0 to 7 go to rows 0, 1, 1, 2, 3, 3, 4 and 6, so rows 5 and 7 stay at -1 until
        // the loop below fills them, giving 1, 3, 4, 6, 7, 7, 8, 8.
        const int m = std::min(7, int((MercatorY(j * 10.0) - ya) / (yb - ya) * 8 + 0.5));
        expected[size_t(m)] = j + 1;
    }
    for (int i = 1; i < 8; ++i)
        if (expected[size_t(i)] < 0) expected[size_t(i)] = expected[size_t(i - 1)];
    EXPECT_EQ(RowValues(to.get()), expected);
    EXPECT_EQ(RowValues(to.get()).front(), 1);

    ZuDibPtr from = w.RowsFromMercator(h8, 0, 80);
    ASSERT_TRUE(from);
    // The way back reads those same row numbers as sources, so the values are 1, 2, 2, 3, 4, 4, 5,
    // 7 and no gap has to be filled.
    std::vector<int> back;
    for (int j = 0; j < 8; ++j)
        back.push_back(std::min(7, int((MercatorY(j * 10.0) - ya) / (yb - ya) * 8 + 0.5)) + 1);
    EXPECT_EQ(RowValues(from.get()), back);

    // Both latitudes beyond the clamp: rows stay as they are.
    ZuDibPtr polar = w.RowsToMercator(h8, 86, 89);
    ASSERT_TRUE(polar);
    EXPECT_EQ(RowValues(polar.get()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    BITMAPINFOHEADER bad;
    bad.biWidth = 4;
    bad.biHeight = 4;
    // 7 bits per pixel is not a DIB depth, so the header check refuses it before anything is
    // allocated.
    bad.biBitCount = 7;
    EXPECT_FALSE(w.RowsToMercator(&bad, 0, 10));
    EXPECT_FALSE(w.RowsFromMercator(nullptr, 0, 10));
}

class ViewTransformTest : public profile_testing::OwnProfileTest {};

TEST_F(ViewTransformTest, AffineRoundTripTurnedNinetyDegrees)
{
    ViewTransform t;
    ZuRotRect view;
    view.Set(1000, 2000, 400, 300);
    t.SetupAffine(view, FRect(0, 0, 800, 600), kPi / 2, 1);
    EXPECT_EQ(t.GetUseWebMercator(), 0);
    EXPECT_EQ(t.GetAngle(), kPi / 2);
    for (const _FPOINT& p : {_FPOINT(1000, 2000), _FPOINT(870.5, 2100.25, 9)}) {
        _FPOINT d, back;
        t.Forward(p, d);
        EXPECT_EQ(d.z, p.z);
        t.Inverse(d, back);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    _FPOINT centre;
    t.Forward(_FPOINT(1000, 2000), centre);
    EXPECT_NEAR(centre.x, 400, 1e-9);
    EXPECT_NEAR(centre.y, 300, 1e-9);
}

TEST_F(ViewTransformTest, SetupChoosesWebMercatorByFlagAndSetting)
{
    CoordInfo frame;
    frame.SetCoordType(CoordInfo::kDegree);
    ZuRotRect view;
    view.Set(139.5, 35, 20000, 10000);  // metres
    const FRect device(0, 0, 800, 400);

    ViewTransform t;
    t.Setup(view, device, 0, 1, &frame, 0);
    EXPECT_EQ(t.GetUseWebMercator(), 0);  // bit 0 clear: unchanged
    // The flag is set by hand and the next call passes 2, whose bit 0 is clear, so Setup must
    // leave the 1 alone.
    t.SetUseWebMercator(1);
    t.Setup(view, device, 0, 1, &frame, 2);
    EXPECT_EQ(t.GetUseWebMercator(), 1);
    t.Setup(view, device, 0, 1, &frame, 1);
    EXPECT_EQ(t.GetUseWebMercator(), 1);  // setting absent: default 1

    _FPOINT d, m;
    t.Forward(_FPOINT(139.45, 35.02), d);
    t.Mercator()->ToDevice(_FPOINT(139.45, 35.02), m);
    EXPECT_EQ(d.x, m.x);
    EXPECT_EQ(d.y, m.y);

    ZuProfile::WriteInt(QStringLiteral("WebMercator"), QStringLiteral("UseWebMercator"), 0);
    // The setting is read inside Setup, so the write above takes effect with this call; the angle
    // 0.3 differs from a new object's 0, which the copy check below relies on.
    t.Setup(view, device, 0.3, 1, &frame, 1);
    EXPECT_EQ(t.GetUseWebMercator(), 0);
    t.Forward(_FPOINT(139.45, 35.02), d);
    t.Affine()->ToDevice(_FPOINT(139.45, 35.02), m);
    EXPECT_EQ(d.x, m.x);

    // The copy takes both parts but neither the flag nor the angle.
    ViewTransform copy;
    copy.SetUseWebMercator(1);
    copy.CopyFrom(t);
    EXPECT_EQ(copy.GetUseWebMercator(), 1);
    EXPECT_EQ(copy.GetAngle(), 0);
    EXPECT_EQ(std::memcmp(copy.Affine()->forward.m, t.Affine()->forward.m, sizeof(ZuMatrix)), 0);
    EXPECT_EQ(copy.Mercator()->kx, t.Mercator()->kx);
}

TEST_F(ViewTransformTest, DegreeFrameViewSizedInMetres)
{
    CoordInfo frame;
    frame.SetCoordType(CoordInfo::kDegree);
    ZuRotRect view;
    view.Set(139.5, 35, 2000, 1000);  // metres
    const FRect device(0, 0, 800, 400);
    double xLength = 0, yLength = 0;
    const _FPOINT centre(139.5, 35);
    ASSERT_TRUE(frame.MetresToDataLength(2000, &xLength, nullptr, &centre));
    ASSERT_TRUE(frame.MetresToDataLength(1000, nullptr, &yLength, &centre));
    // About cos(35) fewer metres in a degree of longitude.
    EXPECT_NEAR(xLength / 2 / yLength, 1 / std::cos(35 * kPi / 180), 0.01);

    ViewTransform t;
    t.Setup(view, device, 0, 1, &frame, 0);
    _FPOINT d;
    // The view's south-west corner, half the converted size from the centre, must reach the bottom
    // left through either part.
    t.Forward(_FPOINT(139.5 - xLength / 2, 35 - yLength / 2), d);
    EXPECT_NEAR(d.x, 0, 1e-6);
    EXPECT_NEAR(d.y, 400, 1e-6);
    t.Mercator()->ToDevice(_FPOINT(139.5 - xLength / 2, 35 - yLength / 2), d);
    EXPECT_NEAR(d.x, 0, 1e-6);
    EXPECT_NEAR(d.y, 400, 1e-6);

    // Turned by 90 degrees, a device pixel stays as many metres across as up.
    view.Set(139.5, 35, 2000, 2000);
    t.Setup(view, FRect(0, 0, 500, 500), kPi / 2, 1, &frame, 0);
    _FPOINT a, b, c;
    t.Inverse(_FPOINT(250, 250), a);
    t.Inverse(_FPOINT(350, 250), b);
    t.Inverse(_FPOINT(250, 350), c);
    // A degree of longitude is shorter by cos(35), about 0.819, so longitude differences are
    // scaled before they are combined with latitude; both steps are 100 pixels long.
    const double k = std::cos(35 * kPi / 180);
    const double across = std::hypot((b.x - a.x) * k, b.y - a.y);
    const double up = std::hypot((c.x - a.x) * k, c.y - a.y);
    EXPECT_NEAR(across / up, 1, 0.01);
    EXPECT_NEAR(a.x, 139.5, 1e-9);
    EXPECT_NEAR(a.y, 35, 1e-9);
}

TEST_F(ViewTransformTest, LayerProjectionFlag)
{
    EXPECT_EQ(ViewTransform::ProjectionFlagOf(nullptr), 0);
    QemLayer plane, layer;
    CoordInfoRecord rec;
    layer.GetRecord(rec);
    // The same flag of 1 is given to both layers, so the coordinate type alone makes the
    // difference between 0 and 1.
    rec.ProjectionFlag = 1;
    rec.Type = CoordInfo::kPlane;
    plane.SetRecord(rec);
    EXPECT_EQ(ViewTransform::ProjectionFlagOf(&plane), 0);  // not degrees
    rec.Type = CoordInfo::kDegree;
    layer.SetRecord(rec);
    EXPECT_EQ(ViewTransform::ProjectionFlagOf(&layer), 1);
    EXPECT_TRUE(ViewTransform::IsWebMercatorLayer(&layer));
    // The layer keeps its flag of 1; the setting alone turns the answer to false.
    ZuProfile::WriteInt(QStringLiteral("WebMercator"), QStringLiteral("UseWebMercator"), 0);
    EXPECT_FALSE(ViewTransform::IsWebMercatorLayer(&layer));
}

}  // namespace
