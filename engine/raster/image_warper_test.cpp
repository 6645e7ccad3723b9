// Warping a conic page into longitude and latitude: meridians drawn on the
// page come out as upright columns where their longitudes say, with the
// page's corners and meridians placed by
// `cs2cs +proj=lcc +lat_1=33 +lat_2=45 +lat_0=35 +lon_0=139.5 +ellps=GRS80`.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geo/lambert_mercator.h"
#include "engine/raster/image_warper.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/testing/image_fixtures.h"

namespace {

// The page: 800 x 560 pixels over the conic box x -45751.185069 ..
// 45751.185069, y -44253.421784 .. 66470.384679 (metres).
constexpr int kW = 800, kH = 560;
constexpr double kX0 = -45751.185069, kX1 = 45751.185069, kY0 = -44253.421784, kY1 = 66470.384679;

double PixelX(double x) { return (x - kX0) / (kX1 - kX0) * kW; }
double PixelY(double y) { return (kY1 - y) / (kY1 - kY0) * kH; }

void Paint(QemImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return;
    uint8_t* p = image.GetBits() + int64_t(image.GetHeight() - 1 - y) * image.GetRowBytes() + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

QRgb PixelOf(const QemImage& image, int x, int y)
{
    const uint8_t* p = const_cast<QemImage&>(image).GetBits() +
                       int64_t(image.GetHeight() - 1 - y) * const_cast<QemImage&>(image).GetRowBytes() +
                       3 * x;
    return qRgb(p[2], p[1], p[0]);
}

// A grey page with meridian 139.5 (the conic's straight middle) in red and
// meridian 139.0 (from (-45142.656029, 66470.384679) at 35.6 degrees to
// (-45751.185069, -44127.557262) at 34.6) in blue, and its four corners
// as control points (their longitudes and latitudes from cs2cs -I).
std::unique_ptr<QemImage> Page()
{
    auto image = std::make_unique<QemImage>();
    EXPECT_TRUE(image->CreateDib(kW, kH, 24, 0, nullptr, 1, 0x808080));
    for (int y = 0; y < kH; ++y)
        for (int dx = -1; dx <= 1; ++dx) Paint(*image, int(PixelX(0)) + dx, y, 255, 0, 0);
    const double ax = PixelX(-45142.656029), ay = PixelY(66470.384679);
    const double bx = PixelX(-45751.185069), by = PixelY(-44127.557262);
    for (int y = 0; y < kH; ++y) {
        const double x = ax + (bx - ax) * (y - ay) / (by - ay);
        for (int dx = -1; dx <= 1; ++dx) Paint(*image, int(std::floor(x)) + dx, y, 0, 0, 255);
    }
    RasterTest::SetConicCorners(*image, kW, kH);
    return image;
}

LambertConformalConic Conic()
{
    LambertConformalConic lcc;
    lcc.Setup(33, 45, _FPOINT(139.5, 35, 0), 1000, 6378137.0, 6356752.314140356);
    return lcc;
}

CoordInfoRecord Target(double lon0, double lat0, double lon1, double lat1)
{
    CoordInfo f;
    f.Rec().Type = CoordInfo::kDegree;
    f.Rec().JGD = 1;
    f.Rec().DegQP[0] = {lon0, lat0};
    f.Rec().DegQP[2] = {lon1, lat1};
    CoordInfo placed;
    placed.SetRecord(f.Rec());
    return placed.Rec();
}

struct Warp {
    LambertConformalConic lcc = Conic();
    ImageWarper warper;
    Warp(int w, int h)
    {
        warper.SetMethod(1);
        warper.SetVariant(1);
        warper.SetProjection(&lcc);
        warper.SetTargetFrame(Target(138.993260072, 34.598862602, 140.006739928, 35.599969508));
        warper.SetOutputSize(w, h);
    }
};

// Columns of the row holding the colour.
std::vector<int> ColumnsOf(const QemImage& image, int y, QRgb colour)
{
    std::vector<int> out;
    for (int x = 0; x < image.GetWidth(); ++x)
        if (PixelOf(image, x, y) == colour) out.push_back(x);
    return out;
}

TEST(ImageWarper, MeridiansComeOutUprightWhereTheirLongitudesAre)
{
    std::unique_ptr<QemImage> page = Page();
    Warp w(kW, kH);
    int code = -7;
    std::unique_ptr<QemImage> out = w.warper.Warp(page.get(), &code, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(code, -7);
    EXPECT_EQ(out->GetWidth(), 800);
    EXPECT_EQ(out->GetHeight(), 560);
    EXPECT_TRUE(out->IsDegree());
    EXPECT_DOUBLE_EQ(out->Rec().DegQP[2].x, 140.006739928);

    // Longitude 139.5 at (139.5 - 138.99326) / 1.01348 x 800 = 400.0, and
    // 139.0 at 5.3, on every row from north to south.
    const double span = 140.006739928 - 138.993260072;
    for (int y : {10, 150, 280, 420, 550}) {
        const std::vector<int> red = ColumnsOf(*out, y, qRgb(255, 0, 0));
        ASSERT_FALSE(red.empty()) << y;
        EXPECT_NEAR((red.front() + red.back() + 1) / 2.0, (139.5 - 138.993260072) / span * 800, 1.5) << y;
        const std::vector<int> blue = ColumnsOf(*out, y, qRgb(0, 0, 255));
        ASSERT_FALSE(blue.empty()) << y;
        EXPECT_NEAR((blue.front() + blue.back() + 1) / 2.0, (139.0 - 138.993260072) / span * 800, 1.5) << y;
    }
    // The south-west corner of the box lies west of the page's edge: the
    // background shows there; the middle is the page's grey.
    EXPECT_EQ(PixelOf(*out, 0, 559), qRgb(255, 255, 255));
    EXPECT_EQ(PixelOf(*out, 200, 280), qRgb(128, 128, 128));

    // The source stays as it was, and a second warp is the same.
    std::unique_ptr<QemImage> again = w.warper.Warp(page.get(), nullptr, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::memcmp(out->GetBits(), again->GetBits(), size_t(out->GetRowBytes()) * 560), 0);
    EXPECT_EQ(PixelOf(*page, 0, 0), qRgb(128, 128, 128));
}

TEST(ImageWarper, SizesRoundDownToTheGridAndRefusalsSayWhy)
{
    std::unique_ptr<QemImage> page = Page();
    {
        // 1000 x 700 gives cells of 125 x 87: 1000 x 696.
        Warp w(1000, 700);
        std::unique_ptr<QemImage> out = w.warper.Warp(page.get(), nullptr, nullptr);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetWidth(), 1000);
        EXPECT_EQ(out->GetHeight(), 696);
    }
    int code = -7;
    {
        Warp w(0, 700);
        EXPECT_FALSE(w.warper.Warp(page.get(), &code, nullptr));
        EXPECT_EQ(code, -7);
    }
    {
        Warp w(800, 560);
        w.warper.SetProjection(nullptr);
        EXPECT_FALSE(w.warper.Warp(page.get(), &code, nullptr));
        EXPECT_EQ(code, -7);
        EXPECT_FALSE(w.warper.Warp(nullptr, &code, nullptr));
        EXPECT_EQ(code, -7);
    }
    {
        // An output the image cannot hold.
        Warp w(8 * 1000000, 8);
        EXPECT_FALSE(w.warper.Warp(page.get(), &code, nullptr));
        EXPECT_EQ(code, QemImage::kNoMemory);
    }
}

}  // namespace
