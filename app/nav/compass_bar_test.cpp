/*
 * Draws the compass into an in-memory image of a plain blue map and checks single pixels, once
 * blended and once copied opaque, and checks the fitting arithmetic by itself. The fixture gives
 * the project an empty system palette; a test adds its pattern there before it loads the compass,
 * because loading copies the pattern. The anti-aliasing switch belongs to the shared drawing
 * manager, so the fixture saves it and puts it back.
 */
#include "app/nav/compass_bar.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <memory>

#include "app/shell/testing/view_fixture.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/testing/widget_environment.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new WidgetTestEnvironment("kiv_app_nav_test"));

using StyleFixtures::SymbolSegment;

// Neither red nor white, so a pixel's colour tells whether the map, the tip or the band is on top.
constexpr QRgb kMap = qRgb(0, 0, 255);

// A rose over (0, 0)-(10, 10): a red tip from y = 5 up to (5, 10) and a
// white band along the bottom (y 0..4).
PntPat Rose(int id = nav::CompassBar::kSymbolId)
{
    // Segment colours are in COLORREF order, with red in the low byte: 0x0000FF is red here,
    // whereas in a QRgb it would be blue.
    PntPat p = StyleFixtures::SymbolPattern({
        SymbolSegment{2, 0xFFFFFF, {{0, 0}, {10, 0}, {10, 4}, {0, 4}}},
        SymbolSegment{2, 0x0000FF, {{3, 5}, {7, 5}, {5, 10}}},
    });
    // Both ends of the range are the same, so the pattern answers to this one ID.
    p.Range0 = p.Range1 = id;
    return p;
}

class CompassBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Anti-aliased drawing running, as the program starts it.
        ZuGdiManager::GetInstance()->Start();
        savedEnabled_ = ZuGdiManager::GetInstance()->Enabled;
        auto palette = RenderParams::Create();
        // The raw pointer is kept for adding patterns later; ownership passes to the project with
        // release(), so it must not be deleted here.
        palette_ = palette.get();
        project_->SetSystemPaletteObject(palette.release());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the switch first, then the manager, and the base
        // fixture last.
        ZuGdiManager::GetInstance()->Enabled = savedEnabled_;
        ZuGdiManager::GetInstance()->Stop();
        ViewTest::TearDown();
    }
    void AddPattern(const PntPat& p) { palette_->AddPntPats(&p, 1, false); }

    // The map (blue) 300 x 200 with the compass drawn into the view's square.
    QImage DrawOnMap(nav::CompassBar& compass, bool smooth)
    {
        ZuGdiManager::GetInstance()->Enabled = smooth ? 1 : 0;
        QImage map(300, 200, QImage::Format_RGB32);
        map.fill(kMap);
        std::unique_ptr<CDC> dc = CDC::FromImage(&map, 96);
        // The right and bottom edges are one less than the full square, so the width is
        // kCompassSize - 1, which gives the 149 pixels the tests reckon with.
        const RECT square{300 - CKiv2View::kCompassSize, 0, 300 - 1, CKiv2View::kCompassSize - 1};
        compass.Draw(dc.get(), square, 96);
        // The context paints into the image, so it is released before the image is handed back.
        dc.reset();
        return map;
    }

    RenderParams* palette_ = nullptr;
    int savedEnabled_ = 1;
};

// Loose enough for the blended tip, whose red is about 220, as well as for the pure red of the
// opaque copy. Blue is left out because the blend lets some through.
bool Reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 60; }

}  // namespace

TEST_F(CompassBarTest, TheRoseTurnsWithTheHeadingAndTheMapShowsThroughWhite)
{
    AddPattern(Rose());
    nav::CompassBar compass;
    compass.LoadSymbol(project_.get());
    ASSERT_EQ(compass.GetSymbol().Range0, nav::CompassBar::kSymbolId);
    // Square 149 x 149 at (150, 0); 14.155 pixels a symbol unit about its
    // centre (224, 74): the tip's inside at symbol (5, 8.5) lies 49.5 pixels
    // above the centre, the white band 14 to 70 pixels below.
    const QImage smooth = DrawOnMap(compass, true);
    // 48 pixels above the centre row 74, which is 48 / 14.155 = 3.4 units, so symbol y is about
    // 8.4, inside the tip.
    const QRgb tip = smooth.pixel(224, 26);
    EXPECT_TRUE(Reddish(tip)) << std::hex << tip;
    // Laid over at 220 of 255: the map's blue shows a little.
    EXPECT_NEAR(qRed(tip), 220, 6);
    // The remaining 35 of 255 parts come from the map: 255 * 35 / 255 = 35.
    EXPECT_NEAR(qBlue(tip), 35, 6);
    EXPECT_EQ(smooth.pixel(224, 120), kMap);  // white lets the map through
    EXPECT_EQ(smooth.pixel(155, 5), kMap);    // outside the rose
    EXPECT_EQ(smooth.pixel(100, 100), kMap);  // outside the square

    const QImage opaque = DrawOnMap(compass, false);
    EXPECT_EQ(opaque.pixel(224, 26), qRgb(255, 0, 0));
    // 46 pixels below the centre is symbol y 1.75, inside the white band, which the plain copy
    // does not make transparent.
    EXPECT_EQ(opaque.pixel(224, 120), qRgb(255, 255, 255));
    EXPECT_EQ(opaque.pixel(155, 5), kMap);

    // A heading of 90 turns the tip to the left of the centre, as the
    // symbol renderer turns.
    compass.SetHeading(90);
    const QImage turned = DrawOnMap(compass, false);
    // The same 48 pixels from the centre as before, now along the row to the left.
    EXPECT_EQ(turned.pixel(176, 74), qRgb(255, 0, 0));
    EXPECT_NE(turned.pixel(224, 26), qRgb(255, 0, 0));
}

TEST_F(CompassBarTest, NoVectorRoseNoCompass)
{
    struct Case {
        const char* what;
        PntPat pattern;
    };
    // Has the right ID, so LoadSymbol takes it; it is Draw that must refuse it, because its data
    // is not a vector symbol.
    PntPat bitmap = StyleFixtures::Pattern(321, 321);
    bitmap.PatternData.Set(StyleFixtures::Dib());
    bitmap.PatternSize = int32_t(bitmap.PatternData.Size());
    const Case cases[] = {
        {"another ID", Rose(320)},
        {"a bitmap 321", bitmap},
        {"321 without data", StyleFixtures::Pattern(321, 321)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh palette, so no pattern of the case before can be found. The last
        // SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        AddPattern(c.pattern);
        nav::CompassBar compass;
        compass.LoadSymbol(project_.get());
        for (bool smooth : {true, false}) {
            const QImage map = DrawOnMap(compass, smooth);
            // Both points would be tip and band if a rose were drawn; unchanged blue shows that
            // Draw left the map alone.
            EXPECT_EQ(map.pixel(224, 26), kMap);
            EXPECT_EQ(map.pixel(224, 120), kMap);
        }
    }
}

TEST_F(CompassBarTest, AProjectWithoutTheRoseKeepsThePreviousOne)
{
    AddPattern(Rose());
    nav::CompassBar compass;
    compass.LoadSymbol(nullptr);
    EXPECT_FALSE(compass.GetSymbol().PatternData.HasData());
    compass.LoadSymbol(project_.get());
    EXPECT_TRUE(compass.GetSymbol().PatternData.HasData());
    // Emptying the palette makes the next lookup fail, and also shows that the compass draws from
    // its own copy.
    palette_->PntPats().clear();
    compass.LoadSymbol(project_.get());
    EXPECT_TRUE(compass.GetSymbol().PatternData.HasData());
    EXPECT_TRUE(Reddish(DrawOnMap(compass, false).pixel(224, 26)));
}

TEST_F(CompassBarTest, AttachingAViewLoadsTheRoseOfItsProject)
{
    AddPattern(Rose());
    AddPlaneLayer(0, 0, 1000, 1000);
    CKiv2View& view = MakeView(300, 200);
    nav::CompassBar compass;
    // Through the view's interface.
    static_cast<::CompassBar&>(compass).SetView(&view);
    static_cast<::CompassBar&>(compass).SetHeading(45);
    // The getters are not part of what was called through the base, so they show that the
    // overrides reached this object.
    EXPECT_EQ(compass.GetView(), &view);
    EXPECT_EQ(compass.GetHeading(), 45);
    EXPECT_TRUE(compass.GetSymbol().PatternData.HasData());
}

TEST(CompassBarFit, TheLimitingSideTakesNinetyFivePercent)
{
    struct Case {
        const char* what;
        double dx, dy, w, h;
        int dpi;
        double size;
    };
    // The expected values are written out per limiting side. Equal proportions give a ratio of
    // exactly 1 and take the width branch, where both sides agree; the 300 x 100 box gives 1 / 3,
    // so the height counts. Doubling the dpi to 192 halves the millimetres.
    const Case cases[] = {
        {"twice as wide in a square: the width limits", 20, 10, 149, 149, 96, 149 * 25.4 / 96 / 20 * 0.95},
        {"twice as high in a square: the height limits", 10, 20, 149, 149, 96, 149 * 25.4 / 96 / 20 * 0.95},
        {"square in a square", 10, 10, 149, 149, 192, 149 * 25.4 / 192 / 10 * 0.95},
        {"square in a wide box: the height limits", 10, 10, 300, 100, 96, 100 * 25.4 / 96 / 10 * 0.95},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(nav::CompassBar::FitSize(c.dx, c.dy, c.w, c.h, c.dpi), c.size, 1e-12) << c.what;
}
