#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <vector>

#include "app/shell/kiv2_app.h"
#include "app/shell/system_env_mgr.h"
#include "app/shell/testing/view_fixture.h"
#include "common/sym/line_symbol.h"
#include "engine/paint/paint_settings.h"
#include "engine/layer/layer_disp.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/style_entries.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"

namespace {

class RecordingCompass : public CompassBar {
public:
    std::vector<RECT> squares;
    double angle = -1;
    CKiv2View* view = nullptr;
    void SetView(CKiv2View* v) override { view = v; }
    void SetHeading(double degrees) override { angle = degrees; }
    void Draw(CDC*, const RECT& square, int) override { squares.push_back(square); }
};

class RecordingOverlays : public Kiv2PaintOverlays {
public:
    std::vector<int> drawn;
    std::vector<QString> lights, ais;
    void DrawOverlay(Kiv2QemPaint&, Overlay which) override { drawn.push_back(which); }
    void DrawLightSectors(Kiv2QemPaint&, QemLayer* layer) override { lights.push_back(layer->GetTitle()); }
    void DrawAisTargets(Kiv2QemPaint&, QemLayer* layer) override { ais.push_back(layer->GetTitle()); }
};

using ViewPaintTest = ViewTest;

QRgb Rgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TEST_F(ViewPaintTest, PaintsOnlyWhenReadyAndNotAttaching)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    CKiv2View& view = MakeView(200, 150, nullptr);
    view.SetAttaching(true);
    view.OnPaint(QRect(0, 0, 200, 150));
    EXPECT_EQ(doc_.setups, 0);
    view.SetAttaching(false);
    // A paint rectangle without width draws nothing.
    view.OnPaint(QRect(0, 0, 0, 150));
    EXPECT_EQ(doc_.setups, 0);
    RECT empty{10, 10, 10, 10};
    QImage image(200, 150, QImage::Format_RGB32);
    auto dc = CDC::FromImage(&image);
    view.DrawMap(dc.get(), &empty, 0);
    EXPECT_EQ(doc_.setups, 0);
    // One painter per paint, with the document's flag marks.
    view.OnPaint(QRect(0, 0, 200, 150));
    EXPECT_EQ(doc_.setups, 1);
    EXPECT_EQ(doc_.flagMarks, 1);
    EXPECT_FALSE(view.IsPainting());
    doc_.ready = false;
    view.OnPaint(QRect(0, 0, 200, 150));
    EXPECT_EQ(doc_.setups, 1);
}

TEST_F(ViewPaintTest, ThePaintBindsTheProgramsLineSymbolObject)
{
    {
        CKiv2App app;
        CLineSymbol* symbols = app.GetLineSymbol();
        ASSERT_NE(symbols, nullptr);
        EXPECT_EQ(CLineSymbol::Global(), symbols);
        symbols->SetGdiPlus(7);  // the painter replaces it with the setting
        AddPlaneLayer(0, 0, 2000, 2000);
        CKiv2View& view = MakeView(200, 150, nullptr);
        EXPECT_EQ(symbols->GetMode(), CLineSymbol::kModeNone);
        view.OnPaint(QRect(0, 0, 200, 150));
        EXPECT_EQ(doc_.setups, 1);
        EXPECT_EQ(symbols->GetMode(), CLineSymbol::kModePaint);
        EXPECT_EQ(symbols->GetGdiplus(), PaintSettings::Current().LineSymbolGDIP);
        // The program loads no definitions.
        EXPECT_EQ(symbols->GetListCount(), 0);
        view_.reset();
    }
    EXPECT_EQ(CLineSymbol::Global(), nullptr);
}

TEST_F(ViewPaintTest, IndirectDrawKeepsTheImageUntilTheNextRedraw)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    project_->GetDispMode()->GetParams()->IndirectDraw = 1;
    CKiv2View& view = MakeView(200, 150, nullptr);
    view.OnPaint(QRect(0, 0, 200, 150));
    const QImage chart = view.GetFrameImage().copy();
    view.OnPaint(QRect(0, 0, 50, 50));
    EXPECT_EQ(doc_.setups, 1);
    EXPECT_TRUE(view.HasCachedImage());
    EXPECT_EQ(view.GetFrameImage(), chart);
    // What a tool draws on the frame stays off the kept picture.
    {
        QPainter mark(&const_cast<QImage&>(view.GetFrameImage()));
        mark.fillRect(0, 0, 20, 20, Qt::red);
    }
    view.OnPaint(QRect(0, 0, 200, 150));
    EXPECT_EQ(view.GetFrameImage(), chart);
    EXPECT_EQ(doc_.setups, 1);
    // Under the start-up hold a redraw changes nothing.
    CKiv2View::SetStartupHold(1);
    view.Redraw(0);
    EXPECT_TRUE(view.HasCachedImage());
    CKiv2View::SetStartupHold(0);
    view.Redraw(0);
    EXPECT_FALSE(view.HasCachedImage());
    view.OnPaint(QRect(0, 0, 200, 150));
    EXPECT_EQ(doc_.setups, 2);
    // A wider window only: rebuilt at the new size.
    view.resize(260, 150);
    view.SetClientRect(FRect(0, 0, 259, 149), 1, 0);
    view.OnPaint(QRect(0, 0, 260, 150));
    EXPECT_EQ(doc_.setups, 3);
}

// What the painter holds of labels kept inside the window, as its marker
// pass sees it.
class ScreenTextProbe : public Kiv2PaintOverlays {
public:
    std::vector<int> inScreen;
    RECT rect{};
    void DrawOverlay(Kiv2QemPaint& p, Overlay which) override
    {
        if (which != kUserMarks) return;
        inScreen.push_back(p.IsTextInScreen());
        rect = p.GetTextScreenRect();
    }
    void DrawLightSectors(Kiv2QemPaint&, QemLayer*) override {}
    void DrawAisTargets(Kiv2QemPaint&, QemLayer*) override {}
};

TEST_F(ViewPaintTest, LabelsKeptInsideTheWindowOnlyOnTheDirectPaint)
{
    ScreenTextProbe probe;
    Kiv2QemPaint::SetOverlays(&probe);
    AddPlaneLayer(0, 0, 2000, 2000);
    CKiv2View& view = MakeView(200, 150, nullptr);
    view.OnPaint(QRect(0, 0, 200, 150));
    project_->GetDispMode()->GetParams()->InScreenText = 1;
    view.OnPaint(QRect(0, 0, 200, 150));
    ASSERT_EQ(probe.inScreen, (std::vector<int>{0, 1}));
    // The whole square chart fitted 135 pixels high in the middle: the
    // labels are kept in the chart, not in the white beside it.
    EXPECT_EQ(probe.rect.left, 32);
    EXPECT_EQ(probe.rect.top, 7);
    EXPECT_EQ(probe.rect.right, 167);
    EXPECT_EQ(probe.rect.bottom, 142);
    // Zoomed in, the chart fills the window.
    ViewPos pos;
    pos.Set(1000, 1000, 400, 300);
    view.SetViewPos(pos, 0);
    view.OnPaint(QRect(0, 0, 200, 150));
    ASSERT_EQ(probe.inScreen, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(probe.rect.left, 0);
    EXPECT_EQ(probe.rect.top, 0);
    EXPECT_EQ(probe.rect.right, 199);
    EXPECT_EQ(probe.rect.bottom, 149);
    // A picture of the view at another size keeps its labels unclipped.
    QImage image(120, 90, QImage::Format_RGB32);
    auto dc = CDC::FromImage(&image);
    view.RenderToDC(dc.get(), &doc_, 120, 90, 0, 0);
    ASSERT_EQ(probe.inScreen.size(), 4u);
    EXPECT_EQ(probe.inScreen[3], 0);
    Kiv2QemPaint::SetOverlays(nullptr);
}

TEST_F(ViewPaintTest, CompassSitsInTheTopRightSquare)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    CKiv2View& view = MakeView(400, 300, nullptr);
    auto compass = std::make_unique<RecordingCompass>();
    RecordingCompass* c = compass.get();
    view.SetCompass(std::move(compass));
    doc_.declination = -7.5;
    EXPECT_EQ(view.ShowCompass(1), 1);
    EXPECT_EQ(view.ShowCompass(1), 0);
    EXPECT_EQ(c->view, &view);
    // Magnetic: minus the declination.
    EXPECT_DOUBLE_EQ(c->angle, 7.5);
    view.OnPaint(QRect(100, 20, 200, 100));
    ASSERT_EQ(c->squares.size(), 1u);
    EXPECT_EQ(c->squares[0].left, 150);
    EXPECT_EQ(c->squares[0].top, 20);
    EXPECT_EQ(c->squares[0].right, 299);
    EXPECT_EQ(c->squares[0].bottom, 169);
}

TEST_F(ViewPaintTest, StartupBackgroundWithProductAndVersion)
{
    CKiv2View view;
    view.SetSplashPicture(QImage());
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    auto dc = CDC::FromImage(&image);
    EXPECT_TRUE(view.OnEraseBkgnd(dc.get()));
    EXPECT_EQ(image.pixel(10, 190), Rgb(CKiv2View::kStartupBackground));
    // The text stands at the top right, in black over a white shadow.
    int dark = 0, white = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 150; x < 300; ++x) {
            dark += image.pixel(x, y) == qRgb(0, 0, 0);
            white += image.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_GT(dark, 10);
    EXPECT_GT(white, 10);
    for (int y = 0; y < 30; ++y) EXPECT_EQ(image.pixel(20, y), Rgb(CKiv2View::kStartupBackground));
}

TEST_F(ViewPaintTest, NightFillUsesBrush200InBlack)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    auto* palette = new RenderParams;
    PolBrush brush;
    brush.Range0 = 200;
    brush.Range1 = 200;
    brush.Color = 0x00FF00;  // drawn black for the night fill
    palette->PolBrushes().push_back(PolBrushEntry(brush));
    project_->SetSystemPaletteObject(palette);
    CKiv2View& view = MakeView(120, 80, nullptr);
    struct Case {
        int night, redrawMode;
        QRgb expected;
    } cases[] = {// By day the renderer fills with the brush's own colour.
                 {1, 0, qRgb(0, 0, 0)},
                 {0, 0, qRgb(0, 255, 0)},
                 {1, 1, qRgb(255, 255, 255)}};
    for (const Case& c : cases) {
        doc_.setup = [&](Kiv2QemPaint& p) {
            p.NightMode = c.night;
            p.SetDrawOption(c.redrawMode);
        };
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        auto dc = CDC::FromImage(&image);
        view.RenderToDC(dc.get(), &doc_, 120, 80, 0, 1);
        EXPECT_EQ(image.pixel(60, 20), c.expected) << c.night << " " << c.redrawMode;
        EXPECT_EQ(palette->GetPolBrush(200, true)->Color, 0x00FF00u);
    }
    EXPECT_EQ(doc_.flagMarks, 0);
}

TEST_F(ViewPaintTest, OverlaysFollowInTheirOrder)
{
    RecordingOverlays overlays;
    Kiv2QemPaint::SetOverlays(&overlays);
    using O = Kiv2PaintOverlays;
    {
        Kiv2QemPaint p;
        p.DrawMarkers();
        EXPECT_EQ(overlays.drawn, (std::vector<int>{O::kUserMarks, O::kMarkerLines, O::kMarkerPoints,
                                                    O::kRoutes, O::kBearingMarks}));
    }
    overlays.drawn.clear();
    {
        // The index map: only the track and the own ship of a fix.
        Kiv2QemPaint p;
        p.IndexMapMode = 1;
        p.ShipValid = 1;
        p.SenseAreaDisp = 1;
        p.Track = {_FPOINT(0, 0), _FPOINT(1, 1)};
        p.DrawMarkers();
        EXPECT_EQ(overlays.drawn, (std::vector<int>{O::kTrack, O::kOwnShip}));
    }
    overlays.drawn.clear();
    {
        Kiv2QemPaint p;
        p.ShipValid = 1;
        p.SenseAreaDisp = 1;
        p.Track = {_FPOINT(0, 0), _FPOINT(1, 1)};
        p.DrawMarkers();
        EXPECT_EQ(overlays.drawn.size(), 8u);
        EXPECT_EQ(overlays.drawn[6], O::kSenseArea);
    }
    overlays.drawn.clear();
    {
        // Plan mode (no fix): the trip's track alone; a lost fix has no
        // sense area.
        Kiv2QemPaint p;
        p.IndexMapMode = 1;
        p.Track = {_FPOINT(0, 0), _FPOINT(1, 1)};
        p.DrawMarkers();
        EXPECT_EQ(overlays.drawn, (std::vector<int>{O::kTrack}));
        overlays.drawn.clear();
        p.IndexMapMode = 0;
        p.ShipValid = 1;
        p.ShipLost = 1;
        p.SenseAreaDisp = 1;
        p.DrawMarkers();
        EXPECT_EQ(overlays.drawn.size(), 7u);
        EXPECT_EQ(overlays.drawn.back(), O::kOwnShip);
    }
    Kiv2QemPaint::SetOverlays(nullptr);
}

TEST_F(ViewPaintTest, EscapeCancelsTheRestOfThePaint)
{
    RecordingOverlays overlays;
    Kiv2QemPaint::SetOverlays(&overlays);
    int asked = 0;
    Kiv2QemPaint::SetEscapeTest([&] { return ++asked == 1; });
    {
        Kiv2QemPaint p;
        EXPECT_EQ(p.IsCancelled(), 1);
        // Remembered although the key is up now.
        EXPECT_EQ(p.IsCancelled(), 1);
        p.DrawMarkers();
        EXPECT_TRUE(overlays.drawn.empty());
    }
    Kiv2QemPaint::SetEscapeTest(nullptr);
    Kiv2QemPaint::SetOverlays(nullptr);
}

TEST_F(ViewPaintTest, PointPassHooksAndIndexMapFilters)
{
    RecordingOverlays overlays;
    Kiv2QemPaint::SetOverlays(&overlays);
    auto layer = [](const QString& title) {
        auto l = std::make_unique<QemLayer>();
        l->SetTitle(title);
        l->GetLayerDisp(4, 0)->LDShape[5] = 1;
        return l;
    };
    const uint8_t shown[4] = {1, 0, 0, 1};
    auto ais = layer(QStringLiteral("AIS"));
    auto lights = layer(QStringLiteral("沿岸灯台"));
    auto route = layer(QStringLiteral("航路標識点"));
    {
        Kiv2QemPaint p;
        p.SetPaintLayer(ais.get());
        EXPECT_EQ(p.DrawPoints(shown, 0, Kiv2QemPaint::kPassPointLabels), 0);
        EXPECT_EQ(overlays.ais, std::vector<QString>{QStringLiteral("AIS")});
        // Other passes leave the AIS layer to the base painter.
        p.DrawPoints(shown, 0, 420);
        EXPECT_EQ(overlays.ais.size(), 1u);
        p.SetPaintLayer(lights.get());
        p.DrawPoints(shown, 0, Kiv2QemPaint::kPassPointLabels);
        EXPECT_EQ(overlays.lights.size(), 1u);
        // The layer's own records are not changed by a paint.
        EXPECT_EQ(lights->GetLayerDisp(4, 1)->LDShape[5], 0);
        EXPECT_TRUE(p.GetForcePointSymbols());
    }
    {
        Kiv2QemPaint p;
        p.IndexMapMode = 1;
        p.SetPaintLayer(route.get());
        p.DrawPoints(shown, 0, Kiv2QemPaint::kPassPointLabels);
        EXPECT_TRUE(overlays.lights.size() == 1u);
        EXPECT_FALSE(p.GetForcePointSymbols());
        // Nor the AIS targets, which would cover the small chart.
        p.SetPaintLayer(ais.get());
        p.DrawPoints(shown, 0, Kiv2QemPaint::kPassPointLabels);
        EXPECT_EQ(overlays.ais.size(), 1u);
        auto index = layer(QStringLiteral("索引図"));
        p.SetPaintLayer(index.get());
        EXPECT_EQ(p.DrawPolygons(shown, 0, 300, nullptr), 0);
        // Outside the index map the renderer's polygon pass draws the layer.
        p.IndexMapMode = 0;
        p.DrawPolygons(shown, 0, 300, nullptr);
    }
    // Label heights of the place names: a setting out of 0..4 counts as 0.
    for (int fontSize2 : {0, 7, -1}) EXPECT_DOUBLE_EQ(Kiv2QemPaint::PlaceNameLabelHeight(fontSize2, 96), 2.0);
    EXPECT_DOUBLE_EQ(Kiv2QemPaint::PlaceNameLabelHeight(4, 192), 12.0);
    Kiv2QemPaint::SetOverlays(nullptr);
}

TEST_F(ViewPaintTest, TheDocumentsFlagMarksAreDrawnOnTheView)
{
    AddPlaneLayer(0, 0, 2000, 2000);
    auto* palette = new RenderParams;
    PntPat mark =
        StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(0x0000FF)}, float(1 / (96 / 25.4)));
    mark.Range0 = mark.Range1 = 301;
    mark.Spot = {5, 5};
    palette->AddPntPats(&mark, 1, false);
    project_->SetSystemPaletteObject(palette);
    CKiv2View& view = MakeView(200, 150, nullptr);
    _FPOINT plain, numbered;
    ASSERT_TRUE(view.ClientToWorld(POINT{50, 100}, plain));
    ASSERT_TRUE(view.ClientToWorld(POINT{150, 100}, numbered));
    _FLAGMARK a, b;
    a.point = plain;
    b.point = numbered;
    b.kind = 1;
    b.number = 7;
    doc_.marks = {a, b};
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto dc = CDC::FromImage(&image);
    view.RenderToDC(dc.get(), &doc_, 200, 150, 0, 0);
    EXPECT_EQ(doc_.flagMarks, 1);
    auto count = [&](QRgb colour, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += image.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(qRgb(255, 0, 0), 46, 96, 54, 104), 40) << "the plain mark's square on its point";
    // The numbered one: a light yellow callout above the point, its number
    // in red, and no square.
    EXPECT_GT(count(Rgb(0xDCFFFF), 135, 60, 165, 95), 60);
    EXPECT_GT(count(qRgb(255, 0, 0), 135, 60, 165, 95), 5);
    EXPECT_EQ(count(qRgb(255, 0, 0), 146, 96, 154, 104), 0);
}

// The view's redraw call with a partial option: the element painters draw
// only what changed, and the corner overlay waits for a full paint.
TEST_F(ViewPaintTest, APartialRedrawDrawsOnlyChangedArcsAndNoCornerOverlay)
{
    QemLayer* layer = AddPlaneLayer(0, 0, 2000, 2000);
    auto* palette = new RenderParams;
    ArcPen pen;
    pen.Range0 = pen.Range1 = 100;
    pen.Color = 0xFF0000;  // blue
    pen.Width = 0.8f;
    pen.GdiplusFlag = 1;  // the plain route: exact colours
    palette->AddArcPens(&pen, 1, false);
    project_->SetSystemPaletteObject(palette);
    DispModeParams& params = *project_->GetDispMode()->GetParams();
    params.Foreground.ArcLine = 1;
    params.CornerOverlay = 0x1A;
    LayerDisp disp = *layer->GetLayerDisp(1, 0);
    disp.LDShape[0] = 1;
    layer->SetLayerDisp(1, 0, disp);
    struct Probe : CornerOverlay {
        void Draw(CDC*, const FRect&, int, int, double) override { ++calls; }
        int calls = 0;
    } probe;
    doc_.setup = [&](Kiv2QemPaint& p) { p.SetCornerOverlay(&probe); };
    CKiv2View& view = MakeView(200, 150, nullptr);
    // One arc across the window at row 50, one at row 100 flagged as changed.
    for (const auto& [row, flag] : {std::pair{50, 0u}, std::pair{100, 0x20000000u}}) {
        _FPOINT a, b;
        ASSERT_TRUE(view.ClientToWorld(POINT{40, row}, a));
        ASSERT_TRUE(view.ClientToWorld(POINT{160, row}, b));
        const _FPOINT pts[] = {a, b};
        layer->GetArc(layer->AddArc(pts, 2, -1))->Flag = flag;
    }
    auto blueIn = [](const QImage& image, int row) {
        int n = 0;
        for (int y = row - 3; y <= row + 3; ++y)
            for (int x = 60; x < 140; ++x) n += image.pixel(x, y) == qRgb(0, 0, 255);
        return n;
    };
    QImage image(200, 150, QImage::Format_RGB32);
    for (int option : {0, 1}) {
        image.fill(Qt::white);
        auto dc = CDC::FromImage(&image);
        view.DrawMap(dc.get(), nullptr, option);
    }
    // After the full paint and the partial one: one overlay, and the
    // partial picture holds the changed arc alone.
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(blueIn(image, 50), 0);
    EXPECT_GT(blueIn(image, 100), 60);
    image.fill(Qt::white);
    {
        auto dc = CDC::FromImage(&image);
        view.DrawMap(dc.get(), nullptr, 0);
    }
    EXPECT_EQ(probe.calls, 2);
    EXPECT_GT(blueIn(image, 50), 60);
    EXPECT_GT(blueIn(image, 100), 60);
}

}  // namespace
