#pragma once
// A current layer whose arcs are drawn by render key, for picture tests of
// the arc painter: system pens 100 (default, blue, 0.1 mm) and 101
// (selection, green, 0.8 mm), erase brush 200 (white), and the drawing
// parameters "CoastPens" (key 5: red, 1 mm) that a test adds its own pens to.

#include <vector>

#include <QtGui/QPolygonF>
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

namespace paint_testing {

constexpr COLORREF kArcRed = 0x0000FF, kArcBlue = 0xFF0000, kArcGreen = 0x00FF00, kArcWhite = 0xFFFFFF;

// A pen for ids `id` drawn on the plain route: exact colours.
inline ArcPen PlainPen(int id, COLORREF colour, float width)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = width;
    p.GdiplusFlag = 1;
    return p;
}

class ArcLayerTest : public PaintTest {
protected:
    using PaintTest::PaintTest;
    void SetUp() override
    {
        PaintTest::SetUp();
        layer_ = AddCurrentLayer(QStringLiteral("Coast"));
        project_.GetDispMode()->GetParams()->Foreground.ArcLine = 1;
        LayerDisp disp = *layer_->GetLayerDisp(1, 0);
        disp.LDShape[0] = 1;
        layer_->SetLayerDisp(1, 0, disp);

        auto* palette = new RenderParams;
        const ArcPen system[] = {PlainPen(100, kArcBlue, 0.1f), PlainPen(101, kArcGreen, 0.8f)};
        palette->AddArcPens(system, 2, false);
        PolBrush background;
        background.Range0 = background.Range1 = 200;
        background.Color = kArcWhite;
        palette->AddPolBrushes(&background, 1, false);
        project_.SetSystemPaletteObject(palette);

        params_ = new RenderParams;
        params_->SetTitle(QStringLiteral("CoastPens"));
        const ArcPen keyed = PlainPen(5, kArcRed, 1.0f);
        params_->AddArcPens(&keyed, 1, false);
        ASSERT_TRUE(project_.AddRenderParams(params_));
        layer_->SetRenderTitle(1, QStringLiteral("CoastPens"));

        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        db->GetField(0)->RenderKey = 1;
        layer_->SetElmDb(1, db, 1);
    }
    void AddPen(const ArcPen& pen) { params_->AddArcPens(&pen, 1, false); }
    // The new arc's number; `key` is its render key.
    int32_t AddArc(const std::vector<_FPOINT>& points, int key, uint32_t flag = 0)
    {
        const int32_t a = layer_->AddArc(points.data(), int32_t(points.size()), -1);
        layer_->GetElmDb(1)->SetValueInt(0, a, key);
        layer_->GetArc(a)->Flag = flag;
        return a;
    }
    // The device points of map points, each at its pixel's centre as GDI
    // takes integer points.
    static QPolygonF DevicePolyline(QemPaint& paint, const std::vector<_FPOINT>& points)
    {
        QPolygonF out;
        for (const _FPOINT& m : points) {
            POINT d{0, 0};
            paint.MapToDevice(m, d);
            out << QPointF(d.x + 0.5, d.y + 0.5);
        }
        return out;
    }

    QemLayer* layer_ = nullptr;
    RenderParams* params_ = nullptr;
};

}  // namespace paint_testing
