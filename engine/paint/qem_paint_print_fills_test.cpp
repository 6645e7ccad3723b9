/*
 * Paints several layers into one image and checks, by the colour of a pixel in the middle of each
 * square, which polygon fill level was drawn. The fixture gives the project a style sheet that
 * maps keys 1 to 3 to three brushes, and a helper builds layers that refer to it by title. The
 * style sheet must be registered before a layer is painted, so it is set up ahead of the test
 * body.
 */
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/paint/testing/paint_fixture.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"

namespace {

// COLORREF keeps red in the low byte, so these go through paint_testing::Rgb before they are
// compared with a QImage pixel.
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class PrintFillTest : public paint_testing::PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        DispModeParams& p = *project_.GetDispMode()->GetParams();
        p.Foreground.PolFill = p.Background.PolFill = 1;
        auto* params = new RenderParams;
        params->SetTitle(QStringLiteral("Fills"));
        PolBrush brushes[3];
        const COLORREF colours[3] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; ++i) {
            // A range of one value ties each brush to a single key: key 1 is red, 2 green, 3 blue.
            brushes[i].Range0 = brushes[i].Range1 = i + 1;
            brushes[i].Color = colours[i];
        }
        params->AddPolBrushes(brushes, 3, false);
        ASSERT_TRUE(project_.AddRenderParams(params));
    }
    // A layer with one square of brush `key` at fill level `level`.
    QemLayer* Layer(const char* title, int level, int key, double x0, double x1, bool visible = true)
    {
        QemLayer* layer = paint_testing::AddLayer(project_, QString::fromUtf8(title), visible);
        LayerDisp disp = *layer->GetLayerDisp(3, 0);
        disp.LDShape[0] = 1;
        layer->SetLayerDisp(3, 0, disp);
        layer->SetRenderTitle(3, QStringLiteral("Fills"));
        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        // Marks field 0 as the one that picks the brush; the key stored for the polygon below then
        // selects its colour.
        db->GetField(0)->RenderKey = 1;
        layer->SetElmDb(3, db, 1);
        layer->PolFillLevel = level;
        // The ring is closed, so the first corner is repeated as the fifth point.
        const _FPOINT ring[] = {{x0, 10, 0}, {x0, 90, 0}, {x1, 90, 0}, {x1, 10, 0}, {x0, 10, 0}};
        int32_t arc = layer->AddArc(ring, 5, -1);
        const int32_t pol = layer->AddPol(&arc, 1, -1, 0);
        db->SetValueInt(0, pol, key);
        return layer;
    }
};

TEST_F(PrintFillTest, OnlyTheLayersOfTheLevelAreFilled)
{
    QemLayer* current = Layer("Current", 1, 1, 10, 60);
    Layer("Level one", 1, 2, 70, 120);
    Layer("Level zero", 0, 3, 130, 180);
    Layer("Hidden", 1, 3, 70, 120, false);
    project_.SetCurLayer(current->GetId(), 0);
    QemPaint paint;
    BeginPaint(paint, 100, 50);
    paint.FillLayerPolygonsForPrint(1);
    POINT a, b, c;
    paint.MapToDevice(_FPOINT(35, 50), a);
    paint.MapToDevice(_FPOINT(95, 50), b);
    paint.MapToDevice(_FPOINT(155, 50), c);
    EXPECT_EQ(image_.pixel(a.x, a.y), paint_testing::Rgb(kRed));
    EXPECT_EQ(image_.pixel(b.x, b.y), paint_testing::Rgb(kGreen)) << "the hidden layer is not drawn over it";
    EXPECT_EQ(image_.pixel(c.x, c.y), qRgb(255, 255, 255)) << "another fill level";

    image_.fill(Qt::white);
    // The same view is used again, so the device points stay valid. Now the square with key 3
    // appears, and the level 1 square of the current layer stays white.
    paint.FillLayerPolygonsForPrint(0);
    EXPECT_EQ(image_.pixel(c.x, c.y), paint_testing::Rgb(kBlue));
    EXPECT_EQ(image_.pixel(a.x, a.y), qRgb(255, 255, 255));
}

}  // namespace
