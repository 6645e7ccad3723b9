/*
 * Draws sketch shapes into a small image and checks single pixels, or counts of dark pixels in a
 * box, against positions worked out by hand. The fixture owns a shape container that the helpers
 * fill; drawing builds a new paint object over that container, so a test can change shapes between
 * two draws. Most cases call the container drawing directly, and one goes through pass 8001 to
 * check which containers take part. The segment shortening is tested alone, without an image.
 */
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_qshape.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

using paint_testing::Rgb;

// Makes inherited members public, so that the tests can run a pass by its code and set the text
// limits by hand.
class ShapePaint : public QemPaint {
public:
    using QemPaint::maxTextPixels_;
    using QemPaint::minTextPixels_;
    using QemPaint::RunGlobalCode;
    using QemPaint::sysEnv_;
};

// Map (x, y) lands on device (x + 100, 50 - y); one map unit to the pixel.
class QShapePaintTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        // Drawing a container returns 0 without a current layer, so each test needs this one.
        layer_ = AddCurrentLayer(QStringLiteral("chart"));
    }
    // Replaces the previous paint object, so a reference kept from an earlier call is no longer
    // valid and settings made on that object are lost.
    ShapePaint& Paint()
    {
        paint_ = std::make_unique<ShapePaint>();
        BindCentred(*paint_);
        return *paint_;
    }
    // The container takes ownership; the raw pointer stays usable for changing the shape for as
    // long as the shape is in the set.
    QShapeV* Line(int type, std::initializer_list<_FPOINT> points, COLORREF colour, float width = 1.0f)
    {
        auto v = std::make_unique<QShapeV>();
        v->Type = type;
        for (const _FPOINT& p : points) v->Points.Add(p);
        v->Color = int32_t(colour);
        v->Width = width;
        QShapeV* raw = v.get();
        EXPECT_EQ(set_.AddShape(std::move(v)), 1);
        return raw;
    }
    QShapeS* Symbol(int type, _FPOINT at, COLORREF colour, float size = 3.0f)
    {
        auto s = std::make_unique<QShapeS>();
        s->Type = type;
        s->Pos = at;
        s->Size = size;
        s->Color = int32_t(colour);
        QShapeS* raw = s.get();
        EXPECT_EQ(set_.AddShape(std::move(s)), 1);
        return raw;
    }
    // Black by default, so that DarkIn can count the glyphs' pixels.
    QShapeT* Text(const QString& text, _FPOINT at, float height)
    {
        auto t = std::make_unique<QShapeT>();
        t->Type = 91;
        t->Text = text;
        t->Pos = at;
        t->Height = height;
        t->Color = 0;
        QShapeT* raw = t.get();
        EXPECT_EQ(set_.AddShape(std::move(t)), 1);
        return raw;
    }
    int Draw(int kindBits = 0) { return Paint().DrawQShapeSet(&set_, kindBits, nullptr); }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    // Counts the pixels darker than mid grey; x1 and y1 are not included. A box one pixel wide
    // across a line measures its thickness.
    int DarkIn(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += qGray(image_.pixel(x, y)) < 128;
        return n;
    }

    QemLayer* layer_ = nullptr;
    QemQShape set_;
    // Declared after the container, so it is destroyed first and does not outlive the shapes it
    // was given.
    std::unique_ptr<ShapePaint> paint_;
    const QRgb white_ = qRgb(255, 255, 255);
};

TEST(ShortenSegmentEnd, MovesTheEndTowardsTheStartTruncating)
{
    struct Case {
        POINT end, start;
        double distance;
        POINT want;
    } cases[] = {
        {{10, 0}, {0, 0}, 3, {7, 0}},      {{10, 10}, {0, 0}, 5, {6, 6}},  // 10 - 3.54 truncated
        {{-10, 0}, {0, 0}, 3, {-7, 0}},     // towards zero on the negative side
        {{10, 0}, {0, 0}, 0, {10, 0}},      // no distance
        {{10, 0}, {0, 0}, -4, {10, 0}},     // nor a negative one
        {{5, 5}, {5, 5}, 3, {5, 5}},        // coincident points
        {{0, 0}, {0, 100}, 12.9, {0, 12}},  // down the screen
    };
    for (const Case& c : cases) {
        POINT end = c.end;
        ShortenSegmentEnd(end, c.start, c.distance);
        EXPECT_EQ(end.x, c.want.x) << c.end.x << "," << c.end.y << " by " << c.distance;
        EXPECT_EQ(end.y, c.want.y) << c.end.x << "," << c.end.y << " by " << c.distance;
    }
}

TEST_F(QShapePaintTest, PolylineAtItsDevicePointsAndHiddenShapesAreLeftOut)
{
    // On the device the line runs (20,30), (100,30), (100,70), and the hidden one lies at y 80.
    Line(1, {{-80, 20}, {0, 20}, {0, -20}}, RGB(255, 0, 0));
    QShapeV* hidden = Line(1, {{-80, -30}, {80, -30}}, RGB(0, 0, 255));
    hidden->Hide = 1;
    ASSERT_EQ(Draw(), 1);
    EXPECT_EQ(At(60, 30), Rgb(RGB(255, 0, 0)));
    EXPECT_EQ(At(100, 50), Rgb(RGB(255, 0, 0)));
    // The middle of the straight way from the last point back to the first: white shows that an
    // open line is not closed.
    EXPECT_EQ(At(60, 50), white_);
    EXPECT_EQ(At(100, 80), white_) << "hidden";
}

TEST_F(QShapePaintTest, WidthFollowsTheScaleUnlessFixed)
{
    // 2 mm at 96 dpi: 7.6 px fixed; unfixed at twice the reference scale's
    // view, 15 px.
    layer_->SetScaleDenomi(50000);
    QShapeV* fixed = Line(1, {{-90, 30}, {-10, 30}}, RGB(0, 0, 0), 2.0f);
    fixed->Fix = 1;
    QShapeV* following = Line(1, {{10, 0}, {90, 0}}, RGB(0, 0, 0), 2.0f);
    following->Fix = 0;
    ASSERT_EQ(Draw(), 1);
    // Each box is a single pixel column across one of the lines, which lie at y 20 and y 50, so
    // the count is the line's width.
    const int fixedWidth = DarkIn(50, 51, 0, 50), followWidth = DarkIn(150, 151, 30, 70);
    EXPECT_NEAR(fixedWidth, 8, 1);
    EXPECT_NEAR(followWidth, 15, 1);
}

TEST_F(QShapePaintTest, ArrowFixShortensTheLineUnderTheHead)
{
    // Width 1 mm (3.8 px), head 6 mm (22.7 px): the line stops 13 px short
    // of the tip at x 170; without the setting the line reaches the tip and
    // the head sits 7.6 px beyond it.
    auto draw = [&](int fix) {
        // The setting is written and the cached settings are dropped before Draw builds its new
        // paint object.
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("ArrowFix"), fix);
        PaintSettings::Forget();
        image_.fill(Qt::white);
        // Takes out the line of the previous run, so that one arrow is in the picture at a time.
        set_.RemoveShape(1, 1);
        QShapeV* v = Line(5, {{-80, 0}, {70, 0}}, RGB(0, 0, 0));
        v->Arrow = 6.0f;
        ASSERT_EQ(Draw(), 1);
    };
    draw(1);
    EXPECT_GT(DarkIn(165, 171, 48, 53), 0) << "the head reaches the tip";
    EXPECT_EQ(DarkIn(172, 200, 0, 100), 0) << "nothing beyond the tip";
    EXPECT_GT(DarkIn(100, 101, 40, 60), 2) << "the line";
    draw(0);
    // The tip is at x 170 and the shift is 7.6 px, so the head ends near 178 and nothing is dark
    // from 180 on.
    EXPECT_GT(DarkIn(172, 178, 48, 53), 0) << "the head moved past the end";
    EXPECT_EQ(DarkIn(180, 200, 0, 100), 0);
}

TEST_F(QShapePaintTest, StartArrowWithFlagBitZero)
{
    QShapeV* v = Line(5, {{-60, 0}, {60, 0}}, RGB(0, 0, 0));
    v->Arrow = 6.0f;
    v->ArrowFlag = 1;
    ASSERT_EQ(Draw(), 1);
    // The head's base is wider than the line at both ends.
    EXPECT_GT(DarkIn(40, 60, 35, 46), 0) << "start head";
    EXPECT_GT(DarkIn(140, 160, 35, 46), 0) << "end head";
    EXPECT_EQ(DarkIn(80, 120, 35, 46), 0) << "the line itself is thin";
}

TEST_F(QShapePaintTest, CircleRectangleAndAnOpenPolygonRing)
{
    // On the device the centre is (40, 50) and the radius 30. A width of 0 means no outline, so
    // the fill's own edge is tested.
    QShapeV* circle = Line(3, {{-60, 0}, {-30, 0}}, RGB(0, 0, 0), 0.0f);
    circle->FillType = 0;
    circle->FillColor = int32_t(RGB(0, 200, 0));
    // Three points, not closed: the ring closes itself, its third side drawn.
    QShapeV* triangle = Line(4, {{10, -30}, {90, -30}, {10, 30}}, RGB(255, 0, 0), 0.5f);
    triangle->FillType = 0;
    triangle->FillColor = int32_t(RGB(0, 0, 255));
    ASSERT_EQ(Draw(), 1);
    const QRgb green = Rgb(RGB(0, 200, 0));
    EXPECT_EQ(At(40, 50), green);
    EXPECT_EQ(At(40 + 28, 50), green);
    EXPECT_EQ(At(40 + 33, 50), white_);
    // 23 pixels off in both directions is 32.5 from the centre: beyond the radius of 30 but within
    // the box.
    EXPECT_EQ(At(40 + 23, 50 - 23), white_) << "outside the circle, inside its box";
    EXPECT_EQ(At(125, 65), Rgb(RGB(0, 0, 255)));
    // The device corners are (110,80), (190,80) and (110,20); this pixel is the middle of the side
    // between the last and the first.
    EXPECT_EQ(qRed(At(150, 50)), 255) << "the closing side from (90,-30) to (10,30)";
    EXPECT_EQ(At(180, 40), white_);
}

TEST_F(QShapePaintTest, TranslucentRectangleByAlpha)
{
    QShapeV* rect = Line(2, {{-50, 20}, {50, -20}}, RGB(0, 0, 0), 0.0f);
    rect->FillType = 0;
    rect->FillColor = int32_t(RGB(0, 0, 255));
    rect->Alpha = 0.5f;
    ASSERT_EQ(Draw(), 1);
    const QRgb in = At(100, 50);
    // At half alpha, blue over white leaves red and green at about half and blue at 255.
    EXPECT_NEAR(qRed(in), 128, 4);
    EXPECT_EQ(qBlue(in), 255);
    EXPECT_EQ(At(100, 80), white_);
}

TEST_F(QShapePaintTest, TheFiveSymbols)
{
    // 3 mm at 96 dpi: s = 11, h = 5, q = 2.
    const COLORREF c = RGB(200, 0, 0);
    Symbol(11, {-70, 0}, c);           // device (30, 50)
    Symbol(12, {-35, 0}, c);           // (65, 50)
    Symbol(13, {0, 0}, c);             // (100, 50)
    Symbol(14, {35, 0}, c);            // (135, 50)
    Symbol(15, {70, 0}, c);            // (170, 50)
    Symbol(12, {0, 30}, c)->Open = 1;  // (100, 20)
    ASSERT_EQ(Draw(), 1);
    const QRgb on = Rgb(c);
    // Square: 11 pixels from x 25 to 35.
    EXPECT_EQ(At(25, 45), on);
    EXPECT_EQ(At(35, 55), on);
    EXPECT_EQ(At(24, 50), white_);
    EXPECT_EQ(At(36, 50), white_);
    EXPECT_EQ(At(65, 50), on);
    // This pixel is 7.1 from the centre, beyond the half size of 5, so a filled square would fail
    // here.
    EXPECT_EQ(At(60, 45), white_) << "the circle's box corner";
    EXPECT_EQ(At(100, 50), on);
    EXPECT_EQ(At(96, 46), white_) << "the diamond's box corner";
    EXPECT_EQ(At(135, 47), on);
    EXPECT_EQ(At(135, 54), white_) << "below the upward triangle's base (y 52)";
    EXPECT_EQ(At(170, 53), on);
    EXPECT_EQ(At(170, 46), white_) << "above the downward triangle's base (y 48)";
    EXPECT_EQ(At(100, 20), white_) << "open: no fill";
    // The rim lies 5 pixels to the right of the centre at (100, 20).
    EXPECT_EQ(qGreen(At(105, 20)) < 128, true) << "open: its outline";
}

TEST_F(QShapePaintTest, TextsHaloAndSizeLimits)
{
    Text(QStringLiteral("WWW"), {-60, 0}, 5.0f);  // device (40, 50), left-top aligned
    Text(QStringLiteral("WWW"), {40, 0}, 0.5f);   // 1.9 px: not drawn
    ASSERT_EQ(Draw(), 1);
    EXPECT_GT(DarkIn(40, 80, 50, 75), 10);
    EXPECT_EQ(DarkIn(0, 40, 0, 100), 0);
    EXPECT_EQ(DarkIn(0, 200, 0, 49), 0) << "below and right of its point";
    EXPECT_EQ(DarkIn(130, 200, 0, 100), 0) << "too small";

    // Raised to the minimum with MinTextFix; centred and middle aligned.
    image_.fill(Qt::white);
    // The small text moves up and becomes shape number 1, which the next line fetches.
    set_.RemoveShape(1, 1);
    auto* small = static_cast<QShapeT*>(set_.GetShape(1));
    ASSERT_NE(small, nullptr);
    small->Align = 1 | 4;
    ShapePaint& paint = Paint();
    ASSERT_NE(paint.sysEnv_, nullptr);
    paint.sysEnv_->MinTextFix = 1;
    // The limit belongs to this paint object, so the container is drawn through it directly; Draw
    // would build a new one and lose the value.
    paint.minTextPixels_ = 12;
    ASSERT_EQ(paint.DrawQShapeSet(&set_, 0, nullptr), 1);
    EXPECT_GT(DarkIn(130, 151, 40, 61), 5);
    EXPECT_GT(DarkIn(120, 140, 40, 61), 0) << "left of its point: centred";
    EXPECT_EQ(DarkIn(0, 120, 0, 100), 0);
    paint.sysEnv_->MinTextFix = 0;

    // The halo: the contrast colour of black (127, 127, 127) around it.
    image_.fill(Qt::white);
    // 5 mm is 18.9 px, which gives a halo one pixel wide on every side.
    small->Height = 5.0f;
    small->BkMode = 1;
    ASSERT_EQ(Draw(), 1);
    int grey = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 110; x < 180; ++x) grey += At(x, y) == qRgb(127, 127, 127);
    // The text itself is black, so pixels of exactly this grey in quantity come from the halo.
    EXPECT_GT(grey, 10);
}

TEST_F(QShapePaintTest, KindBitsOfTheDisplayMode)
{
    Line(1, {{-90, 30}, {-10, 30}}, RGB(255, 0, 0));
    Symbol(11, {50, 30}, RGB(0, 0, 255));
    Text(QStringLiteral("WWW"), {-60, -10}, 5.0f);
    // The expected flags follow the display byte: 0x40 lines, 0x10 symbols, 0x08 texts, which
    // count once 0x80 is set.
    struct Case {
        int bits;
        bool line, symbol, text;
    } cases[] = {
        {0x01, true, true, true},  // without bit 7: everything
        {0x80 | 0x40 | 0x20 | 0x10, true, true, false},
        {0x80 | 0x08, false, false, true},
        {0x80, false, false, false},
    };
    for (const Case& c : cases) {
        image_.fill(Qt::white);
        ASSERT_EQ(Draw(c.bits), 1);
        EXPECT_EQ(At(50, 20) != white_, c.line) << c.bits;
        EXPECT_EQ(At(150, 20) != white_, c.symbol) << c.bits;
        EXPECT_EQ(DarkIn(40, 80, 60, 85) > 0, c.text) << c.bits;
    }
}

TEST_F(QShapePaintTest, ThePassDrawsTheProjectsContainerAndTheExtraSets)
{
    QemQShape* own = project_.GetQShape();
    ASSERT_NE(own, nullptr);
    auto v = std::make_unique<QShapeV>();
    v->Type = 1;
    v->Points.Add(_FPOINT(-90, 30));
    v->Points.Add(_FPOINT(-10, 30));
    ASSERT_EQ(own->AddShape(std::move(v)), 1);
    Symbol(11, {50, 30}, RGB(0, 0, 255));  // set A

    // Runs the pass and tells whether the project's line at (50, 20) and the extra container's
    // square at (150, 20) were drawn. The display byte 1 lacks bit 0x80, so it shows every kind.
    auto run = [&](int quickShape, int skip, int redraw = 0) {
        image_.fill(Qt::white);
        project_.GetDispMode()->GetParams()->QuickShape = uint8_t(quickShape);
        ShapePaint& paint = Paint();
        paint.SetQShapeSet(0, &set_, nullptr);
        paint.SetQShapeSkipFlags(skip);
        paint.SetDrawOption(redraw);
        EXPECT_TRUE(paint.RunGlobalCode(8001, false));
        return std::make_pair(At(50, 20) != white_, At(150, 20) != white_);
    };
    EXPECT_EQ(run(1, 0), std::make_pair(true, true));
    EXPECT_EQ(run(0, 0), std::make_pair(false, true)) << "0 hides the project's shapes only";
    // Skip bit 1 leaves out the project's shapes, bit 2 the first extra container.
    EXPECT_EQ(run(1, 1), std::make_pair(false, true));
    EXPECT_EQ(run(1, 2), std::make_pair(true, false));
    EXPECT_EQ(run(1, 0, 1), std::make_pair(false, false)) << "not in partial redraws";
}

TEST_F(QShapePaintTest, PointPatternsAtTheirOwnSizeOrTheShapes)
{
    // A 10-unit square at 10 px, centred on its point.
    RenderParams params;
    // The factor is 25.4 / 96 = 0.265 mm for a unit, exactly one pixel at 96 dpi, so the 10 units
    // give 10 px.
    PntPat mark = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(RGB(255, 0, 0))},
                                               float(10 / 10 / (96 / 25.4)));
    // The pattern is found by this range, so a shape with RenderID 7 gets it and one with 99 draws
    // nothing.
    mark.Range0 = mark.Range1 = 7;
    mark.Spot = {5, 5};
    params.AddPntPats(&mark, 1, false);
    auto pattern = [&](_FPOINT at, double size, int id) {
        auto p = std::make_unique<QShapePat>();
        p->Type = 81;
        p->Pos = at;
        p->RenderID = id;
        p->Size = size;
        ASSERT_EQ(set_.AddShape(std::move(p)), 1);
    };
    pattern({-50, 0}, 0, 7);   // (50, 50), 10 px
    // A size in millimetres replaces the pattern's own factor: 8 / 25.4 * 96 = 30.2 px.
    pattern({50, 0}, 8.0, 7);  // (150, 50), 8 mm: 30 px
    pattern({0, 30}, 0, 99);   // no such pattern
    ASSERT_EQ(Paint().DrawQShapeSet(&set_, 0, &params), 1);
    auto redAcross = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += At(x, 50) == qRgb(255, 0, 0);
        return n;
    };
    EXPECT_NEAR(redAcross(30, 70), 10, 2);
    EXPECT_NEAR(redAcross(120, 180), 30, 2);
    EXPECT_EQ(DarkIn(80, 120, 0, 40), 0);
    // Hidden with the symbols.
    image_.fill(Qt::white);
    // The mask shows lines alone; patterns obey the symbol bit, so they go too.
    ASSERT_EQ(Paint().DrawQShapeSet(&set_, 0x80 | 0x40, &params), 1);
    EXPECT_EQ(redAcross(0, 200), 0);
}

TEST_F(QShapePaintTest, TheAntiAliasedSurfaceDrawsTheSameShapes)
{
    // GDI+ must be running while its objects exist, so the inner block destroys the surface and
    // the paint object before Stop.
    ZuGdiManager::GetInstance()->Start();
    {
        std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
        ASSERT_TRUE(gdi);
        Line(1, {{-90, 30}, {-10, 30}}, RGB(255, 0, 0));
        QShapeV* circle = Line(3, {{-50, -20}, {-30, -20}}, RGB(0, 0, 0), 0.0f);
        circle->FillType = 0;
        circle->FillColor = int32_t(RGB(0, 200, 0));
        QShapeV* rect = Line(2, {{10, 40}, {90, 10}}, RGB(0, 0, 0), 0.0f);
        rect->FillType = 0;
        rect->FillColor = int32_t(RGB(0, 0, 255));
        rect->Alpha = 0.5f;
        Symbol(11, {50, -25}, RGB(200, 0, 0));
        ShapePaint paint;
        BindCentred(paint, 0, gdi.get());
        ASSERT_EQ(paint.DrawQShapeSet(&set_, 0, nullptr), 1);
        // Finishes any pending drawing, as the pixels are read straight from the image below.
        gdi->Flush();
    }
    ZuGdiManager::GetInstance()->Stop();
    EXPECT_EQ(At(50, 20), Rgb(RGB(255, 0, 0)));
    EXPECT_EQ(At(50, 70), Rgb(RGB(0, 200, 0)));
    // The circle's centre is (50, 70) and its radius 20, so it ends at y 90.
    EXPECT_EQ(At(50, 95), white_);
    EXPECT_NEAR(qRed(At(150, 25)), 128, 4);
    EXPECT_EQ(qBlue(At(150, 25)), 255);
    EXPECT_EQ(At(150, 75), Rgb(RGB(200, 0, 0)));
    EXPECT_EQ(At(150, 90), white_);
}

}  // namespace
