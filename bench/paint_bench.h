#pragma once
// The pieces the benches that paint a project build their scenes from: a
// visible current layer, its first shape shown, a database keyed for the
// drawing parameters, a white background brush in the system palette, and
// a paint over a view whose map units are the device's pixels, and the
// timed loop of whole paints into a picture.

#include <benchmark/benchmark.h>

#include <QtCore/QString>
#include <QtGui/QImage>
#include <memory>

#include "bench/gui_bench.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

// A visible layer of that title, added to the project as its current layer.
inline QemLayer* AddCurrentLayer(QemMgr& project, const QString& title)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    layer->SetVisible(1);
    project.AddLayer(layer);
    project.SetCurLayer(layer->GetId(), 0);
    return layer;
}

// Shape 0 of the element kind drawn in the layer's foreground display.
inline void ShowFirstShape(QemLayer* layer, int kind)
{
    LayerDisp disp = *layer->GetLayerDisp(kind, 0);
    disp.LDShape[0] = 1;
    layer->SetLayerDisp(kind, 0, disp);
}

// A new attribute database whose field 0, an integer, is the render key.
inline QemDb* NewRenderKeyDb()
{
    auto* db = new QemDb;
    db->AddField(kFieldInteger, 0, 0);
    db->GetField(0)->RenderKey = 1;
    return db;
}

// A system palette of one brush: render key 200, the background, white.
inline void SetWhiteBackgroundPalette(QemMgr& project)
{
    auto* palette = new RenderParams;
    PolBrush white;
    white.Range0 = white.Range1 = 200;
    white.Color = 0xFFFFFF;
    palette->AddPolBrushes(&white, 1, false);
    project.SetSystemPaletteObject(palette);
}

// Begins the paint over an unturned width x height device at 96 dpi and
// 1:25,000, one map unit a pixel, map y up from the device's foot.
inline void BeginPixelPaint(QemPaint& paint, ZuGdi* gdi, CDC* dc, QemMgr* project, int width, int height)
{
    ZuRotRect view;
    view.Set(width / 2.0, height / 2.0, width, height);
    const FRect device(0, 0, width, height);
    paint.BeginPaint(gdi, dc, project, &view, &device, &device, 0, 96, 25000);
}

// Sets the painter's view over a 1920 x 1080 device, one map unit a pixel,
// centred on map (960, 540), and builds its transform.
inline void SetFullHdView(QemPaint& paint)
{
    ZuRotRect view;
    view.Set(960, 540, 1920, 1080);
    const FRect device(0, 0, 1920, 1080);
    paint.SetView(view, device, device);
    paint.SetupCurLayerTransform();
}

// One whole paint a iteration into a white width x height picture, through
// its device context alone or, smooth, through the anti-aliased graphics
// over it; begin(paint, dc, gdi) begins each paint.
template <typename Begin>
void TimePaints(benchmark::State& state, int width, int height, bool smooth, Begin begin)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    std::unique_ptr<ZuGdi> gdi(smooth ? ZuGdiManager::GetInstance()->CreateGraphics(dc.get()) : nullptr);
    for (auto _ : state) {
        image.fill(Qt::white);
        QemPaint paint;
        begin(paint, dc.get(), gdi.get());
        paint.Draw();
        if (gdi) gdi->Flush();
        benchmark::DoNotOptimize(image.constBits());
    }
}
