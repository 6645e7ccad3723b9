// Arc-arrow attribute values of any bytes (a wrong size word, unknown or
// negative kinds, huge, negative or NaN sizes, offsets and widths, pattern
// IDs no drawing parameters hold) are read and drawn by the arc painter's
// arrow pass, through the device context and the anti-aliased drawing
// object, in a plain and a turned view, without a crash or a hang.
// The first byte chooses the view, the drawing route and the arc's shape;
// the next 140 are the value (missing bytes zero).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QtGui/QImage>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/arc_arrow_record.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/render_params.h"
#include "fuzz/fuzz_support.h"
#include "platform/gfx/device_context.h"
#include "util/gfx/zu_gdi.h"
#include "util/gfx/zu_gdi_manager.h"

namespace {

ArcPen Pen(int id, COLORREF colour)
{
    ArcPen p;
    p.Range0 = p.Range1 = id;
    p.Color = colour;
    p.Width = 0.3f;
    return p;
}

struct Scene {
    QemMgr project{1};
    QemLayer* layer = nullptr;
    int32_t field = -1;
    int32_t arcs[3] = {};

    Scene()
    {
        layer = new QemLayer;
        layer->SetTitle(QStringLiteral("Arrows"));
        layer->SetVisible(1);
        project.AddLayer(layer);
        project.SetCurLayer(layer->GetId(), 0);
        DispModeParams& p = *project.GetDispMode()->GetParams();
        p.Foreground.ArcLine = p.Foreground.ArcArrow = 1;
        LayerDisp disp = *layer->GetLayerDisp(1, 0);
        disp.LDShape[0] = disp.LDShape[2] = 1;
        layer->SetLayerDisp(1, 0, disp);
        auto* palette = new RenderParams;
        const ArcPen system[] = {Pen(100, 0xFF0000), Pen(101, 0x00FF00), Pen(112, 0), Pen(131, 0x808080)};
        palette->AddArcPens(system, 4, false);
        project.SetSystemPaletteObject(palette);
        auto* db = new QemDb;
        db->AddField(kFieldInteger, 0, 0);
        field = db->GetFieldCount();
        db->AddField(kFieldArcArrow, 0, 0);
        db->GetField(field)->DispKeyF = db->GetField(field)->DispKeyB = 1;
        layer->SetElmDb(1, db, 1);
        // A bent arc, a two-vertex arc and one with a zero-length segment.
        const _FPOINT bent[] = {{-40, -20, 0}, {0, 25, 0}, {40, -20, 0}};
        const _FPOINT two[] = {{-50, 30, 0}, {50, 30, 0}};
        const _FPOINT still[] = {{10, -40, 0}, {10, -40, 0}, {30, -40, 0}};
        arcs[0] = layer->AddArc(bent, 3, -1);
        arcs[1] = layer->AddArc(two, 2, -1);
        arcs[2] = layer->AddArc(still, 3, -1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::StartGui();
    ZuGdiManager::GetInstance()->Start();
    static Scene scene;
    uint8_t value[sizeof(ArcArrowRecord)] = {};
    std::memcpy(value, data + 1, std::min(size - 1, sizeof value));
    QemDb* db = scene.layer->GetElmDb(1);
    for (int32_t a : scene.arcs) db->SetValue(scene.field, a, value, 0, int32_t(sizeof value));
    // A joined end for the shared-node rule.
    if (LayerNode* n = scene.layer->GetNode(scene.layer->GetArc(scene.arcs[0])->N2))
        n->Count = (data[0] & 4) ? 2 : 1;

    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<CDC> dc = CDC::FromImage(&image);
    std::unique_ptr<ZuGdi> gdi((data[0] & 1) ? ZuGdiManager::GetInstance()->CreateGraphics(dc.get())
                                             : nullptr);
    QemPaint paint;
    ZuRotRect view;
    view.Set(0, 0, 128, 128);
    const FRect device(0, 0, 128, 128);
    const double angle = (data[0] & 2) ? 0.5 : 0;
    paint.BeginPaint(gdi.get(), dc.get(), &scene.project, &view, &device, &device, angle, 96,
                     (data[0] & 8) ? 1000 : 25000);
    paint.Draw();
    return 0;
}
