#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "common/sym/line_symbol.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "engine/style/testing/style_fixtures.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

constexpr COLORREF kSea = 0xFF0000, kLand = 0x00FF00, kWhite = 0xFFFFFF;

using paint_testing::Rgb;

PolBrush Brush(int id, COLORREF colour, uint8_t alpha = 0)
{
    PolBrush b;
    b.Range0 = b.Range1 = id;
    b.Color = colour;
    b.Alpha = alpha;
    return b;
}

class PolygonPaintTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Areas"));
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.PolFill = 1;
        LayerDisp disp = *layer_->GetLayerDisp(3, 0);
        disp.LDShape[0] = 1;
        layer_->SetLayerDisp(3, 0, disp);

        auto* palette = new RenderParams;
        const PolBrush background = Brush(200, kWhite);
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);

        params_ = new RenderParams;
        params_->SetTitle(QStringLiteral("AreaBrushes"));
        const PolBrush brushes[] = {Brush(1, kSea), Brush(2, kLand)};
        params_->AddPolBrushes(brushes, 2, false);
        ASSERT_TRUE(project_.AddRenderParams(params_));
        layer_->SetRenderTitle(3, QStringLiteral("AreaBrushes"));
        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(0)->RenderKey = 1;
        layer_->SetElmDb(3, db, 1);

        ZuGdiManager::GetInstance()->Start();
    }
    void TearDown() override
    {
        PaintTest::TearDown();
        ZuGdiManager::GetInstance()->Stop();
    }
    // A square polygon of one closed arc under `parent` (0: top level).
    int32_t Square(double x0, double y0, double x1, double y1, int key, int32_t parent)
    {
        const _FPOINT ring[] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
        int32_t arc = layer_->AddArc(ring, 5, -1);
        const int32_t pol = layer_->AddPol(&arc, 1, -1, parent);
        layer_->GetElmDb(3)->SetValueInt(0, pol, key);
        return pol;
    }
    void Bind(QemPaint& paint) { BeginPaint(paint, 100, 50); }
    // The same view, drawn through a smooth surface (may be null).
    void BindSmooth(QemPaint& paint, ZuGdi* gdi)
    {
        ZuRotRect view;
        view.Set(100, 50, 200, 100);
        const FRect device(0, 0, 200, 100);
        paint.BeginPaint(gdi, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
    }
    QRgb At(QemPaint& paint, double x, double y)
    {
        POINT d;
        paint.MapToDevice(_FPOINT(x, y), d);
        return image_.pixel(d.x, d.y);
    }

    QemLayer* layer_ = nullptr;
    RenderParams* params_ = nullptr;
};

TEST_F(PolygonPaintTest, RingBuilderDropsWhatCannotBeSeen)
{
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);  // binds the layer and its transform
    const double step = paint.GetPixelStepX();
    ASSERT_GT(step, 0);

    paint.BeginPolygon();
    paint.AddPolygonVertex(_FPOINT(50, 50, 0), 0);
    paint.AddPolygonVertex(_FPOINT(60, 50, 0), 0);
    paint.AddPolygonVertex(_FPOINT(60 + step / 10, 50, 0), 0);  // sub-pixel: dropped
    EXPECT_EQ(paint.GetRingCount(), 2);
    paint.AddPolygonVertex(_FPOINT(60 + step / 10, 50, 0), 1);  // forced, same device point: dropped
    EXPECT_EQ(paint.GetRingCount(), 2);
    EXPECT_EQ(paint.GetRingFlags()[0], 2) << "the ring's first vertex";

    // A run beyond the left edge keeps its first and latest vertex.
    paint.BeginPolygon();
    for (int i = 0; i < 6; ++i) paint.AddPolygonVertex(_FPOINT(-50, 10 + i * 10, 0), 0);
    EXPECT_EQ(paint.GetRingCount(), 3) << "the ring's start (its own flag), then the run's first and latest";

    // The 2001st vertex grows both buffers by another 2000 entries.
    QemPaint fresh;
    Bind(fresh);
    ASSERT_EQ(fresh.Draw(), 1);
    fresh.BeginPolygon();
    for (int i = 0; i < 2000; ++i) fresh.AddPolygonVertex(_FPOINT(10 + (i % 2) * 100, 10 + i * 0.04, 0), 1);
    EXPECT_EQ(fresh.GetRingCapacity(), 2000);
    fresh.AddPolygonVertex(_FPOINT(150, 90, 0), 1);
    EXPECT_EQ(fresh.GetRingCapacity(), 4000);
}

TEST_F(PolygonPaintTest, FillRoutesAndFailures)
{
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    PolygonFillState& fs = *paint.GetPolygonFillState();
    const PolBrush solid = Brush(0, kSea);
    fs.fillEnabled = 1;
    fs.brush = &solid;
    auto ring = [&](std::initializer_list<_FPOINT> pts) {
        paint.BeginPolygon();
        for (const _FPOINT& p : pts) paint.AddPolygonVertex(p, 1);
    };
    ring({{10, 10, 0}, {10, 40, 0}});
    EXPECT_EQ(paint.FillPolygon(), 0) << "fewer than three points";
    ring({{10, 10, 0}, {10, 40, 0}, {40, 40, 0}, {40, 10, 0}, {10, 10, 0}});
    EXPECT_EQ(paint.FillPolygon(), 1);
    EXPECT_EQ(At(paint, 25, 25), Rgb(kSea));
    EXPECT_EQ(fs.usedGdiPlus, 0);
    const PolBrush hollow = [] {
        PolBrush b = Brush(0, kLand);
        b.Pattern = 8;
        return b;
    }();
    fs.brush = &hollow;
    EXPECT_EQ(paint.FillPolygon(), 0);
    fs.brush = nullptr;
    EXPECT_EQ(paint.FillPolygon(), 0);

    // A label point is found inside the ring.
    fs.brush = &solid;
    fs.wantLabelPoint = 1;
    ring({{100, 10, 0}, {100, 40, 0}, {140, 40, 0}, {140, 10, 0}, {100, 10, 0}});
    paint.FillPolygon();
    EXPECT_EQ(fs.labelPoint.z, 1.0);
    POINT a, b;
    paint.MapToDevice(_FPOINT(100, 40, 0), a);
    paint.MapToDevice(_FPOINT(140, 10, 0), b);
    EXPECT_GT(fs.labelPoint.x, std::min(a.x, b.x));
    EXPECT_LT(fs.labelPoint.x, std::max(a.x, b.x));
    EXPECT_GT(fs.labelPoint.y, std::min(a.y, b.y));
    EXPECT_LT(fs.labelPoint.y, std::max(a.y, b.y));
}

TEST_F(PolygonPaintTest, SeaIslandLakeByLevels)
{
    const int32_t sea = Square(5, 5, 195, 95, 1, 0);
    const int32_t island = Square(40, 20, 160, 80, 2, sea);
    Square(80, 40, 120, 60, 1, island);  // a lake on the island
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_EQ(At(paint, 20, 50), Rgb(kSea));
    EXPECT_EQ(At(paint, 60, 50), Rgb(kLand));
    EXPECT_EQ(At(paint, 100, 50), Rgb(kSea));
    EXPECT_EQ(At(paint, 2, 2), Rgb(kWhite));
}

TEST_F(PolygonPaintTest, SeeThroughParentIsCutAroundItsChildren)
{
    // A half-transparent sea over a red background: the island ring is cut
    // out of the sea's fill, so the island shows no blue.
    PolBrush& sea = params_->PolBrushes()[0].Brush;
    sea.Alpha = 128;
    const int32_t s = Square(5, 5, 195, 95, 1, 0);
    Square(40, 20, 160, 80, 3, s);  // key 3: no brush, so the island shows what lies beneath
    image_.fill(Qt::red);
    QemPaint paint;
    Bind(paint);
    paint.SetBackgroundDrawn(1);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_EQ(At(paint, 100, 50), qRgb(255, 0, 0));
    const QRgb blended = At(paint, 20, 50);
    EXPECT_GT(qBlue(blended), 100);
    EXPECT_GT(qRed(blended), 100);
}

TEST_F(PolygonPaintTest, BridgedRingShowsNoSeamOnTheAntiAliasedSurface)
{
    QemPaint paint;
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    gdi->SetSmoothingMode(4);
    BindSmooth(paint, gdi.get());
    ASSERT_EQ(paint.Draw(), 1);
    PolygonFillState& fs = *paint.GetPolygonFillState();
    const PolBrush solid = Brush(0, kSea);
    fs.fillEnabled = 1;
    fs.brush = &solid;
    fs.cutHoles = 1;
    // Outer square, a bridge from its first corner to the hole and back.
    const _FPOINT first(10, 10, 0);
    paint.BeginPolygon();
    for (const _FPOINT& p :
         {_FPOINT(10, 10, 0), _FPOINT(10, 90, 0), _FPOINT(190, 90, 0), _FPOINT(190, 10, 0)})
        paint.AddPolygonVertex(p, 0);
    paint.AddPolygonVertex(first, 1);
    fs.ringStartFlag = 2;
    paint.AddPolygonVertex(first, 1);
    fs.ringStartFlag = 1;
    for (const _FPOINT& p :
         {_FPOINT(60, 30, 0), _FPOINT(60, 70, 0), _FPOINT(140, 70, 0), _FPOINT(140, 30, 0)})
        paint.AddPolygonVertex(p, 1);
    fs.ringStartFlag = 2;
    paint.AddPolygonVertex(_FPOINT(60, 30, 0), 1);
    fs.ringStartFlag = 1;
    paint.AddPolygonVertex(first, 1);
    image_.fill(Qt::white);
    ASSERT_EQ(paint.FillPolygon(), 1);
    EXPECT_EQ(fs.usedGdiPlus, 1);
    gdi->Flush();
    EXPECT_EQ(At(paint, 100, 50), Rgb(kWhite)) << "the hole";
    EXPECT_EQ(At(paint, 30, 50), Rgb(kSea));
    // On the bridge line from (10, 10) to (60, 30), halfway.
    EXPECT_EQ(At(paint, 35, 20), Rgb(kSea)) << "no seam along the bridge";
}

TEST(PolygonValueFields, KeyColourAndAlphaFields)
{
    QemDb db;
    db.AddField(kFieldReal, 0, 0);     // 0
    db.AddField(kFieldInteger, 0, 0);  // 1
    db.AddField(kFieldColor, 0, 0);    // 2
    db.AddField(kFieldAlpha, 0, 0);    // 3
    db.AddField(kFieldInteger, 0, 0);  // 4
    struct Case {
        std::vector<uint8_t> flags;
        int32_t value, colour, alpha;
    } const cases[] = {
        {{1, 1, 0, 0, 0}, 1, -1, -1},
        {{1, 0, 0, 0, 0}, 0, -1, -1},
        {{0, 1, 0, 0, 1}, 4, -1, -1},  // the last qualifying field wins
        {{0, 0, 3, 2, 0}, -1, 2, 3},
        {{0, 0, 1, 2, 0}, -1, 2, 3},  // a colour field by its key bit: second pass
        {{}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        PolygonValueFields out;
        ChoosePolygonValueFields(&db, c.flags, out);
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(out.colour, c.colour);
        EXPECT_EQ(out.alpha, c.alpha);
    }
}

TEST_F(PolygonPaintTest, CentrePointDotsInThePenColourOrTheEraseColour)
{
    LayerDisp disp = *layer_->GetLayerDisp(3, 0);
    disp.LDShape[0] = 0;  // no fills: only the dots
    disp.LDShape[3] = 1;
    layer_->SetLayerDisp(3, 0, disp);
    ArcPen dotPen;
    dotPen.Range0 = dotPen.Range1 = 112;
    dotPen.Color = 0x0000FF;
    project_.GetSystemPalette()->AddArcPens(&dotPen, 1, false);
    project_.GetSystemPalette()->PolBrushes()[0].Brush.Color = 0x00FF00;  // the erase colour
    const int32_t a = Square(10, 10, 50, 50, 1, 0);
    const int32_t b = Square(60, 10, 100, 50, 1, 0);
    const int32_t c = Square(110, 10, 150, 50, 1, 0);
    layer_->GetPol(a)->CP = _FPOINT(30, 30, 1);
    layer_->GetPol(b)->CP = _FPOINT(80, 30, 1);
    layer_->GetPol(b)->Flag |= 0x10000000;
    layer_->GetPol(c)->CP = _FPOINT(130, 30, 0);  // no centre set
    QemPaint paint;
    Bind(paint);
    paint.SetBackgroundDrawn(1);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_EQ(At(paint, 30, 30), qRgb(255, 0, 0));
    EXPECT_EQ(At(paint, 80, 30), qRgb(0, 255, 0));
    EXPECT_EQ(At(paint, 130, 30), Rgb(kWhite));
    // ArrowMetric 2.5 mm at 96 dpi: a radius of 5 pixels.
    POINT d;
    paint.MapToDevice(_FPOINT(30, 30, 0), d);
    EXPECT_EQ(image_.pixel(d.x + 4, d.y), qRgb(255, 0, 0));
    EXPECT_EQ(image_.pixel(d.x + 7, d.y), Rgb(kWhite));
}

TEST_F(PolygonPaintTest, ADamagedChildCountIsNotFollowed)
{
    const int32_t sea = Square(5, 5, 195, 95, 1, 0);
    params_->PolBrushes()[0].Brush.Alpha = 128;  // see-through: children would be cut
    LayerPol* p = layer_->GetPol(sea);
    ASSERT_EQ(p->PCH, nullptr);
    p->ChildCount = 5;  // no list behind it
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    p->ChildCount = 0;
}

// Labels: a text field shown as the label, red text, 16 pixels high.
class PolygonLabelTest : public PolygonPaintTest {
protected:
    void SetUp() override
    {
        PolygonPaintTest::SetUp();
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.PolAttrib = 1;
        QemDb* db = layer_->GetElmDb(3);
        name_ = db->GetFieldCount();
        db->AddField(kFieldString, 0, 16);
        db->GetField(name_)->DispKeyF = db->GetField(name_)->DispKeyB = 1;
        LayerDisp disp = *layer_->GetLayerDisp(3, 0);
        disp.Font.lfHeight = -16;
        disp.FontColor = kRed;
        layer_->SetLayerDisp(3, 0, disp);
    }
    void Name(int32_t pol, const char* text)
    {
        ASSERT_TRUE(layer_->GetElmDb(3)->SetValueText(name_, pol, QString::fromUtf8(text)));
    }
    // Red ink in the device box of map rectangle (x0, y0)-(x1, y1).
    int Ink(QemPaint& paint, double x0, double y0, double x1, double y1)
    {
        POINT a, b;
        paint.MapToDevice(_FPOINT(x0, y0), a);
        paint.MapToDevice(_FPOINT(x1, y1), b);
        int n = 0;
        for (int y = std::max(0, std::min(a.y, b.y)); y <= std::min(image_.height() - 1, std::max(a.y, b.y));
             ++y)
            for (int x = std::max(0, std::min(a.x, b.x));
                 x <= std::min(image_.width() - 1, std::max(a.x, b.x)); ++x) {
                const QRgb c = image_.pixel(x, y);
                n += qRed(c) > 160 && qGreen(c) < 100 && qBlue(c) < 100;
            }
        return n;
    }

    static constexpr COLORREF kRed = 0x0000FF;
    int32_t name_ = -1;
};

TEST_F(PolygonLabelTest, LabelsSitInsideTheirPolygonAndOutsideItsHoles)
{
    // The island fills the right half: the sea's widest runs are left of it.
    const int32_t sea = Square(5, 5, 195, 95, 1, 0);
    const int32_t island = Square(110, 10, 190, 90, 2, sea);
    const int32_t hidden = Square(10, 70, 30, 90, 2, 0);
    layer_->GetPol(hidden)->Flag |= 0x8;  // never drawn, never labelled
    Name(sea, "WWW");
    Name(hidden, "WWW");
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_GT(Ink(paint, 5, 5, 110, 95), 0) << "the sea's label";
    EXPECT_EQ(Ink(paint, 110, 10, 190, 90), 0) << "not on the island, a hole of the sea";
    EXPECT_EQ(Ink(paint, 8, 68, 32, 92), 0) << "a polygon flagged 0x8";

    // The island's own label lies on the island.
    Name(island, "WWW");
    image_.fill(Qt::white);
    QemPaint again;
    Bind(again);
    ASSERT_EQ(again.Draw(), 1);
    EXPECT_GT(Ink(again, 110, 10, 190, 90), 0);
}

TEST_F(PolygonLabelTest, APolygonReachingOutOfViewIsLabelledInView)
{
    // Most of the polygon lies far left of the view: its label goes in the
    // part that is seen.
    const int32_t wide = Square(-5000, 10, 60, 90, 2, 0);
    Name(wide, "WWW");
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_GT(Ink(paint, 0, 10, 60, 90), 0);
}

TEST_F(PolygonLabelTest, TheFillPassKeepsLabelPointsForTheLabelPass)
{
    const int32_t a = Square(10, 10, 90, 90, 1, 0);
    const int32_t b = Square(110, 10, 190, 90, 2, 0);
    Name(a, "WWW");
    Name(b, "WWW");
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);  // binds the layer
    image_.fill(Qt::white);
    PaintLayerState state;
    const uint8_t group[4] = {1, 0, 0, 1};
    paint.DrawPolygons(group, 0, 301, &state);
    auto* cache = dynamic_cast<PolygonLabelCache*>(state.cache.get());
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->points.size(), 3u);
    for (int32_t row : {a, b}) {
        const _FPOINT& p = cache->points[size_t(row)];
        EXPECT_EQ(p.z, 1.0) << row;
        POINT lo, hi;
        const LayerPol* pol = layer_->GetPol(row);
        paint.MapToDevice(_FPOINT(pol->Extent.x0, pol->Extent.y1), lo);
        paint.MapToDevice(_FPOINT(pol->Extent.x1, pol->Extent.y0), hi);
        EXPECT_TRUE(p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y) << row;
    }
    // The label pass draws at those points, even with the polygon's ring
    // unreachable now: the cached point is used.
    cache->points[size_t(b)] = _FPOINT(20, 20, 1.0);
    paint.DrawPolygons(group, 0, 321, &state);
    int near = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 45; ++x)
            near += qRed(image_.pixel(x, y)) > 160 && qGreen(image_.pixel(x, y)) < 100;
    EXPECT_GT(near, 0) << "b's label at the cached point";
    EXPECT_EQ(Ink(paint, 110, 10, 190, 90), 0);
}

TEST_F(PolygonLabelTest, StoredCentreAndUnionPilot)
{
    // Centre-point mode: the label sits on the stored centre.
    LayerDisp disp = *layer_->GetLayerDisp(3, 0);
    disp.LDAttrib[4] = 1;
    disp.LDAttrib[6] = 1;  // union labels
    layer_->SetLayerDisp(3, 0, disp);
    project_.GetDispMode()->GetParams()->Union = 1;
    const int32_t a = Square(5, 5, 60, 95, 1, 0);
    layer_->GetPol(a)->CP = _FPOINT(20, 80, 1);
    Name(a, "W");
    // Three members of a union: only the pilot shows the union's label.
    const int32_t b = Square(70, 5, 100, 95, 2, 0), c = Square(105, 5, 140, 95, 2, 0),
                  e = Square(145, 5, 195, 95, 2, 0);
    for (int32_t i : {b, c, e}) Name(i, "W");
    const int32_t u = layer_->AddUnionFromList(3, {b, c, e});
    ASSERT_GT(u, 0);
    layer_->SetUnionPilot(3, u, 3, 1);
    QemPaint paint;
    Bind(paint);
    ASSERT_EQ(paint.Draw(), 1);
    EXPECT_GT(Ink(paint, 10, 70, 30, 90), 0) << "at the stored centre";
    EXPECT_EQ(Ink(paint, 5, 5, 60, 60), 0);
    EXPECT_EQ(Ink(paint, 70, 5, 100, 95), 0);
    EXPECT_EQ(Ink(paint, 105, 5, 140, 95), 0);
    EXPECT_GT(Ink(paint, 145, 5, 195, 95), 0) << "the pilot";
}

// Brushes to be blended are filled off-screen on white and laid on with
// white left out: between a hatch's lines what lies beneath shows through,
// where a direct fill paints the hatch's white background.
TEST_F(PolygonPaintTest, BlendedBrushesAreLaidOnWithWhiteLeftOut)
{
    PolBrush& hatch = params_->PolBrushes()[0].Brush;
    hatch.Pattern = 5;  // FDIAGONAL
    const int32_t sea = Square(10, 10, 190, 90, 1, 0);
    Square(120, 30, 170, 70, 3, sea);  // no brush of its own: cut out of the sea
    auto tally = [&](QemPaint& paint, double x0, double y0, double x1, double y1, QRgb colour) {
        POINT a, b;
        paint.MapToDevice(_FPOINT(x0, y1, 0), a);
        paint.MapToDevice(_FPOINT(x1, y0, 0), b);
        int n = 0;
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x) n += image_.pixel(x, y) == colour;
        return n;
    };
    const QRgb red = qRgb(255, 0, 0), white = Rgb(kWhite), blue = Rgb(kSea);
    for (const bool smooth : {false, true}) {
        for (const uint8_t blend : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "smooth " << smooth << ", blend " << int(blend));
            hatch.Spare1 = blend;
            image_.fill(Qt::red);
            std::unique_ptr<ZuGdi> gdi(smooth ? ZuGdiManager::GetInstance()->CreateGraphics(dc_.get())
                                              : nullptr);
            QemPaint paint;
            BindSmooth(paint, gdi.get());
            paint.SetBackgroundDrawn(1);
            ASSERT_EQ(paint.Draw(), 1);
            if (gdi) gdi->Flush();
            EXPECT_GT(tally(paint, 20, 20, 100, 80, blue), 100);
            if (blend) {
                EXPECT_EQ(tally(paint, 20, 20, 100, 80, white), 0);
                EXPECT_GT(tally(paint, 20, 20, 100, 80, red), 1000);
            } else {
                EXPECT_GT(tally(paint, 20, 20, 100, 80, white), 1000);
            }
            EXPECT_EQ(tally(paint, 130, 40, 160, 60, red), 31 * 21) << "the hole shows what lies beneath";
        }
    }
}

TEST_F(PolygonPaintTest, BlendedFillsKeepWhatLiesBeneathVisible)
{
    QemPaint paint;
    std::unique_ptr<ZuGdi> gdi(ZuGdiManager::GetInstance()->CreateGraphics(dc_.get()));
    ASSERT_TRUE(gdi);
    BindSmooth(paint, gdi.get());
    ASSERT_EQ(paint.Draw(), 1);
    PolygonFillState& fs = *paint.GetPolygonFillState();
    auto square = [&] {
        paint.BeginPolygon();
        for (const _FPOINT& p :
             {_FPOINT(10, 10, 0), _FPOINT(10, 90, 0), _FPOINT(90, 90, 0), _FPOINT(90, 10, 0)})
            paint.AddPolygonVertex(p, 0);
        paint.AddPolygonVertex(_FPOINT(10, 10, 0), 1);
    };

    // Half-transparent blue over red, blended: the red shows through.
    PolBrush half = Brush(0, kSea, 128);
    half.Spare1 = 1;
    fs.fillEnabled = 1;
    fs.brush = &half;
    image_.fill(Qt::red);
    square();
    ASSERT_EQ(paint.FillPolygon(), 1);
    EXPECT_EQ(fs.usedGdiPlus, 1);
    gdi->Flush();
    const QRgb mixed = At(paint, 50, 50);
    EXPECT_NEAR(qRed(mixed), 127, 4);
    EXPECT_NEAR(qBlue(mixed), 128, 4);
    EXPECT_LT(qGreen(mixed), 8);

    // Off-screen the edges stay hard, whatever the target's smoothing (soft
    // edges on the white paper would leave a pale fringe): every pixel is
    // the mix or the red beneath.
    gdi->SetSmoothingMode(4);
    fs.fillEnabled = 1;  // the smooth fill before cleared it
    image_.fill(Qt::red);
    paint.BeginPolygon();
    for (const _FPOINT& p : {_FPOINT(10, 10, 0), _FPOINT(60, 90, 0), _FPOINT(90, 10, 0)})
        paint.AddPolygonVertex(p, 0);
    paint.AddPolygonVertex(_FPOINT(10, 10, 0), 1);
    ASSERT_EQ(paint.FillPolygon(), 1);
    gdi->Flush();
    int soft = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb c = image_.pixel(x, y);
            soft += c != qRgb(255, 0, 0) && std::abs(qBlue(c) - 128) > 4;
        }
    EXPECT_EQ(soft, 0);

    // The label-point route (no smooth surface) fills a blended hatch the
    // same way and still finds its point.
    QemPaint plain;
    Bind(plain);
    ASSERT_EQ(plain.Draw(), 1);
    PolygonFillState& ps = *plain.GetPolygonFillState();
    PolBrush hatch = Brush(0, kSea);
    hatch.Pattern = 2;
    hatch.Spare1 = 1;
    ps.fillEnabled = 1;
    ps.wantLabelPoint = 1;
    ps.brush = &hatch;
    image_.fill(Qt::red);
    plain.BeginPolygon();
    for (const _FPOINT& p : {_FPOINT(10, 10, 0), _FPOINT(10, 90, 0), _FPOINT(90, 90, 0), _FPOINT(90, 10, 0)})
        plain.AddPolygonVertex(p, 0);
    plain.AddPolygonVertex(_FPOINT(10, 10, 0), 1);
    if (dc_) dc_->SetBkMode(OPAQUE);
    ASSERT_EQ(plain.FillPolygon(), 1);
    EXPECT_EQ(ps.labelPoint.z, 1.0);
    int white = 0, blue = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x) {
            white += image_.pixel(x, y) == Rgb(kWhite);
            blue += image_.pixel(x, y) == Rgb(kSea);
        }
    EXPECT_EQ(white, 0);
    EXPECT_GT(blue, 100);
}

// A light redraw marks polygons flagged for it at their centre, at once;
// selected polygons are queued for the polygon mark pass.
TEST_F(PolygonPaintTest, FlagMarkerInLightRedrawsAndQueuedSelectionMarks)
{
    RenderParams* palette = project_.GetSystemPalette();
    PntPat mark = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(RGB(255, 0, 0))},
                                               float(10 / 10 / (96 / 25.4)));
    mark.Range0 = mark.Range1 = 301;
    mark.Spot = {5, 5};
    palette->AddPntPats(&mark, 1, false);
    const PolBrush selected = Brush(202, kLand);
    palette->AddPolBrushes(&selected, 1, false);
    const int32_t flagged = Square(10, 10, 50, 50, 1, 0);
    const int32_t changed = Square(60, 10, 100, 50, 1, 0);
    const int32_t picked = Square(110, 10, 150, 50, 1, 0);
    layer_->GetPol(flagged)->Flag |= 0x20000000 | 0x40000000;
    layer_->GetPol(changed)->Flag |= 0x20000000;
    layer_->GetPol(picked)->Flag |= 0x20001;
    auto redAround = [&](QemPaint& paint, double x, double y) {
        POINT d;
        paint.MapToDevice(_FPOINT(x, y, 0), d);
        int n = 0;
        for (int j = d.y - 8; j <= d.y + 8; ++j)
            for (int i = d.x - 8; i <= d.x + 8; ++i) n += image_.pixel(i, j) == qRgb(255, 0, 0);
        return n;
    };
    {
        QemPaint paint;
        Bind(paint);
        paint.SetBackgroundDrawn(1);
        paint.SetDrawOption(1);
        ASSERT_EQ(paint.Draw(), 1);
        EXPECT_GT(redAround(paint, 30, 30), 4) << "flagged: the marker";
        EXPECT_EQ(redAround(paint, 80, 30), 0) << "changed only: no marker";
        EXPECT_EQ(At(paint, 80, 20), Rgb(kSea)) << "but redrawn";
    }
    image_.fill(Qt::white);
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    {
        QemPaint paint;
        Bind(paint);
        ASSERT_EQ(paint.Draw(), 1);
        EXPECT_EQ(redAround(paint, 30, 30), 0) << "no flag marker in a full redraw";
        EXPECT_EQ(At(paint, 130, 20), Rgb(kLand));
        EXPECT_GT(redAround(paint, 130, 30), 4) << "the selected polygon's mark";
    }
}

TEST_F(PolygonPaintTest, NeighbouringHolesSharingAnArcAreCutAsOne)
{
    // A half-transparent sea over red with two lakes side by side that
    // share the arc at x = 100: cut as one merged hole, unless every child
    // is to be joined by its own outline.
    params_->PolBrushes()[0].Brush.Alpha = 128;
    const int32_t sea = Square(5, 5, 195, 95, 1, 0);
    const _FPOINT shared[] = {{100, 20, 0}, {100, 80, 0}};
    const _FPOINT west[] = {{100, 80, 0}, {40, 80, 0}, {40, 20, 0}, {100, 20, 0}};
    const _FPOINT east[] = {{100, 20, 0}, {160, 20, 0}, {160, 80, 0}, {100, 80, 0}};
    const int32_t s = layer_->AddArc(shared, 2, -1), w = layer_->AddArc(west, 4, -1),
                  e = layer_->AddArc(east, 4, -1);
    const int32_t westArcs[] = {s, w}, eastArcs[] = {-s, e};
    for (const int32_t* arcs : {westArcs, eastArcs}) {
        const int32_t lake = layer_->AddPol(arcs, 2, -1, sea);
        layer_->GetElmDb(3)->SetValueInt(0, lake, 3);  // no brush: what lies beneath shows
    }
    ASSERT_TRUE(layer_->RebuildNodeLinks(0, nullptr));
    for (const int fast : {0, 1}) {
        SCOPED_TRACE(fast);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("FastChildProc"), fast);
        PaintSettings::Forget();
        image_.fill(Qt::red);
        QemPaint paint;
        Bind(paint);
        paint.SetBackgroundDrawn(1);
        ASSERT_EQ(paint.Draw(), 1);
        std::vector<POINT> points;
        std::vector<int> counts;
        EXPECT_EQ(paint.SplitRingFigures(points, counts), fast ? 3 : 2) << "the sea's ring and its holes";
        // (The shared arc itself is drawn by the arc pass.)
        for (double x : {60.0, 98.0, 102.0, 140.0}) EXPECT_EQ(At(paint, x, 50), qRgb(255, 0, 0)) << x;
        EXPECT_GT(qBlue(At(paint, 20, 50)), 100);
    }
}

TEST_F(PolygonPaintTest, LineSymbolOutlinesTakeTheFillsPlace)
{
    // A brush with a line symbol on a layer whose display shows them: the
    // symbol engine draws the boundary and the fill is left out; without
    // the display switch the brush fills as usual.
    PolBrush& sea = params_->PolBrushes()[0].Brush;
    sea.ExBrush = 0x10000000 | (1 << 16) | 1;
    Square(10, 10, 90, 90, 1, 0);
    layer_->SetScaleDenomi(25000);  // symbols show at the layer's own scale
    CLineSymbol symbols;
    CLineSymbol::SetGlobal(&symbols);
    for (const uint8_t shown : {0, 1}) {
        SCOPED_TRACE(int(shown));
        LayerDisp disp = *layer_->GetLayerDisp(3, 0);
        disp.LDAttrib[3] = shown;
        layer_->SetLayerDisp(3, 0, disp);
        image_.fill(Qt::white);
        QemPaint paint;
        Bind(paint);
        ASSERT_EQ(paint.Draw(), 1);
        EXPECT_EQ(At(paint, 50, 50), shown ? Rgb(kWhite) : Rgb(kSea));
    }
    CLineSymbol::SetGlobal(nullptr);
}

TEST_F(PolygonPaintTest, SymbolBrushesTileTheRing)
{
    // Red 10 x 10 mm squares, a fifth of their size: cells of about 7.6
    // pixels that cover the ring and nothing outside it, on either grid.
    PntPat symbol = StyleFixtures::SymbolPattern({StyleFixtures::SquareSegment(RGB(255, 0, 0))});
    PolBrush tiles = Brush(0, kSea);
    tiles.Pattern = 9;
    tiles.PatternData = symbol.PatternData;
    tiles.PatternSize = symbol.PatternSize;
    tiles.Factor = 0.2f;
    tiles.SizeFix = 1;
    tiles.ExBrush = 0x10000000 | (1 << 16) | 1;  // a line symbol beside it changes nothing here
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ZuProfile::WriteInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("PolSymMode"), mode);
        PaintSettings::Forget();
        QemPaint paint;
        Bind(paint);
        ASSERT_EQ(paint.Draw(), 1);
        PolygonFillState& fs = *paint.GetPolygonFillState();
        fs.fillEnabled = 1;
        fs.brush = &tiles;
        image_.fill(Qt::white);
        paint.BeginPolygon();
        for (const _FPOINT& p :
             {_FPOINT(20, 20, 0), _FPOINT(20, 80, 0), _FPOINT(80, 80, 0), _FPOINT(80, 20, 0)})
            paint.AddPolygonVertex(p, 0);
        paint.AddPolygonVertex(_FPOINT(20, 20, 0), 1);
        ASSERT_EQ(paint.FillPolygon(), 1);
        int red = 0;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x) red += image_.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_GT(red, 40 * 40 / 2);
        EXPECT_EQ(At(paint, 10, 50), Rgb(kWhite));
        EXPECT_EQ(At(paint, 90, 50), Rgb(kWhite));

        // Cells of a tenth of a pixel or less draw nothing.
        PolBrush tiny = tiles;
        tiny.Factor = 0.002f;
        fs.brush = &tiny;
        EXPECT_EQ(paint.FillPolygon(), 0);
    }
}

}  // namespace
