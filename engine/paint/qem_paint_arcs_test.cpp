#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kBlack = 0, kWhite = 0xFFFFFF;

using paint_testing::Rgb;

ArcPen Pen(int id, COLORREF colour, float width, uint8_t order = 0)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.Order = order;
    p.GdiplusFlag = 1;  // the plain route: exact colours for the probes
    return p;
}

// A fake AURORA painter: records what it was asked to draw.
struct FakeAurora : AuroraPainter {
    void DrawPolyline(ZuGdi*, CDC*, const ArcPen&, const POINT*, int count, int width) override
    {
        points += count;
        lastWidth = width;
        ++calls;
    }
    void DrawPolygon(ZuGdi*, CDC*, const PolBrush&, const POINT*, int, int) override {}
    int calls = 0, points = 0, lastWidth = 0;
};

class ArcPainterTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = paint_testing::AddLayer(project_, QStringLiteral("Coast"), true);
        project_.SetCurLayer(layer_->GetId(), 0);
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.ArcLine = 1;
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        disp.LDShape[0] = 1;
        layer_->SetLayerDisp(1, 0, disp);

        auto* palette = new RenderParams;
        const ArcPen system[] = {Pen(100, kBlue, 0.1f), Pen(101, kGreen, 0.8f), Pen(113, kBlue, 0.1f)};
        palette->AddArcPens(system, 3, false);
        PolBrush background;
        background.Range0 = background.Range1 = 200;
        background.Color = kWhite;
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);

        params_ = new RenderParams;
        params_->SetTitle(QStringLiteral("CoastPens"));
        const ArcPen keyed[] = {Pen(5, kRed, 1.0f)};
        params_->AddArcPens(keyed, 1, false);
        ASSERT_TRUE(project_.AddRenderParams(params_));
        layer_->SetRenderTitle(1, QStringLiteral("CoastPens"));

        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(0)->RenderKey = 1;
        layer_->SetElmDb(1, db, 1);
    }
    int32_t Arc(double y, int key, uint32_t flag, double x0 = 10, double x1 = 190)
    {
        const _FPOINT pts[] = {{x0, y, 0}, {(x0 + x1) / 2, y, 0}, {x1, y, 0}};
        const int32_t a = layer_->AddArc(pts, 3, -1);
        layer_->GetElmDb(1)->SetValueInt(0, a, key);
        layer_->GetArc(a)->Flag = flag;
        return a;
    }
    void Paint(QemPaint& paint)
    {
        BeginPaint(paint, 100, 50);
        ASSERT_EQ(paint.Draw(), 1);
    }
    // The pixel at map point (x, y), moved dy device pixels down.
    QRgb At(QemPaint& paint, double x, double y, int dy = 0)
    {
        POINT d;
        paint.MapToDevice(_FPOINT(x, y), d);
        return image_.pixel(d.x, d.y + dy);
    }

    QemLayer* layer_ = nullptr;
    RenderParams* params_ = nullptr;
};

TEST_F(ArcPainterTest, PensByKeyDefaultSelectionAndHiddenArcs)
{
    Arc(20, 5, 0);    // render key 5: red, 1 mm (4 px at 96 dpi)
    Arc(45, 9, 0);    // no pen for key 9: default pen 100, blue
    Arc(70, 5, 0x1);  // selected: pen 101, green
    Arc(85, 5, 0x2);  // hidden
    QemPaint paint;
    Paint(paint);
    EXPECT_EQ(At(paint, 100, 20), Rgb(kRed));
    EXPECT_EQ(At(paint, 100, 20, 1), Rgb(kRed)) << "a wide pen";
    EXPECT_EQ(At(paint, 100, 45), Rgb(kBlue));
    EXPECT_EQ(At(paint, 100, 45, 3), Rgb(kWhite)) << "a thin pen";
    EXPECT_EQ(At(paint, 100, 70), Rgb(kGreen));
    EXPECT_EQ(At(paint, 100, 85), Rgb(kWhite));
    EXPECT_EQ(At(paint, 5, 20), Rgb(kWhite)) << "nothing beyond the arc's end";
}

TEST_F(ArcPainterTest, TiersDrawPenKOfEveryArcBeforePenKPlusOne)
{
    // A crosses B. A: a thin black base, a thin blue overlay. B: a wide red
    // base, a thin black overlay. Beside the crossing on A's line, A's
    // overlay lies above B's base only when pens are drawn tier by tier.
    const ArcPen pens[] = {Pen(1, kBlack, 0.1f, 0), Pen(1, kBlue, 0.1f, 1), Pen(2, kRed, 3.0f, 0),
                           Pen(2, kBlack, 0.1f, 1)};
    params_->AddArcPens(pens, 4, false);
    Arc(50, 1, 0);
    const _FPOINT vertical[] = {{100, 10, 0}, {100, 90, 0}};
    const int32_t b = layer_->AddArc(vertical, 2, -1);
    layer_->GetElmDb(1)->SetValueInt(0, b, 2);

    QemPaint arcByArc;
    Paint(arcByArc);
    POINT cross;
    arcByArc.MapToDevice(_FPOINT(100, 50), cross);
    EXPECT_EQ(image_.pixel(cross.x + 3, cross.y), Rgb(kRed));

    image_.fill(Qt::white);
    layer_->GetKeyPairs().push_back({QStringLiteral("@ArcDupDrawMode"), QStringLiteral("1")});
    QemPaint tiered;
    Paint(tiered);
    EXPECT_EQ(image_.pixel(cross.x + 3, cross.y), Rgb(kBlue));
    EXPECT_EQ(image_.pixel(cross.x, cross.y - 10), Rgb(kBlack)) << "B's overlay is on top of B";
}

TEST_F(ArcPainterTest, VariantPrecedenceAndLongArcs)
{
    // An AURORA pen goes to the AURORA painter; an erased arc never does.
    ArcPen aurora = Pen(7, kRed, 0.5f);
    aurora.Style = 6;
    params_->AddArcPens(&aurora, 1, false);
    // A long arc: more vertices than one path holds.
    std::vector<_FPOINT> many;
    for (int i = 0; i < 20000; ++i) many.push_back(_FPOINT(10 + i * 0.009, 30, 0));
    const int32_t a = layer_->AddArc(many.data(), int32_t(many.size()), -1);
    layer_->GetElmDb(1)->SetValueInt(0, a, 7);

    FakeAurora fake;
    QemPaint paint;
    paint.SetArcStrokers(nullptr, &fake);
    Paint(paint);
    EXPECT_EQ(fake.calls, 3) << "three chunks";
    EXPECT_EQ(fake.points, 20000 + 2) << "chunks share their ends";
    EXPECT_EQ(fake.lastWidth, 2);

    // Without the painter the pen is a plain line, drawn to its end.
    image_.fill(Qt::white);
    QemPaint plain;
    Paint(plain);
    EXPECT_EQ(At(plain, 10 + 19999 * 0.009 - 1, 30), Rgb(kRed));

    layer_->GetArc(a)->Flag = 0x10000000;
    FakeAurora none;
    QemPaint erased;
    erased.SetArcStrokers(nullptr, &none);
    image_.fill(Qt::black);
    Paint(erased);
    EXPECT_EQ(none.calls, 0);
}

TEST_F(ArcPainterTest, SelectionMarksAreCollectedOnlyWhenDeferred)
{
    Arc(50, 5, 0x1);
    QemPaint paint;
    Paint(paint);
    EXPECT_TRUE(paint.SelMarkList(2, 0).empty());
    project_.GetDispMode()->GetParams()->SelectionMark = 1;
    QemPaint deferred;
    Paint(deferred);
    EXPECT_FALSE(deferred.SelMarkList(2, 0).empty());
}

TEST_F(ArcPainterTest, PartialRedrawDrawsOnlyChangedArcs)
{
    Arc(20, 5, 0);
    Arc(60, 5, 0x20000000);
    QemPaint paint;
    paint.SetRedrawMode(1);
    Paint(paint);
    EXPECT_EQ(At(paint, 100, 20), Rgb(kWhite));
    EXPECT_EQ(At(paint, 100, 60), Rgb(kRed));
}

}  // namespace
