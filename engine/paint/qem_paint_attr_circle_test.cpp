// Attribute circles and styled ellipses: Circle cells read from their
// bytes, radii in pixels and in metres (also in a turned view), cells that
// are no Circle value, and translucent fills that blend only the ellipse.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/paint/point_symbols.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "util/core/testing/own_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {
::testing::Environment* const kOwnProfile = profile_testing::UseOwnProfile();
}  // namespace

namespace {

using paint_testing::Rgb;

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

template <class T>
void Put(std::vector<uint8_t>& cell, int at, T v)
{
    std::memcpy(cell.data() + at, &v, sizeof v);
}

// A Circle cell written byte by byte at the offsets of its stored layout:
// pen at 4 (style 532, colour 540 within it), brush at 788 (colour 532,
// alpha 561 within it), the radius at 1500 and the unit at 1508.
std::vector<uint8_t> CircleCell(double radius, int32_t unit, COLORREF pen, COLORREF fill, uint8_t alpha = 0)
{
    std::vector<uint8_t> cell(CircleValue::kSize, 0);
    Put<int32_t>(cell, 0, CircleValue::kSize);
    Put<uint32_t>(cell, 4 + 540, pen);
    Put<uint32_t>(cell, 788 + 532, fill);
    cell[788 + 561] = alpha;
    Put<double>(cell, 1500, radius);
    Put<int32_t>(cell, 1508, unit);
    return cell;
}

TEST(CircleValueTest, ReadsPenBrushRadiusAndUnitFromTheirOffsets)
{
    std::vector<uint8_t> cell = CircleCell(12.5, 1, kRed, kGreen, 77);
    Put<float>(cell, 4 + 544, 0.35f);       // pen width
    cell[788 + 540] = 3;                    // brush pattern
    cell[788 + 544] = 12;                   // brush mode
    Put<uint32_t>(cell, 788 + 536, kBlue);  // ColorTP
    Put<float>(cell, 788 + 564, 1.5f);      // AURORA width
    cell[4 + 551] = 9;                      // pen alpha
    CircleValue v;
    ASSERT_EQ(ReadCircleValue(cell.data(), int64_t(cell.size()), v), 1);
    EXPECT_EQ(v.pen.Color, kRed);
    EXPECT_FLOAT_EQ(v.pen.Width, 0.35f);
    EXPECT_EQ(v.pen.Alpha, 9);
    EXPECT_EQ(v.brush.Color, kGreen);
    EXPECT_EQ(v.brush.ColorTP, kBlue);
    EXPECT_EQ(v.brush.Pattern, 3);
    EXPECT_EQ(v.brush.Mode, 12);
    EXPECT_EQ(v.brush.Alpha, 77);
    EXPECT_FLOAT_EQ(v.brush.AuroraWidth, 1.5f);
    EXPECT_DOUBLE_EQ(v.radius, 12.5);
    EXPECT_EQ(v.unit, 1);

    // A wrong size word, or a cell shorter than the record, is no value.
    EXPECT_EQ(ReadCircleValue(cell.data(), CircleValue::kSize - 1, v), 0);
    Put<int32_t>(cell, 0, CircleValue::kSize - 1);
    EXPECT_EQ(ReadCircleValue(cell.data(), int64_t(cell.size()), v), 0);
    EXPECT_EQ(ReadCircleValue(nullptr, CircleValue::kSize, v), 0);
}

class AttrCircleTest : public paint_testing::PaintTest {
protected:
    AttrCircleTest() : PaintTest(200, 200) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Circles"));
        circle_ = db_.GetFieldCount();
        ASSERT_TRUE(db_.AddField(kFieldCircle, 0, 0));
        ASSERT_TRUE(db_.AddField(kFieldInteger, 0, 0));
        db_.SetRecordCount(4);
    }
    void Set(int32_t record, const std::vector<uint8_t>& cell)
    {
        ASSERT_EQ(db_.SetValue(circle_, record, cell.data(), 0, int32_t(cell.size())), 1);
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }

    QemLayer* layer_ = nullptr;
    QemDb db_;
    int32_t circle_ = -1;
};

TEST_F(AttrCircleTest, PixelRadiusAroundTheDevicePoint)
{
    Set(1, CircleCell(20, 1, kRed, kGreen));
    QemPaint paint;
    BindCentred(paint);
    ASSERT_EQ(paint.DrawAttrCircle(1, _FPOINT(0, 0, 0), &db_, circle_), 1);
    // 96 dpi on a 96-dpi screen: 20 pixels.
    EXPECT_EQ(At(100, 100), Rgb(kGreen));
    EXPECT_EQ(At(100 + 15, 100), Rgb(kGreen));
    EXPECT_EQ(At(100, 100 - 15), Rgb(kGreen));
    EXPECT_EQ(At(100 + 20, 100), Rgb(kRed)) << "the outline";
    EXPECT_EQ(At(100 + 23, 100), qRgb(255, 255, 255));
    EXPECT_EQ(At(100 + 16, 100 + 16), qRgb(255, 255, 255)) << "round, not a box";
}

TEST_F(AttrCircleTest, NoValueWrongFieldAndUnconvertibleRadiusDrawNothing)
{
    std::vector<uint8_t> wrong = CircleCell(20, 1, kRed, kGreen);
    Put<int32_t>(wrong, 0, 1500);
    Set(1, wrong);
    Set(3, CircleCell(std::nan(""), 1, kRed, kGreen));
    Set(4, CircleCell(1e300, 2, kRed, kGreen));
    db_.SetValueInt(circle_ + 1, 1, 1528);
    QemPaint paint;
    BindCentred(paint);
    struct Case {
        int32_t record, field;
        const char* what;
    } cases[] = {
        {1, circle_, "size word 1500"},
        {2, circle_, "an unset cell"},
        {3, circle_, "a radius that is not a number"},
        {4, circle_, "a radius of 1e300 metres"},
        {1, circle_ + 1, "an integer field whose value reads 1528"},
        {1, 99, "no such field"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paint.DrawAttrCircle(c.record, _FPOINT(0, 0, 0), &db_, c.field), 0) << c.what;
    EXPECT_EQ(paint.DrawAttrCircle(1, _FPOINT(0, 0, 0), nullptr, circle_), 0);
    for (int y = 0; y < 200; y += 5)
        for (int x = 0; x < 200; x += 5) ASSERT_EQ(At(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(AttrCircleTest, MetreRadiusStaysRoundInATurnedView)
{
    double dx = 0, dy = 0;
    const _FPOINT at(0, 0, 0);
    ASSERT_TRUE(layer_->MetresToDataLength(30, &dx, &dy, &at));
    ASSERT_GT(dx, 0);
    const double metres = 30 * 40 / dx;  // 40 map units (pixels) across the radius
    Set(1, CircleCell(metres, 2, kRed, kGreen));
    for (double degrees : {0.0, 30.0}) {
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint, degrees * std::acos(-1.0) / 180);
        ASSERT_EQ(paint.DrawAttrCircle(1, at, &db_, circle_), 1) << degrees;
        POINT c;
        paint.MapToDevice(at, c);
        // A true circle of radius 40 in either view (the turned box of its
        // corners would be a 15 x 55 ellipse at 30 degrees).
        for (const POINT& o : {POINT{34, 0}, POINT{-34, 0}, POINT{0, 34}, POINT{0, -34}, POINT{24, 24}})
            EXPECT_EQ(At(c.x + o.x, c.y + o.y), Rgb(kGreen)) << degrees << ": " << o.x << "," << o.y;
        for (const POINT& o : {POINT{45, 0}, POINT{0, 45}, POINT{0, -45}, POINT{31, 31}})
            EXPECT_EQ(At(c.x + o.x, c.y + o.y), qRgb(255, 255, 255)) << degrees << ": " << o.x << "," << o.y;
    }
    // Wholly outside the view: nothing drawn, and that is no failure.
    image_.fill(Qt::white);
    QemPaint paint;
    BindCentred(paint);
    EXPECT_EQ(paint.DrawAttrCircle(1, _FPOINT(5000, 5000, 0), &db_, circle_), 1);
    EXPECT_EQ(At(100, 100), qRgb(255, 255, 255));
}

TEST_F(AttrCircleTest, OnlyTranslucentBrushesBlendAndOnlyTheEllipse)
{
    struct Case {
        int alpha;
        bool blends;
    } cases[] = {{0, false}, {255, false}, {1, true}, {128, true}, {254, true}};
    for (const Case& c : cases) {
        image_.fill(QColor(0, 0, 255));
        QemPaint paint;
        BindCentred(paint);
        PolBrush red;
        red.Color = kRed;
        red.Alpha = uint8_t(c.alpha);
        ASSERT_EQ(paint.DrawStyledEllipse(40, 40, 160, 160, &red, nullptr), 1);
        const QRgb mid = At(100, 100);
        if (c.blends) {
            EXPECT_NEAR(qRed(mid), c.alpha, 2) << c.alpha;
            EXPECT_NEAR(qBlue(mid), 255 - c.alpha, 2) << c.alpha;
        } else {
            EXPECT_EQ(mid, qRgb(255, 0, 0)) << c.alpha;
        }
        // Inside the box, outside the ellipse: the ground as it was.
        for (const POINT& p : {POINT{42, 42}, POINT{158, 42}, POINT{42, 158}, POINT{158, 158}})
            EXPECT_EQ(At(p.x, p.y), qRgb(0, 0, 255)) << c.alpha << " at " << p.x << "," << p.y;
    }
}

TEST_F(AttrCircleTest, GradientsCentreOnTheEllipse)
{
    ZuGdiManager* manager = ZuGdiManager::GetInstance();
    manager->Start();
    const int savedFill = manager->PolFill;
    manager->PolFill = 1;
    std::unique_ptr<ZuGdi> gdi(manager->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    // Path gradients from the centre (3: at the centre point, 4: along the
    // outline, 5: both) in an ellipse off the image's centre.
    for (uint8_t mode : {3, 4, 5}) {
        image_.fill(Qt::white);
        QemPaint paint;
        BindCentred(paint, 0, gdi.get());
        PolBrush b;
        b.Color = kRed;
        b.ColorTP = kBlue;
        b.Mode = mode;
        ASSERT_EQ(paint.DrawStyledEllipse(20, 40, 120, 100, &b, nullptr), 1) << int(mode);
        const QRgb centre = At(70, 70), left = At(40, 70), right = At(100, 70), up = At(70, 52),
                   down = At(70, 88);
        EXPECT_NE(centre, left) << int(mode) << ": a gradient, not a flat fill";
        for (const auto& [a, b2] : {std::pair{left, right}, std::pair{up, down}}) {
            EXPECT_NEAR(qRed(a), qRed(b2), 8) << int(mode) << ": symmetric about the ellipse's centre";
            EXPECT_NEAR(qBlue(a), qBlue(b2), 8) << int(mode);
        }
        EXPECT_EQ(At(22, 42), qRgb(255, 255, 255)) << int(mode) << ": the box's corner stays";
    }
    gdi.reset();
    manager->PolFill = savedFill;
    manager->Stop();
}

}  // namespace
