// The project's KML and GeoJSON drawing layers in pass 8001: each
// element's own colours with their opacity bytes, the texts' size rule,
// hidden elements and layers, the display switches and the view given
// back after the GeoJSON layers' degree frame.
#include <cmath>
#include <memory>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/overlay/cj_shape.h"
#include "engine/overlay/dk_shape.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/style/qem_disp_mode.h"

namespace {

class LayerPaint : public QemPaint {
public:
    using QemPaint::RunGlobalCode;
};

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000;  // opaque COLORREFs with their opacity byte

// Map (x, y) lands on device (x + 100, 50 - y).
class DrawingLayerPaintTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        InstallDrawingLayerOps();
        layer_ = AddCurrentLayer(QStringLiteral("chart"));
        ASSERT_TRUE(project_.AddCJShape(std::make_unique<CJShape>()));
        ASSERT_TRUE(project_.AddDKShape(std::make_unique<DKShape>()));
        kml_ = GetProjectCJShape(&project_, 0, 1);
        json_ = GetProjectDKShape(&project_, 0, 1);
        ASSERT_NE(kml_, nullptr);
        ASSERT_NE(json_, nullptr);
    }
    void Run()
    {
        image_.fill(Qt::white);
        paint_ = std::make_unique<LayerPaint>();
        BindCentred(*paint_);
        EXPECT_TRUE(paint_->RunGlobalCode(8001, false));
    }
    template <class Elm>
    Elm* AddKml(std::unique_ptr<Elm> e)
    {
        Elm* raw = e.get();
        kml_->AddElm(std::move(e));
        return raw;
    }
    template <class Elm>
    Elm* AddJson(std::unique_ptr<Elm> e)
    {
        Elm* raw = e.get();
        json_->AddElm(std::move(e));
        return raw;
    }
    QRgb At(int x, int y) const { return image_.pixel(x, y); }
    int Ink(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += image_.pixel(x, y) != white_;
        return n;
    }

    QemLayer* layer_ = nullptr;
    CJShape* kml_ = nullptr;
    DKShape* json_ = nullptr;
    std::unique_ptr<LayerPaint> paint_;
    const QRgb white_ = qRgb(255, 255, 255), red_ = qRgb(255, 0, 0), blue_ = qRgb(0, 0, 255);
};

TEST_F(DrawingLayerPaintTest, KmlLinesPolygonsAndTextsInTheirOwnStyles)
{
    auto line = std::make_unique<CJShape::CJLine>();
    line->points.Add(_FPOINT(-90, 40));
    line->points.Add(_FPOINT(90, 40));
    line->width = 3;
    line->colour = int32_t(kRed);
    CJShape::CJLine* l = AddKml(std::move(line));
    auto area = std::make_unique<CJShape::CJPolygon>();
    for (const _FPOINT& p : {_FPOINT(-80, -40), _FPOINT(-20, -40), _FPOINT(-20, 20), _FPOINT(-80, 20)})
        area->ring.Add(p);
    area->fillStyle = 1;  // solid
    area->fillColour = int32_t(kBlue);
    area->width = 0;
    AddKml(std::move(area));
    auto text = std::make_unique<CJShape::CJText>();
    text->name = QStringLiteral("灯台");
    text->position = _FPOINT(20, 0);
    text->colour = int32_t(0xFF000000);
    text->bkColour = int32_t(0xFF000000);  // transparent
    text->scale = 1;                       // 6 mm
    CJShape::CJText* t = AddKml(std::move(text));

    Run();
    EXPECT_EQ(At(100, 10), red_);
    EXPECT_EQ(At(50, 60), blue_);
    EXPECT_GT(Ink(120, 170, 50, 75), 0) << "text at its position, left and top aligned";

    l->colour = int32_t(kRed & 0xFFFFFF);  // opacity 0
    t->scale = 0.05;                       // 0.3 mm: 1.1 px
    Run();
    EXPECT_EQ(At(100, 10), white_) << "an invisible colour";
    EXPECT_EQ(Ink(120, 170, 50, 75), 0) << "too small a text";

    kml_->SetVisible(0);
    Run();
    EXPECT_EQ(At(50, 60), white_) << "a hidden layer";
    kml_->SetVisible(1);
    project_.GetDispMode()->GetParams()->QuickShape = 0;
    Run();
    EXPECT_EQ(At(50, 60), white_) << "the display mode's switch";
}

TEST_F(DrawingLayerPaintTest, GeoJsonOpacityZeroAndHiddenElements)
{
    auto line = std::make_unique<DKShape::DKLine>();
    line->points.Add(_FPOINT(-90, 40));
    line->points.Add(_FPOINT(90, 40));
    line->color = 0x000000FF;  // red, opacity 0
    AddJson(std::move(line));
    auto area = std::make_unique<DKShape::DKPolygon>();
    for (const _FPOINT& p : {_FPOINT(-80, -40), _FPOINT(-20, -40), _FPOINT(-20, 20), _FPOINT(-80, 20)})
        area->ring.Add(p);
    area->weight = 3;
    area->color = kBlue;
    area->fillColor = 0x000000FF;  // no fill
    AddJson(std::move(area));
    auto marker = std::make_unique<DKShape::DKCircleMarker>();
    marker->center = _FPOINT(50, 0);
    marker->radius = 10;
    marker->weight = 0;
    marker->fillColor = kRed;
    DKShape::DKCircleMarker* m = AddJson(std::move(marker));

    Run();
    EXPECT_EQ(Ink(0, 200, 5, 15), 0) << "a line of opacity 0";
    EXPECT_EQ(At(20, 60), blue_) << "outlined";
    EXPECT_EQ(At(50, 60), white_) << "not filled";
    EXPECT_EQ(At(150, 50), red_) << "circle marker filled";
    EXPECT_EQ(At(150, 62), white_) << "10 px radius at 96 dpi";

    m->hidden = 1;
    project_.GetDispMode()->GetParams()->DKShapeDisp = 1;
    Run();
    EXPECT_EQ(At(150, 50), white_) << "hidden";
    project_.GetDispMode()->GetParams()->DKShapeDisp = 0;
    Run();
    EXPECT_EQ(At(20, 60), white_) << "the display mode's switch";
}

TEST_F(DrawingLayerPaintTest, GeoJsonMarkerLabelsHtmlOrPlainWithTheLabelBit)
{
    auto marker = std::make_unique<DKShape::DKPoint>();
    marker->position = _FPOINT(-50, 0);
    marker->iconOpacity = 0;
    marker->html = QStringLiteral("<b>港</b><img src=\"file:///etc/passwd\">");
    AddJson(std::move(marker));
    auto plain = std::make_unique<DKShape::DKPoint>();
    plain->position = _FPOINT(30, 0);
    plain->iconOpacity = 0;
    plain->name = QStringLiteral("岬");
    plain->textFactor = 2;  // 20 px
    plain->textColor = 0xFF000000;
    AddJson(std::move(plain));
    struct Case {
        int bits;
        bool plainShown;
    } cases[] = {{1, false}, {3, true}};
    for (const Case& c : cases) {
        project_.GetDispMode()->GetParams()->DKShapeDisp = uint8_t(c.bits);
        Run();
        EXPECT_GT(Ink(45, 90, 40, 80), 0) << "HTML label, bits " << c.bits;
        EXPECT_EQ(Ink(130, 160, 35, 65) > 0, c.plainShown) << "plain label, bits " << c.bits;
    }
}

TEST(DkCircleRingPoints, ATenthOfTheDiagonalWithinBounds)
{
    struct Case {
        double diagonal;
        int points;
    } cases[] = {{2000, 200}, {100, 64}, {5000, 360}, {0, 64}, {1e300, 360}, {std::nan(""), 64}};
    for (const Case& c : cases) EXPECT_EQ(DkCircleRingPoints(c.diagonal), c.points) << c.diagonal;
}

TEST_F(DrawingLayerPaintTest, GeoJsonLayersGiveThePlaneViewBack)
{
    paint_testing::SetPlaneZone(*layer_, 9);
    auto line = std::make_unique<DKShape::DKLine>();
    line->points.Add(_FPOINT(139.0, 35.0));
    line->points.Add(_FPOINT(140.0, 35.5));
    AddJson(std::move(line));
    paint_ = std::make_unique<LayerPaint>();
    BindCentred(*paint_);
    paint_->BindLayer(layer_);
    const FRect clip = paint_->GetMapClipRect();
    POINT before, after;
    paint_->MapToDevice(_FPOINT(12, 34), before);
    EXPECT_TRUE(paint_->RunGlobalCode(8001, false));
    paint_->MapToDevice(_FPOINT(12, 34), after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(paint_->GetMapClipRect().x1, clip.x1);
    EXPECT_EQ(paint_->GetPaintLayer(), layer_);
}

}  // namespace
