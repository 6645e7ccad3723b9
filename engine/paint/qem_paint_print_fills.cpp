// The polygon fills of one fill level over every layer, for printing: the
// printer draws the fill levels one after another so that the layers' areas
// stack as on the screen.

#include "common/sym/line_symbol.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/polygon_fill_state.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/disp_mode_params.h"
#include "engine/style/qem_disp_mode.h"
#include "engine/style/qem_sys_env.h"

namespace {

// A live polygon that is not hidden for good (flag 0x8).
bool HasFillablePolygon(QemLayer& layer)
{
    if (!layer.HasLivePols()) return false;
    const int32_t count = layer.GetPolCountEx();
    for (int32_t i = 1; i <= count; ++i) {
        const LayerPol* p = layer.GetPol(i);
        if (p && p->Status == 1 && !(p->Flag & 0x8)) return true;
    }
    return false;
}

}  // namespace

void QemPaint::FillLayerPolygonsForPrint(int fillLevel)
{
    if (!dispMode_ || !project_ || view_.width <= 0 || view_.height <= 0) return;
    PumpMessages();
    QemLayer* const current = project_->GetCurLayer();
    paintLayer_ = current;
    BindLayer(current);
    SetupCurLayerTransform();
    if (sysEnv_) {
        minTextPixels_ = sysEnv_->MinTextSize / 25.4 * logPixels_;
        maxTextPixels_ = sysEnv_->MaxTextSize / 25.4 * logPixels_;
    }
    const DispModeParams& params = *dispMode_->GetParams();
    alignFlag_ = params.ChukiAlign;
    // The layers from the last index down to 0, then the current one (-1).
    for (int i = project_->GetLayerCount() - 1; i >= -1; --i) {
        if (IsCancelled()) break;
        QemLayer* layer = i >= 0 ? project_->GetLayer(i, 1) : current;
        if (!layer) continue;
        if (i >= 0 && (!layer->IsVisible() || layer == current)) continue;
        if (CLineSymbol* symbol = CLineSymbol::Global()) symbol->AttachPaint(this);
        scaleControlOn_ = params.Background.ScaleCtrl;
        layerScale_ = layer->GetScaleDenomi();
        // The layers above the base keep to their scale range, as on the screen.
        if (i >= 1 && scaleControlOn_ && !layer->IsInScaleRange(scale_)) continue;
        BindLayer(layer);
        if (layer->PolFillLevel != fillLevel || !HasFillablePolygon(*layer)) continue;
        const bool isCurrent = i < 0;
        const DispModeElmFlags& block = isCurrent ? params.Foreground : params.Background;
        PaintLayerState state;
        DrawPolygons(&block.PolFill, isCurrent ? 0 : 1, 301, &state);
    }
    BindLayer(current);
    SetupCurLayerTransform();
    PumpMessages();
}
