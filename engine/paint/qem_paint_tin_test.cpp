// The triangulated network's passes, drawn offscreen: edges once (an XOR
// pen shows an edge drawn twice as white), flat triangles filled, corner
// heights as "%.2f" texts, and the painter's binding given back.

#include <gtest/gtest.h>

#include <memory>

#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/ink_box.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/relief/qem_tin.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"

namespace {

constexpr COLORREF kRed = 0x0000FF;

class TinPaintTest : public paint_testing::PaintTest {
protected:
    TinPaintTest() : PaintTest(200, 100) {}
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Chart"));
        SetPalette(true);
        auto tin = std::make_unique<QemTin>();
        tin_ = tin.get();
        // Map (x, y) lands on device (x + 100, 50 - y). Triangles 5 and 9
        // share the edge (0, 0)-(0, 30); the third, apart, is flat.
        tin_->AddPoint(0, 0, 1);
        tin_->AddPoint(0, 30, 2);
        tin_->AddPoint(-40, 10, 3);
        tin_->AddPoint(40, 10, 4);
        tin_->AddPoint(50, -40, 7);
        tin_->AddPoint(90, -40, 7 + 5e-11);
        tin_->AddPoint(70, -10, 7);
        Add(5, {1, 3, 2}, {-1, -1, 9});
        Add(9, {1, 2, 4}, {5, -1, -1});
        Add(11, {5, 6, 7}, {-1, -1, -1});
        tin_->SetRotRect(ZuRotRect::FromFRect(FRect(-40, -40, 90, 30)));
        project_.SetTin(std::move(tin));
    }
    void Add(int32_t id, std::initializer_list<int32_t> v, std::initializer_list<int32_t> n)
    {
        tin_->ReserveTriangles(1);
        TinTriangle& t = tin_->Triangles[++tin_->TriangleCount];
        t.Id = id;
        std::copy(v.begin(), v.end(), t.V);
        std::copy(n.begin(), n.end(), t.N);
        tin_->CompleteTriangle(t);
    }
    // Pen 143 white (so an XOR pen inks black), brush 203 red.
    void SetPalette(bool withPen)
    {
        auto* palette = new RenderParams;
        ArcPen pen;
        pen.Range0 = pen.Range1 = 143;
        pen.Color = 0xFFFFFF;
        if (withPen) palette->AddArcPens(&pen, 1, false);
        PolBrush brush;
        brush.Range0 = brush.Range1 = 203;
        brush.Color = kRed;
        palette->AddPolBrushes(&brush, 1, false);
        project_.SetSystemPaletteObject(palette);
    }
    int Draw(QemPaint& paint, int code)
    {
        paint.SetCurrentCode(code);
        return paint.DrawTin();
    }
    void Bind(QemPaint& paint, int dpi = 96)
    {
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, dpi, 25000);
        paint.SetupCurLayerTransform();
        paint.BindLayer(layer_);
        dc_->SetROP2(R2_XORPEN);
    }
    bool Dark(int x, int y) const { return qGray(image_.pixel(x, y)) < 128; }
    bool Red(int x, int y) const { return image_.pixel(x, y) == qRgb(255, 0, 0); }

    QemLayer* layer_ = nullptr;
    QemTin* tin_ = nullptr;
};

TEST_F(TinPaintTest, EdgesAreDrawnOnceAndOnlyTheyByDefault)
{
    QemPaint paint;
    Bind(paint);
    for (int code : {32, 33, 34}) EXPECT_EQ(Draw(paint, code), 0);
    EXPECT_TRUE(Dark(100, 35)) << "the shared edge, drawn once by triangle 5";
    EXPECT_TRUE(Dark(80, 45)) << "an outer edge";
    EXPECT_TRUE(Dark(170, 90)) << "the flat triangle's edge";
    EXPECT_FALSE(Red(170, 80)) << "Disp 1: no fill";
    // Shared edges are listed on both triangles: with 9 first in the
    // neighbour test the edge would be drawn twice and vanish.
    EXPECT_EQ(paint.GetPaintLayer(), layer_) << "the earlier binding is back";
}

TEST_F(TinPaintTest, FlatTrianglesFilledAndOutlined)
{
    tin_->Disp = 2;
    QemPaint paint;
    Bind(paint);
    dc_->SetROP2(R2_COPYPEN);
    for (int code : {32, 33, 34}) Draw(paint, code);
    EXPECT_TRUE(Red(170, 80)) << "heights 7, 7 + 5e-11 and 7 are one height";
    EXPECT_FALSE(Red(95, 40)) << "a sloping triangle is not filled";
    EXPECT_FALSE(Dark(100, 35)) << "no edges without bit 0";
    // An emptied slot is neither filled nor outlined.
    tin_->Triangles[3].Id = 0;
    image_.fill(Qt::white);
    Draw(paint, 33);
    EXPECT_EQ(FindInk(image_).count, 0);
    // Without pen 143 nothing is outlined, yet flat triangles are filled.
    tin_->Triangles[3].Id = 11;
    tin_->Disp = 3;
    SetPalette(false);
    QemPaint second;
    Bind(second);
    dc_->SetROP2(R2_COPYPEN);
    image_.fill(Qt::white);
    for (int code : {32, 33}) Draw(second, code);
    EXPECT_TRUE(Red(170, 80));
    EXPECT_FALSE(Dark(100, 35));
    EXPECT_EQ(
        FindInk(image_, [](QRgb p) { return p != qRgb(255, 0, 0) && (p & 0xFFFFFF) != 0xFFFFFF; }).count, 0);
}

TEST_F(TinPaintTest, CornerHeightsAsTextsScaledWithTheDevice)
{
    tin_->Disp = 4;
    LayerDisp* record = layer_->GetLayerDisp(5, 0);
    ASSERT_NE(record, nullptr);
    record->Font.lfHeight = -12;
    record->FontColor = 0;
    const auto heightsAt = [&](int dpi) {
        image_.fill(Qt::white);
        QemPaint paint;
        Bind(paint, dpi);
        dc_->SetROP2(R2_COPYPEN);
        Draw(paint, 34);
        // The text of corner 1 starts at device (100, 50) on its baseline.
        return FindInk(image_, [](QRgb p) { return qGray(p) < 160; });
    };
    const InkBox at96 = heightsAt(96);
    ASSERT_GT(at96.count, 0);
    // Only corner 1 in view: "1.00".
    const std::vector<_FPOINT> kept = tin_->Points;
    for (int i = 2; i <= tin_->PointCount; ++i) tin_->Points[i].x += 10000;
    const InkBox one96 = heightsAt(96);
    const InkBox one144 = heightsAt(144);
    ASSERT_GT(one96.count, 0);
    EXPECT_GE(one96.box.left, 100);
    EXPECT_LE(one96.box.bottom, 50 + 1);
    const double h96 = one96.box.bottom - one96.box.top + 1, h144 = one144.box.bottom - one144.box.top + 1;
    EXPECT_NEAR(h144 / h96, 1.5, 0.3) << "12 units high at 96 dpi are 18 at 144";
    tin_->Points = kept;
}

TEST_F(TinPaintTest, HiddenOrDamagedDrawsNothing)
{
    QemPaint paint;
    Bind(paint);
    tin_->Disp = 0;
    EXPECT_EQ(Draw(paint, 32), 0);
    EXPECT_EQ(FindInk(image_).count, 0);
    // A network whose corners name no point is not drawn.
    tin_->Disp = 7;
    tin_->Triangles[2].V[2] = 99;
    for (int code : {32, 33, 34}) EXPECT_EQ(Draw(paint, code), 0);
    EXPECT_EQ(FindInk(image_).count, 0);
}

// The painter's layer, transform and clip are what they were before the
// passes bound the network's frame.
TEST_F(TinPaintTest, BindingGivenBack)
{
    QemPaint paint;
    Bind(paint);
    const FRect clip = paint.GetMapClipRect();
    POINT before, after;
    paint.MapToDevice({10, 10}, before);
    for (int code : {32, 33, 34}) Draw(paint, code);
    paint.MapToDevice({10, 10}, after);
    EXPECT_EQ(paint.GetPaintLayer(), layer_);
    EXPECT_EQ(paint.GetMapClipRect(), clip);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
}

}  // namespace
